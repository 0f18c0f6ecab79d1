// The fast-math corrections (background, flat field, thresholds, accumulation) against a
// stage-by-stage reference: each stage one pass over the whole frame in doubles, the result
// stored once with the library's rounding. The library must give the same bits for every
// source, background and destination type, every mode and limit, over random frames that
// cross the library's working blocks and carry the awkward values (NaN, infinities, -0).
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Qvdp.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using qvdp::test::TestProcess;

namespace {

// 1363 pixels: one block and a ragged rest; the large frame is shared out in stripes.
int32_t g_width = 47, g_height = 29;
size_t Pixels() { return size_t(g_width) * size_t(g_height); }
constexpr int32_t kTypes[] = {QVDP_X_SHORT, QVDP_X_LONG,   QVDP_X_FLOAT, QVDP_X_DOUBLE,
                              QVDP_X_BYTE,  QVDP_X_UINT16, QVDP_X_ULONG};

// Random pixels of a type: the whole range of an integer type; for floating types mostly
// values of a camera's order, some huge ones and the special values.
std::vector<unsigned char> RandomFrame(int32_t type, std::mt19937_64& rng)
{
    std::vector<unsigned char> bytes(Pixels() * qvdp::PixelBytes(type));
    qvdp::DispatchPixel(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T* p = reinterpret_cast<T*>(bytes.data());
        for (size_t i = 0; i < Pixels(); ++i) {
            if constexpr (std::is_floating_point_v<T>) {
                static const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                                             -std::numeric_limits<T>::infinity(), T(-0.0), T(0.0), T(0.5), T(-2.5),
                                             std::numeric_limits<T>::max(), std::numeric_limits<T>::denorm_min()};
                const uint64_t pick = rng() % 32;
                if (pick < std::size(specials))
                    p[i] = specials[pick];
                else if (pick < 12)
                    p[i] = T(std::ldexp(double(int64_t(rng() % 2000001) - 1000000), int(rng() % 200) - 60));
                else
                    p[i] = T(double(int64_t(rng() % 140001) - 20000) / 4.0);
            } else {
                p[i] = T(rng());
            }
        }
    });
    return bytes;
}

std::vector<double> AsDoubles(const std::vector<unsigned char>& bytes, int32_t type)
{
    std::vector<double> v(Pixels());
    qvdp::DispatchPixel(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        const T* p = reinterpret_cast<const T*>(bytes.data());
        for (size_t i = 0; i < Pixels(); ++i)
            v[i] = double(p[i]);
    });
    return v;
}

struct Chain
{
    int32_t src, back, dest, mode;
    bool useMin, useMax;
    double lo, hi;
    int32_t accumulations;
};

// One frame as the corrections were computed stage by stage: the source, minus the
// background, times the flat-field factor, limited, added to the sum, stored.
void ReferenceFrame(const Chain& s, const std::vector<unsigned char>& src, const std::vector<unsigned char>& back,
                    const std::vector<float>& flat, bool adds, std::vector<unsigned char>& dest)
{
    std::vector<double> v = AsDoubles(src, s.src);
    if (s.mode & QVDP_MODE_BACKGROUND) {
        const std::vector<double> w = AsDoubles(back, s.back);
        for (size_t i = 0; i < Pixels(); ++i)
            v[i] -= w[i];
    }
    if (s.mode & QVDP_MODE_FLATFIELD)
        for (size_t i = 0; i < Pixels(); ++i)
            v[i] *= double(flat[i]);
    if (s.useMin)
        for (size_t i = 0; i < Pixels(); ++i)
            v[i] = v[i] < s.lo ? s.lo : v[i];
    if (s.useMax)
        for (size_t i = 0; i < Pixels(); ++i)
            v[i] = v[i] > s.hi ? s.hi : v[i];
    if (adds) {
        const std::vector<double> w = AsDoubles(dest, s.dest);
        for (size_t i = 0; i < Pixels(); ++i)
            v[i] += w[i];
    }
    qvdp::DispatchPixel(s.dest, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T* p = reinterpret_cast<T*>(dest.data());
        for (size_t i = 0; i < Pixels(); ++i)
            p[i] = qvdp::FromDouble<T>(v[i]);
    });
}

// First differing pixel, or -1. A NaN matches any NaN: where two NaNs meet in a sum the
// arithmetic does not say whose sign and payload the result carries.
long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int32_t type)
{
    const size_t bytes = qvdp::PixelBytes(type);
    const std::vector<double> x = AsDoubles(a, type), y = AsDoubles(b, type);
    for (size_t i = 0; i < Pixels(); ++i)
        if (std::memcmp(a.data() + i * bytes, b.data() + i * bytes, bytes) != 0 && !(std::isnan(x[i]) && std::isnan(y[i])))
            return long(i);
    return -1;
}

// Runs frames of a sum through the library and the reference; true when every frame agrees.
void ExpectSameBits(const Chain& s, std::mt19937_64& rng)
{
    const std::vector<unsigned char> back = RandomFrame(s.back, rng);
    std::vector<float> flat(Pixels());
    for (float& f : flat) {
        const uint64_t pick = rng() % 64;
        f = pick == 0 ? 0.0f : pick == 1 ? std::numeric_limits<float>::infinity() : float(int(rng() % 8001) - 2000) / 1000.0f;
    }
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(g_width, g_height, s.src, s.dest);
    ASSERT_EQ(p.Set(BACK_DATATYPE, s.back), 1);
    ASSERT_EQ(p.SetAddress(BKGND_BFR_PTR, back.data()), 1);
    ASSERT_EQ(p.SetAddress(FFIELD_BFR_PTR, flat.data()), 1);
    ASSERT_EQ(p.Set(FASTMATH_MATH_MODE, s.mode), 1);
    ASSERT_EQ(p.Set(FASTMATH_THRESHOLD_MIN_ENABLE, s.useMin), 1);
    ASSERT_EQ(p.SetDouble(FASTMATH_THRESHOLD_MIN_VALUE, s.lo), 1);
    ASSERT_EQ(p.Set(FASTMATH_THRESHOLD_MAX_ENABLE, s.useMax), 1);
    ASSERT_EQ(p.SetDouble(FASTMATH_THRESHOLD_MAX_VALUE, s.hi), 1);
    ASSERT_EQ(p.Set(FASTMATH_ACCUMULATIONS, s.accumulations), 1);
    std::vector<unsigned char> out = RandomFrame(s.dest, rng), expected = out;
    p.SetAddress(DEST_PTR, out.data());
    for (int32_t frame = 0; frame < s.accumulations; ++frame) {
        const std::vector<unsigned char> src = RandomFrame(s.src, rng);
        ASSERT_EQ(p.Run(src.data()), 1);
        ReferenceFrame(s, src, back, flat, frame > 0, expected);
        const long at = FirstDifference(out, expected, s.dest);
        ASSERT_EQ(at, -1) << "source " << s.src << " background " << s.back << " destination " << s.dest << " mode "
                          << s.mode << " min " << s.useMin << " " << s.lo << " max " << s.useMax << " " << s.hi
                          << " frame " << frame << " pixel " << at;
    }
}

TEST(FastMathCorrectionsIdentity, EveryTypeModeAndLimitGivesTheStageByStageBits)
{
    std::mt19937_64 rng(31);
    int backIndex = 0;
    for (int32_t src : kTypes)
        for (int32_t dest : kTypes)
            for (int32_t mode : {QVDP_MODE_NONE, QVDP_MODE_BACKGROUND, QVDP_MODE_FLATFIELD, QVDP_MODE_BOTH})
                for (int limits = 0; limits < 4; ++limits) {
                    // Background types in turn, so every pair meets every background type.
                    const int32_t back = kTypes[size_t(backIndex++) % std::size(kTypes)];
                    const double a = double(int(rng() % 4001) - 1000) / 2.0, b = double(int(rng() % 4001) - 1000) / 2.0;
                    for (int32_t accumulations : {1, 3}) {
                        const Chain s{src, back, dest, mode, (limits & 1) != 0, (limits & 2) != 0, std::min(a, b),
                                      std::max(a, b), accumulations};
                        ExpectSameBits(s, rng);
                        if (HasFatalFailure()) return;
                    }
                }
}

TEST(FastMathCorrectionsIdentity, TheCameraFrameIntoAFloatSumAsTheRunCorrectsIt)
{
    // The run's usual chain: 16-bit frames, a 16-bit background, flat field, a lower
    // limit, a float sum of four; a crossed pair of limits as well.
    std::mt19937_64 rng(7);
    ExpectSameBits({QVDP_X_UINT16, QVDP_X_UINT16, QVDP_X_FLOAT, QVDP_MODE_BOTH, true, false, 0.0, 0.0, 4}, rng);
    ExpectSameBits({QVDP_X_UINT16, QVDP_X_FLOAT, QVDP_X_FLOAT, QVDP_MODE_BOTH, true, true, 50.0, -50.0, 4}, rng);
    // A frame large enough to be worked in stripes, with a ragged last stripe.
    g_width = 1021;
    g_height = 1019;
    ExpectSameBits({QVDP_X_UINT16, QVDP_X_UINT16, QVDP_X_FLOAT, QVDP_MODE_BOTH, true, false, 0.0, 0.0, 4}, rng);
    ExpectSameBits({QVDP_X_SHORT, QVDP_X_DOUBLE, QVDP_X_LONG, QVDP_MODE_BOTH, true, true, -300.0, 900.0, 2}, rng);
    g_width = 47;
    g_height = 29;
}

} // namespace

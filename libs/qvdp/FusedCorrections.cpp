// The one-pass corrections. A stage that is off takes its neutral value, which leaves every
// value as the skipped stage would, to the bit: subtracting +0.0 (x - 0 is x, -0 stays -0),
// multiplying by 1.0, limits at the infinities (NaN passes them as it passes the compare).
// So one loop per pixel-type triple serves every mode, and the compiler vectorises it.
#include "libs/qvdp/FusedCorrections.h"

#include "libs/qvdp/PixelIo.h"

#include <array>
#include <limits>
#include <type_traits>

// The pass is bound by its arithmetic once the frame streams in: built for AVX-512 as well.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QVDP_PASS_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QVDP_PASS_KERNEL
#endif

namespace qvdp {

namespace {

// Both values exact in 32 bits and their difference too: subtract as integers, convert once
// (the same double as converting both and subtracting).
template <typename S, typename B>
constexpr bool kIntegerDifference = std::is_integral_v<S> && std::is_integral_v<B> && sizeof(S) <= 2 && sizeof(B) <= 2;

constexpr auto kOnes = [] {
    std::array<float, kChunk> a{};
    for (float& x : a)
        x = 1.0f;
    return a;
}();

template <typename S, typename B, typename D, bool Adds>
[[gnu::always_inline]] inline void CorrectBlock(const S* s, const B* b, const float* f, D* d, size_t k, double lo,
                                                double hi)
{
    for (size_t i = 0; i < k; ++i) {
        double v;
        if constexpr (kIntegerDifference<S, B>) {
            v = static_cast<double>(static_cast<int32_t>(s[i]) - static_cast<int32_t>(b[i]));
        } else {
            v = static_cast<double>(s[i]);
            v -= static_cast<double>(b[i]);
        }
        v *= static_cast<double>(f[i]);
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        if constexpr (Adds) v += static_cast<double>(d[i]);
        d[i] = FromDouble<D>(v);
    }
}

// Background of the frame's own type, of the sum's type, or (any other type) converted block
// by block into doubles first.
template <typename S, typename B, typename D, bool Adds>
QVDP_PASS_KERNEL void CorrectFrameAs(const CorrectionPass& p, double lo, double hi)
{
    static const B kZeros[kChunk] = {};
    const S* s = static_cast<const S*>(p.source);
    D* d = static_cast<D*>(p.dest);
    double converted[std::is_same_v<B, double> ? kChunk : 1];
    const LoadFn load = std::is_same_v<B, double> && p.back ? LoaderFor(p.backType) : nullptr;
    for (size_t first = 0; first < p.n; first += kChunk) {
        const size_t k = p.n - first < kChunk ? p.n - first : kChunk;
        const B* b = kZeros;
        if (load) {
            load(p.back, first, reinterpret_cast<double*>(converted), k);
            b = reinterpret_cast<const B*>(converted);
        } else if (p.back) {
            b = static_cast<const B*>(p.back) + first;
        }
        const float* f = p.factors ? p.factors + first : kOnes.data();
        CorrectBlock<S, B, D, Adds>(s + first, b, f, d + first, k, lo, hi);
    }
}

template <typename S, typename D> void CorrectWith(const CorrectionPass& p, double lo, double hi)
{
    const int32_t s = PixelTraits<S>::type, d = PixelTraits<D>::type;
    const bool asSource = !p.back || p.backType == s;
    const bool asDest = !asSource && p.backType == d;
    if (p.adds) {
        if (asSource)
            CorrectFrameAs<S, S, D, true>(p, lo, hi);
        else if (asDest)
            CorrectFrameAs<S, D, D, true>(p, lo, hi);
        else
            CorrectFrameAs<S, double, D, true>(p, lo, hi);
    } else {
        if (asSource)
            CorrectFrameAs<S, S, D, false>(p, lo, hi);
        else if (asDest)
            CorrectFrameAs<S, D, D, false>(p, lo, hi);
        else
            CorrectFrameAs<S, double, D, false>(p, lo, hi);
    }
}

} // namespace

bool CorrectInOnePass(const CorrectionPass& p)
{
    if (!IsPixelType(p.sourceType) || !IsPixelType(p.destType) || (p.back && !IsPixelType(p.backType))) return false;
    const double lo = p.useMin ? p.lo : -std::numeric_limits<double>::infinity();
    const double hi = p.useMax ? p.hi : std::numeric_limits<double>::infinity();
    return DispatchPixel(p.sourceType, [&](auto* sourceTag) {
        using S = std::remove_pointer_t<decltype(sourceTag)>;
        DispatchPixel(p.destType, [&](auto* destTag) {
            using D = std::remove_pointer_t<decltype(destTag)>;
            CorrectWith<S, D>(p, lo, hi);
        });
    });
}

} // namespace qvdp

// The cosmic-ray processes. Spatial: a pixel far above the median of its neighbours is a
// hit and takes that median. Temporal: a pixel far above the same pixel of the previous
// frame is a hit and takes the previous value. Both repair the frame where it lies.
// Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvdp {

namespace {

// A hit stands out from its reference m by more than a number of shot-noise deviations
// that falls as the sensitivity (0-100) rises, and by more than the minimum ratio of m.
struct HitTest
{
    double sigmas, ratio;
    double sigmas2, inverseRatio;

    HitTest(double sensitivity, double minimumRatio)
        : sigmas((100.0 - sensitivity) / 10.0 + 1.0), ratio(minimumRatio), sigmas2(sigmas * sigmas),
          inverseRatio(1.0 / (1.0 + minimumRatio))
    {
    }

    // excess > sigmas * sqrt(max(m, 1)), squared: no root per pixel.
    bool operator()(double v, double m) const
    {
        const double excess = v - m;
        return (excess > 0.0) & (excess * excess > sigmas2 * (m > 1.0 ? m : 1.0)) &
               (excess > ratio * (m > 0.0 ? m : 0.0));
    }

    // The reference must lie below this for v to be a hit: the inverse of m + sigmas * sqrt(m),
    // and v / (1 + ratio).
    // Branch-free, so a row of bounds is computed in vector lanes.
    double Bound(double v) const
    {
        const double linear = v - sigmas;
        const double root = 0.5 * (std::sqrt(std::max(sigmas2 + 4.0 * v, 0.0)) - sigmas);
        const double t = linear > 1.0 ? root * root : linear;
        const double r = v * inverseRatio;
        return v > 0.0 && r < t ? r : t;
    }
};

inline double Median(double* v, int n)
{
    for (int i = 1; i < n; ++i) {
        const double x = v[i];
        int j = i - 1;
        for (; j >= 0 && v[j] > x; --j)
            v[j + 1] = v[j];
        v[j + 1] = x;
    }
    return (n & 1) ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// How many of the n values lie below t.
inline int CountBelow(const double* v, int n, double t)
{
    int below = 0;
    for (int i = 0; i < n; ++i)
        below += v[i] < t;
    return below;
}

// The full test of one pixel against the neighbours it has (the border has fewer).
template <typename T>
inline void TestPixel(const LooseT<T>* const rows[3], size_t x, size_t width, LooseT<T>* out,
                      const HitTest& hit)
{
    double near[8];
    int n = 0;
    for (int dy = 0; dy < 3; ++dy) {
        const LooseT<T>* row = rows[dy];
        if (!row) continue;
        if (x > 0) near[n++] = static_cast<double>(row[x - 1]);
        if (dy != 1) near[n++] = static_cast<double>(row[x]);
        if (x + 1 < width) near[n++] = static_cast<double>(row[x + 1]);
    }
    const double v = static_cast<double>(rows[1][x]);
    // The median lies below the bound only when at least (n + 1) / 2 neighbours do.
    if (n == 0 || CountBelow(near, n, hit.Bound(v)) < (n + 1) / 2) return;
    const double m = Median(near, n);
    if (hit(v, m)) out[x] = FromDouble<T>(m);
}

// Row by row: the bounds of a row and the count of neighbours below them run in vector lanes;
// the few pixels that pass are tested in full.
template <typename T>
QVDP_KERNEL void RemoveSpatial(LooseT<T>* frame, size_t width, size_t height, LooseT<T>* ring, double* bounds,
                               uint8_t* candidates, const HitTest& hit)
{
    // ring keeps the untouched rows y - 1 and y; row y + 1 is still untouched in the frame.
    LooseT<T>* above = ring;
    LooseT<T>* current = ring + width;
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(current, frame + y * width, width * sizeof(T));
        const LooseT<T>* rows[3] = {y > 0 ? above : nullptr, current,
                                    y + 1 < height ? frame + (y + 1) * width : nullptr};
        LooseT<T>* out = frame + y * width;
        if (!rows[0] || !rows[2] || width < 3) {
            for (size_t x = 0; x < width; ++x)
                TestPixel<T>(rows, x, width, out, hit);
        } else {
            const LooseT<T>* a = rows[0];
            const LooseT<T>* c = current;
            const LooseT<T>* b = rows[2];
            for (size_t x = 0; x < width; ++x)
                bounds[x] = hit.Bound(static_cast<double>(c[x]));
            for (size_t x = 1; x + 1 < width; ++x) {
                const double t = bounds[x];
                const int below = (double(a[x - 1]) < t) + (double(a[x]) < t) + (double(a[x + 1]) < t) +
                                  (double(c[x - 1]) < t) + (double(c[x + 1]) < t) + (double(b[x - 1]) < t) +
                                  (double(b[x]) < t) + (double(b[x + 1]) < t);
                candidates[x] = below >= 4;
            }
            TestPixel<T>(rows, 0, width, out, hit);
            for (size_t x = 1; x + 1 < width; ++x)
                if (candidates[x]) TestPixel<T>(rows, x, width, out, hit);
            TestPixel<T>(rows, width - 1, width, out, hit);
        }
        std::swap(above, current);
    }
}

template <typename T>
QVDP_KERNEL void RemoveTemporal(LooseT<T>* frame, LooseT<T>* previous, size_t n, const HitTest& hit)
{
    for (size_t i = 0; i < n; ++i) {
        const T raw = frame[i];
        const T before = previous[i];
        frame[i] = hit(static_cast<double>(raw), static_cast<double>(before)) ? before : raw;
        previous[i] = raw; // the next frame compares with what the camera gave, not with the repair
    }
}

// The frame to repair: the destination, filled from the source when they differ.
void* PrepareInPlace(Process& p, void* source, size_t bytes)
{
    void* dest = p.destPtr ? p.destPtr : source;
    if (dest != source) {
        if (Overlap(source, bytes, dest, bytes)) return nullptr;
        std::memcpy(dest, source, bytes);
    }
    return dest;
}

} // namespace

int32_t RunCosmicRayRemoval(Process& p, void* source)
{
    const int32_t type = p.SourceType();
    const int32_t width = p.header.xPixels, height = p.header.yPixels;
    if (!source || width <= 0 || height <= 0 || !IsPixelType(type)) return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    void* frame = PrepareInPlace(p, source, w * h * PixelBytes(type));
    if (!frame) return 0;
    // Working memory: two untouched rows, then a flag per column; a row of bounds.
    const size_t ringBytes = 2 * w * PixelBytes(type);
    p.scratch.resize(ringBytes + w);
    p.rows.resize(w);
    const HitTest hit(p.crrSensitivity, p.crrMinimumRatio);
    DispatchPixel(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        RemoveSpatial<T>(static_cast<LooseT<T>*>(frame), w, h, reinterpret_cast<LooseT<T>*>(p.scratch.data()),
                         p.rows.data(), p.scratch.data() + ringBytes, hit);
    });
    return 1;
}

int32_t RunTemporalCosmicRayRemoval(Process& p, void* source)
{
    const int32_t type = p.SourceType();
    const int32_t width = p.header.xPixels, height = p.header.yPixels;
    if (!source || width <= 0 || height <= 0 || !IsPixelType(type)) return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t bytes = n * PixelBytes(type);
    void* frame = PrepareInPlace(p, source, bytes);
    if (!frame) return 0;
    // The first frame, or one of another shape or type, only becomes the reference.
    if (p.previousFrame.size() != bytes || p.previousType != type) {
        p.previousFrame.assign(static_cast<const unsigned char*>(frame),
                               static_cast<const unsigned char*>(frame) + bytes);
        p.previousType = type;
        return 1;
    }
    const HitTest hit(p.crrSensitivity, p.crrMinimumRatio);
    DispatchPixel(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        RemoveTemporal<T>(static_cast<LooseT<T>*>(frame),
                          reinterpret_cast<LooseT<T>*>(p.previousFrame.data()), n, hit);
    });
    return 1;
}

} // namespace qvdp

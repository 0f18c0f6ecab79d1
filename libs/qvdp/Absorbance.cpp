// The absorbance process: -log10(sample / reference) per pixel, with the reference either a
// frame of its own (IF1_INPUT_PTR) or one strip of the frame itself (ABSORBANCE_STRIP, the
// dual-beam method). Without a destination the result replaces the sample.
// Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <algorithm>
#include <cmath>

namespace qvdp {

namespace {

// Where sample or reference is not positive there is no absorbance to tell: 0.
void Absorb(double* sample, const double* reference, size_t k)
{
    for (size_t i = 0; i < k; ++i)
        sample[i] = (sample[i] > 0.0 && reference[i] > 0.0) ? -std::log10(sample[i] / reference[i]) : 0.0;
}

} // namespace

int32_t RunAbsorbance(Process& p, void* source)
{
    const int32_t srcType = p.SourceType();
    const int32_t width = p.header.xPixels, height = p.header.yPixels;
    void* dest = p.destPtr ? p.destPtr : source;
    const int32_t destType = p.destPtr ? p.DestType() : srcType;
    const int32_t strip = p.absorbanceStrip;
    const bool dual = strip > 0;
    const void* reference = dual ? source : p.if1Ptr;
    const int32_t refType = dual ? srcType : p.if1Type;
    if (!source || !reference || width <= 0 || height <= 0 || !IsPixelType(srcType) ||
        !IsPixelType(destType) || !IsPixelType(refType) || (dual && strip > height))
        return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t destBytes = w * h * PixelBytes(destType);
    if (dest != source ? Overlap(source, w * h * PixelBytes(srcType), dest, destBytes)
                       : PixelBytes(destType) > PixelBytes(srcType))
        return 0;
    if (!dual && Overlap(reference, w * h * PixelBytes(refType), dest, destBytes)) return 0;

    const LoadFn loadSrc = LoaderFor(srcType), loadRef = LoaderFor(refType);
    const StoreFn store = StorerFor(destType);
    const size_t refRow = dual ? static_cast<size_t>(strip - 1) : 0;
    double v[kChunk], r[kChunk];
    for (size_t y = 0; y < h; ++y) {
        if (dual && y == refRow) continue; // last: the other strips still read it
        for (size_t x = 0; x < w; x += kChunk) {
            const size_t k = std::min(kChunk, w - x);
            loadSrc(source, y * w + x, v, k);
            loadRef(reference, (dual ? refRow : y) * w + x, r, k);
            Absorb(v, r, k);
            store(v, dest, y * w + x, k);
        }
    }
    if (dual) {
        std::fill(v, v + kChunk, 0.0); // the reference strip against itself
        for (size_t x = 0; x < w; x += kChunk)
            store(v, dest, refRow * w + x, std::min(kChunk, w - x));
    }
    return 1;
}

} // namespace qvdp

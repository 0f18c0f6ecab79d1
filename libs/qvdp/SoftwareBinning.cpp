// The software-binning process: each pattern (one per region of interest) is a block of
// (pixels x bin) by (lines x bin) input pixels, stored one after the other; its output is
// pixels x lines sums, the patterns again one after the other. With XPIXELS set, input lines
// are that wide: a side the bin does not divide leaves its last pixels unsummed but still in
// the line. Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <algorithm>

namespace qvdp {

namespace {

QVDP_KERNEL void AddInto(double* band, const double* v, size_t k)
{
    for (size_t i = 0; i < k; ++i)
        band[i] += v[i];
}

} // namespace

int32_t RunSoftwareBinning(Process& p, const void* source)
{
    const int32_t srcType = p.SourceType(), destType = p.DestType();
    void* dest = p.destPtr;
    if (!source || !dest || p.patterns.empty() || !IsPixelType(srcType) || !IsPixelType(destType)) return 0;
    size_t outCount = 0, widest = 0, inLines = 0;
    for (const BinPattern& b : p.patterns) {
        outCount += size_t(b.pixels) * size_t(b.lines);
        widest = std::max(widest, size_t(b.pixels) * size_t(b.xBin));
        inLines += size_t(b.lines) * size_t(b.yBin);
    }
    const size_t frameWidth = p.header.xPixels > 0 ? size_t(p.header.xPixels) : 0;
    if (frameWidth && frameWidth < widest) return 0;
    size_t inCount = 0;
    for (const BinPattern& b : p.patterns)
        inCount += (frameWidth ? frameWidth : size_t(b.pixels) * size_t(b.xBin)) * size_t(b.lines) * size_t(b.yBin);
    if (frameWidth && p.header.yPixels > 0 && inLines > size_t(p.header.yPixels)) return 0;
    if (outCount == 0 ||
        Overlap(source, inCount * PixelBytes(srcType), dest, outCount * PixelBytes(destType)))
        return 0;

    const LoadFn load = LoaderFor(srcType);
    const StoreFn store = StorerFor(destType);
    p.rows.resize(2 * widest); // the sum of a band of lines, then the band's binned pixels
    double* band = p.rows.data();
    double* binned = band + widest;
    double v[kChunk];
    size_t in = 0, out = 0;
    for (const BinPattern& b : p.patterns) {
        const size_t xBin = size_t(b.xBin), pixels = size_t(b.pixels), inWidth = pixels * xBin;
        const size_t stride = frameWidth ? frameWidth : inWidth;
        for (int32_t line = 0; line < b.lines; ++line) {
            std::fill(band, band + inWidth, 0.0);
            for (int32_t j = 0; j < b.yBin; ++j, in += stride) {
                for (size_t x = 0; x < inWidth; x += kChunk) {
                    const size_t k = std::min(kChunk, inWidth - x);
                    load(source, in + x, v, k);
                    AddInto(band + x, v, k);
                }
            }
            for (size_t px = 0; px < pixels; ++px) {
                double s = 0.0;
                for (size_t i = 0; i < xBin; ++i)
                    s += band[px * xBin + i];
                binned[px] = s;
            }
            store(binned, dest, out, pixels);
            out += pixels;
        }
    }
    return 1;
}

} // namespace qvdp

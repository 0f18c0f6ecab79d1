// The statistics process: centre of mass, first maximum and minimum in row-major order,
// total, mean and sample standard deviation of a rectangle of one frame, in one pass.
// Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <cmath>

namespace qvdp {

namespace {

struct Region
{
    size_t stride, x0, x1, y0, y1; // 0-based, inclusive
};

template <typename T> QVDP_KERNEL void Measure(const LooseT<T>* frame, const Region& r, StatsResult& out)
{
    const size_t width = r.x1 - r.x0 + 1;
    double total = 0, weightedX = 0, weightedY = 0;
    double mean = 0, m2 = 0; // rows combined by the pairwise update: stable for long frames
    double count = 0;
    T maxV = frame[r.y0 * r.stride + r.x0], minV = maxV;
    size_t maxX = r.x0, maxY = r.y0, minX = r.x0, minY = r.y0;
    for (size_t y = r.y0; y <= r.y1; ++y) {
        const LooseT<T>* row = frame + y * r.stride + r.x0;
        double s = 0, sx = 0, sq = 0;
        T rowMax = row[0], rowMin = row[0];
        for (size_t i = 0; i < width; ++i) {
            const double v = static_cast<double>(row[i]);
            s += v;
            sx += static_cast<double>(i) * v;
            sq += v * v;
            rowMax = row[i] > rowMax ? row[i] : rowMax;
            rowMin = row[i] < rowMin ? row[i] : rowMin;
        }
        // Only a row that beats the extreme so far is searched for its first position.
        if (rowMax > maxV) {
            maxV = rowMax;
            maxY = y;
            for (size_t i = 0; i < width; ++i)
                if (row[i] == rowMax) {
                    maxX = r.x0 + i;
                    break;
                }
        }
        if (rowMin < minV) {
            minV = rowMin;
            minY = y;
            for (size_t i = 0; i < width; ++i)
                if (row[i] == rowMin) {
                    minX = r.x0 + i;
                    break;
                }
        }
        total += s;
        weightedX += sx + static_cast<double>(r.x0) * s;
        weightedY += static_cast<double>(y) * s;
        const double n = static_cast<double>(width);
        const double rowMean = s / n;
        const double rowM2 = sq - s * rowMean;
        const double delta = rowMean - mean;
        const double combined = count + n;
        mean += delta * n / combined;
        m2 += rowM2 + delta * delta * count * n / combined;
        count = combined;
    }
    out.total = total;
    out.pixels = static_cast<int32_t>(count);
    out.average = total / count;
    out.sigma = count > 1 ? std::sqrt(m2 > 0 ? m2 / (count - 1) : 0.0) : 0.0;
    out.maxValue = static_cast<double>(maxV);
    out.minValue = static_cast<double>(minV);
    // Positions are 1-based frame coordinates; with no intensity the centre is the region's centre.
    out.maxX = static_cast<int32_t>(maxX + 1);
    out.maxY = static_cast<int32_t>(maxY + 1);
    out.minX = static_cast<int32_t>(minX + 1);
    out.minY = static_cast<int32_t>(minY + 1);
    if (total != 0.0) {
        out.centreX = weightedX / total + 1.0;
        out.centreY = weightedY / total + 1.0;
    } else {
        out.centreX = (static_cast<double>(r.x0 + r.x1)) / 2.0 + 1.0;
        out.centreY = (static_cast<double>(r.y0 + r.y1)) / 2.0 + 1.0;
    }
}

} // namespace

int32_t RunStatistics(Process& p, const void* source)
{
    const RecordHeader& h = p.header;
    // The frame's row length and height: XPIXELS/YPIXELS when given, else XLENGTH/YLENGTH.
    const int64_t width = h.xPixels > 0 ? h.xPixels : h.xLength;
    const int64_t height = h.yPixels > 0 ? h.yPixels : h.yLength;
    const int64_t xs = h.xStart > 0 ? h.xStart : 1, xe = h.xEnd > 0 ? h.xEnd : width;
    const int64_t ys = h.yStart > 0 ? h.yStart : 1, ye = h.yEnd > 0 ? h.yEnd : height;
    if (!source || width <= 0 || height <= 0 || xs > xe || ys > ye || xe > width || ye > height ||
        (xe - xs + 1) * (ye - ys + 1) > INT32_MAX)
        return 0;
    const Region region{static_cast<size_t>(width), static_cast<size_t>(xs - 1), static_cast<size_t>(xe - 1),
                        static_cast<size_t>(ys - 1), static_cast<size_t>(ye - 1)};
    StatsResult result;
    const bool known = DispatchPixel(p.SourceType(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        Measure<T>(static_cast<const LooseT<T>*>(source), region, result);
    });
    if (!known) return 0;
    p.stats = result;
    return 1;
}

} // namespace qvdp

// Autoscale scans: minimum and maximum over native pixels, sampling and the
// percentile range for images, the cursor curve or visible curves for graphs.
#include "display/Autoscale.h"

#include "display/DisplayDocument.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace {

// Single-precision constants of the percentile rule, widened exactly as the
// products were formed.
constexpr double kSpreadFactor = static_cast<double>(0.1f);
// A threshold, not a cap: the thinning step is rounded, so a region of just under three times this
// many bytes still gets step 1 and is sampled whole.
constexpr int kSampleBytes = 32768;

// Adds a half and truncates toward zero, so 2.5 gives 3 but -1.2 gives 0; a result below zero
// needs -1.5 or less. Callers that want plain truncation pass v - 0.5. NaN gives 0, and the clamp
// comes before the cast because converting an out-of-range double to int is undefined.
int RoundCorner(double v)
{
    v += 0.5;
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A plain < is false both ways against NaN, which would leave the heap sort without a consistent
// order.
template <class T> bool Less(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a < b || (b != b && a == a); // NaN sorts last
    else
        return a < b;
}

// The limits start from range and can only widen, so calls can be chained row by row or chunk by
// chunk. The caller must seed range with a real pixel if old limits are not to survive.
template <class T> void ScanTyped(DRange& range, const T* p, std::size_t count)
{
    T lo = PixelFromDouble<T>(range.low);
    T hi = PixelFromDouble<T>(range.high);
    std::size_t i = 0;
    if constexpr (std::is_floating_point_v<T>) {
        // A NaN limit takes the first real value; NaN pixels never win a comparison.
        if (lo != lo || hi != hi) {
            // If all pixels are NaN, i reaches count, the loops below do nothing and a NaN limit
            // stays NaN.
            while (i < count && p[i] != p[i])
                ++i;
            if (i < count) {
                lo = lo != lo ? p[i] : lo;
                hi = hi != hi ? p[i] : hi;
            }
        }
    }
    // Four running pairs keep the comparisons independent of each other.
    T lo0 = lo, lo1 = lo, lo2 = lo, lo3 = lo, hi0 = hi, hi1 = hi, hi2 = hi, hi3 = hi;
    for (; i + 4 <= count; i += 4) {
        lo0 = p[i] < lo0 ? p[i] : lo0;
        lo1 = p[i + 1] < lo1 ? p[i + 1] : lo1;
        lo2 = p[i + 2] < lo2 ? p[i + 2] : lo2;
        lo3 = p[i + 3] < lo3 ? p[i + 3] : lo3;
        hi0 = p[i] > hi0 ? p[i] : hi0;
        hi1 = p[i + 1] > hi1 ? p[i + 1] : hi1;
        hi2 = p[i + 2] > hi2 ? p[i + 2] : hi2;
        hi3 = p[i + 3] > hi3 ? p[i + 3] : hi3;
    }
    // The up to three leftover pixels join the first pair: a count of 10 makes two rounds of four
    // and two passes here.
    for (; i < count; ++i) {
        lo0 = p[i] < lo0 ? p[i] : lo0;
        hi0 = p[i] > hi0 ? p[i] : hi0;
    }
    for (T v : {lo1, lo2, lo3})
        lo0 = v < lo0 ? v : lo0;
    for (T v : {hi1, hi2, hi3})
        hi0 = v > hi0 ? v : hi0;
    range.low = static_cast<double>(lo0);
    range.high = static_cast<double>(hi0);
}

// Sorts in place without extra memory: builds a heap with the largest sample at the root, then
// moves the root behind the shrinking heap.
template <class T> void HeapSort(T* a, std::size_t n)
{
    // With n = 0 the n - 1 below would wrap to a huge index.
    if (n < 2) return;
    auto sift = [a](std::size_t root, std::size_t end) {
        while (2 * root + 1 < end) {
            std::size_t child = 2 * root + 1;
            if (child + 1 < end && Less(a[child], a[child + 1])) ++child;
            if (!Less(a[root], a[child])) return;
            std::swap(a[root], a[child]);
            root = child;
        }
    };
    // Leaves are heaps already, so sifting starts at the last parent; n = 5 starts at index 1. The
    // decrement inside the test lets an unsigned counter reach 0 and stop.
    for (std::size_t start = n / 2; start-- > 0;)
        sift(start, n);
    for (std::size_t end = n - 1; end > 0; --end) {
        std::swap(a[0], a[end]);
        sift(0, end);
    }
}

// Takes the samples at the two percentile indices and widens them by a tenth of their distance,
// but not beyond the real extremes. For the 16-bit samples 0 to 98 and one 5000, the indices are 5
// and 94, the spread is about 8.9, and the range becomes 0 to about 102.9, so the outlier does not
// stretch it.
template <class T> void PercentileTyped(T* s, std::size_t n, DRange& range)
{
    if (n == 0) return;
    const std::size_t lo = std::min(PercentileLowIndex(n), n - 1);
    const std::size_t hi = std::min(PercentileHighIndex(n), n - 1);
    HeapSort(s, n);
    double spread = (static_cast<double>(s[hi]) - static_cast<double>(s[lo])) * kSpreadFactor;
    // When both percentile samples are equal, the full extent serves as the spread and the clamps
    // below then give exactly minimum to maximum: 99 samples of 7 and one of 9 give 7 to 9.
    if (spread == 0.0) spread = static_cast<double>(s[n - 1]) - static_cast<double>(s[0]);
    range.low = std::max(static_cast<double>(s[lo]) - spread, static_cast<double>(s[0]));
    range.high = std::min(static_cast<double>(s[hi]) + spread, static_cast<double>(s[n - 1]));
    if constexpr (std::is_unsigned_v<T>) {
        if (range.low < 0.0) range.low = 0.0;
    }
}

} // namespace

void ScanMinMax(int dataType, DRange& range, const void* pixels, std::size_t count)
{
    if (!pixels) return;
    VisitPixelType(dataType, [&](auto pixel) {
        using T = decltype(pixel);
        // Reading a T through a misaligned pointer is undefined, so the direct scan needs this
        // test.
        if (reinterpret_cast<std::uintptr_t>(pixels) % alignof(T) == 0) {
            ScanTyped(range, static_cast<const T*>(pixels), count);
            return;
        }
        // A native file's frames start 4100 bytes in, so wider pixels can sit off their
        // alignment: scan them through an aligned copy.
        constexpr std::size_t kChunk = 4096;
        T chunk[kChunk];
        const auto* from = static_cast<const uint8_t*>(pixels);
        // Each chunk widens the same range, so the result equals one scan over all pixels. The
        // last chunk may be shorter.
        for (std::size_t done = 0; done < count; done += kChunk) {
            const std::size_t n = std::min(kChunk, count - done);
            std::memcpy(chunk, from + done * sizeof(T), n * sizeof(T));
            ScanTyped(range, chunk, n);
        }
    });
}

// The stride counts pixels, not bytes. The destination needs room for count pixels, and the source
// must reach (count - 1) * stride pixels past its start. The answer is 0 on refused arguments too,
// so it tells the caller nothing.
int GatherSamples(void* destination, const void* source, std::size_t count, std::size_t stride, int dataType)
{
    const std::size_t width = static_cast<std::size_t>(GetElementSize(dataType));
    if (width == 0 || !destination || !source) return 0;
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(to + i * width, from + i * stride * width, width);
    return 0;
}

// The buffer is used in place as an array of the pixel type, so it must be aligned for that type;
// there is no aligned copy as in ScanMinMax.
void SortSamples(int dataType, void* buffer, std::size_t count)
{
    VisitPixelType(dataType, [&](auto pixel) {
        using T = decltype(pixel);
        HeapSort(static_cast<T*>(buffer), count);
    });
}

// Both indices must lie inside the sorted samples. Values are widened before the subtraction, and
// the fallback of PercentileTyped for a zero spread is not applied here.
double PercentileSpread(int dataType, const void* sorted, std::size_t highIndex, std::size_t lowIndex)
{
    double spread = 0.0;
    VisitPixelType(dataType, [&](auto pixel) {
        using T = decltype(pixel);
        const T* s = static_cast<const T*>(sorted);
        spread = (static_cast<double>(s[highIndex]) - static_cast<double>(s[lowIndex])) * kSpreadFactor;
    });
    return spread;
}

void FindPercentileRange(void* buffer, std::size_t bytes, DRange& range, int dataType)
{
    const std::size_t width = static_cast<std::size_t>(GetElementSize(dataType));
    if (width == 0 || !buffer) return;
    // A trailing part of a pixel is ignored: 7 bytes of a 2-byte type are 3 samples. With no whole
    // sample the range stays as it was.
    const std::size_t n = bytes / width;
    VisitPixelType(dataType, [&](auto pixel) {
        using T = decltype(pixel);
        PercentileTyped(static_cast<T*>(buffer), n, range);
    });
}

// Turns a region into inclusive pixel corners counted from 1, clipped to the data size and to the
// block. When the answer is false, b may hold half-clipped values and must not be used.
bool CDispInfo::RegionToPixels(CDRect region, uint32_t blockPoints, uint32_t blockRows, PixelBounds& b) const
{
    region.NormalizeRect();
    b.x1 = RoundCorner(region.left);
    b.y1 = RoundCorner(region.top);
    b.x2 = RoundCorner(region.right);
    b.y2 = RoundCorner(region.bottom);
    // A negative X corner means the whole visible width; the Y corners are kept. Subtracting 0.5
    // cancels the rounding, so a visible end of 512.9 gives 512.
    if (b.x1 < 0 || b.x2 < 0) {
        b.x1 = RoundCorner(m_visibleLow.x - 0.5);
        b.x2 = RoundCorner(m_visibleHigh.x - 0.5);
        if (b.x1 > b.x2) std::swap(b.x1, b.x2);
    }
    const int xSize = RoundCorner(m_dataSize.x - 0.5);
    const int ySize = RoundCorner(m_dataSize.y - 0.5);
    b.x1 = std::max(b.x1, 1);
    b.x2 = std::min(b.x2, xSize);
    b.y1 = std::max(b.y1, 1);
    b.y2 = std::min(b.y2, ySize);
    if (static_cast<double>(b.x1) > m_dataSize.x) return false;
    // Never past the frame the document really holds.
    b.x2 = static_cast<int>(std::min<int64_t>(b.x2, blockPoints));
    // AutoscaleGraph passes UINT32_MAX for "no limit"; compared as int64_t it stays large instead
    // of turning into -1.
    b.y2 = static_cast<int>(std::min<int64_t>(b.y2, blockRows));
    return b.x1 <= b.x2 && b.y1 <= b.y2;
}

// Without a usable frame or region the present limits are returned and m_intensity is not touched;
// otherwise the new range is also stored there.
DRange CDispInfo::AutoscaleImage(DRange* out, const CDataBlock* frame, CDRect region)
{
    DRange range = m_intensity;
    PixelBounds b;
    if (!frame || !IsPixelType(frame->pixelType) ||
        !RegionToPixels(region, frame->points, frame->strips, b)) {
        if (out) *out = range;
        return range;
    }
    const int type = frame->pixelType;
    const int bpp = GetElementSize(type);
    // Strips and rows both count from 1, so strip0 + y is the strip of row y: with firstStrip 513,
    // row 1 is strip 513.
    const int32_t strip0 = static_cast<int32_t>(frame->firstStrip) - 1;
    int width = b.x2 - b.x1 + 1;
    // ScanMinMax only widens, so the range is first collapsed onto a pixel of the region to drop
    // the old limits.
    range.low = range.high = GetPixel(frame, b.x1, strip0 + b.y1);

    auto scanRows = [&] {
        for (int y = b.y1; y <= b.y2; ++y)
            ScanMinMax(type, range, GetPixelAddress(frame, b.x1, strip0 + y),
                       static_cast<std::size_t>(width));
    };

    if (m_needAuto != 2) {
        scanRows();
    } else {
        const int rows = b.y2 - b.y1 + 1;
        // Computed in 64 bits: 40000 x 40000 pixels of 2 bytes are 3.2 billion bytes, too many for
        // an int.
        long long size = static_cast<long long>(width) * rows * bpp;
        int step = 1;
        long long columnOffset = 0;
        int sampleWidth = width;
        if (size > kSampleBytes) {
            // The same step thins columns and rows, hence the square root. For 1024 x 1024 pixels
            // of 2 bytes the quotient is 64 and the step 8.
            step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(size / kSampleBytes)) + 0.5));
            // Samples start half a step in, and the width shrinks to match so that the last one
            // stays inside the row. With step 8 and width 1024, 1019 columns remain, giving 128
            // samples from column offset 4 to 1020. Narrow regions start at their first column.
            if (sampleWidth >= 5 && step >= 2 && sampleWidth > step / 2 + 1) {
                columnOffset = static_cast<long long>(step / 2) * bpp;
                sampleWidth -= step / 2 + 1;
            }
        }
        sampleWidth = (sampleWidth - 1) / step + 1;
        // One row more than the division gives, so the buffer holds any partial step: 128 x 129 x
        // 2 = 33024 bytes in the example, of which 128 rows get filled.
        size = static_cast<long long>(sampleWidth) * (rows / step + 1) * bpp;
        std::unique_ptr<uint8_t[]> samples;
        // A tiny sample or a failed allocation leaves samples null, and the exact scan is used
        // instead of throwing.
        if (size > 16) samples.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(size)]);
        if (!samples) {
            scanRows();
        } else {
            std::size_t gathered = 0;
            const std::size_t rowBytes = static_cast<std::size_t>(sampleWidth) * bpp;
            for (int y = b.y1; y <= b.y2; ++y) {
                const int d = y - (b.y1 + step / 2);
                if (d < 0 || d % step != 0) continue;
                const uint8_t* row = GetPixelAddress(frame, b.x1, strip0 + y);
                if (!row || gathered + rowBytes > static_cast<std::size_t>(size)) continue;
                GatherSamples(samples.get() + gathered, row + columnOffset,
                              static_cast<std::size_t>(sampleWidth), static_cast<std::size_t>(step), type);
                gathered += rowBytes;
            }
            // Passes the bytes gathered, not the buffer size, so the unfilled tail is not sorted
            // in with the pixels.
            FindPercentileRange(samples.get(), gathered, range, type);
        }
    }
    m_intensity = range;
    if (out) *out = range;
    return range;
}

// With the ROI box on, the cursor's curve is scanned between the box's X limits; otherwise the
// passed region is replaced by the visible range and its curves are scanned.
DRange CDispInfo::AutoscaleGraph(DRange* out, const IDisplayDocument& doc, int frameNumber, CDRect region)
{
    DRange range = m_intensity;
    if (m_roiBoxOn) {
        region.left = m_calib.WavelengthToPixel(region.left);
        region.right = m_calib.WavelengthToPixel(region.right);
        region.top = region.bottom = m_cursor.indexY;
    } else {
        region = CDRect{m_visibleLow.x, m_visibleLow.y, m_visibleHigh.x, m_visibleHigh.y};
    }
    int32_t last = 0;
    // If the document cannot answer, or no frame is ready, frame 1 is still tried.
    if (doc.GetParam(DM_LASTFRAMERDY, &last) != IDisplayDocument::DOC_DONE) last = 0;
    last = std::max(last, 1);
    const int chosen = std::min(frameNumber, last);
    const CDataBlock* chosenBlock = doc.GetFrameBlock(chosen);

    PixelBounds b;
    // With m_plotFrame the curves are strips of one frame, so its strip count limits y. Otherwise
    // y is a frame number, bounded in the loop by the last ready frame.
    const uint32_t rowsLimit = (m_plotFrame && chosenBlock) ? chosenBlock->strips : UINT32_MAX;
    const uint32_t pointsLimit = chosenBlock ? chosenBlock->points : UINT32_MAX;
    bool first = true;
    if (RegionToPixels(region, pointsLimit, rowsLimit, b)) {
        const int width = b.x2 - b.x1 + 1;
        // The step is truncated, 2.7 to 2, and held at 1 or more so that the loop advances.
        const int step = std::max(1, RoundCorner(m_dataStep.y - 0.5));
        for (int y = b.y1; y <= b.y2; y += step) {
            const CDataBlock* block = chosenBlock;
            int strip = y;
            if (!m_plotFrame) {
                if (y > last) break;
                block = doc.GetFrameBlock(y);
                // Across frames, each curve is the same strip, the one at the cursor's Z index.
                strip = m_cursor.indexZ;
            }
            if (!block) continue;
            const int32_t s = static_cast<int32_t>(block->firstStrip) - 1 + strip;
            const uint8_t* p = GetPixelAddress(block, b.x1, s);
            if (!p) continue;
            // The first readable curve seeds the range, and the flag tells afterwards whether
            // anything was scanned.
            if (first) {
                range.low = range.high = GetPixel(block, b.x1, s);
                first = false;
            }
            // Frames may differ in width from the chosen one, so the count also stops at this
            // block's row end.
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(width), block->points - (b.x1 - 1));
            ScanMinMax(block->pixelType, range, p, count);
            // Leaves before y += step could overflow an int.
            if (y > INT32_MAX - step) break;
        }
    }
    if (first) {
        // Nothing to scan: the limits stay as they are.
        if (out) *out = range;
        return range;
    }
    // Graphs take no percentiles: this mode adds 2.5 % of the span at each end, so 0 to 1000
    // becomes -25 to 1025.
    if (m_needAuto == 2) {
        const double m = (range.high - range.low) * 0.025;
        range.high += m;
        range.low -= m;
    }
    // A flat curve would leave a range of no height. 0.5 opens to 0.25 and 1; -0.5 gives -0.25 and
    // -1, which the swap puts in order; 0 gives -1 to 1 and 7 gives 6 to 8.
    if (range.high == range.low) {
        if (range.high != 0.0 && std::fabs(range.high) < 1.0) {
            range.low /= 2.0;
            range.high *= 2.0;
            if (range.high < range.low) std::swap(range.low, range.high);
        } else {
            range.low -= 1.0;
            range.high += 1.0;
        }
    }
    m_intensity = range;
    if (out) *out = range;
    return range;
}

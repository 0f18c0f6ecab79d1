// What the image types other than filter and Sobel compute, in double, and their float paths.
// OpenCV's imgproc is the engine of dilate and erode; the rest are plain loops.
#include "libs/qvip/Process.h"

#include "libs/qvdp/PixelIo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qvip {

namespace {

// The library's own calls stay on the caller's thread: the run thread drives two processes
// and the helpers of the corrections already share the cores.
struct SingleThreaded
{
    SingleThreaded() { cv::setNumThreads(0); }
};

// Erode, dilate, open or close, each step the iteration count times.
void MorphSteps(const Process& p, const cv::Mat& src, cv::Mat& dst, const cv::Mat& element, cv::Point anchor)
{
    const int n = p.morphIterations;
    auto step = [&](bool dilate, const cv::Mat& in, cv::Mat& out) {
        if (dilate)
            cv::dilate(in, out, element, anchor, n);
        else
            cv::erode(in, out, element, anchor, n);
    };
    const int32_t op = p.MorphOperation();
    if (op <= 1) {
        step(op == 1, src, dst);
        return;
    }
    cv::Mat middle;
    step(op == 3, src, middle);
    step(op == 2, middle, dst);
}

void Morphology(Process& p, const cv::Mat& src, cv::Mat& dst)
{
    cv::Mat element(p.kernelY, p.kernelX, CV_8U);
    bool any = false;
    for (int32_t i = 0; i < p.kernelX * p.kernelY; ++i) {
        element.data[i] = p.kernel[i] != 0.0 ? 1 : 0;
        any |= element.data[i] != 0;
    }
    if (!any) {
        src.copyTo(dst);
        return;
    }
    // The default border value leaves pixels outside the frame out of the max or min.
    MorphSteps(p, src, dst, element, cv::Point(p.kernelX / 2, p.kernelY / 2));
}

void ClipAndThreshold(Process& p)
{
    const bool high = p.clipFlags & CLIP_HIGH, low = p.clipFlags & CLIP_LOW, thresh = p.clipFlags & THRESHOLD;
    const double hi = p.highClip, lo = p.lowClip, t = p.threshold;
    const size_t n = p.in.size();
    for (size_t i = 0; i < n; ++i) {
        double v = p.in[i];
        if (thresh && v <= t) v = 0.0;
        if (high && v > hi) v = hi;
        if (low && v < lo) v = lo;
        p.out[i] = v;
    }
}

// The three reductions read the source's own pixels (any of the seven types, at any byte
// offset) and add in double in a fixed order: the same bits whatever the pixel type.

template <typename T> void Histogram(Process& p, const void* source, size_t n)
{
    typedef T Pixel __attribute__((aligned(1)));
    const Pixel* in = static_cast<const Pixel*>(source);
    const int32_t groups = p.HistogramGroups();
    const int64_t group = p.histogramGroup > 0 ? p.histogramGroup : 1;
    const double low = p.histogramLow, high = p.histogramHigh;
    std::fill(p.out.begin(), p.out.end(), 0.0);
    for (size_t i = 0; i < n; ++i) {
        double v = double(in[i]);
        if (!(v == v)) continue;
        if constexpr (std::is_floating_point_v<T>) v = std::round(v);
        if (v < low || v > high) continue;
        const int64_t index = (int64_t(v) - p.histogramLow) / group;
        if (index < groups) p.out[size_t(index)] += 1.0;
    }
    if (p.histogramOperation == HISTOGRAM_CUMULATIVE)
        for (size_t i = 1; i < p.out.size(); ++i)
            p.out[i] += p.out[i - 1];
}

// Each output row is summed into a row of doubles (block rows in order, each block row left to
// right) and stored at once, so the frame is read once and nothing larger than a row is kept.
template <typename T, typename O> QVIP_KERNEL void BinSkip(Process& p, const void* source, void* destination)
{
    typedef T Pixel __attribute__((aligned(1)));
    typedef O OutPixel __attribute__((aligned(1)));
    const Pixel* in = static_cast<const Pixel*>(source);
    OutPixel* dest = static_cast<OutPixel*>(destination);
    const size_t width = size_t(p.xLength), outW = size_t(p.OutWidth()), outH = size_t(p.OutHeight());
    const size_t stepX = size_t(p.binX + p.skipX), stepY = size_t(p.binY + p.skipY);
    const size_t binX = size_t(p.binX), binY = size_t(p.binY);
    const bool average = p.binAverage != 0;
    const double scale = 1.0 / (double(p.binX) * p.binY);
    double* row = p.out.data();
    auto blockRow = [&](const Pixel* b) {
        double s = double(b[0]);
        for (size_t dx = 1; dx < binX; ++dx)
            s += double(b[dx]);
        return s;
    };
    for (size_t j = 0; j < outH; ++j) {
        const Pixel* line = in + j * stepY * width;
        OutPixel* o = dest + j * outW;
        if (binY == 2 && binX == 2) {
            // The usual 2 x 2: both block rows in one pass, the same sums.
            const Pixel* next = line + width;
            for (size_t i = 0; i < outW; ++i) {
                const size_t x = i * stepX;
                double sum = 0.0;
                sum += double(line[x]) + double(line[x + 1]);
                sum += double(next[x]) + double(next[x + 1]);
                o[i] = qvdp::FromDouble<O>(average ? sum * scale : sum);
            }
            continue;
        }
        std::fill(row, row + outW, 0.0);
        for (size_t dy = 0; dy < binY; ++dy, line += width)
            for (size_t i = 0; i < outW; ++i)
                row[i] += blockRow(line + i * stepX);
        for (size_t i = 0; i < outW; ++i)
            o[i] = qvdp::FromDouble<O>(average ? row[i] * scale : row[i]);
    }
}

template <typename T> void CrossSection(Process& p, const void* source, int32_t width, int32_t height)
{
    typedef T Pixel __attribute__((aligned(1)));
    const Pixel* in = static_cast<const Pixel*>(source);
    const bool average = p.crossMath == CS_AVERAGE;
    std::fill(p.out.begin(), p.out.end(), 0.0);
    if (p.crossType == XCROSS) {
        for (int32_t y = 0; y < height; ++y) {
            const Pixel* row = in + size_t(y) * size_t(width);
            for (int32_t x = 0; x < width; ++x)
                p.out[size_t(x)] += double(row[x]);
        }
        if (average)
            for (double& v : p.out)
                v /= height;
    } else if (p.crossType == YCROSS) {
        for (int32_t y = 0; y < height; ++y) {
            const Pixel* row = in + size_t(y) * size_t(width);
            double sum = 0.0;
            for (int32_t x = 0; x < width; ++x)
                sum += double(row[x]);
            p.out[size_t(y)] = average ? sum / width : sum;
        }
    } else {
        const size_t n = size_t(width) * size_t(height);
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += double(in[i]);
        p.out[0] = average ? sum / double(n) : sum;
    }
}

void MapThroughTable(Process& p)
{
    const uint16_t* table = p.lutTable;
    const size_t n = p.in.size();
    for (size_t i = 0; i < n; ++i) {
        double v = p.in[i];
        v = (v == v) ? v : 0.0;
        v = std::clamp(v, 0.0, 65535.0);
        const auto index = static_cast<uint32_t>(v + 0.5);
        uint16_t entry;
        std::memcpy(&entry, table + index, sizeof entry); // little-endian file order
        p.out[i] = entry;
    }
}

bool ParseNumber(const char*& at, const char* end, double& value)
{
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (at < end && *at == '+') ++at;
    auto [next, ec] = std::from_chars(at, end, value);
    if (ec != std::errc() || next == at) return false;
    at = next;
    return true;
}

// Clip and threshold of byte, short, uint16 or float pixels into float, the double path's order.
template <typename T>
QVIP_KERNEL void ClipInto(const qvdp::LooseT<T>* in, float* out, size_t n, double hi, double lo, double t)
{
    for (size_t i = 0; i < n; ++i) {
        double v = static_cast<double>(in[i]);
        v = v <= t ? 0.0 : v;
        v = v > hi ? hi : v;
        v = v < lo ? lo : v;
        out[i] = static_cast<float>(v);
    }
}

// The table's index of a pixel: rounded and clamped to 0..65535, NaN as 0; integers directly.
template <typename T> inline uint32_t TableIndex(T pixel)
{
    if constexpr (std::is_same_v<T, float>) {
        // floor(v + 0.5) in float arithmetic that is exact: the whole part and the fraction
        // of a float in 0..65535 are floats, so it is the index the double sum gives.
        float v = pixel > 0.0f ? pixel : 0.0f; // NaN too
        v = v < 65535.0f ? v : 65535.0f;
        const uint32_t whole = static_cast<uint32_t>(static_cast<int32_t>(v));
        return whole + (v - static_cast<float>(static_cast<int32_t>(whole)) >= 0.5f ? 1u : 0u);
    } else if constexpr (std::is_floating_point_v<T>) {
        double v = pixel;
        v = (v == v) ? v : 0.0;
        v = v < 0.0 ? 0.0 : v > 65535.0 ? 65535.0 : v;
        return static_cast<uint32_t>(v + 0.5);
    } else if constexpr (std::is_signed_v<T>) {
        return pixel < 0 ? 0u : static_cast<uint32_t>(pixel);
    } else {
        return pixel;
    }
}

// The table of byte, short, uint16 or float pixels into float. Floats take their indices a
// chunk at a time in a loop without branches, which vectorises, then the look-ups.
template <typename T>
QVIP_KERNEL void LookUpInto(const qvdp::LooseT<T>* in, const uint16_t* table, float* out, size_t n)
{
    auto entry = [table](uint32_t index) {
        uint16_t e;
        std::memcpy(&e, table + index, sizeof e); // little-endian file order
        return e;
    };
    if constexpr (std::is_integral_v<T>) {
        for (size_t i = 0; i < n; ++i)
            out[i] = entry(TableIndex<T>(in[i]));
    } else {
        constexpr size_t kChunk = 1024;
        uint32_t index[kChunk];
        for (size_t first = 0; first < n; first += kChunk) {
            const size_t count = std::min(kChunk, n - first);
            for (size_t i = 0; i < count; ++i)
                index[i] = TableIndex<T>(in[first + i]);
            for (size_t i = 0; i < count; ++i)
                out[first + i] = entry(index[i]);
        }
    }
}

} // namespace

bool RunKernelType(Process& p, int32_t width, int32_t height)
{
    static SingleThreaded once;
    const cv::Mat src(height, width, CV_64F, p.in.data());
    cv::Mat dst(p.OutHeight(), p.OutWidth(), CV_64F, p.out.data());
    switch (p.type) {
    case MORPHOLOGICAL_DILATE:
    case MORPHOLOGICAL_ERODE:
        Morphology(p, src, dst);
        break;
    case CLIPNTHRESH:
        ClipAndThreshold(p);
        return true;
    case HISTOGRAM:
    case BINSKIP:
    case CROSSSECTIONS:
        return false; // read from the source pixels by RunReduction
    case LOOKUPTABLE:
        MapThroughTable(p);
        return true;
    default:
        return false;
    }
    // OpenCV writes into the kept buffer unless it had to reallocate.
    if (dst.data != reinterpret_cast<uchar*>(p.out.data()))
        std::memcpy(p.out.data(), dst.data, p.out.size() * sizeof(double));
    return true;
}

bool RunReduction(Process& p, const void* source, int32_t inType, void* destination, int32_t outType)
{
    if (p.type != HISTOGRAM && p.type != BINSKIP && p.type != CROSSSECTIONS) return false;
    const size_t outPixels = size_t(p.OutWidth()) * size_t(p.OutHeight());
    return qvdp::DispatchPixel(inType, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (p.type == BINSKIP) {
            // Rows are stored as they are summed: a wider output in place would reach rows to come.
            if (source == destination && qvdp::PixelBytes(outType) > sizeof(T)) {
                const size_t bytes = size_t(p.xLength) * size_t(p.yLength) * sizeof(T);
                p.scratch.resize(bytes);
                std::memcpy(p.scratch.data(), source, bytes);
                source = p.scratch.data();
            }
            p.out.resize(size_t(p.OutWidth()));
            qvdp::DispatchPixel(outType, [&](auto* outTag) {
                BinSkip<T, std::remove_pointer_t<decltype(outTag)>>(p, source, destination);
            });
            return;
        }
        p.out.resize(outPixels);
        if (p.type == HISTOGRAM)
            Histogram<T>(p, source, size_t(p.xLength) * size_t(p.yLength));
        else
            CrossSection<T>(p, source, p.xLength, p.yLength);
        qvdp::DispatchPixel(outType, [&](auto* outTag) {
            qvdp::StoreAs<std::remove_pointer_t<decltype(outTag)>>(p.out.data(), destination, 0, outPixels);
        });
    });
}

bool RunExactInFloat(Process& p, const void* source, int32_t inType, float* destination)
{
    if (p.type != MORPHOLOGICAL_DILATE && p.type != MORPHOLOGICAL_ERODE && p.type != CLIPNTHRESH &&
        p.type != LOOKUPTABLE)
        return false;
    int cvType = 0;
    switch (inType) {
    case QVDP_X_FLOAT:
        cvType = CV_32F;
        break;
    case QVDP_X_UINT16:
        cvType = CV_16U;
        break;
    case QVDP_X_SHORT:
        cvType = CV_16S;
        break;
    case QVDP_X_BYTE:
        cvType = CV_8U;
        break;
    default:
        return false; // wider integers and doubles are not exact in float
    }
    static SingleThreaded once;
    const int w = p.xLength, h = p.yLength;
    const std::size_t n = std::size_t(w) * std::size_t(h), bytes = n * qvdp::PixelBytes(inType);
    // A destination equal to the source: the float result is at least as wide as the pixel it
    // replaces, so the frame is read from a copy (frames in native files may also sit unaligned).
    if (source == destination || reinterpret_cast<uintptr_t>(source) % qvdp::PixelBytes(inType) != 0) {
        p.scratch.resize(bytes);
        std::memcpy(p.scratch.data(), source, bytes);
        source = p.scratch.data();
    }
    if (p.type == MORPHOLOGICAL_DILATE || p.type == MORPHOLOGICAL_ERODE) {
        // Max and min of integers are the same numbers in float: run on the pixels themselves.
        const cv::Mat src(h, w, cvType, const_cast<void*>(source));
        cv::Mat dst(h, w, CV_32F, destination);
        cv::Mat element(p.kernelY, p.kernelX, CV_8U);
        bool any = false;
        for (int32_t i = 0; i < p.kernelX * p.kernelY; ++i) {
            element.data[i] = p.kernel[i] != 0.0 ? 1 : 0;
            any |= element.data[i] != 0;
        }
        const cv::Point anchor(p.kernelX / 2, p.kernelY / 2);
        if (!any) {
            src.convertTo(dst, CV_32F);
            return true;
        }
        cv::Mat r = cvType == CV_32F ? dst : p.morphology;
        MorphSteps(p, src, r, element, anchor);
        if (cvType != CV_32F) {
            r.convertTo(dst, CV_32F);
            p.morphology = r;
        }
        return true;
    }
    qvdp::DispatchPixel(inType, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (p.type == LOOKUPTABLE) {
            LookUpInto<T>(static_cast<const qvdp::LooseT<T>*>(source), p.lutTable, destination, n);
            return;
        }
        // The limits stay doubles (a float limit would move the edge); a stage that is off
        // takes a limit no value passes: NaN for the threshold, the infinities for the clips.
        constexpr double inf = std::numeric_limits<double>::infinity();
        const double hi = p.clipFlags & CLIP_HIGH ? p.highClip : inf;
        const double lo = p.clipFlags & CLIP_LOW ? p.lowClip : -inf;
        const double t = p.clipFlags & THRESHOLD ? p.threshold : std::numeric_limits<double>::quiet_NaN();
        ClipInto<T>(static_cast<const qvdp::LooseT<T>*>(source), destination, n, hi, lo, t);
    });
    return true;
}

bool BuildLookUpTable(const std::string& path, uint16_t* table)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::vector<std::pair<double, double>> pairs;
    std::string line;
    while (std::getline(file, line)) {
        if (const auto semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        const char* at = line.data();
        const char* end = at + line.size();
        while (end > at && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
            --end;
        const char* probe = at;
        while (probe < end && (*probe == ' ' || *probe == '\t'))
            ++probe;
        if (probe == end) continue;
        double input = 0, output = 0;
        if (!ParseNumber(at, end, input) || !ParseNumber(at, end, output)) return false;
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
        if (at != end) return false;
        if (!(input >= 0.0 && input <= 65535.0 && output >= 0.0 && output <= 65535.0)) return false;
        if (!pairs.empty() && !(input > pairs.back().first)) return false;
        pairs.emplace_back(input, output);
    }
    if (pairs.empty()) return false;
    std::vector<uint16_t> built(65536);
    size_t next = 0;
    for (uint32_t k = 0; k < 65536; ++k) {
        const double x = k;
        while (next < pairs.size() && pairs[next].first < x)
            ++next;
        double y;
        if (next == 0)
            y = pairs.front().second;
        else if (next == pairs.size())
            y = pairs.back().second;
        else {
            const auto& [x0, y0] = pairs[next - 1];
            const auto& [x1, y1] = pairs[next];
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
        built[k] = static_cast<uint16_t>(std::clamp(std::floor(y + 0.5), 0.0, 65535.0));
    }
    std::memcpy(table, built.data(), built.size() * sizeof(uint16_t));
    return true;
}

} // namespace qvip

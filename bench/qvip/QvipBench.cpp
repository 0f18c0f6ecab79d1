// The image-processing library on 2048 x 2048 frames: u16 in, float out (as the sheet runs)
// and f32 in place of f32 (as the frame path runs), beside OpenCV on one thread and, where
// OpenCV has no counterpart, a plain loop of the same arithmetic.
#include "libs/qvip/Qvip.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Times eleven image kernels of a handle-based library, each on a uint16 and a float frame, beside
// a comparison run of the same kernel. A static initialiser walks the kernel table before main and
// registers a RunQvip benchmark for each entry, plus RunOpenCV or, where the table says OpenCV has
// none, RunReference. A Kind value tells each runner what to do. The frames, the lookup table and
// the library's kernels are built once on first use and then only read.
constexpr int kSide = 2048;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;

// Both vectors hold the same whole numbers from 0 to 4000, so the uint16 and float runs work on
// equal values. The top value stays below the histogram limit of 4096.
struct Frames
{
    std::vector<uint16_t> u16;
    std::vector<float> f32;
    Frames() : u16(kPixels), f32(kPixels)
    {
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> pick(0, 4000);
        for (std::size_t i = 0; i < kPixels; ++i) {
            u16[i] = uint16_t(pick(rng));
            f32[i] = float(u16[i]);
        }
    }
};

const Frames& TheFrames()
{
    // Built on the first call, which the runners make before their timed loops, so filling the
    // frames is not measured.
    static const Frames f;
    return f;
}

const std::vector<uint16_t>& Table()
{
    // There is an entry for every uint16 value, so no such pixel can index past the end. The mask
    // wraps the result: entry 1 is 10, and entry 9363 gives 65544, which becomes 8.
    static const std::vector<uint16_t> t = [] {
        std::vector<uint16_t> v(65536);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = uint16_t((i * 7 + 3) & 0xFFFF);
        return v;
    }();
    return t;
}

std::vector<double> Kernel(int side)
{
    // Equal weights that add up to 1, so a flat area keeps its level: side 3 gives nine weights of
    // 1/9.
    std::vector<double> k(std::size_t(side) * side, 1.0 / (side * side));
    return k;
}

// A new value needs a branch in the type choice of RunQvip, a case in RunOpenCV or RunReference,
// and a row in kKernels. Without a branch RunQvip would take it for a cross section, and
// RunReference treats whatever is not kLut as binning.
enum Kind
{
    kFilter3,
    kFilter11,
    kDilate3,
    kErode3,
    kSobel,
    kClip,
    kThreshold,
    kHistogram,
    kLut,
    kBinSkip,
    kCross
};

void RunQvip(benchmark::State& state, Kind kind, bool u16)
{
    const Frames& f = TheFrames();
    // Static, because the library is given the address of the weights and not a vector.
    static const std::vector<double> k3 = Kernel(3), k11 = Kernel(11);
    static const std::vector<double> ones(9, 1.0);
    const int32_t type = kind == kFilter3 || kind == kFilter11 || kind == kSobel
                             ? (kind == kSobel ? SOBEL : FILTERING)
                         : kind == kDilate3                    ? MORPHOLOGICAL_DILATE
                         : kind == kErode3                     ? MORPHOLOGICAL_ERODE
                         : kind == kClip || kind == kThreshold ? CLIPNTHRESH
                         : kind == kHistogram                  ? HISTOGRAM
                         : kind == kLut                        ? LOOKUPTABLE
                         : kind == kBinSkip                    ? BINSKIP
                                                               : CROSSSECTIONS;
    QVIP_HANDLE p = QVIP_Create(type);
    QVIP_SetLongParam(p, XLENGTH, kSide);
    QVIP_SetLongParam(p, YLENGTH, kSide);
    QVIP_SetLongParam(p, SRC_DATATYPE, u16 ? 6 : 3);
    QVIP_SetLongParam(p, DEST_DATATYPE, 3);
    // The table and side must agree: 121 weights for side 11, nine for side 3. Kinds that are
    // neither filter nor morphology are simply given k3.
    const std::vector<double>& k = kind == kFilter11 ? k11 : kind == kDilate3 || kind == kErode3 ? ones : k3;
    const int side = kind == kFilter11 ? 11 : 3;
    QVIP_SetLongParam(p, KERNELX, side);
    QVIP_SetLongParam(p, KERNELY, side);
    QVIP_SetLongParam(p, KERNEL, reinterpret_cast<QVDP_LONG>(k.data()));
    // From here on the parameters are set for every kind alike, and the process type decides which
    // matter. Clip and threshold share one type, so CLIPFLAGS tells them apart.
    QVIP_SetDoubleParam(p, HIGHCLIPVAL, 3000.0);
    QVIP_SetDoubleParam(p, THRESHVAL, 1000.0);
    QVIP_SetLongParam(p, CLIPFLAGS, kind == kThreshold ? THRESHOLD : CLIP_HIGH);
    // The 4096 values up to 4095, in groups of 16, match the 256 bins that RunOpenCV asks for.
    QVIP_SetLongParam(p, HISTOGRAM_HIGHVAL, 4095);
    QVIP_SetLongParam(p, HISTOGRAM_GROUP, 16);
    QVIP_SetLongParam(p, BINSKIP_BINX, 2);
    QVIP_SetLongParam(p, BINSKIP_BINY, 2);
    QVIP_SetLongParam(p, BINSKIP_SKIPX, 1);
    QVIP_SetLongParam(p, CROSS_MATHTYPE, SUMMATION);
    QVIP_SetLongParam(p, LUT_BINARY_PTR, reinterpret_cast<QVDP_LONG>(Table().data()));
    // A full frame of floats is also room enough for the kernels with smaller results, such as
    // binning.
    std::vector<float> out(kPixels);
    QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(out.data()));
    void* cell = u16 ? static_cast<void*>(const_cast<uint16_t*>(f.u16.data()))
                     : static_cast<void*>(const_cast<float*>(f.f32.data()));
    for (auto _ : state) {
        if (!QVIP_Process(p, &cell)) {
            state.SkipWithError("refused");
            // Leaves the loop but not the function, so the handle is still destroyed below.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    QVIP_Destroy(p);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

void RunOpenCV(benchmark::State& state, Kind kind, bool u16)
{
    cv::setNumThreads(1);
    const Frames& f = TheFrames();
    const cv::Mat src = u16 ? cv::Mat(kSide, kSide, CV_16U, const_cast<uint16_t*>(f.u16.data()))
                            : cv::Mat(kSide, kSide, CV_32F, const_cast<float*>(f.f32.data()));
    cv::Mat dst, gx, gy, hist;
    // The same weights as Kernel(3) and Kernel(11), written out as 1/9 and 1/121.
    const cv::Mat k3(3, 3, CV_64F, cv::Scalar(1.0 / 9)), k11(11, 11, CV_64F, cv::Scalar(1.0 / 121));
    const cv::Mat element = cv::Mat::ones(3, 3, CV_8U);
    for (auto _ : state) {
        switch (kind) {
        case kFilter3:
            // The point (-1, -1) puts the anchor at the kernel's centre, and pixels beyond the
            // edge repeat the nearest edge pixel.
            cv::filter2D(src, dst, CV_32F, k3, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            break;
        case kFilter11:
            cv::filter2D(src, dst, CV_32F, k11, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            break;
        case kDilate3:
            // The library run delivers floats, so the conversion to float is done here too and is
            // part of the measured time.
            src.convertTo(gx, CV_32F);
            cv::dilate(gx, dst, element);
            break;
        case kErode3:
            src.convertTo(gx, CV_32F);
            cv::erode(gx, dst, element);
            break;
        case kSobel:
            cv::Sobel(src, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(src, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
            // Joins the horizontal and vertical derivatives into the square root of the sum of
            // their squares.
            cv::magnitude(gx, gy, dst);
            break;
        case kClip:
            src.convertTo(gx, CV_32F);
            dst = cv::min(gx, 3000.0);
            break;
        case kThreshold:
            src.convertTo(gx, CV_32F);
            // Values up to 1000 become 0 and larger ones are kept: 1000 gives 0, 1001 stays 1001.
            cv::threshold(gx, dst, 1000.0, 0, cv::THRESH_TOZERO);
            break;
        case kHistogram: {
            src.convertTo(gx, CV_32F);
            const int bins = 256, channel = 0;
            // The upper bound is exclusive, so 4096 makes each of the 256 bins 16 wide; a pixel of
            // 4000 lands in bin 250.
            const float range[] = {0.0f, 4096.0f};
            const float* ranges[] = {range};
            cv::calcHist(&gx, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
            break;
        }
        case kCross:
            // Dimension 0 folds all rows into one row of column sums. A sum is at most 2048 x 4000
            // = 8192000, which a float still holds exactly.
            cv::reduce(src, dst, 0, cv::REDUCE_SUM, CV_32F);
            break;
        default:
            break;
        }
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

// The same arithmetic as a plain loop, where OpenCV has none.
void RunReference(benchmark::State& state, Kind kind, bool u16)
{
    const Frames& f = TheFrames();
    std::vector<float> out(kPixels);
    const uint16_t* table = Table().data();
    auto at = [&](std::size_t i) { return u16 ? double(f.u16[i]) : double(f.f32[i]); };
    for (auto _ : state) {
        if (kind == kLut) {
            for (std::size_t i = 0; i < kPixels; ++i) {
                double v = at(i);
                // Clamping comes before the lookup, so the rounded index stays within 0 to 65535:
                // 2.6 reads entry 3, and 65535 plus a half still cuts to 65535.
                v = v < 0 ? 0 : v > 65535 ? 65535 : v;
                out[i] = table[std::size_t(v + 0.5)];
            }
        } else {
            // A step of three columns, two summed and one skipped, gives 682 bins per row, and the
            // last two columns are left out. Rows go in pairs, giving 1024.
            const int outW = kSide / 3, outH = kSide / 2;
            for (int j = 0; j < outH; ++j)
                for (int i = 0; i < outW; ++i) {
                    // Upper left pixel of the 2 by 2 bin. For i = 1 and j = 1 it is 4099, and the
                    // sum takes 4099, 4100, 6147 and 6148.
                    const std::size_t o = std::size_t(2 * j) * kSide + std::size_t(3 * i);
                    out[std::size_t(j) * outW + i] =
                        float(at(o) + at(o + 1) + at(o + kSide) + at(o + kSide + 1));
                }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

// One row of the kernel table; opencv chooses between RunOpenCV and RunReference for the
// comparison.
struct Named
{
    const char* name;
    Kind kind;
    bool opencv;
};
constexpr Named kKernels[] = {
    {"filter3", kFilter3, true},     {"filter11", kFilter11, true},   {"dilate3", kDilate3, true},
    {"erode3", kErode3, true},       {"sobel", kSobel, true},         {"clip", kClip, true},
    {"threshold", kThreshold, true}, {"histogram", kHistogram, true}, {"lut", kLut, false},
    {"binskip", kBinSkip, false},    {"cross", kCross, true}};

// The value itself carries no meaning; its initialiser exists to register the benchmarks before
// main starts.
const bool kRegistered = [] {
    for (const Named& k : kKernels)
        for (bool u16 : {true, false}) {
            const std::string suffix = std::string(k.name) + (u16 ? "/u16" : "/f32");
            // The kernel and the flag are captured by copy, because the benchmark runs long after
            // these loops have ended.
            benchmark::RegisterBenchmark(("BM_Qvip/" + suffix).c_str(), [k, u16](benchmark::State& s) {
                RunQvip(s, k.kind, u16);
            })->Unit(benchmark::kMillisecond);
            if (k.opencv)
                benchmark::RegisterBenchmark(("BM_OpenCV/" + suffix).c_str(), [k, u16](benchmark::State& s) {
                    RunOpenCV(s, k.kind, u16);
                })->Unit(benchmark::kMillisecond);
            else
                benchmark::RegisterBenchmark(("BM_Reference/" + suffix).c_str(), [k,
                                                                                  u16](benchmark::State& s) {
                    RunReference(s, k.kind, u16);
                })->Unit(benchmark::kMillisecond);
        }
    return true;
}();

} // namespace

// Supplies main, which runs what kRegistered has already registered.
BENCHMARK_MAIN();

// Figures of the data-processing library on 2048 x 2048 frames of uint16 and float pixels:
// BM_Qvdp/<operation>/<type>, and BM_OpenCV/<operation>/<type> for the operations OpenCV
// has, single-threaded, on the same data in the same run.
#include "libs/qvdp/Qvdp.h"

#include <benchmark/benchmark.h>

#ifdef QVDP_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the operations of a handle-based processing library on generated frames and, when built
// in, the OpenCV counterparts on the same pixels. main calls RegisterType for each pixel type,
// which registers one named benchmark per operation, and then runs them. An operation function
// creates a handle, sets sizes, data types and buffer addresses, and passes it to Loop, which
// processes one frame per iteration and reports the throughput. The input frames are built once
// and shared, so an operation must write to a buffer of its own.
constexpr int32_t kSide = 2048;
constexpr size_t kPixels = size_t(kSide) * kSide;

// Camera-like frames: a level with noise, the same seed every run.
template <typename T> const std::vector<T>& Frame(int which)
{
    // There is one pair of frames per pixel type, and which must be 0 or 1. A frame is filled on
    // first request, before the timed loop starts. The values are whole numbers from 100 to 4195,
    // so they fit uint16, both types hold the same picture, and division never meets a zero. The
    // returned reference stays valid because a filled vector is not resized again.
    static std::vector<T> frames[2];
    std::vector<T>& f = frames[which];
    if (f.empty()) {
        std::mt19937 gen(1234u + unsigned(which));
        std::uniform_int_distribution<int> noise(0, 4095);
        f.resize(kPixels);
        for (auto& v : f)
            v = T(100 + noise(gen));
    }
    return f;
}

// A quiet camera frame for the cosmic-ray stages: a level of 1000 with shot noise and a hit
// every 997 pixels.
template <typename T> const std::vector<T>& QuietFrame()
{
    // Pixel 0 counts as a hit too, which makes 4207 hits in 4194304 pixels. At 9000 they lie far
    // outside the noise, whose deviation of 32 is about the square root of the level.
    static std::vector<T> f;
    if (f.empty()) {
        std::mt19937 gen(99u);
        std::normal_distribution<double> noise(1000.0, 32.0);
        f.resize(kPixels);
        for (size_t i = 0; i < kPixels; ++i)
            f[i] = T(i % 997 == 0 ? 9000.0 : noise(gen));
    }
    return f;
}

// Every type other than float gets the uint16 code, so a further pixel type needs its own case
// both here and in Name.
template <typename T> constexpr int32_t TypeOf()
{
    return std::is_same_v<T, float> ? QVDP_X_FLOAT : QVDP_X_UINT16;
}

template <typename T> const char* Name()
{
    return std::is_same_v<T, float> ? "f32" : "u16";
}

// Owns one library handle from construction to the end of the scope. Pass it by reference, as Loop
// takes it, because the destructor destroys whatever handle value it holds.
class Handle
{
public:
    explicit Handle(int32_t type) : h_(QVDP_Create(type)) {}
    ~Handle() { QVDP_Destroy(h_); }
    void Set(int32_t id, QVDP_LONG v) { QVDP_SetLongParam(h_, id, v); }
    // The address travels as an integer and nothing here keeps the buffer alive. The callers
    // therefore declare their buffers before the Handle, so that the handle is destroyed first.
    void SetPtr(int32_t id, const void* p) { QVDP_SetLongParam(h_, id, reinterpret_cast<QVDP_LONG>(p)); }
    void SetDouble(int32_t id, double v) { QVDP_SetDoubleParam(h_, id, v); }
    QVDP_HANDLE get() const { return h_; }

private:
    QVDP_HANDLE h_;
};

void Report(benchmark::State& state, size_t bytesPerFrame)
{
    // Only one source frame is counted, whatever the operation reads or writes: 8388608 bytes per
    // iteration for uint16 and twice that for float. Library and OpenCV figures can thus be
    // compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerFrame));
}

// Runs one process over a source frame per iteration.
void Loop(benchmark::State& state, Handle& h, const void* source, size_t bytes)
{
    // The library takes the address of a pointer to the frame, not the frame itself, hence the
    // cell. The cast only satisfies that signature; the shared frames must stay unchanged.
    void* cell = const_cast<void*>(source);
    for (auto _ : state) {
        if (QVDP_Process(h.get(), &cell) != 1) state.SkipWithError("process refused the frame");
        benchmark::ClobberMemory();
    }
    Report(state, bytes);
}

// The frame is square, so a rotated result has the same width and height, and one buffer size
// serves every orientation code.
template <typename T> void Orientation(benchmark::State& state, int32_t code)
{
    std::vector<T> out(kPixels);
    Handle h(FASTMATH_PROCESSING);
    h.Set(FASTMATH_MATH_MODE, 0);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(FASTMATH_ORIENTATION, code);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.Set(DEST_DATATYPE, TypeOf<T>());
    h.SetPtr(DEST_PTR, out.data());
    Loop(state, h, Frame<T>(0).data(), kPixels * sizeof(T));
}

// Both operands are set as parameters, so Loop gets a null source. The result has the type of the
// operands, and with values up to 4195 a uint16 product can go far past 65535, so the handling of
// such results is part of what is timed.
template <typename T> void Math(benchmark::State& state, int32_t op)
{
    std::vector<T> out(kPixels);
    Handle h(IMAGE_MATH);
    h.Set(IF1_DATATYPE, TypeOf<T>());
    h.Set(IF2_DATATYPE, TypeOf<T>());
    h.Set(IMAGEMATH_CONSTANT_FLAG, 0);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(DEST_DATATYPE, TypeOf<T>());
    h.Set(IMAGEMATH_OPERATION, op);
    h.SetPtr(IF1_INPUT_PTR, Frame<T>(0).data());
    h.SetPtr(IF2_INPUT_PTR, Frame<T>(1).data());
    h.SetPtr(DEST_PTR, out.data());
    Loop(state, h, nullptr, kPixels * sizeof(T));
}

// The limit of 2000 lies inside the range 100 to 4195, so a little over half of the pixels exceed
// it and both outcomes are exercised. The OpenCV threshold uses the same limit.
template <typename T> void Threshold(benchmark::State& state)
{
    std::vector<T> out(kPixels);
    Handle h(FASTMATH_PROCESSING);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.Set(DEST_DATATYPE, TypeOf<T>());
    h.Set(FASTMATH_THRESHOLD_MAX_ENABLE, 1);
    h.SetDouble(FASTMATH_THRESHOLD_MAX_VALUE, 2000.0);
    h.SetPtr(DEST_PTR, out.data());
    Loop(state, h, Frame<T>(0).data(), kPixels * sizeof(T));
}

// Start and end are counted from 1 and the end is included, so 1 to 2048 with a length of 2048
// covers the whole frame. No destination buffer is set.
template <typename T> void Statistics(benchmark::State& state)
{
    Handle h(IMAGE_STATISTICS);
    h.Set(XSTART, 1);
    h.Set(XEND, kSide);
    h.Set(XLENGTH, kSide);
    h.Set(YSTART, 1);
    h.Set(YEND, kSide);
    h.Set(YLENGTH, kSide);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    Loop(state, h, Frame<T>(0).data(), kPixels * sizeof(T));
}

// The run engine's correction stage: background and flat field into float, with accumulation.
template <typename T> void Corrections(benchmark::State& state)
{
    // The output is float for both pixel types, while the background, frame 1, keeps the type of
    // the source. The flat field is a constant 1.25.
    std::vector<float> out(kPixels), flat(kPixels, 1.25f);
    Handle h(FASTMATH_PROCESSING);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.Set(DEST_DATATYPE, QVDP_X_FLOAT);
    h.Set(BACK_DATATYPE, TypeOf<T>());
    h.SetPtr(BKGND_BFR_PTR, Frame<T>(1).data());
    h.SetPtr(FFIELD_BFR_PTR, flat.data());
    h.Set(FASTMATH_MATH_MODE, QVDP_MODE_BOTH);
    h.Set(FASTMATH_ACCUMULATIONS, 4);
    h.SetPtr(DEST_PTR, out.data());
    Loop(state, h, Frame<T>(0).data(), kPixels * sizeof(T));
}

template <typename T> void Blemish(benchmark::State& state)
{
    // This operation works in place, with source and destination the same buffer, so it needs a
    // private copy to leave the shared frame intact. From the second iteration on it reads its own
    // earlier result.
    std::vector<T> work = Frame<T>(0);
    std::vector<int32_t> pattern(kSide, 0);
    // Marks 22 entries of the pattern: 5, 102, 199 and so on up to 2042.
    for (int32_t c = 5; c < kSide; c += 97)
        pattern[size_t(c)] = 1;
    Handle h(BLEMISH_REMOVAL);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.SetPtr(BLEMISH_PATTERN, pattern.data());
    h.SetPtr(DEST_PTR, work.data());
    Loop(state, h, work.data(), kPixels * sizeof(T));
}

// The type selects which of the two cosmic-ray processes runs. Both need isolated outliers, which
// the evenly spread values of Frame do not offer, and both see the same frame on every iteration.
template <typename T> void Cosmic(benchmark::State& state, int32_t type)
{
    const std::vector<T>& quiet = QuietFrame<T>();
    std::vector<T> work(kPixels);
    Handle h(type);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.SetPtr(DEST_PTR, work.data());
    Loop(state, h, quiet.data(), kPixels * sizeof(T));
}

// Frame 1 is the second operand and frame 0 the source. As no pixel is below 100, neither zero nor
// negative values reach the process.
template <typename T> void Absorbance(benchmark::State& state)
{
    std::vector<float> out(kPixels);
    Handle h(ABSORBANCE_PROCESSING);
    h.Set(XPIXELS, kSide);
    h.Set(YPIXELS, kSide);
    h.Set(DEST_DATATYPE, QVDP_X_FLOAT);
    h.SetPtr(IF1_INPUT_PTR, Frame<T>(1).data());
    h.Set(IF1_DATATYPE, TypeOf<T>());
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.SetPtr(DEST_PTR, out.data());
    Loop(state, h, Frame<T>(0).data(), kPixels * sizeof(T));
}

template <typename T> void Binning(benchmark::State& state)
{
    // Bins of 2 by 2 turn 2048 x 2048 pixels into 1024 x 1024, a quarter of the count. A change of
    // the bin sizes has to change this buffer, NUM_LINES and NUM_PIXELS with it.
    std::vector<float> out(kPixels / 4);
    Handle h(SOFTWARE_BINNING);
    h.Set(NUMBER_PATTERNS, 1);
    h.Set(PATTERN_NUMBER, 1);
    h.Set(STRIP_YBIN_SIZE, 2);
    h.Set(NUM_LINES, kSide / 2);
    h.Set(STRIP_XBIN_SIZE, 2);
    h.Set(NUM_PIXELS, kSide / 2);
    h.Set(SRC_DATATYPE, TypeOf<T>());
    h.Set(DEST_DATATYPE, QVDP_X_FLOAT);
    h.SetPtr(DEST_PTR, out.data());
    Loop(state, h, Frame<T>(0).data(), kPixels * sizeof(T));
}

#ifdef QVDP_BENCH_OPENCV
// The matrix is a header over the shared frame: it neither copies nor frees the pixels, so it may
// only be read from.
template <typename T> cv::Mat Wrap(int which)
{
    return cv::Mat(kSide, kSide, std::is_same_v<T, float> ? CV_32F : CV_16U,
                   const_cast<T*>(Frame<T>(which).data()));
}

template <typename T, typename F> void OpenCv(benchmark::State& state, F f)
{
    // Zero turns OpenCV's threading off, so the work stays on the calling thread.
    cv::setNumThreads(0);
    const cv::Mat a = Wrap<T>(0), b = Wrap<T>(1);
    // Allocated with the final size and type, so OpenCV can write into it without a new allocation
    // in the timed loop.
    cv::Mat out(kSide, kSide, a.type());
    for (auto _ : state) {
        f(a, b, out);
        benchmark::ClobberMemory();
    }
    Report(state, kPixels * sizeof(T));
}
#endif

template <typename T> void RegisterType()
{
    const std::string t = Name<T>();
    // Builds names such as BM_Qvdp/flip/u16, which a filter on the command line can select. The
    // functions passed in capture nothing, so they can run after this method has returned.
    auto add = [&](const std::string& op, auto fn) {
        benchmark::RegisterBenchmark(("BM_Qvdp/" + op + "/" + t).c_str(), fn)->Unit(benchmark::kMillisecond);
    };
    add("flip", [](benchmark::State& s) { Orientation<T>(s, QVDP_ORIENT_FLIP); });
    add("reverse", [](benchmark::State& s) { Orientation<T>(s, QVDP_ORIENT_REVERSE); });
    add("rotate", [](benchmark::State& s) { Orientation<T>(s, QVDP_ORIENT_ROTATE); });
    add("add", [](benchmark::State& s) { Math<T>(s, IMAGEMATH_ADDITION); });
    add("subtract", [](benchmark::State& s) { Math<T>(s, IMAGEMATH_SUBTRACTION); });
    add("multiply", [](benchmark::State& s) { Math<T>(s, IMAGEMATH_MULTIPLICATION); });
    add("divide", [](benchmark::State& s) { Math<T>(s, IMAGEMATH_DIVISION); });
    add("threshold", [](benchmark::State& s) { Threshold<T>(s); });
    add("statistics", [](benchmark::State& s) { Statistics<T>(s); });
    add("corrections", [](benchmark::State& s) { Corrections<T>(s); });
    add("blemish", [](benchmark::State& s) { Blemish<T>(s); });
    add("cosmic", [](benchmark::State& s) { Cosmic<T>(s, COSMIC_RAY_REMOVAL); });
    add("temporal", [](benchmark::State& s) { Cosmic<T>(s, TEMPORAL_COSMIC_RAY_REMOVAL); });
    add("absorbance", [](benchmark::State& s) { Absorbance<T>(s); });
    add("binning", [](benchmark::State& s) { Binning<T>(s); });
#ifdef QVDP_BENCH_OPENCV
    auto ref = [&](const std::string& op, auto fn) {
        benchmark::RegisterBenchmark(("BM_OpenCV/" + op + "/" + t).c_str(), fn)
            ->Unit(benchmark::kMillisecond);
    };
    // Code 0 swaps the rows top to bottom; code 1, in the next entry, mirrors the columns left to
    // right.
    ref("flip",
        [](benchmark::State& s) { OpenCv<T>(s, [](auto& a, auto&, auto& o) { cv::flip(a, o, 0); }); });
    ref("reverse",
        [](benchmark::State& s) { OpenCv<T>(s, [](auto& a, auto&, auto& o) { cv::flip(a, o, 1); }); });
    ref("rotate", [](benchmark::State& s) {
        OpenCv<T>(s, [](auto& a, auto&, auto& o) { cv::rotate(a, o, cv::ROTATE_90_COUNTERCLOCKWISE); });
    });
    ref("add",
        [](benchmark::State& s) { OpenCv<T>(s, [](auto& a, auto& b, auto& o) { cv::add(a, b, o); }); });
    ref("subtract",
        [](benchmark::State& s) { OpenCv<T>(s, [](auto& a, auto& b, auto& o) { cv::subtract(a, b, o); }); });
    ref("multiply",
        [](benchmark::State& s) { OpenCv<T>(s, [](auto& a, auto& b, auto& o) { cv::multiply(a, b, o); }); });
    ref("divide",
        [](benchmark::State& s) { OpenCv<T>(s, [](auto& a, auto& b, auto& o) { cv::divide(a, b, o); }); });
    ref("threshold", [](benchmark::State& s) {
        // Truncation lowers values above 2000 to 2000 and keeps the rest, so 3500 becomes 2000 and
        // 1500 stays. The 0.0 is not used in this mode.
        OpenCv<T>(s, [](auto& a, auto&, auto& o) { cv::threshold(a, o, 2000.0, 0.0, cv::THRESH_TRUNC); });
    });
    ref("statistics", [](benchmark::State& s) {
        OpenCv<T>(s, [](auto& a, auto&, auto&) {
            cv::Scalar mean, sigma;
            double lo, hi;
            cv::Point at, at2;
            cv::meanStdDev(a, mean, sigma);
            cv::minMaxLoc(a, &lo, &hi, &at, &at2);
            // The results are not used otherwise; this keeps the compiler from treating them as
            // dead.
            benchmark::DoNotOptimize(mean);
            benchmark::DoNotOptimize(lo);
        });
    });
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Registration has to come before the run, which only sees what is registered by then.
    RegisterType<uint16_t>();
    RegisterType<float>();
    benchmark::Initialize(&argc, argv);
    // A leftover argument, such as a mistyped option, ends the program before anything is
    // measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

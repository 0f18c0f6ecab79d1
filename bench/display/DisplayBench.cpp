// Live-view hot paths of the display: converting a frame into the display bitmap
// (Fill) and autoscaling it, for 512, 1024 and 2048 square frames, beside a memcpy
// of one 16-bit frame of the same side, and one repaint of the image view
// (ImagePaintBench.cpp). Figures read as ratios on any machine.
#include "display/Autoscale.h"
#include "display/DisplayDib.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A deterministic frame of a camera-like signal: a gradient with noise.
template <class T> std::vector<T> MakeFrame(int side)
{
    std::vector<T> frame(static_cast<std::size_t>(side) * side);
    // The fixed seed repeats the same noise on each run, so timings of one build compare like with
    // like.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(0, 200);
    // The largest value, at side 2048, is 1000 + 4094 * 4 + 200 = 17576. That still fits a signed
    // 16-bit pixel, so all pixel types get the same picture.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            frame[static_cast<std::size_t>(y) * side + x] = static_cast<T>(1000 + (x + y) * 4 + noise(rng));
    return frame;
}

// The library multiplies the counter by the iterations, divides by the elapsed time and inverts
// the result, which leaves time per pixel; the factor 1e-9 makes it nanoseconds. At side 1024 a
// pass of 1 ms gives 0.001 / (1048576 * 1e-9), about 0.95.
void SetPixelCounters(benchmark::State& state, int side)
{
    const double pixels = static_cast<double>(side) * side;
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Memcpy(benchmark::State& state, int side)
{
    const std::vector<uint16_t> src = MakeFrame<uint16_t>(side);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint16_t));
        // Without these two barriers the compiler could drop the copy, since nothing reads dst.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size() * 2));
    SetPixelCounters(state, side);
}

// T and type must name the same pixel type, because Fill receives the frame with type as its
// description. The table is built once ahead of the loop, so only the conversion is timed.
template <class T> void BM_Fill(benchmark::State& state, int type, int side)
{
    const std::vector<T> frame = MakeFrame<T>(side);
    CDisplayDib dib(nullptr, side, side, 0);
    // The upper limit follows the gradient: at side 1024 it is 9192, while the gradient ends at
    // 9184 and noise can lift a few pixels above the limit.
    dib.BuildLut(nullptr, type, 1000, 1000 + side * 8, 50, 50, SHAPE_LINEAR, 0);
    for (auto _ : state) {
        dib.Fill(frame.data(), type, side, side, 55, 45, 1000);
        benchmark::DoNotOptimize(dib.GetBits());
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, side);
}

template <class T> void BM_Autoscale(benchmark::State& state, int type, int side)
{
    std::vector<T> frame = MakeFrame<T>(side);
    CDataBlock block;
    // The block only borrows the vector's memory, so frame has to outlive it and must not be
    // resized during the loop.
    block.data = reinterpret_cast<uint8_t*>(frame.data());
    block.points = static_cast<uint32_t>(side);
    block.strips = static_cast<uint32_t>(side);
    block.frames = 1;
    block.pixelType = type;
    block.bytesPerPixel = GetElementSize(type);
    CDispInfo info;
    info.m_dataSize = DTriple{static_cast<double>(side), static_cast<double>(side), 1};
    info.SetNeedAutoscale(1);
    for (auto _ : state) {
        DRange r;
        // The rectangle counts from 1 and reaches side on both axes, so it spans the whole frame.
        info.AutoscaleImage(&r, &block, CDRect{1, 1, static_cast<double>(side), static_cast<double>(side)});
        benchmark::DoNotOptimize(r);
    }
    SetPixelCounters(state, side);
}

void RegisterAll()
{
    // The template argument and the X_ constant in each registration must change together. The
    // side ends the name, as in BM_Fill/u16/1024, so a name filter can pick one size.
    for (int side : {512, 1024, 2048}) {
        const std::string s = std::to_string(side);
        benchmark::RegisterBenchmark(("BM_Memcpy/" + s).c_str(), BM_Memcpy, side);
        benchmark::RegisterBenchmark(("BM_Fill/u16/" + s).c_str(), BM_Fill<uint16_t>, X_UINT16, side);
        benchmark::RegisterBenchmark(("BM_Fill/i16/" + s).c_str(), BM_Fill<int16_t>, X_SHORT, side);
        benchmark::RegisterBenchmark(("BM_Fill/f32/" + s).c_str(), BM_Fill<float>, X_FLOAT, side);
        benchmark::RegisterBenchmark(("BM_Autoscale/u16/" + s).c_str(), BM_Autoscale<uint16_t>, X_UINT16,
                                     side);
        benchmark::RegisterBenchmark(("BM_Autoscale/i16/" + s).c_str(), BM_Autoscale<int16_t>, X_SHORT, side);
        benchmark::RegisterBenchmark(("BM_Autoscale/f32/" + s).c_str(), BM_Autoscale<float>, X_FLOAT, side);
    }
}

} // namespace

// Defined in the other benchmark sources and declared here by hand, so a changed signature must be
// changed here too.
void RegisterImagePaint();
void RegisterGraphPaint();
void RegisterColorBarPaint();
void RegisterCrossSectionPaint();

int main(int argc, char** argv)
{
    // The image view needs an application object; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform while this object is constructed, so the variable has to be set
    // before it. The object lives until main returns, and so outlasts the views the benchmarks
    // open.
    QApplication app(argc, argv);
    RegisterAll();
    RegisterImagePaint();
    RegisterGraphPaint();
    RegisterColorBarPaint();
    RegisterCrossSectionPaint();
    benchmark::Initialize(&argc, argv);
    // Runs only what has been registered by now, so new registrations belong above this call.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

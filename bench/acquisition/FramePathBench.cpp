// The run's frame path at full speed: the simulated controller delivering
// 1024 x 1024 x 16-bit frames as fast as it can into a native run document,
// bare and with background + flat field + threshold + accumulation, beside a
// plain copy of the same bytes.
#include "acquisition/FramePath.h"
#include "acquisition/RunState.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "hardware/ControllerTable.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1024;

struct Bench
{
    ControllerFunctionTable* c = nullptr;
    CKxdDoc* doc = nullptr;
    std::vector<uint16_t> background = std::vector<uint16_t>(std::size_t(kSide) * kSide, 100);
    std::vector<float> flat = std::vector<float>(std::size_t(kSide) * kSide, 1.0f);

    bool Open(int32_t type)
    {
        hw::ResetControllerTableForTests();
        // The bench lives beside bin/, where the controller manager is built.
        const std::string beside = (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/libostrel.so")).toStdString();
        if (!LoadControllerManager() && !LoadControllerManager(beside.c_str())) return false;
        SetCurrentController(1);
        c = CreateController(10);
        if (!c) return false;
        c->SetCcdChip(c, 2);
        c->SetAcquireMode(c, 1); // free running
        auto fault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
        if (fault) fault(c, OSTREL_FAULT_REALTIME, 0);
        c->SetupExperiment(c);
        doc = new CKxdDoc;
        NewFileInfo info;
        info.xdim = kSide;
        info.ydim = kSide;
        info.frames = 4;
        info.dataType = type;
        info.name = QDir::temp().filePath(QStringLiteral("framepath_bench.kxd"));
        if (!doc->CreateNewFile(&info)) return false;
        doc->SetParam(DM_STOREFLAG, 0); // every frame into frame 1: the document never fills
        RunState& s = GetRunState();
        s.document = doc;
        s.store = &StoreRunFrame;
        s.readyBound = 1;
        return c->StartAcquisition(c) != 0;
    }
    void Close()
    {
        c->StopAcquisition(c);
        GetRunState().ReleaseStages();
        GetRunState().document = nullptr;
        doc->OnCloseDocument();
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
    }
    // One frame: wait until the controller holds one, then store it.
    bool StoreOne()
    {
        while (!(c->GetStatus(c) & 0x10))
            ;
        return StoreRunFrame(&GetRunState(), c) != 0;
    }
};

void BM_Memcpy(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(state.range(0)) * state.range(0) * 2;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunPath(benchmark::State& state, bool corrections)
{
    Bench b;
    if (!b.Open(corrections ? X_FLOAT : X_UINT16)) {
        state.SkipWithError("no simulated controller");
        return;
    }
    RunState& s = GetRunState();
    s.orientationA = QVDP_Create(FASTMATH_PROCESSING);
    QVDP_SetLongParam(s.orientationA, XPIXELS, kSide);
    QVDP_SetLongParam(s.orientationA, YPIXELS, kSide);
    QVDP_SetLongParam(s.orientationA, FASTMATH_NBYTES, 2);
    QVDP_SetLongParam(s.orientationA, DEST_DATATYPE, corrections ? X_FLOAT : X_UINT16);
    if (corrections) {
        QVDP_SetLongParam(s.orientationA, BACK_DATATYPE, X_UINT16);
        QVDP_SetLongParam(s.orientationA, BKGND_BFR_PTR, reinterpret_cast<QVDP_LONG>(b.background.data()));
        QVDP_SetLongParam(s.orientationA, FFIELD_BFR_PTR, reinterpret_cast<QVDP_LONG>(b.flat.data()));
        QVDP_SetLongParam(s.orientationA, FASTMATH_MATH_MODE, 3);
        QVDP_SetLongParam(s.orientationA, FASTMATH_THRESHOLD_MIN_ENABLE, 1);
        QVDP_SetDoubleParam(s.orientationA, FASTMATH_THRESHOLD_MIN_VALUE, 0.0);
        QVDP_SetLongParam(s.orientationA, FASTMATH_ACCUMULATIONS, 4);
    }
    s.lastMath = s.orientationA;
    s.droppedFrames = 0;
    int64_t stored = 0;
    for (auto _ : state)
        stored += b.StoreOne() ? 1 : 0;
    const int64_t frameBytes = int64_t(kSide) * kSide * 2;
    state.SetBytesProcessed(stored * frameBytes);
    state.counters["frames_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
    state.counters["dropped"] = double(s.droppedFrames.load());
    b.Close();
}

void BM_FramePath_bare(benchmark::State& state) { RunPath(state, false); }
void BM_FramePath_corrections(benchmark::State& state) { RunPath(state, true); }

} // namespace

BENCHMARK(BM_Memcpy)->Name("BM_Memcpy/1024")->Arg(1024)->UseRealTime();
BENCHMARK(BM_FramePath_bare)->Name("BM_FramePath/bare")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FramePath_corrections)->Name("BM_FramePath/corrections")->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

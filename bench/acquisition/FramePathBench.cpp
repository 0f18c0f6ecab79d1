// The run's frame path at full speed: the simulated controller delivering
// 1024 x 1024 x 16-bit frames as fast as the path takes them into a native run
// document, bare and with background + flat field + threshold + accumulation,
// beside a plain copy of the same bytes into the same kind of destination.
//
// Each stored frame goes to the next frame of a 32-frame document (64 MB, more
// than the caches hold), as a run with storage on does; the reference copies a
// frame into the next frame of the same kind of document. The pages are touched
// once before timing: a first touch of fresh file pages costs what the file
// system and the machine make it cost, for the copy and the run alike.
//
// BM_FramePath/driver is the bare path with its controller put on the simulated
// machine: the frames come through the first-line PCI card and QVVXDPCI into the
// driver's buffer and are read there in place. The benchmark runs in a
// configuration folder of its own, so the user's hardware file is never touched.
#include "acquisition/FramePath.h"
#include "acquisition/RunState.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "hardware/ControllerTable.h"
#include "libs/qvip/Qvip.h"
#include "platform/win32/Kernel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int32_t kFrames = 32;
constexpr int64_t kFrameBytes = int64_t(kSide) * kSide * 2;

int32_t Doc(CPellamDoc* d, int32_t id)
{
    int32_t v = 0;
    d->GetParam(id, v);
    return v;
}

// A native document of kFrames frames, every page touched once unless fresh.
CKxdDoc* NewDocument(int32_t type, const char* name, bool fresh = false)
{
    auto* doc = new CKxdDoc;
    NewFileInfo info;
    info.xdim = kSide;
    info.ydim = kSide;
    info.frames = kFrames;
    info.dataType = type;
    info.name = QDir::temp().filePath(QString::fromLatin1(name));
    if (!doc->CreateNewFile(&info)) {
        delete doc;
        return nullptr;
    }
    for (int32_t n = 1; n <= kFrames && !fresh; ++n)
        if (CDataBlock* b = doc->GetFramePointer(uint32_t(n), TRUE))
            std::memset(b->data, 0, std::size_t(b->BlockBytes()));
    return doc;
}

void Discard(CKxdDoc* doc)
{
    if (!doc) return;
    const QString path = doc->GetPathName();
    doc->OnCloseDocument();
    if (!path.isEmpty()) QFile::remove(path);
}

std::string ConfigFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::string(config ? config : ".") + "/Quillan/SimulatedHardware.ini";
}

// The machine stand-in goes down, so the next device open boots it from the hardware file again.
void ShutdownMachine()
{
    if (void* m = dlopen("libvmm.so", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto shutdown = reinterpret_cast<void (*)()>(dlsym(m, "VmmSim_Shutdown"))) shutdown();
        dlclose(m);
    }
}

struct Bench
{
    ControllerFunctionTable* c = nullptr;
    CKxdDoc* doc = nullptr;
    win32::HANDLE frameReady = 0;
    std::vector<uint16_t> background = std::vector<uint16_t>(std::size_t(kSide) * kSide, 100);
    std::vector<float> flat = std::vector<float>(std::size_t(kSide) * kSide, 1.0f);
    bool fresh = false, driver = false;
    int32_t type = X_UINT16;

    bool Open(int32_t pixelType, bool freshPages, bool onMachine = false)
    {
        type = pixelType;
        fresh = freshPages;
        driver = onMachine;
        if (driver) {
            std::filesystem::create_directories(std::filesystem::path(ConfigFile()).parent_path());
            std::ofstream(ConfigFile()) << "[Card1]\nDevice=0x801D\n[Controller1]\nType=10\nCard=1\nInterface=20\nMachine=1\n";
            ShutdownMachine();
        }
        hw::ResetControllerTableForTests();
        // The bench lives beside bin/, where the controller manager is built.
        const std::string beside =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/libostrel.so")).toStdString();
        if (!LoadControllerManager() && !LoadControllerManager(beside.c_str())) return false;
        SetCurrentController(1);
        c = CreateController(10);
        if (!c) return false;
        c->SetCcdChip(c, 2);
        c->SetAcquireMode(c, 1); // free running
        if (driver) {
            c->SetInterfaceCard(c, 20, 1);
            int32_t version = 0;
            if (c->ApplyInterface(c) != 1 || c->GetParam(c, ostrel::EXP_DRIVERVERSION, &version) != 1 ||
                version != 37)
                return false; // not on QVVXDPCI
        }
        auto fault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
        // As fast as the path takes the frames: the camera waits for a free buffer.
        if (fault) fault(c, OSTREL_FAULT_REALTIME, 2);
        c->SetupExperiment(c);
        if (!Attach()) return false;
        RunState& s = GetRunState();
        s.store = &StoreRunFrame;
        s.readyBound = 1;
        frameReady = win32::CreateEvent(FALSE, FALSE, "RUNAPPGETDATA");
        return frameReady && c->StartAcquisition(c) != 0;
    }
    bool Attach()
    {
        doc = NewDocument(type, "framepath_bench.kxd", fresh);
        if (!doc) return false;
        doc->SetParam(DM_STOREFLAG, 1);
        doc->SetParam(DM_FRAMEINPROS, 0);
        doc->SetParam(DM_ACCUMS, 1);
        RunState& s = GetRunState();
        s.document = doc;
        s.preparedThrough = 0;
        s.prepareOff = false;
        return true;
    }
    void Close()
    {
        if (c) c->StopAcquisition(c);
        GetRunState().ReleaseStages();
        GetRunState().document = nullptr;
        Discard(doc);
        if (frameReady) win32::CloseHandle(frameReady);
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
        if (driver) {
            ShutdownMachine();
            std::filesystem::remove(ConfigFile());
        }
    }
    // One frame as the run thread takes it: the frame-ready event, then the
    // frame-ready handler (status, store under the mutex, the stage chain). The
    // document is used round: after its last frame the next store goes to frame 1
    // (fresh: to frame 1 of a new document, made outside the timing).
    bool StoreOne(benchmark::State& state)
    {
        if (win32::WaitForSingleObject(frameReady, 5000) != win32::WAIT_OBJECT_0) return false;
        OnRunFrameReady(c);
        if (Doc(doc, DM_FRAMEINPROS) < kFrames) return true;
        if (!fresh) {
            doc->SetParam(DM_FRAMEINPROS, 0);
            return true;
        }
        state.PauseTiming();
        const int32_t accums = Doc(doc, DM_ACCUMS);
        Discard(doc);
        const bool ok = Attach();
        if (ok) doc->SetParam(DM_ACCUMS, accums);
        state.ResumeTiming();
        return ok;
    }
};

// The reference: one frame copied into the next frame of a document like the run's.
void CopyIntoDocument(benchmark::State& state, bool fresh)
{
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(0)) * 2;
    std::vector<uint8_t> source(bytes, 1);
    CKxdDoc* doc = NewDocument(X_UINT16, "framepath_bench_memcpy.kxd", fresh);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    int32_t n = 0;
    for (auto _ : state) {
        uint8_t* destination = doc->GetFramePointer(uint32_t(n + 1), TRUE)->data;
        std::memcpy(destination, source.data(), bytes);
        benchmark::DoNotOptimize(destination);
        n = (n + 1) % kFrames;
        if (n == 0 && fresh) {
            state.PauseTiming();
            Discard(doc);
            doc = NewDocument(X_UINT16, "framepath_bench_memcpy.kxd", true);
            state.ResumeTiming();
            if (!doc) {
                state.SkipWithError("no document");
                return;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Discard(doc);
}

// For comparison only: the same copy between two buffers that stay in the cache.
void BM_MemcpyCached(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(0)) * 2;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) { CopyIntoDocument(state, false); }
void BM_MemcpyFresh(benchmark::State& state) { CopyIntoDocument(state, true); }

// The photon-estimation stages online: a 5 x 5 custom filter and the look-up table on float frames.
void AddPhotonStages(RunState& s)
{
    s.kernel.reset(new double[25]);
    for (int i = 0; i < 25; ++i)
        s.kernel[i] = 1.0 / 25;
    s.lookupTableData.reset(new uint8_t[131072]);
    for (int i = 0; i < 65536; ++i) {
        const uint16_t v = uint16_t((i * 7 + 3) & 0xFFFF);
        std::memcpy(s.lookupTableData.get() + 2 * i, &v, 2);
    }
    s.customFilter = QVIP_Create(FILTERING);
    s.lookupTable = QVIP_Create(LOOKUPTABLE);
    for (intptr_t h : {s.customFilter, s.lookupTable}) {
        QVIP_SetLongParam(h, XLENGTH, kSide);
        QVIP_SetLongParam(h, YLENGTH, kSide);
        QVIP_SetLongParam(h, SRC_DATATYPE, X_FLOAT);
        QVIP_SetLongParam(h, DEST_DATATYPE, X_FLOAT);
    }
    QVIP_SetLongParam(s.customFilter, KERNELX, 5);
    QVIP_SetLongParam(s.customFilter, KERNELY, 5);
    QVIP_SetLongParam(s.customFilter, KERNEL, reinterpret_cast<QVDP_LONG>(s.kernel.get()));
    QVIP_SetLongParam(s.lookupTable, LUT_BINARY_PTR, reinterpret_cast<QVDP_LONG>(s.lookupTableData.get()));
    s.filterBuffer.assign(std::size_t(kSide) * kSide, 0.0f);
}

void RunPath(benchmark::State& state, bool corrections, bool fresh = false, bool photon = false,
             bool driver = false)
{
    Bench b;
    if (!b.Open(corrections || photon ? X_FLOAT : X_UINT16, fresh, driver)) {
        state.SkipWithError(driver ? "no controller on the driver" : "no simulated controller");
        b.Close();
        return;
    }
    RunState& s = GetRunState();
    s.orientationA = QVDP_Create(FASTMATH_PROCESSING);
    QVDP_SetLongParam(s.orientationA, XPIXELS, kSide);
    QVDP_SetLongParam(s.orientationA, YPIXELS, kSide);
    QVDP_SetLongParam(s.orientationA, FASTMATH_NBYTES, 2);
    QVDP_SetLongParam(s.orientationA, DEST_DATATYPE, corrections || photon ? X_FLOAT : X_UINT16);
    if (photon) AddPhotonStages(s);
    if (corrections) {
        QVDP_SetLongParam(s.orientationA, BACK_DATATYPE, X_UINT16);
        QVDP_SetLongParam(s.orientationA, BKGND_BFR_PTR, reinterpret_cast<QVDP_LONG>(b.background.data()));
        QVDP_SetLongParam(s.orientationA, FFIELD_BFR_PTR, reinterpret_cast<QVDP_LONG>(b.flat.data()));
        QVDP_SetLongParam(s.orientationA, FASTMATH_MATH_MODE, 3);
        QVDP_SetLongParam(s.orientationA, FASTMATH_THRESHOLD_MIN_ENABLE, 1);
        QVDP_SetDoubleParam(s.orientationA, FASTMATH_THRESHOLD_MIN_VALUE, 0.0);
        QVDP_SetLongParam(s.orientationA, FASTMATH_ACCUMULATIONS, 4);
        b.doc->SetParam(DM_ACCUMS, 4);
    }
    s.lastMath = s.orientationA;
    s.droppedFrames = 0;
    int64_t stored = 0;
    for (auto _ : state) {
        if (!b.StoreOne(state)) {
            state.SkipWithError("the camera stopped delivering");
            break;
        }
        ++stored;
    }
    state.SetBytesProcessed(stored * kFrameBytes);
    state.counters["frames_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
    // Frames refused, dropped or lost to an overrun: all of them are counted here.
    const bool overrun = (b.c->GetStatus(b.c) & 0x80) != 0;
    state.counters["dropped"] = double(s.droppedFrames.load() + (overrun ? 1 : 0));
    b.Close();
}

void BM_FramePath_bare(benchmark::State& state) { RunPath(state, false); }
void BM_FramePath_corrections(benchmark::State& state) { RunPath(state, true); }
void BM_FramePath_bareFresh(benchmark::State& state) { RunPath(state, false, true); }
void BM_FramePath_photon(benchmark::State& state) { RunPath(state, false, false, true); }
void BM_FramePath_driver(benchmark::State& state) { RunPath(state, false, false, false, true); }

} // namespace

BENCHMARK(BM_Memcpy)->Name("BM_Memcpy/1024")->Arg(1024)->UseRealTime();
BENCHMARK(BM_MemcpyCached)->Name("BM_MemcpyCached/1024")->Arg(1024)->UseRealTime();
BENCHMARK(BM_FramePath_bare)->Name("BM_FramePath/bare")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FramePath_corrections)->Name("BM_FramePath/corrections")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FramePath_photon)->Name("BM_FramePath/photon")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FramePath_driver)->Name("BM_FramePath/driver")->UseRealTime()->MinTime(1.0);
// Fresh file pages for every frame, as a long run writes them (for information).
BENCHMARK(BM_MemcpyFresh)->Name("BM_Memcpy/1024/fresh")->Arg(1024)->UseRealTime();
BENCHMARK(BM_FramePath_bareFresh)->Name("BM_FramePath/bare/fresh")->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    // A configuration and data folder of the benchmark's own, gone at the end.
    std::string root = (std::filesystem::temp_directory_path() / "framepath-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    // The machine stand-in and its drivers are built beside bin/, as the controller manager.
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/../bin";
    setenv("LUMETRA_MODULE_PATH", bin.c_str(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}

// What a user sees: the real main frame (offscreen), the simulated camera delivering
// 2048 x 2048 x 16-bit frames as fast as the run takes them, the real run engine storing a
// fixed count into a new native document, and that document's data window painting the
// image live. Beside it, in the same run of the program: the same acquisition without the
// window (`BM_FramePath/bare/2048`) and a copy of one frame into the next frame of a
// document of the same kind (`BM_Memcpy/2048`).
//
// One iteration is one whole run. Counters: frames stored per second of the run, frames
// painted per second, frames dropped (refused, lost to overruns or failed waits, or missing
// from the document at the end).
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/MainFrame.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/ImageView.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpCmd.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/AppProfile.h"
#include "platform/framework/CreateContext.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/MessageBox.h"
#include "platform/framework/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/acquisition/RunDocumentServices.h"
#include "tests/common/StubDataWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;
constexpr int32_t kRunFrames = 40; // 320 MB of frames per run
constexpr int32_t kCopyFrames = 16;
constexpr int32_t kChip2048 = 8;

// The image view, counting the paints that showed a frame not shown before (a paint that
// finds the document busy shows the last picture again and is not counted).
class CountingImageView : public CImageView
{
public:
    int paints = 0;
    int shown = 0;

    void OnDraw(gdi::CDC* dc) override
    {
        CImageView::OnDraw(dc);
        CDispInfo* info = GetDispInfo();
        if (info && !info->IsBitmapStale() && info->GetCursorPixel() != shown) {
            shown = info->GetCursorPixel();
            ++paints;
        }
    }
};

struct RunFigures
{
    double seconds = 0;
    int32_t stored = 0;
    int paints = 0;
    int32_t dropped = 0;
    bool ok = false;
};

// The program around the run: configuration in a folder of its own, the simulated camera,
// the experiment settings, the main frame answering the run's messages.
class Program
{
public:
    Program()
    {
        gdi::ScreenMetrics m;
        m.width = 2560;
        m.height = 1600;
        gdi::SetScreenMetrics(m);
        hw::ResetControllerTableForTests();
        const std::string beside =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/libostrel.so")).toStdString();
        loaded = LoadControllerManager() || LoadControllerManager(beside.c_str());
        settings = std::make_unique<CExpSettings>(&profile);
        hw::HardwareServices s;
        s.settings = settings.get();
        hw::SetHardwareServices(s);
        SetDocumentServices(&services);
        fw::MessageBoxService::Reset();
        fw::MessageBoxService::SetPolicyActive(true);
        services.onCreated = [this](CPellamDoc* d) {
            if (withWindow) OpenWindow(d);
        };
        frame = new CMainFrame;
        frame->LoadFrame(CMainFrame::IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::FWS_ADDTOTITLE);
        SetRunMessageWindow(frame);
    }
    ~Program()
    {
        CloseDocument();
        SetRunMessageWindow(nullptr);
        if (MainFrame) MainFrame->DestroyWindow();
        QApplication::processEvents();
        SetDocumentServices(nullptr);
        hw::SetHardwareServices({});
        settings.reset();
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
        gdi::SetScreenMetrics(std::nullopt);
    }
    // The camera at 2048 x 2048, 16 bits, delivering as fast as the run takes the frames.
    ControllerFunctionTable* Camera()
    {
        SetCurrentController(1);
        ControllerFunctionTable* c = GetCurrentController();
        if (!c) c = CreateController(10);
        if (!c) return nullptr;
        c->SetCcdChip(c, kChip2048);
        c->SetAcquireMode(c, 1); // free running: the run ends when the document is full
        c->SetAdcRate(c, 4);
        c->SetExposureTimeAndUnits(c, 0.0, 2);
        auto fault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
        if (fault) fault(c, OSTREL_FAULT_REALTIME, 2);
        (c->*ostrel::alias::SetFrameCount)(c, kRunFrames);
        c->SetupExperiment(c);
        // The settings are the current controller's: a run that stores into a new document.
        settings->SetStringParam(EXP_DATFILENAME, runs.filePath(QStringLiteral("run")));
        settings->SetParam(EXP_AUTOSTORE, 1);
        settings->SetParam(EXP_OVERWRITECONFIRM, 0);
        return c;
    }
    RunFigures Run(bool withWindow)
    {
        RunFigures f;
        CloseDocument();
        this->withWindow = withWindow;
        if (!Camera()) return f;
        QElapsedTimer clock;
        clock.start();
        if (!StartRun(nullptr, nullptr)) return f;
        // An event loop that sleeps while idle, as the program's does; the run's end is
        // looked for every millisecond.
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!(GetRunState().thread || IsAnyControllerRunning()) || clock.elapsed() >= 120000) loop.quit();
        });
        watch.start(1);
        loop.exec();
        f.seconds = double(clock.nsecsElapsed()) * 1e-9;
        CPellamDoc* d = services.created.empty() ? nullptr : services.created.back();
        if (!d || GetRunState().thread) return f;
        int32_t ready = 0;
        d->GetParam(DM_LASTFRAMERDY, ready);
        f.stored = ready;
        f.paints = view ? view->paints : 0;
        f.dropped = GetRunDroppedFrames() + (kRunFrames - ready);
        f.ok = true;
        return f;
    }

    // A data window of 1024 x 1024 pixels on the image at zoom 1, as on a large screen.
    void OpenWindow(CPellamDoc* d)
    {
        window = new StubDataWindow;
        window->Create(QStringLiteral("live"), fw::WS_OVERLAPPEDWINDOW, QRect(0, 0, 1040, 1040), nullptr, 0);
        CGrafState defaults;
        defaults.m_initAutoscale = 0;
        window->info = defaults;
        window->info.InitFromDocument(PellamDisplayDocument(d), defaults);
        window->info.m_initAutoscale = 0;
        window->info.m_initAutoAuto = 0;
        window->info.m_intensity = DRange{0.0, 4096.0};
        view = new CountingImageView;
        view->SetPaneId(PANE_MAIN);
        fw::CCreateContext context;
        context.m_pCurrentDoc = d;
        view->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(0, 0, 1024, 1024), window, 100, &context);
        view->SendMessage(fw::WM_INITIALUPDATE);
        window->GetSafeHwnd()->show();
    }
    void CloseDocument()
    {
        for (CPellamDoc* d : services.created) {
            const QString path = d->GetPathName();
            if (GetRunState().document == d) AttachRunDocument(nullptr);
            d->OnCloseDocument(); // and its window
            QApplication::processEvents();
            QFile::remove(path);
        }
        services.created.clear();
        window = nullptr;
        view = nullptr;
    }

    bool loaded = false;
    // In memory where the machine offers it: the disk's write-back would set the pace of
    // both runs alike and hide what the window costs.
    QTemporaryDir runs{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/liveview_bench-XXXXXX")
                                                                : QDir::temp().filePath(QStringLiteral("liveview_bench-XXXXXX"))};
    fw::MemoryProfileStore profile;
    std::unique_ptr<CExpSettings> settings;
    RunDocumentServices services;
    bool withWindow = false;
    StubDataWindow* window = nullptr;
    CountingImageView* view = nullptr;
    CMainFrame* frame = nullptr;
};

Program* g_program = nullptr;

void RunBench(benchmark::State& state, bool withWindow)
{
    if (!g_program || !g_program->loaded) {
        state.SkipWithError("no simulated controller");
        return;
    }
    double seconds = 0;
    int64_t stored = 0, paints = 0, dropped = 0;
    g_program->Run(withWindow); // once untimed: the file system and the caches settle
    for (auto _ : state) {
        const RunFigures f = g_program->Run(withWindow);
        if (!f.ok) {
            // The run's own message says why.
            const auto& log = fw::MessageBoxService::Log();
            const std::string why = log.empty() ? std::string("the run did not finish") : log.back().text.toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(f.seconds);
        seconds += f.seconds;
        stored += f.stored;
        paints += f.paints;
        dropped += f.dropped;
    }
    g_program->CloseDocument();
    state.SetBytesProcessed(stored * int64_t(kSide) * kSide * 2);
    state.counters["stored_per_s"] = seconds > 0 ? double(stored) / seconds : 0.0;
    if (withWindow) state.counters["painted_per_s"] = seconds > 0 ? double(paints) / seconds : 0.0;
    state.counters["dropped"] = double(dropped);
}

void BM_LiveView(benchmark::State& state) { RunBench(state, true); }
void BM_FramePathBare(benchmark::State& state) { RunBench(state, false); }

// The reference: one frame copied into the next frame of a document like the run's.
void BM_Memcpy(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(kSide) * kSide * 2;
    std::vector<uint8_t> source(bytes, 1);
    QTemporaryDir dir;
    auto* doc = new CKxdDoc;
    NewFileInfo info;
    info.xdim = kSide;
    info.ydim = kSide;
    info.frames = kCopyFrames;
    info.dataType = X_UINT16;
    info.name = dir.filePath(QStringLiteral("copy.kxd"));
    if (!doc->CreateNewFile(&info)) {
        delete doc;
        state.SkipWithError("no document");
        return;
    }
    for (uint32_t n = 1; n <= uint32_t(kCopyFrames); ++n)
        std::memset(doc->GetFramePointer(n, TRUE)->data, 0, bytes);
    uint32_t n = 0;
    for (auto _ : state) {
        uint8_t* destination = doc->GetFramePointer(n + 1, TRUE)->data;
        std::memcpy(destination, source.data(), bytes);
        benchmark::DoNotOptimize(destination);
        n = (n + 1) % uint32_t(kCopyFrames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    doc->OnCloseDocument();
}

} // namespace

BENCHMARK(BM_Memcpy)->Name("BM_Memcpy/2048")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePathBare)->Name("BM_FramePath/bare/2048")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveView)->Name("BM_LiveView/2048")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Offscreen, with configuration and data in folders of the run's own.
    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    QApplication qt(argc, argv);
    fw::CWinApp app{QStringLiteral("Lumetra/32")};
    benchmark::Initialize(&argc, argv);
    {
        Program program;
        g_program = &program;
        benchmark::RunSpecifiedBenchmarks();
        g_program = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

// What a user sees: the real main frame (offscreen), the simulated camera delivering
// 2048 x 2048 x 16-bit frames as fast as the run takes them, the real run engine storing a
// fixed count into a new native document, and that document's data window painting the
// image live: the window the program opens on a run document (`BM_LiveView/2048`), and
// the same window maximised at zoom 1, the picture scrolled (`BM_LiveView/2048/1to1`).
// Beside it, in the same run of the program: the same acquisition without the window
// (`BM_FramePath/bare/2048`) and a copy of one frame into the next frame of a document of
// the same kind (`BM_Memcpy/2048`).
//
// One iteration is one whole run. Counters: frames stored per second of the run, frames
// painted per second, frames dropped (refused, lost to overruns or failed waits, or missing
// from the document at the end), and the image pane's client size and zoom.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/ImageView.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/acquisition/RunDocumentServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;
constexpr int32_t kRunFrames = 40; // 320 MB of frames per run
constexpr int32_t kCopyFrames = 16;
constexpr int32_t kChip2048 = 8;
const QSize kScreen(2560, 1600);

// Counts the paints of the image pane that showed a frame not shown before: at each paint
// the frame the previous one showed is looked at (the last one is looked at after the run).
class PaintCounter : public QObject
{
public:
    CImageView* view = nullptr;
    int paints = 0;
    int shown = 0;

    void Look()
    {
        CDispInfo* info = view ? view->GetDispInfo() : nullptr;
        if (info && info->GetCursorPixel() != shown) {
            shown = info->GetCursorPixel();
            ++paints;
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) Look();
        return QObject::eventFilter(watched, event);
    }
};

enum class Layout
{
    RunWindow,    // as the program opens it on a new run document
    MaximisedOne, // maximised, zoom 1, scrolled
};

// Processor time of the calling thread.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct RunFigures
{
    double seconds = 0;
    int32_t stored = 0;
    int paints = 0;
    int32_t dropped = 0;
    QSize client;
    QSize main;
    double zoom = 0;
    double uiSeconds = 0; // processor time of the user-interface thread during the run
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
        m.width = kScreen.width();
        m.height = kScreen.height();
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
        opened = frame->GetSafeHwnd()->geometry();
        if (fw::CWinApp* app = fw::AfxGetApp()) {
            app->m_pMainWnd = frame;
            // The program's data windows: the split frame with its image pane.
            data = new fw::CMultiDocTemplate(
                101, "\nRUN\nData\nData Files (*.kxd)\n.kxd\nPellam.Data\nData File", RUNTIME_CLASS(CKxdDoc),
                RUNTIME_CLASS(CSplitFrame), RUNTIME_CLASS(CImageView));
            app->AddDocTemplate(data);
        }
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
    RunFigures Run(bool withWindow, Layout layout)
    {
        RunFigures f;
        CloseDocument();
        this->withWindow = withWindow;
        this->layout = layout;
        // The main window as it opens, or maximised on the screen for the 1:1 window.
        frame->GetSafeHwnd()->setGeometry(
            layout == Layout::MaximisedOne ? QRect(0, 0, kScreen.width(), kScreen.height()) : opened);
        if (!Camera()) return f;
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = ThreadSeconds();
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
        f.uiSeconds = ThreadSeconds() - cpu0;
        CPellamDoc* d = services.created.empty() ? nullptr : services.created.back();
        if (!d || GetRunState().thread) return f;
        int32_t ready = 0;
        d->GetParam(DM_LASTFRAMERDY, ready);
        f.stored = ready;
        counter.Look();
        f.paints = counter.view ? counter.paints : 0;
        if (counter.view) {
            f.client = counter.view->GetClientRect().size();
            f.zoom = counter.view->GetDispInfo() ? counter.view->GetDispInfo()->m_zoomX : 0;
            f.main = main;
        }
        f.dropped = GetRunDroppedFrames() + (kRunFrames - ready);
        f.ok = true;
        return f;
    }

    // The data window the program opens on the run document, through the data template;
    // maximised at zoom 1 for the second layout.
    void OpenWindow(CPellamDoc* d)
    {
        counter.paints = counter.shown = 0;
        auto* kxd = dynamic_cast<CKxdDoc*>(d);
        if (!data || !kxd) return;
        CGrafState& defaults = CSplitFrame::Defaults();
        defaults.m_initAutoscale = 0;
        defaults.m_initAutoAuto = 0;
        defaults.m_intensity = DRange{0.0, 4096.0};
        data->AddDocument(kxd);
        auto* window = dynamic_cast<CSplitFrame*>(data->CreateNewFrame(kxd, nullptr));
        if (!window) return;
        data->InitialUpdateFrame(window, kxd, TRUE);
        if (layout == Layout::MaximisedOne) {
            // Fixed zoom, then 1:1: the window grows to the room the main window offers.
            window->SetFixedZoom(true);
            window->Zoom1To1();
            if (QMdiSubWindow* sub = window->GetSubWindow()) sub->setGeometry(window->GetMDIClientArea());
        }
        QApplication::processEvents();
        main = frame->GetSafeHwnd()->size();
        counter.view = dynamic_cast<CImageView*>(window->GetDataView());
        if (counter.view) counter.view->GetSafeHwnd()->installEventFilter(&counter);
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
        counter.view = nullptr;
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
    Layout layout = Layout::RunWindow;
    PaintCounter counter;
    fw::CMultiDocTemplate* data = nullptr;
    CMainFrame* frame = nullptr;
    QRect opened;
    QSize main;
};

Program* g_program = nullptr;

void RunBench(benchmark::State& state, bool withWindow, Layout layout = Layout::RunWindow)
{
    if (!g_program || !g_program->loaded) {
        state.SkipWithError("no simulated controller");
        return;
    }
    double seconds = 0, uiSeconds = 0;
    int64_t stored = 0, paints = 0, dropped = 0;
    g_program->Run(withWindow, layout); // once untimed: the file system and the caches settle
    RunFigures f;
    for (auto _ : state) {
        f = g_program->Run(withWindow, layout);
        if (!f.ok) {
            // The run's own message says why.
            const auto& log = fw::MessageBoxService::Log();
            const std::string why = log.empty() ? std::string("the run did not finish") : log.back().text.toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(f.seconds);
        seconds += f.seconds;
        uiSeconds += f.uiSeconds;
        stored += f.stored;
        paints += f.paints;
        dropped += f.dropped;
    }
    g_program->CloseDocument();
    if (withWindow) {
        state.counters["client_w"] = f.client.width();
        state.counters["client_h"] = f.client.height();
        state.counters["zoom"] = f.zoom;
        state.counters["main_w"] = f.main.width();
        state.counters["main_h"] = f.main.height();
    }
    state.SetBytesProcessed(stored * int64_t(kSide) * kSide * 2);
    state.counters["stored_per_s"] = seconds > 0 ? double(stored) / seconds : 0.0;
    if (withWindow) state.counters["painted_per_s"] = seconds > 0 ? double(paints) / seconds : 0.0;
    state.counters["dropped"] = double(dropped);
    // The share of the run the user-interface thread was busy (storage, windows, paints).
    state.counters["ui_busy"] = seconds > 0 ? uiSeconds / seconds : 0.0;
}

void BM_LiveView(benchmark::State& state) { RunBench(state, true); }
void BM_LiveViewOneToOne(benchmark::State& state)
{
    RunBench(state, true, Layout::MaximisedOne);
}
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
BENCHMARK(BM_LiveViewOneToOne)
    ->Name("BM_LiveView/2048/1to1")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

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

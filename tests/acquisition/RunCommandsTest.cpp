// The run's side of the program's commands and windows: "S&tart Storage" and its
// check mark, the diagnostics preset 213, the run window's 3-D graph shown as a
// graph during a run, the dual-beam strip question, and the progress updater of a
// worker thread against a window that speaks the status dialog's protocol.
#include "tests/common/EventWait.h"
#include "RunTestSupport.h"
#include "hardware/diag/DiagParamsDlg.h"

#include "ui/ProgressUpdater.h"
#include "acquisition/RunWindow.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/View.h"
#include "tests/common/TestEnv.h"

#include <QString>
#include <atomic>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t kStartStorage = 32788;
constexpr fw::UINT kCrossSections = 32855;

// The command states the run sets, in order.
struct CommandLog : hw::ICommandEnable
{
    std::vector<std::pair<uint32_t, bool>> enables, checks;
    void SetCommandEnable(uint32_t id, bool enable) override { enables.emplace_back(id, enable); }
    void SetCommandToggle(uint32_t id, bool checked) override { checks.emplace_back(id, checked); }
};

// A data window as the run sees it: a frame with its display state and the defaults.
class RunWindowFrame : public fw::CFrameWnd, public IPaneHost
{
public:
    CDispInfo info;
    CGrafState defaults;
    CDispInfo* GetDispInfo() override { return &info; }
    CGrafState* GetGrafState() override { return &defaults; }
    QPoint GetPaneScrollPosition() const override { return {}; }
    void SetPaneScrollPosition(QPoint, bool, bool) override {}
    void RecalcPaneLayout() override {}
    void UpdatePaneTitle() override {}
    QString GetMacroObjectName() const override { return QStringLiteral("Winds"); }
    void PrintPane(gdi::CDC*, gdi::CPrintInfo*) override {}
    fw::CWnd* GetNotifyWindow() override { return nullptr; }
};

class BlankView : public fw::CView
{
public:
    void OnDraw(gdi::CDC*) override {}
};

RunWindowFrame* g_active = nullptr;
IPaneHost* ActiveWindow()
{
    return g_active;
}

class RunCommandsTest : public RunTest
{
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        hw::HardwareServices s = hw::Services();
        s.commands = &commands;
        hw::SetHardwareServices(s);
        window->MapCommand(kCrossSections, [this] { ++crossSectionCommands; });
    }
    void TearDown() override
    {
        SetActiveDataWindowSource(nullptr);
        g_active = nullptr;
        RunTest::TearDown();
    }
    // Opens a data window on the run document as soon as the run creates it.
    RunWindowFrame* WindowOnRunDocument()
    {
        auto* frame = new RunWindowFrame;
        EXPECT_TRUE(
            frame->Create(QStringLiteral("run"), fw::WS_OVERLAPPEDWINDOW, QRect(0, 0, 200, 200), nullptr, 0));
        services.onCreated = [frame](CPellamDoc* d) {
            auto* view = new BlankView;
            fw::CCreateContext context;
            context.m_pCurrentDoc = d;
            EXPECT_TRUE(view->Create(QString(), fw::WS_CHILD, QRect(0, 0, 100, 100), frame, 100, &context));
        };
        return frame;
    }
    CommandLog commands;
    int crossSectionCommands = 0;
};

} // namespace

TEST_F(RunCommandsTest, StartStorageTogglesTheFlagAndItsCheckMarkOnlyWhileRunning)
{
    EXPECT_FALSE(ToggleRunStorage()); // idle: nothing changes
    EXPECT_TRUE(commands.checks.empty());

    FreeRunning();
    settings->SetParam(EXP_AUTOSTORE, 0); // focus: storage off
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    CPellamDoc* d = GetRunState().document;
    EXPECT_EQ(Doc(d, DM_STOREFLAG), 0);
    EXPECT_TRUE(ToggleRunStorage());
    EXPECT_EQ(Doc(d, DM_STOREFLAG), 1);
    EXPECT_TRUE(ToggleRunStorage());
    EXPECT_EQ(Doc(d, DM_STOREFLAG), 0);
    EXPECT_EQ(commands.checks,
              (std::vector<std::pair<uint32_t, bool>>{{kStartStorage, true}, {kStartStorage, false}}));
    d->SetParam(DM_STOREFLAG, 2); // not a flag value: written back as it is
    EXPECT_FALSE(ToggleRunStorage());
    EXPECT_EQ(Doc(d, DM_STOREFLAG), 2);
    d->SetParam(DM_STOREFLAG, 0);

    StopRun();
    ASSERT_TRUE(WaitForRunDone()); // a stop right after the start is not lost
    // The end of the run unchecks it and leaves it disabled with "&Stop Acquisition".
    EXPECT_EQ(commands.checks.back(), (std::pair<uint32_t, bool>{kStartStorage, false}));
    bool disabled = false;
    for (const auto& [id, enable] : commands.enables)
        if (id == kStartStorage) disabled = !enable;
    EXPECT_TRUE(disabled);
}

TEST_F(RunCommandsTest, StartingStorageDuringFocusDropsTheFramesBeforeThePressAndStoresFromFrameOne)
{
    FreeRunning();
    settings->SetParam(EXP_AUTOSTORE, 0);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    QElapsedTimer watchdog;
    watchdog.start();
    while (redraws < 2 && watchdog.elapsed() < lumetra::test::PacedMs(5000)) // a few focus frames into frame 1
        Pump(10);
    ASSERT_GE(redraws, 2);
    ASSERT_TRUE(ToggleRunStorage());
    const int32_t droppedBefore = GetRunDroppedFrames();
    const int before = redraws;
    QElapsedTimer t;
    t.start();
    while (redraws < before + 2 && t.elapsed() < lumetra::test::PacedMs(5000))
        Pump(10);
    StopRun();
    ASSERT_TRUE(WaitForRunDone());
    // At least the frame being taken at the press is dropped, and counted.
    EXPECT_GT(GetRunDroppedFrames(), droppedBefore);
    // Focus frames went to frame 1; the stored ones start there, so no frame taken before
    // the press stays in the run's file.
    ASSERT_GE(framesInProgress.size(), std::size_t(before + 2));
    EXPECT_EQ(framesInProgress[std::size_t(before - 1)], 1);
    EXPECT_EQ(framesInProgress[std::size_t(before)], 1);
    EXPECT_EQ(framesInProgress[std::size_t(before + 1)], 2);
}

TEST_F(RunCommandsTest, PresetTwoHundredThirteenAppliesToGatedTypesOnly)
{
    struct Case
    {
        int32_t type;
        const char* outcome;
        int32_t chipAfter;
    };
    for (const Case& k :
         {Case{10, "Special SetParam Successful!", 68}, Case{15, "Special SetParam Successful!", 68},
          Case{5, "Invalid Controller for this Set Param", -1}}) {
        SCOPED_TRACE(k.type);
        ControllerFunctionTable* c = CreateController(k.type);
        ASSERT_NE(c, nullptr);
        const int32_t chipBefore = c->GetCcdChip(c);
        const int32_t collectionBefore = (c->*ostrel::alias::GetCollectionMode)(c);
        QString text;
        EXPECT_TRUE(ApplySpecialParam(213, 0, &text));
        EXPECT_EQ(text, QString::fromLatin1(k.outcome));
        if (k.chipAfter < 0) {
            EXPECT_EQ(c->GetCcdChip(c), chipBefore);
            EXPECT_EQ((c->*ostrel::alias::GetCollectionMode)(c), collectionBefore);
        } else {
            EXPECT_EQ(c->GetCcdChip(c), k.chipAfter);
            EXPECT_EQ((c->*ostrel::alias::GetCollectionMode)(c), 1);
            int32_t gating = 0;
            c->GetParam(c, ostrel::EXP_GATING_MODE, &gating);
            EXPECT_EQ(gating, 1);
        }
    }
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(ApplySpecialParam(212, 0, &text));
    EXPECT_FALSE(GetSpecialParamCaption(212, 0, &text));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_TRUE(GetSpecialParamCaption(213, 0, &text));
    EXPECT_EQ(text, QStringLiteral("Caution! Special SetParam"));
}

TEST_F(RunCommandsTest, AThreeDGraphIsShownAsAGraphDuringTheRunAndComesBackAfterIt)
{
    RunWindowFrame* frame = WindowOnRunDocument();
    CDispInfo& info = frame->info;
    info.m_pictureType = PELLAM_3D;
    info.m_autoSelect = 1;
    info.m_plotFrame = 1; // strips stacked along y
    info.m_dataSize = {512.0, 512.0, 1.0};
    info.m_visibleLow.y = 3.0;
    info.m_visibleHigh.y = 40.0;
    info.m_vCrossSectionOn = 1;
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    std::vector<std::pair<int32_t, double>> during;
    onRedraw = [&](CPellamDoc*) {
        during.emplace_back(info.m_pictureType, info.m_visibleHigh.y - info.m_visibleLow.y);
        if (redraws == 1) info.SetCursorY(20); // the user looks at strip 20 meanwhile
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    EXPECT_EQ(crossSectionCommands, 1); // switched off at the start
    EXPECT_EQ(info.GetCursorStrip(), 1);
    ASSERT_TRUE(WaitForRunDone());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0], (std::pair<int32_t, double>{PELLAM_GRAPH, 0.0}));
    EXPECT_EQ(info.m_pictureType, PELLAM_3D);
    EXPECT_EQ(info.m_visibleLow.y, 3.0);
    EXPECT_EQ(info.m_visibleHigh.y, 20.0); // the cursor strip, within the old range
    EXPECT_EQ(crossSectionCommands, 2);    // and on again at the end
    services.created[0]->OnCloseDocument();
    services.created.clear();
}

TEST_F(RunCommandsTest, AFailedStartPutsTheThreeDGraphBackAsItWas)
{
    RunWindowFrame* frame = WindowOnRunDocument();
    CDispInfo& info = frame->info;
    info.m_pictureType = PELLAM_3D;
    info.m_autoSelect = 1;
    info.m_plotFrame = 1;
    info.m_dataSize = {512.0, 512.0, 1.0};
    info.m_visibleLow.y = 3.0;
    info.m_visibleHigh.y = 40.0;
    info.m_vCrossSectionOn = 1;
    // The run goes into a document the window already shows (a new run
    // document would go again with its window).
    const QString path = dir.filePath(QStringLiteral("shown"));
    DataDescription record;
    record.xSize = record.ySize = 512;
    record.frameCount = 10;
    record.dataType = GetRunDataType(controller);
    record.path = &path;
    CPellamDoc* shown = services.OpenNewDataDocument(true, record);
    ASSERT_NE(shown, nullptr);
    // A background file that does not exist refuses the start after the switch.
    settings->SetParam(EXP_BBACKSUBTRACT, 1);
    settings->SetStringParam(EXP_DARKNAME, dir.filePath(QStringLiteral("missing.kxd")));
    EXPECT_FALSE(StartRun(nullptr, shown));
    EXPECT_EQ(fw::MessageBoxService::Log().size(), 1u) << "the user is told";
    ASSERT_EQ(services.created.size(), 1u);
    EXPECT_EQ(info.m_pictureType, PELLAM_3D);
    EXPECT_EQ(info.m_visibleLow.y, 3.0);
    EXPECT_EQ(info.m_visibleHigh.y, 40.0);
    EXPECT_EQ(crossSectionCommands, 2); // off and on again
    EXPECT_FALSE(IsAnyControllerRunning());
    services.created[0]->OnCloseDocument();
    services.created.clear();
}

TEST_F(RunCommandsTest, TheDualBeamQuestionOffersTheSampleStripOfATwoStripGraph)
{
    auto* frame = new RunWindowFrame;
    ASSERT_TRUE(
        frame->Create(QStringLiteral("graph"), fw::WS_OVERLAPPEDWINDOW, QRect(0, 0, 100, 100), nullptr, 0));
    g_active = frame;
    SetActiveDataWindowSource(&ActiveWindow);
    CDispInfo& info = frame->info;
    auto reset = [&] {
        info.m_pictureType = PELLAM_GRAPH;
        info.m_plotFrame = 1;
        info.m_dataSize = {512.0, 2.0, 1.0};
        info.m_visibleLow.y = info.m_visibleHigh.y = 1.0;
        info.SetCursorY(1);
        fw::MessageBoxService::ClearLog();
    };
    const QString question = QStringLiteral("Change to Sample Strip?");

    reset();
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    OfferSampleStrip(1, 2);
    EXPECT_EQ(Boxes(question), 1);
    EXPECT_EQ(info.GetCursorStrip(), 2);
    EXPECT_EQ(info.m_visibleLow.y, 2.0);
    EXPECT_EQ(info.m_visibleHigh.y, 2.0);
    EXPECT_EQ(frame->defaults.m_visibleLow.y, 2.0);
    EXPECT_EQ(frame->defaults.m_visibleHigh.y, 2.0);

    reset();
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    OfferSampleStrip(1, 2);
    EXPECT_EQ(Boxes(question), 1);
    EXPECT_EQ(info.GetCursorStrip(), 1);

    // No question: the graph shows the other strip, three strips, or an image.
    struct Case
    {
        int32_t strip, binnedY, picture;
    };
    for (const Case& k : {Case{2, 2, PELLAM_GRAPH}, Case{1, 3, PELLAM_GRAPH}, Case{1, 2, PELLAM_IMAGE}}) {
        reset();
        info.m_pictureType = k.picture;
        OfferSampleStrip(k.strip, k.binnedY);
        EXPECT_EQ(Boxes(question), 0) << k.strip << " " << k.binnedY << " " << k.picture;
    }
    frame->DestroyWindow();
}

namespace {

// A window that follows the status dialog's protocol.
class StatusWindow : public fw::CWnd, public IStatusDialog
{
public:
    std::vector<int> percents;
    int closes = 0;
    StatusWindow()
    {
        MapMessage(kStatusSetPercent, [this](fw::WPARAM wp, fw::LPARAM) -> fw::LRESULT {
            percents.push_back(int(wp));
            return 0;
        });
        MapMessage(fw::WM_CLOSE, [this](fw::WPARAM, fw::LPARAM) -> fw::LRESULT {
            ++closes;
            DestroyWindow();
            return 0;
        });
    }
    fw::CWnd* GetStatusWindow() override { return this; }
};

// Runs work on a worker thread while this (user-interface) thread answers its sends.
void OnWorker(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    lumetra::test::PumpUntil([&] { return done.load(); }, lumetra::test::PacedMs(5000));
    worker.join();
}

} // namespace

TEST(ProgressUpdater, AWorkerMovesTheBarSeesTheCancelAndClosesTheDialog)
{
    StatusWindow status;
    ASSERT_TRUE(status.Create(QStringLiteral("Status"), fw::WS_OVERLAPPED, QRect(0, 0, 50, 50), nullptr, 0));
    bool busyInside = false, cancelSeen = false, cancelBefore = true;
    OnWorker([&] {
        CProgressUpdater updater(&status);
        busyInside = status.m_busy == 1;
        updater.SetPercent(10);
        cancelBefore = updater.IsCancelled();
        status.m_cancel = 1; // the user presses Cancel
        cancelSeen = updater.IsCancelled();
        updater.SetPercent(55);
        updater.Close();
        updater.SetPercent(90); // after the close: nothing
    });
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(cancelBefore);
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(status.percents, (std::vector<int>{10, 55}));
    EXPECT_EQ(status.closes, 1);
    EXPECT_FALSE(status.IsWindow());
    EXPECT_EQ(status.m_busy, 0);
}

TEST(ProgressUpdater, AnUpdaterGoneWithoutCloseLeavesTheDialogOpenAndNotBusy)
{
    StatusWindow status;
    ASSERT_TRUE(status.Create(QStringLiteral("Status"), fw::WS_OVERLAPPED, QRect(0, 0, 50, 50), nullptr, 0));
    OnWorker([&] {
        CProgressUpdater updater(&status);
        updater.SetPercent(30);
    });
    EXPECT_EQ(status.closes, 0);
    EXPECT_TRUE(status.IsWindow());
    EXPECT_EQ(status.m_busy, 0);
    EXPECT_EQ(status.percents, (std::vector<int>{30}));
    status.DestroyWindow();
}

// The status bar's texts, the run progress and its edge cases, driven through a run view
// the test controls.
#include "app/mainframe/QVStatusBar.h"

#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Kernel.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using fw::UINT;

namespace {

// Runs a real status bar on a fake tick count, clock and run view. The sources read the fixture's
// members at each call, so a test changes a member and the next Refresh sees it, with no real time
// passing.
class StatusBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
        // The sources are set before the bar is made, so that nothing it reads from its creation
        // on comes from the real clock or a real run.
        win32::SetTickSource([this] { return tick; });
        CQVStatusBar::SetClock([this] { return now; });
        CQVStatusBar::SetRunViewSource([this] { return run; });
        run.app = true;
        bar = std::make_unique<CQVStatusBar>();
        ASSERT_TRUE(bar->Create(nullptr, CQVStatusBar::kIndicators, CQVStatusBar::kIndicatorCount));
        // Gives the panes laid-out rectangles, which the click and tip tests aim at.
        bar->widget()->resize(1400, 24);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The bar goes before its sources. The sources are static and capture this fixture, so
        // they must be emptied before it is destroyed or they would refer to a dead object.
        bar.reset();
        CQVStatusBar::SetRunViewSource({});
        CQVStatusBar::SetClock({});
        win32::SetTickSource({});
        app.reset();
    }

    QString Pane(UINT id) const { return bar->GetPaneText(bar->CommandToIndex(id)); }

    // Changes only the run view; the bar shows nothing of it before the next Refresh. The store
    // flag of 1 is what makes the status pane read STORE rather than RUNNING.
    void StartRun(int lastFrame, int numFrames)
    {
        run.controller = true;
        run.experimentReady = true;
        run.document = true;
        run.storeFlag = 1;
        run.lastFrame = lastFrame;
        run.numFrames = numFrames;
    }
    // Drops only the ready flag and the document. The controller and the frame numbers stay, so
    // the end of the run has to be recognised from these two.
    void EndRun()
    {
        run.experimentReady = false;
        run.document = false;
    }

    std::unique_ptr<fw::CWinApp> app;
    std::unique_ptr<CQVStatusBar> bar;
    CQVStatusBar::RunView run;
    // Milliseconds, while now is in seconds. The two move independently, so a test can let the
    // refresh interval pass without changing the run's elapsed time.
    fw::DWORD tick = 100000;
    std::int64_t now = 1'700'000'000;
};

} // namespace

// The argument is the average interval in milliseconds and the rate is 1000 divided by it: 40
// gives 25.00. An interval of 0 gets a plain 0 instead of a division.
TEST(StatusBarTexts, FrameRateFromTheAverageInterval)
{
    EXPECT_EQ(CQVStatusBar::FpsText(40.0), QStringLiteral("FPS: 25.00"));
    EXPECT_EQ(CQVStatusBar::FpsText(0.0), QStringLiteral("FPS: 0"));
    EXPECT_EQ(CQVStatusBar::FpsText(3.0), QStringLiteral("FPS: 333.33"));
}

// The day count is not padded and appears only from 86400 seconds on; a negative span is shown as
// zero. For example 86400 + 7200 + 180 + 4 seconds give 1d 02:03:04.
TEST(StatusBarTexts, RunTimesShowDaysOnlyFromOneDay)
{
    const struct
    {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {23 * 3600 + 59 * 60 + 59, "23:59:59"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "1d 02:03:04"},
        {12 * 86400 + 5, "12d 00:00:05"},
        {-7, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQVStatusBar::FormatSpan(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(StatusBarTexts, ProgressNeverDividesByZero)
{
    CQVStatusBar::RunView v;
    // Without accumulation the result is frames over total, 5 of 20 being 25. With software
    // accumulation the unfinished frame adds its share: frame 1 plus 2 of 4 accumulations is 1.5
    // of 10, so 15. Hardware accumulation leaves the frames out until the final update: 2 of 4 is
    // 50.
    const struct
    {
        int accumulations; // per frame, as the controller answers
        bool hw;
        std::int64_t done, perFrame;
        int lastFrame, numFrames;
        bool final;
        int percent;
    } cases[] = {
        {1, false, 0, 0, 5, 20, false, 25},   // plain frames
        {1, false, 0, 0, 0, 0, false, 0},     // a run document without frames
        {1, false, 0, 0, 7, 0, true, 0},      // ... also at the end
        {1, false, 0, 0, 30, 20, false, 100}, // never above 100
        {4, false, 2, 4, 1, 10, false, 15},   // one frame and half of the next
        {4, false, 4, 4, 2, 10, false, 20},   // a complete frame is not counted twice
        {4, true, 2, 4, 1, 10, false, 50},    // hardware accumulation: the current frame only
        {4, true, 2, 4, 1, 10, true, 15},     // ... but the final update counts frames
        {4, false, 3, 0, 1, 10, false, 10},   // no accumulations per frame reported
        {4, false, 2, 4, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        v.controllerAccumulations = c.accumulations;
        v.hwAccumulation = c.hw;
        v.accumsDone = c.done;
        v.accumsPerFrame = c.perFrame;
        v.numFrames = c.numFrames;
        // Starts at a value no row expects, so a call that leaves the output unset fails.
        std::int64_t accums = -1;
        EXPECT_EQ(CQVStatusBar::ProgressPercent(v, c.lastFrame, c.final, &accums), c.percent)
            << c.accumulations << " " << c.done << "/" << c.perFrame << " " << c.lastFrame << "/"
            << c.numFrames;
        // The count is passed on whenever the controller reports more than one accumulation per
        // frame, even in the row where the per-frame total is 0 and the percentage ignores it.
        EXPECT_EQ(accums, c.accumulations <= 1 ? 0 : c.done);
    }
}

TEST_F(StatusBarTest, OwnPanesStartBlankAtTheirResourceWidth)
{
    EXPECT_EQ(bar->GetCount(), 9);
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_STATUS), QStringLiteral("       "));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_TIMER).size(), 12);
    UINT id = 0, style = 0;
    int width = 0;
    bar->GetPaneInfo(bar->CommandToIndex(CQVStatusBar::ID_INDICATOR_SPECIAL), id, style, width);
    // The width follows from measuring the pane's resource text, so the test measures too instead
    // of fixing a pixel number that would depend on the font.
    EXPECT_EQ(width, bar->TextWidth(QStringLiteral("-------------------------")));
}

TEST_F(StatusBarTest, FramesPaneAndProgressDuringARun)
{
    StartRun(5, 20);
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_PROGRESS), QStringLiteral("Frames: 5  Accums: 0"));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_STATUS), QStringLiteral("STORE"));
    ASSERT_TRUE(bar->GetProgressCtrl().IsWindow());
    EXPECT_EQ(bar->GetProgressCtrl().GetPos(), 25);
    EXPECT_EQ(bar->GetProgressCtrl().LabelText(), QStringLiteral("25%"));
    // Query 0 answers -1 during a run and -2 once the run has completed, as the run-end test
    // checks.
    EXPECT_EQ(bar->AnswerActiveQuery(0), -1);

    run.storeFlag = 0; // not storing: the last frame counts as 0
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_PROGRESS), QStringLiteral("Frames: 0  Accums: 0"));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_STATUS), QStringLiteral("RUNNING"));
    EXPECT_EQ(bar->GetProgressCtrl().GetPos(), 0);
}

TEST_F(StatusBarTest, AZeroFrameCountShowsNoProgress)
{
    // A run that claims no frames still gets a progress bar. It stays at 0 even when frames
    // arrive, while the frames pane goes on showing the number reported.
    StartRun(0, 0);
    bar->Refresh();
    run.lastFrame = 3; // frames reported into a document that claims none
    bar->Refresh();
    ASSERT_TRUE(bar->GetProgressCtrl().IsWindow());
    EXPECT_EQ(bar->GetProgressCtrl().GetPos(), 0);
    EXPECT_EQ(bar->GetProgressCtrl().LabelText(), QStringLiteral("0%"));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_PROGRESS), QStringLiteral("Frames: 3  Accums: 0"));
}

TEST_F(StatusBarTest, RunEndShowsCompletedAndRemovesTheProgressBar)
{
    StartRun(5, 20);
    // The progress bar has to exist before the run ends, otherwise its removal below would prove
    // nothing.
    bar->Refresh();
    ASSERT_TRUE(bar->GetProgressCtrl().IsWindow());
    EndRun();
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_STATUS), QStringLiteral("COMPLETED"));
    EXPECT_FALSE(bar->GetProgressCtrl().IsWindow());
    // Trimmed because an empty pane is filled with spaces, not with an empty string.
    EXPECT_TRUE(Pane(CQVStatusBar::ID_INDICATOR_PROGRESS).trimmed().isEmpty());
    EXPECT_EQ(bar->AnswerActiveQuery(0), -2);
}

TEST_F(StatusBarTest, FrameRateSettlesOnTheIntervalBetweenFrames)
{
    StartRun(5, 20);
    bar->m_bShowFps = TRUE;
    // The pane shows an average, so it gets thirty frames to settle. The ticks are passed in
    // directly, 40 ms apart, and the fixture's own tick does not move.
    for (int i = 0; i < 30; ++i) {
        bar->RecordFrameTick(1000 + 40 * i);
        bar->Refresh();
    }
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_STATUS), QStringLiteral("FPS: 25.00"));
}

TEST_F(StatusBarTest, OverrunShowsInRed)
{
    StartRun(5, 20);
    run.overrun = true;
    bar->Refresh();
    const int index = bar->CommandToIndex(CQVStatusBar::ID_INDICATOR_STATUS);
    EXPECT_EQ(bar->GetPaneText(index), QStringLiteral("OVERRUN"));
    // Coloured text is an owner-drawn pane with its colour in the item data. When the overrun ends
    // the style bit has to go as well, or the normal text would still be drawn as coloured.
    EXPECT_TRUE(bar->GetPaneStyle(index) & fw::SBPS_OWNERDRAW);
    EXPECT_EQ(bar->GetPaneItemData(index), CQVStatusBar::kOverrunColor);
    run.overrun = false;
    bar->Refresh();
    EXPECT_EQ(bar->GetPaneText(index), QStringLiteral("STORE"));
    EXPECT_FALSE(bar->GetPaneStyle(index) & fw::SBPS_OWNERDRAW);
}

TEST_F(StatusBarTest, TimerPaneChangesAtMostOnceASecond)
{
    StartRun(5, 20);
    // Puts the start 93784 seconds before the fake clock, which is the span the pane and query 1
    // must both report.
    run.runStart = now - (86400 + 2 * 3600 + 3 * 60 + 4);
    const QString blank = Pane(CQVStatusBar::ID_INDICATOR_TIMER);
    bar->Refresh(); // the first refresh only notes the tick
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_TIMER), blank);
    tick += 750;
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_TIMER), blank);
    // 750 + 250 makes exactly 1000 ms since the noted tick, so a full second is already enough for
    // an update.
    tick += 250;
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_TIMER), QStringLiteral("1d 02:03:04"));
    EXPECT_EQ(bar->AnswerActiveQuery(1), 86400 + 2 * 3600 + 3 * 60 + 4);

    // Counting down: the remaining frames at exposure plus readout each.
    bar->m_bCountUp = FALSE;
    // 20 - 5 leaves 15 frames of 500 ms exposure plus 250 ms readout: 11250 ms, shown as 11 whole
    // seconds.
    run.readoutKnown = true;
    run.exposure = 0.5;    // seconds
    run.readoutMs = 250.0; // per frame
    tick += 1000;
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_TIMER), QStringLiteral("00:00:11")); // 15 x 750 ms
    // Without a readout time there is no estimate, so the pane says so and query 1 falls back to
    // 0.
    run.readoutKnown = false;
    tick += 1000;
    bar->Refresh();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_TIMER), QStringLiteral("Unknown"));
    EXPECT_EQ(bar->AnswerActiveQuery(1), 0);
}

TEST_F(StatusBarTest, ColouredTextRefusesIndexesOutsideTheTables)
{
    const int pane = bar->CommandToIndex(CQVStatusBar::ID_INDICATOR_SPECIAL);
    const QString before = bar->GetPaneText(pane);
    // Covers both ends of both ranges; GetCount() is the first index past the panes. A refused
    // call must return false and leave the valid pane's text and style alone, which the loop
    // checks after each one.
    const struct
    {
        int pane, colour;
    } refused[] = {{pane, 11}, {pane, -1}, {bar->GetCount(), 1}, {-1, 1}};
    for (const auto& r : refused) {
        EXPECT_FALSE(bar->SetPaneTextColored(r.pane, r.colour, QStringLiteral("x")));
        EXPECT_EQ(bar->GetPaneText(pane), before);
        EXPECT_FALSE(bar->GetPaneStyle(pane) & fw::SBPS_OWNERDRAW);
    }
    EXPECT_TRUE(bar->SetPaneTextColored(pane, 3, QStringLiteral("Blue text")));
    EXPECT_EQ(bar->GetPaneText(pane), QStringLiteral("Blue text"));
    // A COLORREF keeps blue in its high byte, so 0xFF0000 is blue and not red.
    EXPECT_EQ(bar->GetPaneItemData(pane), 0xFF0000u);
}

TEST_F(StatusBarTest, HeldMessageLastsUntilTheNextRefresh)
{
    bar->SetWindowText(QStringLiteral("Saved"));
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("Saved"));
    EXPECT_FALSE(bar->HoldMessage(TRUE));
    bar->SetWindowText(QStringLiteral("Ready"));
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("Saved"));
    // Ends the hold, so setting the same text again now reaches the pane.
    bar->Refresh();
    bar->SetWindowText(QStringLiteral("Ready"));
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("Ready"));
}

TEST_F(StatusBarTest, ClicksChangeModesOnlyDuringARun)
{
    // Presses at the centre of the pane's rectangle, so the bar has to find the pane from the
    // position as it does for a real mouse.
    auto click = [this](UINT pane) {
        const QPoint p = bar->GetItemRect(bar->CommandToIndex(pane)).center();
        bar->SendMessage(fw::WM_LBUTTONDOWN, 0, fw::MAKELPARAM(p.x(), p.y()));
    };
    click(CQVStatusBar::ID_INDICATOR_TIMER);
    click(CQVStatusBar::ID_INDICATOR_STATUS);
    EXPECT_TRUE(bar->m_bCountUp);
    EXPECT_FALSE(bar->m_bShowFps);
    // No Refresh follows, so the clicks below act on the run state without one. Before this point
    // the same clicks left both modes unchanged.
    StartRun(1, 10);
    click(CQVStatusBar::ID_INDICATOR_TIMER);
    click(CQVStatusBar::ID_INDICATOR_STATUS);
    EXPECT_FALSE(bar->m_bCountUp);
    EXPECT_TRUE(bar->m_bShowFps);
}

TEST_F(StatusBarTest, PaneTipsByPosition)
{
    fw::TOOLINFO info;
    const QPoint status = bar->GetItemRect(3).center();
    EXPECT_EQ(bar->OnToolHitTest(status, &info), 3);
    EXPECT_EQ(info.text, QStringLiteral("Data collection status; or click for FPS counter"));
    // Without a structure to fill in, even a point on a pane counts as a miss.
    EXPECT_EQ(bar->OnToolHitTest(status, nullptr), -1);
    EXPECT_EQ(bar->OnToolHitTest(QPoint(-50, -50), &info), -1);
    // Panes are numbered 0 to 8, so 9 is the first index outside.
    EXPECT_TRUE(bar->GetPaneTip(9).isEmpty());
}

TEST_F(StatusBarTest, CorrectionPanesFollowTheSettings)
{
    run.backgroundOn = 1;
    run.cosmicOn = 1;
    // The correction panes have an update of their own and need no Refresh. A correction that is
    // off shows a single space.
    bar->UpdateCorrectionPanes();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_BKGD), QStringLiteral("Bkgd"));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_FLAT), QStringLiteral(" "));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_BLEM), QStringLiteral(" "));
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_CSMC), QStringLiteral("Csmc"));
}

TEST_F(StatusBarTest, ProgressOnRequest)
{
    bar->ShowProgress(0); // no bar yet: made and set to 0
    EXPECT_TRUE(bar->GetProgressCtrl().IsWindow());
    bar->ShowProgress(60);
    EXPECT_EQ(bar->GetProgressCtrl().GetPos(), 60);
    // Zero has two effects: with no bar it makes one, as above, and with a bar present it removes
    // it.
    bar->ShowProgress(0);
    EXPECT_FALSE(bar->GetProgressCtrl().IsWindow());
}

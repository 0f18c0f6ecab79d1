// The live view never slows storage: a run on a 200 frames-per-second camera into a
// document whose image window takes 50 ms for every paint stores every frame, drops none,
// and the picture shows the last finished frame once the run has ended.
#include "tests/common/EventWait.h"
#include "tests/acquisition/RunTestSupport.h"

#include "app/mainframe/MainFrame.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/ImageView.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/common/StubDataWindow.h"
#include "tests/common/TestEnv.h"

#include <chrono>
#include <thread>

namespace {

// An image view whose every paint takes 50 ms more than the picture needs.
class SlowImageView : public CImageView
{
public:
    int paints = 0;
    int lastFrame = 0;     // the frame the last paint showed
    int storedBefore = 0;  // frames stored when the last paint began
    CPellamDoc* run = nullptr;
    void OnDraw(gdi::CDC* dc) override
    {
        int32_t ready = 0;
        if (run) run->GetParam(DM_LASTFRAMERDY, ready);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        CImageView::OnDraw(dc);
        ++paints;
        storedBefore = ready;
        if (CDispInfo* info = GetDispInfo()) lastFrame = info->GetCursorPixel();
    }
};

class LiveViewTest : public RunTest
{
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        gdi::ScreenMetrics m;
        m.width = 1600;
        m.height = 1200;
        gdi::SetScreenMetrics(m);
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(CMainFrame::IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::FWS_ADDTOTITLE));
        // The real main frame answers the run's redraw notification.
        SetRunMessageWindow(frame);
        data = new StubDataWindow;
        ASSERT_TRUE(data->Create(QStringLiteral("live"), fw::WS_OVERLAPPEDWINDOW, QRect(0, 0, 200, 200), nullptr, 0));
        services.onCreated = [this](CPellamDoc* d) {
            CGrafState defaults;
            defaults.m_initAutoscale = 0;
            data->info = defaults;
            data->info.InitFromDocument(PellamDisplayDocument(d), defaults);
            data->info.m_initAutoscale = 0;
            data->info.m_initAutoAuto = 0;
            view = new SlowImageView;
            view->run = d;
            fw::CCreateContext context;
            context.m_pCurrentDoc = d;
            EXPECT_TRUE(view->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(0, 0, 160, 160), data, 100,
                                     &context));
            view->OnInitialUpdate();
            data->GetSafeHwnd()->show();
        };
        // 128 x 128 frames (the 512 x 512 chip binned by 4) read at 10 MHz after a
        // 3.4 ms exposure: one frame every 5 ms.
        controller->SetXBinning(controller, 4);
        controller->SetYBinning(controller, 4);
        controller->SetUseRoiX(controller, 1);
        controller->SetUseRoiY(controller, 1);
        controller->SetExposureTimeAndUnits(controller, 3.4, 2);
        controller->SetupExperiment(controller);
    }
    void TearDown() override
    {
        if (IsAnyControllerRunning()) StopRun();
        WaitForThreadEnd();
        for (CPellamDoc* d : services.created) {
            if (GetRunState().document == d) AttachRunDocument(nullptr);
            d->OnCloseDocument();
        }
        services.created.clear();
        SetRunMessageWindow(nullptr);
        if (MainFrame) MainFrame->DestroyWindow();
        QApplication::processEvents();
        gdi::SetScreenMetrics(std::nullopt);
        RunTest::TearDown();
    }
    // The frame's WM_RUNDONE runs FinishRun; the run is over when the thread is gone.
    bool WaitForThreadEnd()
    {
        lumetra::test::PumpUntil([] { return !GetRunState().thread && !IsAnyControllerRunning(); },
                                 lumetra::test::PacedMs(15000));
        return GetRunState().thread == 0;
    }

    fw::CWinApp app{QStringLiteral("Lumetra/32")};
    CMainFrame* frame = nullptr;
    StubDataWindow* data = nullptr;
    SlowImageView* view = nullptr;
};

TEST_F(LiveViewTest, ASlowPaintNeitherDropsNorDelaysFramesAndTheLastFrameIsShown)
{
    constexpr int32_t kFrames = 120;
    (controller->*ostrel::alias::SetFrameCount)(controller, kFrames);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForThreadEnd());
    const qint64 runMs = clock.elapsed();
    CPellamDoc* d = services.created.at(0);
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), kFrames);
    EXPECT_EQ(Doc(d, DM_LASTFRAMERDY), kFrames);
    if (lumetra::test::KeepsPace()) {
        EXPECT_EQ(GetRunDroppedFrames(), 0);
        EXPECT_EQ(GetRunState().overrunFlag, 0);
        EXPECT_EQ(Boxes(QStringLiteral("Data Overrun Has Occurred")) +
                      Boxes(QStringLiteral("Data Overrun Due To Hardware Conflict")),
                  0);
    }
    // The views were repainted while the run went on, far fewer times than frames came.
    EXPECT_GE(view->paints, 2);
    EXPECT_LT(view->paints, kFrames / 2);
    // Stored at the camera's pace (0.6 s of frames), not at the paint's (6 s).
    EXPECT_LT(runMs, lumetra::test::PacedMs(4000));

    // Once the paints have settled, the picture is the last frame.
    Pump(300);
    EXPECT_EQ(view->lastFrame, kFrames);
    EXPECT_EQ(view->storedBefore, kFrames);
    const QImage shown = view->GetSafeHwnd()->grab().toImage();
    // The same frame converted once more gives the same picture.
    data->info.SetBitmapStale(1);
    const QImage again = view->GetSafeHwnd()->grab().toImage();
    EXPECT_EQ(view->lastFrame, kFrames);
    EXPECT_EQ(shown, again);
}

} // namespace

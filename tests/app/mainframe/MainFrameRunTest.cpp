// The main frame with a run on the simulated camera: the run front ends set the
// command state, the run's messages reach the frame, and a frame that goes
// while a run is on ends the run first.
#include "tests/common/EventWait.h"
#include "tests/acquisition/RunTestSupport.h"

#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrame.h"
#include "hardware/CommandEnable.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"

namespace {

class MainFrameRunTest : public RunTest
{
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        gdi::ScreenMetrics m;
        m.width = 1600;
        m.height = 1200;
        gdi::SetScreenMetrics(m);
        ResetCommandState();
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(CMainFrame::IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::FWS_ADDTOTITLE));
        SetRunMessageWindow(frame);
    }
    void TearDown() override
    {
        if (IsAnyControllerRunning()) StopRun();
        WaitForThreadEnd();
        SetRunMessageWindow(nullptr);
        if (MainFrame) MainFrame->DestroyWindow();
        QApplication::processEvents();
        gdi::SetScreenMetrics(std::nullopt);
        RunTest::TearDown();
    }
    bool WaitForThreadEnd()
    {
        return lumetra::test::PumpUntil([] { return GetRunState().thread == 0; }, 15000);
    }

    fw::CWinApp app{QStringLiteral("Lumetra/32")};
    CMainFrame* frame = nullptr;
};

TEST_F(MainFrameRunTest, FocusRunEnablesStartStorageAndAcquireRunDoesNot)
{
    struct Case
    {
        UINT command;
        bool storage;
    };
    for (const Case c : {Case{cmd::Focus, true}, Case{cmd::Acquire, false}}) {
        SetAcquisitionCommands(TRUE);
        SetCommandEnable(cmd::StartStorage, FALSE);
        SetCommandEnable(cmd::StopAcquisition, FALSE);
        frame->SendMessage(fw::WM_COMMAND, c.command, 0);
        ASSERT_TRUE(IsAnyControllerRunning()) << c.command;
        EXPECT_EQ(IsCommandEnabled(cmd::StartStorage), c.storage) << c.command;
        EXPECT_TRUE(IsCommandEnabled(cmd::StopAcquisition));
        EXPECT_FALSE(IsCommandEnabled(cmd::Acquire));
        EXPECT_FALSE(IsCommandEnabled(cmd::Focus));
        EXPECT_EQ(frame->SendMessage(ActiveQueryMessage, 0, 0), -1);
        // Let the run thread reach its wait before the stop.
        Pump(300);
        frame->SendMessage(fw::WM_COMMAND, cmd::StopAcquisition, 0);
        ASSERT_TRUE(WaitForThreadEnd()) << c.command;
        EXPECT_FALSE(IsAnyControllerRunning());
    }
}

TEST_F(MainFrameRunTest, TheRunsFramesReachTheFrameAndItsEndFinishesTheRun)
{
    const uint32_t before = CurrentFrameTick.load();
    SetCommandEnable(cmd::Acquire, TRUE);
    frame->SendMessage(fw::WM_COMMAND, cmd::Acquire, 0);
    ASSERT_TRUE(IsAnyControllerRunning());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_FALSE(IsAnyControllerRunning());
    EXPECT_NE(CurrentFrameTick.load(), before);
    EXPECT_EQ(frame->SendMessage(ActiveQueryMessage, 0, 0), -2);
}

TEST_F(MainFrameRunTest, AFrameClosedDuringARunEndsTheRunBeforeItGoes)
{
    FreeRunning();
    SetCommandEnable(cmd::Focus, TRUE);
    frame->SendMessage(fw::WM_COMMAND, cmd::Focus, 0);
    ASSERT_TRUE(IsAnyControllerRunning());
    Pump(300);
    frame->DestroyWindow();
    // The run thread is gone by the time the window is: nothing sends to a dead frame.
    EXPECT_EQ(MainFrame, nullptr);
    EXPECT_EQ(GetRunState().thread, 0u);
    EXPECT_FALSE(IsAnyControllerRunning());
    QApplication::processEvents();
}

} // namespace

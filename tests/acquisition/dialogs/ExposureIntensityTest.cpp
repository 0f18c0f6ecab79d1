// The "Expos./Intensity" dialog in the program: its command and the Online Exposure
// command wait while it is open, the sliders' counts, the exposure text rules, the
// values applied on closing and balanced setup sessions.
#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"

#include <QSlider>
#include <algorithm>

namespace {

using namespace program_test;

// Opens the exposure and intensity dialog by its menu command and compares what it shows with what
// the controller holds. Opening fills the dialog from the controller; after that a slider move
// goes out at once when the video is on, while the exposure text waits for SET or for closing.
// Tests therefore set the controller up before OpenFromMenu and find the window through Current,
// which is null once it has closed. The controller's call log shows that each opening begins and
// ends one setup session. The count tables are checked without the fixture.
class ExposureIntensity : public camdlg_test::CameraDialogTest
{
protected:
    void TearDown() override
    {
        // A test that stops at a fatal assertion, or simply ends with the dialog open, leaves it
        // to be destroyed here, before the base teardown.
        if (CExposureIntensityDlg* d = CExposureIntensityDlg::Current()) d->DestroyWindow();
        Pump(10);
        CameraDialogTest::TearDown();
    }
    CExposureIntensityDlg* OpenFromMenu()
    {
        // Sent straight to the main frame, whether or not the command is enabled; with the dialog
        // already open, the result is that same dialog.
        MainFrame->SendMessage(fw::WM_COMMAND, 32777, 0);
        Pump(10);
        return CExposureIntensityDlg::Current();
    }
};

TEST(ExposureIntensityCounts, ScalingIsAPowerOfTwoTimes64AndTheOffsetSegmentsMeet)
{
    // The count is 64 shifted left by the position: 3 gives 64 * 8 = 512.
    const std::pair<int, int> scaling[] = {{0, 64}, {1, 128}, {3, 512}, {4, 1024}};
    for (auto [p, count] : scaling) EXPECT_EQ(CExposureIntensityDlg::ScalingCount(p), count) << p;
    // After the first two, the positions come in pairs on either side of a joint, where the step
    // doubles: 25 to 26 adds 8, 41 to 42 adds 16, 57 to 58 adds 32, and so on up to 256 from 95 to
    // 96. A segment shifted by one position would miss one of these values.
    const std::pair<int, int> offset[] = {{0, 2},    {1, 4},     {25, 100},  {26, 108},  {41, 228},
                                          {42, 244}, {57, 484},  {58, 516},  {73, 996},  {74, 1060},
                                          {85, 1764}, {86, 1892}, {95, 3044}, {96, 3300}};
    for (auto [p, count] : offset) EXPECT_EQ(CExposureIntensityDlg::OffsetCountsFromSliderPos(p), count) << p;
}

TEST_F(ExposureIntensity, TheMenuOpensOneWindowAndBothExposureCommandsWaitUntilItCloses)
{
    ASSERT_TRUE(UpdateEnables(32777));
    CExposureIntensityDlg* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSafeHwnd()->windowTitle(), QStringLiteral("Expos./Intensity"));
    EXPECT_FALSE(UpdateEnables(32777));
    EXPECT_FALSE(IsCommandEnabled(983));
    // Sending the disabled command anyway must leave the first window as the current one.
    MainFrame->SendMessage(fw::WM_COMMAND, 32777, 0);
    EXPECT_EQ(CExposureIntensityDlg::Current(), dialog);
    dialog->ClickControl(CExposureIntensityDlg::IDC_CLOSE);
    Pump(10);
    EXPECT_EQ(CExposureIntensityDlg::Current(), nullptr);
    EXPECT_TRUE(UpdateEnables(32777));
    EXPECT_TRUE(IsCommandEnabled(983));
}

TEST_F(ExposureIntensity, WithTheVideoOffTheSlidersAreDisabledYetClosingAppliesWhatTheyShow)
{
    controller->SetRs170(controller, 0);
    // Unit 2 is milliseconds and the dialog works in seconds, so 100 shows as 0.100. Scaling
    // position 3 shows as 512 and offset position 26 as 108.
    controller->SetExposureTimeAndUnits(controller, 100.0, 2); // 100 ms
    controller->SetRs170IntensityScaling(controller, 3);
    controller->SetRs170Offset(controller, 26);
    CExposureIntensityDlg* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetDlgItemText(CExposureIntensityDlg::IDC_EXPOSURE), QStringLiteral("0.100"));
    EXPECT_EQ(dialog->GetDlgItemText(CExposureIntensityDlg::IDC_SCALING_COUNT), QStringLiteral("512"));
    EXPECT_EQ(dialog->GetDlgItemText(CExposureIntensityDlg::IDC_OFFSET_COUNT), QStringLiteral("108"));
    EXPECT_FALSE(dialog->GetControl(CExposureIntensityDlg::IDC_SCALING)->isEnabled());
    EXPECT_FALSE(dialog->GetControl(CExposureIntensityDlg::IDC_OFFSET)->isEnabled());

    // The exposure is sent only on SET or Close.
    dialog->SetDlgItemText(CExposureIntensityDlg::IDC_EXPOSURE, QStringLiteral("2."));
    // A trailing point is accepted as 2 seconds, but only the dialog holds it; the controller
    // stays at its 100 ms.
    EXPECT_DOUBLE_EQ(dialog->Exposure(), 2.0);
    EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), 100.0);
    // Text that is not a number brings the message box and leaves the last good value, 2.0, which
    // is the one closing sends.
    dialog->SetDlgItemText(CExposureIntensityDlg::IDC_EXPOSURE, QStringLiteral("1.5x"));
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("INVALID INPUT !"));
    EXPECT_DOUBLE_EQ(dialog->Exposure(), 2.0);
    // Cancel does not discard: the exposure goes out as 2.0 in unit 3, seconds, and the slider
    // positions stay as shown although the sliders were disabled.
    dialog->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
    EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), 2.0);
    EXPECT_EQ(controller->GetExposureUnits(controller), 3);
    EXPECT_EQ(controller->GetRs170IntensityScaling(controller), 3);
    EXPECT_EQ(controller->GetRs170Offset(controller), 26);
}

TEST_F(ExposureIntensity, WithTheVideoOnASliderMoveIsSentAtOnceAndSetSendsTheExposureInSeconds)
{
    // The video is on before the dialog opens, which is what the sliders' enabled state depends
    // on.
    controller->SetRs170(controller, 1);
    controller->SetExposureTimeAndUnits(controller, 100.0, 2);
    CExposureIntensityDlg* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->GetControl(CExposureIntensityDlg::IDC_SCALING)->isEnabled());
    // setValue emits valueChanged just as a user's move does, so the controller must have the new
    // position without a click on SET.
    dialog->Control<QSlider>(CExposureIntensityDlg::IDC_SCALING)->setValue(4); // as a drag does
    EXPECT_EQ(controller->GetRs170IntensityScaling(controller), 4);
    EXPECT_EQ(dialog->GetDlgItemText(CExposureIntensityDlg::IDC_SCALING_COUNT), QStringLiteral("1024"));
    dialog->Control<QSlider>(CExposureIntensityDlg::IDC_OFFSET)->setValue(42);
    EXPECT_EQ(controller->GetRs170Offset(controller), 42);
    EXPECT_EQ(dialog->GetDlgItemText(CExposureIntensityDlg::IDC_OFFSET_COUNT), QStringLiteral("244"));
    dialog->SetDlgItemText(CExposureIntensityDlg::IDC_EXPOSURE, QStringLiteral("0.25"));
    dialog->ClickControl(CExposureIntensityDlg::IDC_SET);
    EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), 0.25);
    EXPECT_EQ(controller->GetExposureUnits(controller), 3);
    // The video is switched off with the dialog still open; teardown then destroys the window.
    controller->SetRs170(controller, 0);
}

TEST_F(ExposureIntensity, EveryWayOutEndsTheSetupSessionItBeganExactlyOnce)
{
    const struct
    {
        const char* way;
        std::function<void(CExposureIntensityDlg&)> leave;
    } cases[] = {
        {"Close", [](CExposureIntensityDlg& d) { d.ClickControl(CExposureIntensityDlg::IDC_CLOSE); }},
        {"Escape", [](CExposureIntensityDlg& d) { d.SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0); }},
        {"close box", [](CExposureIntensityDlg& d) { d.SendMessage(fw::WM_CLOSE, 0, 0); }},
        {"destroyed", [](CExposureIntensityDlg& d) { d.DestroyWindow(); }},
    };
    for (const auto& c : cases) {
        // Cleared before opening, so that the counts cover this one session. A way out that passes
        // through several close handlers would show up as a second end call.
        ClearLog();
        CExposureIntensityDlg* dialog = OpenFromMenu();
        ASSERT_NE(dialog, nullptr) << c.way;
        // The dialog may be gone after this, so its pointer is not used again; Current tells
        // whether it closed.
        c.leave(*dialog);
        Pump(10);
        EXPECT_EQ(CExposureIntensityDlg::Current(), nullptr) << c.way;
        EXPECT_EQ(Calls(ostrel::alias::BeginSetupSessionSlot), 1) << c.way;
        EXPECT_EQ(Calls(ostrel::alias::EndSetupSessionSlot), 1) << c.way;
    }
}

TEST_F(ExposureIntensity, AControllerWithoutTheVideoRecordsLeavesTheCommandDisabled)
{
    SetInterfaceCardCount(2);
    ASSERT_TRUE(SetCurrentController(2));
    ControllerFunctionTable* plain = CreateController(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(UpdateEnables(32777));
    // The extra controller goes first, then the selection returns to 1, and only then does the
    // card count drop, so the selected number never exceeds the count.
    DestroyController(plain);
    SetCurrentController(1);
    SetInterfaceCardCount(1);
    EXPECT_TRUE(UpdateEnables(32777));
}

} // namespace

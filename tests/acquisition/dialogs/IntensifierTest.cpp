// The toolbar's "Intensifier" dialog on a simulated gated camera: the command is
// enabled only on an intensified head and waits while the dialog is open; the
// stepper keeps the gain in range, a typed gain is clamped when written, Cancel
// writes back what was changed, and the fast-pulse option needs gate mode.
#include "acquisition/dialogs/IntensifierDlg.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"

namespace {

using namespace program_test;

// Fixture for the intensifier gain dialog. A test opens the dialog by sending the main frame the
// toolbar's command, works it through its control ids, and compares two things: what the dialog
// shows and what the simulated camera `gated` holds. The static Current() gives the open dialog
// and is null once it has closed.
class Intensifier : public camdlg_test::GatedCameraDialogTest
{
protected:
    // A failed ASSERT leaves a test early with the dialog still open, so it is destroyed here,
    // before the base class takes down what it works on.
    void TearDown() override
    {
        if (CIntensifierDlg* d = CIntensifierDlg::Current()) d->DestroyWindow();
        GatedCameraDialogTest::TearDown();
    }
    // Returns null when the command opened nothing, so callers assert on the result before using
    // it.
    CIntensifierDlg* OpenFromToolbar()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::LumagateGainOptions, 0);
        Pump(10);
        return CIntensifierDlg::Current();
    }
};

TEST_F(Intensifier, TheToolbarCommandIsEnabledOnlyOnAnIntensifiedHeadAndWaitsWhileTheDialogIsOpen)
{
    EXPECT_TRUE(UpdateEnables(cmd::LumagateGainOptions));
    CIntensifierDlg* dialog = OpenFromToolbar();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSafeHwnd()->windowTitle(), QStringLiteral("Intensifier"));
    EXPECT_FALSE(UpdateEnables(cmd::LumagateGainOptions));
    dialog->ClickControl(fw::IDCANCEL);
    Pump(10);
    EXPECT_EQ(CIntensifierDlg::Current(), nullptr);
    EXPECT_TRUE(UpdateEnables(cmd::LumagateGainOptions));

    // The command follows the current controller: it goes grey here although the intensified
    // camera still exists.
    ASSERT_TRUE(SetCurrentController(1));
    EXPECT_FALSE(UpdateEnables(cmd::LumagateGainOptions)) << "a camera without an intensifier";
    ASSERT_TRUE(SetCurrentController(2));
}

TEST_F(Intensifier, TheGainStaysInRangeWhenSteppedIsClampedWhenWrittenAndCancelWritesTheOpeningGainBack)
{
    // 250 lies five below the top of the range, so the step of 10 below overshoots: 250 + 10 =
    // 260, which must come out as 255.
    gated->SetParam(gated, ostrel::EXP_INTENSIFER_GAIN, 250);
    CIntensifierDlg* dialog = OpenFromToolbar();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierDlg::IDC_GAIN), QStringLiteral("250"));
    fw::CSpinStepper* spin = dialog->Stepper(CIntensifierDlg::IDC_GAIN_STEP);
    ASSERT_NE(spin, nullptr);
    spin->Step(+1, 3500); // held three seconds: a step of 10
    EXPECT_EQ(dialog->Gain(), 255);
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierDlg::IDC_GAIN), QStringLiteral("255"));
    // The stepper's own position is back at 0 after the step. It only supplies changes, and the
    // gain itself is kept by the dialog.
    EXPECT_EQ(spin->GetPos32(), 0);
    EXPECT_EQ(Read(ostrel::EXP_INTENSIFER_GAIN), 250) << "stepping writes nothing";

    dialog->ClickControl(CIntensifierDlg::IDC_SET_GAIN);
    EXPECT_EQ(Read(ostrel::EXP_INTENSIFER_GAIN), 255);
    // Set Gain has already put 255 in the camera, so Cancel has to write the opening 250 back and
    // not merely close.
    dialog->ClickControl(fw::IDCANCEL);
    Pump(10);
    EXPECT_EQ(Read(ostrel::EXP_INTENSIFER_GAIN), 250) << "Cancel after Set Gain";

    // Texts typed and the gain found after OK: 300 is cut to 255, -5 is raised to 0, and 77 is
    // inside the range and passes unchanged.
    const struct
    {
        const char* typed;
        int written;
    } cases[] = {{"300", 255}, {"-5", 0}, {"77", 77}};
    for (const auto& c : cases) {
        dialog = OpenFromToolbar();
        ASSERT_NE(dialog, nullptr);
        dialog->SetDlgItemText(CIntensifierDlg::IDC_GAIN, QString::fromLatin1(c.typed));
        EXPECT_EQ(Read(ostrel::EXP_INTENSIFER_GAIN), 250) << "typing writes nothing";
        dialog->ClickControl(fw::IDOK);
        Pump(10);
        EXPECT_EQ(CIntensifierDlg::Current(), nullptr);
        EXPECT_EQ(Read(ostrel::EXP_INTENSIFER_GAIN), c.written) << c.typed;
        // The next round expects 250 before OK is clicked. Without this reset the second round
        // would find the 255 written by the first.
        gated->SetParam(gated, ostrel::EXP_INTENSIFER_GAIN, 250);
    }

    dialog = OpenFromToolbar();
    ASSERT_NE(dialog, nullptr);
    // Setting the text is enough to bring up the message, with no button pressed. "12a" is refused
    // as a whole and not read as 12, so the gain stays at 250.
    const size_t before = boxes.Log().size();
    dialog->SetDlgItemText(CIntensifierDlg::IDC_GAIN, QStringLiteral("12a"));
    ASSERT_GT(boxes.Log().size(), before);
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("INVALID INPUT !"));
    EXPECT_EQ(dialog->Gain(), 250);
}

TEST_F(Intensifier, TheFastPulseOptionNeedsGateModeIsWrittenAtOnceAndCancelRestoresIt)
{
    // Only gate mode 1 offers the option. Mode 2 is in the table to show that a mode other than
    // zero is not enough.
    const struct
    {
        int gateMode;
        bool offered;
    } cases[] = {{0, false}, {2, false}, {1, true}};
    for (const auto& c : cases) {
        gated->SetParam(gated, ostrel::EXP_SHT_GATE_MODE, c.gateMode);
        // Sets the opening value that Cancel is expected to restore at the end of the round.
        gated->SetParam(gated, ostrel::EXP_FAST_PULSE_ENABLE, 0);
        CIntensifierDlg* dialog = OpenFromToolbar();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetControl(CIntensifierDlg::IDC_FAST_PULSE)->isEnabled(), c.offered) << c.gateMode;
        // isVisibleTo asks whether the label would show inside the dialog, whatever the state of
        // the dialog's own window.
        EXPECT_EQ(dialog->GetControl(CIntensifierDlg::IDC_GATE_REQUIRED)->isVisibleTo(dialog->GetSafeHwnd()),
                  !c.offered)
            << c.gateMode;
        if (c.offered) {
            // The click alone writes 1 to the camera, so the Cancel below has something to undo in
            // this round.
            dialog->ClickControl(CIntensifierDlg::IDC_FAST_PULSE);
            EXPECT_EQ(Read(ostrel::EXP_FAST_PULSE_ENABLE), 1);
        }
        dialog->ClickControl(fw::IDCANCEL);
        Pump(10);
        EXPECT_EQ(Read(ostrel::EXP_FAST_PULSE_ENABLE), 0) << c.gateMode;
    }
}

} // namespace

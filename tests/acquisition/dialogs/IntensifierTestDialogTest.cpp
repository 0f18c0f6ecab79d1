// The "Lumagate Test Procedures (Gen 2)" dialog on a simulated gated camera: the menu
// command waits while it is open, accepted DAC values are written at once with the
// high-voltage status read back, bad texts are refused unwritten, and the pulser
// reset clears the latched status bits.
#include "acquisition/dialogs/IntensifierTestDlg.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"

namespace {

using namespace program_test;

// Fixture for the test procedures dialog. Tests send its menu command to the main frame, set texts
// or press buttons by control id, and then read the camera's parameters as well as the status
// labels, since the dialog is expected to refresh those labels after a write without being asked.
class IntensifierTest : public camdlg_test::GatedCameraDialogTest
{
protected:
    // The window goes before the base fixture, also when a failed ASSERT has cut a test short.
    void TearDown() override
    {
        if (CIntensifierTestDlg* d = CIntensifierTestDlg::Current()) d->DestroyWindow();
        GatedCameraDialogTest::TearDown();
    }
    // Null when no window opened; Pump lets pending messages run before the lookup.
    CIntensifierTestDlg* OpenFromMenu()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, CIntensifierTestDlg::kCommand, 0);
        Pump(10);
        return CIntensifierTestDlg::Current();
    }
};

TEST_F(IntensifierTest, TheMenuCommandOpensOneWindowAndWaitsUntilItCloses)
{
    ASSERT_TRUE(UpdateEnables(CIntensifierTestDlg::kCommand));
    CIntensifierTestDlg* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSafeHwnd()->windowTitle(), QStringLiteral("Lumagate Test Procedures (Gen 2)"));
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierTestDlg::IDC_DAC), QStringLiteral("0"));
    EXPECT_FALSE(UpdateEnables(CIntensifierTestDlg::kCommand));
    // OK is a plain way out here: the window closes and the command comes back.
    dialog->ClickControl(fw::IDOK);
    Pump(10);
    EXPECT_EQ(CIntensifierTestDlg::Current(), nullptr);
    EXPECT_TRUE(UpdateEnables(CIntensifierTestDlg::kCommand));
}

TEST_F(IntensifierTest, AcceptedDacValuesAreWrittenAtOnceAndBadTextsAreRefusedUnwritten)
{
    CIntensifierTestDlg* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    // The rows run in order on one dialog, and a refused row repeats the value left by the row
    // before. The twenty-digit number does not fit in 64 bits and still gets the range message,
    // while "-1" counts as invalid input. An empty text is passed over in silence, but a single
    // blank is not. The last row must leave the DAC at 0 for the checks after the loop.
    const struct
    {
        const char* text;
        int written;       // the DAC afterwards
        const char* box;   // the message, or none
    } cases[] = {
        {"65535", 65535, nullptr},
        {"65536", 65535, "Valid Input Must Be Between 0 and 65535"},
        {"99999999999999999999", 65535, "Valid Input Must Be Between 0 and 65535"},
        {"-1", 65535, "INVALID INPUT !"},
        {" ", 65535, "INVALID INPUT !"},
        {"1200", 1200, nullptr},
        {"", 1200, nullptr},
        {"0", 0, nullptr},
    };
    for (const auto& c : cases) {
        // The message log keeps growing across rows, so each row compares with the size just
        // before its own text was set.
        const size_t before = boxes.Log().size();
        dialog->SetDlgItemText(CIntensifierTestDlg::IDC_DAC, QString::fromLatin1(c.text));
        EXPECT_EQ(Read(OSTREL_PARAM_HV_DAC), c.written) << c.text;
        if (c.box) {
            ASSERT_GT(boxes.Log().size(), before) << c.text;
            EXPECT_EQ(boxes.Log().back().text, QString::fromLatin1(c.box)) << c.text;
        } else {
            EXPECT_EQ(boxes.Log().size(), before) << c.text;
        }
    }
    // The plate is off while the DAC is 0: the status read after the write shows it.
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierTestDlg::IDC_MCPOFF), QStringLiteral("1"));
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierTestDlg::IDC_PHOSVOK), QStringLiteral("1"));

    fw::CSpinStepper* spin = dialog->Stepper(CIntensifierTestDlg::IDC_DAC_STEP);
    ASSERT_NE(spin, nullptr);
    // Starts from the 0 left by the table: a step down must neither wrap round nor go negative.
    spin->Step(-1);
    EXPECT_EQ(Read(OSTREL_PARAM_HV_DAC), 0) << "the stepper stops at 0";
    // A hold of 3500 ms steps by 10, so 0 becomes 10. In this dialog a step is written to the
    // camera at once.
    spin->Step(+1, 3500);
    EXPECT_EQ(Read(OSTREL_PARAM_HV_DAC), 10);
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierTestDlg::IDC_DAC), QStringLiteral("10"));
    // The DAC is no longer 0, so the status read after the write turns the "off" label from 1 to
    // 0.
    EXPECT_EQ(dialog->GetDlgItemText(CIntensifierTestDlg::IDC_MCPOFF), QStringLiteral("0"));
}

TEST_F(IntensifierTest, ThePulserStatusShowsEachBitAndTheResetClearsTheLatchedOnes)
{
    CIntensifierTestDlg* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    // Joins the five one-character labels in the order listed, so that a single string comparison
    // checks them all.
    const auto bits = [&] {
        QString shown;
        for (unsigned id : {CIntensifierTestDlg::IDC_EXCESS_RAW, CIntensifierTestDlg::IDC_EXCESS_LATCHED,
                            CIntensifierTestDlg::IDC_VALID_ERROR, CIntensifierTestDlg::IDC_FSTEJOK,
                            CIntensifierTestDlg::IDC_SHUTDOWN})
            shown += dialog->GetDlgItemText(id);
        return shown;
    };
    dialog->ClickControl(CIntensifierTestDlg::IDC_READ_PULSER);
    // 0x50 has two bits set, and they appear as the second label (excess latched) and the fourth
    // (FSTEJOK).
    EXPECT_EQ(bits(), QStringLiteral("01010")); // 0x50
    dialog->ClickControl(CIntensifierTestDlg::IDC_RESET_PULSER);
    // The labels are compared without pressing the read button again, so the reset has to refresh
    // them itself. The camera's own status is checked separately below.
    EXPECT_EQ(bits(), QStringLiteral("00000"));
    EXPECT_EQ(Read(OSTREL_PARAM_PULSER_STATUS), 0);
}

} // namespace

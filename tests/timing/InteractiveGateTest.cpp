// The interactive gate dialog over the simulated Strobix and controller stand-in: units,
// the gates per exposure against continuous cleans, and what "Apply" sends.
#include "TimingTestSupport.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/InteractiveGateDlg.h"
#include "timing/PulserSettings.h"

#include <QApplication>
#include <QRegularExpression>

using namespace timing;
using G = CTGInteractiveGateDlg;

namespace {

// Stands in for the application's active pulser. The dialog reaches it through the provider, and
// the provider's lambda has no captures, hence the namespace scope.
ActivePulserRecord g_active;

class InteractiveGate : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        SetActivePulserRecordProvider([] { return &g_active; });
        g_active.generator = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
        g = uint32_t(g_active.generator);
        // The port is created before the dialog opens, so the commands it sends have a generator
        // that is ready to take them.
        TG().QVTG_Process(g, TGP_CREATE_PORT);
        PulserInstance stored;
        stored.generator = g_active.generator;
        // Stores the generator as a set-up pulser and fills in the instance number that keys its
        // saved values. Without this step the dialog would report that no pulser has been set up.
        AssignPulserInstance(stored, QV_STROBIX, true);
        instance = stored.instance;
        // Width 100 and delay 50, both in unit 7 (nanoseconds), are the dialog's starting values.
        // The casts fix the type each value is written with.
        WritePulserInstanceValue(instance, 108, 100.0);
        WritePulserInstanceValue(instance, 109, std::int16_t(7));
        WritePulserInstanceValue(instance, 110, 50.0);
        WritePulserInstanceValue(instance, 111, std::int16_t(7));
        WritePulserInstanceValue(instance, 199, std::uint32_t(1));
    }
    void TearDown() override
    {
        // A dialog left open by a failed test is closed first, while its generator, the provider
        // and the library still exist.
        if (G* d = G::Current()) d->DestroyWindow();
        TG().QVTG_DestroyTimingGenerator(g);
        SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
    // Finds the unit by its item data, not by its position in the list. A unit that is not offered
    // selects nothing, and the test's later checks fail.
    void Select(G* d, fw::UINT combo, int units)
    {
        fw::CComboBox box = d->ComboBox(combo);
        for (int i = 0; i < box.GetCount(); ++i)
            if (box.GetItemData(i) == units) d->SelectControlItem(combo, i);
    }
    uint32_t g = 0;
    int16_t instance = 0;
};

TEST_F(InteractiveGate, AUnitChangeKeepsTheNumberAndConvertsTheLimits)
{
    // Enabled beforehand, so the FALSE after Open shows that opening the dialog is what disabled
    // the command.
    SetCommandEnable(G::kCommand, TRUE);
    G* d = G::Open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(IsCommandEnabled(G::kCommand));
    // While one dialog exists, a second Open returns null instead of another window.
    EXPECT_EQ(G::Open(), nullptr);
    const double max = d->WidthMaximum();
    // Going from nanoseconds to microseconds leaves the typed 100 alone, so the gate becomes 1000
    // times longer, while the maximum is divided by 1000 to stay the same length of time.
    Select(d, G::IDC_WIDTH_UNITS, 1);
    EXPECT_EQ(d->GetDlgItemText(G::IDC_WIDTH), QStringLiteral("100"));
    EXPECT_EQ(d->Record().gateWidth, 100);
    EXPECT_EQ(d->Record().gateWidthUnits, 1);
    EXPECT_DOUBLE_EQ(d->WidthMaximum(), max / 1000);
    d->ClickControl(fw::IDCANCEL);
    EXPECT_TRUE(IsCommandEnabled(G::kCommand));
}

TEST_F(InteractiveGate, GatesAboveTheMaximumAskAndTheSpinNeverWrapsBelowOne)
{
    G* d = G::Open();
    ASSERT_NE(d, nullptr);
    fw::CSpinStepper* spin = d->Stepper(G::IDC_GATES_SPIN);
    ASSERT_NE(spin, nullptr);
    // -1 stored in the unsigned count would become 4294967295, so the scroll handler has to hold
    // the record at 1.
    spin->SetPos32(-1);
    d->SendMessage(fw::WM_VSCROLL, fw::SB_THUMBPOSITION, reinterpret_cast<fw::LPARAM>(static_cast<QWidget*>(spin)));
    EXPECT_EQ(d->Record().onChipAccumulations, 1u);
    d->SetDlgItemText(G::IDC_GATES, QStringLiteral("70000"));
    // Only one answer is scripted. Yes must change the edit text and the record together.
    fw::ScopedMessageBoxPolicy boxes({fw::IDYES});
    d->CheckGates();
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text,
              QStringLiteral("The Repeat Width/Delay Of 70000 Is Greater Than The Maximum Of 65535 !  Do You Want To "
                             "Reset This Value To The Maximum?"));
    EXPECT_EQ(d->GetDlgItemText(G::IDC_GATES), QStringLiteral("65535"));
    EXPECT_EQ(d->Record().onChipAccumulations, 65535u);
}

TEST_F(InteractiveGate, ApplyStoresSetsTheGateLiveInArrayUnitsAndReloadsTheCounter)
{
    G* d = G::Open();
    ASSERT_NE(d, nullptr);
    d->SetDlgItemText(G::IDC_WIDTH, QStringLiteral("200"));
    d->SetDlgItemText(G::IDC_GATES, QStringLiteral("2"));
    // Drops the calls made while opening and typing, so the log holds what Apply sends.
    clearLog();
    d->ClickControl(fw::IDOK);
    const QString log = Log();
    // The two lines must be adjacent: the new count of 2 is set and the command that sends it
    // follows directly.
    EXPECT_TRUE(log.contains(QRegularExpression("SetULong \\d+ 1614 2\\nProcess \\d+ 25\\n"))) << log.toStdString();
    // The simulated Strobix's sequence array unit is ms: 200 ns and 50 ns.
    EXPECT_TRUE(log.contains(QRegularExpression("SetGateLive \\d+ 0 0.0002 5e-05"))) << log.toStdString();
    // The counter is reloaded by 3603 followed at once by 3604.
    EXPECT_TRUE(log.contains(QRegularExpression("Process \\d+ 3603\\nProcess \\d+ 3604")));
    double width = 0;
    // Apply also writes the settings store, in the dialog's own unit: 200, not the 0.0002 sent to
    // the generator.
    ASSERT_TRUE(ReadPulserInstanceValue(instance, 108, &width));
    EXPECT_EQ(width, 200);
    // Once the values are applied there is nothing left to cancel, so the button changes its
    // caption.
    EXPECT_EQ(d->GetDlgItemText(fw::IDCANCEL), QStringLiteral("Close"));
}

TEST_F(InteractiveGate, NoSetUpPulserClosesTheDialogAndGivesTheCommandBack)
{
    // Removes the instance stored in SetUp. The generator still exists, so the missing settings
    // alone cause the message.
    timingtest::ClearPulsersKey();
    fw::ScopedMessageBoxPolicy boxes;
    SetCommandEnable(G::kCommand, FALSE); // as the command handler leaves it
    // Open still returns the dialog, because it closes itself later, from the event loop.
    ASSERT_NE(G::Open(), nullptr);
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("No Pulser Has Been Setup"));
    // The close needs events to be processed. Five rounds at most, so a dialog that stays open
    // fails the test instead of hanging it.
    for (int i = 0; i < 5 && G::Current(); ++i) QApplication::processEvents();
    EXPECT_EQ(G::Current(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(G::kCommand));
}

} // namespace

// "Repetitive Gating Setup" over a test sheet and the simulated generator library.
#include "TimingTestSupport.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ContPulseSetup.h"
#include "timing/GenSheet.h"

#include <cstring>

using timing::CTGGenContPulseSetup;
using timing::CTGGenSheet;
using D = CTGGenContPulseSetup;

namespace {

// Drives the dialog against the record of a sheet that is never shown. The dialog edits its own
// copy of the values and writes the record on OK, so the tests compare the record before and after
// closing.
class ContPulseSetup : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        m_sheet = std::make_unique<CTGGenSheet>(QStringLiteral("Test"));
    }
    void TearDown() override
    {
        // The dialog is closed first, while the sheet and the generator it works on still exist.
        if (m_dialog) m_dialog->DestroyWindow();
        if (m_generator) TG().QVTG_DestroyTimingGenerator(uint32_t(m_generator));
        m_sheet.reset();
        BoundLibraryBase::TearDown();
    }
    timing::PulserInstance& Make(int32_t type)
    {
        timing::PulserInstance& r = m_sheet->Record();
        m_generator = intptr_t(TG().QVTG_CreateTimingGenerator(type));
        r.generator = m_generator;
        // Unit 7 is nanoseconds and unit 1 is microseconds, so this is a width of 100 ns and a
        // delay of 0.123456789 us.
        r.gateWidth = 100;
        r.gateWidthUnits = 7;
        r.gateWidthIncrement = 1;
        r.gateDelay = 0.123456789;
        r.gateDelayUnits = 1;
        r.gateDelayIncrement = 0.05;
        r.onChipAccumulations = 1;
        r.repeatPerWidthDelay = 1;
        return r;
    }
    void Open()
    {
        m_dialog = new CTGGenContPulseSetup(m_sheet.get());
        // The dialog gets the address of m_dialog because OK or Cancel can end it before TearDown,
        // which tests this pointer to decide whether there is still a window to destroy.
        m_dialog->SetOwnerPointer(&m_dialog);
        ASSERT_TRUE(m_dialog->Create(nullptr, false));
    }
    // Setting text from code does not move the focus, so the notification is sent by hand: the
    // control id in the low word, EN_KILLFOCUS in the high word and the control itself in the
    // second parameter.
    void LeaveEdit(fw::UINT id)
    {
        m_dialog->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                              reinterpret_cast<fw::LPARAM>(m_dialog->GetControl(id)));
    }
    std::unique_ptr<CTGGenSheet> m_sheet;
    CTGGenContPulseSetup* m_dialog = nullptr;
    intptr_t m_generator = 0;
};

TEST_F(ContPulseSetup, OkWithoutChangesLeavesTheRecordBitForBit)
{
    Make(QV_VANTOR);
    timing::PulserInstance before = m_sheet->Record();
    Open();
    EXPECT_EQ(m_dialog->GetDlgItemText(D::IDC_DELAY), "0.123456789");
    m_dialog->ClickControl(fw::IDOK);
    // Compares the bytes, so a delay that went through its text and came back slightly different
    // would fail.
    EXPECT_EQ(std::memcmp(&before.gateDelay, &m_sheet->Record().gateDelay, sizeof(double)), 0);
    EXPECT_EQ(m_sheet->Record().gateWidth, 100);
    EXPECT_EQ(m_sheet->Record().gateWidthUnits, 7);
}

// Changing the unit keeps the 100, so 100 ns becomes 100 us. Only the limits are converted: 1 to
// 1e9 ns becomes 0.001 to 1e6 us.
TEST_F(ContPulseSetup, UnitChangeKeepsTheNumberAndConvertsTheLimits)
{
    Make(QV_VANTOR);
    Open();
    EXPECT_EQ(m_dialog->WidthMinimum(), 1);
    EXPECT_EQ(m_dialog->WidthMaximum(), 1e9);
    fw::CComboBox units = m_dialog->ComboBox(D::IDC_WIDTH_UNITS);
    int micro = -1;
    // The entry is found by its item data, since its position depends on the units this generator
    // offers.
    for (int i = 0; i < units.GetCount(); ++i)
        if (units.GetItemData(i) == 1) micro = i;
    ASSERT_GE(micro, 0);
    m_dialog->SelectControlItem(D::IDC_WIDTH_UNITS, micro);
    EXPECT_EQ(m_dialog->Width(), 100);
    EXPECT_DOUBLE_EQ(m_dialog->WidthMinimum(), 0.001);
    EXPECT_DOUBLE_EQ(m_dialog->WidthMaximum(), 1e6);
    m_dialog->ClickControl(fw::IDOK);
    EXPECT_EQ(m_sheet->Record().gateWidth, 100);
    EXPECT_EQ(m_sheet->Record().gateWidthUnits, 1);
}

TEST_F(ContPulseSetup, UnitsTheGeneratorLacksBecomeItsDefaultSetAtOnce)
{
    timing::PulserInstance& r = Make(QV_VANTOR);
    r.gateWidthUnits = 0;
    Open();
    fw::CComboBox units = m_dialog->ComboBox(D::IDC_WIDTH_UNITS);
    EXPECT_EQ(units.GetItemData(units.GetCurSel()), 7);
    // Starts at a value other than the expected 7, so a read that fails cannot pass.
    uint32_t onGenerator = 0;
    TG().QVTG_GetULongParam(uint32_t(m_generator), TGC_PULSE_WIDTH_UNITS, &onGenerator, 0);
    EXPECT_EQ(onGenerator, 7u);
    EXPECT_EQ(r.gateWidthUnits, 0); // the record waits for OK
}

TEST_F(ContPulseSetup, SpinsStepFromTheRecordsIncrementAndRepeatsStopAtOne)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    r.gateDelay = 0.1;
    // A width the Strobix takes (from 1 us): OK would refuse 100 ns.
    r.gateWidth = 10.5;
    r.gateWidthUnits = 1;
    Open();
    m_dialog->Stepper(D::IDC_DELAY_SPIN)->Step(+1);
    // Compared exactly on purpose: in doubles 0.1 + 0.05 is not the same number as 0.15, so the
    // step has to round its result to the decimal value.
    EXPECT_EQ(m_dialog->Delay(), 0.15);
    EXPECT_EQ(m_dialog->GetDlgItemText(D::IDC_DELAY), "0.15");
    m_dialog->Stepper(D::IDC_REPEAT_SPIN)->Step(-1);
    EXPECT_EQ(m_dialog->GetDlgItemText(D::IDC_REPEAT), "1");
    m_dialog->Stepper(D::IDC_GATES_SPIN)->Step(-1);
    EXPECT_EQ(m_dialog->GetDlgItemText(D::IDC_GATES), "1");
    // Far above what the 32-bit count can hold. OK must store the largest value, 2^32 - 1, instead
    // of a wrapped one.
    m_dialog->SetDlgItemText(D::IDC_REPEAT, "1e20");
    m_dialog->ClickControl(fw::IDOK);
    EXPECT_EQ(r.repeatPerWidthDelay, 4294967295u);
    EXPECT_EQ(r.gateDelay, 0.15);
}

TEST_F(ContPulseSetup, GatesBeyondTheLimitAskAndCancelLeavesTheRecord)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    Open();
    // Answers the question with No, so the text must stay at 70000 instead of dropping to 65535.
    fw::ScopedMessageBoxPolicy policy({fw::IDNO});
    m_dialog->SetDlgItemText(D::IDC_GATES, "70000");
    LeaveEdit(D::IDC_GATES);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, "The Gates Per Exposure Of 70000 Is Greater Than The Maximum Of 65535 !  Do You "
                                    "Want To Reset This Value To The Maximum?");
    EXPECT_EQ(m_dialog->GetDlgItemText(D::IDC_GATES), "70000");
    // A second edit, valid in itself, shows that Cancel drops all pending changes and not just the
    // refused one.
    m_dialog->SetDlgItemText(D::IDC_WIDTH, "5");
    m_dialog->ClickControl(fw::IDCANCEL);
    EXPECT_EQ(r.onChipAccumulations, 1u);
    EXPECT_EQ(r.gateWidth, 100);
}

TEST_F(ContPulseSetup, AGeneratorWithoutOnChipAccumulationHidesTheGatesAndKeepsThem)
{
    timing::PulserInstance& r = Make(QV_VANTOR);
    // A value other than the usual 1, so that a hidden field written back with a default on OK
    // would show up.
    r.onChipAccumulations = 7;
    Open();
    EXPECT_TRUE(m_dialog->GetControl(D::IDC_GATES)->isHidden());
    m_dialog->ClickControl(fw::IDOK);
    EXPECT_EQ(r.onChipAccumulations, 7u);
}

} // namespace

// The "Triggers" and "Aux. Trig. Out" pages in a test sheet over the simulated library.
#include "TimingTestSupport.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/GenSheet.h"
#include "timing/GenTriggers.h"

#include <QComboBox>

using timing::CTGAuxTrigOut;
using timing::CTGGenSheet;
using timing::CTGGenTriggers;
using T = CTGGenTriggers;

namespace {

// Checks that the two trigger pages and the sheet's pulser record stay in step: what is typed,
// stepped or clicked on a page must arrive in the record, and a replaced auxiliary unit must reach
// the timing generator as well. A test calls Make first, which builds the sheet, the pages and the
// generator and fills the record. It then changes the fields or flags it is about and calls Open,
// so the pages start from those values. TearDown takes the window down before the objects behind
// it and destroys the generator last.
class TriggerPages : public timingtest::BoundLibraryBase
{
protected:
    void TearDown() override
    {
        // The sheet was given raw pointers to both pages, so its window and then the sheet itself
        // go before the pages.
        if (m_sheet) m_sheet->DestroyWindow();
        m_sheet.reset();
        m_triggers.reset();
        m_aux.reset();
        // Zero means that there is no generator or that the test has already destroyed it, so a
        // handle is not destroyed twice.
        if (m_generator) TG().QVTG_DestroyTimingGenerator(uint32_t(m_generator));
        BoundLibraryBase::TearDown();
    }
    timing::PulserInstance& Make(int32_t type)
    {
        m_sheet = std::make_unique<CTGGenSheet>(QStringLiteral("Test"));
        // The fixture's unique_ptr owns the sheet. If destroying the window deleted it too, the
        // later reset would free it a second time.
        m_sheet->SetOwnedByClient();
        m_sheet->SetDeleteOnDestroy(false);
        m_triggers = std::make_unique<CTGGenTriggers>(0);
        m_aux = std::make_unique<CTGAuxTrigOut>(m_sheet.get());
        m_sheet->AddPage(m_triggers.get());
        // Added second, so this page has index 1, the number the tests pass to SetActivePage.
        m_sheet->AddPage(m_aux.get());
        timing::PulserInstance& r = m_sheet->Record();
        m_generator = intptr_t(TG().QVTG_CreateTimingGenerator(type));
        r.generator = m_generator;
        // Seven digits, one more than a plain %g keeps: rounding on the way through the edit field
        // would turn it into 1.23457e+06.
        r.triggerFrequency = 1234567;
        r.frequencyMin = 1;
        r.frequencyMax = 1e7;
        r.frequencyIncrement = 1;
        r.threshold = 0.5;
        r.thresholdMin = -2.5;
        r.thresholdMax = 2.5;
        r.thresholdIncrement = 0.1;
        r.auxDelay = 5;
        r.auxDelayUnits = 1;
        return r;
    }
    void Open() { ASSERT_TRUE(m_sheet->Create(nullptr, false)); }
    std::unique_ptr<CTGGenSheet> m_sheet;
    std::unique_ptr<CTGGenTriggers> m_triggers;
    std::unique_ptr<CTGAuxTrigOut> m_aux;
    intptr_t m_generator = 0;
};

TEST_F(TriggerPages, ShowingKeepsValuesAndOneStepMovesByExactlyOneHertz)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    Open();
    EXPECT_EQ(m_triggers->GetDlgItemText(T::IDC_FREQ), "1234567");
    EXPECT_EQ(r.triggerFrequency, 1234567);
    m_triggers->Stepper(T::IDC_FREQ_SPIN)->Step(+1);
    EXPECT_EQ(r.triggerFrequency, 1234568);
    EXPECT_EQ(m_triggers->GetDlgItemText(T::IDC_FREQ), "1234568");
    m_triggers->Stepper(T::IDC_THRESH_SPIN)->Step(+1);
    // 0.5 plus the increment 0.1, compared without a tolerance.
    EXPECT_EQ(r.threshold, 0.6);
}

TEST_F(TriggerPages, TypedValuesThresholdNegativeFrequencyNotEmptyZero)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    Open();
    fw::ScopedMessageBoxPolicy policy;
    // Equal to thresholdMin, so the limit itself must be accepted.
    m_triggers->SetDlgItemText(T::IDC_THRESH, "-2.5");
    EXPECT_EQ(r.threshold, -2.5);
    m_triggers->SetDlgItemText(T::IDC_FREQ, "-1");
    EXPECT_EQ(r.triggerFrequency, 1234567);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, "INVALID INPUT !");
    // Empty text stores 0 although frequencyMin is 1, and it raises no box: the log still holds
    // only the one from "-1".
    m_triggers->SetDlgItemText(T::IDC_FREQ, "");
    EXPECT_EQ(r.triggerFrequency, 0);
    EXPECT_EQ(policy.Log().size(), 1u);

    m_triggers->ClickControl(T::IDC_EXTERNAL);
    EXPECT_EQ(r.triggerMode, 1);
    EXPECT_FALSE(m_triggers->GetControl(T::IDC_FREQ)->isEnabled());
    m_triggers->ClickControl(T::IDC_POSITIVE);
    m_triggers->ClickControl(T::IDC_FIFTY);
    EXPECT_EQ(r.slope, 1);
    EXPECT_EQ(r.termination, 0);
}

TEST_F(TriggerPages, DelayFromNeedsBothCalibrationFlags)
{
    // The first flag is 1 in both passes and only the second varies, so the control must be hidden
    // for 1 and 0 and shown for 1 and 1.
    for (uint32_t instrument : {0u, 1u}) {
        SCOPED_TRACE(instrument);
        Make(QV_STROBIX);
        TG().QVTG_SetULongParam(uint32_t(m_generator), TGC_CLB_ACTIVE, 1, 0);
        TG().QVTG_SetULongParam(uint32_t(m_generator), TGC_INSTR_CLB_ACTIVE, instrument, 0);
        Open();
        EXPECT_EQ(m_triggers->GetControl(T::IDC_FROM_T0)->isHidden(), instrument == 0);
        // The next pass calls Make again, which replaces the sheet and overwrites m_generator, so
        // this pass has to release its window and generator here.
        m_sheet->DestroyWindow();
        TG().QVTG_DestroyTimingGenerator(uint32_t(m_generator));
        m_generator = 0;
    }
}

TEST_F(TriggerPages, AuxUnitsConvertTheDelayAndLimitsAndClamp)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    r.auxDelay = 2e9; // above the page maximum: clamped once converted
    Open();
    m_sheet->SetActivePage(1);
    const double max = m_aux->Maximum();
    fw::CComboBox units = m_aux->ComboBox(CTGAuxTrigOut::IDC_UNITS);
    int nano = -1;
    // The position in the list is not the unit code, so the entry is searched by its item data.
    for (int i = 0; i < units.GetCount(); ++i)
        if (units.GetItemData(i) == 7) nano = i;
    ASSERT_GE(nano, 0);
    m_aux->SelectControlItem(CTGAuxTrigOut::IDC_UNITS, nano);
    EXPECT_EQ(r.auxDelayUnits, 7);
    EXPECT_DOUBLE_EQ(m_aux->Maximum(), max * 1000);
    // The delay grows by the same factor as the limit, from 2e9 to 2e12, so it is still too large
    // and ends on the new maximum.
    EXPECT_EQ(r.auxDelay, m_aux->Maximum());
}

TEST_F(TriggerPages, AnAuxUnitNotOfferedBecomesTheDefaultAndIsSent)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    r.auxDelayUnits = 6;
    Open();
    m_sheet->SetActivePage(1);
    EXPECT_EQ(r.auxDelayUnits, 7);
    // Starts at 0 so that a read which stores nothing cannot pass for 7.
    uint32_t sent = 0;
    TG().QVTG_GetULongParam(uint32_t(m_generator), TGC_AUX_DELAY_UNITS, &sent, 0);
    EXPECT_EQ(sent, 7u);
}

} // namespace

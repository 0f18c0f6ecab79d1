// The experiment setup sheet's Timing page on the simulated camera: timing mode 26 and
// the edge trigger, the delay box and spin, the TTL line and its spin at the range's
// ends, full speed and safe, and the automation methods.
#include "tests/experiment/setup/SetupPageFixture.h"

#include "experiment/setup/ppExpSetTiming.h"
#include "platform/framework/dialogs/Controls.h"

namespace {

// Drives the Timing page through its controls and its automation methods, and checks the effects
// in the simulated controller's parameters as well as in the controls. SetUp opens the sheet on
// the page; a test then picks list items, clicks, types or steps a spin, and reads the outcome
// back through Read or Delay. Steps within a test build on each other, since page and controller
// keep their values from one step to the next.
class ExpSetupTimingPageTest : public SetupPageFixture<>
{
protected:
    void SetUp() override
    {
        SetupPageFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        c = MakeController();
        ASSERT_NE(c, nullptr);
        page = OpenPage<CppExpSetTiming>();
        // OpenPage sets sheet as a side effect and returns null for either failure; testing sheet
        // first tells a sheet that did not open from a page missing in it.
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(page, nullptr);
    }
    double Delay()
    {
        // Stays -1 if the call writes nothing, a value no test here expects.
        double v = -1;
        c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &v);
        return v;
    }
    void Choose(fw::UINT list, int32_t value)
    {
        fw::CComboBox combo = page->ComboBox(list);
        // Matches the item's data, not its position. A value the list lacks selects nothing and
        // reports nothing, so the caller's next Read has to catch it.
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetItemData(i) == value) page->SelectControlItem(list, i);
    }

    CppExpSetTiming* page = nullptr;
};

TEST_F(ExpSetupTimingPageTest, TimingModeTwentySixTakesEdgeThreeAndLocksTheList)
{
    // Starts from edge 2, so that the 3 read after choosing mode 26 can only come from that
    // choice.
    Choose(CppExpSetTiming::IDC_EDGE, 2);
    ASSERT_EQ(Read(ostrel::EXP_EDGE_TRIGGER), 2);
    Choose(CppExpSetTiming::IDC_TIMING_MODE, 26);
    EXPECT_EQ(Read(ostrel::EXP_TIMING_MODE), 26);
    EXPECT_EQ(Read(ostrel::EXP_EDGE_TRIGGER), 3);
    EXPECT_FALSE(page->GetControl(CppExpSetTiming::IDC_EDGE)->isEnabled());
    Choose(CppExpSetTiming::IDC_TIMING_MODE, 1);
    EXPECT_TRUE(page->GetControl(CppExpSetTiming::IDC_EDGE)->isEnabled());
    EXPECT_EQ(Read(ostrel::EXP_EDGE_TRIGGER), 3) << "unlocking changes no value";
    EXPECT_EQ(sheet->m_nonGated.timingMode, 1) << "kept in the non-gated record";
}

TEST_F(ExpSetupTimingPageTest, TheDelayBoxTakesNumbersInRangeAndSafeEnablesIt)
{
    page->ClickControl(CppExpSetTiming::IDC_FULL_SPEED);
    EXPECT_EQ(Read(ostrel::EXP_SYNC_ASYNC), 0);
    EXPECT_FALSE(page->GetControl(CppExpSetTiming::IDC_DELAY)->isEnabled());
    page->ClickControl(CppExpSetTiming::IDC_SAFE);
    EXPECT_EQ(Read(ostrel::EXP_SYNC_ASYNC), 1);
    EXPECT_TRUE(page->GetControl(CppExpSetTiming::IDC_DELAY)->isEnabled());

    ParamInfo delay{};
    ASSERT_NE(c->GetParamInfo(c, ostrel::EXP_DELAY_TIME, &delay), 0);
    // A value past the range is kept to it; text that is no number is refused and the box
    // shows the stored value again.
    struct Case
    {
        const char* text;
        double stored;
        bool refused;
        const char* shown;
    } cases[] = {{"2.", 2.0, false, "2."},
                 {"2a", 2.0, true, "2"},
                 {"0.5", 0.5, false, "0.5"},
                 {"20000", delay.maximum, false, "20000"},
                 {"", 0.0, false, ""}};
    // The rows depend on their order: "2a" is refused and falls back to the 2 that "2." stored.
    // "2." itself stays as typed, so a user can go on to 2.5, and 20000 stays in the box although
    // the controller gets its maximum.
    for (const Case& k : cases) {
        fw::MessageBoxService::ClearLog();
        page->SetDlgItemText(CppExpSetTiming::IDC_DELAY, QString::fromLatin1(k.text));
        EXPECT_DOUBLE_EQ(Delay(), k.stored) << k.text;
        EXPECT_EQ(Boxes().contains(QStringLiteral("INVALID INPUT !")), k.refused) << k.text;
        EXPECT_EQ(page->GetDlgItemText(CppExpSetTiming::IDC_DELAY), QString::fromLatin1(k.shown)) << k.text;
    }
    // One spin step adds the parameter's increment; a step below the minimum changes nothing.
    page->Stepper(CppExpSetTiming::IDC_DELAY_SPIN)->Step(1);
    EXPECT_NEAR(Delay(), 0.001, 1e-12);
    page->Stepper(CppExpSetTiming::IDC_DELAY_SPIN)->Step(-1);
    page->Stepper(CppExpSetTiming::IDC_DELAY_SPIN)->Step(-1);
    EXPECT_NEAR(Delay(), 0.0, 1e-12);
}

TEST_F(ExpSetupTimingPageTest, TheTtlLineStaysInTheControllersRange)
{
    ParamInfo info{};
    // The limits are read from the controller, so the test holds for whatever range it reports.
    ASSERT_NE(c->GetParamInfo(c, ostrel::EXP_TTL_LINE_TO_WAIT, &info), 0);
    page->SetDlgItemText(CppExpSetTiming::IDC_TTL, QString::number(int(info.maximum)));
    page->Stepper(CppExpSetTiming::IDC_TTL_SPIN)->Step(1);
    EXPECT_EQ(Read(ostrel::EXP_TTL_LINE_TO_WAIT), int32_t(info.maximum)) << "above: the maximum";
    page->SetDlgItemText(CppExpSetTiming::IDC_TTL, QString::number(int(info.minimum)));
    page->Stepper(CppExpSetTiming::IDC_TTL_SPIN)->Step(-1);
    EXPECT_EQ(Read(ostrel::EXP_TTL_LINE_TO_WAIT), int32_t(info.minimum)) << "below: the minimum";
    // A typed number past the range is kept to it; text that is no number is refused.
    fw::MessageBoxService::ClearLog();
    // The controller holds the minimum at this point, so reading the maximum afterwards proves
    // that the typed number was clamped and written, not ignored.
    page->SetDlgItemText(CppExpSetTiming::IDC_TTL, QString::number(int(info.maximum) + 1));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Read(ostrel::EXP_TTL_LINE_TO_WAIT), int32_t(info.maximum));
    page->SetDlgItemText(CppExpSetTiming::IDC_TTL, QStringLiteral("x"));
    // value(0) gives an empty string for an empty list, so a missing box fails the comparison
    // instead of reading out of bounds.
    EXPECT_EQ(Boxes().value(0), QStringLiteral("INVALID INPUT !"));
    EXPECT_EQ(Read(ostrel::EXP_TTL_LINE_TO_WAIT), int32_t(info.maximum));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetTiming::IDC_TTL), QString::number(int(info.maximum)));
}

TEST_F(ExpSetupTimingPageTest, AutomationActsAsTheControls)
{
    com::Variant result;
    ASSERT_EQ(page->Call(QStringLiteral("SetTimingMode"), {com::Variant(int32_t(26))}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_EDGE_TRIGGER), 3);
    ASSERT_EQ(page->Call(QStringLiteral("UseTriggerMode"), {com::Variant::Bool(true)}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_STORE_STROBE), 1);
    ASSERT_EQ(page->Call(QStringLiteral("SelectSafeMode"), {}, &result), com::S_OK);
    ASSERT_EQ(page->Call(QStringLiteral("DelayTimeValue"), {com::Variant(1.25)}, &result), com::S_OK);
    EXPECT_DOUBLE_EQ(Delay(), 1.25);
    ASSERT_EQ(page->Call(QStringLiteral("DelayTimeUnits"), {com::Variant(int32_t(4))}, &result), com::S_OK);
    EXPECT_EQ(page->GetDlgItemText(CppExpSetTiming::IDC_DELAY_UNIT_LABEL), QStringLiteral("Minutes"));
    EXPECT_DOUBLE_EQ(Delay(), 1.25) << "nothing converted";
    ASSERT_EQ(page->Call(QStringLiteral("TTLLineNumber"), {com::Variant(int32_t(2))}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_TTL_LINE_TO_WAIT), 2);
    // The same result variable serves all the calls, so this checks only what TTLLineNumber
    // returned.
    bool ok = false;
    result.ToBool(ok);
    EXPECT_TRUE(ok);
}

} // namespace

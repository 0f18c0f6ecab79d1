// The experiment setup sheet's ADC and clamping-level pages on the simulated camera:
// analog gain in place of the controller's gain, an ADC type change refilling the
// dependent lists, the offset box and spin, the clamping spins, the levels sent by the
// sheet's OK and Acquire but not by Cancel, and the clamping page created alone.
#include "tests/common/RecordingDoc.h"
#include "tests/experiment/setup/SetupPageFixture.h"

#include "experiment/setup/ppExpSetADC.h"
#include "platform/framework/dialogs/Controls.h"

namespace {

class ExpSetupAdcPagesTest : public SetupPageFixture<>
{
protected:
    void SetUp() override
    {
        SetupPageFixture::SetUp();
        if (HasFatalFailure()) return;
        for (fw::UINT id : {32785u, 32780u})
            main->MapCommand(id, [] {});
    }
    template <class Page> Page* Open(int32_t type)
    {
        SetCurrentController(1);
        c = CreateController(type);
        if (!c) return nullptr;
        c->SetupExperiment(c);
        return OpenPage<Page>();
    }
};

TEST_F(ExpSetupAdcPagesTest, AnalogGainTakesThePlaceOfTheControllersGain)
{
    struct Case
    {
        int32_t type;
        bool analog;
    } cases[] = {{17, true}, {10, false}};
    for (const Case& k : cases) {
        CppExpSetADC* page = Open<CppExpSetADC>(k.type);
        ASSERT_NE(page, nullptr) << k.type;
        QWidget* w = page->GetSafeHwnd();
        EXPECT_EQ(page->GetControl(CppExpSetADC::IDC_ANALOG_GAIN)->isVisibleTo(w), k.analog) << k.type;
        EXPECT_EQ(page->GetControl(CppExpSetADC::IDC_GAIN)->isVisibleTo(w), !k.analog) << k.type;
        EXPECT_EQ(page->GetControl(CppExpSetADC::IDC_OFFSET)->isVisibleTo(w), k.analog) << k.type;
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, fw::BN_CLICKED), 0);
        Pump();
    }
}

TEST_F(ExpSetupAdcPagesTest, ListsWriteTheControllerAndATypeChangeRefillsTheOthers)
{
    CppExpSetADC* page = Open<CppExpSetADC>(17);
    ASSERT_NE(page, nullptr);
    com::Variant result;
    ASSERT_EQ(page->Call(QStringLiteral("AnalogGain"), {com::Variant(int32_t(3))}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_ANALOG_GAIN), 3);
    // Changed behind the page; the type change reads it again.
    c->SetAdcRate(c, 4);
    ASSERT_EQ(page->Call(QStringLiteral("ADCType"), {com::Variant(int32_t(2))}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_ADC_TYPE), 2);
    fw::CComboBox rate = page->ComboBox(CppExpSetADC::IDC_RATE);
    EXPECT_EQ(rate.GetItemData(rate.GetCurSel()), 4);

    // The offset: a number goes to the controller, a non-number is refused; the spin stops at the range.
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("-20"));
    EXPECT_EQ(Read(ostrel::EXP_ADC_OFFSET), -20);
    fw::MessageBoxService::ClearLog();
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("1x"));
    EXPECT_EQ(Boxes().value(0), QStringLiteral("INVALID INPUT !"));
    EXPECT_EQ(Read(ostrel::EXP_ADC_OFFSET), -20) << "nothing sent";
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("999"));
    page->Stepper(CppExpSetADC::IDC_OFFSET_SPIN)->Step(1);
    page->Stepper(CppExpSetADC::IDC_OFFSET_SPIN)->Step(1);
    EXPECT_EQ(Read(ostrel::EXP_ADC_OFFSET), 1000);
    EXPECT_EQ(page->GetDlgItemInt(CppExpSetADC::IDC_OFFSET), 1000);
    // A typed number past the range is kept to it, not left at the last prefix the controller took.
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("5"));
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("5000"));
    EXPECT_EQ(Read(ostrel::EXP_ADC_OFFSET), 1000);
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("-5000"));
    EXPECT_EQ(Read(ostrel::EXP_ADC_OFFSET), -1000);
    // Text that is no number leaves the box showing the stored value.
    page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QStringLiteral("x"));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetADC::IDC_OFFSET), QStringLiteral("-1000"));
}

TEST_F(ExpSetupAdcPagesTest, ClampingLevelsGoOutWithOkAndAcquireButNotWithCancel)
{
    struct Case
    {
        fw::UINT button;
        bool sent;
    } cases[] = {{fw::IDCANCEL, false}, {fw::IDOK, true}, {CpsExpSet::IDC_ACQUIRE, true}};
    for (const Case& k : cases) {
        CADLevel* page = Open<CADLevel>(11);
        ASSERT_NE(page, nullptr);
        c->SetParam(c, ostrel::EXP_WHITE_CLAMP, 700000);
        page->Stepper(CADLevel::IDC_WHITE_SPIN)->SetPos32(2);
        page->Stepper(CADLevel::IDC_WHITE_SPIN)->Step(1);
        EXPECT_EQ(page->GetDlgItemText(CADLevel::IDC_WHITE), QStringLiteral("3000"));
        EXPECT_EQ(Read(ostrel::EXP_WHITE_CLAMP), 700000) << "nothing sent while the sheet is open";
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(k.button), fw::BN_CLICKED), 0);
        Pump();
        EXPECT_EQ(Read(ostrel::EXP_WHITE_CLAMP), k.sent ? 3000 : 700000) << k.button;
    }
}

TEST_F(ExpSetupAdcPagesTest, ALevelOutsideTheRangeIsRefusedAtDownload)
{
    CADLevel* page = Open<CADLevel>(11);
    ASSERT_NE(page, nullptr);
    c->SetParam(c, ostrel::EXP_BLACK_CLAMP, 1000);
    page->SetDlgItemText(CADLevel::IDC_BLACK, QStringLiteral("5000000"));
    fw::MessageBoxService::ClearLog();
    sheet->Download();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("INVALID INPUT !")));
    EXPECT_EQ(Read(ostrel::EXP_BLACK_CLAMP), 1000);
}

TEST_F(ExpSetupAdcPagesTest, TheClampingPageAloneSendsEachLevelAsItIsSet)
{
    SetCurrentController(1);
    c = CreateController(11);
    ASSERT_NE(c, nullptr);
    com::ComPtr<CADLevel> page(new CADLevel);
    page->SetStandalone(true);
    com::Variant result;
    ASSERT_EQ(page->Call(QStringLiteral("WhiteClampingLevel"), {com::Variant(2.5)}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_WHITE_CLAMP), 2500);
    ASSERT_EQ(page->Call(QStringLiteral("BlackClampingLevel"), {com::Variant(0.75)}, &result), com::S_OK);
    EXPECT_EQ(Read(ostrel::EXP_BLACK_CLAMP), 750);
}

} // namespace

namespace {

// The page's recorded lines: a list records the value chosen, commented with its text; the
// offset, a number field, the number typed, commented with its label, in one line however
// many times it changes.
TEST_F(ExpSetupAdcPagesTest, ChoicesAndTypedNumbersRecordOneLineEach)
{
    test_support::Recording recording;
    ASSERT_TRUE(recording.started);
    CppExpSetADC* page = Open<CppExpSetADC>(17);
    ASSERT_NE(page, nullptr);
    fw::CComboBox rates = page->ComboBox(CppExpSetADC::IDC_RATE);
    ASSERT_GE(rates.GetCount(), 2);
    page->SelectControlItem(CppExpSetADC::IDC_RATE, 1);
    const int rate = int(rates.GetItemData(1));
    for (const char* typed : {"4", "12"})
        page->SetDlgItemText(CppExpSetADC::IDC_OFFSET, QString::fromLatin1(typed));
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
    Pump();
    const QStringList rateLines = recording.CallsOf(QStringLiteral("ADCRate"));
    ASSERT_EQ(rateLines.size(), 1) << recording.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rateLines[0].contains(QStringLiteral(".ADCRate %1 ' ").arg(rate)))
        << rateLines[0].toStdString();
    EXPECT_EQ(recording.CallsOf(QStringLiteral("ADCOffset")).size(), 1)
        << recording.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(recording.CallsOf(QStringLiteral("ADCOffset"))
                    .value(0)
                    .endsWith(QStringLiteral(".ADCOffset 12 ' ADC Offset")))
        << recording.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace

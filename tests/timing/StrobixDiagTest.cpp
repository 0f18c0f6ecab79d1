// The Strobix's diagnostics and temperature dialogs over the simulated library.
#include "TimingTestSupport.h"

#include "hardware/CommandEnable.h"
#include "timing/ActivePulser.h"
#include "timing/StrobixDiagDlg.h"

#include <QRegularExpression>
#include <QStringList>

using namespace timing;

namespace {

// The dialogs find their generator here through the provider. A test that leaves it empty sees how
// they behave with no pulser.
ActivePulserRecord g_active;

class StrobixDiagnostics : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        SetActivePulserRecordProvider([] { return &g_active; });
        // The temperature is set through an export of the simulated library that is looked up by
        // name, since it is no part of the TG() table.
        setTemperature = reinterpret_cast<void (*)(uint32_t, double)>(
            win32::GetProcAddress(m_module, "QvtgSim_SetTemperature"));
    }
    void TearDown() override
    {
        // Open dialogs are closed first, while their generator and the provider still exist.
        // Current gives null when a test has already closed its dialog, so this also works after a
        // test that ends normally.
        if (CStrobixDiagDlg* d = CStrobixDiagDlg::Current()) d->DestroyWindow();
        if (CStrobixTempDlg* t = CStrobixTempDlg::Current()) t->DestroyWindow();
        if (g_active.generator) TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
    // Not part of SetUp, because the temperature test first needs a state without a generator.
    void MakeStrobix()
    {
        g_active.generator = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
        TG().QVTG_Process(uint32_t(g_active.generator), TGP_CREATE_PORT);
    }
    // Reduces the library's log to the names of its Set calls in order, dropping the arguments and
    // other calls: a line "SetULong 1 201 1" becomes "SetULong".
    QStringList Sets() const
    {
        QStringList out;
        for (const QString& line : Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("Set"))) out << line.section(QLatin1Char(' '), 0, 0);
        return out;
    }
    void (*setTemperature)(uint32_t, double) = nullptr;
};

TEST_F(StrobixDiagnostics, EachDialogExistsOnceAndHoldsItsCommandWhileOpen)
{
    MakeStrobix();
    struct Case
    {
        fw::UINT command;
        std::function<fw::CDialog*()> open;
        std::function<fw::CDialog*()> current;
    };
    // Both dialogs are put behind the same two functions so that one loop can hold them to the
    // same rules.
    const Case cases[] = {
        {CStrobixDiagDlg::kCommand, [] { return CStrobixDiagDlg::Open(); }, [] { return CStrobixDiagDlg::Current(); }},
        {CStrobixTempDlg::kCommand, [] { return CStrobixTempDlg::Open(); }, [] { return CStrobixTempDlg::Current(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Enabled beforehand, so that the disabled state seen next can only come from opening the
        // dialog.
        SetCommandEnable(c.command, TRUE);
        fw::CDialog* first = c.open();
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(IsCommandEnabled(c.command));
        EXPECT_EQ(c.open(), nullptr) << "a second request does nothing";
        // Closing must both clear the current instance and give the command back, otherwise the
        // dialog could not be opened a second time.
        first->ClickControl(fw::IDCANCEL);
        EXPECT_EQ(c.current(), nullptr);
        EXPECT_TRUE(IsCommandEnabled(c.command));
    }
}

TEST_F(StrobixDiagnostics, SetSendsWholeNumbersAsLongsOtherNumbersAsDoublesAndRefusesTheRest)
{
    MakeStrobix();
    CStrobixDiagDlg* d = CStrobixDiagDlg::Open();
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* id;
        const char* text;
        QStringList calls;
        const char* status;
    };
    // The text decides the first attempt: "12" goes as a long, while "12.5" and "1e3" go straight
    // to a double although 1e3 is 1000. Parameter 1605 refuses the long, so "12" there takes two
    // calls. An empty list of calls means that the input was turned down before the library was
    // asked.
    const Case cases[] = {
        {"1614", "12", {"SetULong"}, "Parameter SET as Long"},
        {"1605", "12.5", {"SetDouble"}, "Parameter SET as Double"},
        {"1605", "1e3", {"SetDouble"}, "Parameter SET as Double"},
        {"1605", "12", {"SetULong", "SetDouble"}, "Parameter SET as Double"}, // a double parameter
        {"1614", "12abc", {}, "Invalid Parameter Value"},
        {"", "12", {}, "No Parameter ID Entered"},
        {"1614", "", {}, "No Parameter Value Entered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.text);
        d->SetDlgItemText(CStrobixDiagDlg::IDC_ID, QString::fromLatin1(c.id));
        d->SetDlgItemText(CStrobixDiagDlg::IDC_VALUE, QString::fromLatin1(c.text));
        // Cleared after the fields are filled, so the log holds just what the click causes.
        clearLog();
        d->ClickControl(CStrobixDiagDlg::IDC_SET);
        EXPECT_EQ(Sets(), c.calls);
        EXPECT_EQ(d->GetDlgItemText(CStrobixDiagDlg::IDC_STATUS), QString::fromLatin1(c.status));
    }
    // GET retries a parameter the library refuses as a whole number as a double.
    d->SetDlgItemText(CStrobixDiagDlg::IDC_ID, QStringLiteral("1605"));
    d->ClickControl(CStrobixDiagDlg::IDC_GET);
    EXPECT_EQ(d->GetDlgItemText(CStrobixDiagDlg::IDC_STATUS), QStringLiteral("Double Parameter Returned"));
    // The 12 comes from the fourth case above, the last one that reached parameter 1605; it is
    // shown with six decimals.
    EXPECT_EQ(d->GetDlgItemText(CStrobixDiagDlg::IDC_VALUE), QStringLiteral("12.000000"));
    d->SetDlgItemText(CStrobixDiagDlg::IDC_ID, QStringLiteral("99999"));
    // An id that is refused as a long and as a double ends in the error text.
    d->ClickControl(CStrobixDiagDlg::IDC_GET);
    EXPECT_EQ(d->GetDlgItemText(CStrobixDiagDlg::IDC_STATUS), QStringLiteral("Invalid Parameter ID"));
}

TEST_F(StrobixDiagnostics, CalibrationSwitchGoesToTheGeneratorAtOnce)
{
    MakeStrobix();
    CStrobixDiagDlg* d = CStrobixDiagDlg::Open();
    ASSERT_NE(d, nullptr);
    clearLog();
    d->ClickControl(CStrobixDiagDlg::IDC_USE_CALIBRATION);
    EXPECT_EQ(g_active.useNvramCalibration, 1);
    // The digits before 201 are the generator handle, which the test leaves open; 201 is the
    // parameter and 1 the new switch state. No SET or OK is needed for it to be sent.
    EXPECT_TRUE(Log().contains(QRegularExpression("SetULong \\d+ 201 1")));
}

TEST_F(StrobixDiagnostics, TemperatureShowsOneDecimalWithItsSignAndNothingWithoutAGenerator)
{
    // The log stays empty until the check below, which shows that neither opening nor READ calls
    // the library when there is no generator.
    clearLog();
    CStrobixTempDlg* none = CStrobixTempDlg::Open();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetDlgItemText(CStrobixTempDlg::IDC_VALUE), QStringLiteral("XXXXX"));
    none->ClickControl(CStrobixTempDlg::IDC_READ);
    EXPECT_EQ(none->GetDlgItemText(CStrobixTempDlg::IDC_VALUE), QStringLiteral("XXXXX"));
    EXPECT_TRUE(Log().isEmpty());
    // Closed here because Open returns null while an instance exists, and the next part needs a
    // fresh one.
    none->ClickControl(fw::IDCANCEL);

    MakeStrobix();
    CStrobixTempDlg* t = CStrobixTempDlg::Open();
    ASSERT_NE(t, nullptr);
    // 23.456 rounds to +23.5 with an explicit plus sign, and -5.04 to -5.0, which keeps its zero
    // decimal.
    for (auto [celsius, shown] : {std::pair{23.456, "+23.5"}, std::pair{-5.04, "-5.0"}}) {
        setTemperature(uint32_t(g_active.generator), celsius);
        // The timer handler is called directly, so the test does not wait for a real tick.
        t->OnTimer(CStrobixTempDlg::kTimer);
        EXPECT_EQ(t->GetDlgItemText(CStrobixTempDlg::IDC_VALUE), QString::fromLatin1(shown));
    }
}

} // namespace

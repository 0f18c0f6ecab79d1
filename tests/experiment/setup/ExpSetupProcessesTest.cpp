// The thresholding set-up dialog, the Processes page that runs it, the readout-time
// text and the blemish removal pattern dialog.
#include "tests/experiment/setup/SetupPageFixture.h"

#include "documents/ASCIIOutputSetup.h"
#include "experiment/setup/ReadoutTimeDlg.h"
#include "experiment/setup/dlgThreshSetup.h"
#include "experiment/setup/ppExpSetProcess.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// The shown dialog of that class, or null.
template <class D> D* Shown()
{
    // A widget with no window object gives null, which dynamic_cast passes on as null, so it is
    // skipped like a dialog of another class. The first visible match wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* d = dynamic_cast<D*>(fw::CWnd::FromHandlePermanent(w))) return d;
    return nullptr;
}

class ExpSetupProcessesTest : public SetupPageFixture<>
{
protected:
    void SetUp() override
    {
        SetupPageFixture::SetUp();
        if (HasFatalFailure()) return;
        c = MakeController();
        ASSERT_NE(c, nullptr);
    }
    // This name hides the base class's template, so the call has to be qualified to reach it.
    CppExpSetProcess* OpenPage() { return SetupPageFixture::OpenPage<CppExpSetProcess>(); }
    double Double(int32_t id)
    {
        // Starting at -1 keeps a read that writes nothing from passing as a limit of 0.
        double v = -1;
        settings->GetDoubleParam(id, &v);
        return v;
    }
    static void LeaveEdit(fw::CDialog& d, fw::UINT edit, const QString& text)
    {
        d.SetDlgItemText(edit, text);
        d.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(edit), fw::EN_KILLFOCUS),
                      reinterpret_cast<fw::LPARAM>(d.GetControl(edit)));
    }
};

TEST_F(ExpSetupProcessesTest, ALimitPastTheOtherShowsTheOtherAndKeepsItsOldValue)
{
    settings->SetParam(EXP_USEMINTHRESHOLDING, 1);
    settings->SetParam(EXP_USEMAXTHRESHOLDING, 1);
    settings->SetDoubleParam(EXP_MINTHRESHOLDVALUE, 10);
    settings->SetDoubleParam(EXP_MAXTHRESHOLDVALUE, 50);
    // A program's modeless dialog deletes itself when its window goes.
    auto* made = new CdlgThreshSetup(main);
    ASSERT_TRUE(made->Create(main, false));
    CdlgThreshSetup& dialog = *made;
    // The rows build on each other, so their order matters. With limits 10 and 50, a minimum of
    // 100 shows 50 but leaves 10 stored; 20 is then accepted. A maximum of 5 shows 20 and leaves
    // 50 stored, and 80 is accepted, which ends at 20 and 80.
    struct Case
    {
        fw::UINT edit;
        const char* typed;
        const char* shown;
        double min, max;
    } cases[] = {{CdlgThreshSetup::IDC_MIN, "100", "50", 10, 50},
                 {CdlgThreshSetup::IDC_MIN, "20", "20", 20, 50},
                 {CdlgThreshSetup::IDC_MAX, "5", "20", 20, 50},
                 {CdlgThreshSetup::IDC_MAX, "80", "80", 20, 80}};
    for (const Case& k : cases) {
        LeaveEdit(dialog, k.edit, QString::fromLatin1(k.typed));
        EXPECT_EQ(dialog.GetDlgItemText(k.edit), QString::fromLatin1(k.shown)) << k.typed;
        EXPECT_DOUBLE_EQ(Double(EXP_MINTHRESHOLDVALUE), k.min) << k.typed;
        EXPECT_DOUBLE_EQ(Double(EXP_MAXTHRESHOLDVALUE), k.max) << k.typed;
    }
    // Unticking a limit greys its edit and writes the flag at once.
    dialog.ClickControl(CdlgThreshSetup::IDC_USE_MAX);
    EXPECT_EQ(Param(EXP_USEMAXTHRESHOLDING), 0);
    EXPECT_FALSE(dialog.GetControl(CdlgThreshSetup::IDC_MAX)->isEnabled());
    // This comes last: the dialog deletes itself here, so the reference is dead afterwards and the
    // test must not delete it.
    dialog.DestroyWindow();
}

TEST_F(ExpSetupProcessesTest, ThePageRunsTheThresholdDialogAndSwitchesTheProcesses)
{
    CppExpSetProcess* page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsDlgButtonChecked(CppExpSetProcess::IDC_THRESHOLDING));
    EXPECT_FALSE(page->GetControl(CppExpSetProcess::IDC_PHOTON_SETUP)->isEnabled())
        << "the test host offers no photon-estimation set-up";

    page->ClickControl(CppExpSetProcess::IDC_THRESHOLDING);
    EXPECT_EQ(Param(EXP_USEMINTHRESHOLDING), 0) << "ticking switches nothing on";
    QString caption;
    // The timer is armed before the click because the click runs the dialog and returns once it is
    // closed. The callback fires inside the dialog's own event loop, which also keeps the captured
    // locals alive. A failed assertion in it leaves the callback, not the test.
    QTimer::singleShot(0, [&] {
        auto* d = Shown<CdlgThreshSetup>();
        ASSERT_NE(d, nullptr);
        caption = d->GetSafeHwnd()->windowTitle();
        // The limit is ticked before its value is typed, since the edit of an unticked limit is
        // greyed.
        d->ClickControl(CdlgThreshSetup::IDC_USE_MIN);
        LeaveEdit(*d, CdlgThreshSetup::IDC_MIN, QStringLiteral("123"));
        d->ClickControl(fw::IDOK);
    });
    page->ClickControl(CppExpSetProcess::IDC_THRESHOLD_SETUP);
    EXPECT_EQ(caption, QStringLiteral("Thresholding Setup"));
    EXPECT_EQ(Param(EXP_USEMINTHRESHOLDING), 1);
    EXPECT_DOUBLE_EQ(Double(EXP_MINTHRESHOLDVALUE), 123.0);
    // The page's box follows the limits the dialog stored: with the minimum in use it is ticked
    // again.
    EXPECT_TRUE(page->IsDlgButtonChecked(CppExpSetProcess::IDC_THRESHOLDING));

    page->ClickControl(CppExpSetProcess::IDC_THRESHOLDING);
    EXPECT_EQ(Param(EXP_USEMINTHRESHOLDING), 0) << "clearing switches both limits off";
    EXPECT_EQ(Param(EXP_USEMAXTHRESHOLDING), 0);

    page->ClickControl(CppExpSetProcess::IDC_ASCII);
    EXPECT_EQ(Param(EXP_ASCIIOUTPUTFILE), 1);
    bool asciiShown = false;
    QTimer::singleShot(0, [&] {
        auto* d = Shown<ASCIIOutputSetup>();
        asciiShown = d != nullptr;
        // Cancelling ends the dialog so that the click below can return; the result is kept in a
        // flag and checked outside the callback.
        if (d) d->ClickControl(fw::IDCANCEL);
    });
    page->ClickControl(CppExpSetProcess::IDC_ASCII_SETUP);
    EXPECT_TRUE(asciiShown);

    com::Variant result;
    // The script can enable photon estimation although its set-up button is disabled on this host.
    // For the two calls after it the test checks the return code alone.
    ASSERT_EQ(page->Call(QStringLiteral("OnlinePhotonEstimation"), {com::Variant::Bool(true)}, &result), com::S_OK);
    EXPECT_EQ(Param(EXP_PHOTON_ESTIMATION_ENABLE), 1);
    ASSERT_EQ(page->Call(QStringLiteral("OnlineAbsorbance"), {com::Variant::Bool(true)}, &result), com::S_OK);
    ASSERT_EQ(page->Call(QStringLiteral("NumRepeatsExperiment"), {com::Variant(int32_t(3))}, &result), com::S_OK);
}

TEST_F(ExpSetupProcessesTest, TheReadoutTimeIsShownInMillisecondsOrUnavailable)
{
    const QString text = CReadoutTimeDlg::ReadoutTimeText();
    double ms = 0;
    c->GetDoubleParam(c, ostrel::EXP_READOUT_TIME, &ms);
    ASSERT_GT(ms, 0.0) << "the simulated controller reports a readout time";
    // The number is compared with two decimals and the space after it, so 12.5 would have to
    // appear as 12.50; the wording that follows is left open.
    EXPECT_TRUE(text.startsWith(QString::number(ms, 'f', 2) + QLatin1Char(' '))) << text.toStdString();
    EXPECT_NE(text, QStringLiteral("Unavailable"));
    // The text is asked for without naming a controller, so selecting an empty slot is enough to
    // make it unavailable.
    SetCurrentController(2); // none there
    EXPECT_EQ(CReadoutTimeDlg::ReadoutTimeText(), QStringLiteral("Unavailable"));
}

} // namespace

// The thresholding set-up dialog, the Processes page that runs it, the readout-time
// text and the blemish removal pattern dialog.
#include "tests/experiment/ExpTestSupport.h"
#include "tests/experiment/FakeDocument.h"

#include "documents/ASCIIOutputSetup.h"
#include "experiment/DocumentServices.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/ReadoutTimeDlg.h"
#include "experiment/setup/dlgThreshSetup.h"
#include "experiment/setup/ppExpSetProcess.h"
#include "experiment/setup/psExpSet.h"
#include "platform/framework/FrameWnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace {

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The shown dialog of that class, or null.
template <class D> D* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* d = dynamic_cast<D*>(fw::CWnd::FromHandlePermanent(w))) return d;
    return nullptr;
}

class Host : public IExpSetupHost
{
public:
    fw::CWnd* MainWindow() override { return main; }
    void EnableMainWindow(bool) override {}
    bool IsHidden() override { return false; }
    bool IsZenluxMode() override { return false; }
    bool ReadActivePulserRecord(NonGatedExposure*) override { return false; }
    std::vector<fw::CFileDialog::Filter> DataFileFilters(QString*, int*) override { return {}; }
    fw::CWnd* main = nullptr;
};

class ExpSetupProcessesTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        SetDocumentServices(&documents);
        main = new fw::CFrameWnd;
        ASSERT_TRUE(main->LoadFrame(0));
        host.main = main;
        SetExpSetupHost(&host);
        c = MakeController();
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override
    {
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        Pump();
        SetExpSetupHost(nullptr);
        main->DestroyWindow();
        Pump();
        SetDocumentServices(nullptr);
        SimulatedController::TearDown();
    }
    CppExpSetProcess* OpenPage()
    {
        sheet = CpsExpSet::Open(nullptr);
        Pump();
        if (!sheet) return nullptr;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CppExpSetProcess*>(sheet->GetPage(i))) {
                sheet->SetActivePage(i);
                Pump();
                return page;
            }
        return nullptr;
    }
    int32_t Param(int32_t id)
    {
        int32_t v = -1;
        settings->GetParam(id, &v);
        return v;
    }
    double Double(int32_t id)
    {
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

    FakeDocumentServices documents;
    Host host;
    fw::CFrameWnd* main = nullptr;
    ControllerFunctionTable* c = nullptr;
    CpsExpSet* sheet = nullptr;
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
    dialog.DestroyWindow();
}

TEST_F(ExpSetupProcessesTest, ThePageRunsTheThresholdDialogAndSwitchesTheProcesses)
{
    CppExpSetProcess* page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsDlgButtonChecked(CppExpSetProcess::IDC_THRESHOLDING));
    EXPECT_FALSE(page->GetControl(CppExpSetProcess::IDC_PHOTON_SETUP)->isEnabled())
        << "the photon-estimation set-up is not in the program";

    page->ClickControl(CppExpSetProcess::IDC_THRESHOLDING);
    EXPECT_EQ(Param(EXP_USEMINTHRESHOLDING), 0) << "ticking switches nothing on";
    QString caption;
    QTimer::singleShot(0, [&] {
        auto* d = Shown<CdlgThreshSetup>();
        ASSERT_NE(d, nullptr);
        caption = d->GetSafeHwnd()->windowTitle();
        d->ClickControl(CdlgThreshSetup::IDC_USE_MIN);
        LeaveEdit(*d, CdlgThreshSetup::IDC_MIN, QStringLiteral("123"));
        d->ClickControl(fw::IDOK);
    });
    page->ClickControl(CppExpSetProcess::IDC_THRESHOLD_SETUP);
    EXPECT_EQ(caption, QStringLiteral("Thresholding Setup"));
    EXPECT_EQ(Param(EXP_USEMINTHRESHOLDING), 1);
    EXPECT_DOUBLE_EQ(Double(EXP_MINTHRESHOLDVALUE), 123.0);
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
        if (d) d->ClickControl(fw::IDCANCEL);
    });
    page->ClickControl(CppExpSetProcess::IDC_ASCII_SETUP);
    EXPECT_TRUE(asciiShown);

    com::Variant result;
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
    EXPECT_TRUE(text.startsWith(QString::number(ms, 'f', 2) + QLatin1Char(' '))) << text.toStdString();
    EXPECT_NE(text, QStringLiteral("Unavailable"));
    SetCurrentController(2); // none there
    EXPECT_EQ(CReadoutTimeDlg::ReadoutTimeText(), QStringLiteral("Unavailable"));
}

} // namespace

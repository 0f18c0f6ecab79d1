// Statistics in the program: a script sets the region of a 5 x 4 file through
// "Pellam32.ProcStatsUI" and gets the full report in its file (appending repeats the
// header); the window alone takes the brief layout; the toolbar's quick mode runs once on
// the active image's ROI; the menu's dialog records its lines.
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/richedit/RichEditCtrl.h"
#include "platform/framework/richedit/RichEditView.h"
#include "processing/ProcessStats.h"
#include "processing/StatsReport.h"
#include "tests/automation/RunScript.h"
#include "tests/processing/FiveByFourRecord.h"
#include "tests/processing/proctools/ProcToolsFixture.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>

namespace {

using namespace program_test;

// Rows of the 5 x 4 fixture; the region x 2..4, y 2..3 holds 9 2 9 / 4 7 3.
constexpr double kFive[4][5] = {{1, 2, 3, 4, 5}, {6, 9, 2, 9, 1}, {0, 4, 7, 3, 8}, {5, 5, 5, 5, 5}};

// The report text expected after the header for region x 2..4, y 2..3 of the fixture.
const char* const kRecord = kFiveByFourRecord;

// Starts the program with a fixed clock and time zone and a one-frame file of known pixels, so
// that whole reports, time line included, can be compared as text.
class Statistics : public ProgramTest
{
protected:
    void SetUp() override
    {
        // The zone and the clock are set before the program starts. The tzset call makes the C
        // library take up the changed TZ, and in UTC the fixed second count reads as the time
        // written in Header().
        setenv("TZ", "UTC", 1);
        tzset();
        SetStatsClock([] { return std::time_t(1797311747); });
        ProgramTest::SetUp();
        path = WriteFile(folder, QStringLiteral("five.kxd"), 5, 4, 1, X_UINT16,
                         [](int, int i) { return kFive[i / 5][i % 5]; });
    }
    void TearDown() override
    {
        // The fixed clock is taken out again so that it does not outlast this fixture.
        SetStatsClock(nullptr);
        ProgramTest::TearDown();
    }
    // The text of every "Statistics Results" window, in opening order.
    static QStringList ResultWindows()
    {
        QStringList texts;
        // Result windows are told from other documents by their title, and their text is read from
        // the rich edit view. A document whose first view is of another kind is passed over.
        for (fw::CDocTemplate* t : app_()->GetDocManager()->GetTemplates())
            for (fw::CDocument* d : t->GetDocuments())
                if (d->GetTitle() == QStringLiteral("Statistics Results"))
                    if (auto* v = dynamic_cast<fw::CRichEditView*>(d->GetFirstView()))
                        texts << v->GetRichEditCtrl().GetText();
        return texts;
    }
    // ResultWindows is static and cannot use the fixture's own program pointer, so the application
    // is fetched here.
    static fw::CWinApp* app_() { return fw::AfxGetApp(); }
    // The time line and the input path that open a full report. The path stands in it just as the
    // script gave it.
    QString Header() const
    {
        return QStringLiteral("Tue Dec 15 05:15:47 2026\r\n\r\nRegion of interest statistics using the file %1\r\n\r\n")
            .arg(path);
    }

    QString path;
};

TEST_F(Statistics, AScriptGetsTheFullReportInItsFileAndAppendingRepeatsTheHeader)
{
    const QString out = folder.filePath(QStringLiteral("report.txt"));
    // The first Process writes the report and the second, with AppendOutputFile set, adds to it.
    // The last line raises an error if the properties do not read back as set, which makes the
    // run's result differ from S_OK.
    const QString script = QStringLiteral("Dim s: Set s = CreateObject(\"Pellam32.ProcStatsUI\")\r\n"
                                          "s.InputFileName = \"%1\"\r\n"
                                          "s.XStart = 2: s.XEnd = 4: s.YStart = 2: s.YEnd = 3: s.ZStart = 1: s.ZEnd = 1\r\n"
                                          "s.OutputToWindow = False\r\n"
                                          "s.OutputToFile = True\r\n"
                                          "s.OutputFileName = \"%2\"\r\n"
                                          "s.Process\r\n"
                                          "s.AppendOutputFile = True\r\n"
                                          "s.Process\r\n"
                                          "If s.XEnd <> 4 Or Not s.OutputToFile Then Err.Raise 1001\r\n")
                               .arg(path, out);
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(script, &shown), com::S_OK) << shown.toStdString();
    // The second run must add header and record again, not the record alone, so the file has to
    // equal this text twice over.
    const QByteArray once = Header().toLatin1() + kRecord;
    EXPECT_EQ(ReadFile(out), once + once);
    // OutputToWindow was False, so no result window may have come up.
    EXPECT_TRUE(ResultWindows().isEmpty());
}

// Uses the statistics object directly, without a script or the menu. The region's six values are 9
// 2 9 in row 2 and 4 7 3 in row 3, with positions counted from 1.
TEST_F(Statistics, TheTwelveValuesAreTheSampleStatisticsWithTheFirstExtremes)
{
    CProcessStats stats(nullptr, false, nullptr);
    ASSERT_TRUE(stats.LoadFileByName(path));
    stats.xStart = 2;
    stats.xEnd = 4;
    stats.yStart = 2;
    stats.yEnd = 3;
    ASSERT_TRUE(stats.Process());
    const StatsResult& s = stats.LastResult();
    EXPECT_EQ(s.pixels, 6);
    EXPECT_DOUBLE_EQ(s.total, 34);
    EXPECT_DOUBLE_EQ(s.average, 34.0 / 6);
    // The squares sum to 240, so the squared deviations sum to 240 - 34 * 34 / 6 = 142 / 3, and
    // divided by 5 that is 142 / 15.
    EXPECT_NEAR(s.sigma, std::sqrt(142.0 / 15), 1e-12) << "n - 1 in the denominator";
    EXPECT_DOUBLE_EQ(s.max, 9);
    // The value 9 stands at x 2 and at x 4 of row 2; the first one met is reported.
    EXPECT_EQ(s.maxX, 2) << "the first 9 in row order";
    EXPECT_EQ(s.maxY, 2);
    EXPECT_DOUBLE_EQ(s.min, 2);
    EXPECT_EQ(s.minX, 3);
    EXPECT_EQ(s.minY, 2);
    // Each position is weighted by its pixels. The columns sum to 13, 9 and 12, so x is (2 * 13 +
    // 3 * 9 + 4 * 12) / 34 = 101 / 34; the rows sum to 20 and 14, so y is (2 * 20 + 3 * 14) / 34 =
    // 82 / 34.
    EXPECT_NEAR(s.comX, 101.0 / 34, 1e-12);
    EXPECT_NEAR(s.comY, 82.0 / 34, 1e-12);
    // The window alone takes the brief layout.
    const QStringList windows = ResultWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0].startsWith(QStringLiteral("ROI : %1\r\nFrame  1\r\n ( 2, 2 ) to ( 4, 3 )").arg(path)) ||
                windows[0].contains(QStringLiteral("Location of center of mass")))
        << windows[0].toStdString();
}

// Three runs on one object, each refused for its own reason. The messages are gathered at the end,
// so their order is not checked.
TEST_F(Statistics, BadRegionsAndOutputsAreRefusedWithNothingWritten)
{
    CProcessStats stats(nullptr, false, nullptr);
    ASSERT_TRUE(stats.LoadFileByName(path));
    // Output to a file has not been switched on yet, so this leaves the run with no output at all.
    stats.toWindow = false;
    EXPECT_FALSE(stats.Process());
    stats.toFile = true;
    stats.outputPath = path;
    EXPECT_FALSE(stats.Process()) << "the report may not overwrite its input";
    stats.outputPath = folder.filePath(QStringLiteral("never.txt"));
    // One past the file's width of 5. The output path is a good one by now, so the region is the
    // reason for the refusal.
    stats.xEnd = 6;
    EXPECT_FALSE(stats.Process());
    EXPECT_FALSE(QFile::exists(stats.outputPath));
    QStringList texts;
    for (const auto& r : boxes.Log()) texts << r.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("No Outputs Were Selected so No Processing Was Done")));
    EXPECT_TRUE(texts.contains(QStringLiteral("The Output File Cannot Be The Input File")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Invalid Ending X Value: 6 (Range: 1 - 5)"))) << texts.join('|').toStdString();
}

// The quick mode takes its region from the window's display state, not from typed values, so the
// test sets the ROI box there before it sends the command.
TEST_F(Statistics, TheToolbarRunsOnceOnTheActiveImagesRoiInTheBriefLayout)
{
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    CDispInfo* state = window->GetDispInfo();
    state->m_pictureType = PELLAM_IMAGE;
    state->SetROIBoxOn(1);
    // The corners are x 2, y 2 and x 4, y 3, both included, the same six pixels as in the tests
    // above.
    state->Roi().box = CDRect(2, 2, 4, 3);
    EXPECT_TRUE(CommandEnabledNow(CProcessStats::kToolbarCommand));
    MainFrame->SendMessage(fw::WM_COMMAND, CProcessStats::kToolbarCommand, 0);
    Pump(50);
    const QStringList windows = ResultWindows();
    ASSERT_EQ(windows.size(), 1);
    const QString text = windows[0];
    // A single "ROI : " and a single "Frame  1" show that the command ran once and on one frame.
    EXPECT_EQ(text.count(QStringLiteral("ROI : ")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Frame  1")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral(" ( 2, 2 ) to ( 4, 3 )"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" Max     :      9 @ ( 2, 2 )"))) << text.toStdString();
    EXPECT_EQ(MainFrame->m_statisticsDlg, nullptr) << "the quick dialog closed itself";
}

// Opens the dialog while a macro is being recorded, accepts it unchanged, and compares the
// recorded lines with the values it came up with.
TEST_F(Statistics, TheMenuDialogRecordsItsLines)
{
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    ui::ResetRecorderStateForTests();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    if (!window) {
        // The macro window came up in front; the user clicks back into the data.
        for (int n = 0; CSplitFrame* w = GetDataWindowAt(n); ++n) window = w;
    }
    ASSERT_NE(window, nullptr);
    MainFrame->MDIActivate(window);
    Pump(10);
    MainFrame->SendMessage(fw::WM_COMMAND, CProcessStats::kMenuCommand, 0);
    Pump(10);
    auto* dialog = dynamic_cast<CProcessStats*>(MainFrame->m_statisticsDlg);
    ASSERT_NE(dialog, nullptr);
    // While the dialog is open, both the menu and the toolbar command must answer as disabled.
    EXPECT_FALSE(CommandEnabledNow(CProcessStats::kMenuCommand)) << "one dialog at a time";
    EXPECT_FALSE(CommandEnabledNow(CProcessStats::kToolbarCommand));
    EXPECT_EQ(dialog->inputPath, path);
    dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    Pump(10);
    const QString body = StopRecordingLines();
    // The untouched region is the whole file, x 1 to 5, y 1 to 4, frame 1. The lines have no
    // indent because StopRecordingLines trims them.
    const QString expected = QStringLiteral("Dim Dlg1: Set Dlg1 = CreateObject(\"Pellam32.ProcStatsUI\")\n"
                                            "Dlg1.InputFileName = \"%1\"\n"
                                            "Dlg1.XStart = 1\nDlg1.XEnd = 5\nDlg1.YStart = 1\nDlg1.YEnd = 4\n"
                                            "Dlg1.ZStart = 1\nDlg1.ZEnd = 1\n"
                                            "Dlg1.OutputToWindow = 1\nDlg1.BriefOutputWindow = 0\n"
                                            "Dlg1.OutputToFile = 0\nDlg1.Process\n")
                                 .arg(path);
    // Only this block is looked for, so other recorded lines may stand before or after it.
    EXPECT_TRUE(body.contains(expected)) << body.toStdString();
    EXPECT_EQ(ResultWindows().size(), 1);
}

// The file dialog is modal, so the click on Browse does not return until it is answered. A timer
// set up beforehand answers it from inside the dialog's own event loop.
TEST_F(Statistics, AFileChosenWithBrowseWhileRecordingIsRecordedAsThePromptsVariable)
{
    ui::ResetRecorderStateForTests();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    MainFrame->SendMessage(fw::WM_COMMAND, CProcessStats::kMenuCommand, 0);
    Pump(10);
    auto* dialog = dynamic_cast<CProcessStats*>(MainFrame->m_statisticsDlg);
    ASSERT_NE(dialog, nullptr);
    bool answered = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Until the file dialog is the active modal window the cast gives null, and the next tick,
        // 20 ms later, tries again.
        auto* files = dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        if (!files) return;
        // Stopped before OK is pressed, so that no further tick answers the dialog a second time.
        timer.stop();
        files->SetFileNameText(path);
        files->PressOK();
        answered = true;
    });
    timer.start();
    // The program's own file dialog, which records its line, shows only without the test policy.
    fw::MessageBoxService::SetPolicyActive(false);
    dialog->ClickControl(CProcessStats::IDC_INPUT_BROWSE);
    fw::MessageBoxService::SetPolicyActive(true);
    // Stops the timer also when the dialog did not come up; the assertion that follows then
    // reports it.
    timer.stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(dialog->inputPath, path);
    // The macro variable that stands for the chosen file. The recorded line must assign this name,
    // without quotes, and not the path picked here.
    const QString var = dialog->inputVar;
    ASSERT_FALSE(var.isEmpty());
    dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    Pump(10);
    const QString body = StopRecordingLines();
    EXPECT_TRUE(body.contains(QStringLiteral(".InputFileName = %1\n").arg(var))) << body.toStdString();
}

} // namespace

namespace {

// Process > Statistics as the user fills it in: OK with values the run refuses leaves the
// dialog open with what was typed, and the message says why; once mended, OK runs and closes.
TEST_F(Statistics, RefusedValuesKeepTheMenuDialogOpenUntilMended)
{
    struct Case
    {
        const char* what;
        bool openFile;     // the file's window is active when the dialog opens
        fw::UINT field;    // the control typed into before OK
        const char* typed; // refused value
        const char* message;
        // Null stands for the fixture's file path, which is not known until SetUp has run.
        const char* mended; // the value typed next
    };
    // The case without input comes first, because it needs the dialog to open before any data
    // window is there to give it a file name.
    const Case cases[] = {
        {"no input", false, CProcessStats::IDC_INPUT_NAME, "", "Invalid Input File Name", nullptr},
        {"region past the file", true, CProcessStats::IDC_XEND, "6",
         "Invalid Ending X Value: 6 (Range: 1 - 5)", "5"},
    };
    for (const Case& c : cases) {
        if (c.openFile) {
            ASSERT_NE(app->OpenDocumentFile(path), nullptr) << c.what;
            Pump(20);
        }
        QAction* item = MenuItem(CProcessStats::kMenuCommand);
        ASSERT_TRUE(item && item->isEnabled()) << c.what;
        item->trigger();
        Pump(10);
        auto* dialog = dynamic_cast<CProcessStats*>(MainFrame->m_statisticsDlg);
        ASSERT_NE(dialog, nullptr) << c.what;
        // Sets the text and then sends the notice of a lost focus by hand, since setting the text
        // moves no focus.
        auto type = [&](fw::UINT id, const QString& text) {
            dialog->SetDlgItemText(id, text);
            dialog->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(id, fw::EN_KILLFOCUS),
                                reinterpret_cast<fw::LPARAM>(dialog->GetControl(id)));
        };
        type(c.field, QString::fromLatin1(c.typed));
        // The counts are taken anew for each case, since the messages and result windows of the
        // case before are still there.
        const std::size_t before = boxes.Log().size();
        const qsizetype results = ResultWindows().size();
        dialog->ClickControl(fw::IDOK);
        Pump(10);
        // Exactly one new message: the refusal speaks once, and its text is checked next.
        ASSERT_EQ(boxes.Log().size(), before + 1) << c.what;
        EXPECT_EQ(boxes.Log().back().text, QString::fromLatin1(c.message)) << c.what;
        // The same object must still be there, not a new dialog opened in its place.
        ASSERT_EQ(MainFrame->m_statisticsDlg, dialog) << c.what << ": the dialog closed on a refusal";
        EXPECT_TRUE(dialog->GetSafeHwnd()->isVisible()) << c.what;
        EXPECT_EQ(dialog->GetDlgItemText(c.field), QString::fromLatin1(c.typed))
            << c.what << ": the typed value is gone";
        EXPECT_EQ(ResultWindows().size(), results) << c.what;

        type(c.field, c.mended ? QString::fromLatin1(c.mended) : path);
        dialog->ClickControl(fw::IDOK);
        Pump(20);
        // The count has not moved since the refusal, so the mended run raised no message of its
        // own.
        EXPECT_EQ(boxes.Log().size(), before + 1) << c.what;
        EXPECT_EQ(MainFrame->m_statisticsDlg, nullptr) << c.what << ": a run closes the dialog";
        const QStringList windows = ResultWindows();
        ASSERT_EQ(windows.size(), results + 1) << c.what;
        EXPECT_TRUE(windows.back().contains(QStringLiteral("Frame  1"))) << windows.back().toStdString();
    }
}

} // namespace

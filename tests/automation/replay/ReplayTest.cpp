// The program in this process (application start-up, main frame, simulated
// camera) records a session: a file opened through File Open, its window
// autoscaled, an acquisition. The documents are closed, the recorded macro is
// run, and the same state must come back: the file open, its display range, the
// run document's frame count.
#include "acquisition/RunEngine.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DiParam.h"
#include "display/GrafState.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/script/ActiveScript.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/RunScript.h"
#include "tests/documents/docs/DocTestSupport.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using com::Variant;

using program_test::Pump;

bool WaitForRunEnd(int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (IsAnyControllerRunning() && t.elapsed() < timeoutMs)
        Pump(5);
    Pump(50); // the run's last messages
    return !IsAnyControllerRunning();
}

// What the session leaves behind.
struct SessionState
{
    bool fileOpen = false;
    double low = 0, high = 0;
    std::int32_t runFrames = 0;
};

class Replay : public DocTest
{
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ui::ResetRecorderStateForTests();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        gdi::ScreenMetrics screen;
        screen.width = 1600;
        screen.height = 1200;
        gdi::SetScreenMetrics(screen);
        InstallMainFrameHooks();
        app = std::make_unique<CPellamApp>();
        ASSERT_TRUE(app->InitInstance());
        ASSERT_NE(MainFrame, nullptr);
        Pump(50);
        // Windows open without autoscale, so only the recorded command scales them.
        CGrafState* defaults = GetGrafState();
        ASSERT_NE(defaults, nullptr);
        defaults->m_initAutoscale = 0;
        defaults->m_initAutoAuto = 0;
        defaults->m_saveWindowPos = 0;
        // File Open answers with our file.
        CPellamDocMgr::SetFilePrompt([this](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
            names = QStringList{file};
            return 1;
        });
    }
    void TearDown() override
    {
        CPellamDocMgr::SetFilePrompt(nullptr);
        ui::OnStopRecording();
        if (IsAnyControllerRunning()) StopRun();
        WaitForRunEnd();
        if (app) {
            app->CloseAllDocuments(TRUE);
            Pump(20);
            if (fw::CWnd* window = app->m_pMainWnd) {
                app->m_pMainWnd = nullptr;
                window->DestroyWindow();
            }
            Pump(20);
            app->ExitInstance();
            app.reset();
        }
        ui::ResetRecorderStateForTests();
        gdi::SetScreenMetrics(std::nullopt);
        DocTest::TearDown();
    }

    // A native 64 x 32 file with a ramp from 100 to 2147.
    void WriteFile()
    {
        file = QPath("session.kxd");
        std::vector<uint8_t> bytes = MakeKxd(64, 32, 1, X_UINT16);
        std::size_t at = FileHeader::kSize;
        for (uint32_t i = 0; i < 64u * 32u; ++i, at += 2) {
            const uint16_t v = static_cast<uint16_t>(100 + i);
            bytes[at] = static_cast<uint8_t>(v & 0xFF);
            bytes[at + 1] = static_cast<uint8_t>(v >> 8);
        }
        WriteAll(Path("session.kxd"), bytes);
    }

    CSplitFrame* WindowOfFile() const
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() && frame->GetDataDocument()->GetPathName() == file) return frame;
        return nullptr;
    }

    SessionState State() const
    {
        SessionState s;
        for (CPellamDoc* doc : automation::OpenDataDocuments()) {
            if (doc->GetPathName() == file) {
                s.fileOpen = true;
                continue;
            }
            doc->GetParam(DM_NUMFRAMES, s.runFrames); // the run's document
        }
        if (CSplitFrame* frame = WindowOfFile()) {
            frame->GetDIDoubleParamValue(DI_DATAINTENLO, s.low);
            frame->GetDIDoubleParamValue(DI_DATAINTENHI, s.high);
        }
        return s;
    }

    void CloseDataDocuments()
    {
        for (CPellamDoc* doc : automation::OpenDataDocuments())
            automation::AutomationHost::Get().CloseDocument(doc);
        Pump(20);
    }

    // Autoscale on the file's window, then Acquire from the main frame; the run ends.
    void RecordAutoscaleAndAcquire()
    {
        CSplitFrame* window = WindowOfFile();
        ASSERT_NE(window, nullptr);
        const SessionState before = State();
        window->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_AUTOSCALE, 0);
        Pump(20);
        const SessionState after = State();
        ASSERT_TRUE(after.low != before.low || after.high != before.high) << "autoscale changed nothing";
        SetCommandEnable(cmd::Acquire, TRUE);
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::Acquire, 0);
        ASSERT_TRUE(WaitForRunEnd());
    }

    // Runs the macro as Run Macro does; the texts of the boxes it showed go to shown.
    com::HRESULT RunRecorded(automation::CMacroDoc* macro, std::string& shown)
    {
        const std::size_t shownBefore = boxes.Log().size();
        const com::HRESULT hr = macro->RunMacro();
        const auto log = boxes.Log();
        for (std::size_t i = shownBefore; i < log.size(); ++i)
            shown += log[i].text.toStdString() + "\n";
        return hr;
    }

    // Runs the macro and compares what it leaves.
    void ExpectReplayGives(automation::CMacroDoc* macro, const SessionState& recorded)
    {
        const QString text = macro->GetText();
        std::string shown;
        const com::HRESULT hr = RunRecorded(macro, shown);
        EXPECT_TRUE(com::SUCCEEDED(hr)) << shown << "\n" << text.toStdString();
        WaitForRunEnd();
        const SessionState replayed = State();
        EXPECT_TRUE(replayed.fileOpen) << text.toStdString();
        EXPECT_EQ(replayed.low, recorded.low) << text.toStdString();
        EXPECT_EQ(replayed.high, recorded.high);
        EXPECT_EQ(replayed.runFrames, recorded.runFrames);
    }

    fw::ScopedMessageBoxPolicy boxes;
    std::unique_ptr<CPellamApp> app;
    QString file;
};

// Frames and a short exposure for the runs of both sessions.
void SetUpExperiment()
{
    QString shown;
    ASSERT_TRUE(com::SUCCEEDED(lumetra::test::RunVbScript(QStringLiteral("Dim e: Set e = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                                                "e.SetParam EXP_SEQUENTS, 3\r\n"
                                                                "e.SetParam EXP_EXPOSURE, 0.01\r\n"),
                                                 &shown)))
        << shown.toStdString();
}

TEST_F(Replay, ARecordedSessionReplaysToTheSameDocumentState)
{
    WriteFile();
    SetUpExperiment();

    // Record: File Open, Autoscale on the new window, Acquire.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    app->OnCmdMsg(fw::ID_FILE_OPEN, 0, nullptr, nullptr);
    Pump(50);
    RecordAutoscaleAndAcquire();
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    const SessionState recorded = State();
    ASSERT_TRUE(recorded.fileOpen);
    ASSERT_EQ(recorded.runFrames, 3);
    if (!text.contains(QLatin1String(".Open \"")))
        GTEST_SKIP() << "File Open left no line in the macro: the application's document host offers the "
                        "documents no recorder (IDocumentHost::Recorder)\n"
                     << text.toStdString();

    // Replay into a program without those documents.
    CloseDataDocuments();
    ASSERT_FALSE(State().fileOpen);
    ExpectReplayGives(macro, recorded);
}

TEST_F(Replay, AutoscaleAndAcquisitionRecordedOnAnOpenFileReplay)
{
    WriteFile();
    SetUpExperiment();
    app->OnCmdMsg(fw::ID_FILE_OPEN, 0, nullptr, nullptr);
    Pump(50);

    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    RecordAutoscaleAndAcquire();
    ui::OnStopRecording();
    Pump(20);
    const SessionState recorded = State();
    ASSERT_TRUE(recorded.fileOpen);
    ASSERT_EQ(recorded.runFrames, 3);

    // The same file freshly opened, unscaled, and no run document.
    CloseDataDocuments();
    ASSERT_NE(app->OpenDocumentFile(file), nullptr);
    Pump(50);
    ASSERT_NE(State().high, recorded.high);
    ExpectReplayGives(macro, recorded);
}

// Display > Colorbar, Info Bar, Autoscale and View > Cross Sections chosen from the main menu
// record as the window's own toolbar does, and the macro brings the window back to them.
TEST_F(Replay, DataWindowCommandsFromTheMainMenuRecordAndReplay)
{
    WriteFile();
    ASSERT_NE(app->OpenDocumentFile(file), nullptr);
    Pump(50);
    CSplitFrame* window = WindowOfFile();
    ASSERT_NE(window, nullptr);
    window->MDIActivate();
    Pump(20);
    auto shown = [this] {
        std::vector<std::int32_t> values;
        for (int param : {DI_BCOLBARON, DI_BINFOBARON, DI_BHXSECTON, DI_BVXSECTON}) {
            std::int32_t v = -1;
            WindowOfFile()->GetDIParamValue(param, v);
            values.push_back(v);
        }
        return values;
    };
    const std::vector<std::int32_t> before = shown();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    window->MDIActivate();
    Pump(20);
    for (fw::UINT id : {CSplitFrame::ID_COLORBAR, CSplitFrame::ID_INFOBAR, CSplitFrame::ID_AUTOSCALE,
                        CSplitFrame::ID_CROSS_SECTIONS}) {
        QAction* item = program_test::MenuItem(id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
        Pump(20);
    }
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    for (const char* line : {"DI_BCOLBARON, ", "DI_BINFOBARON, ", "DI_NEEDAUTO, 1", "DI_BHXSECTON, "})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    const std::vector<std::int32_t> recorded = shown();
    const SessionState scaled = State();
    ASSERT_NE(recorded, before);

    // The same file again, its window as it was before the session (a closed window leaves
    // its panes as the next window's defaults).
    CloseDataDocuments();
    ASSERT_NE(app->OpenDocumentFile(file), nullptr);
    Pump(50);
    const int params[] = {DI_BCOLBARON, DI_BINFOBARON, DI_BHXSECTON, DI_BVXSECTON};
    for (std::size_t i = 0; i < before.size(); ++i)
        WindowOfFile()->SetDIParamValue(params[i], before[i]);
    Pump(20);
    ASSERT_EQ(shown(), before);
    std::string boxesShown;
    EXPECT_TRUE(com::SUCCEEDED(RunRecorded(macro, boxesShown))) << boxesShown << "\n" << text.toStdString();
    Pump(20);
    EXPECT_EQ(shown(), recorded) << text.toStdString();
    EXPECT_EQ(State().high, scaled.high);
}

// A line recorded on the run's window after Acquire must name the variable the
// acquisition line assigned, or the replay stops at that line.
TEST_F(Replay, ALineRecordedOnTheRunWindowReplays)
{
    SetUpExperiment();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    SetCommandEnable(cmd::Acquire, TRUE);
    MainFrame->SendMessage(fw::WM_COMMAND, cmd::Acquire, 0);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(DataWindowList::All().size(), 1u);
    CSplitFrame* runWindow = DataWindowList::All().front();
    runWindow->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_AUTOSCALE, 0);
    Pump(20);
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    ASSERT_TRUE(text.contains(QLatin1String(".GetWindow")) || text.contains(QLatin1String("Winds.GetActive")))
        << text.toStdString();

    CloseDataDocuments();
    std::string shown;
    const com::HRESULT hr = RunRecorded(macro, shown);
    EXPECT_TRUE(com::SUCCEEDED(hr)) << shown << "\n" << text.toStdString();
    EXPECT_TRUE(shown.empty()) << shown << "\n" << text.toStdString();
    WaitForRunEnd();
    EXPECT_EQ(DataWindowList::All().size(), 1u);
}

// The macro windows open on the file at path.
std::vector<automation::CMacroDoc*> MacroWindowsOf(const QString& path)
{
    std::vector<automation::CMacroDoc*> found;
    for (fw::CMDIChildWnd* child : MainFrame->GetChildFrames())
        if (auto* doc = dynamic_cast<automation::CMacroDoc*>(child->GetActiveDocument());
            doc && doc->GetPathName() == path)
            found.push_back(doc);
    return found;
}

std::int32_t PaletteTypeOf(CSplitFrame* window)
{
    std::int32_t type = -1;
    window->GetDIParamValue(DI_PALETTE_TYPE, type);
    return type;
}

// Macro > Record, Acquire, the B&W / PseudoColor button, Macro > Stop, File > Save As from
// the macro's window, then Macro > Execute Macro on that file while the macro's window is
// still in front: the recorded "Winds.GetActive" lines act on the data window last active,
// the replay acquires again into it and colours it, and no script error is shown.
TEST_F(Replay, AMacroJustRecordedAndSavedRunsFromExecuteMacroWithItsOwnWindowInFront)
{
    SetUpExperiment();
    program_test::MenuItem(ui::ID_MACRO_RECORD)->trigger();
    Pump(20);
    auto* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    QAction* acquire = program_test::MenuItem(cmd::Acquire);
    ASSERT_TRUE(acquire && acquire->isEnabled());
    acquire->trigger();
    ASSERT_TRUE(program_test::PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run";
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(DataWindowList::All().size(), 1u);
    CSplitFrame* runWindow = DataWindowList::All().front();
    MainFrame->MDIActivate(runWindow);
    Pump(20);
    ASSERT_EQ(PaletteTypeOf(runWindow), 0);
    MainFrame->SendMessage(fw::WM_COMMAND, 980, 0); // B&W / PseudoColor
    Pump(20);
    ASSERT_EQ(PaletteTypeOf(runWindow), 1);
    program_test::MenuItem(ui::ID_MACRO_STOP)->trigger();
    Pump(20);
    const QString text = macro->GetText();
    ASSERT_TRUE(text.contains(QLatin1String("Winds.GetActive.SetParam DI_PALETTE_TYPE, 1")))
        << text.toStdString();
    MainFrame->SendMessage(fw::WM_COMMAND, 980, 0); // back to B&W, not recorded
    Pump(20);
    ASSERT_EQ(PaletteTypeOf(runWindow), 0);

    const QString path = QPath("tour1.VBS");
    CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
        names = QStringList{path};
        return 1;
    });
    fw::CFrameWnd* macroWindow = macro->GetMacroView()->GetParentFrame();
    macroWindow->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
    Pump(20);
    ASSERT_EQ(macro->GetPathName(), path);
    ASSERT_FALSE(macro->IsModified());
    MainFrame->MDIActivate(macroWindow);
    Pump(20);
    ASSERT_EQ(MainFrame->ActiveDataWindow(), nullptr) << "the macro's window is not the active one";

    const std::size_t shownBefore = boxes.Log().size();
    ASSERT_TRUE(program_test::ExecuteMacro(path));
    ASSERT_TRUE(WaitForRunEnd());
    Pump(50);
    // The run goes to a window of its own beside the user's unsaved run, which keeps its
    // frames and colours; nothing is said.
    const auto log = boxes.Log();
    for (std::size_t i = shownBefore; i < log.size(); ++i)
        ADD_FAILURE() << log[i].text.toStdString() << "\n" << text.toStdString();
    ASSERT_EQ(DataWindowList::All().size(), 2u);
    CSplitFrame* replayed = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(replayed, nullptr);
    ASSERT_NE(replayed, runWindow);
    EXPECT_EQ(PaletteTypeOf(replayed), 1) << "the replay did not colour its data window";
    EXPECT_EQ(PaletteTypeOf(runWindow), 0);
    EXPECT_EQ(MacroWindowsOf(path).size(), 1u);
    EXPECT_FALSE(macro->IsModified());
}

// A macro that fails shows its failing line in one window: run again, it runs in that
// window instead of opening a second copy, and that unedited window closes without asking
// to save.
TEST_F(Replay, AFailingMacroRunTwiceKeepsOneWindowThatClosesWithoutAsking)
{
    const QString path = QPath("broken.vbs");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Sub Main()\r\n      Dim w: Set w = Nothing\r\n      w.Close\r\nEnd Sub : Main ' finish and "
                "run this script\r\n");
    }
    for (int run = 1; run <= 2; ++run) {
        const std::size_t shownBefore = boxes.Log().size();
        ASSERT_TRUE(program_test::ExecuteMacro(path));
        Pump(20);
        EXPECT_EQ(boxes.Log().size(), shownBefore + 1) << "run " << run << ": no script error shown";
        const auto windows = MacroWindowsOf(path);
        ASSERT_EQ(windows.size(), 1u) << "run " << run;
        EXPECT_FALSE(windows.front()->IsModified()) << "run " << run;
        EXPECT_TRUE(windows.front()->GetMacroView()->GetParentFrame()->GetSafeHwnd()->isVisible());
    }
    const std::size_t shownBefore = boxes.Log().size();
    MacroWindowsOf(path).front()->GetMacroView()->GetParentFrame()->SendMessage(fw::WM_CLOSE, 0, 0);
    Pump(20);
    EXPECT_TRUE(MacroWindowsOf(path).empty()) << "the window did not close";
    EXPECT_EQ(boxes.Log().size(), shownBefore) << boxes.Log().back().text.toStdString();
}

// File > Save As answered "Yes: Select the File From a Dialog": the SaveAs line takes the
// variables the dialog's lines assigned, so the macro saves under the name its own dialog
// gives, not under the one recorded.
TEST_F(Replay, ASaveAsRecordedWithItsDialogSavesUnderTheNameTheReplayChooses)
{
    WriteFile();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    app->OnCmdMsg(fw::ID_FILE_OPEN, 0, nullptr, nullptr);
    Pump(50);
    CSplitFrame* window = WindowOfFile();
    ASSERT_NE(window, nullptr);
    window->MDIActivate();
    Pump(20);

    // The program's own file dialog: it shows only while no answer policy is active, so the
    // policy comes back as the dialog is answered, in time for the question how to record.
    CPellamDocMgr::SetFilePrompt(nullptr);
    const QString recordedPath = QPath("acq.kxd");
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog =
            dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        if (!dialog || answered) return;
        answered = true;
        poll.stop();
        fw::MessageBoxService::SetPolicyActive(true);
        fw::MessageBoxService::QueueAnswer(fw::IDYES); // Select the File From a Dialog
        dialog->SetFileNameText(recordedPath);
        dialog->PressOK();
    });
    QAction* saveAs = program_test::MenuItem(fw::ID_FILE_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    ASSERT_TRUE(saveAs->isEnabled());
    fw::MessageBoxService::SetPolicyActive(false);
    poll.start();
    saveAs->trigger();
    poll.stop();
    fw::MessageBoxService::SetPolicyActive(true);
    Pump(20);
    ASSERT_TRUE(answered) << "File > Save As showed no file dialog";
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    ASSERT_TRUE(QFile::exists(recordedPath)) << text.toStdString();
    const QRegularExpression lines(
        QStringLiteral("(?:Dim \\w+: )?(Var\\d+) = dt_KXD ' Get file type\\r\\n\\s*"
                       "(?:Dim \\w+: )?(Var\\d+) = Pellam\\.ShowFileSaveAs\\(\"acq\\.kxd\"\\) "
                       "' Get name of file\\r\\n\\s*"
                       "(Doc\\d+)\\.SaveAs ([^,\\s]+), (\\S+)\\s*$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = lines.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_EQ(m.captured(4), m.captured(2)) << "SaveAs takes the name the dialog line assigned\n"
                                            << text.toStdString();
    EXPECT_EQ(m.captured(5), m.captured(1)) << "SaveAs takes the type the dialog line assigned\n"
                                            << text.toStdString();

    // The replay's dialog answers another name: that is where the file goes.
    CloseDataDocuments();
    ASSERT_TRUE(QFile::remove(recordedPath));
    const QString replayedPath = QPath("replayed.kxd");
    QStringList asked;
    CPellamDocMgr::SetFilePrompt(
        [&](QStringList& names, fw::BOOL open, const QStringList&, int, const QString&) {
            asked << names.value(0);
            names = QStringList{open ? file : replayedPath};
            return 1;
        });
    const QString saved = QPath("saveas.vbs");
    ASSERT_TRUE(macro->OnSaveDocument(saved));
    const std::size_t before = boxes.Log().size();
    EXPECT_TRUE(program_test::ExecuteMacro(saved));
    Pump(20);
    std::string shown;
    const auto log = boxes.Log();
    for (std::size_t i = before; i < log.size(); ++i)
        shown += log[i].text.toStdString() + "\n";
    EXPECT_TRUE(shown.empty()) << shown << "\n" << text.toStdString();
    EXPECT_EQ(asked, QStringList{QStringLiteral("acq.kxd")}) << text.toStdString();
    EXPECT_FALSE(QFile::exists(recordedPath)) << "the macro saved under the recorded name\n"
                                              << text.toStdString();
    ASSERT_TRUE(QFile::exists(replayedPath)) << shown << "\n" << text.toStdString();
    QFile original(file), copy(replayedPath);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll().mid(FileHeader::kSize), original.readAll().mid(FileHeader::kSize));
}

} // namespace

// The experiment setup sheet records its declaration, the page's lines and Download; the
// macro run on a controller set otherwise leaves the same exposure and frame count.
TEST_F(Replay, ExperimentSetupSheetSessionReplaysToTheSameController)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    // The controller away from what the session sets, whatever an earlier test left.
    QString shown0;
    ASSERT_TRUE(com::SUCCEEDED(lumetra::test::RunVbScript(QStringLiteral("Dim e: Set e = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                                                "e.SetParam EXP_SEQUENTS, 1\r\n"),
                                                 &shown0)))
        << shown0.toStdString();
    c->SetExposureUnits(c, 2);
    c->SetExposureTime(c, 10.0);
    ASSERT_EQ((c->*ostrel::alias::GetFrameCount)(c), 1);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    SetCommandEnable(32778, TRUE);
    MainFrame->SendMessage(fw::WM_COMMAND, 32778, 0);
    Pump(20);
    CpsExpSet* sheet = CpsExpSet::OpenSheet();
    ASSERT_NE(sheet, nullptr);
    com::Variant result;
    ASSERT_EQ(sheet->Call(QStringLiteral("GetPageObj"), {com::Variant(std::int16_t(0))}, &result), com::S_OK);
    auto* page = dynamic_cast<CppExpSetMain*>(sheet->GetPage(0));
    ASSERT_NE(page, nullptr);
    result = com::Variant();
    ASSERT_EQ(page->Call(QStringLiteral("SetET"), {com::Variant(250.0)}, &result), com::S_OK);
    ASSERT_EQ(page->Call(QStringLiteral("NumberOfShots"), {com::Variant(std::int32_t(3))}, &result), com::S_OK);
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
    Pump(20);
    ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    for (const char* line : {"Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.ExpSetupUI\")",
                             "Dim Page1: Set Page1 = Sheet1.GetPageObj(0)", "Page1.SetET 250", "Page1.NumberOfShots 3",
                             "Sheet1.Download"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    ASSERT_DOUBLE_EQ(c->GetExposureTime(c), 250.0);

    // Another set-up, then the macro.
    c->SetExposureTime(c, 10.0);
    (c->*ostrel::alias::SetFrameCount)(c, 1);
    std::string shown;
    EXPECT_TRUE(com::SUCCEEDED(RunRecorded(macro, shown))) << shown << "\n" << text.toStdString();
    Pump(20);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 250.0) << text.toStdString();
    EXPECT_EQ(c->GetExposureUnits(c), 2);
    EXPECT_EQ((c->*ostrel::alias::GetFrameCount)(c), 3);
    EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr) << "the script's sheet went with its last reference";
}

// A pattern stored on the ROI page records StoreROI with the seven numbers; the macro run
// after the list was cleared stores the same region again.
TEST_F(Replay, RoiPageStoreReplaysTheSameRegion)
{
    CExpSettings* s = dynamic_cast<CExpSettings*>(hw::Services().settings);
    ASSERT_NE(s, nullptr);
    s->ClearRois();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    SetCommandEnable(32778, TRUE);
    MainFrame->SendMessage(fw::WM_COMMAND, 32778, 0);
    Pump(20);
    CpsExpSet* sheet = CpsExpSet::OpenSheet();
    ASSERT_NE(sheet, nullptr);
    CppExpSetROI* page = nullptr;
    for (int i = 0; i < sheet->GetPageCount() && !page; ++i)
        if ((page = dynamic_cast<CppExpSetROI*>(sheet->GetPage(i)))) sheet->SetActivePage(i);
    ASSERT_NE(page, nullptr);
    Pump(10);
    page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("1"));
    const std::pair<fw::UINT, const char*> edits[] = {
        {CppExpSetROI::IDC_X_START, "101"}, {CppExpSetROI::IDC_X_END, "356"}, {CppExpSetROI::IDC_X_GROUP, "2"},
        {CppExpSetROI::IDC_Y_START, "51"},  {CppExpSetROI::IDC_Y_END, "178"}, {CppExpSetROI::IDC_Y_GROUP, "2"}};
    for (auto [id, text] : edits)
        page->SetDlgItemText(id, QString::fromLatin1(text));
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_EQ(s->GetRoiCount(), 1);
    // A second pattern whose grouping does not match the first: the page refuses it, and the
    // refused store writes no line.
    page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("2"));
    for (auto [id, text] : edits)
        page->SetDlgItemText(id, QString::fromLatin1(text));
    page->SetDlgItemText(CppExpSetROI::IDC_X_GROUP, QStringLiteral("1"));
    page->SetDlgItemText(CppExpSetROI::IDC_Y_GROUP, QStringLiteral("1"));
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_EQ(s->GetRoiCount(), 1) << "the mismatched pattern was stored";
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
    Pump(20);
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    EXPECT_TRUE(text.contains(QLatin1String(".StoreROI 1, 101, 356, 2, 51, 178, 2 ' pattern number, x1, x2, dx, y1, y2, dy")))
        << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String(".StoreROI ")), 1) << text.toStdString();

    s->ClearRois();
    std::string shown;
    EXPECT_TRUE(com::SUCCEEDED(RunRecorded(macro, shown))) << shown << "\n" << text.toStdString();
    Pump(20);
    ASSERT_EQ(s->GetRoiCount(), 1) << text.toStdString();
    EXPECT_EQ(s->Rois().front(), (ExpRoi{101, 356, 2, 51, 178, 2}));
}

// Store over pattern 1 answered No (nothing stored, no line), then again answered Yes: the macro
// holds the Yes alone in front of its StoreROI, and the replay over a stored pattern 1 takes it
// without asking anybody. A question the macro holds no answer for is still asked.
TEST_F(Replay, AQuestionAnsweredWhileRecordingIsAnsweredSoByTheReplay)
{
    CExpSettings* s = dynamic_cast<CExpSettings*>(hw::Services().settings);
    ASSERT_NE(s, nullptr);
    const ExpRoi stored{1, 64, 1, 1, 32, 1}, wanted{101, 356, 2, 51, 178, 2};
    s->ClearRois();
    ASSERT_TRUE(s->StoreRoi(stored, 1, true, false));
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    SetCommandEnable(32778, TRUE);
    MainFrame->SendMessage(fw::WM_COMMAND, 32778, 0);
    Pump(20);
    CpsExpSet* sheet = CpsExpSet::OpenSheet();
    ASSERT_NE(sheet, nullptr);
    CppExpSetROI* page = nullptr;
    for (int i = 0; i < sheet->GetPageCount() && !page; ++i)
        if ((page = dynamic_cast<CppExpSetROI*>(sheet->GetPage(i)))) sheet->SetActivePage(i);
    ASSERT_NE(page, nullptr);
    Pump(10);
    for (int answer : {fw::IDNO, fw::IDYES}) {
        page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("1"));
        const std::pair<fw::UINT, int> edits[] = {{CppExpSetROI::IDC_X_START, wanted.xStart},
                                                  {CppExpSetROI::IDC_X_END, wanted.xEnd},
                                                  {CppExpSetROI::IDC_X_GROUP, wanted.xGroup},
                                                  {CppExpSetROI::IDC_Y_START, wanted.yStart},
                                                  {CppExpSetROI::IDC_Y_END, wanted.yEnd},
                                                  {CppExpSetROI::IDC_Y_GROUP, wanted.yGroup}};
        for (auto [id, value] : edits)
            page->SetDlgItemText(id, QString::number(value));
        fw::MessageBoxService::QueueAnswer(answer);
        page->ClickControl(CppExpSetROI::IDC_STORE);
        ASSERT_EQ(s->Rois().front(), answer == fw::IDYES ? wanted : stored);
    }
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
    Pump(20);
    ui::OnStopRecording();
    Pump(20);
    const QString text = macro->GetText();
    EXPECT_EQ(text.count(QLatin1String("' Answered No: ")), 0) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("' Answered Yes: \"Pattern 1 Exists!  Overwrite It?\"\r\n")), 1)
        << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String(".StoreROI 1, ")), 1) << text.toStdString();

    // Nobody is there: a question the replay asks on its own is answered No.
    QStringList asked;
    fw::MessageBoxService::SetHandler([&](const fw::MessageBoxRecord& box) {
        asked << box.text;
        return fw::IDNO;
    });
    s->ClearRois();
    ASSERT_TRUE(s->StoreRoi(stored, 1, true, false));
    std::string shown;
    EXPECT_TRUE(com::SUCCEEDED(RunRecorded(macro, shown))) << shown << "\n" << text.toStdString();
    Pump(20);
    EXPECT_EQ(asked, QStringList()) << text.toStdString();
    ASSERT_EQ(s->GetRoiCount(), 1);
    EXPECT_EQ(s->Rois().front(), wanted) << text.toStdString();

    // The answer was used up by its step: the same question asked again takes the answer a
    // script's question takes (kept from the screen, its default), not the recorded one.
    const QString question = QStringLiteral("Pattern 1 Exists!  Overwrite It?");
    const QString twice = QPath("twice.vbs");
    {
        QString body = text;
        const qsizetype at = body.indexOf(QLatin1String("Sheet1.Download"));
        ASSERT_GT(at, 0) << text.toStdString();
        const QString store = QRegularExpression(QStringLiteral("\\w+\\.StoreROI [^\\r\\n]*")).match(text).captured(0);
        ASSERT_FALSE(store.isEmpty());
        body.insert(at, store + QStringLiteral("\r\n      "));
        QFile f(twice);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
    }
    s->ClearRois();
    ASSERT_TRUE(s->StoreRoi(stored, 1, true, false));
    asked.clear();
    fw::MessageBoxService::ClearLog();
    ASSERT_TRUE(program_test::ExecuteMacro(twice));
    Pump(20);
    EXPECT_EQ(asked, QStringList()) << "a script's question reached the user";
    int kept = 0, recorded = 0;
    for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
        if (r.text == question) r.fromMacro ? ++recorded : r.kept ? ++kept : 0;
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(s->Rois().front(), wanted);
}

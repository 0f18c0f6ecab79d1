// The main frame's own recorded lines and its running of macro files: Acquire, arranging and
// closing windows, the program's own commands, failed macros and the recent-macro list, and
// paths that only look like programs.
#include "app/application/AppServices.h"
#include "app/application/PellamDocTemplate.h"
#include "app/application/QVDocTemplate.h"
#include "app/application/StartupHooks.h"
#include "app/mainframe/MainFrame.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "hardware/CommandEnable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/com/DBusBridge.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/RecentFileList.h"
#include "tests/app/datawindow/SplitFrameFixture.h"
#include "tests/automation/PrivateBus.h"
#include "ui/MacroRecorder.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace fw;

namespace {

// A settings store with no device behind it: reads give zero, writes are dropped, and both report
// success. Commands that reach the hardware layer therefore find a settings object that raises no
// error.
class IdleSettings : public hw::IExperimentSettings {
public:
    int32_t GetParam(int32_t, int32_t* value) override
    {
        *value = 0;
        return EXP_ERR_NONE;
    }
    int32_t SetParam(int32_t, int32_t) override { return EXP_ERR_NONE; }
    int32_t SetDoubleParam(int32_t, double) override { return EXP_ERR_NONE; }
    int32_t SetStringParamFromText(int32_t, const char*) override { return EXP_ERR_NONE; }
    bool StoreRoi(const int32_t*, int16_t, bool, bool) override { return true; }
};

// Runs the frame's commands against a real CMainFrame. SetUp swaps it in for the base fixture's
// plain window and adds the program's data template. A test then calls Record, sends command ids
// through Command and compares RecordedLines, or hands a file from WriteMacro to RunMacroFile.
class FrameMacrosTest : public SplitFrameTest {
protected:
    void SetUp() override
    {
        SplitFrameTest::SetUp();
        hw::HardwareServices services;
        services.settings = &settings;
        hw::SetHardwareServices(services);
        // Tests that need a particular command enabled or disabled set it after this point, as the
        // Acquire test does with SetCommandEnable.
        ResetCommandState();
        // The program's main frame in place of the plain one.
        CWnd* plain = app->m_pMainWnd;
        // The application lets go of the plain window before it is destroyed, so its end is not
        // taken for the end of the main window. TearDown keeps the same order for the real frame.
        app->m_pMainWnd = nullptr;
        plain->DestroyWindow();
        frame = new CMainFrame;
        // A failure here ends SetUp and the test body is skipped, so no test runs with a frame
        // that did not load.
        ASSERT_TRUE(frame->LoadFrame(CMainFrame::IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        app->m_pMainWnd = frame;
        // The base fixture's own pointer must follow the swap, because the window it named was
        // destroyed above.
        main = frame;
        // The newlines separate the template's text fields, and the first field is empty. The
        // windows of this template are split frames holding an image view.
        pellamData = new CPellamDocTemplate(102, "\nRUN\nData\nData Files (*.kxd)\n.kxd\nPellam.Data2\nData File",
                                            RUNTIME_CLASS(CKxdDoc), RUNTIME_CLASS(CSplitFrame),
                                            RUNTIME_CLASS(CImageView), 1);
        app->AddDocTemplate(pellamData);
        Pump();
    }
    void TearDown() override
    {
        // Recording ends while its macro document still exists. Closing the documents first would
        // take that document away from a running recorder.
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        Pump();
        // Destroyed as an ordinary window, so Qt's quit request is not left set.
        app->m_pMainWnd = nullptr;
        frame->DestroyWindow();
        Pump();
        SplitFrameTest::TearDown();
        // The services hold the address of the settings member, so they are emptied before this
        // fixture object goes.
        hw::SetHardwareServices({});
        MessageBoxService::Reset();
    }
    // Sends the command as a menu would: the id goes in the low word and the notification code in
    // the high word. SendMessage returns after the handler has run, so the recorded lines can be
    // read at once. Code 0 stands for the user's choice, while 0xFFFF is used below for commands
    // the program issues itself.
    void Command(UINT id, WORD code = 0) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0); }
    // Reads the text of the macro document being recorded, drops blank lines and indentation, and
    // skips the first firstLine lines. The result is what was recorded since Record. It needs a
    // running recording, because the document comes from the recorder.
    QStringList RecordedLines()
    {
        QStringList out;
        for (const QString& line : ui::GetRecordingMacroDoc()->GetText().split(QStringLiteral("\r\n")))
            if (!line.trimmed().isEmpty())
                out << line.trimmed();
        return out.mid(firstLine);
    }
    // Starts a recording and notes how many lines it already holds, so tests compare just what
    // their commands add. If the start leaves 5 lines, firstLine becomes 5 and the next recorded
    // line is element 0 of RecordedLines. The ASSERT leaves this helper alone, not the test that
    // called it.
    void Record()
    {
        ASSERT_NE(StartRecording(), nullptr);
        // Zeroed first because RecordedLines itself skips firstLine lines. With 5 left from an
        // earlier recording, a text of 8 lines would be counted as 3.
        firstLine = 0;
        firstLine = static_cast<int>(RecordedLines().size());
    }
    // Three data windows of the program's data template.
    void OpenThreeWindows()
    {
        for (const char* name : {"a.kxd", "b.kxd", "c.kxd"}) {
            CKxdDoc* doc = OpenData(16, 16, 2, name);
            ASSERT_NE(doc, nullptr);
            // OpenData puts the document in the base fixture's template. It moves to the program's
            // template before its window is made, and the tests count open documents through that
            // template.
            data->RemoveDocument(doc);
            pellamData->AddDocument(doc);
            ASSERT_NE(NewWindow(doc), nullptr);
        }
        Pump();
    }
    // Writes the macro into the test's folder and returns its full path. The file is not opened in
    // text mode, so the \r\n in the body reaches the disk unchanged on each platform. QFile closes
    // as it leaves scope, before the caller runs the file. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString WriteMacro(const QString& name, const QString& body)
    {
        const QString path = QString::fromStdString(Path(name.toStdString().c_str()));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
        return path;
    }

    // Registered by address in SetUp, so it has to live as long as the registration.
    IdleSettings settings;
    CMainFrame* frame = nullptr;
    // Handed to the application by AddDocTemplate and kept here to count the data documents that
    // are open.
    CPellamDocTemplate* pellamData = nullptr;
    // Number of non-blank lines the recording held when Record finished.
    int firstLine = 0;
};

} // namespace

TEST_F(FrameMacrosTest, AcquireWritesTheStartAssignmentAndTheWait)
{
    MessageBoxService::ClearLog();
    Record();
    SetCommandEnable(32785, TRUE); // a disabled command is neither run nor recorded
    Command(32785);
    // One command gives two lines: the first keeps the document that the start returns, the second
    // makes a replay wait until the collection is over before it goes on.
    EXPECT_EQ(RecordedLines(), (QStringList{"Dim Doc1: Set Doc1 = ExpVB.Start2() ' Start Acquisition",
                                            "ExpVB.WaitForExperiment ' Wait for collection to complete"}));
}

// Covers two rules of the recorder: a line with the same head replaces the one before it, and
// commands sent with code 0xFFFF leave no line.
TEST_F(FrameMacrosTest, TileHorizontalTwiceLeavesOneLineAndTheProgramsOwnCommandsNone)
{
    Record();
    Command(57651);
    Command(57651);
    EXPECT_EQ(RecordedLines(), QStringList{"Winds.Tile True ' tile horizontal"});
    // Had this been recorded, the line would now read Tile False, so the unchanged list proves
    // that nothing was written.
    Command(57652, 0xFFFF);
    Command(32775, 0xFFFF);
    EXPECT_EQ(RecordedLines(), QStringList{"Winds.Tile True ' tile horizontal"});
    // The same command with code 0 is recorded. It replaces the horizontal line instead of
    // following it, since both are Winds.Tile statements.
    Command(57652);
    EXPECT_EQ(RecordedLines(), QStringList{"Winds.Tile False ' tile vertical"});
}

// The windows that close as a consequence of the command must not add lines of their own, or a
// replay would try to close them twice.
TEST_F(FrameMacrosTest, CloseAllOverThreeWindowsWritesOnlyWindsCloseAll)
{
    OpenThreeWindows();
    Record();
    Command(32885);
    Pump();
    EXPECT_EQ(RecordedLines(), QStringList{"Winds.CloseAll"});
    EXPECT_TRUE(pellamData->GetDocuments().empty());
}

TEST_F(FrameMacrosTest, AFailingMacroStaysOpenAndLeavesTheRecentList)
{
    MessageBoxService::ClearLog();
    const QString good = WriteMacro(QStringLiteral("good.vbs"), QStringLiteral("Sub Main()\r\nEnd Sub : Main\r\n"));
    // Nonsense is defined nowhere, so the script fails when Main reaches its second line. Main is
    // called by the text after the colon on the last line.
    const QString bad = WriteMacro(QStringLiteral("bad.vbs"), QStringLiteral("Sub Main()\r\n  Nonsense 1\r\nEnd Sub : Main\r\n"));
    CRecentFileList* recent = frame->GetRecentMacros();
    ASSERT_NE(recent, nullptr);
    recent->Add(good);
    recent->Add(bad);
    // Add puts the newest entry in front, so bad is entry 0 and good is entry 1.
    ASSERT_EQ((*recent)[0], bad);

    // Run directly by path, the macro fails and its document stays open. The list is dealt with
    // further down, where the same file is started through its list command.
    EXPECT_FALSE(frame->RunMacroFile(bad));
    bool open = false;
    for (CDocument* doc : macros->GetDocuments())
        open = open || doc->GetPathName() == bad;
    EXPECT_TRUE(open) << "the failed macro stays open at its line";
    EXPECT_FALSE(MessageBoxService::Log().empty()) << "the script host showed the error";

    // Run from the list: the entry goes.
    Command(1144);
    // With bad gone, good moves up from entry 1 to entry 0 and slot 1 is empty. The same command
    // id 1144, which ran bad a moment ago, therefore runs good the next time.
    EXPECT_EQ((*recent)[0], good);
    EXPECT_TRUE((*recent)[1].isEmpty());
    // A good macro runs, is closed and stays in the list.
    Command(1144);
    EXPECT_EQ((*recent)[0], good);
    for (CDocument* doc : macros->GetDocuments())
        EXPECT_NE(doc->GetPathName(), good);
}

// The end of the name decides how a file is run, so an .exe in the middle must not send it to the
// program launcher. The box with its text shows that the script host ran it.
TEST_F(FrameMacrosTest, RunExeVbsRunsAsAMacroNotAsAProgram)
{
    MessageBoxService::ClearLog();
    const QString path = WriteMacro(QStringLiteral("run.exe.vbs"), QStringLiteral("Sub Main()\r\n  MsgBox \"ran\"\r\nEnd Sub : Main\r\n"));
    EXPECT_TRUE(frame->RunMacroFile(path));
    ASSERT_EQ(MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(MessageBoxService::Log().front().text, "ran");
    // A program that is not there does not start.
    EXPECT_FALSE(frame->RunMacroFile(QString::fromStdString(Path("missing.exe"))));
}

// The button commands map to records by offset: 32978 uses records[1] and 32981 uses records[4],
// so the index is the id less 32977. The three parts cover a record without a file, one whose file
// is missing, and one that runs.
TEST_F(FrameMacrosTest, MacroButtonsRunTheirRecordsFileOrSayWhyNot)
{
    MessageBoxService::ClearLog();
    Command(32982);
    ASSERT_EQ(MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(MessageBoxService::Log().front().text, "No filename found!");

    // Taken by reference, so the assignments below change the frame's own records.
    app::MacroButtonRecords& records = frame->GetMacroButtonRecords();
    records[1].macroFile = QString::fromStdString(Path("gone.vbs"));
    MessageBoxService::ClearLog();
    Command(32978);
    ASSERT_EQ(MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(MessageBoxService::Log().front().text, QStringLiteral("File %1 not found!").arg(records[1].macroFile));

    records[4].macroFile = WriteMacro(QStringLiteral("five.vbs"), QStringLiteral("Sub Main()\r\n  MsgBox \"five\"\r\nEnd Sub : Main\r\n"));
    records[4].statusText = QStringLiteral("Runs macro five");
    MessageBoxService::ClearLog();
    Command(32981);
    ASSERT_EQ(MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(MessageBoxService::Log().front().text, "five");
    QString status;
    // The status text of a button comes from its record at run time, not from a fixed string for
    // the command.
    frame->GetMessageString(32981, status);
    EXPECT_EQ(status, QStringLiteral("Runs macro five"));
}

namespace {

// The program's automation host, so the objects a macro creates act on this frame.
class RunningMacroTest : public FrameMacrosTest {
protected:
    void SetUp() override
    {
        FrameMacrosTest::SetUp();
        // The hook belongs to the whole process, so its value is kept here and put back in
        // TearDown. The tests begin with it empty.
        previousKeep = StartupHooks::Get().keepOpenOnCloseAll;
        StartupHooks::Get().keepOpenOnCloseAll = nullptr;
        appsvc::InstallAutomationHost();
        // Macros reach the program through CreateObject with the Pellam32 names, so the classes
        // are registered before the server starts.
        appsvc::RegisterAutomationClasses();
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp and before the base destroys the frame, because the
        // automation objects act on that frame.
        automation::PellamServerModule::Instance().StopServer();
        automation::AutomationHost::Install(nullptr);
        StartupHooks::Get().keepOpenOnCloseAll = previousKeep;
        FrameMacrosTest::TearDown();
    }
    std::function<bool(CDocument*)> previousKeep;
};

} // namespace

TEST_F(RunningMacroTest, ARecordedCloseAllReplaysAndLeavesTheProgramRunning)
{
    OpenThreeWindows();
    automation::CMacroDoc* recording = StartRecording();
    ASSERT_NE(recording, nullptr);
    Command(32885); // Window > Close All
    Pump();
    ui::OnStopRecording();
    // The recording document has to survive the Close All that it recorded, since it is still used
    // here. The script is completed before its text is taken, because that text is saved and run
    // as a file.
    ASSERT_TRUE(recording->FinishScript());
    const QString text = recording->GetText();
    ASSERT_TRUE(text.contains(QStringLiteral("Winds.CloseAll")));
    const QString path = WriteMacro(QStringLiteral("closeall.vbs"), text);

    // The recorded command closed the first three documents, so the same three names are opened
    // again for the replay to close.
    OpenThreeWindows();
    ASSERT_EQ(pellamData->GetDocuments().size(), 3u);
    MessageBoxService::ClearLog();
    EXPECT_TRUE(frame->RunMacroFile(path));
    Pump();
    EXPECT_TRUE(pellamData->GetDocuments().empty());
    // The streamed part is evaluated just when the check fails. The log then holds a box, so
    // front() is not called on an empty log.
    EXPECT_TRUE(MessageBoxService::Log().empty()) << MessageBoxService::Log().front().text.toStdString();
    EXPECT_TRUE(frame->IsWindow());
    for (CDocument* doc : macros->GetDocuments())
        EXPECT_NE(doc->GetPathName(), path) << "the macro ran cleanly and was closed";
}

TEST_F(RunningMacroTest, DocsCloseAllFromARunningMacroSparesTheMacroAndTheProgram)
{
    OpenThreeWindows();
    // The objects are created by top-level statements, which run before the last line calls Main.
    // Main then closes everything twice, by documents and by windows, while its own document is
    // open, and reports both counts in one box.
    const QString path = WriteMacro(
        QStringLiteral("docs.vbs"),
        QStringLiteral("Dim Docs: Set Docs = CreateObject(\"Pellam32.DocFiles\")\r\n"
                       "Dim Winds: Set Winds = CreateObject(\"Pellam32.DocWindows\")\r\n"
                       "Dim Pellam: Set Pellam = CreateObject(\"Pellam32.Pellam32App\")\r\n"
                       "Sub Main()\r\n  Docs.CloseAll\r\n  Winds.CloseAll\r\n"
                       "  MsgBox \"data \" & Docs.Count & \", open \" & Pellam.CountOpenDocs\r\n"
                       "End Sub : Main\r\n"));
    MessageBoxService::ClearLog();
    EXPECT_TRUE(frame->RunMacroFile(path));
    Pump();
    ASSERT_EQ(MessageBoxService::Log().size(), 1u);
    // The macro's own document is the one left while it runs.
    EXPECT_EQ(MessageBoxService::Log().front().text, "data 0, open 1");
    EXPECT_TRUE(pellamData->GetDocuments().empty());
    EXPECT_TRUE(frame->IsWindow());
}

TEST_F(RunningMacroTest, StatusBarMsgOverTheBusShowsItsTextInTheStatusBar)
{
    lumetra::test::PrivateBus bus;
    // Without a daemon there is nothing to test against, so the test is skipped instead of
    // failing.
    if (!bus.Ok())
        GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    com::DBusBridge server(bus.Connection());
    // Kept in a variable because the connection must be closed under the same name at the end.
    const QString clientName = QStringLiteral("status-client");
    {
        // The client has its own connection to the same bus, so each call really travels over it
        // to the server in this process. The frame can then be checked directly. The block ends
        // the client and its remote object before the connection is dropped.
        com::DBusBridge client(QDBusConnection::connectToBus(bus.Address(), clientName));
        com::ComPtr<com::Dispatch> pellam;
        ASSERT_EQ(client.CreateRemoteObject(server.UniqueName(), QStringLiteral("Pellam32.Pellam32App"), pellam), com::S_OK);
        CQVStatusBar* bar = frame->GetStatusBar();
        ASSERT_NE(bar, nullptr);
        com::Variant ok;
        ASSERT_EQ(pellam->Call(QStringLiteral("StatusBarMsg"),
                               {com::Variant(std::int16_t{0}), com::Variant(std::int16_t{1}),
                                com::Variant(QStringLiteral("Cooling to -40"))},
                               &ok),
                  com::S_OK);
        EXPECT_EQ(ok, com::Variant::Bool(true));
        EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("Cooling to -40"));

        ASSERT_EQ(pellam->Call(QStringLiteral("ShowProgress"), {com::Variant(std::int16_t{40})}), com::S_OK);
        EXPECT_EQ(bar->GetProgressCtrl().GetPos(), 40);
        ASSERT_EQ(pellam->Call(QStringLiteral("ShowProgress"), {com::Variant(std::int16_t{0})}), com::S_OK);

        com::Variant wasOn;
        // The call returns the state from before the change: hiding a shown bar gives True, and
        // showing it again gives False.
        ASSERT_EQ(pellam->Call(QStringLiteral("StatusBar"), {com::Variant::Bool(false)}, &wasOn), com::S_OK);
        EXPECT_EQ(wasOn, com::Variant::Bool(true));
        // isHidden looks at the bar's own state. isVisible would also be false while the frame
        // itself has not been shown.
        EXPECT_TRUE(bar->widget()->isHidden());
        ASSERT_EQ(pellam->Call(QStringLiteral("StatusBar"), {com::Variant::Bool(true)}, &wasOn), com::S_OK);
        EXPECT_EQ(wasOn, com::Variant::Bool(false));
        EXPECT_FALSE(bar->widget()->isHidden());
    }
    QDBusConnection::disconnectFromBus(clientName);
}

TEST_F(RunningMacroTest, SCloseOpenDocsFromARunningMacroClosesTheRestAndCountsThem)
{
    // The program's macro template spares what the close-all hook keeps.
    using namespace automation;
    auto* qvMacros = new CQVDocTemplate(
        2133, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
        RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView));
    app->AddDocTemplate(qvMacros);
    OpenThreeWindows();
    const QString path = WriteMacro(
        QStringLiteral("sclose.vbs"),
        QStringLiteral("Dim Pellam: Set Pellam = CreateObject(\"Pellam32.Pellam32App\")\r\n"
                       "Sub Main()\r\n  Dim n, ok\r\n  ok = Pellam.SCloseOpenDocs(n)\r\n"
                       "  MsgBox \"closed \" & n & \" \" & ok & \", open \" & Pellam.CountOpenDocs\r\n"
                       "End Sub : Main\r\n"));
    // Opened through the template made above and run directly, not through the frame, so that this
    // template decides what is spared.
    automation::CMacroDoc* doc = automation::CMacroDoc::OpenHidden(qvMacros, path);
    ASSERT_NE(doc, nullptr);
    MessageBoxService::ClearLog();
    EXPECT_EQ(doc->RunMacro(), com::S_OK);
    ASSERT_EQ(MessageBoxService::Log().size(), 1u);
    // SCloseOpenDocs writes its count into n: the three data documents are closed, and the macro's
    // own document is the one still open.
    EXPECT_EQ(MessageBoxService::Log().front().text, "closed 3 True, open 1");
    // Checked before doc is used again, because the pointer is good only if the macro was spared.
    // RunMacro leaves the document open, so the test closes it.
    ASSERT_EQ(qvMacros->GetDocuments().size(), 1u);
    doc->OnCloseDocument();
    Pump();
}

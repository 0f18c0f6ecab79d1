// The snap-in frame without snap-ins, the recording commands' enable rules through its
// command map, and the host interface (the print window after its frame is gone).
#include "app/mainframe/SnapInFrame.h"
#include "app/mainframe/SnapInHost.h"

#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"
#include "documents/PrintWnd.h"
#include "platform/com/TypeLib.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Module.h"
#include "tests/common/TestEnv.h"
#include "ui/MacroRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using fw::UINT;

namespace {

// A frame that asks for one snap-in category and supplies the host that snap-ins of that category
// talk to. The host is a member bound to the frame, so any pointer handed out by GetSnapInHost is
// good only while the frame lives.
class TestFrame : public CSnapInFrame
{
public:
    TestFrame() : host(*this) {}
    int GetSnapInCategory(const com::Guid** ids) override
    {
        // Static, because the caller receives only a pointer to the id and reads it after this
        // method has returned. The returned 1 is the number of ids behind that pointer.
        static const com::Guid category = IID_ISnapInHost;
        *ids = &category;
        return 1;
    }
    ISnapInHost* GetSnapInHost() override { return &host; }
    CSnapInHost host;
};

struct ItemState
{
    fw::BOOL enabled;
    int check;
};

// Routes a command-state query through the frame the way a menu about to open would, and returns
// what the handlers left. As in MFC, the TRUE asks for a command that finds no handler to be
// disabled.
ItemState Update(fw::CFrameWnd* frame, UINT id)
{
    fw::CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(frame, TRUE);
    return {ui.m_bEnabled, ui.m_nCheck};
}

class SnapInFrameTest : public ::testing::Test
{
protected:
    // Several rounds, because handling one event can post another that only a later round picks
    // up, as closing a window may do.
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void SetUp() override
    {
        // SetUp runs for each test but the type library is registered for the whole process, so
        // the flag limits registration to the first run.
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        // The recorder's state lives outside the fixture, so it is cleared here and again in
        // TearDown to keep one test's recording out of the next.
        ui::ResetRecorderStateForTests();
        // The tests close windows and then keep pumping events; Qt must not take the last closed
        // window as a request to quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(snapIns.isValid());
        // Must come before LoadFrame, because the snap-ins are already counted when that call
        // returns. A test that wants snap-ins fills this folder and then loads a second frame.
        app::SetSnapInFolder(snapIns.path().toStdString()); // an empty folder: no snap-ins
        app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
        frame = new TestFrame;
        ASSERT_TRUE(frame->LoadFrame(0));
        app->m_pMainWnd = frame;
        using namespace automation;
        using namespace documents;
        // The string holds newline-separated fields as in an MFC document template: an empty
        // window title, document name, new-file name, filter text, extension, registered type id
        // and type name. Recording needs this template for the window of the recorded macro.
        app->AddDocTemplate(new fw::CMultiDocTemplate(
            2132, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
            RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView)));
        // Kept in a member so that tests can count the print documents behind the host's print
        // window.
        prints = new fw::CMultiDocTemplate(
            1978, "\nPrint\nPrint\nPrint (*.prn)\n.PRN\nPellam.PrintFile\nPrint", RUNTIME_CLASS(CPrintDoc),
            RUNTIME_CLASS(CPrintWnd), RUNTIME_CLASS(CPrintView));
        app->AddDocTemplate(prints);
    }
    void TearDown() override
    {
        // Recording stops first, while the macro document it writes to is still open. Documents
        // then close before the main window, and the events are pumped while the application
        // object still exists.
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        Pump();
        app.reset();
        ui::ResetRecorderStateForTests();
    }
    // Sends the id in the low word with a zero high word, as a menu choice does. SendMessage is
    // synchronous, so the handler has finished when this returns and the result can be checked at
    // once.
    void Command(UINT id)
    {
        frame->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), 0), 0);
    }

    // Each test gets its own folder, which is deleted with its contents when the fixture object
    // goes, after TearDown.
    QTemporaryDir snapIns;
    std::unique_ptr<fw::CWinApp> app;
    TestFrame* frame = nullptr;
    fw::CMultiDocTemplate* prints = nullptr;
};

} // namespace

TEST_F(SnapInFrameTest, WithoutSnapInsThereIsNoToolsMenuAndTheToolbarIsHidden)
{
    QMenuBar* bar = frame->GetMenuBar();
    for (const char* title : {"&File", "&Edit", "&View", "&Display", "&Process", "&Help"})
        frame->AddMenu(QString::fromLatin1(title));
    frame->ExtendMenu(bar);
    for (QAction* menu : bar->actions())
        EXPECT_NE(menu->text(), QStringLiteral("&Tools"));
    EXPECT_EQ(frame->GetSnapInCount(), 0);
    EXPECT_EQ(frame->GetToolsMenu(), nullptr);
    ASSERT_TRUE(frame->GetSnapInToolBar().IsWindow());
    // The same 59999 is the command id of the Snap-Ins menu item checked in the two-snap-in test.
    EXPECT_EQ(frame->GetSnapInToolBar().GetDlgCtrlID(), 59999u);
    EXPECT_TRUE(frame->GetSnapInToolBar().widget()->isHidden());
    // The toolbar command still shows and hides the (empty) bar.
    EXPECT_EQ(Update(frame, CSnapInFrame::ID_VIEW_SNAPIN_TOOLBAR).check, 0);
    Command(CSnapInFrame::ID_VIEW_SNAPIN_TOOLBAR);
    EXPECT_FALSE(frame->GetSnapInToolBar().widget()->isHidden());
    EXPECT_EQ(Update(frame, CSnapInFrame::ID_VIEW_SNAPIN_TOOLBAR).check, 1);
    // Snap-in commands with no snap-in behind them stay disabled.
    EXPECT_FALSE(Update(frame, CSnapInFrame::ID_SNAPIN_FIRST).enabled);
}

TEST_F(SnapInFrameTest, RecordingCommandsEnableRules)
{
    // One command's expected state in each of the four phases, in the order the test passes
    // through them. A pair is enabled, then check: Record is {TRUE, 1} while recording, so it
    // stays available and is ticked.
    struct Row
    {
        UINT id;
        ItemState idle, recording, activeWindow, stopped;
    };
    // Run Macro is disabled at the frame; once recording stops, the recorded macro's
    // window is the active child and its view enables it.
    const Row rows[] = {
        {ui::ID_MACRO_RECORD, {TRUE, 0}, {TRUE, 1}, {TRUE, 1}, {TRUE, 0}},
        {ui::ID_MACRO_STOP, {FALSE, 0}, {TRUE, 0}, {TRUE, 0}, {FALSE, 0}},
        {ui::ID_MACRO_RUN, {FALSE, 0}, {FALSE, 0}, {FALSE, 0}, {TRUE, 0}},
        {ui::ID_MACRO_USE_ACTIVE_WINDOW, {FALSE, 0}, {TRUE, 0}, {TRUE, 1}, {FALSE, 0}},
    };
    // The pointer to member picks the column, so the same table serves each phase, and a failure
    // names both phase and command id.
    auto expectAll = [&](ItemState Row::*phaseState, const char* phase) {
        for (const Row& row : rows) {
            const ItemState want = row.*phaseState;
            const ItemState got = Update(frame, row.id);
            EXPECT_EQ(got.enabled, want.enabled) << phase << " " << row.id;
            EXPECT_EQ(got.check, want.check) << phase << " " << row.id;
        }
    };
    expectAll(&Row::idle, "idle");
    Command(ui::ID_MACRO_RECORD);
    ASSERT_TRUE(ui::IsMacroRecording());
    expectAll(&Row::recording, "recording");
    // Switches the mode on: only this command's own check goes from 0 to 1, the other three rows
    // stay as in the recording phase. Stopping clears the check and disables the command.
    Command(ui::ID_MACRO_USE_ACTIVE_WINDOW);
    expectAll(&Row::activeWindow, "active window");
    Command(ui::ID_MACRO_STOP);
    EXPECT_FALSE(ui::IsMacroRecording());
    expectAll(&Row::stopped, "stopped");
    // The keystroke forms reach the same handlers.
    Command(ui::ID_MACRO_RECORD_KEYSTROKE);
    EXPECT_TRUE(ui::IsMacroRecording());
    // The return value tells whether the line was taken: true while a recording is open, false for
    // the same call after the stop below.
    EXPECT_TRUE(CSnapInFrame::RecordMacroLine(QStringLiteral("' a plain line")));
    Command(ui::ID_MACRO_STOP_RECORDING);
    EXPECT_FALSE(ui::IsMacroRecording());
    EXPECT_FALSE(CSnapInFrame::RecordMacroLine(QStringLiteral("' not written")));
}

TEST_F(SnapInFrameTest, HostPrintWindowIsForgottenWhenItsFrameGoes)
{
    CSnapInHost& host = frame->host;
    fw::CFrameWnd* first = host.GetPrintWindow();
    ASSERT_NE(first, nullptr);
    // A second request returns the existing frame and opens no further document, hence the count
    // of 1 below.
    EXPECT_EQ(host.GetPrintWindow(), first);
    EXPECT_EQ(prints->GetDocuments().size(), 1u);

    // The user closes the print window: the host must not hand out the dead frame.
    first->SendMessage(fw::WM_CLOSE);
    Pump();
    // PrintWindow only reports the current window, whereas GetPrintWindow makes one when there is
    // none. Asking with PrintWindow first shows that the old pointer was dropped before a new
    // frame could replace it.
    EXPECT_EQ(host.PrintWindow(), nullptr);
    fw::CFrameWnd* second = host.GetPrintWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsWindow());
    // Still 1, not 2: the closed print document has left its template before the new one joined
    // it.
    EXPECT_EQ(prints->GetDocuments().size(), 1u);

    host.ClosePrintWindow();
    Pump();
    EXPECT_EQ(host.PrintWindow(), nullptr);
    host.ClosePrintWindow(); // nothing left to close
    ASSERT_NE(host.GetPrintWindow(), nullptr);
}

TEST_F(SnapInFrameTest, HostWindowsAndIdentity)
{
    CSnapInHost& host = frame->host;
    EXPECT_EQ(host.GetMainWindow(), frame->GetSafeHwnd());
    EXPECT_EQ(host.GetDocumentWindow(nullptr), nullptr); // no MDI child
    const QString notOpen = QStringLiteral("/nowhere/not-open.kxd");
    // A file that is not open yields null; the lookup does not open it.
    EXPECT_EQ(host.GetFileWindow(&notOpen), nullptr);
    EXPECT_EQ(host.GetOpenDocumentCount(), 0);

    void* out = nullptr;
    // A successful QueryInterface adds a reference, which the Release below gives back.
    EXPECT_EQ(host.QueryInterface(IID_ISnapInHost, &out), com::S_OK);
    EXPECT_EQ(out, static_cast<ISnapInHost*>(&host));
    host.Release();
    // out still holds the host's address from the first query, so the null check after this proves
    // that a refused query overwrites it.
    EXPECT_EQ(host.QueryInterface(com::IID_IDispatch, &out), com::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    fw::CFrameWnd* print = host.GetPrintWindow();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(host.GetOpenDocumentCount(), 1);
    // The host closes its own print window along with the other documents, so its stored pointer
    // must be cleared on this path too.
    EXPECT_EQ(host.CloseAllDocuments(0), 0);
    Pump();
    EXPECT_EQ(host.GetOpenDocumentCount(), 0);
    EXPECT_EQ(host.PrintWindow(), nullptr);
}

TEST_F(SnapInFrameTest, TwoSnapInsShareTheToolsMenuAtPositionFive)
{
    const std::string folder = snapIns.path().toStdString() + "/";
    // The library goes beside the .snapin files because their Library entry names it without a
    // path.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/libtestsnapin.so"),
                            QString::fromStdString(folder + "libtestsnapin.so")));
    ::chmod((folder + "libtestsnapin.so").c_str(), 0755);
    QImage image(16, 15, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "tool.png")));
    const char* const classes[] = {"{11111111-1111-1111-1111-111111111111}",
                                   "{33333333-3333-3333-3333-333333333333}"};
    // The two descriptions differ only in class id and file name; both use the same library, texts
    // and picture, so two snap-ins come from one module.
    for (const char* classId : classes) {
        std::ofstream out(folder + classId + ".snapin");
        // The doubled backslash in string 101 writes a backslash and an n into the file, not a
        // line break. The part before it becomes the status text and the part after it the tool
        // tip, as checked further down.
        out << "[SnapIn]\nClassId=" << classId << "\nLibrary=libtestsnapin.so\n"
            << "Implements={6AE74760-83C6-11D0-A2A7-000000000000}\n"
            << "Requires={BCBC1AE2-FAA0-11D0-9A86-0040052C9703}\n"
            << "[Strings]\n100=&Test Tool\n101=Runs the test tool\\nTest Tool\n[Bitmaps]\n200=tool.png\n";
    }
    // A second frame is needed because the one from SetUp was loaded while the folder was still
    // empty.
    auto* tools = new TestFrame;
    ASSERT_TRUE(tools->LoadFrame(0));
    ASSERT_EQ(tools->GetSnapInCount(), 2);
    // Command ids count up from 60000 in snap-in order, so index 1 has 60001.
    EXPECT_EQ(tools->GetSnapIn(1)->commandId, 60001u);
    EXPECT_FALSE(tools->GetSnapInToolBar().widget()->isHidden());
    EXPECT_EQ(tools->GetSnapInToolBar().GetButtonCount(), 2);

    // The menu bar is built after the snap-ins: the popup joins it then, between Display
    // and Process, and the View menu's toolbar popup gets the Snap-Ins item.
    QMenuBar* bar = tools->GetMenuBar();
    QMenu* toolbars = nullptr;
    for (const char* title : {"&File", "&Edit", "&View", "&Acquisition", "&Display", "&Process", "&Help"}) {
        QMenu* menu = tools->AddMenu(QString::fromLatin1(title));
        if (QString::fromLatin1(title) == QStringLiteral("&View"))
            toolbars = menu->addMenu(QStringLiteral("&Toolbars..."));
    }
    tools->ExtendMenu(bar);
    tools->ExtendMenu(bar); // once per bar
    // Seven menus added above plus one Tools popup; a second insertion by the repeated call would
    // give 9.
    ASSERT_EQ(bar->actions().size(), 8);
    EXPECT_EQ(bar->actions()[4]->text(), QStringLiteral("&Display"));
    EXPECT_EQ(bar->actions()[5]->text(), QStringLiteral("&Tools"));
    EXPECT_EQ(bar->actions()[6]->text(), QStringLiteral("&Process"));
    ASSERT_NE(tools->GetToolsMenu(), nullptr);
    const QList<QAction*> items = tools->GetToolsMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(fw::ActionCommandId(items[0]), 60000u);
    EXPECT_EQ(fw::ActionCommandId(items[1]), 60001u);
    ASSERT_EQ(toolbars->actions().size(), 1);
    EXPECT_EQ(toolbars->actions()[0]->text(), QStringLiteral("Snap-&Ins"));
    EXPECT_EQ(fw::ActionCommandId(toolbars->actions()[0]), 59999u);

    // Commands, state and texts reach the snap-in.
    EXPECT_TRUE(Update(tools, 60001).enabled);
    QString status;
    tools->GetMessageString(60000, status);
    EXPECT_EQ(status, QStringLiteral("Runs the test tool"));
    EXPECT_EQ(tools->GetSnapInToolTip(60000), QStringLiteral("Test Tool"));
    // Two snap-ins occupy 60000 and 60001, so 60002 is the first id with nothing behind it.
    EXPECT_TRUE(tools->GetSnapInToolTip(60002).isEmpty());
    tools->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(60000, 0), 0);
    // Loading the same path again gives the module already in the process, so the exported
    // function answers from the state the frame's snap-ins left there. FreeLibrary below gives
    // back only this extra load.
    win32::HMODULE module = win32::LoadLibrary((folder + "libtestsnapin.so").c_str());
    auto lastHost = reinterpret_cast<void* (*)()>(win32::GetProcAddress(module, "TestSnapInLastHost"));
    ASSERT_NE(lastHost, nullptr);
    // The cast goes through ISnapInHost first because the snap-in was given the interface pointer,
    // whose address can differ from that of the whole host object.
    EXPECT_EQ(lastHost(), static_cast<void*>(static_cast<ISnapInHost*>(&tools->host)));
    win32::FreeLibrary(module);
    // This frame is not the application's main window, so TearDown would not destroy it.
    tools->DestroyWindow();
    Pump();
}

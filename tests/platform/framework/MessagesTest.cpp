// Window messages, run-time classes, the command line, recent files and idle pumping.
#include "tests/common/EventWait.h"
#include "tests/platform/framework/TestClasses.h"

#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/RecentFileList.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"

#include <QApplication>
#include <QMenu>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace fw;

namespace {

// Creation by name works for a class registered with IMPLEMENT_DYNCREATE, as CTestDoc is. IsKindOf
// then climbs the chain of base classes: CDocument and CCmdTarget lie on the way up from CTestDoc,
// CWnd does not. A name that cannot be created gives null rather than an error.
TEST(RuntimeClassTest, ClassesAreCreatedByNameAndKnowTheirBases)
{
    std::unique_ptr<CObject> doc(CRuntimeClass::CreateObject("CTestDoc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(doc->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(doc->GetRuntimeClass()->m_lpszClassName, "CTestDoc");
    EXPECT_EQ(CRuntimeClass::CreateObject("CView"), nullptr) << "an abstract class is not creatable";
    EXPECT_EQ(CRuntimeClass::CreateObject("ctestdoc"), nullptr) << "class names are case-sensitive";
    EXPECT_EQ(CRuntimeClass::FromName("CTestView")->m_pBaseClass, RUNTIME_CLASS(CView));
}

// The number belongs to the name, whatever its case or string type, unlike the case-sensitive
// class names above. An empty name registers nothing and gives 0, which callers can tell from a
// real message.
TEST(RegisteredMessageTest, OneNameGivesOneNumberInTheRegisteredRange)
{
    const UINT redraw = RegisterWindowMessage("QVREDRAWDATA");
    const UINT active = RegisterWindowMessage("PELLAM32ACTIVE");
    EXPECT_GE(redraw, REGISTERED_MESSAGE_FIRST);
    EXPECT_NE(redraw, active);
    EXPECT_EQ(RegisterWindowMessage("qvredrawdata"), redraw);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("QVREDRAWDATA")), redraw);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

// Each test gets its own top-level window, so handlers mapped in one test are gone before the
// next. A failed Create in SetUp is fatal, and the test body is then skipped.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wnd = std::make_unique<CWnd>();
        ASSERT_TRUE(wnd->Create(QStringLiteral("target"), WS_OVERLAPPED, QRect(0, 0, 100, 100), nullptr, 0));
    }
    void TearDown() override
    {
        // The window goes first and the event loop runs after it, so that events still queued are
        // worked off here and do not surface in the next test.
        wnd.reset();
        QApplication::processEvents();
    }
    std::unique_ptr<CWnd> wnd;
};

TEST_F(MessageTest, ASendFromAWorkerRunsOnTheUserInterfaceThreadWhileTheWorkerWaits)
{
    const UINT redraw = RegisterWindowMessage("QVREDRAWDATA");
    // Needs no atomic: the handler writes it on the user interface thread, and the same thread
    // reads it at the end.
    QThread* handlerThread = nullptr;
    std::atomic<bool> handled{false};
    wnd->MapMessage(redraw, [&](WPARAM wp, LPARAM lp) -> LRESULT {
        handlerThread = QThread::currentThread();
        handled = true;
        return static_cast<LRESULT>(wp) + lp;
    });
    std::atomic<LRESULT> result{0};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // WPARAM(-1) & 0xFF is 255, so the handler returns 255 + 40 = 295. The result is not zero,
        // which lets the loop below tell it from the starting value.
        result = wnd->SendMessage(redraw, WPARAM(-1) & 0xFF, 40);
        // The handler has run by the time the send returns.
        returned = handled.load();
    });
    // This thread must keep handling events here. Joining at once would deadlock, because the
    // worker waits for a handler that only this thread can run. The loop may end between the
    // worker's two stores; the join then makes sure both are done before they are checked.
    while (!returned.load() && result.load() == 0)
        lumetra::test::WaitForEvents(1);
    worker.join();
    EXPECT_EQ(result.load(), 255 + 40);
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(handlerThread, QApplication::instance()->thread());
}

// Here the user interface thread blocks on an event instead of running the event loop. The worker
// sets the event only after its send has returned, so the wait can succeed only if the handler ran
// during the wait.
TEST_F(MessageTest, AUserInterfaceThreadWaitingOnAWorkerStillAnswersItsSends)
{
    wnd->MapMessage(WM_APP + 0x20, [](WPARAM, LPARAM) -> LRESULT { return 7; });
    std::atomic<LRESULT> result{0};
    const win32::HANDLE done = win32::CreateEvent(TRUE, FALSE);
    std::thread worker([&] {
        result = wnd->SendMessage(WM_APP + 0x20);
        win32::SetEvent(done);
    });
    EXPECT_EQ(CWnd::WaitWithSentMessages(done, 5000), win32::WAIT_OBJECT_0);
    worker.join();
    // Closed only after the join, since the worker still uses the handle in SetEvent.
    win32::CloseHandle(done);
    EXPECT_EQ(result.load(), 7);
}

TEST_F(MessageTest, APostedMessageArrivesLaterInOrder)
{
    std::vector<WPARAM> seen;
    wnd->MapMessage(WM_APP + 0x27, [&seen](WPARAM wp, LPARAM) -> LRESULT {
        seen.push_back(wp);
        return 0;
    });
    EXPECT_TRUE(wnd->PostMessage(WM_APP + 0x27, 1));
    // Joining at once fixes the order: the second post is queued after the first. It cannot
    // deadlock as a send would, because a post does not wait for this thread.
    std::thread([&] { wnd->PostMessage(WM_APP + 0x27, 2); }).join();
    EXPECT_TRUE(seen.empty()) << "posting does not run the handler";
    QApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
}

// DestroyWindow ends the window but not the CWnd object, so the calls afterwards are valid and
// report failure by their results. The handler would return at least 1, so a 0 from SendMessage
// also shows that it did not run.
TEST_F(MessageTest, MessagesToADestroyedWindowAreDropped)
{
    int calls = 0;
    wnd->MapMessage(WM_APP + 1, [&calls](WPARAM, LPARAM) -> LRESULT { return ++calls; });
    EXPECT_TRUE(wnd->PostMessage(WM_APP + 1));
    wnd->DestroyWindow();
    QApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(wnd->SendMessage(WM_APP + 1), 0);
    EXPECT_FALSE(wnd->PostMessage(WM_APP + 1));
}

TEST_F(MessageTest, APostedCloseDestroysTheWindowOnlyWhenDelivered)
{
    bool destroyed = false;
    wnd->MapMessage(WM_DESTROY, [&destroyed](WPARAM, LPARAM) -> LRESULT {
        destroyed = true;
        return 0;
    });
    // The close only sits in the queue, so the window still exists on the next line. Handling it
    // destroys the window, which in turn sends WM_DESTROY to the handler above.
    wnd->PostMessage(WM_CLOSE);
    EXPECT_TRUE(wnd->IsWindow());
    QApplication::processEvents();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(wnd->IsWindow());
}

TEST_F(MessageTest, ProgramCommandsKeepTheirCodeInTheCurrentMessage)
{
    WORD code = 0;
    int plain = 0;
    // A command handler takes no arguments, so it reads the code from the current message.
    // MAKEWPARAM puts the command id in the low word and the code in the high word, where HIWORD
    // finds it.
    wnd->MapCommand(32769, [&] {
        code = HIWORD(CWnd::GetCurrentMessage()->wParam);
        ++plain;
    });
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(32769, CN_PROGRAM), 0);
    EXPECT_EQ(plain, 1) << "a program command runs as a plain command";
    EXPECT_EQ(code, CN_PROGRAM);
    // Code 0 reaches the same handler, this time through the queue, and replaces the CN_PROGRAM
    // kept from the send.
    wnd->PostMessage(WM_COMMAND, MAKEWPARAM(32769, 0), 0);
    QApplication::processEvents();
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CWnd::GetCurrentMessage()->message, WM_NULL) << "outside a handler there is no current message";
}

TEST_F(MessageTest, ChildrenAreFoundByControlIdAndWindowTextGoesToTheWidget)
{
    // A local of the test body, so it is destroyed before TearDown resets its parent.
    CWnd child;
    ASSERT_TRUE(child.Create(QString(), WS_CHILD | WS_VISIBLE, QRect(0, 0, 10, 10), wnd.get(), 1092));
    EXPECT_EQ(wnd->GetDlgItem(1092), &child);
    EXPECT_EQ(child.GetParent(), wnd.get());
    EXPECT_EQ(wnd->GetDlgItem(4711), nullptr);
    wnd->SetWindowText(QStringLiteral("Status"));
    EXPECT_EQ(wnd->GetSafeHwnd()->windowTitle(), QStringLiteral("Status"));
    EXPECT_EQ(wnd->GetWindowText(), QStringLiteral("Status"));
}

// A switch may begin with a slash or a dash, but a leading slash alone does not make one:
// /data/run.kxd is still taken as a file to open. The automation and embedding switches set their
// flag and leave the command at FileNew.
TEST(CommandLineTest, ShellCommandsAndSwitches)
{
    struct Case {
        QStringList args;
        CCommandLineInfo::ShellCommand command;
        bool automated;
        bool embedded;
        QString file;
    } cases[] = {
        {{}, CCommandLineInfo::FileNew, false, false, {}},
        {{"/data/run.kxd"}, CCommandLineInfo::FileOpen, false, false, "/data/run.kxd"},
        {{"/Automation"}, CCommandLineInfo::FileNew, true, false, {}},
        {{"-Embedding"}, CCommandLineInfo::FileNew, false, true, {}},
        {{"/p", "run.kxd"}, CCommandLineInfo::FilePrint, false, false, "run.kxd"},
        {{"/dde"}, CCommandLineInfo::FileDDE, false, false, {}},
    };
    // A fresh info for each case keeps flags and file names from carrying over to the next.
    for (const Case& c : cases) {
        CCommandLineInfo info;
        info.ParseArguments(c.args);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.join(' ').toStdString();
        EXPECT_EQ(info.m_bRunAutomated, c.automated) << c.args.join(' ').toStdString();
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << c.args.join(' ').toStdString();
        EXPECT_EQ(info.m_strFileName, c.file) << c.args.join(' ').toStdString();
    }
}

TEST(RecentFileListTest, EntriesMoveToTheFrontAndSurviveInTheProfile)
{
    CWinApp app(QStringLiteral("Lumetra/32"));
    // The last argument is the capacity of three. The %1 in the entry name is replaced by a number
    // that starts at 1, so list[0] is stored as Macro1.
    CRecentFileList list(0, QStringLiteral("RecentMacros"), QStringLiteral("Macro%1"), 3);
    list.Add("/m/a.vbs");
    list.Add("/m/b.vbs");
    list.Add("/m/c.vbs");
    list.Add("/m/a.vbs");
    EXPECT_EQ(list[0], QStringLiteral("/m/a.vbs"));
    EXPECT_EQ(list[1], QStringLiteral("/m/c.vbs"));
    EXPECT_EQ(list[2], QStringLiteral("/m/b.vbs"));
    // Adding a, b, c and then a again gave a, c, b, with no second a. Adding d pushes b out and
    // leaves d, a, c; removing entry 0 then leaves a, c.
    list.Add("/m/d.vbs");
    EXPECT_EQ(list[2], QStringLiteral("/m/c.vbs")) << "the oldest entry drops out";
    list.Remove(0);
    EXPECT_EQ(list[0], QStringLiteral("/m/a.vbs"));
    EXPECT_EQ(list.Count(), 2);
    list.WriteList();
    EXPECT_EQ(app.GetProfileString("RecentMacros", "Macro1"), QStringLiteral("/m/a.vbs"));
    EXPECT_FALSE(app.Profile().GetString("RecentMacros", "Macro3").has_value());

    // A second list with the same section and entry names starts without the first one's entries,
    // so what it shows after ReadList came from the profile.
    CRecentFileList again(0, QStringLiteral("RecentMacros"), QStringLiteral("Macro%1"), 3);
    again.ReadList();
    EXPECT_EQ(again[1], QStringLiteral("/m/c.vbs"));

    QMenu menu;
    // The placeholder marks the place of the entries by carrying the list's first command id, so
    // it needs that id before UpdateMenu runs.
    auto* placeholder = menu.addAction(QStringLiteral("Recent File"));
    SetActionCommandId(placeholder, again.FirstCommandId());
    again.UpdateMenu(&menu);
    QStringList texts;
    for (QAction* a : menu.actions())
        if (a->isVisible())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"&1 /m/a.vbs", "&2 /m/c.vbs"}));
}

TEST(WinAppTest, IdleCountsUpUntilTheApplicationHasHadEnough)
{
    struct App : CWinApp {
        std::vector<long> counts;
        BOOL OnIdle(long count) override
        {
            counts.push_back(count);
            // A nonzero result asks for another idle call. Counts 0 and 1 ask for more and 2 does
            // not, so exactly three calls are recorded.
            return count < 2;
        }
    } app;
    EXPECT_TRUE(app.PumpWaitingMessages());
    EXPECT_EQ(app.counts, (std::vector<long>{0, 1, 2}));
    // PumpWaitingMessages reports the quit request by returning FALSE, and does so again on the
    // second call because the request is not used up.
    CWinApp::PostQuitMessage(3);
    EXPECT_FALSE(app.PumpWaitingMessages());
    EXPECT_FALSE(app.PumpWaitingMessages()) << "the quit request is kept";
    EXPECT_TRUE(app.IsQuitPending());
}

// A string that holds a number can be read as an integer, and section and entry names ignore case.
// An integer is not turned into text: reading it as a string gives the default, just as a missing
// entry does.
TEST(WinAppTest, ProfileValuesKeepTheirType)
{
    CWinApp app(QStringLiteral("Lumetra/32"));
    app.SetRegistryKey(QStringLiteral("Quillan"));
    app.WriteProfileString("Preferences", "Default Data File Type", "2");
    EXPECT_EQ(app.GetProfileInt("preferences", "default data file type", 1), 2);
    app.WriteProfileInt("Windows", "Count", 5);
    EXPECT_EQ(app.GetProfileString("Windows", "Count", "none"), QStringLiteral("none"));
    EXPECT_EQ(app.GetProfileInt("Windows", "Missing", 9), 9);
}

} // namespace

// The main frame: placement kept across runs, frame-ready messages from a worker
// thread, the status query over the window message and the bus, the guard on
// closing during a run, menu items that vanish without a timing library, and
// the menu's access keys.
#include "tests/common/EventWait.h"
#include "app/mainframe/MainFrame.h"

#include "app/CommandTexts.h"
#include "app/mainframe/MainMenu.h"
#include "automation/server/PellamServerModule.h"
#include "display/GrafState.h"
#include "hardware/CommandEnable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/com/DBusBridge.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/automation/PrivateBus.h"
#include "ui/PrivateMessages.h"
#include "ui/ProcessOperations.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace fw;

namespace {

// The experiment settings as far as the frame reads them: whether a run is active.
class RunFlagSettings : public hw::IExperimentSettings
{
public:
    // An id other than EXP_RUNNING is refused and *value stays as the caller left it, so the
    // caller must look at the return code before using the value.
    int32_t GetParam(int32_t id, int32_t* value) override
    {
        if (id != EXP_RUNNING) return EXP_ERR_BADPARAM;
        *value = running;
        return EXP_ERR_NONE;
    }
    // The setters report success and keep nothing. A write by the frame therefore cannot change
    // running; the tests set that field directly.
    int32_t SetParam(int32_t, int32_t) override { return EXP_ERR_NONE; }
    int32_t SetDoubleParam(int32_t, double) override { return EXP_ERR_NONE; }
    int32_t SetStringParamFromText(int32_t, const char*) override { return EXP_ERR_NONE; }
    bool StoreRoi(const int32_t*, int16_t, bool, bool) override { return true; }
    // 0 is idle and 1 is a run in progress. The status query turns these into -2 and -1.
    int32_t running = 0;
};

// Draws nothing and records each update it is handed, so a test can count the updates, read their
// hints and tell which thread brought them.
class ProbeView : public CView
{
public:
    void OnDraw(gdi::CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, CObject*) override
    {
        hints.push_back(hint);
        // The flag latches: one update off the UI thread turns it false, and later updates on the
        // right thread cannot turn it back.
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    }
    std::vector<LPARAM> hints;
    bool onUiThread = true;
};

// The result of PumpUntil is dropped, so running out of time looks the same as success here.
// Callers check their condition again afterwards.
void ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    lumetra::test::PumpUntil(done, timeoutMs);
}

// Each test gets a fresh application object and idle settings, but the screen metrics, hardware
// services, command flags and message box state live outside the fixture. SetUp and TearDown put
// those back so that one test does not colour the next.
class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gdi::ScreenMetrics m;
        m.width = 1600;
        m.height = 1200;
        // Set before a test opens its frame, so that placement works against a known 1600 x 1200
        // screen and not that of the machine.
        gdi::SetScreenMetrics(m);
        hw::HardwareServices services;
        // The services hold a plain pointer to a member of this fixture. TearDown has to replace
        // them before the fixture is destroyed, or the pointer would dangle.
        services.settings = &m_settings;
        hw::SetHardwareServices(services);
        ResetCommandState();
    }
    void TearDown() override
    {
        // MainFrame is null when the test has already closed its frame, and then there is nothing
        // to destroy. The frame goes while the settings it reads are still installed.
        if (MainFrame) MainFrame->DestroyWindow();
        // Lets events left over from the window's end run before the services are taken away.
        QCoreApplication::processEvents();
        hw::SetHardwareServices({});
        gdi::SetScreenMetrics(std::nullopt);
        MessageBoxService::Reset();
    }
    // The caller gets a pointer it must not delete, and must not use once the window has been
    // closed or destroyed. EXPECT_TRUE is used because the ASSERT macros return without a value
    // and so do not compile in a function that returns one; a failed load still hands back the
    // pointer.
    CMainFrame* OpenFrame()
    {
        auto* frame = new CMainFrame;
        EXPECT_TRUE(frame->LoadFrame(CMainFrame::IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        return frame;
    }
    // The raw text of the entry, printed when a placement check fails. The checks themselves read
    // the parsed CWindowPlacement.
    QString StoredPlacement()
    {
        return m_app.GetProfileString(QStringLiteral("Windows"), QStringLiteral("Mainframe"));
    }
    // The title must match in full, ampersand included: "&Setup" finds the menu, "Setup" gives
    // null. Callers assert the result before using it.
    QMenu* TopMenu(CMainFrame* frame, const QString& title)
    {
        for (QAction* a : frame->GetMenuBar()->actions())
            if (a->menu() && a->text() == title) return a->menu();
        return nullptr;
    }
    static QMenu* SubMenu(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == title) return a->menu();
        return nullptr;
    }
    // Looks at the menu's own items and does not go down into submenus, so an item of a submenu
    // has to be asked for with that submenu.
    static bool HasCommand(QMenu* menu, UINT id)
    {
        for (QAction* a : menu->actions())
            if (ActionCommandId(a) == id) return true;
        return false;
    }

    CWinApp m_app{QStringLiteral("Lumetra/32")};
    RunFlagSettings m_settings;
};

TEST_F(MainFrameTest, OpensAtItsStoredPlacementAndWritesItBackAtExit)
{
    // Stored order: show, flags, min x/y, max x/y, left, right, top, bottom.
    m_app.WriteProfileString(QStringLiteral("Windows"), QStringLiteral("Mainframe"),
                             QStringLiteral("1,68,0,0,0,0,120,920,90,690"));
    CMainFrame* frame = OpenFrame();
    ASSERT_EQ(MainFrame, frame);
    // The entry gives left 120, right 920, top 90 and bottom 690, which makes a width of 920 - 120
    // = 800 and a height of 690 - 90 = 600.
    EXPECT_EQ(frame->GetWindowRect(), QRect(120, 90, 800, 600));
    EXPECT_NE(GetGrafState(), nullptr);

    frame->MoveWindow(200, 150, 640, 480);
    // Read back from the window and not taken from the numbers above, so the check holds even if
    // the window system places the frame a little differently.
    const QRect moved = frame->GetWindowRect();
    frame->SendMessage(WM_CLOSE);
    // The close may need events to finish, so the entry is read after the global pointer has been
    // cleared.
    ProcessUntil([] { return MainFrame == nullptr; });
    EXPECT_EQ(MainFrame, nullptr);
    CWindowPlacement stored;
    ASSERT_TRUE(stored.Read(QStringLiteral("Windows"), QStringLiteral("Mainframe")));
    EXPECT_EQ(stored.normal.ToQRect(), moved) << StoredPlacement().toStdString();
}

// The stored entry follows the frame while the program runs, so a program that never
// reaches its exit (killed, crashed) comes back as the user last had it: maximised.
TEST_F(MainFrameTest, AKilledProgramComesBackInTheStateTheUserLastGaveTheFrame)
{
    // Reads the entry anew on each call, so every check sees what is stored at that moment and not
    // an earlier copy.
    auto stored = [] {
        CWindowPlacement p;
        EXPECT_TRUE(p.Read(QStringLiteral("Windows"), QStringLiteral("Mainframe")));
        return p;
    };
    // The frame was maximised at the last exit.
    m_app.WriteProfileString(QStringLiteral("Windows"), QStringLiteral("Mainframe"),
                             QStringLiteral("3,68,0,0,0,0,120,920,90,690"));
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame->IsZoomed());
    EXPECT_EQ(stored().showCmd, SW_PLACE_SHOWMAXIMIZED) << StoredPlacement().toStdString();
    // While the frame is maximised the entry keeps the normal rectangle beside the state. Storing
    // the maximised size here would lose the place to go back to.
    EXPECT_EQ(stored().normal.ToQRect(), QRect(120, 90, 800, 600));

    // Un-maximised by the user: stored so at once, and where it went once it settled.
    frame->GetSafeHwnd()->showNormal();
    QCoreApplication::processEvents();
    ASSERT_FALSE(frame->IsZoomed());
    EXPECT_NE(stored().showCmd, SW_PLACE_SHOWMAXIMIZED) << StoredPlacement().toStdString();
    // The state is stored at once but the rectangle only after the window has settled, hence the
    // wait. Both sides are read again on each pass because the window may still be moving.
    ProcessUntil([&] { return stored().normal.ToQRect() == frame->GetWindowRect(); }, 30000);
    EXPECT_EQ(stored().normal.ToQRect(), frame->GetWindowRect());
    // And maximised again.
    frame->GetSafeHwnd()->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().showCmd, SW_PLACE_SHOWMAXIMIZED) << StoredPlacement().toStdString();

    // Killed: the frame goes without its exit, and the next start comes up maximised.
    frame->DestroyWindow();
    ProcessUntil([] { return MainFrame == nullptr; });
    ASSERT_EQ(MainFrame, nullptr);
    CMainFrame* again = OpenFrame();
    EXPECT_TRUE(again->IsZoomed()) << StoredPlacement().toStdString();
    // Un-maximised, it goes back to the rectangle stored for its normal state.
    again->GetSafeHwnd()->showNormal();
    QCoreApplication::processEvents();
    // The normal rectangle has come through un-maximising, maximising, the kill and the new start
    // unchanged: 120, 90 and 800 x 600 as first stored.
    EXPECT_EQ(again->GetWindowRect(), QRect(120, 90, 800, 600));
}

TEST_F(MainFrameTest, FrameReadyMessagesFromAWorkerUpdateTheViewsOnTheUiThread)
{
    CMainFrame* frame = OpenFrame();
    CDocument doc;
    // The document is on the stack. Without this it would delete itself when its last view is
    // removed at the end of the test.
    doc.m_bAutoDelete = FALSE;
    ProbeView view;
    doc.AddView(&view);

    // Written by the worker and read by the UI thread's wait, so it has to be atomic. It counts
    // sends that have returned, not merely started.
    std::atomic<int> sent{0};
    std::thread run([&] {
        for (int i = 0; i < 2; ++i) {
            // The first parameter becomes the hint the views receive and the second carries the
            // document's address, so doc must outlive the sends.
            frame->SendMessage(RedrawDataMessage, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&doc));
            ++sent;
        }
    });
    // The UI thread has to process events while the worker sends, since the views are updated
    // there. Joining first could leave the worker waiting for a thread that is itself waiting in
    // join.
    ProcessUntil([&] { return sent == 2; });
    run.join();
    // Two messages give two updates, each with hint -1: none is lost and the two are not merged.
    EXPECT_EQ(view.hints, (std::vector<LPARAM>{-1, -1}));
    EXPECT_TRUE(view.onUiThread);
    // Equal ticks pass, as two messages can fall within the same tick.
    EXPECT_GE(CurrentFrameTick.load(), PreviousFrameTick.load());
    // view is declared after doc and so is destroyed first. The document lets go of it while both
    // still exist.
    doc.RemoveView(&view);
}

TEST_F(MainFrameTest, StatusQueryAnswersIdleAndRunningByMessageAndOverTheBus)
{
    CMainFrame* frame = OpenFrame();
    EXPECT_EQ(frame->SendMessage(ActiveQueryMessage, 0, 0), -2);
    m_settings.running = 1;
    EXPECT_EQ(frame->SendMessage(ActiveQueryMessage, 0, 0), -1);
    // Put back before the bus part, because the skip below leaves the test at once when no bus
    // daemon can be started.
    m_settings.running = 0;

    lumetra::test::PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no dbus-daemon";
    auto& module = automation::PellamServerModule::Instance();
    ASSERT_TRUE(module.StartBusServer(bus.Connection()));
    // The client has a named connection of its own, so the query travels over the bus, and the
    // name lets the end of the test close it.
    com::DBusBridge client(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("status-client")));
    int32_t answer = 0;
    // The return value tells whether the call went through; the status itself comes back in
    // answer. Both are checked, since answer alone could be left from an earlier call.
    ASSERT_TRUE(client.QueryStatus(QLatin1String(com::DBusBridge::kServiceName), 0, answer));
    EXPECT_EQ(answer, -2);
    m_settings.running = 1;
    ASSERT_TRUE(client.QueryStatus(QLatin1String(com::DBusBridge::kServiceName), 0, answer));
    EXPECT_EQ(answer, -1);
    m_settings.running = 0;
    // The module is a single instance shared by the whole program, so it is reset here and does
    // not carry this private bus into later tests.
    module.Reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("status-client"));
}

TEST_F(MainFrameTest, ClosingDuringARunAsksAndNoKeepsTheRun)
{
    CMainFrame* frame = OpenFrame();
    m_settings.running = 1;
    {
        ScopedMessageBoxPolicy policy({IDNO});
        frame->SendMessage(WM_CLOSE);
        // Gives a close that was merely queued the chance to happen, so that a frame still
        // standing afterwards really was kept.
        QCoreApplication::processEvents();
        ASSERT_EQ(MainFrame, frame);
        EXPECT_TRUE(frame->IsWindow());
        const auto log = MessageBoxService::Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, QStringLiteral("Closing This View Now Will STOP Data Collection!  Continue?"));
        EXPECT_EQ(m_settings.running, 1);
    }
    {
        // A new policy answers the same question with Yes, and this time the frame goes although
        // running is still 1.
        ScopedMessageBoxPolicy policy({IDYES});
        frame->SendMessage(WM_CLOSE);
        ProcessUntil([] { return MainFrame == nullptr; });
        EXPECT_EQ(MainFrame, nullptr);
    }
    m_settings.running = 0;
}

TEST_F(MainFrameTest, WithoutTimingLibraryThePulserItemsGoWhenTheirMenusFirstOpen)
{
    CMainFrame* frame = OpenFrame();
    QMenu* setup = TopMenu(frame, QStringLiteral("&Setup"));
    QMenu* acquisition = TopMenu(frame, QStringLiteral("&Acquisition"));
    // Both pointers are followed next, so a missing menu must end the test here.
    ASSERT_TRUE(setup && acquisition);
    QMenu* diagnostics = SubMenu(setup, QStringLiteral("Diagn&ostics"));
    QMenu* preferences = SubMenu(setup, QStringLiteral("P&references..."));
    ASSERT_TRUE(diagnostics && preferences);
    struct Case
    {
        QMenu* menu;
        UINT id;
    };
    const Case cases[] = {{setup, 32876},       {diagnostics, 32875}, {diagnostics, 32956},
                          {diagnostics, 32958}, {acquisition, 32961}, {preferences, 32985}};
    // The items are there until a menu is opened. This check keeps the later one from passing just
    // because an id was never in the menu.
    for (const Case& c : cases) EXPECT_TRUE(HasCommand(c.menu, c.id)) << c.id;
    // Emitting the signal runs what opening the menu would run, without a popup on the screen. The
    // four menus are those that hold the cases.
    for (QMenu* m : {setup, diagnostics, preferences, acquisition}) Q_EMIT m->aboutToShow();
    for (const Case& c : cases) {
        EXPECT_FALSE(HasCommand(c.menu, c.id)) << c.id;
        EXPECT_TRUE(frame->IsCommandRemoved(c.id)) << c.id;
    }
    // The items that stay keep their places.
    EXPECT_TRUE(HasCommand(setup, 32841));
    EXPECT_TRUE(HasCommand(acquisition, 32785));
}

TEST(MainMenu, AccessKeysReachTheirCommands)
{
    struct Case
    {
        const char* keys;
        uint32_t id;
    };
    // Each letter goes one menu deeper: "VUL" takes V on the bar, U in that menu and L in the
    // submenu, giving 32846. The answer is 0 when no item has the key ("AQ"), when the keys stop
    // at a menu ("A") and when there are none.
    const Case cases[] = {
        {"AA", 32785},  {"AF", 32780},  {"AB", 32775},  {"AL", 32779}, {"AS", 32787},  {"AT", 32788},
        {"AC", 32989},  {"FX", 57665},  {"FI", 32890},  {"VN", 32849}, {"VUL", 32846}, {"VTC", 882},
        {"SOG", 32889}, {"SOS", 32958}, {"SOE", 32956}, {"SLC", 2427}, {"SRS", 32985}, {"WL", 32885},
        {"PT", 32835},  {"DZU", 32886}, {"MT", 32983},  {"OF", 32815}, {"HC", 57667},  {"AQ", 0},
        {"A", 0},       {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandForAccessKeys(QLatin1String(c.keys)), c.id) << c.keys;
    // A digit can be an access key too. A text without an ampersand gives the null QChar, as the
    // next check shows.
    EXPECT_EQ(AccessKeyOf(QStringLiteral("Auto &5%-95%")), QLatin1Char('5'));
    EXPECT_EQ(AccessKeyOf(QStringLiteral("Set Process Defaults...")), QChar());
}

// Alt and two letters reach one item: no two items of a menu share an access key
// (Alt+P, M once had Image Math and Smoothing both).
TEST(MainMenu, NoTwoItemsOfAMenuShareAnAccessKey)
{
    // A stack with one map of used keys for each menu now open. The first map belongs to the menu
    // bar, and the top one to the menu whose rows are being read.
    std::vector<std::map<QChar, QString>> open(1);
    for (const MainMenuEntry& row : MainMenuTable()) {
        // An End row closes the innermost menu, so its keys are forgotten and the rows that follow
        // are again compared with those of the parent.
        if (row.kind == MenuRow::End) {
            open.pop_back();
            continue;
        }
        if (row.kind != MenuRow::Item && row.kind != MenuRow::Popup) continue;
        const QString text = QString::fromLatin1(row.text);
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // An ampersand at the very end has no letter after it and names no key.
        if (amp >= 0 && amp + 1 < text.size()) {
            // Lower case makes "&S" and "&s" count as the same key.
            const QChar key = text.at(amp + 1).toLower();
            // emplace does not overwrite. On a clash the iterator points to the earlier row, so
            // the message can name both texts.
            auto [it, fresh] = open.back().emplace(key, text);
            EXPECT_TRUE(fresh) << text.toStdString() << " and " << it->second.toStdString() << " share "
                               << key.toLatin1();
        }
        // Opened after the popup's own key was entered, because that key competes with its
        // neighbours in the parent menu and not with the items inside it.
        if (row.kind == MenuRow::Popup) open.emplace_back();
    }
    EXPECT_EQ(CommandForAccessKeys("PM"), 32884u);
    EXPECT_EQ(CommandForAccessKeys("PN"), 32834u);
}

TEST_F(MainFrameTest, TheMenuBarCarriesTheTableAndAltAThenAReachesAcquire)
{
    CMainFrame* frame = OpenFrame();
    QStringList titles;
    for (QAction* a : frame->GetMenuBar()->actions()) titles << a->text();
    for (const char* title : {"&File", "&Edit", "&View", "&Acquisition", "&Display", "&Process", "&Macro",
                              "&Setup", "&Options", "&Window", "&Help"})
        EXPECT_TRUE(titles.contains(QLatin1String(title))) << title;

    QMenu* acquisition = nullptr;
    for (QAction* a : frame->GetMenuBar()->actions())
        if (a->menu() && AccessKeyOf(a->text()) == QLatin1Char('A')) acquisition = a->menu();
    ASSERT_NE(acquisition, nullptr);
    // Stays 0 when no item has the key, which the check below then reports. Submenus are passed
    // over, since their key opens a menu and runs no command.
    UINT reached = 0;
    for (QAction* a : acquisition->actions())
        if (!a->menu() && AccessKeyOf(a->text()) == QLatin1Char('A')) reached = ActionCommandId(a);
    EXPECT_EQ(reached, 32785u);
}

// The Process menu as the frame builds it from the operations' registry: items, order, ids and
// prompts as they always were; opened, the processes the program does not offer leave it and the
// operations whose flag is on are enabled.
TEST_F(MainFrameTest, TheProcessMenuKeepsItsItemsOrderPromptsAndStates)
{
    struct Row
    {
        UINT id; // 0: a separator
        const char* text;
        const char* strings;
        bool kept; // still there once opened
    };
    const Row rows[] = {
        {32884, "Image &Math...", "Add, subtract, multiply or divide images\nImage Math", true},
        {32887, "Image &Orientation...", "Rotate or flip the image\nImage Orientation", true},
        {0, nullptr, nullptr, true},
        {32827, "&Edge Enhancement...", "Run Edge Enhancement Process on Image\nEdge Enhancement", true},
        {32833, "&Sharpening...", "Run Sharpening Process on Image\nSharpening", true},
        {32834, "Smoothi&ng...", "Run Smoothing Process on Image\nSmoothing", true},
        {32831, "Mor&phological...", "Run Morphological Process on Image\nMorphological", true},
        {32870, "&Absorbance...", "Compute the absorbance against a reference\nAbsorbance", false},
        {32869, "D&ual Beam Absorbance...", "Compute the dual-beam absorbance\nDual Beam Absorbance", false},
        {32962, "Custom &Filter...", "Run a custom filter kernel on the image\nCustom Filter", true},
        {32963, "&LookUpTable...", "Map the data through a lookup table\nLookUpTable", true},
        {0, nullptr, nullptr, true},
        {32825, "Clipping / Threshol&d...", "Clip or threshold the data\nClipping / Threshold", true},
        {32826, "Cross Sect&ion...", "Make a cross section of the data\nCross Section", true},
        {32823, "&Binning and Skipping...", "Bin or skip pixels of the data\nBinning and Skipping", true},
        {32861, "Sa&vitzky-Golay Smoothing...", "Smooth spectra with a Savitzky-Golay filter\nSavitzky-Golay",
         false},
        {32862, "A&rea Under Curve...", "Integrate the area under a curve\nArea Under Curve", false},
        {0, nullptr, nullptr, true},
        {32828, "&Histogram...", "Show the histogram of the data\nHistogram", true},
        {32835, "S&tatistics...", "Show statistics of the data\nStatistics", true},
        {0, nullptr, nullptr, true},
        {32964, "Set Process Defaults...", "Set the defaults of the processes\nProcess Defaults", true},
        {0, nullptr, nullptr, true},
        {32824, "&Cancel", "Cancel the running process\nCancel Process", true},
    };
    // The flags start-up turns on (Cancel's stays off until a process runs).
    const UINT flagged[] = {32884, 32827, 32833, 32834, 32831, 32962, 32963, 32825, 32826, 32823, 32828};
    // Installed before the frame is opened, as the strings column is compared with what
    // CommandString returns.
    InstallCommandTexts();
    CMainFrame* frame = OpenFrame();
    for (UINT id : flagged)
        SetCommandEnable(id, TRUE);
    QMenu* process = TopMenu(frame, QStringLiteral("&Process"));
    ASSERT_NE(process, nullptr);
    // An operation the registry gains joins its group; the items above keep theirs.
    auto known = [&](QAction* a) {
        const UINT id = ActionCommandId(a);
        // Separators and items outside the registry are kept, and so is a registered operation
        // listed in rows. A registered operation that rows does not list is left out, so it
        // neither changes the count of 24 nor shifts the items compared by position.
        return a->isSeparator() || !procops::FindOperation(id) ||
               std::ranges::any_of(rows, [id](const Row& row) { return row.id == id; });
    };
    // Collected before the menu is opened, because opening it takes items away.
    QList<QAction*> built;
    for (QAction* a : process->actions())
        if (known(a)) built.append(a);
    // This must end the test on a mismatch: the loop below uses the same index for both lists and
    // would run past the end of rows.
    ASSERT_EQ(built.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < built.size(); ++i) {
        const Row& row = rows[i];
        QAction* a = built[i];
        if (!row.id) {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(ActionCommandId(a), row.id) << i;
        EXPECT_EQ(a->text(), QLatin1String(row.text)) << row.id;
        EXPECT_EQ(CFrameWnd::CommandString(row.id), QLatin1String(row.strings)) << row.id;
    }
    // From here on the menu is in its opened state. Of the 19 commands in rows, the four with kept
    // false must be gone and the other 15 still present.
    Q_EMIT process->aboutToShow();
    for (const Row& row : rows) {
        if (!row.id) continue;
        EXPECT_EQ(HasCommand(process, row.id), row.kept) << row.id;
    }
    for (QAction* a : process->actions()) {
        const UINT id = ActionCommandId(a);
        // Items without a flag in this list are not checked for their state, apart from Cancel
        // below.
        if (std::ranges::count(flagged, id)) {
            EXPECT_TRUE(a->isEnabled()) << id;
        }
        if (id == 32824) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
}

// Start-up sets the flags of the image-processing sheets; their items are enabled in the Process
// menu and each opens its sheet.
TEST_F(MainFrameTest, TheProcessMenuOpensTheImageProcessingSheets)
{
    CMainFrame* frame = OpenFrame();
    const UINT sheets[] = {32827, 32833, 32834, 32831, 32826, 32828, 32823, 32825, 32963, 32962};
    for (UINT id : sheets)
        SetCommandEnable(id, TRUE);
    QMenu* process = TopMenu(frame, QStringLiteral("&Process"));
    ASSERT_NE(process, nullptr);
    // A std::function and not a plain lambda, because the search calls itself for submenus. It
    // opens each menu before looking in it, so the item returned has the state the user would see.
    // Null means the id is nowhere below the menu.
    std::function<QAction*(QMenu*, UINT)> find = [&](QMenu* menu, UINT id) -> QAction* {
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                if (QAction* inner = find(a->menu(), id)) return inner;
            } else if (ActionCommandId(a) == id) {
                return a;
            }
        }
        return nullptr;
    };
    for (UINT id : sheets) {
        QAction* item = find(process, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->isEnabled()) << id;
    }
    // Its flag is not among those set above; the item has to be enabled without that.
    QAction* defaults = find(process, 32964);
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->isEnabled());
    // The search below runs only if this returns while the sheet is up, so the sheet must not be
    // modal.
    frame->SendMessage(WM_COMMAND, 32827, 0);
    QWidget* sheet = nullptr;
    // The command hands back no pointer to its sheet, so the sheet is found by its window title.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Edge Enhancement")) sheet = w;
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    // The close is worked off before the profile is read, so that the sheet has had the chance to
    // write its placement.
    QCoreApplication::processEvents();
    // Its placement is kept under its page's key.
    EXPECT_FALSE(
        m_app.GetProfileString(QStringLiteral("Windows"), QStringLiteral("IPEdgeEnhance")).isEmpty());
}

TEST_F(MainFrameTest, AcquireGuardStartsNothingWhileDisabledAndReenablesAfterAFailedStart)
{
    CMainFrame* frame = OpenFrame();
    SetCommandEnable(32785, TRUE);
    // The run engine refuses without a controller: the command comes back enabled.
    frame->SendMessage(WM_COMMAND, 32785, 0);
    // The command is out of use during the attempt. Were it not given back after the refusal, the
    // user could not try again.
    EXPECT_TRUE(IsCommandEnabled(32785));
    SetCommandEnable(32785, FALSE);
    frame->SendMessage(WM_COMMAND, 32785, 0);
    // A start that was tried and refused would have switched the command back on, as above. That
    // it is still off shows that nothing was tried.
    EXPECT_FALSE(IsCommandEnabled(32785));
}

} // namespace

// Stands at global scope, between two unnamed namespaces, so that CMainFrame can grant access to
// it by name. A class of the same name inside an unnamed namespace would be a different type and
// could not reach OnCloseAll.
class MainFrameCommandsTestAccess
{
public:
    static void CloseAll(CMainFrame* frame) { frame->OnCloseAll(); }
};

namespace {

TEST_F(MainFrameTest, CursorBarAndCloseAllCommands)
{
    CMainFrame* frame = OpenFrame();
    // Without a data window the cursor commands change the display defaults only.
    frame->SendMessage(WM_COMMAND, 32846, 0);
    // The 979 steps below go on from the style set here, 2 to 0 to 1, so the order of these
    // commands matters.
    EXPECT_EQ(static_cast<int32_t>(GetGrafState()->Cursor().style), 2);
    frame->SendMessage(WM_COMMAND, 979, 0); // large -> none
    EXPECT_EQ(static_cast<int32_t>(GetGrafState()->Cursor().style), 0);
    frame->SendMessage(WM_COMMAND, 979, 0); // none -> small
    EXPECT_EQ(static_cast<int32_t>(GetGrafState()->Cursor().style), 1);

    // The status bar hides and shows again.
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    // isHidden tells whether the bar itself was hidden. isVisible would also be false when the
    // frame around it is not on the screen.
    EXPECT_TRUE(frame->GetStatusBar()->widget()->isHidden());
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_FALSE(frame->GetStatusBar()->widget()->isHidden());

    // Close All is disabled without documents; during a run it is refused with its message.
    frame->SendMessage(WM_COMMAND, 32885, 0);
    m_settings.running = 1;
    ScopedMessageBoxPolicy policy({IDOK});
    // Called directly, because without documents the command is disabled and a sent message would
    // not get as far as the refusal.
    MainFrameCommandsTestAccess::CloseAll(frame);
    const auto log = MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("Please STOP data collection before closing all windows"));
    // Cleared so that TearDown destroys the frame with no run on.
    m_settings.running = 0;
}

} // namespace

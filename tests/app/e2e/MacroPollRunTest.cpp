// A macro run through Macro > Execute Macro that loops while a run goes on: the run
// progresses, stores its frames and ends, the loop sees its state go to 0, the window
// paints, Stop Acquisition and another program's calls are served; a macro that loops for
// ever ends at the user's Escape with a script error, and the program carries on.
#include "app/mainframe/SplashWindow.h"
#include "automation/macros/MacroDoc.h"
#include "automation/server/PellamServerModule.h"
#include "platform/com/DBusBridge.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"
#include "ui/CommandIds.h"

#include <QtTest/QTest>
#include <atomic>
#include <thread>

namespace {

using automation::CMacroDoc;
using program_test::ScriptedProgramTest;

// A run of five small frames; `limit` ends a loop that would otherwise never end, so a
// program that does not serve the run fails the test instead of holding it.
const QString kStartRun = QStringLiteral("Dim exp, roi, doc, r, st, n, t, limit\r\n"
                                         "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                         "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                         "exp.ClearROIs\r\n"
                                         "roi.Set 1, 1, 16, 16, 1, 1\r\n"
                                         "exp.SetROI roi\r\n"
                                         "exp.SetParam EXP_USEROI, 1\r\n"
                                         "exp.SetParam EXP_SEQUENTS, %1\r\n"
                                         "exp.SetParam EXP_EXPOSURE, %2\r\n"
                                         "limit = DateAdd(\"s\", 60, Now)\r\n"
                                         "n = 0\r\n"
                                         "Set doc = exp.Start2()\r\n");
const QString kReport = QStringLiteral("MsgBox \"state \" & exp.GetParam(EXP_RUNNING) & \", frames \" & "
                                       "doc.GetParam(DM_NUMFRAMES) & \", last frame read \" & "
                                       "(doc.GetPixel(5, 1, 1) > 0) & \", looped \" & (n > 1)\r\n");
const QString kEnded = QStringLiteral("state 0, frames 5, last frame read True, looped True");

// Calls `step` every few milliseconds while a macro runs, until it answers true.
class WhileAMacroRuns
{
public:
    explicit WhileAMacroRuns(std::function<bool()> step)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, step] {
            if (CMacroDoc::AnyRunning() && step()) m_timer.stop();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Paint events that reach the program's windows while a macro runs.
class PaintsDuringAMacro : public QObject
{
public:
    PaintsDuringAMacro() { qApp->installEventFilter(this); }
    ~PaintsDuringAMacro() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && CMacroDoc::AnyRunning()) ++count;
        return false;
    }
};

class MacroPollRun : public ScriptedProgramTest
{
protected:
    void StartProgramAgain() { program_test::StartProgram(app); }
};

// Each loop says when it polls the second time; only then, once the window has painted,
// does the test let the run's last readout go: the loop sees the run going and then
// ended whatever the machine's speed.
TEST_F(MacroPollRun, ALoopThatPollsTheRunsStateSeesItEndWithItsFramesWhileTheWindowPaints)
{
    const QString body = QStringLiteral("  n = n + 1\r\n"
                                        "  If n = 2 Then MsgBox \"polling\"\r\n");
    const struct
    {
        const char* name;
        QString loop;
    } cases[] = {
        {"SGetParam", QStringLiteral("Do\r\n  exp.SGetParam EXP_RUNNING, r, st\r\n") + body +
                          QStringLiteral("Loop Until st = 0 Or Now > limit\r\n")},
        {"GetParam", QStringLiteral("Do While exp.GetParam(EXP_RUNNING) <> 0 And Now < limit\r\n") + body +
                         QStringLiteral("Loop\r\n")},
        {"GetParam with a nested While",
         QStringLiteral("While exp.GetParam(EXP_RUNNING) <> 0 And Now < limit\r\n") + body +
             QStringLiteral("Wend\r\n")},
    };
    for (const auto& c : cases) {
        program_test::HeldRun held(5);
        PaintsDuringAMacro paints;
        const std::size_t before = boxes.Log().size();
        bool released = false;
        WhileAMacroRuns release([&] {
            if (boxes.Log().size() == before || paints.count == 0) return false;
            held.Release();
            return released = true;
        });
        const QStringList shown = RunMacroText(kStartRun.arg(5).arg(0.02) + c.loop + kReport);
        EXPECT_TRUE(released) << c.name << ": the loop never said it polled, or nothing painted";
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), "polling|" + kEnded.toStdString()) << c.name;
        EXPECT_GT(paints.count, 0) << c.name << ": nothing painted while the macro looped";
        EXPECT_EQ(IsAnyControllerRunning(), 0) << c.name;
        app->CloseAllDocuments(TRUE); // the next run starts without the last one's document
        program_test::Pump(20);
    }
}

// Paced by the clock: the run must end within the macro's wait.
TEST_F(MacroPollRun, ATimerWaitSeesTheRunEndWithItsFrames)
{
    const double wait = 3 * lumetra::test::PaceFactor();
    const QStringList shown = RunMacroText(
        kStartRun.arg(5).arg(0.02) +
        QStringLiteral("t = Timer\r\nDo While Timer < t + %1 And Timer >= t : n = n + 1 : Loop\r\n")
            .arg(wait) +
        kReport);
    EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), kEnded.toStdString());
}

TEST_F(MacroPollRun, StopAcquisitionFromTheMenuEndsTheRunAMacroPolls)
{
    // A run that lasts until the menu's Stop ends it, stopped once the macro polls it.
    program_test::HeldRun held(2);
    const std::size_t before = boxes.Log().size();
    bool stopped = false;
    WhileAMacroRuns stop([&] {
        if (boxes.Log().size() == before || !IsAnyControllerRunning()) return false;
        QAction* item = program_test::MenuItem(cmd::StopAcquisition);
        if (!item || !item->isEnabled()) return false;
        item->trigger();
        return stopped = true;
    });
    const QStringList shown = RunMacroText(
        kStartRun.arg(5).arg(0.02) +
        QStringLiteral(
            "Do While exp.GetParam(EXP_RUNNING) <> 0 And Now < limit\r\n"
            "  n = n + 1\r\n"
            "  If n = 1 Then MsgBox \"polling\"\r\n"
            "Loop\r\n"
            "MsgBox \"state \" & exp.GetParam(EXP_RUNNING) & \", timed out \" & (Now > limit)\r\n"));
    EXPECT_TRUE(stopped) << "the menu's Stop Acquisition was never on while the macro looped";
    EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), "polling|state 0, timed out False");
}

// Another program sets the exposure the macro waits for: each of its calls is served while
// the macro loops, the first only once the macro has set its own value.
TEST_F(MacroPollRun, AnotherProgramsCallsAreServedWhileAMacroLoops)
{
    lumetra::test::PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));
    std::atomic<int> reads{0};
    std::atomic<com::HRESULT> setHr{com::E_FAIL};
    std::atomic<bool> done{false};
    std::thread client([&] {
        {
            com::DBusBridge bridge(
                QDBusConnection::connectToBus(bus.Address(), QStringLiteral("poll-client")));
            bridge.SetCallTimeout(20000);
            com::ComPtr<com::Dispatch> exp;
            if (bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                          QStringLiteral("Pellam32.ExpSetup"), exp) == com::S_OK) {
                for (int k = 0; k < 2000 && !done; ++k) {
                    com::Variant value;
                    if (exp->Call(QStringLiteral("GetParam"), {com::Variant(std::int32_t{127})}, &value) !=
                        com::S_OK)
                        break;
                    ++reads;
                    if (value.Type() == com::VT_R8 && value.R8Val() == 1.5) {
                        com::Variant result;
                        setHr = exp->Call(QStringLiteral("SetParam"),
                                          {com::Variant(std::int32_t{127}), com::Variant(0.125)}, &result);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("poll-client"));
    });
    const QStringList shown = RunMacroText(
        QStringLiteral("Dim exp, t\r\n"
                       "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                       "exp.SetParam EXP_EXPOSURE, 1.5\r\n"
                       "t = Timer\r\n"
                       "Do While exp.GetParam(EXP_EXPOSURE) = 1.5 And Timer < t + 60 And Timer >= t\r\n"
                       "Loop\r\n"
                       "MsgBox \"exposure \" & exp.GetParam(EXP_EXPOSURE)\r\n"));
    done = true;
    client.join();
    EXPECT_EQ(setHr.load(), com::S_OK);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), "exposure 0.125");
}

// A macro that loops for ever, even past its errors: while it runs, the Macro menu opens
// from the keyboard with no second macro to start, Escape first closes the menu, then
// stops the macro with a script error at its line; the program then runs the next macro.
TEST_F(MacroPollRun, EscapeStopsAMacroThatLoopsForEverAndTheProgramCarriesOn)
{
    ASSERT_EQ(RunMacroText(QStringLiteral("MsgBox \"first\"\r\n")), QStringList{QStringLiteral("first")});
    // A key while the start's splash shows only removes it: the keys below wait for it to go.
    ASSERT_TRUE(program_test::PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QWidget* main = MainFrame->widget();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // Alt+M, then in the menu that opens Escape, then once it has closed Escape again.
    int step = 0;
    int waited = 0;
    QString menuTitle;
    int startable = 0, recentShown = 0; // Execute Macro and the recent macros that were on
    QWidget* activeWindow = nullptr;
    WhileAMacroRuns keys([&] {
        QWidget* popup = QApplication::activePopupWidget();
        switch (step) {
        case 0:
            // The closed file dialog hands the keyboard back to the main window.
            activeWindow = QApplication::activeWindow();
            if (activeWindow != main && ++waited < 400) {
                main->activateWindow();
                return false;
            }
            waited = 0;
            QTest::keyClick(main, Qt::Key_M, Qt::AltModifier);
            step = 1;
            return false;
        case 1:
            if (++waited > 400) step = 2; // no menu came: the test fails below, the macro is still stopped
            if (auto* menu = qobject_cast<QMenu*>(popup)) {
                menuTitle = menu->title();
                for (QAction* a : menu->actions()) {
                    const fw::UINT id = fw::ActionCommandId(a);
                    if (id == 32804 || (id >= 1144 && id <= 1158 && a->isVisible()))
                        startable += a->isEnabled() ? 1 : 0;
                    recentShown += id >= 1144 && id <= 1158 && a->isVisible() ? 1 : 0;
                }
                QTest::keyClick(menu, Qt::Key_Escape);
                step = 2;
            }
            return false;
        default:
            if (popup) {
                QTest::keyClick(popup, Qt::Key_Escape); // a menu bar keeps its first Escape
                return false;
            }
            QTest::keyClick(main, Qt::Key_Escape);
            return true;
        }
    });
    const std::size_t before = boxes.Log().size();
    const QString path = folder.filePath(QStringLiteral("forever.vbs"));
    // On Error Resume Next does not swallow the user's stop.
    lumetra::test::WriteText(
        path.toStdString(),
        "On Error Resume Next\r\nDim n\r\nn = 0\r\nDo\r\n  n = n + 1\r\nLoop\r\nMsgBox \"after\"\r\n");
    EXPECT_TRUE(program_test::ExecuteMacro(path));
    program_test::Pump(5);
    EXPECT_EQ(menuTitle.toStdString(), "&Macro")
        << "Alt+M opened no Macro menu while the macro ran; active: "
        << (activeWindow ? activeWindow->metaObject()->className() : "none");
    EXPECT_EQ(startable, 0) << "Execute Macro or a recent macro was on while a macro ran";
    EXPECT_EQ(recentShown, 1) << "the macro run before is not in the list";
    const auto log = boxes.Log();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_TRUE(log.back().text.startsWith(QStringLiteral("Script error detected at line ")))
        << log.back().text.toStdString();
    EXPECT_TRUE(log.back().text.endsWith(QStringLiteral("\nDescription: Stopped by the user")))
        << log.back().text.toStdString();

    EXPECT_FALSE(CMacroDoc::AnyRunning());
    // Stopped, not failed: the macro heads the recent macros, the one before it follows.
    QAction* recent = program_test::MenuItem(1144);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->text().contains(QLatin1String("forever.vbs"))) << recent->text().toStdString();
    QAction* execute = program_test::MenuItem(32804);
    ASSERT_NE(execute, nullptr);
    EXPECT_TRUE(execute->isEnabled());
    EXPECT_EQ(RunMacroText(QStringLiteral("MsgBox \"next\"\r\n")), QStringList{QStringLiteral("next")});
}

// The program is closed while a macro loops, by the user or by the macro's own Quit: the
// macro ends there without an error, then the window closes.
TEST_F(MacroPollRun, ClosingTheProgramWhileAMacroLoopsEndsTheMacroThenTheWindow)
{
    const struct
    {
        const char* name;
        const char* text;
        bool userCloses;
    } cases[] = {
        {"the user closes the window", "Dim n\r\nDo\r\n  n = n + 1\r\nLoop\r\n", true},
        {"the macro quits",
         "Dim p, n\r\nSet p = CreateObject(\"Pellam32.Pellam32App\")\r\np.Quit\r\n"
         "Do\r\n  n = n + 1\r\nLoop\r\n",
         false},
    };
    for (const auto& c : cases) {
        if (!app) StartProgramAgain();
        QWidget* main = MainFrame->widget();
        WhileAMacroRuns close([&] {
            if (c.userCloses) main->close();
            return true;
        });
        const std::size_t before = boxes.Log().size();
        const QString path = folder.filePath(QStringLiteral("closing.vbs"));
        lumetra::test::WriteText(path.toStdString(), c.text);
        EXPECT_TRUE(program_test::ExecuteMacro(path)) << c.name;
        EXPECT_EQ(boxes.Log().size(), before) << c.name << ": " << boxes.Log().back().text.toStdString();
        EXPECT_FALSE(CMacroDoc::AnyRunning()) << c.name;
        EXPECT_TRUE(program_test::PumpUntil([&] { return app->m_pMainWnd == nullptr; }, 10000))
            << c.name << ": the window stayed";
        program_test::ExitProgram(app);
    }
}

} // namespace

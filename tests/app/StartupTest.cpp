// Start-up of the real program: single instance across processes (also after a
// kill -9), the second start making the first visible, the hidden start under
// "/Automation", and the time to a visible main window. Each test runs its
// programs with their own configuration folders on a private session bus.
#include "documents/FileHeader.h"
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sys/prctl.h>

using lumetra::test::PrivateBus;

namespace {

const QString kService = QLatin1String(com::DBusBridge::kServiceName);

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        const QString root = QString::fromStdString(lumetra::test::MakeTempDir("startup"));
        m_env = m_bus.ProgramEnvironment(root);
        m_bridge = std::make_unique<com::DBusBridge>(m_bus.Connection());
    }
    void TearDown() override
    {
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    QProcess* Start(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProgram(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"));
        p->setArguments(args);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start();
        p->waitForStarted(5000);
        m_processes.push_back(std::move(p));
        return m_processes.back().get();
    }

    // The Visible property of the running program, through its application object. A
    // program that does not answer within callTimeoutMs counts as no answer.
    std::optional<bool> Visible(int callTimeoutMs = 5000)
    {
        m_bridge->SetCallTimeout(std::max(callTimeoutMs, 1));
        com::ComPtr<com::Dispatch> application;
        if (com::FAILED(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.Application"),
                                                     application)) ||
            !application)
            return std::nullopt;
        com::Variant v;
        if (com::FAILED(application->Get(QStringLiteral("Visible"), v))) return std::nullopt;
        bool visible = false;
        if (com::FAILED(v.ToBool(visible))) return std::nullopt;
        return visible;
    }

    bool WaitUntilVisible(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const int left = static_cast<int>(std::min<qint64>(deadline.remainingTime(), 5000));
            if (Visible(left).value_or(false)) return true;
            QThread::msleep(20);
        }
        return false;
    }

    PrivateBus m_bus;
    QProcessEnvironment m_env;
    std::unique_ptr<com::DBusBridge> m_bridge;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(Startup, SecondStartMakesTheFirstVisibleAndEndsWithinTwoSeconds)
{
    QProcess* first = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    EXPECT_EQ(first->state(), QProcess::Running);

    QElapsedTimer t;
    t.start();
    QProcess* second = Start({});
    const int bound = lumetra::test::PacedMs(2000);
    ASSERT_TRUE(second->waitForFinished(bound)) << "the second instance is still running";
    EXPECT_LT(t.elapsed(), bound);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(Visible(), std::optional<bool>(true));
    EXPECT_EQ(first->state(), QProcess::Running); // visible now: the user's program, it stays
}

TEST_F(Startup, AKilledFirstInstanceDoesNotBlockTheNextStart)
{
    QProcess* first = Start({});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(3000);
    ASSERT_TRUE(m_bus.WaitForOwner(kService, false, 5000));

    QProcess* again = Start({});
    EXPECT_FALSE(again->waitForFinished(1500)) << "the new start ended as if another instance ran";
    EXPECT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    EXPECT_TRUE(WaitUntilVisible(5000));
}

TEST_F(Startup, AutomationStartShowsNoWindowAndEndsWithItsLastObject)
{
    QProcess* server = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    EXPECT_EQ(Visible(), std::optional<bool>(false));
    // The object of the query was the last one: the program ends.
    EXPECT_TRUE(server->waitForFinished(lumetra::test::PacedMs(20000)));
}

// The session a hidden program served ends, its bus with it: nobody can reach the program
// any more, and it ends too, whether or not a client still held one of its objects.
TEST_F(Startup, AHiddenProgramEndsWithItsBus)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a client holds an object" : "no object was made");
        PrivateBus bus; // a session of the row's own, ended by the test
        ASSERT_TRUE(bus.Ok());
        m_env = bus.ProgramEnvironment(QString::fromStdString(lumetra::test::MakeTempDir("startup")));
        QProcess* server = Start({QStringLiteral("/Automation")});
        ASSERT_TRUE(bus.WaitForOwner(kService, true, 10000));
        com::DBusBridge client(bus.Connection());
        com::ComPtr<com::Dispatch> object;
        if (held)
            ASSERT_EQ(client.CreateRemoteObject(kService, QStringLiteral("Pellam32.ExpSetup"), object), com::S_OK);
        bus.StopDaemon();
        EXPECT_TRUE(server->waitForFinished(lumetra::test::PacedMs(10000))) << "the program outlived its bus";
    }
}

// Started for automation where no session bus is (or its session ended during the start):
// no client can ever reach it, so it does not stay hidden for good.
TEST_F(Startup, AHiddenStartWithoutASessionBusEnds)
{
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    QProcess* server = Start({QStringLiteral("/Automation")});
    EXPECT_TRUE(server->waitForFinished(lumetra::test::PacedMs(15000))) << "the hidden program stayed";
}

// The program of this profile runs on one session bus; a client of a second bus with the same
// profile asks its bus for the program. The start cannot serve (one program per profile) and
// ends at once with a failure status, so the bus tells its client so instead of waiting out
// its activation time for a program it takes to be on its way.
TEST_F(Startup, AStartForAClientOfAnotherBusEndsAtOnceWithAFailureStatus)
{
    Start({});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    PrivateBus other;
    ASSERT_TRUE(other.Ok());
    QString commandLine = QStringLiteral("/usr/bin/env");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
        commandLine += QStringLiteral(" %1=%2").arg(QLatin1String(name), m_env.value(QLatin1String(name)));
    commandLine +=
        QStringLiteral(" %1/bin/lumetra /Automation").arg(QString::fromStdString(lumetra::test::BinaryDir()));
    other.AddService(kService, commandLine);

    com::DBusBridge client(other.Connection());
    client.SetCallTimeout(120000);
    QElapsedTimer t;
    t.start();
    com::ComPtr<com::Dispatch> application;
    EXPECT_EQ(client.CreateRemoteObject(kService, QStringLiteral("Pellam32.Application"), application),
              com::CO_E_SERVER_EXEC_FAILURE);
    EXPECT_LT(t.elapsed(), lumetra::test::PacedMs(5000))
        << "the client waited for a start that could not serve";

    // Started directly on that bus, its status says so.
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), other.Address());
    QProcess* refused = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(refused->waitForFinished(lumetra::test::PacedMs(20000)));
    EXPECT_EQ(refused->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(refused->exitCode(), 0);
    EXPECT_EQ(m_processes.front()->state(), QProcess::Running) << "the running program is left alone";
}

TEST_F(Startup, AHiddenStartServesTheTimingGeneratorObjectWithoutAWindow)
{
    QProcess* server = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    {
        com::ComPtr<com::Dispatch> generator;
        ASSERT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.QVTG.1"), generator),
                  com::S_OK);
        ASSERT_TRUE(generator);
        ASSERT_EQ(generator->Call(QStringLiteral("Create"), {com::Variant(int32_t(3))}), com::S_OK);
        com::Variant started;
        ASSERT_EQ(generator->Call(QStringLiteral("Start"), {}, &started), com::S_OK);
        int16_t answer = 0;
        started.ToI2(answer);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(Visible(), std::optional<bool>(false));
    }
    EXPECT_TRUE(server->waitForFinished(lumetra::test::PacedMs(20000)));
}

TEST_F(Startup, MainWindowIsVisibleSoonAfterStart)
{
    QElapsedTimer t;
    t.start();
    Start({});
    ASSERT_TRUE(WaitUntilVisible(lumetra::test::PacedMs(10000)));
    const qint64 ms = t.elapsed();
    RecordProperty("startup_ms", static_cast<int>(ms));
    std::printf("start-up to a visible main window: %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, lumetra::test::PacedMs(3000)); // the target is 1 s; the margin is for loaded test machines
}

// An Xvfb of the test's own on a free display, ready once Start answers; it dies with
// the test whatever way the test ends.
class XServer
{
public:
    ~XServer() { Stop(); }

    // Tries a few display numbers from one that depends on the process, so that runs side
    // by side rarely try the same; a number in use makes Xvfb end at once.
    bool Start(QString& why)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            why = QStringLiteral("no Xvfb");
            return false;
        }
        const int spread = static_cast<int>(QCoreApplication::applicationPid() % 100);
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int number = 140 + (spread + attempt * 13) % 100;
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            // With -displayfd the server writes its number once it takes connections.
            m_process.start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                                   QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")});
            if (!m_process.waitForStarted(5000)) {
                why = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
                Stop();
                return false;
            }
            const QDeadlineTimer deadline(20000);
            while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
                   !deadline.hasExpired())
                m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
            if (m_process.canReadLine()) {
                m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
                return true;
            }
            why = deadline.hasExpired() ? QStringLiteral("Xvfb :%1 was not ready within 20 s").arg(number)
                                        : QStringLiteral("Xvfb :%1 ended at start").arg(number);
            Stop();
        }
        return false;
    }

    const QString& Display() const { return m_display; }

    // The display goes away under its clients.
    void Terminate()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) Stop();
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QString m_display;
};

// The X server ending under the program is an orderly end: the program says so and ends
// with status 1, no crash on the way out, and the file it had open is as it was.
TEST_F(Startup, LosingTheDisplayEndsTheProgramInOrderAndLeavesItsFileIntact)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "no Xvfb to lose";
    // A first start, hidden, keeps the hardware setup: this start then shows its window at
    // once, with no factory-defaults notice before it.
    QProcess* first = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 20000));
    EXPECT_EQ(Visible(), std::optional<bool>(false));
    ASSERT_TRUE(first->waitForFinished(20000)) << "the hidden start did not end with its last object";
    ASSERT_TRUE(m_bus.WaitForOwner(kService, false, 10000));

    XServer server;
    QString why;
    ASSERT_TRUE(server.Start(why)) << why.toStdString();

    // A native file of one 32 x 16 frame, opened from the command line.
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = 32;
    v.ydim = 16;
    v.frames = 1;
    v.dataType = 1;
    v.swVersion = "test";
    header.InitNew(v);
    QByteArray bytes(reinterpret_cast<const char*>(header.Bytes()), qsizetype(FileHeader::kSize));
    bytes.append(QByteArray(32 * 16 * 2, '\x05'));
    const QString folder = QString::fromStdString(lumetra::test::MakeTempDir("xloss"));
    const QString path = folder + QStringLiteral("/kept.kxd");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.Display());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"));
    program.setArguments({path});
    // Into a file: a pipe nobody reads while the test waits would stall a talkative program.
    const QString log = folder + QStringLiteral("/output.txt");
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(log);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));
    const auto output = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    };
    ASSERT_TRUE(WaitUntilVisible(30000)) << "no visible main window within 30 s\n" << output().toStdString();
    QThread::msleep(500);

    server.Terminate();
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QString said = output();
    ASSERT_TRUE(ended) << "the program kept running 20 s without its display\n" << said.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("X11 connection broke"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("corruption"))) << said.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes) << "the open file changed";
}

// What a tool of the X server's says (empty when it is missing or fails).
QString RunTool(const QString& tool, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) return {};
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(path, args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A small window manager on the test's X server, ready once it has announced itself on the
// root window; it dies with the test.
class WindowManager
{
public:
    ~WindowManager()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool Start(const QString& display, QString& why)
    {
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("jwm"));
        if (wm.isEmpty()) {
            why = QStringLiteral("no jwm");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(wm, {});
        if (!m_process.waitForStarted(5000)) {
            why = QStringLiteral("jwm did not start");
            return false;
        }
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (RunTool(QStringLiteral("xprop"),
                        {QStringLiteral("-display"), display, QStringLiteral("-root"),
                         QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id")))
                return true;
            QThread::msleep(50);
        }
        why = QStringLiteral("jwm was not ready within 20 s");
        return false;
    }

private:
    QProcess m_process;
};

// The main frame's stored placement ("Mainframe" under "Windows") in a hive file.
QString StoredMainframe(const QString& hive)
{
    QFile f(hive);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QRegularExpression entry(QStringLiteral("^\"Mainframe\"=sz:\"([^\"]*)\"$"),
                                   QRegularExpression::MultilineOption);
    return entry.match(QString::fromUtf8(f.readAll())).captured(1);
}

bool StoreMainframe(const QString& hive, const QString& placement)
{
    QFile f(hive);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    const QString line = QStringLiteral("\"Mainframe\"=sz:\"%1\"").arg(placement);
    const QRegularExpression entry(QStringLiteral("^\"Mainframe\"=sz:\"[^\"]*\"$"),
                                   QRegularExpression::MultilineOption);
    if (text.contains(entry))
        text.replace(entry, line);
    else
        text.replace(QStringLiteral("\nEND\n"),
                     QStringLiteral("\n[Software\\Quillan\\Lumetra/32\\Windows]\n") + line +
                         QStringLiteral("\nEND\n"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) > 0;
}

// A frame that comes up maximised under a window manager goes back, and is stored, where
// the user left it in its normal state: start after start the stored normal rectangle
// stays, and a normal start puts the frame's outer edges on it.
TEST_F(Startup, AMaximisedStartUnderAWindowManagerKeepsTheNormalPlacementAsLeft)
{
    for (const char* tool : {"Xvfb", "jwm", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << "no " << tool << " (scripts/install-deps.sh installs it)";
    // A first, hidden start keeps the hardware setup, so the next starts ask nothing.
    QProcess* first = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 20000));
    EXPECT_EQ(Visible(), std::optional<bool>(false));
    ASSERT_TRUE(first->waitForFinished(20000)) << "the hidden start did not end with its last object";
    ASSERT_TRUE(m_bus.WaitForOwner(kService, false, 10000));
    const QString hive =
        m_env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Quillan/HKEY_CURRENT_USER.hive");
    // Maximised, its normal rectangle 700 x 600 at (120, 90): left, right, top, bottom.
    const QString maximised = QStringLiteral("3,68,0,0,0,0,120,820,90,690");
    ASSERT_TRUE(StoreMainframe(hive, maximised));

    XServer server;
    QString why;
    ASSERT_TRUE(server.Start(why)) << why.toStdString();
    WindowManager wm;
    ASSERT_TRUE(wm.Start(server.Display(), why)) << why.toStdString();
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.Display());
    const auto property = [&](const QString& id, const QString& name) {
        return RunTool(QStringLiteral("xprop"),
                       {QStringLiteral("-display"), server.Display(), QStringLiteral("-id"), id, name});
    };
    // The program's main window, not its splash (nor Qt's own 1 x 1 window of its name).
    const auto windowId = [&] {
        const QString tree =
            RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-display"), server.Display(),
                                                 QStringLiteral("-root"), QStringLiteral("-tree")});
        const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Lumetra/32\": \\(\"lumetra\" "),
                                      QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(tree); it.hasNext();) {
            const QString id = it.next().captured(1);
            const QString type = property(id, QStringLiteral("_NET_WM_WINDOW_TYPE"));
            if (type.contains(QStringLiteral("_NORMAL")) && !type.contains(QStringLiteral("_SPLASH")))
                return id;
        }
        return QString();
    };
    const auto windowInfo = [&](const QString& name) {
        const QString id = windowId();
        return id.isEmpty() ? QString() : property(id, name);
    };
    // Runs the program until its frame is shown as asked (with the outer edges *outer asks
    // for, which it then holds as found), then ends it with Quit.
    const auto runOnce = [&](bool expectMaximised, QString* outer) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProgram(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program.start();
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(WaitUntilVisible(30000)) << "no visible main window within 30 s";
        const QDeadlineTimer deadline(20000);
        bool framed = false;
        while (!framed && !deadline.hasExpired()) {
            const bool isMaximised =
                windowInfo(QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("MAXIMIZED_VERT"));
            framed = windowInfo(QStringLiteral("_NET_FRAME_EXTENTS")).contains(QLatin1Char('=')) &&
                     isMaximised == expectMaximised;
            if (!framed) QThread::msleep(50);
        }
        ASSERT_TRUE(framed) << "the frame was not shown framed "
                            << (expectMaximised ? "maximised" : "normal");
        // The outer edges: the inside's place and size from xwininfo, and the frame's extents.
        const auto outerEdges = [&] {
            const QString info =
                RunTool(QStringLiteral("xwininfo"),
                        {QStringLiteral("-display"), server.Display(), QStringLiteral("-id"), windowId()});
            const QStringList e = windowInfo(QStringLiteral("_NET_FRAME_EXTENTS"))
                                      .section(QLatin1Char('='), 1)
                                      .split(QLatin1Char(','));
            const auto number = [&info](const char* label) {
                const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
                return re.match(info).captured(1).toInt();
            };
            if (e.size() != 4) return QString();
            const int left = e[0].trimmed().toInt(), right = e[1].trimmed().toInt(),
                      top = e[2].trimmed().toInt(), bottom = e[3].trimmed().toInt();
            const int x = number("Absolute upper-left X") - left, y = number("Absolute upper-left Y") - top;
            return QStringLiteral("%1,%2,%3,%4")
                .arg(x)
                .arg(x + number("Width") + left + right)
                .arg(y)
                .arg(y + number("Height") + top + bottom);
        };
        if (outer) {
            // The frame is placed once more when its frame is known: wait for the edges asked for.
            const QString wanted = *outer;
            const QDeadlineTimer placed(10000);
            while ((*outer = outerEdges()) != wanted && !placed.hasExpired())
                QThread::msleep(50);
        }
        com::ComPtr<com::Dispatch> application;
        ASSERT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.Application"), application),
                  com::S_OK);
        application->Call(QStringLiteral("Quit"), {});
        application = nullptr;
        ASSERT_TRUE(program.waitForFinished(20000)) << "Quit did not end the program";
    };

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        runOnce(true, nullptr);
        EXPECT_EQ(StoredMainframe(hive).toStdString(), maximised.toStdString());
    }
    // In its normal state the frame comes up with its outer edges where they were stored.
    ASSERT_TRUE(StoreMainframe(hive, QStringLiteral("1,68,0,0,0,0,120,820,90,690")));
    QString outer = QStringLiteral("120,820,90,690");
    runOnce(false, &outer);
    EXPECT_EQ(outer.toStdString(), "120,820,90,690");
    EXPECT_EQ(StoredMainframe(hive).toStdString(), "1,68,0,0,0,0,120,820,90,690");
}

} // namespace

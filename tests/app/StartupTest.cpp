// Start-up of the real program: single instance across processes (also after a
// kill -9), the second start making the first visible, the hidden start under
// "/Automation", and the time to a visible main window. Each test runs its
// programs with their own configuration folders on a private session bus.
#include "documents/FileHeader.h"
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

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

    // The Visible property of the running program, through its application object.
    std::optional<bool> Visible()
    {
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
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (Visible().value_or(false)) return true;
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
    ASSERT_TRUE(second->waitForFinished(2000)) << "the second instance is still running";
    EXPECT_LT(t.elapsed(), 2000);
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
    EXPECT_TRUE(server->waitForFinished(5000));
}

TEST_F(Startup, AHiddenStartServesTheTimingGeneratorObjectWithoutAWindow)
{
    QProcess* server = Start({QStringLiteral("/Automation")});
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 10000));
    {
        com::ComPtr<com::Dispatch> generator;
        ASSERT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.QVTG.1"), generator), com::S_OK);
        ASSERT_TRUE(generator);
        ASSERT_EQ(generator->Call(QStringLiteral("Create"), {com::Variant(int32_t(3))}), com::S_OK);
        com::Variant started;
        ASSERT_EQ(generator->Call(QStringLiteral("Start"), {}, &started), com::S_OK);
        int16_t answer = 0;
        started.ToI2(answer);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(Visible(), std::optional<bool>(false));
    }
    EXPECT_TRUE(server->waitForFinished(5000));
}

TEST_F(Startup, MainWindowIsVisibleSoonAfterStart)
{
    QElapsedTimer t;
    t.start();
    Start({});
    ASSERT_TRUE(WaitUntilVisible(10000));
    const qint64 ms = t.elapsed();
    RecordProperty("startup_ms", static_cast<int>(ms));
    std::printf("start-up to a visible main window: %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, 3000); // the target is 1 s; the margin is for loaded test machines
}

// The X server ending under the program is an orderly end: the program says so and ends
// with status 1, no crash on the way out, and the file it had open is as it was.
TEST_F(Startup, LosingTheDisplayEndsTheProgramInOrderAndLeavesItsFileIntact)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb to lose";
    int display = -1;
    for (int n = 140; n < 240 && display < 0; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            display = n;
    ASSERT_GE(display, 0);
    QProcess server;
    server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) && t.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))) << "Xvfb did not come up";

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
    const QString path =
        QString::fromStdString(lumetra::test::MakeTempDir("xloss")) + QStringLiteral("/kept.kxd");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"));
    program.setArguments({path});
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));
    WaitUntilVisible(8000);
    QThread::msleep(500);

    server.terminate();
    server.waitForFinished(5000);
    const bool ended = program.waitForFinished(20000);
    const QString output = QString::fromLocal8Bit(program.readAll());
    if (!ended) {
        program.kill();
        program.waitForFinished(3000);
    }
    ASSERT_TRUE(ended) << "the program kept running without its display";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("X11 connection broke"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("corruption"))) << output.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes) << "the open file changed";
}

} // namespace

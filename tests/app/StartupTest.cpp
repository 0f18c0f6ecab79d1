// Start-up of the real program: single instance across processes (also after a
// kill -9), the second start making the first visible, the hidden start under
// "/Automation", and the time to a visible main window. Each test runs its
// programs with their own configuration folders on a private session bus.
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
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

} // namespace

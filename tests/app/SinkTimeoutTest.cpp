// The running program calls its clients' notification sinks with a bounded
// time: a sink that sleeps 40 s holds up another client's DocFile.Open no
// longer than the bound, and is dropped, so the next Open is not held at all.
#include "documents/DataType.h"
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

const QString kService = QLatin1String(DBusBridge::kServiceName);

// One private bus and one temporary root serve both child processes, while m_bridge makes the test
// process a client of its own on that bus. The client that is held up is therefore not the one
// that sleeps.
class SinkTimeout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the test body does not run, but TearDown still does. It
        // touches only the two processes, so the unset m_bridge does no harm.
        if (!m_bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        const QString root = QString::fromStdString(lumetra::test::MakeTempDir("sinks"));
        m_env = m_bus.ProgramEnvironment(root);
        m_bridge = std::make_unique<DBusBridge>(m_bus.Connection());
    }
    void TearDown() override
    {
        for (QProcess* p : {&m_program, &m_sink})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
    }
    void Start(QProcess& p, const char* binary)
    {
        p.setProcessEnvironment(m_env);
        p.setProgram(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/" + binary));
        // Keeps stderr out of what the test reads, so the wait for "installed" sees standard
        // output alone.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start();
        p.waitForStarted(5000);
    }
    // Opens a new 64 x 32 document through a DocFile of this client; milliseconds taken.
    qint64 OpenNewDocument(ComPtr<Dispatch>& file)
    {
        QElapsedTimer t;
        t.start();
        Variant ok;
        // The call returns once the program has answered, so the time includes whatever the
        // program waits for before replying. EXPECT is needed here because ASSERT returns no value
        // and would not compile in this function.
        EXPECT_EQ(file->Call(QStringLiteral("Open"), {Variant(QString()), Variant(std::int16_t{64}), Variant(std::int16_t{32}),
                                                       Variant(std::int16_t{1}), Variant(X_SHORT), Variant(QStringLiteral("s"))},
                             &ok),
                  S_OK);
        EXPECT_EQ(ok, Variant::Bool(true));
        return t.elapsed();
    }

    // Declared first and so destroyed last, after the bridge and the processes that use the bus.
    PrivateBus m_bus;
    QProcessEnvironment m_env;
    std::unique_ptr<DBusBridge> m_bridge;
    QProcess m_program;
    QProcess m_sink;
};

TEST_F(SinkTimeout, ASleepingSinkDelaysAnotherClientNoLongerThanTheBoundAndIsDropped)
{
    Start(m_program, "lumetra");
    ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 15000));
    Start(m_sink, "sleepy_sink");
    QElapsedTimer wait;
    wait.start();
    bool installed = false;
    // Waits in slices of at most 100 ms, so the overall deadline is checked even when the client
    // prints nothing.
    while (!installed && wait.elapsed() < lumetra::test::PacedMs(15000)) {
        m_sink.waitForReadyRead(100);
        installed = m_sink.readAll().contains("installed");
    }
    ASSERT_TRUE(installed) << "the sleeping client could not install its sink";

    ComPtr<Dispatch> first;
    ASSERT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), first), S_OK);
    const qint64 held = OpenNewDocument(first);
    std::printf("Open with a sleeping sink: %lld ms\n", static_cast<long long>(held));
    // Without this lower limit the test would also pass if no sink had been called, since Open
    // would then simply be quick.
    EXPECT_GE(held, DBusBridge::kCallOutTimeoutMs - 500) << "the sink was never called";
    // The margin is for loaded test machines and sanitized builds.
    EXPECT_LT(held, DBusBridge::kCallOutTimeoutMs + lumetra::test::PacedMs(5000));

    ComPtr<Dispatch> second;
    ASSERT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), second), S_OK);
    // The first Open took at least the bound less 500 ms and this one must stay under the bound
    // less 1000 ms, so no single duration can satisfy both checks.
    EXPECT_LT(OpenNewDocument(second), DBusBridge::kCallOutTimeoutMs - 1000) << "the sink that timed out was not dropped";
}

} // namespace

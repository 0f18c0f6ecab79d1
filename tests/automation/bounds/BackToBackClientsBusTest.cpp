// Clients of a hidden program, one after another as scripts run them: each starts the
// program through bus activation or finds it, uses it and lets go, and the program quits
// when the last reference goes. The next client must never meet the quitting one.
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QDBusConnection>
#include <QProcess>
#include <gtest/gtest.h>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

TEST(HiddenProgramBus, TenBackToBackClientsAllGetTheirObjects)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString service = QLatin1String(DBusBridge::kServiceName);
    bus.AddService(service, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra /Automation"));
    for (int client = 0; client < 10; ++client) {
        const QString name = QStringLiteral("client%1").arg(client);
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), name);
            ASSERT_TRUE(connection.isConnected());
            DBusBridge bridge(connection);
            ComPtr<Dispatch> app;
            ASSERT_EQ(bridge.CreateRemoteObject(service, QStringLiteral("Pellam32.Application"), app), S_OK)
                << "client " << client;
            Variant version;
            EXPECT_EQ(app->Get(QStringLiteral("Version"), version), S_OK) << "client " << client;
            EXPECT_FALSE(version.StrVal().isEmpty()) << "client " << client;
        }
        QDBusConnection::disconnectFromBus(name);
    }
    // The last program goes once its client has let go.
    EXPECT_TRUE(bus.WaitForOwner(service, false, 15000));
}

// A status query that makes the bus start the program waits for its start-up, which a
// loaded machine stretches past the bound on a running program's answer. The program it
// started is held by no client and ends as after a client's last release.
TEST(HiddenProgramBus, AStatusQueryWaitsForTheProgramTheBusStartsForIt)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString service = QLatin1String(DBusBridge::kServiceName);
    bus.AddService(service, QStringLiteral("/bin/sh -c 'sleep %1; exec %2/bin/lumetra /Automation'")
                                .arg(DBusBridge::kStatusAnswerMs / 1000 + 1)
                                .arg(QString::fromStdString(lumetra::test::BinaryDir())));
    DBusBridge bridge(bus.Connection());
    std::int32_t answer = 0;
    ASSERT_TRUE(bridge.QueryStatus(service, 0, answer));
    EXPECT_EQ(answer, -2) << "idle";
    EXPECT_TRUE(bus.WaitForOwner(service, false, 60000)) << "the program the query started stays";
}

} // namespace

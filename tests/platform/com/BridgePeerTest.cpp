// A peer that leaves the bus: its proxies are cut off and forgotten, so
// releasing one afterwards and closing the bridge touch nothing freed.
#include "tests/common/EventWait.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/Dispatch.h"
#include "tests/automation/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace com;

namespace {

// Two bridges on one private bus act as client and peer: the peer encodes an object and the client
// decodes it into a proxy. The peer's bridge and connection then go away while the test still
// holds that proxy. Events are pumped until the client no longer counts it, after which the held
// proxy is called once and released.
class Plain : public Dispatch
{
public:
    Plain() : Dispatch(nullptr, false) {}
};

TEST(BridgePeer, AProxyOfAPeerThatLeftIsDisconnectedAndForgotten)
{
    lumetra::test::PrivateBus bus;
    if (!bus.Ok())
        GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString peerName = QStringLiteral("bridge-peer");
    auto client = std::make_unique<DBusBridge>(bus.Connection());
    ComPtr<Dispatch> proxy;
    {
        DBusBridge peer(QDBusConnection::connectToBus(bus.Address(), peerName));
        ASSERT_TRUE(peer.IsConnected());
        ComPtr<Dispatch> object(new Plain);
        const QVariant wire = peer.Encode(Variant(object.Get()), client->UniqueName());
        Variant imported;
        ASSERT_EQ(client->Decode(wire, peer.UniqueName(), imported), S_OK);
        ASSERT_EQ(imported.Type(), VT_DISPATCH);
        proxy = ComPtr<Dispatch>(imported.DispatchVal());
        ASSERT_EQ(client->ProxyCount(), 1);
    }
    // Comes after the block, so the peer's bridge is already destroyed when its named connection
    // closes.
    QDBusConnection::disconnectFromBus(peerName);

    // The client learns of the departure through events, so the loop must run; the check below
    // catches a timeout.
    lumetra::test::PumpUntil([&] { return client->ProxyCount() == 0; }, 5000);
    EXPECT_EQ(client->ProxyCount(), 0) << "the bridge still lists the proxy of a peer that left";
    Variant value;
    EXPECT_EQ(proxy->Get(QStringLiteral("Anything"), value), RPC_E_DISCONNECTED);
    proxy = nullptr;
    client.reset();
}

} // namespace

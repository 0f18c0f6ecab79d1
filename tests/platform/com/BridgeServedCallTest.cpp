// What the serving bridge does around a client's call: a creation runs inside the
// client-call scope as an Invoke does (so a box it raises never holds the client), and
// the call-outs made while one call is served share one bound, so a call reading an
// object nobody answers for fails with the reason after one call-out's wait, not one
// wait per read.
#include "platform/com/DBusBridge.h"
#include "platform/com/Dispatch.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/BusWire.h"
#include "tests/common/TestEnv.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace com;

namespace {

int g_scopeDepth = 0;
int g_depthAtCreation = -1;

constexpr ParamInfo kObjectParam[] = {{"Object", VT_VARIANT}};
constexpr MemberInfo kMembers[] = {
    {"Depth", 1, INVOKE_FUNC, VT_I4, {}},
    {"ReadFive", 2, INVOKE_FUNC, VT_I4, kObjectParam},
};
constexpr InterfaceInfo kInterface{"ITestServed", Guid{0x4C554D33, 0x0099, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                   "", kMembers};
constexpr Guid kClsid{0x4C554D33, 0x0099, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 2}};

class Served : public DispatchImpl<Served>
{
public:
    Served() : DispatchImpl(&kInterface, kBindings, false) { g_depthAtCreation = g_scopeDepth; }
    HRESULT Depth(CallArgs& a)
    {
        a.Result() = Variant(g_scopeDepth);
        return S_OK;
    }
    // Five reads of the object's value; the last failure is the call's.
    HRESULT ReadFive(CallArgs& a)
    {
        Dispatch* object = a[0].Deref().DispatchVal();
        if (!object) return E_INVALIDARG;
        HRESULT last = S_OK;
        for (int i = 0; i < 5; ++i) {
            Variant v;
            const HRESULT hr = object->Get(QStringLiteral("Value"), v);
            if (FAILED(hr)) last = hr;
        }
        return last;
    }
    static constexpr MemberBinding<Served> kBindings[] = {{"Depth", INVOKE_FUNC, &Served::Depth},
                                                          {"ReadFive", INVOKE_FUNC, &Served::ReadFive}};
};

class Plain : public Dispatch
{
public:
    Plain() : Dispatch(nullptr, false) {}
};

// Takes every call and never answers, as a program that hangs.
class Unanswering : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

class BridgeServedCall : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        static const bool once = [] {
            buswire::RegisterWireClass<Served>(kClsid, QStringLiteral("Lumetra.TestServed"));
            return true;
        }();
        (void)once;
        server = std::make_unique<DBusBridge>(bus.Connection());
        ASSERT_TRUE(server->ClaimServiceName()); // serves as the program does
        server->SetCallScope([](bool entering) { g_scopeDepth += entering ? 1 : -1; });
        client = std::make_unique<DBusBridge>(QDBusConnection::connectToBus(bus.Address(), kClient));
        client->SetCallTimeout(60000);
        ASSERT_EQ(client->CreateRemoteObject(QLatin1String(DBusBridge::kServiceName),
                                             QStringLiteral("Lumetra.TestServed"), served),
                  S_OK);
    }
    void TearDown() override
    {
        served = nullptr;
        client.reset();
        server.reset();
        QDBusConnection::disconnectFromBus(kClient);
    }

    const QString kClient = QStringLiteral("served-call-client");
    lumetra::test::PrivateBus bus;
    std::unique_ptr<DBusBridge> server, client;
    ComPtr<Dispatch> served;
};

TEST_F(BridgeServedCall, ACreationAndACallRunInsideTheClientCallScope)
{
    EXPECT_EQ(g_depthAtCreation, 1) << "the object was created outside the client-call scope";
    Variant depth;
    ASSERT_EQ(served->Call(QStringLiteral("Depth"), {}, &depth), S_OK);
    EXPECT_EQ(depth, Variant(1));
    EXPECT_EQ(g_scopeDepth, 0);
}

TEST_F(BridgeServedCall, ReadsOfAnObjectNobodyAnswersForShareOneBoundAndTheCallSaysWhy)
{
    // A reference to an object of a program that then hangs: its bridge goes, and every
    // call to its paths is taken and never answered.
    const QString hungName = QStringLiteral("served-call-hung");
    QDBusConnection hungConnection = QDBusConnection::connectToBus(bus.Address(), hungName);
    QVariant wire;
    {
        DBusBridge hung(hungConnection);
        ComPtr<Dispatch> object(new Plain);
        wire = hung.Encode(Variant(object.Get()), client->UniqueName());
    }
    Unanswering never;
    ASSERT_TRUE(hungConnection.registerVirtualObject(QLatin1String(DBusBridge::kRootPath), &never,
                                                     QDBusConnection::SubPath));
    Variant reference;
    ASSERT_EQ(client->Decode(wire, hungConnection.baseService(), reference), S_OK);

    QElapsedTimer took;
    took.start();
    std::vector<Variant> args{reference};
    ExcepInfo excep;
    const QString name = QStringLiteral("ReadFive");
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(served->GetIDsOfNames(std::span<const QString>(&name, 1), std::span<DISPID>(&id, 1)), S_OK);
    Variant result;
    const HRESULT hr = served->Invoke(id, DISPATCH_METHOD, args, &result, &excep);
    const qint64 ms = took.elapsed();
    EXPECT_EQ(hr, RPC_E_TIMEOUT);
    EXPECT_TRUE(excep.description.contains(QStringLiteral("did not answer")) ||
                excep.description.contains(QStringLiteral("not asked")))
        << excep.description.toStdString();
    // One call-out's wait, not five; the margin is for loaded machines.
    EXPECT_GE(ms, DBusBridge::kCallOutTimeoutMs - 500);
    EXPECT_LT(ms, DBusBridge::kCallOutTimeoutMs + lumetra::test::PacedMs(4000));
    reference = Variant();
    QDBusConnection::disconnectFromBus(hungName);
}

} // namespace

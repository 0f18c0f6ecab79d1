// Automation over the session bus, on a private daemon: arrays with bounds,
// references both ways, activation with "/Automation" and the lifetime of
// server and client processes.
#include "tests/common/EventWait.h"
#include "PrivateBus.h"

#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "tests/common/TestEnv.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace com;
using lumetra::test::PrivateBus;

namespace {

// Drives an echo server in another process through a DBusBridge and checks that values, arrays,
// references, error codes and process lifetimes come through the crossing. The Bus fixture
// registers a service file on a private bus, so asking for an object can start the server; Create
// then hands the test a proxy. Some tests start the server themselves and wait for its "ready"
// line before they ask for an object. TearDown drops the bridge first and then waits for the
// service name to fall free, killing a server that stays.
const QString kService = QString::fromLatin1(DBusBridge::kServiceName);
const QString kTestClass = QStringLiteral("Lumetra.TestEcho");

QString ServerPath() { return QString::fromStdString(lumetra::test::BinaryDir() + "/bin/automation_test_server"); }

// A notification sink this (client) process exports to the server.
constexpr ParamInfo kNotifyParams[] = {{"Value", VT_I4}};
// The binding table in Sink repeats this name and call kind, so a rename has to be made in both
// places.
constexpr MemberInfo kSinkMembers[] = {{"Notify", 1, INVOKE_FUNC, VT_I4, kNotifyParams}};
constexpr InterfaceInfo kSinkInterface{"ITestSink", Guid{0x4C554D33, 0x0098, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                       "", kSinkMembers};

// Lives in the test process and is called by the server. Doubling the argument shows that the
// result really came from here, and the counter shows how often the call arrived.
class Sink : public DispatchImpl<Sink>
{
public:
    Sink() : DispatchImpl(&kSinkInterface, kBindings, false) {}
    HRESULT Notify(CallArgs& a)
    {
        ++calls;
        a.Result() = Variant(a.I4(0) * 2);
        return S_OK;
    }
    int calls = 0;
    static constexpr MemberBinding<Sink> kBindings[] = {{"Notify", INVOKE_FUNC, &Sink::Notify}};
};

// True when the process is gone (or a zombie its parent has not reaped yet).
bool ProcessEnds(int pid, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The body runs once even with a timeout of 0, which asks about the present state.
    do {
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = status.readAll();
        // The program name stands in parentheses and may hold spaces or a ')' itself, so the last
        // ')' marks its end. In "812 (srv) Z 1" that is index 8, and the state letter follows at
        // index 10.
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
            return true;
        QThread::msleep(50);
    } while (t.elapsed() < timeoutMs);
    return false;
}

// Reads one line a turn and drops those that differ, so a line passed over here cannot be waited
// for later.
bool WaitForLine(QProcess& p, const char* line, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (p.canReadLine() && p.readLine().trimmed() == line)
            return true;
        p.waitForReadyRead(50);
    }
    return false;
}

class Bus : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_bus.Ok())
            GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        m_bus.AddService(kService, ServerPath() + QStringLiteral(" /Automation"));
        m_bridge = std::make_unique<DBusBridge>(m_bus.Connection());
    }
    void TearDown() override
    {
        // A skip in SetUp still leads here, with no bridge made and no connection to ask.
        if (!m_bus.Ok())
            return;
        // The wait below is for a server without clients, so this client has to go first.
        m_bridge.reset();
        // An activated server must not outlive the test's bus.
        if (!m_bus.WaitForOwner(kService, false, 5000)) {
            const auto pid = m_bus.Connection().interface()->servicePid(kService).value();
            // A pid of 0 must not reach kill, which would then signal the test's own process
            // group.
            if (pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    // Uses EXPECT because ASSERT needs a function that returns void; callers therefore check the
    // pointer before they call through it.
    ComPtr<Dispatch> Create(const QString& progId = kTestClass)
    {
        ComPtr<Dispatch> object;
        EXPECT_EQ(m_bridge->CreateRemoteObject(kService, progId, object), S_OK) << progId.toStdString();
        return object;
    }

    PrivateBus m_bus;
    std::unique_ptr<DBusBridge> m_bridge;
};

TEST_F(Bus, TwoDimensionalShortArrayWithLowerBoundsRoundTrips)
{
    ComPtr<Dispatch> echo = Create();
    ASSERT_TRUE(echo);
    // Each bound is an element count and then a lower bound, so {3, 1} is 1 To 3.
    const SafeArrayBound bounds[] = {{3, 1}, {2, 1}}; // (1 To 3, 1 To 2)
    auto a = SafeArray::Create(VT_I2, bounds);
    const std::int16_t values[] = {1, -2, 3, 32767, -32768, 6};
    std::copy(std::begin(values), std::end(values), static_cast<std::int16_t*>(a->Data()));
    const Variant sent(std::move(a));
    Variant back;
    ASSERT_EQ(echo->Call(QStringLiteral("Echo"), {sent}, &back), S_OK);
    ASSERT_EQ(back.Type(), VT_ARRAY | VT_I2);
    EXPECT_TRUE(back == sent);
    std::int32_t lo = 0;
    // Dimensions count from 1, so this asks about the second. As lo starts at 0, a call that
    // leaves it untouched fails the check too.
    back.ArrayVal()->GetLBound(2, lo);
    EXPECT_EQ(lo, 1);

    Variant made;
    ASSERT_EQ(echo->Call(QStringLiteral("Make2D"), {}, &made), S_OK);
    std::int32_t hi = 0;
    made.ArrayVal()->GetUBound(1, hi);
    EXPECT_EQ(hi, 3);
    const std::int32_t last[] = {3, 2};
    Variant v;
    made.ArrayVal()->GetElement(last, v);
    EXPECT_TRUE(v == Variant(std::int16_t{-500}));
}

TEST_F(Bus, ScalarsStringsAndReferencesKeepTheirTypes)
{
    ComPtr<Dispatch> echo = Create();
    ASSERT_TRUE(echo);
    // Values picked to show a lost type or lost digits: 2.5 is exact as float and as double, so
    // only the type tells them apart; 1e-300 would become 0 as a float; the Currency number has
    // more digits than a double keeps.
    const Variant samples[] = {Variant(), Variant::Null(), Variant::Bool(true), Variant(std::int16_t{-5}),
                               Variant::UI1(200), Variant(2.5f), Variant(1e-300), Variant(QStringLiteral("Grüße")),
                               Variant::Error(E_FAIL), Variant::Cy(-922337203685477580)};
    for (const Variant& s : samples) {
        Variant back;
        ASSERT_EQ(echo->Call(QStringLiteral("Echo"), {s}, &back), S_OK);
        EXPECT_TRUE(back == s) << VarTypeName(s.Type()).toStdString();
    }
    // The server changes the caller's variable through the reference, 21 to 42, though no result
    // is asked for.
    Variant number(21.0);
    EXPECT_EQ(echo->Call(QStringLiteral("Twice"), {Variant::Ref(&number)}), S_OK);
    EXPECT_TRUE(number == Variant(42.0));
    // Put as a string and read back as a 32-bit integer: the property converts.
    EXPECT_EQ(echo->Put(QStringLiteral("Value"), Variant("17")), S_OK);
    Variant value;
    EXPECT_EQ(echo->Get(QStringLiteral("Value"), value), S_OK);
    EXPECT_TRUE(value == Variant(std::int32_t{17}));
}

TEST_F(Bus, UnknownMemberGivesUnknownName)
{
    ComPtr<Dispatch> echo = Create();
    ASSERT_TRUE(echo);
    Variant r;
    EXPECT_EQ(echo->Call(QStringLiteral("NoSuchMember"), {}, &r), DISP_E_UNKNOWNNAME);
    ComPtr<Dispatch> missing;
    EXPECT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), missing),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(m_bridge->CreateRemoteObject(kService, QStringLiteral("No.Such.Class"), missing), CO_E_CLASSSTRING);
}

TEST_F(Bus, ObjectReferencesTravelBothWays)
{
    ComPtr<Dispatch> echo = Create();
    ASSERT_TRUE(echo);
    ComPtr<Sink> sink(new Sink);
    Variant r;
    // The server calls Notify while this process still waits for CallBack to return, so the bridge
    // has to serve incoming calls during an outgoing one.
    ASSERT_EQ(echo->Call(QStringLiteral("CallBack"), {Variant(static_cast<Dispatch*>(sink.Get())), Variant(21)}, &r),
              S_OK);
    EXPECT_TRUE(r == Variant(std::int32_t{42}));
    EXPECT_EQ(sink->calls, 1);

    Variant child;
    ASSERT_EQ(echo->Call(QStringLiteral("Child"), {}, &child), S_OK);
    ASSERT_NE(child.DispatchVal(), nullptr);
    EXPECT_EQ(child.DispatchVal()->Put(QStringLiteral("Value"), Variant(std::int32_t{5})), S_OK);
    Variant value;
    EXPECT_EQ(child.DispatchVal()->Get(QStringLiteral("Value"), value), S_OK);
    EXPECT_TRUE(value == Variant(std::int32_t{5}));
    Variant same;
    ASSERT_EQ(echo->Call(QStringLiteral("Echo"), {child}, &same), S_OK);
    EXPECT_TRUE(same == child); // one proxy per remote object
}

TEST_F(Bus, StatusQueryAnswersForOtherProcesses)
{
    // Held to the end of the test, since a server started with /Automation leaves with its last
    // object.
    ComPtr<Dispatch> echo = Create();
    std::int32_t answer = 0;
    ASSERT_TRUE(m_bridge->QueryStatus(kService, 0, answer));
    EXPECT_EQ(answer, -1);
    ASSERT_TRUE(m_bridge->QueryStatus(kService, 7, answer));
    EXPECT_EQ(answer, 1234);
}

TEST_F(Bus, ProgramStartedForAutomationExitsWhenTheLastReferenceGoes)
{
    ComPtr<Dispatch> echo = Create(); // the bus starts the server with /Automation
    ASSERT_TRUE(echo);
    ComPtr<Dispatch> second = Create();
    // Read while an object is held; afterwards there is no server left to ask.
    Variant pid;
    ASSERT_EQ(echo->Get(QStringLiteral("ProcessId"), pid), S_OK);
    echo = nullptr;
    EXPECT_TRUE(m_bus.WaitForOwner(kService, true, 1000)); // one object still held
    second = nullptr;
    EXPECT_TRUE(m_bus.WaitForOwner(kService, false, 5000));
    EXPECT_TRUE(ProcessEnds(pid.I4Val(), 3000));
}

TEST_F(Bus, ProgramTheUserStartedStaysWhenClientsLeave)
{
    QProcess server;
    server.start(ServerPath(), {});
    ASSERT_TRUE(WaitForLine(server, "ready", 10000));
    {
        ComPtr<Dispatch> echo = Create();
        ASSERT_TRUE(echo);
    }
    lumetra::test::PumpFor(1500);
    EXPECT_EQ(server.state(), QProcess::Running);
    server.kill();
    server.waitForFinished(3000);
}

TEST_F(Bus, KillingTheClientProcessReleasesItsReferences)
{
    QProcess server;
    server.start(ServerPath(), {QStringLiteral("/Automation")});
    ASSERT_TRUE(WaitForLine(server, "ready", 10000));
    QProcess client;
    client.start(ServerPath(), {QStringLiteral("--client"), kTestClass});
    ASSERT_TRUE(WaitForLine(client, "holding", 10000));
    EXPECT_FALSE(server.waitForFinished(500)); // the client's object keeps it alive
    // A killed client cannot release anything itself, so the server has to notice that it has
    // gone.
    client.kill();
    client.waitForFinished(3000);
    EXPECT_TRUE(server.waitForFinished(5000));
    if (server.state() != QProcess::NotRunning)
        server.kill();
}

// Every bus test server ends when its bus goes and when it is terminated, even
// by a parent that left SIGTERM ignored: a stray server would hold a test run open.
TEST(BusServers, EachEndsWhenItsBusGoesAndWhenTerminated)
{
    const char* servers[] = {"automation_test_server", "doc_object_server", "exp_setup_server",
                             "proc_object_server", "procmath_object_server"};
    for (const char* name : servers) {
        SCOPED_TRACE(name);
        const QString path =
            QString::fromStdString(lumetra::test::BinaryDir() + "/bin/") + QLatin1String(name);
        {
            auto bus = std::make_unique<PrivateBus>();
            if (!bus->Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
            bus->AddService(kService, path + QStringLiteral(" /Automation"));
            // Starts the server without creating an object, so no client's release can be what
            // ends it.
            ASSERT_TRUE(bus->Connection().interface()->startService(kService).isValid());
            const auto pid = bus->Connection().interface()->servicePid(kService).value();
            ASSERT_GT(pid, 0u);
            bus.reset();
            // The daemon started this process, not the test, so it is followed by pid and not
            // through a QProcess.
            EXPECT_TRUE(ProcessEnds(int(pid), 15000)) << "outlived its bus";
            if (!ProcessEnds(int(pid), 0)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        PrivateBus bus;
        QProcess server;
        server.setProcessEnvironment(
            bus.ProgramEnvironment(QString::fromStdString(lumetra::test::MakeTempDir("srv"))));
        struct sigaction ignore = {}, previous = {};
        // An ignored signal stays ignored across fork and exec, unlike a handler. The server thus
        // begins with SIGTERM ignored, and the test's own setting is put back right after the
        // start.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTERM, &ignore, &previous);
        server.start(path, {QStringLiteral("/Automation")});
        ::sigaction(SIGTERM, &previous, nullptr);
        ASSERT_TRUE(WaitForLine(server, "ready", 30000));
        server.terminate();
        EXPECT_TRUE(server.waitForFinished(15000)) << "ignored SIGTERM";
        // A normal exit with code 0 means the server left its event loop and cleaned up; death by
        // the signal would count as a crash exit.
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
        if (server.state() != QProcess::NotRunning) server.kill();
    }
}

} // namespace

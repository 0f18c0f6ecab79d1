// The automation server of the tests, started by the bus (with /Automation)
// or by hand; "--client ProgID" instead makes it a client that creates one
// object, says "holding" and waits to be killed. UI thread only.
#include "automation/server/PellamServerModule.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "tests/automation/ServerLifetime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>
#include <unistd.h>

using namespace com;

namespace {

constexpr ParamInfo kValueParam[] = {{"Value", VT_VARIANT}};
constexpr ParamInfo kPutParam[] = {{"newVal", VT_I4}};
constexpr ParamInfo kCallBackParams[] = {{"Sink", VT_DISPATCH}, {"Value", VT_VARIANT}};
constexpr ParamInfo kOutParam[] = {{"Result", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT}};
// Each name and invoke kind here has its counterpart in kBindings, so a member is added or renamed
// in both tables. Value stands twice under the one id 2; only the invoke kind tells reading from
// writing.
constexpr MemberInfo kMembers[] = {
    {"Echo", 1, INVOKE_FUNC, VT_VARIANT, kValueParam},
    {"Value", 2, INVOKE_PROPERTYGET, VT_I4, {}},
    {"Value", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPutParam},
    {"Make2D", 3, INVOKE_FUNC, VT_ARRAY | VT_I2, {}},
    {"CallBack", 4, INVOKE_FUNC, VT_VARIANT, kCallBackParams},
    {"Child", 5, INVOKE_FUNC, VT_DISPATCH, {}},
    {"ProcessId", 6, INVOKE_PROPERTYGET, VT_I4, {}},
    {"Twice", 7, INVOKE_FUNC, VT_EMPTY, kOutParam},
};
constexpr InterfaceInfo kInterface{"ITestEcho", Guid{0x4C554D33, 0x0099, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                   "Test object", kMembers};
// Differs from the interface's Guid only in the last byte, 2 against 1; the two must stay
// distinct.
constexpr Guid kClsid{0x4C554D33, 0x0099, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 2}};

class TestEcho : public DispatchImpl<TestEcho>
{
public:
    TestEcho() : DispatchImpl(&kInterface, kBindings) {}

    HRESULT Echo(CallArgs& a)
    {
        a.Result() = a[0].Deref();
        return S_OK;
    }
    HRESULT GetValue(CallArgs& a)
    {
        a.Result() = Variant(m_value);
        return S_OK;
    }
    HRESULT PutValue(CallArgs& a)
    {
        m_value = a.I4(0);
        return S_OK;
    }
    HRESULT Make2D(CallArgs& a)
    {
        // Three by two elements, both dimensions counting from 1. The loop below fills all 3 * 2 =
        // 6 in storage order with 0, -100, up to -500, so a transposed or shifted array shows in
        // the values.
        const SafeArrayBound b[] = {{3, 1}, {2, 1}};
        auto arr = SafeArray::Create(VT_I2, b);
        for (int i = 0; i < 6; ++i)
            static_cast<std::int16_t*>(arr->Data())[i] = static_cast<std::int16_t>(-100 * i);
        a.Result() = Variant(std::move(arr));
        return S_OK;
    }
    HRESULT CallBack(CallArgs& a)
    {
        Dispatch* sink = a.Object(0);
        if (!sink)
            return E_POINTER;
        // The sink's answer goes straight into this call's result and its HRESULT is returned as
        // it is, so a failing Notify fails CallBack too. A sink in the calling process has to
        // answer while that process still waits for CallBack.
        return sink->InvokeByName(QStringLiteral("Notify"), DISPATCH_METHOD, std::span<Variant>(&a[1], 1),
                                  &a.Result());
    }
    HRESULT Child(CallArgs& a)
    {
        // A new object with its own m_value of 0, not a second reference to this one.
        a.Result() = Variant(static_cast<Dispatch*>(new TestEcho));
        return S_OK;
    }
    HRESULT ProcessId(CallArgs& a)
    {
        a.Result() = Variant(static_cast<std::int32_t>(getpid()));
        return S_OK;
    }
    HRESULT Twice(CallArgs& a)
    {
        // The one argument is both input and output: it is read as a double, then overwritten, so
        // an integer 21 comes back as the double 42.
        Variant* out = a.OutVariant(0);
        double d = 0;
        out->ToR8(d);
        *out = Variant(2 * d);
        return S_OK;
    }

    static constexpr MemberBinding<TestEcho> kBindings[] = {
        {"Echo", INVOKE_FUNC, &TestEcho::Echo},           {"Value", INVOKE_PROPERTYGET, &TestEcho::GetValue},
        {"Value", INVOKE_PROPERTYPUT, &TestEcho::PutValue}, {"Make2D", INVOKE_FUNC, &TestEcho::Make2D},
        {"CallBack", INVOKE_FUNC, &TestEcho::CallBack},   {"Child", INVOKE_FUNC, &TestEcho::Child},
        {"ProcessId", INVOKE_PROPERTYGET, &TestEcho::ProcessId}, {"Twice", INVOKE_FUNC, &TestEcho::Twice},
    };

private:
    std::int32_t m_value = 0;
};

int RunClient(const QString& progId)
{
    DBusBridge bridge(QDBusConnection::sessionBus());
    // Declared after the bridge, so it is released before the bridge is destroyed.
    ComPtr<Dispatch> object;
    if (FAILED(bridge.CreateRemoteObject(QString::fromLatin1(DBusBridge::kServiceName), progId, object)))
        return 1;
    std::printf("holding\n");
    // A piped stdout is buffered and exec() keeps the process running, so without the flush the
    // waiting test would not see the line.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype client = args.indexOf(QStringLiteral("--client"));
    // indexOf gives -1 when the option is absent, and index 0 is the program itself. An option
    // without a ProgID after it falls through to the server.
    if (client > 0 && client + 1 < args.size())
        return RunClient(args[client + 1]);

    auto& module = automation::PellamServerModule::Instance();
    std::uint32_t cookie = 0;
    // Class and ProgID are registered before the bus server starts, so the first client to reach
    // it can already create the object.
    ClassRegistry::RegisterClassObject(kClsid, FunctionClassFactory::Create([](ComPtr<Dispatch>& out) {
                                           out = ComPtr<Dispatch>(new TestEcho);
                                           return S_OK;
                                       }),
                                       &cookie);
    ClassRegistry::RegisterProgId(QStringLiteral("Lumetra.TestEcho"), kClsid);
    if (!module.StartServer())
        return 1;
    if (automation::PellamServerModule::IsAutomationCommandLine(args))
        module.EnterAutomationMode();
    module.SetStatusHandler([](std::int32_t lParam) { return lParam == 0 ? -1 : 1234; });
    // Exit code 2 tells a failed bus start from a failed StartServer, which gives 1.
    if (!module.StartBusServer())
        return 2;
    lumetra::test::EndWithTheBus(QDBusConnection::sessionBus());
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    module.StopServer();
    return rc;
}

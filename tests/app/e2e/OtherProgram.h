// Another program's calls to the program under test: a thread of its own with its own
// connection to the test's bus, and the calls such a client makes.
#pragma once

#include "platform/com/DBusBridge.h"

#include <QDBusConnection>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace program_test {

class OtherProgram
{
public:
    OtherProgram(const QString& address, const QString& name, std::function<void(com::DBusBridge&)> work)
        : m_thread([=, this] {
              {
                  com::DBusBridge bridge(QDBusConnection::connectToBus(address, name));
                  bridge.SetCallTimeout(60000);
                  work(bridge);
              }
              QDBusConnection::disconnectFromBus(name);
              done = true;
          })
    {
    }
    // Makes a "Pellam32.ExpSetup" of the program first and hands it to work.
    OtherProgram(const QString& address, const QString& name,
                 std::function<void(com::DBusBridge&, com::Dispatch*)> work)
        : OtherProgram(address, name, [work](com::DBusBridge& bridge) {
              com::ComPtr<com::Dispatch> exp;
              if (bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                            QStringLiteral("Pellam32.ExpSetup"), exp) == com::S_OK)
                  work(bridge, exp.Get());
          })
    {
    }
    ~OtherProgram() { m_thread.join(); }
    std::atomic<bool> done{false};

private:
    std::thread m_thread;
};

inline com::ComPtr<com::Dispatch> Create(com::DBusBridge& bridge, const char* progId)
{
    com::ComPtr<com::Dispatch> object;
    bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName), QLatin1String(progId), object);
    return object;
}

inline bool CallsTrue(com::Dispatch* object, const char* member, std::vector<com::Variant> args = {})
{
    com::Variant result;
    return object && object->Call(QLatin1String(member), std::move(args), &result) == com::S_OK &&
           result == com::Variant::Bool(true);
}

// A client's call as it reads the answer: the HRESULT, the result and the error's description.
struct ClientAnswer
{
    com::HRESULT hr = com::E_FAIL;
    com::Variant result;
    QString description;
};

inline ClientAnswer CallMethod(com::Dispatch* object, const char* member, std::vector<com::Variant> args = {})
{
    ClientAnswer answer;
    if (!object) return answer;
    com::ExcepInfo excep;
    answer.hr =
        object->InvokeByName(QLatin1String(member), com::DISPATCH_METHOD, args, &answer.result, &excep);
    answer.description = excep.description;
    return answer;
}

} // namespace program_test

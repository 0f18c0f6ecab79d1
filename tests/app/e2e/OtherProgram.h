// Another program on the bus: its calls on a connection of its own, made from a thread of
// its own while the test's thread serves them. User-interface thread creates it.
#pragma once

#include "platform/com/DBusBridge.h"

#include <QDBusConnection>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace program_test {

// Connects to the bus at address under name, makes a "Pellam32.ExpSetup" of the program and
// hands it to work; done once the connection is gone.
class OtherProgram
{
public:
    OtherProgram(const QString& address, const QString& name,
                 std::function<void(com::DBusBridge&, com::Dispatch*)> work)
        : m_thread([=, this] {
              {
                  com::DBusBridge bridge(QDBusConnection::connectToBus(address, name));
                  bridge.SetCallTimeout(60000);
                  com::ComPtr<com::Dispatch> exp;
                  if (bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                                QStringLiteral("Pellam32.ExpSetup"), exp) == com::S_OK)
                      work(bridge, exp.Get());
              }
              QDBusConnection::disconnectFromBus(name);
              done = true;
          })
    {
    }
    ~OtherProgram() { m_thread.join(); }
    std::atomic<bool> done{false};

private:
    std::thread m_thread;
};

} // namespace program_test

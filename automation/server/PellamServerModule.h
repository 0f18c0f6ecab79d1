// The automation server module: registers the records and the class objects
// of the object map at start-up, keeps the start-up lock of a program the user
// started, drops it for a program started for automation (which then quits
// when its last object goes) and serves the objects on the D-Bus session bus.
// One instance; UI thread.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/DBusBridge.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace automation {

class PellamServerModule
{
public:
    // How long a program started for automation stays when no client holds any of its objects.
    static constexpr int kUnheldEndMs = 10000;

    static PellamServerModule& Instance();

    // Provides the class of an object-map entry (by coclass name, e.g.
    // "DocFile"); entries without one answer CLASS_E_CLASSNOTAVAILABLE. Set
    // before StartServer by the subsystems that build the classes.
    void SetClassCreator(const QString& coclass, com::FunctionClassFactory::Creator creator);

    // Steps 1-7 of the start-up: registration records, type library, the
    // start-up lock, the server-started flag and the class objects. False
    // (after the "Bye there!" box) when the class objects cannot be registered.
    bool StartServer();

    // The lock count of the module plus the live framework objects.
    std::int32_t Lock();
    // Lowers the lock; with no lock and no object left the program quits.
    std::int32_t Unlock();
    // Exit: releases the start-up lock and, when nobody else holds one, revokes the class objects.
    void StopServer();

    // Step 8 for a command line with "/Automation" (or the embedding switch)
    // while no client asked for a visible window: drop the start-up lock so the
    // program lives only as long as its clients' objects, and no longer than its
    // bus (nobody could reach it after); a program no client holds an object of for
    // kUnheldEndMs ends too.
    void EnterAutomationMode();
    // The command-line test of step 8.
    static bool IsAutomationCommandLine(const QStringList& arguments);

    // Serves the objects on the session bus under the well-known name. Without
    // a bus (or with the name taken) the program runs on with a warning and
    // out-of-process automation off; the result says which.
    bool StartBusServer();
    bool StartBusServer(const QDBusConnection& connection);
    com::DBusBridge* Bridge() const { return m_bridge.get(); }
    // The answer of the "PELLAM32ACTIVE" query (set by the main frame).
    void SetStatusHandler(std::function<std::int32_t(std::int32_t)> handler);

    // What ends the program when nobody uses it (default: quit the Qt event loop).
    void SetQuitHandler(std::function<void()> handler);

    bool ServerStarted() const { return m_serverStarted; }
    bool ServerShutDown() const { return m_serverShutDown; }
    bool StartedByAutomation() const { return m_startedByAutomation; }
    // -1 not requested, 0 hidden, 1 shown; written by the application object's Visible.
    std::int32_t VisibilityRequest() const { return m_visibility; }
    void SetVisibilityRequest(std::int32_t request) { m_visibility = request; }
    void ClearStartedByAutomation() { m_startedByAutomation = false; }

    // Forgets the class objects and flags (tests run several start-ups in one process).
    void Reset();

private:
    PellamServerModule() = default;
    bool RegisterClassObjects();
    void RevokeClassObjects();

    std::map<QString, com::FunctionClassFactory::Creator> m_creators; // by lower-case coclass
    std::vector<std::uint32_t> m_cookies;
    std::unique_ptr<com::DBusBridge> m_bridge;
    std::function<std::int32_t(std::int32_t)> m_status;
    std::function<void()> m_quit;
    QPointer<QTimer> m_busWatch;
    QElapsedTimer m_unheld; // since when no client holds an object of a hidden program
    bool m_quitHandlerSet = false;
    bool m_serverStarted = false;
    bool m_serverShutDown = false;
    bool m_startedByAutomation = false;
    bool m_noBus = false; // the bus server found no session bus to serve on
    std::int32_t m_visibility = -1;
};

} // namespace automation

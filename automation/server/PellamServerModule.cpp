// Start-up, lifetime and shut-down of the automation server.
#include "automation/server/PellamServerModule.h"

#include "automation/server/ObjectMap.h"
#include "automation/server/PellamObjectFactory.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/server/ServerRegistration.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ModuleLock.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <QTimer>

namespace automation {

PellamServerModule& PellamServerModule::Instance()
{
    static PellamServerModule module;
    return module;
}

void PellamServerModule::SetClassCreator(const QString& coclass, com::FunctionClassFactory::Creator creator)
{
    m_creators[coclass.toLower()] = std::move(creator);
}

bool PellamServerModule::StartServer()
{
    ServerRegistration::Batch batch; // one save of the hive for all records
    // 1. The server script; its result is not tested.
    ServerRegistration::RunServerScript();
    // 3. Quits go to the UI thread through its event loop.
    if (!m_quitHandlerSet)
        SetQuitHandler({});
    // 4. Every entry in map order, then the type library; results not tested.
    for (const ObjectMapEntry& e : ObjectMap()) {
        ServerRegistration::RegisterObjectMapEntry(e);
        com::ClassRegistry::RegisterProgId(QLatin1String(e.progId), e.clsid);
        com::ClassRegistry::RegisterProgId(QLatin1String(e.versionIndependentProgId), e.clsid);
    }
    ServerRegistration::RegisterTypeLibrary(PellamTypeLib());
    PellamObjectFactory::CreateProgramFactories();
    // 5. The start-up lock keeps a program the user started alive.
    Lock();
    // 6.
    m_serverStarted = true;
    // 7.
    if (!RegisterClassObjects()) {
        m_serverStarted = false;
        fw::AfxMessageBox(QStringLiteral("Bye there!"));
        return false;
    }
    return true;
}

bool PellamServerModule::RegisterClassObjects()
{
    for (const ObjectMapEntry& e : ObjectMap()) {
        auto it = m_creators.find(QString::fromLatin1(e.coclass).toLower());
        com::ComPtr<com::ClassFactory> factory = it != m_creators.end() && it->second
                                                     ? com::FunctionClassFactory::Create(it->second)
                                                     : com::UnavailableClassFactory::Create();
        std::uint32_t cookie = 0;
        if (com::FAILED(com::ClassRegistry::RegisterClassObject(e.clsid, factory, &cookie)))
            return false;
        m_cookies.push_back(cookie);
        // "Pellam32.Application" names the application id, which had no class
        // object; it resolves to the application class instead.
        if (e.index == 0) {
            if (com::FAILED(com::ClassRegistry::RegisterClassObject(APPID_Lumetra, factory, &cookie)))
                return false;
            m_cookies.push_back(cookie);
            com::ClassRegistry::RegisterProgId(QStringLiteral("Pellam32.Application"), APPID_Lumetra);
        }
    }
    // The creatable dialog classes register as running too.
    PellamObjectFactory::RegisterAll();
    return true;
}

void PellamServerModule::RevokeClassObjects()
{
    for (std::uint32_t cookie : m_cookies)
        com::ClassRegistry::RevokeClassObject(cookie);
    m_cookies.clear();
    PellamObjectFactory::RevokeAll();
}

std::int32_t PellamServerModule::Lock() { return com::ModuleLock::Lock(); }

std::int32_t PellamServerModule::Unlock() { return com::ModuleLock::Unlock(); }

void PellamServerModule::StopServer()
{
    // The bus goes with the event loop: peers' calls can no longer be served.
    m_bridge.reset();
    if (!m_serverStarted || m_serverShutDown)
        return;
    if (Unlock() == 0) {
        RevokeClassObjects();
        m_serverShutDown = true;
    }
}

void PellamServerModule::EnterAutomationMode()
{
    if (m_visibility == 1)
        return; // a client already asked to see the program: it stays a user's program
    if (m_startedByAutomation) return;
    // Only the start-up lock goes: objects a client made while start-up pumped its events
    // keep their locks, and the program, for as long as the client holds them.
    com::ModuleLock::Drop();
    m_startedByAutomation = true;
    if (m_noBus) {
        // Started for other programs, none of which can ever reach it: it would stay
        // hidden for good.
        qWarning("No session bus: the program started for automation ends.");
        if (m_quit) m_quit();
        return;
    }
    // The connection has no signal for its bus going away, so it is asked.
    if (!m_bridge || !QCoreApplication::instance()) return;
    m_busWatch = new QTimer(QCoreApplication::instance());
    m_unheld.invalidate();
    QObject::connect(m_busWatch, &QTimer::timeout, [this] {
        if (!m_startedByAutomation) return;
        if (!m_bridge || !m_bridge->IsConnected()) {
            m_busWatch->stop();
            qWarning("The session bus is gone: the program started for automation ends.");
            if (m_quit) m_quit();
            return;
        }
        // A client that never made an object (a status query) has no last release to end
        // the program with: held by nobody for a while, it ends as after one.
        if (com::ModuleLock::LockCount() > 0 || com::ModuleLock::ObjectCount() > 0) {
            m_unheld.invalidate();
        } else if (!m_unheld.isValid()) {
            m_unheld.start();
        } else if (m_unheld.elapsed() >= kUnheldEndMs) {
            m_busWatch->stop();
            if (m_quit) m_quit();
        }
    });
    m_busWatch->start(500);
}

bool PellamServerModule::IsAutomationCommandLine(const QStringList& arguments)
{
    for (const QString& a : arguments.mid(1)) {
        QString s = a;
        if (s.startsWith(QLatin1Char('/')) || s.startsWith(QLatin1Char('-')))
            s = s.mid(1);
        if (s.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool PellamServerModule::StartBusServer() { return StartBusServer(QDBusConnection::sessionBus()); }

bool PellamServerModule::StartBusServer(const QDBusConnection& connection)
{
    m_noBus = !connection.isConnected();
    if (m_noBus) {
        qWarning("No D-Bus session bus: other programs cannot reach the automation objects.");
        return false;
    }
    m_bridge = std::make_unique<com::DBusBridge>(connection);
    m_bridge->SetStatusHandler(m_status);
    m_bridge->SetCallScope([](bool entering) {
        entering ? fw::MessageBoxService::EnterClientCall() : fw::MessageBoxService::LeaveClientCall();
    });
    if (!m_bridge->ClaimServiceName()) {
        qWarning("The automation name %s is owned by another process: automation from other programs is off.",
                 com::DBusBridge::kServiceName);
        m_bridge.reset();
        return false;
    }
    return true;
}

void PellamServerModule::SetStatusHandler(std::function<std::int32_t(std::int32_t)> handler)
{
    m_status = std::move(handler);
    if (m_bridge)
        m_bridge->SetStatusHandler(m_status);
}

void PellamServerModule::SetQuitHandler(std::function<void()> handler)
{
    if (!handler)
        handler = [] {
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        };
    // The bus name is released before anything else goes, so that the next client starts a new program.
    m_quit = [this, handler = std::move(handler)] {
        if (m_bridge) m_bridge->ReleaseServiceName();
        handler();
    };
    com::ModuleLock::SetQuitHandler(m_quit);
    m_quitHandlerSet = true;
}

void PellamServerModule::Reset()
{
    delete m_busWatch.data();
    RevokeClassObjects();
    m_bridge.reset();
    m_serverStarted = false;
    m_serverShutDown = false;
    m_startedByAutomation = false;
    m_noBus = false;
    m_visibility = -1;
}

} // namespace automation

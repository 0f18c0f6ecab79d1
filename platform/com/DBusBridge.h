// The out-of-process transport of automation: objects of this process are
// served on the D-Bus session bus (one object path per live object, a generic
// Invoke carrying Variants, arrays with their bounds and object references
// both ways), and objects of other processes are reached through proxies.
// References a peer holds are released when it leaves the bus. Lives on the
// UI thread; all calls arrive through its event loop. Wire format: docs/automation.md.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

namespace com {

class RemoteDispatch;
struct WireObject;
class DBusBridge;

// The answer of a client's call that the member sends later. A member that would wait long
// for the program's own work (a run's end) takes it and returns at once: whatever the program
// runs meanwhile (a dialog the user opens, a question another client's call raises) is not
// nested in the wait, and the client's answer comes as soon as the work is done.
class DeferredReply
{
public:
    DeferredReply();
    ~DeferredReply();
    DeferredReply(DeferredReply&&) noexcept;
    DeferredReply& operator=(DeferredReply&&) noexcept;
    // The answer of the client's call being served by object now; empty for any other caller
    // (the program's macro, a call with arguments passed by reference) or once taken.
    static DeferredReply Take(Dispatch* object);
    explicit operator bool() const;
    // Answers the client, once; nothing when it or the bridge has gone.
    void Send(HRESULT hr, const Variant& result, const QString& description = {});

private:
    struct Call;
    std::unique_ptr<Call> m_call;
};

class DBusBridge : public QObject
{
public:
    static constexpr const char* kServiceName = "org.quillan.Lumetra32";
    static constexpr const char* kRootPath = "/Automation";
    static constexpr const char* kServerInterface = "org.quillan.Lumetra32.Automation";
    static constexpr const char* kObjectInterface = "org.quillan.Lumetra32.Dispatch";

    // Exports the root object on the connection (also for clients, so peers
    // can call back into objects they export).
    explicit DBusBridge(const QDBusConnection& connection, QObject* parent = nullptr);
    ~DBusBridge() override;

    bool IsConnected() const;
    QString UniqueName() const;
    const QDBusConnection& Connection() const { return m_connection; }

    // The server side: owns the well-known name. False when there is no bus or
    // another process owns the name.
    bool ClaimServiceName(const QString& name = QString::fromLatin1(kServiceName));
    // Gives the well-known name back (first thing when the program quits), so that a
    // client asking for it from now on starts a new program instead of meeting this one.
    void ReleaseServiceName();

    // Answers the "PELLAM32ACTIVE" status query (Status method); without a
    // handler the answer is -2 (idle).
    void SetStatusHandler(std::function<std::int32_t(std::int32_t)> handler);
    // Told when a client's Invoke begins (true) and ends (false), around the member's own work.
    void SetCallScope(std::function<void(bool)> scope) { m_callScope = std::move(scope); }

    // Creates an object by ProgID in the process owning service.
    HRESULT CreateRemoteObject(const QString& service, const QString& progId, ComPtr<Dispatch>& out);
    // Status query of the process owning service; false when it does not answer.
    bool QueryStatus(const QString& service, std::int32_t lParam, std::int32_t& answer);

    // How long a call to a peer's object may take. A client waits for its
    // server without limit (a method may wait for a whole experiment); the
    // program serving the well-known name never waits on a client longer than
    // kCallOutTimeoutMs, so one stalled notification sink cannot hold up others.
    static constexpr int kCallOutTimeoutMs = 5000;
    // While the program serves a client's call, the call-outs it makes meanwhile share one
    // bound: each peer gets at most kCallOutTimeoutMs in all, every peer together at most
    // kCallBudgetMs, so the client's answer comes well inside the bus's own 25 s. A call-out
    // past its bound fails at once with RPC_E_TIMEOUT instead of waiting again.
    static constexpr int kCallBudgetMs = 15000;
    // A status query's bound on the answer of a running program, and on one the bus starts
    // for it (the bus's own wait for a program it starts).
    static constexpr int kStatusAnswerMs = 5000;
    static constexpr int kStatusStartUpMs = 25000;
    // How long a client keeps asking for an object while a quitting server makes way for a new one.
    static constexpr int kRestartWaitMs = 10000;
    void SetCallTimeout(int ms) { m_callTimeoutMs = ms; }
    int CallTimeout() const { return m_callTimeoutMs; }

    // The largest array payload and the largest reply the bus carries; a reply
    // beyond them answers an error instead of a message the bus would refuse.
    static constexpr std::uint64_t kMaxArrayBytes = 64ull << 20;
    static constexpr std::uint64_t kMaxReplyBytes = 96ull << 20;

    // Numbers for tests and diagnostics.
    int ExportedObjectCount() const { return static_cast<int>(m_exports.size()); }
    int ReferencesHeldBy(const QString& peer) const;
    int ProxyCount() const { return static_cast<int>(m_proxies.size()); }

    // Wire conversion, public for the tools and tests that speak the format.
    QVariant Encode(const Variant& value, const QString& peer);
    HRESULT Decode(const QVariant& wire, const QString& peer, Variant& out);

    // The bridge that serves this thread's objects (the most recent created).
    static DBusBridge* Instance();

private:
    friend class RemoteDispatch;
    friend class BridgeVirtualObject;
    friend class DeferredReply;

    struct Export
    {
        ComPtr<Dispatch> object;
        std::map<QString, std::uint32_t> refs; // peer -> references it holds
    };

    bool HandleMessage(const QDBusMessage& message);
    void HandleRoot(const QDBusMessage& message);
    void HandleObject(const QDBusMessage& message, Export& entry);
    void HandleInvoke(const QDBusMessage& message, Export& entry);
    void HandleIntrospect(const QDBusMessage& message);
    HRESULT DecodeValue(const QVariant& wire, const QString& peer, Variant& out, QString& why, bool topLevel);
    HRESULT DecodeArray(VARTYPE vt, const QVariant& payload, const QString& peer, Variant& out, QString& why);
    QString ExportObject(Dispatch* object, const QString& peer);
    com::WireObject ReferenceTo(Dispatch* object, const QString& peer);
    // A reference from peer: one of our objects only when peer holds it
    // (E_ACCESSDENIED otherwise), or a proxy of another process's object.
    HRESULT ImportObject(const QString& owner, const QString& path, const QString& peer, ComPtr<Dispatch>& out);
    void ReleaseReference(const QString& path, const QString& peer, std::uint32_t count);
    void WatchPeer(const QString& peer);
    void PeerGone(const QString& peer);
    void ProxyDestroyed(RemoteDispatch* proxy);
    // A call to a peer inside the bound of the client's call being served (see kCallBudgetMs);
    // on no answer, failure and why say what went wrong.
    QDBusMessage CallOut(const QDBusMessage& call, HRESULT& failure, QString& why);

    // The client's call being served: what its call-outs waited for, by peer, and the
    // last one that failed (the reason when the member gives none).
    struct CallFrame
    {
        std::map<QString, int> waitedMs;
        int totalMs = 0;
        QString failure;
    };
    class ServedCall;

    QDBusConnection m_connection;
    std::unique_ptr<class BridgeVirtualObject> m_virtual;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::map<QString, Export> m_exports;          // path -> export
    std::map<Unknown*, QString> m_pathOfObject;   // identity -> path
    std::map<std::pair<QString, QString>, RemoteDispatch*> m_proxies; // (owner, path) -> proxy
    std::uint64_t m_nextId = 1;
    std::function<std::int32_t(std::int32_t)> m_status;
    std::function<void(bool)> m_callScope;
    std::vector<CallFrame> m_served; // nested when a call is served while another waits
    int m_callTimeoutMs = 0x7FFFFFFF;
    bool m_serving = false; // owns the well-known name: the program itself
    QString m_serviceName;
};

} // namespace com

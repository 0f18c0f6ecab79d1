// The D-Bus transport: wire types, the served object tree and peer proxies.
#include "platform/com/DBusBridge.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <cstring>

namespace com {

// One automation value on the wire: (qv), the type code and its payload.
struct WireVariant
{
    quint16 vt = VT_EMPTY;
    QDBusVariant value;
};
struct WireBound
{
    qint32 lower = 0;
    quint32 count = 0;
};
// An array payload: (a(iu)v), bounds in dimension order and the elements.
struct WireArray
{
    QList<WireBound> bounds;
    QDBusVariant data;
};
// An object reference: (so), the unique bus name of the process serving it and its path.
struct WireObject
{
    QString owner;
    QDBusObjectPath path;
};

} // namespace com

Q_DECLARE_METATYPE(com::WireVariant)
Q_DECLARE_METATYPE(com::WireBound)
Q_DECLARE_METATYPE(com::WireArray)
Q_DECLARE_METATYPE(com::WireObject)

namespace com {

QDBusArgument& operator<<(QDBusArgument& a, const WireVariant& v)
{
    a.beginStructure();
    a << v.vt << v.value;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, WireVariant& v)
{
    a.beginStructure();
    a >> v.vt >> v.value;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const WireBound& b)
{
    a.beginStructure();
    a << b.lower << b.count;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, WireBound& b)
{
    a.beginStructure();
    a >> b.lower >> b.count;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const WireArray& w)
{
    a.beginStructure();
    a << w.bounds << w.data;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, WireArray& w)
{
    a.beginStructure();
    a >> w.bounds >> w.data;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const WireObject& o)
{
    a.beginStructure();
    a << o.owner << o.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, WireObject& o)
{
    a.beginStructure();
    a >> o.owner >> o.path;
    a.endStructure();
    return a;
}

namespace {

void RegisterWireTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<WireBound>();
        qDBusRegisterMetaType<QList<WireBound>>();
        qDBusRegisterMetaType<WireObject>();
        qDBusRegisterMetaType<QList<WireObject>>();
        qDBusRegisterMetaType<WireVariant>();
        qDBusRegisterMetaType<QList<WireVariant>>();
        qDBusRegisterMetaType<WireArray>();
        return true;
    }();
    (void)once;
}

template <class T>
bool FromWire(const QVariant& v, T& out)
{
    if (v.canConvert<QDBusArgument>() && v.userType() == qMetaTypeId<QDBusArgument>()) {
        out = qdbus_cast<T>(v.value<QDBusArgument>());
        return true;
    }
    if (v.userType() == qMetaTypeId<T>()) {
        out = v.value<T>();
        return true;
    }
    return false;
}

DBusBridge* g_instance = nullptr;

constexpr int kCallTimeoutMs = 0x7FFFFFFF; // methods may wait for a whole experiment

const char* const kIntrospection = R"XML(  <interface name="org.quillan.Lumetra32.Automation">
    <method name="CreateObject">
      <arg name="progId" type="s" direction="in"/>
      <arg name="hresult" type="i" direction="out"/>
      <arg name="object" type="o" direction="out"/>
    </method>
    <method name="Release">
      <arg name="object" type="o" direction="in"/>
      <arg name="count" type="u" direction="in"/>
    </method>
    <method name="Status">
      <arg name="lParam" type="i" direction="in"/>
      <arg name="answer" type="i" direction="out"/>
    </method>
  </interface>
)XML";

const char* const kObjectIntrospection = R"XML(  <interface name="org.quillan.Lumetra32.Dispatch">
    <method name="GetIDsOfNames">
      <arg name="names" type="as" direction="in"/>
      <arg name="hresult" type="i" direction="out"/>
      <arg name="memids" type="ai" direction="out"/>
    </method>
    <method name="Invoke">
      <arg name="memid" type="i" direction="in"/>
      <arg name="flags" type="q" direction="in"/>
      <arg name="args" type="a(qv)" direction="in"/>
      <arg name="hresult" type="i" direction="out"/>
      <arg name="result" type="(qv)" direction="out"/>
      <arg name="byRefArgs" type="a(qv)" direction="out"/>
      <arg name="description" type="s" direction="out"/>
    </method>
  </interface>
)XML";

} // namespace

// The proxy of an object another process serves.
class RemoteDispatch : public Dispatch
{
public:
    RemoteDispatch(DBusBridge* bridge, QString owner, QString path)
        : Dispatch(nullptr, false), m_bridge(bridge), m_owner(std::move(owner)), m_path(std::move(path))
    {
    }

    void AddRemoteReference() { ++m_remoteRefs; }
    void Disconnect() { m_bridge = nullptr; }
    const QString& Owner() const { return m_owner; }
    const QString& Path() const { return m_path; }

    HRESULT GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids) override
    {
        if (names.empty() || ids.size() < names.size())
            return E_INVALIDARG;
        if (!m_bridge)
            return RPC_E_DISCONNECTED;
        QDBusMessage call = QDBusMessage::createMethodCall(m_owner, m_path, QLatin1String(DBusBridge::kObjectInterface),
                                                           QStringLiteral("GetIDsOfNames"));
        call << QStringList(names.begin(), names.end());
        const QDBusMessage reply = m_bridge->m_connection.call(call, QDBus::BlockWithGui, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return RPC_E_DISCONNECTED;
        const HRESULT hr = reply.arguments()[0].toInt();
        QList<int> got;
        FromWire(reply.arguments()[1], got);
        for (std::size_t i = 0; i < names.size(); ++i)
            ids[i] = i < static_cast<std::size_t>(got.size()) ? got[static_cast<qsizetype>(i)] : DISPID_UNKNOWN;
        return hr;
    }

    HRESULT Invoke(DISPID memid, std::uint16_t flags, std::span<Variant> args, Variant* result, ExcepInfo* excep,
                   std::uint32_t* argErr) override
    {
        (void)argErr;
        if (!m_bridge)
            return RPC_E_DISCONNECTED;
        QPointer<DBusBridge> bridge = m_bridge;
        QList<WireVariant> wireArgs;
        for (const Variant& a : args) {
            WireVariant w = bridge->Encode(a.Deref(), m_owner).value<WireVariant>();
            if (a.IsByRef())
                w.vt |= VT_BYREF; // asks for the value back
            wireArgs << w;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(m_owner, m_path, QLatin1String(DBusBridge::kObjectInterface),
                                                           QStringLiteral("Invoke"));
        call << memid << QVariant::fromValue(quint16(flags)) << QVariant::fromValue(wireArgs);
        ComPtr<Dispatch> keepAlive(this); // a nested call may drop the caller's reference
        const QDBusMessage reply = bridge->m_connection.call(call, QDBus::BlockWithGui, kCallTimeoutMs);
        if (!bridge)
            return RPC_E_DISCONNECTED;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 4)
            return RPC_E_DISCONNECTED;
        const QList<QVariant> out = reply.arguments();
        const HRESULT hr = out[0].toInt();
        if (result) {
            Variant r;
            if (SUCCEEDED(bridge->Decode(out[1], m_owner, r)))
                *result = std::move(r);
        }
        QList<WireVariant> back;
        FromWire(out[2], back);
        for (qsizetype i = 0; i < back.size() && i < static_cast<qsizetype>(args.size()); ++i) {
            if (!args[static_cast<std::size_t>(i)].IsByRef())
                continue;
            Variant v;
            if (SUCCEEDED(bridge->Decode(QVariant::fromValue(back[i]), m_owner, v)))
                args[static_cast<std::size_t>(i)].AssignThroughRef(v);
        }
        if (excep && hr == DISP_E_EXCEPTION)
            excep->description = out[3].toString();
        return hr;
    }

protected:
    void OnFinalRelease() override
    {
        if (m_bridge)
            m_bridge->ProxyDestroyed(this);
        delete this;
    }

private:
    friend class DBusBridge;
    DBusBridge* m_bridge;
    QString m_owner;
    QString m_path;
    std::uint32_t m_remoteRefs = 0;
};

class BridgeVirtualObject : public QDBusVirtualObject
{
public:
    explicit BridgeVirtualObject(DBusBridge* bridge) : m_bridge(bridge) {}
    QString introspect(const QString& path) const override
    {
        return QString::fromLatin1(path == QLatin1String(DBusBridge::kRootPath) ? kIntrospection
                                                                                 : kObjectIntrospection);
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        return m_bridge->HandleMessage(message);
    }

private:
    DBusBridge* m_bridge;
};

DBusBridge::DBusBridge(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection), m_virtual(std::make_unique<BridgeVirtualObject>(this))
{
    RegisterWireTypes();
    g_instance = this;
    if (!m_connection.isConnected())
        return;
    m_connection.registerVirtualObject(QLatin1String(kRootPath), m_virtual.get(),
                                       QDBusConnection::SubPath);
    m_watcher = new QDBusServiceWatcher(QString(), m_connection, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) { PeerGone(name); });
}

DBusBridge::~DBusBridge()
{
    if (g_instance == this)
        g_instance = nullptr;
    for (auto& [key, proxy] : m_proxies)
        proxy->Disconnect();
    m_proxies.clear();
    if (m_connection.isConnected())
        m_connection.unregisterObject(QLatin1String(kRootPath), QDBusConnection::UnregisterTree);
    m_exports.clear();
}

DBusBridge* DBusBridge::Instance() { return g_instance; }

bool DBusBridge::IsConnected() const { return m_connection.isConnected(); }

QString DBusBridge::UniqueName() const { return m_connection.baseService(); }

bool DBusBridge::ClaimServiceName(const QString& name)
{
    if (!m_connection.isConnected())
        return false;
    auto* bus = m_connection.interface();
    if (!bus)
        return false;
    const auto reply = bus->registerService(name, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void DBusBridge::SetStatusHandler(std::function<std::int32_t(std::int32_t)> handler) { m_status = std::move(handler); }

int DBusBridge::ReferencesHeldBy(const QString& peer) const
{
    int n = 0;
    for (const auto& [path, e] : m_exports) {
        auto it = e.refs.find(peer);
        if (it != e.refs.end())
            n += static_cast<int>(it->second);
    }
    return n;
}

HRESULT DBusBridge::CreateRemoteObject(const QString& service, const QString& progId, ComPtr<Dispatch>& out)
{
    out = nullptr;
    if (!m_connection.isConnected())
        return RPC_E_SERVER_UNAVAILABLE;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kRootPath),
                                                       QLatin1String(kServerInterface), QStringLiteral("CreateObject"));
    call << progId;
    const QDBusMessage reply = m_connection.call(call, QDBus::BlockWithGui, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return CO_E_SERVER_EXEC_FAILURE;
    const HRESULT hr = reply.arguments()[0].toInt();
    if (FAILED(hr))
        return hr;
    const QString path = reply.arguments()[1].value<QDBusObjectPath>().path();
    // The reply came from the owner's unique name.
    out = ImportObject(reply.service(), path);
    return out ? hr : E_UNEXPECTED;
}

bool DBusBridge::QueryStatus(const QString& service, std::int32_t lParam, std::int32_t& answer)
{
    if (!m_connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kRootPath),
                                                       QLatin1String(kServerInterface), QStringLiteral("Status"));
    call << lParam;
    const QDBusMessage reply = m_connection.call(call, QDBus::BlockWithGui, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    answer = reply.arguments()[0].toInt();
    return true;
}

QString DBusBridge::ExportObject(Dispatch* object, const QString& peer)
{
    Unknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, &identity);
    identity->Release(); // the export below holds the reference that counts
    QString path;
    auto it = m_pathOfObject.find(identity);
    if (it != m_pathOfObject.end()) {
        path = it->second;
    } else {
        path = QStringLiteral("%1/obj/%2").arg(QLatin1String(kRootPath)).arg(m_nextId++);
        m_pathOfObject[identity] = path;
        m_exports[path].object = ComPtr<Dispatch>(object);
    }
    ++m_exports[path].refs[peer];
    WatchPeer(peer);
    return path;
}

ComPtr<Dispatch> DBusBridge::ImportObject(const QString& owner, const QString& path)
{
    if (owner.isEmpty() || path == QLatin1String("/"))
        return nullptr;
    if (owner == UniqueName()) {
        // One of our own objects came back: the peer hands back a reference it held.
        auto it = m_exports.find(path);
        if (it == m_exports.end())
            return nullptr;
        return it->second.object;
    }
    const auto key = std::make_pair(owner, path);
    auto it = m_proxies.find(key);
    RemoteDispatch* proxy = nullptr;
    if (it != m_proxies.end()) {
        proxy = it->second;
    } else {
        proxy = new RemoteDispatch(this, owner, path);
        m_proxies[key] = proxy;
        WatchPeer(owner);
    }
    proxy->AddRemoteReference();
    return ComPtr<Dispatch>(proxy);
}

void DBusBridge::ProxyDestroyed(RemoteDispatch* proxy)
{
    m_proxies.erase(std::make_pair(proxy->Owner(), proxy->Path()));
    if (!m_connection.isConnected() || proxy->m_remoteRefs == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(proxy->Owner(), QLatin1String(kRootPath),
                                                       QLatin1String(kServerInterface), QStringLiteral("Release"));
    call << QVariant::fromValue(QDBusObjectPath(proxy->Path())) << QVariant::fromValue(quint32(proxy->m_remoteRefs));
    call.setAutoStartService(false);
    m_connection.send(call);
}

void DBusBridge::ReleaseReference(const QString& path, const QString& peer, std::uint32_t count)
{
    auto it = m_exports.find(path);
    if (it == m_exports.end())
        return;
    auto r = it->second.refs.find(peer);
    if (r == it->second.refs.end())
        return;
    r->second = count >= r->second ? 0 : r->second - count;
    if (r->second == 0)
        it->second.refs.erase(r);
    if (it->second.refs.empty()) {
        ComPtr<Dispatch> last = std::move(it->second.object);
        for (auto p = m_pathOfObject.begin(); p != m_pathOfObject.end(); ++p)
            if (p->second == path) {
                m_pathOfObject.erase(p);
                break;
            }
        m_exports.erase(it);
        // The object goes (and may end a server started for automation) after the bookkeeping.
    }
}

void DBusBridge::WatchPeer(const QString& peer)
{
    if (!m_watcher || peer.isEmpty() || m_watcher->watchedServices().contains(peer))
        return;
    m_watcher->addWatchedService(peer);
    // A peer that left before the watch was in place sends no signal any more:
    // asked once, it is let go as if the signal had come (later, since the caller
    // is still using what it just registered).
    QDBusConnectionInterface* bus = m_connection.interface();
    if (bus && !bus->isServiceRegistered(peer).value())
        QTimer::singleShot(0, this, [this, peer] { PeerGone(peer); });
}

void DBusBridge::PeerGone(const QString& peer)
{
    std::vector<QString> paths;
    for (const auto& [path, e] : m_exports)
        if (e.refs.count(peer))
            paths.push_back(path);
    for (const QString& path : paths)
        ReleaseReference(path, peer, 0xFFFFFFFFu);
    // A disconnected proxy no longer tells the bridge when it goes, so the bridge
    // forgets it now.
    for (auto it = m_proxies.begin(); it != m_proxies.end();) {
        if (it->first.first == peer) {
            it->second->Disconnect();
            it = m_proxies.erase(it);
        } else {
            ++it;
        }
    }
    if (m_watcher)
        m_watcher->removeWatchedService(peer);
}

// A proxy travels as the reference it stands for (its owner resolves it to the
// object itself); an object of ours is exported to the peer.
WireObject DBusBridge::ReferenceTo(Dispatch* d, const QString& peer)
{
    if (auto* proxy = dynamic_cast<RemoteDispatch*>(d))
        return WireObject{proxy->Owner(), QDBusObjectPath(proxy->Path())};
    return WireObject{UniqueName(), QDBusObjectPath(ExportObject(d, peer))};
}

QVariant DBusBridge::Encode(const Variant& in, const QString& peer)
{
    const Variant v = in.Deref();
    WireVariant w;
    w.vt = v.Type();
    QVariant payload;
    if (v.IsArray()) {
        SafeArray* a = v.ArrayVal();
        WireArray wa;
        if (a) {
            for (const auto& b : a->Bounds())
                wa.bounds << WireBound{b.lowerBound, b.elements};
            const std::uint32_t n = a->ElementCount();
            switch (a->ElementType()) {
            case VT_BSTR: {
                QStringList list;
                for (std::uint32_t i = 0; i < n; ++i)
                    list << static_cast<const QString*>(a->Data())[i];
                wa.data = QDBusVariant(list);
                break;
            }
            case VT_VARIANT: {
                QList<WireVariant> list;
                for (std::uint32_t i = 0; i < n; ++i)
                    list << Encode(static_cast<const Variant*>(a->Data())[i], peer).value<WireVariant>();
                wa.data = QDBusVariant(QVariant::fromValue(list));
                break;
            }
            case VT_DISPATCH:
            case VT_UNKNOWN: {
                QList<WireObject> list;
                for (std::uint32_t i = 0; i < n; ++i) {
                    auto* obj = static_cast<const ComPtr<Unknown>*>(a->Data())[i].Get();
                    auto* d = dynamic_cast<Dispatch*>(obj);
                    list << (d ? ReferenceTo(d, peer) : WireObject{QString(), QDBusObjectPath(QStringLiteral("/"))});
                }
                wa.data = QDBusVariant(QVariant::fromValue(list));
                break;
            }
            default: {
                // Numbers travel as their little-endian bytes, first dimension fastest.
                QByteArray bytes(static_cast<const char*>(a->Data()), static_cast<qsizetype>(n) * a->ElementSize());
                if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
                    qFatal("big-endian hosts are not supported by the automation wire format");
                wa.data = QDBusVariant(bytes);
            }
            }
        } else {
            wa.data = QDBusVariant(QByteArray());
        }
        payload = QVariant::fromValue(wa);
    } else {
        switch (v.Type()) {
        case VT_I1: payload = QVariant::fromValue(qint16(v.I1Val())); break;
        case VT_I2: payload = QVariant::fromValue(qint16(v.I2Val())); break;
        case VT_I4: payload = QVariant::fromValue(qint32(v.I4Val())); break;
        case VT_UI1: payload = QVariant::fromValue(uchar(v.UI1Val())); break;
        case VT_UI2: payload = QVariant::fromValue(quint16(v.UI2Val())); break;
        case VT_UI4: payload = QVariant::fromValue(quint32(v.UI4Val())); break;
        case VT_R4: payload = QVariant::fromValue(double(v.R4Val())); break;
        case VT_R8: payload = QVariant::fromValue(v.R8Val()); break;
        case VT_DATE: payload = QVariant::fromValue(v.DateVal()); break;
        case VT_BOOL: payload = QVariant::fromValue(bool(v.BoolVal() != 0)); break;
        case VT_ERROR: payload = QVariant::fromValue(qint32(v.ErrorVal())); break;
        case VT_BSTR: payload = QVariant::fromValue(v.StrVal()); break;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            Dispatch* d = v.DispatchVal();
            WireObject o = d ? ReferenceTo(d, peer) : WireObject{QString(), QDBusObjectPath(QStringLiteral("/"))};
            if (!d && v.UnknownVal())
                w.vt = VT_EMPTY; // an object without late binding cannot travel
            payload = QVariant::fromValue(o);
            break;
        }
        default:
            w.vt = v.IsNull() ? VT_NULL : VT_EMPTY;
            payload = QVariant::fromValue(qint32(0));
        }
    }
    w.value = QDBusVariant(payload);
    return QVariant::fromValue(w);
}

HRESULT DBusBridge::Decode(const QVariant& wire, const QString& peer, Variant& out)
{
    WireVariant w;
    if (!FromWire(wire, w))
        return DISP_E_BADVARTYPE;
    const VARTYPE vt = w.vt & ~VT_BYREF;
    const QVariant p = w.value.variant();
    if (vt & VT_ARRAY) {
        WireArray wa;
        if (!FromWire(p, wa) || wa.bounds.isEmpty())
            return DISP_E_BADVARTYPE;
        std::vector<SafeArrayBound> bounds;
        for (const WireBound& b : wa.bounds)
            bounds.push_back({b.count, b.lower});
        auto a = SafeArray::Create(vt & VT_TYPEMASK, bounds);
        if (!a)
            return DISP_E_BADVARTYPE;
        const std::uint32_t n = a->ElementCount();
        const QVariant data = wa.data.variant();
        switch (a->ElementType()) {
        case VT_BSTR: {
            const QStringList list = data.toStringList();
            if (list.size() != static_cast<qsizetype>(n))
                return MEM_E_INVALID_SIZE;
            for (std::uint32_t i = 0; i < n; ++i)
                static_cast<QString*>(a->Data())[i] = list[i];
            break;
        }
        case VT_VARIANT: {
            QList<WireVariant> list;
            FromWire(data, list);
            if (list.size() != static_cast<qsizetype>(n))
                return MEM_E_INVALID_SIZE;
            for (std::uint32_t i = 0; i < n; ++i) {
                HRESULT hr = Decode(QVariant::fromValue(list[i]), peer, static_cast<Variant*>(a->Data())[i]);
                if (FAILED(hr))
                    return hr;
            }
            break;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            QList<WireObject> list;
            FromWire(data, list);
            if (list.size() != static_cast<qsizetype>(n))
                return MEM_E_INVALID_SIZE;
            for (std::uint32_t i = 0; i < n; ++i) {
                ComPtr<Dispatch> d = ImportObject(list[i].owner, list[i].path.path());
                static_cast<ComPtr<Unknown>*>(a->Data())[i] = ComPtr<Unknown>(d.Get());
            }
            break;
        }
        default: {
            const QByteArray bytes = data.toByteArray();
            if (bytes.size() != static_cast<qsizetype>(n) * a->ElementSize())
                return MEM_E_INVALID_SIZE;
            std::memcpy(a->Data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        }
        out = Variant(std::move(a));
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY: out = Variant(); return S_OK;
    case VT_NULL: out = Variant::Null(); return S_OK;
    case VT_I1: out = Variant::I1(static_cast<std::int8_t>(p.toInt())); return S_OK;
    case VT_I2: out = Variant(static_cast<std::int16_t>(p.toInt())); return S_OK;
    case VT_I4: out = Variant(static_cast<std::int32_t>(p.toInt())); return S_OK;
    case VT_UI1: out = Variant::UI1(static_cast<std::uint8_t>(p.toUInt())); return S_OK;
    case VT_UI2: out = Variant::UI2(static_cast<std::uint16_t>(p.toUInt())); return S_OK;
    case VT_UI4: out = Variant::UI4(p.toUInt()); return S_OK;
    case VT_R4: out = Variant(static_cast<float>(p.toDouble())); return S_OK;
    case VT_R8: out = Variant(p.toDouble()); return S_OK;
    case VT_DATE: out = Variant::Date(p.toDouble()); return S_OK;
    case VT_BOOL: out = Variant::Bool(p.toBool()); return S_OK;
    case VT_ERROR: out = Variant::Error(p.toInt()); return S_OK;
    case VT_BSTR: out = Variant(p.toString()); return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        WireObject o;
        if (!FromWire(p, o))
            return DISP_E_BADVARTYPE;
        ComPtr<Dispatch> d = ImportObject(o.owner, o.path.path());
        out = Variant(d.Get());
        return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
    }
}

bool DBusBridge::HandleMessage(const QDBusMessage& message)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.path() == QLatin1String(kRootPath)) {
        HandleRoot(message);
        return true;
    }
    auto it = m_exports.find(message.path());
    if (it == m_exports.end()) {
        m_connection.send(message.createErrorReply(QDBusError::UnknownObject,
                                                   QStringLiteral("No object at %1").arg(message.path())));
        return true;
    }
    // Only peers holding a reference may call the object.
    if (!it->second.refs.count(message.service())) {
        m_connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                   QStringLiteral("No reference held to %1").arg(message.path())));
        return true;
    }
    ComPtr<Dispatch> keep = it->second.object; // the call may release the last reference
    Export entry = it->second;
    HandleObject(message, entry);
    return true;
}

void DBusBridge::HandleRoot(const QDBusMessage& message)
{
    const QString member = message.member();
    const QList<QVariant> in = message.arguments();
    if (member == QLatin1String("CreateObject") && in.size() == 1) {
        ComPtr<Dispatch> object;
        HRESULT hr = ClassRegistry::CreateObject(in[0].toString(), object);
        QString path = QStringLiteral("/");
        if (SUCCEEDED(hr))
            path = ExportObject(object.Get(), message.service());
        m_connection.send(message.createReply({QVariant(hr), QVariant::fromValue(QDBusObjectPath(path))}));
        return;
    }
    if (member == QLatin1String("Release") && in.size() == 2) {
        const QString path = in[0].value<QDBusObjectPath>().path();
        m_connection.send(message.createReply());
        ReleaseReference(path, message.service(), in[1].toUInt());
        return;
    }
    if (member == QLatin1String("Status") && in.size() == 1) {
        const std::int32_t answer = m_status ? m_status(in[0].toInt()) : -2;
        m_connection.send(message.createReply(QVariant(answer)));
        return;
    }
    m_connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                               QStringLiteral("No method %1 at %2").arg(member, message.path())));
}

void DBusBridge::HandleObject(const QDBusMessage& message, Export& entry)
{
    const QString member = message.member();
    const QList<QVariant> in = message.arguments();
    const QString peer = message.service();
    if (member == QLatin1String("GetIDsOfNames") && in.size() == 1) {
        const QStringList names = in[0].toStringList();
        std::vector<QString> n(names.begin(), names.end());
        std::vector<DISPID> ids(n.size(), DISPID_UNKNOWN);
        const HRESULT hr = n.empty() ? E_INVALIDARG : entry.object->GetIDsOfNames(n, ids);
        QList<int> out(ids.begin(), ids.end());
        m_connection.send(message.createReply({QVariant(hr), QVariant::fromValue(out)}));
        return;
    }
    if (member == QLatin1String("Invoke") && in.size() == 3) {
        const DISPID memid = in[0].toInt();
        const auto flags = static_cast<std::uint16_t>(in[1].toUInt());
        QList<WireVariant> wireArgs;
        FromWire(in[2], wireArgs);
        // By-reference arguments get local storage whose final values travel back.
        std::vector<Variant> storage(static_cast<std::size_t>(wireArgs.size()));
        std::vector<Variant> args(storage.size());
        HRESULT hr = S_OK;
        for (qsizetype i = 0; i < wireArgs.size() && SUCCEEDED(hr); ++i) {
            const auto k = static_cast<std::size_t>(i);
            hr = Decode(QVariant::fromValue(wireArgs[i]), peer, storage[k]);
            args[k] = (wireArgs[i].vt & VT_BYREF) ? Variant::Ref(&storage[k]) : storage[k];
        }
        Variant result;
        ExcepInfo excep;
        if (SUCCEEDED(hr))
            hr = entry.object->Invoke(memid, flags, args, &result, &excep);
        QList<WireVariant> back;
        for (qsizetype i = 0; i < wireArgs.size(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            back << Encode((wireArgs[i].vt & VT_BYREF) ? storage[k] : Variant(), peer).value<WireVariant>();
        }
        const QVariant wireResult = Encode(result, peer);
        m_connection.send(message.createReply(
            {QVariant(hr), wireResult, QVariant::fromValue(back), QVariant(excep.description)}));
        return;
    }
    m_connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                               QStringLiteral("No method %1 at %2").arg(member, message.path())));
}

} // namespace com

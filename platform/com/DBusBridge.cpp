// The D-Bus transport: wire types, the served object tree and peer proxies.
#include "platform/com/DBusBridge.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <utility>

namespace com {

// One automation value on the wire: (qv), the type code and its payload.
struct WireVariant
{
    // Holds one of the VT_ codes. An Invoke argument may carry VT_BYREF on top, which asks the
    // other side to send the final value back.
    quint16 vt = VT_EMPTY;
    QDBusVariant value;
};
struct WireBound
{
    // The first valid index of the dimension, which may be negative; lower -1 with count 3 covers
    // the indices -1, 0 and 1.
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
    // Empty together with the path "/" it stands for Nothing: Encode writes that pair for a null
    // object and ImportObject turns it back into null.
    QString owner;
    QDBusObjectPath path;
};

} // namespace com

Q_DECLARE_METATYPE(com::WireVariant)
Q_DECLARE_METATYPE(com::WireBound)
Q_DECLARE_METATYPE(com::WireArray)
Q_DECLARE_METATYPE(com::WireObject)

namespace com {

namespace {

// A call that waits for its answer while the caller's events still run (a peer may call
// back into us meanwhile). The library's own waiting call can miss an answer, or the
// timeout's error, that lands just as it starts to wait, and then waits for ever; a
// watcher made after the call was sent still hears of an answer already in.
QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call, int timeoutMs)
{
    QDBusPendingCall pending = connection.asyncCall(call, timeoutMs);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        // The nested loop delivers other events while it waits, so a caller of this function has
        // to expect that objects, the bridge included, may be gone when it returns.
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!pending.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    return pending.reply();
}

} // namespace

// The order of the fields is the wire format: the type code and then the variant give (qv). The
// reading operator has to take them in the same order, and WireShape and the signatures checked
// elsewhere spell out the same layout.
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
// The lower bound goes first and the count second, giving (iu). SafeArrayBound is filled the other
// way round in DecodeArray, so the two must not be copied field by field.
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
// The list of bounds marshals as a(iu) and the data as v, which makes (a(iu)v). The type inside
// the v depends on the element type and is checked separately in DecodeArray.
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
// The owner goes as a string and not as a bus name type, so D-Bus does not check it; ImportObject
// does that before a proxy is made.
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
    // The initialiser of the static runs once in the process, however many bridges are built. Qt
    // can marshal these structs, and lists of them, only after they are registered.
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

// Reads a struct either from a raw QDBusArgument, as it arrives from the bus, or from a QVariant
// that already holds T, as Encode makes it. On false, out keeps its former value. Check the
// signature first, because the cast from a QDBusArgument trusts that the layout matches.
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

// The D-Bus signature of a value as it came off the wire (or as Encode made
// it, for the callers that convert without a bus). Reading a QDBusArgument as a
// type it does not hold aborts inside the D-Bus library, so every read from the
// wire is preceded by this check.
QString WireShape(const QVariant& v)
{
    const int id = v.userType();
    // A QDBusArgument reports the signature at its current read position, which for a value not
    // yet read is that of the whole value. Looking at it consumes nothing.
    if (id == qMetaTypeId<QDBusArgument>())
        return v.value<QDBusArgument>().currentSignature();
    switch (id) {
    case QMetaType::UChar: return QStringLiteral("y");
    case QMetaType::Bool: return QStringLiteral("b");
    case QMetaType::Short: return QStringLiteral("n");
    case QMetaType::UShort: return QStringLiteral("q");
    case QMetaType::Int: return QStringLiteral("i");
    case QMetaType::UInt: return QStringLiteral("u");
    case QMetaType::LongLong: return QStringLiteral("x");
    case QMetaType::ULongLong: return QStringLiteral("t");
    case QMetaType::Double: return QStringLiteral("d");
    case QMetaType::QString: return QStringLiteral("s");
    case QMetaType::QStringList: return QStringLiteral("as");
    case QMetaType::QByteArray: return QStringLiteral("ay");
    default: break;
    }
    if (id == qMetaTypeId<QDBusObjectPath>())
        return QStringLiteral("o");
    if (id == qMetaTypeId<QDBusVariant>())
        return QStringLiteral("v");
    if (id == qMetaTypeId<WireVariant>())
        return QStringLiteral("(qv)");
    if (id == qMetaTypeId<WireArray>())
        return QStringLiteral("(a(iu)v)");
    if (id == qMetaTypeId<WireObject>())
        return QStringLiteral("(so)");
    if (id == qMetaTypeId<QList<WireVariant>>())
        return QStringLiteral("a(qv)");
    if (id == qMetaTypeId<QList<WireObject>>())
        return QStringLiteral("a(so)");
    if (id == qMetaTypeId<QList<WireBound>>())
        return QStringLiteral("a(iu)");
    // The question mark equals none of the expected signatures, so an unlisted type fails the
    // comparison in the decoder and is refused with a message.
    return QStringLiteral("?");
}

// The payload signature a scalar type code travels with (docs/automation.md);
// null for codes that are no scalar of the wire format.
const char* ScalarShape(VARTYPE vt)
{
    // Several codes share a payload type. I1 travels as the 16-bit n because D-Bus has no signed
    // byte, and R4 as a double. EMPTY and NULL carry an integer that means nothing, since a D-Bus
    // variant cannot be without content.
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I4: case VT_ERROR: return "i";
    case VT_I2: case VT_I1: return "n";
    case VT_R4: case VT_R8: case VT_DATE: return "d";
    case VT_BSTR: return "s";
    case VT_DISPATCH: case VT_UNKNOWN: return "(so)";
    case VT_BOOL: return "b";
    case VT_UI1: return "y";
    case VT_UI2: return "q";
    case VT_UI4: return "u";
    case VT_CY: return "x";
    default: return nullptr;
    }
}

const char* ArrayDataShape(VARTYPE element)
{
    // Numeric elements travel together as one block of bytes, whereas strings, variants and
    // objects need a D-Bus element each. Null makes DecodeArray refuse the type code.
    switch (element) {
    case VT_BSTR: return "as";
    case VT_VARIANT: return "a(qv)";
    case VT_DISPATCH: case VT_UNKNOWN: return "a(so)";
    case VT_I1: case VT_I2: case VT_I4: case VT_UI1: case VT_UI2: case VT_UI4: case VT_R4: case VT_R8: case VT_BOOL:
    case VT_ERROR: return "ay";
    default: return nullptr;
    }
}

// Pads to four hexadecimal digits, so type code 8 reads 0x0008 in an error text.
QString TypeCodeText(quint16 vt) { return QStringLiteral("0x%1").arg(vt, 4, 16, QLatin1Char('0')); }

// What a value costs on the wire, from above: bytes of the largest array and of
// the whole value. inProcessOnly turns true for arrays laid over the program's
// own memory, which never leave the process.
struct WireCost
{
    // Both figures are estimates from above. They can refuse a value that would just have fitted,
    // which is the cheaper error, as the bus rejects a message that is too large.
    std::uint64_t total = 0;
    std::uint64_t largestArray = 0;
    bool inProcessOnly = false;
};

void AddCost(const Variant& v, WireCost& cost);

void AddArrayCost(const SafeArray* a, WireCost& cost)
{
    {
        if (!a)
            return;
        if (a->Features() & FADF_STATIC)
            cost.inProcessOnly = true;
        const std::uint64_t n = a->ElementCount();
        // Each bound takes 8 bytes for its two 32-bit fields, with 8 more for the array itself. A
        // 100 by 100 array of 2-byte elements is thus counted as 8 + 16 + 20000 = 20024 bytes.
        std::uint64_t bytes = 8 + 8 * a->Bounds().size();
        switch (a->ElementType()) {
        case VT_BSTR:
            // One UTF-16 unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two
            // units. The 8 covers the 4-byte length, the closing zero and up to 3 bytes of
            // alignment.
            for (std::uint64_t i = 0; i < n; ++i)
                bytes += 8 + 3 * std::uint64_t(static_cast<const QString*>(a->Data())[i].size());
            break;
        case VT_VARIANT:
            for (std::uint64_t i = 0; i < n; ++i) {
                // Each element is measured on its own. Its total becomes part of this array's
                // bytes, while its largest inner array and its in-process mark are passed up, so
                // one element over the program's memory marks the whole value.
                WireCost inner;
                AddCost(static_cast<const Variant*>(a->Data())[i], inner);
                bytes += inner.total;
                cost.largestArray = std::max(cost.largestArray, inner.largestArray);
                cost.inProcessOnly = cost.inProcessOnly || inner.inProcessOnly;
            }
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN: bytes += n * 320; break; // bus name and path
        default: bytes += n * a->ElementSize();
        }
        // Kept apart from the total because the two are limited separately: many small arrays can
        // break the message limit without any one of them breaking the array limit.
        cost.largestArray = std::max(cost.largestArray, bytes);
        cost.total += bytes;
    }
}

// Follows references without copying what they point at.
void AddCost(const Variant& v, WireCost& cost)
{
    // A flat charge for the type code and a scalar payload. Strings, arrays and objects add their
    // size below.
    cost.total += 16;
    if (v.IsByRef()) {
        const VARTYPE base = v.Type() & ~VT_BYREF;
        // A reference to nothing costs just the flat charge and must not be followed.
        if (!v.RefVal())
            return;
        // Measuring the referenced variant adds its own flat charge as well, which errs on the
        // high side.
        if (base == VT_VARIANT)
            AddCost(*v.RefVariant(), cost);
        else if (base & VT_ARRAY)
            AddArrayCost(static_cast<const std::unique_ptr<SafeArray>*>(v.RefVal())->get(), cost);
        else if (base == VT_BSTR)
            cost.total += 3 * std::uint64_t(static_cast<const QString*>(v.RefVal())->size());
        else if (base == VT_DISPATCH || base == VT_UNKNOWN)
            cost.total += 320;
        return;
    }
    if (v.IsArray())
        AddArrayCost(v.ArrayVal(), cost);
    else if (v.Type() == VT_BSTR)
        cost.total += 3 * std::uint64_t(v.StrVal().size());
    else if (v.IsObject())
        cost.total += 320;
}

// S_OK when the values may travel in one message; else the error to answer
// and its description.
HRESULT CheckFitsTheBus(std::initializer_list<const Variant*> values, std::span<const Variant> more, bool ownMemoryStays,
                        QString& why)
{
    WireCost cost;
    for (const Variant* v : values)
        AddCost(*v, cost);
    for (const Variant& v : more)
        AddCost(v, cost);
    // The flag decides by role. A serving program passes true and keeps such arrays at home, while
    // a client passes false and has them copied into the message like other arrays.
    if (cost.inProcessOnly && ownMemoryStays) {
        why = QStringLiteral("The array lies over the program's own memory (GetFramePointer, GetStripPointer, "
                             "bufPtr) and is given only in process; over the bus read the data by frame "
                             "(GetFrame) or strip (GetStrip)");
        return E_ACCESSDENIED;
    }
    if (cost.largestArray > DBusBridge::kMaxArrayBytes || cost.total > DBusBridge::kMaxReplyBytes) {
        // Shifting right by 20 turns bytes into whole MiB with the fraction dropped: 3670016
        // bytes, which is 3.5 MiB, is told as 3.
        why = QStringLiteral("The data (about %1 MiB) does not fit one bus message (at most %2 MiB per array); "
                             "read it by frame (GetFrame) or strip (GetStrip)")
                  .arg(std::max(cost.total, cost.largestArray) >> 20)
                  .arg(DBusBridge::kMaxArrayBytes >> 20);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The bridge constructed last. Its destructor resets this just when it still points at that
// bridge, so the end of an older bridge does not hide a newer one.
DBusBridge* g_instance = nullptr;

// An answer the peer never sent within the bounded time.
HRESULT CallFailure(const QDBusMessage& reply)
{
    // A reply of some other kind, an invalid message included, counts as disconnected. Callers
    // rule out a normal reply before asking.
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
               ? RPC_E_TIMEOUT
               : RPC_E_DISCONNECTED;
}

// Kept in step by hand with HandleRoot, which tests the signatures s, ou and i itself. This text
// merely informs tools, so changing a method means changing both places.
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

// Describes Invoke as iqa(qv) in and i(qv)a(qv)s out. HandleInvoke refuses other input and
// RemoteDispatch::Invoke refuses other output, so the three have to change together.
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

    // The owner counts one reference each time it hands the object over, and the same proxy serves
    // all of them. An object received three times has a count of 3 here, which goes back in one
    // Release message.
    void AddRemoteReference() { ++m_remoteRefs; }
    // From here on GetIDsOfNames and Invoke answer RPC_E_DISCONNECTED, and the proxy's end no
    // longer reaches the bridge. The proxy itself lives on for as long as somebody holds it.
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
        HRESULT failure = S_OK;
        QString why;
        // CallOut serves events while it waits, and one of them may destroy the bridge. The
        // guarded pointer turns null then and is tested before anything else is used.
        QPointer<DBusBridge> bridge = m_bridge;
        const QDBusMessage reply = bridge->CallOut(call, failure, why);
        if (!bridge) return RPC_E_DISCONNECTED;
        if (FAILED(failure)) return failure;
        // The answer comes from another process, so its signature is compared before the arguments
        // are indexed or converted.
        if (reply.signature() != QLatin1String("iai"))
            return E_UNEXPECTED;
        const HRESULT hr = reply.arguments()[0].toInt();
        QList<int> got;
        FromWire(reply.arguments()[1], got);
        // A list shorter than the names is filled up: three names answered with two ids leave the
        // third as DISPID_UNKNOWN. Ids beyond the names are ignored.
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
        QString tooLarge;
        // A client may send arrays over its own memory; the program's stays in process.
        if (const HRESULT fits = CheckFitsTheBus({}, args, bridge->m_serving, tooLarge); FAILED(fits)) {
            if (excep)
                excep->description = tooLarge;
            return fits;
        }
        // Encoding exports the objects among the arguments to the owner, which raises their
        // counts. It therefore comes after the size check, so a refused call leaves no references
        // behind.
        QList<WireVariant> wireArgs;
        for (const Variant& a : args) {
            // Encode writes the value behind a reference under its plain type, so the flag is put
            // back: an I2 by reference goes out as VT_BYREF | VT_I2. The owner is passed as the
            // peer because it will hold the objects sent.
            WireVariant w = bridge->Encode(a.Deref(), m_owner).value<WireVariant>();
            if (a.IsByRef())
                w.vt |= VT_BYREF; // asks for the value back
            wireArgs << w;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(m_owner, m_path, QLatin1String(DBusBridge::kObjectInterface),
                                                           QStringLiteral("Invoke"));
        // The wrapped types fix the signature. The flags have to go as q, since a plain int would
        // make i and the other side accepts nothing but iqa(qv).
        call << memid << QVariant::fromValue(quint16(flags)) << QVariant::fromValue(wireArgs);
        ComPtr<Dispatch> keepAlive(this); // a nested call may drop the caller's reference
        HRESULT failure = S_OK;
        QString why;
        const QDBusMessage reply = bridge->CallOut(call, failure, why);
        if (!bridge)
            return RPC_E_DISCONNECTED;
        if (FAILED(failure)) {
            if (excep) excep->description = why;
            return failure;
        }
        // Once this holds, the indices 0 to 3 used below exist and have the expected types.
        if (reply.signature() != QLatin1String("i(qv)a(qv)s"))
            return E_UNEXPECTED;
        const QList<QVariant> out = reply.arguments();
        HRESULT hr = out[0].toInt();
        if (result) {
            Variant r;
            QString why;
            // The last argument refuses a by-reference value in an answer. A result that cannot be
            // decoded turns a success into that error, while a failure of the call itself keeps
            // its own code.
            const HRESULT decoded = bridge->DecodeValue(out[1], m_owner, r, why, false);
            if (SUCCEEDED(decoded))
                *result = std::move(r);
            else if (SUCCEEDED(hr))
                hr = decoded;
        }
        QList<WireVariant> back;
        FromWire(out[2], back);
        // Values return by position, so the list has an entry for each argument, and those for
        // by-value arguments are placeholders to skip. The shorter of the two lists ends the loop,
        // whatever length the peer sent.
        for (qsizetype i = 0; i < back.size() && i < static_cast<qsizetype>(args.size()); ++i) {
            if (!args[static_cast<std::size_t>(i)].IsByRef())
                continue;
            Variant v;
            QString why;
            if (SUCCEEDED(bridge->DecodeValue(QVariant::fromValue(back[i]), m_owner, v, why, false)))
                args[static_cast<std::size_t>(i)].AssignThroughRef(v);
        }
        // A refusal that did nothing (S_FALSE) may say why as well as a failure.
        if (excep && (FAILED(hr) || !out[3].toString().isEmpty())) excep->description = out[3].toString();
        return hr;
    }

protected:
    void OnFinalRelease() override
    {
        // The bridge is told while the proxy is still whole, because ProxyDestroyed reads its
        // owner, path and count. A proxy cut off by Disconnect has a null bridge and goes
        // silently.
        if (m_bridge)
            m_bridge->ProxyDestroyed(this);
        delete this;
    }

private:
    friend class DBusBridge;
    // Not owned. It is null after Disconnect, when the bridge is destroyed or the owner has left
    // the bus.
    DBusBridge* m_bridge;
    QString m_owner;
    QString m_path;
    // The number of times the owner handed this object over. It is separate from the local
    // reference count, which decides when the proxy ends.
    std::uint32_t m_remoteRefs = 0;
};

// Passes what arrives for the registered path and the paths below it to the bridge, so a single
// registration serves all exported objects, including those exported later.
class BridgeVirtualObject : public QDBusVirtualObject
{
public:
    explicit BridgeVirtualObject(DBusBridge* bridge) : m_bridge(bridge) {}
    QString introspect(const QString& path) const override
    {
        return QString::fromLatin1(path == QLatin1String(DBusBridge::kRootPath) ? kIntrospection
                                                                                 : kObjectIntrospection);
    }
    // False leaves the message to the D-Bus library, true says the bridge has dealt with it.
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
    // Set even without a connection, so Instance finds the bridge and can then ask IsConnected.
    g_instance = this;
    // Without a bus no watcher is created, so code that uses m_watcher tests it first.
    if (!m_connection.isConnected())
        return;
    // SubPath sends calls for all paths below the root to the one virtual object. Exporting an
    // object is therefore just an entry in m_exports, with nothing to register on the bus.
    m_connection.registerVirtualObject(QLatin1String(kRootPath), m_virtual.get(),
                                       QDBusConnection::SubPath);
    // Starts with no name to watch; WatchPeer adds a peer once references are exchanged with it.
    m_watcher = new QDBusServiceWatcher(QString(), m_connection, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) { PeerGone(name); });
}

DBusBridge::~DBusBridge()
{
    if (g_instance == this)
        g_instance = nullptr;
    // The name goes before the objects: a client that finds it gone starts a new program.
    ReleaseServiceName();
    // Others may hold these proxies longer than the bridge lives. Disconnecting them first keeps
    // their later end from calling into a destroyed bridge. Clearing the map then drops plain
    // pointers and releases nothing.
    for (auto& [key, proxy] : m_proxies)
        proxy->Disconnect();
    m_proxies.clear();
    if (m_connection.isConnected())
        m_connection.unregisterObject(QLatin1String(kRootPath), QDBusConnection::UnregisterTree);
    // Releases the exported objects, after the path has been unregistered, so no new call can
    // arrive for an object that is going.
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
    // Without queueing, a name that another process owns fails at once instead of being granted at
    // some later time, and nobody can take the name over once it is granted.
    const auto reply = bus->registerService(name, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    // Claiming the name also turns the bridge into a server: its waits get the call-out bound,
    // arrays over its own memory stay in process, and served calls get a frame. These change
    // together, and just when the claim succeeded.
    m_callTimeoutMs = kCallOutTimeoutMs;
    m_serving = true;
    m_serviceName = name;
    return true;
}

void DBusBridge::ReleaseServiceName()
{
    // Clearing the name below makes a second call do nothing. m_serving stays true, and that pair,
    // serving but without a name, is how HandleRoot recognises a program that is quitting.
    if (m_serviceName.isEmpty() || !m_connection.isConnected()) return;
    if (auto* bus = m_connection.interface()) bus->unregisterService(m_serviceName);
    m_serviceName.clear();
}

// While no handler is set, a Status call is answered with -2.
void DBusBridge::SetStatusHandler(std::function<std::int32_t(std::int32_t)> handler) { m_status = std::move(handler); }

// Adds up reference counts, not objects: a peer holding one object twice and another once gives 3.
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

// Brackets a client's call the program serves: boxes tell without holding it, and the
// call-outs made meanwhile share its bound.
class DBusBridge::ServedCall
{
public:
    // The mode is remembered here, so the destructor removes a frame exactly when one was added,
    // even if m_serving changes during the call.
    explicit ServedCall(DBusBridge& bridge) : m_bridge(bridge), m_framed(bridge.m_serving)
    {
        // The scope callback opens first and closes last, so it encloses the frame. Nested served
        // calls nest it in the same way.
        if (m_bridge.m_callScope) m_bridge.m_callScope(true);
        if (m_framed) m_bridge.m_served.emplace_back();
    }
    ~ServedCall()
    {
        // Relies on strict nesting: calls served during this one have removed their own frames by
        // now, so the last frame is this call's.
        if (m_framed) m_bridge.m_served.pop_back();
        if (m_bridge.m_callScope) m_bridge.m_callScope(false);
    }
    ServedCall(const ServedCall&) = delete;
    ServedCall& operator=(const ServedCall&) = delete;
    // Why the last call-out of this call failed; empty when none did.
    QString Failure() const { return m_framed ? m_bridge.m_served.back().failure : QString(); }

private:
    DBusBridge& m_bridge;
    bool m_framed;
};

QDBusMessage DBusBridge::CallOut(const QDBusMessage& call, HRESULT& failure, QString& why)
{
    failure = S_OK;
    // Waiting time is kept for each peer as well as in total, so one slow program uses up its own
    // share before that of the others.
    const QString peer = call.service();
    const QString what = QStringLiteral("The object %1 of %2").arg(call.path(), peer);
    // Frames below the top belong to calls waiting further out: only the innermost pays.
    const std::size_t frame = m_served.size();
    int timeout = m_callTimeoutMs;
    if (frame > 0) {
        // The timeout is the smallest of the general limit, what this peer has left and what the
        // whole call has left. With 2 s left for the peer and 1 s for the call, the wait is at
        // most 1 s.
        const CallFrame& f = m_served.back();
        const auto waited = f.waitedMs.find(peer);
        const int peerLeft = kCallOutTimeoutMs - (waited == f.waitedMs.end() ? 0 : waited->second);
        timeout = std::min({timeout, peerLeft, kCallBudgetMs - f.totalMs});
        // Nothing is sent once the time is used up. The message returned is an invalid one, so
        // callers look at failure before they look at the reply.
        if (timeout <= 0) {
            failure = RPC_E_TIMEOUT;
            why = QStringLiteral("%1 was not asked: this call has already waited as long as it may for "
                                 "answers from other programs")
                      .arg(what);
            m_served.back().failure = why;
            return QDBusMessage();
        }
    }
    // Events run during the wait and may destroy the bridge; after that no member may be touched,
    // the frames included.
    QPointer<DBusBridge> self(this);
    QElapsedTimer took;
    took.start();
    QDBusMessage reply = CallAndWait(m_connection, call, timeout);
    if (!self) {
        failure = RPC_E_DISCONNECTED;
        return reply;
    }
    // The frame is looked up again by position, since calls served meanwhile add and remove frames
    // and references to the elements may no longer hold.
    if (frame > 0 && m_served.size() >= frame) {
        CallFrame& f = m_served[frame - 1];
        // The charge is the full elapsed time, including what was spent serving others during the
        // wait. Capping it at the budget keeps the conversion to int in range, and that much
        // already exhausts the call.
        const int ms = static_cast<int>(std::min<qint64>(took.elapsed(), kCallBudgetMs));
        f.waitedMs[peer] += ms;
        f.totalMs += ms;
    }
    if (reply.type() == QDBusMessage::ReplyMessage) return reply;
    failure = CallFailure(reply);
    // The timeout is told in seconds with its fraction, so 2500 ms reads as 2.5 s. It is the
    // timeout used for this call, which may be shorter than the general one.
    why = failure == RPC_E_TIMEOUT
              ? QStringLiteral("%1 did not answer within %2 s").arg(what).arg(double(timeout) / 1000.0)
              : QStringLiteral("%1 could not be reached: %2").arg(what, reply.errorMessage());
    // Left in the frame so that HandleInvoke can add it to the description if the member being
    // served fails because of it.
    if (frame > 0 && m_served.size() >= frame) m_served[frame - 1].failure = why;
    return reply;
}

HRESULT DBusBridge::CreateRemoteObject(const QString& service, const QString& progId, ComPtr<Dispatch>& out)
{
    out = nullptr;
    if (!m_connection.isConnected())
        return RPC_E_SERVER_UNAVAILABLE;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kRootPath),
                                                       QLatin1String(kServerInterface), QStringLiteral("CreateObject"));
    call << progId;
    // A server that is quitting may still answer for its name a moment, or go away under the
    // call: then the name is asked for again, which starts a new program once it is free.
    QDBusMessage reply;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        reply = CallAndWait(m_connection, call, m_callTimeoutMs);
        const QString error = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
        // These errors fit a program that has unregistered its objects or left the bus while the
        // call was under way. Other errors end the loop at once.
        const bool gone = error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                          error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
                          error == QLatin1String("org.freedesktop.DBus.Error.NoReply");
        // The signature is compared first, because reading argument 0 of an empty reply would be
        // out of range.
        const bool stopping = reply.type() == QDBusMessage::ReplyMessage &&
                              reply.signature() == QLatin1String("io") &&
                              reply.arguments()[0].toInt() == static_cast<std::int32_t>(CO_E_SERVER_STOPPING);
        // The time is checked after a try, so at least one call is made, and the reply of the last
        // try is the one judged below. A slow last call can make the whole wait longer than
        // kRestartWaitMs.
        if ((!gone && !stopping) || waited.elapsed() > kRestartWaitMs) break;
        // Pauses so that the bus is not flooded with calls. The thread serves no events during
        // this sleep.
        QThread::msleep(50);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("io"))
        return CO_E_SERVER_EXEC_FAILURE;
    const HRESULT hr = reply.arguments()[0].toInt();
    if (FAILED(hr))
        return hr;
    const QString path = reply.arguments()[1].value<QDBusObjectPath>().path();
    // The reply came from the owner's unique name.
    const HRESULT imported = ImportObject(reply.service(), path, reply.service(), out);
    if (FAILED(imported))
        return imported;
    // A success that brought no object would leave the caller with a null pointer, so it is
    // reported as unexpected.
    return out ? hr : E_UNEXPECTED;
}

bool DBusBridge::QueryStatus(const QString& service, std::int32_t lParam, std::int32_t& answer)
{
    if (!m_connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kRootPath),
                                                       QLatin1String(kServerInterface), QStringLiteral("Status"));
    call << lParam;
    // A running program answers within kStatusAnswerMs; one the bus starts for the query is
    // given its start-up too, which a loaded machine can stretch past that.
    const QDBusConnectionInterface* bus = m_connection.interface();
    // With no bus interface at hand the service counts as not running, which picks the longer
    // wait.
    const bool running = bus && bus->isServiceRegistered(service).value();
    const QDBusMessage reply = CallAndWait(m_connection, call, running ? kStatusAnswerMs : kStatusStartUpMs);
    // On false, answer keeps the value the caller gave it.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("i"))
        return false;
    answer = reply.arguments()[0].toInt();
    return true;
}

QString DBusBridge::ExportObject(Dispatch* object, const QString& peer)
{
    ComPtr<Unknown> held;
    // Asking for IUnknown gives the one pointer that identifies an object, so the same object
    // reached by different ways keeps one path.
    object->QueryInterface(IID_IUnknown, held);
    Unknown* identity = held.Get(); // the export below holds the reference that counts
    QString path;
    auto it = m_pathOfObject.find(identity);
    if (it != m_pathOfObject.end()) {
        path = it->second;
    } else {
        // Numbers count up and are not used again after a release, so a stale path does not lead
        // to a newer object.
        path = QStringLiteral("%1/obj/%2").arg(QLatin1String(kRootPath)).arg(m_nextId++);
        m_pathOfObject[identity] = path;
        m_exports[path].object = ComPtr<Dispatch>(object);
    }
    // Raised on each hand-over, known objects included, to match the count in the peer's proxy: an
    // object returned twice has 2 here, and the peer's Release with 2 ends it.
    ++m_exports[path].refs[peer];
    WatchPeer(peer);
    return path;
}

namespace {

// A bus name as the bus takes it: unique (":1.42") or well-known
// ("org.quillan.Lumetra32"), elements of [A-Za-z0-9_-], at most 255 characters.
// libdbus aborts the process on a message addressed to anything else, so a
// reference a client names with another owner must never become a proxy.
bool IsBusName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    // Elements of a unique name may start with a digit, those of a well-known name may not.
    // ":1.42" splits into 1 and 42 and passes, "1.42" fails for its digit, and "editor" fails for
    // having a single element.
    const bool unique = name.startsWith(QLatin1Char(':'));
    const QStringList elements = (unique ? name.mid(1) : name).split(QLatin1Char('.'));
    if (elements.size() < 2)
        return false;
    for (const QString& e : elements) {
        // An empty element comes from a leading, trailing or doubled dot. It is tested first,
        // because e[0] needs at least one character.
        if (e.isEmpty() || (!unique && e[0] >= QLatin1Char('0') && e[0] <= QLatin1Char('9')))
            return false;
        for (const QChar c : e) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                            c == QLatin1Char('-');
            if (!ok)
                return false;
        }
    }
    return true;
}

} // namespace

HRESULT DBusBridge::ImportObject(const QString& owner, const QString& path, const QString& peer,
                                 ComPtr<Dispatch>& out)
{
    out = nullptr;
    if (owner.isEmpty() && path == QLatin1String("/"))
        return S_OK; // Nothing
    // Half of the Nothing pair is an error: an owner with the path "/", or a path without an
    // owner.
    if (owner.isEmpty() || path == QLatin1String("/") || !IsBusName(owner))
        return E_INVALIDARG;
    if (owner == UniqueName()) {
        // One of our own objects came back: only a reference the peer holds may.
        auto it = m_exports.find(path);
        if (it == m_exports.end() || !it->second.refs.count(peer))
            return E_ACCESSDENIED;
        // The caller gets the object itself and not a proxy, so later calls do not go through the
        // bus.
        out = it->second.object;
        return S_OK;
    }
    // The path alone does not identify an object, since two processes can both serve an object
    // number 1.
    const auto key = std::make_pair(owner, path);
    auto it = m_proxies.find(key);
    RemoteDispatch* proxy = nullptr;
    if (it != m_proxies.end()) {
        proxy = it->second;
    } else {
        proxy = new RemoteDispatch(this, owner, path);
        // The map holds a plain pointer that does not keep the proxy alive. The proxy ends with
        // its last user and then removes its entry through ProxyDestroyed.
        m_proxies[key] = proxy;
        WatchPeer(owner);
    }
    // Counted for a known proxy too, since the owner has counted this hand-over as a new
    // reference.
    proxy->AddRemoteReference();
    out = ComPtr<Dispatch>(proxy);
    return S_OK;
}

void DBusBridge::ProxyDestroyed(RemoteDispatch* proxy)
{
    // The entry goes first and in every case, because the pointer in it is about to become
    // invalid.
    m_proxies.erase(std::make_pair(proxy->Owner(), proxy->Path()));
    if (!m_connection.isConnected() || proxy->m_remoteRefs == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(proxy->Owner(), QLatin1String(kRootPath),
                                                       QLatin1String(kServerInterface), QStringLiteral("Release"));
    call << QVariant::fromValue(QDBusObjectPath(proxy->Path())) << QVariant::fromValue(quint32(proxy->m_remoteRefs));
    // A program that has already ended must not be started again just to hear of a release.
    call.setAutoStartService(false);
    // Sent without waiting for the answer. A wait would serve events while the proxy is being
    // destroyed.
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
    // Stops at zero instead of wrapping: releasing 5 of 3 leaves 0, releasing 2 of 3 leaves 1.
    r->second = count >= r->second ? 0 : r->second - count;
    if (r->second == 0)
        it->second.refs.erase(r);
    if (it->second.refs.empty()) {
        // Takes the object out of the entry so that it outlives the changes to both maps. It is
        // released at the end of this block, when code run by its end finds the maps consistent.
        ComPtr<Dispatch> last = std::move(it->second.object);
        // The map is keyed by object and here just the path is known, hence the search. Leaving
        // the entry would hand the old path to a later object at the same address.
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
    // Called on each export, so a peer already watched is passed over without asking the bus
    // again.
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
    // The paths are copied first, since ReleaseReference erases exports, which would invalidate
    // both the iteration and a reference to the key.
    std::vector<QString> paths;
    for (const auto& [path, e] : m_exports)
        if (e.refs.count(peer))
            paths.push_back(path);
    // The count is the largest 32-bit value, so whatever the peer held drops to zero.
    for (const QString& path : paths)
        ReleaseReference(path, peer, 0xFFFFFFFFu);
    // A disconnected proxy no longer tells the bridge when it goes, so the bridge
    // forgets it now.
    for (auto it = m_proxies.begin(); it != m_proxies.end();) {
        // Its objects went with the process. The entries go, but the proxies remain for their
        // holders and answer as disconnected.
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
    // Owns the dereferenced value for the whole method, so that v can refer to it safely. A value
    // that is no reference is used in place without a copy.
    Variant target;
    if (in.IsByRef())
        target = in.Deref();
    const Variant& v = in.IsByRef() ? target : in;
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
                // Each element becomes a full (qv) through a recursive call, so arrays within
                // arrays and objects within arrays are handled in the same way.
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
                    // An element without late binding cannot be called over the bus and goes out
                    // as Nothing, just like a null one. Its place in the list is kept, so the
                    // count still agrees with the bounds.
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
        // The casts choose the D-Bus type of the payload, and each has to match ScalarShape, since
        // the receiver compares the two. An I1 left as a signed char, for example, would not
        // arrive as n.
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
        case VT_CY: payload = QVariant::fromValue(qint64(v.CyVal())); break;
        case VT_BSTR: payload = QVariant::fromValue(v.StrVal()); break;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            // Null here with a non-null UnknownVal means that the object exists but offers no
            // Dispatch; null in both is a plain Nothing.
            Dispatch* d = v.DispatchVal();
            if (!d && v.UnknownVal()) {
                w.vt = VT_EMPTY; // an object without late binding cannot travel
                payload = QVariant::fromValue(qint32(0));
                break;
            }
            payload = QVariant::fromValue(d ? ReferenceTo(d, peer)
                                            : WireObject{QString(), QDBusObjectPath(QStringLiteral("/"))});
            break;
        }
        default:
            // A code without a wire form is replaced by EMPTY, and empty and null values come this
            // way too. The type code changes along with the payload, so the pair stays valid.
            w.vt = v.IsNull() ? VT_NULL : VT_EMPTY;
            payload = QVariant::fromValue(qint32(0));
        }
    }
    w.value = QDBusVariant(payload);
    return QVariant::fromValue(w);
}

HRESULT DBusBridge::Decode(const QVariant& wire, const QString& peer, Variant& out)
{
    QString why;
    // For callers that need just the code; the explanation is dropped, and by-reference values are
    // refused.
    return DecodeValue(wire, peer, out, why, false);
}

// One (qv) value: the shape of the payload must be the one its type code
// travels with, and an array's bounds must agree with its data, before
// anything is allocated. why tells a client what was wrong.
HRESULT DBusBridge::DecodeValue(const QVariant& wire, const QString& peer, Variant& out, QString& why, bool topLevel)
{
    if (WireShape(wire) != QLatin1String("(qv)")) {
        why = QStringLiteral("a value is the struct (qv), not %1").arg(WireShape(wire));
        return DISP_E_TYPEMISMATCH;
    }
    // The signature has been compared, so the read cannot meet a layout it does not expect.
    WireVariant w;
    FromWire(wire, w);
    if ((w.vt & VT_BYREF) && !topLevel) {
        why = QStringLiteral("type code %1: only an Invoke argument may be by reference").arg(TypeCodeText(w.vt));
        return E_INVALIDARG;
    }
    // The flag is stripped for decoding. HandleInvoke reads it again from the wire value to see
    // which arguments want their value back.
    const VARTYPE vt = w.vt & ~VT_BYREF;
    const QVariant p = w.value.variant();
    if (vt & VT_ARRAY)
        return DecodeArray(vt, p, peer, out, why);
    const char* shape = ScalarShape(vt);
    if (!shape) {
        why = QStringLiteral("type code %1 is not one of the wire format").arg(TypeCodeText(w.vt));
        return E_INVALIDARG;
    }
    // Compared before the conversions below, which would otherwise quietly turn a wrong type into
    // zero or an empty text.
    if (WireShape(p) != QLatin1String(shape)) {
        why = QStringLiteral("type code %1 carries a payload of signature %2, not %3")
                  .arg(TypeCodeText(w.vt), WireShape(p), QLatin1String(shape));
        return DISP_E_TYPEMISMATCH;
    }
    switch (vt) {
    case VT_EMPTY: out = Variant(); return S_OK;
    case VT_NULL: out = Variant::Null(); return S_OK;
    case VT_I1: {
        // The wire type is 16 bits wide and can hold more than the target: 127 passes, 200 is
        // refused instead of wrapping to -56.
        const int i = p.toInt();
        if (i < -128 || i > 127) {
            why = QStringLiteral("%1 is outside the range of I1").arg(i);
            return E_INVALIDARG;
        }
        out = Variant::I1(static_cast<std::int8_t>(i));
        return S_OK;
    }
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
    case VT_CY: out = Variant::Cy(p.toLongLong()); return S_OK;
    case VT_BSTR: out = Variant(p.toString()); return S_OK;
    // Just the object codes remain here, because ScalarShape returned null for unlisted codes and
    // the method has already left.
    default: { // VT_DISPATCH, VT_UNKNOWN
        WireObject o;
        FromWire(p, o);
        ComPtr<Dispatch> d;
        // The sender is passed as the peer, so a reference to one of this process's objects is
        // accepted only from somebody who holds it.
        const HRESULT hr = ImportObject(o.owner, o.path.path(), peer, d);
        if (FAILED(hr)) {
            why = hr == E_ACCESSDENIED ? QStringLiteral("no reference to %1 is held by the caller").arg(o.path.path())
                                       : QStringLiteral("(%1, %2) is no object reference").arg(o.owner, o.path.path());
            return hr;
        }
        out = Variant(d.Get());
        return S_OK;
    }
    }
}

HRESULT DBusBridge::DecodeArray(VARTYPE vt, const QVariant& p, const QString& peer, Variant& out, QString& why)
{
    const VARTYPE element = vt & VT_TYPEMASK;
    // Flag bits besides the array flag and the element type make the shape null, so such a code is
    // refused before its payload is looked at.
    const char* dataShape = (vt & ~(VT_ARRAY | VT_TYPEMASK)) ? nullptr : ArrayDataShape(element);
    if (!dataShape) {
        why = QStringLiteral("type code %1 is no array of the wire format").arg(TypeCodeText(vt));
        return E_INVALIDARG;
    }
    if (WireShape(p) != QLatin1String("(a(iu)v)")) {
        why = QStringLiteral("an array travels as (a(iu)v), not %1").arg(WireShape(p));
        return DISP_E_TYPEMISMATCH;
    }
    WireArray wa;
    FromWire(p, wa);
    const QVariant data = wa.data.variant();
    if (WireShape(data) != QLatin1String(dataShape)) {
        why = QStringLiteral("the elements of type code %1 travel as %2, not %3")
                  .arg(TypeCodeText(vt), QLatin1String(dataShape), WireShape(data));
        return DISP_E_TYPEMISMATCH;
    }
    if (wa.bounds.isEmpty() || wa.bounds.size() > 8) {
        why = QStringLiteral("an array has 1 to 8 dimensions, not %1").arg(wa.bounds.size());
        return E_INVALIDARG;
    }
    std::vector<SafeArrayBound> bounds;
    std::uint64_t count = 1;
    for (const WireBound& b : wa.bounds) {
        // Worked out in 64 bits so that the sum cannot overflow. Lower bound 2147483647 with count
        // 1 ends exactly at the limit and passes; with count 2 it is refused.
        if (std::int64_t(b.lower) + std::int64_t(b.count) - 1 > INT32_MAX) {
            why = QStringLiteral("the bounds %1 and count %2 reach past the index range").arg(b.lower).arg(b.count);
            return E_INVALIDARG;
        }
        count *= b.count; // at most 2^32 per step, checked at once
        // Both factors stay below 2^32, so the 64-bit product cannot wrap before this test. Bounds
        // of 65536 by 65536 give 4294967296, one more than is allowed. A count of 0 gives an empty
        // array.
        if (count > 0xFFFFFFFFull) {
            why = QStringLiteral("the bounds ask for more than 2^32 elements");
            return E_INVALIDARG;
        }
        // SafeArrayBound takes the count first and the lower bound second, the reverse of the wire
        // order.
        bounds.push_back({b.count, b.lower});
    }
    // Writes the explanation and returns the code, so a case can leave with a single statement.
    const auto disagree = [&](qsizetype have) {
        why = QStringLiteral("the bounds ask for %1 elements, the data holds %2").arg(count).arg(have);
        return E_INVALIDARG;
    };
    // The data is checked against the bounds before the array exists.
    QStringList strings;
    QList<WireVariant> variants;
    QList<WireObject> objects;
    QByteArray bytes;
    switch (element) {
    case VT_BSTR:
        strings = data.toStringList();
        if (std::uint64_t(strings.size()) != count)
            return disagree(strings.size());
        break;
    case VT_VARIANT:
        FromWire(data, variants);
        if (std::uint64_t(variants.size()) != count)
            return disagree(variants.size());
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        FromWire(data, objects);
        if (std::uint64_t(objects.size()) != count)
            return disagree(objects.size());
        break;
    default: {
        bytes = data.toByteArray();
        // The bytes have to match exactly: bounds of 3 by 4 with 2-byte elements ask for 24 bytes,
        // and 23 or 25 are refused. The copy at the end relies on this.
        const std::uint64_t size = VarTypeSize(element);
        if (std::uint64_t(bytes.size()) != count * size) {
            why = QStringLiteral("the bounds ask for %1 elements of %2 bytes, the data holds %3 bytes")
                      .arg(count)
                      .arg(size)
                      .arg(bytes.size());
            return E_INVALIDARG;
        }
    }
    }
    auto a = SafeArray::Create(element, bounds);
    if (!a) {
        why = QStringLiteral("no memory for an array of %1 elements").arg(count);
        return E_OUTOFMEMORY;
    }
    // Cannot lose anything, as the product of the bounds was held within 32 bits.
    const auto n = static_cast<std::uint32_t>(count);
    switch (element) {
    case VT_BSTR:
        for (std::uint32_t i = 0; i < n; ++i)
            static_cast<QString*>(a->Data())[i] = strings[i];
        break;
    case VT_VARIANT:
        for (std::uint32_t i = 0; i < n; ++i) {
            // Decodes straight into the array's element. If one fails, the array is dropped with
            // the elements already made, and out stays as it was.
            const HRESULT hr =
                DecodeValue(QVariant::fromValue(variants[i]), peer, static_cast<Variant*>(a->Data())[i], why, false);
            if (FAILED(hr)) {
                // Each level puts its place in front, so a nested fault reads like "argument 1:
                // element 0: element 4: ...". Elements count from 0, arguments from 1.
                why = QStringLiteral("element %1: %2").arg(i).arg(why);
                return hr;
            }
        }
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        for (std::uint32_t i = 0; i < n; ++i) {
            ComPtr<Dispatch> d;
            const HRESULT hr = ImportObject(objects[i].owner, objects[i].path.path(), peer, d);
            if (FAILED(hr)) {
                why = QStringLiteral("element %1 is no reference the caller holds").arg(i);
                return hr;
            }
            static_cast<ComPtr<Unknown>*>(a->Data())[i] = ComPtr<Unknown>(d.Get());
        }
        break;
    default:
        // An empty array may have null pointers on either side, which memcpy must not be given
        // even for zero bytes.
        if (!bytes.isEmpty())
            std::memcpy(a->Data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    out = Variant(std::move(a));
    return S_OK;
}

bool DBusBridge::HandleMessage(const QDBusMessage& message)
{
    // Signals and replies are not handled here; false leaves them to the library.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString iface = message.interface();
    if (iface == QLatin1String("org.freedesktop.DBus.Introspectable")
        || (iface.isEmpty() && message.member() == QLatin1String("Introspect"))) {
        HandleIntrospect(message);
        return true;
    }
    if (iface == QLatin1String("org.freedesktop.DBus.Peer"))
        return false; // the bus library answers Ping and GetMachineId itself
    // The root is no export, so it has to be recognised before the lookup in m_exports.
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
    // A copy, because the call may serve events in which the export is released, leaving the
    // iterator invalid. What follows works on this copy alone.
    Export entry = it->second;
    HandleObject(message, entry);
    return true;
}

namespace {

// Added to the XML of each node, next to its own interface if it has one.
const char* const kStandardInterfaces = R"XML(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)XML";

} // namespace

// The interfaces each path serves and its child nodes, so standard tools
// (busctl, gdbus, qdbus) can list and call them. Object nodes are listed to
// the peers holding them only.
void DBusBridge::HandleIntrospect(const QDBusMessage& message)
{
    // The interface may come with some other member, so the name is tested as well; the method
    // takes no arguments.
    if (message.member() != QLatin1String("Introspect") || !message.signature().isEmpty()) {
        m_connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                   QStringLiteral("No method %1 at %2").arg(message.member(), message.path())));
        return;
    }
    const QString path = message.path();
    const QString objRoot = QLatin1String(kRootPath) + QStringLiteral("/obj");
    QString xml = QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
    if (path == QLatin1String(kRootPath)) {
        xml += QLatin1String(kIntrospection) + QLatin1String(kStandardInterfaces);
        xml += QStringLiteral("  <node name=\"obj\"/>\n");
    } else if (path == objRoot) {
        xml += QLatin1String(kStandardInterfaces);
        // Cuts the prefix and its slash from the path, so an export ending in /obj/7 is listed as
        // node 7.
        for (const auto& [p, e] : m_exports)
            if (e.refs.count(message.service()))
                xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(p.mid(objRoot.size() + 1));
    } else if (m_exports.count(path)) {
        xml += QLatin1String(kObjectIntrospection) + QLatin1String(kStandardInterfaces);
    } else {
        m_connection.send(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("No object at %1").arg(path)));
        return;
    }
    xml += QStringLiteral("</node>\n");
    m_connection.send(message.createReply(xml));
}

void DBusBridge::HandleRoot(const QDBusMessage& message)
{
    const QString member = message.member();
    const QString signature = message.signature();
    const QList<QVariant> in = message.arguments();
    // Returns nothing, so a handler can answer and leave in one statement. The text names both the
    // expected and the received signature.
    const auto wrongArguments = [&](const char* expected) {
        m_connection.send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes (%2), not (%3)").arg(member, QLatin1String(expected), signature)));
    };
    // D-Bus lets a caller leave the interface out, so an empty one is accepted and the member name
    // decides.
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kServerInterface)) {
        m_connection.send(message.createErrorReply(
            QDBusError::UnknownInterface, QStringLiteral("No interface %1 at %2").arg(message.interface(), message.path())));
        return;
    }
    if (member == QLatin1String("CreateObject")) {
        if (signature != QLatin1String("s"))
            return wrongArguments("s");
        ComPtr<Dispatch> object;
        // Preset for a program that is quitting: nothing is created and this code goes back, which
        // the loop in CreateRemoteObject takes as a sign to ask again.
        HRESULT hr = CO_E_SERVER_STOPPING;
        // A program that gave its name back is quitting: the client asks again and gets a new one.
        if (!m_serving || !m_serviceName.isEmpty()) {
            // A new dialog may tell the user something at once: never while the client waits.
            const ServedCall served(*this);
            hr = ClassRegistry::CreateObject(in[0].toString(), object);
        }
        // D-Bus allows no empty object path, so a failure is answered with "/".
        QString path = QStringLiteral("/");
        if (SUCCEEDED(hr) && object)
            path = ExportObject(object.Get(), message.service());
        else if (SUCCEEDED(hr))
            hr = E_UNEXPECTED;
        m_connection.send(message.createReply({QVariant(hr), QVariant::fromValue(QDBusObjectPath(path))}));
        return;
    }
    if (member == QLatin1String("Release")) {
        if (signature != QLatin1String("ou"))
            return wrongArguments("ou");
        const QString path = in[0].value<QDBusObjectPath>().path();
        // Answered before the release, because dropping the last reference runs the object's end,
        // which may shut the program down.
        m_connection.send(message.createReply());
        // The sender's own name is used, so a peer can give back only what it holds itself. An
        // unknown path or a surplus count does no harm.
        ReleaseReference(path, message.service(), in[1].toUInt());
        return;
    }
    if (member == QLatin1String("Status")) {
        if (signature != QLatin1String("i"))
            return wrongArguments("i");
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
    const QString signature = message.signature();
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kObjectInterface)) {
        m_connection.send(message.createErrorReply(
            QDBusError::UnknownInterface, QStringLiteral("No interface %1 at %2").arg(message.interface(), message.path())));
        return;
    }
    if (member == QLatin1String("GetIDsOfNames")) {
        // A wrong signature gives an empty list and so E_INVALIDARG in the hresult, not a D-Bus
        // error. The caller gets the same kind of answer as for any failed call.
        const QStringList names = signature == QLatin1String("as") ? message.arguments()[0].toStringList() : QStringList();
        std::vector<QString> n(names.begin(), names.end());
        // Names the object leaves unresolved go back as DISPID_UNKNOWN.
        std::vector<DISPID> ids(n.size(), DISPID_UNKNOWN);
        const HRESULT hr = n.empty() ? E_INVALIDARG : entry.object->GetIDsOfNames(n, ids);
        QList<int> out(ids.begin(), ids.end());
        m_connection.send(message.createReply({QVariant(hr), QVariant::fromValue(out)}));
        return;
    }
    if (member == QLatin1String("Invoke"))
        return HandleInvoke(message, entry);
    m_connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                               QStringLiteral("No method %1 at %2").arg(member, message.path())));
}

namespace {

// The storage behind a typed by-reference argument, so a member declared with
// (VT_BYREF | VT_I2) gets exactly that from a peer.
struct RefSlot
{
    // All numbers share one address, so Target can return the same pointer for each of them; the
    // type code given along with it tells which member is in use.
    union {
        std::int8_t i1;
        std::int16_t i2;
        std::int32_t i4;
        std::uint8_t ui1;
        std::uint16_t ui2;
        std::uint32_t ui4;
        float r4;
        double r8;
        std::int64_t cy;
        VARIANT_BOOL b;
        SCODE scode;
    } number{};
    QString text;
    ComPtr<Unknown> object;
    std::unique_ptr<SafeArray> array;

    void* Target(VARTYPE vt)
    {
        // Tested before the switch, since an array of any element type uses the same holder.
        if (vt & VT_ARRAY)
            return &array;
        switch (vt) {
        case VT_BSTR: return &text;
        case VT_DISPATCH: case VT_UNKNOWN: return &object;
        case VT_I1: case VT_I2: case VT_I4: case VT_UI1: case VT_UI2: case VT_UI4: case VT_R4: case VT_R8:
        case VT_DATE: case VT_BOOL: case VT_ERROR: case VT_CY: return &number;
        // Null tells HandleInvoke that the declared type has no storage here, and the argument is
        // refused.
        default: return nullptr;
        }
    }
};

// The declared type of parameter index of the member an Invoke reaches, the
// way Dispatch::Invoke finds it; VT_VARIANT when none is declared.
VARTYPE DeclaredType(const Dispatch& object, DISPID memid, std::uint16_t flags, std::size_t index)
{
    const InterfaceInfo* info = object.TypeInfo();
    if (!info)
        return VT_VARIANT;
    // The order matters when several flags are set. Flags 3 ask for a method or a property read,
    // and the method is tried first; a member found only as a property read is taken second.
    static constexpr struct
    {
        std::uint16_t flag;
        InvokeKind kind;
    } kOrder[] = {{DISPATCH_METHOD, INVOKE_FUNC}, {DISPATCH_PROPERTYGET, INVOKE_PROPERTYGET}};
    for (const auto& o : kOrder)
        if (flags & o.flag)
            if (const MemberInfo* m = info->Find(memid, o.kind))
                return index < m->params.size() ? VARTYPE(m->params[index].type) : VARTYPE(VT_VARIANT);
    return VT_VARIANT; // puts carry no references
}

} // namespace

// The client's call being served and whether its member took its answer.
struct DeferredReply::Call
{
    // The answer may be sent long after the call returned, so the bridge is held by a guarded
    // pointer that turns null if the bridge has gone.
    QPointer<DBusBridge> bridge;
    QDBusMessage message;
};

namespace {

struct ServedInvoke
{
    // The pointers are borrowed from HandleInvoke's locals and hold just while its call runs. Take
    // therefore copies what it needs.
    Dispatch* object = nullptr;
    DBusBridge* bridge = nullptr;
    const QDBusMessage* message = nullptr;
    bool deferrable = false;
    bool taken = false;
};
// The innermost call being served on this thread: a member that serves events may meet
// another client's call in between, which stands in front of it until it returns.
thread_local ServedInvoke* t_servedInvoke = nullptr;

} // namespace

// Defined here and not in the header, because the unique_ptr to Call needs the complete type for
// these.
DeferredReply::DeferredReply() = default;
DeferredReply::~DeferredReply() = default;
DeferredReply::DeferredReply(DeferredReply&&) noexcept = default;
DeferredReply& DeferredReply::operator=(DeferredReply&&) noexcept = default;

DeferredReply DeferredReply::Take(Dispatch* object)
{
    DeferredReply reply;
    ServedInvoke* served = t_servedInvoke;
    // The reply stays empty if no call is served, if it was taken before, if by-reference values
    // have to go back, or if the innermost call is for another object. In these cases the member
    // has to return its result the usual way.
    if (!served || served->taken || !served->deferrable || !object || served->object != object) return reply;
    // Tells HandleInvoke to send no answer, so the call gets just the one from Send.
    served->taken = true;
    reply.m_call = std::make_unique<Call>();
    reply.m_call->bridge = served->bridge;
    // The message is copied, since the original goes out of scope when HandleInvoke returns.
    reply.m_call->message = *served->message;
    return reply;
}

DeferredReply::operator bool() const
{
    return m_call != nullptr;
}

void DeferredReply::Send(HRESULT hr, const Variant& result, const QString& description)
{
    // Taken out of the member, so a second Send finds nothing and a call is not answered twice.
    const std::unique_ptr<Call> call = std::move(m_call);
    if (!call || !call->bridge) return;
    DBusBridge& bridge = *call->bridge;
    const QString peer = call->message.service();
    QString why = description;
    QString tooLarge;
    std::vector<Variant> none;
    Variant answer = result;
    // Refuses what cannot travel in the same way as HandleInvoke: the error replaces the result
    // code and an empty value the result, so the client still gets an answer.
    if (const HRESULT fits = CheckFitsTheBus({&answer}, none, bridge.m_serving, tooLarge); FAILED(fits)) {
        hr = fits;
        answer = Variant();
        why = tooLarge;
    }
    // Has the same four parts as an immediate answer. The by-reference list can be empty, because
    // calls with such arguments are not deferrable.
    bridge.m_connection.send(
        call->message.createReply({QVariant(hr), bridge.Encode(answer, peer),
                                   QVariant::fromValue(QList<WireVariant>{}), QVariant(why)}));
}

void DBusBridge::HandleInvoke(const QDBusMessage& message, Export& entry)
{
    const QString peer = message.service();
    const auto answer = [&](HRESULT hr, const Variant& result, const QList<WireVariant>& back, const QString& text) {
        m_connection.send(
            message.createReply({QVariant(hr), Encode(result, peer), QVariant::fromValue(back), QVariant(text)}));
    };
    // Tested before any argument is read, since the indices and the array reader below depend on
    // this layout.
    if (message.signature() != QLatin1String("iqa(qv)")) {
        return answer(E_INVALIDARG, Variant(), {},
                      QStringLiteral("Invoke takes (iqa(qv)), not (%1)").arg(message.signature()));
    }
    const QList<QVariant> in = message.arguments();
    const DISPID memid = in[0].toInt();
    const auto flags = static_cast<std::uint16_t>(in[1].toUInt());
    // The valid bits add up to 15, so 0 and 16 are refused, and so is 17, although it contains the
    // valid 1.
    if (flags == 0 || (flags & ~std::uint16_t(DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT |
                                                DISPATCH_PROPERTYPUTREF))) {
        return answer(E_INVALIDARG, Variant(), {},
                      QStringLiteral("flags %1 are not a combination of 1, 2, 4 and 8").arg(flags));
    }
    // Read one by one, so a message of millions of arguments is refused after
    // the first few hundred instead of being unpacked whole.
    constexpr qsizetype kMaxArguments = 256;
    QList<WireVariant> wireArgs;
    const QDBusArgument list = in[2].value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        // Tested before the next element is read: 256 arguments pass, and a 257th ends the call
        // without being unpacked.
        if (wireArgs.size() == kMaxArguments) {
            list.endArray(); // frees the reader of the array
            return answer(DISP_E_BADPARAMCOUNT, Variant(), {},
                          QStringLiteral("more than %1 arguments").arg(kMaxArguments));
        }
        WireVariant w;
        list >> w;
        wireArgs << w;
    }
    list.endArray();
    // By-reference arguments get local storage whose final values travel back:
    // a variant, or typed storage when the member declares a typed reference.
    const std::size_t count = static_cast<std::size_t>(wireArgs.size());
    // These three get their full size now and must not grow later, because args holds pointers
    // into storage and refSlots.
    std::vector<Variant> storage(count);
    std::vector<RefSlot> refSlots(count);
    std::vector<Variant> args(count);
    HRESULT hr = S_OK;
    QString why;
    for (std::size_t k = 0; k < count && SUCCEEDED(hr); ++k) {
        // The one place that allows VT_BYREF on a value, as this is an argument of Invoke itself.
        hr = DecodeValue(QVariant::fromValue(wireArgs[qsizetype(k)]), peer, storage[k], why, true);
        if (FAILED(hr)) {
            why = QStringLiteral("argument %1: %2").arg(k + 1).arg(why);
            break;
        }
        const VARTYPE declared = DeclaredType(*entry.object, memid, flags, k);
        // The declaration decides and not the caller's flag, so the member gets its typed
        // reference even when the client sent a plain value.
        if ((declared & VT_BYREF) && declared != (VT_BYREF | VT_VARIANT)) {
            const VARTYPE base = declared & ~VT_BYREF;
            void* target = refSlots[k].Target(base);
            if (!target) {
                hr = DISP_E_TYPEMISMATCH;
                why = QStringLiteral("argument %1: the member's reference type cannot travel").arg(k + 1);
                break;
            }
            args[k] = Variant::Ref(base, target);
            // A real value is written through the reference, which may fail to convert. An empty
            // one leaves the slot's initial value for the member to fill.
            if (!storage[k].IsEmpty() && !storage[k].IsMissing()) {
                hr = args[k].AssignThroughRef(storage[k]);
                if (FAILED(hr))
                    why = QStringLiteral("argument %1 does not convert to the member's reference type %2")
                              .arg(k + 1)
                              .arg(TypeCodeText(declared));
            } else if (storage[k].IsMissing()) {
                // A missing argument stays marked as missing instead of becoming a reference, so
                // the member can still tell that it was left out.
                args[k] = storage[k];
            }
        } else {
            // With the flag the member gets a reference to the decoded value, whose final state is
            // sent back; without it the value is moved out and storage is not needed again.
            args[k] = (wireArgs[qsizetype(k)].vt & VT_BYREF) ? Variant::Ref(&storage[k]) : std::move(storage[k]);
        }
    }
    Variant result;
    ExcepInfo excep;
    if (SUCCEEDED(hr)) {
        const ComPtr<Dispatch> object = entry.object; // the call may release the export
        const ServedCall served(*this);
        ServedInvoke invoke{object.Get(), this, &message, true, false};
        for (const WireVariant& w : wireArgs)
            if (w.vt & VT_BYREF) invoke.deferrable = false; // its values travel back with the answer
        // The outer call's record is put back after the member returns, so a call served in
        // between hides it just for its own duration.
        ServedInvoke* const outer = std::exchange(t_servedInvoke, &invoke);
        hr = object->Invoke(memid, flags, args, &result, &excep);
        t_servedInvoke = outer;
        // Leaves without an answer; the ServedCall still closes its frame on the way out.
        if (invoke.taken) return; // the member answers when its work is done
        why = excep.description;
        // A value that could not be read from another program's object is why the call failed.
        if (const QString failure = served.Failure(); FAILED(hr) && !failure.isEmpty() && !why.contains(failure))
            why = why.isEmpty() ? failure : why + QStringLiteral(" (") + failure + QLatin1Char(')');
    }
    // The values asked back: the member's storage, followed without a copy.
    std::vector<Variant> values(count);
    // Arguments not asked back keep an empty value, so the positions stay the same as in the
    // request. One that was passed on as missing is no reference, and its decoded value is used
    // instead.
    for (std::size_t k = 0; k < count; ++k)
        if (wireArgs[qsizetype(k)].vt & VT_BYREF)
            values[k] = args[k].IsByRef() ? args[k] : Variant::Ref(&storage[k]);
    // What cannot travel is answered with an error, never a message the bus refuses.
    QString tooLarge;
    // The member has already run by now. Just its answer is replaced, so what it changed remains.
    if (const HRESULT fits = CheckFitsTheBus({&result}, values, m_serving, tooLarge); FAILED(fits))
        return answer(fits, Variant(), {}, tooLarge);
    // Encoding comes after the size check, because it exports objects to the peer and raises their
    // counts, and a refused answer must not leave such references behind.
    QList<WireVariant> back;
    for (std::size_t k = 0; k < count; ++k)
        back << Encode(values[k], peer).value<WireVariant>();
    answer(hr, result, back, why);
}

} // namespace com

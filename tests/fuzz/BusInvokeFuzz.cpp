// Feeds arbitrary Invoke messages to the D-Bus bridge as a client on the
// session bus sends them: the input picks the signature, member, flags and a
// tree of wire values (typed variants, arrays with bounds, object references,
// nested values). Every message must be answered (an HRESULT or a bus error)
// without a crash, and the bridge must keep serving. Run under dbus-run-session.
#include "platform/com/DBusBridge.h"
#include "platform/com/Dispatch.h"
#include "tests/common/BusWire.h"
#include "tests/fuzz/FuzzEnv.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace com;
using namespace buswire;

namespace {

// Members of each declared kind, so typed coercion and typed references are reached.
constexpr ParamInfo kValue[] = {{"Value", VT_VARIANT}};
// Three arguments are required and the fourth has a default, so calls with three and with four
// arguments can both be valid.
constexpr ParamInfo kTyped[] = {
    {"A", VT_I4}, {"B", VT_R8}, {"C", VT_BSTR}, {"D", VT_BOOL, PARAMFLAG_FOPT, "0"}};
constexpr ParamInfo kRefs[] = {{"Low", VT_BYREF | VT_I2, PARAMFLAG_FOUT},
                               {"Text", VT_BYREF | VT_BSTR, PARAMFLAG_FOUT},
                               {"Any", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT}};
constexpr ParamInfo kArray[] = {{"Values", VT_ARRAY | VT_R8}};
constexpr ParamInfo kObject[] = {{"Object", VT_DISPATCH}};
// Value stands here twice with id 0, once to get and once to put, so the id alone does not pick
// the method; the invoke flags decide. The ids run from 0 to 5, and the choice of memid in the
// fuzz entry point relies on that range.
constexpr MemberInfo kMembers[] = {
    {"Echo", 1, INVOKE_FUNC, VT_VARIANT, kValue},       {"Typed", 2, INVOKE_FUNC, VT_I4, kTyped},
    {"Refs", 3, INVOKE_FUNC, VT_EMPTY, kRefs},          {"Sum", 4, INVOKE_FUNC, VT_R8, kArray},
    {"Keep", 5, INVOKE_FUNC, VT_DISPATCH, kObject},     {"Value", 0, INVOKE_PROPERTYGET, VT_I4, {}},
    {"Value", 0, INVOKE_PROPERTYPUT, VT_EMPTY, kValue},
};
constexpr InterfaceInfo kInterface{"IFuzzWire", Guid{0x4C554D33, 0x00F0, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                   "Fuzz object", kMembers};
constexpr Guid kClsid{0x4C554D33, 0x00F0, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 2}};

// The object that the messages reach. Its methods do very little, so most of the work for each
// message lies in unpacking, converting and repacking the values around them.
class Wire : public DispatchImpl<Wire>
{
public:
    Wire() : DispatchImpl(&kInterface, kBindings, false) {}
    HRESULT Echo(CallArgs& a)
    {
        a.Result() = a[0].Deref();
        return S_OK;
    }
    HRESULT Typed(CallArgs& a)
    {
        a.Result() = Variant(a.I4(0) + static_cast<std::int32_t>(a.Str(2).size()));
        return S_OK;
    }
    HRESULT Refs(CallArgs& a)
    {
        // Each out pointer is tested before it is written, as the caller may not have passed a
        // usable reference. Text, at index 1, is left as it came.
        if (auto* low = a.OutPtr<std::int16_t>(0)) *low = -7;
        if (Variant* any = a.OutVariant(2)) *any = Variant(QStringLiteral("back"));
        return S_OK;
    }
    // Adds nothing up: the argument goes straight back, so an array travels in both directions.
    HRESULT Sum(CallArgs& a)
    {
        a.Result() = a[0];
        return S_OK;
    }
    // Stores nothing; the object reference is returned, so it has to be packed again for the
    // reply.
    HRESULT Keep(CallArgs& a)
    {
        a.Result() = a[0];
        return S_OK;
    }
    HRESULT GetValue(CallArgs& a)
    {
        a.Result() = Variant(m_value);
        return S_OK;
    }
    // Drops the new value, so Value reads as 3 for the whole run and one input cannot change what
    // the next one sees.
    HRESULT PutValue(CallArgs&) { return S_OK; }
    static constexpr MemberBinding<Wire> kBindings[] = {
        {"Echo", INVOKE_FUNC, &Wire::Echo},
        {"Typed", INVOKE_FUNC, &Wire::Typed},
        {"Refs", INVOKE_FUNC, &Wire::Refs},
        {"Sum", INVOKE_FUNC, &Wire::Sum},
        {"Keep", INVOKE_FUNC, &Wire::Keep},
        {"Value", INVOKE_PROPERTYGET, &Wire::GetValue},
        {"Value", INVOKE_PROPERTYPUT, &Wire::PutValue},
    };

private:
    std::int32_t m_value = 3;
};

// Reads the input as a stream of choices; past its end every choice is 0.
class Input
{
public:
    // Keeps the caller's pointer without copying, so an Input must not outlive the buffer.
    Input(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Puts the bytes together with the highest first: 01 02 read as a 16-bit number is 258. If
    // only 01 is left, the missing byte counts as 0 and the result is 256. A double is converted
    // by value, not from its bit pattern, so it comes out as a whole number.
    template <class T> T Get()
    {
        T v{};
        for (std::size_t i = 0; i < sizeof v; ++i)
            v = T((std::uint64_t(v) << 8) | Byte());
        return v;
    }
    QString Text()
    {
        const std::size_t n = std::min<std::size_t>(Byte() % 24, m_size - std::min(m_at, m_size));
        // Bytes that are not valid UTF-8 become replacement characters, so any input still gives a
        // string.
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(m_data + m_at), qsizetype(n));
        m_at += n;
        return s;
    }
    QByteArray Bytes()
    {
        const std::size_t n = std::min<std::size_t>(Get<uint16_t>() % 512, m_size - std::min(m_at, m_size));
        QByteArray b(reinterpret_cast<const char*>(m_data + m_at), qsizetype(n));
        m_at += n;
        return b;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The type codes a client sends most, then any 16-bit code.
quint16 TypeCode(Input& in)
{
    static constexpr quint16 kCommon[] = {0,      1,      2,      3,      4,      5,      6,      7,
                                          8,      9,      10,     11,     12,     16,     17,     18,
                                          19,     20,     21,     0x2002, 0x2003, 0x2005, 0x2008, 0x200C,
                                          0x2011, 0x2012, 0x4002, 0x4008, 0x400C, 0x6003};
    const uint8_t pick = in.Byte();
    // The table has 30 entries and is used for picks below 60, each entry being reached by two
    // values: 5 and 35 both give code 5. From 60 up, two more bytes are read as the code.
    if (pick < 2 * std::size(kCommon)) return kCommon[pick % std::size(kCommon)];
    return in.Get<quint16>();
}

// Declared ahead because Value and Payload call each other.
QVariant Payload(Input& in, int depth);

// The type code and the payload are chosen independently, so they often disagree, such as a string
// code with a double behind it. The bridge has to cope with such a pair.
TV Value(Input& in, int depth)
{
    TV v;
    v.vt = TypeCode(in);
    v.value = QDBusVariant(Payload(in, depth + 1));
    return v;
}

QVariant Payload(Input& in, int depth)
{
    // Kinds 10 to 13 are the nested values, lists and arrays. From depth 4 on they are left out,
    // so the recursion ends however long the input is.
    const int kinds = depth < 4 ? 14 : 10;
    switch (in.Byte() % kinds) {
    case 0:
        return QVariant::fromValue(in.Get<qint16>());
    case 1:
        return QVariant::fromValue(in.Get<qint32>());
    case 2:
        return QVariant::fromValue(in.Get<uchar>());
    case 3:
        return QVariant::fromValue(in.Get<double>());
    case 4:
        return QVariant::fromValue(bool(in.Byte() & 1));
    case 5:
        return QVariant::fromValue(in.Text());
    case 6:
        return QVariant::fromValue(in.Bytes());
    case 7:
        return QVariant::fromValue(in.Get<qint64>());
    case 8:
        return QVariant::fromValue(in.Get<quint32>());
    case 9: {
        TO o{in.Text(), QDBusObjectPath(QStringLiteral("/Automation/") + QString::number(in.Byte() % 4))};
        // This is the connection the bridge itself was given, so the reference then points back at
        // the bridge; otherwise the owner is whatever text was read.
        if (in.Byte() & 1) o.owner = QDBusConnection::sessionBus().baseService();
        return QVariant::fromValue(o);
    }
    case 10:
        return QVariant::fromValue(Value(in, depth));
    case 11: {
        QList<TV> list;
        for (int n = in.Byte() % 5; n > 0; --n)
            list << Value(in, depth);
        return QVariant::fromValue(list);
    }
    case 12: {
        QStringList list;
        for (int n = in.Byte() % 5; n > 0; --n)
            list << in.Text();
        return QVariant::fromValue(list);
    }
    default: {
        TA a;
        // The shift by 0 to 31 brings small numbers in as well as huge ones: 0x00010000 shifted by
        // 16 is 1. The data below is chosen without regard to these bounds, so the two need not
        // match.
        for (int n = in.Byte() % 4; n > 0; --n)
            a.bounds << TB{in.Get<qint32>() >> (in.Byte() % 32), in.Get<quint32>() >> (in.Byte() % 32)};
        a.data = QDBusVariant(Payload(in, depth + 1));
        return QVariant::fromValue(a);
    }
    }
}

// Holds both ends of the conversation in one process: the bridge on the shared session connection
// and a client on its own connection.
struct Bus
{
    std::unique_ptr<DBusBridge> server;
    QDBusConnection client{QString()};
    QString object;

    Bus()
    {
        lumetra::fuzz::Init(lumetra::fuzz::App::Core);
        // Tested before the session bus is first used, so a run without one ends with a hint and
        // not with a trap further down.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            std::fprintf(stderr, "fuzz_bus_invoke needs a session bus: run it under dbus-run-session\n");
            std::exit(2);
        }
        // The class must be registered before CreateBusObject asks the bridge for it by this name.
        RegisterWireClass<Wire>(kClsid, QStringLiteral("Lumetra.FuzzWire"));
        server = std::make_unique<DBusBridge>(QDBusConnection::sessionBus());
        if (!server->ClaimServiceName()) __builtin_trap();
        // A second, named connection, so the client has its own address and its calls pass over
        // the bus like those of another program.
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fuzz-client"));
        object = CreateBusObject(client, server->UniqueName(), QStringLiteral("Lumetra.FuzzWire"));
        if (object.isEmpty()) __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Built at the first input and kept for all later ones, so every message goes to the same
    // bridge and object.
    static Bus bus;
    Input in(data, size);
    QList<QVariant> args;
    // Bit 7 frees the memid, bit 6 frees the flags, and a low half of 0 sends the wrong argument
    // list. With 0x41, for example, the memid stays in its small range, the flags are any 16 bits
    // and the shape is right.
    const uint8_t shape = in.Byte();
    // The usual range is -1 to 5: every declared id and one that is not declared. A byte of 9
    // gives 9 % 7 - 1 = 1, which is Echo.
    const qint32 memid = (shape & 0x80) ? in.Get<qint32>() : qint32(in.Byte() % 7) - 1;
    // Without bit 6 exactly one flag is set, 1, 2, 4 or 8: function call, property get, put or put
    // by reference.
    const quint16 flags = (shape & 0x40) ? in.Get<quint16>() : quint16(1u << (in.Byte() % 4));
    QList<TV> values;
    // Up to 5 arguments, one more than any member declares, so calls with too few and too many
    // both occur.
    for (int n = in.Byte() % 6; n > 0; --n)
        values << Value(in, 0);
    if (shape % 16 == 0)
        args << QVariant::fromValue(memid) << QVariant::fromValue(values); // a wrong shape
    else
        args << QVariant::fromValue(memid) << QVariant::fromValue(flags) << QVariant::fromValue(values);
    // BlockWithGui keeps the event loop running during the wait. The bridge lives in this same
    // process and needs that loop to answer; a plain blocking call would wait for itself until the
    // 20 seconds are over. Error replies other than NoReply count as answers.
    const QDBusMessage r =
        bus.client.call(BridgeCall(bus.server->UniqueName(), bus.object, QStringLiteral("Invoke"), args),
                        QDBus::BlockWithGui, 20000);
    // The bridge answers every call; no answer means it is gone or stuck.
    if (r.type() == QDBusMessage::ErrorMessage &&
        r.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        __builtin_trap();
    return 0;
}

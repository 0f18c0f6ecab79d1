// The bridge as a service any client can reach: messages of the wrong shape,
// bounds that disagree with their data, huge counts, unknown paths and another
// peer's objects each answer an error, and the bridge keeps serving. Replies
// that cannot travel (arrays over the program's memory, more than one message
// holds) answer an error too; typed references keep their declared type; the
// standard interfaces answer standard tools.
#include "platform/com/DBusBridge.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/SafeArray.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/BusWire.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <functional>
#include <gtest/gtest.h>

using namespace com;
using namespace buswire;

namespace {

// The static description of the test object. The bridge and its clients see these names, ids and
// types, and raw calls below use the ids directly, such as 1 for Echo and 4 for Limits, so
// renumbering a member changes what those rows test.
constexpr ParamInfo kValueParam[] = {{"Value", VT_VARIANT}};
// Both parameters are declared as references to 16-bit integers, which obliges the bridge to
// convert what a client sends before the method sees it.
constexpr ParamInfo kLimitParams[] = {{"Low", VT_BYREF | VT_I2, PARAMFLAG_FOUT}, {"High", VT_BYREF | VT_I2, PARAMFLAG_FOUT}};
constexpr MemberInfo kMembers[] = {
    {"Echo", 1, INVOKE_FUNC, VT_VARIANT, kValueParam},
    {"Big", 2, INVOKE_FUNC, VT_VARIANT, {}},
    {"Pointer", 3, INVOKE_FUNC, VT_VARIANT, {}},
    {"Limits", 4, INVOKE_FUNC, VT_EMPTY, kLimitParams},
    {"Items", 5, INVOKE_FUNC, VT_DISPATCH, {}},
};
constexpr InterfaceInfo kInterface{"ITestWire", Guid{0x4C554D33, 0x0097, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                   "Test object", kMembers};
constexpr Guid kClsid{0x4C554D33, 0x0097, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 2}};

// 200 MB the object hands out as an array over its own memory.
std::vector<std::uint8_t>& Document()
{
    // Static, so the memory stays in place while arrays made over it are in use, and it is
    // allocated just once, at the first call of Pointer.
    static std::vector<std::uint8_t> memory(200u << 20);
    return memory;
}

// The object behind each path in these tests. Echo is the plain call that shows the bridge still
// works; Big and Pointer return arrays that cannot travel; Limits needs typed references; Items
// returns another object.
class Wire : public DispatchImpl<Wire>
{
public:
    Wire() : DispatchImpl(&kInterface, kBindings, false) {}
    HRESULT Echo(CallArgs& a)
    {
        // The value itself is returned and not a reference to the caller's argument, should one
        // have been passed.
        a.Result() = a[0].Deref();
        return S_OK;
    }
    HRESULT Big(CallArgs& a)
    {
        // One 4096 x 4100 frame of 32-bit pixels: more than one bus array holds.
        const SafeArrayBound b[] = {{4096, 0}, {4100, 0}};
        // 4096 x 4100 x 4 bytes are 67174400, just over the 67108864 bytes that D-Bus allows in
        // one array.
        a.Result() = Variant(SafeArray::Create(VT_I4, b));
        return S_OK;
    }
    HRESULT Pointer(CallArgs& a)
    {
        // Two bytes per element, so half the byte count covers the memory exactly.
        const SafeArrayBound b[] = {{static_cast<std::uint32_t>(Document().size() / 2), 0}};
        a.Result() = Variant(SafeArray::CreateOver(VT_I2, b, Document().data()));
        return S_OK;
    }
    HRESULT Limits(CallArgs& a)
    {
        auto* low = a.OutPtr<std::int16_t>(0);
        auto* high = a.OutPtr<std::int16_t>(1);
        // Checks what really arrived: both references must be usable as 16-bit integers, and the
        // first must carry the declared type exactly. High is then computed before low is
        // overwritten, so an incoming 5 gives 105 and -7.
        if (!low || !high || a[0].Type() != (VT_BYREF | VT_I2))
            return DISP_E_TYPEMISMATCH;
        *high = static_cast<std::int16_t>(*low + 100);
        *low = -7;
        return S_OK;
    }
    HRESULT Items(CallArgs& a)
    {
        // Each call makes a new enumerator over three values, so one client's progress through it
        // does not affect the next call.
        a.Result() = Variant(static_cast<Dispatch*>(EnumVariant::Create({Variant(1), Variant(2), Variant(3)}).Get()));
        return S_OK;
    }
    // Ties the described members to their code by name and kind; a name here has to match its
    // entry in kMembers.
    static constexpr MemberBinding<Wire> kBindings[] = {
        {"Echo", INVOKE_FUNC, &Wire::Echo},     {"Big", INVOKE_FUNC, &Wire::Big},
        {"Pointer", INVOKE_FUNC, &Wire::Pointer}, {"Limits", INVOKE_FUNC, &Wire::Limits},
        {"Items", INVOKE_FUNC, &Wire::Items},
    };
};

// The builders pack a type code and a payload without checking that they agree, which lets the
// rows below send contradictions that a proper client would not produce.
QVariant Value(quint16 vt, const QVariant& payload) { return QVariant::fromValue(TV{vt, QDBusVariant(payload)}); }
QVariant Array(quint16 vt, QList<TB> bounds, const QVariant& data)
{
    // An array travels as its bounds plus one variant with the data, so the announced element
    // count and the data sent can be made to differ.
    return Value(vt, QVariant::fromValue(TA{std::move(bounds), QDBusVariant(data)}));
}
QVariant Args(QList<TV> list) { return QVariant::fromValue(list); }
TV Arg(const QVariant& v) { return v.value<TV>(); }

// A call can fail on two levels: as a D-Bus error, which leaves the other fields at their
// defaults, or as a normal reply that carries a failing HRESULT and perhaps a description.
struct Reply
{
    bool dbusError = false;
    QString errorName;
    HRESULT hr = S_OK;
    QString description;
    QList<QVariant> values;
};

// One bridge serves on a private bus, and two client connections each create an object on it.
// Requests go out on the raw connection, so m_object belongs to the caller and m_othersObject to
// somebody else; the ownership rows rest on that difference.
class BridgeMalformed : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_bus.Ok())
            GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        // The registration is made for the whole process while SetUp runs for each test, so a
        // static initialiser keeps it to one time.
        static const bool once = [] {
            RegisterWireClass<Wire>(kClsid, QStringLiteral("Lumetra.TestWire"));
            return true;
        }();
        (void)once;
        m_server = std::make_unique<DBusBridge>(m_bus.Connection());
        ASSERT_TRUE(m_server->ClaimServiceName()); // serves as the program does
        m_raw = QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("raw-client"));
        // A second named connection has a bus name of its own, which makes it a different peer to
        // the bridge although it lives in the same process.
        m_other = QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("other-client"));
        ASSERT_TRUE(m_raw.isConnected());
        m_object = Create(m_raw);
        m_othersObject = Create(m_other);
        ASSERT_FALSE(m_object.isEmpty());
        ASSERT_FALSE(m_othersObject.isEmpty());
    }
    void TearDown() override
    {
        // The bridge goes first, while the bus and its clients are still there.
        m_server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("raw-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("other-client"));
    }

    QString Create(QDBusConnection& c)
    {
        return CreateBusObject(c, m_server->UniqueName(), QStringLiteral("Lumetra.TestWire"));
    }

    Reply Call(const QString& path, const QString& member, const QList<QVariant>& args,
               const QString& iface = QLatin1String(DBusBridge::kObjectInterface))
    {
        // The bridge lives in this same process, so the wait has to keep the event loop running; a
        // plain blocking wait could stop it from answering. The limit is 20 seconds.
        const QDBusMessage r = m_raw.call(BridgeCall(m_server->UniqueName(), path, member, args, iface),
                                          QDBus::BlockWithGui, 20000);
        Reply out;
        if (r.type() != QDBusMessage::ReplyMessage) {
            out.dbusError = true;
            out.errorName = r.errorName();
            return out;
        }
        out.values = r.arguments();
        // Replies that do not start with an integer, such as introspection text, leave the result
        // at S_OK.
        if (!out.values.isEmpty() && out.values[0].userType() == QMetaType::Int)
            out.hr = out.values[0].toInt();
        // The description is taken just from the full Invoke reply, whose fourth value is the
        // text; other replies have no such place.
        if (r.signature() == QLatin1String("i(qv)a(qv)s"))
            out.description = out.values[3].toString();
        return out;
    }
    Reply Invoke(DISPID memid, const QVariant& args, quint16 flags = DISPATCH_METHOD)
    {
        // The flags are wrapped explicitly so that they travel as a 16-bit q; a plain integer
        // would go out as i, which one of the rows sends on purpose.
        return Call(m_object, QStringLiteral("Invoke"), {memid, QVariant::fromValue(flags), args});
    }

    // A well-formed call still answers: the program keeps serving.
    void ExpectServing(const std::string& row)
    {
        // Echo with a good argument. It uses the same connection and object as the bad call before
        // it, so damage to either would show here, labelled with the row's name.
        const Reply r = Invoke(1, Args({Arg(Value(VT_I4, 41))}));
        ASSERT_FALSE(r.dbusError) << row << ": " << r.errorName.toStdString();
        EXPECT_EQ(r.hr, S_OK) << row;
    }

    // Declared first and therefore destroyed last, so the bus outlives the bridge and the
    // connections.
    lumetra::test::PrivateBus m_bus;
    std::unique_ptr<DBusBridge> m_server;
    // A QDBusConnection cannot be made without a name; SetUp replaces both of these with connected
    // ones.
    QDBusConnection m_raw{QString()};
    QDBusConnection m_other{QString()};
    QString m_object;
    QString m_othersObject;
};

TEST_F(BridgeMalformed, EveryMalformedInvokeAnswersAnErrorAndTheBridgeKeepsServing)
{
    // The data of exactly one 32-bit element, so the rows that announce more are wrong in their
    // bounds alone.
    const QByteArray four(4, '\0');
    const QString me = m_server->UniqueName();
    // Nine dimensions of one element each still multiply to one element, which matches the single
    // byte sent. That leaves the number of dimensions as the only thing to refuse.
    QList<TB> nineDims;
    for (int i = 0; i < 9; ++i)
        nineDims << TB{0, 1};
    const struct
    {
        const char* row;
        // Calls are kept as functions and sent in the loop, so that each is followed by its own
        // check that the bridge still serves.
        std::function<Reply()> send;
        HRESULT hr; // 0 with dbusError: a D-Bus error reply
        const char* dbusError = nullptr;
    } rows[] = {
        {"no arguments", [&] { return Call(m_object, QStringLiteral("Invoke"), {}); }, E_INVALIDARG},
        {"a string instead of the memid", [&] { return Call(m_object, QStringLiteral("Invoke"), {QStringLiteral("Echo")}); },
         E_INVALIDARG},
        {"as instead of a(qv)",
         [&] {
             return Call(m_object, QStringLiteral("Invoke"),
                         {1, QVariant::fromValue(quint16(1)), QStringList{QStringLiteral("x")}});
         },
         E_INVALIDARG},
        {"flags as i instead of q",
         [&] { return Call(m_object, QStringLiteral("Invoke"), {1, 1, Args({})}); }, E_INVALIDARG},
        {"flags zero", [&] { return Invoke(1, Args({}), 0); }, E_INVALIDARG},
        {"flags outside 1|2|4|8", [&] { return Invoke(1, Args({}), 0x100); }, E_INVALIDARG},
        {"I4 carrying a string", [&] { return Invoke(1, Args({Arg(Value(VT_I4, QStringLiteral("7")))})); },
         DISP_E_TYPEMISMATCH},
        {"I2 carrying an i", [&] { return Invoke(1, Args({Arg(Value(VT_I2, 7))})); }, DISP_E_TYPEMISMATCH},
        {"BOOL carrying a double", [&] { return Invoke(1, Args({Arg(Value(VT_BOOL, 1.0))})); }, DISP_E_TYPEMISMATCH},
        {"I1 outside its range",
         [&] { return Invoke(1, Args({Arg(Value(VT_I1, QVariant::fromValue(qint16(300))))})); }, E_INVALIDARG},
        {"unknown type code 0x0FFF", [&] { return Invoke(1, Args({Arg(Value(0x0FFF, 0))})); }, E_INVALIDARG},
        {"type code VARIANT as a scalar", [&] { return Invoke(1, Args({Arg(Value(VT_VARIANT, 0))})); }, E_INVALIDARG},
        {"DISPATCH carrying a string",
         [&] { return Invoke(1, Args({Arg(Value(VT_DISPATCH, QStringLiteral("/Automation/obj/1")))})); },
         DISP_E_TYPEMISMATCH},
        {"array carrying an i", [&] { return Invoke(1, Args({Arg(Value(VT_ARRAY | VT_I4, 5))})); },
         DISP_E_TYPEMISMATCH},
        {"array of I4 with its elements as strings",
         [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_I4, {{0, 1}}, QStringList{QStringLiteral("1")}))})); },
         DISP_E_TYPEMISMATCH},
        {"array of strings with bytes",
         [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_BSTR, {{0, 4}}, four))})); }, DISP_E_TYPEMISMATCH},
        {"bounds asking for 10 elements over 4 bytes",
         [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_I4, {{0, 10}}, four))})); }, E_INVALIDARG},
        {"bounds of 2^32 x 2^32 elements",
         [&] {
             // (2^32 - 1) squared still fits into 64 bits, but four bytes for each element no
             // longer do. A size check that multiplies without watching for overflow could wrap to
             // a small number.
             return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_I4, {{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}}, four))}));
         },
         E_INVALIDARG},
        {"a billion variants announced, one sent",
         [&] {
             // The count has to be compared with the data before memory is reserved for it: the
             // expected answer is an invalid argument, not a lack of memory.
             return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_VARIANT, {{0, 1000000000u}},
                                              Args({Arg(Value(VT_I4, 1))})))}));
         },
         E_INVALIDARG},
        {"a billion strings announced, none sent",
         [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_BSTR, {{1, 1000000000u}}, QStringList()))})); },
         E_INVALIDARG},
        {"upper bound past the index range",
         [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_UI1, {{0x7FFFFFFF, 2}}, QByteArray(2, 'x')))})); },
         E_INVALIDARG},
        {"no dimensions", [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_UI1, {}, QByteArray()))})); },
         E_INVALIDARG},
        {"nine dimensions", [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_UI1, nineDims, QByteArray(1, 'x')))})); },
         E_INVALIDARG},
        {"array of an element type that does not exist",
         [&] { return Invoke(1, Args({Arg(Array(VT_ARRAY | 0x0FFF, {{0, 1}}, four))})); }, E_INVALIDARG},
        {"a by-reference value inside an array",
         [&] {
             return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_VARIANT, {{0, 1}},
                                              Args({Arg(Value(VT_BYREF | VT_I4, 1))})))}));
         },
         E_INVALIDARG},
        {"a variant array holding a malformed value",
         [&] {
             // The outer array is in order, so the code of the inner value's failure has to come
             // through unchanged.
             return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_VARIANT, {{0, 1}},
                                              Args({Arg(Value(VT_R8, QStringLiteral("x")))})))}));
         },
         DISP_E_TYPEMISMATCH},
        {"another peer's object as an argument",
         [&] {
             // The path exists and the owner is right; what is missing is the caller's claim to
             // it, since the other connection created the object.
             return Invoke(1, Args({Arg(Value(VT_DISPATCH,
                                              QVariant::fromValue(TO{me, QDBusObjectPath(m_othersObject)})))}));
         },
         E_ACCESSDENIED},
        {"another peer's object inside an array",
         [&] {
             // The same claim has to be checked for elements of an array, or wrapping the
             // reference would get round it.
             return Invoke(1, Args({Arg(Array(VT_ARRAY | VT_DISPATCH, {{0, 1}},
                                              QVariant::fromValue(QList<TO>{TO{me, QDBusObjectPath(m_othersObject)}})))}));
         },
         E_ACCESSDENIED},
        {"an object path no one serves",
         [&] {
             // The same code as for another peer's object, so the answer does not tell a caller
             // which paths exist.
             return Invoke(1, Args({Arg(Value(VT_DISPATCH,
                                              QVariant::fromValue(TO{me, QDBusObjectPath(QStringLiteral("/Automation/obj/999"))})))}));
         },
         E_ACCESSDENIED},
        {"an object whose owner is no bus name",
         [&] {
             // The path is the caller's own object in this row and the next, so the owner field
             // alone is at fault.
             return Invoke(1, Args({Arg(Value(VT_DISPATCH, QVariant::fromValue(TO{QStringLiteral("not a bus name"),
                                                                                   QDBusObjectPath(m_object)})))}));
         },
         E_INVALIDARG},
        {"an object without an owner",
         [&] {
             return Invoke(1, Args({Arg(Value(VT_DISPATCH, QVariant::fromValue(TO{QString(), QDBusObjectPath(m_object)})))}));
         },
         E_INVALIDARG},
        {"a reply over the bus's message size", [&] { return Invoke(2, Args({})); }, E_OUTOFMEMORY},
        {"an array over 200 MB of the program's memory", [&] { return Invoke(3, Args({})); }, E_ACCESSDENIED},
        {"a thousand arguments",
         [&] {
             // All thousand values are well formed, so the refusal is about their number: Echo
             // takes one.
             QList<TV> many;
             for (int i = 0; i < 1000; ++i)
                 many << Arg(Value(VT_I4, i));
             return Invoke(1, Args(many));
         },
         DISP_E_BADPARAMCOUNT},
        {"GetIDsOfNames with a string", [&] { return Call(m_object, QStringLiteral("GetIDsOfNames"), {QStringLiteral("Echo")}); },
         E_INVALIDARG},
        {"calling another peer's object",
         [&] { return Call(m_othersObject, QStringLiteral("Invoke"), {1, QVariant::fromValue(quint16(1)), Args({})}); }, 0,
         "org.freedesktop.DBus.Error.AccessDenied"},
        {"an unknown object path",
         [&] { return Call(QStringLiteral("/Automation/obj/12345"), QStringLiteral("Invoke"), {}); }, 0,
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"an unknown method", [&] { return Call(m_object, QStringLiteral("Explode"), {}); }, 0,
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"CreateObject with a number",
         [&] {
             return Call(QStringLiteral("/Automation"), QStringLiteral("CreateObject"), {42},
                         QLatin1String(DBusBridge::kServerInterface));
         },
         0, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Release with a string for the path",
         [&] {
             // The path is passed as a QString and so travels as a string, where the method
             // expects an object path.
             return Call(QStringLiteral("/Automation"), QStringLiteral("Release"), {m_object, 1u},
                         QLatin1String(DBusBridge::kServerInterface));
         },
         0, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Status without its argument",
         [&] {
             return Call(QStringLiteral("/Automation"), QStringLiteral("Status"), {},
                         QLatin1String(DBusBridge::kServerInterface));
         },
         0, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const auto& row : rows) {
        const Reply r = row.send();
        // A row that names a D-Bus error expects no result code at all; the others must come back
        // as ordinary replies, and a transport error there ends the test.
        if (row.dbusError) {
            EXPECT_TRUE(r.dbusError) << row.row;
            EXPECT_EQ(r.errorName.toStdString(), row.dbusError) << row.row;
        } else {
            ASSERT_FALSE(r.dbusError) << row.row << ": " << r.errorName.toStdString();
            // Codes are compared by name so that a failure prints something readable.
            EXPECT_EQ(HResultName(r.hr), HResultName(row.hr)) << row.row << ": " << r.description.toStdString();
            // Just the four-value reply has room for a description, so shorter replies are not
            // held to one.
            if (r.values.size() == 4) {
                EXPECT_FALSE(r.description.isEmpty()) << row.row << ": an error without a description";
            }
        }
        ExpectServing(row.row);
    }
    // The other peer holds the single reference from its own creation. A higher count would mean
    // that a refused row kept a reference, a lower one that it released somebody else's.
    EXPECT_EQ(m_server->ReferencesHeldBy(m_other.baseService()), 1) << "the other peer's object was touched";
}

TEST_F(BridgeMalformed, RepliesTooLargeForTheBusSayHowToReadTheData)
{
    const Reply big = Invoke(2, Args({}));
    EXPECT_EQ(big.hr, E_OUTOFMEMORY);
    // The text has to name the calls that deliver the data in smaller pieces, since a client
    // cannot work that out from the result code.
    EXPECT_TRUE(big.description.contains(QLatin1String("GetFrame"))) << big.description.toStdString();
    EXPECT_TRUE(big.description.contains(QLatin1String("GetStrip")));
    const Reply pointer = Invoke(3, Args({}));
    EXPECT_EQ(pointer.hr, E_ACCESSDENIED);
    EXPECT_TRUE(pointer.description.contains(QLatin1String("in process"))) << pointer.description.toStdString();
}

TEST_F(BridgeMalformed, AHugeEnumeratorCountIsClampedToWhatIsLeft)
{
    // A second bridge on the raw connection acts as the client, so this test goes through the
    // proxy objects and not through hand-made messages.
    DBusBridge client(m_raw);
    ComPtr<Dispatch> object;
    ASSERT_EQ(client.CreateRemoteObject(m_server->UniqueName(), QStringLiteral("Lumetra.TestWire"), object), S_OK);
    Variant items;
    ASSERT_EQ(object->Call(QStringLiteral("Items"), {}, &items), S_OK);
    ASSERT_NE(items.DispatchVal(), nullptr);
    Variant got;
    // The largest 32-bit count against three remaining items: the answer is an array of three,
    // with no space reserved for two billion.
    ASSERT_EQ(items.DispatchVal()->Call(QStringLiteral("Next"), {Variant(std::int32_t{2147483647})}, &got), S_OK);
    ASSERT_NE(got.ArrayVal(), nullptr);
    EXPECT_EQ(got.ArrayVal()->ElementCount(), 3u);
    // The enumerator is used up now, and the call still succeeds with an empty array, not a null
    // one.
    ASSERT_EQ(items.DispatchVal()->Call(QStringLiteral("Next"), {Variant(std::int32_t{2147483647})}, &got), S_OK);
    EXPECT_EQ(got.ArrayVal()->ElementCount(), 0u);
}

TEST_F(BridgeMalformed, TypedReferencesArriveWithTheirDeclaredType)
{
    // From a client that asks for the values back with VARIANT storage.
    DBusBridge client(m_raw);
    ComPtr<Dispatch> object;
    ASSERT_EQ(client.CreateRemoteObject(m_server->UniqueName(), QStringLiteral("Lumetra.TestWire"), object), S_OK);
    // Sent as a 32-bit 5 although the parameter is declared with 16 bits, and high is sent empty.
    // Both have to be converted on the way in, or Limits would refuse them.
    Variant low(std::int32_t{5});
    Variant high;
    ASSERT_EQ(object->Call(QStringLiteral("Limits"), {Variant::Ref(&low), Variant::Ref(&high)}), S_OK);
    // The equality covers the type as well: the caller's 32-bit variant comes back as a 16-bit
    // one, and high is 5 + 100 = 105.
    EXPECT_EQ(low, Variant(std::int16_t{-7}));
    EXPECT_EQ(high, Variant(std::int16_t{105}));

    // From a raw client with the wire's own by-reference codes.
    const Reply r = Invoke(4, Args({Arg(Value(VT_BYREF | VT_I2, QVariant::fromValue(qint16(1)))),
                                    Arg(Value(VT_BYREF | VT_I2, QVariant::fromValue(qint16(0))))}));
    ASSERT_FALSE(r.dbusError);
    EXPECT_EQ(r.hr, S_OK) << r.description.toStdString();
    // A value that does not convert to the declared type is refused.
    const Reply bad = Invoke(4, Args({Arg(Value(VT_BYREF | VT_BSTR, QStringLiteral("many"))),
                                      Arg(Value(VT_BYREF | VT_I2, QVariant::fromValue(qint16(0))))}));
    // The text "many" cannot become a 16-bit integer, so the call is refused with a type mismatch
    // and an explanation.
    EXPECT_EQ(bad.hr, DISP_E_TYPEMISMATCH);
    EXPECT_FALSE(bad.description.isEmpty());
}

TEST_F(BridgeMalformed, StandardToolsCanIntrospectAndPing)
{
    const QString intro = QStringLiteral("org.freedesktop.DBus.Introspectable");
    const Reply root = Call(QStringLiteral("/Automation"), QStringLiteral("Introspect"), {}, intro);
    ASSERT_FALSE(root.dbusError) << root.errorName.toStdString();
    const QString rootXml = root.values.value(0).toString();
    EXPECT_TRUE(rootXml.contains(QLatin1String("org.quillan.Lumetra32.Automation")));
    EXPECT_TRUE(rootXml.contains(QLatin1String("org.freedesktop.DBus.Peer")));
    EXPECT_TRUE(rootXml.contains(QLatin1String("<node name=\"obj\"/>")));

    // The listing depends on who asks: the caller's own object must appear and the other peer's
    // must not, in line with the refusals on calls.
    const Reply list = Call(QStringLiteral("/Automation/obj"), QStringLiteral("Introspect"), {}, intro);
    ASSERT_FALSE(list.dbusError);
    // The last part of the path is the node name that introspection lists; "/Automation/obj/1"
    // would give "1".
    const QString mine = m_object.section(QLatin1Char('/'), -1);
    const QString theirs = m_othersObject.section(QLatin1Char('/'), -1);
    EXPECT_TRUE(list.values.value(0).toString().contains(QStringLiteral("<node name=\"%1\"/>").arg(mine)));
    EXPECT_FALSE(list.values.value(0).toString().contains(QStringLiteral("<node name=\"%1\"/>").arg(theirs)));

    const Reply object = Call(m_object, QStringLiteral("Introspect"), {}, intro);
    ASSERT_FALSE(object.dbusError);
    EXPECT_TRUE(object.values.value(0).toString().contains(QLatin1String("org.quillan.Lumetra32.Dispatch")));
    EXPECT_TRUE(object.values.value(0).toString().contains(QLatin1String("name=\"Invoke\"")));

    // Ping has an empty reply, so the absence of a D-Bus error is all there is to check.
    const Reply ping = Call(m_object, QStringLiteral("Ping"), {}, QStringLiteral("org.freedesktop.DBus.Peer"));
    EXPECT_FALSE(ping.dbusError) << ping.errorName.toStdString();
    const Reply id = Call(QStringLiteral("/Automation"), QStringLiteral("GetMachineId"), {},
                          QStringLiteral("org.freedesktop.DBus.Peer"));
    EXPECT_FALSE(id.dbusError) << id.errorName.toStdString();
    ExpectServing("after introspection");
}

} // namespace

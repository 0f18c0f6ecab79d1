// Late binding through member tables: names, kinds sharing a memid, typed,
// optional and by-reference parameters, default member and enumeration.
#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/ModuleLock.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TypeLib.h"

#include <gtest/gtest.h>

using namespace com;

namespace {

// One test object, described by constant member tables and bound to C++ methods, is driven through
// Invoke, Call, Put and GetIDsOfNames, so the tables decide how arguments are converted and which
// method runs. Later tests use the same object to check reference counts, the module lock and
// creation through the class registry. The last ones cover error information and the lookup of
// constant names in a type library. Module locks, registered classes and registered libraries are
// shared by the process, so tests measure against a starting count or undo what they registered.
constexpr ParamInfo kScaleParams[] = {{"Value", VT_I2},
                                      {"Factor", VT_R8, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, "2"},
                                      {"Note", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT}};
constexpr ParamInfo kTypedOutParams[] = {{"Result", VT_BYREF | VT_I2, PARAMFLAG_FOUT}};
// Differs from the table above only in the referenced type, which is what makes GetCount refuse a
// script's variable and SGetCount accept it.
constexpr ParamInfo kVariantOutParams[] = {{"Result", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT}};
constexpr ParamInfo kNameParams[] = {{"newVal", VT_BSTR}};
constexpr ParamInfo kItemParams[] = {{"Index", VT_I2}};
// The two Name rows share memid 1 and are told apart by invoke kind alone. Item has memid 0, which
// is DISPID_VALUE, and so is the default member.
constexpr MemberInfo kThingMembers[] = {
    {"Item", 0, INVOKE_FUNC, VT_BSTR, kItemParams},
    {"Name", 1, INVOKE_PROPERTYGET, VT_BSTR, {}},
    {"Name", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kNameParams},
    {"Scale", 2, INVOKE_FUNC, VT_R8, kScaleParams},
    {"GetCount", 3, INVOKE_FUNC, VT_EMPTY, kTypedOutParams},
    {"SGetCount", 4, INVOKE_FUNC, VT_EMPTY, kVariantOutParams},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}},
};
constexpr Guid kIid{0x11111111, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr InterfaceInfo kThingInterface{"ITestThing", kIid, "test", kThingMembers};

class TestThing : public DispatchImpl<TestThing>
{
public:
    // Counts deletions across all tests in the process, so compare it with an earlier reading and
    // not with a fixed number.
    static inline int s_deleted = 0;
    TestThing() : DispatchImpl(&kThingInterface, kBindings) {}
    ~TestThing() override { ++s_deleted; }

    HRESULT GetItem(CallArgs& a)
    {
        // The index is zero-based: with the three initial items, 2 yields "c", while -1 and 3
        // return DISP_E_BADINDEX before the list is read.
        const std::int16_t i = a.I2(0);
        if (i < 0 || i >= static_cast<std::int16_t>(m_items.size()))
            return DISP_E_BADINDEX;
        a.Result() = Variant(m_items[static_cast<std::size_t>(i)]);
        return S_OK;
    }
    HRESULT GetName(CallArgs& a)
    {
        a.Result() = Variant(m_name);
        return S_OK;
    }
    HRESULT PutName(CallArgs& a)
    {
        m_name = a.Str(0);
        return S_OK;
    }
    HRESULT Scale(CallArgs& a)
    {
        // Records whether Note was left out, since the product below doesn't depend on it and a
        // test couldn't tell otherwise.
        m_lastNoteMissing = a.IsMissing(2);
        a.Result() = Variant(a.I2(0) * a.R8(1));
        return S_OK;
    }
    HRESULT GetCount(CallArgs& a)
    {
        auto* out = a.OutPtr<std::int16_t>(0);
        if (!out)
            return E_POINTER;
        *out = static_cast<std::int16_t>(m_items.size());
        return S_OK;
    }
    HRESULT SGetCount(CallArgs& a)
    {
        std::int16_t n = 0;
        // Wraps the local in the exact reference type GetCount declares, then goes through Invoke
        // by memid 3 so the typed method does the counting. The reference is valid only while this
        // call runs.
        Variant typed = Variant::Ref(VT_I2, &n);
        std::vector<Variant> args{typed};
        HRESULT hr = Invoke(3, DISPATCH_METHOD, args, nullptr);
        // The caller's variable is written only on success; after a failure it keeps its old
        // value.
        if (SUCCEEDED(hr))
            *a.OutVariant(0) = Variant(n);
        return hr;
    }
    HRESULT NewEnum(CallArgs& a)
    {
        // Copies the items, so the enumerator is unaffected by later changes to m_items.
        std::vector<Variant> snapshot(m_items.begin(), m_items.end());
        a.Result() = Variant::Unknown(EnumVariant::Create(std::move(snapshot)).Get());
        return S_OK;
    }

    std::vector<QString> m_items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QString m_name;
    bool m_lastNoteMissing = false;

    static constexpr MemberBinding<TestThing> kBindings[] = {
        {"Item", INVOKE_FUNC, &TestThing::GetItem},
        {"Name", INVOKE_PROPERTYGET, &TestThing::GetName},
        {"Name", INVOKE_PROPERTYPUT, &TestThing::PutName},
        {"Scale", INVOKE_FUNC, &TestThing::Scale},
        {"GetCount", INVOKE_FUNC, &TestThing::GetCount},
        {"SGetCount", INVOKE_FUNC, &TestThing::SGetCount},
        {"_NewEnum", INVOKE_PROPERTYGET, &TestThing::NewEnum},
    };
};

TEST(Dispatch, NamesResolveCaseInsensitivelyAndUnknownNamesFail)
{
    ComPtr<TestThing> t(new TestThing);
    // The first name is the member and the next one of its parameters, whose id is its position:
    // Factor is the second parameter of Scale, hence 1.
    const QString names[] = {QStringLiteral("sCaLe"), QStringLiteral("factor")};
    DISPID ids[2] = {};
    EXPECT_EQ(t->GetIDsOfNames(names, ids), S_OK);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1);
    const QString unknown[] = {QStringLiteral("NoSuchMember")};
    // Starts at 0, a valid memid, so the check below proves that the failed lookup overwrote it.
    DISPID id = 0;
    EXPECT_EQ(t->GetIDsOfNames(unknown, std::span<DISPID>(&id, 1)), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    Variant r;
    EXPECT_EQ(t->Call(QStringLiteral("NoSuchMember"), {}, &r), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(t->Invoke(99, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, PropertyGetAndPutShareOneMemid)
{
    ComPtr<TestThing> t(new TestThing);
    EXPECT_EQ(t->Put(QStringLiteral("Name"), Variant(std::int32_t{42})), S_OK); // coerced to text
    Variant v;
    EXPECT_EQ(t->Invoke(1, DISPATCH_PROPERTYGET, {}, &v), S_OK);
    EXPECT_TRUE(v == Variant("42"));
}

TEST(Dispatch, OptionalParametersTakeTheirDefaults)
{
    ComPtr<TestThing> t(new TestThing);
    Variant r;
    // The text "3" is converted to the declared VT_I2 and Factor takes its default "2", giving 3 *
    // 2 = 6.0.
    EXPECT_EQ(t->Call(QStringLiteral("Scale"), {Variant("3")}, &r), S_OK);
    EXPECT_TRUE(r == Variant(6.0));
    EXPECT_TRUE(t->m_lastNoteMissing);
    // Missing() holds the place of Factor, which again becomes 2, so that Note can be passed after
    // it; the 1.0 belongs to Note and doesn't enter the product.
    EXPECT_EQ(t->Call(QStringLiteral("Scale"), {Variant(std::int16_t{3}), Variant::Missing(), Variant(1.0)}, &r), S_OK);
    EXPECT_TRUE(r == Variant(6.0));
    EXPECT_FALSE(t->m_lastNoteMissing);
}

TEST(Dispatch, ArgumentErrorsNameTheArgument)
{
    ComPtr<TestThing> t(new TestThing);
    Variant r;
    // Preset to a value no argument here can have, so the 0 expected below must have been written
    // by Invoke.
    std::uint32_t argErr = 99;
    // 1e9 is numeric but outside the VT_I2 range of -32768 to 32767, hence an overflow and not a
    // type mismatch.
    std::vector<Variant> args{Variant(1e9)};
    EXPECT_EQ(t->Invoke(2, DISPATCH_METHOD, args, &r, nullptr, &argErr), DISP_E_OVERFLOW);
    EXPECT_EQ(argErr, 0u);
    // Value is fine here, but "x" can't be read as the number Factor needs, so the error index
    // moves to 1: arguments count from zero in declared order.
    args = {Variant(std::int16_t{1}), Variant("x")};
    EXPECT_EQ(t->Invoke(2, DISPATCH_METHOD, args, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    EXPECT_EQ(t->Call(QStringLiteral("Scale"), {}, &r), DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(t->Call(QStringLiteral("Scale"), {Variant(1.0), Variant(1.0), Variant(1.0), Variant(1.0)}, &r),
              DISP_E_BADPARAMCOUNT);
}

TEST(Dispatch, TypedReferencesMustMatchSoScriptsUseTheVariantTwin)
{
    ComPtr<TestThing> t(new TestThing);
    Variant scriptVariable;
    // A script passes its variable as VT_BYREF | VT_VARIANT: the typed method refuses it...
    EXPECT_EQ(t->Call(QStringLiteral("GetCount"), {Variant::Ref(&scriptVariable)}), DISP_E_TYPEMISMATCH);
    // ...and the twin fills it.
    EXPECT_EQ(t->Call(QStringLiteral("SGetCount"), {Variant::Ref(&scriptVariable)}), S_OK);
    // The comparison is with a 16-bit 3 because SGetCount stores its std::int16_t local.
    EXPECT_TRUE(scriptVariable == Variant(std::int16_t{3}));
    std::int16_t typed = 0;
    EXPECT_EQ(t->Call(QStringLiteral("GetCount"), {Variant::Ref(VT_I2, &typed)}), S_OK);
    EXPECT_EQ(typed, 3);
}

TEST(Dispatch, DefaultMemberAndEnumeratorOverASnapshot)
{
    ComPtr<TestThing> t(new TestThing);
    Variant r;
    std::vector<Variant> args{Variant(std::int32_t{1})};
    // Item is declared as a method only, yet is found when the caller asks for method or property
    // get at once.
    EXPECT_EQ(t->Invoke(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &r), S_OK);
    EXPECT_TRUE(r == Variant("b"));
    // 5 converts to VT_I2 without trouble, so this error comes from GetItem's own range check and
    // passes through Invoke unchanged.
    args = {Variant(std::int32_t{5})};
    EXPECT_EQ(t->Invoke(DISPID_VALUE, DISPATCH_METHOD, args, &r), DISP_E_BADINDEX);

    Variant e;
    ASSERT_EQ(t->Invoke(DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &e), S_OK);
    ComPtr<Unknown> u;
    ASSERT_EQ(e.UnknownVal()->QueryInterface(IID_IEnumVARIANT, u), S_OK);
    // The downcast relies on NewEnum having built an EnumVariant; QueryInterface itself only hands
    // back an Unknown.
    ComPtr<EnumVariant> en(static_cast<EnumVariant*>(u.Get()));
    t->m_items.push_back(QStringLiteral("late")); // not in the snapshot
    Variant got[4];
    std::uint32_t fetched = 0;
    // Asking for four when three remain fills three and returns S_FALSE. Had the enumerator seen
    // "late", four would have been fetched with S_OK.
    EXPECT_EQ(en->Next(4, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    EXPECT_TRUE(got[2] == Variant("c"));
    EXPECT_EQ(en->Reset(), S_OK);
    // Skipping "a" and "b" after the reset leaves "c" as the next item.
    EXPECT_EQ(en->Skip(2), S_OK);
    EXPECT_EQ(en->Next(1, got, &fetched), S_OK);
    EXPECT_TRUE(got[0] == Variant("c"));
}

TEST(Dispatch, FinalReleaseDeletesAndIdentityHolds)
{
    const int before = TestThing::s_deleted;
    const std::int32_t locks = ModuleLock::LockCount();
    {
        ComPtr<TestThing> t(new TestThing);
        EXPECT_EQ(ModuleLock::LockCount(), locks + 1); // a live object locks the module
        ComPtr<Unknown> asUnknown;
        ASSERT_EQ(t->QueryInterface(IID_IUnknown, asUnknown), S_OK);
        ComPtr<Unknown> asDispatch;
        ASSERT_EQ(t->QueryInterface(IID_IDispatch, asDispatch), S_OK);
        EXPECT_TRUE(IsSameObject(asUnknown.Get(), asDispatch.Get()));
        // The three references are t, asUnknown and asDispatch.
        EXPECT_EQ(t->RefCount(), 3u);
        asUnknown = nullptr;
        asDispatch = nullptr;
        // Starts out holding the object, so the check below shows that a failed query clears the
        // output pointer.
        ComPtr<Unknown> none(t.Get());
        EXPECT_EQ(t->QueryInterface(IID_ISupportErrorInfo, none), E_NOINTERFACE);
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(TestThing::s_deleted, before + 1);
    EXPECT_EQ(ModuleLock::LockCount(), locks);
}

TEST(ModuleLock, QuitsWhenTheLastLockAndObjectGo)
{
    int quits = 0;
    ModuleLock::SetQuitHandler([&] { ++quits; });
    // Starts from a known count, so that the object created below is the only thing holding the
    // module.
    ModuleLock::SetLockCount(0);
    {
        ComPtr<TestThing> t(new TestThing);
        ModuleLock::Lock();
        ModuleLock::Unlock(); // the object still holds a lock
        EXPECT_EQ(quits, 0);
    }
    // Leaving the block destroyed the object, which released the last hold and called the handler
    // once.
    EXPECT_EQ(quits, 1);
    ModuleLock::ObjectCreated(); // a dialog object keeps the program alive without a lock
    ModuleLock::Lock();
    ModuleLock::Unlock();
    EXPECT_EQ(quits, 1);
    ModuleLock::ObjectDestroyed();
    EXPECT_EQ(quits, 2);
    // The handler captures a local by reference and must be removed before this test returns.
    ModuleLock::SetQuitHandler({});
}

TEST(ClassRegistry, CreatesByEitherProgIdAndReportsUnavailableClasses)
{
    constexpr Guid kClsid{0x22222222, 2, 2, {1, 1, 1, 1, 1, 1, 1, 1}};
    constexpr Guid kMissing{0x33333333, 3, 3, {1, 1, 1, 1, 1, 1, 1, 1}};
    std::uint32_t c1 = 0, c2 = 0;
    // The cookie stored in c1 is what revokes this registration later.
    ASSERT_EQ(ClassRegistry::RegisterClassObject(kClsid, FunctionClassFactory::Create([](ComPtr<Dispatch>& out) {
                                                     out = ComPtr<Dispatch>(new TestThing);
                                                     return S_OK;
                                                 }),
                                                 &c1),
              S_OK);
    ASSERT_EQ(ClassRegistry::RegisterClassObject(kMissing, UnavailableClassFactory::Create(), &c2), S_OK);
    ClassRegistry::RegisterProgId(QStringLiteral("Test.Thing.1"), kClsid);
    ClassRegistry::RegisterProgId(QStringLiteral("Test.Thing"), kClsid);
    ClassRegistry::RegisterProgId(QStringLiteral("Test.Missing"), kMissing);
    ComPtr<Dispatch> a, b, c;
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("test.thing.1"), a), S_OK);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Test.Thing"), b), S_OK);
    // The class id written as text is accepted in place of a ProgId.
    EXPECT_EQ(ClassRegistry::CreateObject(QString::fromStdString(kClsid.ToString()), c), S_OK);
    EXPECT_FALSE(IsSameObject(a.Get(), b.Get())); // every creation is a new object
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Test.Missing"), c), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("No.Such"), c), CO_E_CLASSSTRING);
    ClassRegistry::RevokeClassObject(c1);
    // The ProgId still resolves after the revocation, so the error says the class isn't
    // registered; an unknown name gives CO_E_CLASSSTRING instead.
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Test.Thing"), c), REGDB_E_CLASSNOTREG);
    ClassRegistry::RevokeClassObject(c2);
}

TEST(ErrorInfo, IsTakenOnceByTheCaller)
{
    SetErrorInfo(ErrorInfo{kIid, QStringLiteral("src"), QStringLiteral("went wrong"), QString(), 0});
    std::optional<ErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(info), S_OK);
    EXPECT_EQ(info->description, QStringLiteral("went wrong"));
    // The first call emptied the slot, so the second finds nothing and returns S_FALSE.
    EXPECT_EQ(GetErrorInfo(info), S_FALSE);
}

// RED and CRIMSON share the value 1 on purpose, to show which name a lookup returns.
constexpr EnumMember kColours[] = {{"RED", 1}, {"CRIMSON", 1}, {"MINUS", -3}};
constexpr EnumInfo kColourEnum{"COLOUR", "", kColours};
constexpr const EnumInfo* kEnums[] = {&kColourEnum};
constexpr const InterfaceInfo* kIfs[] = {&kThingInterface};
constexpr Guid kLibId{0x44444444, 4, 4, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr TypeLibInfo kLib{"TestLib", kLibId, 1, 2, 0x409, "", kIfs, {}, kEnums};

TEST(TypeLib, ConstantNamesFallBackToDecimalText)
{
    TypeLib lib(kLib);
    QString out;
    // Even when the library isn't found, the output receives the number as text, so a caller has
    // something to show.
    EXPECT_EQ(GetTypeLibConstantName(kLibId, 1, 2, QStringLiteral("COLOUR"), 1, out), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(out, QStringLiteral("1"));
    // Registers the address of a local, so the Unregister at the end must run before lib goes out
    // of scope.
    TypeLib::Register(&lib);
    const struct
    {
        const char* enumName;
        std::int32_t value;
        const char* expected;
    } kCases[] = {{"COLOUR", 1, "RED"},        // first declared of two equal values
                  {"colour", -3, "MINUS"},     // names are case-insensitive
                  {"COLOUR", 7, "7"},          {"COLOUR", -7, "-7"},
                  {"NOSUCH", 1, "1"},          {"ITestThing", 1, "1"}, // an interface is no enumeration
                  {"CRIMSON", 1, "RED"}};      // a member name finds its enumeration
    for (const auto& c : kCases) {
        // With the library found, the result is S_OK even for an unknown enumeration or value;
        // only the text falls back to the number. CRIMSON leads to COLOUR, where the first member
        // equal to 1 is RED.
        EXPECT_EQ(GetTypeLibConstantName(kLibId, 1, 2, QLatin1String(c.enumName), c.value, out), S_OK);
        EXPECT_EQ(out, QLatin1String(c.expected)) << c.enumName << " " << c.value;
    }
    // The library is registered as version 1.2, and asking for 1.3 doesn't match it.
    EXPECT_EQ(GetTypeLibConstantName(kLibId, 1, 3, QStringLiteral("COLOUR"), 1, out), TYPE_E_LIBNOTREGISTERED);
    TypeLib::Unregister(&lib);
}

} // namespace

// Test host of the script engine: a site that records errors and hands out
// named items, a printer object ("Out") whose Print lines the tests compare,
// and a small collection object with by-reference out-arguments, a default
// member, an enumerator and a 2-D array, registered as "Test.Collection".
#pragma once

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TypeLib.h"
#include "platform/script/ActiveScript.h"

#include <QStringList>
#include <map>

namespace scripttest {

using namespace com;

// ---- the printer ----
constexpr ParamInfo kPrintParams[] = {{"Value", VT_VARIANT}};
// A member row gives name, dispatch id, invoke kind, return type and parameters. The name and
// invoke kind appear again in Printer::kBindings, so a change to one table has to be made in the
// other as well.
constexpr MemberInfo kOutMembers[] = {{"Print", 1, INVOKE_FUNC, VT_EMPTY, kPrintParams}};
constexpr InterfaceInfo kOutInterface{"IOut", Guid{0x7E570001, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}}, "test", kOutMembers};

// Collects what a script prints: each Print call adds one entry to lines, and ScriptRun::Lines
// hands that list to the tests. The markers for Null, objects and arrays are part of the expected
// texts, so changing one breaks the tests and fixtures that print such values.
class Printer : public DispatchImpl<Printer>
{
public:
    Printer() : DispatchImpl(&kOutInterface, kBindings, false) {}
    HRESULT Print(CallArgs& a)
    {
        // A script variable may arrive as a reference to a Variant, so the value behind it is
        // fetched before its type is examined.
        const Variant v = a[0].Deref();
        QString s;
        // Null, objects and arrays are sorted out first and get fixed marker texts; what remains
        // goes through text conversion. An object Variant with a null pointer is the script's
        // Nothing.
        if (v.IsNull())
            s = QStringLiteral("Null");
        else if (v.IsObject())
            s = v.UnknownVal() ? QStringLiteral("<object>") : QStringLiteral("Nothing");
        else if (v.IsArray())
            s = QStringLiteral("<array>");
        else
            v.ToString(s, VARIANT_ALPHABOOL);
        lines << s;
        return S_OK;
    }
    QStringList lines;
    static constexpr MemberBinding<Printer> kBindings[] = {{"Print", INVOKE_FUNC, &Printer::Print}};
};

// ---- the collection ----
constexpr ParamInfo kItemParams[] = {{"Index", VT_I4}};
constexpr ParamInfo kVariantOut[] = {{"Result", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT}};
// A typed reference, unlike the VARIANT references around it: the caller has to supply a 32-bit
// integer slot, which GetCount fills through OutPtr. Together the tables cover both kinds of
// out-argument.
constexpr ParamInfo kTypedOut[] = {{"Count", VT_BYREF | VT_I4, PARAMFLAG_FOUT}};
constexpr ParamInfo kTwoOut[] = {{"Width", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT},
                                 {"Height", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT}};
constexpr ParamInfo kSetParams[] = {{"Id", VT_I4}, {"Value", VT_VARIANT}};
// The argument may be left out and then has the default 0, which Tile reads as False and records
// as "vertical".
constexpr ParamInfo kTileParams[] = {{"Horizontal", VT_BOOL, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, "0"}};
constexpr ParamInfo kNameParams[] = {{"Value", VT_BSTR}};
// Id 0 is DISPID_VALUE, which makes Item the default member, so Coll(1) means Coll.Item(1).
// DISPID_NEWENUM is the id under which For Each looks for an enumerator. Name has two rows with
// the same id 9, told apart by their invoke kind, and needs one binding for each.
constexpr MemberInfo kCollMembers[] = {
    {"Item", 0, INVOKE_FUNC, VT_VARIANT, kItemParams},
    {"Count", 1, INVOKE_PROPERTYGET, VT_I4, {}},
    {"GetValue", 2, INVOKE_FUNC, VT_BOOL, kVariantOut},
    {"GetCount", 3, INVOKE_FUNC, VT_EMPTY, kTypedOut},
    {"GetSize", 4, INVOKE_FUNC, VT_EMPTY, kTwoOut},
    {"Matrix", 5, INVOKE_PROPERTYGET, VT_ARRAY | VT_I4, {}},
    {"SetParam", 6, INVOKE_FUNC, VT_EMPTY, kSetParams},
    {"GetParam", 7, INVOKE_FUNC, VT_VARIANT, kItemParams},
    {"Tile", 8, INVOKE_FUNC, VT_EMPTY, kTileParams},
    {"Name", 9, INVOKE_PROPERTYGET, VT_BSTR, {}},
    {"Name", 9, INVOKE_PROPERTYPUT, VT_EMPTY, kNameParams},
    {"Fail", 10, INVOKE_FUNC, VT_EMPTY, {}},
    {"Child", 11, INVOKE_PROPERTYGET, VT_DISPATCH, {}},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}},
};
constexpr InterfaceInfo kCollInterface{"ITestCollection", Guid{0x7E570002, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}}, "test",
                                       kCollMembers};

// The automation object that scripts see as Coll. Its data members are public, so a test can
// prepare them or look at them directly from C++, while a script reaches them through the methods
// bound in kBindings.
class TestCollection : public DispatchImpl<TestCollection>
{
public:
    TestCollection() : DispatchImpl(&kCollInterface, kBindings, false) {}

    // The index counts from 0. With the three default items, 0 to 2 succeed, while -1 and 3 give
    // DISP_E_BADINDEX and leave the result unset.
    HRESULT Item(CallArgs& a)
    {
        const std::int32_t i = a.I4(0);
        if (i < 0 || i >= static_cast<std::int32_t>(items.size()))
            return DISP_E_BADINDEX;
        a.Result() = Variant(items[static_cast<std::size_t>(i)]);
        return S_OK;
    }
    HRESULT Count(CallArgs& a)
    {
        a.Result() = Variant(static_cast<std::int32_t>(items.size()));
        return S_OK;
    }
    // Delivers two things at once: 42.5 through the reference and True as the return value. A
    // script may call it as a statement and drop the True.
    HRESULT GetValue(CallArgs& a)
    {
        // Writes into the variable the argument refers to; assigning to a[0] itself would replace
        // the reference and not reach the caller.
        a[0].AssignThroughRef(Variant(42.5));
        a.Result() = Variant::Bool(true);
        return S_OK;
    }
    HRESULT GetCount(CallArgs& a)
    {
        // Without a usable integer slot nothing is written and the call still succeeds.
        if (auto* p = a.OutPtr<std::int32_t>(0))
            *p = static_cast<std::int32_t>(items.size());
        return S_OK;
    }
    // The argument positions follow kTwoOut: width 512 first, then height 256.
    HRESULT GetSize(CallArgs& a)
    {
        a[0].AssignThroughRef(Variant(static_cast<std::int32_t>(512)));
        a[1].AssignThroughRef(Variant(static_cast<std::int32_t>(256)));
        return S_OK;
    }
    HRESULT Matrix(CallArgs& a)
    {
        // Rows 1..3 by columns 0..1, element = 10 * row + column.
        const SafeArrayBound bounds[] = {{3, 1}, {2, 0}};
        // Each bound is a pair of element count and lower bound: {3, 1} spans 1 to 3 and {2, 0}
        // spans 0 to 1. The differing lower bounds let a test tell the two dimensions apart.
        auto arr = SafeArray::Create(VT_I4, bounds);
        for (std::int32_t r = 1; r <= 3; ++r)
            for (std::int32_t c = 0; c <= 1; ++c) {
                // The row comes first, so the script's m(2, 1) reads 10 * 2 + 1 = 21.
                const std::int32_t index[] = {r, c};
                arr->PutElement(index, Variant(10 * r + c));
            }
        a.Result() = Variant(std::move(arr));
        return S_OK;
    }
    HRESULT SetParam(CallArgs& a)
    {
        // Stores the value itself and not the reference, so a later change to the script's
        // variable leaves the entry alone. A second call with the same id overwrites the first.
        params[a.I4(0)] = a[1].Deref();
        return S_OK;
    }
    HRESULT GetParam(CallArgs& a)
    {
        // The map's operator[] adds a default Variant for an id that was not set, so such a read
        // succeeds, and params then holds an entry for that id too.
        a.Result() = params[a.I4(0)];
        return S_OK;
    }
    HRESULT Tile(CallArgs& a)
    {
        tiled = a.Bool(0) ? QStringLiteral("horizontal") : QStringLiteral("vertical");
        return S_OK;
    }
    HRESULT GetName(CallArgs& a)
    {
        a.Result() = Variant(name);
        return S_OK;
    }
    HRESULT PutName(CallArgs& a)
    {
        name = a.Str(0);
        return S_OK;
    }
    // Fails on purpose with a code and a text that the engine has to pass on unchanged to the
    // site's OnScriptError.
    HRESULT Fail(CallArgs& a) { return a.Fail(E_FAIL, QStringLiteral("The camera is not ready")); }
    HRESULT Child(CallArgs& a)
    {
        // Created on first use and then kept, so repeated reads give the same object. Creating it
        // in the constructor would recurse without end, since each child is itself a
        // TestCollection.
        if (!child)
            child = ComPtr<TestCollection>(new TestCollection());
        a.Result() = Variant(static_cast<Dispatch*>(child.Get()));
        return S_OK;
    }
    HRESULT NewEnum(CallArgs& a)
    {
        // The enumerator gets its own copy of the names, so changing items during a For Each does
        // not disturb the loop.
        std::vector<Variant> snapshot;
        for (const QString& s : items)
            snapshot.emplace_back(s);
        a.Result() = Variant::Unknown(EnumVariant::Create(std::move(snapshot)).Get());
        return S_OK;
    }

    QStringList items{QStringLiteral("first.kxd"), QStringLiteral("second.kxd"), QStringLiteral("third.kxd")};
    std::map<std::int32_t, Variant> params;
    // Empty until Tile has been called, which lets a test tell "not called" from either direction.
    QString tiled;
    QString name = QStringLiteral("Collection");
    ComPtr<TestCollection> child;

    // Each pair of name and invoke kind matches a row of kCollMembers. The two Name rows lead to
    // GetName and PutName.
    static constexpr MemberBinding<TestCollection> kBindings[] = {
        {"Item", INVOKE_FUNC, &TestCollection::Item},
        {"Count", INVOKE_PROPERTYGET, &TestCollection::Count},
        {"GetValue", INVOKE_FUNC, &TestCollection::GetValue},
        {"GetCount", INVOKE_FUNC, &TestCollection::GetCount},
        {"GetSize", INVOKE_FUNC, &TestCollection::GetSize},
        {"Matrix", INVOKE_PROPERTYGET, &TestCollection::Matrix},
        {"SetParam", INVOKE_FUNC, &TestCollection::SetParam},
        {"GetParam", INVOKE_FUNC, &TestCollection::GetParam},
        {"Tile", INVOKE_FUNC, &TestCollection::Tile},
        {"Name", INVOKE_PROPERTYGET, &TestCollection::GetName},
        {"Name", INVOKE_PROPERTYPUT, &TestCollection::PutName},
        {"Fail", INVOKE_FUNC, &TestCollection::Fail},
        {"Child", INVOKE_PROPERTYGET, &TestCollection::Child},
        {"_NewEnum", INVOKE_PROPERTYGET, &TestCollection::NewEnum},
    };
};

// ---- a library with an enumeration, as the program's type library has ----
constexpr EnumMember kDiParams[] = {{"DI_PALETTE_TYPE", 2}, {"DI_PALETTE_SHAPE", 3}, {"DI_BXAXON", 17}};
constexpr EnumInfo kDiParamEnum{"DI_PARAM", "test", kDiParams};
constexpr const EnumInfo* kEnums[] = {&kDiParamEnum};
constexpr Guid kTestLibId{0x7E570003, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
// The version 3, 1 and the id are repeated in ScriptRun's AddTypeLib call, which has to ask for
// the same values.
constexpr TypeLibInfo kTestLibInfo{"TestLib", kTestLibId, 3, 1, 0, "test", {}, {}, kEnums};

// A function-local static is built on the first call and lives until the program ends, so the
// pointer given to TypeLib::Register stays valid.
inline const TypeLib& TestLib()
{
    static const TypeLib lib(kTestLibInfo);
    return lib;
}

// Runs at the start of every ScriptRun but registers once: the cookie that RegisterClassObject
// fills in doubles as the "done" mark, and the static keeps it between calls.
inline void RegisterTestClasses()
{
    static const Guid clsid{0x7E570004, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    static std::uint32_t cookie = 0;
    if (cookie)
        return;
    ClassRegistry::RegisterClassObject(clsid, FunctionClassFactory::Create([](ComPtr<Dispatch>& out) {
                                           out = ComPtr<Dispatch>(new TestCollection());
                                           return S_OK;
                                       }),
                                       &cookie);
    // Ties the name a script passes to CreateObject to the class id whose factory was registered
    // just above.
    ClassRegistry::RegisterProgId(QStringLiteral("Test.Collection"), clsid);
    TypeLib::Register(&TestLib());
}

// A copy of what the engine reports for one error, kept by value because the error object belongs
// to the engine. Lines and characters count from 0.
struct RecordedError
{
    std::uint32_t line = 0;
    std::int32_t character = 0;
    QString lineText;
    QString description;
    HRESULT scode = S_OK;
};

// A site that hands out "Out" and "Coll" and records errors and item requests.
class TestSite : public script::ActiveScriptSite
{
public:
    HRESULT GetLCID(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetItemInfo(const QString& name, std::uint32_t mask, ComPtr<Unknown>* object, const InterfaceInfo** ti) override
    {
        // Noted before the lookup, so names the site does not know are recorded as well.
        requested << name;
        // No type information is offered; the pointer is cleared so that the caller does not read
        // a stale one.
        if (ti)
            *ti = nullptr;
        Dispatch* d = nullptr;
        // VBScript names ignore case, so the site has to accept "out" as well as "Out".
        if (name.compare(QLatin1String("Out"), Qt::CaseInsensitive) == 0)
            d = printer.Get();
        else if (name.compare(QLatin1String("Coll"), Qt::CaseInsensitive) == 0)
            d = collection.Get();
        if (!d)
            return E_UNEXPECTED;
        // The object is handed out when the mask asks for it and there is a place to put it. The
        // site's own pointers keep the printer and the collection alive.
        if ((mask & script::SCRIPTINFO_IUNKNOWN) && object) {
            *object = ComPtr<Unknown>(d);
        }
        return S_OK;
    }
    HRESULT GetDocVersionString(QString*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const Variant*, const ExcepInfo*) override { return S_OK; }
    HRESULT OnStateChange(script::ScriptState s) override
    {
        states.push_back(s);
        return S_OK;
    }
    HRESULT OnScriptError(script::ActiveScriptError* e) override
    {
        // Position, line text and exception data come from separate calls and are gathered into
        // one record. The source context is fetched but not kept.
        RecordedError r;
        std::uint32_t ctx = 0;
        e->GetSourcePosition(&ctx, &r.line, &r.character);
        e->GetSourceLineText(&r.lineText);
        ExcepInfo ex;
        e->GetExceptionInfo(&ex);
        r.description = ex.description;
        r.scode = ex.scode;
        errors.push_back(r);
        return S_OK;
    }
    HRESULT OnEnterScript() override
    {
        // Counted together with left; after a finished run both have to be equal, also when the
        // script failed.
        ++entered;
        return S_OK;
    }
    HRESULT OnLeaveScript() override
    {
        ++left;
        return S_OK;
    }

    ComPtr<Printer> printer{new Printer()};
    ComPtr<TestCollection> collection{new TestCollection()};
    std::vector<RecordedError> errors;
    std::vector<script::ScriptState> states;
    QStringList requested;
    int entered = 0;
    int left = 0;
};

// Creates an engine on the site with "Out" and "Coll" and the test library, parses and runs text.
struct ScriptRun
{
    // Declared before engine, so it is destroyed after it; the engine is given a plain pointer to
    // this site.
    TestSite site;
    ComPtr<script::ActiveScript> engine;
    HRESULT parse = S_OK;
    // Stays S_OK when parsing fails, because the script is not started then; look at parse first.
    HRESULT run = S_OK;

    // Does the whole run inside the constructor, so whatever the script depends on, such as a
    // message box policy, must exist before the object is made. A script's own failure shows up in
    // site.errors, and a syntax error in parse too.
    explicit ScriptRun(const QString& text)
    {
        RegisterTestClasses();
        script::CreateScriptEngine(script::CLSID_VBScript, engine);
        engine->SetScriptSite(&site);
        ComPtr<script::ActiveScriptParse> parser;
        engine->QueryParse(parser);
        parser->InitNew();
        // Both names are made known before the text is parsed. The objects behind them are fetched
        // later through GetItemInfo, when the script uses them.
        engine->AddNamedItem(QStringLiteral("Out"), script::SCRIPTITEM_ISVISIBLE);
        engine->AddNamedItem(QStringLiteral("Coll"), script::SCRIPTITEM_ISVISIBLE);
        engine->AddTypeLib(kTestLibId, 3, 1, 0);
        parse = parser->ParseScriptText(text, {}, nullptr, {}, 0, 0, 0, nullptr, nullptr);
        // Until now the text is merely compiled; the change to the connected state executes the
        // script-level code. The engine stays connected afterwards, so a test can parse more text
        // into it.
        if (SUCCEEDED(parse))
            run = engine->SetScriptState(script::SCRIPTSTATE_CONNECTED);
    }
    // Close makes the engine let go of the site and its objects while they still exist. Tests that
    // call Close themselves cause a second call here.
    ~ScriptRun()
    {
        if (engine)
            engine->Close();
    }
    const QStringList& Lines() const { return site.printer->lines; }
};

} // namespace scripttest

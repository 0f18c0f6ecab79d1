// Table-driven late binding: name lookup, argument coercion and defaults.
#include "platform/com/Dispatch.h"

#include "platform/com/ErrorInfo.h"
#include "platform/com/ModuleLock.h"

#include <cmath>

namespace com {

// Turns late-bound calls, by name or DISPID, into InvokeMember calls with a complete, typed
// argument list. Call, Get and Put go through InvokeByName, which looks the name up and hands the
// DISPID to Invoke. Invoke finds the member in the type's table, lays the caller's arguments over
// the declared parameters, fills in defaults and coerces types before InvokeMember runs. A handler
// reads its arguments through CallArgs, whose value readers do no bounds check and ignore a failed
// conversion, and reports trouble through Fail, Decline or Refuse.
std::int16_t CallArgs::I2(std::size_t i) const
{
    std::int16_t v = 0;
    m_args[i].ToI2(v);
    return v;
}

std::int32_t CallArgs::I4(std::size_t i) const
{
    std::int32_t v = 0;
    m_args[i].ToI4(v);
    return v;
}

double CallArgs::R8(std::size_t i) const
{
    double v = 0;
    m_args[i].ToR8(v);
    return v;
}

bool CallArgs::Bool(std::size_t i) const
{
    bool v = false;
    m_args[i].ToBool(v);
    return v;
}

QString CallArgs::Str(std::size_t i) const
{
    QString v;
    // VARIANT_ALPHABOOL makes a Boolean read as a word instead of -1 or 0.
    m_args[i].ToString(v, VARIANT_ALPHABOOL);
    return v;
}

Dispatch* CallArgs::Object(std::size_t i) const
{
    // Deref reaches an object passed inside a VARIANT reference. The pointer returned carries no
    // reference of its own, so the object lives on what the argument holds.
    const Variant v = m_args[i].Deref();
    return v.DispatchVal();
}

// An omitted optional parameter without a default reads as missing here; one with a default holds
// that value and does not. A position past the list counts as missing too.
bool CallArgs::IsMissing(std::size_t i) const { return i >= m_args.size() || m_args[i].IsMissing(); }

// Null for a position past the list, so test the pointer before writing through it.
Variant* CallArgs::OutVariant(std::size_t i) const { return i < m_args.size() ? m_args[i].RefVariant() : nullptr; }

// The caller sees DISP_E_EXCEPTION as the return value; scode travels only in the ExcepInfo and is
// lost when the caller passed none.
HRESULT CallArgs::Fail(HRESULT scode, const QString& description)
{
    if (m_excep) {
        m_excep->scode = scode;
        m_excep->description = description;
        m_excep->source = QLatin1String(m_member.name);
    }
    return DISP_E_EXCEPTION;
}

// S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to notice. The scode in the
// ExcepInfo stays untouched.
HRESULT CallArgs::Decline(const QString& description)
{
    if (m_excep) {
        m_excep->description = description;
        m_excep->source = QLatin1String(m_member.name);
    }
    return S_FALSE;
}

// Unlike Fail, returns scode itself and also leaves the text in the error info, where a caller
// that passed no ExcepInfo can still find it.
HRESULT CallArgs::Refuse(HRESULT scode, const QString& description)
{
    if (m_excep) {
        m_excep->scode = scode;
        m_excep->description = description;
        m_excep->source = QLatin1String(m_member.name);
    }
    SetErrorInfo(ErrorInfo{{}, QLatin1String(m_member.name), description, {}, 0});
    return scode;
}

Dispatch::Dispatch(const InterfaceInfo* typeInfo, bool lockModule) : m_typeInfo(typeInfo), m_locksModule(lockModule)
{
    // The destructor tests the same flag, which keeps locks and unlocks paired.
    if (m_locksModule)
        ModuleLock::Lock();
}

Dispatch::~Dispatch()
{
    if (m_locksModule)
        ModuleLock::Unlock();
}

bool Dispatch::SupportsInterface(const Guid& iid) const
{
    if (iid == IID_IDispatch)
        return true;
    // An interface counts as supported when the type or one of its bases carries the IID.
    for (const InterfaceInfo* i = m_typeInfo; i; i = i->base)
        if (i->iid == iid)
            return true;
    return false;
}

HRESULT Dispatch::InterfaceSupportsErrorInfo(const Guid& iid) const
{
    for (const Guid& g : ErrorInfoInterfaces())
        if (g == iid)
            return S_OK;
    return S_FALSE;
}

HRESULT Dispatch::GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids)
{
    if (names.empty() || ids.size() < names.size())
        return E_INVALIDARG;
    // Slots are preset so that a name not found, or a surplus slot, reads DISPID_UNKNOWN.
    for (DISPID& id : ids)
        id = DISPID_UNKNOWN;
    const MemberInfo* m =
        m_typeInfo ? m_typeInfo->Find(names[0], INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT |
                                                    INVOKE_PROPERTYPUTREF)
                   : nullptr;
    if (!m)
        return DISP_E_UNKNOWNNAME;
    ids[0] = m_typeInfo->DispIdOf(*m);
    // An unknown parameter name fails the call but does not stop the loop: with a good, a bad and
    // a good name, the first and third ids are still filled in.
    HRESULT hr = S_OK;
    // Further names are parameter names; their ids are their positions.
    for (std::size_t n = 1; n < names.size(); ++n) {
        bool found = false;
        for (std::size_t p = 0; p < m->params.size(); ++p)
            if (names[n].compare(QLatin1String(m->params[p].name), Qt::CaseInsensitive) == 0) {
                ids[n] = static_cast<DISPID>(p);
                found = true;
            }
        if (!found)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

const MemberInfo* FindForFlags(const InterfaceInfo& info, DISPID memid, std::uint16_t flags, InvokeKind& kind)
{
    static constexpr struct
    {
        std::uint16_t flag;
        InvokeKind kind;
    } kOrder[] = {{DISPATCH_METHOD, INVOKE_FUNC},
                  {DISPATCH_PROPERTYGET, INVOKE_PROPERTYGET},
                  {DISPATCH_PROPERTYPUT, INVOKE_PROPERTYPUT},
                  {DISPATCH_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF}};
    // The order matters when several flags are set: Get asks for a property or a method, and a
    // function under that DISPID wins.
    for (const auto& o : kOrder)
        if (flags & o.flag)
            if (const MemberInfo* m = info.Find(memid, o.kind)) {
                kind = o.kind;
                return m;
            }
    // A put of an object to a property that only has a plain put, and the reverse.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        if (const MemberInfo* m = info.Find(memid, INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) {
            // Reports the kind the table declares, not the one asked for, so the handler sees a
            // put even when the caller sent a putref.
            kind = m->kind;
            return m;
        }
    return nullptr;
}

HRESULT DefaultValue(const ParamInfo& p, Variant& out)
{
    if (!(p.flags & PARAMFLAG_FHASDEFAULT) && !p.defaultValue) {
        out = Variant::Missing();
        return S_OK;
    }
    const Variant text(QString::fromUtf8(p.defaultValue ? p.defaultValue : ""));
    if (p.type == VT_VARIANT) {
        // An optional VARIANT with a default gets the number the text names, else the text.
        double d = 0;
        // "5" becomes the integer 5 and "2.5" a double. "3000000000" is whole but outside the
        // integer bound, so it stays a double, as does -2147483648, since the bound is strict.
        if (!text.StrVal().isEmpty() && SUCCEEDED(text.ToR8(d)))
            out = (d == std::trunc(d) && std::fabs(d) < 2147483648.0) ? Variant(static_cast<std::int32_t>(d))
                                                                       : Variant(d);
        else
            out = text;
        return S_OK;
    }
    return VariantChangeType(out, text, 0, p.type);
}

// What a caller gave where an object was due, in the words of a script.
QString GivenInstead(const Variant& arg)
{
    const Variant v = arg.Deref();
    if (v.IsNull()) return QStringLiteral("Null");
    if (v.IsEmpty()) return QStringLiteral("Empty");
    // Null, Empty and arrays must be settled before the switch, whose default calls whatever is
    // left a number.
    if (v.IsArray()) return QStringLiteral("an array");
    switch (v.Type()) {
    case VT_BSTR:
        return QStringLiteral("a string");
    case VT_BOOL:
        return QStringLiteral("a Boolean");
    case VT_DATE:
        return QStringLiteral("a date");
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // An object without type info falls through to the next line; only a null pointer is
        // called Nothing.
        if (const Dispatch* d = v.DispatchVal(); d && d->TypeInfo())
            return QStringLiteral("an object of %1").arg(QLatin1String(d->TypeInfo()->name));
        return v.UnknownVal() ? QStringLiteral("an object of another program") : QStringLiteral("Nothing");
    default:
        return QStringLiteral("a number");
    }
}

QString ObjectRefusal(const MemberInfo& m, std::size_t i, const Variant& given)
{
    const ParamInfo& p = m.params[i];
    const QString takes = p.objectClass ? QStringLiteral("a %1 object").arg(QLatin1String(p.objectClass))
                                        : QStringLiteral("an object");
    // The position is printed from one: i = 0 gives "(argument 1, ...".
    return QStringLiteral("%1 takes %2 (argument %3, %4), not %5")
        .arg(QLatin1String(m.name), takes)
        .arg(i + 1)
        .arg(QLatin1String(p.name), GivenInstead(given));
}

HRESULT Coerce(const ParamInfo& p, const Variant& arg, Variant& out)
{
    if (p.type == VT_VARIANT) {
        out = arg;
        return S_OK;
    }
    if (p.type & VT_BYREF) {
        // Typed references must match exactly: scripts pass only VARIANT references.
        if (arg.Type() != p.type)
            return DISP_E_TYPEMISMATCH;
        out = arg;
        return S_OK;
    }
    return VariantChangeType(out, arg, 0, p.type);
}

// A member declared boolean answers the automation booleans only: True is -1,
// whatever a handler stored (an integer 1, a VARIANT_BOOL of 1).
void NormalizeBool(Variant& result)
{
    if (result.Type() == VT_BOOL) {
        if (result.BoolVal() != VARIANT_FALSE && result.BoolVal() != VARIANT_TRUE)
            result = Variant::Bool(true);
        return;
    }
    // References, arrays and objects stay as the handler left them, and so does an Empty result,
    // such as one from a handler that failed before storing anything.
    if (result.IsEmpty() || result.IsByRef() || result.IsArray() || result.IsObject()) return;
    bool value = false;
    if (SUCCEEDED(result.ToBool(value))) result = Variant::Bool(value);
}

} // namespace

// For a handler that finds the wrong kind of object: Coerce compares variant types only, and the
// parameter's objectClass serves just the wording.
HRESULT CallArgs::RefuseObject(HRESULT scode, std::size_t i)
{
    return Refuse(scode, ObjectRefusal(m_member, i, m_args[i]));
}

HRESULT Dispatch::Invoke(DISPID memid, std::uint16_t flags, std::span<Variant> args, Variant* result,
                         ExcepInfo* excep, std::uint32_t* argErr)
{
    if (!m_typeInfo)
        return DISP_E_MEMBERNOTFOUND;
    // Must come before the handler runs, since Refuse leaves its text there.
    SetErrorInfo(std::nullopt); // a caller reads only what this call leaves
    InvokeKind kind = INVOKE_FUNC;
    const MemberInfo* m = FindForFlags(*m_typeInfo, memid, flags, kind);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;

    const std::size_t declared = m->params.size();
    const std::size_t given = args.size();
    if (given > declared)
        return DISP_E_BADPARAMCOUNT;
    const bool put = kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF;
    if (put && given == 0)
        return DISP_E_PARAMNOTOPTIONAL;

    // Sized to the declared parameters, not the given ones, so a handler may read each declared
    // position without a check.
    std::vector<Variant> call(declared);
    for (std::size_t i = 0; i < declared; ++i) {
        // A put's value is always the caller's last argument.
        std::size_t source = i;
        // With three parameters and two arguments, parameter 0 takes argument 0, parameter 1 gets
        // source 2 and counts as missing, and parameter 2, the value, takes argument 1.
        if (put)
            source = (i + 1 == declared) ? given - 1 : (i < given - 1 ? i : given);
        const ParamInfo& p = m->params[i];
        const bool missing = source >= given || args[source].IsMissing();
        HRESULT hr = S_OK;
        if (missing) {
            if (!(p.flags & PARAMFLAG_FOPT) && !(p.flags & PARAMFLAG_FHASDEFAULT))
                return DISP_E_PARAMNOTOPTIONAL;
            hr = DefaultValue(p, call[i]);
        } else {
            hr = Coerce(p, args[source], call[i]);
        }
        if (FAILED(hr)) {
            // This is the caller's position, not the parameter's: a bad value in the example above
            // reports 1, not 2.
            if (argErr)
                *argErr = static_cast<std::uint32_t>(source);
            const VARTYPE base = p.type & ~VT_BYREF;
            // Only a refused object gets a description; other mismatches return the bare code.
            if (excep && !missing && (base == VT_DISPATCH || base == VT_UNKNOWN)) {
                excep->scode = hr;
                excep->source = QLatin1String(m->name);
                excep->description = ObjectRefusal(*m, i, args[source]);
            }
            return hr;
        }
    }
    CallArgs callArgs(*m, call, result, excep);
    const HRESULT hr = InvokeMember(*m, kind, callArgs);
    if (result && m->returnType == VT_BOOL) NormalizeBool(*result);
    return hr;
}

// Reached when a type has a table but no handler of its own.
HRESULT Dispatch::InvokeMember(const MemberInfo&, InvokeKind, CallArgs&) { return DISP_E_MEMBERNOTFOUND; }

HRESULT Dispatch::InvokeByName(const QString& name, std::uint16_t flags, std::span<Variant> args, Variant* result,
                               ExcepInfo* excep, std::uint32_t* argErr)
{
    DISPID id = DISPID_UNKNOWN;
    // The lookup accepts members of each kind, so a name that exists but does not fit the flags
    // fails later, in Invoke, with DISP_E_MEMBERNOTFOUND.
    HRESULT hr = GetIDsOfNames(std::span<const QString>(&name, 1), std::span<DISPID>(&id, 1));
    if (FAILED(hr))
        return hr;
    return Invoke(id, flags, args, result, excep, argErr);
}

// Passes no ExcepInfo, so a handler's Fail arrives as a plain DISP_E_EXCEPTION; Get and Put do the
// same.
HRESULT Dispatch::Call(const QString& name, std::vector<Variant> args, Variant* result)
{
    return InvokeByName(name, DISPATCH_METHOD, args, result);
}

HRESULT Dispatch::Get(const QString& name, Variant& result, std::vector<Variant> args)
{
    return InvokeByName(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, &result);
}

HRESULT Dispatch::Put(const QString& name, const Variant& value, std::vector<Variant> args)
{
    // Invoke takes the last argument as the value, so index arguments go first: Put with args {3}
    // sends {3, value}.
    args.push_back(value);
    // A property with only a plain put still accepts an object, through the fallback in
    // FindForFlags.
    const std::uint16_t flags = value.IsObject() ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    return InvokeByName(name, flags, args, nullptr);
}

} // namespace com

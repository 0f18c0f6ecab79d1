// Late-bound automation object: names to memids and Invoke by memid or by
// name, answered from the member table of the object's default interface.
// Arguments are coerced to the declared types, omitted optional arguments take
// their defaults, and typed references must match exactly (which is why the
// objects offer VARIANT* twins for scripts). Objects live on the UI thread.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace com {

// Invoke flags (the kinds a caller accepts): a script's "x = o.P" may be a
// method or a property get, so it passes both.
enum DispatchFlags : std::uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8,
};

struct ExcepInfo
{
    std::uint16_t code = 0;
    QString source;
    QString description;
    HRESULT scode = S_OK;
};

class Dispatch;

// What a member handler sees: the arguments in call order, coerced to the
// declared types (references stay references, so Out() writes reach the
// caller), and the result slot.
class CallArgs
{
public:
    CallArgs(const MemberInfo& member, std::span<Variant> args, Variant* result, ExcepInfo* excep)
        : m_member(member), m_args(args), m_result(result), m_excep(excep)
    {
    }

    const MemberInfo& Member() const { return m_member; }
    std::size_t Count() const { return m_args.size(); }
    Variant& operator[](std::size_t i) { return m_args[i]; }
    const Variant& operator[](std::size_t i) const { return m_args[i]; }

    // Typed reads of argument i (already coerced when declared with that type).
    std::int16_t I2(std::size_t i) const;
    std::int32_t I4(std::size_t i) const;
    double R8(std::size_t i) const;
    bool Bool(std::size_t i) const;
    QString Str(std::size_t i) const;
    Dispatch* Object(std::size_t i) const;
    // Argument i was omitted (optional without default).
    bool IsMissing(std::size_t i) const;
    // The caller's storage behind a VT_BYREF | VT_VARIANT argument; null when
    // the argument is not such a reference.
    Variant* OutVariant(std::size_t i) const;
    // Typed reference argument i (VT_BYREF | VT_I2 etc.); null when the
    // caller passed none.
    template <class T>
    T* OutPtr(std::size_t i) const
    {
        return m_args[i].IsByRef() ? static_cast<T*>(m_args[i].RefVal()) : nullptr;
    }

    bool WantsResult() const { return m_result != nullptr; }
    // The result slot; a throw-away one when the caller asked for no result.
    Variant& Result() { return m_result ? *m_result : m_scratch; }

    // Error text reported through DISP_E_EXCEPTION.
    HRESULT Fail(HRESULT scode, const QString& description);
    // S_FALSE, with the reason a caller reads (a client in the error description) for a
    // request the member refused without failing.
    HRESULT Decline(const QString& description);
    // scode itself, with the reason a caller reads: a client in the error description, a
    // script of the program in the thread's error information.
    HRESULT Refuse(HRESULT scode, const QString& description);
    // Refuse for object argument i that is missing or of another class: the description
    // names the class the member takes and what it was given.
    HRESULT RefuseObject(HRESULT scode, std::size_t i);

private:
    const MemberInfo& m_member;
    std::span<Variant> m_args;
    Variant* m_result;
    ExcepInfo* m_excep;
    Variant m_scratch;
};

class Dispatch : public Unknown
{
public:
    // Names to memids; unknown names give DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids);

    // args in call order (left to right); for a property put the new value is
    // the last one. By-reference arguments are VT_BYREF variants.
    // Errors: DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL,
    // DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with *argErr the argument's index,
    // DISP_E_EXCEPTION with excep filled, or the member's own HRESULT.
    virtual HRESULT Invoke(DISPID memid, std::uint16_t flags, std::span<Variant> args, Variant* result,
                           ExcepInfo* excep = nullptr, std::uint32_t* argErr = nullptr);

    HRESULT InvokeByName(const QString& name, std::uint16_t flags, std::span<Variant> args, Variant* result,
                         ExcepInfo* excep = nullptr, std::uint32_t* argErr = nullptr);
    // Shorthands for code that drives objects (tests, the bridge's client).
    HRESULT Call(const QString& name, std::vector<Variant> args = {}, Variant* result = nullptr);
    HRESULT Get(const QString& name, Variant& result, std::vector<Variant> args = {});
    HRESULT Put(const QString& name, const Variant& value, std::vector<Variant> args = {});

    // The default interface whose members Invoke answers; null for objects
    // that override Invoke themselves (remote proxies).
    const InterfaceInfo* TypeInfo() const { return m_typeInfo; }

    // S_OK for the interfaces listed by ErrorInfoInterfaces, S_FALSE otherwise.
    HRESULT InterfaceSupportsErrorInfo(const Guid& iid) const;

    bool SupportsInterface(const Guid& iid) const override;

protected:
    // lockModule: false for objects that must not keep the server alive
    // (proxies of a peer's objects).
    explicit Dispatch(const InterfaceInfo* typeInfo, bool lockModule = true);
    ~Dispatch() override;

    // Called with the member found in the table and the coerced arguments.
    // The default answers DISP_E_MEMBERNOTFOUND.
    virtual HRESULT InvokeMember(const MemberInfo& member, InvokeKind kind, CallArgs& args);

    // Interfaces answering S_OK to InterfaceSupportsErrorInfo (default: none).
    virtual std::span<const Guid> ErrorInfoInterfaces() const { return {}; }

private:
    const InterfaceInfo* m_typeInfo;
    bool m_locksModule;
};

// Binds a class's handlers to its type-library members by name and kind:
//   static constexpr com::MemberBinding<CFoo> kBindings[] = {{"Count", INVOKE_PROPERTYGET, &CFoo::GetCount}, ...};
template <class T>
struct MemberBinding
{
    const char* name;
    unsigned kinds; // InvokeKind mask
    HRESULT (T::*handler)(CallArgs& args);
};

template <class T>
class DispatchImpl : public Dispatch
{
protected:
    DispatchImpl(const InterfaceInfo* typeInfo, std::span<const MemberBinding<T>> bindings, bool lockModule = true)
        : Dispatch(typeInfo, lockModule), m_bindings(bindings)
    {
    }

    HRESULT InvokeMember(const MemberInfo& member, InvokeKind kind, CallArgs& args) override
    {
        for (const auto& b : m_bindings)
            if ((b.kinds & kind) && QLatin1String(b.name).compare(QLatin1String(member.name), Qt::CaseInsensitive) == 0)
                return (static_cast<T*>(this)->*b.handler)(args);
        return Dispatch::InvokeMember(member, kind, args);
    }

private:
    std::span<const MemberBinding<T>> m_bindings;
};

} // namespace com

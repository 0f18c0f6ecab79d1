// The Err object.
#include "platform/script/ErrObject.h"

namespace vbs {

using namespace com;

namespace {
constexpr Guid IID_IScriptErr{0x4C554D33, 0x0052, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr ParamInfo kLongValue[] = {{"Value", VT_I4}};
constexpr ParamInfo kStrValue[] = {{"Value", VT_BSTR}};
constexpr ParamInfo kRaiseParams[] = {
    {"Number", VT_I4},
    {"Source", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
    {"Description", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
};
constexpr MemberInfo kMembers[] = {
    {"Number", 0, INVOKE_PROPERTYGET, VT_I4, {}, "The error number; 0 when none"},
    {"Number", 0, INVOKE_PROPERTYPUT, VT_EMPTY, kLongValue},
    {"Description", 1, INVOKE_PROPERTYGET, VT_BSTR, {}, "The error's text"},
    {"Description", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kStrValue},
    {"Source", 2, INVOKE_PROPERTYGET, VT_BSTR, {}, "What raised the error"},
    {"Source", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kStrValue},
    {"Clear", 3, INVOKE_FUNC, VT_EMPTY, {}, "Forgets the error"},
    {"Raise", 4, INVOKE_FUNC, VT_EMPTY, kRaiseParams, "Raises a run-time error"},
};
constexpr InterfaceInfo kInterface{"IScriptErr", IID_IScriptErr, "The last run-time error", kMembers};
} // namespace

const MemberBinding<ErrObject> ErrObject::kBindings[] = {
    {"Number", INVOKE_PROPERTYGET, &ErrObject::GetNumber},
    {"Number", INVOKE_PROPERTYPUT, &ErrObject::PutNumber},
    {"Description", INVOKE_PROPERTYGET, &ErrObject::GetDescription},
    {"Description", INVOKE_PROPERTYPUT, &ErrObject::PutDescription},
    {"Source", INVOKE_PROPERTYGET, &ErrObject::GetSource},
    {"Source", INVOKE_PROPERTYPUT, &ErrObject::PutSource},
    {"Clear", INVOKE_FUNC, &ErrObject::DoClear},
    {"Raise", INVOKE_FUNC, &ErrObject::DoRaise},
};

const InterfaceInfo& ErrObject::Interface() { return kInterface; }

// The engine's own object: it must not keep a server process alive.
ErrObject::ErrObject() : DispatchImpl(&kInterface, kBindings, false) {}

ComPtr<ErrObject> ErrObject::Create() { return ComPtr<ErrObject>(new ErrObject()); }

void ErrObject::Set(const ScriptException& e)
{
    m_number = e.number;
    m_description = e.description;
    m_source = e.source;
}

void ErrObject::Clear()
{
    m_number = 0;
    m_description.clear();
    m_source.clear();
}

HRESULT ErrObject::GetNumber(CallArgs& a)
{
    a.Result() = Variant(static_cast<std::int32_t>(m_number));
    return S_OK;
}

HRESULT ErrObject::PutNumber(CallArgs& a)
{
    m_number = a.I4(0);
    return S_OK;
}

HRESULT ErrObject::GetDescription(CallArgs& a)
{
    a.Result() = Variant(m_description);
    return S_OK;
}

HRESULT ErrObject::PutDescription(CallArgs& a)
{
    m_description = a.Str(0);
    return S_OK;
}

HRESULT ErrObject::GetSource(CallArgs& a)
{
    a.Result() = Variant(m_source);
    return S_OK;
}

HRESULT ErrObject::PutSource(CallArgs& a)
{
    m_source = a.Str(0);
    return S_OK;
}

HRESULT ErrObject::DoClear(CallArgs&)
{
    Clear();
    return S_OK;
}

HRESULT ErrObject::DoRaise(CallArgs& a)
{
    const int number = a.I4(0);
    m_raisedSource = a.IsMissing(1) ? QStringLiteral("Script runtime error") : a.Str(1);
    const QString description = a.IsMissing(2) ? MakeError(number).description : a.Str(2);
    // The engine turns the exception into the run-time error, and that into Err's fields.
    return a.Fail(ErrorHResult(number), description);
}

} // namespace vbs

// The Err object.
#include "platform/script/ErrObject.h"

namespace vbs {

using namespace com;

namespace {
// Keeps the last run-time error and publishes it to scripts through two tables, kMembers for the
// interface and kBindings for the handlers. The property handlers read and write the stored fields
// directly. DoRaise leaves those fields alone: it parks the source and the help data and returns a
// failure, and Set later copies the resulting error in and takes the parked help with it. Set
// therefore has to follow the Raise it belongs to, because it empties the parked help.
constexpr Guid IID_IScriptErr{0x4C554D33, 0x0052, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr ParamInfo kLongValue[] = {{"Value", VT_I4}};
constexpr ParamInfo kStrValue[] = {{"Value", VT_BSTR}};
// The order here fixes the indexes DoRaise reads, from 0 for Number to 4 for HelpContext. The last
// four are optional, so DoRaise tests each with IsMissing before reading it.
constexpr ParamInfo kRaiseParams[] = {
    {"Number", VT_I4},
    {"Source", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
    {"Description", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
    {"HelpFile", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
    {"HelpContext", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
};
// The get and put rows of a property share one id, and id 0 is the default member in automation,
// so a bare Err reads Number.
constexpr MemberInfo kMembers[] = {
    {"Number", 0, INVOKE_PROPERTYGET, VT_I4, {}, "The error number; 0 when none"},
    {"Number", 0, INVOKE_PROPERTYPUT, VT_EMPTY, kLongValue},
    {"Description", 1, INVOKE_PROPERTYGET, VT_BSTR, {}, "The error's text"},
    {"Description", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kStrValue},
    {"Source", 2, INVOKE_PROPERTYGET, VT_BSTR, {}, "What raised the error"},
    {"Source", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kStrValue},
    {"HelpFile", 5, INVOKE_PROPERTYGET, VT_BSTR, {}, "The help file Raise named"},
    {"HelpFile", 5, INVOKE_PROPERTYPUT, VT_EMPTY, kStrValue},
    {"HelpContext", 6, INVOKE_PROPERTYGET, VT_I4, {}, "The help topic Raise named"},
    {"HelpContext", 6, INVOKE_PROPERTYPUT, VT_EMPTY, kLongValue},
    {"Clear", 3, INVOKE_FUNC, VT_EMPTY, {}, "Forgets the error"},
    {"Raise", 4, INVOKE_FUNC, VT_EMPTY, kRaiseParams, "Raises a run-time error"},
};
constexpr InterfaceInfo kInterface{"IScriptErr", IID_IScriptErr, "The last run-time error", kMembers};
} // namespace

// Each row repeats the name and invoke kind of a row in kMembers. The name alone is not enough,
// since a property has both a getter and a putter.
const MemberBinding<ErrObject> ErrObject::kBindings[] = {
    {"Number", INVOKE_PROPERTYGET, &ErrObject::GetNumber},
    {"Number", INVOKE_PROPERTYPUT, &ErrObject::PutNumber},
    {"Description", INVOKE_PROPERTYGET, &ErrObject::GetDescription},
    {"Description", INVOKE_PROPERTYPUT, &ErrObject::PutDescription},
    {"Source", INVOKE_PROPERTYGET, &ErrObject::GetSource},
    {"Source", INVOKE_PROPERTYPUT, &ErrObject::PutSource},
    {"HelpFile", INVOKE_PROPERTYGET, &ErrObject::GetHelpFile},
    {"HelpFile", INVOKE_PROPERTYPUT, &ErrObject::PutHelpFile},
    {"HelpContext", INVOKE_PROPERTYGET, &ErrObject::GetHelpContext},
    {"HelpContext", INVOKE_PROPERTYPUT, &ErrObject::PutHelpContext},
    {"Clear", INVOKE_FUNC, &ErrObject::DoClear},
    {"Raise", INVOKE_FUNC, &ErrObject::DoRaise},
};

const InterfaceInfo& ErrObject::Interface() { return kInterface; }

// The engine's own object: it must not keep a server process alive.
ErrObject::ErrObject() : DispatchImpl(&kInterface, kBindings, false) {}

ComPtr<ErrObject> ErrObject::Create() { return ComPtr<ErrObject>(new ErrObject()); }

// Raise with HelpContext 7 parks 7; the Set for that error moves 7 into m_helpContext and leaves 0
// behind, so a later error not made by Raise gets 0 and an empty help file. m_raisedSource is not
// consumed: RaisedSource() returns it until the next Raise.
void ErrObject::Set(const ScriptException& e)
{
    m_number = e.number;
    m_description = e.description;
    m_source = e.source;
    // Help named by Raise belongs to the error it raised; any other error has none.
    m_helpFile = std::exchange(m_raisedHelpFile, QString());
    m_helpContext = std::exchange(m_raisedHelpContext, 0);
}

// Resets only what the script can read. The parked m_raised fields stay, as they belong to the
// handover from DoRaise to Set.
void ErrObject::Clear()
{
    m_number = 0;
    m_description.clear();
    m_source.clear();
    m_helpFile.clear();
    m_helpContext = 0;
}

HRESULT ErrObject::GetHelpFile(CallArgs& a)
{
    a.Result() = Variant(m_helpFile);
    return S_OK;
}

HRESULT ErrObject::PutHelpFile(CallArgs& a)
{
    m_helpFile = a.Str(0);
    return S_OK;
}

HRESULT ErrObject::GetHelpContext(CallArgs& a)
{
    a.Result() = Variant(static_cast<std::int32_t>(m_helpContext));
    return S_OK;
}

HRESULT ErrObject::PutHelpContext(CallArgs& a)
{
    m_helpContext = a.I4(0);
    return S_OK;
}

HRESULT ErrObject::GetNumber(CallArgs& a)
{
    a.Result() = Variant(static_cast<std::int32_t>(m_number));
    return S_OK;
}

HRESULT ErrObject::PutNumber(CallArgs& a)
{
    // Changes the number alone; description, source and help keep their values until Set, Clear or
    // their own putters change them.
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
    // Without a description the text is the standard one MakeError gives for this number.
    const QString description = a.IsMissing(2) ? MakeError(number).description : a.Str(2);
    // Written on each Raise, even when omitted, so help parked by an earlier Raise cannot attach
    // itself to this one.
    m_raisedHelpFile = a.IsMissing(3) ? QString() : a.Str(3);
    m_raisedHelpContext = a.IsMissing(4) ? 0 : a.I4(4);
    // The engine turns the exception into the run-time error, and that into Err's fields.
    return a.Fail(ErrorHResult(number), description);
}

} // namespace vbs

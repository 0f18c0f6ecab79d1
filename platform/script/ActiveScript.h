// The script-engine interface a host programs against: the engine (named items,
// type libraries, states), its parser, the site through which the engine calls
// back, and the error record the site receives. Engines are created by class id.
// An engine and its site live on the thread that created the engine (the UI thread).
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace script {

using com::HRESULT;

enum ScriptState : std::uint32_t {
    SCRIPTSTATE_UNINITIALIZED = 0,
    SCRIPTSTATE_STARTED = 1,
    SCRIPTSTATE_CONNECTED = 2,
    SCRIPTSTATE_DISCONNECTED = 3,
    SCRIPTSTATE_CLOSED = 4,
    SCRIPTSTATE_INITIALIZED = 5,
};

// Flags of AddNamedItem.
enum : std::uint32_t {
    SCRIPTITEM_ISVISIBLE = 0x0002,
    SCRIPTITEM_ISSOURCE = 0x0004,
    SCRIPTITEM_GLOBALMEMBERS = 0x0008,
    SCRIPTITEM_ISPERSISTENT = 0x0040,
    SCRIPTITEM_NOCODE = 0x0400,
};

// What GetItemInfo is asked for.
enum : std::uint32_t {
    SCRIPTINFO_IUNKNOWN = 0x0001,
    SCRIPTINFO_ITYPEINFO = 0x0002,
};

// Flags of ParseScriptText.
enum : std::uint32_t {
    SCRIPTTEXT_ISVISIBLE = 0x0002,
    SCRIPTTEXT_ISEXPRESSION = 0x0020,
    SCRIPTTEXT_ISPERSISTENT = 0x0040,
};

// Status of a text that does not parse, and of a run that ended in a script error.
constexpr HRESULT OLESCRIPT_E_SYNTAX = com::MakeHResult(0x80020101u);
constexpr HRESULT SCRIPT_E_REPORTED = com::MakeHResult(0x80020101u);
// The error of a script that its host stopped through the interrupt poll.
constexpr HRESULT SCRIPT_E_STOPPED = com::MakeHResult(0x800A0000u | 1099u);

// Class id of our VBScript engine, and the id of the library that describes
// its global functions and constants (read by the macro view for colouring).
inline constexpr com::Guid CLSID_VBScript{0x4C554D33, 0x0050, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr com::Guid LIBID_VBScriptGlobals{0x4C554D33, 0x0051, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// A second language the host knows by name; no engine of it exists in this build.
inline constexpr com::Guid CLSID_JScript{0x4C554D33, 0x0050, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr com::Guid LIBID_JScriptGlobals{0x4C554D33, 0x0051, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// One parse or run-time error, handed to the site's OnScriptError.
class ActiveScriptError
{
public:
    virtual HRESULT GetExceptionInfo(com::ExcepInfo* out) = 0;
    // Zero-based line and character within that line.
    virtual HRESULT GetSourcePosition(std::uint32_t* sourceContext, std::uint32_t* line, std::int32_t* character) = 0;
    virtual HRESULT GetSourceLineText(QString* out) = 0;

protected:
    ~ActiveScriptError() = default;
};

// The host's window services for the engine (owner of the engine's boxes).
class ActiveScriptSiteWindow
{
public:
    virtual HRESULT GetWindow(QWidget** out) = 0;
    virtual HRESULT EnableModeless(bool enable) = 0;

protected:
    ~ActiveScriptSiteWindow() = default;
};

// The host side: the engine asks it for named items and tells it of errors
// and state changes. Owned by the host; it outlives the engine's use of it.
class ActiveScriptSiteInterruptPoll;

class ActiveScriptSite
{
public:
    virtual HRESULT GetLCID(std::uint32_t* out) = 0;
    // mask: SCRIPTINFO_ bits. The object comes in the caller's ComPtr.
    virtual HRESULT GetItemInfo(const QString& name, std::uint32_t mask, com::ComPtr<com::Unknown>* object,
                                const com::InterfaceInfo** typeInfo) = 0;
    virtual HRESULT GetDocVersionString(QString* out) = 0;
    virtual HRESULT OnScriptTerminate(const com::Variant* result, const com::ExcepInfo* excep) = 0;
    virtual HRESULT OnStateChange(ScriptState state) = 0;
    virtual HRESULT OnScriptError(ActiveScriptError* error) = 0;
    virtual HRESULT OnEnterScript() = 0;
    virtual HRESULT OnLeaveScript() = 0;
    // The site's window interface, or null when the host has none.
    virtual ActiveScriptSiteWindow* SiteWindow() { return nullptr; }
    // The site's interrupt poll, or null when the host never stops a script.
    virtual ActiveScriptSiteInterruptPoll* InterruptPoll() { return nullptr; }

protected:
    ~ActiveScriptSite() = default;
};

// Asked by a running engine every few tens of milliseconds (kInterruptPollMs):
// the host may serve its own events meanwhile. S_OK goes on; S_FALSE ends the
// script with SCRIPT_E_STOPPED, which no On Error handles.
class ActiveScriptSiteInterruptPoll
{
public:
    virtual HRESULT QueryContinue() = 0;

protected:
    ~ActiveScriptSiteInterruptPoll() = default;
};

inline constexpr int kInterruptPollMs = 30;

class ActiveScriptParse;

class ActiveScript : public com::Unknown
{
public:
    virtual HRESULT SetScriptSite(ActiveScriptSite* site) = 0;
    virtual HRESULT GetScriptSite(ActiveScriptSite** out) = 0;
    // Connected runs the global code parsed so far, synchronously.
    virtual HRESULT SetScriptState(ScriptState state) = 0;
    virtual HRESULT GetScriptState(ScriptState* out) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT AddNamedItem(const QString& name, std::uint32_t flags) = 0;
    virtual HRESULT AddTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor,
                               std::uint32_t flags) = 0;
    // The engine's parser (E_NOINTERFACE when it has none).
    virtual HRESULT QueryParse(com::ComPtr<ActiveScriptParse>& out) = 0;
};

class ActiveScriptParse : public com::Unknown
{
public:
    virtual HRESULT InitNew() = 0;
    // Global code when itemName is empty. startingLine offsets the reported
    // lines. With SCRIPTTEXT_ISEXPRESSION the text is one expression and its
    // value is returned in result.
    virtual HRESULT ParseScriptText(const QString& code, const QString& itemName, com::Unknown* context,
                                    const QString& delimiter, std::uint32_t sourceContext,
                                    std::uint32_t startingLine, std::uint32_t flags, com::Variant* result,
                                    com::ExcepInfo* excep) = 0;
};

// Registers the type libraries of the engines this build has (their globals),
// so hosts can read them without creating an engine. Idempotent.
void RegisterEngineTypeLibs();

// In-process creation by class id: REGDB_E_CLASSNOTREG for an engine this
// build does not have.
HRESULT CreateScriptEngine(const com::Guid& clsid, com::ComPtr<ActiveScript>& out);

} // namespace script

// The script host's engine wrapper and its site.
#include "automation/macros/ScriptEngine.h"

#include "platform/com/TypeLib.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/base/Types.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"

#include <QMutex>

namespace automation {

using com::FAILED;
using com::HRESULT;
using com::SUCCEEDED;
using fw::CCmdTarget;

IMPLEMENT_DYNAMIC(CScriptEngine, CCmdTarget)

namespace {
// Guards the hook below, which all hosts in the program share.
QMutex g_hookMutex;
CScriptEngine::MessageMaskHook g_messageMaskHook;

void SetMessageMask(std::int16_t bits, bool set)
{
    // The hook is copied under the lock and called after it is released, so a hook that itself
    // calls SetMessageMaskHook does not deadlock on this non-recursive mutex. With no hook set,
    // the mask is left alone.
    CScriptEngine::MessageMaskHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_messageMaskHook;
    }
    if (hook)
        hook(bits, set);
}
} // namespace

void CScriptEngine::SetMessageMaskHook(MessageMaskHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_messageMaskHook = std::move(hook);
}

CScriptEngine::CScriptEngine() = default;

// The result of Create is dropped here; after a failure the interfaces are null and later calls
// return E_UNEXPECTED. Site calls made during this constructor reach the base virtuals, so a
// derived host that wants its own overrides called must run Create from its own constructor body.
CScriptEngine::CScriptEngine(const com::Guid& engineClsid) { Create(engineClsid); }

// Releasing in the body, before any member is destroyed, keeps the nested site objects alive for a
// call the engine may still make. By now the derived part is gone, so the base virtuals would
// answer it.
CScriptEngine::~CScriptEngine() { ReleaseInterfaces(); }

// Works in a fixed order: engine, site, parser, InitNew. Each failure shows its own message box
// and returns FALSE, and the later steps drop what was already obtained, so a half-built engine is
// never kept.
fw::BOOL CScriptEngine::Create(const com::Guid& engineClsid)
{
    if (FAILED(script::CreateScriptEngine(engineClsid, m_activeScript)) || !m_activeScript) {
        fw::AfxMessageBox(QStringLiteral("Failed to create script engine."), fw::MB_OK);
        return FALSE;
    }
    // The engine gets the address of a member, so this host must outlive the engine's use of its
    // site.
    if (FAILED(m_activeScript->SetScriptSite(&m_xActiveScriptSite))) {
        fw::AfxMessageBox(QStringLiteral("Failed to set script engine's site."), fw::MB_OK);
        ReleaseInterfaces();
        return FALSE;
    }
    if (FAILED(m_activeScript->QueryParse(m_activeScriptParse)) || !m_activeScriptParse) {
        fw::AfxMessageBox(QStringLiteral("Failed to obtain script engine's IActiveScriptParse interface."), fw::MB_OK);
        ReleaseInterfaces();
        return FALSE;
    }
    if (FAILED(m_activeScriptParse->InitNew())) {
        fw::AfxMessageBox(QStringLiteral("Failed to initialize script engine."), fw::MB_OK);
        ReleaseInterfaces();
        return FALSE;
    }
    return TRUE;
}

HRESULT CScriptEngine::AddNamedItem(const QString& name, std::uint32_t flags)
{
    return m_activeScript ? m_activeScript->AddNamedItem(name, flags) : com::E_UNEXPECTED;
}

HRESULT CScriptEngine::AddTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor,
                                  std::uint32_t flags)
{
    return m_activeScript ? m_activeScript->AddTypeLib(libid, major, minor, flags) : com::E_UNEXPECTED;
}

HRESULT CScriptEngine::ParseScriptText(const QString& code, const QString& itemName, com::Unknown* context,
                                       const QString& delimiter, std::uint32_t sourceContext,
                                       std::uint32_t startingLine, std::uint32_t flags, com::Variant* result,
                                       com::ExcepInfo* excep)
{
    // Tests the parser rather than the engine, since the text goes through that interface.
    if (!m_activeScriptParse)
        return com::E_UNEXPECTED;
    return m_activeScriptParse->ParseScriptText(code, itemName, context, delimiter, sourceContext, startingLine,
                                                flags, result, excep);
}

HRESULT CScriptEngine::Run()
{
    if (!m_activeScript)
        return com::E_UNEXPECTED;
    // Clears a code left by an earlier run or by parsing, so read a parse error before calling
    // Run. The recorded position is not cleared and means something only while the code is not 0.
    m_errorCode = 0;
    const HRESULT hr = m_activeScript->SetScriptState(script::SCRIPTSTATE_CONNECTED);
    // Connecting can succeed although the script failed: OnScriptError has then stored the
    // script's code during the call above, and that code is returned instead of the success value.
    return SUCCEEDED(hr) ? m_errorCode : hr;
}

// Closes the engine but keeps both pointers; only ReleaseInterfaces makes later calls return
// E_UNEXPECTED.
HRESULT CScriptEngine::Close() { return m_activeScript ? m_activeScript->Close() : com::E_UNEXPECTED; }

HRESULT CScriptEngine::GetErrorInfo(std::uint32_t* sourceContext, std::uint32_t* line, std::int32_t* character) const
{
    if (sourceContext)
        *sourceContext = m_errorSourceContext;
    if (line)
        *line = m_errorLine;
    if (character)
        *character = m_errorCharacter;
    // This is the script's recorded error, not the outcome of this call; 0 means none is recorded.
    return m_errorCode;
}

// May be called repeatedly. The recorded error survives, so GetErrorInfo still works afterwards.
void CScriptEngine::ReleaseInterfaces()
{
    m_activeScriptParse = nullptr;
    m_activeScript = nullptr;
}

// Names are appended to what the strings already hold, so pass empty ones for a fresh list.
// Constants A and B add "A B ". Every FALSE return comes before the first append and leaves the
// strings unchanged.
fw::BOOL CScriptEngine::GetEngineGlobalNames(const com::Guid& languageLibId, QString* constantNames,
                                         QString* functionNames)
{
    if (!constantNames && !functionNames)
        return FALSE;
    if (languageLibId != script::LIBID_VBScriptGlobals && languageLibId != script::LIBID_JScriptGlobals)
        return FALSE;
    script::RegisterEngineTypeLibs();
    const com::TypeLib* lib = nullptr;
    if (FAILED(com::TypeLib::Load(languageLibId, 1, 0, &lib)) || !lib)
        return FALSE;
    const com::InterfaceInfo* global = lib->FindInterface(QStringLiteral("GlobalObj"));
    if (!global || global->dual)
        return FALSE; // must be a pure dispatch interface
    // Read-only properties are the language's constants, methods its functions.
    for (const com::MemberInfo& m : global->members) {
        // Members of any other kind, such as property setters, go into neither list.
        if (constantNames && m.kind == com::INVOKE_PROPERTYGET)
            *constantNames += QLatin1String(m.name) + QLatin1Char(' ');
        if (functionNames && m.kind == com::INVOKE_FUNC)
            *functionNames += QLatin1String(m.name) + QLatin1Char(' ');
    }
    return TRUE;
}

HRESULT CScriptEngine::OnGetLCID(std::uint32_t*) { return com::E_NOTIMPL; }

// The base knows no objects and leaves the out values untouched; a host that adds named items must
// override this to supply them.
HRESULT CScriptEngine::OnGetItemInfo(const QString&, std::uint32_t, com::ComPtr<com::Unknown>*, const com::InterfaceInfo**)
{
    return com::E_NOTIMPL;
}

QString CScriptEngine::OnGetDocVersionString() { return {}; }

void CScriptEngine::OnScriptTerminate(const com::Variant*, const com::ExcepInfo*) {}

void CScriptEngine::OnStateChange(script::ScriptState) {}

// Shows the error first and records it afterwards, for Run and GetErrorInfo to return.
void CScriptEngine::OnScriptError(script::ActiveScriptError* error)
{
    std::uint32_t context = 0;
    std::uint32_t line = 0;
    std::int32_t character = 0;
    error->GetSourcePosition(&context, &line, &character);
    QString lineText;
    if (FAILED(error->GetSourceLineText(&lineText)))
        lineText.clear();
    com::ExcepInfo excep;
    error->GetExceptionInfo(&excep);

    const bool below = m_insertedLine >= 0 && line > static_cast<std::uint32_t>(m_insertedLine);
    QString message = QStringLiteral("Script error detected at line %1.").arg(below ? line : line + 1);
    if (!lineText.isEmpty())
        message += QStringLiteral("\nSource line: ") + lineText;
    if (!excep.description.isEmpty())
        message += QStringLiteral("\nDescription: ") + excep.description;
    // Not through the reporter: the script's own errors show while its messages are suppressed.
    const fw::ScopedRequestedBox own;
    fw::AfxMessageBox(message, fw::MB_ICONEXCLAMATION | fw::MB_OK);

    m_errorCode = excep.scode;
    m_errorSourceContext = context;
    // Stored as the engine counts it, from 0 and including any inserted line, so it can differ
    // from the number in the message.
    m_errorLine = line;
    m_errorCharacter = character;
}

// Must be paired with OnLeaveScript, which undoes both steps; an override has to call the base
// version.
void CScriptEngine::OnEnterScript()
{
    SetMessageMask(7, true);
    fw::MessageBoxService::EnterScript();
}

void CScriptEngine::OnLeaveScript()
{
    SetMessageMask(7, false);
    fw::MessageBoxService::LeaveScript();
}

HRESULT CScriptEngine::OnQueryContinue() { return com::S_OK; }

HRESULT CScriptEngine::OnGetWindow(QWidget** window)
{
    if (!window)
        return com::E_POINTER;
    // Without a main window the engine gets a null window and still S_OK.
    fw::CWnd* main = fw::AfxGetMainWnd();
    *window = main ? main->GetSafeHwnd() : nullptr;
    return com::S_OK;
}

HRESULT CScriptEngine::OnEnableModeless(bool) { return com::S_OK; }

// ---- the nested site interfaces ----

HRESULT CScriptEngine::XActiveScriptSite::GetLCID(std::uint32_t* out) { return m_owner.OnGetLCID(out); }

HRESULT CScriptEngine::XActiveScriptSite::GetItemInfo(const QString& name, std::uint32_t mask, com::ComPtr<com::Unknown>* object,
                                                      const com::InterfaceInfo** typeInfo)
{
    return m_owner.OnGetItemInfo(name, mask, object, typeInfo);
}

HRESULT CScriptEngine::XActiveScriptSite::GetDocVersionString(QString* out)
{
    // The virtual is asked even when out is null, and an empty version still counts as success.
    const QString version = m_owner.OnGetDocVersionString();
    if (out)
        *out = version;
    return com::S_OK;
}

HRESULT CScriptEngine::XActiveScriptSite::OnScriptTerminate(const com::Variant* result, const com::ExcepInfo* excep)
{
    m_owner.OnScriptTerminate(result, excep);
    return com::S_OK;
}

HRESULT CScriptEngine::XActiveScriptSite::OnStateChange(script::ScriptState state)
{
    m_owner.OnStateChange(state);
    return com::S_OK;
}

// The virtual returns nothing, so the engine gets S_OK even when an override chooses to show and
// record nothing.
HRESULT CScriptEngine::XActiveScriptSite::OnScriptError(script::ActiveScriptError* error)
{
    m_owner.OnScriptError(error);
    return com::S_OK;
}

HRESULT CScriptEngine::XActiveScriptSite::OnEnterScript()
{
    m_owner.OnEnterScript();
    return com::S_OK;
}

HRESULT CScriptEngine::XActiveScriptSite::OnLeaveScript()
{
    m_owner.OnLeaveScript();
    return com::S_OK;
}

// Points into the host itself: the caller does not own it, and it is valid only while the host
// lives.
script::ActiveScriptSiteWindow* CScriptEngine::XActiveScriptSite::SiteWindow()
{
    return &m_owner.m_xActiveScriptSiteWindow;
}

// Through this object the engine's polling reaches OnQueryContinue, where a derived host can stop
// the script.
script::ActiveScriptSiteInterruptPoll* CScriptEngine::XActiveScriptSite::InterruptPoll()
{
    return &m_owner.m_xActiveScriptSiteInterruptPoll;
}

HRESULT CScriptEngine::XActiveScriptSiteWindow::GetWindow(QWidget** out) { return m_owner.OnGetWindow(out); }

HRESULT CScriptEngine::XActiveScriptSiteWindow::EnableModeless(bool enable)
{
    return m_owner.OnEnableModeless(enable);
}

} // namespace automation

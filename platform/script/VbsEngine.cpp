// The engine object, its parse interface and its error records.
#include "platform/script/VbsEngine.h"

#include "platform/com/TypeLib.h"
#include "platform/script/VbsBinder.h"
#include "platform/script/VbsBuiltins.h"

#include <QRegularExpression>

namespace vbs {

using namespace script;
using com::ComPtr;
using com::ExcepInfo;
using com::Variant;

namespace {

// One error as the site reads it.
class ErrorRecord : public ActiveScriptError
{
public:
    // The line handed in already has the host's starting line added by Report, while the column
    // comes straight from the exception. The error's texts are copied, so the record does not
    // depend on the exception after this.
    ErrorRecord(const ScriptException& e, std::uint32_t context, std::uint32_t line, const QString& text)
        : m_context(context), m_line(line), m_char(e.col), m_text(text)
    {
        m_excep.scode = e.scode;
        m_excep.description = e.description;
        m_excep.source = e.source;
    }

    HRESULT GetExceptionInfo(ExcepInfo* out) override
    {
        if (!out)
            return com::E_POINTER;
        *out = m_excep;
        return com::S_OK;
    }

    HRESULT GetSourcePosition(std::uint32_t* context, std::uint32_t* line, std::int32_t* character) override
    {
        // The three outputs are independent; a caller passes null for the ones it does not want.
        if (context)
            *context = m_context;
        if (line)
            *line = m_line;
        if (character)
            *character = m_char;
        return com::S_OK;
    }

    HRESULT GetSourceLineText(QString* out) override
    {
        if (!out)
            return com::E_POINTER;
        *out = m_text;
        return com::S_OK;
    }

private:
    ExcepInfo m_excep;
    std::uint32_t m_context;
    std::uint32_t m_line;
    std::int32_t m_char;
    QString m_text;
};

// The parse interface of an engine; holds the engine alive while it is held.
class ParseTearOff : public ActiveScriptParse
{
public:
    explicit ParseTearOff(VbsEngine* engine) : m_engine(engine) {}

    HRESULT InitNew() override { return m_engine->InitNew(); }

    // Forwards to the engine with the source context, line offset and flags; the item name, the
    // unknown object and the second string are dropped, so they cannot influence how the code is
    // bound.
    HRESULT ParseScriptText(const QString& code, const QString& itemName, com::Unknown*, const QString&,
                            std::uint32_t sourceContext, std::uint32_t startingLine, std::uint32_t flags,
                            Variant* result, ExcepInfo* excep) override
    {
        // Code runs in the global namespace; items carry no code of their own here.
        (void)itemName;
        return m_engine->ParseScriptText(code, sourceContext, startingLine, flags, result, excep);
    }

private:
    ComPtr<VbsEngine> m_engine;
};

} // namespace

// The engine passes itself as the interpreter's host, so named items, the owner window and the
// continue question come back to the private overrides below.
VbsEngine::VbsEngine() : m_interpreter(*this)
{
    GlobalsTypeLib(); // registers the globals library for hosts that read it
}

VbsEngine::~VbsEngine() = default;

ComPtr<VbsEngine> VbsEngine::Create() { return ComPtr<VbsEngine>(new VbsEngine()); }

// The state is stored before the site is told, so a site that asks GetScriptState from inside
// OnStateChange reads the new value.
void VbsEngine::ChangeState(ScriptState state)
{
    m_state = state;
    if (m_site)
        m_site->OnStateChange(state);
}

// Accepts one site at a time; a second is refused until Close has dropped the first. The pointer
// is kept without taking a reference, so the host must keep the site alive until Close.
HRESULT VbsEngine::SetScriptSite(ActiveScriptSite* site)
{
    if (!site)
        return com::E_POINTER;
    if (m_site)
        return com::E_UNEXPECTED;
    m_site = site;
    ChangeState(SCRIPTSTATE_INITIALIZED);
    return com::S_OK;
}

// Without a site this succeeds with S_FALSE and a null pointer. No reference is added for the
// caller.
HRESULT VbsEngine::GetScriptSite(ActiveScriptSite** out)
{
    if (!out)
        return com::E_POINTER;
    *out = m_site;
    return m_site ? com::S_OK : com::S_FALSE;
}

HRESULT VbsEngine::GetScriptState(ScriptState* out)
{
    if (!out)
        return com::E_POINTER;
    *out = m_state;
    return com::S_OK;
}

// Starting needs a site and runs the queued code before it returns. The result is S_OK even if
// that code fails, because run-time errors go to the site through Report. Disconnecting or going
// back to initialized changes the state alone and leaves the queue as it is.
HRESULT VbsEngine::SetScriptState(ScriptState state)
{
    if (m_state == SCRIPTSTATE_CLOSED)
        return com::E_UNEXPECTED;
    switch (state) {
    case SCRIPTSTATE_STARTED:
    case SCRIPTSTATE_CONNECTED:
        if (!m_site)
            return com::E_UNEXPECTED;
        ChangeState(state);
        RunPending();
        return com::S_OK;
    case SCRIPTSTATE_DISCONNECTED:
    case SCRIPTSTATE_INITIALIZED:
        ChangeState(state);
        return com::S_OK;
    case SCRIPTSTATE_CLOSED: return Close();
    default: return com::E_INVALIDARG;
    }
}

// Refused while m_running is set, since the interpreter's trees and frames are in use then. Reset
// runs the scripts' Class_Terminate code, which may still ask for named items, so the site pointer
// is cleared last. Closing a second time succeeds without another state notification.
HRESULT VbsEngine::Close()
{
    if (m_running)
        return com::E_UNEXPECTED;
    m_pending.clear();
    m_done.clear();
    m_interpreter.Reset();
    if (m_state != SCRIPTSTATE_CLOSED)
        ChangeState(SCRIPTSTATE_CLOSED);
    m_site = nullptr;
    return com::S_OK;
}

// Records just the name; the object is requested from the site when script code first uses it,
// through NamedItemObject. The flags have no effect.
HRESULT VbsEngine::AddNamedItem(const QString& name, std::uint32_t)
{
    if (m_state == SCRIPTSTATE_CLOSED || !m_site)
        return com::E_UNEXPECTED;
    if (name.isEmpty())
        return com::E_INVALIDARG;
    m_interpreter.AddNamedItem(name);
    return com::S_OK;
}

HRESULT VbsEngine::AddTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor, std::uint32_t)
{
    if (m_state == SCRIPTSTATE_CLOSED)
        return com::E_UNEXPECTED;
    const com::TypeLib* lib = nullptr;
    const HRESULT hr = com::TypeLib::Load(libid, major, minor, &lib);
    if (com::FAILED(hr))
        return hr;
    // Enumeration members become global constants; a name already known keeps its meaning.
    lib->ForEachConstant([this](const com::EnumMember& m, const com::EnumInfo&) {
        const QString key = QString::fromLatin1(m.name).toLower();
        // Lookup works on lower-case keys and answers Unbound for an unknown name. Of two
        // libraries with a constant of the same name, the first one added therefore keeps it.
        if (m_interpreter.Lookup(key).kind == NameKind::Unbound) {
            const int index = m_interpreter.AddConstant(Variant(static_cast<std::int32_t>(m.value)));
            m_interpreter.Define(key, NameRef{NameKind::Constant, index});
        }
    });
    return com::S_OK;
}

HRESULT VbsEngine::QueryParse(ComPtr<ActiveScriptParse>& out)
{
    out = ComPtr<ActiveScriptParse>(new ParseTearOff(this));
    return com::S_OK;
}

HRESULT VbsEngine::InitNew()
{
    if (m_state == SCRIPTSTATE_CLOSED)
        return com::E_UNEXPECTED;
    // The state is set directly, not through ChangeState: an engine that is still uninitialized
    // has no site to notify.
    if (m_state == SCRIPTSTATE_UNINITIALIZED)
        m_state = SCRIPTSTATE_INITIALIZED;
    return com::S_OK;
}

// Has two modes. An expression is bound and evaluated at once, whatever the open state, and its
// value goes to result. Other code is parsed and bound now but queued, and runs here only if the
// engine is already started or connected.
HRESULT VbsEngine::ParseScriptText(const QString& code, std::uint32_t context, std::uint32_t startingLine,
                                   std::uint32_t flags, Variant* result, ExcepInfo* excep)
{
    if (m_state == SCRIPTSTATE_CLOSED)
        return com::E_UNEXPECTED;
    // The pair \r\n comes first in the pattern so that it counts as one break. Matched as two,
    // each such line end would add an empty entry and Report would pick the wrong source line.
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = code.split(kLineBreak);
    ScriptException error;

    if (flags & SCRIPTTEXT_ISEXPRESSION) {
        VbsParser parser(code);
        ExprPtr expr;
        VbsBinder binder(m_interpreter);
        // The binder runs only on an expression that parsed, and both steps fill the same error,
        // so one report covers either failure.
        if (!parser.ParseExpression(expr, error) || !binder.BindExpression(*expr, error)) {
            Report(error, lines, context, startingLine, excep);
            return OLESCRIPT_E_SYNTAX;
        }
        try {
            if (m_site)
                m_site->OnEnterScript();
            // While this is set Close is refused and RunPending returns at once. The flag is
            // cleared before OnLeaveScript on the normal path and in both handlers.
            m_running = true;
            Variant v = m_interpreter.EvaluateGlobal(*expr);
            m_running = false;
            if (m_site)
                m_site->OnLeaveScript();
            if (result)
                *result = std::move(v);
            return com::S_OK;
        } catch (ScriptException& e) {
            m_running = false;
            if (m_site)
                m_site->OnLeaveScript();
            if (e.line < 0) {
                e.line = 0;
                e.col = 0;
            }
            Report(e, lines, context, startingLine, excep);
            return SCRIPT_E_REPORTED;
        } catch (const std::bad_alloc&) {
            m_running = false;
            if (m_site)
                m_site->OnLeaveScript();
            ScriptException e = MakeError(kErrOutOfMemory);
            e.line = 0;
            Report(e, lines, context, startingLine, excep);
            return SCRIPT_E_REPORTED;
        }
    }

    Pending p;
    VbsParser parser(code);
    if (!parser.Parse(p.script, error)) {
        Report(error, lines, context, startingLine, excep);
        return OLESCRIPT_E_SYNTAX;
    }
    VbsBinder binder(m_interpreter);
    if (!binder.Bind(p.script, error)) {
        Report(error, lines, context, startingLine, excep);
        return OLESCRIPT_E_SYNTAX;
    }
    // The source lines and the host's numbering travel with the code, because a run-time error may
    // be reported long after this call has returned.
    p.lines = lines;
    p.context = context;
    p.startingLine = startingLine;
    m_pending.push_back(std::move(p));
    if (m_state == SCRIPTSTATE_STARTED || m_state == SCRIPTSTATE_CONNECTED)
        RunPending();
    return com::S_OK;
}

void VbsEngine::RunPending()
{
    // Code queued while a block is running is left alone here; the loop of the outer call picks it
    // up when the current block ends.
    if (m_running)
        return;
    while (!m_pending.empty()) {
        Pending p = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        // The block moves to m_done before it runs, so its tree is kept afterwards. The reference
        // below relies on nothing being added to m_done during the run, which the m_running test
        // above is there to ensure.
        m_done.push_back(std::move(p));
        const Pending& block = m_done.back();
        if (m_site)
            m_site->OnEnterScript();
        m_running = true;
        bool failed = false;
        try {
            m_interpreter.RunGlobal(block.script.code);
        } catch (const ScriptException& e) {
            m_running = false;
            if (m_site)
                m_site->OnLeaveScript();
            Report(e, block.lines, block.context, block.startingLine, nullptr);
            failed = true;
        }
        if (failed) {
            // The rest of the queued code does not run after an unhandled error.
            for (Pending& rest : m_pending)
                m_done.push_back(std::move(rest));
            m_pending.clear();
            return;
        }
        m_running = false;
        if (m_site)
            m_site->OnLeaveScript();
    }
}

void VbsEngine::Report(const ScriptException& e, const QStringList& lines, std::uint32_t context,
                       std::uint32_t startingLine, ExcepInfo* excep)
{
    const int line = std::max(e.line, 0);
    const QString text = line < lines.size() ? lines[line] : QString();
    // The caller's record is filled even when there is no site to report to.
    if (excep) {
        excep->scode = e.scode;
        excep->description = e.description;
        excep->source = e.source;
    }
    if (!m_site)
        return;
    // The record lives on the stack for the length of this call, so the site must read what it
    // needs inside OnScriptError.
    ErrorRecord record(e, context, static_cast<std::uint32_t>(line) + startingLine, text);
    m_site->OnScriptError(&record);
}

// Gives an empty pointer when there is no site, when the site fails, or when the object has no
// Dispatch interface. The interpreter stores whatever comes back and does not ask again until it
// is reset.
ComPtr<com::Dispatch> VbsEngine::NamedItemObject(const QString& name)
{
    if (!m_site)
        return {};
    ComPtr<com::Unknown> unk;
    const HRESULT hr = m_site->GetItemInfo(name, SCRIPTINFO_IUNKNOWN, &unk, nullptr);
    if (com::FAILED(hr) || !unk)
        return {};
    return ComPtr<com::Dispatch>(dynamic_cast<com::Dispatch*>(unk.Get()));
}

QWidget* VbsEngine::OwnerWindow()
{
    QWidget* w = nullptr;
    if (m_site)
        if (ActiveScriptSiteWindow* sw = m_site->SiteWindow())
            sw->GetWindow(&w);
    return w;
}

// A site without the poll interface lets the script go on. With one, S_OK alone means continue;
// another success code such as S_FALSE stops the script as well.
bool VbsEngine::QueryContinue()
{
    ActiveScriptSiteInterruptPoll* poll = m_site ? m_site->InterruptPoll() : nullptr;
    return !poll || poll->QueryContinue() == com::S_OK;
}

} // namespace vbs

// Our VBScript engine behind the script-engine interface: keeps named items,
// type-library constants and parsed global code, runs the code when the state
// becomes connected, and reports parse and run-time errors to the site with
// zero-based line and character. Created by CreateScriptEngine; one thread.
#pragma once

#include "platform/script/ActiveScript.h"
#include "platform/script/VbsInterpreter.h"
#include "platform/script/VbsParser.h"

#include <QStringList>
#include <vector>

namespace vbs {

class VbsEngine : public script::ActiveScript, private VbsHost
{
public:
    static com::ComPtr<VbsEngine> Create();

    script::HRESULT SetScriptSite(script::ActiveScriptSite* site) override;
    script::HRESULT GetScriptSite(script::ActiveScriptSite** out) override;
    script::HRESULT SetScriptState(script::ScriptState state) override;
    script::HRESULT GetScriptState(script::ScriptState* out) override;
    script::HRESULT Close() override;
    script::HRESULT AddNamedItem(const QString& name, std::uint32_t flags) override;
    script::HRESULT AddTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor,
                               std::uint32_t flags) override;
    script::HRESULT QueryParse(com::ComPtr<script::ActiveScriptParse>& out) override;

    // The parser's two entries (reached through the parse interface).
    script::HRESULT InitNew();
    script::HRESULT ParseScriptText(const QString& code, std::uint32_t sourceContext, std::uint32_t startingLine,
                                    std::uint32_t flags, com::Variant* result, com::ExcepInfo* excep);

private:
    VbsEngine();
    ~VbsEngine() override;

    struct Pending
    {
        ParsedScript script;
        QStringList lines;
        std::uint32_t context = 0;
        std::uint32_t startingLine = 0;
    };

    // VbsHost
    com::ComPtr<com::Dispatch> NamedItemObject(const QString& name) override;
    QWidget* OwnerWindow() override;
    bool QueryContinue() override;

    void RunPending();
    void Report(const ScriptException& e, const QStringList& lines, std::uint32_t context,
                std::uint32_t startingLine, com::ExcepInfo* excep);
    void ChangeState(script::ScriptState state);

    script::ActiveScriptSite* m_site = nullptr;
    script::ScriptState m_state = script::SCRIPTSTATE_UNINITIALIZED;
    VbsInterpreter m_interpreter;
    std::vector<Pending> m_pending;
    // Code that has run stays alive: its procedures may still be called.
    std::vector<Pending> m_done;
    bool m_running = false;
};

} // namespace vbs

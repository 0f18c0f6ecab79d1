// The program's script host: a CScriptEngine that answers the engine for the
// one named item "Application" with the application object's member-less
// dispatch and refuses every other name. Lives for one macro run, UI thread.
#pragma once

#include "automation/macros/ScriptEngine.h"

#include <functional>
#include <memory>

namespace automation {

class CMacroDoc;

class CPellamScriptEngine : public CScriptEngine
{
    DECLARE_DYNAMIC(CPellamScriptEngine)
public:
    explicit CPellamScriptEngine(CMacroDoc* doc);
    CPellamScriptEngine(CMacroDoc* doc, const com::Guid& engineClsid);
    ~CPellamScriptEngine() override;

    CMacroDoc* MacroDoc() const { return m_macroDoc; }

    // The application object's dispatch (set by the application at start-up).
    // Until one is set, a member-less stand-in answers, so a script that names
    // Application still gets an object whose members all fail.
    using ApplicationProvider = std::function<com::ComPtr<com::Dispatch>()>;
    static void SetApplicationProvider(ApplicationProvider provider);

    // The macro now running, if any, ends at its next statement with a script
    // error (Escape in the program's windows asks so too), or, for the program's
    // own close, without one; false when none runs.
    static bool RequestStop(bool forClose = false);

protected:
    com::HRESULT OnGetItemInfo(const QString& name, std::uint32_t returnMask, com::ComPtr<com::Unknown>* unknown,
                               const com::InterfaceInfo** typeInfo) override;
    // Serves the program's events between statements, so a macro that polls a run
    // sees it progress, and stops the script when the user or a quit asks.
    com::HRESULT OnQueryContinue() override;
    void OnEnterScript() override;
    void OnScriptError(script::ActiveScriptError* error) override;
    void OnLeaveScript() override;

private:
    CMacroDoc* m_macroDoc = nullptr;
    bool m_stopRequested = false;
    bool m_stopForClose = false;
    int m_entered = 0;
    class StopKeyWatch;
    std::unique_ptr<StopKeyWatch> m_stopKeys;
};

} // namespace automation

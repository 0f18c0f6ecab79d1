// The program's script host: a CScriptEngine that answers the engine for the
// one named item "Application" with the application object's member-less
// dispatch and refuses every other name. Lives for one macro run, UI thread.
#pragma once

#include "automation/macros/ScriptEngine.h"

#include <functional>

namespace automation {

class CMacroDoc;

class CPellamScriptEngine : public CScriptEngine
{
    DECLARE_DYNAMIC(CPellamScriptEngine)
public:
    explicit CPellamScriptEngine(CMacroDoc* doc);
    CPellamScriptEngine(CMacroDoc* doc, const com::Guid& engineClsid);

    CMacroDoc* MacroDoc() const { return m_macroDoc; }

    // The application object's dispatch (set by the application at start-up).
    // Until one is set, a member-less stand-in answers, so a script that names
    // Application still gets an object whose members all fail.
    using ApplicationProvider = std::function<com::ComPtr<com::Dispatch>()>;
    static void SetApplicationProvider(ApplicationProvider provider);

protected:
    com::HRESULT OnGetItemInfo(const QString& name, std::uint32_t returnMask, com::ComPtr<com::Unknown>* unknown,
                               const com::InterfaceInfo** typeInfo) override;

private:
    CMacroDoc* m_macroDoc = nullptr;
};

} // namespace automation

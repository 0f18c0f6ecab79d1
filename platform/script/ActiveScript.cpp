// Creation of script engines by class id.
#include "platform/script/ActiveScript.h"

#include "platform/script/VbsBuiltins.h"
#include "platform/script/VbsEngine.h"

namespace script {

// Turns a class id into a new script engine, and sets up the VBScript globals library without
// creating one.
void RegisterEngineTypeLibs() { vbs::GlobalsTypeLib(); }

HRESULT CreateScriptEngine(const com::Guid& clsid, com::ComPtr<ActiveScript>& out)
{
    // Cleared first, so an unknown id leaves null and not an earlier engine.
    out = nullptr;
    if (clsid == CLSID_VBScript) {
        out = com::ComPtr<ActiveScript>(vbs::VbsEngine::Create().Get());
        return com::S_OK;
    }
    return com::REGDB_E_CLASSNOTREG;
}

} // namespace script

// Feeds arbitrary text as a macro to the program's script host, as "Run Macro"
// runs it: the VBScript lexer, parser, binder and interpreter with the type
// library's constants and the Application item. A script that loops or recurses
// without end stops at the interpreter's step bound (set here only), so only a
// crash, a leak or undefined behaviour is a finding.
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/com/TypeLib.h"
#include "platform/script/ActiveScript.h"
#include "platform/script/VbsInterpreter.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        vbs::VbsInterpreter::SetStepLimit(20000);
        // Registered at start-up by the server module.
        com::TypeLib::Register(&automation::PellamTypeLib());
        return true;
    }();
    (void)ready;
    lumetra::fuzz::Init();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    automation::CPellamScriptEngine host(nullptr, script::CLSID_VBScript);
    host.AddNamedItem(QStringLiteral("Application"), script::SCRIPTITEM_ISVISIBLE);
    com::HRESULT hr = host.AddTypeLib(automation::LIBID_PELLAM32Lib, automation::kTypeLibMajor,
                                      automation::kTypeLibMinor, 0);
    if (com::SUCCEEDED(hr)) hr = host.ParseScriptText(text);
    if (com::SUCCEEDED(hr)) hr = host.Run();
    std::uint32_t context = 0, line = 0;
    std::int32_t character = 0;
    host.GetErrorInfo(&context, &line, &character);
    host.Close();
    return 0;
}

// Feeds arbitrary text as a controller register script, run as "Register
// Script" runs it on the simulated controller with its log beside it. SLEEP
// returns at once and the serial channel's 2.3 s time-out passes in a few
// polls here (the tick count runs fast), so only a crash, a hang of the reader or
// undefined behaviour is a finding.
#include "hardware/ControllerTable.h"
#include "hardware/diag/RegisterScript.h"
#include "platform/win32/Kernel.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static ControllerFunctionTable* c = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        hwdiag::SetRegisterScriptSleep([](uint32_t) {});
        win32::SetTickSource([] {
            static win32::DWORD ticks = 0;
            return ticks += 500;
        });
        if (!LoadControllerManager()) __builtin_trap();
        SetCurrentController(1);
        return CreateController(10);
    }();
    if (!c) __builtin_trap();
    const QString in = lumetra::fuzz::WriteInput(QStringLiteral("script.txt"), data, size);
    const QString out = lumetra::fuzz::Init() + QStringLiteral("/tmp/script.log");
    hwdiag::RunRegisterScript(in, out, c);
    return 0;
}

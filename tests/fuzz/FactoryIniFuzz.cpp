// Feeds arbitrary bytes as the factory-defaults file ("VIZOZER.INI"): each
// controller section is read as the factory-defaults dialog reads it, then
// loaded into a configured simulated controller as start-up loads it.
#include "experiment/FactoryIni.h"
#include "hardware/ControllerTable.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        return LoadControllerManager() != 0;
    }();
    if (!ready) __builtin_trap();
    const QString path = lumetra::fuzz::WriteInput(QStringLiteral("VIZOZER.INI"), data, size);
    for (int32_t number : {1, 2}) {
        FactoryDefaultsRecord record;
        ReadFactoryIniRecord(number, path, record);
    }
    SetCurrentController(1);
    LoadFactoryIniFile(1, path);
    for (int32_t n = 1; n <= 10; ++n)
        if (ControllerFunctionTable* c = hw::ControllerAt(n)) DestroyController(c);
    return 0;
}

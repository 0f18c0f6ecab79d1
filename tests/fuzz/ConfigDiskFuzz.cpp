// Feeds arbitrary bytes as the "VIZOZER.INI" of a configuration disk: the
// hardware set-up checks every controller section it counts before copying the
// file over the user's and loading each controller from it.
#include "hardware/ControllerTable.h"
#include "hardware/setup/PsHwSetup.h"
#include "tests/fuzz/FuzzEnv.h"

#include <QDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const QString disk = [] {
        const QString root = lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        if (!LoadControllerManager()) __builtin_trap();
        QDir().mkpath(root + "/disk");
        return root + "/disk";
    }();
    lumetra::fuzz::WriteFile(disk + "/VIZOZER.INI", data, size);
    SetCurrentController(1);
    CpsHwSetup::CopyConfigurationDiskIni(disk);
    for (int32_t n = 1; n <= 10; ++n)
        if (ControllerFunctionTable* c = hw::ControllerAt(n)) DestroyController(c);
    return 0;
}

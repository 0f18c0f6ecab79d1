// Feeds arbitrary bytes as "SimulatedHardware.ini": the simulated machine boots
// its cards from it and the controller manager places and creates each
// configured controller from it, as hardware start-up does. A strange file gives
// strange (or no) hardware, never a crash.
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>

namespace {

template <typename Fn> Fn MachineControl(const char* name)
{
    win32::HMODULE m = win32::LoadLibrary("VMM.VXD");
    return m ? reinterpret_cast<Fn>(win32::GetProcAddress(m, name)) : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    lumetra::fuzz::Init();
    static const auto boot = MachineControl<int32_t (*)(const char*)>("VmmSim_Boot");
    static const auto shutdown = MachineControl<void (*)()>("VmmSim_Shutdown");
    if (!boot || !shutdown) __builtin_trap();
    const std::string path = win32::ConfigFolder() + "SimulatedHardware.ini";
    lumetra::fuzz::WriteFile(QString::fromStdString(path), data, size);
    boot(path.c_str());
    hw::ResetControllerTableForTests();
    if (LoadControllerManager()) {
        CountInterfaceCards();
        for (int32_t number = 1; number <= 3; ++number) {
            int32_t error = 0;
            if (ControllerFunctionTable* c = CreateControllerNvram(number, 0, &error)) {
                c->SetupExperiment(c);
                DestroyController(c);
            }
        }
        UnloadControllerManager();
    }
    hw::ResetControllerTableForTests();
    shutdown();
    return 0;
}

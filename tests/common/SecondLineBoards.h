// The second line's cameras work through their boards (camera i through board
// i - 1): a test of the camera library or its adapter starts a fresh simulated
// machine with as many boards as its cameras need.
#pragma once

#include "platform/win32/Module.h"
#include "tests/common/TestEnv.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace lumetra::test {

// A machine control of the stand-in, loaded by module name as the platform
// layer loads it (and, like it, never unloaded).
template <typename Fn> Fn MachineControl(const char* name)
{
    win32::HMODULE m = win32::LoadLibrary("VMM.VXD");
    return m ? reinterpret_cast<Fn>(win32::GetProcAddress(m, name)) : nullptr;
}

inline bool BootSecondLineBoards(int boards)
{
    const std::string path = MakeTempDir("boards") + "/SimulatedHardware.ini";
    {
        std::ofstream out(path);
        for (int i = 1; i <= boards; ++i)
            out << "[Card" << i << "]\nDevice=0x81E6\n";
    }
    const auto boot = MachineControl<int32_t (*)(const char*)>("VmmSim_Boot");
    return boot && boot(path.c_str()) == 1;
}

inline void ShutDownMachine()
{
    if (const auto shutdown = MachineControl<void (*)()>("VmmSim_Shutdown")) shutdown();
}

} // namespace lumetra::test

// Feeds arbitrary bytes as "zenlux.ini" to the second camera line: the adapter
// binds the library, which reads its cameras from the file, and opens and sets
// up each camera number as hardware start-up does.
#include "hardware/adapter/ZenluxAdapter.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>
#include <string>

namespace {

template <typename Fn> Fn MachineControl(const char* name)
{
    win32::HMODULE m = win32::LoadLibrary("VMM.VXD");
    return m ? reinterpret_cast<Fn>(win32::GetProcAddress(m, name)) : nullptr;
}

// Camera i works through board i - 1: a machine with every board a file may name.
bool BootBoards()
{
    const std::string path = lumetra::fuzz::Init().toStdString() + "/boards.ini";
    std::string text;
    for (int i = 1; i <= 10; ++i)
        text += "[Card" + std::to_string(i) + "]\nDevice=0x81E6\n";
    lumetra::fuzz::WriteFile(QString::fromStdString(path), reinterpret_cast<const uint8_t*>(text.data()),
                             text.size());
    const auto boot = MachineControl<int32_t (*)(const char*)>("VmmSim_Boot");
    return boot && boot(path.c_str()) == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool booted = BootBoards();
    if (!booted) __builtin_trap();
    lumetra::fuzz::WriteFile(QString::fromStdString(win32::DataFolder() + "zenlux.ini"), data, size);
    hw::ZenluxAdapter adapter;
    if (!adapter.Bind()) return 0;
    for (int32_t number = 1; number <= 10; ++number) {
        int32_t error = 0;
        ControllerFunctionTable* c = adapter.CreateController(number, &error);
        if (!c) continue;
        c->SetupExperiment(c);
        (void)c->GetDetectorXDim(c);
        c->Close(c);
        adapter.FreeController(c);
    }
    adapter.Unbind();
    return 0;
}

// Feeds arbitrary bytes as an experiment setup file (.EXS), loaded into the
// experiment settings and the simulated controller as "Load Setup" loads it. A
// file the reader refuses must leave the settings as they were.
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/docview/AppProfile.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>
#include <memory>

namespace {

struct Setup
{
    fw::MemoryProfileStore profile;
    std::unique_ptr<CExpSettings> settings;
    ControllerFunctionTable* controller = nullptr;

    Setup()
    {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        if (!LoadControllerManager()) __builtin_trap();
        settings = std::make_unique<CExpSettings>(&profile);
        hw::HardwareServices s;
        s.settings = settings.get();
        hw::SetHardwareServices(s);
        SetCurrentController(1);
        controller = CreateController(10);
        if (!controller) __builtin_trap();
        controller->SetCcdChip(controller, 2);
        controller->SetupExperiment(controller);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Setup s;
    const QString path = lumetra::fuzz::WriteInput(QStringLiteral("run.EXS"), data, size);
    s.settings->LoadSetupFile(s.controller, path);
    s.controller->SetupExperiment(s.controller);
    return 0;
}

// Feeds arbitrary bytes as NVRAM images of a simulated camera: the controller's
// own block (location 1) as "Load Factory Defaults From NVRAM" loads it, and the
// gated head's calibration blocks (1007, 1008) as the timing generator's
// calibration reads them. A bad block is refused; nothing reads past it.
#include "experiment/setup/NvramDefaultsDlg.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "tests/fuzz/FuzzEnv.h"
#include "timing/PulserHelpers.h"
#include "timing/TimingGenerator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlock = 2048;

ControllerFunctionTable* Setup()
{
    lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
    void* module = nullptr;
    if (!LoadControllerManager() || !LoadTimingGeneratorDll(module)) __builtin_trap();
    SetCurrentController(1);
    ControllerFunctionTable* c = CreateController(20);
    if (!c) __builtin_trap();
    timing::SetCameraAccess({[](int32_t id, bool* readable, int32_t* value) {
                                 ControllerFunctionTable* c = GetCurrentController();
                                 if (!c) return false;
                                 *readable = c->GetParam(c, id, value) == 1;
                                 return true;
                             },
                             [](int32_t location, uint8_t* buffer, int32_t length) {
                                 ControllerFunctionTable* c = GetCurrentController();
                                 return c && c->ReadNvram(c, location, 0, buffer, length) != 0;
                             }});
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static ControllerFunctionTable* c = Setup();
    static const uint32_t generator = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
    lumetra::fuzz::Init();
    // The input holds up to three blocks, for locations 1, 1007 and 1008.
    const int32_t locations[] = {1, 1007, 1008};
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<uint8_t> block(kBlock, 0);
        if (size > k * kBlock)
            std::memcpy(block.data(), data + k * kBlock, std::min(kBlock, size - k * kBlock));
        c->WriteNvram(c, locations[k], 0, block.data(), int32_t(kBlock));
    }
    CNvramDefaultsDlg::LoadNvramDefaults();
    c->SetParam(c, ostrel::EXP_USE_HEADCALIB, 1);
    timing::ReadPulserNvramCalibration(generator);
    return 0;
}

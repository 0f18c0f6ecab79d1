// Feeds arbitrary bytes as the calibration record the display keeps in the
// profile ("Calibration", "Calibration data"): the display's state loads it at
// start-up and the axes convert pixels and units with it, as a data window does.
#include "display/GrafState.h"
#include "documents/CalibRecord.h"
#include "platform/win32/Profile.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    lumetra::fuzz::Init();
    static win32::Profile profile = [] {
        win32::Profile p("Lumetra/32");
        p.SetRegistryKey("Quillan");
        return p;
    }();
    std::vector<uint8_t> stored(data, data + std::min(size, CalibRecord::kStoredSize));
    stored.resize(CalibRecord::kStoredSize, 0);
    profile.WriteProfileBinary(CGrafState::kCalibration, "Calibration data", stored.data(), stored.size());
    CGrafState state(&profile);
    state.LoadFromProfile();
    CalibRecord& r = state.Calibration();
    // Probe values follow the record in the input.
    double probe[4] = {0, 1, 511.5, -3};
    if (size >= CalibRecord::kStoredSize + sizeof probe)
        std::memcpy(probe, data + CalibRecord::kStoredSize, sizeof probe);
    r.SetUnitLabel();
    r.CheckLaserLine();
    for (double p : probe) {
        (void)r.PixelToUnit(p);
        (void)r.UnitToPixel(p);
        (void)r.ChipPixelToUnit(p);
        (void)r.UnitToChipPixel(p);
        (void)r.DataPointToChipPixel(p);
        (void)r.ConvertValue(r.displayUnit, r.inputUnit, p);
    }
    (void)r.FirstChipPixel();
    (void)r.LastChipPixel();
    r.Calibrate(true);
    for (double p : probe)
        (void)r.PixelToUnit(p);
    return 0;
}

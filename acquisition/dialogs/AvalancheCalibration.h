// The avalanche gain calibration: the record (five coefficients and the calibration
// temperature), the questions before it, and the 33-step dark-charge measurement over
// the gain range on a worker thread. The worker reaches the program only through its
// automation objects (they run on the user-interface thread), so the procedure runs
// unchanged over stand-in objects.
#pragma once

#include "platform/com/Variant.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class CExpSettings;
class IStatusDialog;
namespace automation {
class CExpSetupClient;
}

namespace avalanche {

constexpr int kSteps = 33;
// The fitted polynomial's coefficients.
constexpr int kCoefficients = 5;
constexpr int32_t kGainSpan = 4095;
constexpr double kShortExposure = 0.3; // seconds
constexpr double kLongExposure = 3.3;

// The measuring region of the dark frames: centred on the chip, at most 500 x 250
// pixels, whole groups of 10, at least 2 x 2 bins (row and column 0 are left out).
struct DarkRegion
{
    int32_t xStart = 0, xEnd = 0, xGroup = 10;
    int32_t yStart = 0, yEnd = 0, yGroup = 10;
    int32_t Width() const { return (xEnd - xStart + 1) / xGroup; }
    int32_t Height() const { return (yEnd - yStart + 1) / yGroup; }
};
// False for a chip under 20 x 20 pixels.
bool RegionForChip(int32_t chipWidth, int32_t chipHeight, DarkRegion* region);

// Mean of the cells in rows 1 .. h - 1 and columns 1 .. w - 1 of a w x h frame whose
// elements are of type elementType; false for a type it cannot read or too few bytes.
bool InnerMean(const void* cells, std::size_t bytes, com::VARTYPE elementType, int32_t w, int32_t h, uint32_t* mean);

// One dark-charge measurement's set-up: the experiment set-up is saved on construction
// and comes back on destruction (or Restore).
class DarkChargeMeter
{
public:
    enum class State { Ready, NoObjects, NotSaved, TooSmall };
    explicit DarkChargeMeter(const std::atomic<bool>* cancel = nullptr);
    ~DarkChargeMeter();
    DarkChargeMeter(const DarkChargeMeter&) = delete;
    DarkChargeMeter& operator=(const DarkChargeMeter&) = delete;

    State GetState() const { return m_state; }
    const DarkRegion& Region() const { return m_region; }
    // Mean dark level of one frame exposed for exposure seconds: false when the set-up,
    // start or read fails (the acquisition is stopped on every path once started).
    bool DarkMean(double exposure, uint32_t* mean);
    // Puts the saved set-up back (once): whether it came back.
    bool Restore();

private:
    std::unique_ptr<automation::CExpSetupClient> m_client;
    const std::atomic<bool>* m_cancel;
    DarkRegion m_region;
    State m_state = State::NoObjects;
    bool m_saved = false;
    bool m_restored = false;
};

enum class DarkCharge { Measured, FrameFailed, NotSaved, NotRestored, TooSmall };
// One step's dark charge: the first sets reference (B - A); the others give
// (B - A) / reference. B not above A gives 0.
DarkCharge MeasureDarkCharge(bool first, uint32_t& reference, uint32_t* charge, const std::atomic<bool>* cancel);

enum class CalibrationEnd {
    Completed,
    Cancelled,
    NoDarkCharge,
    DarkFrameFailed,
    DetectorTooSmall,
    SetupNotSaved,
    SetupNotRestored,
    NoResultWindow,
    Interrupted, // the status dialog went away while the worker still measured
};

struct CalibrationOutcome
{
    CalibrationEnd end = CalibrationEnd::Cancelled;
    std::array<int32_t, kSteps> settings{};
    std::array<int32_t, kSteps> charges{};
    int steps = 0; // steps measured
};

// The gain of step i: i x 4095 / 33.
constexpr int32_t StepGain(int i) { return i * kGainSpan / kSteps; }
// The percentage after step i: 99 for the last (100 is the end of the whole procedure).
constexpr int32_t StepPercent(int i) { return (i + 1) * 100 / kSteps >= 100 ? 99 : (i + 1) * 100 / kSteps; }

// The worker: 33 steps, the result window, the gain put back as it was. stop is raised
// by the user-interface thread when it no longer waits for the worker.
void CalibrationThreadProc(IStatusDialog* dialog, const std::atomic<bool>* stop, CalibrationOutcome* outcome);

// Seconds the calibration takes: 33 x (3.6 s + two readouts of the binned region at
// the EXP_ADC_RATE value adcRate).
int EstimatedSeconds(const DarkRegion& region, int32_t adcRate);

class AvalancheCalibration
{
public:
    explicit AvalancheCalibration(CExpSettings* settings);

    bool LoadCalibration();
    bool SaveCalibration();
    double GetCalibrationTemperature() const { return m_temperature; }
    const std::array<double, kCoefficients>& Coefficients() const { return m_coefficients; }
    // The questions before a calibration; TRUE to go on.
    bool Confirm();
    // The calibration; TRUE when it completed. Returns only after the worker has ended.
    bool Run();
    const CalibrationOutcome& LastOutcome() const { return m_outcome; }

private:
    CExpSettings* m_settings;
    std::array<double, kCoefficients> m_coefficients{};
    double m_temperature = -45.0;
    CalibrationOutcome m_outcome;
};

} // namespace avalanche

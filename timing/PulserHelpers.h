// Operations every timing-generator part shares: the settings download into the
// library's store, the limits of the basic timing values, the gated camera's
// calibration from the controller's NVRAM, the circuit-change check of a
// sequence, enumeration texts for macros and the gated-mode preferences.
// User-interface thread.
#pragma once

#include "hardware/PulserInstance.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace timing {

// The wait cursor over the program while a download runs (nothing without a GUI).
class WaitCursor
{
public:
    explicit WaitCursor(bool on);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_on;
};

// Sets the record's fields in the generator's store (no process step runs).
// Without a generator: FALSE, and with report the message filled with the type's caption.
bool WritePulserSettingsToGenerator(PulserInstance& record, bool waitCursor, bool report,
                                    const char* message);
// The full download of the type's model (DG535, Vantor, Strobix, Kestra); FALSE for others.
bool DownloadPulserByType(int16_t type, PulserInstance& record);
void LoadPulserLimits(PulserInstance& record);
// The 22 sequence settings (102 to 123) in the library's order; false when any was refused.
bool SetSequenceParams(uint32_t generator, const PulserInstance& record);
// False when the generator's range of the number of shots has no room for shots: a
// sequence it cannot hold is refused before arrays of that many shots are made.
bool GeneratorTakesShots(uint32_t generator, uint32_t shots);
void ApplyPulserCalibration(intptr_t generator);
void ApplyHeadCalibration(intptr_t generator);
// True when the calibration was handed to the generator.
bool ReadPulserNvramCalibration(intptr_t generator);
bool DisconnectGatedCamera(intptr_t generator);
bool SetPulserNvramCalibration(intptr_t activeGenerator, bool on, bool apply);
// flags (when given) gets one entry per shot: 1 where the circuit changes.
bool CheckSequenceCircuits(PulserInstance& record, bool warn, std::vector<uint8_t>* flags);
// Seconds of a value in a time-units code (minutes and hours included).
double ScaleToSeconds(double value, int16_t code);
// "Set to <member text>", at most 79 characters; false (buffer emptied) without a text.
bool FormatEnumForMacro(intptr_t generator, int16_t id, int32_t value, char* buffer);

// The gated-mode exposure preferences, in the layout of the experiment's non-gated exposure.
struct GatedExposurePreferences
{
    double exposure = 0.0;
    int16_t units = 2;
    int16_t timingMode = 26;
    int16_t triggeredMode = 0;
    int16_t continuousCleans = 0;
    int16_t externalTrigger = 0;
    int16_t shutterControl = 3;
    int16_t shutterPreOpen = 1;
};
bool ReadGatedExposurePreferences(intptr_t activeGenerator, GatedExposurePreferences* record);
// The eight values on the instance key numbered by the pulser type (defaults where missing).
GatedExposurePreferences ReadStoredGatedExposure(int32_t pulserType);
void WriteStoredGatedExposure(int32_t pulserType, const GatedExposurePreferences& record);

// Where the helpers reach the current camera: false without one, else *value
// gets the parameter (false when unreadable). Block reads answer false on failure.
struct CameraAccess
{
    bool (*getParam)(int32_t id, bool* readable, int32_t* value) = nullptr;
    bool (*readNvramBlock)(int32_t location, uint8_t* buffer, int32_t length) = nullptr;
};
void SetCameraAccess(CameraAccess access);
// The current camera's parameter; false without a camera or when it does not answer.
bool ReadCameraParam(int32_t id, int32_t* value);

} // namespace timing

// The exposure and timing set that a gated (intensified) camera uses outside
// gate mode, kept as raw values under the program's "Experiment Setup"
// registry key, and the test whether a controller can gate. User-interface thread.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstdint>
#include <string>

struct NonGatedExposure
{
    double exposureTime = 0.0;
    int16_t exposureUnits = 0;
    int16_t timingMode = 0;
    int16_t triggeredMode = 0; // store strobe
    int16_t continuousCleans = 0;
    int16_t externalTrigger = 0;
    int16_t shutterControl = 0;
    int16_t shutterPreOpen = 0;
    bool operator==(const NonGatedExposure&) const = default;
};

// The program's registry key below HKEY_CURRENT_USER ("Software\Quillan\Lumetra/32").
std::string ProgramRegistryKeyPath();

// TRUE when the controller (the current one when null) has a gate-capable
// timing generator, is in gate mode and does not read out in mode 3.
bool IsGatingAvailable(ControllerFunctionTable* controller = nullptr);
// Fills the record from the registry (missing values take their defaults), or
// with the section defaults when the key is absent and useDefaults is set.
bool RestoreNonGatedExposure(NonGatedExposure* record, bool useDefaults);
bool SaveNonGatedExposure(const NonGatedExposure& record);
// Applies the record to the controller (the current one when null); the
// controller's set-up result, FALSE without a controller.
bool ApplyNonGatedExposure(const NonGatedExposure& record, ControllerFunctionTable* controller = nullptr);

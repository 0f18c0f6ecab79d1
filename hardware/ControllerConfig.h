// The controller configuration procedures: turn stored or factory values into
// a configured controller, download a region, apply the new-controller and
// run defaults. Set-up procedures run on the user-interface thread; the four
// run helpers on whichever thread the acquisition engine calls them from.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "ui/CommandIds.h"

#include <cstdint>

namespace hw {

// Commands whose enable state the set-up decides.
enum ConfigCommand : uint32_t
{
    // Each enumerator takes its number from the cmd constant beside it, so a renumbered command
    // follows here by itself; a literal typed in its place would not.
    kCmdAutoStorage = cmd::Autostore,
    kCmdAcquireBackground = cmd::AcquireBackground,
    kCmdAutoDisplay = cmd::DisplayNewData,
    kCmdExposureIntensity = cmd::ExposureIntensity,
    kCmdExperimentSetup = cmd::ExperimentSetup,
    kCmdAcquireFlatField = cmd::AcquireFlatField,
    kCmdFocus = cmd::Focus,
    kCmd32783 = cmd::NewWindowPerRun,
    kCmdVideo = cmd::Video,
    kCmdAcquire = cmd::Acquire,
    kCmdDetectorTemperature = cmd::DetectorTemperature,
    kCmdVideoFocus = cmd::VideoFocus,
    kCmdEasyBin = cmd::EasyBin,
    kCmdVirtualChip = cmd::VirtualChip,
};

// The fields are all int32_t, so values given by position and in the wrong order still compile. A
// field inserted in the middle silently shifts every positional value after it. There are no
// default values either: start from HardwareSetupValues{} to have zeros.
struct HardwareSetupValues {
  int32_t controllerType, adcRate, adcType, bitAdjust, gain, rotate, reverse, flip, chip, shutterType, readoutMode,
      kineticsWindow, verticalClock, interfaceCard, ioAddress, interruptLevel, softwareTrigger, force;
};

// The three names are bare pointers. Copying the structure copies the pointers and not the text,
// so the caller keeps the strings alive for as long as a copy is used.
struct ControllerSetupValues {
  double exposureTime;
  int32_t exposureUnits, readoutSetting, syncAsync, sequentials, accumulations, cleans, acquisitionMode,
      readoutOption, shutterControl, backgroundFlag;
  const char* backgroundName;
  int32_t backgroundType, flatFieldFlag;
  const char* flatFieldName;
  int32_t flatFieldType, useRegions, row1, col1, row2, col2, xbin, ybin, hwAccumulation, blemishFlag;
  const char* blemishName;
  int32_t cosmicMode;
  double cosmicSensitivity, cosmicGrass;
  int32_t cosmicSecond, softwareBinning, force;
};

struct RunFileSetupValues {
  const char* dataFileName;
  int32_t dataFileType, dataType, runAccess, runConfirm, autoD, asyncStore, unused[7], force;
};

ControllerFunctionTable* SetupControllerHardware(const HardwareSetupValues& v);
// Taken by value, unlike the two procedures beside it: changes made to v inside stay in the copy
// and do not reach the caller's structure.
ControllerFunctionTable* ApplyControllerSetup(ControllerSetupValues v);
ControllerFunctionTable* ApplyRunFileSetup(const RunFileSetupValues& v);
// Corners go row before column, the order of row1, col1, row2, col2 in ControllerSetupValues. All
// are int32_t, so the compiler does not notice a swapped pair.
int32_t StoreSetupRoi(ControllerFunctionTable* c, int32_t use, int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                      int32_t xbin, int32_t ybin, int32_t number);
int32_t SetControllerRoi(ControllerFunctionTable* c, int32_t use, int32_t row1, int32_t col1, int32_t row2,
                         int32_t col2, int32_t xbin, int32_t ybin);
int32_t ApplyExposureAndCorrections(ControllerFunctionTable* c, const ControllerSetupValues& v);
int32_t InitNewControllerDefaults(ControllerFunctionTable* c);

int32_t ApplyRunControllerDefaults(ControllerFunctionTable* c, int32_t kind);
int32_t CheckRunControllerState(ControllerFunctionTable* c, int32_t kind);
int32_t AdjustByControllerOffset(ControllerFunctionTable* c, int32_t* count);
int32_t SetRunControllerValue(ControllerFunctionTable* c, int32_t count);

// Values ApplyRunFileSetup kept when EXP_RUNNING_APP was 2.
struct KeptRunFileState {
  // The zeros mean something only when kept is true; with kept false they are just the initial
  // values.
  int32_t acquireMode = 0, asynchronous = 0, autoStore = 0;
  bool kept = false;
};
KeptRunFileState KeptRunFileValues();

} // namespace hw

// Configuration procedures over the controller entries and the experiment
// settings. A refused setting falls back to the parameter's default; every
// refusal that matters is reported through the message sink.
#include "hardware/ControllerConfig.h"

#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"

#include <string>

namespace hw {

namespace {

// Experiment-settings ids (the settings' own values, 787 and up).
enum SettingsId : int32_t {
  // These numbers go to the experiment settings as they stand, so changing one silently redirects
  // its reads and writes to another setting.
  kSetDarkName = 777, kSetFlatName = 776, kSetDatFileName = 780, kSetBlemishName = 782, kSetDoBlemish = 788,
  kSetDoCosmic = 790, kSetCosmicSens = 791, kSetDataType = 793, kSetXDimDet = 805, kSetYDimDet = 806,
  kSetBackSubtract = 828, kSetFlatField = 829, kSetFfType = 833, kSetBgType = 834, kSetCosGrass = 835,
  kSetRunConfirm = 836, kSetRunAccess = 837, kSetDataFileType = 838, kSetRotate = 839, kSetFlip = 840,
  kSetReverse = 841, kSetSwBinning = 842, kSetAutoStore = 843, kSetXBinned = 844, kSetYBinned = 845, kSetAutoD = 851,
};

// Written by ApplyRunFileSetup when the running application reads 2; the values then stay until
// the next such call replaces them.
KeptRunFileState g_kept;

// May be null. The SetExp helpers then do nothing and GetExp gives its fallback, so callers need
// no test of their own.
IExperimentSettings* Settings() { return Services().settings; }

void SetExp(int32_t id, int32_t value) {
  if (IExperimentSettings* s = Settings())
    s->SetParam(id, value);
}
void SetExpDouble(int32_t id, double value) {
  if (IExperimentSettings* s = Settings())
    s->SetDoubleParam(id, value);
}
void SetExpText(int32_t id, const char* text) {
  if (IExperimentSettings* s = Settings())
    s->SetStringParamFromText(id, text ? text : "");
}
int32_t GetExp(int32_t id, int32_t fallback = 0) {
  int32_t v = fallback;
  // The settings report success as 0, the opposite of the controller entries, where nonzero means
  // accepted. On failure v is set back, in case the call changed it.
  if (IExperimentSettings* s = Settings())
    if (s->GetParam(id, &v) != 0)
      v = fallback;
  return v;
}

// Tied to scope, so the cursor is ended on each way out of the function, including the early
// return.
class WaitCursor {
public:
  WaitCursor() {
    if (Services().messages)
      Services().messages->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (Services().messages)
      Services().messages->EndWaitCursor();
  }
};

// Shows the wait cursor while the controller is set up. A refusal is reported to the user here, so
// callers must not show a second message.
bool RunSetupExperiment(ControllerFunctionTable* c) {
  WaitCursor wait;
  if (c->SetupExperiment(c))
    return true;
  ShowHardwareMessage(kMsgInitFailed, "Controller initialize failed!");
  return false;
}

// The value-with-fallback rule. Returns false when a hardware problem was noted.
template <typename Setter>
bool ApplyWithFallback(ControllerFunctionTable* c, int32_t id, int32_t* value, Setter set, bool requireReadWrite = true) {
  // A parameter the controller doesn't know, or one that isn't read-write when that is required,
  // counts as no problem: set isn't called and *value stays.
  ParamInfo info{};
  if (!c->GetParamInfo(c, id, &info))
    return true;
  if (requireReadWrite && info.readWrite != OSTREL_RDWR_READ_N_WRITE)
    return true;
  if (set(*value))
    return true;
  // Say 5 is requested and the default is 1. If 5 is refused and 1 accepted, *value becomes 1 and
  // the result is true; if both are refused, *value stays 5 and the result is false.
  const int32_t fallback = static_cast<int32_t>(info.defaultValue);
  if (set(fallback)) {
    *value = fallback;
    return true;
  }
  return false;
}

// Also called with configured false when no controller was found or it was left alone, which
// switches these commands off. Video Focus is the exception: it depends on the type alone, so type
// 10 without a configured controller still has it.
void SetConfiguredEnables(int32_t type, bool configured) {
  for (uint32_t cmd : {kCmdExperimentSetup, kCmdAcquire, kCmdFocus, kCmdAcquireBackground, kCmdAcquireFlatField,
                       kCmdAutoStorage, kCmdAutoDisplay, kCmd32783, kCmdEasyBin, kCmdVirtualChip, kCmdVideo})
    EnableCommand(cmd, configured);
  EnableCommand(kCmdDetectorTemperature, configured && (type == 10 || type == 13));
  EnableCommand(kCmdExposureIntensity, configured && type == 10);
  // The video boxes (4, 11) focus through their own sheet.
  EnableCommand(kCmdVideoFocus, type == 10 || type == 5 || type == 4 || type == 11);
}

// Without run services the answer is false, which lets SetupControllerHardware create a
// controller.
bool AnyControllerRunning() { return Services().run && Services().run->IsAnyControllerRunning(); }

void CheckFrameCount(ControllerFunctionTable* c) {
  if (IRunServices* run = Services().run)
    run->CheckRunFrameCount(c, run->GetRunFrameCount(c));
}

} // namespace

// Hands back a copy, so changes made by the caller don't reach the kept values.
KeptRunFileState KeptRunFileValues() { return g_kept; }

// Reuses the current controller or creates one, sends it the settings, then updates the commands.
// The returned pointer doesn't tell whether setup succeeded: it can be null, or a controller whose
// setup failed or was skipped.
ControllerFunctionTable* SetupControllerHardware(const HardwareSetupValues& v) {
  ControllerFunctionTable* c = nullptr;
  // Card value 15 skips the lookup, so a new controller is created even if one with the current
  // number exists.
  if (v.interfaceCard != 15)
    c = FindControllerByNumber(0, GetCurrentControllerNumber());
  bool isNew = false;
  // No controller is created while one is running; c then stays null and only the command flags
  // are updated.
  if (!c && !AnyControllerRunning()) {
    c = CreateController(v.controllerType);
    isNew = c != nullptr;
  }
  bool configured = false;
  // A controller that answers yes here gets none of the settings, and configured stays false for
  // the command update below.
  if (c && !c->IsExperimentReady(c)) {
    configured = true;
    bool hardwareProblem = false;
    FindControllerIndex(c);
    // A refused card doesn't end the procedure. The remaining settings are still sent, but the
    // defaults for a new controller and the experiment setup are skipped.
    if (!c->SetInterfaceCard(c, v.interfaceCard, v.ioAddress))
      configured = false;
    // The tests stop at the first refusal, so a refused interrupt level means the channel and the
    // address aren't sent. The same level is used for both interrupt calls.
    if (!c->SetInterrupt(c, v.interruptLevel) || !c->SetInterruptChannel(c, v.interruptLevel) ||
        !c->SetIoAddress(c, v.ioAddress))
      hardwareProblem = true;
    c->SetCcdChip(c, v.chip);
    int32_t readout = v.readoutMode;
    // The |= operator evaluates its right side even if a problem was already noted, so each
    // setting is still applied. Replacing it with a short-circuiting || would skip them.
    hardwareProblem |= !ApplyWithFallback(c, ostrel::EXP_READOUT_MODE, &readout,
                                          [c](int32_t x) { return c->SetReadoutMode(c, x) != 0; });
    // Only the low byte is passed on: 0x1FF arrives as 0xFF and 256 as 0.
    c->SetVerticalClockSpeed(c, v.verticalClock & 0xFF);
    if (!c->ApplyInterface(c))
      hardwareProblem = true;
    int32_t adcType = v.adcType;
    hardwareProblem |= !ApplyWithFallback(c, ostrel::EXP_ADC_TYPE, &adcType,
                                          [c](int32_t x) { return c->SetAdcType(c, x) != 0; });
    c->SetGain(c, v.gain);
    c->SetSoftwareTrigger(c, v.softwareTrigger);
    c->SetBitAdjust(c, v.bitAdjust);
    int32_t adcRate = v.adcRate;
    // The final false drops the read-write test, so the ADC rate is tried on any controller that
    // knows the parameter.
    hardwareProblem |= !ApplyWithFallback(
        c, ostrel::EXP_ADC_RATE, &adcRate, [c](int32_t x) { return c->SetAdcRate(c, x) != 0; }, false);
    SetExp(kSetRotate, v.rotate);
    SetExp(kSetReverse, v.reverse);
    SetExp(kSetFlip, v.flip);
    int32_t shutter = v.shutterType;
    hardwareProblem |= !ApplyWithFallback(c, ostrel::EXP_SHUTTER_TYPE, &shutter,
                                          [c](int32_t x) { return c->SetShutterType(c, x) != 0; });
    c->SetParam(c, ostrel::EXP_KINETICS_WINDOWSIZE, v.kineticsWindow);
    // A controller found by number keeps its own acquisition settings; only one created by this
    // call gets the defaults.
    if (isNew && configured)
      InitNewControllerDefaults(c);
    c->ApplyReadoutDefaults(c);
    CheckFrameCount(c);
    // With nothing pending and no force, the experiment setup is skipped and the controller still
    // counts as configured.
    if (configured && (v.force || c->HasPendingChange(c)))
      configured = RunSetupExperiment(c);
    // Reached when the card or the experiment setup was refused but no other setting was. If a
    // hardware problem was noted, the run code and the running state are left as they are.
    if (!configured && !hardwareProblem) {
      c->SetRunCode(c, 4012);
      c->SetRunning(c, 0);
    }
  }
  SetConfiguredEnables(v.controllerType, configured);
  return c;
}

int32_t SetControllerRoi(ControllerFunctionTable* c, int32_t use, int32_t row1, int32_t col1, int32_t row2,
                         int32_t col2, int32_t xbin, int32_t ybin) {
  // The sensor size comes from the experiment settings. Without settings, or with a size of 0, the
  // region is refused without a message.
  const int32_t columns = GetExp(kSetXDimDet), rows = GetExp(kSetYDimDet);
  if (!c || !columns || !rows)
    return 0;
  // Coordinates start at 1 and include both ends. A single row is allowed but a single column
  // isn't: col1 = col2 = 5 fails here, while StoreSetupRoi accepts it.
  if (!(1 <= row1 && row1 <= row2 && row2 <= rows && 1 <= col1 && col1 < col2 && col2 <= columns)) {
    ShowHardwareMessage(kMsgBadPattern, "Pixel access pattern invalid!");
    return 0;
  }
  // The chain stops at the first refusal, so the use flags, which come last, are set only after
  // the region was accepted.
  return c->BeginRoiDownload(c) && c->SetXBinning(c, xbin) && c->SetYBinning(c, ybin) &&
         c->AddRoi(c, row1, col1, row2, col2) && c->SetUseRoiX(c, use) && c->SetUseRoiY(c, use);
}

// Stores the region in the experiment settings under a number instead of downloading it to the
// controller as SetControllerRoi does.
int32_t StoreSetupRoi(ControllerFunctionTable* c, int32_t use, int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                      int32_t xbin, int32_t ybin, int32_t number) {
  const int32_t columns = GetExp(kSetXDimDet), rows = GetExp(kSetYDimDet);
  if (!c || !columns || !rows)
    return 0;
  if (!(1 <= row1 && row1 <= row2 && row2 <= rows && 1 <= col1 && col1 <= col2 && col2 <= columns)) {
    ShowHardwareMessage(kMsgBadPattern, "Pixel access pattern invalid!");
    return 0;
  }
  c->SetUseRoiX(c, use);
  c->SetUseRoiY(c, use);
  if (IExperimentSettings* s = Settings()) {
    // Columns come first, then rows, each with its binning last: rows 1 to 100 and columns 5 to 20
    // with binning 2 by 4 give {5, 20, 2, 1, 100, 4}.
    const int32_t region[6] = {col1, col2, xbin, row1, row2, ybin};
    // A refused region brings up the message, but the function still returns 1 and the use flags
    // set above stay.
    if (!s->StoreRoi(region, int16_t(number), true, false))
      ShowHardwareMessage(kMsgRoiBinning, "One or More ROIs are Invalid Due to a Binning Mismatch.");
  }
  return 1;
}

int32_t InitNewControllerDefaults(ControllerFunctionTable* c) {
  c->SetSequentials(c, 1);
  c->SetAcquireMode(c, 1);
  c->SetUseRoiX(c, 0);
  c->SetUseRoiY(c, 0);
  if (IExperimentSettings* s = Settings()) {
    // Same layout as in StoreSetupRoi: all columns, then all rows, unbinned.
    const int32_t region[6] = {1, c->GetDetectorXDim(c), 1, 1, c->GetDetectorYDim(c), 1};
    // The whole sensor becomes region 1, added only to an empty list: a factory load sets a
    // new controller up twice, and a second region would read the sensor out twice per frame.
    int32_t first[6];
    if (!s->StoreRoi(region, 1, !s->GetRoi(1, first), true))
      ShowHardwareMessage(kMsgRoiBinning, "One or More ROIs are Invalid Due to a Binning Mismatch.");
  }
  SetExp(kSetDataFileType, 1);
  SetExp(kSetDataType, 6);
  SetExp(kSetRunAccess, 2);
  c->SetShutterControl(c, 1);
  SetExp(kSetBgType, 1);
  SetExp(kSetFfType, 1);
  SetExp(kSetRunConfirm, 1);
  c->SetNumMinBlocks(c, 1000);
  c->SetMinBlock(c, 2);
  return 1;
}

// c must not be null. Correction values go to the experiment settings and timing values to the
// controller. Refusals are not reported: the result is 1 in every case.
int32_t ApplyExposureAndCorrections(ControllerFunctionTable* c, const ControllerSetupValues& v) {
  int32_t shutter = v.shutterControl;
  ApplyWithFallback(c, ostrel::EXP_SHUTTER_CONTROL, &shutter,
                    [c](int32_t x) { return c->SetShutterControl(c, x) != 0; });
  c->SetReadoutSetting(c, v.readoutSetting);
  SetExp(kSetFlatField, v.flatFieldFlag);
  SetExp(kSetBackSubtract, v.backgroundFlag);
  SetExp(kSetBgType, v.backgroundType);
  SetExp(kSetFfType, v.flatFieldType);
  SetExpText(kSetDarkName, v.backgroundName);
  SetExpText(kSetFlatName, v.flatFieldName);
  SetExp(kSetDoBlemish, v.blemishFlag);
  SetExpText(kSetBlemishName, v.blemishName);
  // The method comes back as it was set (the second flag holds the same value), with its
  // sensitivity whichever method it is: the spatial one is the method that uses it.
  if (const int32_t cosmic = v.cosmicMode ? v.cosmicMode : v.cosmicSecond)
    SetExp(kSetDoCosmic, cosmic);
  // Written even when both cosmic flags are 0, in which case the stored method is left as it was.
  SetExpDouble(kSetCosmicSens, v.cosmicSensitivity);
  SetExpDouble(kSetCosGrass, v.cosmicGrass);
  SetExp(kSetSwBinning, v.softwareBinning);
  c->SetAcquisitionModeValue(c, v.acquisitionMode);
  // The mode is read from the controller, not from v, so the option is sent only if mode 3 is
  // really in force.
  if (c->GetReadoutMode(c) == 3)
    c->SetReadoutOption(c, v.readoutOption);
  c->SetExposureUnits(c, v.exposureUnits);
  c->SetExposureTime(c, v.exposureTime);
  c->SetParam(c, ostrel::EXP_SYNC_ASYNC, v.syncAsync);
  c->SetSequentials(c, v.sequentials);
  c->SetHwAccumulation(c, v.hwAccumulation);
  c->SetAccumulations(c, v.accumulations);
  c->SetNumberOfCleans(c, v.cleans);
  // Must follow SetHwAccumulation, because it reads the accumulation state back. With syncAsync 1
  // and no accumulation, a type 3 controller in readout mode 2 gets 0 and other combinations get
  // 1.
  const bool frameTransfer = v.syncAsync == 1 && c->GetHwAccumulation(c) == 0 &&
                             !(c->GetControllerType(c) == 3 && c->GetReadoutMode(c) == 2);
  c->SetFrameTransferOption(c, frameTransfer ? 1 : 0);
  return 1;
}

// The values are taken by copy, so the corrections to missing names below don't show in the
// caller's structure.
ControllerFunctionTable* ApplyControllerSetup(ControllerSetupValues v) {
  // A missing file name clears the correction that would use it.
  if (!v.backgroundName) {
    v.backgroundName = "";
    v.backgroundFlag = 0;
  }
  if (!v.flatFieldName) {
    v.flatFieldName = "";
    v.flatFieldFlag = 0;
  }
  if (!v.blemishName) {
    v.blemishName = "";
    v.blemishFlag = 0;
  }
  ControllerFunctionTable* c = GetCurrentController();
  if (!c) {
    ShowHardwareMessage(kMsgNoController, "No controller defined");
    return nullptr;
  }
  // Returns null without a message, so a caller can't tell this case from a missing controller by
  // the result.
  if (c->IsExperimentReady(c))
    return nullptr;
  // A zero in one of the six values means no region was given, and only the use flags are set.
  // Otherwise the region is downloaded, and setup goes on even if it is refused.
  if (!v.row1 || !v.col1 || !v.row2 || !v.col2 || !v.xbin || !v.ybin) {
    c->SetUseRoiX(c, v.useRegions);
    c->SetUseRoiY(c, v.useRegions);
  } else {
    SetControllerRoi(c, v.useRegions, v.row1, v.col1, v.row2, v.col2, v.xbin, v.ybin);
  }
  ApplyExposureAndCorrections(c, v);
  CheckFrameCount(c);
  // The correction files are checked by the run that uses them: this restore runs
  // before the main window exists, so opening one here could only fail with a box.
  if (v.force || c->HasPendingChange(c))
    RunSetupExperiment(c);
  // These two commands are only switched on here; other controllers keep the flags they had.
  if (c->GetControllerType(c) == 3 && c->GetHwAccumulation(c)) {
    EnableCommand(kCmdAutoStorage, true);
    EnableCommand(kCmdAutoDisplay, true);
  }
  return c;
}

ControllerFunctionTable* ApplyRunFileSetup(const RunFileSetupValues& v) {
  ControllerFunctionTable* c = GetCurrentController();
  if (!c) {
    ShowHardwareMessage(kMsgNoController, "No controller defined");
    return nullptr;
  }
  if (c->IsExperimentReady(c))
    return nullptr;
  int32_t asyncStore = v.asyncStore;
  // Starts at 0, so if the read leaves it alone the ordinary path is taken.
  int32_t runningApp = 0;
  c->GetParam(c, ostrel::EXP_RUNNING_APP, &runningApp);
  if (runningApp == 2) {
    // The three old values must be read before the lines below overwrite them, or the kept state
    // would hold the forced values.
    g_kept.acquireMode = c->GetAcquireMode(c);
    g_kept.asynchronous = c->GetAsynchronous(c);
    g_kept.autoStore = GetExp(kSetAutoStore);
    g_kept.kept = true;
    asyncStore = 1;
    c->SetAsynchronous(c, 1);
    SetExp(kSetAutoStore, 1);
  }
  SetExpText(kSetDatFileName, v.dataFileName);
  SetExp(kSetRunConfirm, v.runConfirm);
  SetExp(kSetRunAccess, v.runAccess);
  SetExp(kSetDataFileType, v.dataFileType);
  SetExp(kSetAutoD, v.autoD);
  SetExp(kSetDataType, v.dataType);
  // The mode is the inverse of asyncStore: 0 gives 1, anything else gives 0. When the running
  // application reads 2, asyncStore was forced to 1, so the mode is 0 whatever v asked for.
  c->SetAcquireMode(c, asyncStore == 0 ? 1 : 0);
  if (IRunServices* run = Services().run)
    run->CheckRunFrameCount(c, v.dataFileType);
  if (v.force || c->HasPendingChange(c))
    RunSetupExperiment(c);
  return c;
}

// An accumulating controller gets the full set of options, one that is merely capable gets a
// reduced set, and any other is left alone. The result is 1 in all three cases.
int32_t ApplyRunControllerDefaults(ControllerFunctionTable* c, int32_t kind) {
  if (!c)
    return 0;
  if (c->GetHwAccumulation(c)) {
    // The count is read before the options change and written back once they are set.
    const int32_t n = c->GetAccumulations(c);
    c->SetHwAccumOptionF(c, 0);
    c->SetHwAccumOptionA(c, 1);
    c->SetHwAccumOptionB(c, 0);
    c->SetHwAccumBlockSize(c, kind == 1 || kind == 6 ? 16 : 32);
    c->SetHwAccumOptionC(c, 0);
    c->SetHwAccumOptionD(c, 1);
    c->SetHwAccumOptionE(c, 0);
    c->SetHwAccumCount(c, n);
    // The channel count follows the block size the controller reports. For kind 2 a block of 32 is
    // requested; if it is taken and options B and C read 0, the channels are 4.
    if (c->GetHwAccumBlockSize(c) == 16)
      c->SetHwAccumChannels(c, 2);
    else
      c->SetHwAccumChannels(c, c->GetHwAccumOptionC(c) || c->GetHwAccumOptionB(c) ? 2 : 4);
    c->SetHwAccumOptionG(c, 0);
    // Half the data size in whole numbers: 1024 by 256 gives 131072, and an odd product is rounded
    // down.
    c->SetHwAccumFrameSize(c, c->GetDataXDim(c) * c->GetDataYDim(c) / 2);
    c->ApplyHwAccumSettings(c);
  } else if (c->IsHwAccumCapable(c)) {
    c->SetHwAccumOptionA(c, 0);
    c->SetHwAccumOptionB(c, 0);
    c->SetHwAccumOptionC(c, 0);
    c->SetHwAccumBlockSize(c, 16);
    c->SetHwAccumOptionD(c, 1);
    c->SetHwAccumOptionE(c, 0);
    c->ApplyHwAccumSettings(c);
  }
  return 1;
}

int32_t CheckRunControllerState(ControllerFunctionTable* c, int32_t kind) {
  if (!c)
    return 0;
  if (!c->GetHwAccumulation(c))
    return 1;
  // Here the kind is tested directly instead of the block size, so this has to agree with the
  // choice made in ApplyRunControllerDefaults.
  const bool two = kind == 1 || kind == 6 || c->GetHwAccumOptionC(c) || c->GetHwAccumOptionB(c);
  const int32_t r = c->SetHwAccumChannels(c, two ? 2 : 4) & 1;
  // A single & evaluates all its operands, so the three options are set even if an earlier call
  // gave 0. Their order among themselves isn't fixed by the language. The result is 1 only if all
  // four calls return a value with the lowest bit set.
  return r & c->SetHwAccumOptionG(c, 0) & c->SetHwAccumOptionH(c, 0) & c->SetHwAccumOptionI(c, 0);
}

int32_t AdjustByControllerOffset(ControllerFunctionTable* c, int32_t* count) {
  if (!c || !count)
    return 0;
  *count -= c->GetHwAccumOffset(c);
  // A count of 100 with an offset of 30 is already 70 at this point, whichever value is returned.
  // The 1 only tells that the offset was of kind 3 and has been reset, which must come after the
  // subtraction that reads it.
  if (c->GetHwAccumOffsetKind(c) == 3) {
    c->ResetHwAccumOffset(c);
    return 1;
  }
  return 0;
}

int32_t SetRunControllerValue(ControllerFunctionTable* c, int32_t count) {
  if (!c)
    return 0;
  // The settings are applied first and the count is set afterwards, the reverse of
  // ApplyRunControllerDefaults.
  c->ApplyHwAccumSettings(c);
  c->SetHwAccumCount(c, count);
  return 1;
}

} // namespace hw

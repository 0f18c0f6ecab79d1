// The program-wide enable flags of the commands that depend on the hardware and
// on a running acquisition, the checked state of the six toggle commands, and
// the small questions on the current controller that the update handlers ask.
// User-interface thread only (the run thread never writes them).
#pragma once

#include <cstdint>
#include <optional>

using UINT = unsigned int;
using BOOL = int;

// Writes the flag of id; ids outside the table are ignored. Some rows do more
// (32776 always FALSE, Focus and Virtual Chip depend on the controller, Stop and
// Show Run As Dialog share a flag, Avalanche Gain Setup also sets Hardware LUT).
void SetCommandEnable(UINT id, BOOL flag);
// The flag of id; nullopt for an id outside the table.
std::optional<bool> GetCommandEnable(UINT id);
bool IsCommandEnabled(UINT id); // false outside the table

// Checked state of 32774, 32776 (always FALSE), 32783, 32784, 32788, 32852.
void SetToggleState(UINT id, BOOL state);
std::optional<bool> GetToggleState(UINT id);
bool IsToggleChecked(UINT id);

// The commands that must not be used while a run is active.
BOOL SetAcquisitionCommands(BOOL flag);

// Every flag and toggle back to FALSE (program start; tests).
void ResetCommandState();
// Number of rows of the enable table (the hardware's and the processing operations') and
// of the toggle table (6).
int CommandEnableRowCount();
int ToggleRowCount();

// ---- questions on the current controller (FALSE or 0 without one) ----
BOOL HasCurrentController();
BOOL IsControllerParamAvailable(int32_t id);
int32_t GetControllerParam(int32_t id, int32_t* value);
int32_t SetControllerParam(int32_t id, int32_t value);
BOOL IsCurrentControllerType(int32_t type);
inline BOOL IsCurrentControllerType10() { return IsCurrentControllerType(10); }
inline BOOL IsCurrentControllerType5() { return IsCurrentControllerType(5); }
inline BOOL IsCurrentControllerType3() { return IsCurrentControllerType(3); }
inline BOOL IsCurrentControllerType13() { return IsCurrentControllerType(13); }
inline BOOL IsCurrentControllerType11() { return IsCurrentControllerType(11); }
inline BOOL IsCurrentControllerType4() { return IsCurrentControllerType(4); }

// Command ids that the enable table and the handlers share.
namespace cmd {
constexpr UINT Autostore = 32774;
constexpr UINT AcquireBackground = 32775;
constexpr UINT DisplayNewData = 32776;
constexpr UINT ExposureIntensity = 32777;
constexpr UINT ExperimentSetup = 32778;
constexpr UINT AcquireFlatField = 32779;
constexpr UINT Focus = 32780;
constexpr UINT HardwareLut = 32781;
constexpr UINT NewWindowPerRun = 32783;
constexpr UINT Video = 32784;
constexpr UINT Acquire = 32785;
constexpr UINT ShowRunAsDialog = 32786;
constexpr UINT StopAcquisition = 32787;
constexpr UINT StartStorage = 32788;
constexpr UINT DisplayLayout = 32797;
constexpr UINT StopMacro = 32803;
constexpr UINT StopRecording = 32806;
constexpr UINT CancelProcess = 32824;
constexpr UINT DetectorTemperature = 32837;
constexpr UINT StatusBarToggle = 32852;
constexpr UINT VideoFocus = 32871;
constexpr UINT DG535 = 32875;
constexpr UINT Pulsers = 32876;
constexpr UINT SetupPulser = 32877;
constexpr UINT LumagateGainOptions = 32881;
constexpr UINT GetSetParameter = 32889;
constexpr UINT ControllerRegisters = 32895;
constexpr UINT VirtualChip = 32940;
constexpr UINT StrobixTemperature = 32956;
constexpr UINT StrobixGetSet = 32958;
constexpr UINT PulseCounts = 32960;
constexpr UINT PulseCounter = 32961;
constexpr UINT StrobixGateMode = 32985;
constexpr UINT AvalancheGainSetup = 32989;
constexpr UINT TgTrigger = 2179;
} // namespace cmd

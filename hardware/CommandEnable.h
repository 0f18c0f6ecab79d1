// The program-wide enable flags of the commands that depend on the hardware and
// on a running acquisition, the checked state of the six toggle commands, and
// the small questions on the current controller that the update handlers ask.
// User-interface thread only (the run thread never writes them).
#pragma once

#include "ui/CommandIds.h"

#include <cstdint>
#include <optional>
#include <span>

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
// of the toggle table.
int CommandEnableRowCount();
int ToggleRowCount();
// The commands of the hardware's own rows of the enable table, and of the toggle table.
std::span<const UINT> HardwareEnableCommands();
std::span<const UINT> ToggleCommands();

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
inline BOOL IsCurrentControllerType4()
{
    return IsCurrentControllerType(4);
}

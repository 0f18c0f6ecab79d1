// The table of up to ten controllers with the current one, the binding of the
// controller manager "ostrel.dll" (or the second line's adapter), and the
// questions about controller parameters. Used from the user-interface thread
// and the acquisition run thread; the table's values are atomic.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstdint>

// ---- table access --------------------------------------------------------------------------
ControllerFunctionTable* GetCurrentController();
// Numbers 1..10 only; any other number is refused (FALSE) and changes nothing.
int32_t SetCurrentController(int32_t number);
int32_t GetCurrentControllerNumber();
int32_t GetControllerCount();
ControllerFunctionTable* CreateController(int32_t controllerType);
// A controller kept out of the table, for questions that must not touch the live
// one; null in second-line mode. DestroyController closes it.
ControllerFunctionTable* CreateDetachedController(int32_t controllerType);
ControllerFunctionTable* CreateControllerNvram(int32_t number, int32_t cardType, int32_t* out);
int32_t DestroyController(ControllerFunctionTable* controller);
int32_t FindControllerIndex(ControllerFunctionTable* controller);
int32_t FindController(int32_t number, void* buffer);
ControllerFunctionTable* FindControllerByNumber(int32_t unused, int32_t number);
int32_t SetAllControllersMode(int32_t flag);
int32_t IsAllControllersMode();
int32_t SetInterfaceCardCount(int32_t count);
int32_t GetInterfaceCardCount();
int32_t CountInterfaceCards();
int32_t ControllerStubTrue(int32_t);
void NoOpHook3(int32_t, int32_t, int32_t);

// ---- binding -----------------------------------------------------------------------------
// Binds the manager of the current family; the manager handle (non-zero) or 0.
// moduleName is the module to load in first-line mode.
intptr_t LoadControllerManager(const char* moduleName = "ostrel.dll");
int32_t UnloadControllerManager();
int32_t GetManagerVersionString(char* buffer, int32_t length);
int32_t GetManagerVersion(int32_t* a, int32_t* b);

// ---- parameter questions -----------------------------------------------------------------
int32_t GetControllerParamInfo(ControllerFunctionTable* controller, int32_t id, ParamInfo* info);
int32_t GetControllerEnumValue(ControllerFunctionTable* controller, int32_t id, int32_t index, int32_t* value);
// True when value is one of the first count choices the controller lists for parameter id.
bool IsControllerChoice(ControllerFunctionTable* controller, int32_t id, int32_t count, double value);
// The text is always terminated, cut to length - 1 characters when longer.
int16_t GetControllerEnumString(int32_t id, int32_t value, char* buffer, int32_t length);
int32_t GetParamEnumText(int32_t id, int32_t value, char* buffer, int32_t length);
int32_t GetZenluxCameraName(char* buffer, int32_t index);

namespace hw {

// The controller types offered for EXP_CONTROLLERS_SUPPORTED and their names.
int32_t ControllerTypeAt(int32_t index); // 0 when outside the list
const char* ControllerTypeName(int32_t type); // null when the type has no name
constexpr int32_t kControllerTypeCount = 12;
constexpr int32_t kDefaultControllerType = 10;

// Sensors mounted turned (types 7, 8, 12, 13): their frames are neither rotated nor flipped,
// and their Display page offers only Reverse.
bool IsTurnedSensorType(int32_t type);
// Whether the experiment's Rotate and Flip apply to the controller's frames.
bool OffersRotateAndFlip(ControllerFunctionTable* controller);

// The table's controller of number 1..10; null for an empty entry or another number.
ControllerFunctionTable* ControllerAt(int32_t number);
// The number of the entry holding controller; 0 when it is in none.
int32_t EntryOf(const ControllerFunctionTable* controller);
// Moves the controller of entry from to the empty entry to; FALSE (nothing moved) when to
// holds another controller or a number is outside 1..10.
bool MoveController(int32_t from, int32_t to);

// Whether the bound manager resolved an entry point (for diagnostics and tests).
bool IsManagerEntryBound(const char* name);
// A resolved simulation control of the bound manager ("OstrelSim_SetFault" ...), or null.
void* ManagerProc(const char* name);
// Clears the table and the binding without touching any library (tests only).
void ResetControllerTableForTests();

} // namespace hw

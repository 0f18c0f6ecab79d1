// A controller object as the manager hands it out: the 407-entry table at its
// head, then the library's private part. Created and freed by the manager only.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrel {

class SimController;

struct SimObject {
  ControllerFunctionTable table; // must stay first: callers hold a pointer to it
  SimController* sim = nullptr;
};
static_assert(std::is_standard_layout_v<SimObject> && offsetof(SimObject, table) == 0);

void FillControllerTable(ControllerFunctionTable* table);
// Closes the controller and frees the object (entry Close).
void CloseSimObject(ControllerFunctionTable* controller);

} // namespace ostrel

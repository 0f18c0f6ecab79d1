// The program's type library "PELLAM32Lib" 3.1: the one description of its
// interfaces, coclasses and enumerations (its identifiers: ui/TypeLibIds.h).
// Invoke's member tables, the recorder's constant names and the script engine's
// constants are all read from it at run time (constexpr tables, no generated
// second copy). Immutable; any thread.
#pragma once

#include "platform/com/TypeLib.h"
#include "ui/TypeLibIds.h"

namespace automation {

const com::TypeLib& PellamTypeLib();

// The interface description of a type-library interface by name (asserts it exists).
const com::InterfaceInfo* LibraryInterface(const char* name);

} // namespace automation

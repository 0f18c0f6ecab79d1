// Run-time loading of the outside libraries by their Windows module names.
// "ostrel.dll" maps to "libostrel.so" beside the executable (see docs/win32.md).
#pragma once

#include <string>

namespace win32 {

using HMODULE = void*;
using FARPROC = void*;

// Null on failure, with GetLastError ERROR_MOD_NOT_FOUND.
HMODULE LoadLibrary(const char* moduleName);
// Null when the symbol is missing, with GetLastError ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* procName);
int FreeLibrary(HMODULE module);

// The platform file a module name maps to, e.g. "QVTG.DLL" -> "libqvtg.so".
std::string ModuleFileName(const std::string& moduleName);
// Folders searched in order: the executable's folder, then LUMETRA_MODULE_PATH (":"-separated).
void AddModuleSearchPath(const std::string& folder);

} // namespace win32

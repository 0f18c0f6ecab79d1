// The registry in the shape of the Win32 calls: hives HKCU, HKLM and HKCR kept
// as files in the configuration folder, keys with case-insensitive names, typed
// values. Every call is thread-safe; see docs/win32.md for the file rules.
#pragma once

#include "platform/win32/ErrorText.h"
#include "platform/win32/Kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

using LONG = std::int32_t;
using BYTE = std::uint8_t;
using REGSAM = DWORD;
using HKEY = struct HKEY__*;

// Predefined root keys.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

// Value types. Any type number is stored and returned as given; these have a
// readable form in the hive file.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights are accepted for the shape of the calls; a key opened with
// KEY_READ only refuses writes with ERROR_ACCESS_DENIED.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key and value name, in bytes.
constexpr DWORD MAX_KEY_NAME = 255;
constexpr DWORD MAX_VALUE_NAME = 16383;

// subKey may hold several levels separated by backslashes; null or "" opens
// another handle to the key itself. Results are ERROR_* codes.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass, DWORD options,
                    REGSAM access, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Fails with ERROR_ACCESS_DENIED while the key has sub-keys.
LONG RegDeleteKey(HKEY key, const char* subKey);
LONG RegDeleteValue(HKEY key, const char* valueName);

// A null or empty name is the key's default value.
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// With data null only type and size are returned. A buffer smaller than the
// value gives ERROR_MORE_DATA with *size set to the size needed.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Sub-keys and values are enumerated in name order (case-insensitive); the
// index past the last gives ERROR_NO_MORE_ITEMS. Name sizes are in and out, in
// characters, without the terminating zero on the way out.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                  DWORD* classSize, void* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* dataSize);
LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, void* lastWriteTime);

// Writes the key's hive to its file now, merged with what other processes saved.
LONG RegFlushKey(HKEY key);

// Saves every changed hive (also done when a handle that changed a hive is
// closed, and at exit).
void RegFlushAll();
// Holds every save (closing a key, RegFlushKey, RegFlushAll) until released: the changes
// made meanwhile reach each hive's file in one save, so a process killed before the
// release leaves the files as they were. Releasing saves what is pending.
void RegHoldSaves(bool hold);
// Saves and forgets the loaded hives, so the next call reads the files again
// (from the configuration folder as it is then). Open handles become invalid.
void RegUnloadHives();

// A hive file whose last save failed (its changes are still pending) and why: an ERROR_* code.
struct RegSaveFailure
{
    std::string file;
    DWORD error = ERROR_SUCCESS;
};
// The hive files whose last save failed; a later save that succeeds takes its file off
// the list. The program tells the user of them at its exit.
std::vector<RegSaveFailure> RegFailedSaves();

// The last damaged hive file found and set aside ("" when none): the path it
// was renamed to. The program shows it to the user once.
std::string RegDamagedHiveReport();
// The same, once: the report is forgotten, so the user is told of one damage once.
std::string RegTakeDamagedHiveReport();

} // namespace win32

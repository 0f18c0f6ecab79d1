// Private-profile (INI) files with Windows semantics: case-insensitive
// sections and keys, values returned as written (inline ";" text included,
// one pair of surrounding quotes removed), updates in place. A file named
// without a folder lives in the user's data folder, read with a fallback to
// the installed share folder; the file itself is found case-insensitively.
// Thread-safe; writes are saved through a temporary file and a rename.
#pragma once

#include "platform/win32/Kernel.h"

#include <string>
#include <vector>

namespace win32 {

using UINT = unsigned int;

// As the Win32 call: a null section lists the section names, a null key the
// section's key names (each zero-terminated, the list ended by a second zero;
// a list that does not fit is cut and the result is size - 2). A value that
// does not fit is cut, and the result is size - 1. Returns the characters
// copied without the final zero.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName);
// The value's leading integer (decimal, or hex after "0x", with a sign); the
// default when the key is missing or empty.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);
// A null key deletes the section, a null value the key. False with the error
// code when the file cannot be written (ERROR_ACCESS_DENIED for a read-only file).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);
// The section's "key=value" lines, each zero-terminated, then a second zero.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* fileName);
DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* fileName);

// Convenience forms for C++ callers.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName);
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& fileName);
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& fileName);

// The path a file name stands for: for reading, the existing file (data
// folder first, then the share folders); for writing, the data folder.
std::string PrivateProfilePath(const std::string& fileName, bool forWriting);

} // namespace win32

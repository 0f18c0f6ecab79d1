// Typed values under the program's own registry key (the sub-keys of
// HKCU, Software, Quillan, Lumetra/32), beside the profile sections: numbers stored as raw
// binary of exactly their size, texts as REG_SZ, and the last active page of
// property sheets. Failures go to the diagnostic trace only. Any thread.
#pragma once

#include "platform/win32/Registry.h"

#include <QString>
#include <cstdint>
#include <string>

// "Software\Quillan\Lumetra/32\<prefix>\<name>" (or without the prefix).
std::string PellamRegistryPath(const char* name, const char* prefix = nullptr);

bool OpenPellamRegistryKey(win32::HKEY* out, const char* name, const char* prefix = nullptr);
bool CreatePellamRegistryKey(win32::HKEY* out, const char* name, const char* prefix = nullptr);
bool DeletePellamRegistryKey(const char* name, const char* prefix = nullptr);

// The type names of the typed helpers, as their diagnostic lines give them.
template <class T> struct RegistryTypeName;
#define LUMETRA_REGISTRY_TYPE(type, text)                                                                    \
    template <> struct RegistryTypeName<type>                                                                \
    {                                                                                                        \
        static constexpr const char* name = text;                                                            \
    };
LUMETRA_REGISTRY_TYPE(char, "CHAR")
LUMETRA_REGISTRY_TYPE(std::uint8_t, "BYTE")
LUMETRA_REGISTRY_TYPE(std::int16_t, "SHORT")
LUMETRA_REGISTRY_TYPE(std::uint16_t, "USHORT")
LUMETRA_REGISTRY_TYPE(std::int32_t, "INT")
LUMETRA_REGISTRY_TYPE(std::uint32_t, "UINT")
LUMETRA_REGISTRY_TYPE(float, "FLOAT")
LUMETRA_REGISTRY_TYPE(double, "DOUBLE")
#undef LUMETRA_REGISTRY_TYPE

// Untyped forms.
bool WriteRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, const void* data,
                       bool report);
bool ReadRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, void* data, bool report);

// The workers behind both forms; typeName names the type in the diagnostic line.
bool WriteRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, const void* data,
                       bool report, const char* typeName);
bool ReadRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, void* data, bool report,
                      const char* typeName);

// Typed forms: REG_BINARY of exactly sizeof(T) bytes; a read takes a REG_BINARY
// no larger than the type (its bytes land at the start of *out).
template <class T> bool WriteRegistryData(win32::HKEY key, const char* valueName, T value, bool report)
{
    return WriteRegistryData(key, valueName, sizeof(T), &value, report, RegistryTypeName<T>::name);
}
template <class T> bool ReadRegistryData(win32::HKEY key, const char* valueName, T* out, bool report)
{
    return ReadRegistryData(key, valueName, sizeof(T), out, report, RegistryTypeName<T>::name);
}

bool WriteRegistryString(win32::HKEY key, const char* valueName, const char* text, bool report);
bool WriteRegistryBinary(win32::HKEY key, const char* valueName, const void* data, std::uint32_t length,
                         bool report);
// A REG_SZ value that fits the buffer (with its terminator).
bool ReadRegistryString(win32::HKEY key, const char* valueName, char* buffer, std::uint32_t bufferSize,
                        bool report);
bool ReadRegistryString(win32::HKEY key, const char* valueName, QString& out, bool report);

// The stored page index of a sheet (named by its string id or a name); 0 when
// nothing readable is stored.
std::int16_t LoadLastActivePage(unsigned sheetStringId);
std::int16_t LoadLastActivePage(const QString& valueName);
void SaveLastActivePage(unsigned sheetStringId, std::int16_t page);
void SaveLastActivePage(const QString& valueName, std::int16_t page);
// Whether a page is stored under the name (the property sheets' store asks).
bool HasLastActivePage(const QString& valueName);

// "%s returned ERROR #%d: %s\n" with the system's text, handed to the
// diagnostic trace; answers the line.
QString FormatRegistryError(const QString& text, std::int32_t code);

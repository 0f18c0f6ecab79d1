// Owning wrapper of a registry key handle: closes the key when it goes, and
// offers typed access to its values. Use from any thread; one object per thread.
#pragma once

#include "platform/win32/Registry.h"

#include <string>
#include <vector>

namespace win32 {

class RegKey
{
public:
    RegKey() = default;
    explicit RegKey(HKEY key) : m_key(key) {}
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : m_key(other.Release()) {}
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    LONG Open(HKEY parent, const std::string& subKey, REGSAM access = KEY_ALL_ACCESS);
    LONG Create(HKEY parent, const std::string& subKey, const char* keyClass = nullptr,
                DWORD* disposition = nullptr);
    void Close();

    HKEY Get() const { return m_key; }
    HKEY Release();
    bool IsOpen() const { return m_key != nullptr; }
    explicit operator bool() const { return IsOpen(); }

    LONG SetString(const std::string& name, const std::string& value);
    LONG SetDword(const std::string& name, DWORD value);
    LONG SetBinary(const std::string& name, const void* data, DWORD size);

    // Each reader accepts only its own value type (ERROR_INVALID_DATA otherwise).
    LONG QueryString(const std::string& name, std::string& value) const;
    LONG QueryDword(const std::string& name, DWORD& value) const;
    LONG QueryBinary(const std::string& name, std::vector<BYTE>& value) const;
    // Type and size of a value without reading it.
    LONG QueryInfo(const std::string& name, DWORD* type, DWORD* size) const;

    LONG DeleteValue(const std::string& name);
    LONG DeleteSubKey(const std::string& name);

    std::vector<std::string> SubKeyNames() const;
    std::vector<std::string> ValueNames() const;

private:
    HKEY m_key = nullptr;
};

} // namespace win32

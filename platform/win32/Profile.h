// The application's profile as the MFC application class keeps it: sections
// under HKCU\Software\<company>\<profile name>\<section> with string, integer
// and binary entries. Owned by the application object; thread-safe because the
// registry calls are.
#pragma once

#include "platform/win32/Registry.h"

#include <string>
#include <vector>

namespace win32 {

class Profile
{
public:
    Profile() = default;
    explicit Profile(std::string profileName) : m_profileName(std::move(profileName)) {}

    // SetRegistryKey("Quillan") with the profile name "Lumetra/32" gives
    // HKCU\Software\Quillan\Lumetra/32. Until a company is set the profile
    // answers defaults and refuses writes.
    void SetRegistryKey(const std::string& company) { m_company = company; }
    void SetProfileName(const std::string& name) { m_profileName = name; }
    const std::string& RegistryKey() const { return m_company; }
    const std::string& ProfileName() const { return m_profileName; }
    // "Software\Quillan\Lumetra/32", relative to HKEY_CURRENT_USER.
    std::string AppKeyPath() const;

    // Open keys the caller closes (RegCloseKey or a RegKey); null when absent.
    // The Get form creates nothing; the create form makes missing keys.
    HKEY GetAppRegistryKey(bool create = true) const;
    HKEY GetSectionKey(const char* section, bool create = true) const;

    // Each reader takes only its own value type and gives the default otherwise.
    std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
    int GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    // Any REG_BINARY value of the entry.
    bool GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) const;
    // Only a REG_BINARY value of exactly size bytes is taken; data is left alone otherwise.
    bool GetProfileBinary(const char* section, const char* entry, void* data, std::size_t size) const;

    // A null entry deletes the section (with no sub-keys); a null value deletes the entry.
    bool WriteProfileString(const char* section, const char* entry, const char* value);
    bool WriteProfileInt(const char* section, const char* entry, int value);
    bool WriteProfileBinary(const char* section, const char* entry, const void* data, std::size_t size);

private:
    std::string m_company;
    std::string m_profileName;
};

} // namespace win32

// Profile entries over the registry; each call opens and closes its section
// key, so every write is saved as it happens.
#include "platform/win32/Profile.h"

#include "platform/win32/RegKey.h"

#include <cstring>

namespace win32 {

// Stores program settings as registry values, with one key per section below HKEY_CURRENT_USER.
// AppKeyPath builds the base path and is empty until both names are set, which makes the key
// getters return null, the readers fall back and the writers fail. Readers open a section without
// creating it; writers that store a value create it. A RegKey in each reader and writer owns the
// handle, and closing it is what saves pending changes. That happens after the result is fixed, so
// true does not cover the save to disk.
std::string Profile::AppKeyPath() const
{
    if (m_company.empty() || m_profileName.empty()) return {};
    return "Software\\" + m_company + "\\" + m_profileName;
}

HKEY Profile::GetAppRegistryKey(bool create) const
{
    std::string path = AppKeyPath();
    if (path.empty()) return nullptr;
    RegKey key;
    LONG rc = create ? key.Create(HKEY_CURRENT_USER, path) : key.Open(HKEY_CURRENT_USER, path);
    // Release hands the handle to the caller; without it the RegKey would close the handle on
    // return.
    return rc == ERROR_SUCCESS ? key.Release() : nullptr;
}

HKEY Profile::GetSectionKey(const char* section, bool create) const
{
    if (!section) return nullptr;
    std::string path = AppKeyPath();
    if (path.empty()) return nullptr;
    // An empty section names the program's own key.
    if (*section) {
        path += "\\";
        path += section;
    }
    RegKey key;
    LONG rc = create ? key.Create(HKEY_CURRENT_USER, path) : key.Open(HKEY_CURRENT_USER, path);
    return rc == ERROR_SUCCESS ? key.Release() : nullptr;
}

std::string Profile::GetProfileString(const char* section, const char* entry, const char* defaultValue) const
{
    std::string fallback = defaultValue ? defaultValue : "";
    RegKey key(GetSectionKey(section, false));
    std::string value;
    if (!key || !entry || key.QueryString(entry, value) != ERROR_SUCCESS) return fallback;
    return value;
}

int Profile::GetProfileInt(const char* section, const char* entry, int defaultValue) const
{
    RegKey key(GetSectionKey(section, false));
    DWORD value = 0;
    if (!key || !entry || key.QueryDword(entry, value) != ERROR_SUCCESS) return defaultValue;
    // The stored 32 bits are read back as signed: 0xFFFFFFFF gives -1, matching the cast in
    // WriteProfileInt.
    return static_cast<int>(value);
}

bool Profile::GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) const
{
    RegKey key(GetSectionKey(section, false));
    return key && entry && key.QueryBinary(entry, data) == ERROR_SUCCESS;
}

bool Profile::GetProfileBinary(const char* section, const char* entry, void* data, std::size_t size) const
{
    std::vector<BYTE> stored;
    if (!GetProfileBinary(section, entry, stored) || stored.size() != size) return false;
    // A size of 0 matches an empty stored value, and then data may be null.
    if (size) std::memcpy(data, stored.data(), size);
    return true;
}

bool Profile::WriteProfileString(const char* section, const char* entry, const char* value)
{
    if (!section) return false;
    if (!entry) {
        RegKey app(GetAppRegistryKey(false));
        return app && app.DeleteSubKey(section) == ERROR_SUCCESS;
    }
    // A null value opens the section without creating it, so that deleting an entry leaves no
    // empty section behind.
    RegKey key(GetSectionKey(section, value != nullptr));
    if (!key) return false;
    if (!value) {
        LONG rc = key.DeleteValue(entry);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    return key.SetString(entry, value) == ERROR_SUCCESS;
}

bool Profile::WriteProfileInt(const char* section, const char* entry, int value)
{
    if (!entry) return false;
    RegKey key(GetSectionKey(section));
    return key && key.SetDword(entry, static_cast<DWORD>(value)) == ERROR_SUCCESS;
}

bool Profile::WriteProfileBinary(const char* section, const char* entry, const void* data, std::size_t size)
{
    // Sizes above 32 bits are refused before the cast, which would cut 0x100000001 down to 1.
    if (!entry || size > 0xFFFFFFFFu) return false;
    RegKey key(GetSectionKey(section));
    return key && key.SetBinary(entry, data, static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

} // namespace win32

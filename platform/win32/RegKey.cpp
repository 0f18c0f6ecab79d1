// Owning registry key wrapper.
#include "platform/win32/RegKey.h"

#include <utility>

namespace win32 {

// Owns one registry handle and gives typed access to the values of its key. Open, Create and move
// assignment close the handle held before and take the new one; Release gives it away, and the
// destructor closes what is left. The readers work in local buffers and assign the caller's result
// after their checks have passed, so a failed read leaves it unchanged. Errors are the codes of
// the registry calls, with ERROR_INVALID_DATA added for a value of another type.
RegKey& RegKey::operator=(RegKey&& other) noexcept
{
    // Without this test a self-assignment would close the very handle it is meant to keep.
    if (this != &other) {
        Close();
        m_key = other.Release();
    }
    return *this;
}

LONG RegKey::Open(HKEY parent, const std::string& subKey, REGSAM access)
{
    // RegOpenKeyEx overwrites m_key, so the old handle is closed first or it would stay open for
    // good. For the same reason parent must not be the handle this object holds.
    Close();
    return RegOpenKeyEx(parent, subKey.c_str(), 0, access, &m_key);
}

LONG RegKey::Create(HKEY parent, const std::string& subKey, const char* keyClass, DWORD* disposition)
{
    Close();
    return RegCreateKeyEx(parent, subKey.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &m_key, disposition);
}

void RegKey::Close()
{
    if (m_key) {
        RegCloseKey(m_key);
        // Clearing the field makes a second Close, such as the destructor's, do nothing.
        m_key = nullptr;
    }
}

HKEY RegKey::Release()
{
    return std::exchange(m_key, nullptr);
}

LONG RegKey::SetString(const std::string& name, const std::string& value)
{
    return RegSetValueEx(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
}

LONG RegKey::SetDword(const std::string& name, DWORD value)
{
    // Bytes are laid out low byte first whatever the machine's order: 0x01020304 is stored as 04
    // 03 02 01.
    BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)};
    return RegSetValueEx(m_key, name.c_str(), 0, REG_DWORD, bytes, 4);
}

LONG RegKey::SetBinary(const std::string& name, const void* data, DWORD size)
{
    return RegSetValueEx(m_key, name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

LONG RegKey::QueryInfo(const std::string& name, DWORD* type, DWORD* size) const
{
    return RegQueryValueEx(m_key, name.c_str(), nullptr, type, nullptr, size);
}

LONG RegKey::QueryString(const std::string& name, std::string& value) const
{
    DWORD type = 0, size = 0;
    if (LONG rc = QueryInfo(name, &type, &size); rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    std::string buffer(size, '\0');
    // If the value grows between the two calls, this one returns ERROR_MORE_DATA and the caller's
    // string is left alone.
    if (LONG rc = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                  &size);
        rc != ERROR_SUCCESS)
        return rc;
    buffer.resize(size);
    // Stored texts carry their terminating zero; a stray one inside ends the text as in C.
    value = std::string(buffer.c_str());
    return ERROR_SUCCESS;
}

LONG RegKey::QueryDword(const std::string& name, DWORD& value) const
{
    DWORD type = 0, size = 4;
    BYTE bytes[4] = {};
    // A value longer than 4 bytes fails in this call with ERROR_MORE_DATA; the type test below
    // sees the values that fit.
    if (LONG rc = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, bytes, &size); rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_DWORD || size != 4) return ERROR_INVALID_DATA;
    // Each byte is widened before the shift; as a promoted int, a high byte of 0x80 or more would
    // be shifted into the sign bit.
    value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
            static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
    return ERROR_SUCCESS;
}

LONG RegKey::QueryBinary(const std::string& name, std::vector<BYTE>& value) const
{
    DWORD type = 0, size = 0;
    if (LONG rc = QueryInfo(name, &type, &size); rc != ERROR_SUCCESS) return rc;
    if (type != REG_BINARY) return ERROR_INVALID_DATA;
    std::vector<BYTE> buffer(size);
    if (LONG rc = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, buffer.data(), &size);
        rc != ERROR_SUCCESS)
        return rc;
    buffer.resize(size);
    value = std::move(buffer);
    return ERROR_SUCCESS;
}

LONG RegKey::DeleteValue(const std::string& name)
{
    return RegDeleteValue(m_key, name.c_str());
}

LONG RegKey::DeleteSubKey(const std::string& name)
{
    return RegDeleteKey(m_key, name.c_str());
}

std::vector<std::string> RegKey::SubKeyNames() const
{
    std::vector<std::string> names;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKey(m_key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::string buffer(longest + 1, '\0');
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(buffer.size());
        LONG rc = RegEnumKeyEx(m_key, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            // A longer name may have appeared since the length was asked for. The call left the
            // needed length in size, without the zero. Stepping back repeats the same index; at 0
            // the unsigned i wraps to its maximum and ++i returns it to 0.
            buffer.resize(size + 1);
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(buffer.data(), size);
    }
    return names;
}

std::vector<std::string> RegKey::ValueNames() const
{
    std::vector<std::string> names;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKey(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                        nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::string buffer(longest + 1, '\0');
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(buffer.size());
        // Type and data are passed as null, so just the name is copied; a longer name is retried
        // as in SubKeyNames.
        LONG rc = RegEnumValue(m_key, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size + 1);
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(buffer.data(), size);
    }
    return names;
}

} // namespace win32

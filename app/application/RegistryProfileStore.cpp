// Profile store over the registry-backed profile.
#include "app/application/RegistryProfileStore.h"

#include "platform/win32/RegKey.h"

namespace {

// Converts between the framework's QString interface and the UTF-8 strings of the registry
// profile. SetKey passes on the two names; string and integer reads query the section's key
// directly, while binary reads and the writes go through the profile's own functions.
std::string Utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

} // namespace

void CRegistryProfileStore::SetKey(const QString& company, const QString& application)
{
    m_profile.SetRegistryKey(Utf8(company));
    m_profile.SetProfileName(Utf8(application));
}

std::optional<QString> CRegistryProfileStore::GetString(const QString& section, const QString& entry)
{
    win32::RegKey key(m_profile.GetSectionKey(Utf8(section).c_str(), false));
    std::string value;
    // A missing section and a failed query both give no value, which the caller can tell from a
    // stored empty string.
    if (!key || key.QueryString(Utf8(entry), value) != win32::ERROR_SUCCESS) return std::nullopt;
    return QString::fromStdString(value);
}

std::optional<int> CRegistryProfileStore::GetInt(const QString& section, const QString& entry)
{
    win32::RegKey key(m_profile.GetSectionKey(Utf8(section).c_str(), false));
    win32::DWORD value = 0;
    if (!key || key.QueryDword(Utf8(entry), value) != win32::ERROR_SUCCESS) return std::nullopt;
    // The stored 32 bits are reinterpreted as signed, so a value of 0xFFFFFFFF reads back as -1.
    return static_cast<int>(value);
}

std::optional<QByteArray> CRegistryProfileStore::GetBinary(const QString& section, const QString& entry)
{
    std::vector<win32::BYTE> data;
    if (!m_profile.GetProfileBinary(Utf8(section).c_str(), Utf8(entry).c_str(), data)) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

bool CRegistryProfileStore::WriteString(const QString& section, const QString& entry, const QString& value)
{
    const std::string s = Utf8(section), e = Utf8(entry), v = Utf8(value);
    // Null and empty differ here: a null QString is passed on as a null pointer, an empty one as
    // "". Testing isEmpty instead would merge the two cases.
    return m_profile.WriteProfileString(s.c_str(), entry.isNull() ? nullptr : e.c_str(),
                                        value.isNull() ? nullptr : v.c_str());
}

bool CRegistryProfileStore::WriteInt(const QString& section, const QString& entry, int value)
{
    return m_profile.WriteProfileInt(Utf8(section).c_str(), Utf8(entry).c_str(), value);
}

bool CRegistryProfileStore::WriteBinary(const QString& section, const QString& entry, const QByteArray& value)
{
    // The size is passed explicitly, so zero bytes inside the data are kept.
    return m_profile.WriteProfileBinary(Utf8(section).c_str(), Utf8(entry).c_str(), value.constData(),
                                        static_cast<std::size_t>(value.size()));
}

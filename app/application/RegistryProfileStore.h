// The application's profile kept in the registry hive (one key per section
// below the program's key of HKCU), plugged into the framework's profile store at start-up
// so every profile read and write of the program lands there. Thread-safe.
#pragma once

#include "platform/framework/docview/AppProfile.h"
#include "platform/win32/Profile.h"

class CRegistryProfileStore : public fw::ProfileStore
{
public:
    void SetKey(const QString& company, const QString& application) override;
    std::optional<QString> GetString(const QString& section, const QString& entry) override;
    std::optional<int> GetInt(const QString& section, const QString& entry) override;
    std::optional<QByteArray> GetBinary(const QString& section, const QString& entry) override;
    bool WriteString(const QString& section, const QString& entry, const QString& value) override;
    bool WriteInt(const QString& section, const QString& entry, int value) override;
    bool WriteBinary(const QString& section, const QString& entry, const QByteArray& value) override;

private:
    win32::Profile m_profile;
};

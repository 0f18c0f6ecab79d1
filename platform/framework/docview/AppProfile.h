// Where the application's profile (sections of entries under the program's registry
// key) is kept. The application talks to this interface; the registry-backed store
// plugs in, and tests and hidden runs may keep it in memory. Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <optional>

namespace fw {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // The profile lives under HKCU\Software\<company>\<application>.
    virtual void SetKey(const QString& company, const QString& application) = 0;
    virtual std::optional<QString> GetString(const QString& section, const QString& entry) = 0;
    virtual std::optional<int> GetInt(const QString& section, const QString& entry) = 0;
    virtual std::optional<QByteArray> GetBinary(const QString& section, const QString& entry) = 0;
    // A null string removes the entry.
    virtual bool WriteString(const QString& section, const QString& entry, const QString& value) = 0;
    virtual bool WriteInt(const QString& section, const QString& entry, int value) = 0;
    virtual bool WriteBinary(const QString& section, const QString& entry, const QByteArray& value) = 0;
};

// Entries kept in memory, case-insensitive like the registry; values of one type
// are not read back as another.
class MemoryProfileStore : public ProfileStore {
public:
    void SetKey(const QString& company, const QString& application) override;
    std::optional<QString> GetString(const QString& section, const QString& entry) override;
    std::optional<int> GetInt(const QString& section, const QString& entry) override;
    std::optional<QByteArray> GetBinary(const QString& section, const QString& entry) override;
    bool WriteString(const QString& section, const QString& entry, const QString& value) override;
    bool WriteInt(const QString& section, const QString& entry, int value) override;
    bool WriteBinary(const QString& section, const QString& entry, const QByteArray& value) override;

private:
    struct Value {
        enum Kind { String, Int, Binary } kind;
        QString text;
        int number = 0;
        QByteArray bytes;
    };
    static QString Key(const QString& section, const QString& entry);
    std::mutex m_mutex;
    QString m_root;
    std::map<QString, Value> m_values;
};

} // namespace fw

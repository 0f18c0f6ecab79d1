// The in-memory profile store.
#include "platform/framework/docview/AppProfile.h"

namespace fw {

// Keeps typed profile entries in one map, where writers store a tagged value under a key made by
// case-folding the section and the entry. Readers build the same key and answer only when the tag
// fits the type asked for. The public methods hold the one mutex for their whole body, so the key
// builder must not lock it: the mutex is not recursive.
QString MemoryProfileStore::Key(const QString& section, const QString& entry)
{
    return section.toCaseFolded() + QLatin1Char('\\') + entry.toCaseFolded();
}

void MemoryProfileStore::SetKey(const QString& company, const QString& application)
{
    std::lock_guard lock(m_mutex);
    m_root = QStringLiteral("Software\\") + company + QLatin1Char('\\') + application;
}

std::optional<QString> MemoryProfileStore::GetString(const QString& section, const QString& entry)
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(Key(section, entry));
    // After WriteInt stores 5, GetString finds the entry but its kind is Int, so the caller gets
    // nullopt just as for an absent entry.
    if (it == m_values.end() || it->second.kind != Value::String)
        return std::nullopt;
    return it->second.text;
}

std::optional<int> MemoryProfileStore::GetInt(const QString& section, const QString& entry)
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(Key(section, entry));
    if (it == m_values.end() || it->second.kind != Value::Int)
        return std::nullopt;
    return it->second.number;
}

std::optional<QByteArray> MemoryProfileStore::GetBinary(const QString& section, const QString& entry)
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(Key(section, entry));
    if (it == m_values.end() || it->second.kind != Value::Binary)
        return std::nullopt;
    return it->second.bytes;
}

bool MemoryProfileStore::WriteString(const QString& section, const QString& entry, const QString& value)
{
    std::lock_guard lock(m_mutex);
    // Null and empty differ: QString() erases the entry, and succeeds even if there was none,
    // while "" is stored and read back as an empty string.
    if (value.isNull())
        m_values.erase(Key(section, entry));
    else
        m_values[Key(section, entry)] = Value{Value::String, value, 0, {}};
    return true;
}

bool MemoryProfileStore::WriteInt(const QString& section, const QString& entry, int value)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole value, kind included, so a string held under the same key is gone.
    m_values[Key(section, entry)] = Value{Value::Int, {}, value, {}};
    return true;
}

bool MemoryProfileStore::WriteBinary(const QString& section, const QString& entry, const QByteArray& value)
{
    std::lock_guard lock(m_mutex);
    m_values[Key(section, entry)] = Value{Value::Binary, {}, 0, value};
    return true;
}

} // namespace fw

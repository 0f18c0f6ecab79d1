// The process-wide table of registered message names.
#include "platform/framework/base/Types.h"

#include <QHash>
#include <QString>
#include <mutex>

namespace fw {

// Hands out process-wide message numbers by case-folded name under one lock, so "Abc" and "ABC"
// share a number.
UINT RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty())
        return 0;
    static std::mutex mutex;
    static QHash<QString, UINT> table;
    static UINT next = REGISTERED_MESSAGE_FIRST;
    std::lock_guard lock(mutex);
    const QString key = name.toCaseFolded();
    if (auto it = table.constFind(key); it != table.constEnd())
        return it.value();
    // Tested after the lookup, so known names still resolve once the range is used up.
    if (next > REGISTERED_MESSAGE_LAST)
        return 0;
    table.insert(key, next);
    return next++;
}

UINT RegisterWindowMessage(const char* name) { return RegisterWindowMessage(QString::fromUtf8(name ? name : "")); }

} // namespace fw

// The server's object map: the creatable classes of the class list in registration order.
#include "automation/server/ObjectMap.h"

#include "automation/server/ObjectClassList.h"
#include "automation/server/PellamTypeLib.h"

namespace automation {

namespace {
// The class list as the registration reads it.
constexpr auto kEntries = [] {
    std::array<ObjectMapEntry, kObjectClasses.size()> entries{};
    for (std::size_t i = 0; i < kObjectClasses.size(); ++i) {
        const ObjectClass& c = kObjectClasses[i];
        entries[i] = {c.index,       c.coclass,           c.progId, c.versionIndependentProgId,
                      c.description, CoClassGuid(c.index)};
    }
    return entries;
}();
} // namespace

std::span<const ObjectMapEntry> ObjectMap() { return kEntries; }

const ObjectMapEntry* FindObjectMapEntry(const QString& coclassOrProgId)
{
    for (const ObjectMapEntry& e : kEntries)
        if (coclassOrProgId.compare(QLatin1String(e.coclass), Qt::CaseInsensitive) == 0 ||
            coclassOrProgId.compare(QLatin1String(e.progId), Qt::CaseInsensitive) == 0 ||
            coclassOrProgId.compare(QLatin1String(e.versionIndependentProgId), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace automation

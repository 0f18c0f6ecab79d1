// The server's object map (the creatable classes, their ProgIDs, descriptions
// and class ids), read by the registration, the class-object registration and
// the class registry. Constant data; any thread.
#pragma once

#include "platform/com/Guid.h"

#include <QString>
#include <span>

namespace automation {

struct ObjectMapEntry
{
    int index;
    const char* coclass;
    const char* progId;                   // versioned
    const char* versionIndependentProgId; // equal to progId for classes without a version
    const char* description;
    com::Guid clsid;
};

std::span<const ObjectMapEntry> ObjectMap();
// By coclass name or either ProgID (case-insensitive); null when none.
const ObjectMapEntry* FindObjectMapEntry(const QString& coclassOrProgId);

} // namespace automation

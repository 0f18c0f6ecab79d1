// Run-time class records and the program-wide name table.
#include "platform/framework/base/Object.h"

#include <cstring>
#include <map>
#include <mutex>

namespace fw {

namespace {
// Keeps a table from class name to run-time class record, filled by static registrar objects and
// read for lookup, listing and creation by name. Kinship tests do not use the table; they follow
// the base pointers from record to record.
struct NameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
struct ClassTable {
    std::mutex mutex;
    std::map<const char*, const CRuntimeClass*, NameLess> byName;
};
ClassTable& Table()
{
    // Built on first use, so registrars in other source files can run during static initialisation
    // in whatever order.
    static ClassTable table;
    return table;
}
} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};
static const CRuntimeClassRegistrar registerCObject(&CObject::classCObject);

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return cls && GetRuntimeClass()->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // A class counts as derived from itself, and a null base gives false because the loop ends
    // before comparing null.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base)
            return true;
    }
    return false;
}

CRuntimeClassRegistrar::CRuntimeClassRegistrar(const CRuntimeClass* record)
{
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    // The map stores the name pointer, not a copy, so record and name must outlive the table. With
    // a duplicate name, emplace keeps the first record.
    t.byName.emplace(record->m_lpszClassName, record);
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (!className)
        return nullptr;
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(className);
    return it == t.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(const char* className)
{
    const CRuntimeClass* record = FromName(className);
    // FromName has released the lock by now, so a constructor may itself look up classes without
    // deadlocking.
    return record ? record->CreateObject() : nullptr;
}

std::vector<const CRuntimeClass*> CRuntimeClass::AllClasses()
{
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    std::vector<const CRuntimeClass*> out;
    for (const auto& [name, record] : t.byName)
        out.push_back(record);
    return out;
}

} // namespace fw

// Type-library lookups and the process's registered libraries.
#include "platform/com/TypeLib.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace com {

namespace {
// Guards g_libs, which holds plain pointers. A registered library has to outlive its registration,
// and also the use of a pointer from Load, because the lock is released when Load returns.
std::mutex g_libsMutex;
std::vector<const TypeLib*> g_libs;

bool SameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
} // namespace

const EnumInfo* TypeLib::FindEnum(const QString& name) const
{
    for (const EnumInfo* e : m_info.enums)
        if (SameName(name, e->name))
            return e;
    return nullptr;
}

const InterfaceInfo* TypeLib::FindInterface(const QString& name) const
{
    for (const InterfaceInfo* i : m_info.interfaces)
        if (SameName(name, i->name))
            return i;
    return nullptr;
}

const InterfaceInfo* TypeLib::FindInterface(const Guid& iid) const
{
    for (const InterfaceInfo* i : m_info.interfaces)
        if (i->iid == iid)
            return i;
    return nullptr;
}

const CoClassInfo* TypeLib::FindCoClass(const QString& name) const
{
    for (const CoClassInfo* c : m_info.coclasses)
        if (SameName(name, c->name))
            return c;
    return nullptr;
}

const CoClassInfo* TypeLib::FindCoClass(const Guid& clsid) const
{
    for (const CoClassInfo* c : m_info.coclasses)
        if (c->clsid == clsid)
            return c;
    return nullptr;
}

// Type names go before member names, so a member that shares its name with an interface is
// reported as the interface. enumOut is filled for Kind::Enum and is null for the other results.
TypeLib::Kind TypeLib::FindName(const QString& name, const EnumInfo** enumOut) const
{
    if (enumOut)
        *enumOut = nullptr;
    if (const EnumInfo* e = FindEnum(name)) {
        if (enumOut)
            *enumOut = e;
        return Kind::Enum;
    }
    if (FindInterface(name))
        return Kind::Interface;
    if (FindCoClass(name))
        return Kind::CoClass;
    // The name search also matches members: a member name finds its enumeration.
    for (const EnumInfo* e : m_info.enums)
        for (const EnumMember& m : e->members)
            if (SameName(name, m.name)) {
                if (enumOut)
                    *enumOut = e;
                return Kind::Enum;
            }
    return Kind::None;
}

QString TypeLib::ConstantName(const QString& enumName, std::int32_t value) const
{
    // The lookup goes through FindName, so enumName may also be the name of a member, whose
    // enumeration is then searched.
    const EnumInfo* e = nullptr;
    if (FindName(enumName, &e) == Kind::Enum && e)
        for (const EnumMember& m : e->members)
            if (m.value == value)
                return QLatin1String(m.name);
    return QString::number(value);
}

void TypeLib::ForEachConstant(const std::function<void(const EnumMember&, const EnumInfo&)>& visit) const
{
    for (const EnumInfo* e : m_info.enums)
        for (const EnumMember& m : e->members)
            visit(m, *e);
}

void TypeLib::Register(const TypeLib* lib)
{
    std::lock_guard lock(g_libsMutex);
    // A second registration of the same pointer adds nothing, so one Unregister removes the
    // library however often it was registered.
    if (std::find(g_libs.begin(), g_libs.end(), lib) == g_libs.end())
        g_libs.push_back(lib);
}

void TypeLib::Unregister(const TypeLib* lib)
{
    std::lock_guard lock(g_libsMutex);
    // Unregistering a pointer that is not in the list changes nothing.
    g_libs.erase(std::remove(g_libs.begin(), g_libs.end(), lib), g_libs.end());
}

HRESULT TypeLib::Load(const Guid& libid, std::uint16_t major, std::uint16_t minor, const TypeLib** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::lock_guard lock(g_libsMutex);
    for (const TypeLib* lib : g_libs) {
        const TypeLibInfo& info = lib->Info();
        // The major version must be equal and the minor at least the one asked for: a request for
        // 1.2 takes a registered 1.5, but not 1.1 or 2.0. With several matches the earliest
        // registered wins, not the highest minor.
        if (info.libid == libid && info.major == major && info.minor >= minor) {
            *out = lib;
            return S_OK;
        }
    }
    return TYPE_E_LIBNOTREGISTERED;
}

HRESULT GetTypeLibConstantName(const Guid& libid, std::uint16_t major, std::uint16_t minor, const QString& enumName,
                               std::int32_t value, QString& out)
{
    // Set before the load, so the caller has usable text even when the failure code is returned.
    out = QString::number(value);
    const TypeLib* lib = nullptr;
    HRESULT hr = TypeLib::Load(libid, major, minor, &lib);
    if (FAILED(hr))
        return hr;
    out = lib->ConstantName(enumName, value);
    return S_OK;
}

} // namespace com

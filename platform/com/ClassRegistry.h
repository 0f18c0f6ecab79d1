// The process's running class objects by class id, and the ProgIDs that name
// them (versioned and version-independent): in-process creation for scripts
// and the D-Bus bridge. The registry is shared by all threads (locked); the
// objects it creates belong to the UI thread.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/Guid.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace com {

class ClassRegistry
{
public:
    // Registers a class object; cookie identifies it for revoking. E_INVALIDARG
    // for a null class id or factory.
    static HRESULT RegisterClassObject(const Guid& clsid, ComPtr<ClassFactory> factory, std::uint32_t* cookie);
    static HRESULT RevokeClassObject(std::uint32_t cookie);
    static HRESULT GetClassObject(const Guid& clsid, ComPtr<ClassFactory>& out); // REGDB_E_CLASSNOTREG

    // A ProgID names a class id (case-insensitive; a later entry replaces an earlier).
    static void RegisterProgId(const QString& progId, const Guid& clsid);
    static HRESULT CLSIDFromProgID(const QString& progId, Guid& out); // CO_E_CLASSSTRING when unknown
    static QStringList ProgIds();

    static HRESULT CreateInstance(const Guid& clsid, ComPtr<Dispatch>& out);
    // progId may also be a class id in braces. CO_E_CLASSSTRING for an unknown
    // name, REGDB_E_CLASSNOTREG when no class object runs for it, or the
    // factory's own failure.
    static HRESULT CreateObject(const QString& progId, ComPtr<Dispatch>& out);

    // Forgets every class object and ProgID (tests, shut-down).
    static void Clear();
};

} // namespace com

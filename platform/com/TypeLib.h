// A loaded type library: lookups over its constant tables (types by name,
// enumeration constants, interfaces by IID, coclasses by CLSID) and the
// process-wide list of registered libraries, loaded by LIBID and version as
// the recorder and the script host do. Registered once at start-up on the UI
// thread; lookups from any thread afterwards.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/TypeInfo.h"

#include <QString>
#include <functional>

namespace com {

class TypeLib
{
public:
    explicit TypeLib(const TypeLibInfo& info) : m_info(info) {}

    const TypeLibInfo& Info() const { return m_info; }

    const EnumInfo* FindEnum(const QString& name) const;
    const InterfaceInfo* FindInterface(const QString& name) const;
    const InterfaceInfo* FindInterface(const Guid& iid) const;
    const CoClassInfo* FindCoClass(const QString& name) const;
    const CoClassInfo* FindCoClass(const Guid& clsid) const;

    // The library's name search: a type name, or the name of an enumeration
    // member (which finds the enumeration holding it). Case-insensitive.
    enum class Kind { None, Enum, Interface, CoClass };
    Kind FindName(const QString& name, const EnumInfo** enumOut = nullptr) const;

    // The member of enumeration enumName with this value (first declared wins),
    // else the value's decimal text. An enumName that is not an enumeration
    // also gives the decimal text.
    QString ConstantName(const QString& enumName, std::int32_t value) const;

    // Every enumeration member as a (name, value) constant, in declaration
    // order, for the script engine's global constants.
    void ForEachConstant(const std::function<void(const EnumMember&, const EnumInfo&)>& visit) const;

    // Registration of loaded libraries in this process. Load answers
    // TYPE_E_LIBNOTREGISTERED when no library with that LIBID and major
    // version (and at least that minor version) was registered.
    static void Register(const TypeLib* lib);
    static void Unregister(const TypeLib* lib);
    static HRESULT Load(const Guid& libid, std::uint16_t major, std::uint16_t minor, const TypeLib** out);

private:
    const TypeLibInfo& m_info;
};

// The recorder's helper: S_OK with the member name or the decimal text, or the
// failure of loading the library (the text is then the decimal text).
HRESULT GetTypeLibConstantName(const Guid& libid, std::uint16_t major, std::uint16_t minor,
                               const QString& enumName, std::int32_t value, QString& out);

} // namespace com

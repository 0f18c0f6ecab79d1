// The type-library model: interfaces with their member tables, coclasses and
// enumerations, as constant tables the program writes once. Invoke, the
// recorder's constant names and the script engine all read these; nothing is
// copied into a second form. Immutable after start-up; any thread may read.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <span>

namespace com {

// Kinds of a member; a property's get and put share one memid.
enum InvokeKind : std::uint16_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum ParamFlags : std::uint16_t {
    PARAMFLAG_NONE = 0,
    PARAMFLAG_FIN = 0x1,
    PARAMFLAG_FOUT = 0x2,
    PARAMFLAG_FOPT = 0x10,
    PARAMFLAG_FHASDEFAULT = 0x20,
};

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

// First member id of the enumerations' members, in declaration order.
constexpr DISPID kEnumMemberIdBase = 1073741824;

struct ParamInfo
{
    const char* name;
    // Declared type: a scalar (coerced on entry), VT_VARIANT (passed as given),
    // VT_BYREF | x (the caller must pass exactly that reference type),
    // VT_ARRAY | x.
    VARTYPE type;
    std::uint16_t flags = PARAMFLAG_FIN;
    // Default of an optional parameter as text ("0", "1", "" for an empty
    // string), or null for an optional VARIANT that arrives as Missing.
    const char* defaultValue = nullptr;
    // For an object parameter: the class of object it takes, named when a call gives none.
    const char* objectClass = nullptr;
};

struct MemberInfo
{
    const char* name;
    DISPID memid;
    InvokeKind kind;
    // Return type (VT_EMPTY for none); for a property get, the property's type.
    VARTYPE returnType;
    std::span<const ParamInfo> params; // for a put, the value is the last one
    const char* help = "";
};

struct InterfaceInfo
{
    const char* name;
    Guid iid;
    const char* help;
    std::span<const MemberInfo> members;
    const InterfaceInfo* base = nullptr; // members of the base are members too
    bool dual = true;

    // Member lookup by name (case-insensitive) and kind mask, then along the base chain.
    const MemberInfo* Find(const QString& name, unsigned kinds) const;
    const MemberInfo* Find(DISPID memid, unsigned kinds) const;
    // The memid callers use for member: its own, or, when an interface above it in the chain
    // numbers a member of its own the same, the base's level (1 = the direct base) in the high
    // word, as dispatch maps number the members of base classes. Find takes either.
    DISPID DispIdOf(const MemberInfo& member) const;
    // The memid of a name, DISPID_UNKNOWN when none.
    DISPID IdOfName(const QString& name) const;
};

struct EnumMember
{
    const char* name;
    std::int32_t value;
    const char* help = "";
};

struct EnumInfo
{
    const char* name;
    const char* help;
    std::span<const EnumMember> members; // declaration order
};

struct CoClassInfo
{
    const char* name;
    Guid clsid;
    const char* help;
    std::span<const InterfaceInfo* const> interfaces; // default first
};

struct TypeLibInfo
{
    const char* name;
    Guid libid;
    std::uint16_t major;
    std::uint16_t minor;
    std::uint32_t lcid;
    const char* help;
    std::span<const InterfaceInfo* const> interfaces;
    std::span<const CoClassInfo* const> coclasses;
    std::span<const EnumInfo* const> enums;
};

} // namespace com

// Member lookup in interface tables.
#include "platform/com/TypeInfo.h"

namespace com {

// The walk starts at this interface, so a redeclared member wins over the base's one of the same
// name. A get and a put share a name, and the kinds mask picks between them.
const MemberInfo* InterfaceInfo::Find(const QString& name, unsigned kinds) const
{
    for (const InterfaceInfo* i = this; i; i = i->base)
        for (const MemberInfo& m : i->members)
            if ((m.kind & kinds) && name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
                return &m;
    return nullptr;
}

namespace {

// True when an interface above level in the chain from top uses memid itself, hiding level's.
bool Hidden(const InterfaceInfo* top, const InterfaceInfo* level, DISPID memid)
{
    // The walk stops before level itself, so the member being numbered does not count as hiding
    // itself.
    for (const InterfaceInfo* i = top; i && i != level; i = i->base)
        for (const MemberInfo& m : i->members)
            if (m.memid == memid) return true;
    return false;
}

constexpr int kLevelShift = 16;
constexpr DISPID kOwnIdMask = 0xFFFF;

} // namespace

DISPID InterfaceInfo::DispIdOf(const MemberInfo& member) const
{
    // Members are matched by address, so the argument must be the table's own entry; a copy just
    // gets its plain memid. When this interface also uses 5, the direct base's member 5 becomes (1
    // << 16) | 5 = 65541.
    int level = 0;
    for (const InterfaceInfo* i = this; i; i = i->base, ++level)
        for (const MemberInfo& m : i->members)
            if (&m == &member)
                return level > 0 && member.memid > 0 && member.memid <= kOwnIdMask &&
                               Hidden(this, i, member.memid)
                           ? (level << kLevelShift) | member.memid
                           : member.memid;
    return member.memid;
}

const MemberInfo* InterfaceInfo::Find(DISPID memid, unsigned kinds) const
{
    // Negative reserved ids shift to a negative level, and kEnumMemberIdBase gives 16384, so both
    // go straight to the plain search.
    if (const int level = memid >> kLevelShift; level > 0 && level < 0x100) {
        const InterfaceInfo* at = this;
        for (int k = 0; k < level && at; ++k)
            at = at->base;
        const DISPID own = memid & kOwnIdMask;
        // The Hidden test mirrors DispIdOf; without it a large id of a member's own could be taken
        // for a level.
        if (at && Hidden(this, at, own))
            for (const MemberInfo& m : at->members)
                if ((m.kind & kinds) && m.memid == own) return &m;
    }
    for (const InterfaceInfo* i = this; i; i = i->base)
        for (const MemberInfo& m : i->members)
            if ((m.kind & kinds) && m.memid == memid)
                return &m;
    return nullptr;
}

DISPID InterfaceInfo::IdOfName(const QString& name) const
{
    const MemberInfo* m = Find(name, INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
    return m ? DispIdOf(*m) : DISPID_UNKNOWN;
}

} // namespace com

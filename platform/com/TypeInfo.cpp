// Member lookup in interface tables.
#include "platform/com/TypeInfo.h"

namespace com {

const MemberInfo* InterfaceInfo::Find(const QString& name, unsigned kinds) const
{
    for (const InterfaceInfo* i = this; i; i = i->base)
        for (const MemberInfo& m : i->members)
            if ((m.kind & kinds) && name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
                return &m;
    return nullptr;
}

const MemberInfo* InterfaceInfo::Find(DISPID memid, unsigned kinds) const
{
    for (const InterfaceInfo* i = this; i; i = i->base)
        for (const MemberInfo& m : i->members)
            if ((m.kind & kinds) && m.memid == memid)
                return &m;
    return nullptr;
}

DISPID InterfaceInfo::IdOfName(const QString& name) const
{
    const MemberInfo* m = Find(name, INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
    return m ? m->memid : DISPID_UNKNOWN;
}

} // namespace com

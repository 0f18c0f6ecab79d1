// The bridge's wire structures written by hand, so a test or a fuzz target can
// send messages of any shape, right or wrong: a typed value (vt, payload), an
// array's bounds and data, an object reference. Register them with
// RegisterBusWireTypes() before use.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>

namespace buswire {

struct TV
{
    quint16 vt = 0;
    QDBusVariant value;
};
struct TB
{
    qint32 lower = 0;
    quint32 count = 0;
};
struct TA
{
    QList<TB> bounds;
    QDBusVariant data;
};
struct TO
{
    QString owner;
    QDBusObjectPath path;
};

} // namespace buswire

Q_DECLARE_METATYPE(buswire::TV)
Q_DECLARE_METATYPE(buswire::TB)
Q_DECLARE_METATYPE(buswire::TA)
Q_DECLARE_METATYPE(buswire::TO)

inline QDBusArgument& operator<<(QDBusArgument& a, const buswire::TV& v)
{
    a.beginStructure();
    a << v.vt << v.value;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, buswire::TV& v)
{
    a.beginStructure();
    a >> v.vt >> v.value;
    a.endStructure();
    return a;
}
inline QDBusArgument& operator<<(QDBusArgument& a, const buswire::TB& b)
{
    a.beginStructure();
    a << b.lower << b.count;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, buswire::TB& b)
{
    a.beginStructure();
    a >> b.lower >> b.count;
    a.endStructure();
    return a;
}
inline QDBusArgument& operator<<(QDBusArgument& a, const buswire::TA& w)
{
    a.beginStructure();
    a << w.bounds << w.data;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, buswire::TA& w)
{
    a.beginStructure();
    a >> w.bounds >> w.data;
    a.endStructure();
    return a;
}
inline QDBusArgument& operator<<(QDBusArgument& a, const buswire::TO& o)
{
    a.beginStructure();
    a << o.owner << o.path;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, buswire::TO& o)
{
    a.beginStructure();
    a >> o.owner >> o.path;
    a.endStructure();
    return a;
}

namespace buswire {

inline void RegisterBusWireTypes()
{
    qDBusRegisterMetaType<TV>();
    qDBusRegisterMetaType<QList<TV>>();
    qDBusRegisterMetaType<TB>();
    qDBusRegisterMetaType<QList<TB>>();
    qDBusRegisterMetaType<TA>();
    qDBusRegisterMetaType<TO>();
    qDBusRegisterMetaType<QList<TO>>();
}

} // namespace buswire

// The bridge's wire structures written by hand, so a test or a fuzz target can
// send messages of any shape, right or wrong: a typed value (vt, payload), an
// array's bounds and data, an object reference. Register them with
// RegisterBusWireTypes() before use. Also the test object's class and the calls
// a client sends to the bridge.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/DBusBridge.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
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

// Registers the wire types and the test object's class under progId, as a program
// registers the classes a client may create.
template <typename Object> void RegisterWireClass(const com::Guid& clsid, const QString& progId)
{
    RegisterBusWireTypes();
    std::uint32_t cookie = 0;
    com::ClassRegistry::RegisterClassObject(
        clsid, com::FunctionClassFactory::Create([](com::ComPtr<com::Dispatch>& out) {
            out = com::ComPtr<com::Dispatch>(new Object);
            return com::S_OK;
        }),
        &cookie);
    com::ClassRegistry::RegisterProgId(progId, clsid);
}

// A call of member on the object at path of the bridge named service.
inline QDBusMessage BridgeCall(const QString& service, const QString& path, const QString& member,
                               const QList<QVariant>& args,
                               const QString& iface = QLatin1String(com::DBusBridge::kObjectInterface))
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, member);
    m.setArguments(args);
    return m;
}

// Asks the bridge for a new object of progId as client; the object's path, or empty.
inline QString CreateBusObject(QDBusConnection& client, const QString& service, const QString& progId)
{
    const QDBusMessage r =
        client.call(BridgeCall(service, QStringLiteral("/Automation"), QStringLiteral("CreateObject"),
                               {progId}, QLatin1String(com::DBusBridge::kServerInterface)),
                    QDBus::BlockWithGui, 10000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 2) return QString();
    return r.arguments()[1].value<QDBusObjectPath>().path();
}

} // namespace buswire

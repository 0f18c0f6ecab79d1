// Values through the bridge's wire form and back, without a bus: the type
// code and the payload must survive for every scalar type.
#include "platform/com/DBusBridge.h"
#include "platform/com/Variant.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

using namespace com;

namespace {

TEST(BridgeWire, ScalarsKeepTypeAndValue)
{
    DBusBridge bridge(QDBusConnection(QStringLiteral("lumetra-no-bus")));
    const Variant values[] = {
        Variant(),
        Variant::Null(),
        Variant(std::int16_t{-7}),
        Variant(std::int32_t{70000}),
        Variant(2.5f),
        Variant(0.1),
        Variant::Date(46370 + 0.7111458333333334), // 12/14/2026 5:04:03 PM
        Variant::Date(-1.25),
        Variant("text"),
        Variant::Bool(true),
        Variant::UI1(200),
        Variant::Error(DISP_E_PARAMNOTFOUND),
        Variant::Cy(-1234567890123456789), // beyond what a double holds exactly
        Variant::Cy(INT64_MAX),
    };
    for (const Variant& v : values) {
        Variant back;
        ASSERT_EQ(bridge.Decode(bridge.Encode(v, QString()), QString(), back), S_OK) << VarTypeName(v.Type()).toStdString();
        EXPECT_EQ(back.Type(), v.Type()) << VarTypeName(v.Type()).toStdString();
        EXPECT_TRUE(back == v) << VarTypeName(v.Type()).toStdString();
    }
}

class PlainUnknown : public Unknown
{
};

TEST(BridgeWire, AnObjectWithoutLateBindingTravelsAsEmpty)
{
    DBusBridge bridge(QDBusConnection(QStringLiteral("lumetra-no-bus")));
    ComPtr<PlainUnknown> object(new PlainUnknown);
    Variant back(std::int32_t{1});
    ASSERT_EQ(bridge.Decode(bridge.Encode(Variant::Unknown(object.Get()), QString()), QString(), back), S_OK);
    EXPECT_TRUE(back.IsEmpty());
}

} // namespace

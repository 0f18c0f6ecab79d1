// A client process drives "Pellam32.ExpSetup" over a private session bus: it
// sets the frame count, starts an acquisition on the server's simulated camera,
// waits for its end and reads the frame count of the run document.
#include "tests/automation/PrivateBus.h"

#include "documents/DmCmd.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/DBusBridge.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

using namespace com;
using lumetra::test::PrivateBus;

namespace {

const QString kService = QString::fromLatin1(DBusBridge::kServiceName);

TEST(ExpSetupBus, AClientAcquiresOutOfProcessAndReadsTheRunDocument)
{
    PrivateBus bus;
    if (!bus.Ok())
        GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    bus.AddService(kService, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/exp_setup_server /Automation"));

    DBusBridge bridge(bus.Connection());
    ComPtr<Dispatch> exp;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ExpSetup"), exp), S_OK);
    Variant res;
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"), {Variant(std::int32_t{ostrel::EXP_SEQUENTS}), Variant(3)}, &res),
              S_OK);
    EXPECT_EQ(res, Variant(std::int16_t{EXP_ERR_NONE}));

    Variant started;
    Variant doc;
    ASSERT_EQ(exp->Call(QStringLiteral("Start2"), {Variant::Ref(&started)}, &doc), S_OK);
    EXPECT_EQ(started, Variant(std::int16_t{-1}));
    ASSERT_NE(doc.DispatchVal(), nullptr);

    Variant ended;
    ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    EXPECT_EQ(ended, Variant::Bool(true));
    Variant frames;
    ASSERT_EQ(doc.DispatchVal()->Call(QStringLiteral("GetParam"), {Variant(std::int32_t{DM_NUMFRAMES})}, &frames), S_OK);
    EXPECT_EQ(frames, Variant(3));

    // The range of a parameter travels back as an object of the server.
    Variant range;
    Variant available;
    ASSERT_EQ(exp->Call(QStringLiteral("IsAvail"), {Variant(std::int32_t{ostrel::EXP_SEQUENTS}), Variant::Ref(&range)},
                        &available),
              S_OK);
    EXPECT_EQ(available, Variant(std::int16_t{-1}));
    ASSERT_NE(range.DispatchVal(), nullptr);
    Variant max;
    ASSERT_EQ(range.DispatchVal()->Get(QStringLiteral("MaxValue"), max), S_OK);
    EXPECT_GE(max.R8Val(), 3.0);
}

} // namespace

// The photon-estimation Setup and Look Up Table pages created alone by another program over a
// private session bus, in the real program started for automation.
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QProcess>
#include <gtest/gtest.h>

using lumetra::test::PrivateBus;

namespace {

const QString kService = QLatin1String(com::DBusBridge::kServiceName);
constexpr int32_t kExpPhotonMaxTime = 822, kExpPhotonMaxTimeUnit = 823;

TEST(PhotonPagesBus, AClientSetsTheSetupPagesValuesAndGetsTheLookUpTablePage)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    // Declared after the bus, so the process object goes away before the bus it was started on.
    QProcess program;
    ASSERT_TRUE(
        bus.StartHiddenProgram(program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"),
                               QString::fromStdString(lumetra::test::MakeTempDir("photonbus")), kService));
    com::DBusBridge bridge(bus.Connection());

    // Every call made through this helper must return S_OK. A value the page refuses therefore has
    // to show up as a False result and not as an error code.
    auto call = [](com::Dispatch* object, const char* member, std::vector<com::Variant> args) {
        com::Variant result;
        EXPECT_EQ(object->Call(QString::fromLatin1(member), std::move(args), &result), com::S_OK) << member;
        return result;
    };
    {
        // These references keep the hidden program running. The block around them ends before the
        // wait for its exit, which would otherwise run out.
        com::ComPtr<com::Dispatch> setup, table, settings;
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ppPESetup"), setup),
                  com::S_OK);
        com::Variant visible;
        ASSERT_EQ(setup->Get(QStringLiteral("Visible"), visible), com::S_OK);
        EXPECT_EQ(visible, com::Variant::Bool(false)) << "a hidden start shows no page";
        EXPECT_EQ(call(setup.Get(), "SetPEMaxTimeUnits", {com::Variant(QStringLiteral("sec"))}),
                  com::Variant::Bool(true));
        EXPECT_EQ(call(setup.Get(), "SetPEMaxTime", {com::Variant(3.5)}), com::Variant::Bool(true));
        // An unknown unit name is refused by the return value alone.
        EXPECT_EQ(call(setup.Get(), "SetETUnits", {com::Variant(QStringLiteral("parsecs"))}),
                  com::Variant::Bool(false));

        // The values are read back through a different object, which shows that the page stored
        // them in the program's experiment settings and not just in itself.
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ExpSetup"), settings),
                  com::S_OK);
        double maxTime = 0;
        ASSERT_TRUE(com::SUCCEEDED(
            call(settings.Get(), "GetParam", {com::Variant(kExpPhotonMaxTime)}).ToR8(maxTime)));
        // 3.5 is exact in binary, so neither storage as a float nor the trip over the bus can
        // shift it.
        EXPECT_DOUBLE_EQ(maxTime, 3.5);
        int32_t unit = 0;
        ASSERT_TRUE(com::SUCCEEDED(
            call(settings.Get(), "GetParam", {com::Variant(kExpPhotonMaxTimeUnit)}).ToI4(unit)));
        // The unit set by name as "sec" comes back as the number 3.
        EXPECT_EQ(unit, 3) << "seconds";

        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ppLookUpTable"), table),
                  com::S_OK);
        ASSERT_EQ(table->Get(QStringLiteral("Visible"), visible), com::S_OK);
        EXPECT_EQ(visible, com::Variant::Bool(false));
    }
    // The last reference gone, the program started for automation ends.
    EXPECT_TRUE(program.waitForFinished(15000));
    // Reached with a live process only if the wait failed; it is then killed so that it does not
    // outlast the test.
    if (program.state() != QProcess::NotRunning) program.kill();
}

} // namespace

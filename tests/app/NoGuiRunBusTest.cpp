// A run without the program's run engine (StartNoGUI), driven by another program over a
// private session bus against a hidden program ("/Automation"): a new exposure waits for
// the client's initialisation, the client reads which exposure its frames were taken
// with, and such a run keeps no document of its own. Test thread.
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

const QString kService = QLatin1String(DBusBridge::kServiceName);
constexpr std::int32_t kExposureTaken = 1; // EXP_ETACTUAL, seconds
constexpr std::int32_t kExposure = 127;    // EXP_EXPOSURE, seconds
constexpr std::int32_t kSequentials = 2;   // EXP_SEQUENTS
constexpr std::int32_t kInitialize = 856;  // EXP_INITIALIZE
constexpr std::int32_t kNewData = 16;      // DCNG_NEWDATARDY

class NoGuiRunBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        ASSERT_TRUE(bus.StartHiddenProgram(
            program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"), root, kService));
        bridge = std::make_unique<DBusBridge>(bus.Connection());
        bridge->SetCallTimeout(lumetra::test::PacedMs(20000));
        ASSERT_EQ(bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.ExpSetup"), exp), S_OK);
    }
    void TearDown() override
    {
        exp = nullptr;
        bridge.reset();
        if (!program.waitForFinished(15000)) program.kill();
        program.waitForFinished(5000);
    }
    bool Set(std::int32_t id, const Variant& value)
    {
        Variant result;
        return exp->Call(QStringLiteral("SetParam"), {Variant(id), value}, &result) == S_OK &&
               result.Type() == VT_I2 && result.I2Val() == 0;
    }
    // The value as a double; -1 when it reads as anything else.
    double Read(std::int32_t id)
    {
        Variant value;
        if (exp->Call(QStringLiteral("SGetParam"), {Variant(id)}, &value) != S_OK) return -2;
        return value.Type() == VT_R8 ? value.R8Val() : -1;
    }
    // The first frame of an acquisition started now: the step from pixel 0 to pixel 1 of
    // its first row, which grows with the exposure (3 x (1 + exposure in ms / 10), under
    // noise of at most 15); -1 when no frame came.
    int FirstFrameStep()
    {
        Variant started;
        if (exp->Call(QStringLiteral("StartNoGUI"), {}, &started) != S_OK || !started.BoolVal()) return -1;
        int step = -1;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < lumetra::test::PacedMs(20000)) {
            Variant frame, status;
            if (exp->Call(QStringLiteral("GetFrameNoGUI"), {Variant::Ref(&frame)}, &status) != S_OK) break;
            if (!(status.I4Val() & kNewData)) continue;
            const SafeArray* array = frame.IsArray() ? frame.ArrayVal() : nullptr;
            if (array && array->ElementType() == VT_I2 && array->ElementCount() > 1) {
                const auto* pixels = static_cast<const std::uint16_t*>(array->Data());
                step = int(pixels[1]) - int(pixels[0]);
            }
            break;
        }
        Variant stopped;
        exp->Call(QStringLiteral("StopNoGUI"), {}, &stopped);
        return step;
    }

    PrivateBus bus;
    const QString root = QString::fromStdString(lumetra::test::MakeTempDir("noguibus"));
    QProcess program;
    std::unique_ptr<DBusBridge> bridge;
    ComPtr<Dispatch> exp;
};

TEST_F(NoGuiRunBus, TheClientReadsTheExposureItsFramesWereTakenWithAndTheRunKeepsNoDocument)
{
    ASSERT_TRUE(Set(kSequentials, Variant(1)));
    ASSERT_TRUE(Set(kExposure, Variant(0.05)));
    ASSERT_TRUE(Set(kInitialize, Variant(1)));
    EXPECT_DOUBLE_EQ(Read(kExposureTaken), 0.05);
    EXPECT_NEAR(FirstFrameStep(), 18, 15);

    // Set and not initialised: the value set reads back, the frames and the exposure
    // taken are still those of the set-up in force.
    ASSERT_TRUE(Set(kExposure, Variant(1.5)));
    EXPECT_DOUBLE_EQ(Read(kExposure), 1.5);
    EXPECT_DOUBLE_EQ(Read(kExposureTaken), 0.05);
    EXPECT_NEAR(FirstFrameStep(), 18, 15);

    Variant document;
    EXPECT_EQ(exp->Call(QStringLiteral("GetDocument"), {}, &document), S_FALSE);
    EXPECT_FALSE(document.DispatchVal()) << "a run without the run engine has no document";

    ASSERT_TRUE(Set(kInitialize, Variant(1)));
    EXPECT_DOUBLE_EQ(Read(kExposureTaken), 1.5);
    EXPECT_NEAR(FirstFrameStep(), 453, 15);
}

} // namespace

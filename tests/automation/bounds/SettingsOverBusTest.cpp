// What another program sets comes back after the program exits and starts again: the hidden
// program ends with its last client, storing its set-up, and the next start reads it.
#include "hardware/ExpCmd.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <gtest/gtest.h>

using namespace com;
using namespace lumetra::test;

namespace {

class SettingsOverBus : public ProgramOnBusTest
{
protected:
    SettingsOverBus() : ProgramOnBusTest(25000) {}

    // The last client lets go: the program exits; then it is started again on the same folders.
    void Restart()
    {
        bridge.reset();
        ASSERT_TRUE(program.waitForFinished(20000)) << "the hidden program did not end with its last client";
        ASSERT_TRUE(bus.StartProgram(program, QString::fromStdString(BinaryDir() + "/bin/lumetra"), root, service,
                                     {QStringLiteral("/Automation")}));
        bridge = std::make_unique<DBusBridge>(bus.Connection());
    }
};

TEST_P(SettingsOverBus, TheCosmicRayMethodAndItsSensitivityComeBackAsSet)
{
    const struct
    {
        int method; // 0 off, 1 temporal, 2 spatial
        double sensitivity;
    } cases[] = {{2, 80.0}, {1, 35.5}, {0, 12.25}};
    ComPtr<Dispatch> app = Create("Pellam32.Application");
    ComPtr<Dispatch> exp = Create("Pellam32.ExpSetup");
    ASSERT_TRUE(app && exp);
    for (const auto& c : cases) {
        ASSERT_EQ(Ask(exp.Get(), QStringLiteral("SetParam"), {Variant(int32_t(EXP_DOCOSMIC)), Variant(c.method)}).hr,
                  S_OK);
        ASSERT_EQ(
            Ask(exp.Get(), QStringLiteral("SetParam"), {Variant(int32_t(EXP_COSMICSENS)), Variant(c.sensitivity)}).hr,
            S_OK);
        exp = nullptr;
        app = nullptr;
        Restart();
        app = Create("Pellam32.Application");
        exp = Create("Pellam32.ExpSetup");
        ASSERT_TRUE(app && exp);
        const Answer method = Ask(exp.Get(), QStringLiteral("GetParam"), {Variant(int32_t(EXP_DOCOSMIC))});
        const Answer sensitivity = Ask(exp.Get(), QStringLiteral("GetParam"), {Variant(int32_t(EXP_COSMICSENS))});
        ASSERT_EQ(method.hr, S_OK);
        ASSERT_EQ(sensitivity.hr, S_OK);
        Variant number;
        ASSERT_EQ(VariantChangeType(number, method.result, 0, VT_I4), S_OK);
        EXPECT_EQ(number.I4Val(), c.method);
        ASSERT_EQ(VariantChangeType(number, sensitivity.result, 0, VT_R8), S_OK);
        EXPECT_DOUBLE_EQ(number.R8Val(), c.sensitivity) << c.method;
    }
}

// Only the hidden program ends by itself and stores its set-up; the user's one is killed.
INSTANTIATE_TEST_SUITE_P(, SettingsOverBus, ::testing::Values(true), ProgramName);

} // namespace

/*
 * Exercises the QVTG timing generator library through its C-style API, with the QvtgSim calls
 * standing in for the hardware. A test creates a generator for a model, sets parameters by id,
 * runs actions through QVTG_Process, then reads back values, strings or the error code. A failed
 * call returns zero and leaves its reason in the error code, which one read clears, so the order
 * of calls and error reads matters throughout. Simulator state is shared by the whole process, so
 * the fixture resets it on both sides of a test.
 */
#include "libs/nvram/Nvram.h"
#include "libs/qvtg/QvtgApi.h"
#include "libs/qvtg/TgParams.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class QvtgLibrary : public ::testing::Test
{
protected:
    void SetUp() override { QvtgSim_Reset(); }
    void TearDown() override { QvtgSim_Reset(); }

    // Reading the code also clears it. Call this once per expected failure; a bare call with the
    // result ignored discards an earlier error so that the next check sees only its own.
    static uint32_t ErrorCode(QVTG_HANDLE h)
    {
        uint32_t code = 0;
        QVTG_GetULongParam(h, TGC_ERROR_CODE, &code, 0);
        return code;
    }
    static std::string Log()
    {
        // The first call, with a null buffer, gives the text length without its terminator. The
        // extra character makes room for that terminator, and the final resize drops it again so
        // that searches see only the text.
        std::string text(size_t(QvtgSim_GetLog(nullptr, 0)) + 1, '\0');
        QvtgSim_GetLog(text.data(), int32_t(text.size()));
        text.resize(text.size() - 1);
        return text;
    }
};

TEST_F(QvtgLibrary, EachModelOffersItsOwnParameters)
{
    struct Case
    {
        int32_t type;
        int32_t id;
        bool available;
    };
    // Availability depends on the model as well as the id: TGC_SEQ_NUM_SHOTS is offered by
    // SRS_DG535 but not by QV_KESTRA. QVTG_NONE still yields a nonzero handle, yet has no pulse
    // width.
    const Case cases[] = {
        {QV_VANTOR, TGC_GATINGMODE, true},     {QV_VANTOR, TGC_TEMPERATURE, false},
        {QV_STROBIX, TGC_TEMPERATURE, true},   {QV_STROBIX, TGC_NVRAM, true},
        {QV_STROBIX, TGC_LL_STRING, false},    {SRS_DG535, TGC_LL_STRING, true},
        {SRS_DG535, TGC_SEQ_NUM_SHOTS, true},  {QV_KESTRA, TGC_REGISTER_ADDRESS, true},
        {QV_KESTRA, TGC_SEQ_NUM_SHOTS, false}, {QVTG_NONE, TGC_PULSE_WIDTH, false},
    };
    for (const Case& c : cases) {
        const QVTG_HANDLE h = QVTG_CreateTimingGenerator(c.type);
        ASSERT_NE(h, 0u);
        QvtgRange range{};
        EXPECT_EQ(QVTG_IsAvail(h, c.id, &range) != 0, c.available) << c.type << " " << c.id;
        QVTG_DestroyTimingGenerator(h);
    }
    // The size is pinned at compile time, so a field or padding change that alters the layout
    // callers share stops the build.
    static_assert(sizeof(QvtgRange) == 48);
}

TEST_F(QvtgLibrary, ErrorCodesTellWrongKindAndRangeAndAreClearedOnRead)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(SRS_DG535);
    uint32_t u = 0;
    EXPECT_FALSE(QVTG_GetULongParam(h, TGC_PULSE_WIDTH, &u, 0)); // a double read as an integer
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_QVTG_UNSUPPORTED_PARM_ERROR));
    EXPECT_EQ(ErrorCode(h), 0u);
    EXPECT_FALSE(QVTG_SetDoubleParam(h, TGC_PULSE_WIDTH, -5, 0));
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_QVTG_ILLEGAL_VALUE));
    EXPECT_FALSE(QVTG_SetULongParam(h, TGC_PULSE_WIDTH_UNITS, 6, 0)); // 6 is no units code
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_QVTG_ILLEGAL_VALUE));
    EXPECT_TRUE(QVTG_SetULongParam(h, TGC_PULSE_WIDTH_UNITS, 1, 0));
    EXPECT_FALSE(QVTG_SetULongParam(h, 31999, 1, 0));
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_QVTG_UNSUPPORTED_PARM_ERROR));
    // Neither sequence parameter has been set on this generator, so these reads check the
    // defaults.
    uint32_t method = 0;
    ASSERT_TRUE(QVTG_GetULongParam(h, TGC_SEQ_METHOD, &method, 0));
    EXPECT_NE(method, 0u);
    uint32_t units = 0;
    ASSERT_TRUE(QVTG_GetULongParam(h, TGC_SEQ_ARRAY_UNITS, &units, 0));
    EXPECT_EQ(units, 2u);
}

// A time's limits are stated in the unit its units parameter defaults to (1 ns up for a gate
// width): a width below 1 in a larger unit is inside, and the value is judged with its units,
// which the program sends after it.
TEST_F(QvtgLibrary, ATimeIsJudgedInTheUnitItsLimitsAreStatedIn)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGeneratorAndPort(SRS_DG535, QVTG_PORT_OFFLINE, 0);
    const struct
    {
        double value;
        int32_t units;
        bool taken;
    } cases[] = {{0.5, TG_UNITS_MILLISECONDS, true},    {0.001, TG_UNITS_MICROSECONDS, true},
                 {1e-6, TG_UNITS_MILLISECONDS, true},   {1.0, TG_UNITS_SECONDS, true},
                 {0.5, TG_UNITS_NANOSECONDS, false},    {1.000001, TG_UNITS_SECONDS, false},
                 {0.0009, TG_UNITS_MICROSECONDS, false}};
    for (const auto& c : cases) {
        // The bare number is taken even when it will prove out of range, because its units are not
        // known yet. The verdict falls on the units call: 0.5 with milliseconds is 500,000 ns and
        // passes, while 0.0009 with microseconds is 0.9 ns and fails.
        ASSERT_TRUE(QVTG_SetDoubleParam(h, TGC_PULSE_WIDTH, c.value, 0)) << c.value;
        EXPECT_EQ(QVTG_SetULongParam(h, TGC_PULSE_WIDTH_UNITS, uint32_t(c.units), 0) != 0, c.taken)
            << c.value << " " << c.units;
        // A refused pair must also stop the action, not just the units call. Both failures leave
        // the same code, and the single read below clears it before the next case.
        EXPECT_EQ(QVTG_Process(h, TGP_SET_GATE_PULSE) != 0, c.taken) << c.value << " " << c.units;
        EXPECT_EQ(ErrorCode(h), c.taken ? 0u : uint32_t(EC_QVTG_ILLEGAL_VALUE));
    }
    // Live gates come in the array units (ms here): 50 ns against a width held in µs.
    ASSERT_TRUE(QVTG_SetDoubleParam(h, TGC_PULSE_WIDTH, 1, 0));
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_PULSE_WIDTH_UNITS, TG_UNITS_MICROSECONDS, 0));
    EXPECT_TRUE(QVTG_SetGateLive(h, 5e-5, 0));
    double width = 0;
    ASSERT_TRUE(QVTG_GetDoubleParam(h, TGC_PULSE_WIDTH, &width, 0));
    // 5e-5 ms is 50 ns, which is 0.05 in the microseconds the width is held in. The live call
    // converts to the held units rather than changing them.
    EXPECT_DOUBLE_EQ(width, 0.05);
    EXPECT_FALSE(QVTG_SetGateLive(h, 5e-7, 0)) << "half a nanosecond";
    // NaN is refused at once, without waiting for units. It compares false against both limits, so
    // a check that only asks "below or above" would let it through.
    EXPECT_FALSE(QVTG_SetDoubleParam(h, TGC_PULSE_WIDTH, std::nan(""), 0));
}

TEST_F(QvtgLibrary, StaleAndZeroHandlesFailWithoutEffectAndAreNeverReused)
{
    const QVTG_HANDLE first = QVTG_CreateTimingGenerator(QV_VANTOR);
    ASSERT_TRUE(QVTG_DestroyTimingGenerator(first));
    // Created after the first was destroyed, so a library that recycled handle values would show
    // it here.
    const QVTG_HANDLE second = QVTG_CreateTimingGenerator(QV_VANTOR);
    EXPECT_NE(first, second);
    for (QVTG_HANDLE h : {QVTG_HANDLE(0), first, QVTG_HANDLE(999999)}) {
        EXPECT_FALSE(QVTG_SetDoubleParam(h, TGC_PULSE_WIDTH, 10, 0));
        EXPECT_FALSE(QVTG_Process(h, TGP_CREATE_PORT));
        EXPECT_FALSE(QVTG_SetGateLive(h, 10, 10));
        EXPECT_EQ(QVTG_GetType(h), 0);
        EXPECT_FALSE(QVTG_DestroyTimingGenerator(h));
    }
    // The failed calls above, the destroy included, must not have touched the one live generator.
    EXPECT_EQ(QVTG_GetType(second), QV_VANTOR);
}

TEST_F(QvtgLibrary, ElevenFixedShotsRunFromTenToOneHundredTenNanoseconds)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(SRS_DG535);
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_NUM_SHOTS, 11, 0));
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_ARRAY_UNITS, TG_UNITS_NANOSECONDS, 0));
    ASSERT_TRUE(QVTG_SetDoubleParam(h, TGC_SEQ_DELAY_START, 10, 0));
    ASSERT_TRUE(QVTG_SetDoubleParam(h, TGC_SEQ_DELAY_END, 110, 0));
    // The -1 fill lets an element the library skipped stand out from a computed one.
    std::vector<double> delays(11, -1), widths(11, -1);
    // The parameter carries the address of this descriptor, which in turn points at the storage
    // with its element count and size. Both must stay alive until the sequence has been generated.
    QvtgArray d{delays.data(), 11, sizeof(double)}, w{widths.data(), 11, sizeof(double)};
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_DELAY_ARRAY_HANDLE, reinterpret_cast<uintptr_t>(&d), 0));
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_WIDTH_ARRAY_HANDLE, reinterpret_cast<uintptr_t>(&w), 0));
    ASSERT_TRUE(QVTG_Process(h, TGP_GEN_SEQUENCE_ARRAY));
    for (int i = 0; i < 11; ++i) {
        // Eleven shots span ten steps, so each step is (110 - 10) / 10 = 10 ns and the last shot
        // lands exactly on the end value. No width was set, so the constant 100 comes from the
        // defaults.
        EXPECT_DOUBLE_EQ(delays[size_t(i)], 10.0 + 10.0 * i);
        EXPECT_DOUBLE_EQ(widths[size_t(i)], 100.0);
    }
}

TEST_F(QvtgLibrary, AShortArrayIsRefusedAndLeftIntact)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(QV_VANTOR);
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_NUM_SHOTS, 11, 0));
    // A heap array of exactly its count, so a write past it shows under ASan.
    auto* delays = new double[4]{-1, -1, -1, -1};
    QvtgArray d{delays, 4, sizeof(double)};
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_DELAY_ARRAY_HANDLE, reinterpret_cast<uintptr_t>(&d), 0));
    // Four elements cannot hold eleven shots. The refusal must come before any write, so a partial
    // fill of the first four also counts as a failure.
    EXPECT_FALSE(QVTG_Process(h, TGP_GEN_SEQUENCE_ARRAY));
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_QVTG_ILLEGAL_VALUE));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(delays[i], -1);
    // Zero detaches the array, so the generator keeps no address of it once the storage is freed.
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0));
    delete[] delays;
}

TEST_F(QvtgLibrary, TheStrobixImageIsWholeAndItsChecksumHoldsUntilCorrupted)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(QV_STROBIX);
    std::vector<uint8_t> image(2048);
    ASSERT_TRUE(QVTG_GetStrParam(h, TGC_NVRAM, reinterpret_cast<char*>(image.data()), 2048));
    int32_t used = 0;
    ASSERT_TRUE(_Get_IDLongParam(0x5003, &used, 0, image.data(), 2048, nullptr));
    EXPECT_TRUE(_Verify_CheckSum(image.data(), used));
    char small[256];
    EXPECT_FALSE(QVTG_GetStrParam(h, TGC_NVRAM, small, sizeof small));
    QvtgSim_CorruptImage(h);
    // The local copy does not follow the simulator, so the image is fetched again. The used length
    // from the intact image is kept, so both checksum checks cover the same span.
    ASSERT_TRUE(QVTG_GetStrParam(h, TGC_NVRAM, reinterpret_cast<char*>(image.data()), 2048));
    EXPECT_FALSE(_Verify_CheckSum(image.data(), used));
}

TEST_F(QvtgLibrary, TheStrobixCountsMainTriggersSinceStartAndFlagsAnOverflowInTheErrorCode)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(QV_STROBIX);
    ASSERT_TRUE(QVTG_SetDoubleParam(h, TGC_TRIG_FREQUENCY, 100, 0));
    ASSERT_TRUE(QVTG_Start(h));
    QvtgSim_AdvanceSeconds(h, 2.5);
    uint32_t count = 0;
    ASSERT_TRUE(QVTG_GetULongParam(h, TGC_TRIGGER_COUNT, &count, 0));
    // 100 triggers per second over 2.5 simulated seconds give 250.
    EXPECT_EQ(count, 250u);
    EXPECT_FALSE(QVTG_SetULongParam(h, TGC_TRIGGER_COUNT, 0, 0)); // read-only
    ErrorCode(h);
    QvtgSim_SetCountOverflow(h, 1);
    // Overflow is reported beside a successful read, so a caller that looks only at the return
    // value would miss it.
    EXPECT_TRUE(QVTG_GetULongParam(h, TGC_TRIGGER_COUNT, &count, 0)) << "the wrapped count still reads";
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_QVTG_STROBIX_TRIGGER_COUNT_OVERFLOW));
}

TEST_F(QvtgLibrary, AStartedStrobixCountsByTheClockUntilStopped)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(QV_STROBIX);
    ASSERT_TRUE(QVTG_SetDoubleParam(h, TGC_TRIG_FREQUENCY, 1000, 0));
    ASSERT_TRUE(QVTG_Start(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(QVTG_Stop(h));
    uint32_t stopped = 0, later = 0;
    ASSERT_TRUE(QVTG_GetULongParam(h, TGC_TRIGGER_COUNT, &stopped, 0));
    // At 1000 Hz, 60 ms gives about 60 triggers. The bound of 50 leaves slack, and there is no
    // upper bound because a sleep may run long.
    EXPECT_GE(stopped, 50u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(QVTG_GetULongParam(h, TGC_TRIGGER_COUNT, &later, 0));
    EXPECT_EQ(later, stopped) << "a stopped generator counts no more";
}

TEST_F(QvtgLibrary, TheDg535AnswersStatusQueriesAndRefusesUnknownCommands)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(SRS_DG535);
    ASSERT_TRUE(QVTG_Process(h, TGP_CREATE_PORT));
    char line[256];
    EXPECT_FALSE(QVTG_GetStrParam(h, TGC_LL_STRING, line, sizeof line)); // nothing queued
    ErrorCode(h);
    EXPECT_FALSE(QVTG_SetStrParam(h, TGC_LL_STRING, "XY 1"));
    EXPECT_EQ(ErrorCode(h), uint32_t(EC_DG535_UNRECOGNIZED_COMMAND));
    // Setting this parameter sends a command line and getting it fetches the queued reply, so a
    // query takes a set followed by a get.
    ASSERT_TRUE(QVTG_SetStrParam(h, TGC_LL_STRING, "ES"));
    ASSERT_TRUE(QVTG_GetStrParam(h, TGC_LL_STRING, line, sizeof line));
    EXPECT_STREQ(line, "1");
    QvtgSim_SetStatusBytes(h, 0, 64);
    ASSERT_TRUE(QVTG_SetStrParam(h, TGC_LL_STRING, "IS"));
    ASSERT_TRUE(QVTG_GetStrParam(h, TGC_LL_STRING, line, sizeof line));
    EXPECT_STREQ(line, "64");
}

TEST_F(QvtgLibrary, KestraRegistersAndOfflinePortsAndFailingPorts)
{
    const QVTG_HANDLE k = QVTG_CreateTimingGenerator(QV_KESTRA);
    ASSERT_TRUE(QVTG_Process(k, TGP_CREATE_PORT));
    ASSERT_TRUE(QVTG_SetULongParam(k, TGC_REGISTER_ADDRESS, 7, 0));
    ASSERT_TRUE(QVTG_SetULongParam(k, TGC_REGISTER_VALUE, 0xBEEF, 0));
    ASSERT_TRUE(QVTG_Process(k, TGP_WRITE_TG));
    // Clearing the held value first proves that 0xBEEF comes back from the register and not from
    // the parameter written earlier.
    ASSERT_TRUE(QVTG_SetULongParam(k, TGC_REGISTER_VALUE, 0, 0));
    ASSERT_TRUE(QVTG_Process(k, TGP_READ_TG));
    uint32_t value = 0;
    ASSERT_TRUE(QVTG_GetULongParam(k, TGC_REGISTER_VALUE, &value, 0));
    EXPECT_EQ(value, 0xBEEFu);

    const QVTG_HANDLE offline = QVTG_CreateTimingGeneratorAndPort(QV_VANTOR, QVTG_PORT_OFFLINE, 0);
    ASSERT_NE(offline, 0u);
    EXPECT_TRUE(QVTG_Process(offline, TGP_SET_PULSE_WIDTH));

    // Creating the generator still succeeds; the failure appears only when the port is opened. The
    // setting stays on until the fixture's reset.
    QvtgSim_SetPortFails(1);
    const QVTG_HANDLE v = QVTG_CreateTimingGenerator(QV_VANTOR);
    EXPECT_FALSE(QVTG_Process(v, TGP_CREATE_PORT));
    EXPECT_EQ(ErrorCode(v), uint32_t(EC_QVTG_COMM_PORT));
}

TEST_F(QvtgLibrary, ResourcesNameTheInstanceKeyFormatAndPortTypes)
{
    char text[256];
    ASSERT_TRUE(QVTG_GetResource(text, 171, sizeof text));
    EXPECT_NE(std::string(text).find("%d"), std::string::npos);
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(SRS_DG535);
    ASSERT_TRUE(QVTG_GetEnumString(h, TGC_PORT_TYPE, QVTG_PORT_GPIB, text, sizeof text));
    EXPECT_STREQ(text, "GPIB");
    char version[256];
    ASSERT_TRUE(QVTG_Get_DLLVersionString(20, version, sizeof version));
    // The text must stay shorter than the 20 passed in, although the buffer itself could hold far
    // more.
    EXPECT_LT(std::string(version).size(), 20u);
}

TEST_F(QvtgLibrary, GateChangesFromTwoThreadsAtOnceStayWhole)
{
    const QVTG_HANDLE h = QVTG_CreateTimingGenerator(SRS_DG535);
    ASSERT_TRUE(QVTG_SetULongParam(h, TGC_SEQ_ARRAY_UNITS, TG_UNITS_NANOSECONDS, 0));
    // Width and delay change together here while the main thread reads the width and clears the
    // log, so both threads contend for the same generator. The last pass has i = 1999, and 1999 %
    // 5 = 4, which leaves width 104 and delay 40.
    std::thread runThread([h] {
        for (int i = 0; i < 2000; ++i)
            QVTG_SetGateLive(h, 100 + i % 5, 10 * (i % 5));
    });
    for (int i = 0; i < 2000; ++i) {
        double width = 0;
        QVTG_GetDoubleParam(h, TGC_PULSE_WIDTH, &width, 0);
        QvtgSim_ClearLog();
    }
    // The final values are read only after the join, when no further change can arrive.
    runThread.join();
    double width = 0, delay = 0;
    QVTG_GetDoubleParam(h, TGC_PULSE_WIDTH, &width, 0);
    QVTG_GetDoubleParam(h, TGC_PULSE_DELAY, &delay, 0);
    EXPECT_DOUBLE_EQ(width, 104);
    EXPECT_DOUBLE_EQ(delay, 40);
    ASSERT_TRUE(QVTG_SetGateLive(h, 50, 5));
    EXPECT_NE(Log().find("SetGateLive " + std::to_string(h) + " 0 50 5"), std::string::npos);
}

} // namespace

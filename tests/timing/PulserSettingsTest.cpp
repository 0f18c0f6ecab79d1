/*
 * Checks how pulser settings travel between the registry, a PulserInstance record and the
 * simulated generator library. A record is tied to a generator by its handle and to a registry key
 * by its instance number, and loading fills it from the stored values, from library defaults and,
 * for the bracket, from the camera. The fixture supplies the active record and the bracket source
 * through global providers, which it removes again after each test. Other tests cover key
 * migration, number assignment, the order of the download, circuit changes within a sequence, and
 * limits and calibration.
 */
#include "TimingTestSupport.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserRegistry.h"

#include <cmath>

namespace {

using namespace timing;
using timingtest::BoundLibraryBase;

ActivePulserRecord g_active;
ActivePulserRecord* Active()
{
    return &g_active;
}

bool g_cameraPresent = false;
bool g_bracketReadable = false;
int32_t g_bracketValue = 0;
// The return value tells whether there is a camera, and *readable tells separately whether its
// bracket could be read. Tests steer both through the globals above.
bool Bracket(bool* readable, int32_t* value)
{
    *readable = g_bracketReadable;
    *value = g_bracketValue;
    return g_cameraPresent;
}

class PulserSettings : public BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        g_cameraPresent = false;
        SetActivePulserRecordProvider(Active);
        SetBracketSource(Bracket);
    }
    void TearDown() override
    {
        // Generators are destroyed while the library is still bound, so this comes before the base
        // class's TearDown.
        for (uint32_t g : m_generators)
            TG().QVTG_DestroyTimingGenerator(g);
        SetActivePulserRecordProvider(nullptr);
        SetBracketSource(nullptr);
        BoundLibraryBase::TearDown();
    }
    // Makes a generator and a record that refers to it. The fixture keeps the handle for TearDown,
    // so the record can be copied freely. The instance number is left to the caller, and a test
    // that loads or saves sets it first.
    PulserInstance Record(int32_t type)
    {
        PulserInstance r;
        r.generator = TG().QVTG_CreateTimingGenerator(type);
        r.type = int16_t(type);
        m_generators.push_back(uint32_t(r.generator));
        return r;
    }
    // Writes a key in the older layout, named by the pulser's text and not by a number. It holds
    // just a gate width and a file name, so a load has to fill in the rest.
    static void WriteOlderKey(int16_t textId, double width)
    {
        win32::HKEY key = nullptr;
        const QByteArray name = "Pulsers\\" + PulserValueName(textId).toLatin1();
        ASSERT_TRUE(CreatePellamRegistryKey(&key, name.constData()));
        WriteRegistryData(key, PulserValueName(108).toLatin1().constData(), width, true);
        WriteRegistryString(key, "Sequence Values File Name", "/data/seq.kxd", true);
        win32::RegCloseKey(key);
    }
    std::vector<uint32_t> m_generators;
};

TEST_F(PulserSettings, OlderVantorAndDg535KeysBecomeInstancesOneAndTwoAndTheirFileNameStillLoads)
{
    // The two widths differ so that the test can tell which key ended up in which instance.
    WriteOlderKey(107, 40);
    WriteOlderKey(129, 60);
    ASSERT_TRUE(WritePulserRegValue(kActivePulserValue, SRS_DG535));
    // There is no counter yet, and that is what makes this call migrate. It numbers the keys from
    // 1, sets the counter to 2 and removes the older ones.
    CleanPulserKeys();
    int32_t counter = 0;
    ASSERT_TRUE(ReadPulserRegValue(kNumberOfPulsersValue, &counter));
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(FindPulserInstance(QV_VANTOR), 1);
    EXPECT_EQ(FindPulserInstance(SRS_DG535), 2);
    win32::HKEY older = nullptr;
    EXPECT_FALSE(OpenPellamRegistryKey(&older, ("Pulsers\\" + PulserValueName(107).toLatin1()).constData()));

    PulserInstance dg = Record(SRS_DG535);
    dg.instance = 2;
    fw::ScopedMessageBoxPolicy policy;
    LoadPulserSettings(SRS_DG535, dg, nullptr);
    EXPECT_EQ(dg.type, SRS_DG535);
    // 60 was written to the older DG535 key, so instance 2 really took over that key and not the
    // Vantor one with 40.
    EXPECT_EQ(dg.gateWidth, 60);
    // The record is instance 2 and this is still 1, so the field marks the active pulser and does
    // not hold its number.
    EXPECT_EQ(dg.activeInstance, 1);
    EXPECT_EQ(dg.name, DefaultPulserName(SRS_DG535));
    // The file name goes to the active pulser record, not into the loaded instance.
    EXPECT_EQ(g_active.sequenceFileName, QStringLiteral("/data/seq.kxd"));
    // Once the counter exists the migration never runs again.
    WriteOlderKey(107, 1);
    CleanPulserKeys();
    ASSERT_TRUE(ReadPulserRegValue(kNumberOfPulsersValue, &counter));
    EXPECT_EQ(counter, 2);
}

TEST_F(PulserSettings, AnAssignmentPastSixtyFourTakesAFreeNumberAndKeepsTheCounter)
{
    PulserInstance vantor = Record(QV_VANTOR);
    // Occupies 1, 4 and 65, which leaves 2 as the lowest free number.
    for (int16_t n : {1, 4, 65}) {
        vantor.instance = n;
        SavePulserSettings(QV_VANTOR, vantor);
    }
    ASSERT_TRUE(WritePulserRegValue(kNumberOfPulsersValue, 65));
    PulserInstance strobix = Record(QV_STROBIX);
    // Counting on from 65 would give 66, past the limit of 64, so the gap at 2 is used. The
    // counter stays at 65, since no higher number was handed out.
    EXPECT_EQ(AssignPulserInstance(strobix, QV_STROBIX, true), 2);
    EXPECT_EQ(strobix.instance, 2);
    int32_t counter = 0;
    ASSERT_TRUE(ReadPulserRegValue(kNumberOfPulsersValue, &counter));
    EXPECT_EQ(counter, 65);
    EXPECT_EQ(FindPulserInstance(QV_STROBIX), 2);
    PulserInstance none;
    // A record without a generator gets no number, and 0 says so.
    EXPECT_EQ(AssignPulserInstance(none, QV_STROBIX, true), 0);
}

TEST_F(PulserSettings, MissingValuesTakeLibraryDefaultsWholeInAKeyAndWithTheirFractionWithoutOne)
{
    fw::ScopedMessageBoxPolicy policy;
    PulserInstance r = Record(QV_STROBIX);
    r.instance = 3;
    // No key: the library's default with its fraction and its own units.
    EXPECT_FALSE(LoadPulserSettings(QV_STROBIX, r, kMissingValuesMessage));
    EXPECT_DOUBLE_EQ(r.gateWidth, 10.5);
    EXPECT_EQ(r.gateWidthUnits, TG_UNITS_MICROSECONDS);
    EXPECT_EQ(r.channelSwitch[2], 1);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, QString::fromLatin1(kMissingValuesMessage));

    // A key without the gate width: the default cut to a whole number, in nanoseconds.
    ASSERT_TRUE(WritePulserInstanceValue(3, 173, int16_t(QV_STROBIX)));
    EXPECT_FALSE(LoadPulserSettings(QV_STROBIX, r, nullptr));
    EXPECT_DOUBLE_EQ(r.gateWidth, 10);
    EXPECT_EQ(r.gateWidthUnits, TG_UNITS_NANOSECONDS);
    EXPECT_EQ(r.channelSwitch[2], 0);

    // Saved and loaded again: complete, every value back.
    r.gateWidth = 33.25;
    r.numberOfShots = 7;
    SavePulserSettings(QV_STROBIX, r);
    PulserInstance again = Record(QV_STROBIX);
    again.instance = 3;
    EXPECT_TRUE(LoadPulserSettings(QV_STROBIX, again, kMissingValuesMessage));
    EXPECT_DOUBLE_EQ(again.gateWidth, 33.25);
    EXPECT_EQ(again.numberOfShots, 7u);
    // Still the one message from the first load: a complete load shows none, even when it is given
    // the text.
    EXPECT_EQ(policy.Log().size(), 1u);
    PulserInstance noGenerator;
    EXPECT_FALSE(LoadPulserSettings(QV_STROBIX, noGenerator, nullptr));
}

// A shot count sizes the sequence's arrays: a stored count beyond the generator's
// range (here 4 billion shots, 76 GB of arrays) or a number that is not one must
// not reach them. Each loads as a missing value does.
TEST_F(PulserSettings, AStoredValueTheGeneratorCannotTakeLoadsAsMissing)
{
    fw::ScopedMessageBoxPolicy policy;
    PulserInstance r = Record(QV_STROBIX);
    r.instance = 3;
    r.numberOfShots = 7;
    r.gateWidth = 33.25;
    // A complete record is saved first, so the two values overwritten below are the only reason
    // for the load to fail.
    SavePulserSettings(QV_STROBIX, r);
    ASSERT_TRUE(WritePulserInstanceValue(3, 138, uint32_t(0xFFFFFFF0u)));
    ASSERT_TRUE(WritePulserInstanceValue(3, 108, std::nan("")));
    PulserInstance again = Record(QV_STROBIX);
    again.instance = 3;
    EXPECT_FALSE(LoadPulserSettings(QV_STROBIX, again, nullptr));
    QvtgRange shots{};
    ASSERT_TRUE(TG().QVTG_IsAvail(uint32_t(again.generator), TGC_SEQ_NUM_SHOTS, &shots));
    // The expected count is read from the generator's own range, so the test holds whatever
    // default the library has.
    EXPECT_EQ(again.numberOfShots, uint32_t(shots.defaultValue));
    EXPECT_TRUE(std::isfinite(again.gateWidth));
}

TEST_F(PulserSettings, TheCamerasBracketReplacesTheStoredOneAndReachesTheGenerator)
{
    PulserInstance r = Record(SRS_DG535);
    r.instance = 1;
    r.bracketType = ORIGINAL_BRACKET;
    SavePulserSettings(SRS_DG535, r);
    g_cameraPresent = true;
    g_bracketReadable = true;
    // The camera's number 2 is translated to GEN4_BRACKET, which replaces the ORIGINAL_BRACKET
    // saved above.
    g_bracketValue = 2;
    LoadPulserSettings(SRS_DG535, r, nullptr);
    EXPECT_EQ(r.bracketType, GEN4_BRACKET);
    uint32_t sent = 0;
    // No download is called in between, so the load itself must have sent the bracket to the
    // generator.
    ASSERT_TRUE(TG().QVTG_GetULongParam(uint32_t(r.generator), TGC_BRACKET_TYPE, &sent, 0));
    EXPECT_EQ(sent, uint32_t(GEN4_BRACKET));
}

TEST_F(PulserSettings, ScaleToSecondsCountsMinutesAndHours)
{
    struct Case
    {
        double value;
        int16_t code;
        double seconds;
    };
    // The last case has a code that is none of the named units. Such a value passes through
    // unscaled: 9 stays 9.
    const Case cases[] = {{2, TG_UNITS_MINUTES, 120},
                          {1, TG_UNITS_HOURS, 3600},
                          {3, TG_UNITS_SECONDS, 3},
                          {5, TG_UNITS_MICROSECONDS, 5e-6},
                          {7, TG_UNITS_NANOSECONDS, 7e-9},
                          {4, TG_UNITS_PICOSECONDS, 4e-12},
                          {9, 6, 9}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScaleToSeconds(c.value, c.code), c.seconds) << c.code;
}

TEST_F(PulserSettings, TheDownloadSendsTheFieldsInItsOrderAndWithoutGeneratorSaysSo)
{
    PulserInstance r = Record(QV_STROBIX);
    // Drops what creating the generator logged, so the list below starts with the download's first
    // call.
    clearLog();
    ASSERT_TRUE(
        WritePulserSettingsToGenerator(r, false, true, "Error Downloading %s Parameters To QVTG DLL"));
    QStringList ids;
    // Keeps the calls that set a number and takes the third word of each line, the parameter id.
    for (const QString& line : Log().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("SetULong")) || line.startsWith(QLatin1String("SetDouble")))
            ids << line.section(QLatin1Char(' '), 2, 2);
    const QStringList head{"1614", "9108", "11",  "13", "14", "15", "16",
                           "25",   "12",   "901", "23", "24", "21", "22"};
    ASSERT_GE(ids.size(), head.size());
    // The order is part of what is checked: the same ids in another order would fail.
    EXPECT_EQ(ids.mid(0, head.size()), head);
    const QStringList tail{"3001", "1301"};
    // Joined into one string, the two ids match only if 1301 comes directly after 3001.
    EXPECT_TRUE(ids.join(' ').contains(tail.join(' ')));

    fw::ScopedMessageBoxPolicy policy;
    PulserInstance none;
    // With no generator to ask, the name in the message has to come from the record's type, which
    // fills the %s.
    none.type = QV_VANTOR;
    EXPECT_FALSE(
        WritePulserSettingsToGenerator(none, false, true, "Error Downloading %s Parameters To QVTG DLL"));
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, QStringLiteral("Error Downloading Vantor Parameters To QVTG DLL"));
}

TEST_F(PulserSettings, ASequenceWhoseThirdAndFifthShotsChangeCircuitIsWarnedOnce)
{
    fw::ScopedMessageBoxPolicy policy;
    PulserInstance r = Record(SRS_DG535);
    r.numberOfShots = 5;
    const uint32_t g = uint32_t(r.generator);
    ASSERT_TRUE(TG().QVTG_SetULongParam(g, TGC_SEQ_NUM_SHOTS, 5, 0));
    ASSERT_TRUE(TG().QVTG_SetULongParam(g, TGC_SEQ_INC_TYPE, INC_EXPONENTIAL, 0));
    ASSERT_TRUE(TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_START_UNITS, TG_UNITS_MICROSECONDS, 0));
    ASSERT_TRUE(TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_END_UNITS, TG_UNITS_MICROSECONDS, 0));
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(g, TGC_SEQ_DELAY_START, 0.06, 0)); // ratio 12 between shots
    // Five shots have four steps and 12 to the fourth is 20736, so the delays are 0.06, 0.72,
    // 8.64, 103.68 and 1244.16 us.
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(g, TGC_SEQ_DELAY_END, 0.06 * 20736, 0));
    std::vector<uint8_t> flags;
    EXPECT_TRUE(CheckSequenceCircuits(r, true, &flags));
    // One flag for each shot, set where the circuit differs from that of the shot before. Indexes
    // 2 and 4 appear in the message as 3 and 5, because it counts from 1.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 1, 0, 1}));
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_TRUE(policy.Log()[0].text.endsWith(QLatin1String("Width Numbers:  3, 5")));
    // Starts at 1 so that the 0 below must come from the library: no delay array is left attached
    // to the generator.
    uint32_t handle = 1;
    TG().QVTG_GetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, &handle, 0);
    EXPECT_EQ(handle, 0u);
    r.numberOfShots = 0;
    // Zero shots are refused without a message, and the flags pointer may be null.
    EXPECT_FALSE(CheckSequenceCircuits(r, true, nullptr));
    EXPECT_EQ(policy.Log().size(), 1u);
    // More shots than the generator holds: nothing filled for a count it refuses.
    for (uint32_t shots : {1000001u, 2147483647u, 4294967295u}) {
        r.numberOfShots = shots;
        // A marker value: the vector must come back untouched when the count is refused, neither
        // cleared nor resized.
        flags = {7};
        EXPECT_FALSE(CheckSequenceCircuits(r, true, &flags)) << shots;
        EXPECT_EQ(flags, std::vector<uint8_t>{7}) << shots;
    }
    EXPECT_EQ(policy.Log().size(), 1u);
}

TEST_F(PulserSettings, GatedModePreferencesComeFromTheKeyNumberedByTheType)
{
    PulserInstance strobix = Record(QV_STROBIX);
    // The key number here is the generator's type code, not an instance number. The record has no
    // instance set, and the 9.0 stored under key 1 must not turn up.
    ASSERT_TRUE(WritePulserInstanceValue(QV_STROBIX, 208, 0.5));
    ASSERT_TRUE(WritePulserInstanceValue(QV_STROBIX, 209, int16_t(TG_UNITS_SECONDS)));
    ASSERT_TRUE(WritePulserInstanceValue(1, 208, 9.0)); // another key: not read
    GatedExposurePreferences p;
    ASSERT_TRUE(ReadGatedExposurePreferences(strobix.generator, &p));
    EXPECT_DOUBLE_EQ(p.exposure, 0.5);
    EXPECT_EQ(p.units, TG_UNITS_SECONDS);
    // Neither the timing mode nor the shutter control was stored, so 26 and 3 are the defaults.
    EXPECT_EQ(p.timingMode, 26);
    EXPECT_EQ(p.shutterControl, 3);
    EXPECT_FALSE(ReadGatedExposurePreferences(0, &p));
}

TEST_F(PulserSettings, LimitsFormatsAndCalibrationWithoutACamera)
{
    PulserInstance r = Record(SRS_DG535);
    LoadPulserLimits(r);
    EXPECT_EQ(r.gateWidthMin, 1);
    EXPECT_EQ(r.gateWidthMax, 1e9);
    char text[80];
    ASSERT_TRUE(FormatEnumForMacro(r.generator, TGC_SLOPE, POSITIVE_SLOPE, text));
    EXPECT_STREQ(text, "Set to Positive slope");
    // An unknown value fails and also empties the buffer, so the text of the call before cannot be
    // taken for its result.
    EXPECT_FALSE(FormatEnumForMacro(r.generator, TGC_SLOPE, 7, text));
    EXPECT_STREQ(text, "");
    // No camera: nothing handed over, the instrument calibration off.
    PulserInstance s = Record(QV_STROBIX);
    EXPECT_FALSE(ReadPulserNvramCalibration(s.generator));
    // Starts at 1, so reading 0 proves that the library wrote it and the calibration is off.
    uint32_t active = 1;
    ASSERT_TRUE(TG().QVTG_GetULongParam(uint32_t(s.generator), TGC_INSTR_CLB_ACTIVE, &active, 0));
    EXPECT_EQ(active, 0u);
    // Without a generator the call fails whatever the two flags say.
    EXPECT_FALSE(SetPulserNvramCalibration(0, true, true));
    EXPECT_TRUE(SetPulserNvramCalibration(s.generator, true, false));
}

} // namespace

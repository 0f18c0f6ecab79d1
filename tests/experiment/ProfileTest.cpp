// The "Experiment Setup" profile values: defaults of a fresh profile, what
// survives a start, number text through "%g", and the non-gated exposure record.
#include "ExpTestSupport.h"

#include "experiment/NonGatedExposure.h"
#include "platform/win32/RegKey.h"

namespace {

// Checks how settings and the non-gated exposure record get their values from stored text, binary
// data or built-in defaults. The settings tests go through a restart, which writes the current
// values out and loads them again, so they can tell what is saved from what is merely held in
// memory. The exposure tests work on the registry key directly and start with that key deleted.
// Both groups preload their output variables with values that differ from the expected ones, so a
// getter that writes nothing is noticed.
class ProfileTest : public SimulatedController
{
};

TEST_F(ProfileTest, AFreshProfileGivesTheDefaults)
{
    ASSERT_NE(MakeController(), nullptr);
    struct Case
    {
        int32_t id, value;
    } cases[] = {
        {EXP_SAVEROPT, 1},           {EXP_FILEACCESS, 1},
        {EXP_AUTOSAVE, 2},           {EXP_OVERWRITECONFIRM, 1},
        {EXP_NEWWINDOW, 0},          {EXP_FILEINCENABLE, 0},
        {EXP_FILEINCCOUNT, 0},       {EXP_BSHOWWINDOW, -1},
        {EXP_CUSTOMFILTER_SIZE, 3},  {EXP_PHOTON_MAXTIMEUNIT, 3},
        {EXP_NUMREPEATSEXP, 1},      {EXP_NUMACCUMSEXP, 1},
        {EXP_DATATYPE, 6},           {EXP_DATAFILETYPE, 6},
        {EXP_EXPOSURETIME_UNITS, 3}, {EXP_AUTOD, 1},
        {EXP_RUNASCONFIRM, 1},       {EXP_DOCOSMIC, 0},
        {EXP_ASCIIOUTPUTFILE, 0},
    };
    for (const Case& k : cases) {
        // No expected value is -99, so a getter that reports success without writing its output
        // still fails the next comparison.
        int32_t v = -99;
        EXPECT_EQ(settings->GetParam(k.id, &v), EXP_ERR_NONE) << k.id;
        EXPECT_EQ(v, k.value) << k.id;
    }
    QString text;
    settings->GetStringParam(EXP_ASCIIOUTPUT_DELIMITER, text);
    EXPECT_EQ(text, ",");
    settings->GetStringParam(EXP_ASCIIOUTPUT_TERMINATOR, text);
    EXPECT_EQ(text, QString("\n\r"));
    double d = -1;
    settings->GetDoubleParam(EXP_COSMICSENS, &d);
    EXPECT_EQ(d, 50.0);
    settings->GetDoubleParam(EXP_COSGRASS, &d);
    EXPECT_EQ(d, 0.25);
}

TEST_F(ProfileTest, ValuesSurviveARestartExceptTheOnesConstructionResets)
{
    ASSERT_NE(MakeController(), nullptr);
    // Each value differs from its fresh-profile default where the first test lists one, so a value
    // that was lost would show up as the default after the restart.
    settings->SetParam(EXP_FILEACCESS, 2);
    settings->SetParam(EXP_FILEINCCOUNT, 17);
    settings->SetParam(EXP_NUMREPEATSEXP, 5);
    settings->SetParam(EXP_BDOFLATFIELD, 1);
    settings->SetParam(EXP_BSHOWWINDOW, 0);
    settings->SetDoubleParam(EXP_MAXTHRESHOLDVALUE, 1234.56789);
    settings->SetStringParam(EXP_FLATFLDNAME, "/data/flat.kxd");
    RestartSettings(); // written at exit, read at the next start
    const QString section = "Experiment Setup";
    // The stored text proves that the repeat count of 5 was saved. It reads back as 1 further
    // down, so the reset happens when settings are constructed and not when they are written.
    EXPECT_EQ(profile.GetInt(section, "Number of Repeat Experiments"), 5);
    EXPECT_EQ(profile.GetInt(section, "Show Data Window"), 0);
    // "%g" keeps six significant digits, so 1234.56789 is stored as 1234.57 and the rest is lost
    // for good.
    EXPECT_EQ(profile.GetString(section, "Threshold Maximum Value"), QString("1234.57"));

    struct Case
    {
        int32_t id, value;
    } cases[] = {{EXP_FILEACCESS, 2},
                 {EXP_FILEINCCOUNT, 17},
                 {EXP_NUMREPEATSEXP, 1},
                 {EXP_BDOFLATFIELD, 0},
                 {EXP_BSHOWWINDOW, 0}};
    for (const Case& k : cases) {
        int32_t v = -99;
        settings->GetParam(k.id, &v);
        EXPECT_EQ(v, k.value) << k.id;
    }
    double d = 0;
    settings->GetDoubleParam(EXP_MAXTHRESHOLDVALUE, &d);
    EXPECT_DOUBLE_EQ(d, 1234.57) << "six significant digits through %g";
    QString t;
    settings->GetStringParam(EXP_FLATFLDNAME, t);
    EXPECT_EQ(t, "/data/flat.kxd");
}

TEST_F(ProfileTest, UnreadableNumberTextReadsAsZero)
{
    // The text is planted as part of the restart. Written any earlier, it would be replaced by the
    // value the settings save at exit.
    RestartSettings([this] { profile.WriteString("Experiment Setup", "Threshold Maximum Value", "abc"); });
    ASSERT_NE(MakeController(), nullptr);
    double d = -1;
    settings->GetDoubleParam(EXP_MAXTHRESHOLDVALUE, &d);
    EXPECT_EQ(d, 0.0);
}

TEST_F(ProfileTest, TheCustomFilterSizeIsOneItHasAKernelForWhereverItIsSet)
{
    const struct
    {
        int32_t stored;
        int32_t loaded; // from the profile
        // The answer expected when the same number is passed to SetParam instead of being loaded
        // from the profile.
        int32_t setAnswer;
    } cases[] = {{5, 5, EXP_ERR_NONE},          {11, 11, EXP_ERR_NONE},   {4, 3, EXP_ERR_BADVALUE},
                 {13, 3, EXP_ERR_BADVALUE},     {0, 3, EXP_ERR_BADVALUE}, {-1, 3, EXP_ERR_BADVALUE},
                 {1000000, 3, EXP_ERR_BADVALUE}};
    for (const auto& c : cases) {
        RestartSettings([&] { profile.WriteInt("Experiment Setup", "Custom Filter Matrix Size", c.stored); });
        ASSERT_NE(MakeController(), nullptr);
        int32_t size = 0;
        settings->GetParam(EXP_CUSTOMFILTER_SIZE, &size);
        EXPECT_EQ(size, c.loaded) << c.stored;
        EXPECT_EQ(settings->SetParam(EXP_CUSTOMFILTER_SIZE, c.stored), c.setAnswer) << c.stored;
        settings->GetParam(EXP_CUSTOMFILTER_SIZE, &size);
        // A refused SetParam must leave the loaded size alone: with 4 stored, 3 is loaded, 4 is
        // refused and 3 remains.
        EXPECT_EQ(size, c.setAnswer == EXP_ERR_NONE ? c.stored : c.loaded) << c.stored;
    }
}

// ---- non-gated exposure ------------------------------------------------------------------------

class NonGatedTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        win32::RegKey root;
        // The key outlives a single test, so a record saved by one test would otherwise be found
        // by the next. The result of the deletion is ignored because the key may not exist yet.
        if (root.Open(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath()) == 0)
            root.DeleteSubKey("Experiment Setup");
    }
};

TEST_F(NonGatedTest, MissingKeyGivesSectionDefaultsOnlyWhenAskedFor)
{
    NonGatedExposure record;
    record.exposureTime = 99.0;
    const NonGatedExposure before = record;
    // Without the request for defaults, a missing key returns false and leaves the caller's
    // record, including its 99.0, untouched.
    EXPECT_FALSE(RestoreNonGatedExposure(&record, false));
    EXPECT_EQ(record, before);
    EXPECT_FALSE(RestoreNonGatedExposure(nullptr, true));
    ASSERT_TRUE(RestoreNonGatedExposure(&record, true));
    // These are the defaults for a missing key. They end in 1, 0, whereas a key that exists but
    // lacks values gives 3, 1, as the next test shows.
    EXPECT_EQ(record, (NonGatedExposure{0.0, 2, 1, 0, 0, 0, 1, 0}));
}

TEST_F(NonGatedTest, MissingValuesTakeTheirOwnDefaults)
{
    win32::RegKey key;
    ASSERT_EQ(key.Create(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\Experiment Setup"), 0);
    const double exposure = 2.5;
    // The exposure time is stored as the raw bytes of a double, not as text, so it does not lose
    // digits the way "%g" values do.
    ASSERT_EQ(key.SetBinary("NG Expos", &exposure, sizeof exposure), 0);
    key.Close();
    NonGatedExposure record;
    ASSERT_TRUE(RestoreNonGatedExposure(&record, false));
    EXPECT_EQ(record, (NonGatedExposure{2.5, 2, 1, 0, 0, 0, 3, 1}));
}

TEST_F(NonGatedTest, SavedRecordReadsBackAndApplies)
{
    // The second to fifth and the seventh fields differ from the defaults for missing values, so a
    // field that was not saved would come back changed.
    const NonGatedExposure saved{0.75, 3, 2, 1, 1, 0, 2, 1};
    ASSERT_TRUE(SaveNonGatedExposure(saved));
    NonGatedExposure record;
    ASSERT_TRUE(RestoreNonGatedExposure(&record, false));
    EXPECT_EQ(record, saved);

    // This has to run before MakeController, since it checks that applying fails while there is no
    // controller to receive the values.
    EXPECT_FALSE(ApplyNonGatedExposure(saved)) << "no controller";
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(ApplyNonGatedExposure(saved));
    EXPECT_EQ(c->GetExposureUnits(c), 3);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 0.75);
}

TEST_F(NonGatedTest, AnUngatedCameraIsNotGateable)
{
    EXPECT_FALSE(IsGatingAvailable());
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(IsGatingAvailable(c));
}

} // namespace

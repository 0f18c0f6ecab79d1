// The header a run leaves in its document: experiment settings, a simulated
// controller, a pulser stand-in and the display labels read back by DM id.
#include "documents/RunHeader.h"
#include "display/DiParam.h"
#include "display/GrafState.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

// Serves pulser parameters from two maps keyed by id, so a test decides which values can be read:
// an id that is not in the map makes the getter return false and leaves the caller's variable as
// it was. Tests pass it to Fill as a raw pointer, so it must live until that call returns.
class FakePulser : public IHeaderPulser
{
public:
    int32_t type = 1;
    std::map<int32_t, uint32_t> longs;
    std::map<int32_t, double> doubles;
    int32_t ActiveGeneratorType() override { return type; }
    bool GetULongParam(int32_t id, uint32_t* value) override
    {
        auto it = longs.find(id);
        if (it == longs.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetDoubleParam(int32_t id, double* value) override
    {
        auto it = doubles.find(id);
        if (it == doubles.end()) return false;
        *value = it->second;
        return true;
    }
};

// Each test starts with controller type 10 as current controller 1 and a fresh document of 64 x 32
// with one frame. The chip is 1024 x 1024, so a detector size in the header cannot be mistaken for
// the size of the data.
class RunHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hw::ResetControllerTableForTests();
        ASSERT_NE(LoadControllerManager(), 0);
        settings = std::make_unique<CExpSettings>(&profile);
        hw::HardwareServices s;
        // The services hold a plain pointer to the settings, which is why TearDown clears the
        // services before it destroys the settings.
        s.settings = settings.get();
        hw::SetHardwareServices(s);
        SetCurrentController(1);
        controller = CreateController(10);
        ASSERT_NE(controller, nullptr);
        controller->SetCcdChip(controller, 2); // 1024 x 1024
        controller->SetupExperiment(controller);

        doc = std::make_unique<CKxdDoc>();
        NewFileInfo info;
        info.xdim = 64;
        info.ydim = 32;
        info.frames = 1;
        info.name = QStringLiteral("run");
        ASSERT_TRUE(doc->CreateNewFile(&info));
    }
    // GoogleTest runs this even when an ASSERT stopped SetUp half way, so the steps must cope with
    // a document or settings that were not created.
    void TearDown() override
    {
        doc.reset();
        hw::SetHardwareServices({});
        settings.reset();
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
    }
    int32_t Long(int32_t id)
    {
        // The odd starting value shows up in the comparison if GetParam reports success without
        // writing anything.
        int32_t v = -12345;
        EXPECT_EQ(doc->GetParam(id, v), 1) << id;
        return v;
    }
    double Double(int32_t id)
    {
        double v = -12345;
        EXPECT_EQ(doc->GetParamDouble(id, v), 1) << id;
        return v;
    }
    std::string Text(int32_t id)
    {
        // The return value is not checked here, unlike in Long and Double; a string that was not
        // written reads back as empty because the buffer starts zeroed.
        char buffer[256] = {};
        doc->GetParamString(id, buffer, sizeof buffer);
        return buffer;
    }
    // Uses whatever the controller member points to at the time of the call, so a test can swap
    // the controller first, as the camera settings test does.
    bool Fill(IHeaderPulser* pulser = nullptr)
    {
        return CPellamDoc::FillHeaderFromExperiment(doc.get(), &display, controller,
                                                    {settings.get(), pulser}) != 0;
    }

    fw::ScopedMessageBoxPolicy boxes;
    // Declared before the settings, which are given its address: members are destroyed in reverse
    // order, so the profile outlives them.
    fw::MemoryProfileStore profile;
    std::unique_ptr<CExpSettings> settings;
    ControllerFunctionTable* controller = nullptr;
    std::unique_ptr<CKxdDoc> doc;
    CGrafState display;
};

TEST_F(RunHeader, SettingsControllerAndLabelsReadBack)
{
    ASSERT_EQ(settings->SetParam(EXP_ROTATE, 1), EXP_ERR_NONE);
    ASSERT_EQ(settings->SetParam(EXP_REVERSE, 0), EXP_ERR_NONE);
    ASSERT_EQ(settings->SetParam(EXP_FLIP, 1), EXP_ERR_NONE);
    ASSERT_EQ(settings->SetParam(EXP_DOCOSMIC, 2), EXP_ERR_NONE); // spatial
    ASSERT_EQ(settings->SetStringParam(EXP_DARKNAME, QStringLiteral("/data/dark.kxd")), EXP_ERR_NONE);
    controller->SetExposureTimeAndUnits(controller, 250, 2);
    display.SetStringParam(DI_LABELXAX, "Pixel");
    display.SetStringParam(DI_LABELYAX, "Strip");
    display.SetStringParam(DI_LABELDAT, "Counts");

    ASSERT_TRUE(Fill());

    EXPECT_EQ(Long(DM_XDIMDET), 1024);
    EXPECT_EQ(Long(DM_YDIMDET), 1024);
    // Rotate 1, reverse 0 and flip 1 are folded into this one field, which must come out as 5.
    EXPECT_EQ(Long(DM_GEOMETRIC), 5);
    // The single setting EXP_DOCOSMIC = 2 is split in two: a flag that a correction was applied,
    // and its type, stored as 1.
    EXPECT_EQ(Long(DM_COSMICAPPLIED), 1);
    EXPECT_EQ(Long(DM_COSMICTYPE), 1);
    // An exposure of 250 in unit 2 is milliseconds: 250 / 1000 = 0.25 seconds. The unit field
    // keeps the 2.
    EXPECT_DOUBLE_EQ(Double(DM_EXPOSEC), 0.25);
    EXPECT_EQ(Long(DM_EXPOSUNITS), 2);
    EXPECT_EQ(Long(DM_CONTROLLERTYPE), 10);
    EXPECT_EQ(Long(DM_CONTROLLERNUM), 1);
    EXPECT_EQ(Long(DM_DETTYPE), 2);
    EXPECT_EQ(Long(DM_CONTROLLERVERSION), 3);
    // The expected value comes from the controller itself, so the check holds whichever mode
    // SetupExperiment leaves: mode 0 gives 1, another mode gives 0.
    EXPECT_EQ(Long(DM_STORESYNC), controller->GetAcquireMode(controller) == 0 ? 1 : 0);
    EXPECT_EQ(Long(DM_LUMAGATEUSED), 0);         // not an intensified head
    EXPECT_EQ(Long(DM_CANDOVIRTUALCHIPFLAG), 0); // no virtual chip on this controller
    EXPECT_EQ(Text(DM_BACKSUBNAME), "/data/dark.kxd");
    EXPECT_EQ(Text(DM_XLABEL), "Pixel");
    EXPECT_EQ(Text(DM_YLABEL), "Strip");
    EXPECT_EQ(Text(DM_DLABEL), "Counts");
}

// The camera settings the header keeps, each from its controller parameter, on every camera that has it.
TEST_F(RunHeader, CameraSettingsLandInTheirFields)
{
    const struct
    {
        int32_t dm, id;
        bool real;
    } fields[] = {
        {DM_TIMINGMODE, ostrel::EXP_TIMING_MODE, false},
        {DM_ADCTYPE, ostrel::EXP_ADC_TYPE, false},
        {DM_SHUTTERCONTROL, ostrel::EXP_SHUTTER_CONTROL, false},
        {DM_ADCOFFSET, ostrel::EXP_ADC_OFFSET, false},
        {DM_TRIGGEREDMODEFLAG, ostrel::EXP_STORE_STROBE, false},
        {DM_CONTINUOUSCLEANSFLAG, ostrel::EXP_CONT_CLNS, false},
        {DM_EXTERNALTRIGGERFLAG, ostrel::EXP_EXT_TRIGGER, false},
        {DM_DELAYTIME, ostrel::EXP_DELAY_TIME, true},
    };
    for (int32_t type : {10, 17}) {
        SCOPED_TRACE(type);
        // Replaces the fixture's controller, so the Fill below writes the header from this camera.
        controller = CreateController(type);
        ASSERT_NE(controller, nullptr);
        controller->SetupExperiment(controller);
        for (const auto& f : fields) {
            ::ParamInfo info{};
            // A camera without the parameter is passed over, here and in the checking loop, so its
            // header field is not compared.
            if (!controller->GetParamInfo(controller, f.id, &info)) continue;
            if (f.real)
                controller->SetDoubleParam(controller, f.id, info.maximum);
            else
                controller->SetParam(controller, f.id, int32_t(info.maximum));
        }
        ASSERT_TRUE(Fill());
        // Expected values are read back from the controller instead of reusing info.maximum, so
        // the comparison still holds if setting one parameter altered another.
        for (const auto& f : fields) {
            ::ParamInfo info{};
            if (!controller->GetParamInfo(controller, f.id, &info)) continue;
            if (f.real) {
                double v = 0;
                controller->GetDoubleParam(controller, f.id, &v);
                // Both sides are narrowed to float, so a header field of single precision still
                // matches the controller's double.
                EXPECT_FLOAT_EQ(float(Double(f.dm)), float(v)) << f.dm;
            } else {
                int32_t v = 0;
                controller->GetParam(controller, f.id, &v);
                // Compares the low 16 bits: a maximum of 65535 and a header value of -1 count as
                // equal.
                EXPECT_EQ(int16_t(Long(f.dm)), int16_t(v)) << f.dm;
            }
        }
    }
}

TEST_F(RunHeader, ExposureInMinutesIsStoredInSeconds)
{
    // Unit 4 is minutes, so 3 becomes 3 * 60 = 180 seconds, while the unit field still says 4.
    controller->SetExposureTimeAndUnits(controller, 3, 4);
    ASSERT_TRUE(Fill());
    EXPECT_DOUBLE_EQ(Double(DM_EXPOSEC), 180.0);
    EXPECT_EQ(Long(DM_EXPOSUNITS), 4);
}

TEST_F(RunHeader, ExperimentTimeIsWrittenAsHoursMinutesSeconds)
{
    ASSERT_EQ(settings->SetParam(EXP_EXPERIMENTTIME, 0), EXP_ERR_NONE);
    ASSERT_TRUE(Fill());
    EXPECT_EQ(Text(DM_EXPERIMENTTIMEUTC), "000000");
    // Local time depends on the time zone of the machine, so the test checks its six digits by
    // length and not by value.
    EXPECT_EQ(Text(DM_EXPERIMENTTIMELOCAL).size(), 6u);
    // 13 hours, 5 minutes and 9 seconds make 47109 seconds, which must come back as 130509 with
    // the zeros kept.
    ASSERT_EQ(settings->SetParam(EXP_EXPERIMENTTIME, 3600 * 13 + 60 * 5 + 9), EXP_ERR_NONE);
    ASSERT_TRUE(Fill());
    EXPECT_EQ(Text(DM_EXPERIMENTTIMEUTC), "130509");
}

TEST_F(RunHeader, WithoutSettingsTheDetectorIsOneByOne)
{
    // The empty braces leave out settings and pulser, and the display is null too. The call still
    // succeeds, and the size falls back to 1 x 1 although the controller's chip is 1024 x 1024.
    ASSERT_TRUE(CPellamDoc::FillHeaderFromExperiment(doc.get(), nullptr, controller, {}));
    EXPECT_EQ(Long(DM_XDIMDET), 1);
    EXPECT_EQ(Long(DM_YDIMDET), 1);
}

TEST_F(RunHeader, WithoutControllerNothingIsWritten)
{
    ASSERT_TRUE(Fill());
    const int32_t xdimdet = Long(DM_XDIMDET);
    // Changed after the first Fill so that a write by the refused call would show: DM_GEOMETRIC
    // would no longer be 0.
    settings->SetParam(EXP_ROTATE, 1);
    EXPECT_FALSE(
        CPellamDoc::FillHeaderFromExperiment(doc.get(), &display, nullptr, {settings.get(), nullptr}));
    EXPECT_EQ(Long(DM_XDIMDET), xdimdet);
    EXPECT_EQ(Long(DM_GEOMETRIC), 0);
}

TEST_F(RunHeader, PulserSequenceTimesAreStoredInMicroseconds)
{
    FakePulser pulser;
    pulser.type = 2;
    // The units decide the factor: 2.0 in unit 2 (milliseconds) becomes 2000, and 0.5 in unit 3
    // (seconds) becomes 500000. The end width has no unit entry and the start delay has no value
    // at all.
    pulser.longs = {{TGC_PULSING_MODE, 1}, {TGC_SEQ_WIDTH_START_UNITS, 2}, {TGC_SEQ_DELAY_END_UNITS, 3}};
    pulser.doubles = {{TGC_SEQ_WIDTH_START, 2.0}, {TGC_SEQ_WIDTH_END, 7.5}, {TGC_SEQ_DELAY_END, 0.5}};
    ASSERT_TRUE(Fill(&pulser));
    EXPECT_EQ(Long(DM_PULSERTYPE), 2);
    EXPECT_EQ(Long(DM_PULSERMODE), 1);
    EXPECT_DOUBLE_EQ(Double(DM_PULSESEQSTARTWIDTH), 2000.0);
    EXPECT_DOUBLE_EQ(Double(DM_PULSESEQENDWIDTH), 7.5); // unit unreadable: microseconds
    EXPECT_DOUBLE_EQ(Double(DM_PULSESEQENDDELAY), 500000.0);
    EXPECT_DOUBLE_EQ(Double(DM_PULSESEQSTARTDELAY), 0.0); // not readable: kept
}

TEST_F(RunHeader, WithoutActiveGeneratorThePulserFieldsKeepTheirValues)
{
    FakePulser pulser;
    pulser.type = 0;
    // This width is readable, so a 0 in the header shows that generator type 0 kept it from being
    // stored, and not a failed read.
    pulser.doubles = {{TGC_SEQ_WIDTH_START, 2.0}};
    ASSERT_TRUE(Fill(&pulser));
    EXPECT_EQ(Long(DM_PULSERTYPE), 0);
    EXPECT_DOUBLE_EQ(Double(DM_PULSESEQSTARTWIDTH), 0.0);
}

TEST(ExposureToSecondsTest, UnitsTable)
{
    struct Case
    {
        double time;
        int32_t unit;
        double seconds;
    };
    // Units 1 to 5 run from microseconds through milliseconds, seconds and minutes to hours. An
    // unknown unit such as 9 counts as milliseconds, so 250 gives 0.25.
    const Case cases[] = {{250, 1, 0.00025}, {250, 2, 0.25}, {3, 3, 3},
                          {3, 4, 180},       {2, 5, 7200},   {250, 9, 0.25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ExposureToSeconds(c.time, c.unit), c.seconds) << c.unit;
}

TEST(SplitPathTest, OnlyTheRequestedPartsAreWritten)
{
    QString drive = QStringLiteral("keep"), dir = QStringLiteral("keep"), ext;
    // A null pointer marks a part the caller does not want. The directory keeps its closing slash
    // and the extension its dot, so the parts can be joined again without adding separators.
    SplitPath(QStringLiteral("/data/runs/spectrum.kxd"), nullptr, &dir, nullptr, &ext);
    EXPECT_EQ(drive, QStringLiteral("keep"));
    EXPECT_EQ(dir, QStringLiteral("/data/runs/"));
    EXPECT_EQ(ext, QStringLiteral(".kxd"));
    QString d, f, n, e;
    SplitPathToStrings(QStringLiteral("name"), d, f, n, e);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(n, QStringLiteral("name"));
    EXPECT_TRUE(e.isEmpty());
}

} // namespace

// Experiment setup files on a simulated controller: values and ROIs survive a
// save and a load, old versions leave their newer fields alone, a damaged or
// foreign file changes nothing, and a failed save keeps the old file.
#include "tests/experiment/exs/SetupFileFixture.h"

#include "documents/CameraParam.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace {

// A few fields of each kind: the controller's own operations, controller
// parameters by id, the settings' values by id, and the directly stored ones.
std::vector<FieldCase> VersionZeroFields()
{
    // In each row a and b have to differ, or a load that did nothing would go unnoticed; the 0, 0,
    // true rows get their two values from the controller. The accented file name and the empty
    // background name try the text fields with non-ASCII and with no characters.
    return {
        {"exposure time", ostrel::EXP_EXPOSURE, 0.25, 1.5},
        {"sequential frames", ostrel::EXP_SEQUENTS, 7, 2},
        {"accumulations", EXP_ACCUMS, 3, 1},
        {"continuous cleans", ostrel::EXP_CONT_CLNS, 0, 0, true},
        {"shutter control", ostrel::EXP_SHUTTER_CONTROL, 0, 0, true},
        {"timing mode", ostrel::EXP_TIMING_MODE, 0, 0, true},
        {"ROI mode", EXP_ROIMODE, 1, 0},
        {"file access", EXP_FILEACCESS, 2, 1},
        {"file increment", EXP_FILEINCCOUNT, 42, 5},
        {"data type", EXP_DATATYPE, 3, 6},
        {"data file name", EXP_DATFILENAME, QStringLiteral("/data/run-\u00e9t\u00e9.SPE"),
         QStringLiteral("b.SPE")},
        {"background subtraction", EXP_BBACKSUBTRACT, 1, 0},
        {"background name", EXP_DARKNAME, QStringLiteral("/data/dark.SPE"), QString()},
        {"flat-field flag", EXP_BDOFLATFIELD, 1, 0},
        {"blemish name", EXP_BLEMISHFILENAME, QStringLiteral("chip.blm"), QStringLiteral("x")},
        {"cosmic method", EXP_DOCOSMIC, 2, 0},
        {"cosmic sensitivity", EXP_COSMICSENS, 55.5, 10.0},
        {"software binning", EXP_SWBINNING, 1, 0},
    };
}
std::vector<FieldCase> VersionOneFields()
{
    // Fields read from version 1 on; a version 0 file must leave them as they are.
    return {{"automatic save", EXP_AUTOSAVE, 2, 0}, {"new window", EXP_NEWWINDOW, 1, 0}};
}
std::vector<FieldCase> VersionTwoFields()
{
    // Fields read from version 2 on. The delimiter and terminator hold control characters, which
    // have to come back unchanged.
    return {
        {"intensifier gain", ostrel::EXP_INTENSIFER_GAIN, 0, 0, true},
        {"ADC offset", ostrel::EXP_ADC_OFFSET, 0, 0, true},
        {"software trigger", ostrel::EXP_SW_TRIGGER, 0, 0, true},
        {"minimum thresholding", EXP_USEMINTHRESHOLDING, 1, 0},
        {"minimum threshold", EXP_MINTHRESHOLDVALUE, 12.5, 0.0},
        {"maximum threshold", EXP_MAXTHRESHOLDVALUE, 60000.0, 1.0},
        {"ASCII output", EXP_ASCIIOUTPUTFILE, 1, 0},
        {"delimiter", EXP_ASCIIOUTPUT_DELIMITER, QStringLiteral("\n\r"), QStringLiteral(",")},
        {"terminator", EXP_ASCIIOUTPUT_TERMINATOR, QStringLiteral("\r\n;"), QStringLiteral("\n")},
    };
}

TEST_F(SetupFileTest, SaveThenLoadBringsBackTheValuesAndTheRois)
{
    // Software binning is kept while both ROI flags are on.
    ASSERT_EQ(settings->SetParam(EXP_USEROI, 1), EXP_ERR_NONE);
    // The three tables are joined in version order after EXP_USEROI is set, since software binning
    // is among the first table's values.
    auto fields = Usable(VersionZeroFields());
    for (const FieldCase& c : Usable(VersionOneFields()))
        fields.push_back(c);
    for (const FieldCase& c : Usable(VersionTwoFields()))
        fields.push_back(c);
    // The tables hold 29 rows, six of them dependent on the controller. More than 25 therefore
    // means that at least three of those six were offered.
    ASSERT_GT(fields.size(), 25u)
        << "the simulated controller should offer most of the controller parameters";
    SetAll(fields, true);
    // Checked before saving, so a value that did not take, or that a later one in the list
    // overwrote, is not blamed on the file.
    ExpectAll(fields, true, "before saving");
    StoreRois(3, 10);
    const auto rois = settings->Rois();

    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    // The second values stand in for a changed program state; each of them must give way to the
    // saved one.
    SetAll(fields, false);
    // A longer list than the saved one shows whether loading replaces it: three regions are right,
    // while eight would mean they were appended and five that nothing was loaded.
    StoreRois(5, 500);

    ASSERT_TRUE(settings->LoadSetupFile(controller, path));
    ExpectAll(fields, true, "after loading");
    EXPECT_EQ(settings->GetRoiCount(), 3) << "three records replace a list of five";
    EXPECT_EQ(settings->Rois(), rois);
    EXPECT_EQ(MessagesShown(), 0u);
}

TEST_F(SetupFileTest, TheSavedFileIsTheRecordAndOneRecordPerRoi)
{
    // The three texts meet their fields differently: this one fills two bytes exactly, the
    // terminator is shorter than its field, and the 300-character name is longer than its 264
    // bytes.
    settings->SetStringParam(EXP_ASCIIOUTPUT_DELIMITER, QStringLiteral("\n\r"));
    settings->SetStringParam(EXP_ASCIIOUTPUT_TERMINATOR, QStringLiteral("ab"));
    settings->SetStringParam(EXP_DATFILENAME, QString(300, QLatin1Char('n')));
    StoreRois(2, 1);
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    const QByteArray bytes = FileBytes();
    // Nothing stands before, between or after the records, so the size follows from the region
    // count alone.
    ASSERT_EQ(bytes.size(), qsizetype(setupfile::kRecordSize + 2 * setupfile::kRoiRecordSize));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The newest version a described field brings; never older than the version-2 record.
    uint8_t newest = 0;
    for (const CameraParam& param : camera::kParams)
        newest = std::max(newest, param.exs.since);
    // Worked out from the parameter table, so a field described with since = 3 raises the expected
    // version to 3 with no change here.
    EXPECT_EQ(LoadLE<int16_t>(p + setupfile::kVersionOffset), std::max<int16_t>(2, newest));
    EXPECT_EQ(LoadLE<int16_t>(p + setupfile::kRoiCountOffset), 2);
    // The delimiter takes bytes 1814 and 1815 and the terminator starts right at 1816, so a reader
    // has to stop at the field's width and not look for a zero.
    EXPECT_EQ(bytes.mid(1814, 2), QByteArray("\n\r")) << "a full field has no terminating zero";
    EXPECT_EQ(bytes.mid(1816, 3), QByteArray("ab\0", 3));
    EXPECT_EQ(bytes.mid(916, 264), QByteArray(264, 'n')) << "a long name is cut to its field";
    const ExpRoi& second = settings->Rois()[1];
    // Skips the main record and the first region record. The second region is the telling one,
    // because a wrong record size would go unseen on the first.
    const uint8_t* roi = p + setupfile::kRecordSize + setupfile::kRoiRecordSize;
    // Six 32-bit little-endian integers at bytes 0 to 20, in the order x start, x end, x group, y
    // start, y end, y group.
    EXPECT_EQ(
        (std::array{LoadLE<int32_t>(roi), LoadLE<int32_t>(roi + 4), LoadLE<int32_t>(roi + 8),
                    LoadLE<int32_t>(roi + 12), LoadLE<int32_t>(roi + 16), LoadLE<int32_t>(roi + 20)}),
        (std::array{second.xStart, second.xEnd, second.xGroup, second.yStart, second.yEnd, second.yGroup}));
}

TEST_F(SetupFileTest, AnOlderVersionLeavesTheNewerFieldsAlone)
{
    const auto v1 = Usable(VersionOneFields());
    const auto v2 = Usable(VersionTwoFields());
    const struct
    {
        int16_t version;
        // Whether fields of that group are expected back from the file; where false, the value set
        // just before the load must stay.
        bool readsV1, readsV2;
    } versions[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& v : versions) {
        SCOPED_TRACE(v.version);
        // Needed on each pass, because the one before may have left the fields at their second
        // values.
        SetAll(v1, true);
        SetAll(v2, true);
        ASSERT_TRUE(settings->SaveSetupFile(controller, path));
        QByteArray bytes = FileBytes();
        // Only the version number is altered. The newer fields' bytes still hold the first values,
        // so leaving them alone has to follow from the version and not from missing data.
        StoreLE<int16_t>(reinterpret_cast<uint8_t*>(bytes.data()) + setupfile::kVersionOffset, v.version);
        WriteBytes(bytes);
        SetAll(v1, false);
        SetAll(v2, false);
        ASSERT_TRUE(settings->LoadSetupFile(controller, path));
        // With version 1, for instance, these fields return to their first values while the
        // version 2 group below keeps its second ones.
        ExpectAll(v1, v.readsV1, "v>0 field");
        ExpectAll(v2, v.readsV2, "v>1 field");
    }
}

TEST_F(SetupFileTest, LoadingSetsTheCosmicMethodAlone)
{
    // The file holds method 0, so the load has to put 0 back over the method 1 chosen after the
    // save.
    settings->SetParam(EXP_DOCOSMIC, 0);
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    settings->SetParam(EXP_DOCOSMIC, 1); // marks the temporal method as chosen
    ASSERT_TRUE(settings->LoadSetupFile(controller, path));
    // Starts at a value that is neither method used here, so a getter that stored nothing would
    // show.
    int32_t method = -1;
    settings->GetParam(EXP_DOCOSMIC, &method);
    EXPECT_EQ(method, 0);
}

TEST_F(SetupFileTest, ADamagedOrForeignFileFailsWithAMessageAndChangesNothing)
{
    const auto fields = Usable(VersionZeroFields());
    SetAll(fields, true);
    StoreRois(3, 10);
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    const QByteArray good = FileBytes();

    QByteArray fewerRois = good;
    // The count in the record still says three, but only two region records follow it.
    fewerRois.chop(qsizetype(setupfile::kRoiRecordSize));
    QByteArray negativeCount = good;
    // The count is read as a signed 16-bit number, so a negative one can be stored and must be
    // refused before it is used as a size.
    StoreLE<int16_t>(reinterpret_cast<uint8_t*>(negativeCount.data()) + setupfile::kRoiCountOffset, -1);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", QByteArray()},
        {"cut inside the record", good.left(2000)},
        {"a ROI record missing", fewerRois},
        {"a negative ROI count", negativeCount},
        {"text, not ours", QByteArray(3000, 'x').replace(1476, 2, QByteArray("\xff\xff", 2))},
    };
    // The program now differs from the file in its fields and in its regions, so even a partly
    // applied load would show.
    SetAll(fields, false);
    StoreRois(5, 500);
    const auto rois = settings->Rois();
    for (const auto& d : damaged) {
        WriteBytes(d.bytes);
        // The log grows through the loop, so each file is judged by the one message it adds.
        const size_t shown = MessagesShown();
        EXPECT_FALSE(settings->LoadSetupFile(controller, path)) << d.name;
        EXPECT_EQ(MessagesShown(), shown + 1) << d.name;
        // The second values must still stand, which means the file is checked before any of these
        // fields is set.
        ExpectAll(fields, false, d.name);
        EXPECT_EQ(settings->GetRoiCount(), 5) << d.name;
        EXPECT_EQ(settings->Rois(), rois) << d.name;
    }
}

TEST_F(SetupFileTest, ARegionNoChipHasOrAGroupBelowOneIsRefusedNamingTheFileAndNothingApplies)
{
    const auto fields = Usable(VersionZeroFields());
    SetAll(fields, true);
    StoreRois(2, 10);
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    const QByteArray good = FileBytes();
    // The second values are what must remain after each refusal; a field back at its first value
    // would mean that the load had begun to apply.
    SetAll(fields, false);
    StoreRois(4, 20);
    const auto rois = settings->Rois();
    const int32_t width = controller->GetDetectorXDim(controller),
                  height = controller->GetDetectorYDim(controller);
    // Fields of the second region record: x start, x end, x group, y start, y end, y group.
    const struct
    {
        const char* name;
        // An index into the six integers of a region, turned into bytes by the factor 4: y start
        // is 3 and so lies at byte 12.
        std::size_t field;
        // For the third case, the saved second region runs from x = 11 to 111, so a start of 200
        // lies past its end.
        int32_t value;
    } bad[] = {
        {"x start 0", 0, 0}, {"y start 0", 3, 0},   {"x start after its end", 0, 200},
        {"x group 0", 2, 0}, {"y group -1", 5, -1},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        QByteArray bytes = good;
        // The second region is patched and the first left valid, so a loader that applied regions
        // one by one would be caught with the first already stored.
        StoreLE<int32_t>(reinterpret_cast<uint8_t*>(bytes.data()) + setupfile::kRecordSize +
                             setupfile::kRoiRecordSize + 4 * b.field,
                         b.value);
        WriteBytes(bytes);
        const size_t shown = MessagesShown();
        EXPECT_FALSE(settings->LoadSetupFile(controller, path));
        ASSERT_EQ(MessagesShown(), shown + 1);
        // The message opens with the file's path, so the user can tell which file was refused.
        EXPECT_TRUE(fw::MessageBoxService::Log().back().text.startsWith(path));
        ExpectAll(fields, false, b.name);
        EXPECT_EQ(settings->Rois(), rois);
    }
    // The edges of the chip itself are fine.
    QByteArray edge = good;
    auto* roi = reinterpret_cast<uint8_t*>(edge.data()) + setupfile::kRecordSize;
    // The first region becomes columns 1 to width and rows 1 to height, both ends included. Fields
    // 2 and 5, the groups, keep the saved value of 1.
    for (const auto& [field, value] : {std::pair{0, 1}, {1, width}, {3, 1}, {4, height}})
        StoreLE<int32_t>(roi + 4 * field, value);
    WriteBytes(edge);
    EXPECT_TRUE(settings->LoadSetupFile(controller, path));
}

// A file saved with a larger sensor: what lies on this one is kept, the rest told once.
TEST_F(SetupFileTest, RegionsOfALargerSensorAreBroughtOntoThisOneAndToldOnce)
{
    // Software binning is kept while both ROI flags are on.
    ASSERT_EQ(settings->SetParam(EXP_USEROI, 1), EXP_ERR_NONE);
    const auto fields = Usable(VersionZeroFields());
    // The first values go into the file, so the check after the load can tell that the fields were
    // applied along with the fitted regions.
    SetAll(fields, true);
    StoreRois(2, 10);
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    QByteArray bytes = FileBytes();
    const int32_t width = controller->GetDetectorXDim(controller),
                  height = controller->GetDetectorYDim(controller);
    // The whole of a 2048 x 1024 sensor, and a strip below this sensor's last row.
    const std::array<std::array<int32_t, 6>, 2> larger{
        {{1, 2048, 1, 1, 1024, 1}, {1, 2048, 1, height + 10, height + 20, 11}}};
    // Rewrites both saved regions in full, field f of region i at 4 * f bytes into its record. The
    // second covers height + 10 to height + 20, which is 11 rows and so exactly one group of 11.
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t f = 0; f < 6; ++f)
            StoreLE<int32_t>(reinterpret_cast<uint8_t*>(bytes.data()) + setupfile::kRecordSize +
                                 i * setupfile::kRoiRecordSize + 4 * f,
                             larger[i][f]);
    WriteBytes(bytes);
    SetAll(fields, false);
    const size_t shown = MessagesShown();
    ASSERT_TRUE(settings->LoadSetupFile(controller, path));
    // One region is trimmed and the other dropped, yet both are told in a single message.
    ASSERT_EQ(MessagesShown(), shown + 1);
    const QString told = fw::MessageBoxService::Log().back().text;
    EXPECT_TRUE(told.startsWith(path)) << told.toStdString();
    EXPECT_TRUE(
        told.contains(QStringLiteral("'s sensor (%1 x %2 pixels)").arg(width).arg(height)) &&
        told.contains(QStringLiteral("region 1 is now columns 1-%1, rows 1-%2").arg(width).arg(height)) &&
        told.contains(QStringLiteral("region 2 is left out")))
        << told.toStdString();
    // Unlike a region with a start of 0, one that is merely too large does not stop the load, so
    // the file's fields are all expected here.
    ExpectAll(fields, true, "after a fitted load");
    // The first region is cut to the sensor's edges with its groups kept. The second has no row on
    // the sensor and disappears, leaving a list of one.
    EXPECT_EQ(settings->Rois(), (std::vector<ExpRoi>{ExpRoi{1, width, 1, 1, height, 1}}));
}

TEST_F(SetupFileTest, MissingFileOrControllerFailsWithAMessage)
{
    // The folder exists and the file does not, so the failure comes from the file itself.
    EXPECT_FALSE(settings->LoadSetupFile(controller, dir.filePath(QStringLiteral("none.EXS"))));
    ASSERT_EQ(MessagesShown(), 1u);
    EXPECT_TRUE(fw::MessageBoxService::Log().back().text.contains(QStringLiteral("none.EXS")));
    EXPECT_EQ(fw::MessageBoxService::Log().back().caption, QStringLiteral("INFORMATION"));

    // Gives the next load a good file, so that only the null controller can make it fail.
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    EXPECT_FALSE(settings->LoadSetupFile(nullptr, path));
    EXPECT_FALSE(settings->SaveSetupFile(nullptr, dir.filePath(QStringLiteral("other.EXS"))));
    // A save refused for want of a controller must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.EXS"))));
    // One message for the missing file and one for each of the two calls without a controller.
    EXPECT_EQ(MessagesShown(), 3u);
}

TEST_F(SetupFileTest, AFailedSaveKeepsTheOldFile)
{
    settings->SetParam(ostrel::EXP_SEQUENTS, 4);
    ASSERT_TRUE(settings->SaveSetupFile(controller, path));
    const QByteArray old = FileBytes();
    // Mode 0444 removes write permission from the file itself while its folder stays writable.
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0444), 0);
    // A value other than the saved 4, so a file that had been rewritten after all would differ
    // from the old bytes.
    settings->SetParam(ostrel::EXP_SEQUENTS, 9);
    EXPECT_FALSE(settings->SaveSetupFile(controller, path));
    EXPECT_EQ(MessagesShown(), 1u);
    ::chmod(path.toLocal8Bit().constData(), 0644);
    // Compares the whole file and not just the frame count, so a truncated or half-written one is
    // caught as well.
    EXPECT_EQ(FileBytes(), old);
    // A missing folder makes the save fail; it is not created on the way.
    EXPECT_FALSE(settings->SaveSetupFile(controller, dir.filePath(QStringLiteral("no/such/folder/x.EXS"))));
}

} // namespace

namespace {

// Where the controller's parameters by id lie in the record, as files of every version have them.
struct Slot
{
    int32_t id;
    // Counted in bytes from the start of the file, where the main record begins.
    std::size_t offset;
    // Width in bytes: 1, 2 and 4 are integers, and 8 is read and written through the double calls.
    int size; // 8: a double
};
// The offsets are plain numbers and not the program's own constants, so moving a field there makes
// the test fail instead of moving the expectation with it.
constexpr Slot kControllerSlots[] = {
    {OSTREL_PARAM_READOUT_AMP, 1494, 2},   {ostrel::EXP_INTENSIFER_GAIN, 1488, 2},
    {ostrel::EXP_SHT_GATE_MODE, 1490, 2},  {ostrel::EXP_FAST_PULSE_ENABLE, 1492, 1},
    {ostrel::EXP_ADC_TYPE, 856, 4},        {ostrel::EXP_ADC_OFFSET, 1496, 2},
    {ostrel::EXP_ANALOG_GAIN, 1498, 2},    {ostrel::EXP_TIMING_MODE, 876, 4},
    {ostrel::EXP_STORE_STROBE, 880, 4},    {ostrel::EXP_SHT_PREOPEN, 884, 4},
    {ostrel::EXP_CONT_CLNS, 888, 4},       {ostrel::EXP_EXT_TRIGGER, 892, 4},
    {ostrel::EXP_SHUTTER_CONTROL, 896, 4}, {ostrel::EXP_EDGE_TRIGGER, 908, 4},
    {ostrel::EXP_USE_INTERUPTS, 912, 4},   {ostrel::EXP_DELAY_TIME, 1504, 8},
    {ostrel::EXP_SW_TRIGGER, 1512, 2},     {ostrel::EXP_TTL_LINE_TO_WAIT, 1514, 2},
};

} // namespace

TEST_F(SetupFileTest, EveryControllerParameterLiesAtItsPlaceInTheRecord)
{
    // Gathers the ids met on any of the cameras, because a single one need not offer them all.
    std::set<int32_t> seen;
    // The plain camera, the gated one and the one with analog gain and offset.
    for (int32_t type : {10, 15, 17}) {
        SCOPED_TRACE(type);
        SetCurrentController(1);
        ControllerFunctionTable* c = CreateController(type);
        ASSERT_NE(c, nullptr);
        // Done before the values are written, so that preparing the experiment cannot overwrite
        // them.
        c->SetupExperiment(c);
        for (const Slot& s : kControllerSlots) {
            ::ParamInfo info{};
            // Parameters that are absent or not writable are passed over here. Read-only ones are
            // still compared below, with whatever value the controller holds.
            if (!c->GetParamInfo(c, s.id, &info) || info.readWrite != OSTREL_RDWR_READ_N_WRITE) continue;
            // A value other than the default, so a field left out shows.
            if (s.size == 8)
                c->SetDoubleParam(c, s.id, info.maximum);
            else
                c->SetParam(c, s.id, int32_t(info.maximum));
        }
        ASSERT_TRUE(settings->SaveSetupFile(c, path));
        const QByteArray bytes = FileBytes();
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        for (const Slot& s : kControllerSlots) {
            ::ParamInfo info{};
            // Asks again whether the parameter exists, but not whether it is writable, so this
            // loop covers at least the slots written above.
            if (!c->GetParamInfo(c, s.id, &info)) continue;
            seen.insert(s.id);
            if (s.size == 8) {
                double v = 0;
                // The expected value is read back from the controller and not assumed to be the
                // maximum that was sent.
                c->GetDoubleParam(c, s.id, &v);
                EXPECT_EQ(LoadLE<double>(p + s.offset), v) << s.id;
                continue;
            }
            int32_t v = 0;
            c->GetParam(c, s.id, &v);
            // Two-byte slots are read as signed, so a stored -20 comes back as -20 and not 65516;
            // the one-byte slot is read as 0 to 255.
            const int32_t stored = s.size == 4   ? LoadLE<int32_t>(p + s.offset)
                                   : s.size == 2 ? LoadLE<int16_t>(p + s.offset)
                                                 : p[s.offset];
            EXPECT_EQ(stored, v) << s.id;
        }
    }
    // The set keeps distinct ids, so its size reaches the table's 18 only if each slot was
    // compared on at least one camera. Without this, a slot that no camera offers would pass
    // unnoticed.
    EXPECT_EQ(seen.size(), std::size(kControllerSlots)) << "every slot on some camera";
}

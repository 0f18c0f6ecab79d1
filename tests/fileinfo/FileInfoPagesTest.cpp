// The pages' fields from fixture headers: what each shows and what it exports, side by side.
#include "tests/fileinfo/FileInfoFixture.h"

#include "app/mainframe/HardwareStartup.h"
#include "documents/CameraParam.h"
#include "timing/TimingGenerator.h"

#include <algorithm>

using namespace fileinfo_test;
using app::CFileInfo;

// Checks what the file-information pages show and export for headers written field by field. Most
// tests write a small file, open it, and compare the controls, read by id through Value and Shown,
// with the text that Export collects from the print window. An open sheet follows the active
// document, so a test can open several files in turn and go on using the same sheet pointer; this
// also shows whether values of the previous file are cleared. The last fixture starts the program
// without its timing library to check the texts that then fall back.
TEST(FileInfoTexts, OrientationDateAndTimeTexts)
{
    // The number is a set of bits: 1 rotates, 2 reverses and 4 flips. So 5 is 4 + 1, Rotate/Flip,
    // and 6 is 4 + 2, Reverse/Flip.
    const std::pair<int, const char*> orientation[] = {
        {0, "Normal"}, {1, "Rotate"}, {5, "Rotate/Flip"}, {6, "Reverse/Flip"}, {7, "Rotate/Reverse/Flip"}};
    for (auto [bits, text] : orientation)
        EXPECT_EQ(app::CFInfoHW::OrientationText(bits), QString::fromLatin1(text)) << bits;
    // A full date has nine characters and is cut after the second and the fifth: 14, Dec, 2026.
    // The four characters of "14De" further down are too few to cut, so they come back unchanged.
    EXPECT_EQ(app::CFInfoExp::DateText(QStringLiteral("14Dec2026")), QStringLiteral("14 : Dec : 2026"));
    EXPECT_EQ(app::CFInfoExp::DateText(QString()), QStringLiteral("Unknown"));
    EXPECT_EQ(app::CFInfoExp::DateText(QStringLiteral("14De")), QStringLiteral("14De"));
    // Six digits are split into pairs; a text of another length, such as the four digits below, is
    // passed through as it is.
    EXPECT_EQ(app::CFInfoExp::TimeText(QStringLiteral("093015")), QStringLiteral("09:30:15"));
    EXPECT_EQ(app::CFInfoExp::TimeText(QStringLiteral("0930")), QStringLiteral("0930"));
    EXPECT_EQ(app::CFInfoCal::UnitName(5), QStringLiteral("cm-1"));
    // 8 has no unit name, and the lookup answers with a text instead of failing.
    EXPECT_EQ(app::CFInfoCal::UnitName(8), QStringLiteral("Unknown"));
}

TEST_F(FileInfoTest, HardwareReadoutModesAndVirtualChipShowAndExportTheirGroups)
{
    // The first three columns go into the header, the other four say which groups must appear.
    // Readout 2 brings the vertical clock and readout 3 the kinetics window as well. The virtual
    // chip section needs only the ability, its dimensions need the chip switched on too.
    struct Case {
        int readout, canVirtual, virtualOn;
        bool clock, window, chipSection, dims;
    } cases[] = {{1, 0, 0, false, false, false, false},
                 {2, 1, 0, true, false, true, false},
                 {3, 1, 1, true, true, true, true}};
    int n = 0;
    for (const Case& c : cases) {
        // The running number gives each case a file of its own, so no case writes over the file of
        // a document that is still open.
        Open(WriteFile(QStringLiteral("hw%1.kxd").arg(n++), {{DM_READOUTMODE, double(c.readout)},
                                                            {DM_CANDOVIRTUALCHIPFLAG, double(c.canVirtual)},
                                                            {DM_VIRTUALCHIPFLAG, double(c.virtualOn)},
                                                            {DM_VCHIPXDIM, 100},
                                                            {DM_GEOMETRIC, 5}}));
        // The first pass opens the sheet from the menu; later passes find it open and reuse it, so
        // they also test that groups appear when another file becomes active.
        CFileInfo* sheet = MainFrame->m_fileInfoSheet ? dynamic_cast<CFileInfo*>(MainFrame->m_fileInfoSheet)
                                                      : OpenSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(CFileInfo::Hardware);
        EXPECT_EQ(Shown(sheet, CFileInfo::Hardware, 5664), c.clock) << c.readout;
        EXPECT_EQ(Shown(sheet, CFileInfo::Hardware, 5662), c.window) << c.readout;
        EXPECT_EQ(Shown(sheet, CFileInfo::Hardware, 5668), c.chipSection) << c.readout;
        EXPECT_EQ(Shown(sheet, CFileInfo::Hardware, 5670), c.dims) << c.readout;
        // The header's geometry value 5 is shown through the same bit texts as OrientationText.
        EXPECT_EQ(Value(sheet, CFileInfo::Hardware, 5655), QStringLiteral("Rotate/Flip"));
        const QString out = Export(sheet, CFileInfo::Hardware);
        EXPECT_TRUE(out.startsWith(QStringLiteral("\nHardware:\n  Controller:\n    Number:  ")));
        EXPECT_TRUE(out.contains(QStringLiteral("    Orientation:  Rotate/Flip\n")));
        EXPECT_TRUE(out.contains(QStringLiteral("    X Dimension:  8\n")) || out.contains(QStringLiteral("    X Dimension:  ")));
        EXPECT_EQ(out.contains(QStringLiteral("Vertical Clock:")), c.clock);
        EXPECT_EQ(out.contains(QStringLiteral("Kinetics Window Size:")), c.window);
        EXPECT_EQ(out.contains(QStringLiteral("  Virtual Chip:\n")), c.chipSection);
        // "Off" is expected just where the camera can have a virtual chip but the file did not use
        // it, which is the second case. Once the chip is on, the X dimension of 100 is exported,
        // as the next check shows.
        EXPECT_EQ(out.contains(QStringLiteral("    Mode:  Off\n")), c.chipSection && !c.dims);
        EXPECT_EQ(out.contains(QStringLiteral("    X Dim:  100\n")), c.dims);
    }
}

TEST_F(FileInfoTest, ExperimentFieldsFollowTheHeaderVersionAndTheirRules)
{
    // An old-version header with one accumulation. Its hardware flag is set as well, so the "None"
    // expected below shows that a single accumulation outweighs the flag.
    const QString older = WriteFile(QStringLiteral("old.kxd"),
                                    {{DM_FILEVERSION, 1.0}, {DM_ACCUMS, 1}, {DM_HWACCUMS, 1}, {DM_DATATYPE, 4},
                                     {DM_EXPOSEC, 0.05}},
                                    [](FileHeader& h) { HeaderParams::SetParamString(h, DM_FILEDATE, "", 10); });
    const QString newer = WriteFile(QStringLiteral("new.kxd"),
                                    {{DM_FILEVERSION, 2.0}, {DM_ACCUMS, 10}, {DM_HWACCUMS, 1}, {DM_DATATYPE, 7},
                                     {DM_EXPOSEC, 0.05}, {DM_EXPOSUNITS, 77}, {DM_READOUTTIME, 1.5}},
                                    [](FileHeader& h) {
                                        // The widths leave room for a closing zero: nine
                                        // characters in 10 bytes here, six in 7 for the time.
                                        HeaderParams::SetParamString(h, DM_FILEDATE, "14Dec2026", 10);
                                        HeaderParams::SetParamString(h, DM_EXPERIMENTTIMELOCAL, "093015", 7);
                                    });
    Open(older);
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(CFileInfo::Experiment);
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5676), QStringLiteral("Unknown"));
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5692), QStringLiteral("None"));
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5694), QStringLiteral("Unknown (4)"));
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5741), QStringLiteral("0.05"));
    // The file sets no exposure unit, and the page falls back to seconds. The text ends in a
    // space, which the export line below carries too.
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5682), QStringLiteral("sec "));
    // Control 650 is hidden for the version 1.0 file and shown for the version 2.0 file opened
    // later.
    EXPECT_FALSE(Shown(sheet, CFileInfo::Experiment, 650));
    QString out = Export(sheet, CFileInfo::Experiment);
    EXPECT_TRUE(out.startsWith(QStringLiteral("\nExperiment:\nDate File Created:  Unknown\n  Timing:\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("    Exposure:  0.05 sec \n")));
    EXPECT_FALSE(out.contains(QStringLiteral("Readout Time:")));
    EXPECT_FALSE(out.contains(QStringLiteral("Experiment Time:")));

    // The sheet stays open and on the same page; only the active document changes, so the values
    // below must come from a refresh.
    Open(newer);
    Pump(20);
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5676), QStringLiteral("14 : Dec : 2026"));
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5679), QStringLiteral("09:30:15"));
    // Same hardware flag as in the older file, but now with 10 accumulations, so the type is
    // named.
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5692), QStringLiteral("Hardware"));
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5694), QStringLiteral("Unknown (7)"));
    EXPECT_TRUE(Shown(sheet, CFileInfo::Experiment, 650));
    out = Export(sheet, CFileInfo::Experiment);
    EXPECT_TRUE(out.contains(QStringLiteral("Experiment Time:\n    Local  09:30:15\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("    Readout Time:  1.5\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("    Accum. Type:  Hardware\n")));
    // An unnamed unit shows seconds.
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5682), QStringLiteral("sec "));

    // A unit the controller names (2, milliseconds): 0.05 s shows as 50 in it.
    Open(WriteFile(QStringLiteral("ms.kxd"), {{DM_FILEVERSION, 2.0}, {DM_EXPOSEC, 0.05}, {DM_EXPOSUNITS, 2}}));
    Pump(20);
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 5741), QStringLiteral("50"));
    // The unit's name is not fixed here, only that it is no longer the seconds text.
    EXPECT_NE(Value(sheet, CFileInfo::Experiment, 5682), QStringLiteral("sec "));
}

TEST_F(FileInfoTest, TimingAndAdcExportTheirRowsInOrder)
{
    Open(WriteFile(QStringLiteral("adc.kxd"), {{DM_FILEVERSION, 2.0},
                                               {DM_TIMINGMODE, 1},
                                               {DM_TRIGGEREDMODEFLAG, 1},
                                               {DM_ADCRATE, 1},
                                               {DM_ADCTYPE, 2},
                                               {DM_ADCRESOLUTION, 1},
                                               {DM_ADCBITADJUST, 1},
                                               {DM_ADCOFFSET, 7}}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // No page is activated first: the export has to work on a page the user has not turned to.
    const QString out = Export(sheet, CFileInfo::Experiment);
    // The block between these two headings is cut out so that its rows can be compared as one
    // text, which checks their order as well as their wording. Strictly greater in the assertion
    // below rules out an empty or reversed block.
    const qsizetype from = out.indexOf(QStringLiteral("  Timing:\n"));
    const qsizetype to = out.indexOf(QStringLiteral("  Collection Parameters:\n"));
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    const QString rows = out.mid(from, to - from);
    // The codes in the header are exported as names: rate 1 is 100 kHz, type 2 is Fast ADC,
    // resolution 1 is 12 Bit and bit adjust 1 is Shift 1 Bit. The offset is a plain number.
    const QString laidOut = QStringLiteral(
        "  Timing:\n    Mode:  Free Run\n    Triggered Mode:  Yes\n    Continuous Cleans:  No\n"
        "    External Trigger:  No\n  ADC:\n    Rate:  100 kHz\n    Type:  Fast ADC\n"
        "    Resolution:  12 Bit\n    Bit Adjust:  Shift 1 Bit\n    Offset:  7\n");
    // Only the start is compared, because further ADC rows may follow. It is an ASSERT since the
    // loop below cuts off laidOut's length and would split the wrong text if the start differed.
    ASSERT_TRUE(rows.startsWith(laidOut)) << rows.toStdString();
    // The settings the ADC box adds from their descriptors follow, each as the page shows it.
    for (const QString& line : rows.mid(laidOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A row passes if some descriptor has a value control and its label joined with that
        // control's text gives exactly this line. Descriptors with a value id of 0 have no control
        // to read and are skipped.
        const bool described = std::ranges::any_of(camera::kParams, [&](const CameraParam& p) {
            return p.info.value && line == QStringLiteral("    %1  %2")
                                               .arg(QLatin1String(p.info.text),
                                                    Value(sheet, CFileInfo::Experiment, p.info.value));
        });
        EXPECT_TRUE(described) << line.toStdString();
    }
    EXPECT_EQ(Value(sheet, CFileInfo::Experiment, 1227), QStringLiteral("7"));
}

TEST_F(FileInfoTest, OneRegionExportsByteForByte)
{
    Open(WriteFile(QStringLiteral("roi.kxd"), {{DM_FILEVERSION, 2.0}, {DM_NUMROI, 1}}, [](FileHeader& h) {
        // The record lists both starts, then both ends, then the groups, while the export puts X
        // before Y: 1, 1340, 1 and then 1, 400, 1. The region is larger than the 8 x 4 frame, so
        // the page must print the record without fitting it to the image.
        HeaderParams::SetRoi(h, 0, RoiRecord{1, 1, 1340, 400, 1, 1});
    }));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // Compared whole, because the layout has details a search would miss, such as the two tabs
    // between the X and Y values in the data row where the column heading has one.
    EXPECT_EQ(Export(sheet, CFileInfo::Rois),
              QStringLiteral("\nROI:\n    Number of ROIs:  1\n"
                             "\tROI\tX Start\tX End\tX Group\tY Start\tY End\tY Group\n"
                             "\t 1\t 1\t 1340\t 1\t\t 1\t 400\t 1\n"));
}

TEST_F(FileInfoTest, RegionCountsAreHeldToTheTenRowsAndRowsPastTheCountAreEmptied)
{
    // Returns an edit for WriteFile that fills at most ten regions. Region r starts at X = r + 1,
    // so each row has a number of its own to be recognised by. n is captured by value because the
    // returned function outlives this call.
    auto regions = [](int n) {
        return [n](FileHeader& h) {
            for (int r = 0; r < std::min(n, 10); ++r)
                HeaderParams::SetRoi(h, std::int16_t(r), RoiRecord{std::uint16_t(r + 1), 1, 8, 4, 1, 1});
        };
    };
    const QString three = WriteFile(QStringLiteral("three.kxd"), {{DM_FILEVERSION, 2.0}, {DM_NUMROI, 3}}, regions(3));
    const QString one = WriteFile(QStringLiteral("one.kxd"), {{DM_FILEVERSION, 2.0}, {DM_NUMROI, 1}}, regions(1));
    const QString none = WriteFile(QStringLiteral("none.kxd"), {{DM_FILEVERSION, 2.0}, {DM_NUMROI, 0}});
    // Here the region count is 10 and a second field holds the 12 of the experiment. The next file
    // has version 1.0 and carries its 15 in the region count itself, so the warning has to find
    // the true number in both places.
    const QString twelve = WriteFile(QStringLiteral("twelve.kxd"),
                                     {{DM_FILEVERSION, 2.0}, {DM_NUMROI, 10}, {DM_NUMROISINEXPERIMENT, 12}},
                                     regions(10));
    const QString fifteen = WriteFile(QStringLiteral("fifteen.kxd"), {{DM_FILEVERSION, 1.0}, {DM_NUMROI, 15}},
                                      regions(10));
    Open(three);
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(CFileInfo::Rois);
    EXPECT_EQ(Value(sheet, CFileInfo::Rois, 2617 + 2), QStringLiteral("3"));
    // Opened straight after the file with three regions, so rows two and three still hold text
    // that has to be cleared. Two columns are checked, one at 2617 and one at 2627.
    Open(one);
    EXPECT_EQ(Value(sheet, CFileInfo::Rois, 2617), QStringLiteral("1"));
    EXPECT_EQ(Value(sheet, CFileInfo::Rois, 2617 + 1), QString());
    EXPECT_EQ(Value(sheet, CFileInfo::Rois, 2627 + 2), QString());
    Open(none);
    // A count of 0 still shows one row, and without the warning.
    EXPECT_EQ(Value(sheet, CFileInfo::Rois, 2617), QStringLiteral("1"));
    EXPECT_FALSE(Shown(sheet, CFileInfo::Rois, 5706));
    Open(twelve);
    EXPECT_TRUE(Shown(sheet, CFileInfo::Rois, 5706));
    EXPECT_TRUE(Value(sheet, CFileInfo::Rois, 5706).contains(QStringLiteral("Was 12 But Only First 10")));
    EXPECT_EQ(Value(sheet, CFileInfo::Rois, 2617 + 9), QStringLiteral("10"));
    Open(fifteen);
    EXPECT_TRUE(Value(sheet, CFileInfo::Rois, 5706).contains(QStringLiteral("Was 15 But Only First 10")));
    const QString out = Export(sheet, CFileInfo::Rois);
    // The exported count is the number of rows listed, not the 15 stored in the header.
    EXPECT_TRUE(out.contains(QStringLiteral("    Number of ROIs:  10\n")));
    // Heading, warning, count, columns and ten rows.
    EXPECT_EQ(out.count(QLatin1Char('\n')), 2 + 1 + 1 + 1 + 10);
}

TEST_F(FileInfoTest, CalibrationOrderUnitsAndPairCountsFromTheRecord)
{
    // Builds an edit that stores a valid record with ten filled pairs, pixels 1 to 10 with values
    // 500 to 509, and six coefficients from 0.5 to 5.5. The order and pair count then decide how
    // much of it the page may show, so anything past them would be visible as a wrong number.
    auto calibrated = [](int order, int input, int pairs) {
        return [=](FileHeader& h) {
            CalibRecord r;
            r.valid = 1;
            r.order = std::int8_t(order);
            r.inputUnit = input;
            r.displayUnit = 4;
            r.pairCount = std::int8_t(pairs);
            for (int i = 0; i < 10; ++i) {
                r.pixelPos[std::size_t(i)] = i + 1;
                r.pixelVal[std::size_t(i)] = 500 + i;
            }
            for (int i = 0; i < 6; ++i)
                r.coeffs[std::size_t(i)] = i + 0.5;
            // Copies five letters without a closing zero; SetCalibration finds the label's end
            // with strnlen.
            std::memcpy(r.calibLabel.data(), "volts", 5);
            SetCalibration(h, r);
        };
    };
    Open(WriteFile(QStringLiteral("c1.kxd"), {}, calibrated(1, 5, 3)));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(CFileInfo::Calibration);
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 23), QStringLiteral("Linear"));
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 19), QStringLiteral("cm-1"));
    // An order of 1 means two coefficients, 0.5 and 1.5. The record also holds 2.5 for the third
    // box, which has to stay empty.
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 2717 + 1), QStringLiteral("1.5"));
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 2717 + 2), QString());
    // The label control is hidden with input unit 5 and appears with unit 3 in the next file,
    // although both records hold "volts".
    EXPECT_FALSE(Shown(sheet, CFileInfo::Calibration, 35));
    QString out = Export(sheet, CFileInfo::Calibration);
    EXPECT_TRUE(out.startsWith(QStringLiteral("\nCalibration:\n    Calibration Is Valid\n\n    Input Units:  cm-1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("    Number of Points:  3\n\tPoint\tPixel\t\tValue\n\t 1\t 1\t\t 500\n")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("    Coefficients:\n      0.5\n      1.5\n")));

    // The pair count of 12 is stored in the header as given, so the page has to hold it to its ten
    // rows. The last of them, at offset 9, shows 500 + 9 = 509.
    Open(WriteFile(QStringLiteral("c3.kxd"), {}, calibrated(3, 3, 12)));
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 23), QStringLiteral("Polynomial"));
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 35), QStringLiteral("volts"));
    EXPECT_TRUE(Shown(sheet, CFileInfo::Calibration, 35));
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 2697 + 9), QStringLiteral("509"));
    out = Export(sheet, CFileInfo::Calibration);
    EXPECT_TRUE(out.contains(QStringLiteral("    Number of Points:  10\n")));

    Open(WriteFile(QStringLiteral("c5.kxd"), {}, calibrated(5, 8, 2)));
    // Order 5 uses all six coefficients, the last being 5 + 0.5.
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 2717 + 5), QStringLiteral("5.5"));
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 19), QStringLiteral("Unknown"));
    // With two pairs the third pixel row must be empty, though the file before filled all ten.
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 2687 + 2), QString());

    Open(WriteFile(QStringLiteral("cx.kxd"), {}));
    // Nothing wrote a calibration into this header. The page then shows the statement alone, and
    // the export is checked in full to prove that no rows follow it.
    EXPECT_EQ(Value(sheet, CFileInfo::Calibration, 16), QStringLiteral("Calibration Is NOT Valid"));
    EXPECT_FALSE(Shown(sheet, CFileInfo::Calibration, 19));
    EXPECT_EQ(Export(sheet, CFileInfo::Calibration), QStringLiteral("\nCalibration:\n    Calibration Is NOT Valid\n"));
}

TEST_F(FileInfoTest, ProcessesShowWhatWasAppliedAndNeverTheAbsorbanceGroup)
{
    // Only the spatial method, type 1, has a sensitivity. The threshold of 2.5 is in every header,
    // so its absence for the other types is due to the type and not to missing data.
    struct Case {
        int cosmicType;
        const char* method;
        bool sensitivity;
    } cases[] = {{0, "Unknown (0)", false}, {1, "Spatial", true}, {2, "Temporal", false}};
    int n = 0;
    for (const Case& c : cases) {
        Open(WriteFile(QStringLiteral("p%1.kxd").arg(n++),
                       {{DM_BACKGROUNDAPPLIED, 1}, {DM_COSMICAPPLIED, 1}, {DM_COSMICTYPE, double(c.cosmicType)},
                        {DM_COSMICTHRESHOLD, 2.5}, {DM_ABSORBLIVE, 1}},
                       [](FileHeader& h) { HeaderParams::SetParamString(h, DM_BACKSUBNAME, "/data/bg.kxd", 120); }));
        CFileInfo* sheet = MainFrame->m_fileInfoSheet ? dynamic_cast<CFileInfo*>(MainFrame->m_fileInfoSheet)
                                                      : OpenSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(CFileInfo::Processes);
        EXPECT_EQ(Value(sheet, CFileInfo::Processes, 5709), QString::fromLatin1(c.method));
        EXPECT_EQ(Shown(sheet, CFileInfo::Processes, 5711), c.sensitivity);
        // The header has its live absorbance field set to 1, so the group stays hidden in spite of
        // data for it. The export is held to the same rule below.
        EXPECT_FALSE(Shown(sheet, CFileInfo::Processes, 1598));
        const QString out = Export(sheet, CFileInfo::Processes);
        EXPECT_TRUE(out.startsWith(QStringLiteral("\nProcesses:\n    Background Subtraction Applied:  Yes\n"
                                                  "      File Name:  /data/bg.kxd\n    Flatfield Applied:  No\n")));
        EXPECT_TRUE(out.contains(QStringLiteral("      Method:  ") + QString::fromLatin1(c.method) + "\n"));
        EXPECT_EQ(out.contains(QStringLiteral("      Sensitivity %:  2.5\n")), c.sensitivity);
        EXPECT_FALSE(out.contains(QStringLiteral("Absorbance")));
    }
}

TEST_F(FileInfoTest, SpectrographShowsRamanShiftAndAProcessGlue)
{
    Open(WriteFile(QStringLiteral("raman.kxd"), {{DM_SPECAUTOSPECTROMODE, 1}, {DM_SPECCENTERWLNM, 546}},
                   [](FileHeader& h) {
                       CalibRecord r;
                       r.valid = 1;
                       r.order = 1;
                       // The display unit 6 is what asks for a shift from the laser line instead
                       // of a wavelength.
                       r.inputUnit = 4;
                       r.displayUnit = 6;
                       r.laserLine = 532;
                       SetCalibration(h, r);
                   }));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->IsInSheet(CFileInfo::Spectrograph));
    sheet->SetActivePage(6);
    // The shift is 10,000,000 / 532 - 10,000,000 / 546, with both wavelengths in nm: 18796.99 -
    // 18315.02 = 481.97 rel. cm-1. The control is compared with a tolerance, the export by its
    // leading "481.".
    EXPECT_NEAR(Value(sheet, CFileInfo::Spectrograph, 5770).toDouble(), 482, 1);
    EXPECT_EQ(Value(sheet, CFileInfo::Spectrograph, 5725), QStringLiteral("rel. cm-1"));
    QString out = Export(sheet, CFileInfo::Spectrograph);
    EXPECT_TRUE(out.startsWith(QStringLiteral("\nSpectrograph:\n  File Was Collected Using a Spectrograph\n"
                                              "    Center Wavelength:  481.")));
    EXPECT_TRUE(out.contains(QStringLiteral("  rel. cm-1\n")));

    // The glue flag together with a minimum overlap of -1 gives the process glue text. There is
    // then no centre wavelength and no overlap to report, so both are absent from page and export.
    Open(WriteFile(QStringLiteral("glue.kxd"), {{DM_SPECAUTOSPECTROMODE, 1}, {DM_SPECGLUEFLAG, 1},
                                                {DM_SPECGLUEMINOVRLPNM, -1}, {DM_SPECGLUESTARTWLNM, 400},
                                                {DM_SPECGLUEENDWLNM, 600}, {DM_SPECGLUEFINALRESNM, 0.5}}));
    Pump(20);
    EXPECT_EQ(Value(sheet, CFileInfo::Spectrograph, 5723), QStringLiteral("File Was Assembled Using Process Glue"));
    EXPECT_FALSE(Shown(sheet, CFileInfo::Spectrograph, 5770));
    EXPECT_FALSE(Shown(sheet, CFileInfo::Spectrograph, 5765));
    out = Export(sheet, CFileInfo::Spectrograph);
    EXPECT_FALSE(out.contains(QStringLiteral("Center Wavelength")));
    EXPECT_FALSE(out.contains(QStringLiteral("Minimum Overlap")));
    // Only the end is compared, which also proves that the final resolution is the last thing
    // exported.
    EXPECT_TRUE(out.endsWith(QStringLiteral("    Glue Parameters\n      Starting Wavelength:  400  nm\n"
                                            "      Ending Wavelength:  600  nm\n      Final Resolution:  0.5\n")));
}

TEST_F(FileInfoTest, PulserModesWithTheTimingLibraryNameTheirTypeAndFields)
{
    // Each file carries the fields of both modes, so which rows appear depends on the mode alone.
    // Mode 2 is unknown and must show neither group.
    struct Case {
        int mode;
        const char* modeText;
        bool repetitive, sequential;
    } cases[] = {{0, "Repetitive", true, false}, {1, "Sequential", false, true}, {2, "Unknown (2)", false, false}};
    int n = 0;
    for (const Case& c : cases) {
        Open(WriteFile(QStringLiteral("pulse%1.kxd").arg(n++),
                       {{DM_PULSERTYPE, 2}, {DM_PULSERMODE, double(c.mode)}, {DM_PULSEREPWIDTH, 0.5},
                        {DM_PULSESEQSTARTWIDTH, 1}, {DM_PULSESEQINCMODE, 2}, {DM_PULSERONCHIPACCUMS, 3}}));
        CFileInfo* sheet = MainFrame->m_fileInfoSheet ? dynamic_cast<CFileInfo*>(MainFrame->m_fileInfoSheet)
                                                      : OpenSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->IsInSheet(CFileInfo::Pulser));
        // The index is looked up from the page, so the test does not rely on the page's position
        // in the sheet.
        sheet->SetActivePage(sheet->GetPageIndex(sheet->Page(CFileInfo::Pulser)));
        QString typeName;
        // The expected name is taken from the timing library's own texts, which also proves that
        // the library is loaded. The notice in control 5771 must then be hidden.
        ASSERT_TRUE(GetTGResourceString(typeName, 170));
        EXPECT_EQ(Value(sheet, CFileInfo::Pulser, 5773), typeName);
        EXPECT_FALSE(Shown(sheet, CFileInfo::Pulser, 5771));
        EXPECT_EQ(Value(sheet, CFileInfo::Pulser, 5637), QString::fromLatin1(c.modeText));
        EXPECT_EQ(Shown(sheet, CFileInfo::Pulser, 5775), c.repetitive);
        EXPECT_EQ(Shown(sheet, CFileInfo::Pulser, 5784), c.sequential);
        const QString out = Export(sheet, CFileInfo::Pulser);
        EXPECT_TRUE(out.startsWith(QStringLiteral("\nPulser:\n    Type:  ") + typeName + QStringLiteral("\n")));
        EXPECT_EQ(out.contains(QStringLiteral("    Pulse Width:  0.5  usec\n")), c.repetitive);
        EXPECT_EQ(out.contains(QStringLiteral("    Pulse Width Start:  1  usec\n")), c.sequential);
        // Increment mode 2 is exported as Exponential, and only in the sequential case although
        // each file sets it. The accumulations on the next line belong to no mode and appear for
        // all three.
        EXPECT_EQ(out.contains(QStringLiteral("    Increment Mode:  Exponential\n")), c.sequential);
        EXPECT_TRUE(out.contains(QStringLiteral("    On-CCD Accumulations:  3\n")));
    }
}

// The page names the generator a run was taken with, as the user knows it.
TEST_F(FileInfoTest, ThePulserPageNamesTheGeneratorOfTheRun)
{
    // Generator types are numbered from 1. The names are written out here, whereas the test above
    // compares type 2 with the library's text, so a change of that text would show up in this one.
    const std::pair<int, const char*> generators[] = {
        {1, "Vantor"}, {2, "Strobix"}, {3, "DG535"}, {4, "Kestra"}};
    for (const auto& [type, name] : generators) {
        Open(WriteFile(QStringLiteral("generator%1.kxd").arg(type),
                       {{DM_PULSERTYPE, double(type)}, {DM_PULSERMODE, 0}}));
        CFileInfo* sheet =
            MainFrame->m_fileInfoSheet ? dynamic_cast<CFileInfo*>(MainFrame->m_fileInfoSheet) : OpenSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->IsInSheet(CFileInfo::Pulser)) << name;
        sheet->SetActivePage(sheet->GetPageIndex(sheet->Page(CFileInfo::Pulser)));
        EXPECT_EQ(Value(sheet, CFileInfo::Pulser, 5773), QString::fromLatin1(name));
        EXPECT_TRUE(Export(sheet, CFileInfo::Pulser)
                        .startsWith(QStringLiteral("\nPulser:\n    Type:  %1\n").arg(QLatin1String(name))));
    }
}

// Runs the program with a timing library name that cannot be found. The name sits in hooks shared
// by the whole process, so it is replaced before the base SetUp brings the program up and put back
// after the base TearDown. Without the second step, later tests in the same run would start
// without the library too. TearDown also runs when SetUp fails, so the name is restored in that
// case as well.
class FileInfoWithoutTimingLibrary : public FileInfoTest
{
protected:
    void SetUp() override
    {
        HardwareStartupHooks::Get().timingModuleName = "NOSUCHTG.DLL";
        FileInfoTest::SetUp();
    }
    void TearDown() override
    {
        FileInfoTest::TearDown();
        HardwareStartupHooks::Get().timingModuleName = "QVTG.DLL";
    }
};

TEST_F(FileInfoWithoutTimingLibrary, ThePulserPageSaysSoAndNamesNoType)
{
    Open(WriteFile(QStringLiteral("pulse.kxd"), {{DM_PULSERTYPE, 2}, {DM_PULSERMODE, 0}}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(sheet->GetPageIndex(sheet->Page(CFileInfo::Pulser)));
    // The type's name comes from the library, so only its number is left. The mode is still named
    // in the export below, because that text does not depend on the library.
    EXPECT_EQ(Value(sheet, CFileInfo::Pulser, 5773), QStringLiteral("Unknown (2)"));
    // The same control that stays hidden while the library is present now carries the notice, and
    // the export puts it ahead of the type.
    EXPECT_TRUE(Shown(sheet, CFileInfo::Pulser, 5771));
    EXPECT_TRUE(Export(sheet, CFileInfo::Pulser)
                    .startsWith(QStringLiteral("\nPulser:\n    QVTG dll Not Found - Some Texts Are Not Available\n"
                                               "    Type:  Unknown (2)\n    Mode:  Repetitive\n")));
}

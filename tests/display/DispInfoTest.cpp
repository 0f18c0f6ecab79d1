// Display parameters of a data window: ids, refusals, cursor, colours, copying and
// fitting to a document.
#include "display/DispInfo.h"
#include "display/DiParam.h"
#include "display/GrafState.h"
#include "tests/display/MemoryDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Each entry's id equals its position, which is why the last check may use DI_NEEDAUTO directly as
// an index into kDiParams. Inserting or reordering entries would make such lookups read the wrong
// help text.
TEST(DiParam, ListHasFiftyEightConsecutiveIdsWithHelpTexts)
{
    // A fatal check, because the code below indexes the table on the assumption that it has its
    // full length.
    ASSERT_EQ(std::size(kDiParams), 58u);
    for (std::size_t i = 0; i < std::size(kDiParams); ++i)
        EXPECT_EQ(kDiParams[i].id, static_cast<int32_t>(i));
    EXPECT_EQ(DiParamName(39), "DI_DBRITE");
    EXPECT_STREQ(kDiParams[DI_NEEDAUTO].help, "0 = no autoscale, 1 = do normal autoscale, 2 = do 5%/95%");
}

// Several later tests build on these defaults without setting them again, for example the z offset
// of 20, the cursor and picture type after a refused set, and XW_SYSTEM as display unit.
TEST(DispInfo, ConstructorDefaults)
{
    CDispInfo d;
    EXPECT_EQ(d.m_pictureType, PELLAM_IMAGE);
    EXPECT_EQ(d.m_imageFlag, 1);
    EXPECT_EQ(d.m_visibleHigh, (DTriple{4096.0, 4096.0, 1.0}));
    EXPECT_EQ(d.m_xAxisHigh, 4096.0);
    EXPECT_EQ(d.m_brightness, 50.0);
    EXPECT_EQ(d.m_calib.displayUnit, XW_SYSTEM);
    EXPECT_EQ(d.m_calib.usage, CALIB_OFF);
    EXPECT_EQ(d.m_horzFont.lfHeight, -13);
    EXPECT_EQ(d.m_horzFont.lfWeight, 400);
    EXPECT_EQ(d.m_horzFont.lfPitchAndFamily, 34);
    EXPECT_STREQ(d.m_horzFont.lfFaceName, "Arial");
    EXPECT_EQ(d.m_horzFont.lfEscapement, 0);
    // Escapement counts in tenths of a degree, so 900 turns the vertical axis text by 90 degrees
    // while the horizontal font stays at 0.
    EXPECT_EQ(d.m_vertFont.lfEscapement, 900);
    EXPECT_EQ(d.m_roi.style, 4);
    EXPECT_EQ(d.m_roi.hatch, 32);
    EXPECT_EQ(d.m_roi.handleSize, 4);
    EXPECT_EQ(d.m_cursor.style, CCursorSize::SmallCross);
    EXPECT_EQ(d.m_cursor.color, 0x00FF00u);
    EXPECT_EQ(d.m_cursor.rasterMode, 7);
    EXPECT_EQ(d.m_zOffsetX, 20);
    EXPECT_EQ(d.m_zOffsetY, 40);
}

// The three sets describe the exceptions among the 58 ids. 10 are get-only, 1 is set-only and 17
// are served by neither integer call, which leaves 30 that must work both ways. A new id has to be
// entered in a set unless it belongs to those 30.
TEST(DispInfo, IntegerIdsServedAsTheTableSays)
{
    // Ids the integer getter serves but the setter refuses, and the reverse.
    const std::set<int> getOnly = {0, 20, 21, 22, 23, 24, 25, 31, 43, 44};
    const std::set<int> setOnly = {45};
    const std::set<int> neither = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 30, 34, 35, 42, 49};
    // The loop starts one below the first id and runs two past the last, so both calls must also
    // refuse -1, 58 and 59.
    for (int id = -1; id <= 59; ++id) {
        // A new object for each id keeps one accepted set from influencing the next id's result.
        CDispInfo d;
        // The -77 marks an untouched output: a refused get must return false and also leave the
        // caller's variable as it was.
        int32_t v = -77;
        const bool inRange = id >= 0 && id <= 57;
        const bool get = inRange && !setOnly.count(id) && !neither.count(id);
        EXPECT_EQ(d.GetParam(id, &v), get) << id;
        if (!get) {
            EXPECT_EQ(v, -77) << id;
        }
        const bool set = inRange && !getOnly.count(id) && !neither.count(id);
        EXPECT_EQ(d.SetParam(id, 0), set) << id;
    }
}

// Each value goes in through SetParam and comes out through GetParam of the same object, so both
// switch on the same field for that id.
TEST(DispInfo, SetThenGetGivesTheValueBack)
{
    struct Case
    {
        int id;
        int32_t value;
        // Kept apart from the value because a setter may normalise. DI_PALETTE_INVT turns 5 into
        // 1, whereas DI_BROIBOXON hands 7 back unchanged.
        int32_t expected;
    };
    const Case cases[] = {
        {DI_AUTO_SELECT, 0, 0},       {DI_PALETTE_TYPE, 1, 1},   {DI_PALETTE_SHAPE, 4, 4},
        {DI_BPLOTFRAME, 0, 0},        {DI_BHIDSURF, 1, 1},       {DI_NMARKSTEP, 9, 9},
        {DI_BROIBOXON, 7, 7},         {DI_DBRITE, 70, 70},       {DI_DCONTR, 30, 30},
        {DI_NEEDAUTO, 2, 2},          {DI_ZAXISOFFSETX, -3, -3}, {DI_ZAXISOFFSETY, 11, 11},
        {DI_DISPLAY_UNITS, 4, 4},     {DI_USAGE_FLAG, 2, 2},     {DI_PALETTE_INVT, 5, 1},
        {DI_GRAPH_STYLE, 3, 3},       {DI_LINE_WIDTH, 2, 2},     {DI_LINE_STYLE, 1, 1},
        {DI_CURVE_COLOR, 0xFF, 0xFF}, {DI_CURVE_NUMBER, 4, 4},   {DI_MULTICOLOR, 1, 1},
    };
    for (const auto& c : cases) {
        CDispInfo d;
        ASSERT_TRUE(d.SetParam(c.id, c.value)) << c.id;
        int32_t v = 0;
        ASSERT_TRUE(d.GetParam(c.id, &v)) << c.id;
        EXPECT_EQ(v, c.expected) << c.id;
    }
}

// Three refusals are tried: two listed ids without an integer setter and one id beyond the list.
// The x axis flag is 1 by default, so passing 0 would show if the refused call still wrote it.
TEST(DispInfo, RefusedSetChangesNothing)
{
    CDispInfo d;
    EXPECT_FALSE(d.SetParam(DI_PICTURE_TYPE, 1));
    // Taken from the table instead of written as a number, so the check keeps pointing just past
    // the end when ids are added. With ids 0 to 57 it gives 58.
    int32_t pastTheList = 0;
    for (const auto& entry : kDiParams)
        pastTheList = std::max(pastTheList, entry.id + 1);
    EXPECT_FALSE(d.SetParam(pastTheList, 1));
    EXPECT_FALSE(d.SetParam(DI_BXAXON, 0));
    EXPECT_EQ(d.m_pictureType, PELLAM_IMAGE);
    EXPECT_EQ(d.m_xAxisOn, 1);
}

// The neighbouring offset and the display unit are read back as well, so a setter that runs on
// into the next case would be noticed.
TEST(DispInfo, ZAxisOffsetYChangesOnlyItself)
{
    CDispInfo d;
    ASSERT_TRUE(d.SetParam(DI_ZAXISOFFSETY, 77));
    EXPECT_EQ(d.m_zOffsetY, 77);
    EXPECT_EQ(d.m_zOffsetX, 20);
    int32_t units = 0;
    ASSERT_TRUE(d.GetParam(DI_DISPLAY_UNITS, &units));
    EXPECT_EQ(units, XW_SYSTEM);
}

TEST(DispInfo, BrightnessReadsTruncatedAndZoomSetsBothAxes)
{
    CDispInfo d;
    // The integer getter cuts the fraction off: 49.9 reads as 49, where rounding would give 50.
    d.SetBrightness(49.9);
    int32_t v = 0;
    ASSERT_TRUE(d.GetParam(DI_DBRITE, &v));
    EXPECT_EQ(v, 49);
    ASSERT_TRUE(d.SetDoubleParam(DI_ZOOMXY, 2.0));
    double z = 0;
    ASSERT_TRUE(d.GetDoubleParam(DI_ZOOMXY, &z));
    EXPECT_EQ(z, 2.0);
    // The getter answers with a single number for the pair, so the y zoom has to be looked at
    // directly to see that one call set both axes.
    EXPECT_EQ(d.m_zoomY, 2.0);
}

// Unlike the integer test, one object lives through the whole loop. At its end all six served ids
// hold 3.5, which the checks below rely on.
TEST(DispInfo, DoubleIdsServed)
{
    CDispInfo d;
    for (int id = 0; id <= 57; ++id) {
        const bool served = id == 8 || id == 9 || id == 10 || id == 11 || id == 12 || id == 49;
        double v = 0;
        EXPECT_EQ(d.GetDoubleParam(id, &v), served) << id;
        EXPECT_EQ(d.SetDoubleParam(id, 3.5), served) << id;
    }
    double v = 0;
    d.GetDoubleParam(DI_LASER_LINE, &v);
    EXPECT_EQ(v, 3.5);
    EXPECT_EQ(d.m_calib.laserLine, 3.5);
    EXPECT_EQ(d.m_intensity.high, 3.5);
}

// Two separate limits apply. Storing keeps the first 16 of the 20 letters, A to P, and reading
// cuts again to the caller's buffer, terminator included. Neither cut counts as a failure, as both
// calls return true.
TEST(DispInfo, LabelsAreCutToSixteenCharactersAndToTheBuffer)
{
    CDispInfo d;
    ASSERT_TRUE(d.SetStringParam(DI_LABELXAX, "ABCDEFGHIJKLMNOPQRST"));
    char buffer[32] = {};
    ASSERT_TRUE(d.GetStringParam(DI_LABELXAX, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOP");
    // Five bytes leave room for four letters and the terminating zero.
    char small[5] = {};
    ASSERT_TRUE(d.GetStringParam(DI_LABELXAX, small, sizeof small));
    EXPECT_STREQ(small, "ABCD");
    EXPECT_FALSE(d.SetStringParam(DI_DBRITE, "x"));
    // Id 12 belongs to the double calls, so the string getter must refuse it even though the id
    // itself is valid.
    EXPECT_FALSE(d.GetStringParam(12, buffer, sizeof buffer));
}

// This id acts as a command and not as a stored flag. Zero is accepted and returns true without
// touching the range; non-zero sets the visible x range and the x axis limits to 1 up to the data
// size, here 1 to 300.
TEST(DispInfo, FullRangeIdRunsOnlyForNonZero)
{
    CDispInfo d;
    d.m_dataSize = DTriple{300, 10, 1};
    d.m_visibleLow.x = 20;
    d.m_visibleHigh.x = 40;
    ASSERT_TRUE(d.SetParam(DI_BFULLRANGEX, 0));
    EXPECT_EQ(d.m_visibleHigh.x, 40);
    ASSERT_TRUE(d.SetParam(DI_BFULLRANGEX, 1));
    EXPECT_EQ(d.m_visibleLow.x, 1);
    EXPECT_EQ(d.m_visibleHigh.x, 300);
    EXPECT_EQ(d.m_xAxisLow, 1);
    EXPECT_EQ(d.m_xAxisHigh, 300);
}

// Indices count from 1 and are limited by m_dataSize, so the size must be set before any cursor
// call. In x the raw position survives the clamp; in y the position follows the clamped index.
TEST(DispInfo, CursorSettersClampIndicesAndKeepRawPosition)
{
    CDispInfo d;
    d.m_dataSize = DTriple{100, 20, 5};
    d.SetCursorX(0);
    EXPECT_EQ(d.GetCursorX(), 1);
    EXPECT_EQ(d.m_cursor.x, 0.0);
    // The returned 1 is not the new index, which is 100 after clamping 105.
    EXPECT_EQ(d.SetCursorX(105), 1);
    EXPECT_EQ(d.GetCursorX(), 100);
    EXPECT_EQ(d.m_cursor.x, 105.0);

    // Plot by frame: y is the strip, z the frame.
    d.SetCursorY(50);
    EXPECT_EQ(d.GetCursorStrip(), 20);
    EXPECT_EQ(d.m_cursor.y, 20.0);
    d.SetCursorZ(3);
    EXPECT_EQ(d.GetCursorPixel(), 3);
    d.ClampCursorFrame(2);
    EXPECT_EQ(d.GetCursorPixel(), 2);
    // A frame count of 0 still leaves the cursor on frame 1, since an index below 1 is not
    // allowed.
    d.ClampCursorFrame(0);
    EXPECT_EQ(d.GetCursorPixel(), 1);

    // Curves are frames: the strip runs along z and the frame along y.
    d.m_plotFrame = 0;
    // Both indices go back to 1 so that the 4 and the 15 below can come only from the two setters
    // under test.
    d.m_cursor.indexY = d.m_cursor.indexZ = 1;
    d.SetCursorY(4);
    EXPECT_EQ(d.m_cursor.indexZ, 4);
    EXPECT_EQ(d.GetCursorStrip(), 4);
    EXPECT_EQ(d.m_cursor.y, 4.0);
    const double yBefore = d.m_cursor.y;
    // 15 would not fit the z size of 5, so its acceptance shows that the limit now comes from the
    // y size of 20. The y position stays at 4.0 because it belongs to the strip, not to the frame.
    d.SetCursorZ(15);
    EXPECT_EQ(d.m_cursor.indexY, 15);
    EXPECT_EQ(d.GetCursorPixel(), 15);
    EXPECT_EQ(d.m_cursor.y, yBefore);
}

// Steps wrap within 0 to 2 in both directions.
TEST(DispInfo, CursorSizeSteps)
{
    CCursorSize s(0);
    EXPECT_EQ(++s, 1);
    EXPECT_EQ(++s, 2);
    EXPECT_EQ(++s, 0);
    EXPECT_EQ(--s, 2);
    EXPECT_EQ(--s, 1);
    EXPECT_EQ(--s, 0);
    // A value outside the cycle falls back into it: Cycle turns 4 into 0, and a decrement turns it
    // into 1 rather than 3. Cycle runs on a copy so that the decrement still starts from 4.
    CCursorSize odd(4);
    EXPECT_EQ(CCursorSize(odd).Cycle(), 0);
    EXPECT_EQ(--odd, 1);
    CCursorSize p(1);
    EXPECT_EQ(p++, 1);
    EXPECT_EQ(p, 2);
}

// All eight slots get the same colour, so any difference in the grey printing result must come
// from the fixed grey table and not from the stored colours. Setting m_printColour brings the
// stored colours back for printing.
TEST(DispInfo, ColoursForScreenAndGreyPrinting)
{
    CDispInfo d;
    for (int i = 0; i < 8; ++i)
        d.SetColor(i, 0x123456);
    const gdi::COLORREF grey[8] = {0, 0x404040, 0xFFFFFF, 0, 0x808080, 0x404040, 0xC0C0C0, 0x808080};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d.GetColor(false, i), 0x123456u);
        EXPECT_EQ(d.GetColor(true, i), grey[i]) << i;
    }
    d.m_printColour = 1;
    EXPECT_EQ(d.GetColor(true, 2), 0x123456u);
}

TEST(DispInfo, CurveColoursWrapAndStoreFillsGaps)
{
    CDispInfo d;
    // An empty list must answer 0, because there is no length to wrap by.
    EXPECT_EQ(d.GetCurveColor(7), 0u);
    d.AddCurveColor(10);
    d.AddCurveColor(11);
    d.AddCurveColor(12);
    // With three colours, curve 7 wraps to entry 7 % 3 = 1.
    EXPECT_EQ(d.GetCurveColor(7), 11u);

    CDispInfo e;
    e.SetColor(0, 0xABCDEF);
    e.SetParam(DI_CURVE_NUMBER, 3);
    e.SetParam(DI_CURVE_COLOR, 0x55);
    // Takes the curve number and colour set just before. Number 3 on an empty list makes it grow
    // to 4 entries; entry 3 receives 0x55 and the gap at entry 0 is filled with colour slot 0.
    // That slot must therefore be set first.
    e.StoreCurveColor();
    ASSERT_EQ(e.CurveColorCount(), 4u);
    EXPECT_EQ(e.GetCurveColor(0), 0xABCDEFu);
    EXPECT_EQ(e.GetCurveColor(3), 0x55u);
}

// AddROI returns the new region for the caller to fill in, and removal takes the newest one. After
// adding 1 and 2, removing the first leaves 1.
TEST(DispInfo, RoiListIsNewestFirst)
{
    CDispInfo d;
    EXPECT_EQ(d.GetFirstROI(), nullptr);
    EXPECT_FALSE(d.RemoveFirstROI());
    d.AddROI()->left = 1;
    d.AddROI()->left = 2;
    EXPECT_EQ(d.GetFirstROI()->left, 2);
    EXPECT_TRUE(d.RemoveFirstROI());
    EXPECT_EQ(d.GetFirstROI()->left, 1);
    // The returned 0 is not the new state. The 5 reads back as 1 here, while the integer id for
    // the box keeps its raw value.
    EXPECT_EQ(d.SetROIBoxOn(5), 0);
    EXPECT_EQ(d.GetRoiBoxOn(), 1);
}

// The source gets values that differ from the defaults, so a field that is wrongly copied or
// wrongly skipped shows up in the target.
TEST(DispInfo, CopyLeavesWindowOwnedStateAlone)
{
    CDispInfo a;
    a.m_labelX = "nm";
    a.m_intensity = DRange{3, 9};
    a.m_dataSize = DTriple{7, 8, 9};
    a.m_calib.laserLine = 532;
    a.m_focusWidth = 9;
    a.m_bitmapStale = 1;
    a.AddCurveColor(5);
    a.AddROI();
    a.m_roiBoxOn = 1;
    a.m_cursor.indexX = 6;
    a.m_plotFrame = 0;

    CDispInfo b;
    // With false, labels, intensity limits and cursor are taken over. Data size, laser line, focus
    // width, bitmap state, curve colours, regions, the box flag and plot by frame keep the
    // target's own values.
    ASSERT_TRUE(b.CopyFrom(&a, false));
    EXPECT_EQ(b.m_labelX, "nm");
    EXPECT_EQ(b.m_intensity.high, 9);
    EXPECT_EQ(b.m_cursor.indexX, 6);
    EXPECT_EQ(b.m_dataSize, (DTriple{1, 1, 1}));
    EXPECT_EQ(b.m_calib.laserLine, 0);
    EXPECT_EQ(b.m_focusWidth, 0);
    EXPECT_EQ(b.m_bitmapStale, 0);
    EXPECT_EQ(b.CurveColorCount(), 0u);
    EXPECT_EQ(b.RoiCount(), 0u);
    EXPECT_EQ(b.m_roiBoxOn, 0);
    EXPECT_EQ(b.m_plotFrame, 1);

    CDispInfo c;
    // Plain assignment also brings over the data size and the laser line that the call with false
    // held back.
    c = a;
    EXPECT_EQ(c.m_dataSize, (DTriple{7, 8, 9}));
    EXPECT_EQ(c.m_calib.laserLine, 532);
    EXPECT_FALSE(c.CopyFrom(nullptr, true));
}

// The limits are stored in pixels with calibration off and in calibrated units with it on, so only
// a change between those two states may convert them.
TEST(DispInfo, CalibrationUsageConvertsLimitsOnlyWhenSwitchingOnOrOff)
{
    CDispInfo d;
    d.m_calib = CalibRecord::MakeFresh();
    d.m_calib.order = 1; // 500 nm + 2 nm per pixel
    d.m_calib.coeffs = {500.0, 2.0, 0, 0, 0, 0};
    d.m_xAxisLow = 10;
    d.m_xAxisHigh = 20;
    d.SetCalibUsage(CALIB_OFF); // same usage: nothing
    EXPECT_EQ(d.m_xAxisLow, 10);

    // Pixel 10 becomes 500 + 2 * 10 = 520 and pixel 20 becomes 540.
    d.SetCalibUsage(CALIB_MANUAL);
    const double lo = d.m_xAxisLow;
    EXPECT_NEAR(lo, 520.0, 1e-9);
    EXPECT_NEAR(d.m_xAxisHigh, 540.0, 1e-9);
    // Both usages are calibrated, so the limit must stay exactly equal. A second conversion would
    // turn 520 into 1540.
    d.SetCalibUsage(CALIB_AUTO_SPECTRO);
    EXPECT_EQ(d.m_xAxisLow, lo);
    d.SetCalibUsage(CALIB_OFF);
    // The way back solves the calibration for the pixel, (520 - 500) / 2 = 10, and is given a
    // wider tolerance than the forward step.
    EXPECT_NEAR(d.m_xAxisLow, 10, 1e-6);
    EXPECT_NEAR(d.m_xAxisHigh, 20, 1e-6);
}

TEST(DispInfo, AxisLimitsInDisplayUnitsRoundTrip)
{
    CDispInfo d;
    d.m_calib.usage = CALIB_MANUAL;
    d.m_calib.displayUnit = XW_ABSWAVENUM;
    // Wavenumber and wavelength are reciprocal: 1e7 / 20000 = 500 nm and 1e7 / 10000 = 1000 nm.
    // The larger wavenumber therefore goes first to give the lower stored limit.
    d.SetXAxisLimits(20000.0, 10000.0);     // wavenumbers
    EXPECT_NEAR(d.m_xAxisLow, 500.0, 1e-9); // stored in nm
    EXPECT_NEAR(d.m_xAxisHigh, 1000.0, 1e-9);
    double lo = 0, hi = 0;
    d.GetXAxisLimits(&lo, &hi);
    EXPECT_NEAR(lo, 20000.0, 1e-9);
    EXPECT_NEAR(hi, 10000.0, 1e-9);
    // With calibration off the stored numbers come back unconverted, whatever display unit is set.
    d.m_calib.usage = CALIB_OFF;
    d.GetXAxisLimits(&lo, &hi);
    EXPECT_NEAR(lo, 500.0, 1e-9);
}

// The visible range only grows here. A count of 0 is raised to 1 for the data size, yet the
// visible end stays at 5. With plot by frame off, frames lie along y and the same call works on
// that axis.
TEST(DispInfo, FrameCountWidensTheVisibleRange)
{
    CDispInfo d;
    d.m_visibleHigh = DTriple{10, 10, 2};
    d.SetFrameCount(5);
    EXPECT_EQ(d.m_dataSize.z, 5);
    EXPECT_EQ(d.m_visibleHigh.z, 5);
    d.SetFrameCount(0);
    EXPECT_EQ(d.m_dataSize.z, 1);
    EXPECT_EQ(d.m_visibleHigh.z, 5);
    d.m_plotFrame = 0;
    d.SetFrameCount(30);
    EXPECT_EQ(d.m_dataSize.y, 30);
    EXPECT_EQ(d.m_visibleHigh.y, 30);
}

// A window fitted to a document from defaults built without a profile.
struct Fitted
{
    // Kept next to the window so that a test can compare the fitted result with the defaults it
    // started from.
    CGrafState defaults;
    CDispInfo window;
    int image = 0;
    Fitted(const MemoryDocument& doc, int pictureType, int plotFrame)
    {
        defaults.m_pictureType = pictureType;
        defaults.m_plotFrame = plotFrame;
        // The copy has to follow the two settings above and precede the fit, which works on the
        // window's copied values and also receives the defaults themselves.
        window = defaults;
        image = window.InitFromDocument(doc, defaults);
    }
};

// Sizes read as pixels, y, z. With plot by frame on, y holds the strips and z the frames; with it
// off they trade places, so 3 strips and 4 frames give {50, 4, 3}.
TEST(DispInfoInit, PlotByFrameFollowsTheDocumentShape)
{
    struct Case
    {
        // The default is the wish handed in; the plotFrame below is what the document's shape
        // turns it into.
        int strips, frames, plotFrameDefault;
        int pictureType, plotFrame;
        DTriple size;
    };
    const Case cases[] = {
        {1, 1, 1, PELLAM_GRAPH, 1, {50, 1, 1}}, // one spectrum: graph
        {6, 1, 0, PELLAM_3D, 1, {50, 6, 1}},    // several strips, one frame: switched on
        {1, 4, 1, PELLAM_3D, 0, {50, 4, 1}},    // one strip, frames: curves are frames
        {3, 4, 0, PELLAM_3D, 0, {50, 4, 3}},    // kept off: y and z swap
    };
    for (const auto& c : cases) {
        MemoryDocument doc(50, c.strips, c.frames);
        Fitted f(doc, PELLAM_3D, c.plotFrameDefault);
        EXPECT_EQ(f.window.m_pictureType, c.pictureType) << c.strips << "x" << c.frames;
        EXPECT_EQ(f.window.m_plotFrame, c.plotFrame) << c.strips << "x" << c.frames;
        EXPECT_EQ(f.window.m_dataSize, c.size) << c.strips << "x" << c.frames;
        EXPECT_EQ(f.window.m_needAuto, 1);
    }
}

TEST(DispInfoInit, ImageGetsFullRangeLabelsAndCalibrationFromTheDocument)
{
    MemoryDocument doc(64, 32, 3);
    doc.labels[DM_XLABEL] = "Column";
    Fitted f(doc, PELLAM_IMAGE, 0);
    EXPECT_EQ(f.image, 1);
    // The defaults asked for 0, but an image needs strips along y and so ends with plot by frame
    // on.
    EXPECT_EQ(f.window.m_plotFrame, 1);
    EXPECT_EQ(f.window.m_available, (CDRect{1, 1, 64, 32}));
    EXPECT_EQ(f.window.m_visibleLow, (DTriple{1, 1, 1}));
    EXPECT_EQ(f.window.m_visibleHigh, (DTriple{64, 32, 3}));
    EXPECT_EQ(f.window.m_xAxisLow, 1);
    EXPECT_EQ(f.window.m_xAxisHigh, 64);
    EXPECT_EQ(f.window.m_labelX, "Column");
    // The document supplies no y label, so the one from the defaults must remain.
    EXPECT_EQ(f.window.m_labelY, f.defaults.m_labelY);
    EXPECT_EQ(f.window.m_calib.usage, CALIB_OFF);
    EXPECT_EQ(f.window.m_cursor.indexX, 1);
}

TEST(DispInfoInit, GraphShowsTheCursorCurveAndKeepsTheStoredCursor)
{
    MemoryDocument doc(100, 1, 1);
    CGrafState defaults;
    defaults.m_keepCursorPos = 1;
    defaults.m_cursor.indexX = 500; // beyond the data: clamped
    defaults.m_cursor.indexY = 1;
    CDispInfo window;
    window = defaults;
    window.InitFromDocument(doc, defaults);
    EXPECT_EQ(window.m_pictureType, PELLAM_GRAPH);
    EXPECT_EQ(window.GetCursorX(), 100);
    // Here the position follows the clamped index, unlike SetCursorX, which keeps the raw number.
    EXPECT_EQ(window.m_cursor.x, 100.0);
    EXPECT_EQ(window.m_visibleLow.y, 1);
    EXPECT_EQ(window.m_visibleHigh.y, 1);
}

// The stored ranges are a one-time offer: the first fit uses them and clears the flag in the
// shared defaults, which is why InitFromDocument needs to be able to change that object.
TEST(DispInfoInit, RangesOnceAreTakenByOneGraphWindowOnly)
{
    MemoryDocument doc(200, 10, 1);
    CGrafState defaults;
    defaults.m_pictureType = PELLAM_3D;
    defaults.m_useRangesOnce = 1;
    defaults.m_initAutoRange = 0;
    defaults.m_xAxisLow = 20;
    defaults.m_xAxisHigh = 80;
    defaults.m_visibleLow.y = 3;
    defaults.m_visibleHigh.y = 50;
    defaults.m_labelX = "Default";
    doc.labels[DM_XLABEL] = "Doc";

    CDispInfo first;
    first = defaults;
    first.InitFromDocument(doc, defaults);
    EXPECT_EQ(defaults.m_useRangesOnce, 0);
    EXPECT_EQ(first.m_visibleLow.y, 3);
    // The wanted end of 50 is cut to the 10 strips that the document has.
    EXPECT_EQ(first.m_visibleHigh.y, 10);
    EXPECT_EQ(first.m_xAxisLow, 20);
    EXPECT_EQ(first.m_visibleLow.x, 20); // pixels again, calibration off
    EXPECT_EQ(first.m_visibleHigh.x, 80);
    EXPECT_EQ(first.m_labelX, "Default");

    CDispInfo second;
    // The copy still carries the old range 3 to 50, but with the flag cleared the fit replaces it
    // by the full 1 to 10 and takes the document's label.
    second = defaults;
    second.InitFromDocument(doc, defaults);
    EXPECT_EQ(second.m_visibleLow.y, 1);
    EXPECT_EQ(second.m_visibleHigh.y, 10);
    EXPECT_EQ(second.m_labelX, "Doc");
}

TEST(DispInfoInit, OneStripThreeDGraphShowsFramesAndKeepsItsZOffset)
{
    MemoryDocument doc(20, 1, 5);
    CGrafState defaults;
    defaults.m_pictureType = PELLAM_3D;
    // Starts switched on, so the 0 expected below must come from the fit.
    defaults.m_plotFrame = 1;
    CDispInfo w;
    w = defaults;
    w.InitFromDocument(doc, defaults);
    // One strip turns plot by frame off first, so the offset stays.
    EXPECT_EQ(w.m_plotFrame, 0);
    EXPECT_EQ(w.m_zOffsetX, 20);
}

TEST(DispInfoInit, EmptyDocumentLeavesRangesAlone)
{
    MemoryDocument doc(0, 0, 0);
    CGrafState defaults;
    CDispInfo w;
    w = defaults;
    // Set after the copy and different from the default 4096, so the check can tell a kept value
    // from one restored or computed.
    w.m_xAxisHigh = 123;
    w.InitFromDocument(doc, defaults);
    EXPECT_EQ(w.m_xAxisHigh, 123);
    EXPECT_EQ(w.m_needAuto, 0);
}

} // namespace

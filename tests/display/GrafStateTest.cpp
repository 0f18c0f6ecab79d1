// Display defaults: the values an empty profile gives, the stored encodings and a
// round trip through the profile, and the state a window gives and takes.
#include "display/GrafState.h"
#include "platform/win32/Profile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// A profile of its own per test, under the program's company key.
std::unique_ptr<win32::Profile> MakeProfile()
{
    // The running test's own name goes into the profile name, for example "DispTest
    // GrafState.PairsAreStoredAsOneValue". GoogleTest has no current test outside a running one,
    // so call this only from a test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto p = std::make_unique<win32::Profile>(std::string("DispTest ") + info->test_suite_name() + "." +
                                              info->name());
    p->SetRegistryKey("Quillan");
    return p;
}

TEST(GrafState, EmptyProfileGivesTheStoredDefaults)
{
    // Nothing is written before the state is built, so the values below are what a load gives for
    // missing keys. The profile is declared first because the state keeps using it until its own
    // destruction, and locals are destroyed in reverse order.
    auto profile = MakeProfile();
    CGrafState g(profile.get());
    EXPECT_EQ(g.GetKeepCursorPos(), 0); // the key's default overrides the constructor's 1
    EXPECT_EQ(g.GetSaveWindowPos(), 0);
    EXPECT_EQ(g.m_xAxisOn, 0);
    EXPECT_EQ(g.m_yAxisOn, 0);
    EXPECT_EQ(g.m_xAxisLabelOn, 1);
    EXPECT_EQ(g.m_yAxisLabelOn, 1);
    EXPECT_EQ(g.m_infoBarOn, 1);
    EXPECT_EQ(g.m_toolBarOn, 1);
    EXPECT_EQ(g.m_colourBarOn, 0);
    EXPECT_EQ(g.m_plotFrame, 1);
    EXPECT_EQ(g.m_pictureType, PELLAM_IMAGE);
    EXPECT_EQ(g.m_autoSelect, 1);
    // The flag goes with the image type: a missing key gives the same three values as a stored 0
    // does in the next test.
    EXPECT_EQ(g.m_imageFlag, 1);
    EXPECT_EQ(g.m_labelX, "Pixel");
    EXPECT_EQ(g.m_labelY, "Strip");
    EXPECT_EQ(g.m_labelData, "Intensity");
    EXPECT_EQ(g.m_cursor.style, CCursorSize::SmallCross);
    EXPECT_EQ(g.m_roi.handleSize, 4);
    EXPECT_EQ(g.m_roi.style, 12);
    EXPECT_EQ(g.m_roi.hatch, 32);
    EXPECT_EQ(g.m_focusWidth, 9);
    EXPECT_EQ(g.m_autoZoom, 0);
    EXPECT_EQ(g.m_markStep, 5);
    EXPECT_EQ(g.m_intensity.high, 65535.0);
    EXPECT_EQ(g.m_colours[0], 0xFF00FFu);
    EXPECT_EQ(g.m_colours[7], 0x80FFFFu);
    EXPECT_EQ(g.m_applyCalibOnce, 1);
    // Fonts: nothing stored, the constructor's Arial stays.
    EXPECT_EQ(g.m_horzFont, DefaultAxisFont(false));
    EXPECT_EQ(g.m_vertFont, DefaultAxisFont(true));
}

TEST(GrafState, ImageFlagEncodesTypeAndAutoSelection)
{
    struct Case
    {
        int stored, pictureType, autoSelect;
    };
    // The magnitude is the picture type and a minus sign means auto selection is on: -4 gives type
    // 4 with auto selection, 5 gives type 5 without it. 0 has no sign or type to read, so it
    // stands for type 5 with auto selection.
    const Case cases[] = {{0, 5, 1}, {1, 1, 0}, {-4, 4, 1}, {5, 5, 0}, {-5, 5, 1}};
    for (const auto& c : cases) {
        // The test name is the same on each pass, and so is the profile name. Each case therefore
        // writes its own value before the state reads it.
        auto profile = MakeProfile();
        profile->WriteProfileInt("Display", "Image Flag", c.stored);
        {
            // The inner block ends the state's life before the check below, because the state
            // writes its values back when it is destroyed.
            CGrafState g(profile.get());
            EXPECT_EQ(g.m_pictureType, c.pictureType) << c.stored;
            EXPECT_EQ(g.m_autoSelect, c.autoSelect) << c.stored;
            EXPECT_EQ(g.m_imageFlag, c.pictureType == 5 ? 1 : 0) << c.stored;
        }
        // Only the stored 0 changes on the way back: it was read as type 5 with auto selection,
        // which is written as -5. The other cases return as they were.
        const int expected = c.stored == 0 ? -5 : c.stored;
        // The fallback 99 matches none of the expected values, so a missing key cannot pass.
        EXPECT_EQ(profile->GetProfileInt("Display", "Image Flag", 99), expected) << c.stored;
    }
}

TEST(GrafState, PairsAreStoredAsOneValue)
{
    auto profile = MakeProfile();
    {
        CGrafState g(profile.get());
        // The two axes differ on purpose. One integer holds the pair, so 0 and 1 are stored as 1,
        // and the reload below turns both axes on.
        g.m_xAxisOn = 0;
        g.m_yAxisOn = 1;
        g.m_hCrossSectionOn = g.m_vCrossSectionOn = 0;
        g.m_xAxisLabelOn = 0;
        g.m_yAxisLabelOn = 0;
    }
    // The fallback of -1 tells a missing key from a stored 0, which matters for the two checks
    // after this one.
    EXPECT_EQ(profile->GetProfileInt("Display", "Axes On", -1), 1);
    EXPECT_EQ(profile->GetProfileInt("Display", "Cross Sects On", -1), 0);
    EXPECT_EQ(profile->GetProfileInt("Display", "Axes Labels On", -1), 0);
    CGrafState again(profile.get());
    EXPECT_EQ(again.m_xAxisOn, 1);
    EXPECT_EQ(again.m_yAxisOn, 1);
}

TEST(GrafState, BlobsOfAnotherSizeAreIgnored)
{
    auto profile = MakeProfile();
    // One double where the load wants two. The blob is dropped whole, so 7.0 does not reach even
    // the low end and the range stays 1 to 4096.
    const double eight[1] = {7.0};
    profile->WriteProfileBinary("Display", "Data Range", eight, sizeof eight);
    // The counterpart with the right size, two doubles, shows that blobs are read at all and that
    // the first is refused for its length.
    const double sixteen[2] = {100.0, 900.0};
    profile->WriteProfileBinary("Display", "Initial Intensity", sixteen, sizeof sixteen);
    CGrafState g(profile.get());
    EXPECT_EQ(g.m_xAxisLow, 1.0);
    EXPECT_EQ(g.m_xAxisHigh, 4096.0);
    EXPECT_EQ(g.m_intensity.low, 100.0);
    EXPECT_EQ(g.m_intensity.high, 900.0);
}

// A damaged "Display" section: each value outside its range takes its default, the
// sound ones stay.
TEST(GrafState, ADamagedProfileTakesDefaultsForItsBadValues)
{
    auto profile = MakeProfile();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The two ends are judged together: the NaN also costs the sound 512.0, and both ends take
    // their defaults.
    const double range[2] = {nan, 512.0};
    profile->WriteProfileBinary("Display", "Data Range", range, sizeof range);
    // 1e308 is finite, so a test for NaN and infinity alone would let it through; the contrast
    // needs a range check. Brightness has a key of its own and keeps its 30.
    const double contrast[1] = {1e308}, brightness[1] = {30.0};
    profile->WriteProfileBinary("Display", "Contrast", contrast, sizeof contrast);
    profile->WriteProfileBinary("Display", "Brightness", brightness, sizeof brightness);
    // By the encoding this would be type 99 with auto selection off. The whole flag is refused, so
    // auto selection comes back as 1 as well.
    profile->WriteProfileInt("Display", "Image Flag", 99);
    // Here too one bad number, the 1000, makes the pair fall back, although 10 would do for the
    // other offset.
    const int32_t zEnd[2] = {1000, 10};
    profile->WriteProfileBinary("Display", "3d Z Axis end", zEnd, sizeof zEnd);
    // The infinity is in the second place this time, so a check of the low end alone would miss
    // it.
    const double intensity[2] = {500.0, -std::numeric_limits<double>::infinity()};
    profile->WriteProfileBinary("Display", "Initial Intensity", intensity, sizeof intensity);
    profile->WriteProfileInt("Display", "3d Marker step", 0);
    // A sound value that differs from its default of 0 shows that the bad ones do not stop the
    // rest of the section from loading.
    profile->WriteProfileInt("Display", "Axes On", 1);

    CGrafState g(profile.get());
    // Built without a profile, this holds the constructor's values. It serves only for members
    // whose load default equals them; m_keepCursorPos, for one, differs.
    const CGrafState defaults;
    EXPECT_EQ(g.m_xAxisLow, defaults.m_xAxisLow);
    EXPECT_EQ(g.m_xAxisHigh, defaults.m_xAxisHigh);
    EXPECT_EQ(g.m_contrast, defaults.m_contrast);
    EXPECT_EQ(g.m_brightness, 30.0) << "a sound value stays";
    EXPECT_EQ(g.m_pictureType, PELLAM_IMAGE);
    EXPECT_EQ(g.m_autoSelect, 1);
    EXPECT_EQ(g.m_zOffsetX, defaults.m_zOffsetX);
    EXPECT_EQ(g.m_zOffsetY, defaults.m_zOffsetY);
    EXPECT_EQ(g.m_intensity.low, defaults.m_intensity.low);
    EXPECT_EQ(g.m_intensity.high, defaults.m_intensity.high);
    EXPECT_EQ(g.m_markStep, defaults.m_markStep);
    EXPECT_EQ(g.m_xAxisOn, 1);
}

TEST(GrafState, FontsLoadOnlyWithAHeightAndCutLongFaces)
{
    auto profile = MakeProfile();
    // A height of 0 means no font is stored, so the weight and face written next are ignored and
    // Arial at -13 and 400 stays.
    profile->WriteProfileInt("Horizontal Font", "Height", 0);
    profile->WriteProfileInt("Horizontal Font", "Weight", 700);
    profile->WriteProfileString("Horizontal Font", "FaceName", "Courier");
    profile->WriteProfileInt("Vertical Font", "Height", -20);
    profile->WriteProfileInt("Vertical Font", "Weight", 700);
    // The member is one byte wide, so only the low byte of 0x1222 is kept, which is 0x22.
    profile->WriteProfileInt("Vertical Font", "PitchAndFamily", 0x1222);
    // The face name array of a LOGFONT has 32 places including the terminator, so 31 of these 40
    // letters remain.
    profile->WriteProfileString("Vertical Font", "FaceName", std::string(40, 'F').c_str());
    CGrafState g(profile.get());
    EXPECT_STREQ(g.m_horzFont.lfFaceName, "Arial");
    EXPECT_EQ(g.m_horzFont.lfHeight, -13);
    EXPECT_EQ(g.m_horzFont.lfWeight, 400);
    EXPECT_EQ(g.m_vertFont.lfHeight, -20);
    EXPECT_EQ(g.m_vertFont.lfWeight, 700);
    EXPECT_EQ(g.m_vertFont.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::strlen(g.m_vertFont.lfFaceName), 31u);
    // No escapement was written above, so the vertical font keeps its 900, in tenths of a degree,
    // which is a quarter turn.
    EXPECT_EQ(g.m_vertFont.lfEscapement, 900);
}

TEST(GrafState, EveryStoredValueSurvivesARoundTrip)
{
    auto profile = MakeProfile();
    // Holds the expected values after the first state is gone.
    CGrafState before(nullptr);
    {
        CGrafState g(profile.get());
        // The new values differ from the defaults where those are known, such as marker step 3
        // against 5, so a key that is not written or not read shows up as a failure.
        g.m_labelX = "Wavelength";
        g.m_calib = CalibRecord::MakeFresh();
        g.m_calib.laserLine = 632.8;
        g.m_xAxisLow = 400.5;
        g.m_xAxisHigh = 700.25;
        g.m_saveWindowPos = 1;
        g.m_windowRect = DRECT32{10, 20, 300, 400};
        g.m_pictureType = PELLAM_3D;
        g.m_autoSelect = 0;
        // Both halves of a pair get the same value, since one integer is stored for the two and
        // unequal halves would not come back.
        g.m_hCrossSectionOn = g.m_vCrossSectionOn = 1;
        g.m_xAxisOn = g.m_yAxisOn = 1;
        g.m_colourBarOn = 1;
        g.m_infoBarOn = 0;
        g.m_toolBarOn = 0;
        g.m_hiddenLine = 1;
        g.m_hiddenSurface = 1;
        g.m_markCurves = 1;
        g.m_markStep = 3;
        g.m_mark3d = 1;
        g.m_zOffsetX = -7;
        g.m_zOffsetY = 55;
        g.m_autoAspect = 0;
        g.m_autoZoom = 1;
        g.m_plotFrame = 0;
        g.m_printColour = 1;
        // The entries are all different, from 0x010203 up to 0x081018 for the last, so a shifted
        // or swapped colour is noticed.
        for (int i = 0; i < 8; ++i)
            g.m_colours[static_cast<std::size_t>(i)] = 0x010203u * static_cast<unsigned>(i + 1);
        g.m_cursor.style = CCursorSize(2);
        g.m_cursor.lineType = 3;
        g.m_cursor.rasterMode = 13;
        g.m_keepCursorPos = 1;
        g.m_cursor.indexX = 11;
        g.m_cursor.indexY = 12;
        g.m_cursor.indexZ = 13;
        g.m_roi.handleSize = 6;
        g.m_roi.style = 1 | 16;
        g.m_roi.hatch = 0;
        g.m_focusFullReport = 1;
        g.m_focusWidth = 15;
        // These are stored as the eight bytes of the double, not as text, so the checks can ask
        // for exact equality.
        g.m_brightness = 61.5;
        g.m_contrast = 33.25;
        g.m_paletteType = 1;
        g.m_paletteShape = 3;
        g.m_paletteInvert = 1;
        g.m_initAutoAuto = 1;
        g.m_initAutoscale = 0;
        g.m_initAutoRange = 0;
        g.m_intensity = DRange{-5.5, 1234.0};
        g.m_horzFont.lfHeight = -17;
        g.m_horzFont.lfWeight = 700;
        g.m_horzFont.SetFaceName("Arial Narrow");
        // The copy must be taken inside the block, while the first state still exists.
        before.CopyFrom(&g, true);
        before.m_saveWindowPos = g.m_saveWindowPos;
        // Set by hand, so the comparison below does not depend on whether CopyFrom carries the
        // window rectangle.
        before.m_windowRect = g.m_windowRect;
        before.m_keepCursorPos = g.m_keepCursorPos;
    }
    // A second state on the same profile can know the values only from what the first one wrote at
    // the end of its block.
    CGrafState after(profile.get());
    EXPECT_EQ(after.m_labelX, "Wavelength");
    EXPECT_EQ(after.m_calib, before.m_calib);
    EXPECT_EQ(after.m_xAxisLow, 400.5);
    EXPECT_EQ(after.m_xAxisHigh, 700.25);
    EXPECT_EQ(after.m_saveWindowPos, 1);
    EXPECT_EQ(after.m_windowRect, before.m_windowRect);
    EXPECT_EQ(after.m_pictureType, PELLAM_3D);
    EXPECT_EQ(after.m_autoSelect, 0);
    EXPECT_EQ(after.m_hCrossSectionOn, 1);
    EXPECT_EQ(after.m_yAxisOn, 1);
    EXPECT_EQ(after.m_colourBarOn, 1);
    EXPECT_EQ(after.m_infoBarOn, 0);
    EXPECT_EQ(after.m_toolBarOn, 0);
    EXPECT_EQ(after.m_hiddenLine, 1);
    EXPECT_EQ(after.m_hiddenSurface, 1);
    EXPECT_EQ(after.m_markCurves, 1);
    EXPECT_EQ(after.m_markStep, 3);
    EXPECT_EQ(after.m_mark3d, 1);
    EXPECT_EQ(after.m_zOffsetX, -7);
    EXPECT_EQ(after.m_zOffsetY, 55);
    EXPECT_EQ(after.m_autoAspect, 0);
    EXPECT_EQ(after.m_autoZoom, 1);
    EXPECT_EQ(after.m_plotFrame, 0);
    EXPECT_EQ(after.m_printColour, 1);
    EXPECT_EQ(after.m_colours, before.m_colours);
    EXPECT_EQ(after.m_cursor.style, 2);
    EXPECT_EQ(after.m_cursor.lineType, 3);
    EXPECT_EQ(after.m_cursor.rasterMode, 13);
    EXPECT_EQ(after.m_keepCursorPos, 1);
    EXPECT_EQ(after.m_cursor.indexX, 11);
    EXPECT_EQ(after.m_cursor.indexY, 12);
    EXPECT_EQ(after.m_cursor.indexZ, 13);
    EXPECT_EQ(after.m_roi.handleSize, 6);
    EXPECT_EQ(after.m_roi.style, 17);
    EXPECT_EQ(after.m_roi.hatch, 0);
    EXPECT_EQ(after.m_focusFullReport, 1);
    EXPECT_EQ(after.m_focusWidth, 15);
    EXPECT_EQ(after.m_brightness, 61.5);
    EXPECT_EQ(after.m_contrast, 33.25);
    EXPECT_EQ(after.m_paletteType, 1);
    EXPECT_EQ(after.m_paletteShape, 3);
    EXPECT_EQ(after.m_paletteInvert, 1);
    EXPECT_EQ(after.m_initAutoAuto, 1);
    EXPECT_EQ(after.m_initAutoscale, 0);
    EXPECT_EQ(after.m_initAutoRange, 0);
    EXPECT_EQ(after.m_intensity.low, -5.5);
    EXPECT_EQ(after.m_intensity.high, 1234.0);
    EXPECT_EQ(after.m_horzFont.lfHeight, -17);
    EXPECT_EQ(after.m_horzFont.lfWeight, 700);
    EXPECT_EQ(after.m_horzFont.FaceName(), "Arial Narrow");
    // Written but not read back as such: the in-memory flags.
    EXPECT_EQ(after.m_useRangesOnce, 0);
}

TEST(GrafState, BlobsAreLittleEndianOfTheStoredWidths)
{
    auto profile = MakeProfile();
    {
        CGrafState g(profile.get());
        // Four different bytes make the order visible: 0x01020304 is stored as 4, 3, 2, 1. The -2
        // shows the sign in two's complement, FE FF FF FF.
        g.m_zOffsetX = 0x01020304;
        g.m_zOffsetY = -2;
    }
    std::vector<win32::BYTE> bytes;
    ASSERT_TRUE(profile->GetProfileBinary("Display", "3d Z Axis end", bytes));
    EXPECT_EQ(bytes, (std::vector<win32::BYTE>{4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF}));
    // The sizes follow from the members: two doubles make 16, a rectangle of four 32-bit numbers
    // 16, eight colours of four bytes 32, three cursor indices 12. A changed width would make the
    // load ignore blobs already stored, as it does with other sizes.
    const std::pair<const char*, std::size_t> sizes[] = {
        {"Data Range", 16}, {"PictureWindow", 16}, {"Color Data", 32},        {"Cursor Coords", 12},
        {"Brightness", 8},  {"Contrast", 8},       {"Initial Intensity", 16},
    };
    for (const auto& [key, size] : sizes) {
        ASSERT_TRUE(profile->GetProfileBinary("Display", key, bytes)) << key;
        EXPECT_EQ(bytes.size(), size) << key;
    }
    ASSERT_TRUE(profile->GetProfileBinary("Calibration", "Calibration data", bytes));
    EXPECT_EQ(bytes.size(), 504u);
}

// A data window in memory for the window-state exchange.
class FakeWindow : public IDisplayWindow
{
public:
    CDispInfo info;
    Placement placement{1, DRECT32{50, 60, 250, 260}};
    DRECT32 client{0, 0, 800, 600};
    // The result GetPlacement reports; the placement is copied out whichever value this has.
    bool readable = true;
    // Counts the SetPlacement calls, so a test can tell that no call was made, which an unchanged
    // rectangle alone would not prove.
    int writes = 0;
    CDispInfo& DisplayInfo() override { return info; }
    bool GetPlacement(Placement& p) const override
    {
        p = placement;
        return readable;
    }
    bool SetPlacement(const Placement& p) override
    {
        placement = p;
        ++writes;
        return true;
    }
    bool GetMdiClientRect(DRECT32& r) const override
    {
        r = client;
        return true;
    }
};

TEST(GrafState, ClosingWindowGivesCursorAndRectangleToTheNextOne)
{
    CGrafState g(nullptr);
    g.m_keepCursorPos = 1;
    g.m_saveWindowPos = 1;
    FakeWindow closing;
    // The cursor indices live in the window's display info, and they travel from there into the
    // state and on to the next window.
    closing.info.m_cursor.indexX = 9;
    closing.info.m_cursor.indexZ = 4;
    EXPECT_EQ(g.SaveWindowState(closing), 1);
    EXPECT_EQ(g.m_windowRect, (DRECT32{50, 60, 250, 260}));
    EXPECT_EQ(g.m_cursor.indexX, 9);

    FakeWindow opening;
    // Starts with another rectangle, so the match below can only come from the restore.
    opening.placement.normal = DRECT32{0, 0, 10, 10};
    EXPECT_EQ(g.RestoreWindowState(opening), 1);
    EXPECT_EQ(opening.placement.normal, (DRECT32{50, 60, 250, 260}));
    // The fake began with 1, so the 0 shows that the restore passes a show command of its own.
    EXPECT_EQ(opening.placement.showCmd, 0);
    EXPECT_EQ(opening.info.m_cursor.indexZ, 4);
}

TEST(GrafState, WindowStateRules)
{
    CGrafState g(nullptr);
    // With both options off the save does nothing and returns 0: the cursor index stays at 1 and
    // does not become the window's 9.
    g.m_keepCursorPos = 0;
    g.m_saveWindowPos = 0;
    FakeWindow w;
    w.info.m_cursor.indexX = 9;
    EXPECT_EQ(g.SaveWindowState(w), 0);
    EXPECT_EQ(g.m_cursor.indexX, 1);

    // A maximised window leaves the stored rectangle empty.
    g.m_saveWindowPos = 1;
    // Filled first, so the empty rectangle below proves that the save clears an old one and does
    // not merely skip it.
    g.m_windowRect = DRECT32{1, 1, 5, 5};
    w.placement.showCmd = 3;
    EXPECT_EQ(g.SaveWindowState(w), 1);
    EXPECT_TRUE(g.m_windowRect.IsEmpty());

    // A rectangle wholly outside the MDI client is not applied.
    g.m_windowRect = DRECT32{900, 700, 1000, 800};
    FakeWindow outside;
    EXPECT_EQ(g.RestoreWindowState(outside), 1);
    EXPECT_EQ(outside.writes, 0);
    EXPECT_EQ(outside.placement.normal, (DRECT32{50, 60, 250, 260}));
}

} // namespace

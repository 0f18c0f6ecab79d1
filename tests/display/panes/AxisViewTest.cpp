// Axis panes and tick strips on real native documents: nice steps, which labels a
// paint places, titles, the waterfall's cursor curve, and the strips' limit texts.
#include "tests/display/panes/PaneTestSupport.h"

#include "display/3DView.h"
#include "display/AxisView.h"
#include "display/TickView.h"
#include "documents/CalibUnits.h"

#include <QFontInfo>
#include <cmath>
#include <limits>

namespace {

// Opens a ramp document and puts one pane on it. The tests then set the display settings, send the
// initial update and grab the pane. The grab makes it paint, and the labels and texts the pane
// reports are those of its latest paint.
class AxisViewTest : public PaneFixture
{
protected:
    // A pane of class T with that id on a one-frame ramp, in a window of that picture type.
    template <class T> T* OpenPane(uint16_t x, uint16_t y, QSize client, int paneId, int pictureType = PELLAM_IMAGE)
    {
        CKxdDoc* d = OpenRamp(x, y, 1);
        // A function that returns a value cannot use ASSERT, so a failure is noted here and null
        // is returned; the callers assert on the pane.
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        auto* pane = MakePane<T>(d, client);
        pane->SetPaneId(paneId);
        CDispInfo* info = pane->GetDispInfo();
        info->m_pictureType = pictureType;
        // The image flag is kept in step with the picture type, so the settings do not contradict
        // each other.
        info->m_imageFlag = pictureType == PELLAM_IMAGE ? 1 : 0;
        return pane;
    }
};

std::vector<double> Values(const CAxisView* axis)
{
    std::vector<double> v;
    for (const auto& label : axis->DrawnLabels()) v.push_back(label.value);
    return v;
}

// An image window whose x axis runs over the pixels 1 .. width, uncalibrated.
void PixelAxis(CDispInfo* info, int width)
{
    // Without calibration the axis counts pixels, so the visible range and the axis range are
    // given the same ends.
    info->m_calib.usage = CALIB_OFF;
    info->m_visibleLow.x = 1.0;
    info->m_visibleHigh.x = width;
    info->m_xAxisLow = 1.0;
    info->m_xAxisHigh = width;
}

} // namespace

TEST(NiceSteps, StepsFirstLastAndCountForARange)
{
    struct Case
    {
        double lo, hi;
        int n;
        double first, step, minor, last;
        int count;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // n is a wish and not a limit: 1000 / 7 is about 143 and gives steps of 200 with 6 labels,
    // while 0 to 30 with n 1 gives 3 labels. The minor step is a fifth of the step. A reversed
    // range keeps positive steps and swaps first and last. Near 1e20 neighbouring doubles are
    // 16384 apart, so the last range has no value between its ends.
    const Case cases[] = {
        {0, 1000, 7, 0, 200, 40, 1000, 6},
        {1000, 0, 7, 1000, 200, 40, 0, 6},
        {1, 512, 7, 100, 100, 20, 500, 5},
        {0, 30, 1, 0, 15, 3, 30, 3},
        {0.25, 0.75, 5, 0.3, 0.1, 0.02, 0.7, 5},
        // Nothing to label, and ranges the doubles cannot step through.
        {5, 5, 7, 0, 0, 0, 0, 0},
        {0, nan, 7, 0, 0, 0, 0, 0},
        {0, inf, 7, 0, 0, 0, 0, 0},
        {1e20, 1e20 + 16384, 7, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const NiceSteps s = ComputeNiceSteps(c.lo, c.hi, c.n);
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi << " n " << c.n);
        EXPECT_EQ(s.count, c.count);
        // With a count of 0 the other fields are not checked, and callers should not rely on them.
        if (c.count == 0) continue;
        EXPECT_NEAR(s.first, c.first, 1e-9);
        EXPECT_NEAR(s.step, c.step, 1e-9);
        EXPECT_NEAR(s.minor, c.minor, 1e-9);
        EXPECT_NEAR(s.last, c.last, 1e-9);
    }
    // A range far too fine for its steps gives no labels instead of millions.
    EXPECT_EQ(ComputeNiceSteps(0, 1e9, 100000000).count, 0);
    EXPECT_EQ(AxisLabelText(1000.0), QStringLiteral("1000"));
    EXPECT_EQ(AxisLabelText(0.02), QStringLiteral("0.02"));
}

// On a pixel axis the first pixel gets a label of its own next to the multiples of 100. The title
// is the X label, unless the label is switched off or the picture type has no axis title.
TEST_F(AxisViewTest, APixelAxisLabelsOneBesidesTheNiceValuesAndTitlesItsLabel)
{
    auto* axis = OpenPane<CHAxisView>(512, 64, QSize(512, 40), PANE_HAXIS);
    ASSERT_NE(axis, nullptr);
    CDispInfo* info = axis->GetDispInfo();
    PixelAxis(info, 512);
    info->m_labelX = "Pixel";
    axis->SendMessage(fw::WM_INITIALUPDATE);
    Grab(axis);
    EXPECT_EQ(Values(axis), (std::vector<double>{1, 100, 200, 300, 400, 500}));
    EXPECT_FALSE(axis->DrewEndLabelsOnly());
    // Minor ticks come every 20 pixels: 20 to 80 below the first nice label, then four after each
    // of 100, 200, 300 and 400. After 500 the next would be 520, beyond 512.
    EXPECT_EQ(axis->MinorTicksDrawn(), 20) << "four below the first label, four after each but the last";
    // Ticks sit on pixel centres: pixel 100 of a one-to-one picture is device 99.5.
    EXPECT_EQ(axis->DrawnLabels()[1].position, 100);
    EXPECT_EQ(axis->TitleText(), QStringLiteral("Pixel"));

    info->m_xAxisLabelOn = 0;
    // No paint comes between the change and this check, so the title is worked out from the
    // settings at the time of the call.
    EXPECT_EQ(axis->TitleText(), QString());
    info->m_xAxisLabelOn = 1;
    info->m_pictureType = 2; // no axis title for this picture type
    EXPECT_EQ(axis->TitleText(), QString());
}

// The calibration is linear in wavelength but shown in wavenumbers. Labels must be round numbers
// in the shown unit and then be placed by converting each back, which makes their spacing uneven.
TEST_F(AxisViewTest, AWavenumberAxisPutsItsTicksOnWholeMultiplesWhereverThosePixelsFall)
{
    auto* axis = OpenPane<CHAxisView>(512, 1, QSize(600, 40), PANE_HAXIS, PELLAM_GRAPH);
    ASSERT_NE(axis, nullptr);
    CDispInfo* info = axis->GetDispInfo();
    // 400 + x nm over the pixels, shown in wavenumbers.
    CalibRecord& calib = info->m_calib;
    calib = CalibRecord::MakeFresh();
    calib.inputUnit = calib.polynomUnit = calib.displayUnit = XW_WAVELENGTH;
    calib.usage = CALIB_MANUAL;
    calib.order = 1;
    calib.pairCount = 2;
    calib.pixelPos[0] = 100;
    calib.pixelVal[0] = 500.0;
    calib.pixelPos[1] = 200;
    calib.pixelVal[1] = 600.0;
    // The polynomial is fitted before the display unit is changed, as the pairs are given in
    // wavelengths; the unit's label is set last, for the unit then in force.
    ASSERT_TRUE(calib.Calibrate(false));
    ASSERT_EQ(calib.SetDisplayUnit(XW_ABSWAVENUM), 1);
    calib.SetUnitLabel();
    info->m_visibleLow.x = 1.0;
    info->m_visibleHigh.x = 512.0;
    // Called once the calibration and the visible pixels are both set, since the axis limits
    // follow from the two together.
    info->UpdateCalibratedRange();
    axis->SendMessage(fw::WM_INITIALUPDATE);
    Grab(axis);
    const auto& labels = axis->DrawnLabels();
    // Four labels are needed for the first and the last gap below to be made of different labels.
    ASSERT_GE(labels.size(), 4u);
    for (const auto& label : labels) {
        EXPECT_EQ(std::fmod(label.value, 1000.0), 0.0) << label.value;
        // 1e7 divided by a wavenumber is the wavelength in nm: a label of 20000 stands for 500 nm,
        // which is pixel 100.
        EXPECT_EQ(label.position, axis->DataToDevice(1e7 / label.value, 0.0).x()) << label.value;
    }
    const int firstGap = std::abs(labels[1].position - labels[0].position);
    const int lastGap = std::abs(labels[labels.size() - 1].position - labels[labels.size() - 2].position);
    EXPECT_GT(std::abs(firstGap - lastGap), 5) << "wavenumbers are not linear in pixels";
    EXPECT_FALSE(axis->TitleText().isEmpty()) << "the unit's label titles a calibrated axis";
}

TEST_F(AxisViewTest, AVeryShortAxisDrawsOnlyTheTwoEndLabels)
{
    auto* axis = OpenPane<CHAxisView>(512, 64, QSize(60, 40), PANE_HAXIS);
    ASSERT_NE(axis, nullptr);
    CDispInfo* info = axis->GetDispInfo();
    PixelAxis(info, 512);
    // 512 pixels are squeezed into the pane's 60, which leaves no room for a full row of labels.
    info->m_zoomX = 60.0 / 512.0;
    axis->SendMessage(fw::WM_INITIALUPDATE);
    Grab(axis);
    EXPECT_TRUE(axis->DrewEndLabelsOnly());
    // The two labels are the outermost multiples of 10 inside 1 to 512, not the limits themselves.
    EXPECT_EQ(Values(axis), (std::vector<double>{10, 510}));
}

TEST_F(AxisViewTest, AnIntensityAxisLabelsAscendingValuesFromTheBottomAndNothingForAnEmptyRange)
{
    auto* axis = OpenPane<CVAxisView>(256, 1, QSize(60, 300), PANE_VAXIS, PELLAM_GRAPH);
    ASSERT_NE(axis, nullptr);
    CDispInfo* info = axis->GetDispInfo();
    info->m_intensity = DRange{0.0, 1000.0};
    axis->SendMessage(fw::WM_INITIALUPDATE);
    Grab(axis);
    const auto& labels = axis->DrawnLabels();
    ASSERT_GE(labels.size(), 3u);
    for (std::size_t i = 1; i < labels.size(); ++i) {
        EXPECT_GT(labels[i].value, labels[i - 1].value);
        // Device y grows downwards, so a larger value must have a smaller position.
        EXPECT_LT(labels[i].position, labels[i - 1].position) << "larger values higher up";
    }
    EXPECT_EQ(labels.front().value, 0.0);
    EXPECT_EQ(labels.back().value, 1000.0);

    // Equal limits and a limit that is not a number both leave nothing to label. The pane has
    // painted labels before, so the empty lists also show that each paint starts afresh.
    for (double high : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        info->m_intensity = DRange{0.0, high};
        Grab(axis);
        EXPECT_TRUE(axis->DrawnLabels().empty());
        EXPECT_EQ(axis->MinorTicksDrawn(), 0);
    }
}

// Each curve of a waterfall is shifted against the one before, so both axes must take the
// rectangle of the curve under the cursor. Three cursor positions cover the first, a middle and
// the last of the ten curves.
TEST_F(AxisViewTest, InAWaterfallBothAxesFollowTheCursorCurve)
{
    const QSize client(60, 300);
    auto* axis = OpenPane<CVAxisView>(128, 10, client, PANE_VAXIS, PELLAM_3D);
    ASSERT_NE(axis, nullptr);
    CDispInfo* info = axis->GetDispInfo();
    info->m_visibleLow.y = 1.0;
    info->m_visibleHigh.y = 10.0;
    info->m_dataStep.y = 1.0;
    info->m_zOffsetX = 20;
    info->m_zOffsetY = 40;
    info->m_intensity = DRange{0.0, 300.0};
    info->m_xAxisLow = 1.0;
    info->m_xAxisHigh = 128.0;
    axis->SendMessage(fw::WM_INITIALUPDATE);
    // The horizontal axis under the same data pane width.
    const QSize across(400, 40);
    // Made by hand in the same window and on the same document, so that one change of the cursor
    // in the shared settings moves both axes.
    auto* horizontal = new CHAxisView;
    fw::CCreateContext context;
    context.m_pCurrentDoc = doc;
    ASSERT_TRUE(horizontal->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(QPoint(0, 310), across), window,
                                   108, &context));
    horizontal->SetPaneId(PANE_HAXIS);
    horizontal->SendMessage(fw::WM_INITIALUPDATE);
    for (int cursor : {1, 4, 10}) {
        info->m_cursor.indexY = cursor;
        Grab(axis);
        Grab(horizontal);
        // The cursor index counts from 1 and the curves from 0, hence cursor - 1. The curve's
        // bottom and right edges lie one past its last pixel, so the axis ends are compared with
        // the edge less one.
        const DRECT32 curve = CurveRectOf(*info, client, cursor - 1);
        EXPECT_EQ(axis->GetDeviceRect().top, curve.top) << "cursor on curve " << cursor;
        EXPECT_EQ(axis->GetDeviceRect().bottom, curve.bottom - 1);
        // Worked out for the horizontal pane's own size, as the two panes differ in both
        // directions.
        const DRECT32 wide = CurveRectOf(*info, horizontal->GetClientRect().size(), cursor - 1);
        EXPECT_EQ(horizontal->GetDeviceRect().left, wide.left) << "cursor on curve " << cursor;
        EXPECT_EQ(horizontal->GetDeviceRect().right, wide.right - 1);
    }
}

// Whole values show no decimals either way, others get two. Shortening cuts and does not round, so
// 1234.5 gives 1234, and -0.25 keeps its sign as -0.
TEST(TickStripTexts, LimitsLoseTheirDecimalsOnlyWhenTheyHaveThem)
{
    struct Case
    {
        double value;
        bool shorten;
        const char* text;
    };
    const Case cases[] = {{5, true, "5"},           {5, false, "5"},       {1234.5, false, "1234.50"},
                          {1234.5, true, "1234"},   {-0.25, true, "-0"},   {100, true, "100"},
                          {0.5, false, "0.50"}};
    for (const Case& c : cases)
        EXPECT_EQ(CTickView::LimitText(c.value, c.shorten), QString::fromLatin1(c.text)) << c.value;
}

// The text is shortened in stages: first the decimals go, then an exponent form with fewer and
// fewer digits is tried. 98765432 in 7 characters becomes 9.877e7 and in 5 becomes 9.9e7. The
// negative value would need 6 characters for -9.9e7, so 5 leave -1e8.
TEST(TickStripTexts, ALimitTooLongForItsRoomLosesDecimalsThenDigitsButNeverItsSignOrMagnitude)
{
    struct Case
    {
        double value;
        int room; // characters
        const char* text;
    };
    // In the last row even 1e3 is longer than the 2 characters of room, and the whole number 1234
    // is kept although it does not fit.
    const Case cases[] = {{-1234567.875, 11, "-1234567.88"},
                          {-1234567.875, 10, "-1234567"},
                          {98765432, 8, "98765432"},
                          {98765432, 7, "9.877e7"},
                          {98765432, 5, "9.9e7"},
                          {-98765432, 5, "-1e8"},
                          {1234.5, 2, "1234"}};
    // The width is measured by a function the caller passes in; counting characters here keeps the
    // results independent of fonts.
    for (const Case& c : cases)
        EXPECT_EQ(CTickView::FitLimitText(c.value, c.room, [](const QString& t) { return int(t.size()); }),
                  QString::fromLatin1(c.text))
            << c.value << " in " << c.room;
}

TEST_F(AxisViewTest, TickStripsDrawTheLimitsOnlyWithBothAxesAndBothSectionsAndFitNarrowStrips)
{
    auto* strip = OpenPane<CTickView>(64, 32, QSize(4, 45), 10);
    ASSERT_NE(strip, nullptr);
    strip->SetStripKind(CPaneView::KIND_HORIZONTAL);
    CDispInfo* info = strip->GetDispInfo();
    info->m_intensity = DRange{5.0, 5.0};
    info->m_xAxisOn = info->m_yAxisOn = 1;
    info->m_hCrossSectionOn = 1;
    info->m_vCrossSectionOn = 0;
    Grab(strip);
    // Both axes are on but one cross section is off, so the strip stays without texts; switching
    // the second section on below brings them.
    EXPECT_TRUE(strip->DrawnTexts().isEmpty());
    info->m_vCrossSectionOn = 1;
    Grab(strip);
    // Equal limits are still two limits, so the 5 is drawn twice.
    EXPECT_EQ(strip->DrawnTexts(), (QStringList{QStringLiteral("5"), QStringLiteral("5")}));
    info->m_intensity = DRange{0.25, 1234.5};
    Grab(strip);
    // The upper limit comes first. The strip is too narrow for decimals, so 1234.5 and 0.25 lose
    // theirs.
    EXPECT_EQ(strip->DrawnTexts(), (QStringList{QStringLiteral("1234"), QStringLiteral("0")}));
    strip->SetStripKind(CPaneView::KIND_VERTICAL);
    // The same strip turned on its side, 45 by 4 instead of 4 by 45, has to give the same texts.
    strip->GetSafeHwnd()->resize(45, 4);
    Grab(strip);
    EXPECT_EQ(strip->DrawnTexts(), (QStringList{QStringLiteral("1234"), QStringLiteral("0")}));
}

TEST(AxisFonts, TheAxisAndStripFacesResolveToTheirPinnedFamilies)
{
    // QFontInfo names the family really used and not the one asked for, so the check fails on a
    // machine where the substitutes are not set up. Text widths, and with them label positions,
    // depend on these families.
    for (auto [face, family] : {std::pair{"Arial", "Liberation Sans"}, std::pair{"Arial Narrow", "Liberation Sans Narrow"}}) {
        gdi::LOGFONT font;
        font.lfHeight = -12;
        font.SetFaceName(QString::fromLatin1(face));
        EXPECT_EQ(QFontInfo(gdi::FontFromLogFont(font)).family(), QString::fromLatin1(family)) << face;
    }
}

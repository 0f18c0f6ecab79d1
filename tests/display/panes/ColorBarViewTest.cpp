// The colour bar pane on a real native document: limit texts, the dragged span as new
// limits, when the ramp is rebuilt, and the bar's colours following the palette.
#include "tests/display/panes/PaneTestSupport.h"

#include "display/ColorBarView.h"
#include "display/DisplayDib.h"
#include "display/SelectionTracker.h"

#include <QFontInfo>

namespace {

using ColorBarViewTest = PaneFixture;

// Packs a point as a mouse message carries it, x in the low word and y in the high word. The casts
// keep the low 16 bits.
auto At(int x, int y) { return fw::MAKELPARAM(static_cast<fw::WORD>(x), static_cast<fw::WORD>(y)); }

} // namespace

TEST(ColorBarTexts, LimitsReadWithoutAFinalPointZeroZeroAndTheUpperTextEndsInASpace)
{
    struct Case
    {
        double low, high;
        const char* lower;
        const char* upper;
    };
    // Two decimals are kept unless both are zero after rounding: 0.5 becomes 0.50, 99.25 stays,
    // and 1000.004 rounds to 1000.00 and so reads 1000.
    const Case cases[] = {{0, 100, "0", "100 "}, {0.5, 99.25, "0.50", "99.25 "}, {-3, 1000.004, "-3", "1000 "}};
    for (const Case& c : cases) {
        EXPECT_EQ(CCBarView::LowerText(c.low), QString::fromLatin1(c.lower));
        EXPECT_EQ(CCBarView::UpperText(c.high), QString::fromLatin1(c.upper));
    }
}

TEST_F(ColorBarViewTest, ADraggedSpanBecomesTheLimitsAndAZeroWidthDragChangesNothing)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* bar = MakePane<CCBarView>(d, QSize(236, 45));
    bar->SetPaneId(PANE_COLORBAR);
    bar->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = bar->GetDispInfo();
    info->m_intensity = DRange{0.0, 1000.0};
    Grab(bar);

    // A zero-width span: nothing moves.
    bar->SetTrackerOn(1);
    bar->GetTracker()->m_rect = DRECT32{80, 2, 80, 30};
    EXPECT_EQ(bar->ZoomIn(), 0);
    EXPECT_EQ(info->m_intensity.low, 0.0);
    EXPECT_EQ(info->m_intensity.high, 1000.0);
    EXPECT_EQ(bar->IsTrackerOn(), 1);

    // Drawn with the mouse from right to left, 118 down to 59.
    bar->SetTrackerOn(0);
    // The drag runs leftwards, so the end point has the smaller x, and the span has to be put in
    // order before it becomes limits; otherwise low would end up above high.
    bar->SendMessage(fw::WM_LBUTTONDOWN, 1, At(118, 5));
    bar->SendMessage(fw::WM_MOUSEMOVE, 1, At(80, 20));
    bar->SendMessage(fw::WM_MOUSEMOVE, 1, At(59, 30));
    bar->SendMessage(fw::WM_LBUTTONUP, 0, At(59, 30));
    ASSERT_EQ(bar->IsTrackerOn(), 1);
    // Both flags are given the opposite of the value expected below, so ZoomIn itself has to
    // switch the box off and mark the bitmap stale.
    info->SetROIBoxOn(1);
    info->SetBitmapStale(0);
    bar->ZoomIn();
    // The client is 236 wide and the limits were 0 to 1000: 59 / 236 is a quarter, giving 250, and
    // 118 / 236 is a half, giving 500.
    EXPECT_DOUBLE_EQ(info->m_intensity.low, 250.0);
    EXPECT_DOUBLE_EQ(info->m_intensity.high, 500.0);
    EXPECT_EQ(bar->IsTrackerOn(), 0);
    EXPECT_EQ(info->m_roiBoxOn, 0);
    EXPECT_EQ(info->IsBitmapStale(), 1);
}

TEST_F(ColorBarViewTest, TheRampIsRebuiltOnlyForNewLimitsOrARefreshHint)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* bar = MakePane<CCBarView>(d, QSize(236, 45));
    bar->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = bar->GetDispInfo();
    info->m_intensity = DRange{0.0, 100.0};
    bar->OnUpdate(nullptr, HINT_DATA_CHANGED, nullptr);
    ASSERT_NE(bar->GetBarDib(), nullptr);
    // The pointer is read again after each rebuild, so the test relies on the ramp being rewritten
    // in the same table and not in a new one.
    uint8_t* lut = bar->GetBarDib()->GetLut();
    const std::vector<uint8_t> built(lut, lut + CDisplayDib::kLevels);

    // Scribbled over: only a rebuild puts the table back.
    std::fill(lut, lut + CDisplayDib::kLevels, uint8_t{7});
    bar->OnUpdate(nullptr, HINT_DATA_CHANGED, nullptr);
    EXPECT_EQ(lut[0], 7) << "unchanged limits and hint -1 leave the ramp alone";
    bar->OnUpdate(nullptr, HINT_REFRESH_PICTURE, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(lut, lut + CDisplayDib::kLevels), built) << "hint -2 rebuilds";

    std::fill(lut, lut + CDisplayDib::kLevels, uint8_t{7});
    info->m_intensity = DRange{0.0, 200.0};
    bar->OnUpdate(nullptr, HINT_DATA_CHANGED, nullptr);
    EXPECT_NE(lut[100], 7) << "new limits rebuild";
}

TEST_F(ColorBarViewTest, APaletteTypeChangeTurnsTheBarFromGreyToFalseColour)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* bar = MakePane<CCBarView>(d, QSize(236, 60));
    bar->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = bar->GetDispInfo();
    info->m_intensity = DRange{0.0, 100.0};
    info->m_paletteShape = SHAPE_LINEAR;
    bar->OnUpdate(nullptr, HINT_REFRESH_PICTURE, nullptr);
    info->SetBitmapStale(1);

    // Samples row 5 at each fourth column and counts the pixels whose red, green and blue differ.
    // A shot 236 pixels wide gives 59 samples, so a count above 20 means more than a third are
    // coloured.
    auto colourful = [](const QImage& shot) {
        int coloured = 0;
        for (int x = 0; x < shot.width(); x += 4) {
            const QRgb p = shot.pixel(x, 5);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) ++coloured;
        }
        return coloured;
    };
    info->m_paletteType = 0;
    bar->OnPaletteChanged();
    EXPECT_EQ(colourful(Grab(bar)), 0);
    info->m_paletteType = 1;
    bar->OnPaletteChanged();
    info->SetBitmapStale(1);
    EXPECT_GT(colourful(Grab(bar)), 20);
}

TEST(ColorBarFont, TheLimitFontResolvesToItsPinnedFamily)
{
    gdi::LOGFONT font;
    font.lfHeight = -12;
    font.SetFaceName(QStringLiteral("MS Sans Serif"));
    // QFontInfo reports the font really used, not the one asked for, so this also fails where the
    // substitute family is not installed.
    EXPECT_EQ(QFontInfo(gdi::FontFromLogFont(font)).family(), QStringLiteral("DejaVu Sans"));
}

TEST_F(ColorBarViewTest, ANewTableRefillsTheBarEvenWhenThePictureClearedTheStaleFlagFirst)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* bar = MakePane<CCBarView>(d, QSize(236, 60));
    bar->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = bar->GetDispInfo();
    info->m_intensity = DRange{0.0, 1000.0};
    info->m_paletteShape = SHAPE_LINEAR;
    bar->OnUpdate(nullptr, HINT_REFRESH_PICTURE, nullptr);
    // Column 30 lies well away from the middle of the bar, where a linear ramp and its inverse
    // have nearly the same level and could not be told apart.
    const QRgb before = Grab(bar).pixel(30, 5);

    info->m_paletteInvert = 1;
    // The stale flag is cleared right after this, so the bar has to learn of the new table from
    // the rebuild and not from a flag it shares with the picture.
    bar->RebuildLut();
    info->SetBitmapStale(0); // the picture painted first
    EXPECT_NE(Grab(bar).pixel(30, 5), before);
}

// The text progress control's label, its repaint rule and its painting, and the off-screen
// device context it paints through.
#include "app/mainframe/MemDC.h"
#include "app/mainframe/TextProgressCtrl.h"

#include "platform/gdi/DC.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

constexpr gdi::COLORREF kBar = 0xFF0000;  // blue
constexpr gdi::COLORREF kBack = 0x00FF00; // green
// Magenta matches neither the bar nor the background, so a pixel that was never painted can be
// told apart.
const QColor kUntouched(255, 0, 255);

struct ProgressWindow
{
    // The default width of 100 gives one pixel per position in a range of 0 to 100. The creation
    // check is an EXPECT because ASSERT returns from the function, which a constructor does not
    // allow.
    ProgressWindow(int width = 100)
    {
        EXPECT_TRUE(ctrl.Create(fw::WS_CHILD | fw::WS_VISIBLE, QRect(0, 0, width, 12), nullptr, 1));
        ctrl.SetBarColor(kBar);
        ctrl.SetBackColor(kBack);
    }
    CTextProgressCtrl ctrl;
};

QImage PaintInto(CTextProgressCtrl& ctrl, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kUntouched);
    {
        // The inner scope ends the device context before the image is returned and read.
        gdi::CDC dc(&image);
        ctrl.Paint(dc, QRect(QPoint(0, 0), size));
    }
    return image;
}

} // namespace

TEST(TextProgressCtrl, SetPosWithoutAWindowKeepsThePosition)
{
    CTextProgressCtrl ctrl;
    EXPECT_EQ(ctrl.SetPos(40), -1);
    EXPECT_EQ(ctrl.GetPos(), 0);
    EXPECT_EQ(ctrl.StepIt(), -1);
    EXPECT_EQ(ctrl.GetPos(), 0);
}

TEST(TextProgressCtrl, LabelAtPositions)
{
    ProgressWindow w;
    // The percentage is the position's distance from the lower limit over the range: 15 in 10..20
    // is 50%. It is cut to whole numbers and not capped, so 150 reads 150%. An empty or reversed
    // range gives no label.
    const struct
    {
        int lower, upper, position;
        const char* label;
    } cases[] = {
        {0, 100, 0, "0%"}, {0, 100, 37, "37%"},   {0, 100, 100, "100%"}, {10, 20, 15, "50%"},
        {0, 3, 1, "33%"},  {0, 100, 150, "150%"}, {5, 5, 5, ""},         {20, 10, 15, ""},
    };
    for (const auto& c : cases) {
        w.ctrl.SetRange(c.lower, c.upper);
        w.ctrl.SetPos(c.position);
        EXPECT_EQ(w.ctrl.LabelText(), QString::fromLatin1(c.label))
            << c.lower << ".." << c.upper << " at " << c.position;
    }
    w.ctrl.SetRange(0, 100);
    w.ctrl.SetWindowText(QStringLiteral("Exporting"));
    EXPECT_EQ(w.ctrl.LabelText(), QStringLiteral("Exporting"));
    EXPECT_EQ(w.ctrl.GetWindowText(), QStringLiteral("Exporting"));
    // Hiding the label wins over a text that was set explicitly.
    w.ctrl.SetShowLabel(FALSE);
    EXPECT_TRUE(w.ctrl.LabelText().isEmpty());
}

TEST(TextProgressCtrl, RepaintsOnlyWhenTheBarWidthChanges)
{
    // Position 10 fills 5 pixels and 11 still fills 5, so nothing is repainted; 12 fills 6 and is.
    // SetPos and OffsetPos both return the position before the change.
    ProgressWindow w(50); // two positions per pixel
    w.ctrl.SetPos(10);
    const int after10 = w.ctrl.RepaintCount();
    EXPECT_EQ(w.ctrl.SetPos(11), 10);
    EXPECT_EQ(w.ctrl.RepaintCount(), after10);
    w.ctrl.SetPos(12);
    EXPECT_EQ(w.ctrl.RepaintCount(), after10 + 1);
    EXPECT_EQ(w.ctrl.OffsetPos(2), 12);
    EXPECT_EQ(w.ctrl.GetPos(), 14);
}

TEST(TextProgressCtrl, PaintsTheFilledAndTheEmptyPart)
{
    ProgressWindow w;
    w.ctrl.SetShowLabel(FALSE);
    w.ctrl.SetPos(37);
    // The image is twice as wide as the control, so the fill is measured on the rectangle passed
    // to Paint.
    const QImage image = PaintInto(w.ctrl, QSize(200, 12));
    EXPECT_EQ(image.pixelColor(0, 5), gdi::ToQColor(kBar));
    EXPECT_EQ(image.pixelColor(73, 5), gdi::ToQColor(kBar)); // 37 % of 200 is 74 pixels
    EXPECT_EQ(image.pixelColor(74, 5), gdi::ToQColor(kBack));
    EXPECT_EQ(image.pixelColor(199, 5), gdi::ToQColor(kBack));
}

TEST(TextProgressCtrl, LabelIsDrawnInTheOppositeColourOnEachPart)
{
    ProgressWindow w;
    w.ctrl.SetLabelOnBarColor(0x0000FF);  // red over the bar
    w.ctrl.SetLabelOnBackColor(0xFFFFFF); // white over the rest
    // Bar and background are both black, so any colour found in the image comes from the label. At
    // position 50 the parts meet at x = 60 of 120.
    w.ctrl.SetBarColor(0);
    w.ctrl.SetBackColor(0);
    w.ctrl.SetPos(50);
    const QImage image = PaintInto(w.ctrl, QSize(120, 30));
    bool red = false, white = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The thresholds leave room for glyph edges blended with the black behind them.
            const bool reddish = c.red() > 100 && c.green() < 40 && c.blue() < 40;
            red |= x < 60 && reddish;
            white |= x >= 60 && c.red() > 100 && c.green() > 100 && c.blue() > 100;
            EXPECT_FALSE(x >= 60 && reddish) << "red on the empty part at " << x << "," << y;
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(white);
}

TEST(TextProgressCtrl, AnEmptyRangePaintsNothing)
{
    ProgressWindow w;
    w.ctrl.SetRange(30, 30);
    w.ctrl.SetPos(30);
    const QImage image = PaintInto(w.ctrl, QSize(60, 10));
    for (int x = 0; x < 60; x += 7)
        EXPECT_EQ(image.pixelColor(x, 4), kUntouched);
}

TEST(MemDC, DrawsOffscreenInTheTargetsCoordinates)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        gdi::CDC target(&image);
        CMemDC mem(target, QRect(10, 10, 20, 20));
        EXPECT_TRUE(mem.IsOffscreen());
        mem->FillSolidRect(QRect(10, 10, 5, 5), 0x0000FF);
        EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::white)); // nothing on the target yet
    }
    EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::white)); // the bitmap's white came along
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

TEST(MemDC, APrintingTargetIsDrawnDirectly)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    gdi::CDC target(&image);
    target.SetPrinting(true);
    CMemDC mem(target, QRect(0, 0, 20, 20));
    EXPECT_FALSE(mem.IsOffscreen());
    // With no bitmap in between, mem hands out the target itself, so drawing goes straight to the
    // printer context.
    EXPECT_EQ(&mem.DC(), &target);
}

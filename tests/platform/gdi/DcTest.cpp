// Device contexts: XOR drawing, mapping, rotated text, memory DCs, fonts, metrics, printing.
#include "platform/gdi/DC.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/PrintJob.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/common/TestEnv.h"

#include <QFile>
#include <QFontInfo>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

using namespace gdi;

namespace {

// Draws through CDC onto small white images and reads single pixels back, then checks fonts,
// screen metrics and print jobs by the values and files they give. Most device contexts live in an
// inner block, so that they are closed and their drawing is finished before the image is read.
// InkBox and PdfPageCount turn a picture or a PDF into numbers that can be compared. Screen
// metrics are global state, so the test that replaces them has to put them back.
QImage White(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Bounding box of the pixels that are not white.
QRect InkBox(const QImage& image)
{
    // Starts as a null rectangle, which united with a pixel gives that pixel. An image with no ink
    // returns it unchanged, and isValid() is then false.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

int PdfPageCount(const QString& path)
{
    QFile file(path);
    // -1 keeps a file that cannot be opened apart from one with no pages.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(file.readAll());
    // The [^s] skips the /Pages tree node, which would otherwise count as a page.
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

TEST(DC, XorPenInvertsAndASecondPassRestores)
{
    QImage image = White(20, 20);
    // One pixel differs from the white ground, to show that the line inverts what lies under it
    // and does not just paint black.
    image.setPixel(5, 10, qRgb(10, 20, 30));
    {
        CDC dc(&image);
        dc.SelectPen({PS_SOLID, 1, RGB(255, 255, 255)});
        dc.SetROP2(R2_XORPEN);
        dc.MoveTo(0, 10);
        dc.LineTo(19, 10);
    }
    // White XOR white is 0. For the odd pixel, 255 - 10, 255 - 20 and 255 - 30 give 245, 235 and
    // 225.
    EXPECT_EQ(image.pixel(3, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 10), qRgb(245, 235, 225));
    EXPECT_EQ(image.pixel(3, 9), qRgb(255, 255, 255));
    {
        CDC dc(&image);
        dc.SelectPen({PS_SOLID, 1, RGB(255, 255, 255)});
        dc.SetROP2(R2_XORPEN);
        dc.MoveTo(0, 10);
        dc.LineTo(19, 10);
    }
    // The same line drawn again cancels itself, since x ^ 255 ^ 255 is x; a rubber-band line can
    // be removed this way.
    EXPECT_EQ(image.pixel(3, 10), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(5, 10), qRgb(10, 20, 30));
}

TEST(DC, CopyPenDrawsThePenColourAndRectangleLeavesRightAndBottomEdgesOut)
{
    QImage image = White(20, 20);
    {
        CDC dc(&image);
        dc.SelectPen({PS_SOLID, 1, RGB(255, 0, 0)});
        dc.SelectBrush({true, 0});
        // The right and bottom coordinates are exclusive: the frame covers columns 2 to 9, so 10
        // stays white.
        dc.Rectangle(2, 2, 10, 10);
    }
    EXPECT_EQ(image.pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(9, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(10, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255)); // hollow brush
}

TEST(DC, AnisotropicMappingScalesLogicalUnits)
{
    QImage image = White(200, 100);
    CDC dc(&image);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportOrg(10, 20);
    dc.SetViewportExt(200, 100);
    // Across, 10 + 500 * 200 / 1000 = 110; down, 20 + 500 * 100 / 1000 = 70.
    EXPECT_EQ(dc.LPtoDP(QPoint(500, 500)), QPoint(110, 70));
    EXPECT_EQ(dc.DPtoLP(QPoint(110, 70)), QPoint(500, 500));
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    // MM_TEXT maps one unit to one pixel, so the extents set above no longer count once the origin
    // is back at zero.
    EXPECT_EQ(dc.LPtoDP(QPoint(7, 8)), QPoint(7, 8));
}

TEST(DC, EscapementOf900RunsTextUpward)
{
    LOGFONT lf;
    // A negative height asks for the character height of 13 without the internal leading; a
    // positive one would mean the whole cell.
    lf.lfHeight = -13;
    lf.SetFaceName(QStringLiteral("Arial"));
    QImage flat = White(200, 200);
    QImage upright = White(200, 200);
    {
        CDC dc(&flat);
        dc.SelectFont(lf);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(20, 100, QStringLiteral("HHHHHHHH"));
    }
    // Escapement is in tenths of a degree, anticlockwise, so 900 is a quarter turn. Nothing else
    // in the font changes between the two pictures.
    lf.lfEscapement = 900;
    {
        CDC dc(&upright);
        dc.SelectFont(lf);
        dc.SetBkMode(TRANSPARENT);
        // The anchor sits near the bottom, at 180, to leave the text room to run up.
        dc.TextOut(100, 180, QStringLiteral("HHHHHHHH"));
    }
    const QRect a = InkBox(flat), b = InkBox(upright);
    ASSERT_TRUE(a.isValid() && b.isValid());
    EXPECT_GT(a.width(), a.height());
    EXPECT_GT(b.height(), b.width());
    EXPECT_LE(b.bottom(), 180); // from the anchor upward
    EXPECT_GE(b.left(), 100);   // top-aligned text lies right of the anchor once turned
}

TEST(DC, TextAlignmentPlacesTheAnchor)
{
    LOGFONT lf;
    lf.lfHeight = -13;
    lf.SetFaceName(QStringLiteral("Arial"));
    QImage image = White(200, 50);
    CDC probe(&image);
    probe.SelectFont(lf);
    // Measured with the font used below, so the expected edges follow whatever width the font
    // really has.
    const int width = probe.GetTextExtent(QStringLiteral("HHH")).width();
    // Keeps the three cases apart: at 11 pixels the left edges would be 100, 95 and 89, further
    // from each other than the tolerance of 3.
    EXPECT_GT(width, 10);

    const struct {
        std::uint32_t align;
        int expectedLeft;
    } cases[] = {{TA_LEFT, 100}, {TA_RIGHT, 100 - width}, {TA_CENTER, 100 - width / 2}};
    for (const auto& c : cases) {
        QImage canvas = White(200, 50);
        {
            CDC dc(&canvas);
            dc.SelectFont(lf);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextAlign(c.align);
            dc.TextOut(100, 10, QStringLiteral("HHH"));
        }
        // The ink may start a little off the anchor because of a glyph's side bearing and
        // smoothing.
        EXPECT_NEAR(InkBox(canvas).left(), c.expectedLeft, 3) << c.align;
    }
}

TEST(DC, MemoryDcDoubleBuffersIntoTheTarget)
{
    auto memory = CDC::CreateMemoryDC(QSize(30, 30));
    memory->FillSolidRect(QRect(0, 0, 30, 30), RGB(0, 0, 255));
    memory->FillSolidRect(QRect(10, 10, 5, 5), RGB(255, 255, 0));
    QImage target = White(40, 40);
    {
        CDC dc(&target);
        EXPECT_TRUE(dc.BitBlt(5, 5, 30, 30, *memory, 0, 0, SRCCOPY));
        QImage other = White(4, 4);
        CDC notMemory(&other);
        // Only a memory DC is accepted as the source; a context on an ordinary image is refused
        // and nothing is copied.
        EXPECT_FALSE(dc.BitBlt(0, 0, 4, 4, notMemory, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(target.pixel(5, 5), qRgb(0, 0, 255));
    // The block lands at (5, 5), so the yellow square from (10, 10) covers 15 to 19, and the copy
    // ends at 34, short of (36, 36).
    EXPECT_EQ(target.pixel(16, 16), qRgb(255, 255, 0));
    EXPECT_EQ(target.pixel(36, 36), qRgb(255, 255, 255));
}

TEST(Font, SubstitutionsGiveThePackagedFamilies)
{
    const struct {
        const char* face;
        const char* family;
    } cases[] = {{"Arial", "Liberation Sans"},
                 {"Arial Narrow", "Liberation Sans Narrow"},
                 {"MS Sans Serif", "DejaVu Sans"},
                 {"arial", "Liberation Sans"},
                 {"Courier", "Courier"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SubstituteFace(QString::fromLatin1(c.face)), QString::fromLatin1(c.family));
        LOGFONT lf;
        lf.lfHeight = -13;
        lf.SetFaceName(QString::fromLatin1(c.face));
        EXPECT_EQ(FontFromLogFont(lf).family(), QString::fromLatin1(c.family));
    }
    LOGFONT arial;
    arial.lfHeight = -13;
    arial.SetFaceName(QStringLiteral("Arial"));
    // QFontInfo names the font really in use, so this also fails where the packaged family is not
    // installed.
    EXPECT_EQ(QFontInfo(FontFromLogFont(arial)).family(), QStringLiteral("Liberation Sans"));
    // The way back gives the name first asked for, not its substitute, so a stored font does not
    // change its face.
    EXPECT_EQ(LogFontFromFont(FontFromLogFont(arial)).FaceName(), QStringLiteral("Arial"));
}

TEST(Font, LogFontStoresSixtyLittleEndianBytes)
{
    LOGFONT lf;
    lf.lfHeight = -13;
    lf.lfEscapement = 900;
    lf.lfWeight = 400;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 34;
    lf.SetFaceName(QStringLiteral("Arial"));
    const QByteArray bytes = lf.ToBytes();
    // Five 4-byte numbers, eight single bytes and 32 bytes of face name: 20 + 8 + 32 = 60.
    ASSERT_EQ(bytes.size(), 60);
    // -13 is 0xFFFFFFF3 and 900 is 0x00000384, both stored lowest byte first; the escapement is
    // the third number and so starts at byte 8.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xF3); // -13
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[3]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[8]), 0x84); // 900
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[9]), 0x03);
    EXPECT_EQ(bytes[24], 3);
    EXPECT_EQ(bytes[27], 34);
    // The length is given so that the closing zero is compared too.
    EXPECT_EQ(bytes.mid(28, 6), QByteArray("Arial\0", 6));
    EXPECT_TRUE(LOGFONT::FromBytes(bytes) == lf);

    QByteArray unterminated = bytes;
    // All 32 bytes are filled, leaving no terminator; reading must stop at 31 characters and not
    // run on past the field.
    unterminated.replace(28, 32, QByteArray(32, 'x'));
    EXPECT_EQ(LOGFONT::FromBytes(unterminated).FaceName().size(), 31);
}

TEST(ScreenMetrics, InjectedValuesReachTheCallersAndTheScreenDc)
{
    ScreenMetrics m;
    m.width = 1280;
    m.height = 1024;
    m.bitsPerPixel = 16;
    m.captionHeight = 25;
    m.captionButtonHeight = 21;
    m.verticalScrollWidth = 17;
    // Replaces the metrics for the whole process until they are reset at the end of this test.
    SetScreenMetrics(m);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 25);
    EXPECT_EQ(GetSystemMetrics(SM_CYSIZE), 21);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    // An index that is not known gives 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    QWidget widget;
    widget.resize(50, 50);
    QPixmap pixmap(10, 10);
    {
        CDC dc(&pixmap);
        EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), 16);
        // The context reports the width of the screen, not the 10 pixels of the pixmap it draws
        // on.
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 1280);
        EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
    }
    // Drops the injected values, or later tests in this process would go on seeing them.
    SetScreenMetrics(std::nullopt);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
}

TEST(PrintJob, TwoPagesToPdfMakeATwoPageFile)
{
    const QString path = QString::fromStdString(lumetra::test::MakeTempDir("pdf")) + QStringLiteral("/two.pdf");
    CPrintInfo info;
    info.SetMaxPage(2);
    std::vector<int> pages;
    // The callback runs once a page, with the page number and drawing area already filled in; the
    // result is the number of pages printed.
    const int printed = PrintJob::PrintToPdf(path, info, [&](CDC& dc, CPrintInfo& i) {
        pages.push_back(i.currentPage);
        EXPECT_TRUE(dc.IsPrinting());
        EXPECT_GT(i.rectDraw.width(), 0);
        dc.TextOut(100, 100, QStringLiteral("Page %1").arg(i.currentPage));
    });
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(PdfPageCount(path), 2);
}

TEST(PrintJob, PageRangeAndEarlyEndLimitThePages)
{
    const QString dir = QString::fromStdString(lumetra::test::MakeTempDir("pdf"));
    CPrintInfo ranged;
    ranged.SetMaxPage(5);
    ranged.fromPage = 2;
    ranged.toPage = 3;
    std::vector<int> pages;
    EXPECT_EQ(PrintJob::PrintToPdf(dir + QStringLiteral("/r.pdf"), ranged,
                                   [&](CDC&, CPrintInfo& i) { pages.push_back(i.currentPage); }),
              2);
    // The page code sees the document's own numbers, 2 and 3, not a count that starts at 1 for the
    // range.
    EXPECT_EQ(pages, (std::vector<int>{2, 3}));
    EXPECT_EQ(PdfPageCount(dir + QStringLiteral("/r.pdf")), 2);

    // Unknown length: the page code ends the job when it runs out.
    CPrintInfo open;
    // Runs ahead of each page: 1 to 3 go on, and at 4 it clears continuePrinting, so that page is
    // never made.
    auto prepare = [](CDC&, CPrintInfo& i) { i.continuePrinting = i.currentPage <= 3; };
    EXPECT_EQ(PrintJob::PrintToPdf(dir + QStringLiteral("/o.pdf"), open, [](CDC&, CPrintInfo&) {}, prepare), 3);
    EXPECT_EQ(PdfPageCount(dir + QStringLiteral("/o.pdf")), 3);
}

TEST(PrintJob, PreviewRendersThePagesAsImages)
{
    CPrintInfo info;
    info.SetMaxPage(3);
    const auto pages = PrintJob::RenderPreview(QSize(100, 140), info, [](CDC& dc, CPrintInfo& i) {
        // The bar grows by 10 pixels a page, so x = 25 is black on page 3, where it is 30 wide,
        // and white on page 1. The images are indexed from 0.
        dc.FillSolidRect(QRect(0, 0, 10 * i.currentPage, 10), RGB(0, 0, 0));
        EXPECT_TRUE(i.preview);
    });
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].pixel(25, 5), qRgb(0, 0, 0));
    EXPECT_EQ(pages[0].pixel(25, 5), qRgb(255, 255, 255));
}

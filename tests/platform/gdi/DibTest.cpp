// Packed DIB layout, painting through QImage, palettes and the clipboard.
#include "platform/gdi/Clipboard.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PackedDib.h"
#include "platform/gdi/Palette.h"

#include <gtest/gtest.h>

using namespace gdi;

namespace {

// A 101 x 3 bitmap: top row colour 1 (red), middle 2 (green), bottom 3 (blue); the last
// column of the top row is colour 4 (white) so mirroring shows.
PackedDib ThreeRowDib()
{
    // Rows are padded to 104 bytes, so code that takes the width for the stride would show as a
    // skewed picture.
    PackedDib dib(101, 3);
    dib.SetColor(1, RGB(255, 0, 0));
    dib.SetColor(2, RGB(0, 255, 0));
    dib.SetColor(3, RGB(0, 0, 255));
    dib.SetColor(4, RGB(255, 255, 255));
    // Row y is filled with index y + 1. ScanLine counts picture rows from the top, whatever their
    // order in memory, and the three padding bytes are not written.
    for (int y = 0; y < 3; ++y)
        std::fill_n(dib.ScanLine(y), 101, static_cast<std::uint8_t>(y + 1));
    dib.ScanLine(0)[100] = 4;
    return dib;
}

// Black is not among the colours ThreeRowDib uses, so a pixel that was never painted cannot pass
// for a painted one.
QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

TEST(PackedDib, WidthOf101HasStride104AndAFullHeader)
{
    PackedDib dib(101, 7);
    using namespace dibheader;
    EXPECT_EQ(dib.Stride(), 104);
    // The 40-byte header is followed by 256 colours of 4 bytes each, and the pixels start at 1064.
    EXPECT_EQ(dib.BitsOffset(), 40 + 1024);
    EXPECT_EQ(dib.Size(), 40u + 1024u + 104u * 7u);
    EXPECT_EQ(dib.HeaderField(biSize), 40u);
    EXPECT_EQ(dib.HeaderField(biWidth), 101u);
    EXPECT_EQ(dib.HeaderField(biHeight), 7u); // positive: bottom-up
    EXPECT_EQ(dib.HeaderField16(biPlanes), 1);
    EXPECT_EQ(dib.HeaderField16(biBitCount), 8);
    EXPECT_EQ(dib.HeaderField(biCompression), 0u);
    EXPECT_EQ(dib.HeaderField(biSizeImage), 104u * 7u);
    EXPECT_EQ(dib.HeaderField(biClrUsed), 256u);
}

TEST(PackedDib, StrideTableAndGapBytes)
{
    // Widths round up to the next multiple of 4: 5 becomes 8 and 1023 becomes 1024, while 4 and
    // 512 stay.
    const struct {
        int width, stride;
    } cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8}, {101, 104}, {512, 512}, {1023, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(PackedDib::StrideFor(c.width), c.stride) << c.width;
    // The third argument puts 4 spare bytes between the colour table and the pixels: 40 + 1024 + 4
    // = 1068. Ten pixels take a stride of 12.
    PackedDib withGap(10, 2, 4);
    EXPECT_EQ(withGap.BitsOffset(), 1068);
    EXPECT_EQ(withGap.Size(), 1068u + 12u * 2u);
    // A zero or negative size gives a null bitmap, which callers can test with IsNull().
    EXPECT_TRUE(PackedDib(0, 5).IsNull());
    EXPECT_TRUE(PackedDib(5, -1).IsNull());
}

TEST(PackedDib, TopPictureRowIsStoredLast)
{
    PackedDib dib(6, 4);
    EXPECT_EQ(dib.ScanLine(3), dib.Bits());
    // Six pixels take 8 bytes a row, so the top row of four lies 3 * 8 bytes in, after the three
    // below it.
    EXPECT_EQ(dib.ScanLine(0), dib.Bits() + 3 * 8);
}

TEST(PackedDib, ColourTableHoldsBlueGreenRedQuads)
{
    PackedDib dib(4, 1);
    dib.SetColor(7, RGB(0x11, 0x22, 0x33));
    // Entry 7 starts 28 bytes into the table. A COLORREF has red in its lowest byte while the
    // table stores blue first, so the order must be swapped both ways.
    const std::uint8_t* quad = dib.Data() + 40 + 7 * 4;
    EXPECT_EQ(quad[0], 0x33);
    EXPECT_EQ(quad[1], 0x22);
    EXPECT_EQ(quad[2], 0x11);
    EXPECT_EQ(quad[3], 0);
    EXPECT_EQ(dib.Color(7), RGB(0x11, 0x22, 0x33));
}

TEST(PackedDib, ImageSharesTheBitmapMemory)
{
    PackedDib dib = ThreeRowDib();
    const QImage image = dib.StoredImage();
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.bytesPerLine(), 104);
    // The same address means no copy was made, so the image must not outlive the bitmap. Its first
    // line in memory is the bottom row of the picture.
    EXPECT_EQ(image.constBits(), dib.Bits());
}

TEST(PackedDib, PaintsTheRightColoursUpright)
{
    const PackedDib dib = ThreeRowDib();
    QImage canvas = Canvas(101, 3);
    {
        CDC dc(&canvas);
        // Returns the number of rows set.
        EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 101, 3, 0, 0, dib), 3);
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(100, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(50, 1), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(50, 2), qRgb(0, 0, 255));
}

TEST(PackedDib, NegativeSizesMirrorAndStretchingKeepsNearestPixels)
{
    const PackedDib dib = ThreeRowDib();
    QImage mirrored = Canvas(101, 3);
    {
        CDC dc(&mirrored);
        // The negative sizes run left and up from (101, 3), so the picture still fills the canvas
        // but is flipped both ways: pixel (100, 0) lands on (0, 2).
        dc.StretchDIBits(101, 3, -101, -3, 0, 0, 101, 3, dib);
    }
    EXPECT_EQ(mirrored.pixel(0, 2), qRgb(255, 255, 255)); // top-right corner now bottom-left
    EXPECT_EQ(mirrored.pixel(50, 0), qRgb(0, 0, 255));

    QImage doubled = Canvas(202, 6);
    {
        CDC dc(&doubled);
        dc.StretchDIBits(0, 0, 202, 6, 0, 0, 101, 3, dib);
    }
    EXPECT_EQ(doubled.pixel(0, 1), qRgb(255, 0, 0));
    // Each pixel becomes a 2 by 2 block, so (201, 1) comes from (100, 0). Blending with its red
    // neighbour would spoil the pure white.
    EXPECT_EQ(doubled.pixel(201, 1), qRgb(255, 255, 255));
    EXPECT_EQ(doubled.pixel(100, 5), qRgb(0, 0, 255));
}

TEST(PackedDib, SourceRowsCountFromTheBottom)
{
    const PackedDib dib = ThreeRowDib();
    QImage canvas = Canvas(101, 1);
    {
        CDC dc(&canvas);
        dc.SetDIBitsToDevice(0, 0, 101, 1, 0, 0, dib); // source row 0 = bottom picture row
    }
    EXPECT_EQ(canvas.pixel(10, 0), qRgb(0, 0, 255));
}

TEST(PackedDib, PackedBlockRoundTripsAndRefusesForeignBlocks)
{
    const PackedDib dib = ThreeRowDib();
    const QByteArray block(reinterpret_cast<const char*>(dib.Data()), static_cast<qsizetype>(dib.Size()));
    auto back = PackedDib::FromPacked(block);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 101);
    EXPECT_EQ(back->ScanLine(0)[100], 4);
    EXPECT_EQ(back->ToImage().pixel(0, 0), qRgb(255, 0, 0));

    QByteArray wrongDepth = block;
    // Byte 14 is the low byte of biBitCount, so the block now claims 24 bits a pixel and is
    // refused.
    wrongDepth[14] = 24;
    EXPECT_FALSE(PackedDib::FromPacked(wrongDepth));
    // 500 bytes end inside the colour table, which runs to 1064; the next block lacks just the
    // last pixel byte. Both must be refused, or reading would run past the data.
    EXPECT_FALSE(PackedDib::FromPacked(block.left(500)));
    EXPECT_FALSE(PackedDib::FromPacked(block.left(block.size() - 1)));
}

TEST(Palette, RealisingChangesNothingAndAnimationTouchesOnlyReservedEntries)
{
    std::vector<PALETTEENTRY> entries(256);
    entries[10] = {1, 2, 3, PC_RESERVED};
    entries[11] = {4, 5, 6, 0};
    CPalette palette(entries);
    EXPECT_EQ(palette.Realize(), 0);
    const PALETTEENTRY replacement[2] = {{9, 9, 9, PC_RESERVED}, {8, 8, 8, 0}};
    // Two replacements are offered, but only entry 10 carries PC_RESERVED in the palette, so entry
    // 11 keeps its old colour.
    palette.AnimatePalette(10, 2, replacement);
    EXPECT_EQ(palette.Entry(10).peRed, 9);
    EXPECT_EQ(palette.Entry(11).peRed, 4);
    EXPECT_EQ(palette.CopyWithoutFlags().Entry(10).peFlags, 0);

    PackedDib dib(2, 1);
    // Copies two colours starting at entry 10, each to the same index in the bitmap.
    dib.SetColors(palette, 10, 2);
    EXPECT_EQ(dib.Color(10), RGB(9, 9, 9));
    EXPECT_EQ(dib.Color(11), RGB(4, 5, 6));

    QImage canvas = Canvas(2, 2);
    CDC dc(&canvas);
    dc.SelectPalette(&palette, false);
    EXPECT_EQ(dc.RealizePalette(), 0);
}

TEST(Clipboard, DelayedFormatsRenderOnlyWhenAskedAndOnce)
{
    const PackedDib dib = ThreeRowDib();
    int calls = 0;
    // Only the list of formats is announced here; the callback makes the data for a format when it
    // is first asked for.
    Clipboard::SetDelayed({CF_DIB, CF_BITMAP, CF_PALETTE}, [&](unsigned format) {
        ++calls;
        ClipboardData data;
        if (format == CF_DIB)
            data.bytes = QByteArray(reinterpret_cast<const char*>(dib.Data()), static_cast<qsizetype>(dib.Size()));
        else if (format == CF_BITMAP)
            data.image = dib.ToImage();
        else
            data.bytes = QByteArray(4 * 256, '\0');
        return data;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Clipboard::IsFormatAvailable(CF_DIB));
    EXPECT_TRUE(Clipboard::IsFormatAvailable(CF_PALETTE));
    EXPECT_FALSE(Clipboard::IsFormatAvailable(CF_TEXT));
    // Asking whether a format is available must not make its data.
    EXPECT_EQ(calls, 0);

    const ClipboardData bytes = Clipboard::GetData(CF_DIB);
    EXPECT_EQ(calls, 1);
    auto back = PackedDib::FromPacked(bytes.bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Color(2), RGB(0, 255, 0));
    Clipboard::GetData(CF_DIB);
    // The second request is answered from the data kept after the first.
    EXPECT_EQ(calls, 1);

    const ClipboardData bitmap = Clipboard::GetData(CF_BITMAP);
    EXPECT_EQ(bitmap.image.pixel(50, 2), qRgb(0, 0, 255));
    Clipboard::RenderAllFormats();
    // Only the palette was still outstanding, so rendering everything adds one call to the two
    // already made.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Clipboard::GetData(CF_PALETTE).bytes.size(), 1024);
}

TEST(Clipboard, TextIsPutAtOnce)
{
    // The tab between the values must come through unchanged, as it separates columns in pasted
    // text.
    Clipboard::SetText(QStringLiteral("12.5\t3"));
    EXPECT_TRUE(Clipboard::IsFormatAvailable(CF_TEXT));
    EXPECT_EQ(QString::fromUtf8(Clipboard::GetData(CF_TEXT).bytes), QStringLiteral("12.5\t3"));
    Clipboard::Empty();
    EXPECT_FALSE(Clipboard::IsFormatAvailable(CF_TEXT));
}

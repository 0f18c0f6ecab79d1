// Display bitmap: header, palettes, intensity tables, frame conversion for every
// pixel type, painting in bands and clipboard rendering.
#include "display/DisplayDib.h"
#include "display/DispInfo.h"
#include "documents/DataType.h"
#include "platform/gdi/DC.h"
#include "tests/display/MemoryDocument.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using gdi::PALETTEENTRY;

// Rows are padded to a multiple of four bytes, so a width of 101 is stored as 104, and the header
// reports the padded width. The 40-byte header and 256 colours of 4 bytes make 1064, but the
// pixels begin at 1068, so offsets should come from kHeaderBytes.
TEST(DisplayDib, HeaderOfTheBitmap)
{
    CDisplayDib dib(nullptr, 101, 7, 0);
    ASSERT_TRUE(dib.IsValid());
    const gdi::PackedDib* p = dib.GetPackedDib();
    using namespace gdi::dibheader;
    EXPECT_EQ(CDisplayDib::kHeaderBytes, 1068);
    EXPECT_EQ(p->Size(), 1068u + 104u * 7u);
    EXPECT_EQ(dib.GetBits() - p->Data(), 1068);
    EXPECT_EQ(p->HeaderField(biSize), 40u);
    EXPECT_EQ(p->HeaderField(biWidth), 104u);
    EXPECT_EQ(p->HeaderField(biHeight), 7u);
    EXPECT_EQ(p->HeaderField16(biPlanes), 1u);
    EXPECT_EQ(p->HeaderField16(biBitCount), 8u);
    EXPECT_EQ(p->HeaderField(biCompression), 0u);
    EXPECT_EQ(p->HeaderField(biSizeImage), 104u * 7u);
    EXPECT_EQ(p->HeaderField(biClrUsed), 256u);
    // 236 is the number of ramp entries from 10 to 245; the other 20 of the 256 are left to the
    // system colours.
    EXPECT_EQ(p->HeaderField(biClrImportant), 236u);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(dib.GetLut()[i], i % 256);
    EXPECT_EQ(dib.GetPalette().Version(), 0x300);
}

// A width of 0 yields an object without pixels. Callers may still use it: getters answer null,
// false, 0 or empty data, and Fill returns without writing.
TEST(DisplayDib, NoBitmapMakesEverythingANoOp)
{
    CDisplayDib dib(nullptr, 0, 5, 0);
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_FALSE(dib.SetPaletteType(1));
    EXPECT_EQ(dib.RealizePalette(nullptr, true), 0);
    const uint16_t v = 1;
    dib.Fill(&v, X_UINT16, 1, 1, 50, 50, 0);
    EXPECT_TRUE(dib.RenderFormat(gdi::CF_DIB).IsEmpty());
}

bool SameEntry(const PALETTEENTRY& e, int r, int g, int b)
{
    // Flags are left out of the comparison, so tests that care about PC_RESERVED check it
    // separately.
    return e.peRed == r && e.peGreen == g && e.peBlue == b;
}

// Ramp colours occupy entries 10 to 245. The ten entries at each end belong to the system and stay
// zero when there is no device to read them from.
TEST(DisplayDib, GreyAndFalseColourGoldenEntries)
{
    CDisplayDib grey(nullptr, 4, 4, 0);
    const auto& pal = grey.GetPalette();
    EXPECT_TRUE(SameEntry(pal.Entry(10), 0, 0, 0));
    EXPECT_TRUE(SameEntry(pal.Entry(245), 254, 254, 254));
    EXPECT_EQ(pal.Entry(10).peFlags, gdi::PC_RESERVED);
    EXPECT_EQ(pal.Entry(0).peFlags, 0);
    EXPECT_TRUE(SameEntry(pal.Entry(0), 0, 0, 0)); // no DC: system entries zero
    EXPECT_TRUE(SameEntry(pal.Entry(255), 0, 0, 0));
    // The colours exist twice, in the palette and in the bitmap's own colour table, and both must
    // be kept in step.
    EXPECT_EQ(grey.GetPackedDib()->Color(245), gdi::RGB(254, 254, 254));

    CDisplayDib colour(nullptr, 4, 4, 1);
    struct Golden
    {
        int index, r, g, b;
    };
    // The corner colours are 39 entries apart: 10, 49, 88, 127, 166, 205. The last run, red to
    // white, has 40 so that it ends on 245.
    const Golden golden[] = {
        {10, 0, 0, 0},      {49, 0, 0, 255},  {88, 0, 255, 255},    {127, 0, 255, 0},
        {166, 255, 255, 0}, {205, 255, 0, 0}, {245, 255, 255, 255},
    };
    for (const auto& e : golden) {
        const auto& p = colour.GetPalette().Entry(e.index);
        EXPECT_TRUE(SameEntry(p, e.r, e.g, e.b))
            << e.index << ": " << int(p.peRed) << "," << int(p.peGreen) << "," << int(p.peBlue);
        EXPECT_EQ(colour.GetPackedDib()->Color(e.index), gdi::RGB(e.r, e.g, e.b)) << e.index;
    }
    // Monotonic runs: blue rises over 11-49.
    for (int i = 11; i < 49; ++i)
        EXPECT_LT(colour.GetPalette().Entry(i).peBlue, colour.GetPalette().Entry(i + 1).peBlue);
}

// Changing the ramp rewrites the middle entries and must leave the device's system colours at both
// ends untouched. Entry 49 changes from blue back to grey 42 while entry 255 stays white
// throughout.
TEST(DisplayDib, SystemColoursComeFromTheDeviceAndSurviveRampChanges)
{
    auto dc = gdi::CDC::CreateMemoryDC(QSize(4, 4));
    CDisplayDib dib(dc.get(), 4, 4, 0);
    EXPECT_TRUE(SameEntry(dib.GetPalette().Entry(255), 255, 255, 255));
    EXPECT_TRUE(SameEntry(dib.GetPalette().Entry(1), 128, 0, 0));
    ASSERT_TRUE(dib.SetPaletteType(1));
    EXPECT_TRUE(SameEntry(dib.GetPalette().Entry(49), 0, 0, 255));
    EXPECT_TRUE(SameEntry(dib.GetPalette().Entry(255), 255, 255, 255));
    ASSERT_TRUE(dib.SetPaletteType(0));
    EXPECT_TRUE(SameEntry(dib.GetPalette().Entry(49), 42, 42, 42));
}

// Fills a 1 x n frame of type T and answers the palette indices. The frame lies 4100
// bytes into an aligned block, as in a native file, so 8-byte pixels are misaligned.
template <class T>
std::vector<int> FillValues(const std::vector<double>& values, double low, double high, int invert = 0,
                            double brightness = 50, double contrast = 50)
{
    const int n = static_cast<int>(values.size());
    CDisplayDib dib(nullptr, n, 1, 0);
    // No region and type 0 are enough here, since the linear shape is built from the limits alone
    // and reads no pixels.
    dib.BuildLut(nullptr, 0, low, high, brightness, contrast, SHAPE_LINEAR, invert);
    std::vector<T> frame;
    for (double v : values)
        frame.push_back(static_cast<T>(v));
    // Fill receives an untyped pointer, so this code is its sole knowledge of the pixel size and
    // must match T.
    int type = 0;
    if constexpr (std::is_same_v<T, int16_t>) type = X_SHORT;
    if constexpr (std::is_same_v<T, int32_t>) type = X_LONG;
    if constexpr (std::is_same_v<T, float>) type = X_FLOAT;
    if constexpr (std::is_same_v<T, double>) type = X_DOUBLE;
    if constexpr (std::is_same_v<T, uint8_t>) type = X_BYTE;
    if constexpr (std::is_same_v<T, uint16_t>) type = X_UINT16;
    if constexpr (std::is_same_v<T, uint32_t>) type = X_ULONG;
    // 4100 / 8 is cut to 512, so one more element covers the remaining 4 bytes of the offset.
    // Adding one double per value is enough for the widest pixel type.
    std::vector<double> file(4100 / sizeof(double) + 1 + values.size());
    auto* at = reinterpret_cast<uint8_t*>(file.data()) + 4100;
    // Copied as bytes, because the target is only 4-byte aligned and must not be accessed through
    // a double pointer.
    std::memcpy(at, frame.data(), frame.size() * sizeof(T));
    // Brightness, contrast and the low limit have to repeat those given to BuildLut, because Fill
    // takes them again to compute the levels.
    dib.Fill(at, type, n, 1, brightness, contrast, low);
    std::vector<int> out;
    // With a single row there is no flipping or padding to consider, so byte i is pixel i.
    for (int i = 0; i < n; ++i)
        out.push_back(dib.GetBits()[i]);
    return out;
}

// The scale is 236 / 100 = 2.36 levels per unit. The value 50 gives 118, hence index 128 for
// integers, which are rounded; in single precision it falls just below 118 and is truncated to
// 127. 100 gives 236 and is clamped to level 235, index 245.
TEST(DisplayDibFill, LimitsZeroToHundredForEveryPixelType)
{
    const std::vector<double> values = {0, 50, 100, 200};
    const std::vector<int> integer = {10, 128, 245, 245};
    const std::vector<int> floating = {10, 127, 245, 245}; // single-precision truncation
    EXPECT_EQ(FillValues<int16_t>(values, 0, 100), integer);
    EXPECT_EQ(FillValues<int32_t>(values, 0, 100), integer);
    EXPECT_EQ(FillValues<uint8_t>(values, 0, 100), integer);
    EXPECT_EQ(FillValues<uint16_t>(values, 0, 100), integer);
    EXPECT_EQ(FillValues<uint32_t>(values, 0, 100), integer);
    EXPECT_EQ(FillValues<float>(values, 0, 100), floating);
    EXPECT_EQ(FillValues<double>(values, 0, 100), floating);
    EXPECT_EQ(FillValues<int16_t>({-50}, 0, 100), std::vector<int>{10});
    EXPECT_EQ(FillValues<float>({-50}, 0, 100), std::vector<int>{10});
}

// At 50 brightness adds nothing and contrast multiplies by 1. Inversion maps a level to 245 minus
// the level instead of 10 plus it, so the ends 245 and 10 change places. For the contrast case,
// 2.36 * 4 * 25 = 236, which already exceeds the top level.
TEST(DisplayDibFill, InvertedTableAndBrightness)
{
    EXPECT_EQ(FillValues<uint16_t>({0, 100}, 0, 100, 1), (std::vector<int>{245, 10}));
    // Brightness 100 lifts every level by 245: everything at the top.
    EXPECT_EQ(FillValues<uint16_t>({0}, 0, 100, 0, 100), std::vector<int>{245});
    // Brightness 0 lowers them: the high limit at the bottom.
    EXPECT_EQ(FillValues<uint16_t>({100}, 0, 100, 0, 0), std::vector<int>{10});
    // Contrast 100 quadruples the gain: a quarter of the span reaches the top.
    EXPECT_EQ(FillValues<uint16_t>({25}, 0, 100, 0, 50, 100), std::vector<int>{245});
}

// Converting NaN or an out-of-range float to an integer is undefined in C++, so the level must be
// limited before the conversion. NaN is treated like the lowest value, and doubles too large for
// single precision must still reach the proper end.
TEST(DisplayDibFill, NanAndInfinitiesLandOnTheEndLevels)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(FillValues<float>({nan, inf, -inf}, 0, 100), (std::vector<int>{10, 245, 10}));
    EXPECT_EQ(FillValues<double>({1e300, -1e300, std::nan("")}, 0, 100), (std::vector<int>{245, 10, 10}));
}

TEST(DisplayDibFill, RowsArePaddedAndTopDownFromTheFrame)
{
    CDisplayDib dib(nullptr, 101, 3, 0);
    // A pattern outside the ramp is written first, so that any padding byte touched by Fill
    // becomes visible.
    std::fill(dib.GetBits(), dib.GetBits() + 104 * 3, uint8_t{0xEE});
    dib.BuildLut(nullptr, 0, 0, 100, 50, 50, SHAPE_LINEAR, 0);
    std::vector<uint16_t> frame(101 * 3);
    for (int x = 0; x < 101; ++x) {
        frame[static_cast<std::size_t>(x)] = 0;         // first row: index 10
        // The frame has no padding, so its third row starts at 2 * 101 = 202, while the bitmap's
        // rows are 104 apart.
        frame[static_cast<std::size_t>(202 + x)] = 100; // last row: index 245
    }
    dib.Fill(frame.data(), X_UINT16, 101, 3, 50, 50, 0);
    const uint8_t* bits = dib.GetBits();
    for (int x = 0; x < 101; ++x) {
        EXPECT_EQ(bits[2 * 104 + x], 10); // the frame's first row is the DIB's last stored row
        EXPECT_EQ(bits[x], 245);
    }
    // The three bytes after each row's 101 pixels must still hold the pattern.
    for (int row = 0; row < 3; ++row)
        for (int pad = 101; pad < 104; ++pad)
            EXPECT_EQ(bits[row * 104 + pad], 0xEE) << row;
}

TEST(DisplayDibFill, NeverWritesPastTheBitmap)
{
    // A frame larger than the bitmap: only the bitmap's rows and stride are written.
    std::vector<uint8_t> guard(2000, 0x5A);
    // Eight by two gives a stride of 8 and 16 pixel bytes, against a frame of 20 by 10. All frame
    // values are 50, so each written pixel is 128 no matter which part of the frame it came from.
    CDisplayDib dib(nullptr, 8, 2, 0);
    std::vector<uint16_t> frame(20 * 10, 50);
    dib.BuildLut(nullptr, 0, 0, 100, 50, 50, SHAPE_LINEAR, 0);
    dib.Fill(frame.data(), X_UINT16, 20, 10, 50, 50, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dib.GetBits()[i], 128);
    EXPECT_EQ(dib.GetPackedDib()->Size(), 1068u + 16u);
    // Types outside 1-7 leave the pixels alone.
    dib.Fill(frame.data(), 9, 8, 2, 50, 50, 0);
    // The 128 is left from the previous Fill, which shows that an unknown type is ignored instead
    // of clearing the picture.
    EXPECT_EQ(dib.GetBits()[0], 128);
}

TEST(DisplayDibFill, LargeSixteenBitFramesGiveTheSameIndicesAsSmallOnes)
{
    // Large 16-bit frames go through a per-value table; the result must not differ.
    const int side = 300;
    // 90000 pixels, more than there are 16-bit values. As 37 is odd, i * 37 % 65536 runs through
    // all 65536 values before repeating, so the frame contains every possible input.
    std::vector<int16_t> big(side * side);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 65536) - 32768);
    CDisplayDib whole(nullptr, side, side, 0);
    whole.BuildLut(nullptr, 0, -1000, 20000, 55, 45, SHAPE_SQRT, 0);
    whole.Fill(big.data(), X_SHORT, side, side, 55, 45, -1000);
    // A bitmap of one row keeps each conversion down to 300 pixels and serves as the reference for
    // the large one. Its table is built with the same arguments.
    CDisplayDib row(nullptr, side, 1, 0);
    row.BuildLut(nullptr, 0, -1000, 20000, 55, 45, SHAPE_SQRT, 0);
    // Compares rows 0, 37 and so on up to 296 as a sample.
    for (int r = 0; r < side; r += 37) {
        row.Fill(big.data() + r * side, X_SHORT, side, 1, 55, 45, -1000);
        const uint8_t* expected = row.GetBits();
        // Rows are stored bottom up, so frame row r is found at side - 1 - r.
        const uint8_t* got = whole.GetBits() + static_cast<std::size_t>(side - 1 - r) * whole.Stride();
        for (int x = 0; x < side; ++x)
            ASSERT_EQ(got[x], expected[x]) << r << "," << x;
    }
}

TEST(DisplayDibLut, ResultsAndLevelScale)
{
    CDisplayDib dib(nullptr, 4, 4, 0);
    // The -2 does not mean that nothing was built: the scale below is set, and FillValues gets
    // correct pixels with these same limits.
    EXPECT_EQ(dib.BuildLut(nullptr, 0, 0, 100, 50, 50, SHAPE_LINEAR, 0), -2);
    // The scale is the 236 ramp levels divided by the span, 236 / 100.
    EXPECT_DOUBLE_EQ(dib.GetLevelScale(), 2.36);
    EXPECT_EQ(dib.BuildLut(nullptr, 0, 0, 4095, 50, 50, SHAPE_LINEAR, 0), 0);
    // Copied, because GetLut returns a pointer into the bitmap and would show the table after the
    // next call.
    const std::vector<uint8_t> before(dib.GetLut(), dib.GetLut() + 512);
    // Equal limits leave no span to divide by. The scale falls back to 1 and the table stays as it
    // was, although another shape and inversion are asked for.
    EXPECT_EQ(dib.BuildLut(nullptr, 0, 7, 7, 50, 50, SHAPE_LOG, 1), 0);
    EXPECT_EQ(dib.GetLevelScale(), 1.0);
    EXPECT_EQ(std::vector<uint8_t>(dib.GetLut(), dib.GetLut() + 512), before);
}

TEST(DisplayDibLut, ShapesZeroToTwo)
{
    CDisplayDib dib(nullptr, 4, 4, 0);
    dib.BuildLut(nullptr, 0, 0, 1000, 50, 50, SHAPE_LINEAR, 0);
    EXPECT_EQ(dib.GetLut()[0], 10);
    EXPECT_EQ(dib.GetLut()[235], 245);
    dib.BuildLut(nullptr, 0, 0, 1000, 50, 50, SHAPE_LOG, 0);
    EXPECT_EQ(dib.GetLut()[0], 10);
    // The logarithm of 1 is 0, so entry 1 shares the bottom index with entry 0, for which no
    // logarithm exists. The rise starts at entry 2.
    EXPECT_EQ(dib.GetLut()[1], 10);
    EXPECT_GT(dib.GetLut()[2], 10);
    EXPECT_EQ(dib.GetLut()[235], 245);
    dib.BuildLut(nullptr, 0, 0, 1000, 50, 50, SHAPE_SQRT, 1);
    EXPECT_EQ(dib.GetLut()[0], 245);
    // The root of 236 is about 15.36 and is cut to 15. Inverted, that gives index 230.
    EXPECT_EQ(dib.GetLut()[1], 245 - 15); // (int)(sqrt(236) * 1)
    EXPECT_EQ(dib.GetLut()[235], 10);
}

// Unlike the linear shape, these shapes count the pixels of a region, so the pointer, its
// dimensions and the pixel type all have to be right.
TEST(DisplayDibLut, HistogramShapesStayInTheRampAndRise)
{
    // A ramp frame of 0..999: equalisation of a flat histogram is close to linear.
    std::vector<uint16_t> frame(1000);
    for (int i = 0; i < 1000; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i);
    LutRegion region{frame.data(), 100, 10, 100};
    // The same ramp as doubles 4100 bytes into an aligned block, as in a native file.
    std::vector<double> file(4100 / sizeof(double) + 1 + 1000);
    auto* at = reinterpret_cast<uint8_t*>(file.data()) + 4100;
    for (int i = 0; i < 1000; ++i) {
        const double v = i;
        // The position is not aligned for doubles, so each value is copied in as bytes.
        std::memcpy(at + i * sizeof(double), &v, sizeof v);
    }
    LutRegion doubles{at, 100, 10, 100};
    for (int shape : {SHAPE_EQUALISED, SHAPE_GAUSSIAN}) {
        for (int invert : {0, 1}) {
            CDisplayDib dib(nullptr, 4, 4, 0);
            EXPECT_EQ(dib.BuildLut(&region, X_UINT16, 0, 999, 50, 50, shape, invert), 0);
            const uint8_t* lut = dib.GetLut();
            CDisplayDib fromDoubles(nullptr, 4, 4, 0);
            fromDoubles.BuildLut(&doubles, X_DOUBLE, 0, 999, 50, 50, shape, invert);
            // The same values stored as another type must produce the same table. Only the 236
            // ramp levels are compared.
            EXPECT_TRUE(std::equal(lut, lut + 236, fromDoubles.GetLut())) << shape << " " << invert;
            for (int i = 0; i < 236; ++i) {
                EXPECT_GE(lut[i], 10) << shape << " " << i;
                EXPECT_LE(lut[i], 245) << shape << " " << i;
                // Neighbours may be equal, because several levels can share one index, but the
                // direction must not turn: rising normally, falling when inverted.
                if (i > 0) {
                    if (invert)
                        EXPECT_LE(lut[i], lut[i - 1]) << shape << " " << i;
                    else
                        EXPECT_GE(lut[i], lut[i - 1]) << shape << " " << i;
                }
            }
        }
    }
}

// Only frame 2 is given the values 100 to 1000, and the cursor's z index of 2 selects it.
TEST(DisplayDibLut, WindowTableUsesTheCursorFrameAndClampsTheRegion)
{
    MemoryDocument doc(10, 4, 2);
    for (int s = 1; s <= 4; ++s)
        for (int x = 1; x <= 10; ++x)
            doc.Set<uint16_t>(2, x, s, static_cast<uint16_t>(x * 100));
    CDispInfo info;
    EXPECT_EQ(info.UpdateLut(doc), 0); // no bitmap yet
    CDisplayDib dib(nullptr, 10, 4, 0);
    info.SetDisplayDib(&dib);
    info.m_dataSize = DTriple{10, 4, 2};
    info.m_cursor.indexZ = 2;
    info.m_intensity = DRange{0, 1000};
    // An equalised shape is needed here, since a linear one would not read the region whose
    // clamping is being tested.
    info.m_paletteShape = SHAPE_EQUALISED;
    // A visible box far larger than the frame reads only the frame.
    info.m_visibleLow = DTriple{1, 1, 1};
    info.m_visibleHigh = DTriple{5000, 5000, 2};
    EXPECT_EQ(info.UpdateLut(doc), 0);
    EXPECT_GT(dib.GetLut()[200], dib.GetLut()[0]);
    // A region right of the data leaves the table alone.
    const std::vector<uint8_t> before(dib.GetLut(), dib.GetLut() + 512);
    // With the box switched on, the region replaces the visible range as the source of the
    // histogram. Columns 20 to 30 do not overlap the 10 columns of data, so nothing is left to
    // count.
    info.m_roiBoxOn = 1;
    info.m_roi.box = CDRect{20, 1, 30, 4};
    EXPECT_EQ(info.UpdateLut(doc), 0);
    EXPECT_EQ(std::vector<uint8_t>(dib.GetLut(), dib.GetLut() + 512), before);
}

TEST(DisplayDibPaint, OneToOneAndStretchedInBands)
{
    CDisplayDib dib(nullptr, 40, 10, 0);
    // The limits equal the column numbers 0 and 39, so column 0 is black and column 39 reaches the
    // brightest ramp entry, 254.
    dib.BuildLut(nullptr, 0, 0, 39, 50, 50, SHAPE_LINEAR, 0);
    std::vector<uint16_t> frame(40 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            frame[static_cast<std::size_t>(y * 40 + x)] = static_cast<uint16_t>(x);
    dib.Fill(frame.data(), X_UINT16, 40, 10, 50, 50, 0);

    auto one = gdi::CDC::CreateMemoryDC(QSize(40, 10));
    dib.Paint(*one, DRECT32{0, 0, 40, 10}, DRECT32{0, 0, 40, 10}, 0, 1);
    const QImage& a = *one->Image();
    EXPECT_EQ(QColor(a.pixel(0, 0)), QColor(0, 0, 0));
    EXPECT_GT(qRed(a.pixel(39, 5)), 240);

    // 40 source columns onto 2400 pixels: several bands, no column left out.
    auto wide = gdi::CDC::CreateMemoryDC(QSize(2400, 20));
    dib.Paint(*wide, DRECT32{0, 0, 2400, 20}, DRECT32{0, 0, 40, 10}, 0, 1);
    const QImage& b = *wide->Image();
    int previous = -1;
    for (int x = 0; x < 2400; x += 7) {
        const int red = qRed(b.pixel(x, 10));
        // Brightness must not drop from left to right. A band that starts at the wrong source
        // column would break this at its edge.
        EXPECT_GE(red, previous) << x;
        previous = red;
    }
    EXPECT_GT(qRed(b.pixel(2399, 10)), 240);

    // Mirrored: the right edge shows the first column.
    auto mirrored = gdi::CDC::CreateMemoryDC(QSize(80, 20));
    dib.Paint(*mirrored, DRECT32{0, 0, 80, 20}, DRECT32{0, 0, 40, 10}, 1, 1);
    EXPECT_GT(qRed(mirrored->Image()->pixel(0, 10)), 240);
    EXPECT_LT(qRed(mirrored->Image()->pixel(79, 10)), 10);
}

TEST(DisplayDibClipboard, RendersTheRectangleAndThePaletteLazily)
{
    // Held by pointer so that it can be destroyed while the clipboard still refers to its picture.
    auto dib = std::make_unique<CDisplayDib>(nullptr, 8, 4, 1);
    std::vector<uint8_t> frame(32);
    for (int i = 0; i < 32; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 8 * 30);
    dib->BuildLut(nullptr, 0, 0, 240, 50, 50, SHAPE_LINEAR, 0);
    dib->Fill(frame.data(), X_BYTE, 8, 4, 50, 50, 0);
    // Shown at twice the size; the copy takes the picture's left half.
    dib->CopyToClipboard(nullptr, 16, 8, DRECT32{0, 0, 8, 8});
    EXPECT_TRUE(gdi::Clipboard::IsFormatAvailable(gdi::CF_DIB));
    EXPECT_TRUE(gdi::Clipboard::IsFormatAvailable(gdi::CF_PALETTE));

    const gdi::ClipboardData pal = gdi::Clipboard::GetData(gdi::CF_PALETTE);
    ASSERT_EQ(pal.bytes.size(), 256 * 4);
    // Each entry has four bytes in the order red, green, blue, flags, so byte 2 of entry 49 is its
    // blue. The ramp entries carry PC_RESERVED in the bitmap's own palette, and that flag must not
    // reach other programs.
    EXPECT_EQ(static_cast<uint8_t>(pal.bytes[49 * 4 + 2]), 255); // pure blue
    EXPECT_EQ(static_cast<uint8_t>(pal.bytes[49 * 4 + 3]), 0);   // flags cleared

    const gdi::ClipboardData bytes = gdi::Clipboard::GetData(gdi::CF_DIB);
    auto packed = gdi::PackedDib::FromPacked(bytes.bytes);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->Width(), 8);
    EXPECT_EQ(packed->Height(), 8);
    EXPECT_EQ(packed->ScanLine(0)[0], dib->GetPackedDib()->ScanLine(0)[0]);

    const gdi::ClipboardData image = gdi::Clipboard::GetData(gdi::CF_BITMAP);
    EXPECT_EQ(image.image.size(), QSize(8, 8));
    // Destroying the bitmap first leaves nothing pending that points at it.
    dib->CopyToClipboard(nullptr, 8, 4, DRECT32{});
    // The copy promised just before has not been requested yet. Its data must survive this line,
    // as the last check reads it afterwards.
    dib.reset();
    EXPECT_FALSE(gdi::Clipboard::GetData(gdi::CF_DIB).bytes.isEmpty());
}

} // namespace

namespace {

// The linear table converts by arithmetic alone; it must agree with the rule for
// every 16-bit value, ties and both ends included.
template <class T>
void CheckLinearAgainstTheRule(int type, double low, double high, double brightness, double contrast,
                               int invert)
{
    // One pixel for each 16-bit value fills a 256 by 256 bitmap exactly, and 256 needs no row
    // padding.
    const int n = 65536;
    std::vector<T> frame(n);
    // Adding the type's minimum starts signed frames at -32768 and unsigned ones at 0.
    for (int i = 0; i < n; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<T>(i + std::numeric_limits<T>::min());
    CDisplayDib dib(nullptr, 256, 256, 0);
    dib.BuildLut(nullptr, type, low, high, brightness, contrast, SHAPE_LINEAR, invert);
    dib.Fill(frame.data(), type, 256, 256, brightness, contrast, low);
    // The factor 0.02 makes 50 neutral. Contrast enters squared, so 100 quadruples the gain, and
    // brightness shifts by 245 levels for every 50 steps. Single precision is kept throughout,
    // because the last bit can decide which way a level rounds.
    const float c = static_cast<float>(contrast) * 0.02f;
    const float gain = static_cast<float>(dib.GetLevelScale()) * c * c;
    const float b = static_cast<float>(brightness) * 0.02f;
    const float offset = static_cast<float>(low) * gain + (245.0f - 245.0f * b);
    for (int i = 0; i < n; ++i) {
        float level = static_cast<float>(frame[static_cast<std::size_t>(i)]) * gain - offset;
        // Limiting comes before the conversion to an integer, as large gains give levels that no
        // int can hold.
        level = std::min(std::max(level, 0.0f), 235.0f);
        // In the default rounding mode nearbyint sends ties to the even neighbour, 2.5 to 2 and
        // 3.5 to 4, so adding 0.5 and truncating would not agree.
        const int l = static_cast<int>(std::nearbyint(level));
        const int expected = invert ? 245 - l : l + 10;
        const int row = i / 256, col = i % 256;
        // The row is flipped because the bitmap stores the frame's first row last.
        ASSERT_EQ(dib.GetBits()[(255 - row) * 256 + col], expected) << i;
    }
}

TEST(DisplayDibFill, LinearTableAgreesWithTheRuleForEverySixteenBitValue)
{
    CheckLinearAgainstTheRule<uint16_t>(X_UINT16, 0, 100, 50, 50, 0); // ties at .5 steps
    CheckLinearAgainstTheRule<uint16_t>(X_UINT16, 100, 60000, 63, 37, 1);
    CheckLinearAgainstTheRule<int16_t>(X_SHORT, -30000, 30000, 50, 50, 0);
    CheckLinearAgainstTheRule<int16_t>(X_SHORT, -5, 5, 20, 90, 1);
    // A span of 1e-7 gives a gain of 2.36e9. Zero stays at the bottom and 1 already lies far
    // beyond the top, which exercises the limit on huge levels.
    CheckLinearAgainstTheRule<uint16_t>(X_UINT16, 0, 1e-7, 50, 50, 0); // huge gain
}

// The direct paint of a linear table (levels, palette colours) must give the colours of Fill
// followed by the one-to-one Paint for every 16-bit value, in whole steps and their remainders
// (width 63), in grey and in false colour (three colour planes that differ).
template <class T> void CheckDirectPaintAgainstTheBitmap(int type, double low, double high, int invert)
{
    for (const int width : {256, 63}) {
        for (const int paletteType : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " palette " << paletteType);
            // Rounded up so that all values fit. At width 63 this gives 1041 rows or 65583 pixels,
            // and the 47 left over start again from the first value.
            const int rows = (65536 + width - 1) / width;
            std::vector<T> frame(static_cast<std::size_t>(width) * rows);
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<T>(static_cast<int>(i % 65536) + std::numeric_limits<T>::min());
            CDisplayDib dib(nullptr, width, rows, paletteType);
            dib.BuildLut(nullptr, type, low, high, 50, 50, SHAPE_LINEAR, invert);
            const DRECT32 whole{0, 0, width, rows};
            auto direct = gdi::CDC::CreateMemoryDC(QSize(width, rows));
            // Done before Fill, while the bitmap does not yet contain this frame, so the direct
            // picture cannot have been drawn from it.
            ASSERT_TRUE(dib.SampleFrame(*direct, whole, whole, frame.data(), type, width, rows, false));
            // Receives no frame, so it depends on the sample taken by the call above and must
            // follow it.
            dib.PaintSample(*direct, 50, 50, low);
            dib.Fill(frame.data(), type, width, rows, 50, 50, low);
            auto reference = gdi::CDC::CreateMemoryDC(QSize(width, rows));
            // Paints one to one and unmirrored, so the pixels of both pictures can be compared at
            // the same coordinates.
            dib.Paint(*reference, whole, whole, 0, 1);
            const QImage& a = *direct->Image();
            const QImage& b = *reference->Image();
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << ", " << y;
        }
    }
}

TEST(DisplayDibFill, TheDirectPaintOfALinearTableAgreesWithTheBitmapForEverySixteenBitValue)
{
    CheckDirectPaintAgainstTheBitmap<uint16_t>(X_UINT16, 0, 100, 0);
    CheckDirectPaintAgainstTheBitmap<uint16_t>(X_UINT16, 100, 60000, 1);
    CheckDirectPaintAgainstTheBitmap<int16_t>(X_SHORT, -30000, 30000, 0);
    // Ten units span the ramp, 23.6 levels each. Inputs up to -5 and from 5 on lie at the ends, so
    // only the nine values between them produce other levels.
    CheckDirectPaintAgainstTheBitmap<int16_t>(X_SHORT, -5, 5, 1);
}

} // namespace

namespace {

TEST(DisplayDibFill, LinearFloatTableAgreesWithTheRule)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The small values sit around whole levels at 2.36 per unit: 0.4 gives 0.94 and stays at level
    // 0, 0.43 gives 1.01 and reaches 1, 0.85 gives 2.01 and reaches 2. The 3e9 pair exceeds a
    // 32-bit integer even before scaling.
    std::vector<float> frame = {std::numeric_limits<float>::quiet_NaN(),
                                inf,
                                -inf,
                                -0.5f,
                                0.0f,
                                0.4f,
                                0.43f,
                                0.85f,
                                42.3f,
                                50.0f,
                                99.9f,
                                100.0f,
                                1e30f,
                                -1e30f,
                                3e9f,
                                -3e9f};
    // Adds ordinary values from -3 to about 99, bringing the frame to 64 pixels.
    for (int i = 0; i < 48; ++i)
        frame.push_back(static_cast<float>(i) * 2.17f - 3.0f);
    const int n = static_cast<int>(frame.size());
    for (int invert : {0, 1}) {
        CDisplayDib dib(nullptr, n, 1, 0);
        dib.BuildLut(nullptr, X_FLOAT, 0, 100, 50, 50, SHAPE_LINEAR, invert);
        dib.Fill(frame.data(), X_FLOAT, n, 1, 50, 50, 0);
        // Contrast 50, brightness 50 and a low limit of 0 leave neither factor nor offset, so the
        // level is simply the value times this scale.
        const float gain = static_cast<float>(dib.GetLevelScale());
        for (int i = 0; i < n; ++i) {
            float level = frame[static_cast<std::size_t>(i)] * gain;
            // Any comparison with NaN is false, so writing the test this way round sends NaN to 0.
            // Levels under 1 would be truncated to 0 anyway, so ordinary values lose nothing.
            level = level >= 1.0f ? level : 0.0f;
            level = level < 235.0f ? level : 235.0f;
            // Truncates, unlike the 16-bit rule, which rounds. The level now lies between 0 and
            // 235, so the conversion is well defined.
            const int l = static_cast<int>(level);
            EXPECT_EQ(dib.GetBits()[i], invert ? 245 - l : l + 10)
                << i << " " << frame[static_cast<std::size_t>(i)];
        }
    }
}

} // namespace

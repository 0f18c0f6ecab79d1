// Autoscale: exact limits, the sampled 5 %/95 % range of images, the widened range
// of graphs and the rules for equal limits.
#include "display/Autoscale.h"
#include "tests/display/MemoryDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(Percentile, IndicesUseTheSinglePrecisionFactors)
{
    EXPECT_EQ(PercentileLowIndex(10000), 500u);
    EXPECT_EQ(PercentileHighIndex(10000), 9499u);
    EXPECT_EQ(PercentileLowIndex(19), 0u);
    EXPECT_EQ(PercentileHighIndex(20), 18u);
}

TEST(Percentile, RangeIsWidenedByATenthWithinTheExtremes)
{
    // 0..9999 with ten outliers at each end, shuffled.
    std::vector<int32_t> s(10000);
    // 7919 shares no factor with 10000, so i * 7919 % 10000 reaches each slot exactly once and no
    // value is lost.
    for (int i = 0; i < 10000; ++i) {
        const int32_t v = i < 10 ? -100000 : i >= 9990 ? 100000 : i;
        s[static_cast<std::size_t>((i * 7919) % 10000)] = v;
    }
    // The size is in bytes, hence the 4 for each X_LONG sample. Sorted, index 500 holds 500 and
    // index 9499 holds 9499; their distance 8999 widens the range by about 899.9 to -399.9 and
    // 10398.9, well inside the outliers.
    DRange r;
    FindPercentileRange(s.data(), s.size() * 4, r, X_LONG);
    // The factor has to be the float 0.1 widened to double: a double 0.1 differs by about 0.00001
    // here, more than EXPECT_DOUBLE_EQ allows.
    const double spread = 8999.0 * static_cast<double>(0.1f);
    EXPECT_DOUBLE_EQ(r.low, 500.0 - spread);
    EXPECT_DOUBLE_EQ(r.high, 9499.0 + spread);
    // Reads s by sorted rank, so it relies on the call above having sorted the buffer in place.
    EXPECT_DOUBLE_EQ(PercentileSpread(X_LONG, s.data(), 9499, 500), spread);
}

TEST(Percentile, NarrowSamplesStayWithinTheirExtremesAndUnsignedLowsAtZero)
{
    // Sorted this is one 0, ninety-eight 3s and one 200, so both percentile samples are 3 and
    // their distance is 0.
    std::vector<uint8_t> s(100, 3);
    s[0] = 0;
    s[99] = 200;
    DRange r;
    FindPercentileRange(s.data(), s.size(), r, X_BYTE);
    // Spread 0 falls back to the full extent, then the extremes bound it.
    EXPECT_EQ(r.low, 0.0);
    EXPECT_EQ(r.high, 200.0);
    // A type code that is not handled must leave the caller's range alone.
    DRange untouched{1, 2};
    FindPercentileRange(s.data(), s.size(), untouched, 9);
    EXPECT_EQ(untouched.high, 2.0);
}

TEST(Samples, SortComparesByTheNativeType)
{
    std::vector<int16_t> a = {5, -3, 32767, -32768, 0};
    SortSamples(X_SHORT, a.data(), a.size());
    EXPECT_EQ(a, (std::vector<int16_t>{-32768, -3, 0, 5, 32767}));
    // Compared as signed 32-bit numbers, the two large values would be negative and sort before 1.
    std::vector<uint32_t> b = {4000000000u, 1, 3000000000u};
    SortSamples(X_ULONG, b.data(), b.size());
    EXPECT_EQ(b, (std::vector<uint32_t>{1, 3000000000u, 4000000000u}));
    // NaN compares false with everything, so a plain less-than gives no valid order; the sort has
    // to put NaNs last.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> c = {nan, 2.5f, -1.0f, nan, 0.0f};
    SortSamples(X_FLOAT, c.data(), c.size());
    EXPECT_EQ(c[0], -1.0f);
    EXPECT_EQ(c[2], 2.5f);
    EXPECT_TRUE(std::isnan(c[3]) && std::isnan(c[4]));
}

TEST(Samples, GatherTakesEveryStrideThPixelByElementWidth)
{
    const double d[] = {1, 2, 3, 4, 5, 6, 7};
    double out[3] = {};
    // Three samples at stride 3 are the elements 0, 3 and 6, that is 1, 4 and 7.
    EXPECT_EQ(GatherSamples(out, d, 3, 3, X_DOUBLE), 0);
    EXPECT_EQ(out[2], 7.0);
    const uint8_t b[] = {9, 8, 7, 6, 5};
    uint8_t ob[2] = {};
    GatherSamples(ob, b, 2, 4, X_BYTE);
    EXPECT_EQ(ob[1], 5);
    // Type 0 has no element width, so nothing is copied and the ones stay.
    uint8_t none[2] = {1, 1};
    GatherSamples(none, b, 2, 1, 0);
    EXPECT_EQ(none[0], 1);
}

TEST(ScanMinMax, WidensOverNativeValuesAndSkipsNan)
{
    // 65535 read as a signed 16-bit value would be -1 and become the low end instead.
    const uint16_t u[] = {7, 65535, 3};
    DRange r{7, 7};
    ScanMinMax(X_UINT16, r, u, 3);
    EXPECT_EQ(r.low, 3);
    EXPECT_EQ(r.high, 65535);
    const float f[] = {std::numeric_limits<float>::quiet_NaN(), 2.0f, -4.0f};
    // A NaN start stands for no limits yet: the first real number replaces it, while the NaN in
    // the data is passed over.
    DRange nanStart{std::nan(""), std::nan("")};
    ScanMinMax(X_FLOAT, nanStart, f, 3);
    EXPECT_EQ(nanStart.low, -4.0);
    EXPECT_EQ(nanStart.high, 2.0);
}

// A native file's frames sit 4100 bytes in: doubles 4 bytes off their alignment, across
// more than one copy chunk, with the extremes in the last one.
TEST(ScanMinMax, OffAlignmentDoublesGiveTheSameRange)
{
    constexpr std::size_t n = 10000;
    // The 8 spare bytes leave room for the 4-byte shift. Values go in through memcpy because a
    // double may not be written through a misaligned pointer.
    std::vector<unsigned char> bytes(n * sizeof(double) + 8);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = i == n - 2 ? -1e9 : i == n - 1 ? 1e9 : double(i % 97);
        std::memcpy(bytes.data() + 4 + i * sizeof v, &v, sizeof v);
    }
    DRange r{std::nan(""), std::nan("")};
    ScanMinMax(X_DOUBLE, r, bytes.data() + 4, n);
    EXPECT_EQ(r.low, -1e9);
    EXPECT_EQ(r.high, 1e9);
}

// An image window over a document of one frame.
struct ImageWindow
{
    MemoryDocument doc;
    CDispInfo info;
    ImageWindow(int w, int h, int type) : doc(w, h, 1, type)
    {
        info.m_dataSize = DTriple{static_cast<double>(w), static_cast<double>(h), 1};
        info.m_visibleHigh = info.m_dataSize;
    }
    // Mode 1 asks for the exact extremes, mode 2 for the sampled percentile range. The limits
    // already in info.m_intensity come back when the region holds no data.
    DRange Scale(int mode, CDRect region)
    {
        info.SetNeedAutoscale(mode);
        DRange out;
        info.AutoscaleImage(&out, doc.GetFrameBlock(1), region);
        return out;
    }
};

TEST(AutoscaleImage, NormalModeFindsTheExactExtremesOfTheRegion)
{
    ImageWindow w(20, 10, X_SHORT);
    w.doc.Set<int16_t>(1, 5, 5, -300);
    w.doc.Set<int16_t>(1, 6, 6, 900);
    w.doc.Set<int16_t>(1, 20, 10, 5000);               // outside the region
    const DRange r = w.Scale(1, CDRect{7.4, 7, 2, 3}); // normalised and rounded to 2..7
    EXPECT_EQ(r.low, -300);
    EXPECT_EQ(r.high, 900);
    EXPECT_EQ(w.info.m_intensity.high, 900);
}

TEST(AutoscaleImage, RegionRightOfTheDataLeavesTheLimits)
{
    ImageWindow w(20, 10, X_UINT16);
    w.info.m_intensity = DRange{11, 22};
    const DRange r = w.Scale(1, CDRect{25, 1, 30, 5});
    EXPECT_EQ(r.low, 11);
    EXPECT_EQ(r.high, 22);
}

TEST(AutoscaleImage, NegativeCornerTakesTheVisibleColumns)
{
    ImageWindow w(20, 4, X_UINT16);
    w.doc.Set<uint16_t>(1, 3, 2, 40);
    w.doc.Set<uint16_t>(1, 15, 2, 90);
    // Clamping the corner to columns 1..2 would find only zeros; the 90 at column 15 is found
    // because the visible columns 10..18 replace the region's own.
    w.info.m_visibleLow.x = 10;
    w.info.m_visibleHigh.x = 18;
    const DRange r = w.Scale(1, CDRect{-5, 1, 2, 4});
    EXPECT_EQ(r.low, 0);
    EXPECT_EQ(r.high, 90);
}

TEST(AutoscaleImage, RegionIsClampedToTheFrameTheDocumentHolds)
{
    ImageWindow w(8, 4, X_UINT16);
    w.doc.Set<uint16_t>(1, 8, 4, 77);
    // The window believes in a larger frame than the document holds.
    w.info.m_dataSize = DTriple{500, 500, 1};
    const DRange r = w.Scale(1, CDRect{1, 1, 500, 500});
    EXPECT_EQ(r.high, 77);
    const DRange p = w.Scale(2, CDRect{1, 1, 500, 500});
    EXPECT_LE(p.high, 77);
}

TEST(AutoscaleImage, SmallRegionIsSampledCompletely)
{
    ImageWindow w(100, 100, X_UINT16);
    // The same shuffle as above: each value from 0 to 9999 occurs once, and pixel (1, 1) holds the
    // 0.
    for (int y = 1; y <= 100; ++y)
        for (int x = 1; x <= 100; ++x)
            w.doc.Set<uint16_t>(1, x, y, static_cast<uint16_t>(((y - 1) * 100 + (x - 1)) * 7919 % 10000));
    w.doc.Set<uint16_t>(1, 1, 1, 60000); // one outlier replaces value 0
    const DRange r = w.Scale(2, CDRect{1, 1, 100, 100});
    // Sorted samples are 1..9999 then 60000: lo index 500 -> 501, hi 9499 -> 9500;
    // the low end is bounded by the smallest sample.
    const double spread = (9500.0 - 501.0) * static_cast<double>(0.1f);
    EXPECT_EQ(r.low, 1.0);
    EXPECT_DOUBLE_EQ(r.high, 9500.0 + spread);
}

TEST(AutoscaleImage, LargeRegionSamplesEveryEighthPixelOfEveryEighthRow)
{
    // A step of 8 takes 128 by 128 samples from this region, all of them 1000; a read off that
    // grid would bring in a 5.
    ImageWindow w(1024, 1024, X_UINT16);
    for (int y = 1; y <= 1024; ++y)
        for (int x = 1; x <= 1024; ++x) {
            // Sampled pixels sit half a step inside: columns and rows 5, 13, 21, ...
            const bool sampled = (x - 5) % 8 == 0 && (y - 5) % 8 == 0 && x >= 5 && y >= 5;
            w.doc.Set<uint16_t>(1, x, y, sampled ? 1000 : 5);
        }
    const DRange r = w.Scale(2, CDRect{1, 1, 1024, 1024});
    EXPECT_EQ(r.low, 1000);
    EXPECT_EQ(r.high, 1000); // all samples equal: the limits stay equal
}

// A graph window over a document of several frames.
struct GraphWindow
{
    MemoryDocument doc;
    CDispInfo info;
    // Each strip is a row of the document and one curve; at first only strip 1 of frame 1 is
    // visible.
    GraphWindow(int points, int strips, int frames) : doc(points, strips, frames, X_DOUBLE)
    {
        info.m_pictureType = PELLAM_GRAPH;
        info.m_dataSize =
            DTriple{static_cast<double>(points), static_cast<double>(strips), static_cast<double>(frames)};
        info.m_visibleHigh = DTriple{static_cast<double>(points), 1, 1};
    }
    DRange Scale(int mode, int frame = 1)
    {
        info.SetNeedAutoscale(mode);
        DRange out;
        info.AutoscaleGraph(&out, doc, frame, info.m_roi.box);
        return out;
    }
};

TEST(AutoscaleGraph, EqualValuesGetAUsableRange)
{
    struct Case
    {
        double value, low, high;
    };
    // Equal limits would leave no height to draw in: 0 and 7 get one unit on either side, 0.5 is
    // halved and doubled, and for -0.5 the two swap so that low stays below high.
    const Case cases[] = {{0.0, -1.0, 1.0}, {0.5, 0.25, 1.0}, {-0.5, -1.0, -0.25}, {7.0, 6.0, 8.0}};
    for (const auto& c : cases) {
        GraphWindow g(10, 1, 1);
        for (int x = 1; x <= 10; ++x)
            g.doc.Set<double>(1, x, 1, c.value);
        const DRange r = g.Scale(1);
        EXPECT_EQ(r.low, c.low) << c.value;
        EXPECT_EQ(r.high, c.high) << c.value;
    }
}

TEST(AutoscaleGraph, FivePercentModeWidensByTwoAndAHalfPercent)
{
    GraphWindow g(101, 1, 1);
    for (int x = 1; x <= 101; ++x)
        g.doc.Set<double>(1, x, 1, x - 1);
    // For graphs mode 2 cuts nothing off: it adds 2.5 % of the extent 100 at each end, giving -2.5
    // and 102.5.
    const DRange r = g.Scale(2);
    EXPECT_DOUBLE_EQ(r.low, -2.5);
    EXPECT_DOUBLE_EQ(r.high, 102.5);
    EXPECT_EQ(g.Scale(1).high, 100.0);
}

TEST(AutoscaleGraph, CurvesAsFramesStopAtTheLastAcquiredFrame)
{
    GraphWindow g(5, 2, 10);
    // With m_plotFrame at 0 the frames become the second axis and the strips the third, so the
    // sizes below read 5 points, 10 frames, 2 strips.
    g.info.m_plotFrame = 0;
    g.info.m_dataSize = DTriple{5, 10, 2};
    g.info.m_visibleLow = DTriple{1, 1, 1};
    g.info.m_visibleHigh = DTriple{5, 10, 2};
    g.info.m_cursor.indexZ = 2; // strip 2 of every frame
    for (int f = 1; f <= 10; ++f)
        for (int x = 1; x <= 5; ++x) {
            g.doc.Set<double>(f, x, 2, f <= 3 ? f * 10.0 : 1e6);
            g.doc.Set<double>(f, x, 1, -1e6); // the other strip is never read
        }
    // Frames 1 to 3 hold 10, 20 and 30. Frame 7, asked for below, is not ready yet, and none of
    // the 1e6 values may reach the result.
    g.doc.lastReady = 3;
    const DRange r = g.Scale(1, 7);
    EXPECT_EQ(r.low, 10.0);
    EXPECT_EQ(r.high, 30.0);
}

TEST(AutoscaleGraph, RoiBoxScansOnlyTheCursorCurveBetweenItsEdges)
{
    GraphWindow g(20, 3, 1);
    g.info.m_visibleHigh = DTriple{20, 3, 1};
    for (int s = 1; s <= 3; ++s)
        for (int x = 1; x <= 20; ++x)
            g.doc.Set<double>(1, x, s, s == 2 ? x : 1000.0 + x);
    // Curve 2 holds its own x positions, so the limits tell which points were scanned; the other
    // curves start at 1001 and would show at once.
    g.info.m_cursor.indexY = 2;
    g.info.m_roiBoxOn = 1;
    // The edges are given right to left and must be swapped to 5..12; the zero top and bottom do
    // not limit the scan.
    g.info.m_roi.box = CDRect{12, 0, 5, 0}; // pixels while calibration is off
    const DRange r = g.Scale(1);
    EXPECT_EQ(r.low, 5.0);
    EXPECT_EQ(r.high, 12.0);
    // Both edges lie beyond the 20 points, so the limits set on the next line must survive.
    g.info.m_roi.box = CDRect{30, 0, 40, 0};
    g.info.m_intensity = DRange{3, 4};
    const DRange unchanged = g.Scale(1);
    EXPECT_EQ(unchanged.low, 3.0);
    EXPECT_EQ(unchanged.high, 4.0);
}

} // namespace

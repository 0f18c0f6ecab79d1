// The statistics process on a 5 x 4 fixture: the twelve outputs, a sub-region, the row
// length from XLENGTH, and regions that do not fit.
#include "libs/qvdp/Qvdp.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using qvdp::test::TestProcess;

namespace {

// 9 occurs three times and 1 twice: the first in row-major order is reported.
const std::vector<int16_t> kFixture{
    3, 1, 4, 1, 5, //
    9, 2, 6, 5, 3, //
    5, 8, 9, 7, 9, //
    3, 2, 3, 8, 4, //
};

// The constants below fill this by position, so the order of the fields matters. Positions are
// one-based and count from the frame's first pixel, not the region's.
struct Expected
{
    double centreX, centreY, maxValue, minValue, total, average, sigma;
    QVDP_LONG maxX, maxY, minX, minY, pixels;
};

void ExpectResults(TestProcess& p, const Expected& e)
{
    // The order the statistics dialog reads them: longs 503-506 and 512, then the doubles.
    EXPECT_EQ(p.Long(IMAGESTATS_MAX_INTENSITY_X), e.maxX);
    EXPECT_EQ(p.Long(IMAGESTATS_MAX_INTENSITY_Y), e.maxY);
    EXPECT_EQ(p.Long(IMAGESTATS_MIN_INTENSITY_X), e.minX);
    EXPECT_EQ(p.Long(IMAGESTATS_MIN_INTENSITY_Y), e.minY);
    EXPECT_EQ(p.Long(IMAGESTATS_TOTAL_PIXELS), e.pixels);
    EXPECT_NEAR(p.Double(IMAGESTATS_CENTEROFMASS_X), e.centreX, 1e-12);
    EXPECT_NEAR(p.Double(IMAGESTATS_CENTEROFMASS_Y), e.centreY, 1e-12);
    // Maximum, minimum and total are small whole numbers that a double holds exactly, so they are
    // compared for equality; the figures that come from a division or a root get a tolerance.
    EXPECT_EQ(p.Double(IMAGESTATS_MAX_INTENSITY), e.maxValue);
    EXPECT_EQ(p.Double(IMAGESTATS_MIN_INTENSITY), e.minValue);
    EXPECT_EQ(p.Double(IMAGESTATS_TOTAL_INTENSITY), e.total);
    EXPECT_NEAR(p.Double(IMAGESTATS_AVERAGE_INTENSITY), e.average, 1e-12);
    EXPECT_NEAR(p.Double(IMAGESTATS_STANDARD_DEVIATION), e.sigma, 1e-12);
}

// The column sums 20, 13, 22, 21, 21 weighted by 1 to 5 make 301, and the row sums 14, 25, 38, 20
// weighted by 1 to 4 make 258, over a total of 97. The squares add up to 609, so sigma is the root
// of (609 - 97 * 97 / 20) / 19: the divisor is one less than the pixel count.
const Expected kWhole{301.0 / 97.0, 258.0 / 97.0, 9, 1, 97, 4.85, 2.7003898354048617, 1, 2, 2, 1, 20};
// Columns 2 to 4 of rows 2 and 3 hold 2 6 5 and 8 9 7. The total is 37, and sigma is the root of
// (259 - 37 * 37 / 6) / 5.
const Expected kInner{113.0 / 37.0, 98.0 / 37.0, 9, 2, 37, 37.0 / 6.0, 2.48327740429189, 3, 3, 2, 2, 6};

// Set up as the statistics dialog does: bounds and lengths as longs, then the source type.
void Region(TestProcess& p, int32_t xs, int32_t xe, int32_t xlen, int32_t ys, int32_t ye, int32_t ylen)
{
    // Bounds are one-based and include both ends. As long as XPIXELS is unset, XLENGTH is the
    // length of a whole frame row, not of the region.
    ASSERT_EQ(p.Set(XSTART, xs), 1);
    ASSERT_EQ(p.Set(XEND, xe), 1);
    ASSERT_EQ(p.Set(XLENGTH, xlen), 1);
    ASSERT_EQ(p.Set(YSTART, ys), 1);
    ASSERT_EQ(p.Set(YEND, ye), 1);
    ASSERT_EQ(p.Set(YLENGTH, ylen), 1);
}

TEST(Statistics, TheWholeFixtureGivesAllTwelveOutputs)
{
    TestProcess p(IMAGE_STATISTICS);
    Region(p, 1, 5, 5, 1, 4, 4);
    ASSERT_EQ(p.Set(SRC_DATATYPE, QVDP_X_SHORT), 1);
    ASSERT_EQ(p.Run(kFixture.data()), 1);
    ExpectResults(p, kWhole);
}

TEST(Statistics, EveryPixelTypeGivesTheSameFigures)
{
    auto run = [](int32_t type, auto sample) {
        using T = decltype(sample);
        // The fixture's values run from 1 to 9, so the conversion is exact in each of these types
        // and one set of figures serves them all.
        std::vector<T> frame(kFixture.begin(), kFixture.end());
        TestProcess p(IMAGE_STATISTICS);
        Region(p, 1, 5, 5, 1, 4, 4);
        p.Set(SRC_DATATYPE, type);
        ASSERT_EQ(p.Run(frame.data()), 1) << type;
        ExpectResults(p, kWhole);
    };
    run(QVDP_X_BYTE, uint8_t());
    run(QVDP_X_UINT16, uint16_t());
    run(QVDP_X_LONG, int32_t());
    run(QVDP_X_ULONG, uint32_t());
    run(QVDP_X_FLOAT, float());
    run(QVDP_X_DOUBLE, double());
}

TEST(Statistics, ASubRegionReportsFramePositions)
{
    TestProcess p(IMAGE_STATISTICS);
    Region(p, 2, 4, 5, 2, 3, 4);
    p.Set(SRC_DATATYPE, QVDP_X_SHORT);
    ASSERT_EQ(p.Run(kFixture.data()), 1);
    ExpectResults(p, kInner);
}

TEST(Statistics, TheFrameSizeComesFromXPixelsWhenGiven)
{
    // Lengths as a script sets them (the range length); the frame size as XPIXELS/YPIXELS.
    TestProcess p(IMAGE_STATISTICS);
    // XLENGTH is 3 here while the frame's rows are 5 long. XPIXELS must win, or the second row
    // would be read from the fourth pixel.
    Region(p, 2, 4, 3, 2, 3, 2);
    p.Set(XPIXELS, 5);
    p.Set(YPIXELS, 4);
    p.Set(SRC_DATATYPE, QVDP_X_SHORT);
    ASSERT_EQ(p.Run(kFixture.data()), 1);
    ExpectResults(p, kInner);
}

TEST(Statistics, UnsetBoundsMeanTheWholeFrame)
{
    TestProcess p(IMAGE_STATISTICS);
    p.Set(XPIXELS, 5);
    p.Set(YPIXELS, 4);
    p.Set(SRC_DATATYPE, QVDP_X_SHORT);
    ASSERT_EQ(p.Run(kFixture.data()), 1);
    ExpectResults(p, kWhole);
}

TEST(Statistics, ARegionThatDoesNotFitTheFrameIsRefused)
{
    struct Case
    {
        int32_t xs, xe, xlen, ys, ye, ylen;
    };
    // In order: a column past the row, a row past the frame, start after end in x, start after end
    // in y, and a row length of 0.
    const Case cases[] = {
        {1, 6, 5, 1, 4, 4}, {1, 5, 5, 1, 5, 4}, {4, 3, 5, 1, 4, 4}, {1, 5, 5, 3, 2, 4}, {1, 5, 0, 1, 4, 4}};
    for (const Case& c : cases) {
        TestProcess p(IMAGE_STATISTICS);
        Region(p, c.xs, c.xe, c.xlen, c.ys, c.ye, c.ylen);
        p.Set(SRC_DATATYPE, QVDP_X_SHORT);
        EXPECT_EQ(p.Run(kFixture.data()), 0) << c.xs << ".." << c.xe << " of " << c.xlen;
    }
    // The region fits, but without a source type the pixels cannot be read, so the run is refused.
    TestProcess noType(IMAGE_STATISTICS);
    Region(noType, 1, 5, 5, 1, 4, 4);
    EXPECT_EQ(noType.Run(kFixture.data()), 0);
}

TEST(Statistics, OnePixelHasNoSpreadAndADarkRegionCentresOnItself)
{
    const std::vector<float> dark(6, 0.0f);
    TestProcess p(IMAGE_STATISTICS);
    Region(p, 1, 3, 3, 1, 2, 2);
    p.Set(SRC_DATATYPE, QVDP_X_FLOAT);
    ASSERT_EQ(p.Run(dark.data()), 1);
    // With a total of 0 the centre of mass would divide by zero, so the middle of the region is
    // reported: (1 + 3) / 2 = 2 and (1 + 2) / 2 = 1.5.
    EXPECT_EQ(p.Double(IMAGESTATS_CENTEROFMASS_X), 2.0);
    EXPECT_EQ(p.Double(IMAGESTATS_CENTEROFMASS_Y), 1.5);
    EXPECT_EQ(p.Double(IMAGESTATS_STANDARD_DEVIATION), 0.0);
    // The same process takes the new region and keeps its source type. With one pixel the divisor
    // of the deviation would be 0, and the result has to be 0.
    Region(p, 2, 2, 3, 2, 2, 2);
    ASSERT_EQ(p.Run(dark.data()), 1);
    EXPECT_EQ(p.Long(IMAGESTATS_TOTAL_PIXELS), 1);
    EXPECT_EQ(p.Double(IMAGESTATS_STANDARD_DEVIATION), 0.0);
}

} // namespace

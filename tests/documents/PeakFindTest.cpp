// The peak search: positions that halve the area above the baseline, the
// highest peaks kept when there are more than asked for, and short strips.
#include "documents/PeakFind.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Found
{
    std::vector<double> positions;
    std::vector<double> heights;
};

// Runs the two steps in the order they need: EstimateNoise fills d and gives the noise level, then
// FindPeaks uses d with a threshold of factor times noise. The result vectors start at the
// maximum, because FindPeaks writes into them, and are cut to the count it returns.
Found Search(const std::vector<double>& y, double sensitivityFactor, int maximum, int order = 0)
{
    std::vector<double> d(y.size());
    const double noise = EstimateNoise(y, d);
    Found f{std::vector<double>(std::size_t(maximum)), std::vector<double>(std::size_t(maximum))};
    const int count = FindPeaks(y, d, sensitivityFactor * noise, f.positions, f.heights, order);
    f.positions.resize(std::size_t(count));
    f.heights.resize(std::size_t(count));
    return f;
}

// A position can fall between points: 2, 8, 8, 2 has an area of 20, and half of it lies midway
// between points 5 and 6. The first strip reports a height of 8 although its top value is 9, so a
// height is not simply the largest value.
TEST(PeakFind, CalibrationLampLinesAreFoundAtTheirAreaCentre)
{
    struct Case
    {
        std::vector<double> strip;
        double position;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0}, 5.0},
        {{0, 0, 0, 0, 2, 8, 8, 2, 0, 0, 0, 0}, 5.5},
    };
    for (const Case& c : cases) {
        const Found f = Search(c.strip, 0.02, 10);
        ASSERT_EQ(f.positions.size(), 1u);
        EXPECT_DOUBLE_EQ(f.positions[0], c.position);
        EXPECT_DOUBLE_EQ(f.heights[0], 8.0);
    }
}

TEST(PeakFind, AFlatOrShortStripHasNoPeaks)
{
    EXPECT_TRUE(Search(std::vector<double>(12, 3.0), 0.0, 10).positions.empty());
    EXPECT_TRUE(Search({0, 5}, 0.0, 10).positions.empty());
    EXPECT_TRUE(Search({5}, 0.0, 10).positions.empty());
    std::vector<double> one{7};
    std::vector<double> d(1, -1.0);
    EXPECT_EQ(EstimateNoise(one, d), 0.0);
    EXPECT_EQ(d[0], 0.0);
}

TEST(PeakFind, MorePeaksThanAskedForKeepsTheHighestAndOrdersOnRequest)
{
    // Peaks of heights 2, 6, 4 and 8 at points 4, 12, 20 and 28.
    std::vector<double> y(36, 0.0);
    const double heights[] = {2, 6, 4, 8};
    for (int p = 0; p < 4; ++p) {
        const int c = 4 + 8 * p;
        y[std::size_t(c - 1)] = heights[p] / 2;
        y[std::size_t(c)] = heights[p];
        y[std::size_t(c + 1)] = heights[p] / 2;
    }
    // With order 0 the peaks come highest first; +1 sorts the kept ones by rising position and -1
    // by falling position.
    const Found kept = Search(y, 0.0, 2);
    EXPECT_EQ(kept.heights, (std::vector<double>{8, 6}));
    EXPECT_EQ(kept.positions, (std::vector<double>{28, 12}));
    EXPECT_EQ(Search(y, 0.0, 2, +1).positions, (std::vector<double>{12, 28}));
    EXPECT_EQ(Search(y, 0.0, 2, -1).positions, (std::vector<double>{28, 12}));
    EXPECT_EQ(Search(y, 0.0, 10, +1).positions, (std::vector<double>{4, 12, 20, 28}));
}

// The spans 100, 300 and 600 give steps of 1, 2 and 5. An empty, infinite or NaN span has no
// usable size and falls back to 1.
TEST(PeakFind, RangeStepIsADecadeFractionAndOneForAnEmptySpan)
{
    EXPECT_DOUBLE_EQ(RangeStep(0, 100), 1.0);
    EXPECT_DOUBLE_EQ(RangeStep(400, 700), 2.0);
    EXPECT_DOUBLE_EQ(RangeStep(0, 600), 5.0);
    EXPECT_DOUBLE_EQ(RangeStep(5, 5), 1.0);
    EXPECT_DOUBLE_EQ(RangeStep(0, INFINITY), 1.0);
    EXPECT_DOUBLE_EQ(RangeStep(NAN, 3), 1.0);
}

} // namespace

// The online repair stages on small fixtures: blemish columns, spatial and temporal cosmic
// rays, absorbance against a reference frame or strip, and software binning of patterns.
#include "libs/qvdp/Qvdp.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using qvdp::test::TestProcess;

namespace {

// A run of bad columns is filled along the straight line between the good columns on its two
// sides: 10 and 40 lie three steps apart, so the two columns between them become 20 and 30, and 0
// and 3 give 1 and 2. The last column is bad with no good column to its right, so it copies its
// left neighbour, 50 and 7.
TEST(BlemishRemoval, BadColumnsTakeTheLineBetweenTheNearestGoodOnes)
{
    std::vector<int32_t> pattern{0, 1, 1, 0, 0, 1};
    std::vector<uint16_t> frame{10, 99, 99, 40, 50, 99, //
                                0,  99, 99, 3,  7,  99};
    TestProcess p(BLEMISH_REMOVAL);
    p.Frame(6, 2, QVDP_X_UINT16, 0);
    ASSERT_EQ(p.SetAddress(BLEMISH_PATTERN, pattern.data()), 1);
    pattern.assign(6, 1); // the caller frees its pattern after the call: the library keeps a copy
    // Source and destination are the same buffer here, so this also covers repair in place.
    p.SetAddress(DEST_PTR, frame.data());
    ASSERT_EQ(p.Run(frame.data()), 1);
    EXPECT_EQ(frame, (std::vector<uint16_t>{10, 20, 30, 40, 50, 50, 0, 1, 2, 3, 7, 7}));
}

// The first column has no good column on its left and takes 2.5 from its right. The output starts
// at -1 in each place, so a good column that was not copied across would show, and the source must
// keep its 5.
TEST(BlemishRemoval, AFirstBadColumnCopiesItsRightNeighbourIntoAnotherBuffer)
{
    const std::vector<int32_t> pattern{1, 0, 0};
    const std::vector<float> frame{5.0f, 2.5f, 1.0f};
    std::vector<float> out(3, -1.0f);
    TestProcess p(BLEMISH_REMOVAL);
    p.Frame(3, 1, QVDP_X_FLOAT, 0);
    p.SetAddress(BLEMISH_PATTERN, pattern.data());
    p.SetAddress(DEST_PTR, out.data());
    ASSERT_EQ(p.Run(frame.data()), 1);
    EXPECT_EQ(out, (std::vector<float>{2.5f, 2.5f, 1.0f}));
    EXPECT_EQ(frame[0], 5.0f);
}

// The call passes a bare address, so the number of columns has to come from XPIXELS, and a pattern
// given before the width is refused with 0. When both columns are bad there is no good value to
// draw on: the run still succeeds and the frame stays 4, 8.
TEST(BlemishRemoval, APatternNeedsTheFrameWidthFirstAndAllBadLeavesTheFrame)
{
    const std::vector<int32_t> pattern{1, 1};
    TestProcess p(BLEMISH_REMOVAL);
    EXPECT_EQ(p.SetAddress(BLEMISH_PATTERN, pattern.data()), 0);
    p.Frame(2, 1, QVDP_X_UINT16, 0);
    ASSERT_EQ(p.SetAddress(BLEMISH_PATTERN, pattern.data()), 1);
    std::vector<uint16_t> frame{4, 8};
    ASSERT_EQ(p.Run(frame.data()), 1);
    EXPECT_EQ(frame, (std::vector<uint16_t>{4, 8}));
}

std::vector<uint16_t> Flat(int32_t w, int32_t h, uint16_t level)
{
    // Both factors are widened before the product, so it is not computed in 32 bits.
    return std::vector<uint16_t>(size_t(w) * size_t(h), level);
}

// The centre pixel has seven neighbours at 100 and one at 120, so its median is 100. The corner
// and edge hits have fewer neighbours inside the frame and must still come back as 100. The pixel
// at 120 touches the hit of 1000 and must keep its value all the same.
TEST(CosmicRayRemoval, SinglePixelHitsTakeTheirNeighbourhoodMedian)
{
    auto frame = Flat(5, 5, 100);
    frame[2 * 5 + 2] = 1000; // centre
    frame[0] = 5000;         // corner
    frame[4 * 5 + 2] = 900;  // edge
    frame[1 * 5 + 3] = 120;  // noise, kept
    TestProcess p(COSMIC_RAY_REMOVAL);
    ASSERT_EQ(p.SetDouble(CRR_SENSITIVITY, 50.0), 1);
    ASSERT_EQ(p.SetDouble(CRR_MINIMUM_RATIO, 0.25), 1);
    p.Frame(5, 5, QVDP_X_UINT16, 0);
    p.SetAddress(DEST_PTR, frame.data());
    ASSERT_EQ(p.Run(frame.data()), 1);
    auto expected = Flat(5, 5, 100);
    expected[1 * 5 + 3] = 120;
    EXPECT_EQ(frame, expected);
}

TEST(CosmicRayRemoval, SmoothStructureIsLeftAlone)
{
    std::vector<float> frame(6 * 4);
    // On this ramp the neighbours of an inner pixel lie in pairs 10, 30, 40 and 50 above and below
    // it, so the pixel is its own median. At the corner of 330 the neighbours are 280, 290 and
    // 320, a step that must not count as a hit. No sensitivity is set, so the defaults are what is
    // tested.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            frame[size_t(y * 6 + x)] = float(100 + 40 * x + 10 * y);
    const auto before = frame;
    TestProcess p(COSMIC_RAY_REMOVAL);
    p.Frame(6, 4, QVDP_X_FLOAT, 0);
    ASSERT_EQ(p.Run(frame.data()), 1) << "no destination: repaired where it lies";
    EXPECT_EQ(frame, before);
}

TEST(CosmicRayRemoval, SensitivityDecidesAboutModerateSpikes)
{
    // A spike 40 above a level of 100 (4 deviations): caught at full sensitivity, kept at 50.
    for (double sensitivity : {100.0, 50.0}) {
        // Each pass needs a new frame, because without a DEST_PTR the run repairs the frame
        // itself.
        auto frame = Flat(3, 3, 100);
        frame[4] = 140;
        TestProcess p(COSMIC_RAY_REMOVAL);
        p.SetDouble(CRR_SENSITIVITY, sensitivity);
        p.Frame(3, 3, QVDP_X_UINT16, 0);
        ASSERT_EQ(p.Run(frame.data()), 1);
        EXPECT_EQ(frame[4], sensitivity == 100.0 ? 100 : 140) << sensitivity;
    }
}

// The process keeps a reference between runs, so the four frames must go through one process in
// this order. The first has nothing to compare with and passes unchanged. In the second, 1000
// against 100 is a hit and 110 against 100 is not. In the third the middle pixel falls from the
// raw 1000 to 100, and a fall must not be replaced by the old value. The fourth jumps again and is
// repaired from the third.
TEST(TemporalCosmicRayRemoval, AHitTakesThePreviousFramesValueAndTheRawFrameBecomesTheReference)
{
    TestProcess p(TEMPORAL_COSMIC_RAY_REMOVAL);
    p.Frame(3, 1, QVDP_X_UINT16, 0);
    std::vector<uint16_t> f1{100, 100, 100}, f2{100, 1000, 110}, f3{100, 100, 100}, f4{100, 1000, 100};
    ASSERT_EQ(p.Run(f1.data()), 1);
    EXPECT_EQ(f1, (std::vector<uint16_t>{100, 100, 100}));
    ASSERT_EQ(p.Run(f2.data()), 1);
    EXPECT_EQ(f2, (std::vector<uint16_t>{100, 100, 110}));
    ASSERT_EQ(p.Run(f3.data()), 1);
    EXPECT_EQ(f3, (std::vector<uint16_t>{100, 100, 100}));
    ASSERT_EQ(p.Run(f4.data()), 1);
    EXPECT_EQ(f4, (std::vector<uint16_t>{100, 100, 100}));
}

TEST(TemporalCosmicRayRemoval, AChangedFrameSizeStartsAFreshReference)
{
    TestProcess p(TEMPORAL_COSMIC_RAY_REMOVAL);
    p.Frame(2, 1, QVDP_X_UINT16, 0);
    std::vector<uint16_t> a{100, 100}, b{100, 1000, 1000};
    ASSERT_EQ(p.Run(a.data()), 1);
    // Against the old two-pixel reference the middle value of 1000 would be a hit and the third
    // pixel would have no partner. The new width must drop that reference, so the frame passes as
    // a first one does.
    p.Set(XPIXELS, 3);
    ASSERT_EQ(p.Run(b.data()), 1);
    EXPECT_EQ(b, (std::vector<uint16_t>{100, 1000, 1000}));
}

// The logarithm is to base 10: 10 over 100 gives 1, 100 over 100 gives 0 and 1 over 1000 gives 3.
// A sample of 0, a negative reference and a reference of 0 have no usable logarithm, and each
// gives 0.
TEST(Absorbance, MinusLogOfSampleOverReference)
{
    const std::vector<uint16_t> sample{10, 100, 1, 0, 50, 7};
    const std::vector<float> reference{100.0f, 100.0f, 1000.0f, 5.0f, -5.0f, 0.0f};
    std::vector<float> out(6, -9.0f);
    TestProcess p(ABSORBANCE_PROCESSING);
    // A source type of 0 makes Frame skip SRC_DATATYPE, which is set further down, after the
    // reference and its type.
    p.Frame(3, 2, 0, QVDP_X_FLOAT);
    ASSERT_EQ(p.SetAddress(IF1_INPUT_PTR, reference.data()), 1);
    ASSERT_EQ(p.Set(IF1_DATATYPE, QVDP_X_FLOAT), 1);
    ASSERT_EQ(p.Set(SRC_DATATYPE, QVDP_X_UINT16), 1);
    p.SetAddress(DEST_PTR, out.data());
    ASSERT_EQ(p.Run(sample.data()), 1);
    const std::vector<float> expected{1.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST(Absorbance, WithoutADestinationTheSampleIsReplaced)
{
    std::vector<float> frame{1.0f, 10.0f};
    const std::vector<float> reference{10.0f, 10.0f};
    TestProcess p(ABSORBANCE_PROCESSING);
    p.Frame(2, 1, QVDP_X_FLOAT, QVDP_X_FLOAT);
    p.SetAddress(IF1_INPUT_PTR, reference.data());
    p.Set(IF1_DATATYPE, QVDP_X_FLOAT);
    ASSERT_EQ(p.Run(frame.data()), 1);
    EXPECT_NEAR(frame[0], 1.0f, 1e-6);
    EXPECT_NEAR(frame[1], 0.0f, 1e-6);
}

// Strips count from 1, so strip 1 is the first row, 100 50 10. Divided by itself it gives zeros;
// the second row gives 1 for 10 over 100, 0 for 50 over 50 and -1 for 100 over 10.
TEST(Absorbance, TheDualBeamStripIsTheReferenceOfTheOtherStrips)
{
    std::vector<float> frame{100.0f, 50.0f, 10.0f, //
                             10.0f,  50.0f, 100.0f};
    TestProcess p(ABSORBANCE_PROCESSING);
    p.Frame(3, 2, QVDP_X_FLOAT, 0);
    ASSERT_EQ(p.Set(ABSORBANCE_STRIP, 1), 1);
    ASSERT_EQ(p.Run(frame.data()), 1);
    const std::vector<float> expected{0, 0, 0, 1, 0, -1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(frame[i], expected[i], 1e-6) << i;
    // The setter accepts the number and the run refuses it, since only two rows exist.
    ASSERT_EQ(p.Set(ABSORBANCE_STRIP, 3), 1);
    EXPECT_EQ(p.Run(frame.data()), 0) << "a strip past the frame";
}

TEST(Absorbance, NoReferenceNoFrame)
{
    std::vector<float> frame{1.0f};
    TestProcess p(ABSORBANCE_PROCESSING);
    p.Frame(1, 1, QVDP_X_FLOAT, 0);
    EXPECT_EQ(p.Run(frame.data()), 0);
}

std::vector<uint16_t> Count(size_t n)
{
    std::vector<uint16_t> v(n);
    // Values count from 1, so each pixel holds its own one-based position and a sum tells which
    // pixels went into it.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint16_t(i + 1);
    return v;
}

void Pattern(TestProcess& p, int32_t n, int32_t xBin, int32_t pixels, int32_t yBin, int32_t lines)
{
    // The four settings that follow carry no pattern number of their own: they go to the pattern
    // selected here, so this call has to come first. A pattern reads xBin * pixels columns by yBin
    // * lines rows.
    ASSERT_EQ(p.Set(PATTERN_NUMBER, n), 1);
    ASSERT_EQ(p.Set(STRIP_YBIN_SIZE, yBin), 1);
    ASSERT_EQ(p.Set(NUM_LINES, lines), 1);
    ASSERT_EQ(p.Set(STRIP_XBIN_SIZE, xBin), 1);
    ASSERT_EQ(p.Set(NUM_PIXELS, pixels), 1);
}

// The blocks add up as 1+2+5+6 = 14, 3+4+7+8 = 22, 9+10+13+14 = 46 and 11+12+15+16 = 54. No frame
// width is set, so an input line is the pattern's own 2 * 2 = 4 pixels.
TEST(SoftwareBinning, OnePatternSumsTwoByTwoBlocks)
{
    const auto input = Count(16); // 4 x 4
    std::vector<float> out(4);
    TestProcess p(SOFTWARE_BINNING);
    ASSERT_EQ(p.Set(NUMBER_PATTERNS, 1), 1);
    Pattern(p, 1, 2, 2, 2, 2);
    ASSERT_EQ(p.Set(SRC_DATATYPE, QVDP_X_UINT16), 1);
    ASSERT_EQ(p.Set(DEST_DATATYPE, QVDP_X_FLOAT), 1);
    p.SetAddress(DEST_PTR, out.data());
    ASSERT_EQ(p.Run(input.data()), 1);
    EXPECT_EQ(out, (std::vector<float>{14, 22, 46, 54}));
}

// The first pattern uses up eight input pixels and writes 14 and 22; the second starts at the
// ninth and writes 9+13 = 22 up to 12+16 = 28 straight after them. The seventh output element must
// stay -1, which shows that writing stops after 2 + 4 values.
TEST(SoftwareBinning, PatternsFollowOneAnotherInInputAndOutput)
{
    const auto input = Count(16);
    std::vector<int32_t> out(7, -1);
    TestProcess p(SOFTWARE_BINNING);
    ASSERT_EQ(p.Set(NUMBER_PATTERNS, 2), 1);
    Pattern(p, 1, 2, 2, 2, 1); // rows 1-2 in two columns
    Pattern(p, 2, 1, 4, 2, 1); // rows 3-4 in four columns
    p.Set(SRC_DATATYPE, QVDP_X_UINT16);
    p.Set(DEST_DATATYPE, QVDP_X_LONG);
    p.SetAddress(DEST_PTR, out.data());
    ASSERT_EQ(p.Run(input.data()), 1);
    EXPECT_EQ(out, (std::vector<int32_t>{14, 22, 22, 24, 26, 28, -1}));
}

// The sum of 80000 does not fit 16 bits and must stop at 65535 instead of wrapping to 14464.
// DEST_DATATYPE is left unset, so the output has the source's type.
TEST(SoftwareBinning, SixteenBitSumsSaturate)
{
    const std::vector<uint16_t> input{40000, 40000};
    uint16_t out = 0;
    TestProcess p(SOFTWARE_BINNING);
    p.Set(NUMBER_PATTERNS, 1);
    Pattern(p, 1, 2, 1, 1, 1);
    p.Set(SRC_DATATYPE, QVDP_X_UINT16);
    p.SetAddress(DEST_PTR, &out);
    ASSERT_EQ(p.Run(input.data()), 1);
    EXPECT_EQ(out, 65535);
}

TEST(SoftwareBinning, InputLinesAreTheFramesWidthAndANarrowerFrameIsRefused)
{
    const auto input = Count(20); // 5 x 4: the bin of 2 leaves the fifth column out
    std::vector<float> out(4, -1.0f);
    TestProcess p(SOFTWARE_BINNING);
    p.Set(NUMBER_PATTERNS, 1);
    Pattern(p, 1, 2, 2, 2, 2);
    p.Set(XPIXELS, 5);
    p.Set(YPIXELS, 4);
    p.Set(SRC_DATATYPE, QVDP_X_UINT16);
    p.Set(DEST_DATATYPE, QVDP_X_FLOAT);
    p.SetAddress(DEST_PTR, out.data());
    ASSERT_EQ(p.Run(input.data()), 1);
    // Rows 1-5, 6-10, 11-15, 16-20.
    EXPECT_EQ(out, (std::vector<float>{1 + 2 + 6 + 7, 3 + 4 + 8 + 9, 11 + 12 + 16 + 17, 13 + 14 + 18 + 19}));

    // The output is refilled so that the refused run below can be seen to write nothing.
    std::fill(out.begin(), out.end(), -1.0f);
    p.Set(XPIXELS, 3); // narrower than the pattern's 4 input pixels
    EXPECT_EQ(p.Run(input.data()), 0);
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

TEST(SoftwareBinning, NoPatternsNoFrame)
{
    const std::vector<uint16_t> input{1};
    uint16_t out = 0;
    TestProcess p(SOFTWARE_BINNING);
    p.Set(SRC_DATATYPE, QVDP_X_UINT16);
    p.SetAddress(DEST_PTR, &out);
    EXPECT_EQ(p.Run(input.data()), 0);
}

} // namespace

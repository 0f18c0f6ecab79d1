// The fast-math process: orientation against reference arrays and against the experiment's
// ROI mappings, the correction modes with saturation, thresholds and accumulation.
#include "libs/qvdp/Qvdp.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using qvdp::test::TestProcess;

namespace {

// A 4 x 3 ramp, 1..12 row by row, and what each orientation code makes of it.
struct OrientationCase
{
    int32_t code; // flip 1, reverse 2, rotate 4
    int32_t width, height;
    // Pixels of the result row by row in the result's own shape, so a rotated case lists four rows
    // of three.
    std::vector<uint16_t> expected;
};

// Each row sits at the index equal to its code, 0 to 7, and a test below picks one by index, so
// keep the order. Rotation is a quarter turn counter-clockwise: the ramp's last column 4, 8, 12
// becomes the first row. It comes before the other two steps, so rotate with flip turns the
// rotated rows upside down and begins with 1, 5, 9.
const OrientationCase kRampCases[] = {
    {0, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {QVDP_ORIENT_FLIP, 4, 3, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
    {QVDP_ORIENT_REVERSE, 4, 3, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
    {QVDP_ORIENT_FLIP | QVDP_ORIENT_REVERSE, 4, 3, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    {QVDP_ORIENT_ROTATE, 3, 4, {4, 8, 12, 3, 7, 11, 2, 6, 10, 1, 5, 9}},
    {QVDP_ORIENT_ROTATE | QVDP_ORIENT_FLIP, 3, 4, {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}},
    {QVDP_ORIENT_ROTATE | QVDP_ORIENT_REVERSE, 3, 4, {12, 8, 4, 11, 7, 3, 10, 6, 2, 9, 5, 1}},
    {QVDP_ORIENT_ROTATE | QVDP_ORIENT_FLIP | QVDP_ORIENT_REVERSE,
     3,
     4,
     {9, 5, 1, 10, 6, 2, 11, 7, 3, 12, 8, 4}},
};

std::vector<uint16_t> Ramp()
{
    std::vector<uint16_t> ramp(12);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint16_t(i + 1);
    return ramp;
}

// Orientation as the orientation dialog sets it up: mode 0, source size, the three flags.
std::vector<uint16_t> Orient(const std::vector<uint16_t>& src, int32_t w, int32_t h, int32_t code,
                             bool byCode)
{
    TestProcess p(FASTMATH_PROCESSING);
    // The fill value occurs in no expected image here, neither the ramps of 1 to 12 nor the
    // painted frames of 0 and 1, so a pixel the library leaves unwritten shows up as a difference.
    // Rotation swaps the sides but keeps the pixel count, so the source's size fits every code.
    std::vector<uint16_t> out(src.size(), 0xDEAD);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
    // cannot stand in a function that returns a vector.
    EXPECT_EQ(p.Set(FASTMATH_MATH_MODE, 0), 1);
    p.Frame(w, h, 0, 0);
    if (byCode) {
        EXPECT_EQ(p.Set(FASTMATH_ORIENTATION, code), 1);
    } else {
        // Each flag is written even when it is 0, and the comparison with 0 turns the masked bit,
        // such as 4 for rotate, into 0 or 1.
        EXPECT_EQ(p.Set(FASTMATH_ROTATE, (code & QVDP_ORIENT_ROTATE) != 0), 1);
        EXPECT_EQ(p.Set(FASTMATH_REVERSE, (code & QVDP_ORIENT_REVERSE) != 0), 1);
        EXPECT_EQ(p.Set(FASTMATH_FLIP, (code & QVDP_ORIENT_FLIP) != 0), 1);
    }
    // The size given is again that of the source, also for rotating codes; callers work out the
    // swapped output size themselves.
    p.Frame(w, h, QVDP_X_UINT16, QVDP_X_UINT16);
    p.SetAddress(DEST_PTR, out.data());
    EXPECT_EQ(p.Run(src.data()), 1);
    return out;
}

TEST(FastMathOrientation, TheEightCodesOfARampGiveTheReferenceArrays)
{
    // Both ways of setting the orientation must reach the same array, and each call uses a new
    // process, so no setting carries over from one case to the next.
    for (const OrientationCase& c : kRampCases) {
        EXPECT_EQ(Orient(Ramp(), 4, 3, c.code, true), c.expected) << "code " << c.code;
        EXPECT_EQ(Orient(Ramp(), 4, 3, c.code, false), c.expected) << "flags of code " << c.code;
    }
}

TEST(FastMathOrientation, TheCodeAndTheSingleFlagsAreOneSetting)
{
    TestProcess p(FASTMATH_PROCESSING);
    ASSERT_EQ(p.Set(FASTMATH_ROTATE, 1), 1);
    ASSERT_EQ(p.Set(FASTMATH_FLIP, 1), 1);
    EXPECT_EQ(p.Long(FASTMATH_ORIENTATION), QVDP_ORIENT_ROTATE | QVDP_ORIENT_FLIP);
    // Writing the code replaces all three flags at once: the rotate and flip set above must read 0
    // afterwards, not stay on beside reverse.
    ASSERT_EQ(p.Set(FASTMATH_ORIENTATION, QVDP_ORIENT_REVERSE), 1);
    EXPECT_EQ(p.Long(FASTMATH_ROTATE), 0);
    EXPECT_EQ(p.Long(FASTMATH_FLIP), 0);
    EXPECT_EQ(p.Long(FASTMATH_REVERSE), 1);
}

TEST(FastMathOrientation, EveryPixelTypeAndInPlaceGiveTheSameImage)
{
    // Rotate with reverse on a frame that is not square is a hard case in place: the first output
    // pixel is 12, taken from the last source position, and writing it overwrites the 1 that is
    // still needed for the last output pixel.
    const OrientationCase& c = kRampCases[6];
    // The sample only carries the pixel type into the lambda; its value is not used.
    auto run = [&](int32_t type, auto sample, bool inPlace) {
        using T = decltype(sample);
        std::vector<T> src(12), out(12);
        for (size_t i = 0; i < 12; ++i)
            src[i] = T(i + 1);
        TestProcess p(FASTMATH_PROCESSING);
        // The destination type is passed as 0 and the result is read back as T, so the output is
        // expected in the source's own type.
        p.Frame(4, 3, type, 0);
        p.Set(FASTMATH_ORIENTATION, c.code);
        p.SetAddress(DEST_PTR, inPlace ? src.data() : out.data());
        EXPECT_EQ(p.Run(src.data()), 1);
        std::vector<uint16_t> got;
        // In place the result lies in the source vector. The values 1 to 12 are exact in every
        // type tried, so the conversion to uint16_t loses nothing and one expected array serves
        // them all.
        for (T v : inPlace ? src : out)
            got.push_back(uint16_t(v));
        EXPECT_EQ(got, c.expected) << "type " << type << (inPlace ? " in place" : "");
    };
    for (bool inPlace : {false, true}) {
        run(QVDP_X_BYTE, uint8_t(), inPlace);
        run(QVDP_X_SHORT, int16_t(), inPlace);
        run(QVDP_X_LONG, int32_t(), inPlace);
        run(QVDP_X_FLOAT, float(), inPlace);
        run(QVDP_X_DOUBLE, double(), inPlace);
    }
}

// With inclusive 1-based edges, mirroring within an extent n sends the range a..b to n-b+1..n-a+1.
// The two ends trade places, which keeps left <= right and top <= bottom.
struct Box
{
    int32_t left, top, right, bottom; // 1-based, inclusive
};

// Where an ROI drawn on the displayed frame lies on the detector, as the experiment's ROI
// download computes it (flip and reverse against the displayed size, then the rotation
// against the detector width).
Box DisplayToDetector(Box b, int32_t detW, int32_t detH, int32_t code)
{
    const bool rotate = code & QVDP_ORIENT_ROTATE;
    // The displayed size, which is the detector size with its sides swapped when the code rotates.
    const int32_t w = rotate ? detH : detW, h = rotate ? detW : detH;
    // The braces build a whole new box from the old edges before the assignment, so no edge is
    // computed from one already changed. Flip and reverse act on separate axes and could trade
    // places, but both must precede the rotation, because they are undone in display coordinates.
    if (code & QVDP_ORIENT_FLIP) b = {b.left, h - b.bottom + 1, b.right, h - b.top + 1};
    if (code & QVDP_ORIENT_REVERSE) b = {w - b.right + 1, b.top, w - b.left + 1, b.bottom};
    // Display row y is detector column detW-y+1, and display column x is detector row x. Rows 1 to
    // 50 on a 512-wide detector thus become columns 463 to 512.
    if (rotate) b = {detW - b.bottom + 1, b.left, detW - b.top + 1, b.right};
    return b;
}

// Where a detector readout region is drawn on the displayed frame, as the ROI page maps it
// (rotation, then flip, then reverse).
Box DetectorToDisplay(Box b, int32_t detW, int32_t detH, int32_t code)
{
    const bool rotate = code & QVDP_ORIENT_ROTATE;
    const int32_t x = rotate ? detH : detW, y = rotate ? detW : detH;
    // The inverse of the rotation in DisplayToDetector; here y equals detW. The chip box 463,1 to
    // 512,100 gives rows 512-512+1 = 1 to 512-463+1 = 50 and columns 1 to 100. Flip and reverse
    // follow, since they mirror the image already rotated.
    if (rotate) b = {b.top, y - b.right + 1, b.bottom, y - b.left + 1};
    if (code & QVDP_ORIENT_FLIP) b = {b.left, y - b.bottom + 1, b.right, y - b.top + 1};
    if (code & QVDP_ORIENT_REVERSE) b = {x - b.right + 1, b.top, x - b.left + 1, b.bottom};
    return b;
}

// Background 0, box 1. The box must lie inside the w x h frame, as its edges are used as indices
// without a check.
std::vector<uint16_t> Paint(int32_t w, int32_t h, const Box& b)
{
    std::vector<uint16_t> frame(size_t(w) * size_t(h), 0);
    for (int32_t y = b.top; y <= b.bottom; ++y)
        for (int32_t x = b.left; x <= b.right; ++x)
            frame[size_t(y - 1) * size_t(w) + size_t(x - 1)] = 1;
    return frame;
}

TEST(FastMathOrientation, AnRoiDrawnOnTheDisplayComesBackWhereItWasDrawn)
{
    // Unequal sides make a mix-up of width and height visible in the rotated codes.
    const int32_t detW = 7, detH = 5;
    const Box displayBoxes[] = {{1, 1, 2, 1}, {2, 3, 4, 5}, {1, 2, 1, 4}};
    for (int32_t code = 0; code < 8; ++code) {
        const bool rotate = code & QVDP_ORIENT_ROTATE;
        const int32_t dispW = rotate ? detH : detW, dispH = rotate ? detW : detH;
        for (const Box& shown : displayBoxes) {
            // All three boxes fit both 7 x 5 and 5 x 7; the check keeps a larger box, if one is
            // added, from being painted outside the frame.
            if (shown.right > dispW || shown.bottom > dispH) continue;
            // With rotation alone, box 2,3 to 4,5 goes to columns 7-5+1 = 3 to 7-3+1 = 5 and rows
            // 2 to 4 of the detector. The library's orientation must then bring exactly those
            // pixels back to the drawn box.
            const Box onChip = DisplayToDetector(shown, detW, detH, code);
            const auto out = Orient(Paint(detW, detH, onChip), detW, detH, code, false);
            EXPECT_EQ(out, Paint(dispW, dispH, shown))
                << "code " << code << " box " << shown.left << "," << shown.top << "-" << shown.right << ","
                << shown.bottom;
        }
    }
}

TEST(FastMathOrientation, AReadoutRegionIsShownWhereTheFrameShowsIt)
{
    const int32_t detW = 6, detH = 4;
    // A single corner pixel, a block off the left and right edges, and a strip in the opposite
    // corner. Under rotation alone the corner pixel 1,1 moves to column 1, row 6 of the 4 x 6
    // display.
    const Box regions[] = {{1, 1, 1, 1}, {2, 1, 5, 2}, {6, 3, 6, 4}};
    for (int32_t code = 0; code < 8; ++code) {
        const bool rotate = code & QVDP_ORIENT_ROTATE;
        const int32_t dispW = rotate ? detH : detW, dispH = rotate ? detW : detH;
        for (const Box& region : regions) {
            const auto out = Orient(Paint(detW, detH, region), detW, detH, code, true);
            EXPECT_EQ(out, Paint(dispW, dispH, DetectorToDisplay(region, detW, detH, code)))
                << "code " << code;
        }
    }
}

TEST(FastMathOrientation, RotatedRoiOfTheDownloadExampleLandsOnTheDrawnRegion)
{
    // X 1-100, Y 1-50 on a 512-wide detector goes to the chip as X 463-512, Y 1-100.
    const int32_t detW = 512, detH = 300;
    const Box chip{463, 1, 512, 100};
    const auto out = Orient(Paint(detW, detH, chip), detW, detH, QVDP_ORIENT_ROTATE, false);
    // The displayed frame is 300 wide and 512 high, hence the swapped arguments to Paint.
    EXPECT_EQ(out, Paint(detH, detW, Box{1, 1, 100, 50}));
}

// Math modes on known pixels: background subtraction, flat-field factors, both; uint16 saturates.
TEST(FastMathCorrections, MathModesOnKnownPixels)
{
    // The pixels are chosen for their edges. Pixel 1 gives (200-300)*0.5 = -50, which a signed or
    // float destination must show, so the difference may not be cut to 0 before the factor. Pixel
    // 2 doubles to 131070, beyond both 16-bit types. Pixel 4 gives 1.5, stored as 2 in the integer
    // types, so rounding and not truncation is expected.
    const std::vector<uint16_t> src{100, 200, 65535, 0, 3, 40000};
    const std::vector<uint16_t> back{10, 300, 0, 5, 0, 0};
    const std::vector<float> flat{2.0f, 0.5f, 2.0f, 1.0f, 0.5f, 2.0f};
    struct Case
    {
        int32_t mode;
        int32_t destType;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {QVDP_MODE_NONE, QVDP_X_UINT16, {100, 200, 65535, 0, 3, 40000}},
        {QVDP_MODE_BACKGROUND, QVDP_X_UINT16, {90, 0, 65535, 0, 3, 40000}},
        {QVDP_MODE_FLATFIELD, QVDP_X_UINT16, {200, 100, 65535, 0, 2, 65535}},
        {QVDP_MODE_BOTH, QVDP_X_UINT16, {180, 0, 65535, 0, 2, 65535}},
        {QVDP_MODE_BOTH, QVDP_X_LONG, {180, -50, 131070, -5, 2, 80000}},
        {QVDP_MODE_BOTH, QVDP_X_SHORT, {180, -50, 32767, -5, 2, 32767}},
        {QVDP_MODE_BOTH, QVDP_X_FLOAT, {180, -50, 131070, -5, 1.5, 80000}},
    };
    for (const Case& c : cases) {
        TestProcess p(FASTMATH_PROCESSING);
        p.Frame(3, 2, 0, c.destType);
        // The source type was left at 0 and only the pixel size of two bytes is given; the
        // expected 65535 requires those pixels to be read as unsigned.
        ASSERT_EQ(p.Set(FASTMATH_NBYTES, 2), 1);
        ASSERT_EQ(p.Set(BACK_DATATYPE, QVDP_X_UINT16), 1);
        ASSERT_EQ(p.SetAddress(BKGND_BFR_PTR, back.data()), 1);
        ASSERT_EQ(p.SetAddress(FFIELD_BFR_PTR, flat.data()), 1);
        ASSERT_EQ(p.Set(FASTMATH_MATH_MODE, c.mode), 1);
        std::vector<unsigned char> out(6 * 8);
        p.SetAddress(DEST_PTR, out.data());
        ASSERT_EQ(p.Run(src.data()), 1);
        for (size_t i = 0; i < 6; ++i) {
            double v = 0;
            // A destination type without a branch here would leave v at 0, so a new type in the
            // table needs its own case.
            switch (c.destType) {
            case QVDP_X_UINT16:
                v = reinterpret_cast<uint16_t*>(out.data())[i];
                break;
            case QVDP_X_LONG:
                v = reinterpret_cast<int32_t*>(out.data())[i];
                break;
            case QVDP_X_SHORT:
                v = reinterpret_cast<int16_t*>(out.data())[i];
                break;
            case QVDP_X_FLOAT:
                v = reinterpret_cast<float*>(out.data())[i];
                break;
            }
            EXPECT_EQ(v, c.expected[i]) << "mode " << c.mode << " type " << c.destType << " pixel " << i;
        }
    }
}

TEST(FastMathCorrections, AModeWithoutItsBufferRefusesTheFrame)
{
    uint16_t in[2] = {1, 2}, out[2] = {7, 7};
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(2, 1, QVDP_X_UINT16, 0);
    p.SetAddress(DEST_PTR, out);
    for (int32_t mode : {QVDP_MODE_BACKGROUND, QVDP_MODE_FLATFIELD, QVDP_MODE_BOTH}) {
        // Choosing the mode succeeds even though its buffer has not been set; the refusal comes
        // only when a frame is run, and the output must keep its 7.
        ASSERT_EQ(p.Set(FASTMATH_MATH_MODE, mode), 1);
        EXPECT_EQ(p.Run(in), 0) << mode;
    }
    EXPECT_EQ(out[0], 7);
}

TEST(FastMathThresholds, ThresholdsClampTheFrameWhateverThePath)
{
    const std::vector<uint16_t> src{5, 10, 11, 50, 100, 101, 65535};
    for (int32_t destType : {QVDP_X_UINT16, QVDP_X_LONG}) {
        // The limits must act the same with and without a change of type and with and without a
        // reversal.
        for (int32_t code : {0, int32_t(QVDP_ORIENT_REVERSE)}) {
            TestProcess p(FASTMATH_PROCESSING);
            p.Frame(7, 1, QVDP_X_UINT16, destType);
            p.Set(FASTMATH_ORIENTATION, code);
            ASSERT_EQ(p.Set(FASTMATH_THRESHOLD_MIN_ENABLE, 1), 1);
            // A fractional limit on integer pixels: 5 and 10 both lie below 10.4, are raised to it
            // and are stored as 10, while 11 passes unchanged.
            ASSERT_EQ(p.SetDouble(FASTMATH_THRESHOLD_MIN_VALUE, 10.4), 1);
            ASSERT_EQ(p.Set(FASTMATH_THRESHOLD_MAX_ENABLE, 1), 1);
            ASSERT_EQ(p.SetDouble(FASTMATH_THRESHOLD_MAX_VALUE, 100.0), 1);
            std::vector<int32_t> out(7);
            std::vector<uint16_t> out16(7);
            // The cast gives both arms of the conditional a common pointer type.
            p.SetAddress(DEST_PTR, destType == QVDP_X_LONG ? static_cast<void*>(out.data()) : out16.data());
            ASSERT_EQ(p.Run(src.data()), 1);
            if (destType == QVDP_X_UINT16) out.assign(out16.begin(), out16.end());
            std::vector<int32_t> expected{10, 10, 11, 50, 100, 100, 100};
            if (code) std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(out, expected) << "type " << destType << " code " << code;
        }
    }
}

TEST(FastMathThresholds, OnlyTheEnabledLimitActs)
{
    const std::vector<float> src{-5.0f, 0.5f, 1e6f};
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(3, 1, QVDP_X_FLOAT, QVDP_X_FLOAT);
    // The lower limit has a value but is never enabled, so -5 must come through although it is
    // below 0.
    p.SetDouble(FASTMATH_THRESHOLD_MIN_VALUE, 0.0);
    p.SetDouble(FASTMATH_THRESHOLD_MAX_VALUE, 1.0);
    p.Set(FASTMATH_THRESHOLD_MAX_ENABLE, 1);
    std::vector<float> out(3);
    p.SetAddress(DEST_PTR, out.data());
    ASSERT_EQ(p.Run(src.data()), 1);
    EXPECT_EQ(out, (std::vector<float>{-5.0f, 0.5f, 1.0f}));
}

// The run engine reads the count before and after each frame: N before the first, then N-1 .. 0,
// and after 0 the next frame starts a new sum.
TEST(FastMathAccumulation, ThreeAccumulationsCountDownAndHoldTheSum)
{
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(2, 1, 0, QVDP_X_LONG);
    ASSERT_EQ(p.Set(FASTMATH_NBYTES, 2), 1);
    ASSERT_EQ(p.Set(FASTMATH_ACCUMULATIONS, 3), 1);
    // The -1 shows that the first frame is stored, not added: adding would give 0 and 1 instead of
    // 1 and 2.
    int32_t out[2] = {-1, -1};
    p.SetAddress(DEST_PTR, out);
    EXPECT_EQ(p.Long(FASTMATH_ACCUMULATIONS), 3);
    const uint16_t frames[4][2] = {{1, 2}, {10, 20}, {100, 200}, {5, 6}};
    const QVDP_LONG counts[4] = {2, 1, 0, 2};
    // The fourth frame follows a count of 0, so it replaces 111 and 222 with 5 and 6, and the
    // count goes back to 2.
    const int32_t sums[4][2] = {{1, 2}, {11, 22}, {111, 222}, {5, 6}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(p.Run(frames[i]), 1);
        EXPECT_EQ(p.Long(FASTMATH_ACCUMULATIONS), counts[i]) << "frame " << i;
        EXPECT_EQ(out[0], sums[i][0]) << "frame " << i;
        EXPECT_EQ(out[1], sums[i][1]) << "frame " << i;
    }
}

TEST(FastMathAccumulation, SumsSaturateInSixteenBitsAndNewCountsRestart)
{
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(1, 1, QVDP_X_UINT16, QVDP_X_UINT16);
    p.Set(FASTMATH_ACCUMULATIONS, 2);
    uint16_t out = 0;
    p.SetAddress(DEST_PTR, &out);
    const uint16_t big = 40000;
    ASSERT_EQ(p.Run(&big), 1);
    ASSERT_EQ(p.Run(&big), 1);
    // 40000 + 40000 = 80000 is held at the top of the 16-bit range instead of wrapping to 14464.
    EXPECT_EQ(out, 65535);
    EXPECT_EQ(p.Long(FASTMATH_ACCUMULATIONS), 0);
    ASSERT_EQ(p.Set(FASTMATH_ACCUMULATIONS, 2), 1);
    const uint16_t small = 7;
    ASSERT_EQ(p.Run(&small), 1);
    EXPECT_EQ(out, 7) << "a new count starts a new sum";
    EXPECT_EQ(p.Long(FASTMATH_ACCUMULATIONS), 1);
}

TEST(FastMathAccumulation, WithoutAccumulationsEveryFrameOverwrites)
{
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(1, 1, QVDP_X_UINT16, QVDP_X_LONG);
    int32_t out = 0;
    p.SetAddress(DEST_PTR, &out);
    for (uint16_t v : {4, 9}) {
        ASSERT_EQ(p.Run(&v), 1);
        // The second pass must give 9, not 13, and the count stays at 0 throughout.
        EXPECT_EQ(out, v);
        EXPECT_EQ(p.Long(FASTMATH_ACCUMULATIONS), 0);
    }
}

TEST(FastMathAccumulation, CorrectionsAndOrientationApplyToEveryFrameOfTheSum)
{
    TestProcess p(FASTMATH_PROCESSING);
    p.Frame(2, 1, QVDP_X_UINT16, QVDP_X_FLOAT);
    p.Set(FASTMATH_ORIENTATION, QVDP_ORIENT_REVERSE);
    // Unequal background pixels reveal the order of the steps. The frame is reversed to 20, 10
    // first, then 1, 2 is subtracted in the output's layout, giving 19 and 8 per frame.
    // Subtracting before reversing would give 18 and 9.
    const uint16_t back[2] = {1, 2};
    p.Set(BACK_DATATYPE, QVDP_X_UINT16);
    p.SetAddress(BKGND_BFR_PTR, back);
    p.Set(FASTMATH_MATH_MODE, QVDP_MODE_BACKGROUND);
    p.Set(FASTMATH_ACCUMULATIONS, 2);
    float out[2] = {};
    p.SetAddress(DEST_PTR, out);
    const uint16_t frame[2] = {10, 20};
    ASSERT_EQ(p.Run(frame), 1);
    ASSERT_EQ(p.Run(frame), 1);
    EXPECT_EQ(out[0], 38.0f); // (20 - 1) twice
    EXPECT_EQ(out[1], 16.0f); // (10 - 2) twice
}

TEST(FastMathInPlace, AWiderDestinationOnTheSourceIsRefused)
{
    uint16_t frame[4] = {1, 2, 3, 4};
    TestProcess p(FASTMATH_PROCESSING);
    // Four floats take 16 bytes where the source has 8, so writing a result would destroy source
    // pixels not yet read and run past the array.
    p.Frame(2, 2, QVDP_X_UINT16, QVDP_X_FLOAT);
    p.SetAddress(DEST_PTR, frame);
    EXPECT_EQ(p.Run(frame), 0);
    EXPECT_EQ(frame[3], 4);
    p.SetAddress(DEST_PTR, frame + 1);
    // With equal types the width is no longer a reason to refuse; what remains is the shift by one
    // pixel, where writing output 0 would overwrite source pixel 1. Only the exact same address is
    // accepted in the in-place test above.
    ASSERT_EQ(p.Set(DEST_DATATYPE, QVDP_X_UINT16), 1);
    EXPECT_EQ(p.Run(frame), 0) << "a shifted overlap is refused";
}

} // namespace

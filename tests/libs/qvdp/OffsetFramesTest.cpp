// Double frames where a native file holds them, 4 bytes off their alignment (frames start
// 4100 bytes into the file): every process that the program hands a document's frame
// gives the same result there as on an aligned copy. The sanitized build also fails any
// process that reads or writes them through a plain double pointer.
#include "libs/qvdp/Qvdp.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using qvdp::test::TestProcess;

namespace {

// Width and height differ, so mixing up rows and columns changes the result.
constexpr int32_t kWidth = 6, kHeight = 4;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// A ramp with one spike (a cosmic ray) and one hot column (a blemish).
std::vector<double> Fixture()
{
    // Rises by 3 per column and 0.5 per row: pixel 0 is 100, and column 3 of row 2 would be 100 +
    // 9 + 1 = 110. These values are exact in a double.
    std::vector<double> v(kPixels);
    for (size_t i = 0; i < kPixels; ++i)
        v[i] = 100.0 + double(i % kWidth) * 3.0 + double(i / kWidth) * 0.5;
    // Row 2, column 3, index 15. The temporal case below builds its reference by putting the
    // ramp's 110 back at this place.
    v[2 * kWidth + 3] = 5000.0;
    // Column 1 is the one that the blemish pattern below marks. Keep the two in step.
    for (int32_t y = 0; y < kHeight; ++y)
        v[size_t(y) * kWidth + 1] = 900.0;
    return v;
}

// Doubles stored at a byte offset from an aligned block.
class Doubles
{
public:
    // The 8 spare bytes let the values be moved by up to 8 bytes and still fit. m_offset is
    // initialised before the body runs, which Data() needs.
    Doubles(const std::vector<double>& values, size_t offset)
        : m_bytes(values.size() * sizeof(double) + 8), m_offset(offset), m_count(values.size())
    {
        std::memcpy(Data(), values.data(), values.size() * sizeof(double));
    }
    // May not be aligned for double. Pass it on as an address or copy through memcpy, but do not
    // read it as a double pointer.
    void* Data() { return m_bytes.data() + m_offset; }
    // Copies the bytes back into an aligned vector, so the test itself makes no misaligned access.
    std::vector<double> Values() const
    {
        std::vector<double> v(m_count);
        std::memcpy(v.data(), m_bytes.data() + m_offset, m_count * sizeof(double));
        return v;
    }

private:
    // Memory from the default allocator is aligned for double, so offset 0 is the aligned case and
    // offset 4 is half a double off.
    std::vector<unsigned char> m_bytes;
    size_t m_offset, m_count;
};

// One process over a source and a destination frame; what it gives as numbers.
using Run = std::function<std::vector<double>(Doubles& source, Doubles& dest)>;

// The name only appears in failure messages. The run function returns whatever numbers the process
// produced, from the destination, the source or the result parameters.
struct ProcessCase
{
    const char* name;
    Run run;
};

// In-place cases ignore the destination frame and return the changed source. Each case creates its
// own process, so the aligned and the offset run share no state.
const ProcessCase kProcessCases[] = {
    {"statistics",
     [](Doubles& source, Doubles&) {
         TestProcess p(IMAGE_STATISTICS);
         // Start and end count from 1 and include both ends, so 1 to kWidth with length kWidth is
         // the full row.
         p.Set(XSTART, 1), p.Set(XEND, kWidth), p.Set(XLENGTH, kWidth);
         p.Set(YSTART, 1), p.Set(YEND, kHeight), p.Set(YLENGTH, kHeight);
         p.Set(SRC_DATATYPE, QVDP_X_DOUBLE);
         EXPECT_EQ(p.Run(source.Data()), 1);
         return std::vector<double>{
             p.Double(IMAGESTATS_TOTAL_INTENSITY), p.Double(IMAGESTATS_MAX_INTENSITY),
             p.Double(IMAGESTATS_MIN_INTENSITY),   p.Double(IMAGESTATS_STANDARD_DEVIATION),
             p.Double(IMAGESTATS_CENTEROFMASS_X),  double(p.Long(IMAGESTATS_MAX_INTENSITY_X))};
     }},
    {"orientation",
     [](Doubles& source, Doubles& dest) {
         TestProcess p(FASTMATH_PROCESSING);
         p.Frame(kWidth, kHeight, QVDP_X_DOUBLE, QVDP_X_DOUBLE);
         p.Set(FASTMATH_ORIENTATION, QVDP_ORIENT_ROTATE | QVDP_ORIENT_REVERSE);
         p.SetAddress(DEST_PTR, dest.Data());
         EXPECT_EQ(p.Run(source.Data()), 1);
         return dest.Values();
     }},
    {"thresholds in place",
     [](Doubles& source, Doubles&) {
         TestProcess p(FASTMATH_PROCESSING);
         p.Frame(kWidth, kHeight, QVDP_X_DOUBLE, QVDP_X_DOUBLE);
         // Both limits take effect on this frame: the ramp's first pixel, 100, is below 105, and
         // the spike of 5000 and the column of 900 are above 800.
         p.Set(FASTMATH_THRESHOLD_MIN_ENABLE, 1), p.SetDouble(FASTMATH_THRESHOLD_MIN_VALUE, 105.0);
         p.Set(FASTMATH_THRESHOLD_MAX_ENABLE, 1), p.SetDouble(FASTMATH_THRESHOLD_MAX_VALUE, 800.0);
         p.SetAddress(DEST_PTR, source.Data());
         EXPECT_EQ(p.Run(source.Data()), 1);
         return source.Values();
     }},
    {"image math",
     [](Doubles& source, Doubles& dest) {
         TestProcess p(IMAGE_MATH);
         p.Set(IF1_DATATYPE, QVDP_X_DOUBLE), p.Set(IF2_DATATYPE, QVDP_X_DOUBLE);
         p.Set(DEST_DATATYPE, QVDP_X_DOUBLE), p.Set(IMAGEMATH_CONSTANT_FLAG, 0);
         p.Set(XPIXELS, kWidth), p.Set(YPIXELS, kHeight), p.Set(IMAGEMATH_OPERATION, IMAGEMATH_ADDITION);
         // The source is added to itself, so both inputs and the destination are misaligned at the
         // same time.
         p.SetAddress(IF1_INPUT_PTR, source.Data()), p.SetAddress(IF2_INPUT_PTR, source.Data());
         p.SetAddress(DEST_PTR, dest.Data());
         EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 1);
         return dest.Values();
     }},
    {"spatial cosmic rays in place",
     [](Doubles& source, Doubles&) {
         TestProcess p(COSMIC_RAY_REMOVAL);
         p.Frame(kWidth, kHeight, QVDP_X_DOUBLE, 0);
         // No destination address is set, so the repaired pixels are written back into the source
         // frame.
         EXPECT_EQ(p.Run(source.Data()), 1);
         return source.Values();
     }},
    {"temporal cosmic rays",
     [](Doubles& source, Doubles& dest) {
         TestProcess p(TEMPORAL_COSMIC_RAY_REMOVAL);
         p.Frame(kWidth, kHeight, QVDP_X_DOUBLE, 0);
         std::vector<double> quiet = Fixture();
         quiet[2 * kWidth + 3] = 110.0;
         // Stays at offset 4 in both runs. Only the source and destination frames move between
         // them.
         Doubles reference(quiet, 4);
         // The first run gives the process its reference frame, and the second compares the source
         // with it. Both must go through the same handle in this order, and the reference is kept
         // alive until the second is done.
         EXPECT_EQ(p.Run(reference.Data()), 1);
         p.SetAddress(DEST_PTR, dest.Data());
         EXPECT_EQ(p.Run(source.Data()), 1);
         return dest.Values();
     }},
    {"blemish columns",
     [](Doubles& source, Doubles& dest) {
         // One entry per column, with 1 marking the column to repair. Index 1 is the hot column of
         // Fixture.
         const std::vector<int32_t> pattern{0, 1, 0, 0, 0, 0};
         TestProcess p(BLEMISH_REMOVAL);
         p.Frame(kWidth, kHeight, QVDP_X_DOUBLE, 0);
         p.SetAddress(BLEMISH_PATTERN, pattern.data());
         p.SetAddress(DEST_PTR, dest.Data());
         EXPECT_EQ(p.Run(source.Data()), 1);
         return dest.Values();
     }},
};

TEST(OffsetFrames, EveryProcessGivesTheSameResultOnDoublesAtTheNativeFileOffset)
{
    for (const ProcessCase& c : kProcessCases) {
        // Builds fresh frames for each call, because the in-place cases overwrite their source.
        auto run = [&](size_t offset) {
            Doubles source(Fixture(), offset), dest(std::vector<double>(kPixels, -1.0), offset);
            return c.run(source, dest);
        };
        const std::vector<double> aligned = run(0);
        // Compares with no tolerance: the offset may change how the values are loaded, but not a
        // single bit of the result.
        EXPECT_EQ(run(4), aligned) << c.name;
        // Without this check, a frame process that left its input as it was would pass the
        // comparison above.
        EXPECT_NE(aligned, Fixture()) << c.name << " changed nothing";
    }
}

} // namespace

/*
 * Checks pixel access through CDataBlock: how strips and points are addressed, how a double is
 * converted when stored and read back, and how bad coordinates, types and strips are answered.
 * TestBlock lends its own buffer to a block, so a test can compare raw bytes with what the
 * accessors return. ReportCapture installs a report handler for its lifetime and gathers the texts
 * in a static list, so it has to exist before the call whose report is expected.
 */
#include "documents/DataBlock.h"
#include "documents/DocReport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// A block over its own memory, one frame of points x strips.
struct TestBlock
{
    // The buffer gets 16 bytes more than the pixels need, all filled with 0xCD, so a write just
    // past the block shows up instead of leaving the vector. Three shorts by two strips take 12 +
    // 16 = 28 bytes. The block points into the vector, which therefore must not be resized
    // afterwards.
    TestBlock(int32_t type, uint32_t points, uint32_t strips)
        : memory(static_cast<std::size_t>(points) * strips * static_cast<std::size_t>(GetElementSize(type)) +
                     16,
                 0xCD)
    {
        block.data = memory.data();
        block.points = points;
        block.strips = strips;
        block.frames = 1;
        block.pixelType = type;
        block.bytesPerPixel = GetElementSize(type);
    }
    std::vector<uint8_t> memory;
    CDataBlock block;
};

// Collects what the accessors report.
struct ReportCapture
{
    ReportCapture() { previous = DocReport::SetHandler(&Record); }
    ~ReportCapture()
    {
        // The earlier handler goes back first, then the list is emptied, so that the next capture
        // starts from zero texts.
        DocReport::SetHandler(previous);
        texts().clear();
    }
    // Static, because a handler is given a kind and a text but no capture object. The list is
    // shared for the same reason, so nested captures would mix their texts and the inner one would
    // clear both.
    static void Record(DocReport::Kind, const std::string& text) { texts().push_back(text); }
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> t;
        return t;
    }
    DocReport::Handler previous;
};

// The answer is expected twice: as the return value of SetPixel and as what GetPixel reads
// afterwards.
struct StoreCase
{
    const char* what;
    int32_t type;
    double value;
    double answer;
};

// Integer types drop the fraction toward zero and then keep the low bits. So 70000.7 becomes 70000
// and, less 65536, 4464 in a short; -2.5 becomes -2 and then 256 - 2 = 254 in a byte. A saturated
// positive value has all its low bits set, which reads as -1 in a signed type, while a saturated
// negative one has them all clear and gives 0.
TEST(DataBlock, SetPixelWrapsTruncatesAndRounds)
{
    // NaN serves as an input to integer types but not as an expected answer, because NaN compares
    // unequal to itself and EXPECT_EQ would fail.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const StoreCase cases[] = {
        {"short wraps", X_SHORT, 70000.7, 4464.0},
        {"short truncates toward zero", X_SHORT, -1.9, -1.0},
        {"short keeps its sign", X_SHORT, -32768.0, -32768.0},
        {"short wraps past the top", X_SHORT, 32768.0, -32768.0},
        {"uint16 takes -1 as 65535", X_UINT16, -1.0, 65535.0},
        {"byte wraps", X_BYTE, 257.9, 1.0},
        {"byte from a negative", X_BYTE, -2.5, 254.0},
        {"long wraps", X_LONG, 4294967296.0 + 5.0, 5.0},
        {"ulong keeps 32 bits", X_ULONG, 4294967295.0, 4294967295.0},
        {"ulong from -1", X_ULONG, -1.0, 4294967295.0},
        {"float rounds", X_FLOAT, 0.1, double{0.1f}},
        {"float beyond its range", X_FLOAT, 1e300, inf},
        {"double unchanged", X_DOUBLE, 0.1, 0.1},
        {"NaN stores 0 in integers", X_SHORT, nan, 0.0},
        {"NaN stores 0 in unsigned", X_ULONG, nan, 0.0},
        // Beyond the 64-bit range the value saturates first, then the low bits are taken.
        {"huge positive into short", X_SHORT, 1e30, -1.0},
        {"huge negative into short", X_SHORT, -1e30, 0.0},
        {"infinity into ulong", X_ULONG, inf, 4294967295.0},
        {"minus infinity into byte", X_BYTE, -inf, 0.0},
        {"2^63 into long", X_LONG, 9223372036854775808.0, -1.0},
    };
    for (const auto& c : cases) {
        TestBlock t(c.type, 3, 2);
        const double answer = SetPixel(&t.block, 2, 2, c.value);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(GetPixel(&t.block, 2, 2), c.answer) << c.what;
    }
}

// The bytes are placed with memcpy rather than SetPixel, so a wrong sign in reading cannot be
// hidden by a matching error in writing.
TEST(DataBlock, UnsignedPixelsReadAsUnsigned)
{
    TestBlock t(X_ULONG, 1, 1);
    const uint32_t all = 0xFFFFFFFF;
    std::memcpy(t.memory.data(), &all, 4);
    EXPECT_EQ(GetPixel(&t.block, 1, 1), 4294967295.0);

    TestBlock s(X_SHORT, 1, 1);
    const int16_t minus = -5;
    std::memcpy(s.memory.data(), &minus, 2);
    EXPECT_EQ(GetPixel(&s.block, 1, 1), -5.0);
}

// In a block of 3 points by 2 strips the valid ranges are x 1 to 3 and strip 1 to 2, so 0, 4 and 3
// are the nearest places outside.
TEST(DataBlock, PixelsOutsideTheBlockAreNeitherReadNorWritten)
{
    const struct
    {
        const char* what;
        int32_t x;
        int32_t strip;
    } places[] = {
        {"x 0", 0, 1},     {"x past the strip", 4, 1}, {"strip past the end", 1, 3},
        {"strip 0", 1, 0}, {"negative x", -1, 1},      {"negative strip", 1, -2},
    };
    for (const auto& p : places) {
        TestBlock t(X_SHORT, 3, 2);
        // The copy includes the spare bytes behind the pixels, so a stray write there is noticed
        // too.
        const std::vector<uint8_t> before = t.memory;
        EXPECT_EQ(GetPixel(&t.block, p.x, p.strip), 0.0) << p.what;
        EXPECT_EQ(SetPixel(&t.block, p.x, p.strip, 9.0), 0.0) << p.what;
        EXPECT_EQ(t.memory, before) << p.what;
        EXPECT_EQ(GetPixelAddress(&t.block, p.x, p.strip), nullptr) << p.what;
    }
}

TEST(DataBlock, TypesOutsideTheSevenStoreNothing)
{
    for (int32_t type :
         std::initializer_list<int32_t>{X_UNKNOWN, X_LASTTYPE, X_ENUM, X_NODATATYPE, X_BOOL, -1}) {
        TestBlock t(X_SHORT, 2, 2);
        // The type is changed after construction, so the block still has room for four shorts and
        // an unwanted store would alter real pixels.
        t.block.pixelType = type;
        const std::vector<uint8_t> before = t.memory;
        EXPECT_EQ(SetPixel(&t.block, 1, 1, 3.0), 0.0) << type;
        EXPECT_EQ(GetPixel(&t.block, 1, 1), 0.0) << type;
        EXPECT_EQ(t.memory, before) << type;
    }
    EXPECT_EQ(GetPixel(nullptr, 1, 1), 0.0);
    EXPECT_EQ(SetPixel(nullptr, 1, 1, 1.0), 0.0);
}

// Strip 3 of 5 floats begins after 2 * 5 * 4 = 40 bytes, and point 5 of strip 4 lies 19 pixels or
// 76 bytes in.
TEST(DataBlock, StripsAndPointsAreAddressedFromOne)
{
    TestBlock t(X_FLOAT, 5, 4);
    EXPECT_EQ(GetStripAddress(&t.block, 1), t.memory.data());
    EXPECT_EQ(GetStripAddress(&t.block, 3), t.memory.data() + 2 * 5 * 4);
    EXPECT_EQ(GetPixelAddress(&t.block, 5, 4), t.memory.data() + (3 * 5 + 4) * 4);
    EXPECT_EQ(GetStripAddress(&t.block, 5), nullptr);

    // A block that starts at a later strip counts from there.
    t.block.firstStrip = 3;
    // With firstStrip 3 and two strips, the valid numbers are 3 and 4; strip 2 is now below the
    // block although it lies within the count.
    t.block.strips = 2;
    EXPECT_EQ(GetStripAddress(&t.block, 2), nullptr);
    EXPECT_EQ(GetStripAddress(&t.block, 3), t.memory.data());
    EXPECT_EQ(GetStripAddress(&t.block, 4), t.memory.data() + 5 * 4);
}

// The element size has to come from pixelType, not from bytesPerPixel: with the latter, point 2
// would lie at byte 1 instead of 8.
TEST(DataBlock, AStrayBytesPerPixelNeverWidensAnAccess)
{
    TestBlock t(X_DOUBLE, 2, 1);
    t.block.bytesPerPixel = 1;
    EXPECT_EQ(GetPixelAddress(&t.block, 2, 1), t.memory.data() + 8);
    SetPixel(&t.block, 2, 1, 1.5);
    EXPECT_EQ(GetPixel(&t.block, 2, 1), 1.5);
    EXPECT_EQ(t.memory[16], 0xCD) << "nothing past the block";
}

// The count includes the strip asked for, so strip 2 of 10 leaves 10 - 2 + 1 = 9. Strip 11 must
// give 0 and not an unsigned wrap.
TEST(DataBlock, AvailableStripsCountToTheEnd)
{
    TestBlock t(X_SHORT, 4, 10);
    const struct
    {
        int32_t strip;
        uint32_t available;
    } cases[] = {{1, 10}, {2, 9}, {10, 1}, {11, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Get_datablock_available(&t.block, c.strip), c.available) << c.strip;
}

TEST(DataBlock, NegativeStripIsReported)
{
    ReportCapture capture;
    TestBlock t(X_SHORT, 4, 10);
    EXPECT_EQ(Get_datablock_available(&t.block, -3), 0u);
    // ASSERT ends the test here if nothing was reported, as the next line indexes the first text.
    ASSERT_EQ(ReportCapture::texts().size(), 1u);
    EXPECT_EQ(ReportCapture::texts()[0], "Get_datablock_available: wrong stripe -3");
    EXPECT_EQ(Get_datablock_available(&t.block, 11), 0u);
    EXPECT_EQ(ReportCapture::texts().size(), 1u) << "past the end is not an error";
}

// The product is 34358689800, beyond 32 bits, so the multiplication has to be widened before it is
// done and not after. Just the dimensions are set; no memory of that size is needed.
TEST(DataBlock, BlockSizesAreSixtyFourBit)
{
    CDataBlock b;
    b.points = 65535;
    b.strips = 65535;
    b.pixelType = X_DOUBLE;
    EXPECT_EQ(b.BlockBytes(), 65535ull * 65535ull * 8ull);
}

// The visitor receives a value whose type stands for the pixel type, and its static type is what
// counts. The result tells whether the type number was one of the seven.
TEST(DataBlock, VisitPixelTypeChoosesTheCppType)
{
    const struct
    {
        int32_t type;
        std::size_t size;
        bool isFloat;
        bool isSigned;
    } rows[] = {{X_SHORT, 2, false, true}, {X_LONG, 4, false, true},  {X_FLOAT, 4, true, true},
                {X_DOUBLE, 8, true, true}, {X_BYTE, 1, false, false}, {X_UINT16, 2, false, false},
                {X_ULONG, 4, false, false}};
    for (const auto& r : rows) {
        std::size_t size = 0;
        bool isFloat = false, isSigned = false;
        EXPECT_TRUE(VisitPixelType(r.type, [&](auto pixel) {
            using T = decltype(pixel);
            size = sizeof(T);
            isFloat = std::is_floating_point_v<T>;
            isSigned = std::is_signed_v<T>;
        }));
        EXPECT_EQ(size, r.size) << r.type;
        EXPECT_EQ(size, static_cast<std::size_t>(GetElementSize(r.type))) << r.type;
        EXPECT_EQ(isFloat, r.isFloat) << r.type;
        EXPECT_EQ(isSigned, r.isSigned) << r.type;
    }
    EXPECT_FALSE(VisitPixelType(X_BOOL, [](auto) {}));
}

} // namespace

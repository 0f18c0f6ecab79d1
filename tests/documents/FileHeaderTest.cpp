/*
 * Checks the 4100-byte file header field by field, along with the sizes and frame counts derived
 * from it. Tests read and write fields at literal byte offsets, so a change of layout fails even
 * if the named accessors still agree with each other. Many start from SmallNewHeader and then
 * alter single fields. The frame count has two sources, a legacy scan count and a stored count,
 * and several tests depend on which of them wins.
 */
#include "documents/FileHeader.h"
#include "documents/DataType.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A header as a new 2 x 3 point, 16-bit, 4-frame file carries it.
FileHeader SmallNewHeader()
{
    FileHeader h;
    FileHeader::NewValues v;
    v.xdim = 2;
    v.ydim = 3;
    v.frames = 4;
    v.dataType = X_SHORT;
    v.swVersion = "2.5.7 NOV2001";
    v.xLabel = "Pixel";
    v.yLabel = "Strip";
    v.dLabel = "Counts";
    // std::tm counts years from 1900 and months from 0, so 126, 2 and 5 mean 5 March 2026.
    v.date.tm_year = 126;
    v.date.tm_mon = 2;
    v.date.tm_mday = 5;
    h.InitNew(v);
    return h;
}

std::vector<uint8_t> RandomBytes(std::size_t n, unsigned seed)
{
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on
    // each run and a failure can be repeated.
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    return bytes;
}

// A frame takes 2 * 3 * 2 = 12 bytes and the file 4100 + 4 * 12 = 4148. One byte less leaves the
// fourth frame incomplete, and a length below the header size must give 0 rather than wrap in the
// unsigned subtraction.
TEST(FileHeader, NewSmallFileHasItsFramesWhereTheLayoutSays)
{
    const FileHeader h = SmallNewHeader();
    EXPECT_TRUE(h.IsValid());
    EXPECT_EQ(h.FrameBytes(), 2u * 3u * 2u);
    EXPECT_EQ(h.DataFileSize(), 4148u);
    // Frame 3 starts after two frames of 12 bytes.
    EXPECT_EQ(FileHeader::kSize + (3 - 1) * h.FrameBytes(), 4124u);
    EXPECT_EQ(h.CompleteFrames(4148), 4u);
    EXPECT_EQ(h.CompleteFrames(4147), 3u);
    EXPECT_EQ(h.CompleteFrames(100), 0u);
}

TEST(FileHeader, NewFileCarriesTheFixedMarksAndValues)
{
    const FileHeader h = SmallNewHeader();
    EXPECT_EQ(h.Get<uint32_t>(2996), 0x01234567u);
    EXPECT_EQ(h.Get<float>(1992), 2.0f);
    EXPECT_EQ(h.Get<int16_t>(4098), 0x5555);
    EXPECT_EQ(h.Get<uint16_t>(1508), 1);
    EXPECT_EQ(h.Text(688, 16), "2.5.7 NOV2001");
    EXPECT_EQ(h.Text(20, 10), "05Mar2026");
    // The date field covers bytes 20 to 29: nine characters and a zero in the last byte.
    EXPECT_EQ(h.Get<uint8_t>(29), 0) << "the date keeps its terminator";
    EXPECT_EQ(h.Text(602, 16), "Pixel");
    EXPECT_EQ(h.Text(1458, 16), "Strip");
    EXPECT_EQ(h.Text(726, 16), "Counts");
    // -1 in both legacy scan fields means that no such count is present, so the stored frame count
    // applies.
    EXPECT_EQ(h.Get<int16_t>(34), -1);
    EXPECT_EQ(h.Get<int32_t>(664), -1);
    EXPECT_EQ(h.Get<int16_t>(658), 1);
    EXPECT_EQ(h.Get<uint16_t>(42), 2);
    EXPECT_EQ(h.Get<uint16_t>(656), 3);
    EXPECT_EQ(h.Get<int16_t>(108), 2) << "X_SHORT is stored as code 2";
    EXPECT_EQ(h.Get<uint32_t>(1446), 4u);
}

TEST(FileHeader, NewFileZeroesEverythingElse)
{
    FileHeader h;
    // Filling the header with 0xAB first proves that InitNew itself clears the bytes, not just the
    // constructor.
    std::memset(h.Bytes(), 0xAB, FileHeader::kSize);
    FileHeader::NewValues v;
    v.xdim = 1;
    v.ydim = 1;
    v.frames = 1;
    v.dataType = X_BYTE;
    h.InitNew(v);
    EXPECT_EQ(h.Get<uint8_t>(32), 0);
    EXPECT_EQ(h.Get<uint8_t>(1996), 0);
    EXPECT_EQ(h.Get<uint8_t>(3489), 0);
    EXPECT_EQ(h.Get<uint8_t>(4097), 0);
    EXPECT_EQ(h.Get<double>(3000), 0.0);
}

TEST(FileHeader, CreationDateIsInTheCLocaleWhateverTheUserLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale is changed.
    const std::string saved = previous ? previous : "C";
    // The first locale that is installed is taken. If none of them is, the test still runs but
    // under the locale already set.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name)) break;
    FileHeader h;
    std::tm date{};
    date.tm_year = 99;
    date.tm_mon = 11;
    date.tm_mday = 24;
    h.SetCreationDate(date);
    // The user's locale is put back before the check, so a failed expectation cannot leave it
    // changed for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(h.CreationDate(), "24Dec1999");
}

struct FrameCountCase
{
    const char* what;
    int32_t scans32;
    int16_t scans16;
    uint16_t ydim;
    uint32_t stored;
    uint32_t expected;
};

// The 32-bit scan count divided by ydim takes precedence unless it is -1 or ydim is 0, which would
// divide by zero. 1005 scans of 100 strips give 10, the remainder being dropped. The division is
// unsigned: -2 is 0xFFFFFFFE, and half of that is 0x7FFFFFFF.
TEST(FileHeader, FrameCountFollowsTheLegacyScanCount)
{
    const FrameCountCase cases[] = {
        {"scans over strips", 1000, 0, 100, 3, 10},
        {"no legacy count", -1, 0, 100, 3, 3},
        {"16-bit count takes no part", -1, 777, 100, 3, 3},
        {"ydim 0 keeps the stored count", 1000, 0, 0, 3, 3},
        {"unsigned division", -2, 0, 2, 3, 0x7FFFFFFF},
        {"scans not a multiple", 1005, 0, 100, 3, 10},
    };
    for (const auto& c : cases) {
        FileHeader h;
        h.Set<int32_t>(664, c.scans32);
        h.Set<int16_t>(34, c.scans16);
        h.Set<uint16_t>(656, c.ydim);
        h.Set<uint32_t>(1446, c.stored);
        EXPECT_EQ(h.FrameCount(), c.expected) << c.what;
    }
}

// If the scan count of 1000 stayed in place, FrameCount would go on returning 1000 / 100 = 10 and
// ignore the 5 just written.
TEST(FileHeader, WritingTheFrameCountRetiresTheLegacyCounts)
{
    FileHeader h;
    h.Set<int32_t>(664, 1000);
    h.Set<int16_t>(34, 55);
    h.Set<uint16_t>(656, 100);
    h.Set<uint32_t>(1446, 3);
    h.SetFrameCount(5);
    EXPECT_EQ(h.Get<int16_t>(34), -1);
    EXPECT_EQ(h.Get<int32_t>(664), -1);
    EXPECT_EQ(h.Get<uint32_t>(1446), 5u);
    EXPECT_EQ(h.FrameCount(), 5u);
}

// Type numbers and file codes are separate numberings. 8 is the file code of X_ULONG, but as a
// type number it has no code and gives -1.
TEST(FileHeader, DataTypeCodesBothWays)
{
    const struct
    {
        int32_t type;
        int16_t code;
    } rows[] = {{X_SHORT, 2}, {X_LONG, 1},   {X_FLOAT, 0}, {X_DOUBLE, 5},
                {X_BYTE, 6},  {X_UINT16, 3}, {X_ULONG, 8}};
    for (const auto& r : rows) {
        FileHeader h;
        h.SetDataType(r.type);
        EXPECT_EQ(h.Get<int16_t>(108), r.code) << r.type;
        EXPECT_EQ(h.DataType(), r.type) << r.code;
    }
    for (int32_t outside : {0, 8, 11, -3, 1000}) {
        EXPECT_EQ(FileHeader::DataTypeToFileCode(outside), -1) << outside;
    }
    for (int16_t unknown : {4, 7, -1, 9, 100}) {
        EXPECT_EQ(FileHeader::FileCodeToDataType(unknown), X_UNKNOWN) << unknown;
    }
}

// The mapping has holes on both sides: number 6 has no code, and codes 2 and 12 have no number. An
// unknown number gives -1, an unknown code 0.
TEST(FileHeader, ControllerTypeCodesBothWays)
{
    const struct
    {
        int32_t number;
        int16_t code;
    } rows[] = {{1, 13},  {2, 3},   {3, 5},   {4, 14},  {5, 6},   {7, 1},   {8, 4},
                {9, 8},   {10, 7},  {11, 9},  {12, 10}, {13, 11}, {14, 18}, {15, 15},
                {16, 16}, {17, 17}, {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23}};
    for (const auto& r : rows) {
        FileHeader h;
        h.SetControllerType(r.number);
        EXPECT_EQ(h.Get<int16_t>(704), r.code) << r.number;
        EXPECT_EQ(h.ControllerType(), r.number) << r.code;
    }
    for (int32_t outside : {6, 0, 23, -1}) {
        EXPECT_EQ(FileHeader::ControllerTypeToFileCode(outside), -1) << outside;
    }
    for (int16_t unknown : {2, 12, 0, 24, -1}) {
        EXPECT_EQ(FileHeader::FileCodeToControllerType(unknown), 0) << unknown;
    }
}

TEST(FileHeader, ValidityNeedsMarkFramesAndSizes)
{
    const struct
    {
        const char* what;
        // Each function alters at most one field of a fresh valid header, so a false result can be
        // put down to that field. In the legacy case 2 scans over 3 strips divide to 0 frames,
        // although the stored count is still 4.
        void (*spoil)(FileHeader&);
        bool valid;
    } cases[] = {
        {"as created", [](FileHeader&) {}, true},
        {"other format mark", [](FileHeader& h) { h.Set<uint32_t>(2996, 0x01234568); }, false},
        {"frame count 0", [](FileHeader& h) { h.Set<uint32_t>(1446, 0); }, false},
        {"legacy count gives 0 frames", [](FileHeader& h) { h.Set<int32_t>(664, 2); }, false},
        {"xdim 0", [](FileHeader& h) { h.Set<uint16_t>(42, 0); }, false},
        {"ydim 0", [](FileHeader& h) { h.Set<uint16_t>(656, 0); }, false},
    };
    for (const auto& c : cases) {
        FileHeader h = SmallNewHeader();
        c.spoil(h);
        EXPECT_EQ(h.IsValid(), c.valid) << c.what;
    }
}

// A frame of 34358689800 bytes still fits, but times 4294967295 frames it passes 2^64. The size is
// therefore optional and comes back empty instead of wrapped, and the header counts as invalid.
TEST(FileHeader, SizesThatOverflowSixtyFourBitsAreRefused)
{
    FileHeader h = SmallNewHeader();
    h.SetXDim(65535);
    h.SetYDim(65535);
    h.SetDataType(X_DOUBLE);
    h.SetFrameCount(0xFFFFFFFFu);
    EXPECT_EQ(h.FrameBytes(), 65535ull * 65535ull * 8ull);
    EXPECT_FALSE(h.DataFileSize().has_value());
    EXPECT_FALSE(h.IsValid());

    // Big but representable: computed in 64 bits, not wrapped at 32.
    h.SetFrameCount(1000);
    // Must hold before the dereference below, so ASSERT stops the test otherwise.
    ASSERT_TRUE(h.DataFileSize().has_value());
    EXPECT_EQ(*h.DataFileSize(), 4100ull + 65535ull * 65535ull * 8ull * 1000ull);
}

// File code 4 maps to no pixel type, so the element size and the frame size are 0. CompleteFrames
// has to catch this before dividing by the frame size.
TEST(FileHeader, UnknownDataTypeGivesFramesWithoutSize)
{
    FileHeader h = SmallNewHeader();
    h.Set<int16_t>(108, 4);
    EXPECT_EQ(h.FrameBytes(), 0u);
    EXPECT_EQ(h.CompleteFrames(1u << 20), 0u);
}

// The field covers bytes 602 to 617. A longer text is cut to 16 characters without a closing zero,
// so reading has to stop at the field width and not search for a terminator.
TEST(FileHeader, TextThatFillsTheFieldHasNoTerminator)
{
    FileHeader h;
    h.Set<uint8_t>(618, 0x7F); // the field after the x label
    h.SetText(602, 16, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(h.Text(602, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(h.Get<uint8_t>(617), 'P');
    EXPECT_EQ(h.Get<uint8_t>(618), 0x7F) << "the neighbour is untouched";

    // A shorter text has to clear the rest of the field, or the letters from C to P would remain
    // behind it.
    h.SetText(602, 16, "ab");
    EXPECT_EQ(h.Text(602, 16), "ab");
    for (std::size_t i = 604; i < 618; ++i)
        EXPECT_EQ(h.Get<uint8_t>(i), 0) << i;
}

// At these offsets a double is not aligned, so the accessors must not rely on alignment.
TEST(FileHeader, DoublesAtOddOffsetsReadBack)
{
    FileHeader h;
    h.Set<double>(3103, 123.456);
    h.Set<double>(3311, -0.5);
    EXPECT_EQ(h.Get<double>(3103), 123.456);
    EXPECT_EQ(h.Get<double>(3311), -0.5);
    // Little-endian: 1.0 is 00 .. 00 F0 3F.
    h.Set<double>(3183, 1.0);
    EXPECT_EQ(h.Bytes()[3183 + 6], 0xF0);
    EXPECT_EQ(h.Bytes()[3183 + 7], 0x3F);
}

TEST(FileHeader, AccessPastTheEndIsRefused)
{
    FileHeader h;
    // Four bytes from 4098 would end at 4102, past 4100. The write is refused as a whole: the two
    // bytes that lie inside stay 0 as well.
    h.Set<uint32_t>(4098, 0xFFFFFFFF);
    EXPECT_EQ(h.Get<int16_t>(4098), 0);
    EXPECT_EQ(h.Get<uint32_t>(4098), 0u);
    EXPECT_EQ(h.Text(4095, 100), "");
}

// Random bytes show that reading neither corrects nor normalises a field. The ten bytes beyond the
// header are ignored, while input one byte short is refused.
TEST(FileHeader, ReadFromBytesAndWrittenBackIsByteIdentical)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<uint8_t> bytes = RandomBytes(FileHeader::kSize + 10, seed);
        const auto h = FileHeader::FromBytes(bytes);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(std::memcmp(h->Bytes(), bytes.data(), FileHeader::kSize), 0);
        const FileHeader copy = *h;
        EXPECT_EQ(std::memcmp(copy.Bytes(), bytes.data(), FileHeader::kSize), 0);
    }
    EXPECT_FALSE(FileHeader::FromBytes(std::vector<uint8_t>(4099)).has_value());
}

TEST(FileHeader, BorrowedHeaderWorksOnTheCallersBytes)
{
    std::vector<uint8_t> mapped(FileHeader::kSize + 64);
    // The header works directly on the vector's memory, which has to outlive it and must not be
    // reallocated meanwhile.
    FileHeader h(mapped.data());
    EXPECT_TRUE(h.IsBorrowed());
    h.SetXDim(512);
    // 512 is 0x0200 and the low byte comes first, so the bytes are 00 and 02.
    EXPECT_EQ(mapped[42], 0x00);
    EXPECT_EQ(mapped[43], 0x02);

    const FileHeader copy = h;
    EXPECT_FALSE(copy.IsBorrowed());
    h.SetXDim(7);
    EXPECT_EQ(copy.XDim(), 512) << "a copy is independent of the mapping";

    // Assignment copies the contents and does not point h at other memory; xdim 2 therefore
    // appears in the vector.
    h = SmallNewHeader();
    EXPECT_EQ(mapped[42], 2) << "assignment writes into the mapped bytes";
}

TEST(FileHeader, OldDimensionOrderIsExchangedAndTheFrameCountKept)
{
    FileHeader h = SmallNewHeader();
    h.Set<int16_t>(658, 0);
    h.Set<uint16_t>(42, 100);
    h.Set<uint16_t>(656, 20);
    h.Set<int32_t>(664, 60); // 60 scans of 20 strips: 3 frames
    h.Set<int16_t>(34, 60);
    // The stored count is set to 0 so that the 3 frames can come from the scan count alone.
    h.Set<uint32_t>(1446, 0);
    ASSERT_FALSE(h.HasCurrentDimensionOrder());
    ASSERT_EQ(h.FrameCount(), 3u);

    // The frame count has to be worked out before the exchange and then stored: with ydim already
    // 100, the 60 scans would divide to 0 frames.
    h.FixDimensionOrder();
    EXPECT_EQ(h.Get<uint16_t>(42), 20);
    EXPECT_EQ(h.Get<uint16_t>(656), 100);
    EXPECT_EQ(h.Get<int16_t>(658), 1);
    EXPECT_EQ(h.Get<int32_t>(664), -1);
    EXPECT_EQ(h.Get<int16_t>(34), -1);
    EXPECT_EQ(h.FrameCount(), 3u) << "retiring the scan count must not lose the frames";
}

} // namespace

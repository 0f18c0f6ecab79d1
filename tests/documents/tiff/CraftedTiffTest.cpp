// Crafted TIFF files, byte by byte: depths that are not whole bytes, colour,
// planes, tiles, and headers that declare more than the file holds. Each file
// opens with the right pixels or is refused with one message, quickly and
// without taking memory the file cannot justify. LUMETRA_TIFF_SEEDS=<folder>
// also writes every file there, as the seed corpus of the TIFF fuzzer.
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/TiffDoc.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "tests/common/TestEnv.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes small TIFF files in memory, opens each with CTiffDoc and compares the outcome with what
// the case expects: type, frame count and bytes, or a single message. Build lays out a file from
// tag lists and pixel bytes, which Striped, PackBits and Le help to prepare, and Cases gathers the
// files with their expected results. A QuietHost installed before the opens collects the messages,
// and the first test puts the previous host back at the end. The second test writes a large
// compressed file with libtiff and opens it in a child process that has little memory to spare.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// One directory entry before layout. Values are held as 32 bits whatever the type; Build writes
// kShort ones as two bytes and others as four, and takes the entry's count from the length of the
// list.
struct Tag
{
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};

// Little-endian classic TIFF: header, then the pixel bytes at offset 8, then
// each directory with its out-of-line values. Strip and tile offsets are given
// relative to the pixel bytes.
std::vector<uint8_t> Build(const std::vector<std::vector<Tag>>& directories,
                           const std::vector<uint8_t>& pixels)
{
    // The zero fill also supplies the high byte of the 42 and an empty link at offset 4, which the
    // first directory fills in.
    std::vector<uint8_t> out(8 + pixels.size(), 0);
    out[0] = out[1] = 'I';
    out[2] = 42;
    std::copy(pixels.begin(), pixels.end(), out.begin() + 8);
    // Both writers take an offset into the buffer rather than a pointer, because the buffer grows
    // and may move between calls. The bytes written must already exist.
    auto put16 = [&](std::size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + std::size_t(i)] = uint8_t(v >> (8 * i));
    };
    std::size_t link = 4; // where the offset of the next directory goes
    // Each tag list is copied, since its offsets are changed below. Entries are written in the
    // order given, so callers must list them by rising tag number, as TIFF requires.
    for (std::vector<Tag> tags : directories) {
        // TIFF directories begin on an even offset, so an odd length gets one padding byte.
        if (out.size() % 2) out.push_back(0);
        put32(link, uint32_t(out.size()));
        const std::size_t ifd = out.size();
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link: nine tags take 114
        // bytes. The link stays zero, which ends the chain, unless another directory follows and
        // fills it.
        out.resize(ifd + 2 + 12 * tags.size() + 4, 0);
        put16(ifd, uint32_t(tags.size()));
        link = ifd + 2 + 12 * tags.size();
        for (std::size_t i = 0; i < tags.size(); ++i) {
            Tag& t = tags[i];
            // Strip offsets (273) and tile offsets (324) are moved past the 8-byte header, so a
            // tile given at 384 is stored as 392.
            if (t.tag == 273 || t.tag == 324)
                for (uint32_t& v : t.values)
                    v += 8;
            const std::size_t e = ifd + 2 + 12 * i;
            const std::size_t unit = t.type == kShort ? 2 : 4;
            put16(e, t.tag);
            put16(e + 2, t.type);
            put32(e + 4, uint32_t(t.values.size()));
            std::size_t at = e + 8;
            // The last four bytes of an entry hold the values themselves if they fit, otherwise
            // the offset where they start. One long or two shorts fit; the three bit depths of an
            // RGB image take 6 bytes and go to the end of the file.
            if (unit * t.values.size() > 4) {
                if (out.size() % 2) out.push_back(0);
                at = out.size();
                put32(e + 8, uint32_t(at));
                out.resize(at + unit * t.values.size(), 0);
            }
            for (uint32_t v : t.values) {
                unit == 2 ? put16(at, v) : put32(at, v);
                at += unit;
            }
        }
    }
    return out;
}

// Tags of a striped image in one strip of `bytes` bytes at the start of the pixels.
std::vector<Tag> Striped(uint32_t w, uint32_t h, uint16_t bits, uint32_t bytes, uint16_t samples = 1,
                         uint16_t photometric = 1, uint16_t format = 0)
{
    // Positions in this list matter: cases replace the strip offsets at index 5 and the strip byte
    // counts at index 8.
    std::vector<Tag> tags = {
        {256, kLong, {w}},
        {257, kLong, {h}},
        {258, kShort, std::vector<uint32_t>(samples, bits)},
        {259, kShort, {1}},
        {262, kShort, {photometric}},
        {273, kLong, {0}},
        {277, kShort, {samples}},
        {278, kLong, {h}},
        {279, kLong, {bytes}},
    };
    // A format of 0 leaves the sample format out, so the reader has to fall back on its default.
    // Tag 339 is higher than the others here, so appending it keeps the order.
    if (format) tags.push_back({339, kShort, std::vector<uint32_t>(samples, format)});
    return tags;
}

// Samples packed most significant bit first, each row starting on a byte.
std::vector<uint8_t> PackBits(const std::vector<uint32_t>& values, uint32_t width, uint32_t bits)
{
    // Rounds up to whole bytes: three 10-bit samples are 30 bits, so a row takes 4 bytes and its
    // last two bits stay zero.
    const std::size_t rowBytes = (std::size_t(width) * bits + 7) / 8;
    // The width must be above zero and divide the number of values, because the row count comes
    // from that division.
    std::vector<uint8_t> out(rowBytes * (values.size() / width), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t row = i / width, col = i % width;
        for (uint32_t b = 0; b < bits; ++b)
            if (values[i] >> (bits - 1 - b) & 1u) {
                // For the second 10-bit sample, the top bit is bit 10 of the row, which is byte 1
                // with mask 0x20.
                const std::size_t bit = col * bits + b;
                out[row * rowBytes + bit / 8] |= uint8_t(0x80u >> (bit % 8));
            }
    }
    return out;
}

// Copies the values as they lie in memory, which gives the file's byte order on a little-endian
// machine. It serves both for pixel data and for the expected frames.
template <class T> std::vector<uint8_t> Le(const std::vector<T>& values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Describes one file and its single expected outcome. A message means the open must fail with that
// text; a null message means it must succeed and match the type, frame count and bytes. The
// defaults let a case begin with just its name.
struct Case
{
    const char* name = "";
    std::vector<uint8_t> file{};
    // Opened: the pixel type and the bytes of frame 1 (and, when set, of frame 2).
    int32_t type = X_UNKNOWN;
    std::vector<uint8_t> frame{};
    std::vector<uint8_t> frame2{};
    int32_t frames = 1;
    // Refused: the one message.
    const char* message = nullptr;
};

// The comparison is exact, so these texts have to change together with those the document reports.
const char* const kUnsupported = "This is not a supported TIFF file!";
const char* const kUnreadable = "The image data of this file cannot be read!";
const char* const kSamples = "Can't handle more than one sample per pixel!";
const char* const kBelow8 = "Can't handle less than 8 bits per pixel!";

// The position in the returned list numbers the seed files, so a case inserted in the middle
// shifts the numbers after it.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const std::vector<uint32_t> grey = {1, 1023, 512, 0, 5, 700};
    {
        Case c{"1-bit grey"};
        // Eight pixels fill one byte, so two rows take exactly two bytes. The file is consistent,
        // and the depth alone is the reason for the refusal.
        c.file = Build({Striped(8, 2, 1, 2)}, {0xA5, 0x5A});
        c.message = kBelow8;
        cases.push_back(c);
    }
    {
        Case c{"4-bit grey"};
        c.file = Build({Striped(4, 2, 4, 4)}, {0x12, 0x34, 0x56, 0x78});
        c.message = kBelow8;
        cases.push_back(c);
    }
    {
        Case c{"10-bit grey widened to 16 bits"};
        const auto packed = PackBits(grey, 3, 10);
        // Two rows of 4 bytes. The second row starts on a fresh byte, so a reader that ran on
        // through the padding bits would get 0, 5 and 700 wrong.
        c.file = Build({Striped(3, 2, 10, uint32_t(packed.size()))}, packed);
        c.type = X_UINT16;
        // The values are widened but not scaled: 1023 stays 1023 and does not become 65535.
        c.frame = Le(std::vector<uint16_t>{1, 1023, 512, 0, 5, 700});
        cases.push_back(c);
    }
    {
        Case c{"12-bit grey widened to 16 bits"};
        const std::vector<uint32_t> v = {4095, 1, 2048, 7, 4000, 0};
        // Three 12-bit samples are 36 bits, so each row takes 5 bytes and ends with half a byte of
        // padding.
        const auto packed = PackBits(v, 3, 12);
        c.file = Build({Striped(3, 2, 12, uint32_t(packed.size()))}, packed);
        c.type = X_UINT16;
        c.frame = Le(std::vector<uint16_t>{4095, 1, 2048, 7, 4000, 0});
        cases.push_back(c);
    }
    {
        Case c{"12-bit signed grey keeps its sign"};
        const std::vector<uint32_t> v = {0xFFF, 0x800, 0x7FF, 1, 0, 0xFFE};
        const auto packed = PackBits(v, 3, 12);
        // The last argument, format 2, marks the samples as signed. Bit 11 is then the sign: 0xFFF
        // becomes -1 and 0x800 becomes -2048, where unsigned samples would give 4095 and 2048.
        c.file = Build({Striped(3, 2, 12, uint32_t(packed.size()), 1, 1, 2)}, packed);
        c.type = X_SHORT;
        c.frame = Le(std::vector<int16_t>{-1, -2048, 2047, 1, 0, -2});
        cases.push_back(c);
    }
    {
        Case c{"12-bit grey in 16 x 16 tiles"};
        std::vector<uint32_t> v(20 * 3);
        // The largest value is 59 * 67 = 3953, so nothing wraps and all 60 values differ. None of
        // them equals the filler 0xABC (2748), so padding that slipped into the frame would show.
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = uint32_t(i * 67 % 4096);
        // Two tiles across, each 16 x 16 at 12 bits (24 bytes a row).
        std::vector<uint32_t> tiles(2 * 16 * 16, 0xABC);
        // Places each pixel in its tile, 256 samples per tile. Pixel (17, 2) goes to 256 + 2 * 16
        // + 1 = 289 and takes v[57], which is 3819.
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 20; ++x)
                tiles[(x / 16) * 256 + y * 16 + x % 16] = v[y * 20 + x];
        const auto packed = PackBits(tiles, 16, 12);
        // Each tile is 16 rows of 24 bytes, 384 in all, so the second one starts at 384. Only 4
        // columns of it and 3 rows of either tile belong to the image.
        c.file = Build({{{256, kLong, {20}},
                         {257, kLong, {3}},
                         {258, kShort, {12}},
                         {259, kShort, {1}},
                         {262, kShort, {1}},
                         {277, kShort, {1}},
                         {322, kLong, {16}},
                         {323, kLong, {16}},
                         {324, kLong, {0, 384}},
                         {325, kLong, {384, 384}}}},
                       packed);
        c.type = X_UINT16;
        std::vector<uint16_t> expected(v.begin(), v.end());
        c.frame = Le(expected);
        cases.push_back(c);
    }
    {
        Case c{"16-bit grey"};
        const std::vector<uint16_t> v = {0, 65535, 300, 4, 5, 60000};
        c.file = Build({Striped(3, 2, 16, 12, 1, 1, 1)}, Le(v));
        c.type = X_UINT16;
        c.frame = Le(v);
        cases.push_back(c);
    }
    {
        Case c{"24-bit grey widened to 32 bits"};
        const std::vector<uint8_t> bytes = {1, 0, 0, 0xFF, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0, 0, 0x80};
        // Each sample is three bytes with the lowest first, so 0x56, 0x34, 0x12 reads as 0x123456.
        // The last sample has its top bit set and must still come out positive, as 0x800000.
        c.file = Build({Striped(2, 2, 24, 12)}, bytes);
        c.type = X_LONG;
        c.frame = Le(std::vector<int32_t>{1, 0xFFFFFF, 0x123456, 0x800000});
        cases.push_back(c);
    }
    {
        Case c{"32-bit unsigned grey"};
        const std::vector<uint32_t> v = {0xFFFFFFFFu, 1, 0x80000000u, 42};
        c.file = Build({Striped(2, 2, 32, 16, 1, 1, 1)}, Le(v));
        // Full-width unsigned samples need the unsigned type, or 0xFFFFFFFF would read as -1.
        c.type = X_ULONG;
        c.frame = Le(v);
        cases.push_back(c);
    }
    {
        Case c{"16-bit grey marked void reads as unsigned"};
        const std::vector<uint16_t> v = {65535, 2};
        // Format 4 says nothing about the sign. Read as signed, 65535 would come out as -1.
        c.file = Build({Striped(2, 1, 16, 4, 1, 1, 4)}, Le(v));
        c.type = X_UINT16;
        c.frame = Le(v);
        cases.push_back(c);
    }
    {
        Case c{"8-bit RGB is the sum of its samples"};
        c.file = Build({Striped(2, 1, 8, 6, 3, 2)}, {1, 2, 3, 255, 255, 255});
        c.type = X_LONG;
        // Three samples become one number per pixel: 1 + 2 + 3 = 6, and 3 * 255 = 765, which no
        // longer fits in 8 bits.
        c.frame = Le(std::vector<int32_t>{6, 765});
        cases.push_back(c);
    }
    {
        Case c{"16-bit RGB in separate planes"};
        auto tags = Striped(2, 1, 16, 4, 3, 2);
        // Each plane is a strip of its own with two 16-bit samples, hence offsets 0, 4 and 8. The
        // first pixel is 1 + 2 + 3 = 6; read as interleaved samples it would be 1 + 1000 + 2 =
        // 1003.
        tags[5] = {273, kLong, {0, 4, 8}};
        tags[8] = {279, kLong, {4, 4, 4}};
        tags.push_back({284, kShort, {2}});
        c.file = Build({tags}, Le(std::vector<uint16_t>{1, 1000, 2, 2000, 3, 3000}));
        c.type = X_LONG;
        c.frame = Le(std::vector<int32_t>{6, 6000});
        cases.push_back(c);
    }
    {
        Case c{"8-bit RGB in tiles"};
        // A tile is stored whole even for a 2 x 1 image: 768 bytes, of which the first six are
        // pixels and the rest is filler that must not reach the frame.
        std::vector<uint8_t> tile(16 * 16 * 3, 0x77);
        const uint8_t px[] = {10, 20, 30, 1, 1, 1};
        std::memcpy(tile.data(), px, 6);
        c.file = Build({{{256, kLong, {2}},
                         {257, kLong, {1}},
                         {258, kShort, {8, 8, 8}},
                         {259, kShort, {1}},
                         {262, kShort, {2}},
                         {277, kShort, {3}},
                         {322, kLong, {16}},
                         {323, kLong, {16}},
                         {324, kLong, {0}},
                         {325, kLong, {768}}}},
                       tile);
        c.type = X_LONG;
        c.frame = Le(std::vector<int32_t>{60, 3});
        cases.push_back(c);
    }
    {
        Case c{"two 8-bit planes in tiles are refused, not packed into one number"};
        std::vector<uint8_t> planes(2 * 256, 0xEE);
        planes[0] = 0x11;
        planes[1] = 0x22;
        planes[256] = 0x33;
        planes[257] = 0x44;
        // The tiles are complete and the photometric value is 1, not the 2 of the RGB cases, so
        // the two samples are refused instead of being added up.
        c.file = Build({{{256, kLong, {2}},
                         {257, kLong, {1}},
                         {258, kShort, {8, 8}},
                         {259, kShort, {1}},
                         {262, kShort, {1}},
                         {277, kShort, {2}},
                         {284, kShort, {2}},
                         {322, kLong, {16}},
                         {323, kLong, {16}},
                         {324, kLong, {0, 256}},
                         {325, kLong, {256, 256}}}},
                       planes);
        c.message = kSamples;
        cases.push_back(c);
    }
    {
        Case c{"two pages"};
        auto second = Striped(2, 1, 8, 2);
        // The second page's strip begins two bytes into the pixels, so each page has its own data
        // and a mixed-up page would show.
        second[5] = {273, kLong, {2}};
        c.file = Build({Striped(2, 1, 8, 2), second}, {7, 9, 4, 2});
        c.type = X_BYTE;
        c.frame = {7, 9};
        c.frame2 = {4, 2};
        c.frames = 2;
        cases.push_back(c);
    }
    {
        // 200 pages sharing one 1000-byte strip claim far more bytes than the
        // file holds: shared strips must not multiply the memory.
        Case c{"pages sharing one strip"};
        // The pages together claim 200,000 bytes of pixels, while the whole file is 23,808 bytes
        // long.
        c.file = Build(std::vector<std::vector<Tag>>(200, Striped(100, 10, 8, 1000)),
                       std::vector<uint8_t>(1000, 5));
        c.message = kUnreadable;
        cases.push_back(c);
    }
    {
        Case c{"bits times samples that wraps 16 bits"};
        // 8193 planes of 8 bits: 65544 bits, 8 once narrowed to 16 bits.
        std::vector<uint32_t> offsets(8193, 0), counts(8193, 256);
        // All planes name the same complete 256-byte tile, so the refusal has to come from the
        // number of samples and not from missing data. The value 8 left after narrowing would pass
        // for a plain 8-bit image.
        c.file = Build({{{256, kLong, {16}},
                         {257, kLong, {16}},
                         {258, kShort, {8}},
                         {259, kShort, {1}},
                         {262, kShort, {1}},
                         {277, kShort, {8193}},
                         {284, kShort, {2}},
                         {322, kLong, {16}},
                         {323, kLong, {16}},
                         {324, kLong, offsets},
                         {325, kLong, counts}}},
                       std::vector<uint8_t>(256, 1));
        c.message = kSamples;
        cases.push_back(c);
    }
    {
        Case c{"16-bit samples times 4096 that wraps to 0"};
        // 16 * 4096 is 65536, which is 0 in 16 bits. The strip claims 8192 bytes and only 64 are
        // stored, yet the expected message is still the one about samples.
        c.file = Build({Striped(1, 1, 16, 8192, 4096)}, std::vector<uint8_t>(64, 0));
        c.message = kSamples;
        cases.push_back(c);
    }
    {
        Case c{"huge declared tile"};
        // One tile would be 0x40000000 columns by 16 rows of 2 bytes, or 32 GB, against 64 bytes
        // stored.
        c.file = Build({{{256, kLong, {16}},
                         {257, kLong, {16}},
                         {258, kShort, {16}},
                         {259, kShort, {1}},
                         {262, kShort, {1}},
                         {277, kShort, {1}},
                         {322, kLong, {0x40000000u}},
                         {323, kLong, {16}},
                         {324, kLong, {0}},
                         {325, kLong, {64}}}},
                       std::vector<uint8_t>(64, 3));
        c.message = kUnreadable;
        cases.push_back(c);
    }
    {
        // 16.7 million tiles declared, one stored.
        Case c{"huge tile count in a tiny file"};
        // 65535 pixels need 4096 tiles each way, while the offset and byte count lists hold a
        // single entry.
        c.file = Build({{{256, kLong, {65535}},
                         {257, kLong, {65535}},
                         {258, kShort, {8}},
                         {259, kShort, {1}},
                         {262, kShort, {1}},
                         {277, kShort, {1}},
                         {322, kLong, {16}},
                         {323, kLong, {16}},
                         {324, kLong, {0}},
                         {325, kLong, {256}}}},
                       std::vector<uint8_t>(256, 3));
        c.message = kUnsupported; // the library refuses the directory
        cases.push_back(c);
    }
    {
        Case c{"huge declared image in a tiny file"};
        // The image would take 65535 * 65535 = 4,294,836,225 bytes, just below the 32-bit limit,
        // so the size does not wrap to something small.
        c.file = Build({Striped(65535, 65535, 8, 8)}, std::vector<uint8_t>(8, 9));
        c.message = kUnreadable;
        cases.push_back(c);
    }
    {
        Case c{"strip past the end of the file"};
        auto tags = Striped(4, 4, 8, 16);
        // The directory itself is sound, but the strip starts far beyond the 138 bytes of the
        // file.
        tags[5] = {273, kLong, {100000}};
        c.file = Build({tags}, std::vector<uint8_t>(16, 1));
        c.message = kUnreadable;
        cases.push_back(c);
    }
    {
        // The strip is the file's last 8 bytes; the image needs 32.
        Case c{"strip cut short by the end of the file"};
        auto tags = Striped(4, 4, 16, 8);
        // Built once just to measure it. Changing the offset's value does not change the length,
        // so the second build comes out equally long.
        const std::size_t length = Build({tags}, {}).size();
        // Build adds 8 to strip offsets, so 8 is taken off first. The stored offset is then
        // exactly the length, 122, where the 8 bytes are appended.
        tags[5] = {273, kLong, {uint32_t(length - 8)}};
        c.file = Build({tags}, {});
        c.file.insert(c.file.end(), 8, 1);
        c.message = kUnreadable;
        cases.push_back(c);
    }
    {
        Case c{"16-bit floating point"};
        // The depth is one that integer samples may have; format 3, floating point, is what makes
        // it unsupported.
        c.file = Build({Striped(2, 1, 16, 4, 1, 1, 3)}, std::vector<uint8_t>(4, 0));
        c.message = kUnsupported;
        cases.push_back(c);
    }
    {
        Case c{"40-bit grey"};
        // The depth is a whole number of bytes but wider than the 32 bits that the accepted cases
        // go up to.
        c.file = Build({Striped(1, 1, 40, 5)}, std::vector<uint8_t>(5, 0));
        c.message = kUnsupported;
        cases.push_back(c);
    }
    {
        Case c{"no TIFF at all"};
        const char text[] = "II*\0 but nothing that follows makes sense";
        // Uses sizeof because the text has a zero byte inside. The first four bytes are a proper
        // little-endian TIFF header, and the next four, " but", then read as a directory offset
        // far past the end.
        c.file.assign(text, text + sizeof text);
        c.message = kUnsupported;
        cases.push_back(c);
    }
    return cases;
}

// Stands in for the user interface: it records what would be shown and answers at once, so an open
// does not wait for a person.
class QuietHost : public IDocumentHost
{
public:
    std::vector<QString> reports;
    int ReportMessage(int, const QString& text, uint32_t type) override
    {
        reports.push_back(text);
        // Gives the default answer for the kind of box asked for.
        return fw::DefaultAnswerOf(type);
    }
    void ShowLastSystemError(const QString& caption, uint32_t, const QString&) override
    {
        // System errors go into the same list, so one reported beside the expected message would
        // break the count of one.
        reports.push_back(caption);
    }
    void ShowStatusMessage(const QString&) override {}
};

// The highest resident memory the process has reached so far, in kilobytes on Linux. It does not
// fall when memory is freed, so a difference shows only growth beyond the earlier peak.
long PeakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(CraftedTiff, EachFileOpensWithItsPixelsOrIsRefusedWithOneMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QuietHost host;
    // The host is a local object, so the previous one must be put back before it goes out of
    // scope.
    IDocumentHost* previous = DocHost::Install(&host);
    fw::ScopedMessageBoxPolicy boxes;
    const char* seeds = std::getenv("LUMETRA_TIFF_SEEDS");
    // Taken before Cases() runs, so the memory of the test files themselves counts towards the
    // limit as well.
    const long peakBefore = PeakKilobytes();

    int index = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(QStringLiteral("crafted.tif")).toStdString();
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is opened. The same path is overwritten for each case.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        if (seeds && *seeds)
            std::ofstream(std::string(seeds) + "/crafted-" + std::to_string(index) + ".tif", std::ios::binary)
                .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        // Counts whether or not seeds are written, so a file's number matches its place in the
        // list.
        ++index;

        // The host is shared by all cases, so the messages of the last one are dropped here. The
        // document, by contrast, is new each time.
        host.reports.clear();
        CTiffDoc doc;
        const auto start = std::chrono::steady_clock::now();
        const bool opened = doc.OnOpenDocument(QString::fromStdString(path));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(lumetra::test::PacedMs(1000)));
        EXPECT_TRUE(doc.DataFilePath().isEmpty()); // nothing stays open either way
        if (c.message) {
            EXPECT_FALSE(opened);
            // Stops here on a wrong count, because the next line reads the first entry.
            ASSERT_EQ(host.reports.size(), 1u);
            EXPECT_EQ(host.reports[0].toStdString(), path + '\n' + c.message);
            EXPECT_EQ(doc.FrameListSize(), 0u);
            continue;
        }
        ASSERT_TRUE(opened) << (host.reports.empty() ? std::string() : host.reports[0].toStdString());
        EXPECT_TRUE(host.reports.empty());
        int32_t type = 0, frames = 0, frameBytes = 0;
        doc.GetParam(DM_DATATYPE, type);
        doc.GetParam(DM_NUMFRAMES, frames);
        doc.GetParam(DM_FRAMESIZE, frameBytes);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(frameBytes, int32_t(c.frame.size()));
        // Frames are numbered from 1.
        const CDataBlock* block = doc.GetFramePointer(1, FALSE);
        ASSERT_TRUE(block);
        // Must hold before the next line, which copies that many bytes out of the block.
        ASSERT_EQ(block->BlockBytes(), c.frame.size());
        EXPECT_EQ(std::vector<uint8_t>(block->data, block->data + c.frame.size()), c.frame);
        if (!c.frame2.empty()) {
            block = doc.GetFramePointer(2, FALSE);
            ASSERT_TRUE(block);
            EXPECT_EQ(std::vector<uint8_t>(block->data, block->data + c.frame2.size()), c.frame2);
        }
    }
    // The huge declarations must not have been allocated (let alone zero-filled).
    EXPECT_LT(PeakKilobytes() - peakBefore, 256L * 1024);
    DocHost::Install(previous);
}

// The child of the test below: opens the file with the address space capped
// and exits 0 when the open refused it with the memory message.
[[noreturn]] void OpenWithCappedMemory(const std::string& path)
{
    // The host and the suppressed boxes are set up before the cap, and they need no undoing
    // because this process ends here.
    QuietHost host;
    DocHost::Install(&host);
    fw::MessageBoxService::SetSuppressed(true);
    // Room for what the process has now and 64 MB more, not for the frame.
    long pages = 0;
    // The first number in statm is the size of the address space in pages, the same quantity that
    // RLIMIT_AS limits.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    // The 64 MB on top leaves room for ordinary work but not for the 256 MB frame.
    const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    // The soft and hard limits are equal, so an ordinary process cannot raise the cap again.
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    CTiffDoc doc;
    const bool opened = doc.OnOpenDocument(QString::fromStdString(path));
    const bool said = host.reports.size() == 1 &&
                      host.reports[0].endsWith(QStringLiteral("\nNot enough memory to read the file!"));
    // The exit code is the one result the parent sees: 0 when the open failed, gave exactly the
    // expected message and left no frames. _Exit skips destructors and exit handlers, which might
    // need memory that is no longer to be had.
    std::_Exit(!opened && said && doc.FrameListSize() == 0 ? 0 : 1);
}

// A well-formed file whose frame the process cannot get memory for: the open
// says so and opens nothing (checked in a child whose address space is capped).
TEST(CraftedTiff, RunningOutOfMemoryIsAMessageNotACrash)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    (defined(__has_feature) && (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer)))
    // Their allocator ends the process instead of throwing, and their shadow memory
    // needs more than the cap: CI runs this in its unsanitized pass (tests/unsanitized.txt).
    GTEST_SKIP() << "a sanitizer's allocator cannot run out of memory the way this test needs";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 16384 x 16384 zeros, deflated: a 256 MB frame from a file of a few hundred KB.
    const std::string path = dir.filePath(QStringLiteral("zeros.tif")).toStdString();
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(t);
        // TIFFSetField takes variable arguments, so nothing converts them: the sizes and rows per
        // strip must be passed as 32-bit unsigned values, hence the u.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16384u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16384u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // A strip of 1024 rows is 16 MB unpacked, which fits under the cap; the frame made of 16
        // such strips does not.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1024u);
        std::vector<uint8_t> row(16384, 0);
        for (uint32_t r = 0; r < 16384; ++r)
            ASSERT_EQ(TIFFWriteScanline(t, row.data(), r, 0), 1);
        // Writes out what is still buffered and the directory, so it has to come before the child
        // opens the file.
        TIFFClose(t);
    }
    // The cap applies in the child process alone. The empty pattern accepts whatever the child
    // prints.
    EXPECT_EXIT(OpenWithCappedMemory(path), ::testing::ExitedWithCode(0), "");
}

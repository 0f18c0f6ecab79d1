// The TIFF documents: reading strips, tiles and pages, the pixel-type table,
// refusals, full-precision and 8-bit saves, the native conversions and the
// files' acceptance by the libtiff tools. Fixtures are written through libtiff.
#include "documents/TiffDoc.h"
#include "display/DispInfo.h"
#include "display/Tif8Picture.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "documents/Tif8Doc.h"
#include "documents/TiffConverter.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QTemporaryDir>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stands in for the application around the documents. It keeps the texts and error captions it is
// given so that a test can count and compare them, and it answers questions without a dialog.
class RecordingHost : public IDocumentHost
{
public:
    std::vector<QString> reports;
    std::vector<QString> systemErrors;
    // Null means that no run is active. A test that points this at a local object must set it back
    // before that object goes out of scope.
    IRunState* run = nullptr;
    // Width, height and frame count handed to a document created without a description. The
    // new-document test expects exactly 6, 5 and 3, so change both together.
    uint32_t geometry[3] = {6, 5, 3};

    int ReportMessage(int, const QString& text, uint32_t type) override
    {
        reports.push_back(text);
        // The reply is derived from the message box type alone, so a test runs on without waiting
        // for a user.
        return fw::DefaultAnswerOf(type);
    }
    void ShowLastSystemError(const QString& caption, uint32_t code, const QString&) override
    {
        systemErrors.push_back(caption + QStringLiteral(": ") + QString::number(code));
    }
    void ShowStatusMessage(const QString&) override {}
    void ExperimentGeometry(uint32_t& x, uint32_t& y, uint32_t& frames) const override
    {
        x = geometry[0];
        y = geometry[1];
        frames = geometry[2];
    }
    IRunState* RunState() const override { return run; }
};

// A run that is active but has no document of its own. A save refused under it is therefore
// refused because of the run, not because the saved document is the one being recorded.
class ActiveRun : public IRunState
{
public:
    bool IsRunActive() const override { return true; }
    CPellamDoc* RunDocument() const override { return nullptr; }
    void StopAcquisition() override {}
};

// One directory of a fixture. format 0 leaves SampleFormat out; tile 0 writes strips.
struct Page
{
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerSample;
    uint16_t samples = 1;
    uint16_t format = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint32_t tile = 0;
    std::vector<uint8_t> data; // packed rows, width x samples x bits / 8 each
};

// Writes one directory per page and returns false if the file can't be opened or a write fails.
// After a first failure the remaining pixel and directory writes are skipped through the
// short-circuit on ok, but the handle is still closed.
bool WriteTiff(const std::string& path, const std::vector<Page>& pages)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    bool ok = true;
    for (const Page& p : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        if (p.format) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, p.format);
        // Rows are rounded up to whole bytes: 8 pixels of 1 bit take 1 byte, 5 pixels of 16 bits
        // take 10. Page::data must use the same packing, because rows are found in it by this
        // stride.
        const std::size_t row = (std::size_t(p.width) * p.samples * p.bitsPerSample + 7) / 8;
        if (p.tile) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, p.tile);
            // Whole bytes per pixel, so tiled pages need samples of at least 8 bits; a 1-bit
            // sample would give 0 here and copy nothing.
            const std::size_t pixel = std::size_t(p.samples) * p.bitsPerSample / 8;
            // libtiff works out the tile size from the tags, so this must come after width, depth,
            // samples and tile sides have been set.
            std::vector<uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
            // Walks the tile origins. A 40 x 20 image with 16-pixel tiles gives x = 0, 16, 32 and
            // y = 0, 16, hence six tiles. The inner loops stop at the image edge, which leaves the
            // filler in the overhang.
            for (uint32_t y = 0; y < p.height; y += p.tile)
                for (uint32_t x = 0; x < p.width; x += p.tile) {
                    std::fill(tile.begin(), tile.end(), 0xEE); // outside the image: must be dropped
                    for (uint32_t ty = 0; ty < p.tile && y + ty < p.height; ++ty)
                        for (uint32_t tx = 0; tx < p.tile && x + tx < p.width; ++tx)
                            std::memcpy(&tile[(std::size_t(ty) * p.tile + tx) * pixel],
                                        &p.data[(y + ty) * row + (x + tx) * pixel], pixel);
                    ok = ok && TIFFWriteTile(t, tile.data(), x, y, 0, 0) >= 0;
                }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
            // The page is const while libtiff takes a writable buffer, so each row goes through
            // this copy.
            std::vector<uint8_t> line(row);
            for (uint32_t r = 0; r < p.height; ++r) {
                std::memcpy(line.data(), &p.data[r * row], row);
                ok = ok && TIFFWriteScanline(t, line.data(), r, 0) == 1;
            }
        }
        // Ends the page and starts an empty directory, which is why every tag is set again for
        // each page.
        ok = ok && TIFFWriteDirectory(t) == 1;
    }
    TIFFClose(t);
    return ok;
}

// Copies the values as they lie in memory, in the host's byte order, which is the form libtiff
// expects from a writer. T must be a plain number type.
template <class T> std::vector<uint8_t> Bytes(const std::vector<T>& values)
{
    std::vector<uint8_t> b(values.size() * sizeof(T));
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}

// Values start + i * step, one per pixel.
template <class T> std::vector<T> Ramp(std::size_t n, T start, T step)
{
    std::vector<T> v(n);
    // The sum is cast back to T, so a ramp that leaves the range of a small type wraps instead of
    // failing. Choose start and step so that the last value, start + (n - 1) * step, still fits.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<T>(start + static_cast<T>(i) * step);
    return v;
}

// Copies a frame out as numbers of type T. Nothing checks T against the document's pixel type, so
// the caller must pass the matching one. Frames count from 1, and a refused frame gives an empty
// vector, which then fails the comparison. The FALSE argument asks for reading only and leaves the
// modified flag alone.
template <class T> std::vector<T> FramePixels(CPellamDoc& doc, uint32_t frame)
{
    CDataBlock* b = doc.GetFramePointer(frame, FALSE);
    if (!b) return {};
    const T* p = reinterpret_cast<const T*>(b->data);
    return std::vector<T>(p, p + std::size_t(b->points) * b->strips);
}

// Every byte of a frame, whatever its pixel type.
std::vector<uint8_t> FrameBytes(CPellamDoc& doc, uint32_t frame)
{
    CDataBlock* b = doc.GetFramePointer(frame, FALSE);
    if (!b) return {};
    // The length comes from the block itself and not from a T, so this also suits comparisons
    // where the bit pattern matters and not the number.
    return std::vector<uint8_t>(b->data, b->data + b->BlockBytes());
}

// Reads one document parameter. A failed lookup is recorded with its id but does not end the test,
// so the caller's own comparison still runs.
int32_t Param(CPellamDoc& doc, int32_t id)
{
    int32_t v = -1;
    EXPECT_EQ(doc.GetParam(id, v), DOC_DONE) << id;
    return v;
}

struct DirInfo
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, format = 0;
    // Tells a missing SampleFormat tag from one that is present; format alone would show 0 for a
    // missing tag.
    bool hasFormat = false;
};

// Lists the tags of each directory as libtiff sees them, independently of the document classes. A
// file that can't be opened gives an empty list, so callers assert the size before they index into
// it.
std::vector<DirInfo> Directories(const std::string& path)
{
    std::vector<DirInfo> dirs;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return dirs;
    // TIFFOpen has already loaded the first directory, so its tags are read before the first call
    // to TIFFReadDirectory. That call returns 0 after the last page and ends the loop.
    do {
        // A fresh record for each page keeps a missing tag from inheriting the previous page's
        // value.
        DirInfo d;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &d.bits);
        d.hasFormat = TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &d.format) == 1;
        dirs.push_back(d);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return dirs;
}

// Rows of one 8-bit directory, top row first.
std::vector<std::vector<uint8_t>> Rows8(const std::string& path, int directory = 0)
{
    std::vector<std::vector<uint8_t>> rows;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return rows;
    // libtiff counts directories from 0 while document frames count from 1, so directory 1 here is
    // frame 2. A page that doesn't exist leaves the result empty.
    if (TIFFSetDirectory(t, uint16_t(directory))) {
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        for (uint32_t r = 0; r < h; ++r) {
            std::vector<uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(t)));
            // A read error ends the loop early. The caller notices because fewer rows come back
            // than the image is high.
            if (TIFFReadScanline(t, line.data(), r, 0) != 1) break;
            line.resize(w);
            rows.push_back(line);
        }
    }
    TIFFClose(t);
    return rows;
}

// Returns the whole content unchanged; a file that can't be opened reads as empty.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Output and exit status of a shell command.
std::pair<std::string, int> RunTool(const std::string& command)
{
    std::string out;
    // Standard error is merged into the output, so that warnings and errors a tool prints there
    // can be searched for as well.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return {out, -1};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    // The second value is the wait status from pclose, not the plain exit code. It is 0 exactly
    // when the command ended normally with exit code 0, which is what the tests compare with.
    return {out, ::pclose(p)};
}

// Gives each test a temporary folder of its own and a recording host. The tests write a fixture or
// build a document, run it through Open, NewDoc or a save, and then look at the file through
// libtiff and at the host for messages.
class TiffTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The previous host is kept so that TearDown can put it back. The installed one is a
        // member of this fixture and would dangle once the test object is destroyed.
        previous = DocHost::Install(&host);
        CTiffDoc::SetTif8PictureMaker(&MakeTif8Picture); // as the application does at start-up
    }
    void TearDown() override { DocHost::Install(previous); }

    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // Opens a file as the given document class, CTiffDoc unless told otherwise. Null means the
    // document refused the file; the reason, if one was reported, is then in host.reports.
    template <class Doc = CTiffDoc> std::unique_ptr<Doc> Open(const std::string& path)
    {
        auto doc = std::make_unique<Doc>();
        if (!doc->OnOpenDocument(QString::fromStdString(path))) return nullptr;
        return doc;
    }

    // Builds a document from a description without touching the disk. The type is one of the X_
    // pixel types, and null means that creation was refused.
    std::unique_ptr<CTiffDoc> NewDoc(uint32_t x, uint32_t y, uint32_t frames, int32_t type)
    {
        auto doc = std::make_unique<CTiffDoc>();
        NewFileInfo info;
        info.xdim = x;
        info.ydim = y;
        info.frames = frames;
        info.dataType = type;
        info.name = QStringLiteral("new");
        if (!doc->CreateNewFile(&info)) return nullptr;
        return doc;
    }

    QTemporaryDir dir;
    RecordingHost host;
    IDocumentHost* previous = nullptr;
    fw::ScopedMessageBoxPolicy boxes;
};

} // namespace

// --- reading ---

TEST_F(TiffTest, PixelTypeFollowsSampleFormatAndBits)
{
    struct Case
    {
        uint16_t format; // 0: no SampleFormat tag
        uint16_t bits;
        int32_t type;
    };
    // Without a SampleFormat tag, 8 and 16 bits count as unsigned but 32 bits as signed. Signed
    // 8-bit samples are widened to X_SHORT, and format 4 (void) at 16 bits is taken as unsigned.
    const Case cases[] = {
        {0, 8, X_BYTE},    {1, 8, X_BYTE},   {2, 8, X_SHORT},   {0, 16, X_UINT16},
        {1, 16, X_UINT16}, {2, 16, X_SHORT}, {0, 32, X_LONG},   {1, 32, X_ULONG},
        {2, 32, X_LONG},   {3, 32, X_FLOAT}, {3, 64, X_DOUBLE}, {4, 16, X_UINT16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.bits);
        const std::string path = Path("type.tif");
        // The filler 0x11 keeps the top bit of each sample clear. That matters for 32 bits without
        // a format tag: such a file opens as X_LONG here, but as X_ULONG once a sample uses the
        // top bit, as the layout test shows.
        const Page p{4,        3,
                     c.bits,   1,
                     c.format, PHOTOMETRIC_MINISBLACK,
                     0,        std::vector<uint8_t>(std::size_t(4) * 3 * c.bits / 8, 0x11)};
        ASSERT_TRUE(WriteTiff(path, {p}));
        auto doc = Open(path);
        ASSERT_TRUE(doc);
        EXPECT_EQ(Param(*doc, DM_DATATYPE), c.type);
        // The frame size follows the type in memory, not the depth in the file: signed 8-bit
        // samples take 12 bytes in the file but 4 * 3 * 2 = 24 in the document.
        EXPECT_EQ(Param(*doc, DM_FRAMESIZE), int32_t(4 * 3 * GetElementSize(c.type)));
    }
}

// One sample of width `bits` per value, little-endian bytes (the host's order, as libtiff takes them).
std::vector<uint8_t> Samples(const std::vector<int64_t>& values, uint16_t bits)
{
    std::vector<uint8_t> b;
    for (int64_t v : values)
        for (uint16_t k = 0; k < bits / 8; ++k)
            b.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    return b;
}

// Packs the values as 32-bit floats, or as doubles for any other width. Test values for 32 bits
// must be exact in a float, as -1.5, 0.25 and 65536.5 are, because they are later compared as
// doubles without a tolerance.
std::vector<uint8_t> Floats(const std::vector<double>& values, uint16_t bits)
{
    std::vector<uint8_t> b(values.size() * bits / 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (bits == 32) {
            const float f = float(values[i]);
            std::memcpy(&b[i * 4], &f, 4);
        } else {
            std::memcpy(&b[i * 8], &values[i], 8);
        }
    }
    return b;
}

// The document's first frame as numbers, whatever its pixel type.
std::vector<double> PixelValues(CPellamDoc& doc)
{
    // A double holds each of the integer types below and every float exactly, so callers may
    // compare with ==. An unknown type gives an empty vector and so fails the comparison.
    switch (Param(doc, DM_DATATYPE)) {
    case X_BYTE: {
        const auto v = FramePixels<uint8_t>(doc, 1);
        return {v.begin(), v.end()};
    }
    case X_SHORT: {
        const auto v = FramePixels<int16_t>(doc, 1);
        return {v.begin(), v.end()};
    }
    case X_UINT16: {
        const auto v = FramePixels<uint16_t>(doc, 1);
        return {v.begin(), v.end()};
    }
    case X_LONG: {
        const auto v = FramePixels<int32_t>(doc, 1);
        return {v.begin(), v.end()};
    }
    case X_ULONG: {
        const auto v = FramePixels<uint32_t>(doc, 1);
        return {v.begin(), v.end()};
    }
    case X_FLOAT: {
        const auto v = FramePixels<float>(doc, 1);
        return {v.begin(), v.end()};
    }
    case X_DOUBLE:
        return FramePixels<double>(doc, 1);
    default:
        return {};
    }
}

// Files as other programs write them: each opens with the values written or is
// refused with one message, never packed or narrowed into other numbers.
TEST_F(TiffTest, EachSampleLayoutOpensWithItsValuesOrIsRefused)
{
    const char* const kSamples = "Can't handle more than one sample per pixel!";
    const char* const kColour = "Can't handle this kind of colour image!";
    const char* const kWide = "Can't handle 64-bit integer pixels!";
    const char* const kUnsupported = "This is not a supported TIFF file!";
    // A null message marks a layout that must open with the given type and values. With a message
    // set, type and values are not looked at.
    struct Case
    {
        const char* name;
        uint16_t bits, samples, format, photometric, planar;
        std::vector<uint8_t> data;     // 2 x 2 pixels
        int32_t type;                  // when it opens
        std::vector<double> values;    // when it opens
        const char* message = nullptr; // when it is refused
    };
    const uint16_t grey = PHOTOMETRIC_MINISBLACK, contig = PLANARCONFIG_CONTIG,
                   separate = PLANARCONFIG_SEPARATE;
    // The first two values fit a signed 32-bit integer, the last two only an unsigned one. Read as
    // signed, 0x80000000 would turn into -2147483648 and 0xFFFFFFFF into -1.
    const std::vector<int64_t> big{1, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL};
    // Each data block must hold exactly 2 x 2 pixels, since the row length is worked out from its
    // size: 24-bit floats need 4 * 3 = 12 bytes, CMYK 4 * 4 = 16.
    const Case cases[] = {
        {"24-bit float", 24, 1, 3, grey, contig, std::vector<uint8_t>(12, 0x3F), 0, {}, kUnsupported},
        {"16-bit float", 16, 1, 3, grey, contig, std::vector<uint8_t>(8, 0x3C), 0, {}, kUnsupported},
        {"grey and alpha", 8, 2, 1, grey, contig, std::vector<uint8_t>(8, 9), 0, {}, kSamples},
        {"two planes", 16, 2, 1, grey, separate, std::vector<uint8_t>(16, 9), 0, {}, kSamples},
        {"CMYK", 8, 4, 1, PHOTOMETRIC_SEPARATED, contig, std::vector<uint8_t>(16, 9), 0, {}, kColour},
        {"64-bit unsigned grey", 64, 1, 1, grey, contig, Samples({1, 2, 3, 4}, 64), 0, {}, kWide},
        {"64-bit signed grey", 64, 1, 2, grey, contig, Samples({-1, 2, 3, 4}, 64), 0, {}, kWide},
        {"64-bit grey without SampleFormat", 64, 1, 0, grey, contig, Samples({1, 2, 3, 4}, 64), 0, {}, kWide},
        {"32-bit without SampleFormat",
         32,
         1,
         0,
         grey,
         contig,
         Samples({0, 5, 70000, 0x7FFFFFFF}, 32),
         X_LONG,
         {0, 5, 70000, 2147483647.0}},
        {"32-bit without SampleFormat, top bit used",
         32,
         1,
         0,
         grey,
         contig,
         Samples(big, 32),
         X_ULONG,
         {1, 2147483647.0, 2147483648.0, 4294967295.0}},
        {"32-bit void, top bit used",
         32,
         1,
         4,
         grey,
         contig,
         Samples(big, 32),
         X_ULONG,
         {1, 2147483647.0, 2147483648.0, 4294967295.0}},
        {"32-bit unsigned",
         32,
         1,
         1,
         grey,
         contig,
         Samples(big, 32),
         X_ULONG,
         {1, 2147483647.0, 2147483648.0, 4294967295.0}},
        {"32-bit signed",
         32,
         1,
         2,
         grey,
         contig,
         Samples({-5, 0, 7, -2147483648LL}, 32),
         X_LONG,
         {-5, 0, 7, -2147483648.0}},
        {"8-bit signed", 8, 1, 2, grey, contig, Samples({-128, -1, 0, 127}, 8), X_SHORT, {-128, -1, 0, 127}},
        {"8-bit unsigned", 8, 1, 1, grey, contig, Samples({0, 1, 128, 255}, 8), X_BYTE, {0, 1, 128, 255}},
        {"24-bit signed",
         24,
         1,
         2,
         grey,
         contig,
         Samples({-8388608, -1, 0, 8388607}, 24),
         X_LONG,
         {-8388608, -1, 0, 8388607}},
        {"24-bit unsigned",
         24,
         1,
         1,
         grey,
         contig,
         Samples({0, 1, 0x800000, 0xFFFFFF}, 24),
         X_ULONG,
         {0, 1, 8388608, 16777215}},
        {"32-bit float",
         32,
         1,
         3,
         grey,
         contig,
         Floats({-1.5, 0, 0.25, 65536.5}, 32),
         X_FLOAT,
         {-1.5, 0, 0.25, 65536.5}},
        {"64-bit float",
         64,
         1,
         3,
         grey,
         contig,
         Floats({-1e300, 0, 0.1, 7}, 64),
         X_DOUBLE,
         {-1e300, 0, 0.1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refusal is expected to leave exactly one message, so those of the previous case
        // must go first.
        host.reports.clear();
        const std::string path = Path("layout.tif");
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, c.planar);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
        if (c.format) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, c.format);
        // Grey uses one sample for its colour, so any further ones have to be declared as extra
        // samples. CMYK is left out because all four of its samples are colour.
        if (c.samples > 1 && c.photometric == grey) {
            const std::vector<uint16_t> extra(c.samples - 1u, EXTRASAMPLE_UNASSALPHA);
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
        }
        const uint16_t planes = c.planar == separate ? c.samples : 1;
        // Bytes per row within one plane. The two-plane case has 16 / 2 rows / 2 planes = 4 bytes,
        // which is two 16-bit pixels; CMYK has 16 / 2 / 1 = 8, which is two pixels of four
        // samples.
        const std::size_t row = c.data.size() / 2 / planes;
        // Data holds all rows of plane 0 and then those of plane 1, so with 4-byte rows plane 1
        // begins at byte (1 * 2 + 0) * 4 = 8. Interleaved layouts make a single pass with plane 0.
        for (uint16_t plane = 0; plane < planes; ++plane)
            for (uint32_t r = 0; r < 2; ++r) {
                std::vector<uint8_t> line(c.data.begin() + std::ptrdiff_t((plane * 2 + r) * row),
                                          c.data.begin() + std::ptrdiff_t((plane * 2 + r + 1) * row));
                ASSERT_EQ(TIFFWriteScanline(t, line.data(), r, plane), 1);
            }
        ASSERT_EQ(TIFFWriteDirectory(t), 1);
        TIFFClose(t);

        auto doc = Open(path);
        if (c.message) {
            EXPECT_FALSE(doc);
            ASSERT_EQ(host.reports.size(), 1u);
            EXPECT_EQ(host.reports[0],
                      QString::fromStdString(path + '\n' + c.message)); // which file, and why
            continue;
        }
        // Prints the reported reason when a layout that should open is refused.
        ASSERT_TRUE(doc) << (host.reports.empty() ? std::string() : host.reports[0].toStdString());
        EXPECT_TRUE(host.reports.empty());
        EXPECT_EQ(Param(*doc, DM_DATATYPE), c.type);
        EXPECT_EQ(PixelValues(*doc), c.values);
    }
}

TEST_F(TiffTest, SixteenBitUnsignedOpensAndSavesBackAsUnsigned16)
{
    const std::string path = Path("u16.tif");
    // The ramp runs from 60000 to 60000 + 34 * 97 = 63298. All of it lies above 32767, so reading
    // the samples as signed would show at once.
    const auto values = Ramp<uint16_t>(7 * 5, 60000, 97);
    ASSERT_TRUE(WriteTiff(path, {Page{7, 5, 16, 1, 1, PHOTOMETRIC_MINISBLACK, 0, Bytes(values)}}));
    auto doc = Open(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Param(*doc, DM_DATATYPE), X_UINT16);
    EXPECT_EQ(Param(*doc, DM_NUMFRAMES), 1);
    EXPECT_EQ(Param(*doc, DM_XDIM), 7);
    EXPECT_EQ(Param(*doc, DM_YDIM), 5);
    EXPECT_EQ(FramePixels<uint16_t>(*doc, 1), values);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->DataFilePath().isEmpty()); // nothing stays open

    const std::string saved = Path("u16-saved.tif");
    ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(saved)));
    const auto dirs = Directories(saved);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].bits, 16);
    // The save must write the tag itself; relying on the TIFF default for a missing one would
    // leave this false.
    EXPECT_TRUE(dirs[0].hasFormat);
    EXPECT_EQ(dirs[0].format, SAMPLEFORMAT_UINT);
    auto again = Open(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(FramePixels<uint16_t>(*again, 1), values);
}

TEST_F(TiffTest, EachDirectoryIsAFrame)
{
    const std::string path = Path("pages.tif");
    std::vector<Page> pages;
    // The pages start at 0, -1000 and -2000, so swapped or repeated frames can't pass. The
    // negative values also check that the samples are read as signed.
    for (int k = 0; k < 3; ++k)
        pages.push_back(
            Page{5, 4, 16, 1, 2, PHOTOMETRIC_MINISBLACK, 0, Bytes(Ramp<int16_t>(20, int16_t(-1000 * k), 3))});
    ASSERT_TRUE(WriteTiff(path, pages));
    auto doc = Open(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Param(*doc, DM_NUMFRAMES), 3);
    EXPECT_EQ(Param(*doc, DM_DATATYPE), X_SHORT);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(FramePixels<int16_t>(*doc, uint32_t(k + 1)), Ramp<int16_t>(20, int16_t(-1000 * k), 3)) << k;
    // Frame numbers outside 1..count answer null.
    EXPECT_EQ(doc->GetFramePointer(0, FALSE), nullptr);
    EXPECT_EQ(doc->GetFramePointer(4, FALSE), nullptr);
    EXPECT_FALSE(doc->IsModified());
    // Asking with TRUE announces a change and marks the document modified, even though no pixel is
    // written. The reads with FALSE above must not do so.
    ASSERT_NE(doc->GetFramePointer(2, TRUE), nullptr);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TiffTest, TiledAndStripedFilesGiveTheSamePixels)
{
    // 40 x 20 in 16 x 16 tiles: the right and bottom tiles reach past the image.
    struct Case
    {
        uint16_t bits;
        uint16_t format;
    };
    // These three layouts keep their depth when opened (byte, unsigned 16-bit, float), so the
    // frame's bytes can be compared directly with the bytes written.
    for (const Case c : {Case{8, 0}, Case{16, 1}, Case{32, 3}}) {
        SCOPED_TRACE(c.bits);
        std::vector<uint8_t> data(std::size_t(40) * 20 * c.bits / 8);
        // Each byte differs from its neighbours and each 40-byte step shifts the pattern: byte 40
        // is 40 * 7 + 1 = 281, stored as 25, where byte 0 is 0. A tile put in the wrong place
        // therefore changes the result.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + i / 40);
        Page striped{40, 20, c.bits, 1, c.format, PHOTOMETRIC_MINISBLACK, 0, data};
        Page tiled = striped;
        // TIFF wants tile sides in multiples of 16. On this image the right-hand tiles hold only 8
        // columns of pixels and the bottom ones only 4 rows.
        tiled.tile = 16;
        ASSERT_TRUE(WriteTiff(Path("striped.tif"), {striped}));
        // The tiled page is written twice so that reading tiles from a later directory is covered
        // too.
        ASSERT_TRUE(WriteTiff(Path("tiled.tif"), {tiled, tiled}));
        auto a = Open(Path("striped.tif"));
        auto b = Open(Path("tiled.tif"));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(FrameBytes(*a, 1), data);
        EXPECT_EQ(FrameBytes(*b, 1), data);
        EXPECT_EQ(FrameBytes(*b, 2), data);
    }
}

TEST_F(TiffTest, RgbPixelsAreTheSumOfTheirSamples)
{
    std::vector<uint8_t> rgb;
    // White sums to 3 * 255 = 765, which no byte can hold, hence the X_LONG result. Different
    // colours may share a sum: (200, 0, 55) and (255, 0, 0) both give 255.
    const uint8_t samples[][3] = {{0, 0, 0},    {255, 255, 255}, {1, 2, 3},
                                  {200, 0, 55}, {10, 20, 30},    {255, 0, 0}};
    for (const auto& s : samples)
        rgb.insert(rgb.end(), s, s + 3);
    ASSERT_TRUE(WriteTiff(Path("rgb.tif"), {Page{3, 2, 8, 3, 0, PHOTOMETRIC_RGB, 0, rgb}}));
    auto doc = Open(Path("rgb.tif"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(Param(*doc, DM_DATATYPE), X_LONG);
    EXPECT_EQ(FramePixels<int32_t>(*doc, 1), (std::vector<int32_t>{0, 765, 6, 255, 60, 255}));
}

TEST_F(TiffTest, RgbInSeparatePlanesIsSummedToo)
{
    const std::string path = Path("planes.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
    // Each row is one colour plane and each column one pixel, so the sums run down the columns: 1
    // + 2 + 3 = 6 and 100 + 100 + 55 = 255.
    uint8_t planes[3][2] = {{1, 100}, {2, 100}, {3, 55}};
    for (uint16_t s = 0; s < 3; ++s)
        ASSERT_EQ(TIFFWriteScanline(t, planes[s], 0, s), 1);
    // Closing also writes the directory, so a single page needs no separate call for it.
    TIFFClose(t);
    auto doc = Open(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(FramePixels<int32_t>(*doc, 1), (std::vector<int32_t>{6, 255}));
}

TEST_F(TiffTest, RefusedFilesSayWhy)
{
    struct Case
    {
        const char* name;
        std::vector<Page> pages;
        const char* text;
    };
    // A row of 8 pixels takes 1 byte at 1 bit and 4 bytes at 4 bits. Of the other pages, wide
    // differs from small only in its width and deep only in its bits, so each pair checks one
    // condition alone.
    const Page one{8, 2, 1, 1, 0, PHOTOMETRIC_MINISBLACK, 0, std::vector<uint8_t>(2, 0xA5)};
    const Page four{8, 2, 4, 1, 0, PHOTOMETRIC_MINISBLACK, 0, std::vector<uint8_t>(8, 0x5A)};
    const Page small{4, 4, 16, 1, 1, PHOTOMETRIC_MINISBLACK, 0, std::vector<uint8_t>(32, 1)};
    const Page wide{5, 4, 16, 1, 1, PHOTOMETRIC_MINISBLACK, 0, std::vector<uint8_t>(40, 1)};
    const Page deep{4, 4, 32, 1, 1, PHOTOMETRIC_MINISBLACK, 0, std::vector<uint8_t>(64, 1)};
    const Case cases[] = {
        {"1-bit", {one}, "Can't handle less than 8 bits per pixel!"},
        {"4-bit", {four}, "Can't handle less than 8 bits per pixel!"},
        {"differing size", {small, wide}, "The images of this file differ in size or bit depth!"},
        {"differing depth", {small, deep}, "The images of this file differ in size or bit depth!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reports.clear();
        ASSERT_TRUE(WriteTiff(Path("bad.tif"), c.pages));
        EXPECT_FALSE(Open(Path("bad.tif")));
        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0], QString::fromStdString(Path("bad.tif") + '\n' + c.text));
    }
}

TEST_F(TiffTest, FileThatIsNoTiffIsRefused)
{
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the document opens the file.
    std::ofstream(Path("text.tif")) << "not a picture";
    EXPECT_FALSE(Open(Path("text.tif")));
}

// --- saving ---

TEST_F(TiffTest, FullSaveKeepsEveryPixelTypeExactly)
{
    struct Case
    {
        int32_t type;
        uint16_t bits;
        uint16_t format;
    };
    // The format column uses the TIFF codes: 1 unsigned, 2 signed, 3 floating point. Together with
    // the bits it must identify the type uniquely, or the reopened document could not get its type
    // back.
    const Case cases[] = {
        {X_SHORT, 16, 2}, {X_LONG, 32, 2},   {X_FLOAT, 32, 3}, {X_DOUBLE, 64, 3},
        {X_BYTE, 8, 1},   {X_UINT16, 16, 1}, {X_ULONG, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto doc = NewDoc(3, 2, 2, c.type);
        ASSERT_TRUE(doc);
        // Adding k shifts the pattern by one between the frames, so a frame saved twice or in the
        // wrong place is noticed. The sum wraps at 256 for the wider types, which does no harm
        // because only bytes are compared.
        for (uint32_t k = 1; k <= 2; ++k) {
            CDataBlock* b = doc->GetFramePointer(k, TRUE);
            ASSERT_TRUE(b);
            for (std::size_t i = 0; i < std::size_t(c.bits / 8) * 6; ++i)
                b->data[i] = uint8_t(0xF0 + i + k); // high bits set: signedness must not matter
        }
        const std::string path = Path("types.tif");
        ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(path)));
        EXPECT_FALSE(doc->IsModified());
        const auto dirs = Directories(path);
        ASSERT_EQ(dirs.size(), 2u);
        EXPECT_EQ(dirs[0].bits, c.bits);
        EXPECT_EQ(dirs[0].format, c.format);
        auto again = Open(path);
        ASSERT_TRUE(again);
        EXPECT_EQ(Param(*again, DM_DATATYPE), c.type);
        for (uint32_t k = 1; k <= 2; ++k)
            EXPECT_EQ(FrameBytes(*again, k), FrameBytes(*doc, k));
    }
}

TEST_F(TiffTest, UnsignedLongSurvivesSaveAndReopen)
{
    auto doc = NewDoc(2, 2, 1, X_ULONG);
    ASSERT_TRUE(doc);
    auto* p = reinterpret_cast<uint32_t*>(doc->GetFramePointer(1, TRUE)->data);
    // Both values lie above the signed range and would come back negative if the file were marked
    // signed. The two pixels left alone keep the zeros of a new document.
    p[0] = 0xFFFFFFFFu;
    p[3] = 0x80000000u;
    ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(Path("ulong.tif"))));
    auto again = Open(Path("ulong.tif"));
    ASSERT_TRUE(again);
    EXPECT_EQ(Param(*again, DM_DATATYPE), X_ULONG);
    EXPECT_EQ(FramePixels<uint32_t>(*again, 1), (std::vector<uint32_t>{0xFFFFFFFFu, 0, 0, 0x80000000u}));
}

TEST_F(TiffTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    auto doc = NewDoc(4, 4, 1, X_UINT16);
    ASSERT_TRUE(doc);
    // Called only for its side effect: the TRUE marks the document modified, so there is a flag
    // for the failed saves to keep.
    doc->GetFramePointer(1, TRUE);
    ASSERT_TRUE(doc->IsModified());

    // No such folder.
    EXPECT_FALSE(doc->OnSaveDocument(QString::fromStdString(Path("missing/a.tif"))));
    EXPECT_TRUE(doc->IsModified());
    // The save must not create the missing folder on its own.
    EXPECT_FALSE(fs::exists(Path("missing")));
    ASSERT_EQ(host.systemErrors.size(), 1u);
    // Only the start is compared, since the rest of the text is the system's error code.
    EXPECT_TRUE(host.systemErrors[0].startsWith(QStringLiteral("Save Data File")));

    // A write-protected old file stays as it was, and nothing is left beside it.
    const std::string old = Path("old.tif");
    // The temporary stream is closed here, so the content is written before the file loses its
    // write permission.
    std::ofstream(old) << "old content";
    ::chmod(old.c_str(), 0444);
    EXPECT_FALSE(doc->OnSaveDocument(QString::fromStdString(old)));
    // The 8-bit writer and the native converter have to respect the protection just as the full
    // save does, so all three are tried on the same file.
    EXPECT_FALSE(CTiffDoc::WriteTif8(doc.get(), QString::fromStdString(old)));
    EXPECT_FALSE(CTiffDoc::ConvertToKxd(doc.get(), QString::fromStdString(old)));
    EXPECT_TRUE(doc->IsModified());
    const auto bytes = ReadFile(old);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
    // The old file must be the only entry in the folder, so a temporary file left behind by any of
    // the refused writes would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 1);
    const auto log = fw::MessageBoxService::Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text,
              QStringLiteral("This file cannot be saved because\n\rthe file is write-protected."));
}

TEST_F(TiffTest, SaveIsRefusedWhileARunIsActive)
{
    auto doc = NewDoc(2, 2, 1, X_SHORT);
    ASSERT_TRUE(doc);
    ActiveRun run;
    host.run = &run;
    EXPECT_FALSE(doc->OnSaveDocument(QString::fromStdString(Path("run.tif"))));
    EXPECT_FALSE(fs::exists(Path("run.tif")));
    // The run object is destroyed before the document, because it was declared after it. Clearing
    // the pointer keeps the host from handing out a dead object in between.
    host.run = nullptr;
}

TEST_F(TiffTest, SaveReplacesAnOlderFileWhole)
{
    const std::string path = Path("over.tif");
    {
        // The old file is larger in every way: four pages of 9 x 9 x 2 = 162 bytes. If the save
        // added to it or kept parts of it, further directories or the old size would appear.
        std::vector<Page> pages(
            4, Page{9, 9, 16, 1, 1, PHOTOMETRIC_MINISBLACK, 0, std::vector<uint8_t>(162, 3)});
        ASSERT_TRUE(WriteTiff(path, pages));
    }
    auto doc = NewDoc(2, 3, 1, X_SHORT);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(path)));
    const auto dirs = Directories(path);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].width, 2u);
    EXPECT_EQ(dirs[0].height, 3u);
}

// --- the 8-bit writer ---

TEST_F(TiffTest, EightBitWriterPutsTheTopRowFirstInTheGreyRange)
{
    // Rows grow from top to bottom, so the file's first row must be the darkest.
    const uint32_t w = 5, h = 4;
    std::vector<uint16_t> values(w * h);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t x = 0; x < w; ++x)
            values[r * w + x] = uint16_t(r * 80 + x);
    std::vector<Page> pages(2, Page{w, h, 16, 1, 1, PHOTOMETRIC_MINISBLACK, 0, Bytes(values)});
    ASSERT_TRUE(WriteTiff(Path("grey.tif"), pages));
    // The same file opens under either class; the choice of CTif8Doc decides that OnSaveDocument
    // writes 8-bit pages and not full samples.
    auto doc = Open<CTif8Doc>(Path("grey.tif"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(Param(*doc, DM_DOCTYPE), dt_TIF8);
    // Marks the document modified, so the check after the save shows that the 8-bit save clears
    // the flag as well.
    doc->GetFramePointer(1, TRUE);

    const std::string out = Path("grey8.tif");
    ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(out)));
    EXPECT_FALSE(doc->IsModified());
    const auto dirs = Directories(out);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0].bits, 8);
    EXPECT_EQ(dirs[0].format, SAMPLEFORMAT_UINT); // common readers refuse 4 (void)
    const auto rows = Rows8(out);
    ASSERT_EQ(rows.size(), h);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), w);
        for (uint8_t v : row) {
            // The writer keeps clear of both ends of the byte range; the darkest level allowed is
            // 10 and the brightest 245.
            EXPECT_GE(v, 10);
            EXPECT_LE(v, 245);
        }
    }
    // First and last row must differ strictly, which catches a flat or upside-down picture.
    // Neighbouring rows are only required not to get darker, so two of them may share a grey
    // level.
    EXPECT_LT(rows.front()[0], rows.back()[0]);
    EXPECT_LE(rows[0][0], rows[1][0]);
    EXPECT_LE(rows[1][0], rows[2][0]);
    // Both source pages hold the same pixels, so both must come out with the same grey levels.
    EXPECT_EQ(Rows8(out, 1), rows);
}

TEST(Tif8Settings, FrameIsTheCursorsFrameWhicheverAxisPlotsFrames)
{
    // The frame to write must be the cursor's Z in both settings. The frame count of 5 differs
    // from the cursor's 3, so taking the wrong one of the two would show.
    for (int32_t plotFrame : {1, 0}) {
        SCOPED_TRACE(plotFrame);
        CDispInfo info;
        info.SetParam(DI_BPLOTFRAME, plotFrame);
        info.SetFrameCount(5);
        info.SetCursorZ(3);
        EXPECT_EQ(Tif8SettingsOf(info).frame, 3);
    }
}

// --- conversions ---

TEST_F(TiffTest, ConversionToNativeHoldsHeaderAndFramesOnly)
{
    auto doc = NewDoc(6, 3, 2, X_UINT16);
    ASSERT_TRUE(doc);
    for (uint32_t k = 1; k <= 2; ++k) {
        auto* p = reinterpret_cast<uint16_t*>(doc->GetFramePointer(k, TRUE)->data);
        // Frame 1 holds 1000 to 1017 and frame 2 holds 2000 to 2017, so each value tells its frame
        // and its position.
        for (int i = 0; i < 18; ++i)
            p[i] = uint16_t(1000 * k + i);
    }
    const std::string path = Path("native.kxd");
    ASSERT_TRUE(doc->GetConverter(dt_KXD)(doc.get(), QString::fromStdString(path)));
    // A header of 4100 bytes plus two frames of 6 * 3 pixels at 2 bytes gives 4100 + 72 = 4172.
    // Anything written after the frames would break this equality.
    EXPECT_EQ(fs::file_size(path), 4100u + 2u * 6u * 3u * 2u);

    CKxdDoc kxd;
    ASSERT_TRUE(kxd.OnOpenDocument(QString::fromStdString(path)));
    EXPECT_EQ(Param(kxd, DM_DATATYPE), X_UINT16);
    EXPECT_EQ(Param(kxd, DM_NUMFRAMES), 2);
    EXPECT_EQ(Param(kxd, DM_XDIM), 6);
    EXPECT_EQ(Param(kxd, DM_YDIM), 3);
    for (uint32_t k = 1; k <= 2; ++k)
        EXPECT_EQ(FramePixels<uint16_t>(kxd, k), FramePixels<uint16_t>(*doc, k));

    // And back: the native document's TIFF converter.
    const std::string tif = Path("from-native.tif");
    ASSERT_TRUE(kxd.GetConverter(dt_TIFF)(&kxd, QString::fromStdString(tif)));
    const auto dirs = Directories(tif);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[1].bits, 16);
    EXPECT_EQ(dirs[1].format, SAMPLEFORMAT_UINT);
    auto reread = Open(tif);
    ASSERT_TRUE(reread);
    // The second frame is the telling one: it is right only if the converter steps by the correct
    // frame size after the header.
    EXPECT_EQ(FramePixels<uint16_t>(*reread, 2), FramePixels<uint16_t>(*doc, 2));
}

TEST_F(TiffTest, NativeConverterMarksBytesUnsignedAndTheyReopenAsBytes)
{
    auto doc = NewDoc(3, 3, 1, X_BYTE);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->GetConverter(dt_KXD)(doc.get(), QString::fromStdString(Path("b.kxd"))));
    CKxdDoc kxd;
    ASSERT_TRUE(kxd.OnOpenDocument(QString::fromStdString(Path("b.kxd"))));
    ASSERT_TRUE(kxd.GetConverter(dt_TIFF)(&kxd, QString::fromStdString(Path("b.tif"))));
    const auto dirs = Directories(Path("b.tif"));
    ASSERT_EQ(dirs.size(), 1u);
    // The tag decides what the file becomes on reopening: 8-bit samples marked signed would open
    // as X_SHORT, so the last check depends on this one.
    EXPECT_EQ(dirs[0].format, SAMPLEFORMAT_UINT);
    auto again = Open(Path("b.tif"));
    ASSERT_TRUE(again);
    EXPECT_EQ(Param(*again, DM_DATATYPE), X_BYTE);
}

TEST_F(TiffTest, TiffTargetIsRefusedForATiffDocumentAndFullForAnEightBitOne)
{
    auto doc = NewDoc(2, 2, 1, X_SHORT);
    ASSERT_TRUE(doc);
    // The document still hands out something callable for this target; the refusal is the false it
    // returns, and no file may appear. Saving is the way to get a TIFF from this class.
    EXPECT_FALSE(doc->GetConverter(dt_TIFF)(doc.get(), QString::fromStdString(Path("x.tif"))));
    EXPECT_FALSE(fs::exists(Path("x.tif")));

    ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(Path("i16.tif"))));
    auto eight = Open<CTif8Doc>(Path("i16.tif"));
    ASSERT_TRUE(eight);
    // An 8-bit document keeps the full samples it was opened with. Only its save reduces them, so
    // converting to dt_TIFF gives 16-bit signed data again.
    ASSERT_TRUE(eight->GetConverter(dt_TIFF)(eight.get(), QString::fromStdString(Path("y.tif"))));
    const auto dirs = Directories(Path("y.tif"));
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].bits, 16);
    EXPECT_EQ(dirs[0].format, SAMPLEFORMAT_INT);
}

// --- new documents ---

TEST_F(TiffTest, NewDocumentTakesItsGeometryFromTheDescriptionOrTheExperiment)
{
    // A frame count of 0 in the description must still give one frame.
    auto described = NewDoc(7, 2, 0, X_FLOAT);
    ASSERT_TRUE(described);
    EXPECT_EQ(Param(*described, DM_NUMFRAMES), 1);
    EXPECT_EQ(Param(*described, DM_XDIMDET), 7);
    EXPECT_EQ(Param(*described, DM_YDIMDET), 2);
    // 7 * 2 pixels at 4 bytes per float make 56 bytes per frame.
    EXPECT_EQ(Param(*described, DM_FRAMESIZE), 7 * 2 * 4);
    EXPECT_EQ(Param(*described, DM_PIXELSIZE), 4);
    EXPECT_EQ(described->GetTitle(), QStringLiteral("new"));
    EXPECT_EQ(FramePixels<float>(*described, 1), std::vector<float>(14, 0.0f));

    CTiffDoc fromExperiment;
    // Without a description the size comes from the host's geometry, 6 x 5 with 3 frames, and the
    // pixel type is X_SHORT.
    ASSERT_TRUE(fromExperiment.CreateNewFile(nullptr));
    EXPECT_EQ(Param(fromExperiment, DM_XDIM), 6);
    EXPECT_EQ(Param(fromExperiment, DM_YDIM), 5);
    EXPECT_EQ(Param(fromExperiment, DM_NUMFRAMES), 3);
    EXPECT_EQ(Param(fromExperiment, DM_DATATYPE), X_SHORT);
    for (uint32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(FramePixels<int16_t>(fromExperiment, k), std::vector<int16_t>(30, 0)) << k;
    // A frame takes 6 * 5 * 2 = 60 bytes, so the three need 180, with nothing counted for a
    // header.
    EXPECT_EQ(fromExperiment.GetDataFileSize(), 3u * 60u);
}

TEST_F(TiffTest, FramePointerRefusesAGeometryLargerThanTheFrame)
{
    auto doc = NewDoc(4, 4, 1, X_BYTE);
    ASSERT_TRUE(doc);
    // The frame was made for 4 * 4 = 16 bytes, while doubles would need 128. Changing the type
    // alone is accepted, so GetFramePointer has to notice the mismatch; otherwise a caller would
    // read beyond the pixels.
    ASSERT_EQ(doc->SetParam(DM_DATATYPE, X_DOUBLE), DOC_DONE);
    EXPECT_EQ(doc->GetFramePointer(1, FALSE), nullptr);
}

// --- what the libtiff tools make of our files ---

TEST_F(TiffTest, LibraryToolsReadOurFiles)
{
    if (!fs::exists("/usr/bin/tiffinfo") || !fs::exists("/usr/bin/tiffdump"))
        GTEST_SKIP() << "libtiff-tools missing";
    auto doc = NewDoc(5, 3, 2, X_UINT16);
    ASSERT_TRUE(doc);
    auto* p = reinterpret_cast<uint16_t*>(doc->GetFramePointer(2, TRUE)->data);
    // Index 14 is the last of the 5 x 3 pixels. It is the only non-zero one, so the 8-bit writer
    // also has to cope with a first frame in which all pixels are equal.
    p[14] = 4321;
    const std::string full = Path("full.tif");
    const std::string eight = Path("eight.tif");
    ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(full)));
    ASSERT_TRUE(CTiffDoc::WriteTif8(doc.get(), QString::fromStdString(eight)));

    for (const std::string& path : {full, eight}) {
        // With -D the tool reads the image data too, not just the tags, so faulty strips would be
        // reported as well.
        const auto [info, infoStatus] = RunTool("/usr/bin/tiffinfo -D " + path);
        EXPECT_EQ(infoStatus, 0) << info;
        // Leaving out the first letter matches both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 5 Image Length: 3"), std::string::npos) << info;
        const auto [dump, dumpStatus] = RunTool("/usr/bin/tiffdump " + path);
        EXPECT_EQ(dumpStatus, 0) << dump;
        EXPECT_NE(dump.find("Directory 1"), std::string::npos) << dump; // two pages
    }
    const auto [dump, status] = RunTool("/usr/bin/tiffdump " + full);
    // tiffdump prints a tag as name, number, type, count and value, so 1<16> means one value of
    // 16. For SampleFormat, 1<1> is unsigned.
    EXPECT_NE(dump.find("BitsPerSample (258) SHORT (3) 1<16>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SampleFormat (339) SHORT (3) 1<1>"), std::string::npos) << dump;
    const auto [dump8, status8] = RunTool("/usr/bin/tiffdump " + eight);
    EXPECT_NE(dump8.find("BitsPerSample (258) SHORT (3) 1<8>"), std::string::npos) << dump8;
    EXPECT_NE(dump8.find("SampleFormat (339) SHORT (3) 1<1>"), std::string::npos) << dump8;
}

// Every writer's file, read through libtiff alone: the tools accept it without a
// word, and its samples are the document's bytes (the 8-bit pages: grey levels).
TEST_F(TiffTest, EveryWrittenTiffReadsBackThroughLibtiffWithTheDocumentsPixels)
{
    // A missing tool skips only the tool's own check; reading back through the library runs in any
    // case.
    const bool tools = fs::exists("/usr/bin/tiffinfo");
    struct Type
    {
        int32_t type;
        uint16_t bits;
        uint16_t format;
    };
    const Type types[] = {{X_BYTE, 8, 1},   {X_UINT16, 16, 1}, {X_ULONG, 32, 1}, {X_SHORT, 16, 2},
                          {X_LONG, 32, 2},  {X_FLOAT, 32, 3},  {X_DOUBLE, 64, 3}};
    for (const Type& t : types) {
        SCOPED_TRACE(t.type);
        auto doc = NewDoc(5, 3, 2, t.type);
        ASSERT_TRUE(doc);
        for (uint32_t k = 1; k <= 2; ++k) {
            CDataBlock* b = doc->GetFramePointer(k, TRUE);
            for (std::size_t i = 0; i < b->BlockBytes(); ++i)
                b->data[i] = uint8_t(17 * i + 5 * k);
        }
        // The native converter needs a native document, so the frames first go to a file of that
        // kind and are opened from there. The file names are reused, and each pass replaces the
        // files of the one before.
        ASSERT_TRUE(doc->GetConverter(dt_KXD)(doc.get(), QString::fromStdString(Path("n.kxd"))));
        CKxdDoc native;
        ASSERT_TRUE(native.OnOpenDocument(QString::fromStdString(Path("n.kxd"))));

        struct Written
        {
            const char* writer;
            std::string path;
            bool eightBit;
        };
        // The order matters: the three writes below address these entries by index.
        const Written files[] = {
            {"full save", Path("full.tif"), false},
            {"native converter", Path("native.tif"), false},
            {"8-bit writer", Path("eight.tif"), true},
        };
        ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(files[0].path)));
        ASSERT_TRUE(native.GetConverter(dt_TIFF)(&native, QString::fromStdString(files[1].path)));
        ASSERT_TRUE(CTiffDoc::WriteTif8(doc.get(), QString::fromStdString(files[2].path)));
        for (const Written& w : files) {
            SCOPED_TRACE(w.writer);
            if (tools) {
                const auto [info, status] = RunTool("/usr/bin/tiffinfo -D " + w.path);
                EXPECT_EQ(status, 0) << info;
                EXPECT_EQ(info.find("rror"), std::string::npos) << info;
                EXPECT_EQ(info.find("arning"), std::string::npos) << info;
            }
            TIFF* tif = TIFFOpen(w.path.c_str(), "r");
            ASSERT_TRUE(tif);
            uint16_t pages = 0;
            do {
                uint16_t bits = 0, format = 0;
                TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
                TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
                EXPECT_EQ(bits, w.eightBit ? 8 : t.bits);
                EXPECT_EQ(format, w.eightBit ? 1 : t.format);
                std::vector<uint8_t> pixels;
                for (uint32_t r = 0; r < 3; ++r) {
                    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(tif)));
                    // Scanlines are read in rising order and joined without padding, so the result
                    // can be compared with a frame's bytes in one go.
                    ASSERT_EQ(TIFFReadScanline(tif, row.data(), r, 0), 1);
                    pixels.insert(pixels.end(), row.begin(), row.end());
                }
                // Counted up before the comparison because frames start at 1: the first directory
                // is checked against frame 1.
                ++pages;
                if (w.eightBit) {
                    for (uint8_t v : pixels) {
                        // The range must hold for whatever numbers the byte pattern forms in the
                        // given type, floating-point types included.
                        EXPECT_GE(v, 10);
                        EXPECT_LE(v, 245);
                    }
                } else {
                    EXPECT_EQ(pixels, FrameBytes(*doc, pages));
                }
            } while (TIFFReadDirectory(tif));
            TIFFClose(tif);
            EXPECT_EQ(pages, 2);
        }
    }
}

// --- the library hooks ---

namespace {

// Global because a libtiff warning handler is a plain function without a pointer to user data. A
// test that uses it has to clear it first.
std::vector<std::string> g_shownWarnings;

void RecordWarning(const char*, const char* format, va_list args)
{
    char text[256] = {};
    // Longer messages are cut to the 255 characters that fit, and a null format is recorded as an
    // empty text.
    if (format) std::vsnprintf(text, sizeof text, format, args);
    g_shownWarnings.emplace_back(text);
}

// Plays the part of libtiff: it packs its arguments into a va_list and calls the filter directly,
// so no faulty file is needed to raise a warning.
void Warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TiffConverter::ScopedWarningFilter::Filter("test", format, args);
    va_end(args);
}

} // namespace

TEST(TiffHooks, ReadShowsAtMostOneWrongTypeWarningAndNeverTheStripCountOne)
{
    // The recorder must be installed before the filter is created, because the filter passes its
    // one shown warning to the handler it finds in place.
    const TIFFErrorHandler outer = TIFFSetWarningHandler(&RecordWarning);
    g_shownWarnings.clear();
    {
        TiffConverter::ScopedWarningFilter filter;
        Warn("Unknown field with tag %d", 700);     // any other warning: dropped
        // The format holds no placeholder, so the field name can be seen only in the argument. The
        // two strip count warnings come first to show that they don't use up the single warning
        // allowed per read.
        Warn("wrong data type", "StripByteCounts"); // the harmless one: dropped
        Warn("WRONG DATA TYPE", "stripbytecounts"); // case does not matter
        Warn("wrong data type", "ImageWidth");      // shown
        Warn("wrong data type", "ImageLength");     // a second one: dropped
    }
    // Exactly one entry, the one for ImageWidth. The field name is missing from it because the
    // format has no place for it.
    EXPECT_EQ(g_shownWarnings, std::vector<std::string>{"wrong data type"});
    // Outside a read the previous handler is back.
    EXPECT_EQ(TIFFSetWarningHandler(outer), &RecordWarning);
}

TEST(TiffHooks, ErrorCaptionNamesTheModule)
{
    EXPECT_EQ(TiffConverter::ErrorCaption("TIFFWriteScanline"), QStringLiteral("TIFFWriteScanline Error"));
    // A null module name and an empty one both fall back to the library's general caption, so the
    // caption doesn't begin with a blank.
    EXPECT_EQ(TiffConverter::ErrorCaption(nullptr), QStringLiteral("TIFFLIB Error"));
    EXPECT_EQ(TiffConverter::ErrorCaption(""), QStringLiteral("TIFFLIB Error"));
}

// The TIFF document: reader (strips, tiles, one frame per directory), the
// full-precision save, the 8-bit writer and the conversion to the native file.
#include "documents/TiffDoc.h"

#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/TiffConverter.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/SafeFileWriter.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

using fw::BOOL;

IMPLEMENT_DYNCREATE(CTiffDoc, CPellamDoc)

namespace {

CTiffDoc::DisplayStateLookup g_displayLookup = nullptr;
CTiffDoc::Tif8PictureMaker g_pictureMaker = nullptr;

// Frames are addressed with 32-bit sizes and the header keeps 16-bit sizes.
constexpr uint32_t kMaxSide = 65535;

// What a directory the reader cannot lay out safely is refused with.
const QString kNotSupported = QStringLiteral("This is not a supported TIFF file!");

// dataType of a directory. formatTag is 0 when the file has no SampleFormat.
int32_t PixelTypeOf(uint16_t formatTag, int bits, uint16_t bitsPerSample, uint16_t samples)
{
    switch (formatTag) {
    case SAMPLEFORMAT_INT:
        if (bits == 16) return X_SHORT;
        if (bits == 24 || bits == 32) return X_LONG;
        return X_BYTE;
    case SAMPLEFORMAT_IEEEFP:
        if (bits == 32) return X_FLOAT;
        if (bits == 64) return X_DOUBLE;
        return X_UNKNOWN;
    default:
        if (bits == 16) return X_UINT16;
        // Only a file that says so is unsigned 32-bit: what we write for X_ULONG.
        if (formatTag == SAMPLEFORMAT_UINT && bitsPerSample == 32 && samples == 1) return X_ULONG;
        if (bits == 24 || bits == 32) return X_LONG;
        return X_BYTE;
    }
}

// The directory tags the reader goes by; a tag missing from a directory keeps
// the value of the one before.
struct Directory
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samples = 0;
};

// How one directory's samples become frame pixels.
enum class Placement
{
    Copy,   // whole-byte samples, the pixel's samples one after the other
    Unpack, // one sample of 9 to 31 bits widened to 16 or 32 bits
    RgbSum, // the 32-bit sum of the first three samples
};

// Every size the reader allocates or steps by, worked out once per directory in
// 64 bits from the same tags, before anything is allocated.
struct Layout
{
    Placement placement = Placement::Copy;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerSample = 0;
    uint32_t samples = 0;
    bool separate = false;   // one plane per sample
    uint32_t planesRead = 1; // planes the reader asks for (1 when contiguous)
    bool isSigned = false;
    int32_t type = X_UNKNOWN;
    uint32_t frameBits = 0;   // 8, 16, 32 or 64
    uint64_t framePixel = 0;  // bytes of one frame pixel
    uint64_t frameRow = 0;    // bytes of one frame row
    uint64_t frameBytes = 0;  // bytes of the frame
    uint64_t sampleBytes = 0; // bytes of one whole-byte sample (Copy, RgbSum)
    uint64_t sourceRow = 0;   // bytes of one source row of one plane, as we read it
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint64_t tileRow = 0;      // bytes of one tile row of one plane
    uint64_t tileBytes = 0;    // bytes of one tile of one plane
    uint64_t bufferBytes = 0;  // the scanline or tile buffer
    uint64_t decodedBytes = 0; // image bytes the file must deliver for this frame
};

// Frames are addressed with 32-bit sizes and the header keeps 16-bit sizes.
const QString kTooLarge = QStringLiteral("Can't handle images larger than 65535 x 65535 pixels or 4 GB!");
const QString kUnreadable = QStringLiteral("The image data of this file cannot be read!");

// Bytes of n samples of the given width packed one after the other, as a row is.
uint64_t PackedBytes(uint64_t n, uint64_t bits)
{
    return (n * bits + 7) / 8;
}

// The layout of the current directory, or the message that refuses it.
QString DescribeDirectory(TIFF* t, const Directory& d, Layout& l)
{
    l = Layout();
    l.width = d.width;
    l.height = d.height;
    l.bitsPerSample = d.bitsPerSample;
    l.samples = d.samples == 0 ? 1u : d.samples;
    uint16_t format = 0;
    if (!TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &format)) format = 0;
    uint16_t photometric = 0;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar);
    l.separate = planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    l.isSigned = format == SAMPLEFORMAT_INT;

    // Bits per pixel as the file has them, never narrowed.
    const uint64_t pixelBits = uint64_t(l.bitsPerSample) * l.samples;
    const bool whole = l.bitsPerSample % 8 == 0;
    if (photometric == PHOTOMETRIC_RGB) {
        // Colour pixels are held as the 32-bit sum of their three samples.
        if (l.samples < 3 || (l.bitsPerSample != 8 && l.bitsPerSample != 16))
            return QStringLiteral("Can't handle this kind of colour image!");
        l.placement = Placement::RgbSum;
        l.frameBits = 32;
        l.type = X_LONG;
    } else if (pixelBits < 8 || l.bitsPerSample == 0) {
        return QStringLiteral("Can't handle less than 8 bits per pixel!");
    } else if (l.samples > 1) {
        // Grey with alpha, two planes, CMYK: packed into one number, every pixel would be wrong.
        if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)
            return QStringLiteral("Can't handle this kind of colour image!");
        return QStringLiteral("Can't handle more than one sample per pixel!");
    } else if (format == SAMPLEFORMAT_IEEEFP && l.bitsPerSample != 32 && l.bitsPerSample != 64) {
        return kNotSupported; // 16- and 24-bit floating point have no pixel type
    } else if (l.bitsPerSample == 64 && format != SAMPLEFORMAT_IEEEFP) {
        return QStringLiteral("Can't handle 64-bit integer pixels!");
    } else if (l.bitsPerSample < 32 &&
               (!whole || l.bitsPerSample == 24 || (l.bitsPerSample == 8 && l.isSigned))) {
        // 10-, 12-, 14- and 24-bit cameras: widened to the next whole type; signed
        // bytes to 16 bits, since the byte type is unsigned.
        l.placement = Placement::Unpack;
        l.frameBits = l.bitsPerSample < 16 ? 16 : 32;
        l.type = PixelTypeOf(format, int(l.frameBits), uint16_t(l.frameBits), 1);
    } else if (whole && (pixelBits == 8 || pixelBits == 16 || pixelBits == 32 || pixelBits == 64)) {
        l.placement = Placement::Copy;
        l.frameBits = uint32_t(pixelBits);
        l.type = PixelTypeOf(format, int(pixelBits), uint16_t(l.bitsPerSample), uint16_t(l.samples));
    } else {
        return kNotSupported;
    }
    if (l.type == X_UNKNOWN) return kNotSupported;
    if (l.width == 0 || l.height == 0) return QStringLiteral("File contains no images!");

    l.framePixel = l.frameBits / 8;
    l.frameRow = uint64_t(l.width) * l.framePixel;
    l.frameBytes = l.frameRow * l.height;
    if (l.width > kMaxSide || l.height > kMaxSide || l.frameBytes > UINT32_MAX) return kTooLarge;

    l.sampleBytes = l.bitsPerSample / 8;
    l.planesRead = !l.separate ? 1u : l.placement == Placement::RgbSum ? 3u : l.samples;
    const uint64_t unitBits = l.separate ? l.bitsPerSample : pixelBits;
    l.sourceRow = PackedBytes(l.width, unitBits);

    l.tiled = TIFFIsTiled(t) != 0;
    if (l.tiled) {
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &l.tileWidth) ||
            !TIFFGetField(t, TIFFTAG_TILELENGTH, &l.tileLength) || l.tileWidth == 0 || l.tileLength == 0)
            return kUnreadable;
        l.tileRow = PackedBytes(l.tileWidth, unitBits);
        l.tileBytes = l.tileRow * l.tileLength;
        const uint64_t across = (uint64_t(l.width) + l.tileWidth - 1) / l.tileWidth;
        const uint64_t down = (uint64_t(l.height) + l.tileLength - 1) / l.tileLength;
        // The library writes a whole tile, whatever we think a tile holds.
        l.bufferBytes = std::max<uint64_t>(l.tileBytes, TIFFTileSize64(t));
        l.decodedBytes = across * down * l.tileBytes * l.planesRead;
    } else {
        l.bufferBytes = std::max<uint64_t>(l.sourceRow, TIFFScanlineSize64(t));
        l.decodedBytes = l.sourceRow * l.height * l.planesRead;
    }
    return QString();
}

// Largest plausible ratio of decoded to stored bytes of a compressed chunk.
constexpr uint64_t kMaxExpansion = 2048;

// Whether the file can hold what the directory declares: every strip or tile
// lies inside the file, and the stored bytes can decode to the image.
// budget is what is left of the file's bytes for the directories still to come.
bool FileHolds(TIFF* t, const Layout& l, uint64_t fileLength, uint64_t& budget)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    const uint64_t expansion = compression == COMPRESSION_NONE ? 1 : kMaxExpansion;
    const uint32_t chunks = l.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (chunks == 0) return false;
    uint64_t stored = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(t, i, &error);
        if (error) return false;
        const uint64_t count = TIFFGetStrileByteCountWithErr(t, i, &error);
        if (error || offset > fileLength || count > fileLength - offset) return false;
        stored += count;
    }
    // The largest buffer: no tile or row may claim more than the file can hold.
    if (l.bufferBytes > fileLength * expansion) return false;
    if (l.decodedBytes > (stored > UINT64_MAX / expansion ? UINT64_MAX : stored * expansion)) return false;
    // Chunks shared between directories must not multiply the memory.
    const uint64_t claimed = (l.decodedBytes + expansion - 1) / expansion;
    if (claimed > budget) return false;
    budget -= claimed;
    return true;
}

// Bits [first, first + bits) of a row, most significant bit first.
uint32_t BitsAt(const uint8_t* row, uint64_t first, uint32_t bits)
{
    uint64_t value = 0;
    uint64_t at = first / 8;
    uint32_t skip = uint32_t(first % 8);
    uint32_t have = 0;
    // At most 31 bits plus 7 skipped fit in 5 bytes.
    while (have < bits + skip) {
        value = (value << 8) | row[at++];
        have += 8;
    }
    value >>= have - bits - skip;
    return uint32_t(value & ((uint64_t(1) << bits) - 1));
}

template <class T> void UnpackRow(const uint8_t* src, uint32_t n, const Layout& l, T* dest)
{
    const uint32_t bits = l.bitsPerSample;
    const uint32_t sign = uint32_t(1) << (bits - 1);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v;
        if (bits == 24) {
            // The library hands whole 24-bit samples over in host order.
            const uint8_t* p = src + uint64_t(i) * 3;
            v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        } else {
            v = BitsAt(src, uint64_t(i) * bits, bits);
        }
        if (l.isSigned && (v & sign)) v |= ~((sign << 1) - 1);
        dest[i] = static_cast<T>(v);
    }
}

template <class S>
void AddRgb(const uint8_t* src, uint32_t n, uint64_t stride, uint32_t samples, int32_t* dest)
{
    const auto* s = reinterpret_cast<const S*>(src);
    for (uint32_t i = 0; i < n; ++i, s += stride)
        for (uint32_t k = 0; k < samples; ++k)
            dest[i] += int32_t(s[k]);
}

// Puts n source pixels (all samples, or plane `plane` of separate planes) at
// pixel x of a frame row. The caller guarantees x + n <= width and that src
// holds n source pixels.
void Place(const Layout& l, const uint8_t* src, uint32_t n, uint32_t plane, uint8_t* row, uint32_t x)
{
    uint8_t* dest = row + uint64_t(x) * l.framePixel;
    switch (l.placement) {
    case Placement::Copy:
        if (!l.separate) {
            std::memcpy(dest, src, uint64_t(n) * l.framePixel);
            return;
        }
        // Separate planes are interleaved into one pixel, sample by sample.
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(dest + uint64_t(i) * l.framePixel + plane * l.sampleBytes,
                        src + uint64_t(i) * l.sampleBytes, l.sampleBytes);
        return;
    case Placement::Unpack:
        if (l.frameBits == 16)
            UnpackRow(src, n, l, reinterpret_cast<uint16_t*>(dest));
        else
            UnpackRow(src, n, l, reinterpret_cast<uint32_t*>(dest));
        return;
    case Placement::RgbSum: {
        // Frames start zeroed; each plane (or the three samples) is added once.
        auto* out = reinterpret_cast<int32_t*>(dest);
        const uint64_t stride = l.separate ? 1 : l.samples;
        const uint32_t count = l.separate ? 1 : 3;
        if (l.bitsPerSample == 16)
            AddRgb<uint16_t>(src, n, stride, count, out);
        else
            AddRgb<uint8_t>(src, n, stride, count, out);
        return;
    }
    }
}

// Row by row, plane by plane, so compressed strips are decoded in order.
bool ReadStrips(TIFF* t, const Layout& l, std::vector<uint8_t>& buffer, TiffFrame& frame)
{
    for (uint32_t plane = 0; plane < l.planesRead; ++plane)
        for (uint32_t r = 0; r < l.height; ++r) {
            if (TIFFReadScanline(t, buffer.data(), r, uint16_t(plane)) != 1) return false;
            Place(l, buffer.data(), l.width, plane, frame.data.data() + uint64_t(r) * l.frameRow, 0);
        }
    return true;
}

// Tiles land where the scanlines of the same picture would; the part of a tile
// outside the image is dropped.
bool ReadTiles(TIFF* t, const Layout& l, std::vector<uint8_t>& buffer, TiffFrame& frame)
{
    for (uint32_t plane = 0; plane < l.planesRead; ++plane)
        for (uint32_t y = 0; y < l.height; y += std::min(l.tileLength, l.height - y)) {
            const uint32_t rows = std::min(l.tileLength, l.height - y);
            for (uint32_t x = 0; x < l.width; x += std::min(l.tileWidth, l.width - x)) {
                const uint32_t columns = std::min(l.tileWidth, l.width - x);
                if (TIFFReadTile(t, buffer.data(), x, y, 0, uint16_t(plane)) < 0) return false;
                for (uint32_t ty = 0; ty < rows; ++ty)
                    Place(l, buffer.data() + uint64_t(ty) * l.tileRow, columns, plane,
                          frame.data.data() + uint64_t(y + ty) * l.frameRow, x);
            }
        }
    return true;
}

bool HasTopBitWord(const TiffFrame& frame)
{
    for (std::size_t i = 0; i + 4 <= frame.data.size(); i += 4) {
        int32_t word;
        std::memcpy(&word, frame.data.data() + i, 4);
        if (word < 0) return true;
    }
    return false;
}

void StoreHeader(FileHeader& header, int32_t id, int32_t value)
{
    HeaderParams::SetParam(header, id, value, 0);
}

} // namespace

void CTiffDoc::SetDisplayStateLookup(DisplayStateLookup lookup)
{
    g_displayLookup = lookup;
}

void CTiffDoc::SetTif8PictureMaker(Tif8PictureMaker maker)
{
    g_pictureMaker = maker;
}

CTiffDoc::CTiffDoc()
{
    m_docType = dt_TIFF;
    m_headerStore = std::make_unique<FileHeader>();
    m_header = m_headerStore.get();
    InstallConverters();
}

CTiffDoc::~CTiffDoc() = default;

void CTiffDoc::InstallConverters()
{
    SetConverter(dt_KXD, &CTiffDoc::ConvertToKxd);
}

QString CTiffDoc::GetDefaultExtension()
{
    return QStringLiteral(".TIF");
}

BOOL CTiffDoc::Serialize(QIODevice&, BOOL)
{
    return TRUE; // the data travel through libtiff, never through an archive
}

BOOL CTiffDoc::MapFile(BOOL, uint64_t)
{
    return TRUE;
}

BOOL CTiffDoc::UnmapFile()
{
    return TRUE;
}

void CTiffDoc::ReleaseDataFile() {}

uint64_t CTiffDoc::GetDataFileSize()
{
    return uint64_t(m_frames) * m_frameBytes;
}

int16_t CTiffDoc::GetParam(int32_t id, int32_t& value, int16_t index)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::GetParam(id, value, index);
}

void CTiffDoc::SetHeaderValue(int32_t id, int32_t value)
{
    // Written past the read-only check: the document describes what it read.
    StoreHeader(*m_header, id, value);
    switch (id) {
    case DM_XDIM:
        m_xdim = uint16_t(value);
        break;
    case DM_YDIM:
        m_ydim = uint16_t(value);
        break;
    case DM_NUMFRAMES:
        m_frames = uint32_t(value);
        break;
    case DM_DATATYPE:
        m_dataType = value;
        m_bytesPerPixel = GetElementSize(value);
        break;
    default:
        break;
    }
}

void CTiffDoc::StartHeader(uint32_t xdim, uint32_t ydim, uint32_t frames, int32_t type)
{
    // Whole, as a native file of this program starts: a native file written from it
    // carries this program's version, marks, date and calibration.
    FileHeader::NewValues values;
    values.xdim = uint16_t(xdim);
    values.ydim = uint16_t(ydim);
    values.frames = frames;
    values.dataType = type;
    InitNewHeader(*m_header, values);
}

void CTiffDoc::FillTiffBlock()
{
    FillDataBlock();
    m_block->data = m_tiffFrames.empty() ? nullptr : m_tiffFrames.front().data.data();
}

BOOL CTiffDoc::FailOpen(const QString& path, const QString& message)
{
    if (!message.isEmpty())
        DocHost::Get().ReportMessage(fw::SEV_ERROR, fw::AboutFile(path, message),
                                     fw::MB_OK | fw::MB_ICONSTOP);
    m_file.reset();
    // A refused file leaves no frames behind that its header does not describe.
    m_tiffFrames.clear();
    m_block->data = nullptr;
    return FALSE;
}

BOOL CTiffDoc::OnOpenDocument(const QString& path)
{
    if (!CPellamDoc::OnOpenDocument(path)) return FALSE;
    *m_header = FileHeader();
    m_tiffFrames.clear();
    m_frames = 0;

    int32_t lastType = X_UNKNOWN;
    bool unsignedWords = false; // 32-bit integers whose file does not say they are signed
    QString failure;
    try {
        TiffConverter::ScopedWarningFilter filter;
        TiffConverter::Handle tif;
        if (!tif.Open(m_file->Descriptor(), "rm", path)) return FailOpen(path, kNotSupported);
        TIFF* t = tif.get();
        uint64_t fileLength = 0;
        if (!m_file->GetSize(&fileLength)) return FailOpen(path, kUnreadable);
        // Every directory's image claims its share of the file's bytes.
        uint64_t budget = fileLength;
        Directory d;
        std::vector<uint8_t> buffer;
        for (;;) {
            uint32_t v32 = 0;
            uint16_t v16 = 0;
            if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &v32)) d.width = v32;
            if (TIFFGetField(t, TIFFTAG_IMAGELENGTH, &v32)) d.height = v32;
            if (TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &v16)) d.samples = v16;
            if (TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &v16)) d.bitsPerSample = v16;
            Layout l;
            failure = DescribeDirectory(t, d, l);
            if (!failure.isEmpty()) break;
            if (!m_tiffFrames.empty()) {
                const TiffFrame& first = m_tiffFrames.front();
                // Every frame must have the document's geometry and pixel type.
                if (l.width != first.width || l.height != first.height || l.frameBits != first.bits ||
                    l.type != lastType) {
                    failure = QStringLiteral("The images of this file differ in size or bit depth!");
                    break;
                }
            }
            if (!FileHolds(t, l, fileLength, budget)) {
                failure = kUnreadable;
                break;
            }
            buffer.assign(l.bufferBytes, 0);
            m_tiffFrames.emplace_back(l.width, l.height, l.frameBits);
            TiffFrame& frame = m_tiffFrames.back();
            if (!(l.tiled ? ReadTiles(t, l, buffer, frame) : ReadStrips(t, l, buffer, frame))) {
                failure = kUnreadable;
                break;
            }
            lastType = l.type;
            unsignedWords = l.type == X_LONG && l.placement == Placement::Copy && !l.isSigned;
            if (TIFFLastDirectory(t) || !TIFFReadDirectory(t)) break;
        }
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Not enough memory to read the file!");
    }
    if (!failure.isEmpty()) return FailOpen(path, failure);
    m_file.reset();
    if (m_tiffFrames.empty()) return FailOpen(path, QStringLiteral("File contains no images!"));
    // Such files open as signed; one whose values need the top bit opens unsigned
    // rather than with those values turned negative.
    if (unsignedWords && std::any_of(m_tiffFrames.begin(), m_tiffFrames.end(), HasTopBitWord))
        lastType = X_ULONG;

    StartHeader(m_tiffFrames.front().width, m_tiffFrames.front().height, uint32_t(m_tiffFrames.size()),
                lastType);
    // The data are as old as the file.
    if (const QDateTime written = QFileInfo(path).lastModified(); written.isValid()) {
        const std::time_t when = std::time_t(written.toSecsSinceEpoch());
        std::tm local{};
        localtime_r(&when, &local);
        m_header->SetCreationDate(local);
    }
    SetHeaderValue(DM_NUMFRAMES, int32_t(m_tiffFrames.size()));
    SetHeaderValue(DM_XDIM, int32_t(m_tiffFrames.front().width));
    SetHeaderValue(DM_YDIM, int32_t(m_tiffFrames.front().height));
    SetHeaderValue(DM_DATATYPE, lastType);
    m_frameBytes = static_cast<uint32_t>(m_tiffFrames.front().data.size()); // checked against 4 GB
    m_extra = m_header->Extra();
    m_stripsPerFrame = 0;
    FillTiffBlock();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CTiffDoc::CreateNewFile(const NewFileInfo* info)
{
    if (!CPellamDoc::CreateNewFile(info)) return FALSE;
    if (info && !info->name.isEmpty()) SetTitle(info->name);
    *m_header = FileHeader();
    m_tiffFrames.clear();

    uint32_t x = 0, y = 0, frames = 0;
    if (info && info->xdim && info->ydim) {
        // No controller is asked: the description is the whole geometry.
        x = info->xdim;
        y = info->ydim;
        frames = info->frames;
    } else {
        DocHost::Get().ExperimentGeometry(x, y, frames);
    }
    if (frames < 1) frames = 1;
    const int32_t type = (info && info->dataType) ? info->dataType : X_SHORT;
    const int16_t bytes = GetElementSize(type);
    IDocumentHost& host = DocHost::Get();
    if (bytes == 0 || x == 0 || y == 0 || x > kMaxSide || y > kMaxSide ||
        uint64_t(x) * y * uint64_t(bytes) > UINT32_MAX || frames > uint32_t(INT32_MAX)) {
        host.ShowLastSystemError(QStringLiteral("OnNewDocument"), win32::ERROR_INVALID_PARAMETER, {});
        return FALSE;
    }
    try {
        m_tiffFrames.reserve(frames);
        for (uint32_t k = 0; k < frames; ++k)
            m_tiffFrames.emplace_back(x, y, uint32_t(8 * bytes));
    } catch (const std::bad_alloc&) {
        m_tiffFrames.clear();
        host.ShowLastSystemError(QStringLiteral("OnNewDocument"), win32::ERROR_NOT_ENOUGH_MEMORY, {});
        return FALSE;
    }
    StartHeader(x, y, frames, type);
    SetHeaderValue(DM_XDIM, int32_t(x));
    SetHeaderValue(DM_YDIM, int32_t(y));
    SetHeaderValue(DM_XDIMDET, int32_t(x));
    SetHeaderValue(DM_YDIMDET, int32_t(y));
    SetHeaderValue(DM_DATATYPE, type);
    SetHeaderValue(DM_NUMFRAMES, int32_t(frames));
    m_bytesPerPixel = bytes;
    m_frameBytes = x * y * uint32_t(bytes);
    m_extra = m_header->Extra();
    StampDate();
    FillTiffBlock();
    return TRUE;
}

CDataBlock* CTiffDoc::GetFramePointer(uint32_t frame, BOOL forWriting)
{
    if (frame < 1 || frame > m_tiffFrames.size() || frame > m_frames) return nullptr;
    TiffFrame& f = m_tiffFrames[frame - 1];
    FillDataBlock();
    // Parameters changed since the read must not widen the block past the buffer.
    if (m_block->BlockBytes() > f.data.size()) {
        m_block->data = nullptr;
        return nullptr;
    }
    ++m_frameRequests;
    if (forWriting == 1) SetModifiedFlag(TRUE);
    m_block->data = f.data.data();
    return m_block.get();
}

BOOL CTiffDoc::SaveWith(const QString& path, fw::BOOL (*writer)(CPellamDoc*, const QString&))
{
    if (IRunState* run = DocHost::Get().RunState(); run && run->IsRunActive()) {
        fw::AfxMessageBox(QStringLiteral("You must STOP data collection before saving this document!"),
                          fw::MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!writer(this, path)) return FALSE; // old file and modified flag stay
    RemoveWatcher(nullptr, TRUE);
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CTiffDoc::SaveFull(CPellamDoc* source, const QString& target)
{
    TiffConverter::WriteOptions options;
    options.errorBoxOnOpen = true;
    return source ? TiffConverter::WriteDocument(*source, target, options) : FALSE;
}

BOOL CTiffDoc::OnSaveDocument(const QString& path)
{
    return SaveWith(path, &CTiffDoc::SaveFull);
}

fw::BOOL CTiffDoc::WriteTif8(CPellamDoc* source, const QString& target)
{
    if (!source) return FALSE;
    int32_t frames = 0, xdim = 0, ydim = 0, type = 0;
    if (source->GetParam(DM_NUMFRAMES, frames) != DOC_DONE || source->GetParam(DM_XDIM, xdim) != DOC_DONE ||
        source->GetParam(DM_YDIM, ydim) != DOC_DONE || source->GetParam(DM_DATATYPE, type) != DOC_DONE)
        return FALSE;
    if (frames < 1 || xdim <= 0 || ydim <= 0 || !IsPixelType(type)) return FALSE;

    Tif8Settings s;
    if (g_displayLookup && !source->GetViews().empty()) g_displayLookup(source, s);
    const uint32_t chosen = uint32_t(std::clamp(s.frame, 1, frames));

    const std::unique_ptr<ITif8Picture> picture =
        g_pictureMaker ? g_pictureMaker(xdim, ydim, s.paletteType) : nullptr;
    if (!picture) return FALSE;
    {
        const CDataBlock* block = source->GetFramePointer(chosen, FALSE);
        if (!block || !block->data) return FALSE;
        picture->BuildLut(block->data, type, s);
    }

    win32::SafeFileWriter writer;
    if (!writer.Open(target.toStdString())) {
        TiffConverter::ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    TiffConverter::BeginWrite();
    TiffConverter::Handle tif;
    if (!tif.Open(writer.GetFile().Descriptor(), "w", target)) {
        TiffConverter::ReportCreateFailure(TiffConverter::WriteFailure());
        return FALSE;
    }
    TIFF* t = tif.get();
    bool ok = true;
    for (int32_t k = 1; ok && k <= frames; ++k) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(xdim));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(ydim));
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(ydim));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_UINT));
        const CDataBlock* block = source->GetFramePointer(uint32_t(k), FALSE);
        if (!block || !block->data) {
            ok = false;
            break;
        }
        picture->Fill(block->data, type, s);
        for (int32_t r = 0; ok && r < ydim; ++r)
            ok = TIFFWriteScanline(t, picture->Row(r), uint32_t(r), 0) == 1;
        if (ok) ok = TIFFWriteDirectory(t) == 1;
    }
    tif.Close();
    if (!ok) {
        TiffConverter::ReportCreateFailure(TiffConverter::WriteFailure());
        return FALSE;
    }
    if (!writer.Commit()) {
        TiffConverter::ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    return TRUE;
}

fw::BOOL CTiffDoc::ConvertToKxd(CPellamDoc* source, const QString& target)
{
    auto* doc = dynamic_cast<CTiffDoc*>(source);
    if (!doc || !doc->m_header) return FALSE;
    int32_t frames = 0, xdim = 0, ydim = 0, type = 0, frameBytes = 0;
    if (doc->GetParam(DM_NUMFRAMES, frames) != DOC_DONE || doc->GetParam(DM_XDIM, xdim) != DOC_DONE ||
        doc->GetParam(DM_YDIM, ydim) != DOC_DONE || doc->GetParam(DM_DATATYPE, type) != DOC_DONE ||
        doc->GetParam(DM_FRAMESIZE, frameBytes) != DOC_DONE)
        return FALSE;

    FileHeader& h = *doc->m_header;
    h.Set<uint32_t>(FileHeader::kOffFormatMark, FileHeader::kFormatMark);
    h.Set<uint32_t>(FileHeader::kOffLegacyScans32, 0xFFFFFFFFu);
    h.Set<uint16_t>(FileHeader::kOffLegacyScans16, 0xFFFF);
    h.SetXDim(uint16_t(xdim));
    h.SetYDim(uint16_t(ydim));
    h.Set<int16_t>(FileHeader::kOffDataType, FileHeader::DataTypeToFileCode(type));
    h.Set<uint32_t>(FileHeader::kOffFrameCount, uint32_t(frames));
    h.Set<int16_t>(FileHeader::kOffDimensionOrder, 1);

    win32::SafeFileWriter writer;
    if (!writer.Open(target.toStdString())) {
        TiffConverter::ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    bool ok = writer.Write(h.Bytes(), FileHeader::kSize);
    for (int32_t k = 1; ok && k <= frames; ++k) {
        if (k > int32_t(doc->m_tiffFrames.size())) break;
        const std::vector<uint8_t>& pixels = doc->m_tiffFrames[std::size_t(k - 1)].data;
        ++doc->m_frameRequests;
        ok = writer.Write(pixels.data(), std::min<std::size_t>(uint32_t(frameBytes), pixels.size()));
    }
    if (!ok) {
        const win32::DWORD error = win32::GetLastError();
        DocHost::Get().ReportMessage(fw::SEV_ERROR, QStringLiteral("Not all of the data could be written"),
                                     fw::MB_OK);
        win32::SetLastError(error);
        return FALSE; // the temporary file goes, the old target stays
    }
    if (!writer.Commit()) {
        TiffConverter::ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    return TRUE;
}

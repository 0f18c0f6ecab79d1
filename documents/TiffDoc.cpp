// The TIFF document: reader (strips, tiles, one frame per directory), the
// full-precision save, the 8-bit writer and the conversion to the native file.
#include "documents/TiffDoc.h"

#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/TiffConverter.h"
#include "platform/framework/MessageBox.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

using fw::BOOL;

IMPLEMENT_DYNCREATE(CTiffDoc, CPellamDoc)

namespace {

CTiffDoc::DisplayStateLookup g_displayLookup = nullptr;

// Frames are addressed with 32-bit sizes and the header keeps 16-bit sizes.
constexpr uint32_t kMaxSide = 65535;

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

// Sum of the first three samples of each pixel of an RGB row.
template <class S> void SumRgbRow(const uint8_t* row, uint32_t width, uint16_t samples, int32_t* out)
{
    const S* s = reinterpret_cast<const S*>(row);
    for (uint32_t i = 0; i < width; ++i, s += samples)
        out[i] = int32_t(s[0]) + int32_t(s[1]) + int32_t(s[2]);
}

// Adds one plane's samples of a row to the running sums.
void AddPlaneRow(const uint8_t* row, uint32_t width, uint16_t bitsPerSample, int32_t* sum)
{
    if (bitsPerSample == 16) {
        const auto* s = reinterpret_cast<const uint16_t*>(row);
        for (uint32_t i = 0; i < width; ++i)
            sum[i] += s[i];
    } else {
        for (uint32_t i = 0; i < width; ++i)
            sum[i] += row[i];
    }
}

struct Directory
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samples = 0;
};

// Reads the pixels of the current directory into frame; false on a failed row or tile.
bool ReadRgb(TIFF* t, const Directory& d, TiffFrame& frame)
{
    const uint64_t rowBytes = std::max<uint64_t>(uint64_t(d.width) * d.bitsPerSample * d.samples / 8,
                                                 uint64_t(TIFFScanlineSize64(t)));
    std::vector<uint8_t> row(rowBytes);
    auto* out = reinterpret_cast<int32_t*>(frame.data.data());
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar);
    const auto add = [&](int32_t* dest, uint16_t stride) {
        if (d.bitsPerSample == 16)
            SumRgbRow<uint16_t>(row.data(), d.width, stride, dest);
        else
            SumRgbRow<uint8_t>(row.data(), d.width, stride, dest);
    };
    for (uint32_t r = 0; r < d.height; ++r) {
        int32_t* dest = out + uint64_t(r) * d.width;
        if (planar == PLANARCONFIG_CONTIG) {
            if (TIFFReadScanline(t, row.data(), r, 0) != 1) return false;
            add(dest, d.samples);
            continue;
        }
        // Separate planes: red, green and blue rows are added one after the other.
        std::fill(dest, dest + d.width, 0);
        for (uint16_t s = 0; s < 3; ++s) {
            if (TIFFReadScanline(t, row.data(), r, s) != 1) return false;
            AddPlaneRow(row.data(), d.width, d.bitsPerSample, dest);
        }
    }
    return true;
}

bool ReadStrips(TIFF* t, const Directory& d, int bits, TiffFrame& frame)
{
    const uint64_t rowBytes = uint64_t(frame.width) * frame.bits / 8;
    const uint64_t scanline = uint64_t(TIFFScanlineSize64(t));
    // A scanline longer than the frame's row goes through a buffer of its own.
    std::vector<uint8_t> bounce(scanline > rowBytes ? scanline : 0);
    const uint64_t copy = std::min<uint64_t>(rowBytes, uint64_t(d.width) * uint64_t(bits) / 8);
    for (uint32_t r = 0; r < d.height; ++r) {
        uint8_t* dest = frame.data.data() + uint64_t(r) * rowBytes;
        if (bounce.empty()) {
            if (TIFFReadScanline(t, dest, r, 0) != 1) return false;
        } else {
            if (TIFFReadScanline(t, bounce.data(), r, 0) != 1) return false;
            std::memcpy(dest, bounce.data(), copy);
        }
    }
    return true;
}

// Tiles land where the scanlines of the same picture would: row r of the
// frame starts at r x width x frame bits / 8, its samples packed as in the file.
bool ReadTiles(TIFF* t, const Directory& d, int bits, TiffFrame& frame)
{
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength) || tileWidth == 0 || tileLength == 0)
        return false;
    const tmsize_t tileBytes = TIFFTileSize(t);
    if (tileBytes <= 0) return false;
    std::vector<uint8_t> tile(static_cast<std::size_t>(tileBytes));
    const uint64_t rowBytes = uint64_t(frame.width) * frame.bits / 8;
    const bool contiguous = planar == PLANARCONFIG_CONTIG;
    const uint16_t planes = contiguous ? 1 : d.samples;
    // Bytes of one pixel in the tile and in the frame's packed row.
    const uint32_t tilePixel = contiguous ? uint32_t(bits) / 8 : d.bitsPerSample / 8u;
    const uint32_t framePixel = uint32_t(bits) / 8;
    if (tilePixel == 0) return false;
    const uint64_t tileRow = uint64_t(tileWidth) * tilePixel;

    for (uint32_t y = 0; y < d.height; y += tileLength) {
        for (uint32_t x = 0; x < d.width; x += tileWidth) {
            const uint32_t columns = std::min(tileWidth, d.width - x);
            const uint32_t rows = std::min(tileLength, d.height - y);
            for (uint16_t s = 0; s < planes; ++s) {
                if (TIFFReadTile(t, tile.data(), x, y, 0, s) < 0) return false;
                for (uint32_t ty = 0; ty < rows; ++ty) {
                    const uint8_t* src = tile.data() + uint64_t(ty) * tileRow;
                    uint8_t* dest =
                        frame.data.data() + uint64_t(y + ty) * rowBytes + uint64_t(x) * framePixel;
                    if (contiguous) {
                        std::memcpy(dest, src, uint64_t(columns) * tilePixel);
                    } else {
                        // Separate planes are interleaved into one pixel, sample by sample.
                        for (uint32_t i = 0; i < columns; ++i)
                            std::memcpy(dest + uint64_t(i) * framePixel + s * tilePixel,
                                        src + uint64_t(i) * tilePixel, tilePixel);
                    }
                }
            }
        }
    }
    return true;
}

void StoreHeader(FileHeader& header, int32_t id, int32_t value)
{
    HeaderParams::SetParam(header, id, value, 0);
}

} // namespace

Tif8Settings Tif8Settings::FromDispInfo(const CDispInfo& info)
{
    Tif8Settings s;
    s.brightness = info.GetBrightness();
    s.contrast = info.GetContrast();
    info.GetDoubleParam(DI_DATAINTENLO, &s.low);
    info.GetDoubleParam(DI_DATAINTENHI, &s.high);
    info.GetParam(DI_PALETTE_SHAPE, &s.shape);
    info.GetParam(DI_PALETTE_TYPE, &s.paletteType);
    s.frame = info.Cursor().indexZ;
    return s;
}

void CTiffDoc::SetDisplayStateLookup(DisplayStateLookup lookup)
{
    g_displayLookup = lookup;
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
    SetConverter(dt_TIF8, &CTiffDoc::WriteTif8);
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

void CTiffDoc::SetLabelsFromDefaults()
{
    QString x, y, d;
    CalibRecord calib;
    DocHost::Get().DisplayDefaults(x, y, d, calib);
    const std::pair<int32_t, const QString*> labels[] = {{DM_XLABEL, &x}, {DM_YLABEL, &y}, {DM_DLABEL, &d}};
    for (const auto& [id, text] : labels) {
        const QByteArray bytes = text->toUtf8();
        HeaderParams::SetParamString(*m_header, id, std::string_view(bytes.constData(), size_t(bytes.size())),
                                     16);
    }
}

void CTiffDoc::FillTiffBlock()
{
    FillDataBlock();
    m_block->data = m_tiffFrames.empty() ? nullptr : m_tiffFrames.front().data.data();
}

BOOL CTiffDoc::FailOpen(const QString& message)
{
    if (!message.isEmpty()) DocHost::Get().ReportMessage(3, message, fw::MB_OK | fw::MB_ICONSTOP);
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
    uint32_t lastBits = 0;
    QString failure;
    {
        TiffConverter::ScopedWarningFilter filter;
        TiffConverter::Handle tif;
        if (!tif.Open(m_file->Descriptor(), "rm", path)) return FailOpen(QString());
        TIFF* t = tif.get();
        Directory d;
        for (;;) {
            uint32_t v32 = 0;
            uint16_t v16 = 0;
            if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &v32)) d.width = v32;
            if (TIFFGetField(t, TIFFTAG_IMAGELENGTH, &v32)) d.height = v32;
            if (TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &v16)) d.samples = v16;
            if (TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &v16)) d.bitsPerSample = v16;
            if (d.samples == 0) d.samples = 1;
            const int bits = int16_t(d.bitsPerSample * d.samples);
            uint16_t format = 0;
            if (!TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &format)) format = 0;
            uint16_t photometric = 0;
            TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
            const bool rgb = photometric == PHOTOMETRIC_RGB;
            int32_t type = PixelTypeOf(format, bits, d.bitsPerSample, d.samples);
            if (bits < 8) {
                failure = QStringLiteral("Can't handle less than 8 bits per pixel!");
                break;
            }
            uint32_t frameBits = bits == 24 ? 32 : uint32_t(bits);
            if (rgb) {
                // Colour pixels are held as the 32-bit sum of their three samples.
                if (d.samples < 3 || (d.bitsPerSample != 8 && d.bitsPerSample != 16)) {
                    failure = QStringLiteral("Can't handle this kind of colour image!");
                    break;
                }
                frameBits = 32;
                type = X_LONG;
            }
            if (d.width == 0 || d.height == 0) {
                failure = QStringLiteral("File contains no images!");
                break;
            }
            if (d.width > kMaxSide || d.height > kMaxSide ||
                uint64_t(d.width) * d.height * (frameBits / 8) > UINT32_MAX) {
                failure = QStringLiteral("Can't handle images larger than 65535 x 65535 pixels or 4 GB!");
                break;
            }
            if (!m_tiffFrames.empty()) {
                const TiffFrame& first = m_tiffFrames.front();
                // Every frame must have the document's geometry and pixel type.
                if (d.width != first.width || d.height != first.height || frameBits != first.bits ||
                    type != lastType) {
                    failure = QStringLiteral("The images of this file differ in size or bit depth!");
                    break;
                }
            }
            try {
                m_tiffFrames.emplace_back(d.width, d.height, frameBits);
            } catch (const std::bad_alloc&) {
                failure = QStringLiteral("Not enough memory to read the file!");
                break;
            }
            TiffFrame& frame = m_tiffFrames.back();
            const bool read = rgb              ? ReadRgb(t, d, frame)
                              : TIFFIsTiled(t) ? ReadTiles(t, d, bits, frame)
                                               : ReadStrips(t, d, bits, frame);
            if (!read) {
                failure = QStringLiteral("The image data of this file cannot be read!");
                break;
            }
            lastType = type;
            lastBits = frameBits;
            if (TIFFLastDirectory(t) || !TIFFReadDirectory(t)) break;
        }
    }
    if (!failure.isEmpty()) return FailOpen(failure);
    m_file.reset();
    if (m_tiffFrames.empty()) return FailOpen(QStringLiteral("File contains no images!"));

    SetHeaderValue(DM_NUMFRAMES, int32_t(m_tiffFrames.size()));
    SetHeaderValue(DM_XDIM, int32_t(m_tiffFrames.front().width));
    SetHeaderValue(DM_YDIM, int32_t(m_tiffFrames.front().height));
    SetHeaderValue(DM_DATATYPE, lastType);
    SetLabelsFromDefaults();
    m_frameBytes = m_xdim * m_ydim * (lastBits / 8);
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
        host.ShowLastSystemError(QStringLiteral("OnNewDocument"), win32::ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        m_tiffFrames.reserve(frames);
        for (uint32_t k = 0; k < frames; ++k)
            m_tiffFrames.emplace_back(x, y, uint32_t(8 * bytes));
    } catch (const std::bad_alloc&) {
        m_tiffFrames.clear();
        host.ShowLastSystemError(QStringLiteral("OnNewDocument"), win32::ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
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
    SetLabelsFromDefaults();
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
    options.sampleFormat = &TiffConverter::FullWriterSampleFormat;
    options.errorBoxOnOpen = true;
    options.reportOpenFailure = true;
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
    if (g_displayLookup && !source->GetViews().empty())
        if (const CDispInfo* info = g_displayLookup(source)) s = Tif8Settings::FromDispInfo(*info);
    const uint32_t chosen = uint32_t(std::clamp(s.frame, 1, frames));

    CDisplayDib dib(nullptr, xdim, ydim, s.paletteType);
    if (!dib.IsValid() || dib.Rows() < ydim || dib.Stride() < xdim) return FALSE;
    {
        const CDataBlock* block = source->GetFramePointer(chosen, FALSE);
        if (!block || !block->data) return FALSE;
        const LutRegion region{block->data, xdim, ydim, xdim};
        dib.BuildLut(&region, type, s.low, s.high, s.brightness, s.contrast, s.shape, 0);
    }

    win32::SafeFileWriter writer;
    if (!writer.Open(target.toStdString())) {
        TiffConverter::ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    TiffConverter::Handle tif;
    if (!tif.Open(writer.GetFile().Descriptor(), "w", target)) return FALSE;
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
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_VOID));
        const CDataBlock* block = source->GetFramePointer(uint32_t(k), FALSE);
        if (!block || !block->data) {
            ok = false;
            break;
        }
        dib.Fill(block->data, type, xdim, ydim, s.brightness, s.contrast, s.low);
        uint8_t* bits = dib.GetBits();
        // The bitmap is stored bottom-up: its top row is the last one in memory.
        for (int32_t r = 0; ok && r < ydim; ++r)
            ok = TIFFWriteScanline(t, bits + int64_t(ydim - 1 - r) * dib.Stride(), uint32_t(r), 0) == 1;
        if (ok) ok = TIFFWriteDirectory(t) == 1;
    }
    tif.Close();
    if (!ok) return FALSE;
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
        DocHost::Get().ReportMessage(3, QStringLiteral("Not all of the data could be written"), fw::MB_OK);
        win32::SetLastError(error);
        return FALSE; // the temporary file goes, the old target stays
    }
    if (!writer.Commit()) {
        TiffConverter::ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    return TRUE;
}

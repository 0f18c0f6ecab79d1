// CTiffDoc, the data document of a TIFF file: every frame held in memory, read
// whole on open and written whole on save at the data's full precision, with
// an in-memory native header for the parameters. Also the 8-bit writer and the
// conversion to the native file. User-interface thread; the run stores frames
// from its thread under the document's mutex.
#pragma once

#include "documents/PellamDoc.h"

#include <cstdint>
#include <memory>
#include <vector>

// One frame of a TIFF document: rows one after the other, no padding. The
// reader widens samples that are not whole bytes, so bits is always whole bytes.
struct TiffFrame
{
    std::vector<uint8_t> data; // width x height x bits / 8 bytes, zero when new
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0; // 8, 16, 32 or 64 (colour and 24-bit samples are held as 32)

    TiffFrame(uint32_t w, uint32_t h, uint32_t b)
        : data(uint64_t(w) * h * (b / 8)), width(w), height(h), bits(b)
    {
    }
};

// How a window shows its document, as the 8-bit writer renders it.
struct Tif8Settings
{
    double brightness = 50.0;
    double contrast = 50.0;
    double low = 0.0;
    double high = 256.0;
    int32_t shape = 0;
    int32_t paletteType = 0;
    int32_t frame = 1;
};

// The 8-bit grey levels of frames as a window shows them. The display floor's
// bitmap makes them (display/Tif8Picture.h); the application hands its maker to
// the TIFF documents at start-up.
class ITif8Picture
{
public:
    virtual ~ITif8Picture() = default;
    // The intensity table from this frame's pixels.
    virtual void BuildLut(const void* frame, int32_t dataType, const Tif8Settings& s) = 0;
    virtual void Fill(const void* frame, int32_t dataType, const Tif8Settings& s) = 0;
    // Row `row` of the last filled frame, counted from the top.
    virtual uint8_t* Row(int32_t row) = 0;
};

class CTiffDoc : public CPellamDoc
{
    DECLARE_DYNCREATE(CTiffDoc)
public:
    // The settings of the frame window of a document's first view; false, with the
    // settings left alone, when the document has no view. The data window installs
    // it; until then (and in tests) the 8-bit writer renders with the default settings.
    using DisplayStateLookup = bool (*)(CPellamDoc* doc, Tif8Settings& settings);
    static void SetDisplayStateLookup(DisplayStateLookup lookup);
    // Makes the 8-bit picture of width x rows pixels (null when it cannot); without
    // a maker the 8-bit writer refuses.
    using Tif8PictureMaker = std::unique_ptr<ITif8Picture> (*)(int32_t width, int32_t rows,
                                                               int32_t paletteType);
    static void SetTif8PictureMaker(Tif8PictureMaker maker);

    CTiffDoc();
    ~CTiffDoc() override;

    BOOL Serialize(QIODevice& device, BOOL storing) override;
    BOOL OnOpenDocument(const QString& path) override;
    // Full precision; the old file is replaced only by a complete new one.
    BOOL OnSaveDocument(const QString& path) override;
    // In memory: the description's sizes, or the experiment's; zero-filled frames.
    BOOL CreateNewFile(const NewFileInfo* info) override;

    int16_t GetParam(int32_t id, int32_t& value, int16_t index = 0) override;
    // Null outside 1..frame count, or when the document's geometry no longer
    // fits the frame's buffer.
    CDataBlock* GetFramePointer(uint32_t frame, BOOL forWriting) override;
    BOOL MapFile(BOOL readOnly, uint64_t length) override;
    BOOL UnmapFile() override;
    void ReleaseDataFile() override;
    uint64_t GetDataFileSize() override;

    // Converters: the native file, and 8-bit grey levels as the window shows them.
    static fw::BOOL ConvertToKxd(CPellamDoc* source, const QString& target);
    static fw::BOOL WriteTif8(CPellamDoc* source, const QString& target);

    // ".TIF": the filter extension of the TIFF template.
    static QString GetDefaultExtension();

    std::size_t FrameListSize() const { return m_tiffFrames.size(); }
    uint32_t FrameRequests() const { return m_frameRequests; }

protected:
    // Shared by both TIFF documents' saves: refused during a run, modified flag
    // kept on failure.
    BOOL SaveWith(const QString& path, fw::BOOL (*writer)(CPellamDoc*, const QString&));
    // The full-precision writer as a converter.
    static fw::BOOL SaveFull(CPellamDoc* source, const QString& target);

private:
    // Error box, file closed, nothing of the partial read kept; answers FALSE.
    BOOL FailOpen(const QString& path, const QString& message);
    void SetHeaderValue(int32_t id, int32_t value);
    // The in-memory header as a new native file's of these sizes, count and pixel type.
    void StartHeader(uint32_t xdim, uint32_t ydim, uint32_t frames, int32_t type);
    void FillTiffBlock();
    void InstallConverters();

    std::vector<TiffFrame> m_tiffFrames;
    uint32_t m_frameRequests = 0;
};

// CDisplayDib: the 8-bit display bitmap of a data window or colour bar. Turns one
// frame into palette indices 10-245 through gain, offset and a 236-level intensity
// table, keeps the grey or false-colour palette, paints itself in bands and renders
// itself to the clipboard; paints a frame straight from its data for the pixels a window
// shows. User-interface thread (Fill and the direct paint run inside the view's paint).
#pragma once

#include "display/DRect.h"
#include "platform/gdi/Clipboard.h"
#include "platform/gdi/PackedDib.h"
#include "platform/gdi/Palette.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QRect;
class QTransform;
class QWidget;

namespace gdi {
class CDC;
}

// The pixels an equalised or Gaussian intensity table is built from: width x height
// pixels from `first`, rows `rowLength` pixels apart.
struct LutRegion
{
    const void* first = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLength = 0;
};

enum PaletteShape : int32_t
{
    SHAPE_LINEAR = 0,
    SHAPE_LOG = 1,
    SHAPE_SQRT = 2,
    SHAPE_EQUALISED = 3,
    SHAPE_GAUSSIAN = 4,
};

class CDisplayDib
{
public:
    static constexpr int kGapBytes = 4;
    static constexpr int kHeaderBytes =
        gdi::PackedDib::kHeaderSize + gdi::PackedDib::kColorTableSize + kGapBytes;
    static constexpr int kFirstRamp = 10;
    static constexpr int kLastRamp = 245;
    static constexpr int kLevels = 236;
    static constexpr int kLutBytes = 512;

    // dc supplies the system colours of entries 0-9 and 246-255 (zero without one).
    CDisplayDib(gdi::CDC* dc, int width, int rows, int paletteType);
    virtual ~CDisplayDib();
    CDisplayDib(const CDisplayDib&) = delete;
    CDisplayDib& operator=(const CDisplayDib&) = delete;

    bool IsValid() const { return !m_dib.IsNull(); }
    // Rebuilds the ramp of entries 10-245; false without a bitmap or palette.
    bool SetPaletteType(int paletteType);
    // The intensity table for those limits: 0, or -2 when the span is below 244.
    // region is read only by the histogram shapes (3, 4).
    int BuildLut(const LutRegion* region, int dataType, double low, double high, double brightness,
                 double contrast, int shape, int invert);
    // Converts a frame of width x rows pixels into the rows of the bitmap; types
    // outside 1-7 leave it as it is. Never writes outside the bitmap.
    void Fill(const void* data, int dataType, int width, int rows, double brightness, double contrast,
              double low);
    void Paint(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, int mirrorX, int upright);

    // Paint on the picture's grid at zoom zx, zy (display/PictureGrid.h): every device pixel
    // shows the frame pixel under its centre, whatever part of the picture a paint covers.
    // dest holds the logical pixels of the source's frame pixels, counted from the picture's
    // top-left corner at logical (0, 0). Where the painter does not map logical pixels one to
    // one (a printer), Paint.
    void PaintZoomed(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, double zx, double zy);

    // The direct paint (no mirroring, upright), in two steps. SampleFrame picks, for every
    // device pixel the picture covers, the frame pixel that Fill followed by Paint would show
    // there (PaintZoomed, with a zoom above 0), and with copy set copies those pixels (at most
    // the displayed ones, so it may run under the document's mutex); without it the frame must
    // stay readable until PaintSample. It answers false where the painter's mapping is not a
    // plain scale and offset (one to one, with a zoom) or the frame is not the bitmap's; the
    // caller then fills and paints the bitmap. PaintSample maps the pixels through the
    // intensity table and the palette into device colours and blits them. The bitmap's own
    // pixels are left as they are.
    bool SampleFrame(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, const void* data, int dataType,
                     int width, int rows, bool copy, double zx = 0.0, double zy = 0.0);
    void PaintSample(gdi::CDC& dc, double brightness, double contrast, double low);
    // Blits the last painted sample again when it was taken for this mapping, rectangles and zoom.
    bool RepaintSample(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, double zx = 0.0,
                       double zy = 0.0);

    int RealizePalette(QWidget* window, bool foreground);
    void UnrealizePalette();

    gdi::PackedDib* GetPackedDib() { return m_dib.IsNull() ? nullptr : &m_dib; }
    const gdi::PackedDib* GetPackedDib() const { return m_dib.IsNull() ? nullptr : &m_dib; }
    uint8_t* GetBits() { return m_dib.IsNull() ? nullptr : m_dib.Bits(); }
    uint8_t* GetLut() { return m_lut.data(); }
    const uint8_t* GetLut() const { return m_lut.data(); }
    const gdi::CPalette& GetPalette() const { return m_palette; }
    // Scripts change single entries (the automation colour table).
    gdi::CPalette& GetPalette() { return m_palette; }
    double GetLevelScale() const { return m_levelScale; }
    // Row stride (padded width) and rows.
    int Stride() const { return m_stride; }
    int Rows() const { return m_rows; }

    // Announces CF_DIB, CF_BITMAP and CF_PALETTE for delayed rendering of the source
    // rectangle of a picture shown at pictureWidth x pictureHeight.
    void CopyToClipboard(QWidget* window, int pictureWidth, int pictureHeight, DRECT32 source);
    gdi::ClipboardData RenderFormat(unsigned format);

private:
    void BuildRamp(int paletteType, std::array<gdi::PALETTEENTRY, 256>& entries) const;
    // Palette indices of the clipboard rectangle, scaled from the picture to the bitmap.
    gdi::PackedDib RenderRectangle() const;
    // data may be unaligned for T (frames of a native file start 4100 bytes in).
    template <class T> void FillFrame(const void* data, int width, int rows, float gain, float offset);
    template <class T>
    void FillThroughValueMap(const void* data, int width, int rows, float gain, float offset);
    // Palette index per 16-bit value for this gain and offset, kept while they and the table stay.
    template <class T> const uint8_t* ValueMap(float gain, float offset);
    struct Sample;
    // The device pixels a stretch of source onto dest covers within bounds, and the frame
    // column and row (from the top) the raster engine's fetch takes for each; false for none
    // or for bands that leave a gap.
    bool StretchGrid(const QTransform& world, const DRECT32& dest, const DRECT32& source, const QRect& bounds,
                     QRect& covered, std::vector<int32_t>& columns, std::vector<int32_t>& rows) const;

    gdi::CPalette m_palette;
    gdi::PackedDib m_dib;
    QWidget* m_clipOwner = nullptr;
    bool m_clipAnnounced = false;
    DRECT32 m_clipSource;
    int32_t m_clipPictureWidth = 0;
    int32_t m_clipPictureHeight = 0;
    int32_t m_stride = 0;
    int32_t m_rows = 0;
    double m_levelScale = 1.0;
    std::array<uint8_t, kLutBytes> m_lut{};
    // Palette index per 16-bit value, for large 16-bit frames and direct paints.
    std::vector<uint8_t> m_valueMap;
    struct ValueMapKey
    {
        int32_t dataType = 0;
        float gain = 0, offset = 0;
        std::array<uint8_t, kLevels> lut{};
        bool operator==(const ValueMapKey&) const = default;
    } m_valueMapKey;
    std::unique_ptr<Sample> m_sample;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // clipboard renderers check it
};

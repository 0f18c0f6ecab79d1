/*
 * Turns frames into 8-bit rows by way of a CDisplayDib. BuildLut prepares the intensity table from
 * the settings, Fill then converts a frame into the bitmap, and Row hands out the result counted
 * from the top. Tif8SettingsOf copies the settings out of a window's display state.
 */
#include "display/Tif8Picture.h"

#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DisplayDib.h"

namespace {

class DibPicture final : public ITif8Picture
{
public:
    DibPicture(int32_t width, int32_t rows, int32_t paletteType)
        : m_dib(nullptr, width, rows, paletteType), m_width(width), m_rows(rows)
    {
    }
    // Rows may be padded, so the stride is tested as a lower bound. Row depends on both tests when
    // it indexes the bits.
    bool IsValid() const { return m_dib.IsValid() && m_dib.Rows() >= m_rows && m_dib.Stride() >= m_width; }

    void BuildLut(const void* frame, int32_t dataType, const Tif8Settings& s) override
    {
        const LutRegion region{frame, m_width, m_rows, m_width};
        m_dib.BuildLut(&region, dataType, s.low, s.high, s.brightness, s.contrast, s.shape, 0);
    }
    void Fill(const void* frame, int32_t dataType, const Tif8Settings& s) override
    {
        m_dib.Fill(frame, dataType, m_width, m_rows, s.brightness, s.contrast, s.low);
    }
    // The bitmap is stored bottom-up: its top row is the last one in memory.
    uint8_t* Row(int32_t row) override
    {
        // With 100 rows, row 0 starts 99 strides in and row 99 at the first byte. The 64-bit
        // product keeps large pictures from overflowing.
        return m_dib.GetBits() + int64_t(m_rows - 1 - row) * m_dib.Stride();
    }

private:
    CDisplayDib m_dib;
    int32_t m_width;
    int32_t m_rows;
};

} // namespace

Tif8Settings Tif8SettingsOf(const CDispInfo& info)
{
    Tif8Settings s;
    s.brightness = info.GetBrightness();
    s.contrast = info.GetContrast();
    info.GetDoubleParam(DI_DATAINTENLO, &s.low);
    info.GetDoubleParam(DI_DATAINTENHI, &s.high);
    info.GetParam(DI_PALETTE_SHAPE, &s.shape);
    info.GetParam(DI_PALETTE_TYPE, &s.paletteType);
    s.frame = info.GetCursorPixel(); // the cursor's frame, whichever axis plots frames
    return s;
}

std::unique_ptr<ITif8Picture> MakeTif8Picture(int32_t width, int32_t rows, int32_t paletteType)
{
    auto picture = std::make_unique<DibPicture>(width, rows, paletteType);
    if (!picture->IsValid()) return nullptr;
    return picture;
}

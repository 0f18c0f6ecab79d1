// A device context on QPainter: the GDI drawing state (mapping mode, pen, brush, font,
// text colour and alignment, background mode, raster operation) over a screen widget,
// an image (memory DC) or a printer. Lives on the thread that paints.
#pragma once

#include "platform/gdi/Color.h"
#include "platform/gdi/Font.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;

namespace gdi {

class CPalette;
class PackedDib;

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
// Raster operations of lines and shapes.
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;
// Block transfers.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SRCINVERT = 0x00660046;
constexpr std::uint32_t DSTINVERT = 0x00550009;
constexpr std::uint32_t BLACKNESS = 0x00000042;
constexpr std::uint32_t WHITENESS = 0x00FF0062;
// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
// Text alignment.
constexpr std::uint32_t TA_LEFT = 0;
constexpr std::uint32_t TA_RIGHT = 2;
constexpr std::uint32_t TA_CENTER = 6;
constexpr std::uint32_t TA_TOP = 0;
constexpr std::uint32_t TA_BOTTOM = 8;
constexpr std::uint32_t TA_BASELINE = 24;
// DrawText formats.
constexpr std::uint32_t DT_LEFT = 0x0;
constexpr std::uint32_t DT_CENTER = 0x1;
constexpr std::uint32_t DT_RIGHT = 0x2;
constexpr std::uint32_t DT_VCENTER = 0x4;
constexpr std::uint32_t DT_BOTTOM = 0x8;
constexpr std::uint32_t DT_WORDBREAK = 0x10;
constexpr std::uint32_t DT_SINGLELINE = 0x20;
constexpr std::uint32_t DT_NOCLIP = 0x100;
constexpr std::uint32_t DT_CALCRECT = 0x400;
// Device capabilities.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int RC_PALETTE = 0x0100;

struct LOGPEN {
    int style = PS_SOLID;
    int width = 0; // 0 and 1: one device pixel whatever the mapping
    COLORREF color = 0;
};

struct LOGBRUSH {
    bool hollow = false;
    COLORREF color = RGB(255, 255, 255);
};

class CDC {
public:
    // Paints on a device for the life of the object (a widget in its paint event, an image,
    // a printer that has begun).
    explicit CDC(QPaintDevice* device);
    // Draws through a painter the caller owns; its state is restored when this ends.
    explicit CDC(QPainter* painter);
    // A memory DC: an image of that size, white.
    static std::unique_ptr<CDC> CreateMemoryDC(QSize size, QImage::Format format = QImage::Format_RGB32);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* Painter() { return m_painter; }
    // The image of a memory DC; null otherwise.
    QImage* Image() { return m_image.get(); }
    bool IsPrinting() const { return m_printing; }
    void SetPrinting(bool printing) { m_printing = printing; }

    // Mapping: device = (logical - window origin) * viewport extent / window extent + viewport origin.
    int SetMapMode(int mode);
    int GetMapMode() const { return m_mapMode; }
    QPoint SetWindowOrg(int x, int y);
    QSize SetWindowExt(int cx, int cy);
    QPoint SetViewportOrg(int x, int y);
    QSize SetViewportExt(int cx, int cy);
    QPoint LPtoDP(QPoint logical) const;
    QPoint DPtoLP(QPoint device) const;

    // Drawing state; each setter answers the previous value.
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    int SetROP2(int mode);
    int GetROP2() const { return m_rop2; }
    std::uint32_t SetTextAlign(std::uint32_t align);
    LOGPEN SelectPen(const LOGPEN& pen);
    LOGBRUSH SelectBrush(const LOGBRUSH& brush);
    LOGFONT SelectFont(const LOGFONT& font);
    const LOGFONT& GetCurrentFont() const { return m_font; }
    // The palette is kept for the bitmaps drawn with it; realising maps nothing (answers 0).
    const CPalette* SelectPalette(const CPalette* palette, bool background);
    int RealizePalette();

    // Lines and shapes in logical coordinates, with the pen and the raster operation.
    QPoint MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<QPoint>& points);
    void Rectangle(int left, int top, int right, int bottom);
    void Ellipse(int left, int top, int right, int bottom);
    void FillSolidRect(const QRect& rect, COLORREF color);
    void InvertRect(const QRect& rect);
    void PatBlt(int x, int y, int w, int h, std::uint32_t rop);

    // Text with the selected font: escapement rotates it about its anchor, the alignment
    // places the anchor, an opaque background fills the text box.
    void TextOut(int x, int y, const QString& text);
    // Formats text in a rectangle; with DT_CALCRECT only measures, widening rect. Answers the text height.
    int DrawText(const QString& text, QRect& rect, std::uint32_t format);
    QSize GetTextExtent(const QString& text) const;
    int GetTextAscent() const;

    // Bitmaps. Source rectangles of bottom-up DIBs count rows from the bottom; negative
    // destination sizes mirror.
    int StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const PackedDib& dib);
    int SetDIBitsToDevice(int x, int y, int w, int h, int sx, int sy, const PackedDib& dib);
    bool BitBlt(int x, int y, int w, int h, CDC& source, int sx, int sy, std::uint32_t rop);
    bool StretchBlt(int x, int y, int w, int h, CDC& source, int sx, int sy, int sw, int sh, std::uint32_t rop);

    int GetDeviceCaps(int index) const;

private:
    void applyTransform();
    void applyPen();
    void applyCompositionForLines();
    QFont currentQFont() const;

    QPainter* m_painter = nullptr;
    std::unique_ptr<QPainter> m_ownPainter;
    std::unique_ptr<QImage> m_image;
    bool m_borrowed = false;
    bool m_printing = false;
    int m_mapMode = MM_TEXT;
    QPoint m_windowOrg, m_viewportOrg;
    QSize m_windowExt{1, 1}, m_viewportExt{1, 1};
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    int m_rop2 = R2_COPYPEN;
    std::uint32_t m_textAlign = TA_LEFT | TA_TOP;
    LOGPEN m_pen;
    LOGBRUSH m_brush;
    LOGFONT m_font;
    QPoint m_current;
    const CPalette* m_palette = nullptr;
};

} // namespace gdi

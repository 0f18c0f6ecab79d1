// Device contexts on QPainter.
#include "platform/gdi/DC.h"

#include "platform/gdi/PackedDib.h"
#include "platform/gdi/Palette.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPrinter>
#include <QTransform>
#include <cmath>

namespace gdi {
namespace {

// Carries out GDI-style drawing calls on a QPainter that is either owned or borrowed. The state
// lives in the members: mapping setters push it to the painter through applyTransform, pen, brush
// and raster operation setters through applyPen, while font and text colours are read when text is
// drawn. Shapes, inversion and block transfers change the composition mode for their own call and
// then put SourceOver back, which later fills rely on. Extents count only in the isotropic and
// anisotropic modes, so SetMapMode has to come before them.
LOGFONT defaultFont()
{
    LOGFONT lf;
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    lf.SetFaceName(QStringLiteral("MS Sans Serif"));
    return lf;
}

Qt::PenStyle penStyle(int style)
{
    switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    }
    // PS_SOLID and unknown styles both end here.
    return Qt::SolidLine;
}

} // namespace

CDC::CDC(QPaintDevice* device) : m_ownPainter(std::make_unique<QPainter>(device)), m_font(defaultFont())
{
    m_painter = m_ownPainter.get();
    m_printing = device && device->devType() == QInternal::Printer;
    applyTransform();
    applyPen();
}

CDC::CDC(QPainter* painter) : m_painter(painter), m_borrowed(true), m_font(defaultFont())
{
    // Pairs with the restore in the destructor. The save matters because applyTransform replaces
    // the caller's transform instead of adding to it, and applyPen overwrites pen and brush.
    m_painter->save();
    m_printing = painter->device() && painter->device()->devType() == QInternal::Printer;
    applyTransform();
    applyPen();
}

std::unique_ptr<CDC> CDC::CreateMemoryDC(QSize size, QImage::Format format)
{
    // At least 1x1, because a QImage without pixels is null and cannot be painted on.
    auto image = std::make_unique<QImage>(size.expandedTo(QSize(1, 1)), format);
    image->fill(Qt::white);
    auto dc = std::make_unique<CDC>(image.get());
    // Moving the unique_ptr leaves the QImage at the same address, so the painter opened on it in
    // the constructor stays valid.
    dc->m_image = std::move(image);
    return dc;
}

CDC::~CDC()
{
    if (m_borrowed)
        m_painter->restore();
    else
        m_ownPainter->end(); // before the image it paints on goes
}

// Rebuilds the whole matrix from the members, so the setters may be called in any order once the
// mode is set. The scale is viewport extent over window extent; it stays 1 in other modes or when
// a window extent is 0, but the origins apply in every mode. With window origin 10, viewport
// origin 5 and scale 2, logical 10 maps to 10 * 2 + (5 - 10 * 2) = 5.
void CDC::applyTransform()
{
    double kx = 1.0, ky = 1.0;
    if (m_mapMode == MM_ANISOTROPIC || m_mapMode == MM_ISOTROPIC) {
        if (m_windowExt.width() != 0 && m_windowExt.height() != 0) {
            kx = static_cast<double>(m_viewportExt.width()) / m_windowExt.width();
            ky = static_cast<double>(m_viewportExt.height()) / m_windowExt.height();
        }
        // Both axes get the smaller scale but keep their own direction: factors 2 and -1 become 1
        // and -1.
        if (m_mapMode == MM_ISOTROPIC) {
            const double k = std::min(std::abs(kx), std::abs(ky));
            kx = std::copysign(k, kx);
            ky = std::copysign(k, ky);
        }
    }
    const QTransform t(kx, 0, 0, ky, m_viewportOrg.x() - m_windowOrg.x() * kx, m_viewportOrg.y() - m_windowOrg.y() * ky);
    m_painter->setTransform(t);
}

// Sets pen and brush together, so a change to either one, or to the raster operation, goes through
// here. R2_BLACK and R2_WHITE are done by overriding the pen colour; the brush keeps its own.
void CDC::applyPen()
{
    QPen pen(ToQColor(m_pen.color));
    pen.setStyle(penStyle(m_pen.style));
    // Thin pens stay one device pixel under any mapping, as on the screen.
    pen.setWidth(m_pen.width <= 1 ? 0 : m_pen.width);
    pen.setCosmetic(m_pen.width <= 1);
    if (m_rop2 == R2_BLACK)
        pen.setColor(Qt::black);
    else if (m_rop2 == R2_WHITE)
        pen.setColor(Qt::white);
    m_painter->setPen(pen);
    if (m_brush.hollow)
        m_painter->setBrush(Qt::NoBrush);
    else
        m_painter->setBrush(ToQColor(m_brush.color));
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

// Covers only the operations that need the destination; black and white are already in the pen
// colour. Drawing the same line twice with R2_XORPEN brings the old pixels back, which suits
// rubber-band lines. Each caller resets the mode to SourceOver afterwards.
void CDC::applyCompositionForLines()
{
    switch (m_rop2) {
    case R2_XORPEN: m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_NOT: m_painter->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    default: m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

QFont CDC::currentQFont() const { return FontFromLogFont(m_font); }

int CDC::SetMapMode(int mode)
{
    const int previous = m_mapMode;
    m_mapMode = mode;
    // Back to one unit per pixel. Other modes keep the extents set earlier.
    if (mode == MM_TEXT) {
        m_windowExt = m_viewportExt = QSize(1, 1);
    }
    applyTransform();
    return previous;
}

QPoint CDC::SetWindowOrg(int x, int y)
{
    const QPoint previous = m_windowOrg;
    m_windowOrg = QPoint(x, y);
    applyTransform();
    return previous;
}

// Outside the two scalable modes the new extent is dropped, yet the current one is still returned.
QSize CDC::SetWindowExt(int cx, int cy)
{
    const QSize previous = m_windowExt;
    if (m_mapMode == MM_ANISOTROPIC || m_mapMode == MM_ISOTROPIC)
        m_windowExt = QSize(cx, cy);
    applyTransform();
    return previous;
}

QPoint CDC::SetViewportOrg(int x, int y)
{
    const QPoint previous = m_viewportOrg;
    m_viewportOrg = QPoint(x, y);
    applyTransform();
    return previous;
}

QSize CDC::SetViewportExt(int cx, int cy)
{
    const QSize previous = m_viewportExt;
    if (m_mapMode == MM_ANISOTROPIC || m_mapMode == MM_ISOTROPIC)
        m_viewportExt = QSize(cx, cy);
    applyTransform();
    return previous;
}

// Rounds to the nearest pixel, halves away from zero, so a trip through DPtoLP need not return the
// same point: at scale 0.5, logical 3 gives 1.5, hence device 2, which maps back to 4.
QPoint CDC::LPtoDP(QPoint logical) const
{
    const QPointF p = m_painter->transform().map(QPointF(logical));
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

QPoint CDC::DPtoLP(QPoint device) const
{
    const QPointF p = m_painter->transform().inverted().map(QPointF(device));
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

// These four only store the value; TextOut and DrawText read the colours and the background mode
// at each call, and TextOut alone reads the alignment.
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color); }
int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }
std::uint32_t CDC::SetTextAlign(std::uint32_t align) { return std::exchange(m_textAlign, align); }

int CDC::SetROP2(int mode)
{
    const int previous = std::exchange(m_rop2, mode);
    // Needed because entering or leaving R2_BLACK or R2_WHITE changes the pen colour.
    applyPen();
    return previous;
}

LOGPEN CDC::SelectPen(const LOGPEN& pen)
{
    const LOGPEN previous = std::exchange(m_pen, pen);
    applyPen();
    return previous;
}

LOGBRUSH CDC::SelectBrush(const LOGBRUSH& brush)
{
    const LOGBRUSH previous = std::exchange(m_brush, brush);
    applyPen();
    return previous;
}

LOGFONT CDC::SelectFont(const LOGFONT& font) { return std::exchange(m_font, font); }

// Only the pointer is kept, without ownership, so the palette must outlive its selection:
// RealizePalette calls through it. The second argument is ignored.
const CPalette* CDC::SelectPalette(const CPalette* palette, bool) { return std::exchange(m_palette, palette); }

int CDC::RealizePalette() { return m_palette ? m_palette->Realize() : 0; }

QPoint CDC::MoveTo(int x, int y) { return std::exchange(m_current, QPoint(x, y)); }

void CDC::LineTo(int x, int y)
{
    applyCompositionForLines();
    m_painter->drawLine(m_current, QPoint(x, y));
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_current = QPoint(x, y);
}

// Neither uses nor moves the current position that MoveTo and LineTo share.
void CDC::Polyline(const std::vector<QPoint>& points)
{
    if (points.size() < 2)
        return;
    applyCompositionForLines();
    m_painter->drawPolyline(points.data(), static_cast<int>(points.size()));
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::Rectangle(int left, int top, int right, int bottom)
{
    // The right and bottom edges lie outside, as with the GDI call.
    applyCompositionForLines();
    // drawRect with a one-pixel pen covers one column and one row more than the size given, so 1
    // is taken off: left 0 and right 10 give width 9, and the outline falls on columns 0 to 9.
    m_painter->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::Ellipse(int left, int top, int right, int bottom)
{
    applyCompositionForLines();
    m_painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::FillSolidRect(const QRect& rect, COLORREF color)
{
    m_painter->fillRect(rect, ToQColor(color));
    m_bkColor = color; // the GDI call leaves the background colour set
}

void CDC::InvertRect(const QRect& rect) { PatBlt(rect.x(), rect.y(), rect.width(), rect.height(), DSTINVERT); }

void CDC::PatBlt(int x, int y, int w, int h, std::uint32_t rop)
{
    const QRect r(x, y, w, h);
    switch (rop) {
    case DSTINVERT:
        m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
        // NotDestination looks only at the pixels already there, so the colour does not matter;
        // inverting twice restores the picture.
        m_painter->fillRect(r, Qt::black);
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case BLACKNESS: m_painter->fillRect(r, Qt::black); break;
    case WHITENESS: m_painter->fillRect(r, Qt::white); break;
    // Any other code counts as a fill with the selected brush, and a hollow brush leaves the area
    // untouched.
    default:
        if (!m_brush.hollow)
            m_painter->fillRect(r, ToQColor(m_brush.color));
        break;
    }
}

// Works out the offset of the baseline start from the anchor, then moves the origin to the anchor
// and rotates there, so the text turns about (x, y) and not about its own corner. The save and
// restore keep the font, pen and transform set here from leaking into later calls.
void CDC::TextOut(int x, int y, const QString& text)
{
    const QFont font = currentQFont();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    double dx = 0;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared as a whole;
    // a plain bit test would take centred text for right-aligned. TA_BASELINE (24) and TA_BOTTOM
    // (8) overlap in the same way.
    if ((m_textAlign & TA_CENTER) == TA_CENTER)
        dx = -width / 2;
    else if ((m_textAlign & TA_CENTER) == TA_RIGHT)
        dx = -width;
    // drawText places the baseline, so top alignment moves down by the ascent, and bottom
    // alignment moves up by the descent.
    double dy = metrics.ascent();
    if ((m_textAlign & TA_BASELINE) == TA_BASELINE)
        dy = 0;
    else if ((m_textAlign & TA_BASELINE) == TA_BOTTOM)
        dy = -metrics.descent();

    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->translate(x, y);
    // The escapement is in tenths of a degree: 900 becomes rotate(-90), and the text runs upwards.
    if (m_font.lfEscapement != 0)
        m_painter->rotate(-m_font.lfEscapement / 10.0); // counter-clockwise on a y-down device
    m_painter->setFont(font);
    if (m_bkMode == OPAQUE)
        m_painter->fillRect(QRectF(dx, dy - metrics.ascent(), width, metrics.height()), ToQColor(m_bkColor));
    m_painter->setPen(ToQColor(m_textColor));
    m_painter->drawText(QPointF(dx, dy), text);
    m_painter->restore();
}

int CDC::DrawText(const QString& text, QRect& rect, std::uint32_t format)
{
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical centring and bottom alignment count only together with DT_SINGLELINE; otherwise the
    // text starts at the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;

    m_painter->save();
    m_painter->setFont(currentQFont());
    const QRect bounds = m_painter->boundingRect(rect, flags, text);
    // Measuring draws nothing. The width only grows, the height is replaced: a rectangle 50 wide
    // becomes 80 for text 80 wide, but stays 50 for text 30 wide.
    if (format & DT_CALCRECT) {
        rect.setWidth(std::max(rect.width(), bounds.width()));
        rect.setHeight(bounds.height());
    } else {
        if (m_bkMode == OPAQUE)
            m_painter->fillRect(bounds & rect, ToQColor(m_bkColor));
        m_painter->setPen(ToQColor(m_textColor));
        m_painter->drawText(rect, flags, text);
    }
    m_painter->restore();
    return bounds.height();
}

// Measures the unrotated text in logical units; neither the mapping nor the escapement enters.
QSize CDC::GetTextExtent(const QString& text) const
{
    const QFontMetrics metrics(currentQFont());
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

int CDC::GetTextAscent() const { return QFontMetrics(currentQFont()).ascent(); }

int CDC::StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const PackedDib& dib)
{
    if (dib.IsNull())
        return 0;
    // Source mode replaces the destination pixels instead of blending with them.
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    dib.Paint(*m_painter, x, y, w, h, sx, sy, sw, sh);
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return sh;
}

int CDC::SetDIBitsToDevice(int x, int y, int w, int h, int sx, int sy, const PackedDib& dib)
{
    return StretchDIBits(x, y, w, h, sx, sy, w, h, dib);
}

bool CDC::BitBlt(int x, int y, int w, int h, CDC& source, int sx, int sy, std::uint32_t rop)
{
    return StretchBlt(x, y, w, h, source, sx, sy, w, h, rop);
}

bool CDC::StretchBlt(int x, int y, int w, int h, CDC& source, int sx, int sy, int sw, int sh, std::uint32_t rop)
{
    if (!source.Image())
        return false; // only memory DCs can be read back
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    // Only copy and XOR are supported; any other code returns false before anything is drawn.
    if (rop == SRCINVERT)
        mode = QPainter::RasterOp_SourceXorDestination;
    else if (rop != SRCCOPY)
        return false;
    // Logical source coordinates of the source DC.
    const QRect src = source.m_painter->transform().mapRect(QRect(sx, sy, sw, sh));
    m_painter->setCompositionMode(mode);
    m_painter->drawImage(QRect(x, y, w, h), *source.Image(), src);
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

int CDC::GetDeviceCaps(int index) const
{
    QPaintDevice* device = m_painter->device();
    // A missing device counts as a screen, which is why the branches below may use device without
    // a null check.
    const bool screen = !device || device->devType() == QInternal::Widget || device->devType() == QInternal::Pixmap;
    const ScreenMetrics metrics = CurrentScreenMetrics();
    // A preview prints into an image: only a real printer has paper and margins.
    auto* printer = m_printing ? dynamic_cast<QPrinter*>(device) : nullptr;
    switch (index) {
    case HORZRES: return screen ? metrics.width : device->width();
    case VERTRES: return screen ? metrics.height : device->height();
    // Width / dpi * 25.4 in whole numbers: 1920 pixels at 96 dpi give 487680 / 960 = 508 mm.
    case HORZSIZE: return screen ? metrics.width * 254 / (metrics.logPixels * 10) : device->widthMM();
    case VERTSIZE: return screen ? metrics.height * 254 / (metrics.logPixels * 10) : device->heightMM();
    // A 32-bit image answers 24, a monochrome one 1.
    case BITSPIXEL: return screen ? metrics.bitsPerPixel : (device->depth() > 1 ? 24 : 1);
    case PLANES: return 1;
    case NUMCOLORS: return -1; // true colour everywhere
    case RASTERCAPS: return 0; // never palette-based
    case SIZEPALETTE: return 0;
    case LOGPIXELSX: return screen ? metrics.logPixels : device->logicalDpiX();
    case LOGPIXELSY: return screen ? metrics.logPixels : device->logicalDpiY();
    case PHYSICALWIDTH: return printer ? printer->paperRect(QPrinter::DevicePixel).toRect().width() : 0;
    case PHYSICALHEIGHT: return printer ? printer->paperRect(QPrinter::DevicePixel).toRect().height() : 0;
    // The unprintable margin in device pixels, measured from the paper edge to the page area.
    case PHYSICALOFFSETX:
        return printer ? static_cast<int>(printer->pageRect(QPrinter::DevicePixel).x()
                                          - printer->paperRect(QPrinter::DevicePixel).x())
                       : 0;
    case PHYSICALOFFSETY:
        return printer ? static_cast<int>(printer->pageRect(QPrinter::DevicePixel).y()
                                          - printer->paperRect(QPrinter::DevicePixel).y())
                       : 0;
    }
    return 0;
}

} // namespace gdi

// Drawing objects and their list: positions in data units drawn through the owner
// pane's mapping after the data. User-interface thread only.
#include "display/DrawObjects.h"

#include "display/DispInfo.h"
#include "display/PaneView.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <cmath>

using namespace fw;

// Keeps the annotations of one pane in an owning list and turns each into line or text calls on
// the view passed to Draw. Each Draw first sends the stored x through WorldX, so a pixel position
// becomes a calibrated one for graphs, while y is used as stored. Lines and rectangles hand data
// coordinates to the view; arrows and strings map their anchor to device pixels and add offsets
// taken from m_point2. The setters only change fields, so a caller that wants the change shown has
// to ask for a repaint, for instance with InvalidateOwner.
IMPLEMENT_DYNAMIC(CDrawObject, CObject)
IMPLEMENT_DYNCREATE(CRectObject, CDrawObject)
IMPLEMENT_DYNCREATE(CStringObject, CDrawObject)
IMPLEMENT_DYNCREATE(CArrowObject, CDrawObject)
IMPLEMENT_DYNCREATE(CLineObject, CDrawObject)
IMPLEMENT_DYNCREATE(CUserDraw, CObject)

namespace {

// Returning the old value lets a caller put a setting back later: SetLineWidth(3) on a new object
// stores 3 and returns the default 1.
template <class T> T Exchange(T& field, const T& value)
{
    T old = field;
    field = value;
    return old;
}

// previous must not point at the object that value refers to: it is written first, so the field
// would get its own old value back.
void ExchangePoint(CDPoint3& field, const CDPoint3& value, CDPoint3* previous)
{
    if (previous) *previous = field;
    field = value;
}

} // namespace

void CDrawObject::InvalidateOwner()
{
    // The owner is a plain pointer that AddObject sets; the object does not own the view.
    if (m_owner) m_owner->Invalidate(FALSE);
}

void CDrawObject::SetPosition(const CDPoint3& p, CDPoint3* previous) { ExchangePoint(m_position, p, previous); }
void CDrawObject::SetPoint2(const CDPoint3& p, CDPoint3* previous) { ExchangePoint(m_point2, p, previous); }
void CDrawObject::SetExtent(const CDPoint3& p, CDPoint3* previous) { ExchangePoint(m_extent, p, previous); }
QString CDrawObject::SetText(const QString& text) { return Exchange(m_text, text); }
gdi::COLORREF CDrawObject::SetColor(gdi::COLORREF colour) { return Exchange(m_colour, colour); }
gdi::COLORREF CDrawObject::SetBkColor(gdi::COLORREF colour) { return Exchange(m_bkColour, colour); }
int CDrawObject::SetStyle(int style) { return Exchange(m_style, style); }
int CDrawObject::SetLineWidth(int width) { return Exchange(m_lineWidth, width); }
int CDrawObject::SetLineStyle(int style) { return Exchange(m_lineStyle, style); }
int CDrawObject::SetDrawMode(int mode) { return Exchange(m_drawMode, mode); }
int CDrawObject::SetBkMode(int mode) { return Exchange(m_bkMode, mode); }
unsigned CDrawObject::SetTextAlign(unsigned align) { return Exchange(m_textAlign, align); }

gdi::COLORREF CDrawObject::DrawColour(gdi::CDC* dc, CDispInfo* info) const
{
    // Without info the print setting cannot be read, so a printed object is black then too. A null
    // dc counts as the screen.
    if (dc && dc->IsPrinting() && !(info && info->m_printColour)) return 0;
    return m_colour;
}

double CDrawObject::WorldX(CDispInfo* info, double pixel) const
{
    // Images are mapped by pixel, so only graphs need the calibration; without info the pixel is
    // passed on unchanged.
    if (!info || info->IsImage()) return pixel;
    return info->m_calib.PixelToWavelength(pixel);
}

void CLineObject::Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info)
{
    if (!view || !dc) return;
    const CDPoint from(WorldX(info, m_position.x), m_position.y);
    // The extent is a pixel difference, so it is added before the conversion. With a calibration
    // of 500 + 0.1 per pixel, position 100 and extent 50 give 510 and 515; converting 50 alone
    // would count the 500 twice.
    const CDPoint to(WorldX(info, m_position.x + m_extent.x), m_position.y + m_extent.y);
    view->DrawLine(dc, TRUE, from, to, DrawColour(dc, info), m_drawMode, m_lineStyle, m_lineWidth);
}

void CRectObject::Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info)
{
    if (!view || !dc) return;
    const double x1 = WorldX(info, m_position.x);
    const double x2 = WorldX(info, m_position.x + m_extent.x);
    const double y1 = m_position.y;
    const double y2 = m_position.y + m_extent.y;
    const gdi::COLORREF c = DrawColour(dc, info);
    // Four separate edges, each starting where the one before ended, so the inside is not filled.
    // A negative extent gives the same outline from another corner.
    view->DrawLine(dc, TRUE, CDPoint(x1, y1), CDPoint(x2, y1), c, m_drawMode, m_lineStyle, m_lineWidth);
    view->DrawLine(dc, TRUE, CDPoint(x2, y1), CDPoint(x2, y2), c, m_drawMode, m_lineStyle, m_lineWidth);
    view->DrawLine(dc, TRUE, CDPoint(x2, y2), CDPoint(x1, y2), c, m_drawMode, m_lineStyle, m_lineWidth);
    view->DrawLine(dc, TRUE, CDPoint(x1, y2), CDPoint(x1, y1), c, m_drawMode, m_lineStyle, m_lineWidth);
}

// Each end is found with x from the sine and y from the cosine, so 0 degrees puts the shaft along
// +y and 90 along +x. For 90 the shaft is (12, 0) and the barbs, turned 30 degrees to either side
// at half the length, are (5, -3) and (5, 3). A null output is skipped.
void CArrowObject::Geometry(int degrees, QPoint* shaft, QPoint* barb1, QPoint* barb2)
{
    const double a = degrees * 0.01745329252;
    const double barb = 30.0 * 0.01745329252;
    auto rnd = [](double v) { return static_cast<int>(std::lround(v)); };
    if (shaft) *shaft = QPoint(rnd(12.0 * std::sin(a)), rnd(12.0 * std::cos(a)));
    if (barb1) *barb1 = QPoint(rnd(6.0 * std::sin(a + barb)), rnd(6.0 * std::cos(a + barb)));
    if (barb2) *barb2 = QPoint(rnd(6.0 * std::sin(a - barb)), rnd(6.0 * std::cos(a - barb)));
}

void CArrowObject::Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info)
{
    if (!view || !dc) return;
    // The arrow keeps its size in pixels at every zoom.
    const QPoint tip = view->DataToDevice(WorldX(info, m_position.x), m_position.y) +
                       QPoint(static_cast<int>(m_point2.x), static_cast<int>(m_point2.y));
    QPoint shaft, b1, b2;
    // For an arrow m_style holds the angle in degrees.
    Geometry(m_style, &shaft, &b1, &b2);
    const gdi::COLORREF c = DrawColour(dc, info);
    const CDPoint p(tip.x(), tip.y());
    // The ends are device pixels already, hence FALSE where lines and rectangles, which pass data
    // coordinates, give TRUE.
    for (const QPoint& end : {shaft, b1, b2})
        view->DrawLine(dc, FALSE, p, CDPoint(tip.x() + end.x(), tip.y() + end.y()), c, m_drawMode, m_lineStyle,
                       m_lineWidth);
}

void CStringObject::Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info)
{
    if (!view || !dc) return;
    gdi::LOGFONT old;
    const bool font = info != nullptr;
    // The font is selected before measuring so that w and h fit the text that is drawn. Style 900
    // takes the vertical font, other styles the horizontal one. Without info the font of the dc
    // stays and nothing is restored at the end.
    if (font) old = dc->SelectFont(m_style == 900 ? info->m_vertFont : info->m_horzFont);
    QPoint p = view->DataToDevice(WorldX(info, m_position.x), m_position.y);
    const double w = view->MeasureText(dc, CPaneView::MEASURE_W_WIDTH, FALSE);
    const double h = view->MeasureText(dc, CPaneView::MEASURE_DIGIT_HEIGHT, FALSE);
    // m_point2 counts in character sizes, not pixels: with a digit height of 10, a y of 0.4 moves
    // the text by 4 pixels. The cast drops fractions.
    p.rx() += static_cast<int>(w * m_point2.x);
    p.ry() += static_cast<int>(h * m_point2.y);
    // Kept inside the pane: the text never starts above one digit height.
    p.setY(std::max(p.y(), static_cast<int>(h)));
    view->DrawText(dc, FALSE, CDPoint(p.x(), p.y()), m_text, DrawColour(dc, info), m_drawMode, nullptr, m_bkMode,
                   m_bkColour, m_textAlign);
    if (font) dc->SelectFont(old);
}

CUserDraw::CUserDraw() = default;
CUserDraw::~CUserDraw() = default;

// The list owns the new object. The returned pointer is good until RemoveObject or RemoveKind
// drops the object, or the list itself goes.
CDrawObject* CUserDraw::AddObject(int kind, CPaneView* owner)
{
    std::unique_ptr<CDrawObject> object;
    switch (kind) {
    case CDrawObject::KIND_RECT: object = std::make_unique<CRectObject>(); break;
    case CDrawObject::KIND_STRING: object = std::make_unique<CStringObject>(); break;
    case CDrawObject::KIND_ARROW: object = std::make_unique<CArrowObject>(); break;
    case CDrawObject::KIND_LINE: object = std::make_unique<CLineObject>(); break;
    default: return nullptr;
    }
    object->SetOwner(owner);
    m_objects.push_front(std::move(object));
    // Read back from the list because object is empty after the move.
    return m_objects.front().get();
}

BOOL CUserDraw::RemoveObject(CDrawObject* object)
{
    if (!object) return FALSE;
    // Only addresses are compared, so a pointer that is not in the list is never followed and just
    // gives FALSE. On a match the erase destroys the object and the caller's pointer with it
    // becomes invalid.
    const auto it = std::find_if(m_objects.begin(), m_objects.end(), [object](const auto& o) { return o.get() == object; });
    if (it == m_objects.end()) return FALSE;
    m_objects.erase(it);
    return TRUE;
}

BOOL CUserDraw::RemoveKind(int kind)
{
    if (kind == -1) {
        m_objects.clear();
        return FALSE;
    }
    if (kind < CDrawObject::KIND_RECT || kind > CDrawObject::KIND_LINE) return FALSE;
    // Comparing the sizes shows whether something went: three objects of which two are arrows
    // shrink to one, which gives TRUE.
    const std::size_t before = m_objects.size();
    m_objects.remove_if([kind](const auto& o) { return o->GetKind() == kind; });
    return m_objects.size() != before ? TRUE : FALSE;
}

BOOL CUserDraw::DrawAll(CPaneView* view, gdi::CDC* dc, CDispInfo* info)
{
    for (const auto& o : m_objects) o->Draw(view, dc, info);
    // The answer is about the list, not the drawing: with a null view or dc the objects skip
    // themselves and a filled list still gives TRUE.
    return m_objects.empty() ? FALSE : TRUE;
}

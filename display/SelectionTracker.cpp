// Selection tracker: hit tests, handles, drags fed by the owner's mouse messages, the
// clamp into limits, the ROI report to the owner and the in-place label edit.
// User-interface thread only.
#include "display/SelectionTracker.h"

#include "display/PaneView.h"
#include "platform/framework/base/Wnd.h"
#include "platform/gdi/DC.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QWidget>
#include <algorithm>

namespace {

// Takes a copy, so the caller's rectangle keeps its edges as dragged. m_rect may have left beyond
// right after an edge was pulled across the opposite one, and drawing and hit tests need the
// ordered form.
DRECT32 Normalized(DRECT32 r)
{
    r.NormalizeRect();
    return r;
}

// Built from width and height because DRECT32's right and bottom lie one past the last pixel,
// while QRect::right() is the last pixel itself.
QRect ToQRect(const DRECT32& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

} // namespace

CSelectionTracker::CSelectionTracker(CPaneView* owner) : m_owner(owner) {}

CSelectionTracker::~CSelectionTracker() = default;

void CSelectionTracker::LimitToOwner()
{
    if (!m_owner) return;
    const QRect client = m_owner->GetClientRect();
    // Adds the width and height instead of using QRect::right() and bottom(), which are one less.
    // A client area 200 wide from 0 gives the limits 0 to 200.
    m_limits = DRECT32{client.left(), client.top(), client.left() + client.width(), client.top() + client.height()};
}

void CSelectionTracker::ClampToLimits(DRECT32& r) const
{
    // The low limit is applied last and so wins if the limits are reversed, a case std::clamp
    // leaves undefined. Each edge is clamped by itself, so a rectangle that sticks out is cut, not
    // shifted: with columns 0 to 100, edges -5 and 120 become 0 and 100.
    auto clamp = [](int32_t v, int32_t low, int32_t high) { return std::max(std::min(v, high), low); };
    r.right = clamp(r.right, m_limits.left, m_limits.right);
    r.left = clamp(r.left, m_limits.left, m_limits.right);
    r.top = clamp(r.top, m_limits.top, m_limits.bottom);
    r.bottom = clamp(r.bottom, m_limits.top, m_limits.bottom);
}

// Gives the square of one handle in client pixels; HitTest and DrawTrackerRect both use it, so
// what is drawn is what can be hit. For columns 10 to 50 and size 4, the left handle covers 10 to
// 14 inside or 6 to 10 outside, and the middle ones start at 10 + (40 - 4) / 2 = 28.
DRECT32 CSelectionTracker::HandleRect(int handle) const
{
    const DRECT32 r = Normalized(m_rect);
    const int size = std::max(1, m_nHandleSize);
    // Handles sit inside the rectangle, or outside it when it is too small for them.
    const bool outside = (m_nStyle & resizeOutside) != 0;
    int x = 0, y = 0;
    const int midX = r.left + (r.Width() - size) / 2;
    const int midY = r.top + (r.Height() - size) / 2;
    const int leftX = outside ? r.left - size : r.left;
    const int rightX = outside ? r.right : r.right - size;
    const int topY = outside ? r.top - size : r.top;
    const int bottomY = outside ? r.bottom : r.bottom - size;
    switch (handle) {
    case hitTopLeft: x = leftX, y = topY; break;
    case hitTopRight: x = rightX, y = topY; break;
    case hitBottomRight: x = rightX, y = bottomY; break;
    case hitBottomLeft: x = leftX, y = bottomY; break;
    case hitTop: x = midX, y = topY; break;
    case hitRight: x = rightX, y = midY; break;
    case hitBottom: x = midX, y = bottomY; break;
    default: x = leftX, y = midY; break;
    }
    return DRECT32{x, y, x + size, y + size};
}

int CSelectionTracker::HitTest(QPoint p) const
{
    if (m_nStyle & (resizeInside | resizeOutside)) {
        // Handles are tried before the body, since inside handles overlap it. The corners have the
        // lowest codes, so they win over the edge handles where a small rectangle makes them
        // overlap. The loop relies on the codes running without a gap from hitTopLeft to hitLeft.
        for (int h = hitTopLeft; h <= hitLeft; ++h)
            if (HandleRect(h).PtInRect(p.x(), p.y())) return h;
    }
    DRECT32 r = Normalized(m_rect);
    // The hatched band around the rectangle belongs to the body, so a press on it moves the
    // rectangle.
    if (m_nStyle & hatchedBorder) {
        const int size = std::max(1, m_nHandleSize);
        r = DRECT32{r.left - size, r.top - size, r.right + size, r.bottom + size};
    }
    return r.PtInRect(p.x(), p.y()) ? hitMiddle : hitNothing;
}

bool CSelectionTracker::SetCursor(QPoint p) const
{
    const int hit = HitTest(p);
    // hitNothing is -1 and must leave here, because the hit code is the index into the table
    // below. The table's order has to follow TrackerHit.
    if (hit == hitNothing || !m_owner || !m_owner->GetSafeHwnd()) return false;
    static constexpr Qt::CursorShape kShapes[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                                  Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeHorCursor,
                                                  Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeAllCursor};
    m_owner->GetSafeHwnd()->setCursor(kShapes[hit]);
    return true;
}

void CSelectionTracker::Draw(gdi::CDC* dc)
{
    DrawTrackerRect(m_rect, dc);
    if (m_edit) m_edit->setFocus();
}

void CSelectionTracker::DrawTrackerRect(const DRECT32& rect, gdi::CDC* dc)
{
    MoveEdit();
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter) return;
    const DRECT32 r = Normalized(rect);
    // The tracker lives in client pixels, whatever the view's mapping.
    painter->save();
    painter->resetTransform();
    // XOR with white inverts what lies below, so the outline shows on dark and light pictures
    // alike.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter->setBrush(Qt::NoBrush);
    const QColor white(Qt::white);
    if (m_nStyle & (solidLine | dottedLine)) {
        painter->setPen(QPen(white, 1, (m_nStyle & dottedLine) ? Qt::DotLine : Qt::SolidLine));
        // A one-pixel pen draws a QRect's right and bottom lines one pixel beyond it. Taking one
        // off keeps the outline within the rectangle: columns 10 to 50 get lines at 10 and 49.
        painter->drawRect(ToQRect(r).adjusted(0, 0, -1, -1));
    }
    const int size = std::max(1, m_nHandleSize);
    // Hatches and handles are black, and XOR with black would leave the pixels unchanged, so
    // normal painting must be back first.
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_nStyle & hatchedBorder) {
        // The clip is the enlarged rectangle minus the rectangle itself, so the hatch fills only
        // the surrounding frame.
        QRegion band(ToQRect(r).adjusted(-size, -size, size, size));
        band -= QRegion(ToQRect(r));
        painter->setClipRegion(band);
        painter->fillRect(ToQRect(r).adjusted(-size, -size, size, size), QBrush(Qt::black, Qt::BDiagPattern));
        painter->setClipping(false);
    }
    if (m_nStyle & hatchInside) painter->fillRect(ToQRect(r), QBrush(Qt::black, Qt::BDiagPattern));
    if (m_nStyle & (resizeInside | resizeOutside)) {
        for (int h = hitTopLeft; h <= hitLeft; ++h) painter->fillRect(ToQRect(HandleRect(h)), Qt::black);
    }
    painter->restore();
}

void CSelectionTracker::AdjustRect(int handle, DRECT32& rect)
{
    ClampToLimits(rect);
    KeepMinimumSize(handle, rect);
    // The owner gets an ordered copy, while rect goes back to TrackTo with its edges as dragged,
    // so the handle still names the same edge.
    if (m_owner) m_owner->SetRoiFromDevice(Normalized(rect));
}

void CSelectionTracker::KeepMinimumSize(int handle, DRECT32& rect) const
{
    // The dragged edge stops the minimum away from the fixed one, on the side it is on.
    auto keep = [](int32_t& moved, int32_t fixed, int minimum) {
        // The sign of the distance tells the side. With the fixed edge at 100 and a minimum of 4,
        // 98 becomes 96 and 102 becomes 104; a distance of 0 counts as positive and gives 104.
        const int32_t size = moved - fixed;
        if (std::abs(size) < minimum) moved = fixed + (size < 0 ? -minimum : minimum);
    };
    // One switch handles the columns and the next the rows. Corner handles appear in both, edge
    // handles in one, and hitMiddle in neither.
    switch (handle) {
    case hitTopLeft:
    case hitBottomLeft:
    case hitLeft:
        keep(rect.left, rect.right, m_sizeMin.width());
        break;
    case hitTopRight:
    case hitBottomRight:
    case hitRight:
        keep(rect.right, rect.left, m_sizeMin.width());
        break;
    default:
        break;
    }
    switch (handle) {
    case hitTopLeft:
    case hitTopRight:
    case hitTop:
        keep(rect.top, rect.bottom, m_sizeMin.height());
        break;
    case hitBottomLeft:
    case hitBottomRight:
    case hitBottom:
        keep(rect.bottom, rect.top, m_sizeMin.height());
        break;
    default:
        break;
    }
}

void CSelectionTracker::ScrollBy(QPoint p)
{
    m_rect.OffsetRect(-p.x(), -p.y());
    // The start rectangle shifts too, so that EndTrack does not take a scroll alone for a change
    // of the rectangle.
    m_trackStartRect.OffsetRect(-p.x(), -p.y());
    MoveEdit();
}

bool CSelectionTracker::BeginTrack(QPoint p)
{
    const int hit = HitTest(p);
    if (hit == hitNothing) return false;
    m_trackHandle = hit;
    m_trackStart = p;
    // TrackTo works out each step from this rectangle and the press point, not from the previous
    // step. An edge stopped at a limit therefore follows the pointer again once it comes back.
    m_trackStartRect = m_rect;
    return true;
}

void CSelectionTracker::BeginRubberBand(QPoint p)
{
    m_rect = DRECT32{p.x(), p.y(), p.x(), p.y()};
    // The band is a resize of an empty rectangle by its bottom right corner. Dragging up or left
    // takes that corner past the press point and leaves the edges reversed. A release at the press
    // point without a move leaves the rectangle empty, and EndTrack returns false.
    m_trackHandle = hitBottomRight;
    m_trackStart = p;
    m_trackStartRect = m_rect;
}

void CSelectionTracker::TrackTo(QPoint p)
{
    if (m_trackHandle == hitNothing) return;
    const int dx = p.x() - m_trackStart.x();
    const int dy = p.y() - m_trackStart.y();
    DRECT32 r = m_trackStartRect;
    switch (m_trackHandle) {
    case hitMiddle: {
        r.OffsetRect(dx, dy);
        // A moved rectangle keeps its size inside the limits.
        const int w = r.Width(), h = r.Height();
        // With columns 0 to 100, a rectangle at 50 to 90 dragged by 30 reaches 80 to 120 and is
        // shifted back to 60 to 100.
        if (r.left < m_limits.left) r.OffsetRect(m_limits.left - r.left, 0);
        if (r.top < m_limits.top) r.OffsetRect(0, m_limits.top - r.top);
        if (r.left + w > m_limits.right) r.OffsetRect(m_limits.right - (r.left + w), 0);
        if (r.top + h > m_limits.bottom) r.OffsetRect(0, m_limits.bottom - (r.top + h));
        break;
    }
    case hitTopLeft: r.left += dx, r.top += dy; break;
    case hitTopRight: r.right += dx, r.top += dy; break;
    case hitBottomRight: r.right += dx, r.bottom += dy; break;
    case hitBottomLeft: r.left += dx, r.bottom += dy; break;
    case hitTop: r.top += dy; break;
    case hitRight: r.right += dx; break;
    case hitBottom: r.bottom += dy; break;
    case hitLeft: r.left += dx; break;
    default: break;
    }
    // A step that changes nothing sends no report to the owner, such as a straight downward move
    // while hitRight is dragged.
    if (r == m_rect) return;
    AdjustRect(m_trackHandle, r);
    m_rect = r;
    MoveEdit();
}

bool CSelectionTracker::EndTrack(QPoint p)
{
    if (m_trackHandle == hitNothing) return false;
    // The release point counts as a last step. It must come before the handle is reset, because
    // TrackTo does nothing without one.
    if (p != m_trackStart) TrackTo(p);
    m_trackHandle = hitNothing;
    return !(m_rect == m_trackStartRect);
}

bool CSelectionTracker::CreateEdit(QPlainTextEdit* edit)
{
    if (!edit || !m_owner || !m_owner->GetSafeHwnd()) return false;
    m_edit = edit;
    // Qt hides a widget when it gets a new parent, so show() is needed below; placing it first
    // avoids a flash elsewhere. The parent window also deletes the edit if it still exists then,
    // and the QPointer m_edit turns null.
    edit->setParent(m_owner->GetSafeHwnd());
    fw::CWnd::SetWidgetCtrlID(edit, kEditId);
    MoveEdit();
    edit->show();
    return true;
}

void CSelectionTracker::MoveEdit()
{
    if (!m_edit) return;
    const DRECT32 r = Normalized(m_rect);
    // Columns 10 to 50 give the edit a left of 11 and a width of 38. The lower bound of 0 covers
    // rectangles narrower than two pixels, such as a band just begun.
    m_edit->setGeometry(QRect(r.left + 1, r.top + 1, std::max(0, r.Width() - 2), std::max(0, r.Height() - 2)));
    m_edit->update();
}

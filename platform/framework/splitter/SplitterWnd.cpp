// The static splitter grid: layout of rows and columns, bar hit codes and dragging,
// and the shared scroll bars.
#include "platform/framework/splitter/SplitterWnd.h"

#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/View.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace fw {

// Turns the stored ideal sizes into cell rectangles, and turns mouse and scroll bar input back
// into new ideal sizes or scroll messages for the panes. A Qt widget forwards its events as window
// messages to OnWndMsg, which hands them to the handlers. A drag writes an ideal size and then
// RecalcLayout recomputes the current sizes, from which BarStart, GetCellRect and HitTest derive
// their geometry. Panes are found by control id, not through stored pointers. CreateStatic has to
// run first, since it sets the row and column counts and creates the widget that the panes and
// shared bars are children of.
IMPLEMENT_DYNCREATE(CSplitterWnd, CWnd)

// The grid's widget: lays out on resize, paints the bars, passes the mouse on.
class SplitterWidget : public QWidget {
public:
    // Mouse tracking makes Qt send move events with no button held; without it the cursor would
    // not change shape while hovering over a bar.
    SplitterWidget(CSplitterWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) { setMouseTracking(true); }
    // After this call the event handlers find a null owner and no longer reach the splitter.
    void Forget() { m_owner = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // A resize does not touch the ideal sizes, so a column squeezed by a small window gets its
        // width back when the window grows.
        if (m_owner)
            m_owner->RecalcLayout();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The bars have no widgets of their own. They are the background that stays visible in the
        // gaps between the panes.
        p.fillRect(rect(), palette().color(QPalette::Window));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (m_owner && e->button() == Qt::LeftButton)
            m_owner->SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(WORD(e->position().x()), WORD(e->position().y())));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // wParam tells whether the left button is held, and the position is packed into lParam as
        // for a native mouse message.
        if (m_owner)
            m_owner->SendMessage(WM_MOUSEMOVE, (e->buttons() & Qt::LeftButton) ? 1 : 0,
                                 MAKELPARAM(WORD(e->position().x()), WORD(e->position().y())));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_owner && e->button() == Qt::LeftButton)
            m_owner->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(WORD(e->position().x()), WORD(e->position().y())));
    }

private:
    CSplitterWnd* m_owner;
};

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    // Cuts the widget's link to this object before the object goes away, so that a late resize or
    // mouse event does not call into a destroyed splitter.
    if (auto* w = dynamic_cast<SplitterWidget*>(m_hWnd.data()))
        w->Forget();
}

QWidget* CSplitterWnd::CreateWidget(QWidget* parent, const CREATESTRUCT&) { return new SplitterWidget(this, parent); }

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT nID)
{
    // The limit of 16 comes from the id scheme: a pane id is row * 16 + column above the first
    // pane id, so a 17th column would share ids with the next row.
    if (rows < 1 || cols < 1 || rows > 16 || cols > 16 || !parent)
        return FALSE;
    m_rows.assign(static_cast<std::size_t>(rows), {});
    m_cols.assign(static_cast<std::size_t>(cols), {});
    if (!Create(QString(), style | WS_CHILD, QRect(), parent, nID))
        return FALSE;
    // Fills the parent's client area at once, because Create was given an empty rectangle.
    if (QWidget* client = parent->GetClientWidget())
        m_hWnd->setGeometry(QRect(QPoint(0, 0), client->size()));
    // Must follow Create, as the scroll bars are made as children of the new widget. It also runs
    // the first full layout.
    SetScrollStyle(style & (WS_HSCROLL | WS_VSCROLL));
    return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* viewClass, QSize initialSize,
                              CCreateContext* context)
{
    // A cell takes one pane: a second call for an occupied cell fails and leaves the existing pane
    // alone.
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || !viewClass || GetPane(row, col))
        return FALSE;
    CObject* object = viewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(object);
    // The cast gives null both when no object was made and when the class is not a window.
    // Deleting a null pointer does nothing, so one branch serves both cases.
    if (!wnd) {
        delete object;
        return FALSE;
    }
    if (!wnd->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(QPoint(0, 0), initialSize), this, IdFromRowCol(row, col),
                     context)) {
        // Until Create succeeds the new window belongs to this function, which therefore deletes
        // it on failure.
        delete wnd;
        return FALSE;
    }
    // The initial size is the ideal size of its row and column.
    m_rows[static_cast<std::size_t>(row)].idealSize = initialSize.height();
    // The last pane created in a row or column decides its ideal size. No layout runs here, so the
    // size takes effect at the next RecalcLayout.
    m_cols[static_cast<std::size_t>(col)].idealSize = initialSize.width();
    return TRUE;
}

// Looks the pane up afresh on each call, so a destroyed pane simply yields null. Row and column
// should be in range: column 16 of row 0 has the same id as column 0 of row 1.
CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    if (!m_hWnd)
        return nullptr;
    const UINT id = IdFromRowCol(row, col);
    // Direct children only, so that the panes of a splitter nested in a cell, which use the same
    // id range, are not mistaken for panes of this one.
    for (QWidget* w : m_hWnd->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (CWnd::WidgetCtrlID(w) == id) {
            if (CWnd* wnd = CWnd::FromHandlePermanent(w))
                return wnd;
        }
    }
    return nullptr;
}

// Reverses IdFromRowCol: an id 33 above the first pane id gives row 33 / 16 = 2 and column 33 % 16
// = 1. The outputs may be null and are written only on success.
BOOL CSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) const
{
    if (!wnd || wnd->GetParent() != this)
        return FALSE;
    const UINT id = wnd->GetDlgCtrlID();
    if (id < AFX_IDW_PANE_FIRST || id > AFX_IDW_PANE_LAST)
        return FALSE;
    if (row)
        *row = static_cast<int>((id - AFX_IDW_PANE_FIRST) / 16);
    if (col)
        *col = static_cast<int>((id - AFX_IDW_PANE_FIRST) % 16);
    return TRUE;
}

// Stores the sizes without a new layout; they show after the next RecalcLayout. A row out of range
// is ignored.
void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row < 0 || row >= GetRowCount())
        return;
    m_rows[static_cast<std::size_t>(row)].idealSize = ideal;
    m_rows[static_cast<std::size_t>(row)].minSize = minimum;
}

// Returns the laid out size, not the ideal one, so a collapsed row reports 0, as does a row before
// the first layout or out of range.
void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const
{
    current = minimum = 0;
    if (row < 0 || row >= GetRowCount())
        return;
    current = m_rows[static_cast<std::size_t>(row)].curSize;
    minimum = m_rows[static_cast<std::size_t>(row)].minSize;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    m_cols[static_cast<std::size_t>(col)].idealSize = ideal;
    m_cols[static_cast<std::size_t>(col)].minSize = minimum;
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const
{
    current = minimum = 0;
    if (col < 0 || col >= GetColumnCount())
        return;
    current = m_cols[static_cast<std::size_t>(col)].curSize;
    minimum = m_cols[static_cast<std::size_t>(col)].minSize;
}

// Hands out the space from first to last. With size 396, gap 7 and ideals 100 and 150 before the
// last entry, the first takes 100 and leaves 289, the second takes 150 and leaves 132, and the
// last gets 132.
void CSplitterWnd::LayoutRowCol(std::vector<RowColInfo>& info, int size, int gap)
{
    if (info.empty())
        return;
    size = std::max(size, 0);
    for (std::size_t i = 0; i + 1 < info.size(); ++i) {
        // Below its minimum a row or column is not worth showing.
        info[i].curSize = info[i].idealSize < info[i].minSize ? 0 : std::max(info[i].idealSize, 0);
    }
    // The huge value makes the clamp below cut the last entry to exactly the space that remains,
    // whatever its own ideal size is.
    info.back().curSize = INT_MAX;
    for (std::size_t i = 0; i < info.size(); ++i) {
        const bool last = i + 1 == info.size();
        RowColInfo& r = info[i];
        // Once the space is used up, the remaining entries collapse, the last one included.
        if (size <= 0) {
            r.curSize = 0;
            continue;
        }
        // Too little room for the minimum collapses the entry instead of showing it undersized.
        // The last entry is exempt and may end up below its minimum.
        if (size < r.minSize && !last) {
            r.curSize = 0;
        } else if (size < r.curSize) {
            r.curSize = size;
        }
        size -= r.curSize;
        // A collapsed entry still uses up its gap. BarStart counts gaps the same way, so the bar
        // stays on screen and can be dragged open again.
        if (!last)
            size -= gap;
    }
}

int CSplitterWnd::BarStart(bool vertical, int index) const
{
    // The gap after column (row) index.
    const auto& info = vertical ? m_cols : m_rows;
    // Adds the sizes up to and including index, but only the gaps before it. With border 2, gap 7
    // and sizes 100 and 150, bar 0 starts at 102 and bar 1 at 2 + 100 + 7 + 150 = 259.
    int pos = vertical ? m_cxBorder : m_cyBorder;
    for (int i = 0; i <= index && i < static_cast<int>(info.size()); ++i)
        pos += info[static_cast<std::size_t>(i)].curSize + (i < index ? (vertical ? m_cxSplitterGap : m_cySplitterGap) : 0);
    return pos;
}

QRect CSplitterWnd::GetCellRect(int row, int col) const
{
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount())
        return {};
    // BarStart gives the far edge of the cell, so taking off the cell's own size gives its near
    // edge.
    const int x = BarStart(true, col) - m_cols[static_cast<std::size_t>(col)].curSize;
    const int y = BarStart(false, row) - m_rows[static_cast<std::size_t>(row)].curSize;
    return QRect(x, y, m_cols[static_cast<std::size_t>(col)].curSize, m_rows[static_cast<std::size_t>(row)].curSize);
}

void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd || m_rows.empty())
        return;
    QSize area = m_hWnd->size();
    // The space for shared bars is set aside before the cells are sized. The check for an empty
    // list matters because a layout can run before the bars are made.
    const int hBarHeight = (m_scrollStyle & WS_HSCROLL) && !m_hBars.empty() ? m_hBars.front()->sizeHint().height() : 0;
    const int vBarWidth = (m_scrollStyle & WS_VSCROLL) && !m_vBars.empty() ? m_vBars.front()->sizeHint().width() : 0;
    area.rwidth() -= 2 * m_cxBorder + vBarWidth;
    area.rheight() -= 2 * m_cyBorder + hBarHeight;
    LayoutRowCol(m_cols, area.width(), m_cxSplitterGap);
    LayoutRowCol(m_rows, area.height(), m_cySplitterGap);
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            CWnd* pane = GetPane(r, c);
            if (!pane || !pane->GetSafeHwnd())
                continue;
            const QRect cell = GetCellRect(r, c);
            // A collapsed cell hides its pane rather than squeezing it.
            pane->GetSafeHwnd()->setVisible(!cell.isEmpty());
            if (!cell.isEmpty())
                pane->GetSafeHwnd()->setGeometry(cell);
        }
    }
    // Each horizontal bar takes the x position and width of its column, so the bar of a collapsed
    // column has no width.
    for (int c = 0; c < static_cast<int>(m_hBars.size()); ++c) {
        const QRect cell = GetCellRect(GetRowCount() - 1, c);
        m_hBars[static_cast<std::size_t>(c)]->setGeometry(cell.x(), m_hWnd->height() - hBarHeight, cell.width(),
                                                          hBarHeight);
    }
    for (int r = 0; r < static_cast<int>(m_vBars.size()); ++r) {
        const QRect cell = GetCellRect(r, GetColumnCount() - 1);
        m_vBars[static_cast<std::size_t>(r)]->setGeometry(m_hWnd->width() - vBarWidth, cell.y(), vBarWidth,
                                                          cell.height());
    }
    // The gaps may have moved, so the background that forms the bars is painted again.
    m_hWnd->update();
}

// Checks x against the column gaps and y against the row gaps independently; a point inside one of
// each is a crossing. The gap after row 1 and the gap after column 0 give 301 + 15 * 1 + 0 = 316.
int CSplitterWnd::HitTest(QPoint point) const
{
    int vBar = -1;
    int hBar = -1;
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        const int start = BarStart(true, c);
        if (point.x() >= start && point.x() < start + m_cxSplitterGap)
            vBar = c;
    }
    for (int r = 0; r + 1 < GetRowCount(); ++r) {
        const int start = BarStart(false, r);
        if (point.y() >= start && point.y() < start + m_cySplitterGap)
            hBar = r;
    }
    // With at most 16 columns there are at most 15 vertical bars, numbered 0 to 14, so a factor of
    // 15 keeps the crossing codes distinct.
    if (vBar >= 0 && hBar >= 0)
        return splitterIntersection1 + hBar * 15 + vBar;
    if (vBar >= 0)
        return vSplitterBar1 + vBar;
    if (hBar >= 0)
        return hSplitterBar1 + hBar;
    return noHit;
}

BOOL CSplitterWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The base class goes first; a message it handles does not reach the handlers below.
    if (CWnd::OnWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    const QPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_HSCROLL:
        // For scroll messages lParam carries the bar's pointer instead of a position, so pt has no
        // meaning here.
        OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<QScrollBar*>(lParam));
        return TRUE;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<QScrollBar*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void CSplitterWnd::OnLButtonDown(UINT, QPoint point)
{
    const int hit = HitTest(point);
    // The fixed set is matched by exact code, so a crossing is held only if its own code is
    // listed, not because one of its bars is.
    if (hit == noHit || IsBarFixed(hit))
        return;
    m_trackHit = hit;
    m_trackStart = point;
    // Keeps the moves and the release coming to this widget while the pointer is over a pane.
    if (m_hWnd)
        m_hWnd->grabMouse();
}

void CSplitterWnd::OnMouseMove(UINT, QPoint point)
{
    if (!m_hWnd)
        return;
    if (m_trackHit == noHit) {
        const int hit = HitTest(point);
        Qt::CursorShape shape = Qt::ArrowCursor;
        // The code ranges do not overlap and rise from vertical bars through horizontal bars to
        // crossings, so testing from the highest start down identifies the kind.
        if (hit != noHit && !IsBarFixed(hit))
            shape = hit >= splitterIntersection1 ? Qt::SizeAllCursor
                    : hit >= hSplitterBar1      ? Qt::SplitVCursor
                                                : Qt::SplitHCursor;
        m_hWnd->setCursor(shape);
        return;
    }
    // During a drag only the tracker rectangle changes; the panes keep their sizes until the
    // button is released.
    m_trackRect = QRect(point, QSize(1, 1));
    OnInvertTracker(m_trackRect);
}

void CSplitterWnd::OnLButtonUp(UINT, QPoint point)
{
    // A release that does not end a drag, such as one after a press on a fixed bar, changes
    // nothing.
    if (m_trackHit == noHit)
        return;
    if (m_hWnd)
        m_hWnd->releaseMouse();
    const int hit = m_trackHit;
    // Ends the tracking state before the layout runs, so IsTracking is already false for code
    // called from there.
    m_trackHit = noHit;
    auto moveBar = [&](bool vertical, int index) {
        auto& info = vertical ? m_cols : m_rows;
        // The new size runs from the near edge of the cell to the pointer. For a cell starting at
        // 2, a release at 152 gives an ideal size of 150; a release before the cell's start gives
        // 0.
        const int cellStart = BarStart(vertical, index) - info[static_cast<std::size_t>(index)].curSize;
        const int size = std::max(0, (vertical ? point.x() : point.y()) - cellStart);
        info[static_cast<std::size_t>(index)].idealSize = size;
    };
    if (hit >= splitterIntersection1) {
        // Undoes the crossing code: 316 - 301 = 15, so 15 / 15 = 1 is the row bar and 15 % 15 = 0
        // the column bar.
        moveBar(false, (hit - splitterIntersection1) / 15);
        moveBar(true, (hit - splitterIntersection1) % 15);
    } else if (hit >= hSplitterBar1) {
        moveBar(false, hit - hSplitterBar1);
    } else {
        moveBar(true, hit - vSplitterBar1);
    }
    RecalcLayout();
}

void CSplitterWnd::OnInvertTracker(const QRect&) {}

void CSplitterWnd::SetScrollStyle(DWORD style)
{
    m_scrollStyle = style & (WS_HSCROLL | WS_VSCROLL);
    if (!m_hWnd)
        return;
    auto make = [&](std::vector<QScrollBar*>& bars, int count, Qt::Orientation o, bool on, UINT firstId) {
        // Creates just the bars still lacking, so repeated calls do not add duplicates. Switching
        // a style off hides its bars and keeps them for later.
        while (static_cast<int>(bars.size()) < count) {
            auto* sb = new QScrollBar(o, m_hWnd);
            CWnd::SetWidgetCtrlID(sb, firstId + static_cast<UINT>(bars.size()));
            const bool horizontal = o == Qt::Horizontal;
            QObject::connect(sb, &QScrollBar::actionTriggered, sb, [this, sb, horizontal](int action) {
                // Actions without a code of their own, such as dragging the slider, are sent as
                // thumb tracking. The vertical names also serve horizontal bars, since the left
                // and right codes have the same values.
                UINT code = SB_THUMBTRACK;
                switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
                case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
                case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
                case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
                case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
                case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
                default: break;
                }
                // When Qt emits actionTriggered the slider position has already moved but the
                // value has not, so the two give the requested and the old position.
                const int wanted = sb->sliderPosition();
                const int before = sb->value();
                SendMessage(horizontal ? WM_HSCROLL : WM_VSCROLL,
                            MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(wanted)), reinterpret_cast<LPARAM>(sb));
                // The panes moved the bar (or refused); keep what they set.
                if (sb->value() == before)
                    sb->setSliderPosition(before);
                else
                    sb->setSliderPosition(sb->value());
            });
            bars.push_back(sb);
        }
        for (QScrollBar* sb : bars)
            sb->setVisible(on);
    };
    make(m_hBars, GetColumnCount(), Qt::Horizontal, (m_scrollStyle & WS_HSCROLL) != 0, AFX_IDW_HSCROLL_FIRST);
    make(m_vBars, GetRowCount(), Qt::Vertical, (m_scrollStyle & WS_VSCROLL) != 0, AFX_IDW_VSCROLL_FIRST);
    RecalcLayout();
}

QScrollBar* CSplitterWnd::GetScrollBar(int bar, int index) const
{
    const auto& bars = bar == SB_HORZ ? m_hBars : m_vBars;
    const bool on = (m_scrollStyle & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
    // A bar that exists but is switched off by the style is reported as null, just like an index
    // out of range.
    return on && index >= 0 && index < static_cast<int>(bars.size()) ? bars[static_cast<std::size_t>(index)] : nullptr;
}

QScrollBar* CSplitterWnd::GetPaneScrollBar(const CWnd* pane, int bar) const
{
    int row = 0, col = 0;
    if (!IsChildPane(const_cast<CWnd*>(pane), &row, &col))
        return nullptr;
    // Panes in one column share a horizontal bar and panes in one row share a vertical one, hence
    // the column for SB_HORZ and the row otherwise.
    return GetScrollBar(bar, bar == SB_HORZ ? col : row);
}

void CSplitterWnd::OnHScroll(UINT code, UINT pos, QScrollBar* bar)
{
    if (!bar)
        return;
    // The bar's control id holds its column, as SetScrollStyle numbered the bars in order from the
    // first id.
    const int col = static_cast<int>(CWnd::WidgetCtrlID(bar) - AFX_IDW_HSCROLL_FIRST);
    const int start = bar->value();
    for (int row = 0; row < GetRowCount(); ++row) {
        if (CWnd* pane = GetPane(row, col)) {
            // Every pane of the column scrolls from the same start.
            const QSignalBlocker block(bar);
            // Without this reset a line step would add up over the panes: from 40 with a step of
            // 10, the first pane moves the bar to 50 and the second would go on to 60.
            bar->setValue(start);
            pane->SendMessage(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                              reinterpret_cast<LPARAM>(bar));
        }
    }
}

void CSplitterWnd::OnVScroll(UINT code, UINT pos, QScrollBar* bar)
{
    if (!bar)
        return;
    const int row = static_cast<int>(CWnd::WidgetCtrlID(bar) - AFX_IDW_VSCROLL_FIRST);
    const int start = bar->value();
    for (int col = 0; col < GetColumnCount(); ++col) {
        if (CWnd* pane = GetPane(row, col)) {
            const QSignalBlocker block(bar);
            // Puts the bar back to the common start, with its signals blocked, before each pane of
            // the row handles the message. Afterwards the bar stays where the last pane left it.
            bar->setValue(start);
            pane->SendMessage(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                              reinterpret_cast<LPARAM>(bar));
        }
    }
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* col) const
{
    if (row)
        *row = m_activeRow;
    if (col)
        *col = m_activeCol;
    // The row is -1 until a pane is made active. The result is also null when the active cell no
    // longer holds a pane, though row and col still report that cell.
    return m_activeRow >= 0 ? GetPane(m_activeRow, m_activeCol) : nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd)
{
    // When a window is given, its own cell replaces the row and column passed in; a window that is
    // not a pane here leaves the active cell unchanged.
    if (wnd && !IsChildPane(wnd, &row, &col))
        return;
    m_activeRow = row;
    m_activeCol = col;
    // An empty cell can be made active too; then the focus stays where it is.
    if (CWnd* pane = GetPane(row, col))
        pane->SetFocus();
}

} // namespace fw

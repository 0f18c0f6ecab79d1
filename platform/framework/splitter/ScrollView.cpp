// Scrolling and scale-to-fit views: device scroll position, the LP/DP mapping they
// apply to device contexts, and their scroll bars.
#include "platform/framework/splitter/ScrollView.h"

#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/splitter/SplitterWnd.h"
#include "platform/gdi/DC.h"

#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace fw {

IMPLEMENT_DYNAMIC(CScrollView, CView)

namespace {
// Scales in 64 bits, so the product cannot overflow, and rounds halves away from zero: 5 * 1 / 2
// gives 3 and -5 * 1 / 2 gives -3. Division alone would cut both towards zero.
int MulDivRound(int value, int mul, int div)
{
    if (div == 0)
        return value;
    const long long p = static_cast<long long>(value) * mul;
    return static_cast<int>(p >= 0 ? (p + div / 2) / div : (p - div / 2) / div);
}
} // namespace

QPoint ViewMapping::LPtoDP(QPoint p) const
{
    // Mode 1 maps one unit to one pixel and only shifts. With the view scrolled by 100 the
    // viewport origin is -100, so logical 150 falls on device 50.
    if (mapMode == 1)
        return p - windowOrg + viewportOrg;
    // The window origin is taken off before scaling and the viewport origin added after it, since
    // each is in its own units. A window of 2000 on a viewport of 500 puts 1000 at 250.
    return QPoint(MulDivRound(p.x() - windowOrg.x(), viewportExt.width(), windowExt.width()) + viewportOrg.x(),
                  MulDivRound(p.y() - windowOrg.y(), viewportExt.height(), windowExt.height()) + viewportOrg.y());
}

// The inverse of LPtoDP, with the extents and origins exchanged. In the scaled mode rounding can
// make a round trip differ slightly from the start.
QPoint ViewMapping::DPtoLP(QPoint p) const
{
    if (mapMode == 1)
        return p - viewportOrg + windowOrg;
    return QPoint(MulDivRound(p.x() - viewportOrg.x(), windowExt.width(), viewportExt.width()) + windowOrg.x(),
                  MulDivRound(p.y() - viewportOrg.y(), windowExt.height(), viewportExt.height()) + windowOrg.y());
}

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

int CScrollView::OnCreate(CREATESTRUCT* cs)
{
    const int r = CView::OnCreate(cs);
    if (r != 0 || !m_hWnd)
        return r;
    // The bars are indexed by SB_HORZ and SB_VERT and belong to the view's widget, which deletes
    // them as its children. They stay hidden until UpdateBars finds a need for them.
    for (int bar : {SB_HORZ, SB_VERT}) {
        auto* sb = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, m_hWnd);
        sb->hide();
        m_ownBars[bar] = sb;
    }
    return 0;
}

// Under a splitter with a scroll style the answer is the bar shared by its panes, otherwise the
// view's own. Callers test for null.
QScrollBar* CScrollView::GetScrollBarCtrl(int bar) const
{
    if (auto* splitter = dynamic_cast<CSplitterWnd*>(GetParent())) {
        if (splitter->GetScrollStyle())
            return splitter->GetPaneScrollBar(this, bar);
    }
    return m_ownBars[bar];
}

QSize CScrollView::ClientSize() const
{
    if (!m_hWnd)
        return {};
    QSize s = m_hWnd->size();
    // The question is whether the bar would show once the view does, so the size is right even
    // before the view appears on screen.
    if (m_ownBars[SB_VERT] && m_ownBars[SB_VERT]->isVisibleTo(m_hWnd))
        s.rwidth() -= m_ownBars[SB_VERT]->sizeHint().width();
    if (m_ownBars[SB_HORZ] && m_ownBars[SB_HORZ]->isVisibleTo(m_hWnd))
        s.rheight() -= m_ownBars[SB_HORZ]->sizeHint().height();
    return s.expandedTo(QSize(0, 0));
}

void CScrollView::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line)
{
    m_nMapMode = mapMode;
    m_totalLog = total;
    // Logical units are pixels here; other mapping modes are not used by the views.
    m_totalDev = total.expandedTo(QSize(0, 0));
    // A page left empty becomes a tenth of the total and a line a tenth of the page: a total of
    // 2000 x 3000 gives 200 x 300 and 20 x 30. One dimension of zero or less makes the size empty,
    // so both are replaced.
    m_pageDev = page.isEmpty() ? QSize(m_totalDev.width() / 10, m_totalDev.height() / 10) : page;
    m_lineDev = line.isEmpty() ? QSize(m_pageDev.width() / 10, m_pageDev.height() / 10) : line;
    m_lineDev = m_lineDev.expandedTo(QSize(1, 1));
    UpdateBars();
    Invalidate(TRUE);
}

void CScrollView::SetScaleToFitSize(QSize total)
{
    m_nMapMode = MM_SCALETOFIT;
    // The total becomes the window extent that the mapping divides by, so neither side may be less
    // than 1.
    m_totalLog = total.expandedTo(QSize(1, 1));
    m_totalDev = QSize();
    m_pos = QPoint();
    UpdateBars();
    Invalidate(TRUE);
}

QPoint CScrollView::GetDeviceScrollPosition() const { return m_pos; }

QPoint CScrollView::GetScrollPosition() const
{
    // Device point 0, 0 maps back to the scroll position, as the viewport origin is its negative.
    return m_nMapMode == MM_SCALETOFIT ? QPoint() : GetMapping().DPtoLP(QPoint(0, 0));
}

void CScrollView::ScrollToPosition(QPoint logical)
{
    if (m_nMapMode == MM_SCALETOFIT)
        return;
    const QSize client = ClientSize();
    // The furthest position shows the end of the content at the edge of the client area; content
    // smaller than that stays at 0. OnScrollBy then takes the difference, not the target.
    const QPoint target(std::clamp(logical.x(), 0, std::max(0, m_totalDev.width() - client.width())),
                        std::clamp(logical.y(), 0, std::max(0, m_totalDev.height() - client.height())));
    OnScrollBy(QSize(target.x() - m_pos.x(), target.y() - m_pos.y()), TRUE);
}

ViewMapping CScrollView::GetMapping() const
{
    ViewMapping m;
    if (m_nMapMode == MM_SCALETOFIT) {
        const QSize client = ClientSize();
        m.mapMode = 8; // anisotropic
        m.windowExt = m_totalLog;
        // An empty client area counts as 1 x 1, which keeps DPtoLP from dividing by zero.
        m.viewportExt = client.isEmpty() ? QSize(1, 1) : client;
    } else {
        m.mapMode = 1;
        m.viewportOrg = -m_pos;
    }
    return m;
}

void CScrollView::OnPrepareDC(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (!dc)
        return;
    // Printing goes to the base class untouched, so the scroll position and the window's scale do
    // not reach the page.
    if (info || dc->IsPrinting()) {
        CView::OnPrepareDC(dc, info);
        return;
    }
    const ViewMapping m = GetMapping();
    if (m.mapMode == 8) {
        // The mode is set before the extents because, as in GDI, extents have an effect in the
        // scalable modes alone. The base class is called last, with the mapping in place.
        dc->SetMapMode(gdi::MM_ANISOTROPIC);
        dc->SetWindowExt(m.windowExt.width(), m.windowExt.height());
        dc->SetViewportExt(m.viewportExt.width(), m.viewportExt.height());
    } else {
        dc->SetMapMode(gdi::MM_TEXT);
    }
    dc->SetViewportOrg(m.viewportOrg.x(), m.viewportOrg.y());
    CView::OnPrepareDC(dc, info);
}

// Brings the bars in line with sizes and position: decides which own bars are needed, places them,
// limits the position to the client area that remains, then sets the ranges. Each step uses the
// result of the one before it.
void CScrollView::UpdateBars()
{
    // Showing and moving the bars may lead back here through a resize; the flag stops that inner
    // call.
    if (!m_hWnd || m_updatingBars)
        return;
    m_updatingBars = true;
    // Mode 0 is handled like scale to fit: no own bars, and a position of zero.
    const bool scaled = m_nMapMode == MM_SCALETOFIT || m_nMapMode == 0;
    const bool shared = dynamic_cast<CSplitterWnd*>(GetParent()) != nullptr &&
                        static_cast<CSplitterWnd*>(GetParent())->GetScrollStyle() != 0;
    // Own bars show only where the content is larger than the client area.
    const QSize full = m_hWnd->size();
    bool needH = !scaled && !shared && m_totalDev.width() > full.width();
    bool needV = !scaled && !shared && m_totalDev.height() > full.height();
    // One bar takes room from the other direction. In a 300 x 200 view with bars 15 wide, content
    // of 290 x 250 needs the vertical bar, and as 290 exceeds the remaining 285, the horizontal
    // one too.
    if (needH && !needV && m_ownBars[SB_HORZ])
        needV = m_totalDev.height() > full.height() - m_ownBars[SB_HORZ]->sizeHint().height();
    if (needV && !needH && m_ownBars[SB_VERT])
        needH = m_totalDev.width() > full.width() - m_ownBars[SB_VERT]->sizeHint().width();
    if (m_ownBars[SB_HORZ] && m_ownBars[SB_VERT]) {
        const int bw = m_ownBars[SB_VERT]->sizeHint().width();
        const int bh = m_ownBars[SB_HORZ]->sizeHint().height();
        m_ownBars[SB_HORZ]->setVisible(needH);
        m_ownBars[SB_VERT]->setVisible(needV);
        // When both bars show, each stops short of the corner so that they do not overlap.
        m_ownBars[SB_HORZ]->setGeometry(0, full.height() - bh, full.width() - (needV ? bw : 0), bh);
        m_ownBars[SB_VERT]->setGeometry(full.width() - bw, 0, bw, full.height() - (needH ? bh : 0));
    }
    // This must follow setVisible, because ClientSize takes off the bars that are showing.
    const QSize client = ClientSize();
    if (scaled) {
        m_pos = QPoint();
    } else {
        // A larger window can leave the old position too far along: with a total of 1000 and a
        // client width of 400 the limit is 600, so 700 moves back to 600.
        m_pos.setX(std::clamp(m_pos.x(), 0, std::max(0, m_totalDev.width() - client.width())));
        m_pos.setY(std::clamp(m_pos.y(), 0, std::max(0, m_totalDev.height() - client.height())));
    }
    for (int bar : {SB_HORZ, SB_VERT}) {
        QScrollBar* sb = GetScrollBarCtrl(bar);
        if (!sb)
            continue;
        const int total = bar == SB_HORZ ? m_totalDev.width() : m_totalDev.height();
        const int visible = bar == SB_HORZ ? client.width() : client.height();
        // With signals blocked, setting the range and value is not reported as a scroll.
        const QSignalBlocker block(sb);
        sb->setRange(0, scaled ? 0 : std::max(0, total - visible));
        sb->setPageStep(std::max(1, bar == SB_HORZ ? m_pageDev.width() : m_pageDev.height()));
        sb->setSingleStep(std::max(1, bar == SB_HORZ ? m_lineDev.width() : m_lineDev.height()));
        sb->setValue(bar == SB_HORZ ? m_pos.x() : m_pos.y());
        // UpdateBars runs again on each resize, so the property makes sure a bar is connected
        // once. The parent test leaves out the splitter's shared bars.
        if (!sb->property("fwScrollHooked").toBool() && sb->parent() == m_hWnd.data()) {
            sb->setProperty("fwScrollHooked", true);
            // Own bars send the scroll messages a user's scrolling would.
            QObject::connect(sb, &QScrollBar::actionTriggered, sb, [this, sb, bar](int action) {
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
                // Qt emits actionTriggered when the slider position has moved but the value has
                // not. This reads the wanted place, and setting the slider position below decides
                // the value Qt then adopts.
                const int wanted = sb->sliderPosition();
                SendMessage(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(wanted)),
                            reinterpret_cast<LPARAM>(sb));
                // The view decides where the bar ends up (a refused scroll stays put).
                sb->setSliderPosition(bar == SB_HORZ ? m_pos.x() : m_pos.y());
            });
        }
    }
    m_updatingBars = false;
}

void CScrollView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // The base class goes first; the bars then follow the widget's new size.
    UpdateBars();
}

BOOL CScrollView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Handlers found by the base class come first, and a scroll message they handle does not reach
    // the default scrolling below.
    if (CView::OnWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        auto* bar = reinterpret_cast<QScrollBar*>(lParam);
        const UINT code = LOWORD(wParam);
        const UINT pos = HIWORD(wParam);
        if (message == WM_HSCROLL)
            OnHScroll(code, pos, bar);
        else
            OnVScroll(code, pos, bar);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

// OnScroll takes both directions in one code, the horizontal in the low byte and the vertical in
// the next, with 0xFF for a direction that stays. Line down is 1, so it becomes 0xFF01 here and
// 0x01FF in OnVScroll.
void CScrollView::OnHScroll(UINT code, UINT pos, QScrollBar*) { OnScroll((0xFF00u) | (code & 0xFF), pos, TRUE); }

void CScrollView::OnVScroll(UINT code, UINT pos, QScrollBar*) { OnScroll(((code & 0xFF) << 8) | 0xFF, pos, TRUE); }

BOOL CScrollView::OnScroll(UINT scrollCode, UINT pos, BOOL doScroll)
{
    const UINT hCode = scrollCode & 0xFF;
    const UINT vCode = (scrollCode >> 8) & 0xFF;
    // Gives the place a code asks for, still without limits. A code it does not know keeps the
    // current place, so the scroll comes to nothing.
    auto target = [&](UINT code, int current, int line, int page, int maxPos) {
        switch (code) {
        case SB_TOP: return 0;
        case SB_BOTTOM: return maxPos;
        case SB_LINEUP: return current - line;
        case SB_LINEDOWN: return current + line;
        case SB_PAGEUP: return current - page;
        case SB_PAGEDOWN: return current + page;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: return static_cast<int>(pos);
        default: return current;
        }
    };
    const QSize client = ClientSize();
    const int maxX = std::max(0, m_totalDev.width() - client.width());
    const int maxY = std::max(0, m_totalDev.height() - client.height());
    int x = m_pos.x();
    int y = m_pos.y();
    if (hCode != 0xFF)
        x = std::clamp(target(hCode, x, m_lineDev.width(), m_pageDev.width(), maxX), 0, maxX);
    if (vCode != 0xFF)
        y = std::clamp(target(vCode, y, m_lineDev.height(), m_pageDev.height(), maxY), 0, maxY);
    return OnScrollBy(QSize(x - m_pos.x(), y - m_pos.y()), doScroll);
}

// Moves by a difference in pixels and does not check limits, so callers pass one worked out from a
// clamped target. FALSE means there is nothing to move; with doScroll FALSE it answers whether a
// move would happen and changes nothing.
BOOL CScrollView::OnScrollBy(QSize sizeScroll, BOOL doScroll)
{
    if (m_nMapMode == MM_SCALETOFIT || (sizeScroll.width() == 0 && sizeScroll.height() == 0))
        return FALSE;
    if (doScroll) {
        m_pos += QPoint(sizeScroll.width(), sizeScroll.height());
        for (int bar : {SB_HORZ, SB_VERT}) {
            if (QScrollBar* sb = GetScrollBarCtrl(bar)) {
                // The bar just follows the view here; blocking its signals keeps the new value
                // from being reported as another scroll.
                const QSignalBlocker block(sb);
                sb->setValue(bar == SB_HORZ ? m_pos.x() : m_pos.y());
            }
        }
        Invalidate(TRUE);
    }
    return TRUE;
}

void CScrollView::ResizeParentToFit(BOOL shrinkOnly)
{
    CFrameWnd* frame = GetParentFrame();
    if (!frame || !frame->GetSafeHwnd() || !m_hWnd || m_nMapMode == MM_SCALETOFIT || m_totalDev.isEmpty())
        return;
    QWidget* outer = frame->GetSafeHwnd();
    // The frame's size beyond this view stays; the view becomes its total size.
    const QSize overhead = outer->size() - m_hWnd->size();
    // A frame of 800 x 600 around a view of 780 x 540 has 20 x 60 to spare, so a total of 400 x
    // 300 asks for a frame of 420 x 360. With shrinkOnly neither side may grow.
    QSize wanted = m_totalDev + overhead;
    if (shrinkOnly)
        wanted = wanted.boundedTo(outer->size());
    outer->resize(wanted);
}

} // namespace fw

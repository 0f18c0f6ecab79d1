// Sizing of a data window: the overhead around the picture, the ideal and the
// largest frame size, zoom limits that depend on the data and the screen,
// aspect-keeping drags, relayout after display changes, and the zoom commands.
#include "app/datawindow/SplitFrame.h"

#include "display/DispInfo.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/splitter/ScrollView.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "ui/PrivateMessages.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace fw;

namespace {

// Keeps frame size, picture size and zoom of a data window in step: a frame is the overhead from
// GetFrameOverhead plus the zoomed picture. For an image window m_autoZoom chooses the direction.
// Zero lets the zoom follow the frame through FitZoomToFrameSize; non-zero holds the zoom and lets
// the picture scroll. Code that resizes the window itself sets m_inSize around the call, so that
// OnSizeImpl does not answer with a second layout. The zoom commands keep a history of earlier
// zooms in the ROI list, and SizingFilter brings border drags and maximizing under the same rules.
constexpr double kMaxZoomNumerator = 30000.0;
constexpr double kZoomCapWide = 20.0;   // screens 1024 pixels wide or more
constexpr double kZoomCapMedium = 40.0; // screens 800 to 1023 pixels wide
constexpr int kClientMargin = 5;
constexpr double kInitialFill = 0.98;
constexpr double kAspectTolerance = 0.005;

int Trunc(double v)
{
    // The cast cuts toward zero, so a computed size is never rounded up past its limit.
    return static_cast<int>(v);
}

bool BarShown(const CControlBar& bar)
{
    // isHidden asks whether the bar itself was hidden, so a bar in a window that has not been
    // shown yet still counts as shown.
    return bar.IsWindow() && !bar.widget()->isHidden();
}

int BarHeight(const CControlBar& bar)
{
    return BarShown(bar) ? bar.widget()->sizeHint().height() : 0;
}

// The re-entry guard of SetFixedZoom (it resizes, which sizes, which may fit the zoom).
bool g_inFixedZoom = false;

} // namespace

QSize CSplitFrame::GetFrameOverhead() const
{
    const gdi::ScreenMetrics m = gdi::CurrentScreenMetrics();
    int w = 0, h = 0;
    // Room for scroll bars is counted when the zoom is held, so m_autoZoom must have its new value
    // before sizes are computed for a changed mode.
    if (IsImageWindow() && m_dispInfo->m_autoZoom) {
        w = m.verticalScrollWidth;
        h = m.horizontalScrollHeight;
    }
    const QSize around = GetDecoration();
    w += around.width();
    h += around.height();
    if (m_clientCreated) {
        // Panes 3 and 4 stand beside the picture and add width; 11, 8 and 2 add height. A negative
        // extent means the client's own size and adds nothing.
        for (int pane : {3, 4})
            if (m_panes[pane]->visible != 0) w += std::max(m_panes[pane]->width, 0);
        for (int pane : {11, 8, 2})
            if (m_panes[pane]->visible != 0) h += std::max(m_panes[pane]->height, 0);
    }
    const QSize splitter = m_splitter.Overhead();
    w += splitter.width();
    h += splitter.height();
    return {w, h};
}

QSize CSplitFrame::GetDecoration() const
{
    // Measured where the window exists: the title bar and borders of the sub-window and the
    // bars as its layout places them. Guessed from the screen metrics they came out five
    // rows more than Qt draws, and the picture was stretched into the rows left over.
    QMdiSubWindow* sub = GetSubWindow();
    QMainWindow* host = GetBarHost();
    QWidget* client = GetClientWidget();
    if (sub && host && client && sub->widget() == host && client != host) {
        // A bar shown or hidden a moment ago has only posted its relayout, and a hidden
        // window is laid out only when it is shown: placed now, the bars are where they will be.
        if (QLayout* layout = host->layout()) {
            layout->invalidate();
            layout->activate();
        }
        const QMargins m = sub->contentsMargins();
        // The sub-window's margins plus whatever the host has beyond the client. With margins of 4
        // and 4, a host 400 wide and a client 396 wide, the width is 12.
        return {m.left() + m.right() + host->width() - client->width(),
                m.top() + m.bottom() + host->height() - client->height()};
    }
    const gdi::ScreenMetrics m = gdi::CurrentScreenMetrics();
    return {8, m.captionButtonHeight + 7 + BarHeight(m_toolBar) + BarHeight(m_infoBar)};
}

int CSplitFrame::GetBarsWidth() const
{
    int needed = 0;
    if (BarShown(m_toolBar)) needed = m_toolBar.widget()->sizeHint().width();
    if (BarShown(m_infoBar) && m_infoBar.GetCount() > 0) {
        // The panes at the widths their texts asked for, with the gap before the first after
        // the last, inside whatever the status bar adds around them (margins, size grip).
        const QRect first = m_infoBar.GetItemRect(0), last = m_infoBar.GetItemRect(m_infoBar.GetCount() - 1);
        // QRect::right is the last column inside, hence the 1. With the first pane starting at 2
        // and the last ending at column 299 the width is 302.
        int panes = last.right() + 1 + first.left();
        const QWidget* inner = m_infoBar.widget();
        if (const QWidget* outer = inner->parentWidget(); outer && outer != GetBarHost())
            panes += outer->width() - inner->width();
        needed = std::max(needed, panes);
    }
    return needed;
}

// Makes the bars' width plus the side margins the least width of the sub-window. Qt then holds
// later resizes to it, so the window can end up wider than was asked for.
void CSplitFrame::KeepBarsWhole()
{
    QMdiSubWindow* sub = GetSubWindow();
    if (!sub || sub->widget() != GetBarHost()) return;
    const QMargins m = sub->contentsMargins();
    const int least = GetBarsWidth() + m.left() + m.right();
    if (least != sub->minimumWidth()) sub->setMinimumWidth(least);
}

QRect CSplitFrame::GetMDIClientArea() const
{
    QSize area;
    if (CMDIFrameWnd* main = GetMDIFrame(); main && main->GetMDIClient())
        area = main->GetMDIClient()->viewport()->size();
    // Without a main window, or before its client area has a size, the screen stands in for it.
    if (area.isEmpty()) {
        const gdi::ScreenMetrics m = gdi::CurrentScreenMetrics();
        area = QSize(m.width, m.height);
    }
    return QRect(0, 0, std::max(area.width() - kClientMargin, 0), std::max(area.height() - kClientMargin, 0));
}

// Data width and height in pixels, times the zoom when asked. A missing document or a parameter
// that cannot be read gives 0, which callers take as no data.
QSize CSplitFrame::GetPictureSize(bool zoomed) const
{
    std::int32_t x = 0, y = 0;
    if (m_document) {
        if (m_document->GetParam(DM_XDIM, x) != 1) x = 0;
        if (m_document->GetParam(DM_YDIM, y) != 1) y = 0;
    }
    if (!zoomed) return {x, y};
    return {Trunc(x * m_dispInfo->m_zoomX), Trunc(y * m_dispInfo->m_zoomY)};
}

// Lowers the two zooms to the limits and never raises them. Each is cut on its own, but the limits
// are the same for both, so equal zooms stay equal.
void CSplitFrame::ClampZoom(double dataWidth, double dataHeight, double& zoomX, double& zoomY) const
{
    const double larger = std::max(dataWidth, dataHeight);
    if (larger > 0.0) {
        // Keeps the longer side of the zoomed picture within 30000 pixels: data 1000 wide may
        // reach zoom 30, data 6000 wide only 5.
        const double limit = kMaxZoomNumerator / larger;
        zoomX = std::min(zoomX, limit);
        zoomY = std::min(zoomY, limit);
    }
    const gdi::ScreenMetrics m = gdi::CurrentScreenMetrics();
    if (m.bitsPerPixel > 8) {
        // A cap of 0 means none, which is the case on screens narrower than 800 pixels. At 1920
        // pixels the cap of 20 overrides the 30 that data 1000 wide would allow.
        double cap = 0.0;
        if (m.width >= 1024)
            cap = kZoomCapWide;
        else if (m.width >= 800)
            cap = kZoomCapMedium;
        if (cap > 0.0) {
            zoomX = std::min(zoomX, cap);
            zoomY = std::min(zoomY, cap);
        }
    }
}

// The frame that shows the whole picture, at its zoom or at 1:1. When the zoom follows the frame,
// a picture too large for the workspace is shrunk in its own aspect; with a held zoom the result
// may exceed the workspace, since the picture can scroll.
QSize CSplitFrame::GetIdealFrameSize(bool zoomed) const
{
    const QSize overhead = GetFrameOverhead();
    if (!m_dataView) return overhead;
    const QRect area = GetMDIClientArea();
    // Other windows have no picture to measure, so they get a tenth of the workspace beyond the
    // overhead.
    if (!IsImageWindow()) return overhead + QSize(area.width() / 10, area.height() / 10);

    const QSize p = GetPictureSize(zoomed);
    double pw = p.width(), ph = p.height();
    const double dx = overhead.width() + pw - area.width();
    const double dy = overhead.height() + ph - area.height();
    if ((dx > 0 || dy > 0) && !m_dispInfo->m_autoZoom && pw > 0 && ph > 0) {
        const double r = pw / ph;
        // The side that overflows by more pixels is cut and the other follows. With overhead 20 by
        // 60, a picture of 1000 by 500 and an area of 820 by 600, dx is 200 and dy is -40: the
        // picture becomes 800 by 400 and the frame 820 by 460.
        if (dy < dx) {
            pw -= dx;
            ph = pw / r;
        } else {
            ph -= dy;
            pw = ph * r;
        }
    }
    return {Trunc(overhead.width() + pw), Trunc(overhead.height() + ph)};
}

// Returns false for a window without a picture and leaves the maximum unset. Without adjust the
// answer is the ideal frame at the present zoom; with adjust it is the largest frame the workspace
// and the zoom limits allow.
bool CSplitFrame::GetMaxFrameSize(QSize& maximum, bool adjust) const
{
    if (!IsImageWindow() || !m_dataView) return false;
    const QSize picture = GetPictureSize(false);
    if (picture.width() <= 0 || picture.height() <= 0) return false;
    maximum = GetIdealFrameSize(true);
    if (!adjust) return true;

    const QRect area = GetMDIClientArea();
    double right = area.width(), bottom = area.height();
    const double w = picture.width(), h = picture.height();
    const QSize o = GetFrameOverhead();
    const double ox = o.width(), oy = o.height();
    if (m_dispInfo->m_autoAspect) {
        const double r = w / h;
        // The frame width that goes with the full height, and below it the height that goes with
        // the full width. For a picture of 400 by 200, overhead 20 by 60 and an area of 1020 by
        // 660 they are 1220 and 560. As 1220 runs past the area, the frame becomes 1020 by 560.
        const double byHeight = Trunc((area.height() - oy) * r) + ox;
        const double byWidth = Trunc((area.width() - ox) / r) + oy;
        if (area.height() - maximum.height() <= area.width() - maximum.width())
            right = byHeight;
        else
            bottom = byWidth;
        // The spare room alone can pick the wrong side: a wide picture fitted by the
        // height would run past the client. The side that runs past binds instead.
        if (right > area.width()) {
            right = area.width();
            bottom = byWidth;
        } else if (bottom > area.height()) {
            bottom = area.height();
            right = byHeight;
        }
    }
    // The zoom this frame would need. Where ClampZoom lowers it, the frame shrinks to what the
    // allowed zoom fills; in the example above both zooms are 2.5 and pass.
    double zx = (right - ox) / w, zy = (bottom - oy) / h;
    const double fx = zx, fy = zy;
    ClampZoom(w, h, zx, zy);
    if (zx < fx) right = std::min(right, w * zx + ox);
    if (zy < fy) bottom = std::min(bottom, h * zy + oy);
    bottom = std::min(bottom, h * zy + oy);
    maximum = QSize(Trunc(right), Trunc(bottom));
    return true;
}

// Sets m_zoomX and m_zoomY from the room a frame leaves beside its overhead, within the limits of
// ClampZoom. It does not resize the window: it returns the frame size the new picture needs, which
// may differ from the one passed in, and the caller decides what to do with it.
QSize CSplitFrame::FitZoomToFrameSize(int width, int height)
{
    const QRect area = GetMDIClientArea();
    if (!IsImageWindow() || !m_document) return area.size();
    const QSize o = GetFrameOverhead();
    const QSize picture = GetPictureSize(false);
    // A document without data has nothing to fit: the zoom stays as it is.
    if (picture.width() <= 0 || picture.height() <= 0) return QSize(width, height);
    // A window squeezed below its bars (tiled among many) still has a picture of a pixel:
    // a zoom is never zero or negative.
    double cw = std::max(1, width - o.width()), ch = std::max(1, height - o.height());
    const double w = picture.width(), h = picture.height();
    if (m_dispInfo->m_autoAspect) {
        const double r = w / h;
        // With the aspect kept, a tall picture takes its zoom from the height and any other from
        // the width. A picture of 400 by 200 in a frame of 420 by 300 with overhead 20 by 60 gets
        // zoom 1 and returns 420 by 260.
        if (h > w)
            cw = ch * r;
        else
            ch = cw / r;
    }
    double zx = cw / w, zy = ch / h;
    // A frame of another shape than the picture (tiled, or held wide by its bars) fits the
    // picture inside it: the side that binds gives the zoom of both.
    if (m_dispInfo->m_autoAspect) zx = zy = std::min(zx, zy);
    ClampZoom(w, h, zx, zy);
    m_dispInfo->m_zoomX = zx;
    m_dispInfo->m_zoomY = zy;
    return {Trunc(Trunc(w * zx) + o.width()), Trunc(Trunc(h * zy) + o.height())};
}

void CSplitFrame::OnSizing(int side, QRect& rect) { OnSizing(side, rect, GetFrameRect()); }

void CSplitFrame::OnSizing(int side, QRect& rect, const QRect& current)
{
    // A held zoom scrolls instead of scaling and a free aspect allows any shape, so in both cases
    // the rectangle passes unchanged.
    if (!IsImageWindow() || m_dispInfo->m_autoZoom || !m_dispInfo->m_autoAspect || !m_document) return;
    double left = rect.left(), top = rect.top();
    // Built from width and height because QRect::right and bottom are one less than the far edge.
    double right = left + rect.width(), bottom = top + rect.height();
    const bool heightChanged = rect.height() != current.height();
    const QSize o = GetFrameOverhead();
    if (rect.width() < o.width() || rect.height() < o.height()) return;
    const QSize picture = GetPictureSize(false);
    if (picture.height() <= 0 || picture.width() <= 0) return;
    // Taking the overhead off leaves the picture's own rectangle; it is added back at the same two
    // edges after the correction.
    left += o.width();
    bottom -= o.height();
    const double r = double(picture.width()) / picture.height();
    const double pw = right - left, ph = bottom - top;

    // Decides which dimension leads. At a corner the width leads if the height differs from the
    // current frame, otherwise the height does; a plain border leads with the dimension it moves.
    bool byWidth = heightChanged;
    if (side == WMSZ_LEFT || side == WMSZ_RIGHT) byWidth = true;
    if (side == WMSZ_TOP || side == WMSZ_BOTTOM) byWidth = false;
    // The amount by which the following dimension must grow, negative to shrink. For aspect 2 and
    // a picture area dragged at the right border to 400 by 240, d is 200 - 240 = -40.
    const double d = byWidth ? pw / r - ph : ph * r - pw;

    switch (side) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT:
        // The correction is split between the two borders that were not dragged, so the window
        // keeps its centre line. In the example top moves down 20 and bottom up 20.
        top -= d / 2;
        bottom += d / 2;
        break;
    case WMSZ_TOP:
    case WMSZ_BOTTOM:
        left -= d / 2;
        right += d / 2;
        break;
    // At a corner the correction goes to the dragged edges, so the opposite corner stays where it
    // is.
    case WMSZ_TOPLEFT:
        (heightChanged ? top : left) -= d;
        break;
    case WMSZ_TOPRIGHT:
        if (heightChanged)
            top -= d;
        else
            right += d;
        break;
    case WMSZ_BOTTOMLEFT:
        if (heightChanged)
            bottom += d;
        else
            left -= d;
        break;
    case WMSZ_BOTTOMRIGHT:
    default:
        (heightChanged ? bottom : right) += d;
        break;
    }
    left -= o.width();
    bottom += o.height();
    // The edges are rounded first and the size is taken from them, so that size and position
    // agree.
    const int l = static_cast<int>(std::lround(left)), t = static_cast<int>(std::lround(top));
    rect = QRect(l, t, static_cast<int>(std::lround(right)) - l, static_cast<int>(std::lround(bottom)) - t);
}

QRect CSplitFrame::InitialImageRect()
{
    QSize maximum;
    if (!GetMaxFrameSize(maximum, true)) {
        // No data yet: the window keeps the overhead plus a small picture area until
        // frames arrive.
        return QRect(QPoint(0, 0), GetFrameOverhead() + QSize(128, 128));
    }
    // Opens a little smaller than the largest frame and sets the zoom to match.
    const QSize fitted = FitZoomToFrameSize(Trunc(kInitialFill * maximum.width()), Trunc(kInitialFill * maximum.height()));
    QRect rect(QPoint(0, 0), fitted);
    OnSizing(WMSZ_BOTTOMRIGHT, rect);

    CGrafState& defaults = Defaults();
    if (defaults.GetSaveWindowPos()) {
        defaults.RestoreWindowState(*this);
        Placement placement;
        // A stored placement is taken only if its picture area has the shape of this picture,
        // otherwise the fitted rectangle stands.
        if (GetPlacement(placement) && !placement.normal.IsEmpty()) {
            const QSize o = GetFrameOverhead();
            const QSize picture = GetPictureSize(false);
            const double areaW = placement.normal.Width() - o.width();
            const double areaH = placement.normal.Height() - o.height();
            if (areaH > 0 && picture.height() > 0) {
                const double stored = areaW / areaH;
                const double wanted = double(picture.width()) / picture.height();
                // For a picture of aspect 2, a stored area of 1000 by 501 gives 1.996 and is
                // accepted; 1000 by 510 gives 1.961 and is not.
                if (std::fabs(stored - wanted) < kAspectTolerance) {
                    // The zoom still belongs to the fitted rectangle above, so it is fitted again
                    // to the stored frame.
                    FitZoomToFrameSize(placement.normal.Width(), placement.normal.Height());
                    rect = QRect(placement.normal.left, placement.normal.top, placement.normal.Width(),
                                 placement.normal.Height());
                }
            }
        }
    }
    return rect;
}

void CSplitFrame::SizeWindow(QSize size)
{
    // The least width is renewed before the resize, because Qt applies the one in force at that
    // moment.
    KeepBarsWhole();
    if (QMdiSubWindow* sub = GetSubWindow()) sub->resize(size);
}

void CSplitFrame::OnSize(UINT type, int cx, int cy)
{
    CMDIChildWnd::OnSize(type, cx, cy);
    OnSizeImpl(type, cx, cy);
}

void CSplitFrame::OnSizeImpl(UINT type, int, int)
{
    // m_inSize is set both by this method and by code that resizes on purpose, and such a size
    // message must not change the zoom again.
    if (!m_clientCreated || type == SIZE_MINIMIZED || m_inSize) return;
    m_inSize = true;
    if (!IsImageWindow() || m_dispInfo->m_autoZoom) {
        ApplyPaneLayout();
    } else {
        // Here the zoom follows the frame, so a new size means a new zoom and repainted panes, not
        // just a new layout.
        const QSize size = GetFrameRect().size();
        FitZoomToFrameSize(size.width(), size.height());
        RefreshPanes();
        MarkPanesStale(-1);
        AfterZoomChange();
    }
    RefreshWindowRectRecord();
    m_inSize = false;
}

void CSplitFrame::AfterZoomChange()
{
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_INFOBOX_UPDATE, 0, reinterpret_cast<LPARAM>(static_cast<CWnd*>(this)));
}

// For the held zoom: gives the shown scroll views the extent they scroll over. A pane extent of -1
// takes the given client extent, and nothing goes below 1 by 1.
void CSplitFrame::SetPaneScrollSizes(QSize client)
{
    for (const auto& pane : m_panes) {
        if (!pane || pane->visible != 1) continue;
        if (auto* view = dynamic_cast<CScrollView*>(pane->view)) {
            const QSize size(pane->width == -1 ? client.width() : pane->width,
                             pane->height == -1 ? client.height() : pane->height);
            view->SetScrollSizes(MM_TEXT_MAP, size.expandedTo(QSize(1, 1)));
        }
    }
}

// The counterpart of SetPaneScrollSizes for a zoom that follows the frame: the same extents, but
// the views scale to them instead of scrolling.
void CSplitFrame::SetPaneScaleToFit(QSize client)
{
    for (const auto& pane : m_panes) {
        if (!pane || pane->visible != 1) continue;
        if (auto* view = dynamic_cast<CScrollView*>(pane->view)) {
            const QSize size(pane->width == -1 ? client.width() : pane->width,
                             pane->height == -1 ? client.height() : pane->height);
            view->SetScaleToFitSize(size.expandedTo(QSize(1, 1)));
        }
    }
}

void CSplitFrame::FitToPicture()
{
    if (!m_clientCreated) return;
    const bool fixed = m_dispInfo->m_autoZoom != 0;
    ComputePaneLayout();
    ShowScrollBars(fixed);
    const QRect window = GetFrameRect();
    QPoint scroll;
    if (fixed) {
        // The position is remembered because the layout and the new scroll sizes below come before
        // it is put back.
        if (auto* view = dynamic_cast<CScrollView*>(m_dataView)) scroll = view->GetScrollPosition();
    } else {
        FitZoomToFrameSize(window.width(), window.height());
    }
    ApplyPaneLayout();
    if (IsImageWindow()) {
        const QSize ideal = GetIdealFrameSize(true);
        // With a held zoom the window is resized only if it is larger than the picture needs in
        // some direction; a smaller window stays and scrolls.
        if (!fixed || ideal.width() < window.width() || ideal.height() < window.height()) {
            QRect r(QPoint(0, 0), ideal);
            // Changes nothing while the zoom is held, since OnSizing returns at once in that mode.
            OnSizing(WMSZ_BOTTOMRIGHT, r);
            m_inSize = true; // the size below is this relayout's own
            SizeWindow(r.size());
            m_inSize = false;
        }
        const QSize client = ideal - GetFrameOverhead();
        if (fixed)
            SetPaneScrollSizes(client);
        else
            SetPaneScaleToFit(client);
        if (fixed)
            for (const auto& pane : m_panes)
                if (auto* view = dynamic_cast<CScrollView*>(pane ? pane->view : nullptr))
                    if (pane->visible == 1 && view->GetMapMode() > 0) view->ScrollToPosition(scroll);
    }
    if (m_dataView) SetActiveView(m_dataView, FALSE);
}

// ---- zoom commands ----

namespace {

// Whether the command being handled came from a script (code 0xFFFF).
bool FromScript()
{
    // Outside message handling there is no current message, and the command then counts as the
    // user's.
    const MSG* msg = CWnd::GetCurrentMessage();
    return msg && msg->message == WM_COMMAND && HIWORD(msg->wParam) == CN_PROGRAM;
}

} // namespace

void CSplitFrame::ZoomIn()
{
    CDispInfo& di = *m_dispInfo;
    // On the colour bar Zoom In makes the dragged span the limits; the picture's zoom stays.
    if (auto* pane = dynamic_cast<CPaneView*>(GetActiveView()); pane && pane->GetPaneId() == PANE_COLORBAR) {
        pane->ZoomIn();
        return;
    }
    if (FromScript() && IsImageWindow()) {
        // A script gives the wanted region as the visible limits. They become the ROI box, and the
        // limits go back to the full range, so that the rest runs as if the user had drawn the
        // box.
        di.Roi().box = CDRect{di.m_visibleLow.x, di.m_visibleLow.y, di.m_visibleHigh.x, di.m_visibleHigh.y};
        di.m_visibleLow = DTriple{1.0, 1.0, 1.0};
        di.m_visibleHigh = DTriple{di.m_available.right, di.m_available.bottom, di.m_visibleHigh.z};
        di.SetROIBoxOn(1);
    }
    auto* view = dynamic_cast<CPaneView*>(GetActiveView());
    if (!view) return;
    // The entry is a history record, not a region: left and top hold the scroll position, right
    // and bottom the two zooms. ZoomOut reads them back in the same order.
    CDRect* entry = di.AddROI();
    if (IsImageWindow() && entry) {
        const QPoint pos = view->GetScrollPosition();
        *entry = CDRect{double(pos.x()), double(pos.y()), di.m_zoomX, di.m_zoomY};
    }
    // A picture zoomed beyond its frame needs scroll bars even when the zoom normally follows the
    // frame. The flag lets ZoomOut end this once the history is empty.
    if (IsImageWindow() && !di.m_autoZoom) {
        ShowScrollBars(true);
        m_scrollBarsForced = true;
    }
    QPoint target;
    if (view->ZoomIn(&target)) {
        MarkPanesStale(-1);
        di.SetROIBoxOn(0);
        RefreshPanes();
        if (m_dataView) {
            const QSize client = GetIdealFrameSize(true) - GetFrameOverhead();
            // Sent rather than posted, so the data view has taken the new picture size before the
            // views are updated and scrolled below.
            m_dataView->SendMessage(WM_SIZE, 0,
                                    MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
        }
        if (m_document) m_document->UpdateAllViews(nullptr, HINT_REFRESH_PICTURE, nullptr);
        if (di.m_autoZoom && IsImageWindow())
            for (const auto& pane : m_panes)
                if (auto* v = dynamic_cast<CScrollView*>(pane ? pane->view : nullptr))
                    if (pane->visible == 1 && v->GetMapMode() > 0) v->ScrollToPosition(target);
        AfterZoomChange();
    } else if (IsImageWindow()) {
        // Nothing was zoomed, so the record added above is taken off again; left there, the next
        // ZoomOut would spend a step on it.
        di.RemoveFirstROI();
    }
}

void CSplitFrame::ZoomOut()
{
    CDispInfo& di = *m_dispInfo;
    auto* view = dynamic_cast<CPaneView*>(GetActiveView());
    if (!view) return;
    CDRect* entry = di.GetFirstROI();
    // The view is asked first, even when the history is empty; the zoom is restored only when both
    // the view agrees and a record exists.
    if (view->ZoomOut() && entry) {
        di.SetROIBoxOn(0);
        QPoint kept;
        if (IsImageWindow()) {
            di.m_zoomX = entry->right;
            di.m_zoomY = entry->bottom;
            // Zoom and position are copied out before RemoveFirstROI, because entry points into
            // the list.
            kept = QPoint(static_cast<int>(std::lround(entry->left)), static_cast<int>(std::lround(entry->top)));
        }
        di.RemoveFirstROI();
        if (m_document) m_document->UpdateAllViews(nullptr, HINT_REFRESH_PICTURE, nullptr);
        if (IsImageWindow() && m_dataView) {
            const QSize client = GetIdealFrameSize(true) - GetFrameOverhead();
            m_dataView->SendMessage(WM_SIZE, 0,
                                    MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
            if (di.m_autoZoom)
                for (const auto& pane : m_panes)
                    if (auto* v = dynamic_cast<CScrollView*>(pane ? pane->view : nullptr))
                        if (pane->visible == 1 && v->GetMapMode() > 0) v->ScrollToPosition(kept);
        }
        MarkPanesStale(-1);
        AfterZoomChange();
    }
    if (m_scrollBarsForced && di.RoiCount() == 0) {
        // Cleared before the call, because SetFixedZoom can come back here through UnZoomAll.
        m_scrollBarsForced = false;
        SetFixedZoom(false);
    }
}

// Returns to the state before the first zoom in one step: the history is emptied down to its last
// record, and ZoomOut then restores that one. Without an active pane view nothing changes.
void CSplitFrame::UnZoomAll()
{
    CDispInfo& di = *m_dispInfo;
    auto* view = dynamic_cast<CPaneView*>(GetActiveView());
    if (!view) return;
    view->ZoomFull();
    std::optional<CDRect> oldest;
    while (di.RoiCount() > 0) {
        // Copied by value, since the record is removed on the next line. If zooms 1, 2 and 4 were
        // recorded, only the one with zoom 1 is put back.
        if (di.RoiCount() == 1 && di.GetFirstROI()) oldest = *di.GetFirstROI();
        di.RemoveFirstROI();
    }
    if (oldest)
        if (CDRect* entry = di.AddROI()) *entry = *oldest;
    ZoomOut();
    AfterZoomChange();
}

void CSplitFrame::Zoom1To1()
{
    // The history goes first: a record left in it would later bring back a zoom from before the
    // 1:1 view.
    UnZoomAll();
    CDispInfo& di = *m_dispInfo;
    di.m_zoomX = 1.0;
    di.m_zoomY = 1.0;
    // The frame for the unzoomed picture. While the zoom follows the frame it may already be cut
    // to the workspace, which the comparison with whole detects further down.
    QSize size = GetIdealFrameSize(false);
    const QSize whole = GetFrameOverhead() + GetPictureSize(false);
    if (!di.m_autoZoom) {
        SetPaneScaleToFit(size - GetFrameOverhead());
    } else {
        QSize maximum;
        if (GetMaxFrameSize(maximum, true)) size = size.boundedTo(maximum);
        SetPaneScrollSizes(GetPictureSize(true));
    }
    // Without the flag the size message would fit the zoom to the new frame and could undo the 1:1
    // just set.
    m_inSize = true;
    SizeWindow(size);
    m_inSize = false;
    // A picture the workspace cannot hold at 1:1 is fitted to the window its size message
    // gets: left at 1:1 without scroll bars, its far part could not be reached.
    if (!di.m_autoZoom && (size.width() < whole.width() || size.height() < whole.height())) {
        // Read back from the window, because its least width may have made it wider than the size
        // asked for.
        const QSize now = GetFrameRect().size();
        FitZoomToFrameSize(now.width(), now.height());
        RefreshPanes();
    }
    MarkPanesStale(-1);
    if (!di.m_autoZoom) ApplyPaneLayout();
    AfterZoomChange();
}

// Turns the held zoom on or off through a changed copy of the display settings. Returns FALSE when
// nothing changed or when called again from within itself; the guard is shared by all windows.
BOOL CSplitFrame::SetFixedZoom(bool on)
{
    if (g_inFixedZoom) return FALSE;
    g_inFixedZoom = true;
    CDispInfo copy;
    // ApplyFixedZoom compares the copy with the live settings, so asking for the mode already in
    // force does nothing there.
    copy.CopyFrom(m_dispInfo.get(), true);
    copy.m_autoZoom = on ? 1 : 0;
    const BOOL applied = ApplyFixedZoom(copy);
    AfterZoomChange();
    g_inFixedZoom = false;
    return applied;
}

BOOL CSplitFrame::ApplyFixedZoom(const CDispInfo& copy)
{
    if (!IsImageWindow()) return FALSE;
    CDispInfo& di = *m_dispInfo;
    if (copy.m_autoZoom && !di.m_autoZoom) {
        // The history is undone while the old mode is still set, since ZoomOut picks its steps by
        // m_autoZoom.
        UnZoomAll();
        di.m_autoZoom = copy.m_autoZoom;
        ShowScrollBars(true);
        const QRect window = GetFrameRect();
        // Runs after the mode has changed, so that the overhead includes the scroll bars. The zoom
        // found here is the one then held.
        const QSize fitted = FitZoomToFrameSize(window.width(), window.height());
        SetPaneScrollSizes(fitted - GetFrameOverhead());
        RefreshPanes();
        di.SetBitmapStale(1);
        AfterZoomChange();
        return TRUE;
    }
    if (!copy.m_autoZoom && di.m_autoZoom) {
        UnZoomAll();
        // Scrolled back to the start while the view is still in its scrolling mode.
        if (auto* view = dynamic_cast<CScrollView*>(m_dataView)) view->ScrollToPosition(QPoint(0, 0));
        di.m_autoZoom = copy.m_autoZoom;
        ShowScrollBars(false);
        QRect window = GetFrameRect();
        // OnSizing acts only after m_autoZoom is off. With the right border as the side, the width
        // is kept and the height follows the picture.
        OnSizing(WMSZ_RIGHT, window);
        m_inSize = true;
        SizeWindow(window.size());
        m_inSize = false;
        const QSize fitted = FitZoomToFrameSize(window.width(), window.height());
        SetPaneScaleToFit(fitted - GetFrameOverhead());
        RefreshPanes();
        di.SetBitmapStale(1);
        AfterZoomChange();
        return TRUE;
    }
    return FALSE;
}

// Places the window at the top-left of the workspace instead of using Qt's maximized state. An
// image window takes the largest frame for its picture, with the zoom fitted to it; another window
// takes the whole workspace.
void CSplitFrame::OnMaximize()
{
    QMdiSubWindow* sub = GetSubWindow();
    if (!sub) return;
    if (sub->isMinimized()) sub->showNormal();
    QSize size;
    if (IsImageWindow()) {
        // Done before measuring, so the largest frame is worked out from the unzoomed state.
        UnZoomAll();
        QSize maximum;
        size = GetMaxFrameSize(maximum, true) ? FitZoomToFrameSize(maximum.width(), maximum.height())
                                              : GetFrameRect().size();
    } else {
        size = GetMDIClientArea().size();
    }
    m_inSize = true;
    sub->setGeometry(QRect(QPoint(0, 0), size));
    m_inSize = false;
    if (IsImageWindow()) {
        const QSize client = size - GetFrameOverhead();
        if (m_dispInfo->m_autoZoom) {
            SetPaneScrollSizes(client);
            RefreshPanes();
        } else {
            SetPaneScaleToFit(client);
        }
    }
    MarkPanesStale(-1);
    // The resize ran with m_inSize set, so the layout it held back is done here, once.
    OnSizeImpl(0, size.width(), size.height());
}

// ---- the sub-window's own events ----

namespace {

// The borders a drag moves, as bits, and the WMSZ_ side they make.
enum : int
{
    kLeft = 1,
    kRight = 2,
    kTop = 4,
    kBottom = 8
};

int SideOf(int borders)
{
    const bool left = borders & kLeft, right = borders & kRight, top = borders & kTop, bottom = borders & kBottom;
    // Corners are tested first, because a corner also passes the tests for its single borders.
    // Right and bottom together, 2 + 8 = 10, give WMSZ_BOTTOMRIGHT.
    if (top && left) return CSplitFrame::WMSZ_TOPLEFT;
    if (top && right) return CSplitFrame::WMSZ_TOPRIGHT;
    if (bottom && left) return CSplitFrame::WMSZ_BOTTOMLEFT;
    if (bottom && right) return CSplitFrame::WMSZ_BOTTOMRIGHT;
    if (left) return CSplitFrame::WMSZ_LEFT;
    if (right) return CSplitFrame::WMSZ_RIGHT;
    if (top) return CSplitFrame::WMSZ_TOP;
    if (bottom) return CSplitFrame::WMSZ_BOTTOM;
    return 0;
}

// Qt has no sizing hook on an MDI child: a border drag of an image window is taken
// over here (each pointer position proposes the press rectangle with the dragged borders
// moved, and the window's rules answer), and the maximize button and the system menu's
// Maximize are given the window's own maximize.
class SizingFilter : public QObject
{
public:
    // The sub-window is the parent and deletes the filter with itself. The frame is a plain
    // pointer, valid only as long as alive has not expired.
    SizingFilter(CSplitFrame* frame, QMdiSubWindow* sub, std::weak_ptr<int> alive)
        : QObject(sub), m_frame(frame), m_sub(sub), m_alive(std::move(alive))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false leaves an event to Qt; the true results below keep Qt from running its
        // own drag beside this one.
        if (watched != m_sub || m_alive.expired()) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Windows without a picture have no aspect or zoom limits to keep, so their drags stay
            // with Qt.
            if (mouse->button() != Qt::LeftButton || !m_frame->IsImageWindow() || m_sub->isMaximized() ||
                m_sub->isMinimized())
                return false;
            m_borders = BordersAt(mouse->position().toPoint());
            if (!m_borders) return false;
            m_press = m_sub->geometry();
            // Global coordinates, because the window itself moves under the pointer when its left
            // or top border is dragged.
            m_pressPoint = mouse->globalPosition().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            if (!m_borders) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint delta = mouse->globalPosition().toPoint() - m_pressPoint;
            // Starts from the press rectangle each time, so corrections made to earlier positions
            // do not add up during the drag.
            QRect proposed = m_press;
            if (m_borders & kLeft) proposed.setLeft(m_press.left() + delta.x());
            if (m_borders & kRight) proposed.setRight(m_press.right() + delta.x());
            if (m_borders & kTop) proposed.setTop(m_press.top() + delta.y());
            if (m_borders & kBottom) proposed.setBottom(m_press.bottom() + delta.y());
            const QSize least = m_sub->minimumSizeHint().expandedTo(m_sub->minimumSize());
            // A proposal below the least size is swallowed and the window keeps its last geometry.
            if (proposed.width() < least.width() || proposed.height() < least.height()) return true;
            const QRect allowed = m_frame->ConstrainUserSizing(SideOf(m_borders), m_sub->geometry(), proposed);
            if (allowed != m_sub->geometry()) m_sub->setGeometry(allowed);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!m_borders || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            m_borders = 0;
            return true;
        case QEvent::WindowStateChange: {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            // Only the step into the maximized state counts; other state changes of a maximized
            // window pass by.
            if ((m_sub->windowState() & Qt::WindowMaximized) && !(change->oldState() & Qt::WindowMaximized)) {
                // The window is never maximized: it takes the size of its picture at the
                // top-left of the client instead, once Qt has finished its own step.
                std::weak_ptr<int> alive = m_alive;
                CSplitFrame* frame = m_frame;
                QPointer<QMdiSubWindow> sub = m_sub;
                // Queued with the filter as context, so Qt drops the call if the filter is gone.
                // The alive test covers the frame, which can end separately.
                QMetaObject::invokeMethod(
                    this,
                    [alive, frame, sub] {
                        if (alive.expired() || !sub) return;
                        sub->setWindowState(sub->windowState() & ~Qt::WindowMaximized);
                        frame->OnMaximize();
                    },
                    Qt::QueuedConnection);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // The borders under a point of the sub-window: outside its contents, with the
    // corners a little larger so that a corner is easy to catch.
    int BordersAt(QPoint p) const
    {
        const QWidget* contents = m_sub->widget();
        if (!contents) return 0;
        const QRect inner = contents->geometry();
        const int corner = 16;
        const int w = m_sub->width(), h = m_sub->height();
        // The top border is a strip as thick as the left one, at least 2 pixels, because the title
        // bar also lies above the contents and must stay free for moving the window.
        const int frame = std::max(inner.left(), 2);
        int borders = 0;
        if (p.x() < inner.left()) borders |= kLeft;
        if (p.x() > inner.right()) borders |= kRight;
        if (p.y() > inner.bottom()) borders |= kBottom;
        if (p.y() < frame) borders |= kTop;
        if (!borders) return 0;
        // Corners only extend a border already hit. With a left border of 4, the point (2, 10) is
        // on the left and within 16 of the top, so it becomes the top-left corner.
        if (borders & (kLeft | kRight)) {
            if (p.y() < corner) borders |= kTop;
            if (p.y() >= h - corner) borders |= kBottom;
        }
        if (borders & (kTop | kBottom)) {
            if (p.x() < corner) borders |= kLeft;
            if (p.x() >= w - corner) borders |= kRight;
        }
        return borders;
    }

    CSplitFrame* m_frame;
    QMdiSubWindow* m_sub;
    std::weak_ptr<int> m_alive;
    QRect m_press;
    QPoint m_pressPoint;
    // Zero means no drag is running; moves and releases are then left to Qt.
    int m_borders = 0;
};

} // namespace

// Answers a border drag in two steps: first the proposed rectangle is held to the largest frame,
// then OnSizing gives it the picture's aspect. The geometry before the move tells OnSizing whether
// the height changed.
QRect CSplitFrame::ConstrainUserSizing(int side, const QRect& before, const QRect& proposed)
{
    if (side == 0) return proposed;
    const bool leftSide = side == WMSZ_LEFT || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT;
    const bool topSide = side == WMSZ_TOP || side == WMSZ_TOPLEFT || side == WMSZ_TOPRIGHT;
    QRect rect = proposed;
    QSize maximum;
    // With a held zoom the limit is the frame of the picture at that zoom, since a larger one
    // would show empty space. Otherwise it is the largest frame the workspace allows.
    if (GetMaxFrameSize(maximum, !m_dispInfo->m_autoZoom)) {
        // Held at the largest frame size, the border that is not dragged stays put.
        if (rect.width() > maximum.width()) {
            if (leftSide)
                rect.setLeft(rect.right() + 1 - maximum.width());
            else
                rect.setWidth(maximum.width());
        }
        if (rect.height() > maximum.height()) {
            if (topSide)
                rect.setTop(rect.bottom() + 1 - maximum.height());
            else
                rect.setHeight(maximum.height());
        }
    }
    OnSizing(side, rect, before);
    return rect;
}

// Call it once the frame has its sub-window, and once for each: without one it does nothing, and a
// second call would add another filter.
void CSplitFrame::InstallSizingFilter()
{
    QMdiSubWindow* sub = GetSubWindow();
    if (!sub) return;
    sub->installEventFilter(new SizingFilter(this, sub, m_alive));
}

// The data window's splitter and pane records, and the frame operations that
// lay the panes out from the display state.
#include "app/datawindow/PaneSplitter.h"

#include "app/datawindow/SplitFrame.h"
#include "display/3DView.h"
#include "display/AxisView.h"
#include "display/ColorBarView.h"
#include "display/DispInfo.h"
#include "display/EmptyPane.h"
#include "display/PaneView.h"
#include "display/TickView.h"
#include "display/XSectView.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/View.h"
#include "platform/gdi/Font.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

using namespace fw;

// Lays out a data window as a fixed grid of panes, where a record per pane keeps its cell, wanted
// size, visibility flag and view. The frame first works out sizes and flags from the display
// state, then each record writes its size into the splitter's shared row and column settings.
// Last, the splitter recalculates, giving the data row whatever height the other rows leave. That
// order matters, because the leftover is computed from row sizes already stored. The data view can
// also be swapped for another class while its cell stays the same.
IMPLEMENT_DYNCREATE(CMySplitWnd, CSplitterWnd)

namespace {

// The pane classes the table names. Naming their records here makes the static
// library link their objects; the lookup itself is by name.
const CRuntimeClass* const kLinkedPaneClasses[] = {
    RUNTIME_CLASS(CCBarView),  RUNTIME_CLASS(CVXSectView), RUNTIME_CLASS(CVAxisView), RUNTIME_CLASS(CTickView),
    RUNTIME_CLASS(CHAxisView), RUNTIME_CLASS(CHXSectView), RUNTIME_CLASS(C3DView),
};

constexpr int kXSectionWidth = 45;
// Also the least height of the horizontal axis row when both axes and both sections are on.
constexpr int kYAxisWidth = 60;
constexpr int kHXSectionHeight = 45;

} // namespace

// ---- splitter ----

CMySplitWnd::CMySplitWnd() = default;

void CMySplitWnd::MakeThinBars()
{
    // Overhead and RecalcLayout subtract the gap and border fields, so a change here moves every
    // size derived from them.
    m_cxSplitter = m_cySplitter = 2;
    m_cxSplitterGap = m_cySplitterGap = 2;
    m_cxBorder = m_cyBorder = 0;
}

BOOL CMySplitWnd::CreateGrid(CWnd* parent)
{
    if (!CreateStatic(parent, 4, 3, WS_CHILD | WS_VISIBLE | WS_BORDER, AFX_IDW_PANE_FIRST)) return FALSE;
    SetFixedBars(std::set<int>(std::begin(kFixedBars), std::end(kFixedBars)));
    return TRUE;
}

// Pixels the grid spends on borders and gaps rather than panes. With the thin bars, 3 columns and
// 4 rows cost 4 across and 6 down. Counts are raised to 1 so that an empty grid gives no negative
// gap total.
QSize CMySplitWnd::Overhead() const
{
    const int cols = std::max(GetColumnCount(), 1);
    const int rows = std::max(GetRowCount(), 1);
    return {2 * m_cxBorder + (cols - 1) * m_cxSplitterGap, 2 * m_cyBorder + (rows - 1) * m_cySplitterGap};
}

// Only stores the values; they take effect at the next RecalcLayout. A negative height counts as
// 0.
void CMySplitWnd::SetStretchRow(int row, int lastRowHeight)
{
    m_stretchRow = row;
    m_lastRowHeight = std::max(lastRowHeight, 0);
}

void CMySplitWnd::RecalcLayout()
{
    // The grid's last row takes what is left over; here that is the horizontal cross
    // section, so the stretch row (the data) takes the slack instead and leaves the
    // last row exactly its own height (none when hidden).
    const int rows = GetRowCount();
    // The stretch row must lie above the last row; otherwise the base layout runs unchanged.
    if (m_hWnd && m_stretchRow >= 0 && m_stretchRow < rows - 1) {
        // For example, a window 400 high with no border, three gaps of 2, a last row of 45, one
        // other open row of 60 and no scroll bar leaves 400 - 6 - 45 - 60 = 289 for the stretch
        // row.
        int height = m_hWnd->height() - 2 * m_cyBorder - (rows - 1) * m_cySplitterGap - m_lastRowHeight;
        if (QScrollBar* bar = GetScrollBar(SB_HORZ, 0)) height -= bar->sizeHint().height();
        for (int r = 0; r < rows - 1; ++r) {
            const RowColInfo& info = m_rows[static_cast<std::size_t>(r)];
            // A row whose ideal size is below its minimum is not counted as taking space.
            if (r != m_stretchRow && info.idealSize >= info.minSize) height -= std::max(info.idealSize, 0);
        }
        // Keeps the row at 3 or more even when the other rows use up the whole window.
        m_rows[static_cast<std::size_t>(m_stretchRow)].idealSize = std::max(height, 3);
    }
    CSplitterWnd::RecalcLayout();
}

void CMySplitWnd::OnInvertTracker(const QRect& rect)
{
    if (rect.isEmpty()) return;
    CSplitterWnd::OnInvertTracker(rect);
}

// ---- pane records ----

const CRuntimeClass* SplitPane::ViewClassFor(const char* name)
{
    for (const CRuntimeClass* c : kLinkedPaneClasses)
        if (name && std::strcmp(c->m_lpszClassName, name) == 0) return c;
    if (const CRuntimeClass* c = CRuntimeClass::FromName(name)) return c;
    // An unknown name still yields a usable class, so callers need no null check.
    return RUNTIME_CLASS(CNulView);
}

const CRuntimeClass* SplitPane::DataViewClassFor(bool image)
{
    // The image view is not in the linked table, so it is found only through the runtime class
    // registry, with the empty pane as fallback.
    return ViewClassFor(image ? "CImageView" : "C3DView");
}

SplitPane::SplitPane(int id, int visibleFlag, int cellRow, int cellColumn, QSize wanted,
                     const CRuntimeClass* cls, CMySplitWnd* owner, CCreateContext* context)
    : paneId(id), row(cellRow), column(cellColumn), width(wanted.width()), height(wanted.height()),
      viewClass(cls), splitter(owner)
{
    // The 5 by 5 size is only a starting value; ApplySize sets the real row and column later.
    if (splitter && splitter->CreateView(row, column, viewClass, QSize(5, 5), context))
        view = dynamic_cast<CView*>(splitter->GetPane(row, column));
    SetVisible(visibleFlag);
    if (auto* pane = dynamic_cast<CPaneView*>(view)) pane->SetPaneId(paneId);
    // The strip under the vertical section is vertical, the one beside the horizontal section horizontal.
    if (auto* strip = dynamic_cast<CTickView*>(view))
        strip->SetStripKind(paneId == 6 ? CPaneView::KIND_VERTICAL : CPaneView::KIND_HORIZONTAL);
}

// Any nonzero flag, including the -1 given to corner panes, makes the view active. The record's
// width and height are copied to the view here, so they must be set before this call.
void SplitPane::SetVisible(int flag)
{
    visible = flag;
    if (auto* pane = dynamic_cast<CPaneView*>(view)) {
        pane->SetPaneActive(flag != 0);
        pane->SetFixedSize(width, height);
    }
}

// Zeroes a whole row or column, which also affects the other panes in it.
void SplitPane::Collapse()
{
    if (!splitter) return;
    // The vertical kinds give up their column, the others their row.
    auto* pane = dynamic_cast<CPaneView*>(view);
    if (pane && pane->GetPaneKind() == CPaneView::KIND_VERTICAL)
        splitter->SetColumnInfo(column, 0, 0);
    else
        splitter->SetRowInfo(row, 0, 0);
}

// Writes the wanted size to the pane's row and column. A size of -1 means use the default, while 0
// leaves the setting alone, so a corner beside a hidden pane does not reopen what that pane
// collapsed. With keepViewSize the grid changes but the view's own fixed size does not.
void SplitPane::ApplySize(bool keepViewSize, QSize defaultSize)
{
    if (!splitter) return;
    if (visible == 0) {
        Collapse();
        return;
    }
    auto* pane = dynamic_cast<CPaneView*>(view);
    int current = 0, minimum = 0;
    splitter->GetRowInfo(row, current, minimum);
    // Collapse stores a minimum of 0, so a row that opens again gets at least 3 back.
    minimum = std::max(minimum, 3);
    int ideal = height != -1 ? height : defaultSize.height();
    if (ideal > 0 && ideal != current) {
        splitter->SetRowInfo(row, ideal, minimum);
        if (!keepViewSize && pane) pane->SetFixedSize(pane->GetFixedWidth(), ideal);
    }
    splitter->GetColumnInfo(column, current, minimum);
    minimum = std::max(minimum, 3);
    ideal = width != -1 ? width : defaultSize.width();
    if (ideal > 0 && ideal != current) {
        splitter->SetColumnInfo(column, ideal, minimum);
        if (!keepViewSize && pane) pane->SetFixedSize(ideal, pane->GetFixedHeight());
    }
}

void SplitPane::InitialUpdate()
{
    if (view) view->OnInitialUpdate();
}

// ---- frame layout ----

void CSplitFrame::ComputePaneLayout()
{
    if (!m_clientCreated) return;
    const CDispInfo& di = *m_dispInfo;
    auto& p = m_panes;

    // The X axis is two text lines of "0" high in the shared horizontal axis font.
    const int textHeight = QFontMetrics(gdi::FontFromLogFont(di.m_horzFont)).boundingRect(QStringLiteral("0")).height();
    // With a text height of 9 this is 2 * 9 + 6 = 24, or 34 with the horizontal section on. If
    // both axes and both sections are on, the step below raises it to 60.
    p[8]->height = di.m_xAxisOn ? 2 * textHeight + 6 + (di.m_hCrossSectionOn ? 10 : 0) : 0;
    p[4]->width = di.m_yAxisOn ? kYAxisWidth : 0;
    p[3]->width = di.m_vCrossSectionOn ? kXSectionWidth : 0;
    p[11]->height = di.m_hCrossSectionOn ? kHXSectionHeight : 0;
    // With both axes and both sections the tick strips write the limits: the strip under the
    // vertical section (in this row) writes them along its height, and gets the room the strip
    // beside the horizontal section (as wide as the vertical axis) gives them, so both show
    // them alike and whole.
    if (di.m_xAxisOn && di.m_yAxisOn && di.m_hCrossSectionOn && di.m_vCrossSectionOn)
        p[8]->height = std::max(p[8]->height, p[4]->width);

    // A corner takes its width from one neighbour and its height from another, so this must run
    // after the neighbours' sizes are final, including the raised axis height.
    auto corner = [&](int pane, int widthFrom, int heightFrom) {
        p[static_cast<std::size_t>(pane)]->width = p[static_cast<std::size_t>(widthFrom)]->width;
        p[static_cast<std::size_t>(pane)]->height = p[static_cast<std::size_t>(heightFrom)]->height;
    };
    corner(6, 3, 8);
    corner(10, 4, 11);
    corner(0, 3, 2);
    corner(1, 4, 2);
    corner(7, 4, 8);
    corner(9, 3, 11);

    p[2]->SetVisible(IsImageWindow() && di.m_colourBarOn ? 1 : 0);
    p[3]->SetVisible(di.m_vCrossSectionOn ? 1 : 0);
    p[4]->SetVisible(di.m_yAxisOn ? 1 : 0);
    p[5]->SetVisible(1);
    p[8]->SetVisible(di.m_xAxisOn ? 1 : 0);
    p[11]->SetVisible(di.m_hCrossSectionOn ? 1 : 0);
    // The value -1 keeps corners active but never 0, so they do not collapse a row or column
    // themselves; the neighbours they border do that.
    for (int id : {6, 10, 0, 1, 7, 9})
        p[static_cast<std::size_t>(id)]->SetVisible(-1);
}

void CSplitFrame::ApplyPaneLayout()
{
    if (!m_clientCreated) return;
    QSize defaultSize;
    // An image without auto zoom defaults to its picture size; everything else fills the frame
    // less its overhead.
    if (IsImageWindow() && !m_dispInfo->m_autoZoom) {
        defaultSize = GetPictureSize(true);
    } else {
        const QSize frame = GetFrameRect().size();
        defaultSize = frame - GetFrameOverhead();
    }
    const bool keep = IsImageWindow();
    for (auto& pane : m_panes)
        if (pane) pane->ApplySize(keep, defaultSize);
    // Applied again after the loop so that the data pane has the last say over the row and column
    // it shares with other panes.
    m_panes[kDataPane]->ApplySize(keep, defaultSize);
    GiveDataPaneTheSlack();
    m_splitter.RecalcLayout();
    RecalcLayout(TRUE);
}

void CSplitFrame::GiveDataPaneTheSlack()
{
    int lastRow = 0;
    // A hidden section keeps no height, so its share goes to the data row.
    if (m_panes[11]->visible != 0) lastRow = std::max(m_panes[11]->height, 0);
    m_splitter.SetStretchRow(m_panes[kDataPane]->row, lastRow);
}

void CSplitFrame::RefreshPanes()
{
    ComputePaneLayout();
    ApplyPaneLayout();
    // Views get their initial update only after the grid has its new sizes.
    for (auto& pane : m_panes)
        if (pane) pane->InitialUpdate();
}

CView* CSplitFrame::ShowScrollBars(bool show)
{
    const bool on = show && IsImageWindow();
    // Set before the loops, which look up the splitter's bars. Those shared bars are enabled but
    // hidden, and the data view's own bars are shown instead.
    m_splitter.SetScrollStyle(on ? (WS_HSCROLL | WS_VSCROLL) : 0);
    if (on) {
        for (int c = 0; c < m_splitter.GetColumnCount(); ++c)
            if (QScrollBar* bar = m_splitter.GetScrollBar(0, c)) {
                bar->setEnabled(true);
                bar->hide();
            }
        for (int r = 0; r < m_splitter.GetRowCount(); ++r)
            if (QScrollBar* bar = m_splitter.GetScrollBar(1, r)) {
                bar->setEnabled(true);
                bar->hide();
            }
        if (auto* view = dynamic_cast<CScrollView*>(m_dataView)) {
            if (QScrollBar* bar = view->GetScrollBarCtrl(0)) bar->show();
            if (QScrollBar* bar = view->GetScrollBarCtrl(1)) bar->show();
        }
    }
    m_splitter.RecalcLayout();
    return m_dataView;
}

// Destroys the data view and builds one of another class in the same cell. Cell, document and size
// are read first because the old view and its record are gone afterwards. Returns null if no view
// could be created, leaving a record without a view in the slot.
CView* CSplitFrame::ReplaceDataView(const CRuntimeClass* viewClass)
{
    std::unique_ptr<SplitPane>& slot = m_panes[kDataPane];
    const int row = slot->row;
    const int column = slot->column;
    CView* old = slot->view;
    CDocument* doc = old ? old->GetDocument() : (m_document ? static_cast<CDocument*>(m_document) : nullptr);
    const QSize oldSize = old && old->GetSafeHwnd() ? old->GetSafeHwnd()->size() : QSize();
    // Clears the frame's active view before it is destroyed, so the frame does not keep pointing
    // at it.
    if (GetActiveView() == old) SetActiveView(nullptr, FALSE);
    if (old) {
        old->SetDlgCtrlID(0); // the cell is free at once, not when the widget goes
        old->DestroyWindow();
    }
    slot.reset();
    m_dataView = nullptr;

    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = doc ? doc->GetDocTemplate() : nullptr;
    // The -1 sizes make the new pane follow the default size in the next ApplySize.
    slot = std::make_unique<SplitPane>(kDataPane, 1, row, column, QSize(-1, -1), viewClass, &m_splitter, &context);
    CView* view = slot->view;
    m_dataView = view;
    if (!view) return nullptr;
    SetActiveView(view, FALSE);
    m_splitter.SetActivePane(row, column, view);
    view->OnInitialUpdate();
    // Comes after the initial update, so the old size replaces whatever size that step gave the
    // view.
    if (oldSize.isValid() && view->GetSafeHwnd()) view->GetSafeHwnd()->resize(oldSize);
    if (auto* pane = dynamic_cast<CPaneView*>(view)) pane->SetSizesValid(0);
    return view;
}

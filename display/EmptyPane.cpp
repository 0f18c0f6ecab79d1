// Empty pane: a splitter slot without a view of its own. Draws nothing, ignores mouse
// and keys. User-interface thread only.
#include "display/EmptyPane.h"

using namespace fw;

IMPLEMENT_DYNCREATE(CNulView, CPaneView)

CNulView::CNulView()
{
    m_paneKind = KIND_BOTH;
    m_paneActive = 0;
}

void CNulView::OnDraw(gdi::CDC*) {}

BOOL CNulView::OnPreparePrinting(gdi::CPrintInfo*) { return TRUE; }
void CNulView::OnBeginPrinting(gdi::CDC*, gdi::CPrintInfo*) {}
void CNulView::OnEndPrinting(gdi::CDC*, gdi::CPrintInfo*) {}

void CNulView::OnSize(UINT type, int cx, int cy)
{
    if (m_paneActive) CPaneView::OnSize(type, cx, cy);
}

void CNulView::OnPaint()
{
    Invalidate(FALSE);
    CView::OnPaint();
}

BOOL CNulView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_SETCURSOR:
    case WM_KEYDOWN:
    case WM_KEYUP:
        // None of the pane view's selection, cursor or key behaviour.
        if (pResult) *pResult = DefWindowProc(message, wParam, lParam);
        return TRUE;
    default: return CPaneView::OnWndMsg(message, wParam, lParam, pResult);
    }
}

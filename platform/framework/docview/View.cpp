// Views: their widget paints through OnDraw, they join their document on creation
// and route commands to it.
#include "platform/framework/docview/View.h"

#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PrintJob.h"

#include <QPaintEvent>
#include <QWidget>

namespace fw {

// Connects a view's Qt widget with its document and frame. Creation attaches the view to the
// document passed in the create context, WM_INITIALUPDATE then triggers the first OnUpdate, and
// that invalidates the widget. Painting runs from the widget's paint event through OnPaint and
// PaintTo to OnPrepareDC and OnDraw. On destruction the view detaches from frame, document and
// widget, so that they do not call a view that is gone.
IMPLEMENT_DYNAMIC(CView, CWnd)

// The widget of a view: paints through the view and takes the focus on a click so
// the frame knows which view is active.
class ViewWidget : public QWidget {
public:
    ViewWidget(CView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Not opaque, so Qt clears the area before the paint event and OnDraw may leave parts of
        // it undrawn.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    // Called by ~CView, as the widget may outlive the view; a later paint or click then skips it.
    void Forget() { m_view = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_view)
            m_view->OnPaint();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (m_view) {
            if (CFrameWnd* frame = m_view->GetParentFrame())
                frame->SetActiveView(m_view);
        }
        QWidget::mousePressEvent(e);
    }

private:
    CView* m_view;
};

CView::CView() { m_bAutoDelete = TRUE; }

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    if (auto* w = dynamic_cast<ViewWidget*>(m_hWnd.data()))
        w->Forget();
}

QWidget* CView::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    auto* w = new ViewWidget(this, parent);
    if (cs.rect.isValid())
        w->setGeometry(cs.rect);
    return w;
}

int CView::OnCreate(CREATESTRUCT* cs)
{
    if (cs && cs->lpCreateParams) {
        // Nothing checks the type: whoever sets lpCreateParams for a view must pass a
        // CCreateContext.
        auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
        if (context->m_pCurrentDoc)
            context->m_pCurrentDoc->AddView(this);
    }
    return 0;
}

void CView::PostNcDestroy()
{
    // Detach from frame and document before the base call, while this object is still fully
    // usable.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    CWnd::PostNcDestroy();
}

BOOL CView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_INITIALUPDATE) {
        OnInitialUpdate();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnPrepareDC(gdi::CDC*, gdi::CPrintInfo*) {}

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnPreparePrinting(gdi::CPrintInfo*) { return TRUE; }
void CView::OnBeginPrinting(gdi::CDC*, gdi::CPrintInfo*) {}
// OnPrepareDC is not called here, because the print job runs it as a separate callback.
void CView::OnPrint(gdi::CDC* dc, gdi::CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(gdi::CDC*, gdi::CPrintInfo*) {}

void CView::PaintTo(gdi::CDC* dc)
{
    // A null info means drawing outside a print job, so overrides of OnPrepareDC have to accept
    // it.
    OnPrepareDC(dc, nullptr);
    OnDraw(dc);
}

void CView::OnPaint()
{
    if (!m_hWnd)
        return;
    gdi::CDC dc(static_cast<QPaintDevice*>(m_hWnd.data()));
    PaintTo(&dc);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

} // namespace fw

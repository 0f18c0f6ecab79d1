// Base of every view: a child window of a frame that shows one document, draws with
// OnDraw on a device context and hears of document changes through OnUpdate.
// Lives on the user-interface thread.
#pragma once

#include "platform/framework/Wnd.h"

namespace gdi {
class CDC;
struct CPrintInfo;
} // namespace gdi

namespace fw {

class CDocument;
class CFrameWnd;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    virtual void OnInitialUpdate();
    // Default: redraws the whole view.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnDraw(gdi::CDC* dc) = 0;
    // Sets the mapping of a device context before drawing (screen or printer).
    virtual void OnPrepareDC(gdi::CDC* dc, gdi::CPrintInfo* info = nullptr);
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);

    // Printing hooks; OnPrint draws with OnDraw by default.
    virtual BOOL OnPreparePrinting(gdi::CPrintInfo* info);
    virtual void OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info);
    virtual void OnPrint(gdi::CDC* dc, gdi::CPrintInfo* info);
    virtual void OnEndPrinting(gdi::CDC* dc, gdi::CPrintInfo* info);

    // Commands go to the view, then to its document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Draws the view as its paint event does (tests and memory images).
    void PaintTo(gdi::CDC* dc);

    // Called by the document (AddView/RemoveView).
    void SetDocumentPointer(CDocument* doc) { m_pDocument = doc; }

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void PostNcDestroy() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The widget's paint event: prepares a DC on the widget and calls OnDraw.
    virtual void OnPaint();
    friend class ViewWidget;

    CDocument* m_pDocument = nullptr;
};

} // namespace fw

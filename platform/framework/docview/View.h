// Base of every view: a child window of a frame that shows one document, draws with
// OnDraw on a device context and hears of document changes through OnUpdate.
// Lives on the user-interface thread.
#pragma once

#include "platform/framework/base/Wnd.h"

#include <QImage>
#include <vector>

class QPrinter;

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

    // File > Print (the page-range dialog, then the printer, or a PDF file after a file
    // prompt when no printer is installed) and File > Print Preview, for the views that
    // map them (MapPrintCommands).
    void OnFilePrint();
    void OnFilePrintPreview();
    // The job over a printer: OnBeginPrinting, per page OnPrepareDC and OnPrint, then
    // OnEndPrinting; the pages printed, -1 when the printer could not start.
    int DoPrintJob(QPrinter& printer, gdi::CPrintInfo& info);
    // The same pages drawn on images of the printable page at the given resolution.
    std::vector<QImage> RenderPrintPages(QSize pageSize, int dpi, gdi::CPrintInfo& info);
    // Where a print without printer goes by default: the document's folder and name, ".pdf".
    QString DefaultPdfPath() const;

    // Commands go to the view, then to its document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Draws the view as its paint event does (tests and memory images).
    void PaintTo(gdi::CDC* dc);

    // Called by the document (AddView/RemoveView).
    void SetDocumentPointer(CDocument* doc) { m_pDocument = doc; }

protected:
    // Maps File > Print and Print Preview to this view.
    void MapPrintCommands();
    CWnd* PrintOwner() const;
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

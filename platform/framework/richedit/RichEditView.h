// The rich-edit view of text documents: a view whose window is a rich-edit control
// (RichEditWidget), with word-wrap modes, page margins for printing, the edit commands,
// and hooks that tell derived views each change with its kind and each caret move.
// Key and mouse handlers mapped by a derived view run first and pass the event on
// with Default(). User-interface thread only.
#pragma once

#include "platform/framework/richedit/RichEditCtrl.h"
#include "platform/framework/richedit/RichEditWidget.h"
#include "platform/framework/docview/View.h"

#include <QMargins>
#include <memory>

class QPrinter;
class QTextDocument;

namespace fw {

class CRichEditDoc;

constexpr int WrapNone = 0;
constexpr int WrapToWindow = 1;
constexpr int WrapToTargetDevice = 2;

class CRichEditView : public CView {
    DECLARE_DYNAMIC(CRichEditView)
public:
    CRichEditView();
    ~CRichEditView() override;

    CRichEditCtrl GetRichEditCtrl() const;
    RichEditWidget* GetEditWidget() const;
    CRichEditDoc* GetDocument() const;

    // WrapNone, WrapToWindow (the default) or WrapToTargetDevice (the printed page width).
    void SetWordWrap(int mode);
    int GetWordWrap() const { return m_nWordWrap; }
    // Recomputes the wrap for the target device before printing.
    void WrapChanged();

    // Page margins of printing, in twips.
    QMargins m_rectMargin{1800, 1440, 1800, 1440};

    // Streams the contents of the view (documents call this from Serialize).
    bool Stream(QIODevice& device, bool storing, bool rich);

    // Printing: lays the text out on the printer's pages (within the margins) and
    // prints the pages of the info's range; answers the pages printed, -1 on failure.
    int PrintTo(QPrinter& printer, gdi::CPrintInfo& info);
    int PrintToPdf(const QString& path, gdi::CPrintInfo& info);
    // The number of pages the text fills on a page of that size in device pixels at dpi.
    int CountPages(QSize pageSize, int dpi);

    void OnDraw(gdi::CDC* dc) override;
    void OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;
    void OnPrint(gdi::CDC* dc, gdi::CPrintInfo* info) override;
    void OnEndPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // After every change of the contents, with its kind and place.
    virtual void OnTextChange(const EditChange& change);
    // After the caret or the selection moved.
    virtual void OnSelChange();

private:
    friend class RichEditEventTap;
    void layoutForPage(QSize pageSize, int dpi);

    int m_nWordWrap = WrapToWindow;
    QEvent* m_currentInput = nullptr; // the key or mouse event a handler may pass on
    std::unique_ptr<QTextDocument> m_printDocument;
    QRectF m_printBody;
};

} // namespace fw

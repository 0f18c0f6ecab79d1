// The rich-edit view: widget, input passed through the window's handlers, change
// hooks, edit commands and paged printing of the text.
#include "platform/framework/richedit/RichEditView.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/richedit/RichEditDoc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PrintJob.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextDocument>
#include <cmath>

namespace fw {

IMPLEMENT_DYNAMIC(CRichEditView, CView)

// Sends key and mouse input of the editor through the view's window procedure, so
// a handler the derived view maps runs first and decides whether the editor sees it.
class RichEditEventTap : public QObject {
public:
    // The watched widget is the parent and so owns the tap; the view is only borrowed.
    RichEditEventTap(CRichEditView* view, QObject* parent) : QObject(parent), m_view(view) {}
    // After this the filter lets every event through to the editor.
    void Forget() { m_view = nullptr; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!m_view)
            return false;
        UINT message = WM_NULL;
        WPARAM wp = 0;
        LPARAM lp = 0;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            message = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
            // Handlers receive Qt's key code in wParam.
            wp = static_cast<WPARAM>(e->key());
            // Bit 30 is the previous-state bit of WM_KEYDOWN: it is set for the repeats of a held
            // key and clear for the first press.
            lp = e->isAutoRepeat() ? 0x40000000 : 0;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            message = MouseMessageOf(e);
            // On release, buttons() no longer contains the button that went up, so it is added
            // back.
            wp = MouseKeysOf(e->buttons() | e->button(), e->modifiers());
            const QPoint p = e->position().toPoint();
            lp = MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y()));
            break;
        }
        default:
            return false;
        }
        if (message == WM_NULL)
            return false;
        // A handler may run a nested event loop in which more input arrives here. Saving the outer
        // event lets the outer message find its own again afterwards.
        QEvent* outer = m_view->m_currentInput;
        m_view->m_currentInput = event;
        m_view->SendMessage(message, wp, lp);
        // Tested again because Forget may have been called while the message was handled.
        if (m_view)
            m_view->m_currentInput = outer;
        // The editor does not get the event from Qt any more. It sees it only if the message
        // reaches DefWindowProc, which forwards it; a handler that does not pass the message on
        // swallows the input.
        return true;
    }

private:
    CRichEditView* m_view;
};

// The widget does not exist yet at this point, so each command fetches the control when it runs.
// Update handlers enable changes to the text only where the editor can be written to, while
// copying needs just a selection.
CRichEditView::CRichEditView()
{
    MapCommand(ID_EDIT_CUT, [this] { GetRichEditCtrl().Cut(); });
    MapCommand(ID_EDIT_COPY, [this] { GetRichEditCtrl().Copy(); });
    MapCommand(ID_EDIT_PASTE, [this] { GetRichEditCtrl().Paste(); });
    MapCommand(ID_EDIT_UNDO, [this] { GetRichEditCtrl().Undo(); });
    MapCommand(ID_EDIT_CLEAR, [this] { GetRichEditCtrl().Clear(); });
    MapCommand(ID_EDIT_SELECT_ALL, [this] { GetRichEditCtrl().SetSel(0, -1); });
    auto hasSelection = [this] {
        long s = 0, e = 0;
        GetRichEditCtrl().GetSel(s, e);
        return s != e;
    };
    auto writable = [this] { return GetEditWidget() && !GetEditWidget()->isReadOnly(); };
    MapUpdate(ID_EDIT_CUT, [=](CCmdUI* ui) { ui->Enable(hasSelection() && writable()); });
    MapUpdate(ID_EDIT_CLEAR, [=](CCmdUI* ui) { ui->Enable(hasSelection() && writable()); });
    MapUpdate(ID_EDIT_COPY, [=](CCmdUI* ui) { ui->Enable(hasSelection()); });
    MapUpdate(ID_EDIT_PASTE, [=](CCmdUI* ui) {
        const QClipboard* clip = QApplication::clipboard();
        // Only text counts: a clipboard holding just a picture leaves Paste disabled.
        ui->Enable(writable() && clip && !clip->text().isEmpty());
    });
    MapUpdate(ID_EDIT_UNDO, [this](CCmdUI* ui) { ui->Enable(GetRichEditCtrl().CanUndo()); });
}

CRichEditView::~CRichEditView()
{
    if (RichEditWidget* w = GetEditWidget()) {
        // These callbacks capture the view, and the widget may outlive it, so they are cleared
        // before the view goes.
        w->onChange = nullptr;
        w->onSelChange = nullptr;
        w->onFocusIn = nullptr;
        for (auto* tap : w->findChildren<RichEditEventTap*>())
            tap->Forget();
        for (auto* tap : w->viewport()->findChildren<RichEditEventTap*>())
            tap->Forget();
    }
}

QWidget* CRichEditView::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    auto* edit = new RichEditWidget(parent);
    if (cs.rect.isValid())
        edit->setGeometry(cs.rect);
    // Only "no wrap" is told apart here; the fixed width for the target device is worked out in
    // WrapChanged.
    edit->setLineWrapMode(m_nWordWrap == WrapNone ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    return edit;
}

int CRichEditView::OnCreate(CREATESTRUCT* cs)
{
    if (CView::OnCreate(cs) == -1)
        return -1;
    RichEditWidget* edit = GetEditWidget();
    // The rest depends on RichEditWidget's hooks, so creation fails if the window holds another
    // kind of widget.
    if (!edit)
        return -1;
    // Installed after the window's own filter, so it sees the input first.
    edit->installEventFilter(new RichEditEventTap(this, edit));
    // Qt delivers keys to the text edit itself but mouse input to its viewport, hence a second
    // tap.
    edit->viewport()->installEventFilter(new RichEditEventTap(this, edit->viewport()));
    // Format changes do not mark the document as modified, but OnTextChange hears of them as well.
    // The document is marked first, so the hook already sees the new state.
    edit->onChange = [this](const EditChange& change) {
        if (change.kind != EditKind::Format && m_pDocument)
            m_pDocument->SetModifiedFlag(TRUE);
        OnTextChange(change);
    };
    edit->onSelChange = [this] { OnSelChange(); };
    // The test for the active view avoids activating it again each time the focus returns.
    edit->onFocusIn = [this] {
        if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this)
            frame->SetActiveView(this);
    };
    // The bar has already moved when this message goes out, so a handler can follow the scrolling
    // but not prevent it.
    QObject::connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, edit, [this](int value) {
        SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(value)), 0);
    });
    return 0;
}

// Last stop of the input path: the tap stores the Qt event and sends a message, mapped handlers
// run, and what they pass on arrives here and goes to the editor. Key and mouse messages sent
// without a matching Qt event behind them do nothing and answer 0.
LRESULT CRichEditView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    RichEditWidget* edit = GetEditWidget();
    QEvent* input = m_currentInput;
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (edit && input && (input->type() == QEvent::KeyPress || input->type() == QEvent::KeyRelease)) {
            m_currentInput = nullptr; // passed on once
            edit->ForwardKeyEvent(static_cast<QKeyEvent*>(input));
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (edit && input && dynamic_cast<QMouseEvent*>(input)) {
            // Cleared before forwarding, so a second default call for the same message cannot
            // deliver the click twice.
            m_currentInput = nullptr;
            edit->ForwardMouseEvent(static_cast<QMouseEvent*>(input));
        }
        return 0;
    case WM_SETTEXT: {
        // lParam carries a pointer to a QString, not to characters; null empties the text.
        const auto* text = reinterpret_cast<const QString*>(lParam);
        GetRichEditCtrl().SetText(text ? *text : QString());
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<QString*>(lParam);
        if (!out)
            return 0;
        *out = GetRichEditCtrl().GetText();
        // wParam is the most characters wanted, with WPARAM(-1) for no limit. The text "ab\r\ncd"
        // with a limit of 3 comes back as "ab\r", and the answer is 3.
        if (wParam != WPARAM(-1) && out->size() > qsizetype(wParam))
            out->truncate(qsizetype(wParam));
        return out->size();
    }
    default:
        return CView::DefWindowProc(message, wParam, lParam);
    }
}

// Each call wraps the widget anew; the wrapper owns nothing.
CRichEditCtrl CRichEditView::GetRichEditCtrl() const { return CRichEditCtrl(GetEditWidget()); }

// Null before the widget is created, after it is gone, or when it is of another class, so callers
// must test it.
RichEditWidget* CRichEditView::GetEditWidget() const { return dynamic_cast<RichEditWidget*>(m_hWnd.data()); }

CRichEditDoc* CRichEditView::GetDocument() const { return dynamic_cast<CRichEditDoc*>(m_pDocument); }

void CRichEditView::SetWordWrap(int mode)
{
    // The mode may be set before the widget exists: WrapChanged then does nothing, and
    // CreateWidget reads the member later.
    m_nWordWrap = mode;
    WrapChanged();
}

void CRichEditView::WrapChanged()
{
    RichEditWidget* edit = GetEditWidget();
    if (!edit)
        return;
    switch (m_nWordWrap) {
    case WrapNone:
        edit->setLineWrapMode(QTextEdit::NoWrap);
        break;
    case WrapToTargetDevice: {
        // The printable width of an A4 page within the margins, in screen pixels.
        const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Inch);
        const int dpi = edit->logicalDpiX();
        // Margins are in twips, 1440 to the inch. At 96 dpi with one inch on both sides, A4 gives
        // about 794 - 192, cut to 601 pixels.
        const double width = page.width() * dpi - (m_rectMargin.left() + m_rectMargin.right()) * dpi / 1440.0;
        edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
        // Margins wider than the page would give a negative width, so at least one pixel is kept.
        edit->setLineWrapColumnOrWidth(std::max(1, static_cast<int>(width)));
        break;
    }
    default:
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
        break;
    }
}

bool CRichEditView::Stream(QIODevice& device, bool storing, bool rich)
{
    CRichEditCtrl ctrl = GetRichEditCtrl();
    if (!ctrl.IsValid())
        return false;
    const int format = rich ? SF_RTF : SF_TEXT;
    return storing ? ctrl.StreamOut(format, device) : ctrl.StreamIn(format, device);
}

// Does nothing here; derived views override it to react to edits.
void CRichEditView::OnTextChange(const EditChange&) {}

void CRichEditView::OnSelChange() {}

// The control paints itself; printing goes through OnPrint.
void CRichEditView::OnDraw(gdi::CDC*) {}

void CRichEditView::layoutForPage(QSize pageSize, int dpi)
{
    RichEditWidget* edit = GetEditWidget();
    if (!edit || dpi <= 0)
        return;
    // Pages are laid out on a copy, so the editor keeps its own layout and edits made meanwhile do
    // not reach the printout.
    m_printDocument.reset(edit->document()->clone());
    // Lay out at the screen's resolution and scale to the printer's when drawing.
    const double layoutDpi = edit->logicalDpiY() > 0 ? edit->logicalDpiY() : 96;
    const double scale = layoutDpi / dpi;
    // Twips to printer pixels: 1440 twips at 600 dpi are 600 pixels.
    const QMarginsF margins(m_rectMargin.left() * dpi / 1440.0, m_rectMargin.top() * dpi / 1440.0,
                            m_rectMargin.right() * dpi / 1440.0, m_rectMargin.bottom() * dpi / 1440.0);
    m_printBody = QRectF(QPointF(0, 0), QSizeF(pageSize)).marginsRemoved(margins);
    // Margins that leave no room are dropped, and the whole page is used.
    if (m_printBody.width() < 1 || m_printBody.height() < 1)
        m_printBody = QRectF(QPointF(0, 0), QSizeF(pageSize));
    // The margins are already taken off the body, so the document must not add its own.
    m_printDocument->setDocumentMargin(0);
    // With a 96 dpi screen and a 600 dpi printer the scale is 0.16, so a body 4800 pixels wide is
    // laid out 768 wide.
    m_printDocument->setPageSize(m_printBody.size() * scale);
}

// Counting also prepares the printing: it leaves behind the laid-out copy and the body rectangle
// that OnPrint needs. The answer is 0 without a widget and otherwise at least 1.
int CRichEditView::CountPages(QSize pageSize, int dpi)
{
    layoutForPage(pageSize, dpi);
    return m_printDocument ? std::max(1, m_printDocument->pageCount()) : 0;
}

void CRichEditView::OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (!dc || !info || !dc->Painter() || !dc->Painter()->device())
        return;
    const int pages = CountPages(info->rectDraw.size(), dc->Painter()->device()->logicalDpiY());
    info->SetMaxPage(pages);
}

void CRichEditView::OnPrint(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (!dc || !info || !m_printDocument || !dc->Painter())
        return;
    QPainter* painter = dc->Painter();
    const QSizeF page = m_printDocument->pageSize();
    // The reverse of the layout scale: 4800 / 768 enlarges by 6.25.
    const double scale = m_printBody.width() / page.width();
    painter->save();
    // The order matters: the move to the body's corner is in printer pixels, while everything
    // after the scaling is in layout units.
    painter->translate(m_printBody.topLeft());
    painter->scale(scale, scale);
    // Pages count from 1 and lie below one another in the layout: with a height of 1000, page 3
    // starts at 2000, and the shift below brings it up to the corner.
    const QRectF clip(0, (info->currentPage - 1) * page.height(), page.width(), page.height());
    painter->translate(0, -clip.top());
    m_printDocument->drawContents(painter, clip);
    painter->restore();
}

// Frees the copy; OnPrint draws nothing until pages are counted again.
void CRichEditView::OnEndPrinting(gdi::CDC*, gdi::CPrintInfo*) { m_printDocument.reset(); }

int CRichEditView::PrintTo(QPrinter& printer, gdi::CPrintInfo& info)
{
    if (!GetEditWidget())
        return -1;
    const QSize page = printer.pageRect(QPrinter::DevicePixel).size().toSize();
    // Must come before printing, since it builds the copy that the callback draws from, at this
    // printer's resolution.
    info.SetMaxPage(CountPages(page, printer.resolution()));
    const int printed = gdi::PrintJob::Print(printer, info, [this](gdi::CDC& dc, gdi::CPrintInfo& pageInfo) {
        OnPrint(&dc, &pageInfo);
    });
    m_printDocument.reset();
    return printed;
}

int CRichEditView::PrintToPdf(const QString& path, gdi::CPrintInfo& info)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The printer adds no margins, so those of the view alone apply.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    return PrintTo(printer, info);
}

} // namespace fw

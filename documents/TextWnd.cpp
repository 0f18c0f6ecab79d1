// Text frame: status bar panes and the read-only toggle.
#include "documents/TextWnd.h"

#include "documents/TextDoc.h"
#include "platform/framework/base/KeyLocks.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/View.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>
#include <QLayout>

using namespace fw;

namespace documents {

// Runs the status bar of a text window and the size of its sub-window. Creation builds the panes
// and starts a timer, which copies the document's read-only flag and the keyboard locks into them;
// the view writes the others through the pane setters. Maximise requests, whether a system command
// or a state change of the sub-window, end in one routine that fills the client area with a window
// in the normal state.
IMPLEMENT_DYNCREATE(CTextWnd, CMDIChildWnd)

namespace {
struct PaneSpec {
    // The key under which a label is found again, kept as its paneId property.
    UINT id;
    // The widest text expected in the pane; it sets the label's minimum width and is not shown
    // itself.
    const char* sample;
};
constexpr PaneSpec kPanes[] = {
    {ID_INDICATOR_LINECOL, "Ln 00000,Col 0000"}, {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_OVR, "OVR"},                    {ID_INDICATOR_READ, "READ"},
};
constexpr UINT_PTR kReadPaneTimer = 0x5E4D;
constexpr WPARAM kScMaximize = 0xF030;
// The margin a text document keeps around its text on each side.
constexpr int kTextDocumentMargin = 4;
} // namespace

CTextWnd::CTextWnd()
{
    MapMessage(WM_TOGGLE_READONLY, [this](WPARAM, LPARAM) { return static_cast<LRESULT>(ToggleReadOnly()); });
}

CTextWnd::~CTextWnd() = default;

int CTextWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIChildWnd::OnCreate(cs) == -1)
        return -1;
    QMainWindow* host = GetBarHost();
    if (!host)
        return -1;
    m_statusBar = new QStatusBar(host);
    m_statusBar->setObjectName(QStringLiteral("TextStatusBar"));
    m_statusBar->setProperty("ctrlId", ID_TEXT_STATUS_BAR);
    for (const PaneSpec& p : kPanes) {
        auto* label = new QLabel(m_statusBar);
        label->setProperty("paneId", p.id);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(p.sample)) + 8);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // OVR gets its text once, here; afterwards only its dimming changes.
        if (p.id == ID_INDICATOR_OVR)
            label->setText(QStringLiteral("OVR"));
        m_statusBar->addPermanentWidget(label);
    }
    host->setStatusBar(m_statusBar);
    m_statusBar->show();
    RefreshKeyPanes();
    // The watch thread only stores a flag and does not touch widgets, so the READ pane follows by
    // polling, at most about a quarter of a second behind.
    SetTimer(kReadPaneTimer, 250);
    // The sub-window's own maximise button (and a new window taking the maximised
    // state of the active one) come here as a state change.
    if (QMdiSubWindow* sub = GetSubWindow()) {
        // The fill is queued because it changes the window state itself, which must wait until the
        // present change has been delivered.
        QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub,
                         [this, sub](Qt::WindowStates, Qt::WindowStates now) {
                             if (now & Qt::WindowMaximized)
                                 QMetaObject::invokeMethod(sub, [this] { FillClientArea(); }, Qt::QueuedConnection);
                         });
    }
    return 0;
}

void CTextWnd::FillClientArea()
{
    QMdiSubWindow* sub = GetSubWindow();
    CMDIFrameWnd* frame = GetMDIFrame();
    QMdiArea* client = frame ? frame->GetMDIClient() : nullptr;
    if (!sub || !client)
        return;
    // First pass for a minimised or maximised window: restore it, then come back from the event
    // loop. The second pass finds the normal state and sets the geometry below.
    if (sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
        // Leaving the maximised state gives the main window's menu bar back its
        // room: the client area has its final size once that layout is done.
        sub->showNormal();
        QMetaObject::invokeMethod(
            sub,
            [this, sub] {
                // Checked again because the state may have changed while the call was queued;
                // without the test, a window that refuses to leave the state would be restored
                // over and over.
                if (!(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
                    FillClientArea();
            },
            Qt::QueuedConnection);
        return;
    }
    sub->setGeometry(QRect(QPoint(0, 0), client->viewport()->size()));
}

void CTextWnd::SizeForText(int columns, int lines)
{
    QMdiSubWindow* sub = GetSubWindow();
    CView* view = GetActiveView();
    QWidget* text = view ? view->GetSafeHwnd() : nullptr;
    if (!sub || !text)
        return;
    // The view's window may be a container around the editor; the font and size that count are the
    // editor's.
    if (auto* edit = text->findChild<QTextEdit*>(); edit && !qobject_cast<QTextEdit*>(text))
        text = edit;
    // Laid out as it stands, so the room the frame takes around the text is known.
    if (sub->layout())
        sub->layout()->activate();
    if (QMainWindow* host = GetBarHost(); host && host->layout())
        host->layout()->activate();
    const QFontMetrics metrics(text->font());
    const int scrollBar = text->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, text);
    auto* frame = qobject_cast<QFrame*>(text);
    const int border = frame ? 2 * frame->frameWidth() : 0;
    const int documentMargin = 2 * kTextDocumentMargin;
    // With digits 8 pixels wide, a 16-pixel scroll bar and a 1-pixel frame, 80 columns need 640 +
    // 16 + 2 + 8 = 666 pixels. The height adds up the same way from the line spacing.
    QSize wanted(columns * metrics.horizontalAdvance(QLatin1Char('0')) + scrollBar + border + documentMargin,
                 lines * metrics.lineSpacing() + scrollBar + border + documentMargin);
    // What the frame adds around the text: title, bars, borders.
    QSize around = sub->size() - text->size();
    // A text widget larger than the sub-window would give a negative difference and shrink the
    // result; it counts as 0.
    around = around.expandedTo(QSize(0, 0));
    QSize size = wanted + around;
    if (QMainWindow* host = GetBarHost())
        for (QToolBar* bar : host->findChildren<QToolBar*>())
            if (!bar->isHidden())
                size = size.expandedTo(QSize(bar->sizeHint().width() + std::max(0, sub->width() - host->width()), 0));
    // The client area is applied last, so it wins over both the text and the tool bars.
    if (CMDIFrameWnd* main = GetMDIFrame())
        if (QMdiArea* area = main->GetMDIClient())
            size = size.boundedTo(area->viewport()->size());
    sub->resize(size);
}

BOOL CTextWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The system uses the low four bits of the command itself, so they are masked off: 0xF032
    // counts as Maximise just like 0xF030.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == kScMaximize) {
        FillClientArea();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CMDIChildWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CTextWnd::OnDestroy()
{
    // The timer stops before the base class tears the window down, so no tick refreshes panes of a
    // window on its way out.
    KillTimer(kReadPaneTimer);
    CMDIChildWnd::OnDestroy();
}

void CTextWnd::OnTimer(UINT_PTR id)
{
    if (id == kReadPaneTimer) {
        RefreshReadPane();
        RefreshKeyPanes();
    }
    else
        CMDIChildWnd::OnTimer(id);
}

QLabel* CTextWnd::GetPane(UINT id) const
{
    if (!m_statusBar)
        return nullptr;
    for (QLabel* label : m_statusBar->findChildren<QLabel*>())
        if (label->property("paneId").toUInt() == id)
            return label;
    return nullptr;
}

void CTextWnd::SetPaneText(UINT id, const QString& text)
{
    if (QLabel* pane = GetPane(id))
        pane->setText(text);
}

void CTextWnd::SetPaneDimmed(UINT id, bool dimmed)
{
    // A disabled label draws its text greyed, so the enabled state doubles as the record of the
    // dimming.
    if (QLabel* pane = GetPane(id))
        pane->setEnabled(!dimmed);
}

bool CTextWnd::IsPaneDimmed(UINT id) const
{
    QLabel* pane = GetPane(id);
    return pane && !pane->isEnabled();
}

CTextDoc* CTextWnd::GetTextDocument() const
{
    if (CView* view = GetActiveView())
        return dynamic_cast<CTextDoc*>(view->GetDocument());
    return nullptr;
}

void CTextWnd::RefreshReadPane()
{
    CTextDoc* doc = GetTextDocument();
    SetPaneText(ID_INDICATOR_READ, doc && doc->IsReadOnly() ? QStringLiteral("READ") : QStringLiteral("    "));
}

void CTextWnd::RefreshKeyPanes()
{
    const KeyLocks locks = GetKeyLocks();
    SetPaneText(ID_INDICATOR_CAPS, locks.caps ? QStringLiteral("CAP") : QString());
    SetPaneText(ID_INDICATOR_NUM, locks.num ? QStringLiteral("NUM") : QString());
}

BOOL CTextWnd::ToggleReadOnly()
{
    CTextDoc* doc = GetTextDocument();
    if (!doc || doc->GetPathName().isEmpty())
        return FALSE;
    bool ok = false;
    // Called only for ok: a file whose attributes cannot be read is refused before anything is
    // changed.
    CTextDoc::FileIsReadOnly(doc->GetPathName(), &ok);
    if (!ok)
        return FALSE;
    // The watch sees the change and updates the document's flag.
    return CTextDoc::SetFileReadOnly(doc->GetPathName(), !doc->IsReadOnly()) ? TRUE : FALSE;
}

} // namespace documents

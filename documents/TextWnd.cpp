// Text frame: status bar panes and the read-only toggle.
#include "documents/TextWnd.h"

#include "documents/TextDoc.h"
#include "platform/framework/View.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CTextWnd, CMDIChildWnd)

namespace {
struct PaneSpec {
    UINT id;
    const char* sample;
};
constexpr PaneSpec kPanes[] = {
    {ID_INDICATOR_LINECOL, "Ln 00000,Col 0000"}, {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_OVR, "OVR"},                    {ID_INDICATOR_READ, "READ"},
};
constexpr UINT_PTR kReadPaneTimer = 0x5E4D;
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
        if (p.id == ID_INDICATOR_OVR)
            label->setText(QStringLiteral("OVR"));
        m_statusBar->addPermanentWidget(label);
    }
    host->setStatusBar(m_statusBar);
    m_statusBar->show();
    SetTimer(kReadPaneTimer, 250);
    return 0;
}

void CTextWnd::OnDestroy()
{
    KillTimer(kReadPaneTimer);
    CMDIChildWnd::OnDestroy();
}

void CTextWnd::OnTimer(UINT_PTR id)
{
    if (id == kReadPaneTimer)
        RefreshReadPane();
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

BOOL CTextWnd::ToggleReadOnly()
{
    CTextDoc* doc = GetTextDocument();
    if (!doc || doc->GetPathName().isEmpty())
        return FALSE;
    bool ok = false;
    CTextDoc::FileIsReadOnly(doc->GetPathName(), &ok);
    if (!ok)
        return FALSE;
    // The watch sees the change and updates the document's flag.
    return CTextDoc::SetFileReadOnly(doc->GetPathName(), !doc->IsReadOnly()) ? TRUE : FALSE;
}

} // namespace documents

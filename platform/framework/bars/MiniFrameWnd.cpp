// Tool-window frames owned by the main window.
#include "platform/framework/bars/MiniFrameWnd.h"

#include "platform/framework/docview/WinApp.h"

#include <QMainWindow>

namespace fw {

// Builds frames as Qt tool windows: Create settles the title, the style and a default parent, and
// CreateWidget makes the widget, 240 by 160 when no usable rectangle is given.
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)

CMiniFrameWnd::CMiniFrameWnd() = default;

BOOL CMiniFrameWnd::Create(const QString& title, DWORD style, const QRect& rect, CWnd* pParent, UINT nID,
                           void* createParams)
{
    SetTitle(title);
    if (!pParent)
        pParent = AfxGetMainWnd();
    return CFrameWnd::Create(title, style & ~WS_CHILD, rect, pParent, nID, createParams);
}

QWidget* CMiniFrameWnd::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    // Owned by the parent's top-level window, since Qt keeps a tool window above its parent.
    QWidget* owner = parent ? parent->window() : nullptr;
    auto* w = new QMainWindow(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (cs.rect.isValid() && !cs.rect.isEmpty())
        w->setGeometry(cs.rect);
    else
        w->resize(240, 160);
    return w;
}

} // namespace fw

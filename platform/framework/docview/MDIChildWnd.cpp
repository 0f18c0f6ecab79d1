// MDI child frames: a QMdiSubWindow with a bar host, numbered titles, activation and
// the floating state.
#include "platform/framework/docview/MDIChildWnd.h"

#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace fw {

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd()
{
    if (m_mdiFrame)
        m_mdiFrame->ChildRemoved(this);
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* pParent, CCreateContext* context)
{
    m_mdiFrame = dynamic_cast<CMDIFrameWnd*>(pParent);
    if (!m_mdiFrame)
        m_mdiFrame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!m_mdiFrame || !m_mdiFrame->GetMDIClient())
        return FALSE;
    // Shown by the initial update, not at creation.
    return CFrameWnd::LoadFrame(nIDResource, (style | WS_CHILD) & ~WS_VISIBLE, m_mdiFrame, context);
}

QWidget* CMDIChildWnd::CreateWidget(QWidget*, const CREATESTRUCT& cs)
{
    if (!m_mdiFrame) {
        m_mdiFrame = dynamic_cast<CMDIFrameWnd*>(cs.hwndParent);
        if (!m_mdiFrame)
            return nullptr;
    }
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    m_mdiFrame->GetMDIClient()->addSubWindow(sub);
    sub->hide();
    if (cs.rect.isValid() && !cs.rect.isEmpty())
        sub->setGeometry(cs.rect);
    else
        sub->resize(400, 300);
    m_subWindow = sub;
    m_mdiFrame->ChildAdded(this);
    return sub;
}

QMainWindow* CMDIChildWnd::MakeBarHost(QWidget* windowWidget)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(windowWidget);
    if (!sub)
        return nullptr;
    auto* host = new QMainWindow;
    host->setWindowFlags(Qt::Widget);
    sub->setWidget(host);
    return host;
}

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const { return m_subWindow.data(); }

void CMDIChildWnd::MDIActivate()
{
    if (!m_subWindow)
        return;
    if (m_floating) {
        m_subWindow->raise();
        m_subWindow->activateWindow();
        return;
    }
    if (m_mdiFrame && m_mdiFrame->GetMDIClient()) {
        m_mdiFrame->GetMDIClient()->setActiveSubWindow(m_subWindow);
        // A child shown while another had the keyboard is activated without it.
        m_mdiFrame->GiveKeyboardTo(m_subWindow);
    }
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

void CMDIChildWnd::MDIMaximize()
{
    if (m_subWindow)
        m_subWindow->showMaximized();
}

void CMDIChildWnd::MDIRestore()
{
    if (m_subWindow)
        m_subWindow->showNormal();
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    if (!m_subWindow)
        return;
    if (nCmdShow == -1) {
        // A new child takes the maximised state of the active one.
        BOOL maximized = FALSE;
        if (m_mdiFrame)
            m_mdiFrame->MDIGetActive(&maximized);
        nCmdShow = maximized ? SW_SHOWMAXIMIZED : SW_SHOW;
    }
    ShowWindow(nCmdShow);
    MDIActivate();
    // A new window opens whole inside the workspace, wherever the area's own placing (which
    // avoids the windows already there) or a size larger than the workspace would put it.
    if (!m_shown && !m_floating && m_mdiFrame && m_mdiFrame->GetMDIClient() && !m_subWindow->isMaximized() &&
        !m_subWindow->isMinimized()) {
        const QRect area = m_mdiFrame->GetMDIClient()->viewport()->rect();
        const QRect now = m_subWindow->geometry();
        const QRect fitted = gdi::FitInArea(now, area, m_subWindow->minimumSizeHint(), now.size());
        m_fittingToWorkspace = true;
        if (fitted.size() != now.size())
            m_subWindow->setGeometry(fitted);
        else if (fitted.topLeft() != now.topLeft())
            m_subWindow->move(fitted.topLeft());
        m_fittingToWorkspace = false;
    }
    m_shown = true;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (m_mdiFrame)
        m_mdiFrame->OnUpdateFrameTitle(addToTitle);
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* doc = GetActiveDocument();
    if (addToTitle && doc) {
        QString title = doc->GetTitle();
        if (m_nWindow > 0)
            title += QStringLiteral(":%1").arg(m_nWindow);
        if (GetWindowText() != title)
            SetWindowText(title);
    }
}

BOOL CMDIChildWnd::SetFloating(BOOL floating)
{
    if (!m_subWindow || !m_mdiFrame || bool(floating) == m_floating || !m_barHost)
        return FALSE;
    if (floating) {
        // The bar host and its views move into a tool window kept above the main window.
        const QRect global(m_subWindow->mapToGlobal(QPoint(0, 0)), m_subWindow->size());
        auto* holder = new QWidget(m_mdiFrame->GetSafeHwnd(), Qt::Tool);
        holder->setWindowTitle(m_subWindow->windowTitle());
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        m_subWindow->setWidget(nullptr);
        layout->addWidget(m_barHost);
        m_barHost->show();
        AddWidgetAlias(holder);
        holder->setGeometry(global);
        m_subWindow->hide();
        holder->show();
        m_floatHolder = holder;
    } else {
        m_barHost->setParent(nullptr);
        m_subWindow->setWidget(m_barHost);
        m_barHost->show();
        delete m_floatHolder.data();
        m_subWindow->show();
    }
    m_floating = floating;
    return TRUE;
}

void CMDIChildWnd::OnMDIActivate(BOOL, CWnd*, CWnd*) {}

BOOL CMDIChildWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_MDIACTIVATE) {
        auto* deactivated = reinterpret_cast<CWnd*>(wParam);
        auto* activated = reinterpret_cast<CWnd*>(lParam);
        OnMDIActivate(activated == this, activated, deactivated);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_mdiFrame && m_mdiFrame->m_routingToChild == this) {
        // Handed down by the main frame, which goes on by itself; a command the handler sends
        // from here on takes the whole way again.
        m_mdiFrame->m_routingToChild = nullptr;
        return RouteToViewAndSelf(nID, nCode, pExtra, pHandlerInfo);
    }
    if (RouteToViewAndSelf(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Then the main frame's own handlers and the application.
    if (m_mdiFrame && m_mdiFrame->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIChildWnd::OnDestroy()
{
    if (m_floatHolder) {
        m_floatHolder->hide();
        m_floatHolder->deleteLater();
    }
    m_mdiActive = false;
    if (m_mdiFrame)
        m_mdiFrame->ChildRemoved(this);
    CFrameWnd::OnDestroy();
}

} // namespace fw

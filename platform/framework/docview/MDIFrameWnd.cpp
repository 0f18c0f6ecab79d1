// The MDI main window over QMdiArea: active child, arrangement commands, routing
// through the active child first, and the main title.
#include "platform/framework/docview/MDIFrameWnd.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/WindowListDlg.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIChildWnd.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <algorithm>
#include <functional>

namespace fw {

namespace {
constexpr UINT kListedWindows = 9;
// The item after the listed windows that opens the list of them all.
constexpr UINT kMoreWindows = AFX_IDM_FIRST_MDICHILD + kListedWindows;
const char* const kWindowListProperty = "fwWindowListItem";

// Runs a step each time the watched window becomes the active one, before Qt gives the
// keyboard back to the widget that last had it there.
class WindowActivationWatch : public QObject
{
public:
    WindowActivationWatch(QObject* watched, std::function<void()> step) : QObject(watched), m_step(std::move(step))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) m_step();
        return false;
    }

private:
    std::function<void()> m_step;
};
} // namespace

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd()
{
    MapCommand(ID_WINDOW_CASCADE, [this] { OnWindowCommand(ID_WINDOW_CASCADE); });
    MapCommand(ID_WINDOW_TILE_HORZ, [this] { OnWindowCommand(ID_WINDOW_TILE_HORZ); });
    MapCommand(ID_WINDOW_TILE_VERT, [this] { OnWindowCommand(ID_WINDOW_TILE_VERT); });
    MapCommand(ID_WINDOW_ARRANGE, [this] { OnWindowCommand(ID_WINDOW_ARRANGE); });
    MapCommand(ID_WINDOW_NEW, [this] { OnWindowCommand(ID_WINDOW_NEW); });
    auto hasChild = [this](CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); };
    for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE, ID_WINDOW_NEW})
        MapUpdate(id, hasChild);
    MapCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + kListedWindows - 1,
                    [this](UINT id) { ActivateListedWindow(id); });
    MapUpdateRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + kListedWindows - 1, [this](CCmdUI* ui) {
        const std::size_t k = ui->m_nID - AFX_IDM_FIRST_MDICHILD;
        ui->Enable(k < m_windowList.size() && m_windowList[k]);
    });
    MapCommand(kMoreWindows, [this] { OnMoreWindows(); });
    MapUpdate(kMoreWindows, hasChild);
}

void CMDIFrameWnd::OnInitMenuPopup(QMenu* popup, UINT index, BOOL sysMenu)
{
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
    if (!popup || sysMenu) return;
    const QList<QAction*> actions = popup->actions();
    if (std::none_of(actions.begin(), actions.end(),
                     [](QAction* a) { return ActionCommandId(a) == ID_WINDOW_CASCADE; }))
        return;
    for (QAction* a : actions)
        if (a->property(kWindowListProperty).toBool()) {
            popup->removeAction(a);
            a->deleteLater();
        }
    m_windowList.clear();
    CMDIChildWnd* active = MDIGetActive();
    bool more = false;
    for (CMDIChildWnd* child : m_children) {
        QMdiSubWindow* sub = child->GetSubWindow();
        if (!sub || (!sub->isVisible() && !sub->isMinimized())) continue;
        if (m_windowList.size() == kListedWindows) {
            more = true;
            continue;
        }
        if (m_windowList.empty()) {
            QAction* separator = popup->addSeparator();
            separator->setProperty(kWindowListProperty, true);
        }
        m_windowList.emplace_back(sub);
        const UINT id = AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(m_windowList.size() - 1);
        QString title = child->GetWindowText();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* item = new QAction(QStringLiteral("&%1 %2").arg(m_windowList.size()).arg(title), popup);
        item->setProperty(kWindowListProperty, true);
        item->setCheckable(true);
        item->setChecked(child == active);
        SetActionCommandId(item, id);
        QObject::connect(item, &QAction::triggered, item,
                         [this, id] { SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
        popup->addAction(item);
    }
    if (more) {
        auto* item = new QAction(QStringLiteral("&More Windows..."), popup);
        item->setProperty(kWindowListProperty, true);
        SetActionCommandId(item, kMoreWindows);
        QObject::connect(item, &QAction::triggered, item, [this] {
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(kMoreWindows), 0), 0);
        });
        popup->addAction(item);
    }
}

void CMDIFrameWnd::OnMoreWindows()
{
    std::vector<QPointer<QMdiSubWindow>> windows;
    QStringList titles;
    int current = -1;
    CMDIChildWnd* active = MDIGetActive();
    for (CMDIChildWnd* child : m_children) {
        QMdiSubWindow* sub = child->GetSubWindow();
        if (!sub || (!sub->isVisible() && !sub->isMinimized())) continue;
        if (child == active) current = int(windows.size());
        windows.emplace_back(sub);
        titles << child->GetWindowText();
    }
    CWindowListDlg list(titles, current, this);
    if (list.DoModal() != IDOK) return;
    const int k = list.Chosen();
    if (k >= 0 && std::size_t(k) < windows.size()) ActivateSubWindow(windows[std::size_t(k)]);
}

void CMDIFrameWnd::ActivateListedWindow(UINT id)
{
    const std::size_t k = id - AFX_IDM_FIRST_MDICHILD;
    ActivateSubWindow(k < m_windowList.size() ? m_windowList[k].data() : nullptr);
}

void CMDIFrameWnd::ActivateSubWindow(QMdiSubWindow* sub)
{
    if (!sub || !m_mdiArea) return;
    if (sub->isMinimized()) sub->showNormal();
    // A window moved out of the workspace comes back to its top-left corner.
    const QRect area = m_mdiArea->viewport()->rect();
    if (!sub->isMaximized() && !area.intersects(sub->geometry().adjusted(0, 0, 0, -sub->height() + 24)))
        sub->move(0, 0);
    m_mdiArea->setActiveSubWindow(sub);
}

// The watch lives on the window, which can outlive this object: it must not call
// into a frame already gone.
CMDIFrameWnd::~CMDIFrameWnd() { delete m_activationWatch; }

QMainWindow* CMDIFrameWnd::MakeBarHost(QWidget* windowWidget)
{
    auto* host = qobject_cast<QMainWindow*>(windowWidget);
    if (!host)
        return nullptr;
    m_mdiArea = new QMdiArea(host);
    m_mdiArea->setHorizontalScrollBarPolicy((GetStyle() & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_mdiArea->setVerticalScrollBarPolicy((GetStyle() & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    host->setCentralWidget(m_mdiArea);
    QObject::connect(m_mdiArea, &QMdiArea::subWindowActivated, m_mdiArea, [this](QMdiSubWindow* sub) {
        auto* now = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(sub));
        CMDIChildWnd* before = nullptr;
        for (CMDIChildWnd* c : m_children) {
            if (c->m_mdiActive && c != now)
                before = c;
        }
        if (before) {
            before->m_mdiActive = false;
            before->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(before), reinterpret_cast<LPARAM>(now));
        }
        if (now) {
            std::erase(m_recentlyActive, now);
            m_recentlyActive.insert(m_recentlyActive.begin(), now);
        }
        if (now && !now->m_mdiActive) {
            now->m_mdiActive = true;
            now->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(before), reinterpret_cast<LPARAM>(now));
        }
        OnUpdateFrameTitle(TRUE);
    });
    // Back from a dialog, the keyboard goes to the active child. Where it was nowhere (the
    // child that had it was deactivated or changed its layout), Qt would give it to the first
    // child, which then comes to the front over the one the user worked in.
    m_activationWatch = new WindowActivationWatch(host, [this] {
        if (m_mdiArea) GiveKeyboardTo(m_mdiArea->currentSubWindow());
    });
    return host;
}

void CMDIFrameWnd::GiveKeyboardTo(QMdiSubWindow* sub)
{
    if (!sub || !m_mdiArea || !sub->isVisible()) return;
    QWidget* keys = sub->window()->focusWidget();
    if (keys == sub || sub->isAncestorOf(keys)) return;
    // The menu bar holds the keyboard only while the menus are walked with it, and then
    // gives it back to the child that had it when the walk began, which would come to the
    // front. The keyboard in another bar or a dock of the main window stays there.
    if (!keys || m_mdiArea->isAncestorOf(keys) || keys == GetMenuBar()) sub->setFocus(Qt::OtherFocusReason);
}

QWidget* CMDIFrameWnd::GetClientWidget() const { return m_mdiArea ? m_mdiArea : CFrameWnd::GetClientWidget(); }

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) { return m_mdiArea != nullptr; }

void CMDIFrameWnd::ChildAdded(CMDIChildWnd* child)
{
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        m_children.push_back(child);
}

void CMDIFrameWnd::ChildRemoved(CMDIChildWnd* child)
{
    // The active child going gives the workspace back to the one used before it; left to
    // the area, the next one in opening order would come up instead.
    QMdiSubWindow* sub = child->GetSubWindow();
    CMDIChildWnd* back = nullptr;
    if (!m_destroying && sub && m_mdiArea && m_mdiArea->currentSubWindow() == sub) back = UsedBefore(child);
    std::erase(m_children, child);
    std::erase(m_recentlyActive, child);
    if (back) back->MDIActivate();
    OnUpdateFrameTitle(TRUE);
}

CMDIChildWnd* CMDIFrameWnd::UsedBefore(const CMDIChildWnd* closing) const
{
    for (CMDIChildWnd* c : m_recentlyActive) {
        QMdiSubWindow* s = c->GetSubWindow();
        if (c != closing && s && !s->isHidden() && !c->IsFloating()) return c;
    }
    return nullptr;
}

void CMDIFrameWnd::OnDestroy()
{
    m_destroying = true;
    CFrameWnd::OnDestroy();
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const { return m_children; }

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    CMDIChildWnd* active = nullptr;
    if (m_mdiArea) {
        // currentSubWindow also answers while the main window is not the active one.
        active = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(m_mdiArea->currentSubWindow()));
    }
    if (!active) {
        for (CMDIChildWnd* c : m_children) {
            if (c->m_mdiActive)
                active = c;
        }
    }
    if (active && std::find(m_children.begin(), m_children.end(), active) == m_children.end())
        active = nullptr;
    if (maximized)
        *maximized = active && active->IsZoomed();
    return active;
}

void CMDIFrameWnd::MDIActivate(CWnd* child)
{
    if (auto* c = dynamic_cast<CMDIChildWnd*>(child))
        c->MDIActivate();
}

void CMDIFrameWnd::MDICascade()
{
    if (!m_mdiArea) return;
    std::vector<QMdiSubWindow*> subs;
    for (CMDIChildWnd* c : m_children) {
        QMdiSubWindow* s = c->GetSubWindow();
        if (s && s->isVisible() && !s->isMinimized() && !c->IsFloating()) subs.push_back(s);
    }
    if (subs.empty()) return;
    // The active window stays active, in front at the last step.
    QMdiSubWindow* active = m_mdiArea->currentSubWindow();
    if (auto at = std::find(subs.begin(), subs.end(), active); at != subs.end())
        std::rotate(at, at + 1, subs.end());
    // Each window gets three quarters of the workspace, whatever size tiling left it, and
    // steps down by a caption's height, starting again at the top when the steps run out.
    const QRect area = m_mdiArea->viewport()->rect();
    const int step =
        std::max(16, subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()));
    for (std::size_t i = 0; i < subs.size(); ++i) {
        QMdiSubWindow* s = subs[i];
        s->showNormal();
        const QSize size = (area.size() * 3 / 4).expandedTo(s->minimumSizeHint()).boundedTo(area.size());
        const int room = std::max(
            1, std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
        const int k = static_cast<int>(i) % room;
        s->setGeometry(QRect(QPoint(k * step, k * step), size));
        s->raise();
    }
    // A minimised active window stays the active one.
    if (!active || active->isHidden()) m_mdiArea->setActiveSubWindow(subs.back());
}

void CMDIFrameWnd::MDITile(BOOL horizontal)
{
    if (!m_mdiArea)
        return;
    std::vector<QMdiSubWindow*> subs;
    for (CMDIChildWnd* c : m_children) {
        QMdiSubWindow* s = c->GetSubWindow();
        if (s && s->isVisible() && !s->isMinimized() && !c->IsFloating())
            subs.push_back(s);
    }
    if (subs.empty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        // Horizontal tiling stacks the windows one above the other, each full width.
        QRect r = horizontal ? QRect(0, area.height() * i / n, area.width(), area.height() / n)
                             : QRect(area.width() * i / n, 0, area.width() / n, area.height());
        subs[i]->setGeometry(r);
    }
}

void CMDIFrameWnd::MDIIconArrange()
{
    if (!m_mdiArea)
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    int x = 0;
    int y = area.bottom();
    for (CMDIChildWnd* c : m_children) {
        QMdiSubWindow* s = c->GetSubWindow();
        if (!s || !s->isMinimized())
            continue;
        const QSize size = s->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        s->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void CMDIFrameWnd::MDIMaximize(CWnd* child)
{
    if (auto* c = dynamic_cast<CMDIChildWnd*>(child))
        c->MDIMaximize();
}

void CMDIFrameWnd::MDIRestore(CWnd* child)
{
    if (auto* c = dynamic_cast<CMDIChildWnd*>(child))
        c->MDIRestore();
}

void CMDIFrameWnd::MDINext()
{
    if (m_mdiArea)
        m_mdiArea->activateNextSubWindow();
}

void CMDIFrameWnd::OnWindowCommand(UINT id)
{
    switch (id) {
    case ID_WINDOW_CASCADE:
        MDICascade();
        break;
    case ID_WINDOW_TILE_HORZ:
        MDITile(TRUE);
        break;
    case ID_WINDOW_TILE_VERT:
        MDITile(FALSE);
        break;
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        break;
    case ID_WINDOW_NEW: {
        CMDIChildWnd* active = MDIGetActive();
        CDocument* doc = active ? active->GetActiveDocument() : nullptr;
        CDocTemplate* docTemplate = doc ? doc->GetDocTemplate() : nullptr;
        if (!docTemplate)
            return;
        if (CFrameWnd* frame = docTemplate->CreateNewFrame(doc, active))
            docTemplate->InitialUpdateFrame(frame, doc, TRUE);
        break;
    }
    default:
        break;
    }
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The child's own OnCmdMsg runs (a derived frame records or guards its commands there)
    // whether the command came from its toolbar or from this frame's menu; it stops short of
    // this frame and the application, which come next here.
    if (CMDIChildWnd* child = MDIGetActive()) {
        CMDIChildWnd* const outer = m_routingToChild;
        m_routingToChild = child;
        const BOOL handled = child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
        m_routingToChild = outer;
        if (handled)
            return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (addToTitle && child && !child->IsZoomed() && doc)
        UpdateFrameTitleForDocument(doc->GetTitle());
    else
        UpdateFrameTitleForDocument(child && !child->IsZoomed() ? child->GetTitle() : QString());
}

} // namespace fw

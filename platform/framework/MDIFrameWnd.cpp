// The MDI main window over QMdiArea: active child, arrangement commands, routing
// through the active child first, and the main title.
#include "platform/framework/MDIFrameWnd.h"

#include "platform/framework/CmdUI.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/MDIChildWnd.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace fw {

// Hosts the child frames in a QMdiArea and keeps its own list of them, m_children, beside Qt's
// list of subwindows. Qt's activation signal is turned into WM_MDIACTIVATE messages and the
// m_mdiActive flags of the children. Commands, the active document and the title all start from
// MDIGetActive, which answers only with a frame on that list. MakeBarHost has to run before the
// arrangement commands have an effect, because it creates the area they work on.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd()
{
    MapCommand(ID_WINDOW_CASCADE, [this] { OnWindowCommand(ID_WINDOW_CASCADE); });
    MapCommand(ID_WINDOW_TILE_HORZ, [this] { OnWindowCommand(ID_WINDOW_TILE_HORZ); });
    MapCommand(ID_WINDOW_TILE_VERT, [this] { OnWindowCommand(ID_WINDOW_TILE_VERT); });
    MapCommand(ID_WINDOW_ARRANGE, [this] { OnWindowCommand(ID_WINDOW_ARRANGE); });
    MapCommand(ID_WINDOW_NEW, [this] { OnWindowCommand(ID_WINDOW_NEW); });
    // Asked anew on each update pass, so the five window commands are enabled just while a child
    // is active.
    auto hasChild = [this](CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); };
    for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE, ID_WINDOW_NEW})
        MapUpdate(id, hasChild);
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

QMainWindow* CMDIFrameWnd::MakeBarHost(QWidget* windowWidget)
{
    // Only a QMainWindow can carry the area as its central widget; for another widget the result
    // is null and m_mdiArea stays unset, which also makes OnCreateClient fail.
    auto* host = qobject_cast<QMainWindow*>(windowWidget);
    if (!host)
        return nullptr;
    m_mdiArea = new QMdiArea(host);
    m_mdiArea->setHorizontalScrollBarPolicy((GetStyle() & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_mdiArea->setVerticalScrollBarPolicy((GetStyle() & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    host->setCentralWidget(m_mdiArea);
    // The area is the connection's context object, so the connection ends when the area is
    // destroyed.
    QObject::connect(m_mdiArea, &QMdiArea::subWindowActivated, m_mdiArea, [this](QMdiSubWindow* sub) {
        auto* now = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(sub));
        // The child losing activation is found by its own flag, since the signal names only the
        // new subwindow.
        CMDIChildWnd* before = nullptr;
        for (CMDIChildWnd* c : m_children) {
            if (c->m_mdiActive && c != now)
                before = c;
        }
        // The old child hears first, then the new one, and both get the same pair: wParam the
        // child losing activation, lParam the one gaining it. Going from A to B sends (A, B) to A
        // and then (A, B) to B. Each flag changes before its message is sent, so handlers already
        // see the new state.
        if (before) {
            before->m_mdiActive = false;
            before->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(before), reinterpret_cast<LPARAM>(now));
        }
        // A repeated signal for the child that is already active sends nothing, because its flag
        // is set and no other child is found as the old one.
        if (now && !now->m_mdiActive) {
            now->m_mdiActive = true;
            now->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(before), reinterpret_cast<LPARAM>(now));
        }
        OnUpdateFrameTitle(TRUE);
    });
    return host;
}

QWidget* CMDIFrameWnd::GetClientWidget() const { return m_mdiArea ? m_mdiArea : CFrameWnd::GetClientWidget(); }

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) { return m_mdiArea != nullptr; }

void CMDIFrameWnd::ChildAdded(CMDIChildWnd* child)
{
    // A child added twice is kept once. The order of adding is the order in which tiling and icon
    // arrangement place the windows.
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        m_children.push_back(child);
}

void CMDIFrameWnd::ChildRemoved(CMDIChildWnd* child)
{
    std::erase(m_children, child);
    // The removed child may have been the one named in the title.
    OnUpdateFrameTitle(TRUE);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const { return m_children; }

// Asks the area for its current subwindow, then falls back on the m_mdiActive flags, and null
// means no active child. When given, maximized is written in both cases, FALSE without a child.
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
    // A child that has left the list is not reported, even if Qt still has its subwindow as the
    // current one.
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
    if (m_mdiArea)
        m_mdiArea->cascadeSubWindows();
}

void CMDIFrameWnd::MDITile(BOOL horizontal)
{
    if (!m_mdiArea)
        return;
    std::vector<QMdiSubWindow*> subs;
    for (CMDIChildWnd* c : m_children) {
        QMdiSubWindow* s = c->GetSubWindow();
        // Hidden, minimized and floating children take no tile, so they don't leave a gap in the
        // layout.
        if (s && s->isVisible() && !s->isMinimized() && !c->IsFloating())
            subs.push_back(s);
    }
    if (subs.empty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        // Leaves the maximized state first, so that the geometry set below is the one shown.
        subs[i]->showNormal();
        // Horizontal tiling stacks the windows one above the other, each full width.
        QRect r = horizontal ? QRect(0, area.height() * i / n, area.width(), area.height() / n)
                             : QRect(area.width() * i / n, 0, area.width() / n, area.height());
        // Positions multiply before dividing to spread the rounding. With a height of 100 and
        // three windows the tops are 0, 33 and 66, each window is 33 high and one pixel stays free
        // at the bottom.
        subs[i]->setGeometry(r);
    }
}

void CMDIFrameWnd::MDIIconArrange()
{
    if (!m_mdiArea)
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    int x = 0;
    // QRect::bottom() is the last row inside the area, hence the + 1 in the move below: in a
    // height of 400 an icon 30 high gets y = 399 - 30 + 1 = 370.
    int y = area.bottom();
    for (CMDIChildWnd* c : m_children) {
        QMdiSubWindow* s = c->GetSubWindow();
        if (!s || !s->isMinimized())
            continue;
        const QSize size = s->size();
        // Starts a new row above when the icon would pass the right edge. In a width of 500, icons
        // 160 wide sit at 0, 160 and 320, and the fourth wraps. The test x > 0 lets an icon wider
        // than the area still take an empty row.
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
    // Opens another frame on the active child's document, made by that document's template.
    // Without a child, document or template nothing happens.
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
        // The previous value is put back rather than null, so a command routed from inside another
        // one leaves the outer routing intact.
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
    // Without FWS_ADDTOTITLE the title is left alone.
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    // A child that is not maximized contributes its document's title, or its own window title when
    // it has no document or addToTitle is FALSE. With a maximized child or none, an empty name is
    // passed.
    if (addToTitle && child && !child->IsZoomed() && doc)
        UpdateFrameTitleForDocument(doc->GetTitle());
    else
        UpdateFrameTitleForDocument(child && !child->IsZoomed() ? child->GetTitle() : QString());
}

} // namespace fw

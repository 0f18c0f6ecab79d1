// Frames: bar host and client area, views, title, the routing of commands and the
// command-update pass over QActions.
#include "platform/framework/docview/FrameWnd.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>
#include <mutex>

namespace fw {

// Runs a frame window from creation to destruction and carries commands between its widgets and
// their handlers. Creation builds a main-window widget, gives it a client area and lets the
// creation context fill that with a view, which later becomes the active view. Triggered actions
// come back as WM_COMMAND messages and travel from the active view to the frame and then the
// application. The update pass sends its state queries along the same route, so the active view
// decides both what a command does and how its item looks. Prompt strings and the default state
// table are shared by all frames.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

namespace {

const char* const kActionIdProperty = "fwCommandId";
// Marks a menu whose aboutToShow signal is already connected, so that repeated hooking doesn't
// connect it twice.
const char* const kMenuHookedProperty = "fwMenuHooked";

// A function-local static is built on first use, so a source can be set before any frame exists.
CommandStateSource& DefaultStateSource()
{
    static CommandStateSource source;
    return source;
}

QHash<UINT, QString>& CommandStrings()
{
    static QHash<UINT, QString> strings;
    return strings;
}

// The client area: tells its frame when it changes size.
class FrameClient : public QWidget {
public:
    FrameClient(CFrameWnd* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {}
    // Cuts the link to the frame. The widget can outlive the frame object, and a later resize
    // would then call into freed memory.
    void Forget() { m_frame = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (m_frame)
            m_frame->RecalcLayout(FALSE);
    }

private:
    CFrameWnd* m_frame;
};

} // namespace

UINT ActionCommandId(const QAction* action)
{
    if (!action)
        return 0;
    const QVariant v = action->property(kActionIdProperty);
    // An action without the property yields 0, which the update pass takes as "not a command".
    return v.isValid() ? v.toUInt() : 0;
}

void SetActionCommandId(QAction* action, UINT id)
{
    if (action)
        action->setProperty(kActionIdProperty, id);
}

void CFrameWnd::SetCommandString(UINT id, const QString& promptAndTip) { CommandStrings().insert(id, promptAndTip); }

QString CFrameWnd::CommandString(UINT id) { return CommandStrings().value(id); }

void CFrameWnd::SetDefaultCommandStateSource(CommandStateSource source) { DefaultStateSource() = std::move(source); }

CFrameWnd::CFrameWnd() { m_bAutoDelete = TRUE; }

// m_client is a guarded pointer: if the widget is already gone the cast gives null and there is
// nothing to detach.
CFrameWnd::~CFrameWnd()
{
    if (auto* c = dynamic_cast<FrameClient*>(m_client.data()))
        c->Forget();
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* pParent, CCreateContext* context)
{
    m_nIDHelp = nIDResource;
    // The application name is only a fallback, so a title set before loading is kept. It must be
    // settled before Create, which receives it as the window text.
    if (m_strTitle.isEmpty() && AfxGetApp())
        m_strTitle = AfxGetApp()->AppName();
    return Create(m_strTitle, style, QRect(), pParent, 0, context);
}

QWidget* CFrameWnd::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    QWidget* owner = parent ? parent->window() : nullptr;
    // Qt::Window keeps an owned frame a window of its own; without the flag Qt would embed it in
    // the owner as a child widget.
    auto* w = new QMainWindow(owner, owner ? Qt::Window : Qt::WindowFlags());
    if (cs.rect.isValid() && !cs.rect.isEmpty()) {
        w->setGeometry(cs.rect);
    } else if (!owner) {
        // The system's default for a main window: three quarters of the work area.
        const QRect area = gdi::WorkArea();
        // On a work area of 1600 x 1000 at (0, 0) the size is 1200 x 750 and the top left corner
        // (200, 125), which centres the window.
        const QSize size = area.size() * 3 / 4;
        w->setGeometry(QRect(
            area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
            size));
    } else {
        w->resize(640, 480);
    }
    return w;
}

QMainWindow* CFrameWnd::MakeBarHost(QWidget* windowWidget) { return qobject_cast<QMainWindow*>(windowWidget); }

// Falls back to the window widget itself when no client area was made, or when it is already
// destroyed.
QWidget* CFrameWnd::GetClientWidget() const { return m_client ? m_client.data() : m_hWnd.data(); }

int CFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    m_barHost = MakeBarHost(m_hWnd);
    // A bar host that already has a central widget keeps it; m_client then stays null and the
    // frame does no pane layout.
    if (m_barHost && !m_barHost->centralWidget()) {
        auto* client = new FrameClient(this, m_barHost);
        m_barHost->setCentralWidget(client);
        m_client = client;
    }
    if (m_barHost && m_barHost->menuBar())
        HookMenu(nullptr);
    auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
    // The client is created last because views need the client area as it stands after the steps
    // above. Returning -1 makes the creation fail.
    if (!OnCreateClient(cs, context))
        return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context)
{
    if (context && context->m_pNewViewClass) {
        if (!CreateView(context, AFX_IDW_PANE_FIRST))
            return FALSE;
    }
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT nID)
{
    if (!context || !context->m_pNewViewClass)
        return nullptr;
    CObject* object = context->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CWnd*>(object);
    // The class may create an object that is no window. It is still owned here, so it is deleted
    // before giving up.
    if (!view) {
        delete object;
        return nullptr;
    }
    if (!view->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(0, 0, 0, 0), this, nID, context)) {
        delete view;
        return nullptr;
    }
    // The view was created with an empty rectangle, and the client area may not change size again
    // soon, so it is laid out at once.
    RecalcLayout(FALSE);
    return view;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    QWidget* client = GetClientWidget();
    // Without a separate client area there is nothing to lay the pane over.
    if (!client || client == m_hWnd.data())
        return;
    // Only direct children are looked at: panes of frames nested deeper carry the same id and
    // belong to their own frame's layout.
    for (QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (CWnd::WidgetCtrlID(w) == AFX_IDW_PANE_FIRST)
            w->setGeometry(QRect(QPoint(0, 0), client->size()));
    }
}

CView* CFrameWnd::GetActiveView() const { return m_pViewActive; }

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* old = m_pViewActive;
    if (view == old)
        return;
    // The new view is stored before either view is notified, so a handler that asks for the active
    // view gets the new one. The old view is told first, then the new one, which also takes the
    // focus. With notify FALSE neither the calls nor the focus change happen.
    m_pViewActive = view;
    if (notify && old)
        old->OnActivateView(FALSE, view, old);
    if (notify && view) {
        view->OnActivateView(TRUE, view, old);
        view->SetFocus();
    }
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame() { return this; }

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    // A view already active is kept. Otherwise the first descendant with the first pane id that is
    // a view becomes active, without notification, because the views have not had their initial
    // update yet.
    if (!GetActiveView()) {
        if (QWidget* client = GetClientWidget()) {
            for (QWidget* w : client->findChildren<QWidget*>()) {
                if (CWnd::WidgetCtrlID(w) == AFX_IDW_PANE_FIRST) {
                    if (auto* v = dynamic_cast<CView*>(CWnd::FromHandlePermanent(w))) {
                        SetActiveView(v, FALSE);
                        break;
                    }
                }
            }
        }
    }
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    if (makeVisible)
        ActivateFrame();
    // Window numbers are brought up to date before the title is built, since the title contains
    // them.
    if (doc)
        doc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CDocument* doc = GetActiveDocument();
    // The document name appears only if the style allows it, the caller asks for it and the active
    // view has a document. In the other cases an empty name leaves the frame's own title alone.
    if ((GetStyle() & FWS_ADDTOTITLE) && addToTitle && doc)
        UpdateFrameTitleForDocument(doc->GetTitle());
    else
        UpdateFrameTitleForDocument(QString());
}

void CFrameWnd::UpdateFrameTitleForDocument(const QString& docName)
{
    QString title;
    // With frame title "App", document "Plan" and window 2, the result is "Plan:2 - App" with
    // FWS_PREFIXTITLE and "App - Plan:2" without it. An empty frame title gives just "Plan:2". A
    // number of 0 or less adds nothing.
    const QString number = m_nWindow > 0 ? QStringLiteral(":%1").arg(m_nWindow) : QString();
    if (docName.isEmpty()) {
        title = m_strTitle;
    } else if (GetStyle() & FWS_PREFIXTITLE) {
        title = docName + number;
        if (!m_strTitle.isEmpty())
            title += QStringLiteral(" - ") + m_strTitle;
    } else {
        title = m_strTitle.isEmpty() ? docName + number : m_strTitle + QStringLiteral(" - ") + docName + number;
    }
    if (GetWindowText() != title)
        SetWindowText(title);
}

// --- routing ------------------------------------------------------------------

BOOL CFrameWnd::RouteToViewAndSelf(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Stops short of the application on purpose: an MDI child uses this part alone when the main
    // frame hands a command down and continues the route by itself.
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (RouteToViewAndSelf(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

BOOL CFrameWnd::PreTranslateMessage(MSG*) { return FALSE; }

// --- the update pass ----------------------------------------------------------

void CFrameWnd::UpdateAction(QAction* action, QMenu* menu)
{
    const UINT id = ActionCommandId(action);
    // Items that open a submenu are not commands themselves; their entries are updated separately.
    if (id == 0 || action->menu())
        return;
    CActionCmdUI ui(action, menu);
    ui.m_nID = id;
    const BOOL handled = OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    // A removed item must not be touched again, and a handler that set the enable state has the
    // last word.
    if (ui.m_bRemoved || (handled && ui.m_bEnableChanged))
        return;
    // A handler that only set the check or the text leaves the enable to the
    // rules below: otherwise a greyed state from an earlier pass (no window
    // open yet) would stay.
    const CommandStateSource& source = m_stateSource ? m_stateSource : DefaultStateSource();
    if (source) {
        // A row in the table settles the item. Its check state applies only when no handler
        // answered, so it can't overwrite one the handler set. An id without a row goes on to the
        // handler search below.
        if (const auto state = source(id)) {
            ui.Enable(state->enabled);
            if (state->check && !handled)
                ui.SetCheck(*state->check);
            return;
        }
    }
    if (m_bAutoMenuEnable) {
        AFX_CMDHANDLERINFO info;
        // Passing a handler info asks only whether a handler for the command exists, without
        // running it, as in MFC. The item is enabled when one is found anywhere on the route.
        ui.Enable(OnCmdMsg(id, CN_COMMAND, &ui, &info));
    }
}

void CFrameWnd::UpdateMenu(QMenu* menu)
{
    // The flag stops a handler that triggers another update from starting a pass inside the
    // running one.
    if (!menu || m_inCommandUpdate)
        return;
    m_inCommandUpdate = true;
    // Works on a copy of the list, because handlers may remove items from the menu during the
    // loop.
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions) {
        // Submenus are only hooked here; their items are brought up to date when the submenu
        // itself opens.
        if (QMenu* sub = a->menu())
            HookMenu(sub);
        else
            UpdateAction(a, menu);
    }
    m_inCommandUpdate = false;
}

void CFrameWnd::HookMenu(QMenu* menu)
{
    if (!menu) {
        // The menu bar's menus.
        if (!m_barHost)
            return;
        for (QAction* a : m_barHost->menuBar()->actions()) {
            if (QMenu* m = a->menu())
                HookMenu(m);
        }
        return;
    }
    if (menu->property(kMenuHookedProperty).toBool())
        return;
    menu->setProperty(kMenuHookedProperty, true);
    // The menu is the connection's context, so the connection ends with it. WM_INITMENUPOPUP goes
    // out first so that a handler can change the entries before their states are computed.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        UpdateMenu(menu);
    });
}

void CFrameWnd::UpdateCommandUI()
{
    if (!m_barHost || m_inCommandUpdate)
        return;
    m_inCommandUpdate = true;
    // Collects everything before updating anything. Handlers may delete actions or menus on the
    // way, and the guarded pointers turn null for those, so they are skipped below.
    std::vector<std::pair<QPointer<QAction>, QPointer<QMenu>>> items;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        HookMenu(menu);
        for (QAction* a : menu->actions()) {
            if (QMenu* sub = a->menu())
                collect(sub);
            else
                items.emplace_back(a, menu);
        }
    };
    // menuBar() would create a bar when there is none, so menuWidget() is asked first.
    if (QMenuBar* bar = m_barHost->menuWidget() ? m_barHost->menuBar() : nullptr) {
        for (QAction* a : bar->actions()) {
            if (QMenu* m = a->menu())
                collect(m);
            else
                items.emplace_back(a, nullptr);
        }
    }
    // The search goes through all levels, so toolbars nested below the bar host are included as
    // well.
    for (QToolBar* tb : m_barHost->findChildren<QToolBar*>()) {
        for (QAction* a : tb->actions())
            items.emplace_back(a, nullptr);
    }
    for (auto& [action, menu] : items) {
        if (action)
            UpdateAction(action, menu);
    }
    m_inCommandUpdate = false;
}

QMenuBar* CFrameWnd::GetMenuBar() const { return m_barHost ? m_barHost->menuBar() : nullptr; }

QMenu* CFrameWnd::AddMenu(const QString& title)
{
    if (!m_barHost)
        return nullptr;
    QMenu* menu = m_barHost->menuBar()->addMenu(title);
    HookMenu(menu);
    return menu;
}

QAction* CFrameWnd::AddCommandAction(QMenu* menu, UINT id, const QString& text)
{
    // The menu, or else the window widget, owns the action. Without a menu the caller has to place
    // the action somewhere visible.
    auto* action = new QAction(text, menu ? static_cast<QObject*>(menu) : static_cast<QObject*>(m_hWnd.data()));
    SetActionCommandId(action, id);
    const QString strings = CommandString(id);
    if (!strings.isEmpty()) {
        // For "Save the file\nSave" the break is at index 13: the status tip becomes "Save the
        // file" and the tool tip "Save". Without a break both show the whole string.
        const qsizetype nl = strings.indexOf(QLatin1Char('\n'));
        action->setStatusTip(nl < 0 ? strings : strings.left(nl));
        action->setToolTip(nl < 0 ? strings : strings.mid(nl + 1));
    }
    QObject::connect(action, &QAction::triggered, action,
                     [this, id] { SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
    QObject::connect(action, &QAction::hovered, action, [this, id] { SetMessageText(id); });
    if (menu) {
        menu->addAction(action);
        HookMenu(menu);
    }
    return action;
}

void CFrameWnd::GetMessageString(UINT id, QString& message) const
{
    const QString strings = CommandString(id);
    const qsizetype nl = strings.indexOf(QLatin1Char('\n'));
    message = nl < 0 ? strings : strings.left(nl);
}

void CFrameWnd::SetMessageText(UINT id)
{
    QString text;
    GetMessageString(id, text);
    SetMessageText(text);
}

void CFrameWnd::SetMessageText(const QString& text)
{
    // The message carries the address of the caller's string, so it must be sent and not posted:
    // the string may be gone once this returns.
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(&text));
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_IDLEUPDATECMDUI:
        UpdateCommandUI();
        return TRUE;
    case WM_KICKIDLE:
        if (CWinApp* app = AfxGetApp())
            app->RunIdle();
        return TRUE;
    default:
        break;
    }
    // The base class goes first, so a handler for WM_SETMESSAGESTRING can replace the default
    // display below.
    if (CWnd::OnWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    if (message == WM_SETMESSAGESTRING) {
        // A data window's prompts go to the main window's status bar, as they do on the
        // platform: the child's own bar holds its panes, not messages.
        if (dynamic_cast<CMDIChildWnd*>(this))
            if (CFrameWnd* parent = GetParentFrame(); parent && parent != this) {
                const LRESULT r = parent->SendMessage(WM_SETMESSAGESTRING, wParam, lParam);
                if (pResult) *pResult = r;
                return TRUE;
            }
        // Default: the status bar of the bar host shows it.
        const auto* text = reinterpret_cast<const QString*>(lParam);
        QString message_;
        // lParam points to a finished text; when it is null, wParam is a command id whose prompt
        // is looked up.
        if (text)
            message_ = *text;
        else
            GetMessageString(static_cast<UINT>(wParam), message_);
        if (m_barHost) {
            // Takes only the bar host's own status bar, not one nested in a child window.
            // findChild is used because statusBar() would create a bar where there is none.
            if (auto* bar = m_barHost->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
                bar->showMessage(message_);
        }
        return TRUE;
    }
    return FALSE;
}

// --- life ---------------------------------------------------------------------

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    CDocument* doc = GetActiveDocument();
    const bool mainWindow = app && app->m_pMainWnd == this;
    // The main window asks every document once below; asking the active one here as
    // well put its questions twice.
    if (!mainWindow && doc && !doc->CanCloseFrame(this))
        return;
    if (mainWindow) {
        // All questions come before any document is closed, so a cancel leaves everything open.
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
        if (!IsWindow())
            return;
    } else if (doc && doc->m_bAutoDelete) {
        // The document closes with its last frame. If one of its views sits in another frame, only
        // this frame goes and the document is told beforehand. Documents that don't delete
        // themselves skip this and outlive the frame.
        bool otherFrame = false;
        for (CView* v : doc->GetViews()) {
            if (v->GetParentFrame() != this) {
                otherFrame = true;
                break;
            }
        }
        if (!otherFrame) {
            doc->OnCloseDocument(); // destroys this frame too
            return;
        }
        doc->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    // Only the main window's end quits the application. The pointer is cleared so that nobody
    // finds a destroyed main window through it.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        CWinApp::PostQuitMessage(0);
    }
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(FALSE); }

void CFrameWnd::PostNcDestroy()
{
    // Cleared before the base call, after which a self-deleting frame may no longer exist.
    m_pViewActive = nullptr;
    CWnd::PostNcDestroy();
}

// --- lookups declared by CWnd ---------------------------------------------------

CFrameWnd* CWnd::GetParentFrame() const
{
    // The search starts at the parent, so a frame asking for its parent frame never gets itself.
    for (CWnd* p = GetParent(); p; p = p->GetParent()) {
        if (p->IsFrameWnd())
            return static_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    // A frame counts as its own starting point here. The loop then climbs until no frame is above,
    // and a window outside any frame gets null.
    CFrameWnd* top = IsFrameWnd() ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this)) : GetParentFrame();
    while (top) {
        CFrameWnd* up = top->GetParentFrame();
        if (!up)
            break;
        top = up;
    }
    return top;
}

} // namespace fw

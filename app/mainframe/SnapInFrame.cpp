// Snap-in frame: snap-in toolbar, "&Tools" menu, snap-in command routing and the
// macro-recording commands.
#include "app/mainframe/SnapInFrame.h"

#include "platform/framework/base/CmdUI.h"
#include "ui/MacroRecorder.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>

using namespace fw;

// Connects snap-in plugins to the main window's toolbar, menus and status line, and binds the
// macro-recording commands to the recorder. The constructor registers the command handlers before
// the window exists, so the snap-in handlers look up the toolbar and the items each time they run.
// Creating the window loads the snap-ins; the loader can ask for the "&Tools" popup through a
// callback, and ExtendMenu then places that popup in a menu bar once the bar has enough menus.
// Commands, button states, tips and status texts find their snap-in by command id in the one list
// m_snapIns.
IMPLEMENT_DYNAMIC(CSnapInFrame, CMDIFrameWnd)

namespace {

// Menu texts and "status\ntip" strings of the recording commands.
struct RecordingCommandText
{
    UINT id;
    const char* strings;
};
constexpr RecordingCommandText kRecordingStrings[] = {
    {ui::ID_MACRO_RECORD, "Start Macro Recording\nRecord Macro"},
    {ui::ID_MACRO_STOP, "Stop Macro Recording\nStop Recording"},
    {ui::ID_MACRO_USE_ACTIVE_WINDOW, "Record Using the Active Window\nActive Window"},
    {ui::ID_MACRO_RUN, "Run the Current Macro\nRun Macro"},
    {ui::ID_MACRO_RECORD_KEYSTROKE, "Record a Keystroke Macro Program\nRecord Macro"},
    {ui::ID_MACRO_STOP_RECORDING, "Stop Keystroke Macro Recording\nStop Recording"},
};

// The toolbar popup of the View menu: the first popup of the third top-level menu.
QMenu* ViewToolbarsPopup(QMenuBar* bar)
{
    const QList<QAction*> menus = bar->actions();
    if (menus.size() < 3 || !menus[2]->menu()) return nullptr;
    // Plain commands and separators carry no menu and are passed over, so the popup is found
    // wherever it stands among the items.
    for (QAction* item : menus[2]->menu()->actions())
        if (item->menu()) return item->menu();
    return nullptr;
}

} // namespace

CSnapInFrame::CSnapInFrame()
{
    // The recorder's state is program-wide and starts off (no document, all modes off,
    // variable counters at 0); the frame binds its commands.
    for (const RecordingCommandText& t : kRecordingStrings)
        if (CommandString(t.id).isEmpty()) SetCommandString(t.id, QString::fromLatin1(t.strings));
    MapRecordingCommands();
    MapSnapInCommands();
}

// Items release their snap-ins before the toolbar and menus go.
CSnapInFrame::~CSnapInFrame()
{
    // Members are destroyed only after this body has run, so clearing here fixes the order
    // whatever order the members are declared in.
    m_snapIns.clear();
}

BOOL CSnapInFrame::RecordMacroLine(const QString& text)
{
    return ui::RecordMacroLine(text) ? TRUE : FALSE;
}

void CSnapInFrame::MapRecordingCommands()
{
    // The recorder is handed this frame, hence the capture; the other recording handlers need no
    // frame.
    auto record = [this] { ui::OnRecordMacro(this); };
    MapCommand(ui::ID_MACRO_RECORD, record);
    MapCommand(ui::ID_MACRO_RECORD_KEYSTROKE, record);
    MapCommand(ui::ID_MACRO_STOP, [] { ui::OnStopRecording(); });
    MapCommand(ui::ID_MACRO_STOP_RECORDING, [] { ui::OnStopRecording(); });
    MapCommand(ui::ID_MACRO_ALT_MODE, [] { ui::OnToggleMacroAltMode(); });
    MapCommand(ui::ID_MACRO_USE_ACTIVE_WINDOW, [] { ui::OnUseActiveWindow(); });
    MapCommand(ui::ID_MACRO_TOGGLE_ACTIVE_WINDOW, [] { ui::OnUseActiveWindow(); });
    MapUpdate(ui::ID_MACRO_RECORD, [](CCmdUI* cmdUI) { ui::OnUpdateRecordMacro(cmdUI); });
    MapUpdate(ui::ID_MACRO_STOP, [](CCmdUI* cmdUI) { ui::OnUpdateStopRecording(cmdUI); });
    MapUpdate(ui::ID_MACRO_RUN, [](CCmdUI* cmdUI) { ui::OnUpdateRunMacro(cmdUI); });
    MapUpdate(ui::ID_MACRO_USE_ACTIVE_WINDOW, [](CCmdUI* cmdUI) { ui::OnUpdateUseActiveWindow(cmdUI); });
}

void CSnapInFrame::MapSnapInCommands()
{
    MapUpdate(ID_VIEW_SNAPIN_TOOLBAR, [this](CCmdUI* cmdUI) {
        // Without a toolbar window there is no state to show, so the update is passed on instead
        // of being answered here.
        if (!m_snapInToolBar.IsWindow()) {
            cmdUI->ContinueRouting();
            return;
        }
        // isHidden() tells whether the bar itself was hidden. Visibility would also be false while
        // the frame is not yet shown, and the check mark would be wrong.
        cmdUI->SetCheck(m_snapInToolBar.widget()->isHidden() ? 0 : 1);
    });
    MapCommandEx(ID_VIEW_SNAPIN_TOOLBAR, [this](UINT) -> BOOL {
        if (!m_snapInToolBar.IsWindow()) return FALSE;
        QWidget* bar = m_snapInToolBar.widget();
        bar->setVisible(bar->isHidden());
        return TRUE;
    });
    MapUpdateRange(ID_SNAPIN_FIRST, ID_SNAPIN_LAST, [this](CCmdUI* cmdUI) {
        app::SnapInItem* item = SnapInForCommand(cmdUI->m_nID);
        // The whole id range is mapped, but only ids with a loaded item are live; the rest are
        // greyed.
        if (!item) {
            cmdUI->Enable(FALSE);
            return;
        }
        item->OnUpdateCommand(cmdUI);
        // The button's tip comes from the snap-in; one that failed shows none.
        if (QAction* action = cmdUI->m_pAction; action && !cmdUI->m_pMenu) {
            // An item without a driver counts as failed. Otherwise the snap-in is asked for its
            // tip only while the action reports an empty one, so repeated updates keep the first
            // text.
            const bool failed = !item->driver || item->driver->failed;
            if (failed)
                action->setToolTip(QString());
            else if (action->toolTip().isEmpty())
                action->setToolTip(item->ToolTipText());
        }
    });
    MapCommandRange(ID_SNAPIN_FIRST, ID_SNAPIN_LAST, [this](UINT id) {
        if (app::SnapInItem* item = SnapInForCommand(id)) item->OnCommand(GetSnapInHost());
    });
}

app::SnapInItem* CSnapInFrame::SnapInForCommand(UINT id) const
{
    // The list keeps ownership. Callers must test for null and must not hold the pointer across
    // LoadSnapIns, which clears the list.
    return app::FindSnapIn(m_snapIns, id);
}

app::SnapInItem* CSnapInFrame::GetSnapIn(int index) const
{
    if (index < 0 || index >= GetSnapInCount()) return nullptr;
    return m_snapIns[static_cast<std::size_t>(index)].get();
}

int CSnapInFrame::OnCreate(CREATESTRUCT* cs)
{
    // Snap-ins need the created window as parent of the toolbar and popup, so the base class goes
    // first. Finding no snap-ins does not fail the creation.
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    LoadSnapIns();
    return 0;
}

int CSnapInFrame::LoadSnapIns()
{
    // The toolbar is made once; a repeated load reuses it and replaces only the items.
    if (!m_snapInToolBar.IsWindow()) {
        m_snapInToolBar.Create(
            this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
            ID_VIEW_SNAPIN_TOOLBAR);
        m_snapInToolBar.SetOwner(this);
        m_snapInToolBar.EnableDocking(CBRS_ALIGN_ANY);
        m_snapInToolBar.DockInFrame(this, CBRS_ALIGN_TOP);
    }
    m_snapIns.clear();
    app::SnapInHostFrame host;
    host.frame = this;
    host.toolBar = &m_snapInToolBar;
    const com::Guid* ids = nullptr;
    const int count = GetSnapInCategory(&ids);
    // A negative count is treated as none: -1 becomes 0 and the range is empty.
    host.categories.assign(ids, ids + std::max(0, count));
    // The popup is made on demand. If the loader never asks for it, m_toolsMenu stays null and
    // ExtendMenu leaves the menu bar alone.
    host.createToolsMenu = [this] { return MakeToolsMenu(); };
    m_buttonImageSize = app::LoadSnapIns(host, m_snapIns);
    if (m_snapIns.empty()) HideSnapInToolBar();
    ExtendMenu(GetMenuBar());
    return m_buttonImageSize;
}

// The popup exists before the menu bar is complete: the main frame builds its menus after
// the snap-ins are loaded, and ExtendMenu places the popup once the bar has its menus.
QMenu* CSnapInFrame::MakeToolsMenu()
{
    if (!m_toolsMenu) {
        m_toolsMenu = new QMenu(QStringLiteral("&Tools"), widget());
        HookMenu(m_toolsMenu);
    }
    return m_toolsMenu;
}

void CSnapInFrame::ExtendMenu(QMenuBar* menu)
{
    if (!menu || m_snapIns.empty() || !m_toolsMenu) return;
    // A QPointer turns null when its menu bar is deleted, so a new bar at the same address is not
    // mistaken for one already extended.
    const bool known = std::any_of(m_extendedMenus.begin(), m_extendedMenus.end(),
                                   [menu](const QPointer<QMenuBar>& m) { return m == menu; });
    if (known) return;
    // Only a successful insertion is remembered, so a bar that still has too few menus can be
    // passed in again later.
    if (CreateSnapInMenu(menu) >= 0) m_extendedMenus.emplace_back(menu);
}

int CSnapInFrame::CreateSnapInMenu(QMenuBar* menu)
{
    const QList<QAction*> menus = menu->actions();
    // A maximised child's system menu does not sit in this menu bar, so the popup always
    // goes between "&Display" and "&Process".
    const int position = kToolsMenuPosition;
    // Tested before anything is added, so a refused bar stays unchanged and a retry cannot leave a
    // second "Snap-&Ins" item.
    if (menus.size() < position) return -1;
    if (QMenu* toolbars = ViewToolbarsPopup(menu)) {
        QAction* item = AddCommandAction(toolbars, ID_VIEW_SNAPIN_TOOLBAR, QStringLiteral("Snap-&Ins"));
        item->setCheckable(true);
        item->setChecked(m_snapInToolBar.IsWindow() && !m_snapInToolBar.widget()->isHidden());
    }
    QMenu* tools = MakeToolsMenu();
    // A bar with exactly as many menus as the position has none to insert before, so the popup
    // goes at the end.
    if (position < menus.size())
        menu->insertMenu(menus[position], tools);
    else
        menu->addMenu(tools);
    return position;
}

void CSnapInFrame::HideSnapInToolBar()
{
    if (m_snapInToolBar.IsWindow()) m_snapInToolBar.widget()->hide();
}

void CSnapInFrame::ActivateFrame(int nCmdShow)
{
    if (m_snapIns.empty()) HideSnapInToolBar();
    CMDIFrameWnd::ActivateFrame(nCmdShow);
}

void CSnapInFrame::GetMessageString(UINT id, QString& message) const
{
    // An id in the snap-in range never reaches the base class; without an item its message is
    // empty.
    if (id >= ID_SNAPIN_FIRST && id <= ID_SNAPIN_LAST) {
        app::SnapInItem* item = SnapInForCommand(id);
        message = item ? item->StatusText() : QString();
        return;
    }
    CMDIFrameWnd::GetMessageString(id, message);
}

QString CSnapInFrame::GetSnapInToolTip(UINT id) const
{
    app::SnapInItem* item = SnapInForCommand(id);
    return item ? item->ToolTipText() : QString();
}

BOOL CSnapInFrame::ShowInfoBox(BOOL)
{
    return FALSE;
}

void CSnapInFrame::PumpWaitingMessages()
{
    QCoreApplication::sendPostedEvents();
    // Clicks and keys stay queued for a later pass, so the user cannot start another command from
    // here. Timers and repaints still run, and callers must allow for that.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSnapInFrame::OnClose()
{
    // A recording macro is offered for saving first; cancelling keeps the frame.
    if (!ui::CloseRecordingDocument()) return;
    CMDIFrameWnd::OnClose();
}

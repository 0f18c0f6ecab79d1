// The application object: message loop, idle processing, PreTranslateMessage for
// input, the profile, documents and recent files.
#include "platform/framework/docview/WinApp.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/framework/docview/RecentFileList.h"
#include "platform/framework/base/Wnd.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace fw {

// Ties a Qt application to a message-style program: input is offered to the windows'
// PreTranslateMessage before Qt delivers it, and command states are refreshed when the event queue
// runs dry. Run calls InitInstance, keeps an IdleDriver alive around the Qt event loop and ends in
// ExitInstance, which saves the recent files. The constructor registers the object in g_app, the
// pointer behind AfxGetApp and AfxGetMainWnd, and maps the file and help commands. Document work
// is handed to m_pDocManager and settings to the profile store, so a replacement store has to be
// set before LoadStdProfileSettings reads from it.
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_app = nullptr;
}

// Sits on the Qt application: hands input to PreTranslateMessage and runs idle
// processing when the event queue runs empty.
class IdleDriver : public QObject {
public:
    // The filter sits on qApp, so it sees events for the objects of the whole GUI thread.
    // aboutToBlock fires just before the dispatcher would sleep, which is the moment the queue is
    // empty.
    explicit IdleDriver(CWinApp* app) : m_app(app)
    {
        qApp->installEventFilter(this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnQueueEmpty(); });
    }
    ~IdleDriver() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }
    void Restart()
    {
        m_count = 0;
        m_done = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt delivers input to the native window object before the widget; skipping non-widgets
        // keeps one key press from being translated for both.
        if (!widget || !widget->isWidgetType())
            return false;
        MSG msg;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            msg.message = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
            if (e->modifiers() & Qt::AltModifier)
                msg.message = event->type() == QEvent::KeyPress ? WM_SYSKEYDOWN : WM_SYSKEYUP;
            // This is Qt's key code, not a Windows virtual key; the two differ for keys such as
            // F1.
            msg.wParam = static_cast<WPARAM>(e->key());
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            msg.message = e->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                          : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                            : WM_LBUTTONDOWN;
            msg.ptX = int(e->globalPosition().x());
            msg.ptY = int(e->globalPosition().y());
            break;
        }
        case QEvent::MouseMove:
            msg.message = WM_MOUSEMOVE;
            break;
        default:
            return false;
        }
        // The nearest window of the widget is the message's window.
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (CWnd* wnd = CWnd::FromHandlePermanent(w)) {
                msg.hwnd = wnd;
                break;
            }
        }
        // Done before the translation, so a key that PreTranslateMessage swallows still refreshes
        // the command states.
        if (m_app->IsIdleMessage(&msg))
            Restart();
        if (msg.message == WM_MOUSEMOVE)
            return false;
        return m_app->PreTranslateMessage(&msg) != FALSE;
    }

private:
    // An OnIdle that returns TRUE posts an empty zero timer, which wakes the loop so it runs dry
    // again with the next count: 0, then 1, and so on until FALSE sets m_done.
    void OnQueueEmpty()
    {
        // m_running guards against OnIdle spinning a nested event loop, whose dispatcher would
        // emit aboutToBlock again and re-enter here.
        if (m_done || m_running)
            return;
        m_running = true;
        // One step per empty queue, so waiting events keep their turn.
        if (!m_app->OnIdle(m_count++))
            m_done = true;
        else
            QTimer::singleShot(0, this, [] {});
        m_running = false;
    }

    CWinApp* m_app;
    long m_count = 0;
    bool m_done = false;
    bool m_running = false;
};

CWinApp* CWinApp::Get() { return g_app; }
CWinApp* AfxGetApp() { return g_app; }
// The caller does not own the result, and SetProfileStore destroys the store an earlier call may
// have returned. Null comes back when there is neither a store nor an application.
ProfileStore* StoreOrAppProfile(ProfileStore* store)
{
    if (store)
        return store;
    return g_app ? &g_app->Profile() : nullptr;
}
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

namespace {

// The help topic of a window: a dialog's or sheet's own, else the main window's.
DWORD HelpTopicOf(QWidget* widget)
{
    // The innermost dialog or sheet wins. A null widget skips the loop, which is how ID_HELP gets
    // the main window's topic when no modal dialog is open.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        CWnd* wnd = CWnd::FromHandlePermanent(w);
        if (auto* dialog = dynamic_cast<CDialog*>(wnd)) return dialog->HelpTopic();
        if (auto* sheet = dynamic_cast<CPropertySheet*>(wnd)) return sheet->HelpTopic();
    }
    CWnd* main = AfxGetMainWnd();
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    return HID_BASE_RESOURCE + (frame ? frame->GetHelpId() : 0);
}

// What a context-help click lands on: a menu item or a button by its command, a window by
// its own topic.
DWORD HelpTopicAt(QWidget* widget, QPoint at)
{
    if (auto* menu = qobject_cast<QMenu*>(widget))
        if (QAction* action = menu->actionAt(at); action && ActionCommandId(action))
            return HID_BASE_COMMAND + ActionCommandId(action);
    // A menu title is looked up by the first item in its menu that has a command id, since the
    // title leads to a menu rather than a command.
    if (auto* bar = qobject_cast<QMenuBar*>(widget))
        if (QAction* action = bar->actionAt(at); action && action->menu())
            for (QAction* item : action->menu()->actions())
                if (const UINT id = ActionCommandId(item)) return HID_BASE_COMMAND + id;
    if (auto* button = qobject_cast<QToolButton*>(widget))
        if (QAction* action = button->defaultAction(); action && ActionCommandId(action))
            return HID_BASE_COMMAND + ActionCommandId(action);
    return HelpTopicOf(widget);
}

} // namespace

CWinApp::CWinApp(const QString& appName) : m_pszAppName(appName)
{
    g_app = this;
    if (m_pszAppName.isEmpty() && QCoreApplication::instance())
        m_pszAppName = QCoreApplication::applicationName();
    // A store exists from here on, as SetProfileStore ignores null, so Profile() can dereference
    // without a check.
    m_profile = std::make_unique<MemoryProfileStore>();
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommandRangeEx(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](UINT id) { return OnOpenRecentFile(id); });
    MapCommand(ID_HELP_FINDER, [] { HelpService::Show(0, HELP_FINDER); });
    MapCommand(ID_HELP_INDEX, [] { HelpService::Show(0, HELP_INDEX); });
    MapCommand(ID_HELP_USING, [] { HelpService::Show(0, HELP_HELPONHELP); });
    MapCommand(ID_HELP,
               [] { HelpService::Show(HelpTopicOf(QApplication::activeModalWidget()), HELP_CONTEXT); });
    MapCommand(ID_CONTEXT_HELP, [] { HelpService::BeginContextHelp(&HelpTopicAt); });
    for (UINT id : {ID_HELP_FINDER, ID_HELP_INDEX, ID_HELP_USING, ID_HELP, ID_CONTEXT_HELP})
        MapUpdate(id, [](CCmdUI* ui) { ui->Enable(!HelpService::Folder().isEmpty()); });
    MapUpdateRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](CCmdUI* ui) {
        // The menu's first recent-file item stands for the list: the files take its place
        // when the menu opens, and with none it stays, disabled, under its own text.
        QAction* action = ui->m_pAction;
        // The item inserted for the first slot has the same command id as the placeholder; the
        // property, spelled as kMruProperty in RecentFileList.cpp, tells them apart. Without it,
        // updating an inserted item would rebuild the menu again.
        if (m_pRecentFileList && ui->m_pMenu && action && ui->m_nID == ID_FILE_MRU_FIRST &&
            !action->property("fwMruItem").toBool()) {
            if (!action->property("fwMruEmptyText").isValid())
                action->setProperty("fwMruEmptyText", action->text());
            m_pRecentFileList->UpdateMenu(ui->m_pMenu, action->property("fwMruEmptyText").toString());
            ui->Enable(FALSE);
            return;
        }
        // The id range can be longer than the list; operator[] gives an empty string past the end,
        // which disables the item.
        ui->Enable(m_pRecentFileList && !(*m_pRecentFileList)[int(ui->m_nID - ID_FILE_MRU_FIRST)].isEmpty());
    });
}

CWinApp::~CWinApp()
{
    // Released while g_app still points here, so code run by their destruction can reach
    // AfxGetApp.
    m_pRecentFileList.reset();
    m_pDocManager.reset();
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return m_exitCode;
}

int CWinApp::Run()
{
    // A failed start still goes through ExitInstance, so a loaded recent file list is written and
    // m_exitCode is returned without entering the loop.
    if (!InitInstance()) {
        if (m_pMainWnd)
            m_pMainWnd->DestroyWindow();
        return ExitInstance();
    }
    // PostQuitMessage during InitInstance leaves its flag here, and the loop is skipped.
    if (!m_quitPending && QCoreApplication::instance()) {
        IdleDriver driver(this);
        m_exitCode = QCoreApplication::exec();
    }
    return ExitInstance();
}

BOOL CWinApp::OnIdle(long count)
{
    if (count > 0)
        return FALSE;
    // Command states of every frame window, the main one first.
    if (m_pMainWnd) {
        m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        CWnd* wnd = CWnd::FromHandlePermanent(top);
        if (!wnd || wnd == m_pMainWnd || !top->isVisible())
            continue;
        wnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        wnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    }
    return FALSE;
}

BOOL CWinApp::IsIdleMessage(MSG* msg)
{
    // These arrive in streams or come from painting and idling itself, so counting them would keep
    // repeating the command update though no command state is likely to have changed.
    return msg && msg->message != WM_MOUSEMOVE && msg->message != WM_TIMER && msg->message != WM_SETCURSOR &&
           msg->message != WM_PAINT && msg->message != WM_KICKIDLE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    if (!msg)
        return FALSE;
    // Goes from the target window outwards, so a child control sees the message before its dialog
    // or frame; the first TRUE ends the walk.
    for (CWnd* w = msg->hwnd; w; w = w->GetParent()) {
        if (w->PreTranslateMessage(msg))
            return TRUE;
    }
    return FALSE;
}

void CWinApp::RunIdle()
{
    long count = 0;
    while (OnIdle(count++)) {
    }
}

BOOL CWinApp::PumpWaitingMessages()
{
    // FALSE tells a caller's own loop to stop. The flag is checked again after the events, since a
    // handler may have asked to quit.
    if (m_quitPending)
        return FALSE;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CWnd::ProcessSentMessages();
    if (m_quitPending)
        return FALSE; // the quit request stays for the main loop
    RunIdle();
    return TRUE;
}

void CWinApp::PostQuitMessage(int exitCode)
{
    if (g_app) {
        g_app->m_quitPending = true;
        g_app->m_exitCode = exitCode;
    }
    // Outside a running loop Qt would keep the request and end every later
    // modal loop at once; Run sees the pending flag instead.
    if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode);
}

// --- command line ---------------------------------------------------------------

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (!args.isEmpty())
        args.removeFirst();
    ParseCommandLine(info, args);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, const QStringList& arguments) { info.ParseArguments(arguments); }

// TRUE means the start should go on, FALSE that it failed or the program is finished. A print
// command returns FALSE even on success.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
        if (!OpenDocumentFile(info.m_strFileName))
            return FALSE;
        if (m_pMainWnd) {
            m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
            m_pMainWnd->SendMessage(WM_CLOSE);
        }
        return FALSE; // the program ends after printing
    }
    case CCommandLineInfo::AppUnregister:
        return FALSE;
    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::FileNothing:
    default:
        return TRUE;
    }
}

// --- profile ------------------------------------------------------------------

void CWinApp::SetRegistryKey(const QString& company)
{
    // Remembered so that SetProfileStore can give the same key to a store set later.
    m_strRegistryKey = company;
    Profile().SetKey(company, m_pszAppName);
}

void CWinApp::SetProfileStore(std::unique_ptr<ProfileStore> store)
{
    if (!store)
        return;
    m_profile = std::move(store);
    if (!m_strRegistryKey.isEmpty())
        m_profile->SetKey(m_strRegistryKey, m_pszAppName);
}

ProfileStore& CWinApp::Profile() { return *m_profile; }

QString CWinApp::GetProfileString(const QString& section, const QString& entry, const QString& def)
{
    return Profile().GetString(section, entry).value_or(def);
}

// An integer entry wins over text. A text such as " 42 " gives 42, while "12px" does not parse and
// gives def.
int CWinApp::GetProfileInt(const QString& section, const QString& entry, int def)
{
    if (auto v = Profile().GetInt(section, entry))
        return *v;
    // An entry stored as text still reads as a number, as the profile does.
    if (auto s = Profile().GetString(section, entry)) {
        bool ok = false;
        const int n = s->trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return def;
}

BOOL CWinApp::WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return Profile().WriteString(section, entry, value) ? TRUE : FALSE;
}

BOOL CWinApp::WriteProfileInt(const QString& section, const QString& entry, int value)
{
    return Profile().WriteInt(section, entry, value) ? TRUE : FALSE;
}

// Zero or less leaves the program without a list, and the methods that use it then do nothing.
// Sizes above 16 are cut by CRecentFileList.
void CWinApp::LoadStdProfileSettings(int maxMRU)
{
    if (maxMRU <= 0)
        return;
    // Offset 0 makes slot 0 match ID_FILE_MRU_FIRST, which OnOpenRecentFile and the menu update
    // count from.
    m_pRecentFileList = std::make_unique<CRecentFileList>(0, QStringLiteral("Recent File List"),
                                                          QStringLiteral("File%1"), maxMRU);
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

// --- documents ----------------------------------------------------------------

void CWinApp::SetDocManager(std::unique_ptr<CDocManager> manager) { m_pDocManager = std::move(manager); }

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    // Created on first use, so a custom manager must be set before the templates are added;
    // SetDocManager later would replace the one that holds them.
    if (!m_pDocManager)
        m_pDocManager = std::make_unique<CDocManager>();
    m_pDocManager->AddDocTemplate(docTemplate);
}

CDocument* CWinApp::OpenDocumentFile(const QString& path)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(path) : nullptr;
}

void CWinApp::AddToRecentFileList(const QString& path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

BOOL CWinApp::SaveAllModified() { return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE; }

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(endSession);
}

void CWinApp::OnFileNew()
{
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen()
{
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    if (!m_pRecentFileList)
        return FALSE;
    const int index = static_cast<int>(id - ID_FILE_MRU_FIRST);
    // A copy, not a reference: opening the file may call AddToRecentFileList and reorder the
    // slots.
    const QString path = (*m_pRecentFileList)[index];
    if (path.isEmpty())
        return FALSE;
    // A file that cannot be opened leaves the list, yet TRUE is returned as the command was
    // handled.
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

} // namespace fw

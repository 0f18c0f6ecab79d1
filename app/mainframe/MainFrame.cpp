// The main frame: life cycle, bars, timer, window and private messages, and the
// service operations other subsystems reach through MainFrame.
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/DisplayLayoutHost.h"

#include "acquisition/FramePath.h"
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/CommandTexts.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrameHost.h"
#include "app/mainframe/MainMenu.h"
#include "app/mainframe/SplashWindow.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/PellamServerModule.h"
#include "display/GrafState.h"
#include "display/dialogs/BrightContrastDlg.h"
#include "display/dialogs/InfoBox.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/EasyBinDlg.h"
#include "hardware/CommandEnable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/bars/BarState.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/docview/RecentFileList.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/RegKey.h"
#include "ui/AppStrings.h"
#include "ui/CommandIds.h"
#include "ui/MessageReporter.h"
#include "ui/PrivateMessages.h"
#include "ui/RegistryHelpers.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QWidget>

using namespace fw;

IMPLEMENT_DYNCREATE(CMainFrame, CSnapInFrame)

CMainFrame* MainFrame = nullptr;
UINT RedrawDataMessage = 0;
UINT ActiveQueryMessage = 0;
std::atomic<uint32_t> PreviousFrameTick{win32::GetTickCount()};
std::atomic<uint32_t> CurrentFrameTick{0};
int32_t CloseAllPending = 0;

namespace {

constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;

constexpr const char* kFileNamesSection = "File Names";
constexpr const char* kAcquisitionEntry = "Aquisition"; // spelled so in stored profiles
constexpr const char* kIgnoreViolations = "Ignore Violations";
constexpr const char* kBarStates = "BarStates";
// How long the closing frame waits for a stopped run thread to report its end.
constexpr int32_t kRunEndWaitMs = 10000;
constexpr const char* kClosingDuringRun = "Closing This View Now Will STOP Data Collection!  Continue?";

hw::IExperimentSettings* Settings() { return hw::Services().settings; }

int32_t ReadExp(int32_t id)
{
    int32_t value = 0;
    if (hw::IExperimentSettings* s = Settings(); !s || s->GetParam(id, &value) != EXP_ERR_NONE) return 0;
    return value;
}

bool AcquisitionRunning() { return ReadExp(EXP_RUNNING) != 0 || IsAnyControllerRunning() != 0; }

// Keeps the stored placement what the frame shows while the program runs, so a program
// that ends without its exit (killed, crashed) comes back maximised or where the user
// had it. A state change is written at once; moves and resizes once they settle.
class PlacementKeeper : public QObject
{
public:
    explicit PlacementKeeper(CMainFrame* frame) : QObject(frame->GetSafeHwnd()), m_frame(frame)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(500);
        QObject::connect(&m_settle, &QTimer::timeout, this, [this] { Save(); });
        frame->GetSafeHwnd()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The state is written at once; the rectangle it brings comes with the moves after it.
        if (event->type() == QEvent::WindowStateChange) Save();
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Move ||
            event->type() == QEvent::Resize)
            m_settle.start();
        return false;
    }

private:
    void Save()
    {
        // A frame on its way out (its object going first) is saved by its exit, if at all.
        if (MainFrame != m_frame) return;
        QWidget* w = m_frame->GetSafeHwnd();
        // A hidden or minimised frame is no place to come back to.
        if (!w || !w->isVisible() || w->isMinimized()) return;
        CWindowPlacement().Save(app::IDS_MAINFRAME_PLACEMENT, m_frame);
    }

    CMainFrame* m_frame;
    QTimer m_settle;
};

} // namespace

CGrafState* GetGrafState() { return MainFrame ? MainFrame->GetGrafState() : nullptr; }

namespace {
// Installed with the main frame's code: the data windows take the defaults of the main
// frame as long as there is one.
[[maybe_unused]] const bool g_defaultsLookupInstalled = (CSplitFrame::SetDefaultsLookup(&::GetGrafState), true);
} // namespace

CMainFrame::CMainFrame()
{
    MainFrame = this;
    // Menus and bars take their prompts and tooltips when they are built.
    InstallCommandTexts();
    m_snapInHost = std::make_unique<CSnapInHost>(*this);
    m_profile = std::make_unique<win32::Profile>(app::LoadAppString(app::IDS_MAINFRAME_TITLE).toStdString());
    m_profile->SetRegistryKey(app::LoadAppString(app::IDS_COMPANY_KEY).toStdString());
    m_grafState = std::make_unique<CGrafState>(m_profile.get());
    CSplitFrame::ArrangePending() = 0;
    CloseAllPending = 0;
    LoadFrameSettings();
    MapMessages();
    MapFrameCommands();
    MapEnableRules();
    MapMacroCommands();
    MapPeripheryCommands();
    MapGateModeCommands();
}

CMainFrame::~CMainFrame()
{
    SaveFrameSettings();
    if (MainFrame == this) MainFrame = nullptr;
}

void CMainFrame::LoadFrameSettings()
{
    const QString dataFile = AfxGetApp() ? AfxGetApp()->GetProfileString(QLatin1String(kFileNamesSection),
                                                                         QLatin1String(kAcquisitionEntry))
                                         : QString();
    // A missing entry keeps the name the experiment settings already hold.
    if (hw::IExperimentSettings* s = Settings(); s && !dataFile.isEmpty())
        s->SetStringParamFromText(EXP_DATFILENAME, dataFile.toUtf8().constData());
    win32::HKEY key = nullptr;
    if (OpenPellamRegistryKey(&key, kIgnoreViolations)) {
        uint8_t flag = 0;
        if (ReadRegistryData(key, kIgnoreViolations, &flag, false)) m_ignoreViolations = flag != 0;
        win32::RegCloseKey(key);
    }
    // The run's frame handling reads its own copy, never the frame.
    SetIgnoreSerialViolations(m_ignoreViolations);
}

void CMainFrame::SaveFrameSettings()
{
    if (auto* s = dynamic_cast<CExpSettings*>(Settings()); s && AfxGetApp()) {
        QString dataFile;
        s->GetStringParam(EXP_DATFILENAME, dataFile);
        AfxGetApp()->WriteProfileString(QLatin1String(kFileNamesSection), QLatin1String(kAcquisitionEntry), dataFile);
    }
    DeletePellamRegistryKey(kIgnoreViolations);
    win32::HKEY key = nullptr;
    if (CreatePellamRegistryKey(&key, kIgnoreViolations)) {
        const uint8_t flag = m_ignoreViolations ? 1 : 0;
        WriteRegistryData(key, kIgnoreViolations, flag, false);
        win32::RegCloseKey(key);
    }
}

int CMainFrame::GetSnapInCategory(const com::Guid** ids)
{
    static com::Guid category;
    category = IID_ISnapInHost;
    if (ids) *ids = &category;
    return 1;
}

ISnapInHost* CMainFrame::GetSnapInHost() { return m_snapInHost.get(); }

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_HSCROLL | WS_VSCROLL;
    // The frame is made where the user last had it in its normal state: a frame that
    // comes up maximised goes back there when it is restored, not to a size of the system's.
    CWindowPlacement stored;
    if (stored.Read(app::LoadAppString(app::IDS_WINDOWS_SECTION), app::LoadAppString(app::IDS_MAINFRAME_PLACEMENT))) {
        const QRect normal = stored.normal.ToQRect();
        if (!normal.isEmpty() && normal.intersects(CWindowPlacement::DesktopRect())) cs.rect = normal;
    }
    return CSnapInFrame::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CSnapInFrame::OnCreate(cs) == -1) return -1;
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ProgramIcon());
    GetSafeHwnd()->setWindowIcon(ProgramIcon());
    // The snap-ins are loaded now: their "&Tools" popup goes into the finished menu bar.
    BuildMainMenu();
    ExtendMenu(GetMenuBar());
    InstallMainAccelerators(*this);
    SetTitle(app::LoadAppString(app::IDS_MAINFRAME_TITLE));
    SetWindowText(GetTitle());

    IMainFrameHost* host = MainFrameHost();
    const bool show = !(host && host->StartsHidden());
    CWindowPlacement placement;
    placement.Restore(app::IDS_MAINFRAME_PLACEMENT, this, false, true, show);
    new PlacementKeeper(this);
    if (show) ShowSplash(this);

    if (!CreateBars()) return -1;
    LoadBarState(this, QLatin1String(kBarStates));
    // A new set-up (the factory defaults) offers the buttons its controller can use.
    if (StartedFromFactoryDefaults()) {
        int32_t value = 0;
        if (GetControllerParam(ostrel::EXP_STROBIX_PRESENT, &value) && value != 0) AddPulserButtons();
        if (GetControllerParam(ostrel::EXP_HD_TYPE, &value) && value == 1) AddGateModeButtons();
    }

    RedrawDataMessage = RegisterWindowMessage(kRedrawDataMessageName);
    ActiveQueryMessage = RegisterWindowMessage(kActiveQueryMessageName);
    MapMessage(RedrawDataMessage, [this](WPARAM w, LPARAM l) { return OnRedrawData(w, l); });
    MapMessage(ActiveQueryMessage, [this](WPARAM, LPARAM l) { return AnswerActiveQuery(l); });
    // Other processes ask over the bus; the answer is the same as the window message's.
    automation::PellamServerModule::Instance().SetStatusHandler([](int32_t lParam) -> int32_t {
        CMainFrame* frame = MainFrame;
        if (!frame || !frame->IsWindow()) return -2;
        return static_cast<int32_t>(frame->SendMessage(ActiveQueryMessage, 0, lParam));
    });

    // Items from command 1144 on, in place of the Macro menu's "Recent Macro".
    m_recentMacros =
        std::make_unique<CRecentFileList>(cmd::RecentMacroFirst - ID_FILE_MRU_FIRST,
                                          QStringLiteral("RecentMacros"), QStringLiteral("Macro%1"), 8, 30);
    m_recentMacros->ReadList();

    // The correction panes follow the settings at once, not only at the end of a run.
    CExpSettings::SetCorrectionChangedHandler([] {
        auto refresh = [] {
            if (MainFrame) MainFrame->UpdateCorrectionStatus();
        };
        if (QThread::currentThread() == qApp->thread())
            refresh();
        else
            QMetaObject::invokeMethod(qApp, refresh, Qt::QueuedConnection);
    });

    SetTimer(kTimerId, kTimerPeriodMs);
    m_created = true;
    return 0;
}

bool CMainFrame::CreateBars()
{
    if (!m_standardToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, IDW_STANDARD_TOOLBAR)) return false;
    static const TBBUTTON kStandardButtons[] = {
        {0, cmd::FileOpen, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {1, cmd::FileSave, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, 0, 0, TBSTYLE_SEP, 0, 0},
        {2, cmd::EditCut, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {3, cmd::EditCopy, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {4, cmd::EditPaste, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, 0, 0, TBSTYLE_SEP, 0, 0},
        {5, cmd::FilePrint, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {6, cmd::About, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
    };
    m_standardToolBar.AddButtons(static_cast<int>(std::size(kStandardButtons)), kStandardButtons);
    std::vector<QIcon> icons;
    for (const TBBUTTON& b : kStandardButtons)
        if (!(b.fsStyle & TBSTYLE_SEP)) icons.push_back(CommandIcon(static_cast<uint32_t>(b.idCommand)));
    m_standardToolBar.SetIcons(icons, QSize(20, 20));
    m_standardToolBar.EnableDocking(CBRS_ALIGN_ANY);
    m_standardToolBar.DockInFrame(this, CBRS_ALIGN_TOP);

    CWinApp* app = AfxGetApp();
    if (!m_customToolBar.CreateCustomToolBar(this, &m_macroButtonRecords, app ? &app->Profile() : nullptr)) return false;

    m_statusBar = std::make_unique<CQVStatusBar>();
    return m_statusBar->Create(this, CQVStatusBar::kIndicators, CQVStatusBar::kIndicatorCount) != FALSE;
}

void CMainFrame::BuildMainMenu() { ::BuildMainMenu(*this); }

void CMainFrame::OnClose()
{
    if (automation::CMacroDoc::AnyRunning()) {
        // The macro runs on this thread's stack below us: it is stopped, and the
        // window closes once it has ended (the timer sees to it).
        automation::CPellamScriptEngine::RequestStop(true);
        m_closeAfterMacro = true;
        return;
    }
    if (AcquisitionRunning()) {
        if (!ReportMessage(SEV_WARNING, MSG_LITERAL, kClosingDuringRun)) return;
        StopAcquisition();
    }
    // What the exit stores reaches the settings file as one set, written when the program
    // has stored it all: killed on the way out, the file keeps the previous set whole.
    win32::RegHoldSaves(true);
    CWindowPlacement placement;
    if (IsWindowVisible()) placement.Save(app::IDS_MAINFRAME_PLACEMENT, this);
    SaveBarState(this, QLatin1String(kBarStates));
    if (m_recentMacros) m_recentMacros->WriteList();
    const CWnd* self = this;
    CSnapInFrame::OnClose(); // the frame may be gone after this
    // A question answered with Cancel keeps the program: what was stored so far is saved.
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == self) win32::RegHoldSaves(false);
}

void CMainFrame::OnDestroy()
{
    // The run thread reaches the frame by sending it messages: end the run while
    // the window still answers them, so no run thread outlives the frame. Its
    // WM_RUNDONE finishes the run here and releases the thread.
    // A thread held in a wait is made to leave; one that still does not leave
    // keeps what it uses.
    EndRunForExit(kRunEndWaitMs);
    KillTimer(kTimerId);
    // Exit keeps the box's open state, so the next start opens it again.
    if (auto* box = dynamic_cast<CInfoBox*>(m_infoBox)) box->CloseForExit();
    if (m_brightContrastDlg) m_brightContrastDlg->DestroyWindow();
    automation::PellamServerModule::Instance().SetStatusHandler({});
    CExpSettings::SetCorrectionChangedHandler({});
    CSnapInFrame::OnDestroy();
    if (MainFrame == this) MainFrame = nullptr;
    m_closing = true;
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id != kTimerId) {
        CSnapInFrame::OnTimer(id);
        return;
    }
    if (!m_firstTickDone) {
        m_firstTickDone = true;
        LoadMacroButtons(false);
    }
    if (m_statusBar) m_statusBar->Refresh();
    if (m_closeAfterMacro && !automation::CMacroDoc::AnyRunning()) {
        m_closeAfterMacro = false;
        PostMessage(WM_CLOSE, 0, 0);
    }
    UpdateMacroCursor();
    CSnapInFrame::OnTimer(id);
    PostMessage(WM_KICKIDLE, 0, 0);
    UpdateCommandUI();
}

BOOL CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SYSCOMMAND) {
        bool handled = false;
        const LRESULT r = OnSysCommand(wParam, lParam, handled);
        if (handled) {
            if (pResult) *pResult = r;
            return TRUE;
        }
    }
    return CSnapInFrame::OnWndMsg(message, wParam, lParam, pResult);
}

LRESULT CMainFrame::OnSysCommand(WPARAM command, LPARAM lParam, bool& handled)
{
    handled = false;
    if ((command & 0xFFF0) == SC_RESTORE && !m_firstRestoreDone) {
        CWindowPlacement placement;
        // A maximised frame un-maximises to the normal rectangle it was given at the start;
        // its stored entry says maximised, which Restore would apply once more.
        if (!IsIconic() && !IsZoomed()) placement.Restore(app::IDS_MAINFRAME_PLACEMENT, this, false, false);
        const LRESULT r = DefWindowProc(WM_SYSCOMMAND, command, lParam);
        placement.Save(app::IDS_MAINFRAME_PLACEMENT, this);
        m_firstRestoreDone = true;
        handled = true;
        return r;
    }
    if ((command & 0xFFF0) == SC_SCREENSAVE && ReadExp(EXP_SAVEROPT) == 1) {
        handled = true; // no screen saver while the program runs
        return 0;
    }
    return 0;
}

void CMainFrame::MapMessages()
{
    MapMessage(WM_RUNDONE, [this](WPARAM, LPARAM) { return OnRunDone(); });
    MapMessage(WM_ROI_CHANGED, [this](WPARAM w, LPARAM l) { return OnRoiChanged(w, l); });
    MapMessage(WM_CURSOR_MOVED, [this](WPARAM w, LPARAM l) { return OnCursorMoved(w, l); });
    MapMessage(WM_INFOBOX_UPDATE, [this](WPARAM w, LPARAM l) { return OnInfoBoxUpdate(w, l); });
    MapMessage(WM_FILEINFO_REFRESH, [this](WPARAM w, LPARAM l) { return OnActiveWindowChanged(w, l); });
    MapMessage(WM_FILEINFO_NOTIFY, [this](WPARAM w, LPARAM l) { return OnFileInfoNotify(w, l); });
    MapMessage(WM_UPDATE_RUN_VIEWS, [this](WPARAM, LPARAM l) { return OnUpdateRunViews(l); });
    MapMessage(WM_APPLY_DEFAULT_CALIB, [this](WPARAM, LPARAM) { return OnApplyDefaultCalibration(); });
    // The file dialog's display-layout request: without the layout sheet the file opens with its own layout.
    MapMessage(WM_FILEDLG_LAYOUT, [this](WPARAM w, LPARAM l) { return appsvc::OnFileDialogLayout(this, w, l); });
    MapMessage(WM_PALETTECHANGED, [this](WPARAM w, LPARAM) {
        SendMessageToDescendants(WM_REALIZE_DATA_PALETTE, 0, static_cast<LPARAM>(w), TRUE);
        return LRESULT{0};
    });
    MapMessage(WM_QUERYNEWPALETTE, [this](WPARAM, LPARAM) -> LRESULT {
        CFrameWnd* active = GetActiveFrame();
        if (!active || active == this) return FALSE;
        return active->SendMessage(WM_REALIZE_DATA_PALETTE, 1, 0);
    });
}

LRESULT CMainFrame::OnRedrawData(WPARAM hint, LPARAM document)
{
    PreviousFrameTick = CurrentFrameTick.load();
    CurrentFrameTick = win32::GetTickCount();
    if (m_statusBar) m_statusBar->RecordFrameTick(CurrentFrameTick);
    if (auto* doc = reinterpret_cast<CDocument*>(document))
        doc->UpdateAllViews(nullptr, static_cast<LPARAM>(hint), nullptr);
    return 0;
}

LRESULT CMainFrame::OnRunDone()
{
    FinishRun();
    return 0;
}

namespace {
void PostTo(CWnd* target, UINT message, WPARAM w, LPARAM l)
{
    if (target && target->IsWindow()) target->PostMessage(message, w, l);
}
} // namespace

LRESULT CMainFrame::OnRoiChanged(WPARAM wParam, LPARAM lParam)
{
    PostTo(m_infoBox, WM_ROI_CHANGED, wParam, lParam);
    PostTo(CdlgEasyBin::OpenDialog(), WM_ROI_CHANGED, wParam, lParam);
    if (lParam) PostTo(reinterpret_cast<CWnd*>(lParam), WM_ROI_CHANGED, wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnCursorMoved(WPARAM wParam, LPARAM lParam)
{
    PostTo(m_infoBox, WM_CURSOR_MOVED, wParam, lParam);
    if (CMDIChildWnd* child = MDIGetActive())
        PostTo(child, wParam ? WM_CURSOR_MOVED_QUIET : WM_CURSOR_MOVED, wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnInfoBoxUpdate(WPARAM wParam, LPARAM lParam)
{
    PostTo(m_infoBox, WM_INFOBOX_UPDATE, wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnActiveWindowChanged(WPARAM wParam, LPARAM lParam)
{
    // Posted: by now another window may be the active one, and the tools follow that.
    PostTo(m_infoBox, WM_INFOBOX_UPDATE, wParam, reinterpret_cast<LPARAM>(ActiveDataWindow()));
    PostTo(m_fileInfoSheet, WM_FILEINFO_REFRESH, wParam, lParam);
    if (auto* dialog = dynamic_cast<CBrightContrastDlg*>(m_brightContrastDlg)) {
        auto* frame = dynamic_cast<CSplitFrame*>(ActiveDataWindow());
        dialog->SetDispInfo(frame ? frame->GetDispInfo() : nullptr);
    }
    return 0;
}

LRESULT CMainFrame::OnFileInfoNotify(WPARAM wParam, LPARAM lParam)
{
    PostTo(m_fileInfoSheet, WM_FILEINFO_REFRESH, wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnUpdateRunViews(LPARAM updateObject)
{
    intptr_t document = 0;
    if (GetRunInfo(2, &document) && document)
        reinterpret_cast<CDocument*>(document)->UpdateAllViews(nullptr, -4, reinterpret_cast<CObject*>(updateObject));
    return 0;
}

LRESULT CMainFrame::OnApplyDefaultCalibration()
{
    if (m_grafState) m_grafState->m_applyCalibOnce = 1;
    return 0;
}

LRESULT CMainFrame::AnswerActiveQuery(LPARAM lParam) const
{
    // Asked of the run itself: the status bar's view is up to a timer tick old.
    if (lParam == 0) return AcquisitionRunning() ? -1 : -2;
    return m_statusBar ? m_statusBar->AnswerActiveQuery(lParam) : 0;
}

void CMainFrame::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    // The desktop's full-path-in-title option is off on this platform: titles show document titles.
    CSnapInFrame::OnUpdateFrameTitle(addToTitle);
}

namespace {

// Cursors 3004 (recording) and 3006 (the recorder's alternate mode), made once.
const QCursor& CueCursor(bool recording)
{
    static const QCursor kRecording(OwnIcon("cursor-recording").pixmap(QSize(32, 32)), 1, 1);
    static const QCursor kAltMode(OwnIcon("cursor-altmode").pixmap(QSize(32, 32)), 1, 1);
    return recording ? kRecording : kAltMode;
}

// Text views keep their own cursor: the user types there.
bool IsTextView(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->inherits("QTextEdit") || p->inherits("QPlainTextEdit")) return true;
    return false;
}

constexpr const char* kCueProperty = "lumetraCueCursor";

} // namespace

void CMainFrame::UpdateMacroCursor()
{
    QWidget* window = GetSafeHwnd();
    if (!window) return;
    const int cue = ui::IsMacroRecording() ? 1 : ui::IsMacroAltMode() ? 2 : 0;
    if (cue == 0 && m_cursorCue == 0) return;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (cue == 0 || (cue == 1 && IsTextView(w))) {
            if (w->property(kCueProperty).toBool()) {
                w->unsetCursor();
                w->setProperty(kCueProperty, false);
            }
            continue;
        }
        w->setCursor(CueCursor(cue == 1));
        w->setProperty(kCueProperty, true);
    }
    m_cursorCue = cue;
}

int CMainFrame::MacroCursorCue() const { return m_cursorCue; }

void CMainFrame::ShowStatusMessage(const QString& text)
{
    SetMessageText(text);
    if (m_statusBar) m_statusBar->HoldMessage(TRUE);
    QTimer::singleShot(500, [] { QApplication::beep(); });
}

void CMainFrame::UpdateCorrectionStatus()
{
    if (m_statusBar) m_statusBar->UpdateCorrectionPanes();
}

QRect CMainFrame::ScreenToMDIClient(const QRect& screen) const
{
    QMdiArea* client = GetMDIClient();
    if (!client) return screen;
    return QRect(client->viewport()->mapFromGlobal(screen.topLeft()), screen.size());
}

QRect CMainFrame::GetMDIClientRect() const
{
    QMdiArea* client = GetMDIClient();
    return client ? client->viewport()->rect() : QRect();
}

BOOL CMainFrame::ShowInfoBox(BOOL show)
{
    const BOOL previous = m_infoBox != nullptr;
    if (!show && m_infoBox) m_infoBox->SendMessage(WM_CLOSE);
    if (show && !m_infoBox) {
        auto* box = new CInfoBox(&m_infoBox, this);
        m_infoBox = box;
        // A hidden start shows no window: the box waits with the frame.
        IMainFrameHost* host = MainFrameHost();
        if (!box->Create(this, IsWindowVisible() || !host || !host->StartsHidden()))
            delete box;
    }
    return previous;
}

void CMainFrame::ToggleBrightContrastDlg()
{
    if (m_brightContrastDlg) {
        m_brightContrastDlg->DestroyWindow();
        return;
    }
    auto* dialog = new CBrightContrastDlg(this);
    m_brightContrastDlg = dialog;
    if (!dialog->Create(CBrightContrastDlg::IDD, this, &m_brightContrastDlg)) delete dialog;
}

BOOL CMainFrame::ToggleInfoBox() { return ShowInfoBox(m_infoBox ? FALSE : TRUE); }

void CMainFrame::PumpWaitingMessages() { ::PumpWaitingMessages(); }

CMDIChildWnd* CMainFrame::ActiveDataWindow() const
{
    CMDIChildWnd* child = MDIGetActive();
    return dynamic_cast<CSplitFrame*>(child);
}

CDispInfo* CMainFrame::ActiveDispInfo() const
{
    if (auto* frame = dynamic_cast<CSplitFrame*>(ActiveDataWindow())) return frame->GetDispInfo();
    return m_grafState.get();
}

int CMainFrame::GetCurrentCursorSize() const
{
    const CDispInfo* info = ActiveDispInfo();
    return info ? static_cast<int32_t>(info->Cursor().style) : 0;
}

void CMainFrame::SetCursorSize(int size)
{
    if (auto* frame = dynamic_cast<CSplitFrame*>(ActiveDataWindow())) {
        if (CDispInfo* info = frame->GetDispInfo()) info->Cursor().style = size;
        frame->Invalidate(TRUE);
    }
    if (m_grafState) m_grafState->Cursor().style = size;
}

bool CMainFrame::IsCommandRemoved(UINT id) const
{
    return std::find(m_removedCommands.begin(), m_removedCommands.end(), id) != m_removedCommands.end();
}

BOOL PumpWaitingMessages()
{
    CWinApp* app = AfxGetApp();
    if (!app) return TRUE;
    if (!app->PumpWaitingMessages()) {
        CWinApp::PostQuitMessage(0);
        return FALSE;
    }
    app->RunIdle();
    return TRUE;
}

// The main frame's macro side: its macro map and recording command routing, running macro
// files (Execute Macro, recent macros, the macro buttons) and the commands that exist only
// for buttons of the customisable toolbar. User-interface thread only.
#include "app/mainframe/MacroButtonSetupDlg.h"
#include "app/mainframe/MainFrame.h"

#include "acquisition/RunEngine.h"
#include "acquisition/dialogs/AvalancheGainDlg.h"
#include "acquisition/dialogs/IntensifierDlg.h"
#include "acquisition/dialogs/OnlineExposureDlg.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrameHost.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "display/DispInfo.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "hardware/CommandEnable.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/RecentFileList.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/script/ActiveScript.h"
#include "platform/win32/Paths.h"
#include "timing/ActivePulser.h"
#include "timing/TimingGenerator.h"
#include "ui/CommandIds.h"
#include "ui/MessageReporter.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

using namespace fw;
using namespace ui;

namespace {

constexpr UINT kExecuteMacro = cmd::ExecuteMacro;
constexpr UINT kMapToolbarButtons = cmd::MapToolbarButtons;
constexpr UINT kRecentMacroFirst = cmd::RecentMacroFirst;
constexpr UINT kRecentMacroLast = 1158;
constexpr UINT kPaletteTypeButton = cmd::BwPseudoColor;
constexpr UINT kPaletteShapeButton = cmd::LinLogScaling;
constexpr WORD kProgramCode = 0xFFFF;

// The help texts the palette providers point their entries at (one static text each).
constexpr const char* kPaletteTypeTexts[] = {"Set palette type to monochrome", "Set palette type to color"};
constexpr const char* kPaletteTypeOther = "Set palette type";
constexpr const char* kPaletteShapeTexts[] = {
    "Set palette function to linear",
    "Set palette function to log",
    "Set palette function to square root",
    "Set palette function to equalized histogram",
    "Set palette function to guassian histogram",
};
constexpr const char* kPaletteShapeOther = "Set palette function";

CSplitFrame* ActiveSplitFrame()
{
    return MainFrame ? dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()) : nullptr;
}

CDocTemplate* MacroTemplate()
{
    CWinApp* app = AfxGetApp();
    if (!app || !app->GetDocManager())
        return nullptr;
    for (CDocTemplate* t : app->GetDocManager()->GetTemplates()) {
        QString id;
        if (t->GetDocString(id, CDocTemplate::regFileTypeId) &&
            id.compare(QLatin1String("Pellam.MacroFile"), Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

// Argument of a palette button: the active data window's value, and the comment for it.
bool PaletteArg(MacroFetch& fetch, MacroValue& out, int32_t id, const char* const* texts, int count,
                const char* other)
{
    CSplitFrame* window = ActiveSplitFrame();
    CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    if (!info)
        return true; // no line without a data window
    int32_t value = 0;
    info->GetParam(id, &value);
    out = MacroValue::Int(value);
    // The table is the frame's own, not constant data: the entry keeps the comment of the
    // value last recorded.
    const_cast<MacroMapEntry&>(fetch.entry).helpText = value >= 0 && value < count ? texts[value] : other;
    return false;
}

// The recording's lines, split as the macro view counts them.
QStringList RecordedLines(IRecordingDoc& doc)
{
    return doc.GetText().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// The line of the recorded Start2 whose WaitForExperiment is the last run line written, or -1:
// a Stop then ends a run the macro waits for in full.
int WaitedRunStartLine(IRecordingDoc& doc)
{
    static const QRegularExpression runLine(
        QStringLiteral("^\\s*(Dim \\w+: )?(Set \\w+ = )?ExpVB\\.(Start2|StartFocus2|WaitForExperiment|Stop|"
                       "AcquireBackground|AcquireFlatfield)\\b"));
    const QStringList lines = RecordedLines(doc);
    int at = int(lines.size()) - 1;
    while (at >= 0 && !runLine.match(lines[at]).hasMatch())
        --at;
    if (at < 1 || !lines[at].contains(QLatin1String("ExpVB.WaitForExperiment"))) return -1;
    --at;
    while (at >= 0 && !runLine.match(lines[at]).hasMatch())
        --at;
    return at >= 0 && lines[at].contains(QLatin1String("= ExpVB.Start2(")) ? at : -1;
}

// A Stop during an Acquire the macro waits for: the replay cannot stop at the moment the user
// did, so its run takes the frames the stopped one kept (the image count set for that run
// alone) and the wait stays; no Stop line, as nothing runs by then.
void RecordStoppedRun(int startLine, CPellamDoc* run)
{
    if (run) run->AddWatcher(&run);
    QElapsedTimer waited;
    waited.start();
    while (IsRunUnfinished() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        CWnd::ProcessSentMessages();
    }
    IRecordingDoc* doc = GetRecordingMacroDoc();
    hw::IExperimentSettings* settings = hw::Services().settings;
    int32_t taken = 0, planned = 0;
    if (run) {
        run->GetParam(DM_NUMFRAMES, taken);
        run->RemoveWatcher(&run);
    }
    if (settings) settings->GetParam(ostrel::EXP_SEQUENTS, &planned);
    if (!doc || !IsMacroRecording() || taken < 1 || taken >= planned) {
        RecordMacroLine(QStringLiteral("ExpVB.Stop ' Stop Acquisition"));
        return;
    }
    const QString images = EnumConstantName("EXP_CMD", ostrel::EXP_SEQUENTS);
    const QStringList lines = RecordedLines(*doc);
    doc->InsertLine(
        startLine,
        QStringLiteral("ExpVB.SetParam %1, %2 ' Stop Acquisition after %2 images").arg(images).arg(taken) +
            QStringLiteral("\r\n") + lines.value(startLine),
        FALSE);
    RecordMacroLine(QStringLiteral("ExpVB.SetParam %1, %2 ' images as set up").arg(images).arg(planned));
}

} // namespace

// Entries in the order the recorder walks them; two of them take their comment from the
// argument providers, so the table is not constant.
static MacroMapEntry FrameMacroEntries[] = {
    {.firstId = cmd::Acquire,
     .methodName = "Start2",
     .helpText = "Start Acquisition",
     .flags = MMF_ASSIGN | MMF_CALL_RHS | MMF_OBJECT | MMF_CURRENT_OBJECT,
     .objectName = "ExpVB"},
    {.firstId = cmd::Acquire,
     .methodName = "WaitForExperiment",
     .helpText = "Wait for collection to complete",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "ExpVB"},
    {.firstId = cmd::Focus,
     .methodName = "StartFocus2",
     .helpText = "Start Acquisition",
     .flags = MMF_ASSIGN | MMF_CALL_RHS | MMF_OBJECT | MMF_CURRENT_OBJECT,
     .objectName = "ExpVB"},
    {.firstId = cmd::Cascade,
     .methodName = "Cascade",
     .helpText = "",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds"},
    {.firstId = cmd::TileHorizontal,
     .valueType = 0x114,
     .argCount = 1,
     .source = 1,
     .methodName = "Tile",
     .helpText = "tile horizontal",
     .flags = MMF_IMMEDIATE | MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds"},
    {.firstId = cmd::TileVertical,
     .valueType = 0x114,
     .argCount = 1,
     .source = 0,
     .methodName = "Tile",
     .helpText = "tile vertical",
     .flags = MMF_IMMEDIATE | MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds"},
    {.firstId = cmd::CloseAll,
     .methodName = "DontCare",
     .helpText = "this is a kludge",
     .flags = MMF_BEFORE | MMF_REPLACE_SAME_HEAD,
     .skipTest = &CMainFrame::CountDocumentsToClose},
    {.firstId = cmd::CloseAll,
     .methodName = "CloseAll",
     .helpText = "",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds"},
    {.firstId = kPaletteTypeButton,
     .valueType = 0x14,
     .argCount = 1,
     .argumentProvider = &CMainFrame::GetPaletteTypeArg,
     .index = 2,
     .flags = MMF_SETPARAM | MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive",
     .paramEnumName = "DI_PARAM"},
    {.firstId = kPaletteShapeButton,
     .valueType = 0x14,
     .argCount = 1,
     .argumentProvider = &CMainFrame::GetPaletteShapeArg,
     .index = 3,
     .flags = MMF_SETPARAM | MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive",
     .paramEnumName = "DI_PARAM"},
    {.firstId = app::ID_FRAME_FIRST,
     .methodName = "First",
     .helpText = "display first frame/strip",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive"},
    {.firstId = app::ID_FRAME_BACK10,
     .methodName = "PrevSkip",
     .helpText = "display previous frame/strip, skipping ten",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive"},
    {.firstId = app::ID_FRAME_PREV,
     .methodName = "Prev",
     .helpText = "display previous frame/strip",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive"},
    {.firstId = app::ID_FRAME_NEXT,
     .methodName = "Next",
     .helpText = "display next frame/strip",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive"},
    {.firstId = app::ID_FRAME_FORWARD10,
     .methodName = "NextSkip",
     .helpText = "display next frame/strip, skipping ten",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive"},
    {.firstId = app::ID_FRAME_LAST,
     .methodName = "Last",
     .helpText = "display last frame/strip",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "Winds.GetActive"},
    {.firstId = cmd::AcquireBackground,
     .methodName = "AcquireBackground",
     .helpText = "collect background data",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "ExpVB"},
    {.firstId = cmd::AcquireFlatField,
     .methodName = "AcquireFlatfield",
     .helpText = "collect flatfield data",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "ExpVB"},
    // Without it a replayed focus ran on into the next line's use of its document; the
    // scripted Stop returns once the run has ended.
    {.firstId = cmd::StopAcquisition,
     .methodName = "Stop",
     .helpText = "Stop Acquisition",
     .flags = MMF_REPLACE_SAME_HEAD,
     .objectName = "ExpVB"},
    MacroMapEnd(),
};

const MacroMap CMainFrame::kMacroMap{FrameMacroEntries, &CMainFrame::kMacroMap};

const MacroMap* CMainFrame::GetMacroMap() const { return &kMacroMap; }

bool CMainFrame::GetPaletteTypeArg(MacroRecorder&, MacroFetch& fetch, MacroValue& out)
{
    return PaletteArg(fetch, out, DI_PALETTE_TYPE, kPaletteTypeTexts, 2, kPaletteTypeOther);
}

bool CMainFrame::GetPaletteShapeArg(MacroRecorder&, MacroFetch& fetch, MacroValue& out)
{
    return PaletteArg(fetch, out, DI_PALETTE_SHAPE, kPaletteShapeTexts, 5, kPaletteShapeOther);
}

bool CMainFrame::CountDocumentsToClose(MacroRecorder&, const MacroMapEntry&, std::uint32_t, int)
{
    // The data documents that the close-all ends count this down instead of recording their
    // own close lines.
    IMainFrameHost* host = MainFrameHost();
    CloseAllPending = host ? host->DataDocumentCount() : 0;
    return true;
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Commands the program sends itself carry 0xFFFF as their code and are not recorded.
    const MSG* message = CWnd::GetCurrentMessage();
    const bool fromProgram = (message && message->message == WM_COMMAND && HIWORD(message->wParam) == kProgramCode) ||
                             (static_cast<std::uint32_t>(nCode) & 0xFFFF) == kProgramCode;
    const bool recordable = !fromProgram && nCode == CN_COMMAND && !pExtra && !pHandlerInfo && m_created;
    IRecordingDoc* recording =
        recordable && !m_closing && IsMacroRecording() ? GetRecordingMacroDoc() : nullptr;
    const int waitedRun = recording && nID == cmd::StopAcquisition && IsAnyControllerRunning()
                              ? WaitedRunStartLine(*recording)
                              : -1;
    if (recordable && !m_closing && waitedRun < 0)
        MacroRecorder::RecordCommand(&kMacroMap, m_frameRecorder, QStringLiteral("Pellam"), nID, 1, true);
    const CWnd* activeBefore = MDIGetActive();
    IRunState* runs = waitedRun >= 0 ? DocHost::Get().RunState() : nullptr;
    CPellamDoc* const run = runs ? runs->RunDocument() : nullptr;
    const BOOL result = CSnapInFrame::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (waitedRun >= 0)
        RecordStoppedRun(waitedRun, run);
    else if (recordable && !m_closing)
        MacroRecorder::RecordCommand(&kMacroMap, m_frameRecorder, QStringLiteral("Pellam"), nID, 0, true);
    // The Window menu's list and its "More Windows" dialog: the window they made active.
    constexpr UINT kLastWindowItem = AFX_IDM_FIRST_MDICHILD + 9;
    if (recordable && !m_closing && nID >= AFX_IDM_FIRST_MDICHILD && nID <= kLastWindowItem)
        if (auto* window = dynamic_cast<CSplitFrame*>(MDIGetActive()); window && window != activeBefore)
            window->RecordWindowMenuActivation();
    return result;
}

namespace {

// The macro document open on the file at path, or null.
automation::CMacroDoc* OpenMacroOf(CDocTemplate* macros, const QString& path)
{
    const std::string wanted = win32::FullPath(path.toStdString());
    for (CDocument* open : macros->GetDocuments())
        if (auto* doc = dynamic_cast<automation::CMacroDoc*>(open);
            doc && !doc->GetPathName().isEmpty() &&
            win32::FullPath(doc->GetPathName().toStdString()) == wanted)
            return doc;
    return nullptr;
}

// When the active MDI child is no data window (a macro's own window, a text window), the
// data window last active becomes the active one again, with the keyboard.
void ActivateLastDataWindow(CMainFrame& frame)
{
    QMdiArea* area = frame.GetMDIClient();
    if (!area || frame.ActiveDataWindow()) return;
    const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    CSplitFrame* data = nullptr;
    for (auto it = history.rbegin(); it != history.rend() && !data; ++it)
        data = dynamic_cast<CSplitFrame*>(CWnd::FromHandlePermanent(*it));
    if (!data) return;
    // Under a window manager the main window gets the keyboard back from the file dialog a
    // moment after it closed, and its workspace then activates the window that held the
    // keyboard before: that is waited for (no input is taken meanwhile), so the data window
    // activated after it stays the active one.
    QElapsedTimer waited;
    waited.start();
    while (!QApplication::activeWindow() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    frame.MDIActivate(data);
    if (fw::CView* view = data->GetDataView(); view && view->GetSafeHwnd())
        view->GetSafeHwnd()->setFocus(Qt::OtherFocusReason);
}

} // namespace

BOOL CMainFrame::RunMacroFile(const QString& path)
{
    if (automation::CMacroDoc::AnyRunning())
        return FALSE;
    // Only a path whose own extension says so is a program; it starts without a shell, with
    // an empty argument list, and is not waited for.
    if (win32::HasExtension(path.toStdString(), ".exe")) {
        if (!QFileInfo(path).isFile())
            return FALSE;
        return QProcess::startDetached(path, {}, QString::fromStdString(win32::CurrentFolder())) ? TRUE : FALSE;
    }
    CDocTemplate* macros = MacroTemplate();
    if (!macros)
        return FALSE;
    // A file already open in a macro window (the macro just recorded and saved) runs there,
    // as the user sees it: a failing line is shown in that window, not in a second copy.
    automation::CMacroDoc* doc = OpenMacroOf(macros, path);
    const bool shown = doc != nullptr;
    if (!doc) doc = automation::CMacroDoc::OpenHidden(macros, path);
    if (!doc)
        return FALSE;
    // A recorded line addresses "the active window": the data window the user last worked
    // in, not the macro's own window that is in front now.
    ActivateLastDataWindow(*this);
    const com::HRESULT hr = doc->RunMacro();
    m_lastMacroStopped = hr == script::SCRIPT_E_STOPPED;
    // A running macro is spared by the close-alls; should it still have gone, it is not touched.
    const auto& open = macros->GetDocuments();
    if (std::find(open.begin(), open.end(), static_cast<CDocument*>(doc)) == open.end())
        return com::SUCCEEDED(hr) ? TRUE : FALSE;
    if (com::FAILED(hr))
        return FALSE; // stays open at its failing line
    if (!shown) doc->OnCloseDocument();
    return TRUE;
}

void CMainFrame::AddRecentMacro(const QString& path)
{
    if (m_recentMacros && !path.isEmpty())
        m_recentMacros->Add(QString::fromStdString(win32::FullPath(path.toStdString())));
}

void CMainFrame::OnExecuteMacro()
{
    if (automation::CMacroDoc::AnyRunning())
        return;
    CFileDialog dialog(true, QString(), QString(), OFN_HIDEREADONLY,
                       QStringLiteral("Pellam Macro Files (*.vbs)|*.vbs|Executable Files (*.exe)|*.exe||"), this);
    dialog.m_ofn.lpstrTitle = QStringLiteral("Choose Macro File to Run");
    if (dialog.DoModal() != IDOK)
        return;
    const QString path = dialog.GetPathName();
    m_lastMacroStopped = false;
    if (RunMacroFile(path) || m_lastMacroStopped)
        AddRecentMacro(path);
}

BOOL CMainFrame::OnRecentMacro(UINT id)
{
    if (!m_recentMacros || id < kRecentMacroFirst || id > kRecentMacroLast)
        return FALSE;
    const int index = static_cast<int>(id - kRecentMacroFirst);
    if (index >= m_recentMacros->GetSize())
        return TRUE;
    const QString path = (*m_recentMacros)[index];
    if (path.isEmpty() || automation::CMacroDoc::AnyRunning())
        return TRUE; // a refused start is no failure of the file's
    m_lastMacroStopped = false;
    if (!RunMacroFile(path) && !m_lastMacroStopped)
        m_recentMacros->Remove(index);
    return TRUE;
}

void CMainFrame::LoadMacroButtons(bool showSetup)
{
    app::CMacroButtonSetupDlg setup(this);
    if (showSetup)
        setup.DoModal();
    m_macroButtonRecords = setup.Records();
    m_customToolBar.RefreshMacroButtonImages(&app::LoadMacroButtonBitmap);
}

void CMainFrame::OnMacroButton(UINT id)
{
    const int k = app::CPellamToolBar::MacroButtonIndex(id);
    if (k < 0)
        return;
    const QString file = m_macroButtonRecords[static_cast<std::size_t>(k)].macroFile;
    if (file.isEmpty()) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("No filename found!"));
        return;
    }
    if (!QFileInfo(file).isFile()) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("File %s not found!"), file);
        return;
    }
    RunMacroFile(file);
}

void CMainFrame::GetMessageString(UINT id, QString& message) const
{
    if (app::CPellamToolBar::MacroButtonIndex(id) < 0) {
        CSnapInFrame::GetMessageString(id, message);
        return;
    }
    message = m_customToolBar.MacroButtonStatusText(id);
}

void CMainFrame::OnFrameNavigation(UINT id)
{
    CSplitFrame* window = ActiveSplitFrame();
    CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    if (!info || !app::NavigateFrames(*info, id))
        return;
    CPellamDoc* doc = window->GetDataDocument();
    if (doc) {
        info->SetBitmapStale(1);
        doc->UpdateAllViews(nullptr, -2);
    }
}

void CMainFrame::MapMacroCommands()
{
    MapCommand(kExecuteMacro, [this] { OnExecuteMacro(); });
    // While a macro runs the program serves its events: no second macro starts meanwhile.
    MapUpdate(kExecuteMacro, [](CCmdUI* ui) { ui->Enable(!automation::CMacroDoc::AnyRunning()); });
    MapCommandRangeEx(kRecentMacroFirst, kRecentMacroLast, [this](UINT id) { return OnRecentMacro(id); });
    MapUpdateRange(kRecentMacroFirst, kRecentMacroLast, [this](CCmdUI* ui) {
        if (!m_recentMacros) {
            ui->Enable(FALSE);
            return;
        }
        // The "Recent Macro" item of the Macro menu stands for the list's entries.
        if (ui->m_pMenu && ui->m_nID == kRecentMacroFirst && ui->m_pAction &&
            !ui->m_pAction->property("fwMruItem").toBool()) {
            m_recentMacros->UpdateMenu(ui->m_pMenu, QStringLiteral("Recent Macro"));
            // The entries just made come on; no second macro starts while one runs.
            if (automation::CMacroDoc::AnyRunning())
                for (QAction* entry : ui->m_pMenu->actions())
                    if (entry->property("fwMruItem").toBool()) entry->setEnabled(false);
            ui->Enable(FALSE); // the placeholder itself never runs anything
            return;
        }
        const int index = static_cast<int>(ui->m_nID - kRecentMacroFirst);
        ui->Enable(index < m_recentMacros->GetSize() && !(*m_recentMacros)[index].isEmpty() &&
                   !automation::CMacroDoc::AnyRunning());
    });

    MapCommand(kMapToolbarButtons, [this] { LoadMacroButtons(true); });
    for (UINT id : app::kMacroButtonCommands) {
        MapCommand(id, [this, id] { OnMacroButton(id); });
        MapUpdate(id, [](CCmdUI* ui) { ui->Enable(!automation::CMacroDoc::AnyRunning()); });
    }
    for (UINT id = app::ID_FRAME_FIRST; id <= app::ID_FRAME_LAST; ++id)
        MapCommand(id, [this, id] { OnFrameNavigation(id); });

    MapCommand(app::ID_SETUP_CUSTOM_TOOLBAR, [this] { m_customToolBar.Customize(); });
    MapUpdate(app::ID_SETUP_CUSTOM_TOOLBAR, [](CCmdUI* ui) { ui->Enable(TRUE); });

    const auto imageWindow = [](CCmdUI* ui) {
        CSplitFrame* window = ActiveSplitFrame();
        CDispInfo* info = window ? window->GetDispInfo() : nullptr;
        ui->Enable(info && info->m_pictureType == PELLAM_IMAGE);
    };
    MapCommand(kPaletteTypeButton, [] {
        if (CSplitFrame* window = ActiveSplitFrame())
            window->TogglePaletteType();
    });
    MapUpdate(kPaletteTypeButton, imageWindow);
    MapCommand(kPaletteShapeButton, [] {
        if (CSplitFrame* window = ActiveSplitFrame())
            window->NextPaletteFunction();
    });
    MapUpdate(kPaletteShapeButton, imageWindow);

    // The toolbar's Exposure: the Online Exposure dialog, by its enable flag.
    MapCommand(cmd::OnlineExposure, [] { COnlineExposureDlg::Open(); });
    MapUpdate(cmd::OnlineExposure, [](CCmdUI* ui) { ui->Enable(IsCommandEnabled(cmd::OnlineExposure)); });
    // The toolbar's Avalanche Gain: on a controller offering the applied gain.
    MapCommand(CAvalancheGainDlg::kCommand, [] { CAvalancheGainDlg::ShowAvalancheGainDialog(); });
    MapUpdate(CAvalancheGainDlg::kCommand, [](CCmdUI* ui) {
        ui->Enable(IsCommandEnabled(CAvalancheGainDlg::kCommand) && IsControllerParamAvailable(ostrel::EXP_AVGAIN));
    });
    // The toolbar's Lumagate Gain/Options: the Intensifier dialog, on an intensified head.
    MapCommand(cmd::LumagateGainOptions, [] { CIntensifierDlg::Open(); });
    MapUpdate(cmd::LumagateGainOptions, [](CCmdUI* ui) {
        int32_t head = 0;
        ui->Enable(IsCommandEnabled(cmd::LumagateGainOptions) && IsControllerParamAvailable(ostrel::EXP_HD_TYPE) &&
                   GetControllerParam(ostrel::EXP_HD_TYPE, &head) && head == 1);
    });
    COnlineExposureDlg::SetPulserTypeReader([](int32_t* type) {
        const timing::ActivePulserRecord* pulser = timing::GetActivePulserRecord();
        if (!pulser || !pulser->generator || !TG().QVTG_GetType) return false;
        *type = TG().QVTG_GetType(uint32_t(pulser->generator));
        return true;
    });

    // The macro windows give the focus back to the last data window and report what they ran.
    automation::CMacroView::SetFrameHooks(
        {[]() -> CWnd* { return CSplitFrame::LastFocused(); },
         [](const QString& path) {
             if (MainFrame)
                 MainFrame->AddRecentMacro(path);
         }});
}

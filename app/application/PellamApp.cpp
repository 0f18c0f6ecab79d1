// Application start-up, shut-down, document opening and command routing.
#include "app/application/PellamApp.h"

#include "app/application/AppServices.h"
#include "app/application/DesktopFileTypes.h"
#include "app/application/PellamDocMgr.h"
#include "app/application/PellamDocTemplate.h"
#include "app/application/RegistryProfileStore.h"
#include "app/mainframe/SplashWindow.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/PellamObjectFactory.h"
#include "automation/server/PellamServerModule.h"
#include "display/ImageView.h"
#include "documents/AsciiDoc.h"
#include "documents/AsciiView.h"
#include "documents/DmCmd.h"
#include "documents/DocReport.h"
#include "documents/FileFormat.h"
#include "documents/KxdDoc.h"
#include "documents/PellamDoc.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"
#include "documents/PrintWnd.h"
#include "documents/StatTextDoc.h"
#include "documents/StatTextView.h"
#include "platform/com/Apartment.h"
#include "platform/com/DBusBridge.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/framework/docview/RecentFileList.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "platform/win32/SafeFileWriter.h"
#include "platform/win32/SingleInstance.h"
#include "ui/AppStrings.h"
#include "ui/MessageReporter.h"
#include "ui/RegistryHelpers.h"
#include "ui/SaveCurrentDirectory.h"
#include "ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace fw;

IMPLEMENT_DYNAMIC(CPellamApp, CWinApp)

using automation::CMacroDoc;
using automation::CMacroView;
using automation::CMacroWnd;
using documents::CAsciiDoc;
using documents::CAsciiView;
using documents::CPrintDoc;
using documents::CPrintView;
using documents::CPrintWnd;
using documents::CStatTextDoc;
using documents::CStatTextView;

namespace {

constexpr UINT WM_NCHITTEST_MSG = 0x0084;

// The documents' messages go through the message reporter.
void DocumentReport(DocReport::Kind kind, const std::string& text)
{
    if (kind == DocReport::Kind::ErrorBox)
        ErrorBox(QString::fromStdString(text));
    else
        ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("%s"), QString::fromStdString(text));
}

// What the instance lock's holder says of where it can be reached: its session bus's
// id, or that it has none.
std::string SessionBusNote(QDBusConnection& session)
{
    if (!session.isConnected() || !session.interface()) return "no bus";
    const QDBusMessage reply = session.interface()->call(QStringLiteral("GetId"));
    const QString id = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                           ? reply.arguments().constFirst().toString()
                           : QString();
    return id.isEmpty() ? std::string("no bus") : "bus " + id.toStdString();
}

// A settings file found damaged was set aside and the program starts on the factory
// defaults: the user is told, a hidden program's log says it instead.
void TellDamagedSettings()
{
    const std::string setAside = win32::RegTakeDamagedHiveReport();
    if (setAside.empty()) return;
    const std::string::size_type mark = setAside.rfind(".damaged-");
    const QString file =
        QString::fromStdString(mark == std::string::npos ? setAside : setAside.substr(0, mark));
    const QString text =
        QStringLiteral("The settings file %1 was damaged. It has been set aside as %2, and the "
                       "factory defaults are in use.")
            .arg(file, QString::fromStdString(setAside));
    if (MessageBoxService::IsHiddenMode()) qWarning("%s", qPrintable(text));
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// The settings the exit stores could not be written (a full disk, a read-only folder): each
// file keeps what it held, and the user learns which file and why before the program ends;
// a hidden program's log says it instead.
void TellUnsavedSettings()
{
    for (const win32::RegSaveFailure& failure : win32::RegFailedSaves()) {
        const QString text = AboutFile(
            QString::fromStdString(failure.file),
            QStringLiteral(
                "The settings could not be saved: %1 The settings changed since the last save are lost.")
                .arg(QString::fromStdString(win32::SystemErrorText(failure.error))));
        if (MessageBoxService::IsHiddenMode()) qWarning("%s", qPrintable(text));
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    }
}

// One row per template that is not a data template: string id, template kind,
// document, frame and view classes. Naming the classes here also links them into
// the program.
struct TemplateRow
{
    unsigned stringId;
    bool qvTemplate;
    const CRuntimeClass* document;
    const CRuntimeClass* frame;
    const CRuntimeClass* view;
};

const TemplateRow kTemplates[] = {
    {app::IDS_TEMPLATE_STAT, false, RUNTIME_CLASS(CStatTextDoc), RUNTIME_CLASS(CPrintWnd),
     RUNTIME_CLASS(CStatTextView)},
    {app::IDS_TEMPLATE_PRINT, false, RUNTIME_CLASS(CPrintDoc), RUNTIME_CLASS(CPrintWnd),
     RUNTIME_CLASS(CPrintView)},
    {app::IDS_TEMPLATE_MACRO, true, RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd),
     RUNTIME_CLASS(CMacroView)},
    {app::IDS_TEMPLATE_BLEMISH, false, RUNTIME_CLASS(CStatTextDoc), RUNTIME_CLASS(CPrintWnd),
     RUNTIME_CLASS(CStatTextView)},
    {app::IDS_TEMPLATE_ASCII, false, RUNTIME_CLASS(CAsciiDoc), RUNTIME_CLASS(CPrintWnd),
     RUNTIME_CLASS(CAsciiView)},
};

// The recent-file entry of the command as the recorded, quoted path.
bool RecentFileArgument(ui::MacroRecorder&, ui::MacroFetch& fetch, ui::MacroValue& out)
{
    CWinApp* app = AfxGetApp();
    CRecentFileList* list = app ? app->GetRecentFileList() : nullptr;
    const int index = static_cast<int>(fetch.id) - static_cast<int>(ID_FILE_MRU_FIRST);
    out = ui::MacroValue::Text(ui::QuoteMacroText(list ? (*list)[index] : QString()));
    return false;
}

ui::MacroMapEntry RecentFileEntry()
{
    ui::MacroMapEntry e;
    e.firstId = ID_FILE_MRU_FIRST;
    e.lastId = ID_FILE_MRU_FIRST + 15;
    e.valueType = ui::MMT_PTEXT;
    e.argCount = 1;
    e.argumentProvider = &RecentFileArgument;
    e.helpText = "open %s from MRU list";
    e.flags = ui::MMF_REPLACE_SAME_HEAD | ui::MMF_ASSIGN | ui::MMF_RANGE | ui::MMF_BEFORE;
    return e;
}

ui::MacroMapEntry SaveAllEntry()
{
    ui::MacroMapEntry e;
    e.firstId = CPellamApp::ID_FILE_SAVE_ALL;
    e.methodName = "SaveAll";
    e.helpText = "prompt to save each modified document";
    e.flags = ui::MMF_REPLACE_SAME_HEAD;
    return e;
}

const ui::MacroMapEntry kAppMacroEntries[] = {RecentFileEntry(), SaveAllEntry(), ui::MacroMapEnd()};
const ui::MacroMap kAppMacroMap{kAppMacroEntries, &kAppMacroMap};

// Property sheets remember their page under "Last Active Page".
void InstallLastPageStore()
{
    CPropertySheet::SetLastPageStore(LastPageStore{
        [](const QString& sheet) { return HasLastActivePage(sheet) ? int(LoadLastActivePage(sheet)) : -1; },
        [](const QString& sheet, int index) {
            SaveLastActivePage(sheet, static_cast<std::int16_t>(index));
        }});
}

} // namespace

CPellamApp* GetPellamApp()
{
    return dynamic_cast<CPellamApp*>(AfxGetApp());
}

CPellamApp::CPellamApp() : CWinApp(app::LoadAppString(app::IDS_APP_TITLE))
{
    SetObjectName(QStringLiteral("Pellam"));
    SetDeclared(true); // the application needs no declaration line
    MapCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    MapCommand(ID_FILE_SAVE_ALL, [this] { SaveAllModified(); });
    MapUpdate(ID_FILE_SAVE_ALL,
              [this](CCmdUI* ui) { ui->Enable(m_pDocManager && m_pDocManager->GetOpenDocumentCount() > 0); });
}

CPellamApp::~CPellamApp()
{
    auto& module = automation::PellamServerModule::Instance();
    if (m_serverRegistered && !m_moduleTerminated) {
        module.StopServer();
        m_moduleTerminated = true;
    }
}

CPellamDocMgr* CPellamApp::GetPellamDocMgr() const
{
    return dynamic_cast<CPellamDocMgr*>(m_pDocManager.get());
}

CDocTemplate* CPellamApp::CallDocManager(const QString& fileTypeId) const
{
    CPellamDocMgr* manager = GetPellamDocMgr();
    return manager ? manager->FindTemplate(fileTypeId) : nullptr;
}

bool CPellamApp::StartsHidden() const
{
    return (m_cmdInfo.m_bRunAutomated || m_cmdInfo.m_bRunEmbedded) &&
           automation::PellamServerModule::Instance().VisibilityRequest() != 1;
}

BOOL CPellamApp::CheckSingleInstance()
{
    m_instanceLock = std::make_unique<win32::SingleInstanceLock>(kInstanceLockName);
    QDBusConnection session = QDBusConnection::sessionBus();
    const std::string ownBus = SessionBusNote(session);
    const auto acquired = [&] {
        if (!m_instanceLock->TryAcquire()) return false;
        m_instanceLock->WriteNote(ownBus); // the bus a later start can reach this one on
        return true;
    };
    if (acquired()) return TRUE;
    // Started for automation while the bus name is free: the program holding the lock is
    // on its way out (it gives its name back first). A client asked for a program, so this
    // one waits for the other to go rather than ending and leaving the client with none.
    // A holder on another session bus, or on none, never goes for this bus's client.
    const QStringList arguments = m_arguments ? *m_arguments : QCoreApplication::arguments();
    const bool forAutomation = automation::PellamServerModule::IsAutomationCommandLine(arguments);
    if (forAutomation && session.isConnected() && session.interface()) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kQuittingInstanceWaitMs &&
               !session.interface()->isServiceRegistered(QLatin1String(com::DBusBridge::kServiceName))) {
            if (const std::string holder = m_instanceLock->ReadNote(); !holder.empty() && holder != ownBus) break;
            QThread::msleep(50);
            if (acquired()) return TRUE;
        }
    }
    m_instanceLock.reset();
    // Another instance runs: make it visible through its application object and
    // bring it to the front (it raises its own window). Failures are not reported.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool reachable = bus.isConnected() && bus.interface() &&
                           bus.interface()->isServiceRegistered(QLatin1String(com::DBusBridge::kServiceName));
    if (reachable) {
        com::DBusBridge bridge(bus);
        com::ComPtr<com::Dispatch> application;
        if (com::SUCCEEDED(bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                                     QStringLiteral("Pellam32.Application"), application)) &&
            application)
            application->Put(QStringLiteral("Visible"), com::Variant::Bool(true));
    } else if (forAutomation) {
        // Nobody serves the client that asked for this start: a failure status tells its bus
        // at once, where an ordinary end would be taken for a program still on its way.
        qWarning("Lumetra/32 already runs for this profile outside this session bus: the program started "
                 "for automation ends. Run the client on the bus of the running program.");
        m_exitCode = 1;
    }
    return FALSE;
}

void CPellamApp::RegisterTemplates()
{
    // The data templates first, one per file format a data document reads.
    for (const FileFormat& f : FileFormat::All())
        if (f.reader)
            AddDocTemplate(new CPellamDocTemplate(f.templateStrings, app::LoadAppString(f.templateStrings),
                                                  f.reader, RUNTIME_CLASS(CSplitFrame),
                                                  RUNTIME_CLASS(CImageView), f.type));
    for (const TemplateRow& row : kTemplates) {
        const QString strings = app::LoadAppString(row.stringId);
        CDocTemplate* t = nullptr;
        if (row.qvTemplate)
            t = new CQVDocTemplate(row.stringId, strings, row.document, row.frame, row.view);
        else
            t = new CMultiDocTemplate(row.stringId, strings, row.document, row.frame, row.view);
        AddDocTemplate(t);
    }
}

BOOL CPellamApp::InitInstance()
{
    // 1. One instance per user.
    if (!CheckSingleInstance()) return FALSE;
    // The data of new documents of a program that was killed stays in the temporary folder
    // until a start removes it; a running instance's own files are held and stay.
    CKxdDoc::RemoveOrphanedDataFiles();
    // So do the temporary files of saves it had not finished (a Save As, an export, the
    // settings): each was recorded while it was written and is held by a live writer.
    win32::RemoveUnfinishedWrites();

    // A hidden start keeps its rules from here on: nobody could see a box that only
    // tells, so none appears; a box that asks still asks.
    if (m_arguments)
        ParseCommandLine(m_cmdInfo, *m_arguments);
    else
        ParseCommandLine(m_cmdInfo);
    const bool automatedStart = m_cmdInfo.m_bRunAutomated || m_cmdInfo.m_bRunEmbedded;
    if (automatedStart) EnterHiddenRules(true);

    // 2-3. The automation server; a failure ends start-up (its box is shown).
    auto& module = automation::PellamServerModule::Instance();
    if (StartupHooks::Get().registerAutomationClasses)
        StartupHooks::Get().registerAutomationClasses();
    else
        appsvc::RegisterAutomationClasses();
    appsvc::InstallAutomationHost();
    m_serverRegistered = true;
    if (!module.StartServer()) {
        m_serverRegistered = false;
        return FALSE;
    }
    module.StartBusServer();

    // 5. Document manager.
    SetDocManager(std::make_unique<CPellamDocMgr>());

    // 6. Splash (the command line was read first).
    EnableSplash(m_cmdInfo.m_bShowSplash);

    // 7-9. The profile in the registry, under the maker's key.
    SetProfileStore(std::make_unique<CRegistryProfileStore>());
    SetRegistryKey(app::LoadAppString(app::IDS_COMPANY_KEY));
    InstallLastPageStore();
    CWindowPlacement::InstallDialogPlacementStore();
    DocReport::SetHandler(&DocumentReport);
    MessageBoxService::SetDefaultCaption(app::LoadAppString(app::IDS_MAINFRAME_TITLE));
    InstallSeverityCaptions();
    RecordStartupDirectory(GetProgramDirectory());
    LoadStdProfileSettings(6);
    TellDamagedSettings();

    // 10. Experiment settings, then the services the subsystems ask of the application.
    m_expSettings = StartupHooks::Get().createExpSettings ? StartupHooks::Get().createExpSettings()
                                                          : appsvc::CreateExpSettingsObject();
    appsvc::InstallServices();

    // 11-13. Templates, the default data-file type, the object factories.
    RegisterTemplates();
    GetPellamDocMgr()->LoadDefaultFileType();
    automation::PellamObjectFactory::UpdateRegistryAll(true);
    appsvc::RegisterDesktopFileTypes();

    // 14. The main frame object, then the hardware before its window exists.
    CFrameWnd* frame =
        StartupHooks::Get().createMainFrame ? StartupHooks::Get().createMainFrame() : new CMainFrame;
    m_pMainWnd = frame;
    if (StartupHooks::Get().startHardware) StartupHooks::Get().startHardware();

    // 16. The window: its creation restores the placement, which shows it.
    if (!frame->LoadFrame(app::IDS_MAINFRAME_TITLE, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
        m_pMainWnd = nullptr;
        return FALSE;
    }
    MessageBoxService::SetMainWindow(frame->GetSafeHwnd());
    frame->GetSafeHwnd()->setAcceptDrops(true);

    // 19. Start directory.
    m_startDirectory = QString::fromStdString(win32::CurrentFolder()).left(260);

    // 20. Hidden under automation or embedding, with category 1 suppressed.
    if (StartsHidden()) {
        module.EnterAutomationMode();
        frame->ShowWindow(SW_HIDE);
        m_startedHidden = true;
        EnterHiddenRules(true);
    } else {
        // A client that asked to see the program during start-up made it the user's.
        if (automatedStart) EnterHiddenRules(false);
        frame->UpdateWindow();
    }

    // 21. The correction panes show the stored settings from the first moment.
    if (auto* main = dynamic_cast<CMainFrame*>(frame)) main->UpdateCorrectionStatus();

    // 22-23. The command line's file.
    m_inFileCommand = FALSE;
    if (!m_cmdInfo.m_bRunEmbedded && m_cmdInfo.m_nShellCommand != CCommandLineInfo::FileNew) {
        if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE)
            m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
        if (!ProcessShellCommand(m_cmdInfo)) return FALSE;
    }
    return TRUE;
}

void CPellamApp::ExitForLostDisplay()
{
    static std::atomic<bool> leaving{false};
    if (leaving.exchange(true)) std::_Exit(1);
    MessageBoxService::SetSuppressed(true);
    fw::CWnd::CloseSentQueue(true);
    win32::RegHoldSaves(true); // the settings reach the file as one set
    CPellamApp* app = GetPellamApp();
    if (StartupHooks::Get().shutdownHardware) StartupHooks::Get().shutdownHardware();
    if (app && app->GetDocManager())
        for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates())
            for (fw::CDocument* d : t->GetDocuments())
                if (auto* data = dynamic_cast<CPellamDoc*>(d)) data->FlushFile();
    if (app) {
        app->m_expSettings.reset(); // stores the experiment setup
        if (CPellamDocMgr* manager = app->GetPellamDocMgr()) manager->SaveDefaultFileType();
        app->SaveStdProfileSettings();
    }
    win32::RegHoldSaves(false);
    std::fflush(nullptr);
    std::_Exit(1);
}

int CPellamApp::ExitInstance()
{
    // Workers calling into the program's objects from now on are refused, not left waiting.
    fw::CWnd::CloseSentQueue(true);
    // Everything the exit stores is saved at its end in one write per settings file, so a
    // kill on the way out leaves the previous settings whole, never half old, half new.
    win32::RegHoldSaves(true);
    if (StartupHooks::Get().shutdownHardware) StartupHooks::Get().shutdownHardware();
    // The run has ended: what its workers dropped meanwhile is released here, on its thread.
    com::ReleaseLeftReferences();
    appsvc::RemoveServices();
    m_expSettings.reset(); // stores the experiment setup
    if (CPellamDocMgr* manager = GetPellamDocMgr()) manager->SaveDefaultFileType();
    auto& module = automation::PellamServerModule::Instance();
    if (m_serverRegistered && !m_moduleTerminated) {
        module.StopServer();
        if (module.ServerShutDown()) {
            if (m_pMainWnd && m_pMainWnd->IsWindow() && m_pMainWnd->IsWindowVisible())
                m_pMainWnd->PostMessage(WM_CLOSE);
            m_moduleTerminated = true;
        }
    }
    const int code = CWinApp::ExitInstance();
    win32::RegHoldSaves(false);
    TellUnsavedSettings();
    return code;
}

BOOL CPellamApp::PreTranslateMessage(MSG* msg)
{
    if (SplashPreTranslateMessage(msg)) return TRUE;
    return CWinApp::PreTranslateMessage(msg);
}

BOOL CPellamApp::IsIdleMessage(MSG* msg)
{
    if (msg && (msg->message == WM_MOUSEMOVE || msg->message == WM_NCHITTEST_MSG ||
                msg->message == WM_SETCURSOR || msg->message == WM_TIMER))
        return FALSE;
    return CWinApp::IsIdleMessage(msg);
}

BOOL CPellamApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    const bool recordable = nCode == 0 && !pExtra && !m_moduleTerminated;
    if (recordable && m_pMainWnd) {
        if (ui::IsMacroRecording())
            ui::MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), nID, 1, true);
        m_lastCommandId = nID;
    }
    const BOOL result = CWinApp::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (recordable && m_pMainWnd && !m_moduleTerminated) {
        if (ui::IsMacroRecording())
            ui::MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), nID, 0, true);
        m_lastCommandId = nID;
    }
    return result;
}

void CPellamApp::OnFileOpen()
{
    m_inFileCommand = TRUE;
    // The opened document records its own Open with the path: the dialog's lines would name
    // a type and a file no line uses.
    const std::uint8_t recording = m_fileDialogRecording;
    m_fileDialogRecording = 0;
    CWinApp::OnFileOpen();
    m_fileDialogRecording = recording;
    m_inFileCommand = FALSE;
}

CDocument* CPellamApp::OpenDocumentFile(const QString& path)
{
    // Any document counts here: a text document opened from the command line or
    // the recent-file list is a success.
    CDocument* any = nullptr;
    OpenAndCount(path, TRUE, nullptr, TRUE, &any);
    return any;
}

CDocument* CPellamApp::OpenDocumentFile(const QString& path, BOOL makeVisible, const NewFileInfo* openInfo)
{
    return OpenDocumentFileEx(path, makeVisible, openInfo, FALSE);
}

CDocument* CPellamApp::OpenDocumentFileEx(const QString& path, BOOL makeVisible, const NewFileInfo* openInfo,
                                          BOOL flag)
{
    return OpenAndCount(path, makeVisible, openInfo, flag, nullptr);
}

CDocument* CPellamApp::OpenAndCount(const QString& path, BOOL makeVisible, const NewFileInfo* openInfo,
                                    BOOL flag, CDocument** any)
{
    m_lastOpenedPath = path;
    CPellamDocMgr* manager = GetPellamDocMgr();
    CDocument* doc = manager ? manager->OpenDocumentFile(path, makeVisible, openInfo, flag) : nullptr;
    if (any) *any = doc;
    // Callers of this path rely on data documents only; others stay open all the same.
    if (!doc || !dynamic_cast<CPellamDocTemplate*>(doc->GetDocTemplate())) return nullptr;
    auto* data = dynamic_cast<CPellamDoc*>(doc);
    if (!data) return doc;
    std::int32_t count = 0;
    data->GetParam(DM_INUSE, count);
    if (count == -1 || path.isEmpty())
        count = 1;
    else if (!m_inFileCommand)
        ++count;
    data->SetParam(DM_INUSE, count);
    return doc;
}

BOOL CPellamApp::OnOpenRecentFile(UINT id)
{
    const int index = static_cast<int>(id - ID_FILE_MRU_FIRST);
    m_inFileCommand = TRUE;
    CRecentFileList* list = GetRecentFileList();
    const QString path = list ? (*list)[index] : QString();
    if (!path.isEmpty() && !OpenDocumentFile(path)) list->Remove(index);
    m_inFileCommand = FALSE;
    return TRUE;
}

bool CPellamApp::IsMainWindowVisible() const
{
    return m_pMainWnd && m_pMainWnd->IsWindowVisible();
}

void CPellamApp::SetVisibleFromAutomation(bool visible)
{
    auto& module = automation::PellamServerModule::Instance();
    module.SetVisibilityRequest(visible ? 1 : 0);
    QWidget* w = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    if (!visible) {
        if (w) w->hide();
        EnterHiddenRules(true);
        return;
    }
    if (module.StartedByAutomation()) {
        // The user sees the program now: it stays until the user closes it.
        module.Lock();
        module.ClearStartedByAutomation();
    }
    m_startedHidden = false;
    EnterHiddenRules(false);
    if (w) {
        if (w->isMinimized())
            w->showNormal();
        else
            w->show();
        w->raise();
        w->activateWindow();
    }
}

void CPellamApp::EnterHiddenRules(bool hidden)
{
    SetMessageCategoryMask(1, hidden ? TRUE : FALSE);
    MessageBoxService::SetHiddenMode(hidden);
}

const ui::MacroMap* CPellamApp::GetMacroMap()
{
    return &kAppMacroMap;
}

QPrinter& CPellamApp::GetPrinter()
{
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CPellamApp::OnFilePrintSetup()
{
    // No dialog while boxes are answered by policy or suppressed (tests).
    if (MessageBoxService::IsPolicyActive() || MessageBoxService::IsSuppressed()) return;
    QPageSetupDialog dialog(&GetPrinter(), m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr);
    dialog.exec();
}

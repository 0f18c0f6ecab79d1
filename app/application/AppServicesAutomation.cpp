// The automation host over the application, its document manager and main
// window; the script host's hooks (the reporter's mask, the "Application"
// item); the automation classes' registration. User-interface thread.
#include "app/application/AppServices.h"
#include "hardware/setup/PsHwSetup.h"

#include "acquisition/RunEngine.h"
#include "acquisition/dialogs/DlgFocusComplex.h"
#include "acquisition/dialogs/DlgTemp430.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/Preferences.h"
#include "automation/application/ObjectClasses.h"
#include "automation/application/Pellam32App.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/macros/ScriptEngine.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamObjectFactory.h"
#include "automation/setup/ExpSetup.h"
#include "calibration/DlgPeakFind.h"
#include "display/GrafState.h"
#include "documents/ASCIIOutputSetup.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/FactoryIni.h"
#include "experiment/setup/EasyBinDlg.h"
#include "experiment/setup/NvramDefaultsDlg.h"
#include "experiment/setup/dlgThreshSetup.h"
#include "hardware/ControllerTable.h"
#include "hardware/diag/DiagTTL.h"
#include "hardware/diag/VirtualChipDlg.h"
#include "platform/com/Apartment.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "processing/ProcessOrient.h"
#include "processing/ProcessStats.h"
#include "timing/Dg535Sheet.h"
#include "timing/PreferencesStrobix.h"
#include "timing/StrobixSheet.h"
#include "timing/VantorSheet.h"
#include "ui/CommandIds.h"
#include "ui/MacroRecorder.h"
#include "ui/MessageReporter.h"
#include "platform/com/ErrorInfo.h"
#include "timing/TimingGenerator.h"

#include <QWidget>

namespace appsvc {

namespace {

// The program's display defaults by DI_PARAM id.
class DisplayDefaultsParams : public automation::IDisplayParams
{
public:
    // The display state is fetched anew on each call, so this object may outlive it. With no state
    // the answer is false and value stays as the caller set it.
    bool GetDIParam(std::int32_t id, std::int32_t& value) override
    {
        const CGrafState* d = GetGrafState();
        return d && d->GetParam(id, &value);
    }
    bool GetDIDoubleParam(std::int32_t id, double& value) override
    {
        const CGrafState* d = GetGrafState();
        return d && d->GetDoubleParam(id, &value);
    }
    bool GetDIStringParam(std::int32_t id, QString& value) override
    {
        const CGrafState* d = GetGrafState();
        // The text passes through a fixed 256-byte buffer whose size goes along as the bound. It
        // is decoded as UTF-8, and value is assigned only after a successful read.
        char text[256] = {};
        if (!d || !d->GetStringParam(id, text, sizeof text)) return false;
        value = QString::fromUtf8(text);
        return true;
    }
    // && binds tighter than ?:, so the result is 1 only when a state exists and accepts the value.
    // A 0 therefore means either a missing state or a refused value, and the caller cannot tell
    // which.
    int SetDIParam(std::int32_t id, std::int32_t value) override
    {
        CGrafState* d = GetGrafState();
        return d && d->SetParam(id, value) ? 1 : 0;
    }
    int SetDIDoubleParam(std::int32_t id, double value) override
    {
        CGrafState* d = GetGrafState();
        return d && d->SetDoubleParam(id, value) ? 1 : 0;
    }
    int SetDIStringParam(std::int32_t id, const QString& value) override
    {
        CGrafState* d = GetGrafState();
        // The UTF-8 bytes are a temporary that lives to the end of this statement, so the pointer
        // is good for the duration of the call and no longer.
        return d && d->SetStringParam(id, value.toUtf8().constData()) ? 1 : 0;
    }
    CDispInfo* DisplayState() override { return GetGrafState(); }
};

// The class has no fields, so one static object serves all callers. DisplayDefaults() hands out
// its address.
DisplayDefaultsParams g_displayDefaults;

// Keeps no state of its own: the main frame, the application and the document manager are looked
// up inside the calls. It can thus be installed before they exist and asked after they are gone;
// the answer is then false, null, zero or another fixed fallback, and each new method has to make
// the same check.
class AppAutomationHost : public automation::IAutomationHost
{
public:
    std::vector<automation::IDataWindow*> DataWindows() const override
    {
        std::vector<automation::IDataWindow*> out;
        // The result is a snapshot in the list's order. Windows opened or closed later do not
        // change it, so a caller should not keep it across calls that may close windows.
        for (CSplitFrame* frame : DataWindowList::All())
            out.push_back(frame);
        return out;
    }
    automation::IDataWindow* ActiveDataWindow() const override
    {
        // The cast gives null both when no window is active and when the active one is not a split
        // frame.
        return MainFrame ? dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()) : nullptr;
    }
    automation::IDisplayParams* DisplayDefaults() const override
    {
        // Null tells the caller that there are no defaults at all, rather than giving it an object
        // whose calls would all fail. The object checks again on each call, because the state may
        // go after this answer.
        return GetGrafState() ? &g_displayDefaults : nullptr;
    }
    void SendMainCommand(unsigned id) override
    {
        // SendMessage returns only after the command has been handled, so the caller sees its
        // effects at once. The bare id leaves the high word zero, as for a menu choice. IsWindow()
        // covers a frame object whose window is not yet created or already destroyed.
        if (MainFrame && MainFrame->IsWindow()) MainFrame->SendMessage(fw::WM_COMMAND, id);
    }
    // wasOn is written only when the result is true; a caller that restores the old state later
    // must check the result first.
    bool SetStatusBarVisible(bool on, bool& wasOn) override
    {
        CQVStatusBar* bar = MainFrame ? MainFrame->GetStatusBar() : nullptr;
        if (!bar || !bar->widget()) return false;
        // isHidden() reports the bar's own hidden flag. isVisible() would also be false while the
        // main window is hidden, and a bar that is switched on would then be reported as off.
        wasOn = !bar->widget()->isHidden();
        bar->ShowWindow(on ? fw::SW_SHOW : fw::SW_HIDE);
        // The frame has to be laid out again, or the data area would not take over the space of a
        // hidden bar or give it back to a shown one.
        MainFrame->RecalcLayout();
        return true;
    }
    bool SetStatusBarPane(int pane, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          const QString& text) override
    {
        CQVStatusBar* bar = MainFrame ? MainFrame->GetStatusBar() : nullptr;
        if (!bar) return false;
        // The bar draws in its own colours; the object asks by one of them.
        const gdi::COLORREF wanted = gdi::COLORREF(red) | gdi::COLORREF(green) << 8 | gdi::COLORREF(blue) << 16;
        // A COLORREF has red in its low byte, so red 255, green 128, blue 0 make 0x000080FF. Only
        // an exact match with a table entry counts, and the pane is given the index, not the
        // colour. A colour outside the table leaves the pane alone and returns false.
        for (int i = 0; i < CQVStatusBar::kColorCount; ++i)
            if (CQVStatusBar::StatusPaneColors[i] == wanted)
                return bar->SetPaneTextColored(pane, i, text) != FALSE;
        return false;
    }
    void ShowProgress(int percent) override
    {
        if (CQVStatusBar* bar = MainFrame ? MainFrame->GetStatusBar() : nullptr) bar->ShowProgress(percent);
    }
    bool SetInfoBox(bool on) override
    {
        return MainFrame && MainFrame->ShowInfoBox(on ? TRUE : FALSE) != FALSE;
    }
    // When info is given it describes a new file, and name is ignored: an empty name is passed on.
    // Without info, name is the file to open. The cast makes the result null if the application
    // opened a document of another class, although nothing here closes that document again.
    CPellamDoc* OpenDataDocument(const QString& name, const NewFileInfo* info, bool makeVisible) override
    {
        CPellamApp* app = GetPellamApp();
        if (!app) return nullptr;
        return dynamic_cast<CPellamDoc*>(
            app->OpenDocumentFileEx(info ? QString() : name, makeVisible ? TRUE : FALSE, info, FALSE));
    }
    // Asks the hook that InstallAutomationHost() fills by default, so scripts and close-all agree
    // on which documents are busy. With no hook set, no document is.
    bool IsBusyMacroDocument(fw::CDocument* doc) const override
    {
        const auto& keep = StartupHooks::Get().keepOpenOnCloseAll;
        return keep && keep(doc);
    }
    int DefaultDataFileType() const override
    {
        CPellamApp* app = GetPellamApp();
        CPellamDocMgr* manager = app ? app->GetPellamDocMgr() : nullptr;
        // Without an application or a document manager the answer falls back to type 1.
        return manager ? manager->GetFileType() : 1;
    }
    std::int32_t MainWindowHandle() const override
    {
        QWidget* w = MainWidget();
        // winId() creates the native window if the widget has none yet. On Windows a window handle
        // has only 32 significant bits, so the narrowing keeps it usable.
        return w ? static_cast<std::int32_t>(w->winId()) : 0;
    }
    void MainClientRect(std::int32_t& top, std::int32_t& left, std::int32_t& bottom,
                        std::int32_t& right) const override
    {
        // Cleared first, so that a missing main window gives an empty rectangle rather than
        // whatever the caller had in its variables.
        top = left = bottom = right = 0;
        QWidget* w = MainWidget();
        if (!w) return;
        const QRect r = w->geometry();
        top = r.top();
        left = r.left();
        // QRect's bottom() and right() name the last pixel inside, while the caller gets edges
        // just outside. With top 10 and height 100, bottom() is 109 and the reported bottom is
        // 110, so bottom minus top is the height.
        bottom = r.bottom() + 1;
        right = r.right() + 1;
    }
    // The application decides when there is one. The base class's handling is used only before it
    // exists or after it has gone.
    void SetMainWindowVisible(bool visible) override
    {
        if (CPellamApp* app = GetPellamApp())
            app->SetVisibleFromAutomation(visible);
        else
            IAutomationHost::SetMainWindowVisible(visible);
    }
    void ShowMessageBox(const QString& text) override
    {
        // A named object, so that its scope spans the whole time the box is up; an unnamed
        // temporary would end before the box opens.
        const fw::ScopedRequestedBox requested;
        fw::AfxMessageBox(text, fw::MB_OK);
        // The window is looked up after the box has closed, since the box runs a message loop in
        // which the main window may have been destroyed.
        if (QWidget* w = MainWidget()) w->activateWindow();
    }
    // Returns true only if the window is really gone afterwards; the close can be refused, for
    // instance when the user cancels a question about saving.
    bool CloseMainWindow() override
    {
        CPellamApp* app = GetPellamApp();
        fw::CWnd* frame = app ? app->m_pMainWnd : nullptr;
        if (!frame || !frame->IsWindow()) return false;
        frame->SendMessage(fw::WM_CLOSE);
        // Reads the application's pointer again instead of using frame, because handling the close
        // may have deleted the frame object.
        return !app->m_pMainWnd || !app->m_pMainWnd->IsWindow();
    }
    bool PromptFileName(QString& name, bool openDialog) override
    {
        CPellamApp* app = GetPellamApp();
        CPellamDocMgr* manager = app ? app->GetPellamDocMgr() : nullptr;
        if (!manager) return false;
        // The list is both input and output: the suggested name goes in as its first entry and the
        // chosen one comes back there. value(0) gives an empty string if the list comes back
        // empty, where indexing would not be allowed. On false, name is unchanged.
        QStringList names{name};
        if (!manager->DoPromptFileName(names, 0, 0, 0, openDialog ? TRUE : FALSE, nullptr)) return false;
        name = names.value(0);
        return true;
    }
    bool LoadFactoryDefaults(const QString& iniFile) override
    {
        // An empty name is the controller's own NVRAM load.
        if (iniFile.isEmpty()) return CNvramDefaultsDlg::LoadNvramDefaults();
        return LoadFactoryIniFile(GetCurrentControllerNumber(), iniFile);
    }

private:
    // Goes through the application's main window pointer, not MainFrame, and returns null once
    // that window is destroyed. Callers must test the result before each use and not keep it.
    static QWidget* MainWidget()
    {
        CPellamApp* app = GetPellamApp();
        fw::CWnd* frame = app ? app->m_pMainWnd : nullptr;
        return frame && frame->IsWindow() ? frame->GetSafeHwnd() : nullptr;
    }
};

// Installed by address, so it needs static storage; the same holds for the run front end and the
// setup files object below.
AppAutomationHost g_automationHost;

// Runs that scripts start take the menu's path, so the command states follow them.
class AppRunFrontEnd : public automation::IRunFrontEnd
{
public:
    std::int32_t RunAcquire(CPellamDoc* target) override { return Start(false, target); }
    std::int32_t RunFocus(CPellamDoc* target) override { return Start(true, target); }
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the run engine's function.
    std::int32_t RunAcquireBackground() override { return ::RunAcquireBackground(nullptr); }
    std::int32_t RunAcquireFlatField() override { return ::RunAcquireFlatField(nullptr); }
    std::int32_t StopAcquisition() override
    {
        ::StopAcquisition();
        // The answer is 1 whatever the stop achieved; it says that the request was passed on, not
        // that the run has ended.
        return 1;
    }

private:
    // Chooses between two routes. With no target and a live main window the command is sent to
    // that window; with a target the run engine is called directly, because a command message has
    // no place for a document. The direct route also serves when there is no main window.
    static std::int32_t Start(bool focus, CPellamDoc* target)
    {
        // Into the run document the command handler itself runs, with its guards.
        if (fw::CWnd* main = fw::AfxGetMainWnd(); !target && main && main->IsWindow()) {
            // The high word of the parameter is 0 for a menu and 1 for an accelerator, so 0xFFFF
            // tells this command apart from both. The id occupies only the low word and must fit
            // in 16 bits.
            constexpr unsigned kAcquire = cmd::Acquire, kFocus = cmd::Focus, kOwnCommandCode = 0xFFFF;
            main->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(focus ? kFocus : kAcquire, kOwnCommandCode), 0);
            // The message returns nothing of use here, so success is read from the controllers. A
            // command refused by the handler's guards leaves none running and gives 0, unless
            // another run was already going.
            return IsAnyControllerRunning() ? 1 : 0;
        }
        return focus ? ::RunFocus(target) : ::RunAcquire(target);
    }
};

AppRunFrontEnd g_runFrontEnd;

// Setup files for the experiment object, on the current controller.
class AppSetupFiles : public automation::ISetupFiles
{
public:
    // The file is read into the caller's settings object; only the controller is taken from the
    // program, as it is at the time of the call. A script that switches controllers must do so
    // before it loads or saves.
    bool Load(CExpSettings& settings, const QString& path) override
    {
        return settings.LoadSetupFile(GetCurrentController(), path);
    }
    bool Save(CExpSettings& settings, const QString& path) override
    {
        return settings.SaveSetupFile(GetCurrentController(), path);
    }
};

AppSetupFiles g_setupFiles;

} // namespace

// The creator for dialogs that a script should see at once. It has the signature the object
// factory expects, so one instance of the template can be registered for each dialog class.
template <class Dialog>
com::HRESULT CreateVisibleDialog(com::ComPtr<com::Dispatch>& out)
{
    // The pointer holds the dialog from the start, so the early return for a failed Create() lets
    // go of it without further clean-up. out is assigned only on success.
    com::ComPtr<Dialog> dialog(new Dialog);
    fw::CWinApp* app = fw::AfxGetApp();
    // A hidden start shows no window: the dialog then waits hidden for the client.
    const bool show = !fw::MessageBoxService::IsSuppressed() && !fw::MessageBoxService::IsHiddenMode() && app &&
                      app->m_pMainWnd && app->m_pMainWnd->IsWindowVisible();
    if (!dialog->Create(app ? app->m_pMainWnd : nullptr, show)) return com::E_FAIL;
    out = dialog;
    return com::S_OK;
}

// The same steps as CreateVisibleDialog(), but the dialog is created hidden whatever state the
// main window is in.
template <class Dialog>
com::HRESULT CreateHiddenDialog(com::ComPtr<com::Dispatch>& out)
{
    com::ComPtr<Dialog> dialog(new Dialog);
    fw::CWinApp* app = fw::AfxGetApp();
    if (!dialog->Create(app ? app->m_pMainWnd : nullptr, false)) return com::E_FAIL;
    out = dialog;
    return com::S_OK;
}

// Makes a timing generator sheet that belongs to the script. A failed creation is turned into a
// COM error with a text, so the script learns the reason and not just a code.
template <class Sheet>
com::HRESULT CreateClientSheet(com::ComPtr<com::Dispatch>& out)
{
    // Both counters are read before the sheet is built, because its constructor may already put up
    // messages. Read later, those messages would be missing from the error text. The second
    // counter covers messages held back by the mask.
    const std::uint64_t boxesBefore = fw::MessageBoxService::AskedCount();
    const std::uint64_t maskedBefore = MaskedMessageCount();
    auto* sheet = new Sheet();
    sheet->SetOwnedByClient();
    // made holds the sheet from here on and releases it on the failing return. The plain pointer
    // is kept beside it because Record() is reached only through the concrete type.
    com::ComPtr<com::Dispatch> made(sheet);
    // A sheet that found no generator of its model (another model's is active) serves nobody:
    // its creation fails with what it said, which a script reads in Err.Description.
    if (!sheet->Record().generator && IsTimingGeneratorBound()) {
        // Two messages "A." and "B." become the description "A. B."; a sheet that failed without
        // saying anything gets the fixed sentence instead.
        const QStringList said = MessagesSaidSince(boxesBefore, maskedBefore);
        const QString text = said.isEmpty() ? QStringLiteral("No timing generator of this model could be reached.")
                                            : said.join(QLatin1Char(' '));
        qWarning("%s: %s", Sheet::kProgId, qPrintable(text));
        // The error information must be in place before E_FAIL is returned, since the caller
        // fetches it on seeing the failure.
        com::SetErrorInfo(com::ErrorInfo{{}, QString::fromLatin1(Sheet::kProgId), text, {}, 0});
        return com::E_FAIL;
    }
    out = made;
    return com::S_OK;
}

// Only fills the factory's table from ProgID to creator function; the creators given here build
// nothing until a script asks for the class. Most ProgIDs come from the class's own constant, so
// the name is kept in one place. A new scriptable dialog needs an entry here with the creator that
// fits its visibility and lifetime.
void RegisterAutomationClasses()
{
    automation::RegisterDocumentObjectClasses();
    automation::PellamObjectFactory::SetProgramCreator(QStringLiteral("Pellam32.HWSetupUI"),
                                                       [](com::ComPtr<com::Dispatch>& out) {
                                                           // The setup object is handed out just constructed,
                                                           // with no Create() call, so this creator has no
                                                           // failing path of its own.
                                                           out = com::ComPtr<com::Dispatch>(new CpsHwSetup());
                                                           return com::S_OK;
                                                       });
    app::CPreferences::RegisterClass();
    // Creatable dialogs: made modeless and hidden, children of the main window.
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(ASCIIOutputSetup::kProgId),
                                                       &CreateHiddenDialog<ASCIIOutputSetup>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CDlgPeakFind::kProgId),
                                                       &CreateHiddenDialog<CDlgPeakFind>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CDlgTemp430::kProgId),
                                                       &CreateHiddenDialog<CDlgTemp430>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CdlgThreshSetup::kProgId),
                                                       &CreateHiddenDialog<CdlgThreshSetup>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CDiagTTL::kProgId),
                                                       &CreateHiddenDialog<CDiagTTL>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CVirtualChipDlg::kProgId),
                                                       &CreateHiddenDialog<CVirtualChipDlg>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CDlgFocusComplex::kProgId),
                                                       &CreateHiddenDialog<CDlgFocusComplex>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CdlgEasyBin::kProgId),
                                                       &CreateHiddenDialog<CdlgEasyBin>);
    // The generator sheets: modeless at once, kept while the script holds them.
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(timing::CDg535Sheet::kProgId),
                                                       &CreateClientSheet<timing::CDg535Sheet>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(timing::CVantorSheet::kProgId),
                                                       &CreateClientSheet<timing::CVantorSheet>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(timing::CStrobixSheet::kProgId),
                                                       &CreateClientSheet<timing::CStrobixSheet>);
    // This class brings its own creator function instead of using one of the templates above.
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(timing::CPreferencesStrobix::kProgId),
                                                       &timing::CPreferencesStrobix::CreateForClient);
    // The processing dialogs come up visible, as the menu opens them.
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CProcessStats::kProgId),
                                                       &CreateVisibleDialog<CProcessStats>);
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CProcessOrient::kProgId),
                                                       &CreateVisibleDialog<CProcessOrient>);
}

// Connects the automation layer to the objects defined above. Those are static and are passed by
// address, so they stay valid for as long as the program runs.
void InstallAutomationHost()
{
    // Workers that enter the component system reach the objects on this thread.
    com::SetApartmentHost({[] { return fw::CWnd::IsUserInterfaceThread(); },
                           [](const std::function<void()>& call) { return fw::CWnd::CallOnUserInterfaceThread(call); }});
    fw::CWnd::CloseSentQueue(false);
    // A macro being recorded or running outlives a close-all: a running macro
    // that closed its own document would free the script it runs.
    if (!StartupHooks::Get().keepOpenOnCloseAll)
        StartupHooks::Get().keepOpenOnCloseAll = [](fw::CDocument* doc) {
            // Not just a shortcut: with no macro being recorded the cast below gives null, which
            // would equal a null doc and report it as busy.
            if (!doc)
                return false;
            // The recording macro is known through another type, so it is cast to the document
            // base before the pointers are compared.
            if (dynamic_cast<fw::CDocument*>(ui::GetRecordingMacroDoc()) == doc) return true;
            auto* macro = dynamic_cast<automation::CMacroDoc*>(doc);
            // A document that is not a macro makes the cast null and may be closed; a macro counts
            // as busy only while it runs.
            return macro && macro->IsRunning();
        };
    automation::AutomationHost::Install(&g_automationHost);
    automation::RunFrontEnd::Install(&g_runFrontEnd);
    automation::InstallSetupFiles(&g_setupFiles);
    automation::CScriptEngine::SetMessageMaskHook(
        [](std::int16_t bits, bool set) { return SetMessageCategoryMask(bits, set ? TRUE : FALSE) != 0; });
    // Each request gets a new application object. It serves as the script's "Application" item and
    // lives as long as its references do.
    automation::CPellamScriptEngine::SetApplicationProvider(
        [] { return com::ComPtr<com::Dispatch>(new automation::CPellam32App); });
}

} // namespace appsvc

// The experiment-settings object behind start-up's adapter, the document
// services the settings and processing use, the data documents' host and the
// run header's sources; installed and removed by start-up and exit.
// User-interface thread.
#include "app/application/AppServices.h"
#include "app/mainframe/DisplayLayoutHost.h"

#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/PaneSplitter.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "display/DiParam.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "display/Tif8Picture.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "documents/RunHeader.h"
#include "documents/TiffDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/MessageReporter.h"

#include <algorithm>
#include <utility>

namespace appsvc {

namespace {

// The adapter start-up keeps: the settings object itself is the program's one.
class ExpSettingsObject : public IExpSettingsObject
{
public:
    ExpSettingsObject() : m_settings(std::make_unique<CExpSettings>()) {}
    int GetStringParam(int id, QString& out) override { return m_settings->GetStringParam(id, out); }
    CExpSettings* Settings() override { return m_settings.get(); }

private:
    std::unique_ptr<CExpSettings> m_settings;
};

// The data window of a document's first view; null when it has none.
CSplitFrame* FirstWindowOf(CPellamDoc* document)
{
    fw::CView* view = document ? document->GetFirstView() : nullptr;
    return view ? dynamic_cast<CSplitFrame*>(view->GetParentFrame()) : nullptr;
}

const CDispInfo* DisplayStateOf(CPellamDoc* document)
{
    CSplitFrame* frame = FirstWindowOf(document);
    return frame ? frame->GetDispInfo() : nullptr;
}

bool Tif8SettingsOfWindow(CPellamDoc* document, Tif8Settings& settings)
{
    const CDispInfo* state = DisplayStateOf(document);
    if (state) settings = Tif8SettingsOf(*state);
    return state != nullptr;
}

QString Label(const CDispInfo& state, int32_t id)
{
    char text[CDispInfo::kLabelLength + 1] = {};
    state.GetStringParam(id, text, sizeof text);
    return QString::fromUtf8(text);
}

CPellamDocMgr* DocManager()
{
    CPellamApp* app = GetPellamApp();
    return app ? app->GetPellamDocMgr() : nullptr;
}

class AppDocumentServices : public IDocumentServices
{
public:
    CPellamDoc* FindOpenDataDocument(const QString& fullPath) override
    {
        CPellamDocMgr* manager = DocManager();
        return manager ? manager->FindOpenDataDocument(fullPath)
                       : CPellamDoc::FindOpenDocumentByPath(fullPath);
    }
    QString GetDefaultExtension() override
    {
        CPellamDocMgr* manager = DocManager();
        return manager ? manager->GetDefaultExtension() : QStringLiteral(".KXD");
    }
    QString UntitledName() override { return QStringLiteral("Untitled"); }
    CPellamDoc* OpenNewDataDocument(bool show, const DataDescription& record) override
    {
        CPellamApp* app = GetPellamApp();
        if (!app) return nullptr;
        NewFileInfo info;
        info.xdim = static_cast<uint32_t>(std::max(record.xSize, 0));
        info.ydim = static_cast<uint32_t>(std::max(record.ySize, 0));
        info.frames = static_cast<uint32_t>(std::max(record.frameCount, 0));
        info.dataType = record.dataType;
        info.name = record.path ? *record.path : QString();
        info.append = record.append != 0;
        return dynamic_cast<CPellamDoc*>(
            app->OpenDocumentFileEx(QString(), show ? TRUE : FALSE, &info, FALSE));
    }
    bool PrepareForRun(CPellamDoc* document, const DataDescription& record) override
    {
        if (!document) return false;
        if (!record.append) return true;
        // An appended run grows the file by the run's frames.
        NewFileInfo info;
        info.xdim = static_cast<uint32_t>(std::max(record.xSize, 0));
        info.ydim = static_cast<uint32_t>(std::max(record.ySize, 0));
        info.frames = static_cast<uint32_t>(std::max(record.frameCount, 0));
        info.dataType = record.dataType;
        info.append = true;
        return document->AppendFrames(info) != FALSE;
    }
    int32_t RunDataType(ControllerFunctionTable* controller) override { return GetRunDataType(controller); }
    void ResetRunDocumentViews(CPellamDoc* document) override
    {
        if (!document) return;
        // A new run starts on the whole x range of its first window, with the
        // binning of its regions and without drawing objects.
        if (CSplitFrame* frame = FirstWindowOf(document)) {
            if (CDispInfo* state = frame->GetDispInfo()) {
                document->FillPixelGroups(state->Calibration());
                state->SetFullXRange();
            }
            for (int i = 0; i < CSplitFrame::kPaneCount; ++i) {
                SplitPane* pane = frame->GetPane(i);
                if (auto* view = pane ? dynamic_cast<CPaneView*>(pane->view) : nullptr)
                    view->RemoveAllDrawObjects();
            }
        }
        if (CGrafState* defaults = GetGrafState()) document->FillPixelGroups(defaults->Calibration());
        document->UpdateAllViews(nullptr, 0, nullptr);
    }
    bool SetSaveWindowPos(bool save) override
    {
        CGrafState* defaults = GetGrafState();
        if (!defaults) return false;
        return defaults->SetSaveWindowPos(save ? 1 : 0) != 0;
    }
    CPellamDoc* OpenDataFile(const QString& path) override
    {
        CPellamApp* app = GetPellamApp();
        if (!app || path.isEmpty()) return nullptr;
        return dynamic_cast<CPellamDoc*>(app->OpenDocumentFileEx(path, FALSE, nullptr, FALSE));
    }
};

// The documents' own commands (Open, Save, Save As, Close) as macro lines of the
// document's object variable, declared on first use.
class AppDocRecorder : public IDocRecorder
{
public:
    bool IsRecording() const override { return ui::IsMacroRecording(); }
    void RecordCommand(CPellamDoc& doc, unsigned id, int phase) override
    {
        if (!ui::IsMacroRecording()) return;
        // The Save As dialog records its type and name as the two variables made while
        // the command runs; the SaveAs line then takes them, so a replay saves under
        // the name its own dialog gives.
        if (id == fw::ID_FILE_SAVE_AS && phase == 1) m_lastVarBeforeSaveAs = ui::VarNameFromIndex(0);
        for (const DocMacroEntry& entry : doc.GetMacroMap()) {
            if (entry.firstId != id || ((entry.flags & ui::MMF_BEFORE) != 0) != (phase == 1)) continue;
            if (id == fw::ID_FILE_OPEN) {
                doc.RecordOpen();
                return;
            }
            const bool declared = !doc.ObjectVariable().isEmpty();
            if (!declared) {
                doc.DeclareObjectVariable();
            } else if (!ui::IsDeclaredInRecording(doc.ObjectVariable())) {
                // Named when the session created it, never assigned by a line: the command
                // came from its window, the active one.
                if (ui::GetCurrentObjectName() == doc.ObjectVariable())
                    ui::SetCurrentObjectName(doc.ObjectVariable(), false);
                ui::RecordMacroLine(
                    QStringLiteral("Dim %1: Set %1 = Winds.GetActive.GetDocument").arg(doc.ObjectVariable()));
            }
            // Closing writes its own line once the document is declared.
            if (id == fw::ID_FILE_CLOSE) return;
            QString line = doc.ObjectVariable() + QLatin1Char('.') + QLatin1String(entry.methodName);
            if (id == fw::ID_FILE_SAVE_AS) {
                // What the dialog chose: a conversion replays as one.
                int32_t type = doc.LastSaveAsType();
                QString target = doc.LastSaveAsTarget();
                if (target.isEmpty()) {
                    doc.GetParam(DM_DOCTYPE, type);
                    target = doc.GetPathName();
                }
                QString name = ui::QuoteMacroText(target);
                QString typeText = QString::number(type);
                const bool dialogRecorded =
                    !doc.LastSaveAsTarget().isEmpty() && ui::VarNameFromIndex(2) == m_lastVarBeforeSaveAs;
                if (dialogRecorded) {
                    name = ui::VarNameFromIndex(0);
                    // The all-files entry leaves the type to the name's extension: its
                    // index names no type, so the line keeps the type the save used.
                    if (doc.LastSaveAsTypeFromFilter()) typeText = ui::VarNameFromIndex(1);
                }
                line += QLatin1Char(' ') + name + QStringLiteral(", ") + typeText;
            }
            ui::RecordMacroLine(line);
            return;
        }
    }
    void RecordLine(const QString& line) override { ui::RecordMacroLine(line); }
    QString NewObjectVarName(const QString& prefix) override
    {
        // The recorder counts by class; the documents ask by prefix.
        const char* className = prefix == QLatin1String("Doc")   ? "CPellamDoc"
                                : prefix == QLatin1String("Wnd") ? "CSplitFrame"
                                                                 : nullptr;
        return ui::MakeObjectVarNameForClass(className);
    }
    void NameCreatedDocument(const QString& var) override { ui::SetCurrentObjectName(var, true); }

private:
    QString m_lastVarBeforeSaveAs;
};

AppDocRecorder g_docRecorder;

// The documents' questions answered by the application, the settings and the run.
class AppDocumentHost : public IDocumentHost
{
public:
    int ReportMessage(int severity, const QString& text, uint32_t type) override
    {
        // Yes/No questions keep the framework's box with its buttons; the rest go
        // through the reporter, whose suppression mask they honour.
        if ((type & 0x0F) != 0) return IDocumentHost::ReportMessage(severity, text, type);
        ::ReportMessage(severity, MSG_LITERAL, QStringLiteral("%s"), text);
        return fw::IDOK;
    }
    bool IsInFileCommand() const override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->IsInFileCommand();
    }
    void ExperimentGeometry(uint32_t& xdim, uint32_t& ydim, uint32_t& frames) const override
    {
        CExpSettings* settings = ExperimentSettings();
        if (!settings || !GetCurrentController()) {
            IDocumentHost::ExperimentGeometry(xdim, ydim, frames);
            return;
        }
        int32_t x = 0, y = 0, n = 0;
        settings->GetParam(EXP_XBINNED, &x);
        settings->GetParam(EXP_YBINNED, &y);
        if (settings->GetParam(ostrel::EXP_SEQUENTS, &n) != EXP_ERR_NONE) n = 1;
        xdim = static_cast<uint32_t>(std::max(x, 1));
        ydim = static_cast<uint32_t>(std::max(y, 1));
        frames = static_cast<uint32_t>(std::max(n, 1));
    }
    void AsciiSeparators(QString& delimiter, QString& terminator) const override
    {
        IDocumentHost::AsciiSeparators(delimiter, terminator);
        if (CExpSettings* settings = ExperimentSettings()) {
            settings->GetStringParam(EXP_ASCIIOUTPUT_DELIMITER, delimiter);
            settings->GetStringParam(EXP_ASCIIOUTPUT_TERMINATOR, terminator);
        }
    }
    void SetAsciiSeparators(const QString* delimiter, const QString* terminator) override
    {
        CExpSettings* settings = ExperimentSettings();
        if (!settings) return IDocumentHost::SetAsciiSeparators(delimiter, terminator);
        if (delimiter) settings->SetStringParam(EXP_ASCIIOUTPUT_DELIMITER, *delimiter);
        if (terminator) settings->SetStringParam(EXP_ASCIIOUTPUT_TERMINATOR, *terminator);
    }
    IRunState* RunState() const override { return GetRunDocumentState(); }
    IDocRecorder* Recorder() const override { return &g_docRecorder; }
    void ShowStatusMessage(const QString& text) override
    {
        if (MainFrame && MainFrame->IsCreated())
            MainFrame->ShowStatusMessage(text);
        else
            IDocumentHost::ShowStatusMessage(text);
    }
    void DisplayDefaults(QString& xLabel, QString& yLabel, QString& dLabel, CalibRecord& calib) const override
    {
        const CGrafState* defaults = GetGrafState();
        if (!defaults) {
            IDocumentHost::DisplayDefaults(xLabel, yLabel, dLabel, calib);
            return;
        }
        xLabel = Label(*defaults, DI_LABELXAX);
        yLabel = Label(*defaults, DI_LABELYAX);
        dLabel = Label(*defaults, DI_LABELDAT);
        calib = defaults->Calibration();
    }
    int CloseAllPending() const override { return ::CloseAllPending; }
    void DecrementCloseAllPending() override
    {
        if (::CloseAllPending > 0) --::CloseAllPending;
    }
};

AppDocumentServices g_documentServices;
AppDocumentHost g_documentHost;

} // namespace

std::unique_ptr<IExpSettingsObject> CreateExpSettingsObject()
{
    return std::make_unique<ExpSettingsObject>();
}

CExpSettings* ExperimentSettings()
{
    CPellamApp* app = GetPellamApp();
    IExpSettingsObject* object = app ? app->GetExpSettings() : nullptr;
    return object ? object->Settings() : nullptr;
}

void InstallHardwareServices();
void RemoveHardwareServices();
void InstallExpSetupHost();
void RemoveExpSetupHost();
void InstallProcessingServices();
void RemoveProcessingServices();
void InstallImProcHost();
void RemoveImProcHost();
IHeaderPulser* HeaderPulser();

void InstallServices()
{
    SetDocumentServices(&g_documentServices);
    DocHost::Install(&g_documentHost);
    CTiffDoc::SetDisplayStateLookup(&Tif8SettingsOfWindow);
    CTiffDoc::SetTif8PictureMaker(&MakeTif8Picture);
    SetRunHeaderSources([] { return RunHeaderSources{ExperimentSettings(), HeaderPulser()}; });
    // A run's header, with the display defaults' labels.
    SetRunHeaderFill([](ControllerFunctionTable* controller) { return CaptureRunHeader(GetGrafState(), controller); });
    InstallHardwareServices();
    InstallExpSetupHost();
    InstallDisplayLayoutHost();
    InstallProcessingServices();
    InstallImProcHost();
}

void RemoveServices()
{
    RemoveImProcHost();
    RemoveDisplayLayoutHost();
    RemoveProcessingServices();
    RemoveExpSetupHost();
    RemoveHardwareServices();
    SetRunHeaderFill(nullptr);
    SetRunHeaderSources({});
    CTiffDoc::SetDisplayStateLookup(nullptr);
    DocHost::Install(nullptr);
    SetDocumentServices(nullptr);
}

} // namespace appsvc

// The run engine's entry points: start, stop, finish, storage toggle and the
// run's counters. All of them run on the user-interface thread; the run thread
// they start reaches the user interface only through the main window's messages.
#include "acquisition/RunEngine.h"
#include "acquisition/RunRedraw.h"

#include "acquisition/FramePath.h"
#include "acquisition/ReferenceRuns.h"
#include "acquisition/RunPulser.h"
#include "acquisition/RunState.h"
#include "acquisition/RunThread.h"
#include "acquisition/RunWindow.h"
#include "documents/AsciiExport.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerConfig.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/base/Types.h"
#include "platform/framework/base/Wnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Paths.h"
#include "ui/CommandIds.h"
#include "ui/MessageReporter.h"
#include "ui/PrivateMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <array>
#include <ctime>
#include <new>

namespace {

bool IsRunning(ControllerFunctionTable* c)
{
    return c && (c->*ostrel::alias::IsRunActive)(c) != 0;
}

constexpr uint32_t kCmdStartStorage = cmd::StartStorage; // "S&tart Storage"

// How the last run ended, for those who wait for it; and the callers waiting to be told.
QString g_runEndFailure;
int g_runEndWaiters = 0;

// The end of a run another program waits for is part of that program's call.
class RunEndAsCallersCall
{
public:
    RunEndAsCallersCall() : m_entered(g_runEndWaiters > 0)
    {
        if (m_entered) fw::MessageBoxService::EnterClientCall();
    }
    ~RunEndAsCallersCall()
    {
        if (m_entered) fw::MessageBoxService::LeaveClientCall();
    }
    RunEndAsCallersCall(const RunEndAsCallersCall&) = delete;
    RunEndAsCallersCall& operator=(const RunEndAsCallersCall&) = delete;

private:
    bool m_entered;
};

// The run's data, stored into or saved from d at the run's end: false, with why, when the
// system refused them (the user was told) or the named file the run stored into has gone.
bool KeepRunData(CPellamDoc* d, CExpSettings* settings, bool save, bool special, QString& why)
{
    const uint64_t boxesBefore = fw::MessageBoxService::AskedCount();
    const uint64_t maskedBefore = MaskedMessageCount();
    const bool kept = !d->KeepFramesOfGoneFile() && (!save || settings->AutoSaveDocument(d, special) >= 0);
    if (kept) return true;
    why = MessagesSaidSince(boxesBefore, maskedBefore).join(QLatin1Char(' '));
    if (why.isEmpty()) why = QStringLiteral("The run's data could not be stored.");
    d->SetRunNotStored(why);
    return false;
}

// The run document as text beside it when the experiment asks for ASCII output:
// the name from the document's title (the data-file name when it has none), the
// folder from the title or else the document's own.
void ExportRunAscii(CPellamDoc* d, CExpSettings* settings)
{
    int32_t on = 0;
    if (settings->GetParam(EXP_ASCIIOUTPUTFILE, &on) != EXP_ERR_NONE || on == 0) return;
    QString source = d->GetTitle();
    if (source.isEmpty()) settings->GetStringParam(EXP_DATFILENAME, source);
    const win32::PathParts parts = win32::SplitPath(source.toStdString());
    QString folder = parts.folder.empty() ? d->GetDirectory() : QString::fromStdString(parts.folder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    CPellamDoc::ExportAscii(d, folder + QString::fromStdString(parts.name) + DefaultAsciiExtension());
}

// The command states the end of a run restores, in this order.
enum class CommandStep
{
    Enable,
    Disable,
    Uncheck
};
constexpr struct
{
    uint32_t id;
    CommandStep step;
} kIdleCommandStates[] = {
    {cmd::AcquireBackground, CommandStep::Enable},
    {cmd::ExperimentSetup, CommandStep::Enable},
    {cmd::AcquireFlatField, CommandStep::Enable},
    {cmd::Focus, CommandStep::Enable},
    {cmd::VideoFocus, CommandStep::Enable},
    {cmd::NewWindowPerRun, CommandStep::Enable},
    {cmd::Video, CommandStep::Enable},
    {cmd::Acquire, CommandStep::Enable},
    {cmd::StopAcquisition, CommandStep::Disable},
    {kCmdStartStorage, CommandStep::Disable},
    {cmd::DetectorTemperature, CommandStep::Enable},
    {cmd::HardwareSetup, CommandStep::Enable},
    {cmd::EasyBin, CommandStep::Enable},
    {kCmdStartStorage, CommandStep::Uncheck},
    {cmd::Autostore, CommandStep::Enable},
    {cmd::DisplayNewData, CommandStep::Enable},
    {cmd::LumagateToGate, CommandStep::Enable},
    {cmd::LumagateToShutter, CommandStep::Enable},
    {cmd::LumagateGainOptions, CommandStep::Enable},
    {cmd::AvalancheGain, CommandStep::Enable},
    {cmd::VirtualChip, CommandStep::Enable},
    {cmd::Pulsers, CommandStep::Enable},
    {cmd::SetupPulser, CommandStep::Enable},
    {cmd::TgTrigger, CommandStep::Enable},
};

// The run holds one use of its document, so a close during the run only marks
// it closing and FinishRun frees it after the end-of-run work.
void HoldRunDocument(RunState& s, CPellamDoc* d)
{
    if (!d || s.documentHeld) return;
    const int32_t uses = DocLong(d, DM_INUSE, 1);
    d->SetParam(DM_INUSE, (uses < 1 ? 1 : uses) + 1);
    s.documentHeld = true;
}

void ReleaseRunDocument(RunState& s, CPellamDoc* d)
{
    if (!s.documentHeld) return;
    s.documentHeld = false;
    if (!d) return;
    if (d->IsClosing()) {
        d->SetParam(DM_INUSE, 1);
        d->OnCloseDocument(); // frees it; the watcher clears s.document
        return;
    }
    d->SetParam(DM_INUSE, std::max(1, DocLong(d, DM_INUSE, 2) - 1));
}

// A region list set while the run holds its geometry reaches the controller now, before a
// special run's own settings are put back.
void ReleaseRunGeometry(ControllerFunctionTable* c)
{
    // The registered settings, not the run's pointer: a start that fails early has not yet
    // taken this run's, and the last run's may belong to a program that has ended.
    CExpSettings* settings = GetRunSettings();
    if (settings && settings->RoiDownloadsHeld())
        settings->HoldRoiDownloads(c ? c : GetCurrentController(), false);
}

// Undoes a start that failed after its stages were set up.
void RollBackStart(ControllerFunctionTable* c)
{
    RunState& s = GetRunState();
    ReleaseRunGeometry(c);
    UndoRunWindowSwitch(s, s.document);
    s.ReleaseStages();
    ReleaseAbsorbanceReference(s);
    s.background = {};
    s.flatField = {};
    RestoreSpecialRunSettings(c);
    ReleaseRunDocument(s, s.document);
}

// A start refused after its document was chosen leaves no trace there: a
// document opened for this run goes again (no empty window stays behind), one
// the run would append to loses the frames made ready for it.
void DiscardRunDocument(CPellamDoc* d)
{
    CExpSettings* settings = GetRunState().settings;
    if (!d || !settings) return;
    // Growing a document for an appended run left its old frame count as the last frame
    // ready: the file and its window go back to that, whether the file stays open or not.
    if (ExpLong(settings, EXP_FILEACCESS) == 2)
        if (const int32_t before = DocLong(d, DM_LASTFRAMERDY); before > 0) d->DropAppendedFrames(before);
    if (settings->RunDocumentIsNew()) {
        d->SetModifiedFlag(FALSE);
        d->SetParam(DM_INUSE, 1);
        d->OnCloseDocument();
    }
}

// The user is told why the start was refused, unless the failing step said so already.
void RefuseStart(ControllerFunctionTable* c, CPellamDoc* d, uint64_t boxesBefore, const QString& why)
{
    if (fw::MessageBoxService::AskedCount() == boxesBefore) ReportRunError(why);
    RollBackStart(c);
    DiscardRunDocument(d);
}

class RunDocumentState : public IRunState
{
public:
    bool IsRunActive() const override { return IsAnyControllerRunning() != 0; }
    CPellamDoc* RunDocument() const override { return GetRunState().document; }
    void StopAcquisition() override { StopRun(); }
};

} // namespace

ControllerFunctionTable* SelectRunController(ControllerFunctionTable* c)
{
    if (!c) {
        c = GetCurrentController();
        if (!c) ReportRunError(QStringLiteral("No controller defined"));
        return c;
    }
    if (!(c->*ostrel::alias::IsRunActive)(c) && c->HasPendingChange(c)) c->SetupExperiment(c);
    return c;
}

int32_t ComputeRunDataType(ControllerFunctionTable* c, int32_t special)
{
    CExpSettings* s = GetRunSettings();
    const bool accumulating = c->GetAccumulations(c) > 1;
    const bool background = ExpLong(s, EXP_BBACKSUBTRACT) != 0;
    const bool flat = ExpLong(s, EXP_BDOFLATFIELD) != 0;
    const bool binning = ExpLong(s, EXP_SWBINNING) != 0;
    const bool absorbance = CtlLong(c, ostrel::EXP_ABSORBANCE_FLAG, 0) != 0;
    const bool filter = ExpLong(s, EXP_CUSTOMFILTER_ENABLE) != 0;
    if (!accumulating && !background && !flat && !binning && !absorbance && !filter) {
        if (c->GetResolution(c) == 5) return X_LONG;
        const int32_t type = c->GetControllerType(c);
        return type == 11 || type == 4 ? X_BYTE : X_UINT16;
    }
    if ((accumulating || binning) && (special || background)) return X_FLOAT;
    if (flat || absorbance || filter) return X_FLOAT;
    return X_LONG;
}

int32_t GetRunDataType(ControllerFunctionTable* c)
{
    CExpSettings* s = GetRunSettings();
    if (ExpLong(s, EXP_AUTOD, 1)) return ComputeRunDataType(c, GetRunState().special.active);
    return ExpLong(s, EXP_DATATYPE);
}

int32_t ApplyRunDataType(ControllerFunctionTable* c, int32_t type)
{
    ParamInfo info{};
    if (GetControllerParamInfo(c, ostrel::EXP_HW_ACCUM, &info)) return hw::CheckRunControllerState(c, type);
    int32_t ok = 1;
    if (c->GetResolution(c) == 5) {
        ok &= (c->*ostrel::alias::SetPixelBytes)(c, 4) != 0;
        ok &= (c->*ostrel::alias::SetDataFormatA)(c, 0) != 0;
    } else if (const int32_t t = c->GetControllerType(c); t == 11 || t == 4) {
        ok &= (c->*ostrel::alias::SetPixelBytes)(c, 1) != 0;
        ok &= (c->*ostrel::alias::SetDataFormatA)(c, 1) != 0;
    } else {
        ok &= (c->*ostrel::alias::SetPixelBytes)(c, 2) != 0;
        ok &= (c->*ostrel::alias::SetDataFormatA)(c, 0) != 0;
        ok &= (c->*ostrel::alias::SetDataFormatC)(c, 0) != 0;
        ok &= (c->*ostrel::alias::SetDataFormatB)(c, 0) != 0;
    }
    return ok;
}

int32_t GetRunGeometry(ControllerFunctionTable* c, RunGeometry* g)
{
    CExpSettings* s = GetRunState().settings;
    const int32_t type = GetRunDataType(c);
    const bool accepted = ApplyRunDataType(c, type) != 0;
    g->x = ExpLong(s, EXP_XDIM);
    g->y = ExpLong(s, EXP_YDIM);
    g->binnedX = ExpLong(s, EXP_XBINNED);
    g->binnedY = ExpLong(s, EXP_YBINNED);
    return accepted && g->x && g->y && g->binnedX && g->binnedY ? type : 0;
}

CPellamDoc* PrepareRunDocument(ControllerFunctionTable* c, int32_t* type, RunGeometry* g, CPellamDoc* appendTo)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    CPellamDoc* d = settings->GetRunDocument(s.document, appendTo);
    if (!d) return nullptr;
    // The run's geometry is fixed here, after the document's questions, in which a client or
    // a dialog may have set other regions: until the run ends a region set goes to the next run.
    settings->HoldRoiDownloads(c, true);
    if (const int32_t fixed = GetRunGeometry(c, g)) {
        *type = fixed;
    } else {
        DiscardRunDocument(d);
        return nullptr;
    }
    const uint64_t boxesBefore = fw::MessageBoxService::AskedCount();
    if (!CheckFileDimensions(d, "RUN", g->binnedX, g->binnedY)) {
        DiscardRunDocument(d);
        return nullptr;
    }
    if (ExpLong(settings, EXP_FILEACCESS) == 2) {
        const int32_t last = DocLong(d, DM_LASTFRAMERDY);
        d->SetParam(DM_FRAMEINPROS, last);
        s.readyBound = last + 1;
        // The file's header claims the run's frames only as they land.
        if (last > 0) d->HoldFileFrameCount(uint32_t(last));
    } else {
        d->SetParam(DM_FRAMEINPROS, 0);
        s.readyBound = 1;
    }
    PrepareRunWindow(s, d);
    // The stages hold their buffers from here on; a failure below is rolled back by the caller.
    // An allocation that fails refuses the run with a message; no exception leaves the run.
    bool stagesReady = false, outOfMemory = false;
    try {
        stagesReady = SetupCosmicRayStage(c, g->x, g->y) && SetupSoftwareBinningStage(c, g->x, g->y, *type) &&
                      SetupBlemishStage(settings, g->binnedX, g->binnedY, *type) &&
                      SetupCustomFilterStage(c, g, *type) && SetupLookupTableStage(c, g, *type) &&
                      SetupAbsorbanceStage(c, g, *type, d) && SetupFastMathStages(c, g, *type, d);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (!stagesReady) {
        UndoRunWindowSwitch(s, d); // the window type goes back with the stages
        if (outOfMemory)
            ReportRunError(QStringLiteral("Not enough memory to set up the run's processing."));
        else if (fw::MessageBoxService::AskedCount() == boxesBefore)
            ReportRunError(QStringLiteral("The run's processing could not be set up."));
        DiscardRunDocument(d);
        return nullptr;
    }
    return d;
}

int32_t AttachRunDocumentFor(ControllerFunctionTable* c, CPellamDoc* d)
{
    RunState& s = GetRunState();
    ParamInfo info{};
    s.accumulations = GetControllerParamInfo(c, ostrel::EXP_HW_ACCUM, &info) && info.current != 0.0
                          ? 1
                          : c->GetAccumulations(c);
    s.statusWord = 0;
    s.overrunFlag = 0;
    s.reserved[0] = s.reserved[1] = 0;
    s.expectedFrames = uint32_t((c->*ostrel::alias::GetFrameCount)(c));
    // An appended run's document has been grown by the run's frames already.
    if (ExpLong(s.settings, EXP_FILEACCESS) == 2)
        s.expectedFrames = std::max(s.expectedFrames, uint32_t(DocLong(d, DM_NUMFRAMES)));
    s.strips = DocLong(d, DM_YDIM);
    AttachRunDocument(d);
    s.reserved[2] = 0;
    s.frameCounter = 0;
    s.droppedFrames = 0;
    s.besideStamp = -1;
    s.lastFrameCode = 1;
    s.lockFailureReported = false;
    s.storeFailureReported = false;
    s.refusedReported = false;
    s.deadReported = false;
    s.preparedThrough = 0;
    s.prepareOff = false;
    s.skipNextFrame = false;
    s.storageFrom = 0;
    return 1;
}

void AttachRunDocument(CPellamDoc* d)
{
    RunState& s = GetRunState();
    if (s.document) s.document->RemoveWatcher(&s.document);
    s.document = d;
    if (d) d->AddWatcher(&s.document, 1);
}

int32_t PrepareRunController(ControllerFunctionTable* c, RunGeometry* g, CPellamDoc* d, int32_t type)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    (c->*ostrel::alias::SetStateMask)(c, 4012);
    const int32_t controllerType = c->GetControllerType(c);
    const int32_t version = c->GetControllerVersion(c);
    if (!(c->*ostrel::alias::SetStopRequest)(c, 0)) return 0;
    if (!g->y || !(c->*ostrel::alias::PrepareRunBuffers)(c, g->y)) return 0;
    if (d->SetParam(DM_STOREFLAG, ExpLong(settings, EXP_AUTOSTORE)) != 1) return 0;
    s.storageUsed = ExpLong(settings, EXP_AUTOSTORE) != 0;
    s.overwriteConfirmed = s.storageUsed; // the start asked already
    if (!(c->*ostrel::alias::PrepareRunBuffers)(c, 1)) return 0;
    if (!hw::ApplyRunControllerDefaults(c, type)) return 0;
    s.singleShot = (c->*ostrel::alias::GetCollectionMode)(c) == 1;
    if (s.singleShot && ((controllerType == 5 && version >= 5) || (controllerType == 10 && version >= 2)) &&
        CtlLong(c, ostrel::EXP_USE_INTERUPTS, 0)) {
        c->SetInterruptMode(c, 2);
        (c->*ostrel::alias::ResetInterruptCount)(c);
        (c->*ostrel::alias::CommitSettings)(c);
        s.interruptMode = true;
        c->SetParam(c, ostrel::EXP_USE_INTERUPTS, 1);
    } else {
        s.interruptMode = false;
    }
    int32_t autoStop = 0;
    ParamInfo info{};
    if (!s.singleShot && ExpLong(settings, EXP_AUTOSTORE) &&
        GetControllerParamInfo(c, ostrel::EXP_HW_AUTOSTOP, &info)) {
        autoStop = (c->*ostrel::alias::GetFrameCount)(c) * c->GetAccumulations(c);
        if ((c->*ostrel::alias::GetAutoStopStyle)(c, 0) == 4 ||
            (CtlLong(c, ostrel::EXP_USER_DEFINED_CHIP, 0) && controllerType == 5))
            autoStop = 0;
        else if (autoStop > int32_t(info.maximum))
            autoStop = 0;
    } else if (s.singleShot) {
        autoStop = 1;
    }
    if (CtlLong(c, ostrel::EXP_NUMBERFRAMES_IRQ, 0) != 1) autoStop = 0;
    (c->*ostrel::alias::SetAutoStopCount)(c, autoStop);
    (c->*ostrel::alias::CommitSettings)(c);
    if (c->HasPendingChange(c) && !c->SetupExperiment(c)) {
        ReportRunError(QStringLiteral("Controller initialize failed!"));
        return 0;
    }
    if (!hw::ApplyRunControllerDefaults(c, type)) return 0;
    if ((c->*ostrel::alias::GetSequencerKind)(c)) {
        s.sequencer = true;
        (c->*ostrel::alias::SetSequencerMode)(c, 1);
        (c->*ostrel::alias::ContinueSequencer)(c);
    } else {
        s.sequencer = false;
        (c->*ostrel::alias::SetSequencerMode)(c, 0);
    }
    return 1;
}

int32_t StartRun(ControllerFunctionTable* controller, CPellamDoc* appendTo)
{
    RunState& s = GetRunState();
    ControllerFunctionTable* c = SelectRunController(controller);
    if (!c) return 0;
    if (IsRunning(c)) return 0;
    g_runEndFailure.clear();
    s.endFault.clear();
    win32::ResetEvent(GetRunAbandonEvent()); // a new run is not the one an exit gave up
    if (QString refusal; !CheckPulserReadyForRun(&refusal, c)) {
        ReportRunError(refusal);
        return 0;
    }
    s.settings = GetRunSettings();
    if (!s.settings) return 0;
    RunGeometry g;
    int32_t type = GetRunGeometry(c, &g);
    if (!type) {
        RestoreSpecialRunSettings(c);
        return 0;
    }
    CPellamDoc* d = PrepareRunDocument(c, &type, &g, appendTo);
    if (!d) {
        RollBackStart(c);
        return 0;
    }
    const uint64_t boxesBefore = fw::MessageBoxService::AskedCount();
    AttachRunDocumentFor(c, d);
    HoldRunDocument(s, d);
    if (!PrepareRunController(c, &g, d, type)) {
        RefuseStart(c, d, boxesBefore, QStringLiteral("The controller could not be prepared for the run."));
        return 0;
    }
    d->SetParam(DM_ACCUMS, s.accumulations);
    AttachRunPulser(s.singleShot);
    if (!SetupRunStorage(c, d)) {
        RefuseStart(c, d, boxesBefore, QStringLiteral("The run's storage could not be set up."));
        return 0;
    }
    s.startTime = int64_t(std::time(nullptr));
    s.runTime = 0.0;
    s.settings->SetParam(EXP_EXPERIMENTTIME, int32_t(s.startTime));
    // What the run is set up with now is what its frames are taken with: a value set
    // while it runs reaches the next run's header.
    s.header.reset();
    if (RunHeaderFill capture = GetRunHeaderFill()) s.header = capture(c);
    // Reading the header may touch the controller's set-up; the run starts from the one
    // it describes, and a value set from now on waits for the next run.
    if (c->HasPendingChange(c)) c->SetupExperiment(c);
    s.startExposureTaken = ExposureTaken(c);
    s.frameExposureTaken = -1.0;
    (c->*ostrel::alias::SetFrameEventName)(c, 0, 0, 0, "RUNAPPGETDATA", 1);
    if (DocLong(d, DM_ACCUMS) == 0) d->SetParam(DM_ACCUMS, 1);
    if (!(c->GetStatus(c) & 0x2000)) {
        // A controller that cannot run under the run thread: nothing was started,
        // so the run flag stays clear and the next start is not refused.
        (c->*ostrel::alias::SetStopRequest)(c, 1);
        RefuseStart(c, d, boxesBefore,
                    ControllerCannotRunText(c, QStringLiteral("The controller cannot run.")));
        return 0;
    }
    const int32_t controllerType = c->GetControllerType(c);
    const int32_t card = CtlLong(c, ostrel::EXP_INTERFACE_CARD, 0);
    if ((controllerType == 2 || controllerType == 3) && (card == 11 || card == 20) &&
        (int64_t(c->GetDataXDim(c)) * c->GetDataYDim(c)) % 2 != 0)
        ReportRunError(QStringLiteral("Odd Size Frame and PCI Data Will Scroll"));
    s.redrawMessage = fw::RegisterWindowMessage(kRedrawDataMessageName);
    c->SetRunActive(c, 1);
    s.stopRequested = false;
    s.controllerStart = 0;
    if (s.thread) win32::CloseHandle(s.thread);
    s.thread = win32::CreateThread(&RunThreadProc, c);
    if (!s.thread) {
        c->SetRunActive(c, 0);
        RefuseStart(c, d, boxesBefore, QStringLiteral("The run could not be started."));
        return 0;
    }
    return 1;
}

void StopRun()
{
    const win32::HANDLE self = win32::GetCurrentThread();
    const int priority = win32::GetThreadPriority(self);
    win32::SetThreadPriority(self, win32::THREAD_PRIORITY_HIGHEST);
    // A run thread that exists is stopped even when its controller no longer answers.
    if (IsRunning(GetCurrentController()) || GetRunState().thread) {
        // Every controller that exists, whatever the number of cards found.
        const int32_t current = GetCurrentControllerNumber();
        for (int32_t n = 1; n <= 10; ++n) {
            if (!SetCurrentController(n)) continue;
            if (ControllerFunctionTable* c = GetCurrentController()) (c->*ostrel::alias::SetStopRequest)(c, 1);
        }
        SetCurrentController(current);
        GetRunState().stopRequested = true;
        const win32::HANDLE cancel = win32::OpenEvent("RUNAPPCANCEL");
        if (cancel) {
            win32::SetEvent(cancel);
            win32::CloseHandle(cancel);
        }
    }
    win32::SetThreadPriority(self, priority);
}

void FinishRun()
{
    RunState& s = GetRunState();
    // The document the run holds a use of: saving a new run under its name lets go of the
    // run's pointer to it (a later run does not store into the saved file), not of the use.
    CPellamDoc* const held = s.documentHeld ? s.document : nullptr;
    FlushRunRedraw(); // the views see the last frame before the document may go
    CExpSettings* settings = s.settings ? s.settings : GetRunSettings();
    ControllerFunctionTable* c = GetCurrentController();
    // A run whose controller could not start has no frames: it leaves no document behind.
    const bool neverStarted = s.thread && s.controllerStart.load() < 0;
    const RunEndAsCallersCall callersCall;
    // A started run is finished even when its controller stopped answering.
    if (IsRunning(c) || (s.thread && c)) {
        QString failure = s.endFault;
        s.endFault.clear();
        if (IsAllControllersMode()) {
            for (int32_t n = 1; n <= GetControllerCount(); ++n) {
                SetCurrentController(n);
                if (ControllerFunctionTable* each = GetCurrentController()) {
                    each->SetRunActive(each, 0);
                    each->StopAcquisition(each);
                }
            }
        } else {
            c->SetRunActive(c, 0);
            c->StopAcquisition(c);
        }
        s.ReleaseStages();
        ReleaseAbsorbanceReference(s);
        CPellamDoc* d = s.document;
        FinishRunPulser(d);
        if (d && !neverStarted) {
            int32_t inProgress = DocLong(d, DM_FRAMEINPROS);
            if (inProgress != DocLong(d, DM_NUMFRAMES)) {
                if (inProgress == 0) {
                    inProgress = 1;
                    d->SetParam(DM_FRAMEINPROS, 1);
                }
                d->SetParam(DM_NUMFRAMES, inProgress);
                SendRunMessage(s.redrawMessage, fw::WPARAM(-3), reinterpret_cast<fw::LPARAM>(d));
            }
            if (s.header) {
                // A continuous run takes a new exposure at once: the header names the
                // one the last frame read was taken with.
                const double taken = s.frameExposureTaken;
                if (taken >= 0.0 && s.startExposureTaken >= 0.0 && taken != s.startExposureTaken)
                    s.header->ReplaceDouble(DM_EXPOSEC, taken);
                // The run applies a new intensifier gain as it goes: the last frames' gain.
                if (int32_t gain = 0; CtlLong(c, ostrel::EXP_HD_TYPE, 0) == 1 &&
                                      c->GetParam(c, ostrel::EXP_INTENSIFER_GAIN, &gain) == 1)
                    s.header->ReplaceLong(DM_LUMAGATEGAIN, gain);
                s.header->ApplyTo(*d);
            } else {
                d->StampDate();
            }
        }
        // A run that stored all its frames leaves the header counting them all.
        if (d) d->SettleFileFrameCount();
        s.header.reset();
        if (d) RestoreRunWindow(s, d);
        s.background = {};
        s.flatField = {};
        // A focus run that never stored leaves the files of earlier runs alone.
        if (d && settings && s.storageUsed && !neverStarted) {
            ExportRunAscii(d, settings);
            const bool special = s.special.active && (s.special.kind == 1 || s.special.kind == 2);
            // An incomplete correction run is not saved over the file in use.
            if (QString why; !KeepRunData(d, settings, !special || SpecialRunCompleted(), special, why))
                failure += (failure.isEmpty() ? QString() : QStringLiteral(" ")) + why;
        }
        g_runEndFailure = failure;
        if (IsAllControllersMode()) {
            SetCurrentController(1);
            c = GetCurrentController();
            SetAllControllersMode(0);
        }
        if (c) c->SetParam(c, ostrel::EXP_RUNNING_APP, 1);
        if (settings) settings->SetParam(EXP_RUNNING_EXPERIMENT, 0);
        for (const auto& entry : kIdleCommandStates) {
            if (entry.step == CommandStep::Uncheck)
                hw::CheckCommand(entry.id, false);
            else
                hw::EnableCommand(entry.id, entry.step == CommandStep::Enable);
        }
    }
    ReleaseRunGeometry(c);
    FinishSpecialRun(c);
    CPellamDoc* const runDocument = s.document;
    ReleaseRunDocument(s, held);
    // Released and still there (not closed meanwhile): the refused run's own document goes.
    if (neverStarted && runDocument && s.document == runDocument) DiscardRunDocument(runDocument);
    if (s.thread) {
        win32::CloseHandle(s.thread); // the thread ends by itself once this message returns
        s.thread = 0;
    }
    SendRunMessage(WM_FILEINFO_NOTIFY, 1, 0);
}

bool EndRunForExit(int32_t waitMs)
{
    RunState& s = GetRunState();
    if (s.thread) {
        // Boxes of the run thread are no longer shown, and its waits for the
        // document's mutex end at once.
        win32::SetEvent(GetRunAbandonEvent());
        StopRun();
        QElapsedTimer waited;
        waited.start();
        while (s.thread && waited.elapsed() < waitMs) {
            // Its WM_RUNDONE finishes the run here; a box it asked for before is served.
            fw::CWnd::ProcessSentMessages();
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            QThread::msleep(2);
        }
        if (s.thread) return false;
    }
    if (IsAnyControllerRunning()) FinishRun();
    return true;
}

int32_t ToggleRunStorage()
{
    RunState& s = GetRunState();
    if (!IsRunning(GetCurrentController()) || !s.document) return 0;
    CPellamDoc* d = s.document;
    const int32_t flag = DocLong(d, DM_STOREFLAG);
    if (flag == 0) {
        if (!s.overwriteConfirmed && s.settings && !s.settings->ConfirmStorageStart(d)) return 0;
        s.overwriteConfirmed = true;
        s.storageUsed = true;
        // Frames read out by now and the one being taken were exposed before the press. The
        // drop is set up before the flag, so a frame the run thread is storing meanwhile is
        // seen to be one of them.
        // Before the acquisition has started the count is an earlier acquisition's.
        ControllerFunctionTable* c = GetCurrentController();
        const int32_t done =
            c && s.controllerStart.load() == 1 ? (c->*ostrel::alias::GetCompletedSequentials)(c) : 0;
        s.storageFrom = done > 0 ? done + 2 : 0;
        s.skipNextFrame = true;
        d->SetParam(DM_STOREFLAG, 1);
        hw::CheckCommand(kCmdStartStorage, true);
        return 1;
    }
    if (flag == 1) {
        d->SetParam(DM_STOREFLAG, 0);
        s.skipNextFrame = false;
        hw::CheckCommand(kCmdStartStorage, false);
        return 1;
    }
    return 0; // any other value stays as it is
}

int32_t GetRunInfo(int32_t item, intptr_t* out)
{
    RunState& s = GetRunState();
    if (item < 0 || item > 9 || !out) return 0;
    ControllerFunctionTable* c = GetCurrentController();
    switch (item) {
    case 0: *out = s.statusWord; break;
    case 1:
        if (!c) return 0;
        *out = c->GetAccumulations(c);
        break;
    case 2: *out = reinterpret_cast<intptr_t>(s.document); break;
    case 3: *out = intptr_t(s.startTime); break;
    case 4: *out = intptr_t(s.runTime); break;
    case 5: *out = intptr_t(s.expectedFrames); break;
    case 6: *out = s.frameCounter; break;
    case 7: *out = s.reserved[1]; break;
    case 8: *out = s.overrunFlag; break;
    case 9: *out = intptr_t(s.orientationA); break;
    }
    return 1;
}

QString GetRunEndFailure()
{
    return g_runEndFailure;
}

void CountRunEndWaiter(int delta)
{
    g_runEndWaiters = std::max(0, g_runEndWaiters + delta);
}

int32_t RunControllerStart()
{
    return GetRunState().controllerStart.load();
}

bool IsRunUnfinished()
{
    return IsAnyControllerRunning() != 0 || GetRunState().thread != 0;
}

int32_t IsAnyControllerRunning()
{
    if (!IsAllControllersMode()) return IsRunning(GetCurrentController()) ? 1 : 0;
    const int32_t current = GetCurrentControllerNumber();
    bool running = false;
    for (int32_t n = 1; n <= GetControllerCount() && !running; ++n) {
        SetCurrentController(n);
        running = IsRunning(GetCurrentController());
    }
    SetCurrentController(current);
    return running ? 1 : 0;
}

int32_t GetRunDroppedFrames()
{
    return GetRunState().droppedFrames;
}

IRunState* GetRunDocumentState()
{
    static RunDocumentState state;
    return &state;
}

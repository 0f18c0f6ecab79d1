/*
 * Drives the pulser through one run, with g_sweep as the state shared by the steps.
 * AttachRunPulser first fixes which generator the run uses, PreparePulserForRun then has the
 * library work out the gates and starts the generator, StepRunPulser moves the gate where the
 * generator does not do so itself, and FinishRunPulser stops it, stores what was used and lets the
 * arrays go. The steps depend on that order, since each relies on what the one before left in
 * g_sweep. CheckPulserReadyForRun stands apart: it reads the generator's current parameters and
 * can refuse a run before any of this begins.
 */
#include "acquisition/RunPulser.h"

#include "acquisition/RunState.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DataDescription.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "libs/qvtg/TimeUnits.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "processing/ProcCmd.h"
#include "processing/ProcessBase.h"
#include "timing/ActivePulser.h"
#include "timing/KestraSheet.h"
#include "timing/TimingGenerator.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The unit code handed to timing::ConvertUnits as the target when the gate record is written.
constexpr int32_t kMicroseconds = 1;

// Held while g_source itself runs, so the callback must not call SetRunPulserSource or anything
// here that asks for the source again: the mutex is not recursive.
std::mutex g_sourceMutex;
std::function<RunPulserSource()> g_source;

// The sweep lives from PreparePulserForRun to FinishRunPulser; the run thread
// reads it between, the user-interface thread does not change it then.
struct Sweep
{
    // Zero stands for a run without a generator; preparing, stepping and finishing then make no
    // library calls.
    uint32_t generator = 0;
    bool singleShot = false;
    bool active = false;
    // True while the generator walks through its sequence by itself; false when StepRunPulser has
    // to send each following gate.
    bool selfStepping = true;
    std::vector<int16_t> circuits;
    std::vector<double> delays;
    std::vector<double> widths;
    // The library is given the addresses of these three records, and they point into the vectors
    // above. Neither the records may move nor the vectors be resized until ReleaseArrays has set
    // the handles back to zero.
    QvtgArray circuitRecord{};
    QvtgArray delayRecord{};
    QvtgArray widthRecord{};
    // How many calls of StepRunPulser one gate lasts; framesInStep counts the calls since the gate
    // last changed.
    uint32_t framesPerStep = 1;
    uint32_t framesInStep = 0;
    // The point to be sent next, not the one in use. Atomic because GetRunPulserSweep may read it
    // while the run thread steps.
    std::atomic<uint32_t> nextIndex{0};
    QString lastDocumentPath;
};
Sweep g_sweep;

RunPulserSource Source()
{
    // Asks the callback afresh on each call, so the options are those of the moment; with no
    // callback set, the defaults of RunPulserSource apply.
    std::lock_guard lock(g_sourceMutex);
    return g_source ? g_source() : RunPulserSource{};
}

int32_t ControllerLong(ControllerFunctionTable* c, int32_t id)
{
    // A null controller, a missing GetParam and a failed read all give 0, so callers cannot tell
    // them from a stored 0.
    int32_t value = 0;
    if (!c || !c->GetParam || c->GetParam(c, id, &value) != 1) return 0;
    return value;
}

uint32_t ReadULong(uint32_t g, int32_t id)
{
    // Starts at 0 so that a read that leaves it untouched yields 0. Callers make sure first that
    // the library is bound.
    uint32_t value = 0;
    TG().QVTG_GetULongParam(g, id, &value, 0);
    return value;
}

double ReadDouble(uint32_t g, int32_t id)
{
    double value = 0;
    TG().QVTG_GetDoubleParam(g, id, &value, 0);
    return value;
}

void ReleaseArrays()
{
    // The handle is needed here to clear the library's array parameters, so FinishRunPulser sets
    // it to zero only after this call. Calling this with no arrays allocated does no harm.
    const uint32_t g = g_sweep.generator;
    // The library lets go of each array before it is freed.
    if (g && IsTimingGeneratorBound()) {
        TG().QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, 0, 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, 0, 0);
    }
    g_sweep.circuits = {};
    g_sweep.delays = {};
    g_sweep.widths = {};
    g_sweep.active = false;
}

// The sweep values document: n delays and n widths as two strips of floats, written to
// name. The path written, empty when nothing was.
QString WriteValuesFile(const std::vector<double>& sweepDelays, const std::vector<double>& sweepWidths,
                        const RunPulserSource& source, const QString& name)
{
    const uint32_t n = uint32_t(sweepDelays.size());
    DataDescription record;
    ClearDataDescription(record);
    // One frame, n wide and two high, in data type 3 (float): a sweep of 5 points becomes 5 by 2,
    // with delays in strip 1 and widths in strip 2.
    record.xSize = int32_t(n);
    record.ySize = 2;
    record.frameCount = 1;
    record.dataType = 3;
    CProcessBase output;
    output.SetStringParam(PRC_OUTFILENAME, name);
    output.SetLongParam(PRC_OVERWRITECONFIRM, source.askBeforeOverwriting ? 1 : 0);
    CPellamDoc* document = output.OpenOutputDocument(record, false);
    if (!document) return {};
    document->SetModifiedFlag(FALSE);
    if (CDataBlock* block = document->GetFramePointer(1, TRUE)) {
        auto* delays = reinterpret_cast<float*>(GetStripAddress(block, 1));
        auto* widths = reinterpret_cast<float*>(GetStripAddress(block, 2));
        // A strip without an address ends the loop before its first pass. The values are narrowed
        // from double to float.
        for (uint32_t i = 0; i < n && delays && widths; ++i) {
            delays[i] = float(sweepDelays[i]);
            widths[i] = float(sweepWidths[i]);
        }
    }
    document->SetParamString(DM_XLABEL, "Point", 16);
    document->SetParamString(DM_YLABEL, "Delay/Width", 16);
    CalibRecord cleared{};
    document->WriteCalibration(cleared);
    output.SaveOutputDocument(document, true);
    // The path is copied out before OnCloseDocument, after which the document is no longer
    // touched.
    const QString path = document->GetPathName();
    g_sweep.lastDocumentPath = path;
    document->OnCloseDocument();
    if (source.notifyWhenSaved)
        ShowRunBox(QStringLiteral("Pulse Delay/Width Data Saved In %1").arg(path),
                   QStringLiteral("Pulse Data File Save"));
    return path;
}

// The values file of a run named by its data file: "<data name>_PDW" beside it.
QString ValuesFileBeside(const QFileInfo& data)
{
    // QFileInfo gives "." as the path of a bare file name, which is dropped so that the result
    // stays bare too. Only the last extension goes: "data/run.v2.dat" becomes "data/run.v2_PDW".
    const QString folder = data.path() == QLatin1String(".") ? QString() : data.path() + QLatin1Char('/');
    return folder + data.completeBaseName() + QStringLiteral("_PDW");
}

void SetPulseFileField(CPellamDoc& runDocument, const QString& name)
{
    // Cut to 119 characters for a field of 120. An empty name is a legal value and marks a run
    // whose values file is not yet named.
    runDocument.SetParamString(DM_PULSEFILENAME, name.left(119).toLocal8Bit().constData(), 120);
}

void WriteSweepDocument(const RunPulserSource& source, CPellamDoc* runDocument)
{
    // Takes one of three ways: the file name fixed in the options, a name derived from the stored
    // data file, or a wait until the data is first saved. It must run before ReleaseArrays, as it
    // reads the arrays in g_sweep.
    const uint32_t n = uint32_t(g_sweep.delays.size());
    // 65535 points still pass, 65536 are refused. The check stands before all three ways, so it
    // covers the delayed write as well.
    if (n > 0xFFFF) {
        // The document counts its points in 16 bits.
        ReportRunError(
            QStringLiteral("The pulse delay/width values of the %1 points of this sweep were not saved: "
                           "a sweep values file holds at most 65535 points.")
                .arg(n));
        return;
    }
    // A fixed name needs no run document: the values are written either way, and only the header
    // field is skipped without one. That field gets the name without folder and last extension.
    if (!source.useDefaultFileName) {
        WriteValuesFile(g_sweep.delays, g_sweep.widths, source, source.fileName);
        if (runDocument) SetPulseFileField(*runDocument, QFileInfo(source.fileName).completeBaseName());
        return;
    }
    if (!runDocument) return;
    const QString dataPath = runDocument->GetPathName();
    if (!dataPath.isEmpty()) {
        WriteValuesFile(g_sweep.delays, g_sweep.widths, source, ValuesFileBeside(QFileInfo(dataPath)));
        // Without "_PDW": the Z profile adds it to find this file.
        SetPulseFileField(*runDocument, QFileInfo(dataPath).completeBaseName());
        return;
    }
    // A run whose data has no file yet (untitled, or named but not stored): its values wait
    // for the file the run is saved as, and go beside it. Never saved, nothing is written.
    SetPulseFileField(*runDocument, QString());
    CPellamDoc::SaveCompanion companion;
    // The field is set before the save so that the name goes into the stored header; the base name
    // is known only now that the path has been chosen.
    companion.beforeSave = [](CPellamDoc& document, const QString& path) {
        SetPulseFileField(document, QFileInfo(path).completeBaseName());
    };
    // The values are captured as copies because FinishRunPulser empties g_sweep right after this,
    // long before the user may save. The options are also kept as they stood at the end of the
    // run.
    companion.afterSave = [delays = g_sweep.delays, widths = g_sweep.widths, source](CPellamDoc&,
                                                                                    const QString& path) {
        WriteValuesFile(delays, widths, source, ValuesFileBeside(QFileInfo(path)));
    };
    runDocument->SetSaveCompanion(std::move(companion));
}

} // namespace

// An empty function is accepted and brings back the defaults, which name no active generator.
void SetRunPulserSource(std::function<RunPulserSource()> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

bool CheckPulserReadyForRun(QString* text, ControllerFunctionTable* c)
{
    // Without an active generator or a bound library there is nothing to check, and the run may
    // start. The text pointer is optional in every refusal below.
    const RunPulserSource source = Source();
    const intptr_t generator = source.activeGenerator ? source.activeGenerator() : 0;
    if (!generator || !IsTimingGeneratorBound()) return true;
    // A refused set-up leaves the generator holding something else: the run would record
    // gates that were never sent.
    if (QString reason; timing::RefusedDownload(generator, &reason)) {
        if (text)
            *text = QStringLiteral(
                        "The pulser did not take its last set-up (%1). Correct it in Setup > Pulsers... "
                        "before acquiring data.")
                        .arg(reason);
        return false;
    }
    const auto g = uint32_t(generator);
    // Focus runs on until stopped: its frames are no count.
    const bool focus = c && c->GetAcquireMode && c->GetAcquireMode(c) == 1;
    // The same test of method and pulsing mode by which PreparePulserForRun decides to build a
    // sweep. Without a controller only this comparison is left out; the refused set-up and the
    // Vantor are still checked.
    if (c && !focus && ReadULong(g, TGC_SEQ_METHOD) != 0 && ReadULong(g, TGC_PULSING_MODE) == 1) {
        // The generator holds each point for its repeats, and a frame sums its accumulations:
        // a frame takes one gate only when the two agree and the run takes one frame per
        // point. Fewer frames leave gates never taken, more frames take the sweep again, and
        // either way the values file and the Z axis would name gates the frames were not
        // taken with.
        const uint64_t points = ReadULong(g, TGC_SEQ_NUM_SHOTS);
        // Zero repeats count as one, as they do for framesPerStep in PreparePulserForRun.
        const uint64_t repeats = std::max<uint32_t>(1, ReadULong(g, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY));
        const int64_t frames = (c->*ostrel::alias::GetFrameCount)(c);
        const int64_t accumulations = std::max<int32_t>(1, c->GetAccumulations(c));
        // With 10 points of 4 repeats, 10 frames of 4 accumulations pass. 12 frames of 4 are
        // refused with the first text, which speaks of frames only; 10 frames of 1 are refused
        // with the second, which names both. A negative frame count is kept out before the cast to
        // unsigned.
        if (points > 0 && frames >= 0 && (uint64_t(frames) != points || uint64_t(accumulations) != repeats)) {
            if (text && uint64_t(accumulations) == repeats)
                *text = QStringLiteral(
                            "The pulser's sweep of %1 points takes %1 frames, but the run takes %2. Set "
                            "the number of frames in Experiment Setup, or the sweep's shots in Setup > "
                            "Pulsers..., before acquiring data.")
                            .arg(points)
                            .arg(frames);
            else if (text)
                *text = QStringLiteral(
                            "The pulser's sweep of %1 points, each gate for %2 exposures, takes %1 frames "
                            "of %2 accumulations, but the run takes %3 frames of %4 accumulations. Set the "
                            "frames and accumulations in Experiment Setup, or the sweep's shots and repeats "
                            "in Setup > Pulsers..., before acquiring data.")
                            .arg(points)
                            .arg(repeats)
                            .arg(frames)
                            .arg(accumulations);
            return false;
        }
    }
    if (TG().QVTG_GetType(g) != QV_VANTOR) return true;
    // A source that gives no vantorDownloaded callback counts as not downloaded, so the run is
    // refused.
    if (source.vantorDownloaded && source.vantorDownloaded()) return true;
    if (text)
        *text = QStringLiteral("You must manually download the Vantor settings ") +
                QStringLiteral("or unselect the Vantor from the pulser menu ") +
                QStringLiteral("before acquiring data.");
    return false;
}

void AttachRunPulser(bool singleShot)
{
    const RunPulserSource source = Source();
    // The handle is taken once and kept for the whole run, so choosing another active pulser
    // meanwhile does not change which generator is stepped and stopped.
    g_sweep.generator =
        IsTimingGeneratorBound() && source.activeGenerator ? uint32_t(source.activeGenerator()) : 0;
    g_sweep.singleShot = singleShot;
    g_sweep.active = false;
    // Keeps StepRunPulser idle until PreparePulserForRun has decided otherwise.
    g_sweep.selfStepping = true;
    g_sweep.nextIndex = 0;
    g_sweep.lastDocumentPath.clear();
}

void PreparePulserForRun(ControllerFunctionTable* c)
{
    const uint32_t g = g_sweep.generator;
    if (!g || !IsTimingGeneratorBound()) return;
    const auto& tg = TG();
    tg.QVTG_SetULongParam(g, TGC_USE_FIXED_GATE, ControllerLong(c, ostrel::EXP_FAST_PULSE_ENABLE) ? 1 : 0, 0);
    const uint32_t method = ReadULong(g, TGC_SEQ_METHOD);
    const uint32_t pulsing = ReadULong(g, TGC_PULSING_MODE);
    tg.QVTG_SetULongParam(g, TGC_INTERNAL_SYNC_TO_BP,
                          uint32_t(ControllerLong(c, ostrel::EXP_INTERNAL_SYNC_SRC)), 0);
    // Only the lowest bit of EXP_HW_FIXES is passed on.
    tg.QVTG_SetULongParam(g, TGC_BRACKET_TYPE, uint32_t(ControllerLong(c, ostrel::EXP_HW_FIXES) & 1), 0);
    const int32_t type = tg.QVTG_GetType(g);
    if (method != 0 && pulsing == 1) {
        const uint32_t n = ReadULong(g, TGC_SEQ_NUM_SHOTS);
        if (n > 0) {
            try {
                // Sized before the records below take the addresses of their data; growing a
                // vector later would leave the library with stale pointers.
                g_sweep.circuits.assign(n, 0);
                g_sweep.delays.assign(n, 0.0);
                g_sweep.widths.assign(n, 0.0);
            } catch (const std::bad_alloc&) {
                // Drops whatever part was allocated. Returning here also skips the trigger set-up
                // and QVTG_Start at the end.
                ReleaseArrays();
                ReportRunError(
                    QStringLiteral("Not enough memory for the %1 points of the pulser sweep.").arg(n));
                return;
            }
            // Set only once all three arrays exist, so an active sweep has delays and widths of
            // equal length.
            g_sweep.active = true;
            g_sweep.circuitRecord = {g_sweep.circuits.data(), n, sizeof(int16_t)};
            g_sweep.delayRecord = {g_sweep.delays.data(), n, sizeof(double)};
            g_sweep.widthRecord = {g_sweep.widths.data(), n, sizeof(double)};
            tg.QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE,
                                  reinterpret_cast<uintptr_t>(&g_sweep.circuitRecord), 0);
            tg.QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE,
                                  reinterpret_cast<uintptr_t>(&g_sweep.delayRecord), 0);
            tg.QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE,
                                  reinterpret_cast<uintptr_t>(&g_sweep.widthRecord), 0);
            // The arrays hold zeros until this call has generated the sequence, so the first gate
            // below must be read after it.
            tg.QVTG_Process(g, TGP_GEN_SEQUENCE_ARRAY);
            g_sweep.framesPerStep = std::max<uint32_t>(1, ReadULong(g, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY));
            g_sweep.framesInStep = 0;
            // Point 0 is sent or preloaded below, so stepping goes on with 1. For a sweep of one
            // point 1 % 1 is 0, which keeps the index inside the array.
            g_sweep.nextIndex = 1 % n;
            // A Vantor or Strobix steps by itself except in single-shot runs, a DG535 never does,
            // and other types keep the true set by AttachRunPulser.
            if (type == QV_VANTOR || type == QV_STROBIX)
                g_sweep.selfStepping = !g_sweep.singleShot;
            else if (type == SRS_DG535)
                g_sweep.selfStepping = false;
            // StepRunPulser sends only the gates that follow, so the first must be in place before
            // the generator starts. The Vantor takes width and delay as separate parameters, each
            // with its own process call; the others take both in one call.
            if (!g_sweep.selfStepping) {
                if (type == QV_VANTOR) {
                    tg.QVTG_SetULongParam(g, TGC_CHECK_ERROR, 208, 0);
                    tg.QVTG_SetDoubleParam(g, TGC_PULSE_WIDTH, g_sweep.widths[0], 0);
                    ReadTGErrorCode(g);
                    tg.QVTG_Process(g, TGP_SET_PULSE_WIDTH);
                    tg.QVTG_SetDoubleParam(g, TGC_PULSE_DELAY, g_sweep.delays[0], 0);
                    tg.QVTG_Process(g, TGP_SET_PULSE_DELAY);
                } else {
                    tg.QVTG_SetGateLive(g, g_sweep.widths[0], g_sweep.delays[0]);
                }
            } else {
                tg.QVTG_Process(g, TGP_PRELOAD_SEQUENCE);
            }
        }
    }
    // The counters are loaded from the RAM only when resetting it reported success.
    if (type == QV_STROBIX && pulsing == 0 && tg.QVTG_Process(g, TGP_RESET_COUNTER_RAM))
        tg.QVTG_Process(g, TGP_LOAD_COUNTER_FROM_RAM);
    // Done for a fixed gate as for a sweep, and in this order: the trigger count and main trigger
    // are set before the generator starts.
    tg.QVTG_Process(g, TGP_RESET_TRIGGER_COUNT);
    tg.QVTG_Process(g, TGP_SET_MAIN_TRIGGER);
    tg.QVTG_Start(g);
}

void StepRunPulser()
{
    if (g_sweep.selfStepping || !g_sweep.active || !g_sweep.generator) return;
    const uint32_t n = uint32_t(g_sweep.delays.size());
    const uint32_t index = g_sweep.nextIndex;
    // Catches empty arrays, which would otherwise lead to a division by zero in the modulo below.
    if (index >= n) return;
    // With framesPerStep 3, two calls only count and the third sends the next gate and starts the
    // count again.
    if (++g_sweep.framesInStep < g_sweep.framesPerStep) return;
    TG().QVTG_SetGateLive(g_sweep.generator, g_sweep.widths[index], g_sweep.delays[index]);
    // Wraps at the end: in a sweep of 4 points, index 3 is followed by 0.
    g_sweep.nextIndex = (index + 1) % n;
    g_sweep.framesInStep = 0;
}

void FinishRunPulser(CPellamDoc* runDocument)
{
    // An earlier sweep's values waiting for this document's file are not this run's.
    if (runDocument) runDocument->SetSaveCompanion({});
    const uint32_t g = g_sweep.generator;
    if (!g || !IsTimingGeneratorBound()) {
        ReleaseArrays();
        g_sweep.generator = 0;
        return;
    }
    const auto& tg = TG();
    // Stopped first, so that the generator no longer runs while its parameters are read and its
    // arrays are taken away.
    tg.QVTG_Stop(g);
    const RunPulserSource source = Source();
    // The options are read at the end of the run, so a change made during it counts. A sweep that
    // is not to be saved falls to the next test, which writes a gate record only in pulsing mode
    // 0.
    if (g_sweep.active && source.saveSequenceValues) {
        WriteSweepDocument(source, runDocument);
    } else if (ReadULong(g, TGC_PULSING_MODE) == 0 && runDocument) {
        // Microseconds, as File Information names them and as the sequence times are kept.
        double width = timing::ConvertUnits(ReadDouble(g, TGC_PULSE_WIDTH),
                                            int16_t(ReadULong(g, TGC_PULSE_WIDTH_UNITS)), kMicroseconds);
        double delay = timing::ConvertUnits(ReadDouble(g, TGC_PULSE_DELAY),
                                            int16_t(ReadULong(g, TGC_PULSE_DELAY_UNITS)), kMicroseconds);
        // For a Kestra both values go by address to DownloadedGate, which can replace the
        // converted parameters before they are recorded.
        if (tg.QVTG_GetType(g) == QV_KESTRA) timing::CKestraSheet::DownloadedGate(g, &width, &delay);
        runDocument->SetParamDouble(DM_PULSEREPWIDTH, width);
        runDocument->SetParamDouble(DM_PULSEREPDELAY, delay);
    }
    // The arrays go while the generator handle is still set, since ReleaseArrays needs it to clear
    // the library's references.
    ReleaseArrays();
    g_sweep.generator = 0;
}

RunPulserSweep GetRunPulserSweep()
{
    // After FinishRunPulser the generator and count are 0 and the sweep is inactive, while
    // nextIndex, selfStepping and the document path stay readable until the next AttachRunPulser.
    return {intptr_t(g_sweep.generator),     g_sweep.active,           g_sweep.selfStepping,
            uint32_t(g_sweep.delays.size()), g_sweep.nextIndex.load(), g_sweep.lastDocumentPath};
}

// The frame path: every frame from the controller's locked buffer through the
// online stages into the run document. Frame handlers run on the run thread and
// allocate nothing; the stage set-up runs on the user-interface thread at start.
#include "acquisition/FramePath.h"

#include "acquisition/MappedPages.h"
#include "acquisition/RunPulser.h"
#include "acquisition/RunRedraw.h"
#include "acquisition/RunWindow.h"

#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "documents/PellamDoc.h"
#include "experiment/BlemishFile.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "libs/qvip/Qvip.h"
#include "platform/framework/docview/WinApp.h"
#include "processing/CustomFilterFiles.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<bool> g_ignoreSerial{false};

constexpr int32_t kStatusNewFrame = 0x10;
constexpr int32_t kStatusOverrun = 0x80;
constexpr int32_t kStatusSerial = 0x100;
constexpr int32_t kStatusBadData = 0x20;
constexpr int32_t kStatusTimeout = 0x400;
constexpr int32_t kStatusErrors = 0x0E2C;
constexpr int32_t kStatusThreaded = 0x2000;

double ExpDouble(CExpSettings* s, int32_t id, double fallback = 0.0)
{
    double v = fallback;
    return s && s->GetDoubleParam(id, &v) == 0 ? v : fallback;
}

QString ExpText(CExpSettings* s, int32_t id)
{
    QString t;
    if (s) s->GetStringParam(id, t);
    return t;
}

void SetPtr(QVDP_HANDLE h, int32_t id, const void* p)
{
    QVDP_SetLongParam(h, id, reinterpret_cast<QVDP_LONG>(p));
}

// One stage: its destination set just before the process call, the source handed over.
int32_t RunStage(QVDP_HANDLE h, void* destination, const void* source)
{
    if (destination) SetPtr(h, DEST_PTR, destination);
    void* cell = const_cast<void*>(source);
    return QVDP_Process(h, &cell);
}

int32_t RunImageStage(intptr_t h, void* destination, const void* source)
{
    if (destination) QVIP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(destination));
    void* cell = const_cast<void*>(source);
    return QVIP_Process(h, &cell);
}

int32_t ReadAccumulationsLeft(const RunState& s)
{
    if (!s.lastMath) return 1;
    QVDP_LONG v = 1;
    QVDP_GetLongParam(s.lastMath, FASTMATH_ACCUMULATIONS, &v);
    return int32_t(v);
}

// Drops the frame the controller holds waiting, so a refused frame does not
// stay in its ring until the ring overruns.
// The controller's number of the frame dropped (0 when it does not count), -1 when none waited.
int32_t DiscardWaitingFrame(ControllerFunctionTable* c)
{
    void* frame = nullptr;
    int32_t bytes = 0, status = 0;
    c->LockCurrentFrame(c, &frame, &bytes, &status);
    if (!frame) return -1;
    c->UnlockCurrentFrame(c);
    ++GetRunState().droppedFrames;
    return std::max(status, 0);
}

// "S&tart Storage" drops the frames taken before the press, the one in progress then
// included, so the stored frames follow each other from the first one taken after it.
// Without the controller's frame numbers one frame is dropped.
void DropFrameBeforeStorage(RunState& s, ControllerFunctionTable* c)
{
    const int32_t number = DiscardWaitingFrame(c);
    if (number < 0) return; // a pass that timed out leaves the drop to the frame itself
    const int32_t from = s.storageFrom;
    if (number > 0 && from > 0 && number + 1 < from) return;
    // The next frame is the first stored: into the run's first frame, not after the frame
    // the focus display kept there.
    if (CPellamDoc* d = s.document) d->SetParam(DM_FRAMEINPROS, s.readyBound - 1);
    s.skipNextFrame = false;
}

// Pages of the next frames, made writable in one call after the mutex is let go:
// a first write into fresh file pages otherwise takes one fault per page while
// the frame is copied, which costs far more than the copy.
struct PageRun
{
    uint8_t* begin = nullptr;
    std::size_t bytes = 0;
};

constexpr std::size_t kPrepareAhead = std::size_t(16) << 20; // bytes of frames prepared in one call

// Under the document's mutex: the frames after frame n (just written at
// destination) not yet prepared, when the document keeps them contiguous.
PageRun PlanNextFrames(RunState& s, CPellamDoc* d, uint32_t n, const uint8_t* destination)
{
    const uint32_t frames = uint32_t(DocLong(d, DM_NUMFRAMES, 1));
    if (s.prepareOff || n >= frames || n + 1 <= s.preparedThrough) return {};
    const CDataBlock* block = d->GetFramePointer(n, FALSE);
    if (!block || block->data != destination) return {};
    const std::size_t frameBytes = std::size_t(block->BlockBytes());
    if (frameBytes == 0) return {};
    const uint32_t ahead = uint32_t(std::max<std::size_t>(1, kPrepareAhead / frameBytes));
    const uint32_t last = std::min(frames, n + ahead);
    const CDataBlock* end = d->GetFramePointer(last, FALSE);
    // Only one mapping of consecutive frames is prepared this way.
    if (!end || end->data != destination + std::size_t(last - n) * frameBytes) return {};
    s.preparedThrough = last;
    return {const_cast<uint8_t*>(destination) + frameBytes, std::size_t(last - n) * frameBytes};
}

void PrepareNextFrames(RunState& s, PageRun run)
{
    if (!run.bytes) return;
    if (!PrepareForWriting(run.begin, run.bytes)) s.prepareOff = true; // not offered here: plain faults
}

// Said once per run: the run goes on, dropping what the controller marks bad.
QString RefusedFrameText(int32_t status)
{
    if (status & kStatusBadData) return QStringLiteral("Bad Data From The Controller, Frames Are Dropped");
    if (status & kStatusTimeout) return QStringLiteral("The Controller Timed Out Waiting For Data");
    return QStringLiteral("The Controller Reported An Error (Status 0x%1)").arg(status, 4, 16, QLatin1Char('0'));
}

int32_t RawTypeOfWidth(int32_t bytes)
{
    return bytes == 1 ? X_BYTE : bytes == 4 ? X_LONG : X_UINT16;
}

// The binning sums each region's whole bins and goes straight on to the next region:
// the rows a region's y bin does not divide are taken out of the stacked frame first,
// so they never become the start of the next region.
void DropBinningLeftovers(RunState& s, uint8_t* frame)
{
    QVDP_LONG width = 0, type = 0;
    QVDP_GetLongParam(s.binning, XPIXELS, &width);
    QVDP_GetLongParam(s.binning, SRC_DATATYPE, &type);
    const std::size_t rowBytes =
        std::size_t(std::max<QVDP_LONG>(width, 0)) * std::size_t(GetElementSize(type));
    const std::size_t frameBytes = s.binningInput.size();
    std::size_t from = 0, to = 0;
    for (const auto& [rows, leftRows] : s.binningRows) {
        const std::size_t used = rows * rowBytes, left = leftRows * rowBytes;
        if (used > frameBytes - from) return;
        if (from != to) std::memmove(frame + to, frame + from, used);
        to += used;
        from += used;
        if (left > frameBytes - from) return;
        from += left;
    }
}

} // namespace

void ReportDeadController()
{
    // Said once per run; the run then waits for Stop.
    if (!GetRunState().deadReported.exchange(true)) ReportRunError(QStringLiteral("Controller Not Responding"));
}

void SetIgnoreSerialViolations(bool ignore)
{
    g_ignoreSerial = ignore;
}

bool GetIgnoreSerialViolations()
{
    return g_ignoreSerial;
}

int32_t OnRunFrameReady(ControllerFunctionTable* c)
{
    RunState& s = GetRunState();
    const bool ignoreSerial = g_ignoreSerial;
    const int32_t status = c->GetStatus(c);
    bool overrun = false;
    int32_t keptTimeout = -1;
    int32_t done = 0;

    if (!(status & kStatusThreaded)) {
        ReportDeadController();
        return 0;
    }
    if (ignoreSerial && (status & kStatusSerial)) {
        (c->*ostrel::alias::SetStateMask)(c, 4012);
        c->SetParam(c, OSTREL_PARAM_IGNORE_SERIAL, 1);
    }
    if (status & kStatusOverrun) {
        overrun = true;
        keptTimeout = CtlLong(c, ostrel::EXP_TIMEOUT, -1);
        c->SetParam(c, ostrel::EXP_TIMEOUT, 1);
        (c->*ostrel::alias::StopOnOverrun)(c);
    }
    const bool refused = (status & kStatusErrors) || (!ignoreSerial && (status & kStatusSerial));
    if (refused) {
        if (status & kStatusNewFrame) DiscardWaitingFrame(c);
        if ((status & kStatusErrors) && !s.refusedReported.exchange(true))
            ReportRunError(RefusedFrameText(status));
    } else if ((status & kStatusNewFrame) || s.skipNextFrame) {
        if (s.skipNextFrame) {
            if (status & kStatusNewFrame) DropFrameBeforeStorage(s, c);
        } else {
            if (!s.store || !s.store(&s, c)) return 1;
            // Not waited for: a paint slower than the camera would otherwise cost frames.
            if (CPellamDoc* d = s.document) PostRunRedraw(s.redrawMessage, d);
        }
        if (CPellamDoc* d = s.document) {
            const uint32_t inProgress = uint32_t(DocLong(d, DM_FRAMEINPROS));
            const uint32_t frames = uint32_t(DocLong(d, DM_NUMFRAMES));
            if (DocLong(d, DM_STOREFLAG) && inProgress >= frames) {
                const int32_t left = ReadAccumulationsLeft(s);
                const int32_t accums = DocLong(d, DM_ACCUMS, 1);
                if (accums == 1 || (accums > 1 && left == 0)) {
                    s.lastFrameCode = 5;
                    // An overrun with the last frame is flagged and said as any other.
                    if (!overrun) return 1;
                }
            }
        }
        if (!overrun && s.singleShot) {
            const int32_t type = c->GetControllerType(c);
            ParamInfo info{};
            const bool autoStop = GetControllerParamInfo(c, ostrel::EXP_HW_AUTOSTOP, &info) != 0;
            if (type == 8 || type == 2 || (type == 3 && !autoStop)) {
                c->StopAcquisition(c);
                c->SetupExperiment(c);
                (c->*ostrel::alias::FinishSetup)(c);
            } else {
                (c->*ostrel::alias::RearmAcquisition)(c);
            }
            if ((c->*ostrel::alias::GetSequencerKind)(c) == 1) {
                c->SetParam(c, ostrel::EXP_TIMEOUT, 10);
                c->SetParam(c, ostrel::EXP_DATA_ACQ_STATE, 10);
            } else {
                double delay = 1.0;
                if (c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &delay) != 1) delay = 1.0;
                c->SetParam(c, ostrel::EXP_TIMEOUT, int32_t(delay * 1000.0));
                c->SetParam(c, ostrel::EXP_DATA_ACQ_STATE, 2);
            }
        }
        if (!overrun) return 0;
    }
    if (!ignoreSerial && (status & kStatusSerial)) {
        ReportRunEndFault(QStringLiteral("Serial Violations have Occurred, Check Taxi Cable"));
        done = 1;
    }
    if (overrun) {
        // The controller was stopped on the overrun, so the run cannot go on; the
        // frame it still held has been stored and the time-out is put back.
        c->SetParam(c, ostrel::EXP_TIMEOUT, keptTimeout);
        done = 1;
        s.overrunFlag = 1;
        ++s.droppedFrames;
        ReportRunEndFault(c->GetAcquireMode(c) != 1
                              ? QStringLiteral("Data Overrun Has Occurred")
                              : QStringLiteral("Data Overrun Due To Hardware Conflict"));
    }
    return done;
}

int32_t StoreRunFrame(RunState* s, ControllerFunctionTable* c)
{
    CPellamDoc* d = s->document;
    if (!d) return 0;
    const int32_t storeFlag = DocLong(d, DM_STOREFLAG);
    if (storeFlag && s->skipNextFrame) {
        // Storage was switched on since this pass began: its frame was taken before.
        DropFrameBeforeStorage(*s, c);
        return 1;
    }
    const win32::HANDLE mutex = d->GetFileMutex();
    // The wait is cut short when the program ends during the run.
    const win32::HANDLE waitList[2] = {GetRunAbandonEvent(), mutex};
    const win32::DWORD wait = win32::WaitForMultipleObjects(2, waitList, FALSE, GetRunMutexTimeout());
    if (wait == win32::WAIT_OBJECT_0 + 1) {
        const int32_t inProgress = DocLong(d, DM_FRAMEINPROS);
        const int32_t lastReady = DocLong(d, DM_LASTFRAMERDY);
        uint8_t* destination = GetRunFrameStore(d);
        PageRun next;
        // A frame counts only once it is in the file: a frame that could not be
        // stored leaves the counts where they were and is counted as dropped.
        const bool stored = destination && ProcessRunFrame(s, c, destination); // a failed lock is said there
        if (stored) {
            if (storeFlag) next = PlanNextFrames(*s, d, uint32_t(DocLong(d, DM_FRAMEINPROS)), destination);
            if (storeFlag || DocLong(d, DM_LASTFRAMERDY) < s->readyBound)
                d->SetParam(DM_LASTFRAMERDY, DocLong(d, DM_FRAMEINPROS));
        } else {
            d->SetParam(DM_FRAMEINPROS, inProgress);
            d->SetParam(DM_LASTFRAMERDY, lastReady);
        }
        win32::ReleaseMutex(mutex);
        if (stored) StepRunPulser();
        if (!destination) {
            DiscardWaitingFrame(c);
            if (!s->storeFailureReported.exchange(true))
                ShowRunBox(QStringLiteral("Dataman Failed (NULL Pointer)"), QStringLiteral("Datamanager Error"));
        }
        PrepareNextFrames(*s, next);
        return destination ? 1 : 0;
    }
    ++s->droppedFrames;
    if (wait == win32::WAIT_OBJECT_0) {
        // The program is ending: the frame is dropped without a box nobody would answer.
    } else if (wait == win32::WAIT_TIMEOUT) {
        ShowRunBox(QStringLiteral("Get File Mutex Timed-out"), QStringLiteral("Run Sequencer"));
    } else if (wait == win32::WAIT_ABANDONED_0 + 1) {
        win32::ReleaseMutex(mutex);
        ShowRunBox(QStringLiteral("File Mutex abandoned"), QStringLiteral("Run Sequencer"));
    } else {
        ShowRunBox(QStringLiteral("File Mutex Failed"), QStringLiteral("Run Sequencer"));
    }
    return 0;
}

uint8_t* GetRunFrameStore(CPellamDoc* d)
{
    RunState& s = GetRunState();
    uint32_t n = uint32_t(DocLong(d, DM_FRAMEINPROS, 1));
    if (DocLong(d, DM_STOREFLAG)) {
        const int32_t v = ReadAccumulationsLeft(s);
        s.statusWord = v;
        const int32_t accums = DocLong(d, DM_ACCUMS, 1);
        if (accums == 1 || (accums > 1 && v == 0))
            ++n;
        else if (n == 0)
            n = 1; // accumulated into the same frame
    } else {
        n = 1;
        d->SetParam(DM_LASTFRAMERDY, 1);
    }
    d->SetParam(DM_FRAMEINPROS, int32_t(n));
    const uint32_t frames = uint32_t(DocLong(d, DM_NUMFRAMES, 1));
    CDataBlock* block = d->GetFramePointer(n > frames ? frames : n, TRUE);
    return block ? block->data : nullptr;
}

uint8_t* GetCurrentRunFrame(CPellamDoc* d)
{
    uint32_t n = uint32_t(DocLong(d, DM_FRAMEINPROS, 1));
    if (n < 1) n = 1;
    CDataBlock* block = d->GetFramePointer(n, TRUE);
    return block ? block->data : nullptr;
}

int32_t ProcessRunFrame(RunState* s, ControllerFunctionTable* c, uint8_t* destination)
{
    void* frame = nullptr;
    int32_t a = 0, b = 0;
    c->LockCurrentFrame(c, &frame, &a, &b);
    if (!frame) {
        // Said once per run: the run goes on and the next frame may lock.
        if (!s->lockFailureReported.exchange(true))
            ShowRunBox(QStringLiteral("LockCurrentFrame Failed ( NULL Pointer )"),
                       QStringLiteral("Data Collection error"));
        ++s->droppedFrames;
        return 0;
    }
    s->frameExposureTaken = ExposureTaken(c);
    uint8_t* filter = s->filterBuffer.empty() ? nullptr : reinterpret_cast<uint8_t*>(s->filterBuffer.data());
    uint8_t* intermediate = s->intermediate.empty() ? nullptr : s->intermediate.data();
    uint8_t* binningInput = s->binningInput.empty() ? nullptr : s->binningInput.data();
    uint8_t* afterBinning = filter ? filter : intermediate ? intermediate : destination;

    if (s->cosmic) {
        RunStage(s->cosmic, frame, frame);
        if (CPellamDoc* d = s->document)
            if (uint8_t* current = GetCurrentRunFrame(d)) destination = current;
        afterBinning = filter ? filter : intermediate ? intermediate : destination;
    }
    if (s->orientationA) RunStage(s->orientationA, binningInput ? binningInput : afterBinning, frame);
    if (s->binning) {
        if (binningInput && !s->binningRows.empty()) DropBinningLeftovers(*s, binningInput);
        RunStage(s->binning, afterBinning, binningInput);
    }
    if (s->blemish) RunStage(s->blemish, afterBinning, afterBinning);
    if (s->correctionB) {
        if (s->customFilter)
            RunStage(s->correctionB, filter, filter);
        else if (s->absorbance)
            RunStage(s->correctionB, intermediate, intermediate);
        else
            RunStage(s->correctionB, destination, intermediate);
    }
    // Where the frame lies now: B copies the intermediate buffer into the frame unless the
    // filter or absorbance still works on it.
    uint8_t* current = s->correctionB && !s->customFilter && !s->absorbance ? destination : afterBinning;
    if (s->customFilter) {
        // Into the intermediate buffer only when a later stage reads it from there.
        current = intermediate && (s->absorbance || s->floatC) ? intermediate : destination;
        RunImageStage(s->customFilter, current, filter);
    }
    // The table maps in place what the stage before it wrote.
    if (s->lookupTable) RunImageStage(s->lookupTable, current, current);
    if (s->absorbance) RunStage(s->absorbance, nullptr, intermediate);
    if (s->floatC) RunStage(s->floatC, destination, intermediate);
    c->UnlockCurrentFrame(c);
    return 1;
}

// ---- set-up ----------------------------------------------------------------------------------

int32_t SetupCosmicRayStage(ControllerFunctionTable* c, int32_t x, int32_t y)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    const int32_t raw = RawTypeOfWidth((c->*ostrel::alias::GetPixelBytes)(c));
    const int32_t mode = ExpLong(settings, EXP_DOCOSMIC);
    if (mode == 2) {
        s.cosmic = QVDP_Create(COSMIC_RAY_REMOVAL);
        if (s.cosmic) {
            QVDP_SetDoubleParam(s.cosmic, CRR_SENSITIVITY, ExpDouble(settings, EXP_COSMICSENS));
            QVDP_SetDoubleParam(s.cosmic, CRR_MINIMUM_RATIO, ExpDouble(settings, EXP_COSGRASS));
        }
    } else if (mode == 1) {
        s.cosmic = QVDP_Create(TEMPORAL_COSMIC_RAY_REMOVAL);
    }
    if (!s.cosmic) return 1;
    QVDP_SetLongParam(s.cosmic, XPIXELS, x);
    QVDP_SetLongParam(s.cosmic, YPIXELS, y);
    if (!QVDP_SetLongParam(s.cosmic, SRC_DATATYPE, raw)) {
        QVDP_Destroy(s.cosmic);
        s.cosmic = 0;
        return 0;
    }
    return 1;
}

int32_t SetupSoftwareBinningStage(ControllerFunctionTable* c, int32_t x, int32_t y, int32_t type)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    if (!ExpLong(settings, EXP_SWBINNING)) return 1;
    s.binning = QVDP_Create(SOFTWARE_BINNING);
    if (!s.binning) return 0;
    QVDP_SetLongParam(s.binning, NUMBER_PATTERNS, ExpLong(settings, EXP_ROICOUNT));
    s.binningRows.clear();
    bool leftovers = false;
    // Regions are kept in the frame's orientation (as the camera reads them and the binned
    // sides are counted): exchanging the sides under rotation made the stage write a
    // different shape, and for unequal bins more pixels, than the buffers it writes into.
    for (int16_t n = 1;; ++n) {
        ExpRoi roi{};
        int16_t gx = 1, gy = 1;
        if (!settings->GetRoi(roi, &gx, &gy, n)) break;
        const int32_t pixels = roi.xEnd - roi.xStart + 1;
        const int32_t lines = roi.yEnd - roi.yStart + 1;
        const int32_t xbin = std::max<int32_t>(gx, 1), ybin = std::max<int32_t>(gy, 1);
        QVDP_SetLongParam(s.binning, PATTERN_NUMBER, n);
        QVDP_SetLongParam(s.binning, STRIP_YBIN_SIZE, ybin);
        QVDP_SetLongParam(s.binning, NUM_LINES, lines / ybin);
        QVDP_SetLongParam(s.binning, STRIP_XBIN_SIZE, xbin);
        QVDP_SetLongParam(s.binning, NUM_PIXELS, pixels / xbin);
        const int32_t used = std::max(lines / ybin * ybin, 0);
        s.binningRows.emplace_back(uint32_t(used), uint32_t(std::max(lines - used, 0)));
        leftovers = leftovers || used != lines;
    }
    if (!leftovers) s.binningRows.clear();
    const int32_t width = (c->*ostrel::alias::GetPixelBytes)(c);
    s.binningInputType = RawTypeOfWidth(width);
    try {
        s.binningInput.assign(std::size_t(x) * std::size_t(y) * std::size_t(width > 0 ? width : 2), 0);
    } catch (const std::bad_alloc&) {
        QVDP_Destroy(s.binning);
        s.binning = 0;
        return 0;
    }
    QVDP_SetLongParam(s.binning, XPIXELS, x);
    QVDP_SetLongParam(s.binning, YPIXELS, y);
    QVDP_SetLongParam(s.binning, SRC_DATATYPE, s.binningInputType);
    QVDP_SetLongParam(s.binning, DEST_DATATYPE, type);
    return 1;
}

int32_t SetupBlemishStage(CExpSettings* settings, int32_t binnedX, int32_t binnedY, int32_t type)
{
    RunState& s = GetRunState();
    if (!ExpLong(settings, EXP_DOBLEMISH)) return 1;
    const QString name = ExpText(settings, EXP_BLEMISHFILENAME);
    s.blemish = QVDP_Create(BLEMISH_REMOVAL);
    if (!s.blemish) return 0;
    QVDP_SetLongParam(s.blemish, YPIXELS, binnedY);
    QVDP_SetLongParam(s.blemish, XPIXELS, binnedX);
    QVDP_SetLongParam(s.blemish, SRC_DATATYPE, type);
    const int32_t n = ExpLong(settings, EXP_XDIMDET);
    std::vector<int32_t> pattern(std::size_t(std::max(n, 0)), 0);
    if (name.isEmpty() || n <= 0) {
        ReportRunError(QStringLiteral("Error Reading Blemish File %1 !").arg(name));
        return 0;
    }
    if (!ReadBlemishFile(name, pattern.data(), uint32_t(n))) return 0; // the reader said why
    if (ExpLong(settings, EXP_USEROI)) {
        std::vector<int32_t> map(std::size_t(n), 0);
        for (int16_t r = 1;; ++r) {
            ExpRoi roi{};
            int16_t gx = 1, gy = 1;
            if (!settings->GetRoi(roi, &gx, &gy, r)) break;
            for (int32_t col = roi.xStart; col <= std::min<int32_t>(roi.xEnd, n); ++col)
                if (col >= 1) map[std::size_t(col - 1)] = std::max<int32_t>(gx, 1);
        }
        std::size_t out = 0;
        for (int32_t col = 0; col < n;) {
            const int32_t group = map[std::size_t(col)];
            if (group == 0) {
                ++col;
                continue;
            }
            int32_t bad = 0;
            for (int32_t k = 0; k < group && col < n; ++k, ++col)
                bad |= pattern[std::size_t(col)] ? 1 : 0;
            pattern[out++] = bad;
        }
        std::fill(pattern.begin() + std::ptrdiff_t(out), pattern.end(), 0);
    }
    SetPtr(s.blemish, BLEMISH_PATTERN, pattern.data()); // the library copies it
    return 1;
}

int32_t SetupCustomFilterStage(ControllerFunctionTable*, const RunGeometry* g, int32_t type)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    if (!ExpLong(settings, EXP_PHOTON_ESTIMATION_ENABLE) || !ExpLong(settings, EXP_CUSTOMFILTER_ENABLE)) return 1;
    const int32_t size = ExpLong(settings, EXP_CUSTOMFILTER_SIZE);
    s.kernel = LoadCustomKernel(size);
    if (!s.kernel) return 1;
    s.customFilter = QVIP_Create(FILTERING);
    if (!s.customFilter) {
        s.kernel.reset();
        return 1;
    }
    // The sides of the buffers it works on (binned and oriented), not the camera's.
    QVIP_SetLongParam(s.customFilter, XLENGTH, g->binnedX);
    QVIP_SetLongParam(s.customFilter, YLENGTH, g->binnedY);
    QVIP_SetLongParam(s.customFilter, DEST_DATATYPE, type);
    QVIP_SetLongParam(s.customFilter, KERNELX, size);
    QVIP_SetLongParam(s.customFilter, KERNELY, size);
    QVIP_SetLongParam(s.customFilter, KERNEL, reinterpret_cast<QVDP_LONG>(s.kernel.get()));
    return 1;
}

int32_t SetupLookupTableStage(ControllerFunctionTable*, const RunGeometry* g, int32_t type)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    if (!(ExpLong(settings, EXP_PHOTON_ESTIMATION_ENABLE) & ExpLong(settings, EXP_LOOKUPTABLE_ENABLE))) return 1;
    s.lookupTableData = LoadLookUpTableFile();
    if (!s.lookupTableData) return 1;
    s.lookupTable = QVIP_Create(LOOKUPTABLE);
    if (!s.lookupTable) {
        s.lookupTableData.reset();
        return 1;
    }
    QVIP_SetLongParam(s.lookupTable, XLENGTH, g->binnedX);
    QVIP_SetLongParam(s.lookupTable, YLENGTH, g->binnedY);
    QVIP_SetLongParam(s.lookupTable, DEST_DATATYPE, type);
    QVIP_SetLongParam(s.lookupTable, LUT_PROCESS_MODE, LUT_PROCESS_BINARY);
    QVIP_SetLongParam(s.lookupTable, LUT_BINARY_PTR, reinterpret_cast<QVDP_LONG>(s.lookupTableData.get()));
    return 1;
}

int32_t SetupAbsorbanceStage(ControllerFunctionTable* c, const RunGeometry* g, int32_t type, CPellamDoc* document)
{
    RunState& s = GetRunState();
    if (!CtlLong(c, ostrel::EXP_ABSORBANCE_FLAG, 0)) return 1;
    s.absorbance = QVDP_Create(ABSORBANCE_PROCESSING);
    if (!s.absorbance) return 0;
    QVDP_SetLongParam(s.absorbance, XPIXELS, g->binnedX);
    QVDP_SetLongParam(s.absorbance, YPIXELS, g->binnedY);
    QVDP_SetLongParam(s.absorbance, DEST_DATATYPE, type);
    const int32_t method = CtlLong(c, ostrel::EXP_ABSORBANCE_METHOD, 0);
    if (method == 1) {
        const QString name = ExpText(s.settings, EXP_ABSORBFILENAME);
        if (!CheckRunFileDimensions(name, "ABSORBANCE", g->binnedX, g->binnedY) ||
            !CheckRunFileName(document ? document->GetTitle() : QString(), name, "ABSORBANCE"))
            return 0;
        bool opened = false;
        CPellamDoc* reference = OpenRunInputDocument(name, &opened);
        if (!reference) return 0;
        // The run thread reads the reference until FinishRun: the run holds it.
        HoldAbsorbanceReference(s, reference, opened, document);
        CDataBlock* block = reference->GetFramePointer(1, FALSE);
        if (!block) return 0;
        SetPtr(s.absorbance, IF1_INPUT_PTR, block->data);
        QVDP_SetLongParam(s.absorbance, IF1_DATATYPE, block->pixelType);
    } else if (method == 2) {
        int32_t strip = CtlLong(c, ostrel::EXP_ABSORBANCE_STRIPNUM, 1);
        strip = std::max(1, std::min(strip, g->binnedY));
        OfferSampleStrip(strip, g->binnedY);
        QVDP_SetLongParam(s.absorbance, ABSORBANCE_STRIP, strip);
    }
    return 1;
}

int32_t SetupFastMathStages(ControllerFunctionTable* c, const RunGeometry* g, int32_t type, CPellamDoc* document)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    const bool accumulating = c->GetAccumulations(c) > 1;
    if (s.correctionB) QVDP_Destroy(s.correctionB);
    if (s.floatC) QVDP_Destroy(s.floatC);
    s.correctionB = s.floatC = 0;
    s.intermediate = {};
    s.filterBuffer = {};

    const int32_t rotate = ExpLong(settings, EXP_ROTATE);
    int32_t reverse = ExpLong(settings, EXP_REVERSE);
    const int32_t flip = ExpLong(settings, EXP_FLIP);
    int32_t notReverse = 0;
    if (c->GetParam(c, ostrel::EXP_NOT_REVERSE, &notReverse) == 1) {
        if (notReverse) reverse = !reverse;
    } else if (CtlLong(c, OSTREL_PARAM_REVERSE_MODE, 0) == 2) {
        reverse = !reverse;
    }
    s.orientationA = QVDP_Create(FASTMATH_PROCESSING);
    if (!s.orientationA) return 0;
    QVDP_SetLongParam(s.orientationA, FASTMATH_ROTATE, rotate ? 1 : 0);
    QVDP_SetLongParam(s.orientationA, FASTMATH_REVERSE, reverse ? 1 : 0);
    QVDP_SetLongParam(s.orientationA, FASTMATH_FLIP, flip ? 1 : 0);
    QVDP_SetLongParam(s.orientationA, XPIXELS, rotate ? g->y : g->x);
    QVDP_SetLongParam(s.orientationA, YPIXELS, rotate ? g->x : g->y);
    QVDP_SetLongParam(s.orientationA, DEST_DATATYPE, type);

    int32_t result = 1;
    const QString title = document ? document->GetTitle() : QString();
    const bool background = ExpLong(settings, EXP_BBACKSUBTRACT) != 0;
    const bool flat = ExpLong(settings, EXP_BDOFLATFIELD) != 0;
    bool passed = true;
    if (background) {
        const QString name = ExpText(settings, EXP_DARKNAME);
        passed = CheckRunFileDimensions(name, "BACKGROUND", g->binnedX, g->binnedY) &&
                 CheckRunFileName(title, name, "BACKGROUND");
    }
    if (passed && flat) {
        const QString name = ExpText(settings, EXP_FLATFLDNAME);
        passed = CheckRunFileDimensions(name, "FLATFIELD", g->binnedX, g->binnedY) &&
                 CheckRunFileName(title, name, "FLATFIELD");
    }
    s.correctionFiles = (background || flat) && passed ? 1 : 0;
    if (!passed) result = 0;

    const bool binning = s.binning != 0;
    if ((s.correctionFiles && binning) || s.blemish) {
        s.correctionB = QVDP_Create(FASTMATH_PROCESSING);
        QVDP_SetLongParam(s.correctionB, XPIXELS, g->binnedX);
        QVDP_SetLongParam(s.correctionB, YPIXELS, g->binnedY);
        QVDP_SetLongParam(s.correctionB, SRC_DATATYPE, type);
        QVDP_SetLongParam(s.correctionB, DEST_DATATYPE, type);
    }
    const std::size_t pixels = std::size_t(g->binnedX) * std::size_t(g->binnedY);
    // The stages write the run's pixel type (8 bytes for Double) or floats into these.
    const std::size_t pixelBytes = std::max<std::size_t>(std::size_t(GetElementSize(type)), sizeof(float));
    if (s.customFilter) s.filterBuffer.assign(pixels * pixelBytes / sizeof(float), 0.0f);
    if (s.absorbance || (binning && accumulating && !s.correctionFiles)) {
        s.floatC = QVDP_Create(FASTMATH_PROCESSING);
        QVDP_SetLongParam(s.floatC, XPIXELS, g->binnedX);
        QVDP_SetLongParam(s.floatC, YPIXELS, g->binnedY);
        QVDP_SetLongParam(s.floatC, SRC_DATATYPE, X_FLOAT);
        QVDP_SetLongParam(s.floatC, DEST_DATATYPE, type);
    }
    if (s.absorbance || s.blemish || (binning && (s.correctionFiles || accumulating)))
        s.intermediate.assign(pixels * pixelBytes, 0);
    s.lastMath = s.floatC ? s.floatC : s.correctionB ? s.correctionB : s.orientationA;
    if (const int32_t use = ExpLong(settings, EXP_USEMINTHRESHOLDING)) {
        QVDP_SetLongParam(s.lastMath, FASTMATH_THRESHOLD_MIN_ENABLE, use);
        QVDP_SetDoubleParam(s.lastMath, FASTMATH_THRESHOLD_MIN_VALUE, ExpDouble(settings, EXP_MINTHRESHOLDVALUE));
    }
    if (const int32_t use = ExpLong(settings, EXP_USEMAXTHRESHOLDING)) {
        QVDP_SetLongParam(s.lastMath, FASTMATH_THRESHOLD_MAX_ENABLE, use);
        QVDP_SetDoubleParam(s.lastMath, FASTMATH_THRESHOLD_MAX_VALUE, ExpDouble(settings, EXP_MAXTHRESHOLDVALUE));
    }
    return result;
}

int32_t SetupRunStorage(ControllerFunctionTable* c, CPellamDoc*)
{
    RunState& s = GetRunState();
    CExpSettings* settings = s.settings;
    s.store = &StoreRunFrame;
    QVDP_HANDLE a = s.orientationA;
    if (!a) return 0;
    QVDP_SetLongParam(a, FASTMATH_NBYTES, (c->*ostrel::alias::GetPixelBytes)(c));
    QVDP_LONG output = 0, source = 0;
    QVDP_GetLongParam(a, DEST_DATATYPE, &output);
    QVDP_GetLongParam(a, SRC_DATATYPE, &source);
    if (s.binning) QVDP_SetLongParam(a, DEST_DATATYPE, source);
    QVDP_LONG chain = 0;
    QVDP_GetLongParam(a, DEST_DATATYPE, &chain);
    if (s.cosmic) QVDP_SetLongParam(s.cosmic, SRC_DATATYPE, source);
    for (QVDP_HANDLE h : {s.binning, s.blemish}) {
        if (!h) continue;
        QVDP_SetLongParam(h, SRC_DATATYPE, chain);
        QVDP_GetLongParam(h, DEST_DATATYPE, &chain);
    }

    // Correction buffers in the run's output geometry, loaded once.
    const QVDP_HANDLE target = s.correctionB ? s.correctionB : a;
    RunGeometry g{};
    ExpLong(settings, EXP_XBINNED);
    g.binnedX = ExpLong(settings, EXP_XBINNED);
    g.binnedY = ExpLong(settings, EXP_YBINNED);
    const std::size_t pixels = std::size_t(g.binnedX) * std::size_t(g.binnedY);
    s.mathMode = 0;
    bool withBackground = false;
    if (s.correctionFiles && ExpLong(settings, EXP_BBACKSUBTRACT)) {
        bool opened = false;
        CPellamDoc* d = OpenRunInputDocument(ExpText(settings, EXP_DARKNAME), &opened);
        CDataBlock* block = d ? d->GetFramePointer(1, FALSE) : nullptr;
        if (!block) {
            if (d && opened) d->OnCloseDocument();
            return 0;
        }
        const std::size_t bytes = pixels * std::size_t(GetElementSize(block->pixelType));
        s.background.assign(block->data, block->data + bytes);
        QVDP_SetLongParam(target, BACK_DATATYPE, block->pixelType);
        SetPtr(target, BKGND_BFR_PTR, s.background.data());
        if (opened) d->OnCloseDocument();
        s.mathMode = 1;
        withBackground = true;
    }
    if (s.correctionFiles && ExpLong(settings, EXP_BDOFLATFIELD)) {
        bool opened = false;
        CPellamDoc* d = OpenRunInputDocument(ExpText(settings, EXP_FLATFLDNAME), &opened);
        CDataBlock* block = d ? d->GetFramePointer(1, FALSE) : nullptr;
        if (!block) {
            if (d && opened) d->OnCloseDocument();
            return 0;
        }
        s.flatField.assign(pixels, 0.0f);
        VisitPixelType(block->pixelType, [&](auto pixel) {
            for (std::size_t i = 0; i < pixels; ++i) {
                const double v = static_cast<double>(LoadPixel<decltype(pixel)>(block->data, i));
                s.flatField[i] = v == 0.0 ? 0.0f : float(1.0 / v);
            }
        });
        if (opened) d->OnCloseDocument();
        SetPtr(target, FFIELD_BFR_PTR, s.flatField.data());
        s.mathMode = withBackground ? 3 : 2;
    }
    QVDP_SetLongParam(target, FASTMATH_MATH_MODE, s.mathMode);

    chain = output;
    if (s.correctionB) {
        QVDP_SetLongParam(s.correctionB, SRC_DATATYPE, chain);
        QVDP_GetLongParam(s.correctionB, DEST_DATATYPE, &chain);
    }
    for (intptr_t h : {s.customFilter, s.lookupTable}) {
        if (!h) continue;
        QVIP_SetLongParam(h, SRC_DATATYPE, chain);
        QVIP_GetLongParam(h, DEST_DATATYPE, &chain);
    }
    if (s.absorbance) {
        QVDP_SetLongParam(s.absorbance, SRC_DATATYPE, chain);
        QVDP_GetLongParam(s.absorbance, DEST_DATATYPE, &chain);
    }
    if (s.floatC) {
        QVDP_SetLongParam(s.floatC, SRC_DATATYPE, chain);
        QVDP_SetLongParam(s.floatC, DEST_DATATYPE, output);
    }
    QVDP_SetLongParam(s.lastMath, FASTMATH_ACCUMULATIONS, s.accumulations);
    return 1;
}

void HoldAbsorbanceReference(RunState& s, CPellamDoc* reference, bool openedHere, CPellamDoc* runDocument)
{
    ReleaseAbsorbanceReference(s);
    if (!reference || reference == runDocument) return; // the run document is held already
    const int32_t uses = DocLong(reference, DM_INUSE, 1);
    reference->SetParam(DM_INUSE, (uses < 1 ? 1 : uses) + 1);
    reference->AddWatcher(&s.absorbanceReference, 0);
    s.absorbanceReference = reference;
    s.absorbanceOpenedHere = openedHere;
}

void ReleaseAbsorbanceReference(RunState& s)
{
    CPellamDoc* reference = s.absorbanceReference;
    if (!reference) return;
    reference->RemoveWatcher(&s.absorbanceReference);
    s.absorbanceReference = nullptr;
    // Closed by the user during the run, or opened for the run only: it goes now.
    if (reference->IsClosing()) {
        reference->SetParam(DM_INUSE, 1);
        reference->OnCloseDocument();
        return;
    }
    reference->SetParam(DM_INUSE, std::max(1, DocLong(reference, DM_INUSE, 2) - 1));
    if (s.absorbanceOpenedHere) reference->OnCloseDocument();
}

// ---- file checks ----------------------------------------------------------------------------

int32_t CheckRunFileName(const QString& runTitle, const QString& fileName, const char* label)
{
    if (runTitle != fileName) return 1;
    ReportRunError(QStringLiteral("RUN DATA FILE has to be different from %1").arg(QLatin1String(label)));
    return 0;
}

int32_t CheckFileDimensions(CPellamDoc* d, const char* label, int32_t x, int32_t y)
{
    if (!d) return 0;
    if (DocLong(d, DM_XDIM) == x && DocLong(d, DM_YDIM) == y && DocLong(d, DM_FRAMECOUNT) != 0) return 1;
    ReportRunError(QStringLiteral("%1 file dimension mismatch").arg(QLatin1String(label)));
    return 0;
}

int32_t CheckRunFileDimensions(const QString& fileName, const char* label, int32_t x, int32_t y)
{
    bool opened = false;
    CPellamDoc* d = OpenRunInputDocument(fileName, &opened);
    if (!d && !fileName.isEmpty() && !QFileInfo::exists(fileName)) {
        // A file named in the set-up that has gone since: said when a run needs it.
        ReportRunError(QStringLiteral("The %1 file %2 does not exist. Choose another one in Experiment Setup, "
                                      "Data Corrections, or turn the correction off.")
                           .arg(QLatin1String(label), QFileInfo(fileName).absoluteFilePath()));
        return 0;
    }
    const int32_t ok = CheckFileDimensions(d, label, x, y);
    if (d && opened) d->OnCloseDocument();
    return ok;
}

CPellamDoc* OpenRunInputDocument(const QString& path, bool* openedHere)
{
    *openedHere = false;
    if (path.isEmpty()) return nullptr;
    // The run's own document may hold the file (the special runs average it in place).
    if (CPellamDoc* run = GetRunState().document; run && CPellamDoc::SamePath(path, run->GetPathName()))
        return run;
    if (CPellamDoc* open = CPellamDoc::FindOpenDocumentByPath(path)) return open;
    if (!QFileInfo::exists(path)) return nullptr; // the caller names it
    if (fw::CWinApp* app = fw::AfxGetApp()) {
        if (auto* d = dynamic_cast<CPellamDoc*>(app->OpenDocumentFile(path))) {
            *openedHere = true;
            return d;
        }
        return nullptr;
    }
    // No application (tools and tests): a native document of its own.
    auto* d = new CKxdDoc;
    if (!d->OnOpenDocument(path)) {
        delete d;
        return nullptr;
    }
    d->SetPathName(path, FALSE);
    *openedHere = true;
    return d;
}

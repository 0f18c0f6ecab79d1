// The run thread's loop and state handlers. Everything here runs on the run
// thread; it reaches the user interface only by sending messages to the main window.
#include "acquisition/RunThread.h"

#include "acquisition/FramePath.h"
#include "acquisition/RunPulser.h"
#include "acquisition/RunState.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "hardware/ControllerConfig.h"
#include "hardware/ControllerTable.h"
#include "platform/win32/Kernel.h"
#include "ui/PrivateMessages.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace {

// The values index both kEventNames and the handle array in RunLoop, so the three must keep the
// same order. kEventCount stays last because it gives the number of events.
enum EventIndex
{
    kGetData,
    kCancel,
    kStoreData,
    kBadData,
    kSwTrigger,
    kExpDone,
    kEventCount
};
constexpr std::array kEventNames{"RUNAPPGETDATA", "RUNAPPCANCEL", "RUNAPPSTOREDATA",
                                 "RUNAPPBADDATA", "RUNAPPSWTRIG", "RUNAPPEXPDONE"};
// This catches a missing or extra name, but not two names in the wrong order.
static_assert(kEventNames.size() == kEventCount);

// Kept across runs: the last gain and avalanche enable the thread applied.
int32_t g_lastGain = -1;
// g_lastGain serves both branches of ApplyChangedGains: it holds the intensifier gain for head
// type 1 and the avalanche set point otherwise.
int32_t g_lastAvalancheEnable = 0;

void SetState(ControllerFunctionTable* c, int32_t state)
{
    c->SetParam(c, ostrel::EXP_DATA_ACQ_STATE, state);
}

// RunLoop calls this after a finished pass of sequencer kinds 2 and 3. Collection mode 1 leaves
// the controller as it is; the other modes stop it and set it up again, in that order.
void RestartAfterSequence(ControllerFunctionTable* c)
{
    if ((c->*ostrel::alias::GetCollectionMode)(c) == 1) return;
    c->StopAcquisition(c);
    c->SetupExperiment(c);
    (c->*ostrel::alias::FinishSetup)(c);
}

// Exposure in milliseconds (unit 1 us, 2 ms, 3 s, 4 min, 5 h).
double ExposureMilliseconds(ControllerFunctionTable* c)
{
    // Entry 0 is a filler so that the unit number is the index. An exposure of 0.5 in unit 3 gives
    // 500 ms; a unit outside 1 to 5 counts as milliseconds.
    static constexpr double kPerUnit[] = {1.0, 0.001, 1.0, 1000.0, 60000.0, 3600000.0};
    const int32_t unit = c->GetExposureUnits(c);
    const double factor = unit >= 1 && unit <= 5 ? kPerUnit[unit] : 1.0;
    return c->GetExposureTime(c) * factor;
}

// The last applied value is also the fallback for each read, so a value that cannot be read counts
// as unchanged and nothing is sent. State 2 calls this just before OnRunState2 restarts the
// acquisition.
void ApplyChangedGains(ControllerFunctionTable* c)
{
    if (CtlLong(c, ostrel::EXP_HD_TYPE, 0) == 1) {
        const int32_t gain = CtlLong(c, ostrel::EXP_INTENSIFER_GAIN, g_lastGain);
        if (gain != g_lastGain) {
            c->SetParam(c, ostrel::EXP_INTENSIFER_GAIN, gain);
            g_lastGain = gain;
        }
        return;
    }
    ParamInfo info{};
    if (!GetControllerParamInfo(c, ostrel::EXP_AVGAIN, &info)) return;
    const int32_t enable = CtlLong(c, ostrel::EXP_AVGAIN_ENABLED, g_lastAvalancheEnable);
    if (enable != g_lastAvalancheEnable) {
        c->SetParam(c, ostrel::EXP_AVGAIN_ENABLED, enable);
        g_lastAvalancheEnable = enable;
    }
    // The wanted value is read from EXP_AVGAIN_SETPOINT but applied through EXP_AVGAIN.
    const int32_t setPoint = CtlLong(c, ostrel::EXP_AVGAIN_SETPOINT, g_lastGain);
    if (setPoint != g_lastGain) {
        c->SetParam(c, ostrel::EXP_AVGAIN, setPoint);
        g_lastGain = setPoint;
    }
}

} // namespace

uint32_t RunThreadProc(void* controller)
{
    RunLoop(static_cast<ControllerFunctionTable*>(controller));
    return 1;
}

// The argument is ignored: the loop asks for the current controller on each pass, because
// NextRunController may have selected another one.
void RunLoop(ControllerFunctionTable*)
{
    RunState& s = GetRunState();
    std::array<win32::HANDLE, kEventCount> events{};
    // The events reset themselves, so one signal wakes one wait. Creating an event whose name
    // already exists opens that same object, which is how both sides share it.
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i] = win32::CreateEvent(FALSE, FALSE, kEventNames[i]);
    bool done = false;
    int32_t timeout = -1;
    CPellamDoc* const keptDocument = s.document;

    ControllerFunctionTable* c = GetCurrentController();
    int32_t frameHandle = 0;
    if (c) c->GetParam(c, ostrel::EXP_EVENT_HANDLE, &frameHandle);
    const win32::HANDLE frameReady = frameHandle ? win32::HANDLE(frameHandle) : events[kGetData];
    // When several handles are signalled, the wait reports the lowest index, so a cancel wins over
    // a frame that is ready. The tests on WAIT_OBJECT_0 below depend on this order.
    const std::array<win32::HANDLE, 3> waitList{events[kCancel], frameReady, events[kSwTrigger]};

    if (c) {
        const int32_t kind = (c->*ostrel::alias::GetSequencerKind)(c);
        // This must come before SetRunTimeout, which may choose state 3 for hardware accumulation.
        // For kinds 2 and 3, state 8 lasts only until state 2 is set below.
        SetState(c, kind == 2 || kind == 3 ? 8 : 1);
        PreparePulserForRun(c);
        SetRunTimeout(c);
        // An already existing event may still carry an old signal. The reset comes before the
        // start so that the first frame's signal is not wiped; it does wipe an early cancel, which
        // stopRequested makes up for.
        for (win32::HANDLE h : {events[kStoreData], events[kCancel], frameReady, events[kSwTrigger],
                                events[kBadData], events[kExpDone]})
            win32::ResetEvent(h);
        if (kind == 0) {
            // A controller that cannot start sends no frame: the run ends at once instead of
            // waiting for one.
            if (!c->StartAcquisition(c)) {
                ReportRunError(ControllerCannotRunText(
                    c, QStringLiteral("The controller could not start the acquisition.")));
                // After the message: whoever waits for the start reads it with the outcome.
                s.controllerStart = -1;
                done = true;
            }
        } else {
            (c->*ostrel::alias::FinishSetup)(c);
            if (kind == 1) {
                (c->*ostrel::alias::ContinueSequencer)(c);
                SetState(c, 10);
            } else {
                SetState(c, 2);
            }
        }
        c->SetRunActive(c, 1);
        // Published after SetRunActive, so whoever waits for 1 finds the controller already marked
        // active.
        if (!done) s.controllerStart = 1;
    } else {
        s.controllerStart = -1;
        done = true;
    }

    // A stop that came while the events were being made or reset.
    if (s.stopRequested) done = true;
    while (!done) {
        c = GetCurrentController();
        if (!c) break;
        // The state handlers steer this loop through EXP_TIMEOUT: 0 polls, a positive value waits
        // that many milliseconds and a negative one waits without limit.
        c->GetParam(c, ostrel::EXP_TIMEOUT, &timeout);
        const win32::DWORD wait = win32::WaitForMultipleObjects(
            win32::DWORD(waitList.size()), waitList.data(), FALSE,
            timeout < 0 ? win32::INFINITE : win32::DWORD(timeout));
        const int32_t kind = (c->*ostrel::alias::GetSequencerKind)(c);
        const int32_t card = CtlLong(c, ostrel::EXP_INTERFACE_CARD, 0);
        if (wait == win32::WAIT_OBJECT_0) {
            done = true;
        } else if (wait == win32::WAIT_OBJECT_0 + 1) {
            done = OnRunFrame(c) != 0;
            // For kinds 2 and 3 a finished pass does not end the run. State 8 makes OnRunFrame do
            // nothing until the software trigger sets state 1 again.
            if (done && (kind == 2 || kind == 3)) {
                SetState(c, 8);
                win32::SetEvent(events[kStoreData]);
                c->SetParam(c, ostrel::EXP_TIMEOUT, -1);
                RestartAfterSequence(c);
                done = false;
            }
        } else if (wait == win32::WAIT_OBJECT_0 + 2) {
            // State 1 is set before the controller starts, so a frame that comes at once is not
            // ignored as it would be in state 8.
            SetState(c, 1);
            (c->*ostrel::alias::StartContinuous)(c);
            // The pass starts over at the run's first frame: an appended run's is after the
            // file's old frames, which it must neither overwrite nor count as its own.
            if (CPellamDoc* d = s.document) d->SetParam(DM_FRAMEINPROS, std::max(s.readyBound - 1, 0));
            if (card == 15)
                c->SetParam(c, ostrel::EXP_TIMEOUT, 350);
            else if (card == 20)
                SetRunTimeout(c);
        } else if (wait == win32::WAIT_TIMEOUT) {
            // A time-out goes through the same handler as a frame, so states 2, 3 and 10 can
            // advance without a frame event.
            done = OnRunFrame(c) != 0;
            if (done && (kind == 2 || kind == 3)) {
                SetState(c, 8);
                win32::SetEvent(events[kStoreData]);
                RestartAfterSequence(c);
                if (card == 15)
                    c->SetParam(c, ostrel::EXP_TIMEOUT, 350);
                else if (card == 20)
                    SetRunTimeout(c);
                else
                    c->SetParam(c, ostrel::EXP_TIMEOUT, -1);
                done = false;
            }
        } else {
            // A wait that fails would fail again at once: the run ends with a message
            // instead of spinning.
            ReportRunEndFault(QStringLiteral("Waiting for the controller failed; the run is stopped"));
            done = true;
        }
    }

    // The storage flag is saved and cleared before WM_RUNDONE, because RestoreRunWindow reads the
    // saved copy to decide whether to show the last frame. Both pointers are tested since
    // s.document is cleared when the document closes.
    if (keptDocument && s.document) {
        int32_t store = 0;
        s.document->GetParam(DM_STOREFLAG, store);
        s.document->SetParam(DM_STOREFLAGSAVE, store);
        s.document->SetParam(DM_STOREFLAG, 0);
    }
    win32::SetEvent(events[kExpDone]);
    // The message is sent, not posted, so its handling is over before the store event is set and
    // the handles are closed.
    SendRunMessage(WM_RUNDONE, 0, 0);
    win32::SetEvent(events[kStoreData]);
    for (win32::HANDLE h : events)
        win32::CloseHandle(h);
    if (frameHandle) win32::CloseHandle(frameReady); // the controller's handle is ours to close
}

// Only states 1 and 5 can answer that the run is done. The 1 returned by OnRunState2 and
// OnRunState3 is dropped, as it does not mean that.
int32_t OnRunFrame(ControllerFunctionTable* c)
{
    int32_t state = 0;
    if (c->GetParam(c, ostrel::EXP_DATA_ACQ_STATE, &state) != 1) {
        ReportDeadController();
        return 0;
    }
    switch (state) {
    case 1:
        return OnRunFrameReady(c);
    case 2:
        ApplyChangedGains(c);
        OnRunState2(c);
        return 0;
    case 3:
        OnRunState3(c);
        return 0;
    case 5: {
        const int32_t done = OnRunFrameReady(c);
        // The next controller is started only while the run goes on; after the last frame nothing
        // new may begin.
        if (!done) NextRunController(c);
        return done;
    }
    case 10:
        if ((c->*ostrel::alias::GetPendingDelay)(c) > 0) {
            double delay = 1.0;
            c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &delay);
            // The delay is in seconds: 2.5 becomes a time-out of 2500 ms. When it runs out, state
            // 2 restarts the acquisition.
            c->SetParam(c, ostrel::EXP_TIMEOUT, int32_t(delay * 1000.0));
            (c->*ostrel::alias::ContinueSequencer)(c);
            SetState(c, 2);
        } else {
            c->SetParam(c, ostrel::EXP_TIMEOUT, 0);
        }
        return 0;
    default:
        return 0;
    }
}

int32_t OnRunState2(ControllerFunctionTable* c)
{
    // Puts back the normal time-out, which state 10 replaced with the sequence delay.
    c->SetParam(c, ostrel::EXP_TIMEOUT, CtlLong(c, ostrel::EXP_TIMEOUT_DEFAULT, -1));
    SetState(c, 1);
    if (CtlLong(c, ostrel::EXP_USE_INTERUPTS, 0) && (c->*ostrel::alias::GetInterruptCount)(c) > 0)
        (c->*ostrel::alias::ResetInterruptCount)(c);
    c->RestartAcquisition(c);
    return 1;
}

int32_t OnRunState3(ControllerFunctionTable* c)
{
    RunState& s = GetRunState();
    int32_t n = c->GetAccumulations(c);
    const bool completed = hw::AdjustByControllerOffset(c, &n) != 0;
    s.statusWord = n;
    if (n == 0) s.besideStamp = 0;
    // Until the accumulations are complete the state stays 3 and the loop keeps polling. Then
    // state 5 reads the frame at the next wake, by its event or after 3 seconds at the latest.
    if (completed) {
        s.accumulationStamp = int64_t(std::time(nullptr));
        s.statusWord = c->GetAccumulations(c);
        ++s.frameCounter;
        c->SetParam(c, ostrel::EXP_TIMEOUT, 3000);
        SetState(c, 5);
    }
    return 1;
}

int32_t NextRunController(ControllerFunctionTable* c)
{
    RunState& s = GetRunState();
    s.reserved[0] = 0;
    hw::SetRunControllerValue(c, c->GetAccumulations(c));
    s.besideStamp = -1;
    ControllerFunctionTable* next = c;
    if (IsAllControllersMode()) {
        // Controllers are numbered from 1 and taken in turn: with three of them, number 3 is
        // followed by 4, which is past the count and becomes 1.
        int32_t number = GetCurrentControllerNumber() + 1;
        if (number > GetControllerCount()) {
            SelectEachController();
            number = 1;
        }
        SetCurrentController(number);
        next = GetCurrentController();
        // RunLoop finds no controller on its next pass and leaves its loop.
        if (!next) return 1;
    } else {
        (c->*ostrel::alias::StartContinuous)(c);
    }
    next->SetParam(next, ostrel::EXP_TIMEOUT, 10);
    SetState(next, 3);
    return 1;
}

void SelectEachController()
{
    const int32_t current = GetCurrentControllerNumber();
    for (int32_t n = 1; n <= GetControllerCount(); ++n)
        SetCurrentController(n);
    SetCurrentController(current);
}

// The first matching branch wins, so hardware accumulation comes before the card and sequencer
// rules. Only the branches using both() also set the default that OnRunState2 puts back.
int32_t SetRunTimeout(ControllerFunctionTable* c)
{
    if (!c) return 0;
    ParamInfo info{};
    const int32_t card = CtlLong(c, ostrel::EXP_INTERFACE_CARD, 0);
    const int32_t kind = (c->*ostrel::alias::GetSequencerKind)(c);
    auto both = [c](int32_t ms) {
        c->SetParam(c, ostrel::EXP_TIMEOUT, ms);
        c->SetParam(c, ostrel::EXP_TIMEOUT_DEFAULT, ms);
    };
    if (GetControllerParamInfo(c, ostrel::EXP_HW_ACCUM, &info) && info.current != 0.0) {
        SetState(c, 3);
        c->SetParam(c, ostrel::EXP_TIMEOUT, 10);
    } else if (card == 15 && kind == 0) {
        both(350);
    } else if (card == 20 || card == 19) {
        const double e = ExposureMilliseconds(c);
        // Half the exposure within limits: 5 ms gives 10, 300 ms gives 150 and 1500 ms gives 1000.
        both(e < 10.0 ? 10 : e <= 1000.0 ? int32_t(e) / 2 : 1000);
    } else if (kind == 1) {
        c->SetParam(c, ostrel::EXP_TIMEOUT, 10);
    } else if (card == 22) {
        c->SetParam(c, ostrel::EXP_TIMEOUT, 0);
    } else {
        c->SetParam(c, ostrel::EXP_TIMEOUT, -1);
    }
    return 1;
}

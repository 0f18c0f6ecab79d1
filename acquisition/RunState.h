// The one record of the acquisition run (RunState), the run's geometry and the
// special-run record, with the engine's seams for tests. Filled on the
// user-interface thread by the start, read and written by the run thread while
// the run is active, emptied by FinishRun on the user-interface thread.
#pragma once

#include "documents/RunHeader.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/framework/base/Types.h"
#include "platform/win32/Kernel.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ControllerFunctionTable;
class CPellamDoc;
class CExpSettings;
namespace fw {
class CWnd;
}

// The four sizes of a run.
struct RunGeometry
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t binnedX = 0;
    int32_t binnedY = 0;
};

// Settings a background, flat-field or focus-store run changes and puts back.
struct SpecialRunRecord
{
    int32_t active = 0;
    int32_t kind = 0; // 1 background, 2 flat field, 3 focus store
    QString dataFileName;
    int32_t frameCount = 0;
    int32_t shutterControl = 0;
    int32_t backgroundFlag = 0;
    int32_t flatFieldFlag = 0;
    int32_t autoStore = 0;
    int32_t collectionMode = 0;
    int32_t changed = 0;
    int32_t useRoiX = 0;
    int32_t useRoiY = 0;
    int32_t fileIncrement = 0;
};

struct RunState;
using RunFrameStore = int32_t (*)(RunState* state, ControllerFunctionTable* controller);

struct RunState
{
    // document
    CPellamDoc* document = nullptr; // cleared by the document when it closes (watcher)
    CPellamDoc* absorbanceReference = nullptr; // held by the run (watcher and one use)
    bool absorbanceOpenedHere = false;
    uint32_t expectedFrames = 0;
    int32_t strips = 0;
    int32_t readyBound = 1;
    bool documentHeld = false; // the run holds one use of the document until FinishRun
    // counts (the run thread writes them while the user-interface thread reads)
    int32_t accumulations = 1;
    std::atomic<int32_t> statusWord{0};
    std::atomic<int32_t> frameCounter{0};
    std::atomic<int32_t> overrunFlag{0};
    std::atomic<int32_t> droppedFrames{0};
    int64_t startTime = 0;
    double runTime = 0.0;
    std::atomic<int32_t> lastFrameCode{1};
    // 1 once the run thread has the controller acquiring, -1 when it could not, 0 before
    std::atomic<int32_t> controllerStart{0};
    int32_t reserved[3] = {0, 0, 0};
    int64_t accumulationStamp = 0;
    int32_t besideStamp = -1;
    // modes
    bool singleShot = false;
    bool interruptMode = false;
    bool sequencer = false;
    std::atomic<bool> skipNextFrame{false};
    // The controller's number of the first frame taken wholly after "S&tart Storage" (0 when
    // the controller does not count its frames): the frames before it are dropped.
    std::atomic<int32_t> storageFrom{0};
    // Storage was on at some time in the run (from its start or by "S&tart Storage"),
    // and the user agreed to replace the run's file; a focus run that never stored saves nothing.
    bool storageUsed = false;
    bool overwriteConfirmed = false;
    // The header as the run started, and the exposure its controller said it was
    // taking then and took for the last frame read (seconds, -1 unknown): in
    // continuous running a new exposure is taken at once.
    std::optional<RunHeaderRecord> header;
    double startExposureTaken = -1.0;
    std::atomic<double> frameExposureTaken{-1.0};
    // stages; a handle of 0 is a stage that is off
    QVDP_HANDLE cosmic = 0;
    QVDP_HANDLE orientationA = 0;
    QVDP_HANDLE binning = 0;
    QVDP_HANDLE blemish = 0;
    QVDP_HANDLE correctionB = 0;
    QVDP_HANDLE absorbance = 0;
    QVDP_HANDLE floatC = 0;
    intptr_t customFilter = 0; // image-library objects
    intptr_t lookupTable = 0;
    QVDP_HANDLE lastMath = 0;
    int32_t mathMode = 0;
    int32_t correctionFiles = 0;
    int32_t binningInputType = 0;
    std::vector<uint8_t> binningInput;
    // Per region, the input rows the binning sums and the leftover rows after them (a
    // height its y bin does not divide); empty when no region has leftovers.
    std::vector<std::pair<uint32_t, uint32_t>> binningRows;
    std::vector<float> filterBuffer;
    std::vector<uint8_t> intermediate;
    std::vector<uint8_t> background;
    std::vector<float> flatField;
    std::unique_ptr<double[]> kernel;
    std::unique_ptr<uint8_t[]> lookupTableData;
    RunFrameStore store = nullptr;
    // display of the run window
    struct
    {
        bool switched = false;
        int32_t lower = 0;
        int32_t upper = 0;
        int32_t crossSections = 0;
    } display;
    // settings and the special run
    CExpSettings* settings = nullptr;
    SpecialRunRecord special;
    // the run thread and its per-run report guards
    fw::UINT redrawMessage = 0;
    win32::HANDLE thread = 0;
    std::atomic<bool> lockFailureReported{false};
    std::atomic<bool> storeFailureReported{false};
    std::atomic<bool> refusedReported{false};
    std::atomic<bool> deadReported{false};
    // Set by StopRun: a stop that comes before the run thread has made and reset
    // its cancel event is not lost.
    std::atomic<bool> stopRequested{false};
    // The fault that ended the run, as it was said (run thread, before its end message).
    QString endFault;
    // Frames of the document whose pages the run has already prepared for writing
    // (run thread only); reset by the start.
    uint32_t preparedThrough = 0;
    bool prepareOff = false;

    // Destroys every stage object and frees every run buffer.
    void ReleaseStages();
};

// The process's one run record.
RunState& GetRunState();

// A controller, experiment or document value, or fallback when it is not to be had.
int32_t CtlLong(ControllerFunctionTable* c, int32_t id, int32_t fallback);
// The exposure the controller says it is taking, or took for the frame the reader
// holds (seconds); -1 when it cannot say.
double ExposureTaken(ControllerFunctionTable* c);
int32_t ExpLong(CExpSettings* s, int32_t id, int32_t fallback = 0);
int32_t DocLong(CPellamDoc* d, int32_t id, int32_t fallback = 0);

// The experiment-settings object of the run (the one registered with the hardware layer).
CExpSettings* GetRunSettings();

// Where the run thread sends "QVREDRAWDATA" and WM_RUNDONE: the main window, or
// the window a test installed (null restores the main window).
void SetRunMessageWindow(fw::CWnd* window);
fw::CWnd* GetRunMessageWindow();
// Sends (never posts) a message to that window; 0 without a window.
fw::LRESULT SendRunMessage(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam);

// Manual-reset event that cuts the run thread's waits short when the program
// ends during a run; reset by each start.
win32::HANDLE GetRunAbandonEvent();

// Milliseconds the frame store waits for the document's mutex (60000; tests shorten it).
void SetRunMutexTimeout(win32::DWORD milliseconds);
win32::DWORD GetRunMutexTimeout();

// Messages of the run: SEV_ERROR ("ERROR") boxes and plain boxes with a caption,
// both through the message-box service (marshalled to the user-interface thread).
void ReportRunError(const QString& text);
// A fault that ends the run: said as ReportRunError says it, and kept as the run's outcome
// for those who wait for its end.
void ReportRunEndFault(const QString& text);
void ShowRunBox(const QString& text, const QString& caption);
// Why the controller cannot run: its driver's DMA buffer where that cannot hold one
// frame; otherwise the text given, followed by what the controller found at its
// interface card's address when no card answers there.
QString ControllerCannotRunText(ControllerFunctionTable* c, const QString& otherwise);

// The header values of a run, read as it starts (the documents' CaptureRunHeader)
// and written into its document at its end; a test may replace it.
using RunHeaderFill = RunHeaderRecord (*)(ControllerFunctionTable* controller);
void SetRunHeaderFill(RunHeaderFill fill);
RunHeaderFill GetRunHeaderFill();

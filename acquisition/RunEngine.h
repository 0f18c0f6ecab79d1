// The acquisition run as the rest of the program calls it: start, stop, the
// end-of-run work, the special runs and the run's counters. StartRun, FinishRun
// and the special runs run on the user-interface thread; the run thread they
// start reaches the user interface only through the main window's messages.
#pragma once

#include <cstdint>

struct ControllerFunctionTable;
class CPellamDoc;
class QString;

// Non-zero when the run started; refuses a controller that already runs.
int32_t StartRun(ControllerFunctionTable* controller, CPellamDoc* target);
// Stops every controller and signals the run's cancel event.
void StopRun();
// The end-of-run work (the main frame's WM_RUNDONE, and once more at exit).
void FinishRun();
// At exit: stops the run, cuts the run thread's waits short and serves its
// messages until it has left (at most waitMs), then finishes the run. FALSE
// when the thread did not leave: then nothing it uses has been freed.
bool EndRunForExit(int32_t waitMs);
// Non-zero when the special run started.
int32_t AcquireBackground(ControllerFunctionTable* controller, const char* documentName);
int32_t AcquireFlatField(ControllerFunctionTable* controller, const char* documentName);
// The "S&tart Storage" command (32788) while a controller runs: switches the run
// document's storage and the command's check mark; TRUE when the flag was toggled.
int32_t ToggleRunStorage();
// Items 0-9 (see the run state); FALSE outside 0-9 or for item 1 without a controller.
int32_t GetRunInfo(int32_t item, intptr_t* out);
int32_t IsAnyControllerRunning();
// TRUE from the start until FinishRun has done the run's end-of-run work (the run thread
// may outlive its controller's acquisition by that much).
bool IsRunUnfinished();
// Why the last run did not end as done, as those who wait for it are told: the fault that
// ended it, or why its data could not be stored (the system's reason). Empty from a start
// until the run has ended otherwise, and after a run that ended as done.
QString GetRunEndFailure();
// A caller's wait that is answered once the run has ended (another program's) counts itself
// while it waits (+1, then -1): the end of the run is then part of that caller's call, and a
// box of the end that only tells is the caller's to read rather than the user's to close.
void CountRunEndWaiter(int delta);
// After StartRun: 1 once the run thread has the controller acquiring, -1 when it could
// not start it (the run then ends by itself), 0 while the thread has not got that far.
int32_t RunControllerStart();
// Registers the run as a watcher of its document (replacing an earlier registration).
void AttachRunDocument(CPellamDoc* document);

// ---- the start's own steps, for the callers that need them (settings pages,
// controller set-up, documents) -------------------------------------------------------------
struct RunGeometry;
struct RunState;
class IRunState;

ControllerFunctionTable* SelectRunController(ControllerFunctionTable* controller);
// The run data type (1 X_SHORT, 2 X_LONG, 3 X_FLOAT, 5 X_BYTE, 6 X_UINT16); 0 refuses the run.
int32_t GetRunGeometry(ControllerFunctionTable* controller, RunGeometry* geometry);
int32_t GetRunDataType(ControllerFunctionTable* controller);
int32_t ComputeRunDataType(ControllerFunctionTable* controller, int32_t specialRun);
int32_t ApplyRunDataType(ControllerFunctionTable* controller, int32_t type);
CPellamDoc* PrepareRunDocument(ControllerFunctionTable* controller, int32_t* type, RunGeometry* geometry,
                               CPellamDoc* appendTo);
int32_t AttachRunDocumentFor(ControllerFunctionTable* controller, CPellamDoc* document);
int32_t PrepareRunController(ControllerFunctionTable* controller, RunGeometry* geometry, CPellamDoc* document,
                             int32_t type);
// The focus-store run of the interactive camera dialog.
int32_t StartFocusStoreRun(ControllerFunctionTable* controller);
// Frames lost to overruns, refused (bad) frames, dropped waits and failed locks in the last run.
int32_t GetRunDroppedFrames();
// The run as the data documents ask about it (install it in the document host).
IRunState* GetRunDocumentState();

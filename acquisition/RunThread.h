// The run thread: the six named events shared with the controller library, the
// wait for frames, software triggers and cancel, the acquisition states, and
// the synchronous end-of-run message to the main window. Runs on its own thread.
#pragma once

#include <cstdint>

struct ControllerFunctionTable;

// Thread entry; answers 1.
uint32_t RunThreadProc(void* controller);
void RunLoop(ControllerFunctionTable* controller);
// TRUE when the run is done (states 1 and 5).
int32_t OnRunFrame(ControllerFunctionTable* controller);
int32_t OnRunState2(ControllerFunctionTable* controller);
int32_t OnRunState3(ControllerFunctionTable* controller);
int32_t NextRunController(ControllerFunctionTable* controller);
void SelectEachController();
// Chooses the first time-out; FALSE only without a controller.
int32_t SetRunTimeout(ControllerFunctionTable* controller);

// The frame path of the run: the frame-ready handler, the store under the run
// document's mutex, the chain of online-processing stages and their set-up at
// run start. Handlers run on the run thread; the set-up on the user-interface thread.
#pragma once

#include "acquisition/RunState.h"

#include <QString>
#include <cstdint>

class CExpSettings;

// The main frame's "ignore serial violations" setting.
void SetIgnoreSerialViolations(bool ignore);
bool GetIgnoreSerialViolations();

// A controller that stopped answering during the run, reported once per run.
void ReportDeadController();
// States 1 and 5 of the run thread: TRUE when the run is done.
int32_t OnRunFrameReady(ControllerFunctionTable* controller);
// The frame-store callback: the frame into the run document under its mutex.
int32_t StoreRunFrame(RunState* state, ControllerFunctionTable* controller);
// First byte of the frame the next store writes (advancing DM_FRAMEINPROS), or null.
uint8_t* GetRunFrameStore(CPellamDoc* document);
// First byte of frame DM_FRAMEINPROS (at least 1) without advancing it.
uint8_t* GetCurrentRunFrame(CPellamDoc* document);
// Runs the stage chain from the controller's frame into destination; the lock's answer.
int32_t ProcessRunFrame(RunState* state, ControllerFunctionTable* controller, uint8_t* destination);

// Stage set-up at run start; FALSE refuses the run.
int32_t SetupCosmicRayStage(ControllerFunctionTable* controller, int32_t x, int32_t y);
int32_t SetupSoftwareBinningStage(ControllerFunctionTable* controller, int32_t x, int32_t y, int32_t type);
int32_t SetupBlemishStage(CExpSettings* settings, int32_t binnedX, int32_t binnedY, int32_t type);
int32_t SetupCustomFilterStage(ControllerFunctionTable* controller, const RunGeometry* geometry, int32_t type);
int32_t SetupLookupTableStage(ControllerFunctionTable* controller, const RunGeometry* geometry, int32_t type);
int32_t SetupAbsorbanceStage(ControllerFunctionTable* controller, const RunGeometry* geometry, int32_t type,
                             CPellamDoc* document);
int32_t SetupFastMathStages(ControllerFunctionTable* controller, const RunGeometry* geometry, int32_t type,
                            CPellamDoc* document);
// The absorbance reference document, held (one use and a watcher) from the
// stage set-up until FinishRun, so closing its window cannot free what the run reads.
void HoldAbsorbanceReference(RunState& state, CPellamDoc* reference, bool openedHere, CPellamDoc* runDocument);
void ReleaseAbsorbanceReference(RunState& state);
int32_t SetupRunStorage(ControllerFunctionTable* controller, CPellamDoc* document);

// The correction-file checks of the run start.
int32_t CheckRunFileName(const QString& runTitle, const QString& fileName, const char* label);
int32_t CheckFileDimensions(CPellamDoc* document, const char* label, int32_t x, int32_t y);
int32_t CheckRunFileDimensions(const QString& fileName, const char* label, int32_t x, int32_t y);
// Opens a data document by path through the document manager (or the document
// already open); null when it cannot be opened. openedHere tells whether the
// caller must close it.
CPellamDoc* OpenRunInputDocument(const QString& path, bool* openedHere);

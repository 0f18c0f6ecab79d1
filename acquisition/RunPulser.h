// The run's pulser: the readiness check at the start, the gate and sequence set-up
// before the controller starts, the per-frame gate step of a delay or width sweep,
// and the end-of-run work (stop, sweep values document or the gate record).
// The check, set-up and finish run on the user-interface thread; the step on the
// run thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class CPellamDoc;
struct ControllerFunctionTable;

// What the main frame's active pulser record gives the run.
struct RunPulserSource
{
    std::function<intptr_t()> activeGenerator; // 0: none
    std::function<bool()> vantorDownloaded;
    // The sequence values file options.
    bool saveSequenceValues = true;
    bool useDefaultFileName = true;
    QString fileName;
    bool askBeforeOverwriting = true;
    bool notifyWhenSaved = true;
};
void SetRunPulserSource(std::function<RunPulserSource()> source);

// False (text set) when the active pulser is a Vantor not downloaded since chosen, when its
// last download was refused, or when the run of the controller c does not take its sweep one
// point per frame (as many frames as points, as many accumulations as repeats of a gate).
bool CheckPulserReadyForRun(QString* text, ControllerFunctionTable* c = nullptr);
// Takes the active pulser as the run's; sweep off.
void AttachRunPulser(bool singleShot);
void PreparePulserForRun(ControllerFunctionTable* c);
// After each stored frame.
void StepRunPulser();
// Stops the pulser and writes the sweep values or the gate record into the run document.
// The sweep values file goes beside the run's data file, when the run is saved as one.
void FinishRunPulser(CPellamDoc* runDocument);

// For tests: the run's sweep as it stands.
struct RunPulserSweep
{
    intptr_t generator = 0;
    bool active = false;
    bool selfStepping = false;
    uint32_t count = 0;
    uint32_t nextIndex = 0;
    QString lastDocumentPath;
};
RunPulserSweep GetRunPulserSweep();

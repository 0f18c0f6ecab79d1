// Background, flat-field and focus-store runs: the settings they change for the
// run and put back at its end, and the averaging of an accumulated correction
// file. User-interface thread.
#pragma once

#include <QString>
#include <cstdint>

struct ControllerFunctionTable;

int32_t PrepareSpecialRun(ControllerFunctionTable* controller, int32_t kind, const QString& fileName);
// The record's active flag before the call; adopts the file as the correction
// file and averages it when the run completed (else says it keeps the previous
// one), and restores the saved settings.
int32_t FinishSpecialRun(ControllerFunctionTable* controller);
// The run stored its last frame with every accumulation.
bool SpecialRunCompleted();
// Restores the saved settings only (a start that failed) and clears the record.
void RestoreSpecialRunSettings(ControllerFunctionTable* controller);
// Divides every frame of the file by the accumulation count, in place, and
// writes the result to disk; the last processing answer, 0 when the file cannot be opened.
int32_t AverageCorrectionFile(ControllerFunctionTable* controller, const QString& fileName);

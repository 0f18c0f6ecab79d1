// The register script: a small text language of a service engineer that reads and
// writes controller registers, waits, downloads and uploads patterns and talks to
// the head's serial channel byte by byte, logging every step into an output file.
// Runs on the user-interface thread.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace hwdiag {

// Longest SLEEP and largest upload a script may ask for: the script blocks the
// user-interface thread while it runs.
constexpr int32_t kMaxScriptSleepMs = 60000;
constexpr int32_t kMaxUploadCount = 131072;

// Runs the script `in` and writes its log to `out`; relative file operands are found
// beside the script. Answers TRUE in every case: a file that cannot be opened (or a
// log named as the script) ends in the "Failed To Open File" box, a finished run in
// "File I/O Has Completed".
int32_t RunRegisterScript(const QString& in, const QString& out, ControllerFunctionTable* controller);

// The wait behind SLEEP (tests replace it); empty restores the real one.
void SetRegisterScriptSleep(std::function<void(uint32_t)> sleep);

} // namespace hwdiag

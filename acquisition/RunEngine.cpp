// The run engine's entry points, called on the user-interface thread.
#include "acquisition/RunEngine.h"

int32_t StartRun(ControllerFunctionTable*, CPellamDoc*) { return 0; }
void StopRun() {}
void FinishRun() {}
int32_t AcquireBackground(ControllerFunctionTable*, const char*) { return 0; }
int32_t AcquireFlatField(ControllerFunctionTable*, const char*) { return 0; }
void ToggleRunStorage() {}
int32_t GetRunInfo(int32_t, intptr_t*) { return 0; }
int32_t IsAnyControllerRunning() { return 0; }
void AttachRunDocument(CPellamDoc*) {}

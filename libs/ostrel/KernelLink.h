// The event calls of the simulated controllers: the program's, once the binding
// attached them (Ostrel_AttachKernel), else the kernel objects linked into the
// library. Any thread; attaching happens before any controller exists.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstdint>

namespace ostrel {

class KernelLink {
public:
  static void Attach(const OstrelKernel* kernel);
  static uint32_t CreateEvent(int32_t manualReset, int32_t initialState, const char* name);
  static int32_t SetEvent(uint32_t event);
  static int32_t CloseHandle(uint32_t object);
  // The ring-0 handle a driver signals the event by: the same event as the
  // other calls reach, so the program's own event when attached.
  static uint32_t OpenVxDHandle(uint32_t event);
};

} // namespace ostrel

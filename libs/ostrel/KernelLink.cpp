// Event calls routed to the program's kernel objects when it attached them.
#include "libs/ostrel/KernelLink.h"

#include "platform/win32/DeviceIo.h"
#include "platform/win32/Kernel.h"

#include <atomic>

namespace ostrel {

namespace {
// Null selects the kernel objects linked into the library; otherwise it points at g_copy.
std::atomic<const OstrelKernel*> g_kernel{nullptr};
OstrelKernel g_copy;
} // namespace

void KernelLink::Attach(const OstrelKernel* kernel) {
  // All or nothing: a table lacking one of the functions counts as none, because a handle made by
  // one kernel means nothing to the other.
  if (kernel && kernel->CreateEvent && kernel->SetEvent && kernel->CloseHandle) {
    // The copy is filled before the pointer is published, so a thread that finds g_kernel set also
    // finds the functions. The caller's table need not outlive the call.
    g_copy = *kernel;
    g_kernel = &g_copy;
  } else {
    g_kernel = nullptr;
  }
}

uint32_t KernelLink::CreateEvent(int32_t manualReset, int32_t initialState, const char* name) {
  // One load into a local keeps the test and the call on the same table.
  const OstrelKernel* k = g_kernel;
  return k ? k->CreateEvent(manualReset, initialState, name) : win32::CreateEvent(manualReset, initialState, name);
}

int32_t KernelLink::SetEvent(uint32_t event) {
  const OstrelKernel* k = g_kernel;
  return k ? k->SetEvent(event) : win32::SetEvent(event);
}

int32_t KernelLink::CloseHandle(uint32_t object) {
  const OstrelKernel* k = g_kernel;
  return k ? k->CloseHandle(object) : win32::CloseHandle(object);
}

uint32_t KernelLink::OpenVxDHandle(uint32_t event) {
  const OstrelKernel* k = g_kernel;
  // The attached table has no call for ring-0 handles, so the handle is made here and tied to the
  // program's SetEvent.
  return k ? win32::OpenVxDHandleFor(event, k->SetEvent) : win32::OpenVxDHandle(event);
}

} // namespace ostrel

// The calling thread's last error code, as GetLastError/SetLastError keep it.
// Thread-local: every thread, including those of the outside libraries, has its own.
#include "platform/win32/Kernel.h"

namespace win32 {
namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD code)
{
    t_lastError = code;
}

} // namespace win32

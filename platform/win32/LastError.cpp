// The calling thread's last error code, as GetLastError/SetLastError keep it.
// Thread-local: every thread, including those of the outside libraries, has its own.
#include "platform/win32/Kernel.h"

namespace win32 {
namespace {
// Static TLS even in the outside libraries: the dynamic kind of a library unloaded
// meanwhile crashes the leak checker's scan at exit (it is a few bytes per library).
[[gnu::tls_model("initial-exec")]] thread_local DWORD t_lastError = ERROR_SUCCESS;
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

// Per-thread error information.
#include "platform/com/ErrorInfo.h"

namespace com {

namespace {
// Holds at most one error record per thread; reading moves it out, so a second read gives S_FALSE.
thread_local std::optional<ErrorInfo> t_errorInfo;
}

void SetErrorInfo(std::optional<ErrorInfo> info) { t_errorInfo = std::move(info); }

HRESULT GetErrorInfo(std::optional<ErrorInfo>& out)
{
    out = std::move(t_errorInfo);
    // A moved-from optional still holds a value, so it must be emptied explicitly.
    t_errorInfo.reset();
    return out ? S_OK : S_FALSE;
}

} // namespace com

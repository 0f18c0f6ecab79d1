// The calling thread's error information (source, description, interface),
// set by an object that fails a call and read by the caller, as the platform's
// SetErrorInfo/GetErrorInfo do. Thread-local.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <QString>
#include <optional>

namespace com {

struct ErrorInfo
{
    Guid iid;
    QString source;
    QString description;
    QString helpFile;
    std::uint32_t helpContext = 0;
};

// Replaces the thread's error information (nullopt clears it).
void SetErrorInfo(std::optional<ErrorInfo> info);
// Takes the thread's error information and clears it; S_FALSE when none was set.
HRESULT GetErrorInfo(std::optional<ErrorInfo>& out);

} // namespace com

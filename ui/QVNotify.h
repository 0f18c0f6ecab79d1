// The program's notification interface of recordable dialogs, pages and sheets: a sink
// registered with SetNotify is told through Done how the window was closed (1 OK, 2 Cancel).
// Sinks in this process implement it directly; others are reached through their "Done"
// member. User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "ui/TypeLibIds.h"

#include <vector>

namespace ui {

inline constexpr com::Guid IID_IQVNotify = automation::InterfaceGuid(24);

class IQVNotify {
public:
    virtual com::HRESULT Done(std::int32_t controlId) = 0;

protected:
    ~IQVNotify() = default;
};

// The sinks of one dialog, page or sheet, in order of registration.
class NotifySinks {
public:
    // S_OK and the sink kept, or the failure of asking it for IQVNotify.
    com::HRESULT Add(com::Unknown* sink);
    void NotifyDone(std::int32_t controlId);
    void Clear() { m_sinks.clear(); }
    std::size_t Count() const { return m_sinks.size(); }

private:
    std::vector<com::ComPtr<com::Unknown>> m_sinks;
};

} // namespace ui

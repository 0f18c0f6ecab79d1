// Notification sinks of the recordable bases.
#include "ui/QVNotify.h"

namespace ui {

com::HRESULT NotifySinks::Add(com::Unknown* sink)
{
    if (!sink)
        return com::E_POINTER;
    com::ComPtr<com::Unknown> answered;
    const com::HRESULT hr = sink->QueryInterface(IID_IQVNotify, answered);
    if (hr != com::S_OK || !answered)
        return hr != com::S_OK ? hr : com::E_NOINTERFACE;
    m_sinks.push_back(std::move(answered));
    return com::S_OK;
}

void NotifySinks::NotifyDone(std::int32_t controlId)
{
    // A sink may register or release others while it is told: work on a copy.
    const std::vector<com::ComPtr<com::Unknown>> sinks = m_sinks;
    for (const auto& sink : sinks) {
        if (auto* direct = dynamic_cast<IQVNotify*>(sink.Get()))
            direct->Done(controlId);
        else if (auto* dispatch = dynamic_cast<com::Dispatch*>(sink.Get()))
            dispatch->Call(QStringLiteral("Done"), {com::Variant(controlId)});
    }
}

} // namespace ui

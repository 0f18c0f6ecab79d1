// CPrintWindows ("Pellam32.PrintWindows"): every open print window, in the order
// their views were made, as print-window objects. Keeps no state. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

namespace automation {

class CPrintWindows : public com::DispatchImpl<CPrintWindows>
{
public:
    CPrintWindows();

    com::HRESULT GetAt(com::CallArgs& a);
    com::HRESULT Count(com::CallArgs& a);
    com::HRESULT CloseAll(com::CallArgs& a);
    com::HRESULT Item(com::CallArgs& a);
    com::HRESULT NewEnum(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation

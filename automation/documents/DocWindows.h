// CDocWindows ("Pellam32.DocWindows"): the program's data windows as a
// collection of data-window objects, window arrangement, and the display
// defaults by DI_PARAM id. Keeps no state. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

namespace automation {

class CDocWindows : public com::DispatchImpl<CDocWindows>
{
public:
    CDocWindows();

    com::HRESULT GetActive(com::CallArgs& a);
    com::HRESULT GetAt(com::CallArgs& a);
    com::HRESULT Count(com::CallArgs& a);
    com::HRESULT CloseAll(com::CallArgs& a);
    com::HRESULT Tile(com::CallArgs& a);
    com::HRESULT Cascade(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SGetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT GetCalibration(com::CallArgs& a);
    com::HRESULT SetCalibration(com::CallArgs& a);
    com::HRESULT Item(com::CallArgs& a);
    com::HRESULT NewEnum(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation

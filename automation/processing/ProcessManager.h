// "Pellam32.ProcessManager": scripts read and write the program's process defaults by
// PRC_PARAM id. The object finds the defaults on every call, so one held past their
// destruction at shut-down answers E_POINTER instead of reaching freed memory.
// User-interface thread.
#pragma once

#include "platform/com/Dispatch.h"

namespace automation {

class CProcessManager : public com::DispatchImpl<CProcessManager>
{
public:
    CProcessManager();

    com::HRESULT GetProcParam(com::CallArgs& a);
    com::HRESULT SGetProcParam(com::CallArgs& a);
    com::HRESULT SetProcParam(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation

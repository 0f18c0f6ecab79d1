// "Pellam32.ProcMath": the image-math engine for scripts and clients. One image-math
// process per object, made with it, so its output control is the process defaults as
// they were when the object was created. User-interface thread.
#pragma once

#include "platform/com/Dispatch.h"
#include "processing/ImageMathProcess.h"

namespace automation {

class CProcMath : public com::DispatchImpl<CProcMath>
{
public:
    CProcMath();

    com::HRESULT GetProcParam(com::CallArgs& a);
    com::HRESULT SGetProcParam(com::CallArgs& a);
    com::HRESULT SetProcParam(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SGetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT Run(com::CallArgs& a);
    com::HRESULT SRun(com::CallArgs& a);

    CImageMathProcess& Process() { return m_process; }

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    CImageMathProcess m_process;
};

// Gives the server module the creator of "ProcMath".
void RegisterProcMathClass();

} // namespace automation

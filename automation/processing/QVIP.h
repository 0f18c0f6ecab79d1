// CQVIP ("Pellam32.QVIP"): a script's direct access to the image-processing library on its
// own two-dimensional arrays, processed in the script's memory. Every Process checks the
// arrays against the geometry the library will read and write; the kernel and any array given
// to SetParam are kept by the object, so a later ReDim leaves the library no dangling address.
// User-interface thread.
#pragma once

#include "libs/qvip/Qvip.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace automation {

class CQVIP : public com::DispatchImpl<CQVIP>
{
public:
    CQVIP();
    ~CQVIP() override;

    com::HRESULT Create(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT Process(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    void Destroy();

    QVIP_HANDLE m_handle = 0;
    int32_t m_type = 0;
    std::vector<double> m_kernel;
    std::map<int32_t, std::vector<uint8_t>> m_held; // arrays given to SetParam, by id
};

void RegisterQvipObjectClass();

} // namespace automation

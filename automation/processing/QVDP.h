// CQVDP ("Pellam32.QVDP"): a script's direct access to the data-processing library on its own
// two-dimensional arrays, processed in the script's memory. Every Process checks the arrays
// against the record's geometry (whatever an earlier call set) before the library sees them;
// arrays given to SetParam are kept by the object. User-interface thread.
#pragma once

#include "libs/qvdp/Qvdp.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <map>
#include <vector>

namespace automation {

class CQVDP : public com::DispatchImpl<CQVDP>
{
public:
    CQVDP();
    ~CQVDP() override;

    com::HRESULT Create(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT Process(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    void Destroy();

    QVDP_HANDLE m_handle = 0;
    int32_t m_type = 0;
    std::map<int32_t, std::vector<uint8_t>> m_held; // arrays given to SetParam, by id
};

void RegisterQvdpObjectClass();

} // namespace automation

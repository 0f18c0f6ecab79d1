// CValidRange ("Pellam32.ValidRange"): a snapshot of one parameter's
// availability and range (count, value type, limits, default, current value,
// increment, read/write kind), handed out by the experiment setup's IsAvail
// and the timing generator's. Read-only for clients. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>

struct ParamInfo;

namespace automation {

class CValidRange : public com::DispatchImpl<CValidRange>
{
public:
    CValidRange();

    // From a controller's 13-word range record.
    void Fill(const ::ParamInfo& info);
    // From a 12-word record without the read/write kind (timing generators):
    // ReadOrWrite then answers -1 with E_NOTIMPL.
    void Fill(std::int32_t count, std::int32_t dataType, double minValue, double maxValue, double defaultValue,
              double currentValue, double increment);

    std::int16_t count = 0;
    std::int16_t dataType = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
    double defaultValue = 0.0;
    double currentValue = 0.0;
    double increment = 0.0;
    std::int32_t readOrWrite = 0; // EXP_BAD until filled

    com::HRESULT GetMinValue(com::CallArgs& a);
    com::HRESULT GetMaxValue(com::CallArgs& a);
    com::HRESULT GetDefaultValue(com::CallArgs& a);
    com::HRESULT GetCurrentValue(com::CallArgs& a);
    com::HRESULT GetIncrement(com::CallArgs& a);
    com::HRESULT GetReadOrWrite(com::CallArgs& a);
    com::HRESULT GetCount(com::CallArgs& a);
    com::HRESULT GetDataType(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation

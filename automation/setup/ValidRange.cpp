// The valid-range object: plain fields read through the type library's members.
#include "automation/setup/ValidRange.h"

#include "automation/server/PellamTypeLib.h"
#include "libs/ostrel/OstrelApi.h"

namespace automation {

using namespace com;

namespace {

constexpr MemberBinding<CValidRange> kBindings[] = {
    {"MinValue", INVOKE_PROPERTYGET, &CValidRange::GetMinValue},
    {"MaxValue", INVOKE_PROPERTYGET, &CValidRange::GetMaxValue},
    {"DefaultValue", INVOKE_PROPERTYGET, &CValidRange::GetDefaultValue},
    {"CurrentValue", INVOKE_PROPERTYGET, &CValidRange::GetCurrentValue},
    {"Increment", INVOKE_PROPERTYGET, &CValidRange::GetIncrement},
    {"ReadOrWrite", INVOKE_PROPERTYGET, &CValidRange::GetReadOrWrite},
    {"Count", INVOKE_PROPERTYGET, &CValidRange::GetCount},
    {"dataType", INVOKE_PROPERTYGET, &CValidRange::GetDataType},
};

} // namespace

// Members are bound through IValidRange2, while ErrorInfoInterfaces names IValidRange as the
// interface that reports errors.
CValidRange::CValidRange() : DispatchImpl(LibraryInterface("IValidRange2"), kBindings) {}

std::span<const Guid> CValidRange::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IValidRange")->iid};
    return ids;
}

// Copies a controller's record. The shared Fill has to run first, because it sets readOrWrite to
// -1 and would wipe out the kind stored after it.
void CValidRange::Fill(const ::ParamInfo& info)
{
    Fill(info.count, info.dataType, info.minimum, info.maximum, info.defaultValue, info.current, info.increment);
    readOrWrite = info.readWrite;
}

void CValidRange::Fill(std::int32_t n, std::int32_t type, double minV, double maxV, double defV, double curV,
                       double inc)
{
    // Count and data type are kept as 16-bit integers, so both have to lie within -32768 to 32767.
    count = static_cast<std::int16_t>(n);
    dataType = static_cast<std::int16_t>(type);
    minValue = minV;
    maxValue = maxV;
    defaultValue = defV;
    currentValue = curV;
    increment = inc;
    // Marks the read/write kind as not supplied; GetReadOrWrite tests for this value.
    readOrWrite = -1;
}

// Like the other getters, returns the stored field without asking the hardware; before Fill it is
// 0.
HRESULT CValidRange::GetMinValue(CallArgs& a)
{
    a.Result() = Variant(minValue);
    return S_OK;
}

HRESULT CValidRange::GetMaxValue(CallArgs& a)
{
    a.Result() = Variant(maxValue);
    return S_OK;
}

HRESULT CValidRange::GetDefaultValue(CallArgs& a)
{
    a.Result() = Variant(defaultValue);
    return S_OK;
}

HRESULT CValidRange::GetCurrentValue(CallArgs& a)
{
    a.Result() = Variant(currentValue);
    return S_OK;
}

HRESULT CValidRange::GetIncrement(CallArgs& a)
{
    a.Result() = Variant(increment);
    return S_OK;
}

HRESULT CValidRange::GetReadOrWrite(CallArgs& a)
{
    a.Result() = Variant(readOrWrite);
    // The -1 is already in the result when E_NOTIMPL is returned. An object that was never filled
    // holds 0 and answers S_OK.
    return readOrWrite == -1 ? E_NOTIMPL : S_OK;
}

HRESULT CValidRange::GetCount(CallArgs& a)
{
    a.Result() = Variant(count);
    return S_OK;
}

HRESULT CValidRange::GetDataType(CallArgs& a)
{
    // Returned as a 16-bit integer, the type of the field.
    a.Result() = Variant(dataType);
    return S_OK;
}

} // namespace automation

// The GetParam calls the parameter-reading objects share.
#include "automation/ParamCalls.h"

namespace automation {

using namespace com;

Variant* InOut(CallArgs& a, std::size_t i)
{
    if (Variant* v = a.OutVariant(i)) return v;
    return &a[i];
}

HRESULT DeliverParam(const Variant& value, Variant* target)
{
    if (target && target->IsByRef()) {
        const VARTYPE vt = target->Type() & ~VT_BYREF;
        if (vt != VT_I2 && vt != VT_I4 && vt != VT_R4 && vt != VT_R8 && vt != VT_BSTR)
            return DISP_E_BADVARTYPE;
        return target->AssignThroughRef(value);
    }
    if (target) *target = value;
    return S_OK;
}

HRESULT ReadParamArgs(CallArgs& a, std::int16_t& res, const ParamRead& read)
{
    Variant value;
    const HRESULT hr = read(a.I4(0), res, a.IsMissing(2) ? nullptr : InOut(a, 2), value);
    if (hr == S_OK) a.Result() = value;
    return hr;
}

HRESULT GetParamCall(CallArgs& a, const ParamRead& read)
{
    auto* pRes = a.OutPtr<std::int16_t>(1);
    if (pRes) *pRes = 0;
    if (!read) return S_FALSE;
    std::int16_t res = 0;
    const HRESULT hr = ReadParamArgs(a, res, read);
    if (pRes) *pRes = res;
    return hr;
}

} // namespace automation

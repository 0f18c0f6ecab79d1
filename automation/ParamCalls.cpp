// The GetParam calls the parameter-reading objects share.
#include "automation/ParamCalls.h"

#include "platform/com/TypeInfo.h"

namespace automation {

using namespace com;

// Carries a parameter read from the call's arguments to the caller's variables. GetParamCall
// clears the result code and calls ReadParamArgs, which runs the object's ParamRead with the id
// and the optional target that InOut finds. DeliverParam puts a value into such a target, and
// ReadValueArgument serves the opposite direction, turning a setter's argument into a plain value.
Variant* InOut(CallArgs& a, std::size_t i)
{
    if (Variant* v = a.OutVariant(i)) return v;
    return &a[i];
}

HRESULT ReadValueArgument(CallArgs& a, std::size_t i, Variant& value)
{
    value = i < a.Count() ? a[i].Deref() : Variant();
    if (!value.IsObject()) return S_OK;
    // Arguments count from 0 in the code and from 1 in the message: i = 2 reads "argument 3".
    const QString which = QStringLiteral("The value given as argument %1").arg(i + 1);
    Dispatch* object = value.DispatchVal();
    if (!object) return a.Fail(DISP_E_TYPEMISMATCH, which + QStringLiteral(" is Nothing, not a value"));
    Variant read;
    ExcepInfo excep;
    // Asks for the default member as property and as method at once, so an object that offers it
    // in either form can answer.
    const HRESULT hr =
        object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &read, &excep);
    if (FAILED(hr)) {
        const QString why =
            !excep.description.isEmpty() ? excep.description : QString::fromStdString(HResultName(hr));
        // DISP_E_EXCEPTION only says that the object raised an error, so its own scode is passed
        // on when it gave one.
        return a.Fail(hr == DISP_E_EXCEPTION && excep.scode ? excep.scode : hr,
                      which + QStringLiteral(" could not be read: ") + why);
    }
    if (read.IsObject())
        return a.Fail(DISP_E_TYPEMISMATCH, which + QStringLiteral(" is an object without a value"));
    value = std::move(read);
    return S_OK;
}

HRESULT DeliverParam(const Variant& value, Variant* target)
{
    if (target && target->IsByRef()) {
        // Without the reference flag the bare type remains: VT_BYREF | VT_R8 becomes VT_R8 and is
        // accepted, while VT_BYREF | VT_BOOL is refused before anything is written.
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
    // Only S_OK sets the result. S_FALSE is a success code too, but leaves the result as it was.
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
    // The code is handed over even when the read failed, since it can tell the caller why.
    if (pRes) *pRes = res;
    return hr;
}

} // namespace automation

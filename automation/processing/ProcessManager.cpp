// The process defaults for scripts: a long, a double or a text by id, in that order.
#include "automation/processing/ProcessManager.h"

#include "automation/server/PellamTypeLib.h"
#include "processing/ProcCmd.h"
#include "processing/ProcessDefaults.h"

namespace automation {

using namespace com;

namespace {

// Gives scripts access to the process defaults by parameter id, one value per call. The error code
// of the defaults is kept apart from the HRESULT: a call that reached the defaults returns S_OK,
// and the script finds the code in an argument it passed for it. A write also returns that code as
// its result, while a read returns the value.
constexpr MemberBinding<CProcessManager> kBindings[] = {
    {"GetProcParam", INVOKE_FUNC, &CProcessManager::GetProcParam},
    {"SGetProcParam", INVOKE_FUNC, &CProcessManager::SGetProcParam},
    {"SetProcParam", INVOKE_FUNC, &CProcessManager::SetProcParam},
};

// Writes back only where the caller passed a Variant by reference. An argument that is absent,
// missing or passed another way is skipped without an error, so scripts may leave the output
// arguments out.
void Deliver(CallArgs& a, std::size_t i, const Variant& value)
{
    if (a.Count() > i && !a.IsMissing(i))
        if (Variant* v = a[i].RefVariant()) *v = value;
}

} // namespace

CProcessManager::CProcessManager() : DispatchImpl(LibraryInterface("IProcess"), kBindings) {}

std::span<const Guid> CProcessManager::ErrorInfoInterfaces() const
{
    // Static because the returned span only points at the array and must outlive this call.
    static const Guid ids[] = {LibraryInterface("IProcess")->iid};
    return ids;
}

HRESULT CProcessManager::GetProcParam(CallArgs& a)
{
    CProcessDefaults* defaults = GetProcessDefaults();
    if (!defaults) return E_POINTER;
    const int32_t id = a.I4(0);
    Variant value;
    int32_t l = 0;
    double d = 0;
    QString text;
    int32_t err = defaults->GetLongParam(id, &l);
    if (err != PROCERR_BADPARAM) {
        value = Variant(l);
    } else {
        err = defaults->GetDoubleParam(id, &d);
        if (err == PROCERR_BADPARAM) err = defaults->GetStringParam(id, text);
        value = Variant(text);
    }
    Deliver(a, 1, Variant(err));
    Deliver(a, 2, value);
    a.Result() = value;
    return S_OK;
}

HRESULT CProcessManager::SGetProcParam(CallArgs& a)
{
    return GetProcParam(a);
}

HRESULT CProcessManager::SetProcParam(CallArgs& a)
{
    CProcessDefaults* defaults = GetProcessDefaults();
    if (!defaults) return E_POINTER;
    const int32_t id = a.I4(0);
    const Variant value = a.Count() > 1 ? a[1].Deref() : Variant();
    // Text, then double, then long; a conversion that fails leaves the later forms empty.
    QString text;
    double d = 0;
    int32_t l = 0;
    if (SUCCEEDED(value.ToString(text)) && SUCCEEDED(value.ToR8(d))) value.ToI4(l);
    // PROCERR_BADPARAM alone moves the write on to the next kind; another code, success or
    // failure, ends it and is reported. For the text "7" the candidates are 7, then 7.0, then "7".
    int32_t err = defaults->SetLongParam(id, l);
    if (err == PROCERR_BADPARAM) err = defaults->SetDoubleParam(id, d);
    if (err == PROCERR_BADPARAM) err = defaults->SetStringParam(id, text);
    Deliver(a, 2, Variant(err));
    a.Result() = Variant(err);
    return S_OK;
}

} // namespace automation

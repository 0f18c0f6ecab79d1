// The ProcMath automation object; see ProcMath.h.
#include "automation/processing/ProcMath.h"
#include "processing/ProcDocHelpers.h"

#include "automation/documents/DocFile.h"
#include "automation/processing/ProcObjects.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"

namespace automation {

using namespace com;

namespace {

// The names with a leading S lead to methods that only forward to their plain counterparts, so a
// change to GetProcParam, GetParam or Run covers both.
constexpr MemberBinding<CProcMath> kBindings[] = {
    {"GetProcParam", INVOKE_FUNC, &CProcMath::GetProcParam},
    {"SGetProcParam", INVOKE_FUNC, &CProcMath::SGetProcParam},
    {"SetProcParam", INVOKE_FUNC, &CProcMath::SetProcParam},
    {"GetParam", INVOKE_FUNC, &CProcMath::GetParam},
    {"SGetParam", INVOKE_FUNC, &CProcMath::SGetParam},
    {"SetParam", INVOKE_FUNC, &CProcMath::SetParam},
    {"Run", INVOKE_FUNC, &CProcMath::Run},
    {"SRun", INVOKE_FUNC, &CProcMath::SRun},
};

// Gives null for an argument that is absent or marked missing, so scripts may leave out the output
// arguments and callers must test before they write.
Variant* OutRef(CallArgs& a, std::size_t i)
{
    return i < a.Count() && !a.IsMissing(i) ? a.OutVariant(i) : nullptr;
}

} // namespace

CProcMath::CProcMath() : DispatchImpl(LibraryInterface("IProcMath"), kBindings) {}

std::span<const Guid> CProcMath::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IProcMath")->iid};
    return ids;
}

// Asks for the id as long, then double, then text. Only PROCERR_BADPARAM moves on to the next
// form; any other code ends the search and is reported as it is.
HRESULT CProcMath::GetProcParam(CallArgs& a)
{
    const int32_t id = a.I4(0);
    Variant value;
    int32_t l = 0;
    double d = 0;
    QString text;
    int32_t err = m_process.GetLongParam(id, &l);
    if (err == PROCERR_NOERROR) value = Variant(l);
    if (err == PROCERR_BADPARAM && (err = m_process.GetDoubleParam(id, &d)) == PROCERR_NOERROR) value = Variant(d);
    if (err == PROCERR_BADPARAM && (err = m_process.GetStringParam(id, text)) == PROCERR_NOERROR)
        value = Variant(text);
    if (Variant* code = OutRef(a, 1)) *code = Variant(err);
    // An unknown id still returns S_OK. The caller tells it from the code in argument 1, while
    // argument 2 and the result are left unset.
    if (err == PROCERR_NOERROR) {
        if (Variant* out = OutRef(a, 2)) *out = value;
        a.Result() = value;
    }
    return S_OK;
}

HRESULT CProcMath::SGetProcParam(CallArgs& a)
{
    return GetProcParam(a);
}

HRESULT CProcMath::SetProcParam(CallArgs& a)
{
    const int32_t id = a.I4(0);
    const Variant value = a.Count() > 1 ? a[1].Deref() : Variant();
    // Text, then double, then long; a failed conversion leaves it and the later forms empty.
    QString text;
    double d = 0;
    int32_t l = 0;
    if (SUCCEEDED(value.ToString(text)) && SUCCEEDED(value.ToR8(d))) value.ToI4(l);
    // The id decides which form is taken. Here any refusal, not just PROCERR_BADPARAM, leads to
    // the next setter, so the code reported is that of the last setter tried.
    int32_t err = m_process.SetLongParam(id, l);
    if (err != PROCERR_NOERROR) err = m_process.SetDoubleParam(id, d);
    if (err != PROCERR_NOERROR) err = m_process.SetStringParam(id, text);
    if (Variant* code = OutRef(a, 2)) *code = Variant(err);
    a.Result() = Variant(err);
    return err == PROCERR_NOERROR ? S_OK : S_FALSE;
}

HRESULT CProcMath::GetParam(CallArgs&)
{
    return E_NOTIMPL;
}

HRESULT CProcMath::SGetParam(CallArgs& a)
{
    return GetParam(a);
}

HRESULT CProcMath::SetParam(CallArgs&)
{
    return E_NOTIMPL;
}

HRESULT CProcMath::Run(CallArgs& a)
{
    CProcRange rangeA, rangeB;
    int32_t err = PROCERR_NOERROR;
    // An unreadable first input does not stop here: its value is emptied, which drops anything
    // half read, and the engine judges the range. A second input that is given but unreadable ends
    // the call with PROCERR_BADINPUTB, while an omitted one leaves rangeB at its defaults.
    if (!ReadProcInput(a.Object(0), rangeA)) rangeA.value = QVariant();
    Dispatch* inputB = a.Count() > 1 && !a.IsMissing(1) ? a.Object(1) : nullptr;
    if (inputB && !ReadProcInput(inputB, rangeB)) err = PROCERR_BADINPUTB;
    CPellamDoc* result = nullptr;
    QString failure;
    if (err == PROCERR_NOERROR) {
        err = m_process.Run(rangeA, rangeB, a.I4(2), a.Str(3), a.I4(4), &result);
        // Read only after a run has taken place, so a bad second input is described by
        // ProcErrorText and not by the text of an earlier run.
        failure = m_process.Failure();
    }
    if (Variant* code = OutRef(a, 5)) *code = Variant(err);
    a.Result() = Variant(err);
    if (err != PROCERR_NOERROR) {
        // The code is the answer a script reads; a client reads what it means beside it.
        QString text = failure.isEmpty() ? ProcErrorText(err) : failure;
        if (text.isEmpty()) text = QStringLiteral("The processing run failed with code %1.").arg(err);
        return a.Decline(text);
    }
    Variant* docOut = OutRef(a, 6);
    // The document is handed over only into a variable that does not already hold an object.
    // Otherwise the call returns S_FALSE although the code says PROCERR_NOERROR, so callers should
    // judge the run by the code.
    if (!result || !docOut || docOut->Deref().IsObject()) return S_FALSE;
    ComPtr<CDocFile> file(new CDocFile);
    file->SetDoc(result);
    *docOut = Variant(static_cast<Dispatch*>(file.Get()));
    return S_OK;
}

HRESULT CProcMath::SRun(CallArgs& a)
{
    return Run(a);
}

void RegisterProcMathClass()
{
    // Each creation makes a new CProcMath, so parameters set on one object do not reach another.
    PellamServerModule::Instance().SetClassCreator(QStringLiteral("ProcMath"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CProcMath);
        return S_OK;
    });
}

} // namespace automation

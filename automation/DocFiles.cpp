// The data-file collection over the application's data documents.
#include "automation/DocFiles.h"

#include "automation/AutomationHost.h"
#include "automation/DocFile.h"
#include "automation/DocInfo.h"
#include "platform/com/EnumVariant.h"

namespace automation {

using namespace com;

namespace {

// Gives clients the open data documents as an indexed collection. The table ties member names to
// methods, and GetAt, Item and NewEnum go through ObjectAt, which wraps the document at an index
// in a new CDocFile. No document list is kept here: OpenDataDocuments is asked again on each call,
// so an index holds only until a document opens or closes.
constexpr MemberBinding<CDocFiles> kBindings[] = {
    {"GetAt", INVOKE_FUNC, &CDocFiles::GetAt},
    {"Count", INVOKE_PROPERTYGET, &CDocFiles::Count},
    {"CloseAll", INVOKE_FUNC, &CDocFiles::CloseAll},
    {"Item", INVOKE_PROPERTYGET, &CDocFiles::Item},
    {"_NewEnum", INVOKE_PROPERTYGET, &CDocFiles::NewEnum},
};

} // namespace

CDocFiles::CDocFiles() : DispatchImpl(LibraryInterface("IDocFiles"), kBindings) {}

std::span<const Guid> CDocFiles::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IDocFiles")->iid};
    return ids;
}

// Valid indexes run from 0: with three documents open, 2 is the last one and 3 answers
// DISP_E_BADINDEX. out is cleared first, so a failed call leaves no earlier object in it.
HRESULT CDocFiles::ObjectAt(int index, ComPtr<Dispatch>& out)
{
    out = nullptr;
    const auto docs = OpenDataDocuments();
    if (index < 0 || index >= static_cast<int>(docs.size()))
        return DISP_E_BADINDEX;
    ComPtr<CDocFile> file(new CDocFile);
    file->SetDoc(docs[static_cast<std::size_t>(index)]);
    out = file;
    return S_OK;
}

HRESULT CDocFiles::GetAt(CallArgs& a)
{
    ComPtr<Dispatch> file;
    const HRESULT hr = ObjectAt(a.I2(0), file);
    // Set on failure too: ObjectAt has then left file null, so the result is a null object beside
    // the error code.
    a.Result() = Variant(file.Get());
    return hr;
}

HRESULT CDocFiles::Count(CallArgs& a)
{
    a.Result() = Variant(static_cast<std::int16_t>(OpenDataDocuments().size()));
    return S_OK;
}

HRESULT CDocFiles::CloseAll(CallArgs&)
{
    CloseAllDocumentsKeepingBusy();
    return S_OK;
}

HRESULT CDocFiles::Item(CallArgs& a)
{
    a.Result() = Variant();
    const Variant index = a[0].Deref();
    // Text is refused before ToI4 is tried, so an index such as "1" is a type mismatch and not a
    // number.
    if (index.Type() == VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    std::int32_t i = 0;
    if (const HRESULT hr = index.ToI4(i); FAILED(hr))
        return hr;
    // -1 succeeds with the empty result set above, whereas other negative numbers reach ObjectAt
    // and fail as bad indexes.
    if (i == -1)
        return S_OK;
    ComPtr<Dispatch> file;
    const HRESULT hr = ObjectAt(i, file);
    if (SUCCEEDED(hr))
        a.Result() = Variant(file.Get());
    return hr;
}

HRESULT CDocFiles::NewEnum(CallArgs& a)
{
    const int count = static_cast<int>(OpenDataDocuments().size());
    // Sized beforehand, so an index whose object cannot be made stays an empty Variant and the
    // later ones keep their positions.
    std::vector<Variant> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ComPtr<Dispatch> file;
        if (SUCCEEDED(ObjectAt(i, file)))
            items[static_cast<std::size_t>(i)] = Variant(file.Get());
    }
    ComPtr<EnumVariant> e = EnumVariant::Create(std::move(items));
    a.Result() = Variant::Unknown(e.Get());
    return S_OK;
}

} // namespace automation

// The data-file collection over the application's data documents.
#include "automation/documents/DocFiles.h"

#include "automation/ObjectCollection.h"
#include "automation/documents/DocFile.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"

namespace automation {

using namespace com;

namespace {

// Each row pairs a client-visible name with the invoke kind it answers to. Count and Item are
// property reads with no put row.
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

HRESULT CDocFiles::ObjectAt(int index, ComPtr<Dispatch>& out)
{
    // Cleared first, so a refused index cannot leave the caller holding an earlier object.
    out = nullptr;
    const auto docs = OpenDataDocuments();
    // Tested as a signed int before the cast to size_t, where -1 would wrap to a huge index. With
    // three documents open, 0 to 2 pass and 3 is refused.
    if (index < 0 || index >= static_cast<int>(docs.size()))
        return DISP_E_BADINDEX;
    ComPtr<CDocFile> file(new CDocFile);
    // The handle is new on each call, so asking twice for one index gives two separate objects on
    // the same document.
    file->SetDoc(docs[static_cast<std::size_t>(index)]);
    out = file;
    return S_OK;
}

HRESULT CDocFiles::GetAt(CallArgs& a)
{
    return CollectionGetAt(a, &ObjectAt);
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

// -1 answers nothing here, where the window collections answer -1.
HRESULT CDocFiles::Item(CallArgs& a)
{
    return CollectionItem(a, &ObjectAt, Variant());
}

HRESULT CDocFiles::NewEnum(CallArgs& a)
{
    // The count is taken once here, while ObjectAt fetches the list again for each index it is
    // given.
    return CollectionEnum(a, static_cast<int>(OpenDataDocuments().size()), &ObjectAt);
}

} // namespace automation

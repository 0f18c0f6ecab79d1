// The print-window collection over the print views' list.
#include "automation/documents/PrintWindows.h"

#include "automation/ObjectCollection.h"
#include "automation/documents/PrintWindow.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"

namespace automation {

using namespace com;
using documents::CPrintDoc;
using documents::CPrintView;

namespace {

// Presents the open print windows to scripts as a collection. The list belongs to CPrintView, so
// counts and lookups follow the windows as they open and close. GetAt, Item and NewEnum all pass
// WindowAt to shared collection helpers, which keeps the making of elements in one place.
constexpr MemberBinding<CPrintWindows> kBindings[] = {
    {"GetAt", INVOKE_FUNC, &CPrintWindows::GetAt},
    {"Count", INVOKE_PROPERTYGET, &CPrintWindows::Count},
    {"CloseAll", INVOKE_FUNC, &CPrintWindows::CloseAll},
    {"Item", INVOKE_PROPERTYGET, &CPrintWindows::Item},
    {"_NewEnum", INVOKE_PROPERTYGET, &CPrintWindows::NewEnum},
};

HRESULT WindowAt(int index, ComPtr<Dispatch>& out)
{
    out = nullptr;
    CPrintView* view = CPrintView::GetViewAt(index);
    if (!view)
        return DISP_E_BADINDEX;
    // Each lookup makes a new object, so two lookups of one index give different objects watching
    // the same document. If the view's document is not a CPrintDoc, the cast gives null and the
    // object starts unattached.
    ComPtr<CPrintWindow> object(new CPrintWindow);
    object->Attach(dynamic_cast<CPrintDoc*>(view->GetDocument()));
    out = object;
    return S_OK;
}

} // namespace

CPrintWindows::CPrintWindows() : DispatchImpl(LibraryInterface("IPrintWindows"), kBindings) {}

std::span<const Guid> CPrintWindows::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IPrintWindows")->iid};
    return ids;
}

HRESULT CPrintWindows::GetAt(CallArgs& a)
{
    return CollectionGetAt(a, &WindowAt);
}

HRESULT CPrintWindows::Count(CallArgs& a)
{
    a.Result() = Variant(static_cast<std::int16_t>(CPrintView::GetViewCount()));
    return S_OK;
}

HRESULT CPrintWindows::CloseAll(CallArgs&)
{
    // A pass that closes nothing ends the loop: a view whose document stays would
    // otherwise hold it for ever.
    while (CPrintView::GetViewCount() > 0) {
        const int before = CPrintView::GetViewCount();
        // Index 0 is taken each time because the list shrinks as documents close; a rising index
        // would skip views.
        fw::CDocument* doc = CPrintView::GetViewAt(0)->GetDocument();
        if (!doc)
            break;
        doc->OnCloseDocument();
        if (CPrintView::GetViewCount() >= before)
            break;
    }
    return S_OK;
}

HRESULT CPrintWindows::Item(CallArgs& a)
{
    return CollectionItem(a, &WindowAt, Variant(std::int32_t{-1}));
}

HRESULT CPrintWindows::NewEnum(CallArgs& a)
{
    // The count is read once, when the enumerator is requested.
    return CollectionEnum(a, CPrintView::GetViewCount(), &WindowAt);
}

} // namespace automation

// The members the object collections share.
#include "automation/ObjectCollection.h"

#include "platform/com/EnumVariant.h"

namespace automation {

using namespace com;

// Serves the shared collection members by calling the function `at` for each object, so nothing
// here knows what kind of object it hands out. CollectionGetAt takes a 16-bit index and sets the
// result even on failure, while CollectionItem converts the index itself and sets an object only
// on success. CollectionEnum collects the objects first and then builds the enumerator from them.
HRESULT CollectionGetAt(CallArgs& a, ObjectAt at)
{
    ComPtr<Dispatch> object;
    const HRESULT hr = at(a.I2(0), object);
    a.Result() = Variant(object.Get());
    return hr;
}

HRESULT CollectionItem(CallArgs& a, ObjectAt at, const Variant& minusOne)
{
    a.Result() = Variant();
    const Variant index = a[0].Deref();
    if (index.Type() == VT_BSTR) return DISP_E_TYPEMISMATCH;
    std::int32_t i = 0;
    if (const HRESULT hr = index.ToI4(i); FAILED(hr)) return hr;
    // Tested before `at` is called, so the collection's own function never sees -1 from here.
    if (i == -1) {
        a.Result() = minusOne;
        return S_OK;
    }
    ComPtr<Dispatch> object;
    const HRESULT hr = at(i, object);
    if (SUCCEEDED(hr)) a.Result() = Variant(object.Get());
    return hr;
}

HRESULT CollectionEnum(CallArgs& a, int count, ObjectAt at)
{
    std::vector<Variant> items;
    for (int i = 0; i < count; ++i) {
        ComPtr<Dispatch> object;
        // An index that fails is left out, so the enumerator can hold fewer than count items, with
        // no gaps.
        if (SUCCEEDED(at(i, object))) items.push_back(Variant(object.Get()));
    }
    ComPtr<EnumVariant> e = EnumVariant::Create(std::move(items));
    a.Result() = Variant::Unknown(e.Get());
    return S_OK;
}

} // namespace automation

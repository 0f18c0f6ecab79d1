// What the object collections (data files, data windows, print windows) share: the object
// at an index, Item, and For Each over a snapshot. Each collection gives `at`, which makes
// the object at an index or answers DISP_E_BADINDEX. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

namespace automation {

using ObjectAt = com::HRESULT (*)(int index, com::ComPtr<com::Dispatch>& out);

// GetAt(index): the object, or nothing with DISP_E_BADINDEX.
com::HRESULT CollectionGetAt(com::CallArgs& a, ObjectAt at);
// Item(index): a string index is a type mismatch, -1 answers minusOne, any other index the object.
com::HRESULT CollectionItem(com::CallArgs& a, ObjectAt at, const com::Variant& minusOne);
// _NewEnum: an enumerator over the objects at 0 .. count-1 as they are now.
com::HRESULT CollectionEnum(com::CallArgs& a, int count, ObjectAt at);

} // namespace automation

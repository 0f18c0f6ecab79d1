// Reference counting and identity of automation objects.
#include "platform/com/Unknown.h"

namespace com {

Unknown::~Unknown() = default;

// The count starts at 0, and the first ComPtr raises it to 1.
std::uint32_t Unknown::AddRef() { return m_refs.fetch_add(1, std::memory_order_acq_rel) + 1; }

std::uint32_t Unknown::Release()
{
    // The acquire-release order lets the thread that drops the last reference see the other
    // threads' writes before the object is destroyed.
    const std::uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        OnFinalRelease();
    // Returns the local copy, since the object may be gone after OnFinalRelease.
    return left;
}

HRESULT Unknown::QueryInterface(const Guid& iid, ComPtr<Unknown>& out)
{
    if (iid == IID_IUnknown || SupportsInterface(iid)) {
        out = ComPtr<Unknown>(this);
        return S_OK;
    }
    out = nullptr;
    return E_NOINTERFACE;
}

bool Unknown::SupportsInterface(const Guid&) const { return false; }

void Unknown::OnFinalRelease() { delete this; }

bool IsSameObject(Unknown* a, Unknown* b)
{
    // Null is the same object as null and differs from the rest.
    if (!a || !b)
        return a == b;
    ComPtr<Unknown> ia;
    ComPtr<Unknown> ib;
    a->QueryInterface(IID_IUnknown, ia);
    b->QueryInterface(IID_IUnknown, ib);
    return ia == ib;
}

} // namespace com

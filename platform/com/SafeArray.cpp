// Automation arrays: bounds, element storage, locks and element access.
#include "platform/com/SafeArray.h"

#include "platform/com/Variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace com {

namespace {

// Implements arrays of one element type over a single flat block, with 1-based dimension numbers
// and a lower bound for each dimension. The create functions check type and bounds first, and
// later methods rely on that when they recompute the count. Strings, variants and interface
// pointers are real C++ objects in raw memory, so they must be constructed, moved and destroyed
// one by one, whereas scalars are handled as bytes. AccessData holds a lock that makes Redim
// refuse until UnaccessData releases it.
bool IsElementType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_UI1: case VT_UI2: case VT_UI4: case VT_R4: case VT_R8:
    case VT_BOOL: case VT_ERROR: case VT_BSTR: case VT_VARIANT: case VT_DISPATCH: case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// Scalars are the element types without constructor or destructor, which is why just these may lie
// over memory the array does not own.
bool IsScalarType(VARTYPE vt) { return IsElementType(vt) && vt != VT_BSTR && vt != VT_VARIANT && vt != VT_DISPATCH && vt != VT_UNKNOWN; }

std::uint16_t FeaturesOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_VARIANT: return FADF_VARIANT | FADF_HAVEVARTYPE;
    case VT_DISPATCH: return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_UNKNOWN: return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    default: return FADF_HAVEVARTYPE;
    }
}

// Total element count, or false when it overflows 32 bits.
bool CountOf(std::span<const SafeArrayBound> bounds, std::uint64_t& count)
{
    count = 1;
    for (const auto& b : bounds) {
        // Testing after each factor keeps the product within 64 bits: a count that passed is below
        // 2^32, and so is the next factor.
        count *= b.elements;
        if (count > 0xFFFFFFFFull)
            return false;
        // Upper bound must stay inside the 32-bit index range.
        if (static_cast<std::int64_t>(b.lowerBound) + b.elements - 1 > INT32_MAX)
            return false;
    }
    return true;
}

// Expects zeroed memory: scalar types return at once and keep their zero bytes as the initial
// value.
void ConstructElements(VARTYPE vt, void* data, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (vt) {
        case VT_BSTR: new (static_cast<QString*>(data) + i) QString(); break;
        case VT_VARIANT: new (static_cast<Variant*>(data) + i) Variant(); break;
        case VT_DISPATCH:
        case VT_UNKNOWN: new (static_cast<ComPtr<Unknown>*>(data) + i) ComPtr<Unknown>(); break;
        default: return;
        }
    }
}

// Destroys the half-open range from..to, so equal limits do nothing. Scalars need no destruction.
void DestroyRange(VARTYPE vt, void* data, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t i = from; i < to; ++i) {
        switch (vt) {
        case VT_BSTR: (static_cast<QString*>(data) + i)->~QString(); break;
        case VT_VARIANT: (static_cast<Variant*>(data) + i)->~Variant(); break;
        case VT_DISPATCH:
        case VT_UNKNOWN: (static_cast<ComPtr<Unknown>*>(data) + i)->~ComPtr<Unknown>(); break;
        default: return;
        }
    }
}

} // namespace

// Gives null for an unsupported element type, no dimensions, too many dimensions or bounds that
// CountOf rejects. A dimension of 0 elements is allowed and makes an empty array.
std::unique_ptr<SafeArray> SafeArray::Create(VARTYPE vt, std::span<const SafeArrayBound> bounds)
{
    std::uint64_t count = 0;
    if (!IsElementType(vt) || bounds.empty() || bounds.size() > kMaxDims || !CountOf(bounds, count))
        return nullptr;
    std::unique_ptr<SafeArray> a(new SafeArray);
    a->m_vt = vt;
    a->m_features = FeaturesOf(vt);
    a->m_elementSize = VarTypeSize(vt);
    a->m_bounds.assign(bounds.begin(), bounds.end());
    const std::size_t bytes = static_cast<std::size_t>(count) * a->m_elementSize;
    // An empty array still gets one byte, because calloc(0) may return null, which would look like
    // a failed allocation.
    a->m_data = std::calloc(bytes ? bytes : 1, 1);
    if (!a->m_data)
        return nullptr;
    ConstructElements(vt, a->m_data, static_cast<std::uint32_t>(count));
    return a;
}

std::unique_ptr<SafeArray> SafeArray::CreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t elements)
{
    const SafeArrayBound b{elements, lowerBound};
    return Create(vt, std::span<const SafeArrayBound>(&b, 1));
}

// Wraps the caller's memory without copying it, so that memory must outlive the array and hold as
// many elements as the bounds describe.
std::unique_ptr<SafeArray> SafeArray::CreateOver(VARTYPE vt, std::span<const SafeArrayBound> bounds, void* data)
{
    std::uint64_t count = 0;
    if (!IsScalarType(vt) || !data || bounds.empty() || bounds.size() > kMaxDims || !CountOf(bounds, count))
        return nullptr;
    std::unique_ptr<SafeArray> a(new SafeArray);
    a->m_vt = vt;
    // FADF_STATIC stops the destructor from freeing the borrowed block, and either flag makes
    // Redim refuse to reallocate it.
    a->m_features = FeaturesOf(vt) | FADF_STATIC | FADF_FIXEDSIZE;
    a->m_elementSize = VarTypeSize(vt);
    a->m_bounds.assign(bounds.begin(), bounds.end());
    a->m_data = data;
    return a;
}

SafeArray::~SafeArray()
{
    if (!(m_features & FADF_STATIC)) {
        DestroyElements();
        std::free(m_data);
    }
}

void SafeArray::DestroyElements() { DestroyRange(m_vt, m_data, 0, ElementCount()); }

// Derived from the bounds on each call. The result of CountOf can be ignored because bounds are
// stored only after passing it.
std::uint32_t SafeArray::ElementCount() const
{
    std::uint64_t count = 0;
    CountOf(m_bounds, count);
    return static_cast<std::uint32_t>(count);
}

HRESULT SafeArray::GetLBound(unsigned dim, std::int32_t& out) const
{
    if (dim < 1 || dim > m_bounds.size())
        return DISP_E_BADINDEX;
    out = m_bounds[dim - 1].lowerBound;
    return S_OK;
}

HRESULT SafeArray::GetUBound(unsigned dim, std::int32_t& out) const
{
    if (dim < 1 || dim > m_bounds.size())
        return DISP_E_BADINDEX;
    // An empty dimension reports an upper bound one below its lower bound, so a loop from lower to
    // upper runs zero times.
    out = m_bounds[dim - 1].lowerBound + static_cast<std::int32_t>(m_bounds[dim - 1].elements) - 1;
    return S_OK;
}

HRESULT SafeArray::Lock()
{
    // The lock count stops at 65535 and reports an error instead of going further.
    if (m_locks == 65535)
        return E_UNEXPECTED;
    ++m_locks;
    return S_OK;
}

HRESULT SafeArray::Unlock()
{
    if (m_locks == 0)
        return E_UNEXPECTED;
    --m_locks;
    return S_OK;
}

HRESULT SafeArray::AccessData(void** data)
{
    if (!data)
        return E_INVALIDARG;
    // The lock is taken before the pointer is handed out, so each successful call needs one
    // UnaccessData. A failed call leaves nothing to release.
    HRESULT hr = Lock();
    if (FAILED(hr))
        return hr;
    *data = m_data;
    return S_OK;
}

HRESULT SafeArray::UnaccessData() { return Unlock(); }

// The first index varies fastest. With 3 elements from 0 and 2 elements from 1, index (2, 2)
// becomes relative (2, 1) and offset 2 + 1 * 3 = 5.
HRESULT SafeArray::PtrOfIndex(std::span<const std::int32_t> index, void** element) const
{
    if (!element)
        return E_INVALIDARG;
    if (index.size() != m_bounds.size())
        return DISP_E_BADINDEX;
    std::uint64_t offset = 0;
    std::uint64_t stride = 1;
    for (std::size_t d = 0; d < m_bounds.size(); ++d) {
        // Widened to 64 bits because the difference of two 32-bit values, such as a large index
        // and a negative lower bound, may not fit in 32.
        const std::int64_t rel = static_cast<std::int64_t>(index[d]) - m_bounds[d].lowerBound;
        if (rel < 0 || rel >= m_bounds[d].elements)
            return DISP_E_BADINDEX;
        offset += static_cast<std::uint64_t>(rel) * stride;
        stride *= m_bounds[d].elements;
    }
    *element = static_cast<char*>(m_data) + offset * m_elementSize;
    return S_OK;
}

HRESULT SafeArray::GetElement(std::span<const std::int32_t> index, Variant& out) const
{
    void* p = nullptr;
    HRESULT hr = PtrOfIndex(index, &p);
    if (FAILED(hr))
        return hr;
    // Variant elements are copied directly; the other types are read through a temporary typed
    // reference to their storage.
    if (m_vt == VT_VARIANT) {
        out = *static_cast<Variant*>(p);
        return S_OK;
    }
    // A reference to the element's storage read by value gives the element.
    out = Variant::Ref(m_vt, p).Deref();
    return S_OK;
}

HRESULT SafeArray::PutElement(std::span<const std::int32_t> index, const Variant& value)
{
    void* p = nullptr;
    HRESULT hr = PtrOfIndex(index, &p);
    if (FAILED(hr))
        return hr;
    // A variant element takes the value behind a reference, so the array does not keep pointing
    // into the caller's storage.
    if (m_vt == VT_VARIANT) {
        *static_cast<Variant*>(p) = value.Deref();
        return S_OK;
    }
    // For typed elements the reference carries the element type, and the result of the assignment,
    // including a failure, goes back to the caller.
    Variant target = Variant::Ref(m_vt, p);
    return target.AssignThroughRef(value);
}

// Replaces the last dimension, lower bound included, and leaves the others as they are. Growing 3
// by 2 to 3 by 4 keeps the first 6 elements and adds 6 empty ones.
HRESULT SafeArray::Redim(const SafeArrayBound& last)
{
    // Resizing can move the block, which would leave a pointer obtained through AccessData
    // dangling.
    if (m_locks > 0)
        return DISP_E_ARRAYISLOCKED;
    if (m_features & (FADF_FIXEDSIZE | FADF_STATIC))
        return E_INVALIDARG;
    // Works on a copy, so bounds that CountOf rejects leave the array as it was.
    std::vector<SafeArrayBound> bounds = m_bounds;
    bounds.back() = last;
    std::uint64_t newCount = 0;
    if (!CountOf(bounds, newCount))
        return E_INVALIDARG;
    // The last dimension varies slowest, so the kept elements are a prefix.
    const std::uint32_t oldCount = ElementCount();
    const std::size_t bytes = static_cast<std::size_t>(newCount) * m_elementSize;
    // When shrinking, the dropped tail is destroyed here, so the code below deals with the kept
    // prefix alone.
    if (newCount < oldCount)
        DestroyRange(m_vt, m_data, static_cast<std::uint32_t>(newCount), oldCount);
    if (m_vt == VT_BSTR || m_vt == VT_VARIANT || m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN) {
        // Qt strings and variants are not trivially relocatable in general: move them.
        void* fresh = std::calloc(bytes ? bytes : 1, 1);
        if (!fresh)
            return E_OUTOFMEMORY;
        // Every new slot is constructed first, because the move assignments below need live
        // objects as targets; slots past the kept ones stay empty.
        ConstructElements(m_vt, fresh, static_cast<std::uint32_t>(newCount));
        const std::uint32_t keep = std::min<std::uint64_t>(oldCount, newCount);
        for (std::uint32_t i = 0; i < keep; ++i) {
            switch (m_vt) {
            case VT_BSTR: static_cast<QString*>(fresh)[i] = std::move(static_cast<QString*>(m_data)[i]); break;
            case VT_VARIANT: static_cast<Variant*>(fresh)[i] = std::move(static_cast<Variant*>(m_data)[i]); break;
            default:
                static_cast<ComPtr<Unknown>*>(fresh)[i] = std::move(static_cast<ComPtr<Unknown>*>(m_data)[i]);
            }
        }
        // Moved-from elements are still objects and need their destructors before the raw block is
        // freed.
        DestroyRange(m_vt, m_data, 0, keep);
        std::free(m_data);
        m_data = fresh;
    } else {
        // Assigned to a separate pointer because a failed realloc leaves the old block valid and
        // still owned by m_data.
        void* fresh = std::realloc(m_data, bytes ? bytes : 1);
        if (!fresh)
            return E_OUTOFMEMORY;
        m_data = fresh;
        // realloc does not clear the added bytes, so they are zeroed to match what Create gives.
        if (newCount > oldCount)
            std::memset(static_cast<char*>(m_data) + static_cast<std::size_t>(oldCount) * m_elementSize, 0,
                        static_cast<std::size_t>(newCount - oldCount) * m_elementSize);
    }
    // Stored last, since ElementCount derives from the bounds and must match the elements in the
    // block.
    m_bounds = std::move(bounds);
    return S_OK;
}

// The copy comes from Create, so it owns its storage and can be resized even when the source lies
// over borrowed memory.
std::unique_ptr<SafeArray> SafeArray::Copy() const
{
    auto copy = Create(m_vt, m_bounds);
    if (!copy)
        return nullptr;
    const std::uint32_t count = ElementCount();
    // Create has already constructed the elements, so objects are copied by assignment. A byte
    // copy would duplicate their internal pointers without their reference counts, and is used for
    // scalars alone.
    switch (m_vt) {
    case VT_BSTR:
        for (std::uint32_t i = 0; i < count; ++i)
            static_cast<QString*>(copy->m_data)[i] = static_cast<const QString*>(m_data)[i];
        break;
    case VT_VARIANT:
        for (std::uint32_t i = 0; i < count; ++i)
            static_cast<Variant*>(copy->m_data)[i] = static_cast<const Variant*>(m_data)[i];
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        for (std::uint32_t i = 0; i < count; ++i)
            static_cast<ComPtr<Unknown>*>(copy->m_data)[i] = static_cast<const ComPtr<Unknown>*>(m_data)[i];
        break;
    default:
        std::memcpy(copy->m_data, m_data, static_cast<std::size_t>(count) * m_elementSize);
    }
    return copy;
}

} // namespace com

// Multi-dimensional automation array with lower bounds (1 to 3 dimensions in
// practice, up to 8 accepted), of scalar, string, variant or object elements.
// The first dimension varies fastest in memory, as image rows do. Lock and
// access counts guard the data; a static array lies over memory that its
// creator owns and never frees. One array is used by one thread at a time.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/VarType.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace com {

class Variant;

struct SafeArrayBound
{
    std::uint32_t elements = 0;
    std::int32_t lowerBound = 0;
};

enum : std::uint16_t {
    FADF_AUTO = 0x0001,
    FADF_STATIC = 0x0002,    // data not owned: never freed nor resized
    FADF_EMBEDDED = 0x0004,
    FADF_FIXEDSIZE = 0x0010, // Redim refused
    FADF_HAVEVARTYPE = 0x0080,
    FADF_BSTR = 0x0100,
    FADF_UNKNOWN = 0x0200,
    FADF_DISPATCH = 0x0400,
    FADF_VARIANT = 0x0800,
};

class SafeArray
{
public:
    static constexpr unsigned kMaxDims = 8;

    // Elements VT_I1, VT_I2, VT_I4, VT_UI1, VT_UI2, VT_UI4, VT_R4, VT_R8, VT_BOOL,
    // VT_ERROR, VT_BSTR, VT_VARIANT, VT_DISPATCH or VT_UNKNOWN, zero-filled
    // (strings empty, variants VT_EMPTY). Null for a bad type or bounds.
    static std::unique_ptr<SafeArray> Create(VARTYPE vt, std::span<const SafeArrayBound> bounds);
    static std::unique_ptr<SafeArray> CreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t elements);
    // An array over existing memory of a scalar type, without a copy: static
    // and fixed-size; the memory must outlive the array.
    static std::unique_ptr<SafeArray> CreateOver(VARTYPE vt, std::span<const SafeArrayBound> bounds, void* data);

    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    ~SafeArray();

    VARTYPE ElementType() const { return m_vt; }
    unsigned Dims() const { return static_cast<unsigned>(m_bounds.size()); }
    std::uint16_t Features() const { return m_features; }
    void AddFeatures(std::uint16_t flags) { m_features |= flags & (FADF_STATIC | FADF_FIXEDSIZE); }
    std::uint32_t ElementSize() const { return m_elementSize; }
    std::uint32_t ElementCount() const;
    // Dimensions numbered from 1, as scripts do; DISP_E_BADINDEX for others.
    HRESULT GetLBound(unsigned dim, std::int32_t& out) const;
    HRESULT GetUBound(unsigned dim, std::int32_t& out) const;
    const std::vector<SafeArrayBound>& Bounds() const { return m_bounds; }

    // While locked the array cannot be destroyed through Variant::Clear, resized or freed.
    HRESULT Lock();
    HRESULT Unlock(); // E_UNEXPECTED when not locked
    std::uint32_t LockCount() const { return m_locks; }
    // Lock plus the address of the first element.
    HRESULT AccessData(void** data);
    HRESULT UnaccessData();
    // Raw data; elements of VT_BSTR arrays are QString, of VT_VARIANT arrays
    // Variant, of object arrays ComPtr<Unknown>.
    void* Data() const { return m_data; }

    // Indexes in dimension order (index[0] is dimension 1). DISP_E_BADINDEX
    // when the count or any index is out of range.
    HRESULT PtrOfIndex(std::span<const std::int32_t> index, void** element) const;
    HRESULT GetElement(std::span<const std::int32_t> index, Variant& out) const;
    // The value is converted to the element type (variants are stored as given).
    HRESULT PutElement(std::span<const std::int32_t> index, const Variant& value);

    // Changes the last dimension's bounds, keeping the elements that remain.
    HRESULT Redim(const SafeArrayBound& lastDimension);
    // Deep copy (strings, variants and references copied); the copy owns its data.
    std::unique_ptr<SafeArray> Copy() const;

private:
    SafeArray() = default;
    void DestroyElements();

    VARTYPE m_vt = VT_EMPTY;
    std::uint16_t m_features = 0;
    std::uint32_t m_elementSize = 0;
    std::uint32_t m_locks = 0;
    std::vector<SafeArrayBound> m_bounds;
    void* m_data = nullptr;
};

} // namespace com

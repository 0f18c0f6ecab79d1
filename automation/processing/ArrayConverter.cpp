// The array converter: element by element through VARIANTs, or in one pass of the
// data-processing library's image math (add 0.0) between typed arrays.
#include "automation/processing/ArrayConverter.h"

#include "automation/server/PellamTypeLib.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/com/SafeArray.h"

#include <memory>
#include <vector>

namespace automation {

using namespace com;

namespace {

// Both UnsignedInput rows share one name and differ only in invoke kind, so a read reaches
// GetUnsignedInput and an assignment PutUnsignedInput.
constexpr MemberBinding<CArrayConverter> kBindings[] = {
    {"Convert", INVOKE_FUNC, &CArrayConverter::Convert},
    {"CopyConvert", INVOKE_FUNC, &CArrayConverter::CopyConvert},
    {"UnsignedInput", INVOKE_PROPERTYGET, &CArrayConverter::GetUnsignedInput},
    {"UnsignedInput", INVOKE_PROPERTYPUT, &CArrayConverter::PutUnsignedInput},
};

// A type let in here needs its own case in PixelType, ElementAsVariant and StoreVariant, because
// their default branches treat whatever is left as single bytes.
bool Accepted(int32_t vt)
{
    return vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8 || vt == VT_VARIANT || vt == VT_UI1;
}

// The flag matters only for the two integer types. With it set, a VT_I2 element holding the bits
// 0xFFFF is read as 65535, without it as -1. VT_VARIANT does not get this far, since ConvertInto
// sends it through the element loop.
int32_t PixelType(int32_t vt, bool unsignedInput)
{
    switch (vt) {
    case VT_I2:
        return unsignedInput ? QVDP_X_UINT16 : QVDP_X_SHORT;
    case VT_I4:
        return unsignedInput ? QVDP_X_ULONG : QVDP_X_LONG;
    case VT_R4:
        return QVDP_X_FLOAT;
    case VT_R8:
        return QVDP_X_DOUBLE;
    default:
        return QVDP_X_BYTE;
    }
}

Variant ElementAsVariant(VARTYPE vt, const void* p)
{
    switch (vt) {
    case VT_I2:
        return Variant(*static_cast<const std::int16_t*>(p));
    case VT_I4:
        return Variant(*static_cast<const std::int32_t*>(p));
    case VT_R4:
        return Variant(*static_cast<const float*>(p));
    case VT_R8:
        return Variant(*static_cast<const double*>(p));
    default:
        return Variant::UI1(*static_cast<const std::uint8_t*>(p));
    }
}

// VariantChangeType does the conversion, so a VARIANT with the text "12" is stored as the number
// 12 in a VT_I4 array. When the change fails, p is not written and the caller gets the code.
HRESULT StoreVariant(VARTYPE vt, const Variant& v, void* p)
{
    Variant c;
    const HRESULT hr = VariantChangeType(c, v.Deref(), 0, vt);
    if (FAILED(hr)) return hr;
    switch (vt) {
    case VT_I2:
        *static_cast<std::int16_t*>(p) = c.I2Val();
        break;
    case VT_I4:
        *static_cast<std::int32_t*>(p) = c.I4Val();
        break;
    case VT_R4:
        *static_cast<float*>(p) = c.R4Val();
        break;
    case VT_R8:
        *static_cast<double*>(p) = c.R8Val();
        break;
    default:
        *static_cast<std::uint8_t*>(p) = c.UI1Val();
        break;
    }
    return S_OK;
}

} // namespace

CArrayConverter::CArrayConverter() : DispatchImpl(LibraryInterface("IArrayConverter"), kBindings) {}

std::span<const Guid> CArrayConverter::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IArrayConverter")->iid};
    return ids;
}

HRESULT CArrayConverter::ConvertInto(CallArgs& a, const Variant& source, int32_t elementType, Variant& dest)
{
    if (!Accepted(elementType)) return a.Fail(E_INVALIDARG, QStringLiteral("Invalid element type"));
    const Variant src = source.Deref();
    SafeArray* in = src.IsArray() ? src.ArrayVal() : nullptr;
    if (!in) return a.Fail(E_INVALIDARG, QStringLiteral("Invalid array"));
    const VARTYPE from = in->ElementType();
    if (!Accepted(from)) return a.Fail(E_INVALIDARG, QStringLiteral("Invalid element type"));
    const auto to = static_cast<VARTYPE>(elementType);
    // Convert passes one VARIANT as both source and dest, so equal addresses mean there is nothing
    // to do. CopyConvert passes a separate variable and gets a copy of the array.
    if (from == to) {
        // Converting to its own type copies (onto itself: leaves it as it is).
        if (&dest != &source) dest = Variant(in->Copy());
        return S_OK;
    }
    // The new array takes over the source's bounds, so both arrays have the same element count and
    // one index serves both.
    auto out = SafeArray::Create(to, in->Bounds());
    if (!out) return E_OUTOFMEMORY;
    const std::uint32_t count = in->ElementCount();
    // PixelType has no value for VARIANT elements, so they are converted one at a time, and
    // unsignedInput plays no part on this path.
    if (from == VT_VARIANT || to == VT_VARIANT) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto* p = static_cast<const std::uint8_t*>(in->Data()) + std::size_t(i) * in->ElementSize();
            auto* q = static_cast<std::uint8_t*>(out->Data()) + std::size_t(i) * out->ElementSize();
            if (to == VT_VARIANT) {
                *reinterpret_cast<Variant*>(q) = ElementAsVariant(from, p);
            } else if (const HRESULT hr = StoreVariant(to, *reinterpret_cast<const Variant*>(p), q);
                       FAILED(hr)) {
                // dest is assigned only after the loop, so an element that will not convert leaves
                // the caller's array as it was.
                return hr;
            }
        }
    } else if (count > 0) {
        const QVDP_HANDLE h = QVDP_Create(IMAGE_MATH);
        if (!h) return E_OUTOFMEMORY;
        // The second operand is the constant 0.0 instead of another image, so the addition keeps
        // each value and only the storage type changes.
        QVDP_SetLongParam(h, IMAGEMATH_CONSTANT_FLAG, 1);
        QVDP_SetDoubleParam(h, IMAGEMATH_CONSTANT, 0.0);
        QVDP_SetLongParam(h, IMAGEMATH_OPERATION, IMAGEMATH_ADDITION);
        QVDP_SetLongParam(h, IF1_DATATYPE, PixelType(from, unsignedInput));
        // The flag describes the input only; the destination is always given its signed type for
        // VT_I2 and VT_I4.
        QVDP_SetLongParam(h, DEST_DATATYPE, PixelType(to, false));
        // The array is presented as one row of count pixels, so its number of dimensions does not
        // matter: 4 by 3 elements go as 12 by 1.
        QVDP_SetLongParam(h, XPIXELS, QVDP_LONG(count));
        QVDP_SetLongParam(h, YPIXELS, 1);
        QVDP_SetLongParam(h, IF1_INPUT_PTR, reinterpret_cast<QVDP_LONG>(in->Data()));
        QVDP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(out->Data()));
        void* none = nullptr;
        QVDP_Process(h, &none);
        QVDP_Destroy(h);
    }
    dest = Variant(std::move(out));
    return S_OK;
}

HRESULT CArrayConverter::Convert(CallArgs& a)
{
    Variant* target = a.OutVariant(0);
    if (!target) return E_POINTER;
    return ConvertInto(a, *target, a.I4(1), *target);
}

HRESULT CArrayConverter::CopyConvert(CallArgs& a)
{
    Variant* dest = a.Count() > 2 ? a.OutVariant(2) : nullptr;
    if (!dest) return E_POINTER;
    // Working in a local variable keeps dest unchanged on failure, and it lets the caller name the
    // same variable as source and destination.
    Variant result = dest->Deref();
    const HRESULT hr = ConvertInto(a, a[0], a.I4(1), result);
    if (SUCCEEDED(hr)) *dest = result;
    return hr;
}

HRESULT CArrayConverter::GetUnsignedInput(CallArgs& a)
{
    a.Result() = Variant::Bool(unsignedInput);
    return S_OK;
}

HRESULT CArrayConverter::PutUnsignedInput(CallArgs& a)
{
    std::int32_t v = 0;
    // In a property put the new value is the last argument. Any nonzero number switches the flag
    // on, VARIANT_TRUE (-1) included.
    a[a.Count() - 1].Deref().ToI4(v);
    unsignedInput = v != 0;
    return S_OK;
}

} // namespace automation

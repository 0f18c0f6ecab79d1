// The data-processing library for scripts: Create, GetParam, SetParam and Process on arrays.
#include "automation/processing/QVDP.h"

#include "automation/ParamCalls.h"
#include "automation/processing/ScriptArrays.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"

#include <cstring>

namespace automation {

using namespace com;

namespace {

// Wraps one process of the data library for a script: Create makes it, SetParam and GetParam reach
// its parameters by id, and Process runs it on the script's arrays. Without a handle from Create
// the other three answer S_FALSE. SetParam copies an array into m_held, whereas Process passes the
// library the address of the script's own data under a lock. Geometry stays in the library's
// record between runs, so an earlier call decides what a later one accepts.
constexpr MemberBinding<CQVDP> kBindings[] = {
    {"Create", INVOKE_FUNC, &CQVDP::Create},
    {"GetParam", INVOKE_FUNC, &CQVDP::GetParam},
    {"SetParam", INVOKE_FUNC, &CQVDP::SetParam},
    {"Process", INVOKE_FUNC, &CQVDP::Process},
};

// The handle is used as the address of the library's record, and offset counts bytes, not fields.
// The reference allows both reading and writing in place.
int32_t& Field(QVDP_HANDLE handle, int32_t offset)
{
    return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(handle) + offset);
}

bool IsAddressId(int32_t id)
{
    return id == DEST_PTR || id == SRC_PTR || id == IF1_INPUT_PTR || id == IF2_INPUT_PTR ||
           id == BKGND_BFR_PTR || id == FFIELD_BFR_PTR || id == BLEMISH_PATTERN;
}

} // namespace

CQVDP::CQVDP() : DispatchImpl(LibraryInterface("IQVDP"), kBindings) {}

CQVDP::~CQVDP()
{
    Destroy();
}

std::span<const Guid> CQVDP::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IQVDP")->iid};
    return ids;
}

// The process is destroyed before the held arrays because its parameters may still contain their
// addresses. Without a handle this only clears, so Create and the destructor can both call it at
// any time.
void CQVDP::Destroy()
{
    if (m_handle) QVDP_Destroy(m_handle);
    m_handle = 0;
    m_held.clear();
}

HRESULT CQVDP::Create(CallArgs& a)
{
    // Parameters, geometry and held arrays of the previous process end here. S_OK does not mean
    // that a process was made: if the handle is 0, the later calls return S_FALSE.
    Destroy();
    m_type = a.I4(0);
    m_handle = QVDP_Create(m_type);
    return S_OK;
}

HRESULT CQVDP::GetParam(CallArgs& a)
{
    if (!m_handle) return S_FALSE;
    const int32_t id = a.I4(0);
    QVDP_LONG l = 0;
    double d = 0;
    // The library is asked for a long first and for a double only when it refuses the id. If it
    // refuses both, the script's argument is not written.
    if (QVDP_GetLongParam(m_handle, id, &l))
        DeliverParam(a, 1, Variant(int32_t(l)));
    else if (QVDP_GetDoubleParam(m_handle, id, &d))
        DeliverParam(a, 1, Variant(d));
    else
        return S_FALSE;
    return S_OK;
}

HRESULT CQVDP::SetParam(CallArgs& a)
{
    if (!m_handle || a.Count() < 2) return S_FALSE;
    const int32_t id = a.I4(0);
    if (SafeArray* array = ArrayOf(a[1])) {
        if (array->Dims() != 2) return S_FALSE;
        // The object keeps its own copy for as long as the id holds it.
        const std::size_t bytes = std::size_t(array->ElementCount()) * array->ElementSize();
        // The library receives the address of this vector's bytes. Entries of a std::map do not
        // move when others are added, so addresses given for other ids stay valid.
        std::vector<uint8_t>& held = m_held[id];
        held.assign(static_cast<const uint8_t*>(array->Data()),
                    static_cast<const uint8_t*>(array->Data()) + bytes);
        return QVDP_SetLongParam(m_handle, id, reinterpret_cast<QVDP_LONG>(held.data())) ? S_OK : S_FALSE;
    }
    // A plain number is no address.
    if (IsAddressId(id)) return S_FALSE;
    Variant value;
    if (const HRESULT hr = ReadValueArgument(a, 1, value); FAILED(hr)) return hr;
    int32_t l = 0;
    double d = 0;
    if (FAILED(value.ToI4(l))) l = 0;
    if (FAILED(value.ToR8(d))) d = 0;
    if (QVDP_SetLongParam(m_handle, id, l)) {
        // The number has replaced the address under this id, so the copy can go. Erasing it before
        // the library accepted the number would leave the old address pointing at freed memory.
        m_held.erase(id);
        return S_OK;
    }
    return QVDP_SetDoubleParam(m_handle, id, d) ? S_OK : S_FALSE;
}

HRESULT CQVDP::Process(CallArgs& a)
{
    PutRetVal(a, 4);
    if (!m_handle) return S_FALSE;
    // An argument that is absent, is no array or has no pixel type counts as not given. Only the
    // first array is required.
    auto arg = [&](std::size_t i) -> SafeArray* {
        SafeArray* array = a.Count() > i && !a.IsMissing(i) ? ArrayOf(a[i]) : nullptr;
        return PixelTypeOf(array) ? array : nullptr;
    };
    SafeArray* first = arg(0);
    SafeArray* second = arg(1);
    SafeArray* third = arg(2);
    SafeArray* fourth = arg(3);
    if (!first) return S_FALSE;
    // The geometry fields still 0 come from array 1, as the first call sets them.
    const SafeArrayBound& x = first->Bounds()[0];
    const SafeArrayBound& y = first->Bounds()[1];
    // Fills a field only while it is 0, so values from SetParam or an earlier run win. After a
    // first run on 512 x 256 elements the frame stays 131072, and a later 100 x 100 array with its
    // 10000 elements is refused.
    auto preset = [&](int32_t offset, int32_t value) {
        if (Field(m_handle, offset) == 0) Field(m_handle, offset) = value;
    };
    preset(QVDP_RECORD_XLENGTH, int32_t(x.elements));
    preset(QVDP_RECORD_XSTART, x.lowerBound);
    preset(QVDP_RECORD_XEND, Field(m_handle, QVDP_RECORD_XLENGTH));
    preset(QVDP_RECORD_XPIXELS, Field(m_handle, QVDP_RECORD_XLENGTH));
    preset(QVDP_RECORD_YLENGTH, int32_t(y.elements));
    preset(QVDP_RECORD_YSTART, y.lowerBound);
    preset(QVDP_RECORD_YEND, Field(m_handle, QVDP_RECORD_YLENGTH));
    preset(QVDP_RECORD_YPIXELS, Field(m_handle, QVDP_RECORD_YLENGTH));
    // Every array must hold the frame the library reads or writes.
    const int64_t frame =
        int64_t(Field(m_handle, QVDP_RECORD_XPIXELS)) * int64_t(Field(m_handle, QVDP_RECORD_YPIXELS));
    for (SafeArray* array : {first, second, third, fourth})
        if (array && (frame < 0 || int64_t(array->ElementCount()) < frame)) return S_FALSE;

    // The locks last until the function returns, which covers the library's run as well as the
    // reading of the addresses.
    DataLock l4(fourth), l3(third), l2(second), l1(first);
    const bool math = m_type == IMAGE_MATH;
    auto announce = [&](SafeArray* array, int32_t pointerId, int32_t typeId) {
        QVDP_SetLongParam(m_handle, pointerId, reinterpret_cast<QVDP_LONG>(array->Data()));
        QVDP_SetLongParam(m_handle, typeId, PixelTypeOf(array));
    };
    // The order matters for IMAGE_MATH, where the third and fourth arrays both go to IF2: the
    // third is announced later and replaces the fourth. For other types they fill IF1 and IF2
    // separately.
    if (fourth) announce(fourth, IF2_INPUT_PTR, IF2_DATATYPE);
    if (third) announce(third, math ? IF2_INPUT_PTR : IF1_INPUT_PTR, math ? IF2_DATATYPE : IF1_DATATYPE);
    if (second) {
        announce(second, DEST_PTR, DEST_DATATYPE);
    } else {
        // Clears the destination of an earlier run, whose array may be gone by now. Argument 1 may
        // then be a plain number giving the destination type, so 4 sets type 4; without a usable
        // number the type is 1.
        QVDP_SetLongParam(m_handle, DEST_PTR, 0);
        int32_t type = 1;
        if (a.Count() > 1 && !a.IsMissing(1) && FAILED(a[1].Deref().ToI4(type))) type = 1;
        QVDP_SetLongParam(m_handle, DEST_DATATYPE, type);
    }
    announce(first, math ? IF1_INPUT_PTR : SRC_PTR, math ? IF1_DATATYPE : SRC_DATATYPE);
    // The library takes the address of a pointer to the data, not the data pointer itself, hence
    // the local variable.
    void* cell = first->Data();
    return QVDP_Process(m_handle, &cell) ? S_OK : S_FALSE;
}

void RegisterQvdpObjectClass()
{
    // Each creation makes a separate object, so scripts do not share a process or its held arrays.
    PellamServerModule::Instance().SetClassCreator(QStringLiteral("QVDP"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CQVDP);
        return S_OK;
    });
}

} // namespace automation

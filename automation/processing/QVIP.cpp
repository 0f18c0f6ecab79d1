// The image-processing library for scripts: Create, GetParam, SetParam and Process on arrays.
#include "automation/processing/QVIP.h"

#include "automation/ParamCalls.h"
#include "automation/processing/ScriptArrays.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "libs/qvdp/PixelIo.h"
#include "platform/com/SafeArray.h"

#include <cstring>

namespace automation {

using namespace com;

namespace {

// Runs one process of the image library on a source and a destination array supplied by a script.
// Create chooses the operation, SetParam and GetParam work on its parameters by id, and Process
// announces the arrays and starts the run. Parameters stay in the process from one run to the
// next, including the kernel, whose copy lives in m_kernel apart from the arrays in m_held. A new
// Create discards all of it.
constexpr MemberBinding<CQVIP> kBindings[] = {
    {"Create", INVOKE_FUNC, &CQVIP::Create},
    {"GetParam", INVOKE_FUNC, &CQVIP::GetParam},
    {"SetParam", INVOKE_FUNC, &CQVIP::SetParam},
    {"Process", INVOKE_FUNC, &CQVIP::Process},
};

} // namespace

CQVIP::CQVIP() : DispatchImpl(LibraryInterface("IQVIP"), kBindings) {}

CQVIP::~CQVIP()
{
    Destroy();
}

std::span<const Guid> CQVIP::ErrorInfoInterfaces() const
{
    // The span returned below does not own its elements, so the array has to be static.
    static const Guid ids[] = {LibraryInterface("IQVIP")->iid};
    return ids;
}

void CQVIP::Destroy()
{
    // The library process goes first, while the buffers whose addresses it was given still exist.
    // Setting the handle to 0 keeps a second call from destroying it twice.
    if (m_handle) QVIP_Destroy(m_handle);
    m_handle = 0;
    m_held.clear();
    m_kernel.clear();
}

HRESULT CQVIP::Create(CallArgs& a)
{
    // Has to come before m_handle is overwritten, or the previous process could no longer be
    // destroyed. A failed creation shows only in the later calls, which return S_FALSE for a
    // handle of 0.
    Destroy();
    m_type = a.I4(0);
    m_handle = QVIP_Create(m_type);
    return S_OK;
}

HRESULT CQVIP::GetParam(CallArgs& a)
{
    if (!m_handle) return S_FALSE;
    const int32_t id = a.I4(0);
    Variant value;
    QVDP_LONG l = 0;
    double d = 0;
    // An id is tried as a long and then as a double; the first form the library accepts decides
    // the type the script receives.
    if (QVIP_GetLongParam(m_handle, id, &l))
        value = Variant(int32_t(l));
    else if (QVIP_GetDoubleParam(m_handle, id, &d))
        value = Variant(d);
    else
        return S_FALSE;
    DeliverParam(a, 1, value);
    return S_OK;
}

HRESULT CQVIP::SetParam(CallArgs& a)
{
    if (!m_handle || a.Count() < 2) return S_FALSE;
    const int32_t id = a.I4(0);
    const Variant& given = a[1];
    if (SafeArray* array = ArrayOf(given)) {
        // Only two-dimensional arrays are taken, and the check precedes the copy, so a refused
        // array leaves the one held under this id untouched.
        if (array->Dims() != 2) return S_FALSE;
        // The object keeps its own copy of the data for as long as the id holds it.
        const std::size_t bytes = std::size_t(array->ElementCount()) * array->ElementSize();
        std::vector<uint8_t>& held = m_held[id];
        held.assign(static_cast<const uint8_t*>(array->Data()),
                    static_cast<const uint8_t*>(array->Data()) + bytes);
        return QVIP_SetLongParam(m_handle, id, reinterpret_cast<QVDP_LONG>(held.data())) ? S_OK : S_FALSE;
    }
    Variant value;
    if (const HRESULT hr = ReadValueArgument(a, 1, value); FAILED(hr)) return hr;
    int32_t l = 0;
    double d = 0;
    // A failed conversion counts as 0 in that form, and both forms are prepared because only the
    // library knows which one the id takes. For 2.5 under an id it refuses as a long, the double
    // call passes 2.5 unchanged.
    if (FAILED(value.ToI4(l))) l = 0;
    if (FAILED(value.ToR8(d))) d = 0;
    // A plain number is no address: the address ids are refused.
    if (id == DEST_PTR || id == SRC_PTR || id == KERNEL || id == LUT_BINARY_PTR || id == LUT_INPUT_FILENAME)
        return S_FALSE;
    if (QVIP_SetLongParam(m_handle, id, l)) {
        // Released only once the library has taken the number in place of the address; if it
        // refuses, the copy stays.
        m_held.erase(id);
        return S_OK;
    }
    return QVIP_SetDoubleParam(m_handle, id, d) ? S_OK : S_FALSE;
}

HRESULT CQVIP::Process(CallArgs& a)
{
    PutRetVal(a, 3);
    if (!m_handle) return S_FALSE;
    SafeArray* source = a.Count() > 0 ? ArrayOf(a[0]) : nullptr;
    SafeArray* dest = a.Count() > 1 ? ArrayOf(a[1]) : nullptr;
    SafeArray* kernel = a.Count() > 2 && !a.IsMissing(2) ? ArrayOf(a[2]) : nullptr;
    // The destructors release the locks on every return below, and the data stays locked
    // throughout the library's run.
    DataLock lockSource(source), lockDest(dest), lockKernel(kernel);
    bool failed = false;
    // Operations outside this range ignore a kernel argument. Inside it, a kernel that is not a
    // two-dimensional array of doubles ends the call before the library is given anything.
    if (kernel && m_type >= MORPHOLOGICAL_DILATE && m_type <= SOBEL) {
        // A kernel is doubles; the object keeps a copy the library may read later.
        if (kernel->Dims() != 2 || kernel->ElementType() != VT_R8) return S_FALSE;
        const auto* k = static_cast<const double*>(kernel->Data());
        // Assigning may move the buffer, so the address is handed over again afterwards. A 3 x 5
        // kernel gives 15 doubles with KERNELX 3 and KERNELY 5. The copy outlives this call, so a
        // later run without a kernel argument still finds it.
        m_kernel.assign(k, k + kernel->ElementCount());
        QVIP_SetLongParam(m_handle, KERNELX, kernel->Bounds()[0].elements);
        QVIP_SetLongParam(m_handle, KERNELY, kernel->Bounds()[1].elements);
        QVIP_SetLongParam(m_handle, KERNEL, reinterpret_cast<QVDP_LONG>(m_kernel.data()));
    }
    const int32_t destType = PixelTypeOf(dest);
    if (destType) {
        QVIP_SetLongParam(m_handle, DEST_PTR, reinterpret_cast<QVDP_LONG>(dest->Data()));
        QVIP_SetLongParam(m_handle, DEST_DATATYPE, destType);
    } else {
        // The failure is only noted, so the source parameters below are still set before the call
        // returns S_FALSE.
        failed = true;
    }
    const int32_t sourceType = PixelTypeOf(source);
    if (sourceType) {
        QVIP_SetLongParam(m_handle, XLENGTH, source->Bounds()[0].elements);
        QVIP_SetLongParam(m_handle, YLENGTH, source->Bounds()[1].elements);
        QVIP_SetLongParam(m_handle, SRC_PTR, reinterpret_cast<QVDP_LONG>(source->Data()));
        QVIP_SetLongParam(m_handle, SRC_DATATYPE, sourceType);
    } else {
        failed = true;
    }
    if (failed) return S_FALSE;
    // The destination must hold what the library writes.
    QVDP_LONG outX = 0, outY = 0;
    // Asked only after the source size has been set above. An output of 256 x 256 needs 65536
    // elements, so a destination of 200 x 200 with 40000 is refused before the library writes; a
    // larger destination is accepted.
    QVIP_GetLongParam(m_handle, XPIXELS, &outX);
    QVIP_GetLongParam(m_handle, YPIXELS, &outY);
    if (uint64_t(outX) * uint64_t(outY) > dest->ElementCount()) return S_FALSE;
    void* cell = source->Data();
    return QVIP_Process(m_handle, &cell) ? S_OK : S_FALSE;
}

void RegisterQvipObjectClass()
{
    // The creator runs once for each object requested, giving every script object its own process
    // and buffers.
    PellamServerModule::Instance().SetClassCreator(QStringLiteral("QVIP"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CQVIP);
        return S_OK;
    });
}

} // namespace automation

// The controller-diagnostics object.
#include "automation/setup/ContDiag.h"

#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "hardware/ControllerTable.h"
#include "hardware/SerialChannel.h"
#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace automation {

using namespace com;

namespace {

// Ties member names of the type library to their handlers. The handlers return S_OK even when no
// controller is present, so a failing HRESULT speaks of the arguments, not of the hardware.
constexpr MemberBinding<CContDiag> kBindings[] = {
    {"ReadController", INVOKE_FUNC, &CContDiag::ReadController},
    {"WriteController", INVOKE_FUNC, &CContDiag::WriteController},
    {"ReadNVRAM", INVOKE_FUNC, &CContDiag::ReadNVRAM},
    {"WriteNVRAM", INVOKE_FUNC, &CContDiag::WriteNVRAM},
    {"ReadScanPattern", INVOKE_FUNC, &CContDiag::ReadScanPattern},
    {"WriteScanPattern", INVOKE_FUNC, &CContDiag::WriteScanPattern},
    {"WriteScanPatternKX440", INVOKE_FUNC, &CContDiag::WriteScanPatternKX440},
    {"ReadSCC", INVOKE_FUNC, &CContDiag::ReadSCC},
    {"WriteSCC", INVOKE_FUNC, &CContDiag::WriteSCC},
    {"CommunicateSCC", INVOKE_FUNC, &CContDiag::CommunicateSCC},
};

// The caller's variable behind an output argument (through nested references).
Variant* Out(CallArgs& a, std::size_t i)
{
    // An index past the supplied arguments gives null, which Outputs and ByteArray::Take turn into
    // E_POINTER.
    Variant* v = i < a.Count() ? a.OutVariant(i) : nullptr;
    while (v && v->Type() == (VT_BYREF | VT_VARIANT)) v = v->RefVariant();
    return v;
}

// A locked one-dimensional byte array held by argument i, unlocked when it goes.
class ByteArray
{
public:
    // Data() and Count() may be used only after this has succeeded, since both go through m_array.
    HRESULT Take(CallArgs& a, std::size_t i)
    {
        Variant* v = Out(a, i);
        if (!v) return E_POINTER;
        // The caller's variable must hold the array itself; an array by reference is refused, as
        // are other element types and more dimensions.
        SafeArray* arr = v->IsArray() && !v->IsByRef() ? v->ArrayVal() : nullptr;
        if (!arr || arr->ElementType() != VT_UI1 || arr->Dims() != 1) return E_INVALIDARG;
        if (FAILED(arr->Lock())) return E_INVALIDARG;
        // Set only once the lock is held, so after a refusal the destructor has nothing to unlock.
        m_array = arr;
        return S_OK;
    }
    ~ByteArray()
    {
        if (m_array) m_array->Unlock();
    }
    std::uint8_t* Data() const { return static_cast<std::uint8_t*>(m_array->Data()); }
    std::int32_t Count() const { return static_cast<std::int32_t>(m_array->ElementCount()); }

private:
    SafeArray* m_array = nullptr;
};

// Handlers call this before touching the controller: a call that lacks a result variable then has
// no effect on the hardware, and the later writes through Out() have a target.
HRESULT Outputs(CallArgs& a, std::initializer_list<std::size_t> indexes)
{
    for (std::size_t i : indexes)
        if (!Out(a, i)) return E_POINTER;
    return S_OK;
}

} // namespace

CContDiag::CContDiag() : DispatchImpl(LibraryInterface("IContDiag"), kBindings) {}

CContDiag::~CContDiag()
{
    // Loaded on demand by CommunicateSCC and kept until here, because m_communicate points into
    // it.
    if (m_library) win32::FreeLibrary(m_library);
}

std::span<const Guid> CContDiag::ErrorInfoInterfaces() const
{
    // Static because the returned span only refers to the array, which must outlive the call.
    static const Guid ids[] = {LibraryInterface("IContDiag")->iid};
    return ids;
}

HRESULT CContDiag::ReadController(CallArgs& a)
{
    if (const HRESULT hr = Outputs(a, {1, 2}); FAILED(hr)) return hr;
    // Looked up anew in each call instead of being kept in the object. Without a controller the
    // register value comes back as 0.
    ControllerFunctionTable* c = GetCurrentController();
    *Out(a, 1) = Variant(c ? c->ReadRegister(c, a.I4(0)) : 0);
    *Out(a, 2) = Variant::Bool(true);
    return S_OK;
}

// The flag says only that a controller was there to receive the write, not that the register took
// the value.
HRESULT CContDiag::WriteController(CallArgs& a)
{
    if (const HRESULT hr = Outputs(a, {2}); FAILED(hr)) return hr;
    ControllerFunctionTable* c = GetCurrentController();
    if (c) c->WriteRegister(c, a.I4(0), a.I4(1));
    *Out(a, 2) = Variant::Bool(c != nullptr);
    return S_OK;
}

// Shared body of ReadNVRAM and WriteNVRAM. The length of the caller's array sets the size of the
// transfer, and a read fills that array in place: to read 16 bytes, pass an array of 16.
HRESULT CContDiag::Nvram(CallArgs& a, bool write)
{
    if (const HRESULT hr = Outputs(a, {3}); FAILED(hr)) return hr;
    // The controller library checks the far end; a negative start is refused here,
    // before any library sees it.
    if (a.I4(0) < 0 || a.I4(1) < 0)
        return a.Fail(E_INVALIDARG, QStringLiteral("The NVRAM location and offset must not be negative."));
    ByteArray data;
    if (const HRESULT hr = data.Take(a, 2); FAILED(hr)) return hr;
    ControllerFunctionTable* c = GetCurrentController();
    // Stays false without a controller or with an empty array; otherwise it is the controller's
    // answer.
    bool done = false;
    if (c && data.Count() > 0)
        done = (write ? c->WriteNvram(c, a.I4(0), a.I4(1), data.Data(), data.Count())
                      : c->ReadNvram(c, a.I4(0), a.I4(1), data.Data(), data.Count())) != 0;
    *Out(a, 3) = Variant::Bool(done);
    return S_OK;
}

HRESULT CContDiag::ReadNVRAM(CallArgs& a) { return Nvram(a, false); }

HRESULT CContDiag::WriteNVRAM(CallArgs& a) { return Nvram(a, true); }

// Shared body of ReadScanPattern and WriteScanPattern, which differ only in the marker passed to
// the controller.
HRESULT CContDiag::Pattern(CallArgs& a, bool read)
{
    if (const HRESULT hr = Outputs(a, {2}); FAILED(hr)) return hr;
    if (a.I4(1) < 0)
        return a.Fail(E_INVALIDARG, QStringLiteral("The pattern bank address must not be negative."));
    ByteArray pattern;
    if (const HRESULT hr = pattern.Take(a, 0); FAILED(hr)) return hr;
    ControllerFunctionTable* c = GetCurrentController();
    // The transfer takes the index of the last byte: an empty array sends nothing.
    // The status is the controller's answer: a bank it refuses is no success.
    bool done = c != nullptr;
    // A 256-byte pattern passes 255 as its last index. The count test keeps an empty one from
    // passing -1, and done then stays true if there is a controller, unlike in Nvram.
    if (c && pattern.Count() > 0) {
        // A pointer to this marker requests a read and null a write. WriteScanPatternKX440 passes
        // its X array in the same position.
        std::int32_t readMarker = 777;
        done = (c->*ostrel::alias::TransferScanPattern)(c, pattern.Data(), pattern.Count() - 1,
                                                        read ? &readMarker : nullptr, a.I4(1)) != 0;
    }
    *Out(a, 2) = Variant::Bool(done);
    return S_OK;
}

HRESULT CContDiag::ReadScanPattern(CallArgs& a) { return Pattern(a, true); }

HRESULT CContDiag::WriteScanPattern(CallArgs& a) { return Pattern(a, false); }

HRESULT CContDiag::WriteScanPatternKX440(CallArgs& a)
{
    if (const HRESULT hr = Outputs(a, {2}); FAILED(hr)) return hr;
    ByteArray x;
    if (const HRESULT hr = x.Take(a, 0); FAILED(hr)) return hr;
    ByteArray y; // a refused Y releases X again as x goes
    if (const HRESULT hr = y.Take(a, 1); FAILED(hr)) return hr;
    ControllerFunctionTable* c = GetCurrentController();
    if (c && y.Count() > 0) {
        // The controller tells a read from an X array by a 32-bit marker at its start:
        // it may not read that out of an array shorter than four bytes.
        std::vector<std::uint8_t> xs(x.Data(), x.Data() + x.Count());
        // Taken from the caller's array before padding: an X of two bytes is extended to four with
        // zeros, yet the controller is still told 2.
        const std::int32_t xCount = x.Count();
        xs.resize(std::max<std::size_t>(xs.size(), 4), 0);
        (c->*ostrel::alias::TransferScanPattern)(c, y.Data(), y.Count() - 1, xs.data(), xCount);
    }
    *Out(a, 2) = Variant::Bool(c != nullptr);
    return S_OK;
}

HRESULT CContDiag::ReadSCC(CallArgs& a)
{
    if (const HRESULT hr = Outputs(a, {2, 3}); FAILED(hr)) return hr;
    ControllerFunctionTable* c = GetCurrentController();
    // Both results start at zero, so without a controller the caller gets byte 0 together with
    // kNoController.
    std::int32_t error = 0;
    std::uint8_t byte = 0;
    if (!c)
        error = kNoController;
    else
        SccReadByte(a.I4(0), a.I4(1), &byte, &error, c);
    *Out(a, 2) = Variant::UI1(byte);
    *Out(a, 3) = Variant(error);
    return S_OK;
}

HRESULT CContDiag::WriteSCC(CallArgs& a)
{
    if (const HRESULT hr = Outputs(a, {3}); FAILED(hr)) return hr;
    ControllerFunctionTable* c = GetCurrentController();
    std::int32_t error = 0;
    // The value is narrowed to its low eight bits on the way out: 0x1FF is sent as 0xFF.
    if (!c)
        error = kNoController;
    else
        SccWriteByte(a.I4(0), a.I4(1), static_cast<std::uint8_t>(a.I4(2)), &error, c);
    *Out(a, 3) = Variant(error);
    return S_OK;
}

// Arguments are checked before the controller is looked up, so a bad address or array fails the
// same way whether or not one is present.
HRESULT CContDiag::CommunicateSCC(CallArgs& a)
{
    if (const HRESULT hr = Outputs(a, {6}); FAILED(hr)) return hr;
    // The serial controller's addresses are 16-bit: a wider one would wrap to another address.
    for (std::size_t i : {1, 2, 3})
        if (a.I4(i) < 0 || a.I4(i) > 0xFFFF)
            return a.Fail(E_INVALIDARG,
                          QStringLiteral("The serial controller addresses run from 0 to 65535."));
    ByteArray data;
    if (const HRESULT hr = data.Take(a, 5); FAILED(hr)) return hr;
    std::int32_t error = 0;
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) {
        *Out(a, 6) = Variant(kNoController);
        return S_OK;
    }
    // Zero is the starting value for both, and a library value of zero means that nothing is
    // loaded or called below.
    std::int32_t head = 0, library = 0;
    c->GetParam(c, OSTREL_PARAM_SCC_ARG2, &head);
    c->GetParam(c, OSTREL_PARAM_SCC_ARG1, &library);
    // The library is loaded at first need and reused by later calls. After a failed load m_library
    // is still null, so the next call tries again.
    if (library && !m_library) {
        m_library = win32::LoadLibrary("qvscc32.dll");
        if (m_library)
            m_communicate = reinterpret_cast<QVSCC_Communicate_fn>(win32::GetProcAddress(m_library, "QVSCC_Communicate"));
    }
    // The library parameter is read afresh each time, so it is tested again even though
    // m_communicate may remain from an earlier call. The casts to 16 bits lose nothing after the
    // range check above.
    if (m_communicate && library)
        m_communicate(library, head, a.I4(0), static_cast<std::uint16_t>(a.I4(1)), static_cast<std::uint16_t>(a.I4(2)),
                      static_cast<std::uint16_t>(a.I4(3)), a.I4(4), data.Data(), data.Count(), &error);
    *Out(a, 6) = Variant(error);
    return S_OK;
}

// Installs the creator for "ContDiag". Each creation makes a separate object, which loads and
// frees its own library handle.
void RegisterContDiagClass()
{
    PellamServerModule::Instance().SetClassCreator(QStringLiteral("ContDiag"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CContDiag);
        return S_OK;
    });
}

} // namespace automation

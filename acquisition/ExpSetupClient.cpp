// The experiment-setup automation client.
#include "acquisition/ExpSetupClient.h"

#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Paths.h"
#include "ui/TypeLibIds.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace automation {

using namespace com;

namespace {

// The interface of the set-up's range objects that carries the limits (type-library index 20).
constexpr Guid kIValidRange2 = InterfaceGuid(20);

constexpr const char* kSnapshotName = "pre_comexp.ini";

// Builds the one-dimensional, zero-based byte array the diagnostic calls take. The cast to
// unsigned would turn a negative count into a huge size, so callers reject count < 0 first. A
// count of 0 gives an empty array and skips the copy.
Variant ByteArray(int32_t count, const uint8_t* from = nullptr)
{
    auto array = SafeArray::CreateVector(VT_UI1, 0, static_cast<std::uint32_t>(count));
    if (from && count > 0) std::memcpy(array->Data(), from, static_cast<std::size_t>(count));
    return Variant(std::move(array));
}

// Copies out at most count bytes, and never more than the array holds.
void CopyOut(const Variant& v, uint8_t* buffer, int32_t count)
{
    // Anything but a byte array leaves the caller's buffer untouched.
    const SafeArray* array = v.IsArray() ? v.ArrayVal() : nullptr;
    if (!array || array->ElementType() != VT_UI1) return;
    // With count 16 and an array of 10 elements, 10 bytes are copied and the last 6 of the buffer
    // keep their old contents.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), array->ElementCount());
    std::memcpy(buffer, array->Data(), n);
}

// A value that does not convert to a boolean counts as false, so a status that was never filled in
// reads as failure.
bool Truthy(const Variant& v)
{
    bool b = false;
    return SUCCEEDED(v.ToBool(b)) && b;
}

} // namespace

// The diagnostics object is tried only once the set-up object exists. With m_setup alone,
// parameters and acquisition still work, while the controller, NVRAM, scan-pattern and SCC methods
// fail on their own m_diag check; IsValid asks for both.
CExpSetupClient::CExpSetupClient()
{
    // Remembered so that the destructor leaves the component system only if this object entered
    // it; the two calls have to balance on the thread.
    m_entered = SUCCEEDED(com::CoInitialize());
    if (SUCCEEDED(ClassRegistry::CreateObject(QStringLiteral("Pellam32.ExpSetup"), m_setup)) && m_setup)
        ClassRegistry::CreateObject(QStringLiteral("Pellam32.ContDiag"), m_diag);
}

CExpSetupClient::~CExpSetupClient()
{
    // Both objects are released by hand because the members' own destructors run after this body,
    // which would be after CoUninitialize.
    m_diag = nullptr;
    m_setup = nullptr;
    if (m_entered) com::CoUninitialize();
}

// Success takes three things: the call went through, it returned something convertible to an
// integer, and that integer is 0. The word starts at -1 so that it cannot pass for success by
// default.
bool CExpSetupClient::SetParam(int32_t id, const Variant& value)
{
    if (!m_setup) return false;
    Variant result;
    int32_t word = -1;
    return SUCCEEDED(m_setup->Call(QStringLiteral("SetParam"), {Variant(id), value}, &result)) &&
           SUCCEEDED(result.ToI4(word)) && word == 0;
}

// The value can come back in two ways, as the call's result or through the third argument, while
// the second argument receives a status word where 0 means success. Failure is an empty variant,
// which the typed getters turn into their fallback because its type matches none of theirs.
Variant CExpSetupClient::GetParam(int32_t id)
{
    if (!m_setup) return {};
    std::int16_t word = -1;
    Variant value, result;
    if (FAILED(m_setup->Call(QStringLiteral("GetParam"), {Variant(id), Variant::Ref(VT_I2, &word), Variant::Ref(&value)},
                             &result)) ||
        word != 0)
        return {};
    // The result wins when there is one; the by-reference value is used only if the result is
    // empty.
    return result.IsEmpty() ? value : result;
}

// The type must be exactly VT_I4 and nothing is converted: a parameter held as a double or a
// 16-bit integer gives the fallback, even if its value would fit.
int32_t CExpSetupClient::LongOr(int32_t id, int32_t fallback)
{
    const Variant v = GetParam(id);
    return v.Type() == VT_I4 ? v.I4Val() : fallback;
}

// As strict as LongOr: an integer 5 is not read as 5.0 but gives the fallback.
double CExpSetupClient::DoubleOr(int32_t id, double fallback)
{
    const Variant v = GetParam(id);
    return v.Type() == VT_R8 ? v.R8Val() : fallback;
}

int32_t CExpSetupClient::GetDetectorWidth() { return LongOr(EXP_XDIMDET, 0); }
int32_t CExpSetupClient::GetDetectorHeight() { return LongOr(EXP_YDIMDET, 0); }
int32_t CExpSetupClient::GetDataWidth() { return LongOr(EXP_XDIM, 0); }
int32_t CExpSetupClient::GetDataHeight() { return LongOr(EXP_YDIM, 0); }
int32_t CExpSetupClient::GetSensorType() { return LongOr(ostrel::EXP_SENSOR_TYPE, -2); }
int32_t CExpSetupClient::GetCoolType() { return LongOr(ostrel::EXP_COOL_TYPE, -2); }
int32_t CExpSetupClient::GetControllerName() { return LongOr(ostrel::EXP_CONTROLLER_NAME, -1); }
int32_t CExpSetupClient::GetAdcRate() { return LongOr(ostrel::EXP_ADC_RATE, -1); }
int32_t CExpSetupClient::GetResolution() { return LongOr(ostrel::EXP_RESOLUTION, -1); }
int32_t CExpSetupClient::GetShutterControl() { return LongOr(ostrel::EXP_SHUTTER_CONTROL, 0); }
double CExpSetupClient::GetExposure() { return DoubleOr(ostrel::EXP_EXPOSURE, -1.0); }
double CExpSetupClient::GetActualTemperature() { return DoubleOr(ostrel::EXP_ACTUAL_TEMP, -12345.0); }
// The fallback of -1 makes an unreadable status answer FALSE; only a status of 0 that was really
// read answers TRUE.
bool CExpSetupClient::IsTemperatureUnlocked() { return LongOr(ostrel::EXP_TEMP_STATUS, -1) == 0; }

// For callers that must tell a failed read from a real value, which a fallback cannot do. On
// failure *out is left alone; a null out just tests whether the parameter reads as a long.
bool CExpSetupClient::GetLong(int32_t id, int32_t* out)
{
    const Variant v = GetParam(id);
    if (v.Type() != VT_I4) return false;
    if (out) *out = v.I4Val();
    return true;
}

bool CExpSetupClient::SetShutterControl(int32_t value) { return SetParam(ostrel::EXP_SHUTTER_CONTROL, Variant(value)); }
bool CExpSetupClient::SetExposure(double value) { return SetParam(ostrel::EXP_EXPOSURE, Variant(value)); }

bool CExpSetupClient::SetExposureChecked(double value, bool* ok)
{
    const bool done = SetExposure(value);
    if (ok) *ok = done;
    return done;
}

bool CExpSetupClient::SetTemperature(double value) { return SetParam(ostrel::EXP_TEMPERATURE, Variant(value)); }
bool CExpSetupClient::SetForceAutostop(int32_t value) { return SetParam(ostrel::EXP_FORCE_AUTOSTOP, Variant(value)); }
bool CExpSetupClient::SetFocusNFrame(bool flag) { return SetParam(ostrel::EXP_FOCUS_NFRAME, Variant::Bool(flag)); }
bool CExpSetupClient::Initialize() { return SetParam(EXP_INITIALIZE, Variant(1)); }
bool CExpSetupClient::SetLong(int32_t id, int32_t value) { return SetParam(id, Variant(value)); }

// There is no rollback: when a step fails, the settings made by the steps before it stay in the
// set-up.
bool CExpSetupClient::SetupDarkExperiment(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xGroup,
                                          int32_t yGroup, double exposure, int32_t autoStop, int32_t shutterControl,
                                          int32_t timingMode)
{
    if (!m_setup) return false;
    if (!SetForceAutostop(autoStop) || !SetExposure(exposure)) return false;
    // Earlier regions are cleared before the new one is set, so they do not remain beside it.
    if (FAILED(m_setup->Call(QStringLiteral("ClearROIs")))) return false;
    ComPtr<Dispatch> roi;
    if (FAILED(ClassRegistry::CreateObject(QStringLiteral("Pellam32.ROIRect"), roi)) || !roi) return false;
    // The region object takes top, left, bottom, right, not the order of this method's parameters:
    // left 1, top 5, right 100, bottom 20 goes out as 5, 1, 20, 100. GetRoi reads in the same
    // order.
    if (FAILED(roi->Call(QStringLiteral("Set"), {Variant(double(top)), Variant(double(left)), Variant(double(bottom)),
                                                 Variant(double(right)), Variant(xGroup), Variant(yGroup)})))
        return false;
    if (FAILED(m_setup->Call(QStringLiteral("SetROI"), {Variant(roi.Get())}))) return false;
    // The && chain fixes the order: Initialize comes last and runs only if the region, shutter and
    // timing settings were all accepted.
    return SetParam(EXP_USEROI, Variant(1)) && SetShutterControl(shutterControl) &&
           SetParam(ostrel::EXP_TIMING_MODE, Variant(timingMode)) && Initialize();
}

// A call that goes through can still report a false status, so both are checked; Stop works the
// same way.
bool CExpSetupClient::Start()
{
    Variant status;
    return m_setup && SUCCEEDED(m_setup->Call(QStringLiteral("StartNoGUI"), {}, &status)) && Truthy(status);
}

bool CExpSetupClient::Stop()
{
    Variant status;
    return m_setup && SUCCEEDED(m_setup->Call(QStringLiteral("StopNoGUI"), {}, &status)) && Truthy(status);
}

// Polls the set-up object about every 10 ms until a frame is ready, then copies it whole or not at
// all. elementType and bytes are written only on success.
bool CExpSetupClient::GetFrame(void* buffer, std::size_t capacity, const FrameWait& wait, VARTYPE* elementType,
                               std::size_t* bytes)
{
    if (!buffer || !m_setup) return false;
    const win32::DWORD start = win32::GetTickCount();
    Variant frame;
    for (;;) {
        // A fresh variant for each pass, so nothing left from an earlier poll can be taken for the
        // frame.
        frame = Variant();
        Variant status;
        int32_t s = 0;
        if (FAILED(m_setup->Call(QStringLiteral("GetFrameNoGUI"), {Variant::Ref(&frame)}, &status)) ||
            FAILED(status.ToI4(s)))
            return false;
        // Errors are tested before readiness: status 20 (16 + 4) has data ready but still fails,
        // since 20 & 12 is 4.
        if (s & (DCNG_CONERROR | DCNG_COMERROR)) return false;
        // Readiness comes before cancel and limit, so a frame that is already there is delivered
        // even if either applies on the same pass.
        if (s & DCNG_NEWDATARDY) break;
        if (wait.cancel && wait.cancel->load()) return false;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The limit is checked only between reads, so the wait can overrun it by a sleep
        // and a call.
        if (wait.limitMs && win32::GetTickCount() - start >= wait.limitMs) return false;
        win32::Sleep(10);
    }
    const SafeArray* array = frame.IsArray() ? frame.ArrayVal() : nullptr;
    if (!array) return false;
    // Size in bytes, not elements: 1000 elements of 2 bytes need a capacity of 2000.
    const std::size_t size = std::size_t(array->ElementCount()) * array->ElementSize();
    if (size > capacity) return false;
    std::memcpy(buffer, array->Data(), size);
    if (elementType) *elementType = array->ElementType();
    if (bytes) *bytes = size;
    return true;
}

bool CExpSetupClient::GetRoi(int32_t index, int32_t* top, int32_t* left, int32_t* bottom, int32_t* right,
                             int32_t* xGroup, int32_t* yGroup)
{
    if (!m_setup) return false;
    Variant roi;
    if (FAILED(m_setup->Call(QStringLiteral("GetROI"), {Variant(index)}, &roi))) return false;
    // A plain pointer taken from roi, which therefore has to stay in scope while object is used.
    Dispatch* object = roi.DispatchVal();
    if (!object) return false;
    Variant v[6];
    if (FAILED(object->Call(QStringLiteral("Get"), {Variant::Ref(&v[0]), Variant::Ref(&v[1]), Variant::Ref(&v[2]),
                                                    Variant::Ref(&v[3]), Variant::Ref(&v[4]), Variant::Ref(&v[5])})))
        return false;
    int32_t* outs[6] = {top, left, bottom, right, xGroup, yGroup};
    for (int i = 0; i < 6; ++i) {
        double d = 0;
        // The fraction is cut off, so 12.9 gives 12. A null output, or one whose value does not
        // convert, is skipped without failing the call, so callers should preset their variables.
        if (outs[i] && SUCCEEDED(v[i].ToR8(d))) *outs[i] = static_cast<int32_t>(d);
    }
    return true;
}

// IsAvail answers whether the parameter is available and hands back a range object by reference;
// the limits are then read from that object by property name. Each output is optional, and a
// property that cannot be read leaves its output unchanged while the method still returns TRUE.
bool CExpSetupClient::GetRange(int32_t id, int16_t* count, int16_t* dataType, double* minimum,
                               double* maximum, double* defaultValue, double* current, double* increment,
                               int32_t* readOrWrite)
{
    if (!m_setup) return false;
    Variant range, available;
    if (FAILED(m_setup->Call(QStringLiteral("IsAvail"), {Variant(id), Variant::Ref(&range)}, &available)))
        return false;
    Dispatch* object = range.Deref().DispatchVal();
    int32_t word = 0;
    // The object must offer the interface with the limits, and availability must be nonzero,
    // before any property is read.
    if (!object || !object->SupportsInterface(kIValidRange2) || FAILED(available.ToI4(word)) || word == 0)
        return false;
    const auto readDouble = [&](const char* name, double* out) {
        Variant v;
        if (out && SUCCEEDED(object->Get(QString::fromLatin1(name), v))) v.ToR8(*out);
    };
    readDouble("MinValue", minimum);
    readDouble("MaxValue", maximum);
    readDouble("DefaultValue", defaultValue);
    readDouble("CurrentValue", current);
    readDouble("Increment", increment);
    // Shared by the three reads below; each converts it only after its own Get succeeded, so a
    // value from the read before is not reused.
    Variant v;
    if (readOrWrite && SUCCEEDED(object->Get(QStringLiteral("ReadOrWrite"), v))) v.ToI4(*readOrWrite);
    if (count && SUCCEEDED(object->Get(QStringLiteral("Count"), v))) v.ToI2(*count);
    if (dataType && SUCCEEDED(object->Get(QStringLiteral("dataType"), v))) v.ToI2(*dataType);
    return true;
}

// The two parts are joined without a separator, so the folder string has to end with one.
QString CExpSetupClient::SnapshotPath() { return QString::fromStdString(win32::DataFolder()) + QLatin1String(kSnapshotName); }

// Save writes under the current set-up name, so the name is switched to the snapshot path for the
// call and then put back. The user's name stays in m_userSetupName for RestoreState.
bool CExpSetupClient::SaveState()
{
    if (!m_setup) return false;
    // Cleared first, so a name that cannot be read does not leave the one from an earlier save.
    m_userSetupName.clear();
    GetParam(EXP_SETUPNAME).ToString(m_userSetupName);
    if (!SetParam(EXP_SETUPNAME, Variant(SnapshotPath()))) return false;
    Variant saved;
    const bool ok = SUCCEEDED(m_setup->Call(QStringLiteral("Save"), {}, &saved)) && Truthy(saved);
    // The outcome of putting the name back is not part of the answer, which covers the save alone.
    SetParam(EXP_SETUPNAME, Variant(m_userSetupName));
    return ok;
}

// Needs an earlier SaveState on the same object, since only that fills m_userSetupName, the name
// set again after the load.
bool CExpSetupClient::RestoreState()
{
    if (!m_setup || !SetParam(EXP_SETUPNAME, Variant(SnapshotPath()))) return false;
    Variant loaded;
    const bool ok = SUCCEEDED(m_setup->Call(QStringLiteral("Load"), {}, &loaded)) && Truthy(loaded);
    SetParam(EXP_SETUPNAME, Variant(m_userSetupName));
    return ok;
}

// For methods that report through a by-reference boolean. The caller leaves a placeholder in args
// at statusIndex, which must be a valid position; it is replaced here by a reference to the local
// status, as with slot 2 in WriteController.
bool CExpSetupClient::CallStatus(const char* method, std::vector<Variant> args, int statusIndex)
{
    if (!m_diag) return false;
    Variant status;
    args[std::size_t(statusIndex)] = Variant::Ref(&status);
    return SUCCEEDED(m_diag->Call(QString::fromLatin1(method), std::move(args))) && Truthy(status);
}

// Since -1 stands for failure, a stored value of -1 looks the same to the caller.
int32_t CExpSetupClient::ReadController(int32_t address)
{
    if (!m_diag) return -1;
    Variant data, status;
    if (FAILED(m_diag->Call(QStringLiteral("ReadController"), {Variant(address), Variant::Ref(&data), Variant::Ref(&status)})) ||
        !Truthy(status))
        return -1;
    int32_t v = -1;
    return SUCCEEDED(data.ToI4(v)) ? v : -1;
}

bool CExpSetupClient::WriteController(int32_t address, int32_t value)
{
    return CallStatus("WriteController", {Variant(address), Variant(value), Variant()}, 2);
}

bool CExpSetupClient::ReadNvram(int32_t location, int32_t offset, uint8_t* buffer, int32_t count)
{
    if (!buffer || count < 0 || !m_diag) return false;
    Variant array = ByteArray(count), status;
    const bool ok = SUCCEEDED(m_diag->Call(QStringLiteral("ReadNVRAM"), {Variant(location), Variant(offset),
                                                                         Variant::Ref(&array), Variant::Ref(&status)}));
    // Copied before success is known, so the buffer may have changed even when the answer is
    // FALSE.
    CopyOut(array, buffer, count);
    return ok && Truthy(status);
}

bool CExpSetupClient::WriteNvram(int32_t location, int32_t offset, const uint8_t* buffer, int32_t count)
{
    if (!buffer || count < 0 || !m_diag) return false;
    // The object gets a copy of the bytes; whatever it does to the array does not reach the
    // caller's buffer.
    Variant array = ByteArray(count, buffer), status;
    return SUCCEEDED(m_diag->Call(QStringLiteral("WriteNVRAM"),
                                  {Variant(location), Variant(offset), Variant::Ref(&array), Variant::Ref(&status)})) &&
           Truthy(status);
}

// Like ReadNvram, but the array comes first in the call and the bank after it.
bool CExpSetupClient::ReadScanPattern(uint8_t* buffer, int32_t count, int32_t bank)
{
    if (!buffer || count < 0 || !m_diag) return false;
    Variant array = ByteArray(count), status;
    const bool ok = SUCCEEDED(
        m_diag->Call(QStringLiteral("ReadScanPattern"), {Variant::Ref(&array), Variant(bank), Variant::Ref(&status)}));
    CopyOut(array, buffer, count);
    return ok && Truthy(status);
}

bool CExpSetupClient::WriteScanPattern(const uint8_t* buffer, int32_t count, int32_t bank)
{
    if (!buffer || count < 0 || !m_diag) return false;
    Variant array = ByteArray(count, buffer), status;
    return SUCCEEDED(m_diag->Call(QStringLiteral("WriteScanPattern"),
                                  {Variant::Ref(&array), Variant(bank), Variant::Ref(&status)})) &&
           Truthy(status);
}

// The buffer goes both ways: its count bytes are sent, then overwritten with what the array holds
// after the call.
bool CExpSetupClient::CommunicateScc(int32_t protocol, int32_t address, int32_t opCode, uint8_t* buffer, int32_t count,
                                     int32_t* error)
{
    if (!buffer || count < 0 || !m_diag) return false;
    Variant array = ByteArray(count, buffer), code;
    // Only the low 16 bits of the address are passed: 0x12345 becomes 0x2345.
    const bool ok = SUCCEEDED(m_diag->Call(QStringLiteral("CommunicateSCC"),
                                           {Variant(protocol), Variant(kSccDataAddress), Variant(kSccStatusAddress),
                                            Variant(address & 0xFFFF), Variant(opCode), Variant::Ref(&array),
                                            Variant::Ref(&code)}));
    CopyOut(array, buffer, count);
    // Here 0 means success, the reverse of the boolean statuses above. Starting from -1 makes a
    // missing code count as an error. The early return leaves *error unwritten.
    int32_t e = -1;
    code.ToI4(e);
    if (error) *error = e;
    return ok && e == 0;
}

bool CExpSetupClient::WriteScc(uint8_t value, int32_t* error)
{
    if (!m_diag) return false;
    Variant code;
    const bool ok = SUCCEEDED(m_diag->Call(QStringLiteral("WriteSCC"), {Variant(kSccDataAddress), Variant(kSccStatusAddress),
                                                                        Variant::UI1(value), Variant::Ref(&code)}));
    int32_t e = -1;
    code.ToI4(e);
    if (error) *error = e;
    return ok && e == 0;
}

bool CExpSetupClient::ReadScc(uint8_t* value, int32_t* error)
{
    if (!m_diag) return false;
    Variant byte, code;
    const bool ok = SUCCEEDED(m_diag->Call(QStringLiteral("ReadSCC"), {Variant(kSccDataAddress), Variant(kSccStatusAddress),
                                                                       Variant::Ref(&byte), Variant::Ref(&code)}));
    int32_t e = -1, b = 0;
    code.ToI4(e);
    // Read through a 32-bit integer and cut to its low 8 bits. It is stored whenever it converts,
    // even if the code reports an error, so the return value decides whether it counts.
    if (value && SUCCEEDED(byte.ToI4(b))) *value = static_cast<uint8_t>(b);
    if (error) *error = e;
    return ok && e == 0;
}

} // namespace automation

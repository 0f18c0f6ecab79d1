// The process input and the image-operation objects.
#include "automation/processing/ProcObjects.h"

#include "automation/ParamCalls.h"
#include "automation/documents/DocFile.h"
#include "automation/processing/ArrayConverter.h"
#include "automation/processing/ProcessManager.h"
#include "automation/processing/QVDP.h"
#include "automation/processing/QVIP.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/CalibRecord.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "libs/qvdp/Qvdp.h"
#include "libs/qvip/Qvip.h"
#include "platform/com/SafeArray.h"
#include "processing/CustomFilterFiles.h"
#include "processing/ProcDocHelpers.h"
#include "ui/ProcessOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace automation {

using namespace com;

namespace {

Variant* OutRef(CallArgs& a, std::size_t i)
{
    return i < a.Count() && !a.IsMissing(i) ? a.OutVariant(i) : nullptr;
}

// Drops the value without complaint when the caller left that argument out, so methods can deliver
// their outputs unconditionally.
void Deliver(CallArgs& a, std::size_t i, const Variant& value)
{
    if (Variant* v = OutRef(a, i)) *v = value;
}

// Types not listed count as four bytes wide. RunWith sizes and copies its region buffer by this
// number, so it has to match how the file stores its pixels.
int32_t PixelBytes(int32_t type)
{
    switch (type) {
    case X_BYTE:
        return 1;
    case X_SHORT:
    case X_UINT16:
        return 2;
    case X_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

// The outcome of GetParam is not looked at; v starts from 0 so that it has a defined value before
// the call.
int32_t DocLong(CPellamDoc* d, int32_t id)
{
    int32_t v = 0;
    d->GetParam(id, v);
    return v;
}

} // namespace

// ---- ProcInput ---------------------------------------------------------------------------------

namespace {

// The bounds and the data type share GetField and PutField, which find the field by the member's
// name. A new field therefore needs its rows here and a line in FieldOf.
constexpr MemberBinding<CProcInputObj> kInputBindings[] = {
    {"Value", INVOKE_PROPERTYGET, &CProcInputObj::GetValue},
    {"Value", INVOKE_PROPERTYPUT, &CProcInputObj::PutValue},
    {"XSTART", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"XSTART", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"XEND", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"XEND", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"YSTART", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"YSTART", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"YEND", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"YEND", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"ZStart", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"ZStart", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"ZEnd", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"ZEnd", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"dataType", INVOKE_PROPERTYGET, &CProcInputObj::GetField},
    {"dataType", INVOKE_PROPERTYPUT, &CProcInputObj::PutField},
    {"XCount", INVOKE_PROPERTYGET, &CProcInputObj::GetCount},
    {"YCount", INVOKE_PROPERTYGET, &CProcInputObj::GetCount},
    {"ZCount", INVOKE_PROPERTYGET, &CProcInputObj::GetCount},
    {"GetFromDoc", INVOKE_FUNC, &CProcInputObj::GetFromDoc},
};

// The comparison is case-sensitive, so the spelling must match the binding table exactly: "XSTART"
// but "ZStart". A name that matches nothing lands on dataType without an error.
int32_t* FieldOf(CProcRange& r, const char* name)
{
    const QLatin1String n(name);
    if (n == QLatin1String("XSTART")) return &r.xStart;
    if (n == QLatin1String("XEND")) return &r.xEnd;
    if (n == QLatin1String("YSTART")) return &r.yStart;
    if (n == QLatin1String("YEND")) return &r.yEnd;
    if (n == QLatin1String("ZStart")) return &r.zStart;
    if (n == QLatin1String("ZEnd")) return &r.zEnd;
    return &r.dataType;
}

// Only text and numbers come out: an invalid value becomes an empty VARIANT, and anything other
// than a string is returned as a double.
Variant ToVariant(const QVariant& v)
{
    if (!v.isValid()) return Variant();
    if (v.typeId() == QMetaType::QString) return Variant(v.toString());
    return Variant(v.toDouble());
}

// Text stays text even when it looks like a number, so "12" remains a string while a numeric 12
// becomes 12.0. RunWith relies on this, since it accepts only a string as the name of its input.
QVariant FromVariant(const Variant& v)
{
    const Variant d = v.Deref();
    if (d.IsEmpty()) return {};
    if (d.Type() == VT_BSTR) return d.StrVal();
    double x = 0;
    if (SUCCEEDED(d.ToR8(x))) return x;
    // What has no numeric form is kept as its text.
    QString s;
    d.ToString(s);
    return s;
}

} // namespace

CProcInputObj::CProcInputObj() : DispatchImpl(LibraryInterface("IProcInput"), kInputBindings) {}

std::span<const Guid> CProcInputObj::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IProcInput")->iid};
    return ids;
}

HRESULT CProcInputObj::GetValue(CallArgs& a)
{
    a.Result() = ToVariant(range.value);
    return S_OK;
}

HRESULT CProcInputObj::PutValue(CallArgs& a)
{
    Variant value;
    // In a property put the new value comes last, hence the index from the end.
    if (const HRESULT hr = ReadValueArgument(a, a.Count() - 1, value); FAILED(hr)) return hr;
    range.value = FromVariant(value);
    return S_OK;
}

HRESULT CProcInputObj::GetField(CallArgs& a)
{
    a.Result() = Variant(*FieldOf(range, a.Member().name));
    return S_OK;
}

HRESULT CProcInputObj::PutField(CallArgs& a)
{
    *FieldOf(range, a.Member().name) = a.I4(a.Count() - 1);
    return S_OK;
}

HRESULT CProcInputObj::GetCount(CallArgs& a)
{
    // The first letter of XCount, YCount or ZCount picks the axis, and anything but X or Y means
    // Z.
    const char axis = a.Member().name[0];
    a.Result() = Variant(axis == 'X' ? range.XCount() : axis == 'Y' ? range.YCount() : range.ZCount());
    return S_OK;
}

// Reads four numbers and a name from the document object into locals and assigns the range only
// once all of them are valid. A refusal at any point leaves the previous range whole.
HRESULT CProcInputObj::GetFromDoc(CallArgs& a)
{
    Dispatch* doc = a.Object(0);
    if (!doc) return a.RefuseObject(E_POINTER, 0);
    // Only a data file gives a range: anything else is refused before the range changes, so
    // the fault shows here and not at a later Run.
    const QString takes = QStringLiteral("GetFromDoc takes the DocFile of an open data file");
    const auto* file = dynamic_cast<CDocFile*>(doc);
    // An object that is no CDocFile but has type information is refused by its type name. One
    // without type information may be a client's own object and goes on to be questioned through
    // GetParam.
    if (!file && doc->TypeInfo())
        return a.Fail(E_INVALIDARG,
                      takes +
                          QStringLiteral(", not an object of %1").arg(QLatin1String(doc->TypeInfo()->name)));
    if (file && !file->Document())
        return a.Fail(E_INVALIDARG, takes + QStringLiteral("; this DocFile has no data file open"));
    // A client's object is read as a DocFile: it must answer every parameter.
    auto param = [&](int32_t id, const char* what, Variant& out) {
        ExcepInfo excep;
        std::vector<Variant> args{Variant(id)};
        // The call goes by name, so the same code reads a CDocFile and a client's object that
        // merely has a GetParam method.
        const HRESULT hr = doc->InvokeByName(QStringLiteral("GetParam"), DISPATCH_METHOD, args, &out, &excep);
        if (FAILED(hr))
            return a.Fail(hr == DISP_E_EXCEPTION && excep.scode ? excep.scode : hr,
                          QStringLiteral("GetFromDoc could not read the data file's %1: %2")
                              .arg(QLatin1String(what), excep.description.isEmpty()
                                                            ? QString::fromStdString(HResultName(hr))
                                                            : excep.description));
        // The answer may be a reference to another VARIANT; the checks below need the value
        // itself.
        out = out.Deref();
        return S_OK;
    };
    const struct
    {
        int32_t id;
        const char* what;
    } sides[] = {
        {DM_XDIM, "width"}, {DM_YDIM, "height"}, {DM_NUMFRAMES, "frame count"}, {DM_DATATYPE, "data type"}};
    // Filled in the order of sides: width, height, frame count, data type. The assignments at the
    // end of the method depend on that order.
    int32_t got[4] = {};
    for (int k = 0; k < 4; ++k) {
        Variant v;
        if (const HRESULT hr = param(sides[k].id, sides[k].what, v); FAILED(hr)) return hr;
        // The first three are sizes and must be at least 1, whereas the data type may be 0. A
        // width of 0 is refused here; a data type of 0 passes.
        if (FAILED(v.ToI4(got[k])) || (k < 3 && got[k] < 1))
            return a.Fail(E_INVALIDARG,
                          takes + QStringLiteral("; this object's %1 reads \"%2\"")
                                      .arg(QLatin1String(sides[k].what),
                                           v.IsEmpty() ? QString() : FromVariant(v).toString()));
    }
    Variant name;
    if (const HRESULT hr = param(DM_FILENAME, "name", name); FAILED(hr)) return hr;
    QString text;
    // An empty name is allowed and leaves the value invalid. CProcImage::RunWith then answers such
    // an input with PROCERR_BADINPUTA.
    if (!name.IsEmpty() && FAILED(name.ToString(text)))
        return a.Fail(E_INVALIDARG, takes + QStringLiteral("; this object's name is no text"));
    // Ranges are 1-based with inclusive ends, so a file of 640 by 480 with 10 frames gives 1 to
    // 640, 1 to 480 and 1 to 10.
    range.xStart = range.yStart = range.zStart = 1;
    range.xEnd = got[0];
    range.yEnd = got[1];
    range.zEnd = got[2];
    range.dataType = got[3];
    range.value = name.IsEmpty() ? QVariant() : QVariant(text);
    return S_OK;
}

// Copies the range of an object made here in one step and reads any other object property by
// property. After a return of false the range may be partly filled, so callers must not use it as
// it stands.
bool ReadProcInput(Dispatch* input, CProcRange& range)
{
    if (!input) return false;
    if (auto* own = dynamic_cast<CProcInputObj*>(input)) {
        range = own->range;
        return true;
    }
    Variant v;
    if (FAILED(input->Get(QStringLiteral("Value"), v))) return false;
    range.value = FromVariant(v);
    // These names serve twice, as property names on the foreign object and as keys for FieldOf, so
    // they need FieldOf's exact spelling.
    const char* names[] = {"XSTART", "YSTART", "ZStart", "XEND", "YEND", "ZEnd", "dataType"};
    for (const char* n : names) {
        Variant f;
        if (FAILED(input->Get(QLatin1String(n), f)) || FAILED(f.Deref().ToI4(*FieldOf(range, n))))
            return false;
    }
    return true;
}

// ---- library wrapper ---------------------------------------------------------------------------

CProcDll::CProcDll(int32_t processType, int32_t kind) : m_kind(kind)
{
    // Kind 1 means the QVIP library and every other kind QVDP. The other methods choose by the
    // same m_kind, so a handle always goes back to the library that made it.
    const intptr_t h = kind == 1 ? QVIP_Create(processType) : QVDP_Create(processType);
    // A failed creation is stored as -1, the value the destructor tests before it destroys
    // anything.
    m_handle = h ? h : -1;
}

CProcDll::~CProcDll()
{
    if (m_handle == -1) return;
    if (m_kind == 1)
        QVIP_Destroy(m_handle);
    else
        QVDP_Destroy(m_handle);
}

// The value is as wide as a pointer because buffer addresses pass through here too. Callers take a
// nonzero return as accepted, the reverse of the PROCERR codes, where they test for
// PROCERR_NOERROR.
int32_t CProcDll::SetLongParam(int32_t id, intptr_t value)
{
    return m_kind == 1 ? QVIP_SetLongParam(m_handle, id, value) : QVDP_SetLongParam(m_handle, id, value);
}
int32_t CProcDll::GetLongParam(int32_t id, intptr_t* value)
{
    return m_kind == 1 ? QVIP_GetLongParam(m_handle, id, value) : QVDP_GetLongParam(m_handle, id, value);
}
int32_t CProcDll::SetDoubleParam(int32_t id, double value)
{
    return m_kind == 1 ? QVIP_SetDoubleParam(m_handle, id, value) : QVDP_SetDoubleParam(m_handle, id, value);
}
int32_t CProcDll::GetDoubleParam(int32_t id, double* value)
{
    return m_kind == 1 ? QVIP_GetDoubleParam(m_handle, id, value) : QVDP_GetDoubleParam(m_handle, id, value);
}
// Takes the address of a cell that holds the source pointer, not the source pointer itself.
int32_t CProcDll::Process(void* const* sourceCell)
{
    return m_kind == 1 ? QVIP_Process(m_handle, sourceCell) : QVDP_Process(m_handle, sourceCell);
}

// ---- image operations --------------------------------------------------------------------------

namespace {

// One table serves both interfaces that the constructor can choose, with and without a kernel.
constexpr MemberBinding<CProcImage> kImageBindings[] = {
    {"GetProcParam", INVOKE_FUNC, &CProcImage::GetProcParam},
    {"SGetProcParam", INVOKE_FUNC, &CProcImage::SGetProcParam},
    {"SetProcParam", INVOKE_FUNC, &CProcImage::SetProcParam},
    {"GetParam", INVOKE_FUNC, &CProcImage::GetParam},
    {"SGetParam", INVOKE_FUNC, &CProcImage::SGetParam},
    {"SetParam", INVOKE_FUNC, &CProcImage::SetParam},
    {"Run", INVOKE_FUNC, &CProcImage::Run},
    {"SRun", INVOKE_FUNC, &CProcImage::SRun},
    {"SetKernel", INVOKE_FUNC, &CProcImage::SetKernel},
    {"KERNEL", INVOKE_PROPERTYGET, &CProcImage::GetKernel},
    {"KERNEL", INVOKE_PROPERTYPUT, &CProcImage::PutKernel},
};

// Ids whose value is an address: a script's number is no address.
bool IsAddressId(int32_t id)
{
    // LUT_INPUT_FILENAME belongs here because SetBuffer passes that name to the library as the
    // address of its bytes. GetParam and SetParam answer these ids with PROCERR_BADPARAM.
    return id == DEST_PTR || id == SRC_PTR || id == IF1_INPUT_PTR || id == IF2_INPUT_PTR || id == KERNEL ||
           id == LUT_BINARY_PTR || id == LUT_INPUT_FILENAME || id == BKGND_BFR_PTR || id == FFIELD_BFR_PTR ||
           id == BLEMISH_PATTERN;
}

// Limits the width of a histogram result. Values 0 to 65535 in groups of 1 make 65536 points and
// are refused; in groups of 2 they make 32768 and pass.
constexpr int32_t kMaxHistogramPoints = 65535;

// The region of one frame, row after row (rows of the document's width, 1-based range).
void CopyInputRegion(const uint8_t* frame, int32_t xDim, const CProcRange& r, int32_t pixelBytes,
                     uint8_t* out)
{
    // The output rows are packed without gaps, so out needs XCount times YCount times pixelBytes
    // bytes. Nothing is checked here: the range must already fit the frame.
    const std::size_t rowBytes = std::size_t(r.XCount()) * std::size_t(pixelBytes);
    for (int32_t y = r.yStart; y <= r.yEnd; ++y) {
        // With xDim 512, xStart 11, two bytes per pixel and y = 3, the row starts at (2 * 512 +
        // 10) * 2 = byte 2068.
        const uint8_t* row = frame + (std::size_t(y - 1) * std::size_t(xDim) + std::size_t(r.xStart - 1)) *
                                         std::size_t(pixelBytes);
        std::memcpy(out, row, rowBytes);
        out += rowBytes;
    }
}

} // namespace

// Looks the class up without regard to case and returns null for an unknown name. The table row
// supplies the process type, the library and whether the object takes a kernel.
CProcImage* CProcImage::Create(const QString& coclass)
{
    for (const procops::ProcessClass& c : procops::Classes())
        if (coclass.compare(QLatin1String(c.coclass), Qt::CaseInsensitive) == 0)
            return new CProcImage(c.processType, c.library, c.kernel);
    return nullptr;
}

CProcImage::CProcImage(int32_t processType, int32_t kind, bool kernelObject)
    : DispatchImpl(LibraryInterface(kernelObject ? "IProcImageKernel" : "IProcImage"), kImageBindings),
      m_type(processType), m_kind(kind), m_kernelObject(kernelObject), m_dll(processType, kind)
{
}

std::span<const Guid> CProcImage::ErrorInfoInterfaces() const
{
    // Only kernel objects name an interface for error information; the others return an empty
    // list.
    if (!m_kernelObject) return {};
    static const Guid ids[] = {LibraryInterface("IProcImageKernel")->iid};
    return ids;
}

// Tries long, double and text in turn, moving on only after PROCERR_BADPARAM. value is written on
// success alone, so whatever the caller put there survives a failure.
int32_t CProcImage::ProcParamInto(int32_t id, Variant& value)
{
    int32_t l = 0;
    int32_t err = m_output.GetLongParam(id, &l);
    if (err == PROCERR_NOERROR) {
        value = Variant(l);
        return err;
    }
    double d = 0;
    if (err == PROCERR_BADPARAM) err = m_output.GetDoubleParam(id, &d);
    if (err == PROCERR_NOERROR) {
        value = Variant(d);
        return err;
    }
    QString text;
    if (err == PROCERR_BADPARAM) err = m_output.GetStringParam(id, text);
    if (err == PROCERR_NOERROR) value = Variant(text);
    return err;
}

HRESULT CProcImage::GetProcParam(CallArgs& a)
{
    Variant value;
    // Starts from what the caller's variable holds, so a failed lookup gives that content back
    // instead of an empty value.
    if (Variant* out = OutRef(a, 2)) value = out->Deref();
    const int32_t err = ProcParamInto(a.I4(0), value);
    Deliver(a, 1, Variant(err));
    Deliver(a, 2, value);
    a.Result() = value;
    return S_OK;
}

HRESULT CProcImage::SGetProcParam(CallArgs& a)
{
    return GetProcParam(a);
}

HRESULT CProcImage::SetProcParam(CallArgs& a)
{
    const int32_t id = a.I4(0);
    Variant value;
    if (const HRESULT hr = ReadValueArgument(a, 1, value); FAILED(hr)) return hr;
    // Starting from PROCERR_BADPARAM lets a value with no long form go on to the double and text
    // setters. Any other code, good or bad, stops the chain.
    int32_t err = PROCERR_BADPARAM;
    int32_t l = 0;
    double d = 0;
    QString text;
    if (SUCCEEDED(value.ToI4(l))) err = m_output.SetLongParam(id, l);
    if (err == PROCERR_BADPARAM && SUCCEEDED(value.ToR8(d))) err = m_output.SetDoubleParam(id, d);
    if (err == PROCERR_BADPARAM && SUCCEEDED(value.ToString(text))) err = m_output.SetStringParam(id, text);
    Deliver(a, 2, Variant(err));
    a.Result() = Variant(err);
    // Only PROCERR_BADPARAM shows in the return value. Other failures come back with S_OK and have
    // to be read from the code.
    return err == PROCERR_BADPARAM ? S_FALSE : S_OK;
}

// Reads from the processing library, where ProcParamInto reads from the output control. The
// library's getters answer nonzero for success, and this method turns that into PROCERR codes.
int32_t CProcImage::LibraryParamInto(int32_t id, Variant& value)
{
    if (IsAddressId(id)) return PROCERR_BADPARAM;
    intptr_t l = 0;
    if (m_dll.GetLongParam(id, &l)) {
        value = Variant(int32_t(l));
        return PROCERR_NOERROR;
    }
    double d = 0;
    if (m_dll.GetDoubleParam(id, &d)) {
        value = Variant(d);
        return PROCERR_NOERROR;
    }
    return PROCERR_BADPARAM;
}

HRESULT CProcImage::GetParam(CallArgs& a)
{
    Variant value;
    if (Variant* out = OutRef(a, 2)) value = out->Deref();
    const int32_t err = LibraryParamInto(a.I4(0), value);
    Deliver(a, 1, Variant(err));
    // On failure the caller's variable is not touched, while the result repeats the content it had
    // before.
    if (err == PROCERR_NOERROR) Deliver(a, 2, value);
    a.Result() = value;
    return S_OK;
}

HRESULT CProcImage::SGetParam(CallArgs& a)
{
    return GetParam(a);
}

HRESULT CProcImage::SetParam(CallArgs& a)
{
    const int32_t id = a.I4(0);
    Variant value;
    if (const HRESULT hr = ReadValueArgument(a, 1, value); FAILED(hr)) return hr;
    bool accepted = false;
    if (!IsAddressId(id)) {
        int32_t l = 0;
        double d = 0;
        // A whole number goes as a long; fractions and ids the long setter refuses as a double.
        if (SUCCEEDED(value.ToR8(d)) && std::floor(d) == d && SUCCEEDED(value.ToI4(l)))
            accepted = m_dll.SetLongParam(id, l) != 0;
        if (!accepted && SUCCEEDED(value.ToR8(d))) accepted = m_dll.SetDoubleParam(id, d) != 0;
    }
    const int32_t err = accepted ? PROCERR_NOERROR : PROCERR_BADPARAM;
    Deliver(a, 2, Variant(err));
    a.Result() = Variant(err);
    // A refused parameter still returns S_OK, unlike in SetProcParam; the code alone tells the
    // caller.
    return S_OK;
}

// The library receives only an address, so the bytes are kept in m_buffers under their id. A
// second call for the same id replaces them and passes the new address straight away.
bool CProcImage::SetBuffer(int32_t id, std::vector<uint8_t> bytes)
{
    std::vector<uint8_t>& kept = m_buffers[id];
    kept = std::move(bytes);
    // The name gets a closing zero if it has none, so that it can be read as a C string: three
    // letters become four bytes.
    if (id == LUT_INPUT_FILENAME && (kept.empty() || kept.back() != 0)) kept.push_back(0);
    // The address must be taken after push_back, which may move the storage.
    return m_dll.SetLongParam(id, reinterpret_cast<intptr_t>(kept.data())) != 0;
}

// Sets the sides first and replaces m_kernel only when both are accepted, so a refused side leaves
// the old values where the library's pointer expects them.
bool CProcImage::SetKernelValues(int32_t x, int32_t y, const std::vector<double>& values)
{
    // Too few values are refused and surplus ones dropped: a 3 by 3 kernel needs 9 values, and of
    // 10 the first 9 are used.
    if (x < 1 || y < 1 || values.size() < std::size_t(x) * std::size_t(y)) return false;
    std::vector<double> kernel(values.begin(), values.begin() + std::ptrdiff_t(x) * y);
    if (!m_dll.SetLongParam(KERNELX, x) || !m_dll.SetLongParam(KERNELY, y)) return false;
    m_kernel = std::move(kernel);
    // The address is taken from m_kernel after the move, because the member has to outlive this
    // call and own the values the library reads.
    return m_dll.SetLongParam(KERNEL, reinterpret_cast<intptr_t>(m_kernel.data())) != 0;
}

HRESULT CProcImage::SetKernel(CallArgs& a)
{
    if (a.Count() < 1 || a.IsMissing(0)) return E_FAIL;
    const Variant v = a[0].Deref();
    SafeArray* array = v.IsArray() ? v.ArrayVal() : nullptr;
    const VARTYPE element = array ? array->ElementType() : VARTYPE(VT_EMPTY);
    if (!array || (element != VT_R8 && element != VT_VARIANT))
        return a.Fail(
            E_FAIL, QStringLiteral("Argument to SetKernel must be a variant containing an array of doubles"));
    if (array->Dims() != 1 && array->Dims() != 2)
        return a.Fail(E_FAIL, QStringLiteral("Array for SetKernel must be 1 or 2 dimensions"));
    const uint32_t count = array->ElementCount();
    int32_t x = 0, y = 0;
    if (array->Dims() == 1) {
        // A flat array is taken as a square with its side rounded down: 9 values make 3 by 3, 10
        // also make 3 by 3 without the last, and 8 make 2 by 2 from the first four.
        x = y = int32_t(std::sqrt(double(count)));
    } else {
        // Sides by element counts, whatever the lower bounds.
        x = int32_t(array->Bounds()[0].elements);
        y = int32_t(array->Bounds()[1].elements);
    }
    // Catches empty arrays of either shape; for a flat one the root of 0 gives a side of 0.
    if (x < 1 || y < 1) return a.Fail(E_FAIL, QStringLiteral("Array for SetKernel must not be empty"));
    // The values are taken in storage order, the first side running fastest as KernelIndex
    // assumes.
    std::vector<double> values(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (element == VT_R8) {
            values[i] = static_cast<const double*>(array->Data())[i];
        } else if (FAILED(static_cast<const Variant*>(array->Data())[i].Deref().ToR8(values[i]))) {
            // VARIANT elements need only convert to double, so integers and numeric text pass. One
            // that does not convert refuses the whole array before the current kernel is changed.
            return a.Fail(
                E_FAIL,
                QStringLiteral("Argument to SetKernel must be a variant containing an array of doubles"));
        }
    }
    if (!SetKernelValues(x, y, values)) return a.Fail(E_FAIL, QStringLiteral("The kernel was refused"));
    return S_OK;
}

// Turns the zero-based arguments x and y into a position in m_kernel, row after row: with a width
// of 3, x = 2 and y = 1 give 2 + 1 * 3 = 5.
HRESULT CProcImage::KernelIndex(CallArgs& a, std::size_t& index)
{
    intptr_t kx = 0, ky = 0;
    m_dll.GetLongParam(KERNELX, &kx);
    m_dll.GetLongParam(KERNELY, &ky);
    if (m_kernel.empty()) return a.Fail(E_FAIL, QStringLiteral("No kernel object found"));
    const int32_t x = a.I4(0), y = a.I4(1);
    const std::size_t at = std::size_t(x) + std::size_t(y) * std::size_t(kx);
    // The sides come from the library and SetParam can change them after the kernel was set, so
    // the position is also held against the number of values really kept.
    if (x < 0 || y < 0 || x >= kx || y >= ky || at >= m_kernel.size())
        return a.Fail(E_FAIL, QStringLiteral("X or Y index was invalid"));
    index = at;
    return S_OK;
}

HRESULT CProcImage::GetKernel(CallArgs& a)
{
    std::size_t i = 0;
    const HRESULT hr = KernelIndex(a, i);
    if (SUCCEEDED(hr)) a.Result() = Variant(m_kernel[i]);
    return hr;
}

HRESULT CProcImage::PutKernel(CallArgs& a)
{
    std::size_t i = 0;
    const HRESULT hr = KernelIndex(a, i);
    // Writes into the very array whose address SetKernelValues gave to the library, so the pointer
    // need not be set again. The new value follows the two indexes as the last argument.
    if (SUCCEEDED(hr)) m_kernel[i] = a.R8(a.Count() - 1);
    return hr;
}

HRESULT CProcImage::Run(CallArgs& a)
{
    int32_t err = PROCERR_NOERROR;
    ComPtr<Dispatch> doc;
    Variant* docOut = OutRef(a, 4);
    // A variable that already holds an object is left alone, and RunWith is then not asked to wrap
    // the result.
    const bool wantDoc = docOut && !docOut->Deref().IsObject();
    const HRESULT hr = RunWith(a.Object(0), a.Str(1), a.I4(2), err, wantDoc ? &doc : nullptr);
    Deliver(a, 3, Variant(err));
    if (wantDoc && doc) *docOut = Variant(doc.Get());
    a.Result() = Variant(err);
    // Only failures with a text of their own are declined with a message; the rest return S_FALSE
    // with the code in argument 3 and in the result.
    if (err != PROCERR_NOERROR && !m_failure.isEmpty()) return a.Decline(m_failure);
    return hr;
}

HRESULT CProcImage::SRun(CallArgs& a)
{
    return Run(a);
}

// Does the whole run: it checks what it can before opening anything, opens the input, works out
// the result's size, processes frame by frame, then saves the result or discards it. err carries
// the reason for a failure, and m_failure a sentence where there is one.
HRESULT CProcImage::RunWith(Dispatch* input, const QString& output, int32_t outType, int32_t& err,
                            ComPtr<Dispatch>* docFile)
{
    err = PROCERR_NOERROR;
    m_failure.clear();
    CProcRange range;
    // The input must name a document. An empty name, a number or no value at all ends as
    // PROCERR_BADINPUTA.
    if (!ReadProcInput(input, range) || range.value.typeId() != QMetaType::QString ||
        range.value.toString().isEmpty()) {
        err = PROCERR_BADINPUTA;
        return S_FALSE;
    }
    // The output type is tested as an interval from X_SHORT to X_ULONG, so the test depends on the
    // numeric order of these constants.
    if (!m_dll.IsCreated() || outType < X_SHORT || outType > X_ULONG) {
        err = PROCERR_BADPARAM;
        return S_FALSE;
    }
    // These defaults stand when the library does not answer for the parameter.
    int32_t crossType = XCROSS, crossMath = CS_AVERAGE;
    if (m_type == CROSSSECTIONS && m_kind == 1) {
        intptr_t v = 0;
        if (m_dll.GetLongParam(CROSS_SECTION_TYPE, &v)) crossType = int32_t(v);
        if (m_dll.GetLongParam(CROSS_MATHTYPE, &v)) crossMath = int32_t(v);
        if (crossType == ZCROSS) {
            // One pixel per frame through a bin/skip object of its own (its own output settings).
            ComPtr<CProcImage> binSkip(Create(QStringLiteral("ProcBinSkip")));
            binSkip->Library().SetLongParam(BINSKIP_AVGFLAG, crossMath == CS_AVERAGE ? 1 : 0);
            // The bin covers the whole region, so a region of 100 by 50 shrinks to one pixel per
            // frame. The range has not been held against the file yet, hence the lower limit of 1.
            binSkip->Library().SetLongParam(BINSKIP_BINX, std::max(1, range.XCount()));
            binSkip->Library().SetLongParam(BINSKIP_BINY, std::max(1, range.YCount()));
            binSkip->Library().SetLongParam(BINSKIP_SKIPX, 0);
            binSkip->Library().SetLongParam(BINSKIP_SKIPY, 0);
            // The inner object is of another process type, so this call does not come back to the
            // branch it started from. It also fills docFile itself.
            const HRESULT hr = binSkip->RunWith(input, output, outType, err, docFile);
            // Run builds its message from this object's m_failure, so the inner text has to be
            // brought over.
            m_failure = binSkip->m_failure;
            return hr;
        }
    }
    if (m_kernelObject) {
        // SOBEL gets this 3 by 3 kernel anew at every run, which replaces anything set through
        // SetKernel.
        if (m_type == SOBEL) SetKernelValues(3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
        intptr_t kx = 0, ky = 0;
        m_dll.GetLongParam(KERNELX, &kx);
        m_dll.GetLongParam(KERNELY, &ky);
        // SetParam can enlarge the sides after the kernel was set. Sides of 5 by 5 with 9 kept
        // values are refused, since 25 is more than 9 and the library would read past the array.
        if ((m_kernel.empty() || std::size_t(kx) * std::size_t(ky) > m_kernel.size()) && m_type != SOBEL) {
            err = PROCERR_BADPARAM;
            m_failure = QStringLiteral("The process has no kernel: set one with SetKernel before Run.");
            return S_FALSE;
        }
    }
    int32_t histLow = 0, histHigh = 0, histGroup = 1;
    if (m_type == HISTOGRAM && m_kind == 1) {
        intptr_t v = 0;
        m_dll.GetLongParam(HISTOGRAM_LOWVAL, &v);
        histLow = int32_t(v);
        m_dll.GetLongParam(HISTOGRAM_HIGHVAL, &v);
        histHigh = int32_t(v);
        m_dll.GetLongParam(HISTOGRAM_GROUP, &v);
        histGroup = v > 0 ? int32_t(v) : 1;
        // Computed in 64 bits because the distance between two 32-bit limits can be larger than 32
        // bits hold. A group of 0 or less was already replaced by 1, so the division is defined.
        const int64_t points = (int64_t(histHigh) - histLow + 1) / histGroup;
        if (histHigh < histLow || points < 1 || points > kMaxHistogramPoints) {
            err = PROCERR_BADPARAM;
            return S_FALSE;
        }
    }

    if (m_type == LOOKUPTABLE && m_kind == 1) {
        intptr_t mode = LUT_PROCESS_BINARY;
        m_dll.GetLongParam(LUT_PROCESS_MODE, &mode);
        // Building a table writes 131072 bytes into the cell: never over a frame.
        if (mode != LUT_PROCESS_BINARY) {
            err = PROCERR_BADPARAM;
            return S_FALSE;
        }
        // A script cannot hand a table over: without one, "LUT.bin" is the table, read at
        // every run as the Look Up Table sheet reads it.
        if (m_buffers.find(LUT_BINARY_PTR) == m_buffers.end()) {
            const std::unique_ptr<uint8_t[]> table = LoadLookUpTableFile();
            if (!table) {
                err = PROCERR_BADPARAM;
                return S_FALSE;
            }
            // The table is copied into a member because the library keeps only the address and the
            // local buffer goes at the end of this block. It stays out of m_buffers, so the next
            // run finds no entry there and reads the file again.
            m_fileTable.assign(table.get(), table.get() + custfilt::kLookUpTableBytes);
            m_dll.SetLongParam(LUT_BINARY_PTR, reinterpret_cast<intptr_t>(m_fileTable.data()));
        }
    }

    // The input holds one use for the run; it closes after the run only when nobody else uses it.
    const QString name = range.value.toString();
    CPellamDoc* in = AutomationHost::Get().OpenDataDocument(name, nullptr, false);
    if (!in) {
        err = PROCERR_FILEOPENA;
        return S_FALSE;
    }
    // Every return after this point has to call release, or the input keeps the use taken for this
    // run. A document with no other user is closed; one that others still use only gives up this
    // use.
    auto release = [&] {
        m_output.ClearInputDocuments();
        if (DocLong(in, DM_INUSE) <= 1)
            AutomationHost::Get().CloseDocument(in);
        else
            in->OnCloseDocument();
    };
    const int32_t xDim = DocLong(in, DM_XDIM), yDim = DocLong(in, DM_YDIM),
                  frames = DocLong(in, DM_NUMFRAMES);
    // This check can come only now, since the dimensions are known once the document is open.
    // CopyInputRegion relies on it.
    if (!range.FitsFile(xDim, yDim, frames)) {
        release();
        err = PROCERR_BADRANGEA;
        return S_FALSE;
    }
    // The frames are read as what the file holds, whatever type the range names.
    const int32_t sourceType = DocLong(in, DM_DATATYPE);
    const int32_t pixelBytes = PixelBytes(sourceType);
    // When the range spans the full width and height, frames go to the library directly and the
    // region buffer stays empty.
    const bool copyRegion =
        !(range.xStart == 1 && range.xEnd == xDim && range.yStart == 1 && range.yEnd == yDim);
    std::vector<uint8_t> region(
        copyRegion ? std::size_t(range.XCount()) * std::size_t(range.YCount()) * std::size_t(pixelBytes) : 0);

    DataDescription description;
    // The result is described with the size of the range at first; the branches below correct it
    // for processes that change the size.
    description.xSize = range.XCount();
    description.ySize = range.YCount();
    description.frameCount = range.ZCount();
    description.dataType = outType;
    m_dll.SetLongParam(XLENGTH, range.XCount());
    m_dll.SetLongParam(YLENGTH, range.YCount());
    m_dll.SetLongParam(DEST_DATATYPE, outType);
    m_dll.SetLongParam(SRC_DATATYPE, sourceType);
    if (m_kind != 1) {
        // Orientation: the data library's sides, exchanged by rotation.
        m_dll.SetLongParam(XPIXELS, description.xSize);
        m_dll.SetLongParam(YPIXELS, description.ySize);
        intptr_t mode = 0;
        m_dll.GetLongParam(FASTMATH_ORIENTATION, &mode);
        // Only the description is exchanged, while XPIXELS and YPIXELS keep the input's sides: 640
        // by 480 rotated becomes a result of 480 by 640.
        if (mode & QVDP_ORIENT_ROTATE) std::swap(description.xSize, description.ySize);
    } else if (m_type == BINSKIP) {
        intptr_t v[4] = {};
        // The two bins come first and the two skips after them, so for a given axis the skip
        // stands at axis + 2.
        const int32_t ids[4] = {BINSKIP_BINX, BINSKIP_BINY, BINSKIP_SKIPX, BINSKIP_SKIPY};
        for (int i = 0; i < 4; ++i)
            m_dll.GetLongParam(ids[i], &v[i]);
        const int32_t counts[2] = {range.XCount(), range.YCount()};
        for (int axis = 0; axis < 2; ++axis) {
            int64_t bin = std::max<int64_t>(1, v[axis]), skip = std::max<int64_t>(0, v[axis + 2]);
            // A bin larger than the side is cut to the whole side without a skip, which gives one
            // pixel.
            if (bin > counts[axis]) {
                bin = counts[axis];
                skip = 0;
            }
            // Keeps bin plus skip within the side, so the division below gives at least 1. With 10
            // pixels, bin 8 and skip 5, the skip becomes 2 and the result is 10 / 10 = 1; with
            // 100, bin 4 and skip 2 it is 100 / 6 = 16.
            skip = std::min<int64_t>(skip, counts[axis] - bin);
            // The adjusted values go back to the library so that it works with the same numbers
            // the result's size was computed from.
            m_dll.SetLongParam(ids[axis], intptr_t(bin));
            m_dll.SetLongParam(ids[axis + 2], intptr_t(skip));
            (axis == 0 ? description.xSize : description.ySize) = int32_t(counts[axis] / (bin + skip));
        }
    } else if (m_type == CROSSSECTIONS) {
        // A cross section is a single row. For a region of 100 by 50, YCROSS gives 50 points and
        // the other types that reach this branch give 100.
        if (crossType == YCROSS) description.xSize = range.YCount();
        description.ySize = 1;
    } else if (m_type == HISTOGRAM) {
        // The same count as checked above: values 0 to 99 in groups of 10 make a row of 10 points.
        description.xSize = (histHigh - histLow + 1) / histGroup;
        description.ySize = 1;
    }
    const QString outName = output;
    description.path = &outName;

    m_output.AddInputDocument(in);
    // The output is displayed unless the parameter says otherwise.
    int32_t display = 1;
    m_output.GetLongParam(PRC_DISPLAYOUTPUT, &display);
    CPellamDoc* out = m_output.OpenOutputDocument(description, display != 0);
    if (!out) {
        release();
        err = PROCERR_FILEOPENOUTPUT;
        return S_FALSE;
    }

    int32_t written = 0;
    for (int32_t z = range.zStart; z <= range.zEnd; ++z) {
        CDataBlock* frame = in->GetFramePointer(uint32_t(z), FALSE);
        // Result frames count from 1 wherever the range begins: frames 5 to 8 of the input become
        // 1 to 4.
        CDataBlock* target = out->GetFramePointer(uint32_t(z - range.zStart + 1), TRUE);
        if (!frame || !target) {
            err = PROCERR_BADPARAM;
            m_failure = QStringLiteral("Frame %1 of %2 could not be read or written: no result was written.")
                            .arg(z)
                            .arg(name);
            break;
        }
        void* source = frame->data;
        if (copyRegion) {
            CopyInputRegion(frame->data, xDim, range, pixelBytes, region.data());
            source = region.data();
        }
        // Each frame has its own data block, so the destination is set again for every frame.
        m_dll.SetLongParam(DEST_PTR, reinterpret_cast<intptr_t>(target->data));
        void* cell = source;
        if (!m_dll.Process(&cell)) {
            err = PROCERR_BADPARAM;
            m_failure = QStringLiteral("The processing library refused frame %1 of %2 with these parameters: "
                                       "no result was written.")
                            .arg(z)
                            .arg(name);
            break;
        }
        ++written;
    }
    // Takes the last frame's address out of the library before the result can be discarded, on
    // success and failure alike.
    m_dll.SetLongParam(DEST_PTR, 0);
    if (err != PROCERR_NOERROR) {
        // A failed step leaves no result that looks whole: what it began goes.
        m_output.DiscardOutputDocument(out);
        release();
        return S_FALSE;
    }

    // The points of a histogram are groups of intensities, not pixels, so the input's parameters
    // and calibration would not fit it.
    const bool copyParams = m_type != HISTOGRAM || m_kind != 1;
    if (copyParams) {
        CopyDocParams(in, out);
        // Comes after the copy, so that what it sets is not overwritten by the input's values.
        SetResultDocParams(out);
        CalibRecord calib{};
        // The input's calibration is kept only while the width is unchanged. A result of another
        // width, such as a binned one, gets the zeroed record.
        if (DocLong(in, DM_XDIM) == DocLong(out, DM_XDIM)) in->ReadCalibration(calib);
        out->WriteCalibration(calib);
    } else {
        CalibRecord calib{};
        calib.displayUnit = calib.inputUnit = calib.polynomUnit = XW_POLYNOM;
        calib.valid = 1;
        calib.order = 1;
        // A straight line from point number to intensity: with a low value of 100 and groups of
        // 10, point 1 reads 90 + 10 * 1 = 100 and point 2 reads 110.
        calib.coeffs[0] = double(histLow) - histGroup;
        calib.coeffs[1] = histGroup;
        // Copying one character less than the field holds leaves the last one at the zero it was
        // initialised with, so the label stays terminated.
        std::strncpy(calib.calibLabel.data(), "Intensity", calib.calibLabel.size() - 1);
        out->WriteCalibration(calib);
        // The last argument is the length of the text without its closing zero, 9 here and 5
        // below, and must follow any change of wording.
        out->SetParamString(DM_DLABEL, "Frequency", 9);
        out->SetParamString(DM_XLABEL, "Point", 5);
    }
    // A broken-off run has already returned above, so this is the full number of frames in the
    // range.
    out->SetParam(DM_LASTFRAMERDY, written);
    m_output.SaveOutputDocument(out, false);
    // SaveOutputDocument's outcome is read from the failure text, where empty means saved.
    if (!m_output.SaveFailure().isEmpty()) {
        // A result that never reached its file is no result: no window stands in for it.
        err = PROCERR_FILEOPENOUTPUT;
        m_failure = m_output.SaveFailure();
        m_output.DiscardOutputDocument(out);
        release();
        return S_FALSE;
    }
    if (display) {
        if (!copyParams) out->UpdateAllViews(nullptr, -8);
        out->UpdateAllViews(nullptr, -6);
    }
    // The input is let go only now, after its parameters and calibration have been read for the
    // result.
    release();
    // Wraps the result only if the caller asked for it and its pointer is still empty.
    if (docFile && !*docFile) {
        ComPtr<CDocFile> file(new CDocFile);
        file->SetDoc(out);
        *docFile = ComPtr<Dispatch>(file.Get());
    }
    return err == PROCERR_NOERROR ? S_OK : S_FALSE;
}

void RegisterProcessingObjectClasses()
{
    RegisterQvipObjectClass();
    RegisterQvdpObjectClass();
    auto& module = PellamServerModule::Instance();
    module.SetClassCreator(QStringLiteral("ProcInput"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CProcInputObj);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("ProcessManager"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CProcessManager);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("ArrayConverter"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CArrayConverter);
        return S_OK;
    });
    // Registers one creator for each row of the table, so a process class added there becomes
    // available here without further code.
    for (const procops::ProcessClass& c : procops::Classes()) {
        const QString coclass = QLatin1String(c.coclass);
        // The lambda holds its own copy of the name because it is called long after the loop
        // variable is gone. Create then finds the name in the table it came from.
        module.SetClassCreator(coclass, [coclass](ComPtr<Dispatch>& out) {
            out = ComPtr<Dispatch>(CProcImage::Create(coclass));
            return S_OK;
        });
    }
}

} // namespace automation

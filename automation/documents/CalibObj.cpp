// The calibration value object: range checks on every setter, the record
// itself untouched by a rejected value.
#include "automation/documents/CalibObj.h"

#include "automation/server/PellamTypeLib.h"

#include <algorithm>
#include <cstring>

namespace automation {

using namespace com;

namespace {

// A member has one row per kind of access, which is why most names appear twice. Lambda and pixel
// have a get row alone and so cannot be assigned. The constructor hands this table to
// DispatchImpl, so a new accessor needs a row here to be reachable by name.
constexpr MemberBinding<CCalibObj> kBindings[] = {
    {"DisplayUnit", INVOKE_PROPERTYGET, &CCalibObj::GetDisplayUnit},
    {"DisplayUnit", INVOKE_PROPERTYPUT, &CCalibObj::PutDisplayUnit},
    {"InputUnit", INVOKE_PROPERTYGET, &CCalibObj::GetInputUnit},
    {"InputUnit", INVOKE_PROPERTYPUT, &CCalibObj::PutInputUnit},
    {"Order", INVOKE_PROPERTYGET, &CCalibObj::GetOrder},
    {"Order", INVOKE_PROPERTYPUT, &CCalibObj::PutOrder},
    {"PairCount", INVOKE_PROPERTYGET, &CCalibObj::GetPairCount},
    {"PairCount", INVOKE_PROPERTYPUT, &CCalibObj::PutPairCount},
    {"PixelLoc", INVOKE_PROPERTYGET, &CCalibObj::GetPixelLoc},
    {"PixelLoc", INVOKE_PROPERTYPUT, &CCalibObj::PutPixelLoc},
    {"CalibVal", INVOKE_PROPERTYGET, &CCalibObj::GetCalibVal},
    {"CalibVal", INVOKE_PROPERTYPUT, &CCalibObj::PutCalibVal},
    {"PolyCoeffs", INVOKE_PROPERTYGET, &CCalibObj::GetPolyCoeffs},
    {"PolyCoeffs", INVOKE_PROPERTYPUT, &CCalibObj::PutPolyCoeffs},
    {"LaserPosition", INVOKE_PROPERTYGET, &CCalibObj::GetLaserPosition},
    {"LaserPosition", INVOKE_PROPERTYPUT, &CCalibObj::PutLaserPosition},
    {"Label", INVOKE_PROPERTYGET, &CCalibObj::GetLabel},
    {"Label", INVOKE_PROPERTYPUT, &CCalibObj::PutLabel},
    {"UsageFlag", INVOKE_PROPERTYGET, &CCalibObj::GetUsageFlag},
    {"UsageFlag", INVOKE_PROPERTYPUT, &CCalibObj::PutUsageFlag},
    {"Lambda", INVOKE_PROPERTYGET, &CCalibObj::GetLambda},
    {"pixel", INVOKE_PROPERTYGET, &CCalibObj::GetPixel},
};

// Indexed members: PixelLoc and CalibVal hold 10 entries; the interface
// offers the first five of the six coefficients.
constexpr int kPairSlots = CalibRecord::kMaxPairs;
constexpr int kCoefficientSlots = 5;
// One byte less than the field, so a label of full length still ends in a zero.
constexpr std::size_t kLabelChars = CalibRecord::kLabelWidth - 1;

bool InRange(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

// Indexes count from 0: with 10 entries, 0 to 9 are valid and 10 gives DISP_E_BADINDEX with the
// result left unset. The pointer carries no length, so the caller must pass a count no larger than
// the array.
HRESULT GetIndexed(CallArgs& a, const double* values, int entries)
{
    const std::int32_t i = a.I4(0);
    if (!InRange(i, 0, entries - 1))
        return DISP_E_BADINDEX;
    a.Result() = Variant(values[i]);
    return S_OK;
}

// The index comes first and the new value second. A bad index returns before anything is written.
HRESULT PutIndexed(CallArgs& a, double* values, int entries)
{
    const std::int32_t i = a.I4(0);
    if (!InRange(i, 0, entries - 1))
        return DISP_E_BADINDEX;
    values[i] = a.R8(1);
    return S_OK;
}

} // namespace

CCalibObj::CCalibObj() : DispatchImpl(LibraryInterface("ICalibObj"), kBindings), m_record(CalibRecord::MakeFresh()) {}

std::span<const Guid> CCalibObj::ErrorInfoInterfaces() const
{
    // Static because the returned span merely points at the array, which has to outlive the call.
    static const Guid ids[] = {LibraryInterface("ICalibObj")->iid};
    return ids;
}

void CCalibObj::CopyIn(const CalibRecord& record) { m_record = record; }

void CCalibObj::CopyOut(CalibRecord& target)
{
    // This has to come before the assignment below, which overwrites the target's own bins. It
    // also changes this object, which keeps the target's binning table from here on.
    m_record.bins = target.bins;
    target = m_record;
    // The label follows the display unit as the calibration dialog writes it, whichever
    // object (document or window) takes the record.
    target.SetUnitLabel();
}

HRESULT CCalibObj::GetDisplayUnit(CallArgs& a)
{
    a.Result() = Variant(m_record.displayUnit);
    return S_OK;
}

HRESULT CCalibObj::PutDisplayUnit(CallArgs& a)
{
    // The assigned value is the last argument, so the setters of plain properties find it at
    // Count() - 1.
    const std::int32_t unit = a.I4(a.Count() - 1);
    // S_FALSE is a success code: a caller testing with FAILED does not notice the refusal, and the
    // old unit stays. The test relies on XW_SYSTEM and XW_PARAMETRIC being the ends of the unit
    // range.
    if (!InRange(unit, XW_SYSTEM, XW_PARAMETRIC))
        return S_FALSE;
    m_record.displayUnit = unit;
    return S_OK;
}

HRESULT CCalibObj::GetInputUnit(CallArgs& a)
{
    a.Result() = Variant(m_record.inputUnit);
    return S_OK;
}

HRESULT CCalibObj::PutInputUnit(CallArgs& a)
{
    const std::int32_t unit = a.I4(a.Count() - 1);
    if (!InRange(unit, XW_SYSTEM, XW_PARAMETRIC))
        return S_FALSE;
    m_record.inputUnit = unit;
    // The calibration type follows the kind of values entered.
    switch (unit) {
    // Three input units share one calibration type: values entered as wavelengths or as either
    // kind of wavenumber are calibrated in wavelength.
    case XW_WAVELENGTH:
    case XW_ABSWAVENUM:
    case XW_RELWAVENUM:
        m_record.polynomUnit = XW_WAVELENGTH;
        break;
    case XW_SYSTEM:
        m_record.polynomUnit = XW_SYSTEM;
        break;
    case XW_POLYNOM:
        m_record.polynomUnit = XW_POLYNOM;
        break;
    // Other accepted units change inputUnit alone; polynomUnit keeps what an earlier assignment or
    // the copied record gave it.
    default:
        break;
    }
    return S_OK;
}

HRESULT CCalibObj::GetOrder(CallArgs& a)
{
    a.Result() = Variant::UI1(static_cast<std::uint8_t>(m_record.order));
    return S_OK;
}

HRESULT CCalibObj::PutOrder(CallArgs& a)
{
    const std::int32_t order = a.I4(a.Count() - 1);
    // The range test comes before the narrowing cast, so a value such as 257 is refused instead of
    // wrapping to 1.
    if (!InRange(order, 1, 5))
        return S_FALSE;
    m_record.order = static_cast<std::int8_t>(order);
    return S_OK;
}

HRESULT CCalibObj::GetPairCount(CallArgs& a)
{
    a.Result() = Variant::UI1(static_cast<std::uint8_t>(m_record.pairCount));
    return S_OK;
}

HRESULT CCalibObj::PutPairCount(CallArgs& a)
{
    const std::int32_t count = a.I4(a.Count() - 1);
    // The highest count taken is 9, one below the number of slots. With 10 or a negative number
    // the earlier count stays, and the client still gets S_OK.
    if (InRange(count, 0, kPairSlots - 1))
        m_record.pairCount = static_cast<std::int8_t>(count);
    return S_OK; // a larger count is ignored, not refused
}

HRESULT CCalibObj::GetPixelLoc(CallArgs& a) { return GetIndexed(a, m_record.pixelPos.data(), kPairSlots); }
HRESULT CCalibObj::PutPixelLoc(CallArgs& a) { return PutIndexed(a, m_record.pixelPos.data(), kPairSlots); }
HRESULT CCalibObj::GetCalibVal(CallArgs& a) { return GetIndexed(a, m_record.pixelVal.data(), kPairSlots); }
HRESULT CCalibObj::PutCalibVal(CallArgs& a) { return PutIndexed(a, m_record.pixelVal.data(), kPairSlots); }
// Indexes 0 to 4 are open to clients; index 5 is refused although the record holds a sixth
// coefficient.
HRESULT CCalibObj::GetPolyCoeffs(CallArgs& a) { return GetIndexed(a, m_record.coeffs.data(), kCoefficientSlots); }
HRESULT CCalibObj::PutPolyCoeffs(CallArgs& a) { return PutIndexed(a, m_record.coeffs.data(), kCoefficientSlots); }

HRESULT CCalibObj::GetLaserPosition(CallArgs& a)
{
    a.Result() = Variant(m_record.laserLine);
    return S_OK;
}

HRESULT CCalibObj::PutLaserPosition(CallArgs& a)
{
    m_record.laserLine = a.R8(a.Count() - 1);
    return S_OK;
}

HRESULT CCalibObj::GetLabel(CallArgs& a)
{
    const auto& label = m_record.unitLabel;
    // The search is bounded by the field size, so a label that fills the field without a closing
    // zero is read in full and not beyond its end.
    const auto* nul = static_cast<const char*>(std::memchr(label.data(), 0, label.size()));
    const auto length = nul ? static_cast<qsizetype>(nul - label.data()) : static_cast<qsizetype>(label.size());
    a.Result() = Variant(QString::fromLatin1(label.data(), length));
    return S_OK;
}

HRESULT CCalibObj::PutLabel(CallArgs& a)
{
    // The cut is made after the conversion to Latin-1, where one character is one byte, so it
    // limits the bytes copied below.
    const QByteArray text = a.Str(a.Count() - 1).toLatin1().left(static_cast<qsizetype>(kLabelChars));
    // Clearing first removes the tail of a longer old label: nm written over pixel would otherwise
    // read nmxel. It also supplies the closing zero.
    m_record.calibLabel.fill(0);
    std::copy(text.begin(), text.end(), m_record.calibLabel.begin());
    // Label is read back from unitLabel, not from calibLabel, so the refresh has to follow the
    // write.
    m_record.SetUnitLabel();
    return S_OK;
}

HRESULT CCalibObj::GetUsageFlag(CallArgs& a)
{
    a.Result() = Variant(m_record.usage);
    return S_OK;
}

HRESULT CCalibObj::PutUsageFlag(CallArgs& a)
{
    const std::int32_t usage = a.I4(a.Count() - 1);
    if (!InRange(usage, CALIB_AUTO_SPECTRO, CALIB_OFF))
        return S_FALSE;
    m_record.usage = usage;
    return S_OK;
}

HRESULT CCalibObj::GetLambda(CallArgs& a)
{
    // The conversion uses the working record as it stands. Setting pairs or the order here does
    // not recompute coefficients; that happens in StoreCalibObjInto, on a copy.
    a.Result() = Variant(m_record.PixelToUnit(a.I4(0)));
    return S_OK;
}

HRESULT CCalibObj::GetPixel(CallArgs& a)
{
    // MinPix and MaxPix are accepted and not used.
    a.Result() = Variant(static_cast<std::int32_t>(m_record.UnitToPixel(a.R8(0))));
    return S_OK;
}

ComPtr<CCalibObj> CreateCalibObjFrom(const CalibRecord& record)
{
    // The object keeps no link to the source record, so what a client changes reaches a window or
    // file once the object is stored back.
    ComPtr<CCalibObj> object(new CCalibObj);
    object->CopyIn(record);
    return object;
}

HRESULT StoreCalibObjInto(Dispatch* calib, CalibRecord& target)
{
    // The cast yields null for a null pointer as well as for a foreign object, so both end in
    // E_INVALIDARG.
    auto* object = dynamic_cast<CCalibObj*>(calib);
    if (!object)
        return E_INVALIDARG;
    // The copy starts from the target so that CopyOut finds the target's binning table in it. The
    // target itself is assigned once, at the end, and does not pass through half-finished states.
    CalibRecord scratch = target;
    object->CopyOut(scratch);
    // With no pair or a single one there is nothing to fit, so the coefficients stay as copied,
    // including those a client set through PolyCoeffs.
    if (scratch.pairCount > 1)
        scratch.Calibrate(false);
    scratch.valid = 1;
    target = scratch;
    return S_OK;
}

} // namespace automation

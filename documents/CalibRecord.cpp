// x-axis calibration record and its arithmetic (see CalibRecord.h).
#include "documents/CalibRecord.h"

#include "documents/DocReport.h"
#include "documents/LittleEndian.h"
#include "documents/NumericCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Converts positions along the x axis between data points, chip pixels and calibrated units, and
// stores the record in a fixed little-endian layout. A data point first goes through the bin map
// to a chip pixel, then through the polynomial or the parametric table to a unit; the way back
// runs the same two stages in reverse. Calibrate derives the polynomial from the input values and
// sets valid, which together with usage decides whether conversions do anything. The parametric
// table lives in memory only and must be attached again after loading.
constexpr double kZeroBelow = 1e-06;
constexpr int kMaxInversionSteps = 20;

// Display units each polynomial unit accepts (0 ends a row).
struct UnitRule
{
    int32_t polynomUnit;
    int32_t accepted[4];
};
// XW_NONE has a row without units, so SetDisplayUnit refuses every choice for it. That differs
// from a polynomial unit with no row at all, which accepts any choice but stores none.
constexpr UnitRule kDisplayUnitRules[] = {
    {XW_NONE, {0, 0, 0, 0}},
    {XW_SYSTEM, {XW_SYSTEM, 0, 0, 0}},
    {XW_DATA, {XW_DATA, 0, 0, 0}},
    {XW_POLYNOM, {XW_POLYNOM, 0, 0, 0}},
    {XW_WAVELENGTH, {XW_SYSTEM, XW_WAVELENGTH, XW_ABSWAVENUM, XW_RELWAVENUM}},
    {XW_ABSWAVENUM, {XW_SYSTEM, XW_WAVELENGTH, XW_ABSWAVENUM, XW_RELWAVENUM}},
    {XW_RELWAVENUM, {XW_SYSTEM, XW_WAVELENGTH, XW_ABSWAVENUM, XW_RELWAVENUM}},
    {XW_PARAMETRIC, {XW_PARAMETRIC, 0, 0, 0}},
};

struct UnitLabel
{
    int32_t unit;
    const char* text; // null: the record's calibration label
};
// A display unit missing from this table, such as XW_EVOLTS, ends up with an empty label in
// SetUnitLabel.
constexpr UnitLabel kUnitLabels[] = {
    {XW_SYSTEM, "Pixel"},
    {XW_WAVELENGTH, "Wavelength [nm]"},
    {XW_ABSWAVENUM, "Wavenumbers [cm -1]"},
    {XW_RELWAVENUM, "Raman shift [cm -1]"},
    {XW_DATA, nullptr},
    {XW_POLYNOM, nullptr},
    {XW_PARAMETRIC, nullptr},
};

// A label that fills its whole field has no terminating zero, so the search is bounded by the
// field. The view points into the record and is valid only while the label is unchanged.
std::string_view LabelText(const std::array<char, CalibRecord::kLabelWidth>& label)
{
    const auto* nul = static_cast<const char*>(std::memchr(label.data(), 0, label.size()));
    return std::string_view(label.data(), nul ? static_cast<std::size_t>(nul - label.data()) : label.size());
}

// Stored form offsets.
enum : std::size_t
{
    kOffOffset = 0,
    kOffFactor = 8,
    kOffDisplayUnit = 16,
    kOffReserved20 = 20,
    kOffUnitLabel = 21,
    kOffReserved61 = 61,
    kOffTablePointer = 64,
    kOffTableCount = 68,
    kOffReserved72 = 72,
    kOffValid = 104,
    kOffInputUnit = 108,
    kOffPolynomUnit = 112,
    kOffOrder = 116,
    kOffPairCount = 117,
    kOffReserved118 = 118,
    kOffPixelPos = 120,
    kOffPixelVal = 200,
    kOffCoeffs = 280,
    kOffLaserLine = 328,
    kOffReserved336 = 336,
    kOffCalibLabel = 338,
    kOffReserved378 = 378,
    kOffUsage = 380,
    kOffBins = 384,
};
// Each bin is three 4-byte integers. The assertion fails if the bin table no longer ends exactly
// at the stored size.
static_assert(kOffBins + CalibRecord::kBins * 12 == CalibRecord::kStoredSize);

template <std::size_t N, class T> void StoreBytes(uint8_t* p, const std::array<T, N>& a)
{
    static_assert(sizeof(T) == 1);
    std::memcpy(p, a.data(), N);
}

template <std::size_t N, class T> void LoadBytes(const uint8_t* p, std::array<T, N>& a)
{
    static_assert(sizeof(T) == 1);
    std::memcpy(a.data(), p, N);
}

template <std::size_t N> void StoreDoubles(uint8_t* p, const std::array<double, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        StoreLE<double>(p + 8 * i, a[i]);
}

template <std::size_t N> void LoadDoubles(const uint8_t* p, std::array<double, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        a[i] = LoadLE<double>(p + 8 * i);
}

} // namespace

// Least squares through the normal equations: a[j][k] sums x^(j+k) and the last column sums x^j *
// y. The pairs (1,3), (2,5), (3,7) with order 1 give rows 3 6 | 15 and 6 14 | 34, which solve to
// coefficients 1 and 2. There must be more pairs than the order; otherwise it returns 0 and leaves
// coefficients untouched. Entries above order are not written.
int FitPolynomial(const double* x, const double* y, int count, double* coefficients, int order)
{
    if (order < 0 || order >= count || order >= CalibRecord::kCoefficients) return 0;
    constexpr int kRows = CalibRecord::kCoefficients;
    constexpr int kCols = kRows + 1;
    double a[kRows][kCols] = {};
    const int rhs = order + 1;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j <= order; ++j) {
            for (int k = 0; k <= order; ++k)
                a[j][k] += (j == 0 && k == 0) ? 1.0 : std::pow(x[i], j + k);
            a[j][rhs] += j == 0 ? y[i] : std::pow(x[i], j) * y[i];
        }
    }
    // Gauss-Jordan without row exchange; a zero pivot leaves the remaining solutions at 0.
    int stoppedAt = -1;
    for (int p = 0; p <= order; ++p) {
        if (a[p][p] == 0.0) {
            stoppedAt = p;
            break;
        }
        // Starts right of the pivot because column p is still needed: a[p][p] as the divisor and
        // a[r][p] as the factor for the remaining columns. Later pivots don't read it.
        for (int q = p + 1; q < kCols; ++q) {
            a[p][q] /= a[p][p];
            for (int r = 0; r <= order; ++r)
                if (r != p) a[r][q] -= a[p][q] * a[r][p];
        }
    }
    // Two pairs with the same x, (2,3) and (2,5), make the second pivot 0 for order 1. The slope
    // is then set to 0 and the constant is 4, the mean of both values; the fit still reports
    // success.
    if (stoppedAt >= 0)
        for (int r = stoppedAt; r <= order; ++r)
            a[r][rhs] = 0.0;
    for (int k = 0; k <= order; ++k)
        coefficients[k] = a[k][rhs];
    return 1;
}

// Horner's scheme from the highest coefficient down: coefficients 1, 2, 3 at x = 2 give 3, then
// 3*2+2 = 8, then 8*2+1 = 17. The order is capped so that no index leaves the coefficient array,
// and a result smaller in size than kZeroBelow is returned as exactly 0.
double EvaluatePolynomial(double x, int order, const double* coefficients)
{
    if (order < 0) return 0.0;
    order = std::min(order, CalibRecord::kCoefficients - 1);
    double result = coefficients[order];
    for (int k = order - 1; k >= 0; --k)
        result = result * x + coefficients[k];
    return std::fabs(result) < kZeroBelow ? 0.0 : result;
}

double InvertPolynomial(double target, double xLow, double xHigh, int order, int unit,
                        const double* coefficients)
{
    double yLow = EvaluatePolynomial(xLow, order, coefficients);
    double yHigh = EvaluatePolynomial(xHigh, order, coefficients);
    // Values beyond the two ends are pulled to the nearer end value, so the answer stays inside
    // the given pixel range.
    target = std::clamp(target, std::min(yLow, yHigh), std::max(yLow, yHigh));
    if (order == 1) {
        // A flat line has no inverse: stay at the low end instead of dividing by zero.
        if (coefficients[1] == 0.0) return xLow;
        return (target - coefficients[0]) / coefficients[1];
    }
    double x = xLow;
    const bool rising = unit == XW_WAVELENGTH;
    // False position: each step draws a line between the bracket's ends and replaces one end with
    // the trial point. For x^2 in XW_WAVELENGTH on 1..3 with target 4, the first trial is 1.75
    // with value 3.0625, so the low end moves there and the next trial is about 1.947. Equal end
    // values, as with order 0, skip the loop and return xLow.
    for (int step = 0; step < kMaxInversionSteps && yHigh != yLow; ++step) {
        x = (xHigh - xLow) * (target - yLow) / (yHigh - yLow) + xLow;
        const double y = EvaluatePolynomial(x, order, coefficients);
        if (y == target) break;
        if ((y < target) == rising) {
            xLow = x;
            yLow = y;
        } else {
            xHigh = x;
            yHigh = y;
        }
    }
    return x;
}

// The single bin maps 4096 points one to one from chip pixel 1. CALIB_OFF makes all conversions
// pass values through, even though valid is set.
CalibRecord CalibRecord::MakeFresh()
{
    CalibRecord r;
    r.offset = 0.0;
    r.factor = 1.0;
    r.displayUnit = XW_SYSTEM;
    r.valid = 1;
    r.inputUnit = XW_SYSTEM;
    r.polynomUnit = XW_WAVELENGTH;
    r.usage = CALIB_OFF;
    r.bins[0] = {1, 4096, 1};
    return r;
}

// Reserved bytes are written as they were loaded, so a load and store keeps them. operator==
// relies on this form, so a field left out here would also drop out of comparisons.
std::array<uint8_t, CalibRecord::kStoredSize> CalibRecord::ToBytes() const
{
    std::array<uint8_t, kStoredSize> out{};
    uint8_t* p = out.data();
    StoreLE<double>(p + kOffOffset, offset);
    StoreLE<double>(p + kOffFactor, factor);
    StoreLE<int32_t>(p + kOffDisplayUnit, displayUnit);
    p[kOffReserved20] = reserved20;
    StoreBytes(p + kOffUnitLabel, unitLabel);
    StoreBytes(p + kOffReserved61, reserved61);
    StoreLE<uint32_t>(p + kOffTablePointer, 0); // an address means nothing on disk
    StoreLE<int32_t>(p + kOffTableCount, parametricCount);
    StoreBytes(p + kOffReserved72, reserved72);
    StoreLE<int32_t>(p + kOffValid, valid);
    StoreLE<int32_t>(p + kOffInputUnit, inputUnit);
    StoreLE<int32_t>(p + kOffPolynomUnit, polynomUnit);
    StoreLE<int8_t>(p + kOffOrder, order);
    StoreLE<int8_t>(p + kOffPairCount, pairCount);
    StoreBytes(p + kOffReserved118, reserved118);
    StoreDoubles(p + kOffPixelPos, pixelPos);
    StoreDoubles(p + kOffPixelVal, pixelVal);
    StoreDoubles(p + kOffCoeffs, coeffs);
    StoreLE<double>(p + kOffLaserLine, laserLine);
    StoreBytes(p + kOffReserved336, reserved336);
    StoreBytes(p + kOffCalibLabel, calibLabel);
    StoreBytes(p + kOffReserved378, reserved378);
    StoreLE<int32_t>(p + kOffUsage, usage);
    for (int i = 0; i < kBins; ++i) {
        StoreLE<int32_t>(p + kOffBins + 12 * i, bins[i].start);
        StoreLE<int32_t>(p + kOffBins + 12 * i + 4, bins[i].count);
        StoreLE<int32_t>(p + kOffBins + 12 * i + 8, bins[i].group);
    }
    return out;
}

// Values are taken as stored, without range checks. EffectiveOrder, EffectivePairs and BinsInUse
// limit them at the point of use, so other code should go through those rather than the raw
// fields.
CalibRecord CalibRecord::FromBytes(std::span<const uint8_t, kStoredSize> bytes)
{
    CalibRecord r;
    const uint8_t* p = bytes.data();
    r.offset = LoadLE<double>(p + kOffOffset);
    r.factor = LoadLE<double>(p + kOffFactor);
    r.displayUnit = LoadLE<int32_t>(p + kOffDisplayUnit);
    r.reserved20 = p[kOffReserved20];
    LoadBytes(p + kOffUnitLabel, r.unitLabel);
    LoadBytes(p + kOffReserved61, r.reserved61);
    // The stored table slot and count are ignored: no table comes from storage.
    r.parametricTable.reset();
    // Until AttachParametricTable is called, TableEntries is 0 and parametric conversions return
    // their input.
    r.parametricCount = 0;
    LoadBytes(p + kOffReserved72, r.reserved72);
    r.valid = LoadLE<int32_t>(p + kOffValid);
    r.inputUnit = LoadLE<int32_t>(p + kOffInputUnit);
    r.polynomUnit = LoadLE<int32_t>(p + kOffPolynomUnit);
    r.order = LoadLE<int8_t>(p + kOffOrder);
    r.pairCount = LoadLE<int8_t>(p + kOffPairCount);
    LoadBytes(p + kOffReserved118, r.reserved118);
    LoadDoubles(p + kOffPixelPos, r.pixelPos);
    LoadDoubles(p + kOffPixelVal, r.pixelVal);
    LoadDoubles(p + kOffCoeffs, r.coeffs);
    r.laserLine = LoadLE<double>(p + kOffLaserLine);
    LoadBytes(p + kOffReserved336, r.reserved336);
    LoadBytes(p + kOffCalibLabel, r.calibLabel);
    LoadBytes(p + kOffReserved378, r.reserved378);
    r.usage = LoadLE<int32_t>(p + kOffUsage);
    for (int i = 0; i < kBins; ++i) {
        r.bins[i].start = LoadLE<int32_t>(p + kOffBins + 12 * i);
        r.bins[i].count = LoadLE<int32_t>(p + kOffBins + 12 * i + 4);
        r.bins[i].group = LoadLE<int32_t>(p + kOffBins + 12 * i + 8);
    }
    return r;
}

// The tables are compared by pointer, so two records with separate tables of equal content are
// unequal. Doubles are compared by their stored bits, which makes 0.0 and -0.0 differ.
bool CalibRecord::operator==(const CalibRecord& other) const
{
    return parametricTable == other.parametricTable && ToBytes() == other.ToBytes();
}

// Sets table and count together; a null table detaches the old one and sets the count to 0.
void CalibRecord::AttachParametricTable(std::shared_ptr<const std::vector<double>> table)
{
    parametricTable = std::move(table);
    parametricCount =
        parametricTable ? static_cast<int32_t>(std::min<std::size_t>(parametricTable->size(), INT32_MAX)) : 0;
}

const double* CalibRecord::Table() const
{
    return parametricTable ? parametricTable->data() : nullptr;
}

// Takes the smaller of the count and the real size, so every index below the result lies inside
// the table.
int CalibRecord::TableEntries() const
{
    if (!parametricTable || parametricCount <= 0) return 0;
    return static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(parametricCount), parametricTable->size()));
}

// Covers the unit stage only. The bin map has its own test and still applies to XW_SYSTEM when
// valid is 0.
bool CalibRecord::IsIdentity() const
{
    return valid == 0 || usage == CALIB_OFF;
}

int CalibRecord::EffectiveOrder() const
{
    return std::clamp<int>(order, 0, kCoefficients - 1);
}

int CalibRecord::EffectivePairs() const
{
    return std::clamp<int>(pairCount, 0, kMaxPairs);
}

int CalibRecord::BinsInUse() const
{
    // A count or group of 0 (or less, from a damaged record) ends the map.
    int n = 0;
    // A positive group is also what lets the bin conversions divide by it without a test of their
    // own.
    while (n < kBins && bins[n].count > 0 && bins[n].group > 0)
        ++n;
    return n;
}

// On failure valid becomes 0, which makes IsIdentity true, so the unit conversions pass values
// through until a later call succeeds.
bool CalibRecord::Calibrate(bool mapPixels)
{
    bool ok = false;
    switch (inputUnit) {
    case XW_SYSTEM:
        order = 1;
        coeffs[0] = 1.0;
        coeffs[1] = 1.0;
        ok = true;
        break;
    case XW_DATA:
        // The line is evaluated at x - 1, so chip pixel 1 gives offset itself: offset 10 and
        // factor 0.5 put pixel 3 at 11. A factor of 0 would be a flat line with no way back.
        if (factor != 0.0) {
            order = 1;
            coeffs[0] = offset;
            coeffs[1] = factor;
            ok = true;
        }
        break;
    case XW_POLYNOM:
    case XW_WAVELENGTH:
    case XW_ABSWAVENUM:
    case XW_RELWAVENUM: {
        const int n = EffectivePairs();
        double x[kMaxPairs] = {};
        double y[kMaxPairs] = {};
        for (int i = 0; i < n; ++i) {
            x[i] = mapPixels ? DataPointToChipPixel(pixelPos[i]) : pixelPos[i];
            // The fit is made in wavelengths, so wavenumber inputs are converted first. XW_POLYNOM
            // values match no conversion and go in unchanged.
            y[i] = ConvertUnits(inputUnit, XW_WAVELENGTH, pixelVal[i], laserLine);
        }
        ok = FitPolynomial(x, y, n, coeffs.data(), order) == 1;
        break;
    }
    case XW_PARAMETRIC:
        ok = TableEntries() >= 1;
        break;
    default:
        break;
    }
    valid = ok ? 1 : 0;
    return ok;
}

// Wavenumbers are 1e7 / nm, and a relative one is the laser's wavenumber minus the absolute one.
// With a laser at 500 nm (20000), 625 nm is 16000 absolute and 4000 relative; back, 1e7 / (20000 -
// 4000) = 625. Inputs that would divide by zero give 0, and unit pairs not listed return the value
// unchanged.
double CalibRecord::ConvertUnits(int32_t from, int32_t to, double value, double laserLine)
{
    const double l = laserLine != 0.0 ? 1e7 / laserLine : 0.0;
    if (from == XW_WAVELENGTH && to == XW_ABSWAVENUM) return value != 0.0 ? 1e7 / value : 0.0;
    if (from == XW_WAVELENGTH && to == XW_RELWAVENUM) return value != 0.0 ? l - 1e7 / value : 0.0;
    if (from == XW_ABSWAVENUM && to == XW_WAVELENGTH) return value != 0.0 ? 1e7 / value : 0.0;
    if (from == XW_ABSWAVENUM && to == XW_RELWAVENUM) return l - value;
    if (from == XW_RELWAVENUM && to == XW_WAVELENGTH) return (l - value) != 0.0 ? 1e7 / (l - value) : 0.0;
    if (from == XW_RELWAVENUM && to == XW_ABSWAVENUM) return l - value;
    return value;
}

// Returns the centre of the chip pixels grouped into the point. With bins {start 1, count 4, group
// 2} and {11, 6, 3}, point 1 gives 1.5, between pixels 1 and 2. Point 3 is past the first bin's 2
// points, so it becomes point 1 of the second and gives 1 + 0 + 11 = 12. Points beyond the map
// continue in the last bin.
double CalibRecord::DataPointToChipPixelAs(double p, int32_t unit) const
{
    if (usage == CALIB_OFF || unit == XW_PARAMETRIC || (valid == 0 && unit != XW_SYSTEM)) return p;
    const int inUse = BinsInUse();
    if (inUse == 0) return p;
    int i = 0;
    while (i < inUse) {
        const double points = bins[i].count / bins[i].group;
        if (p <= points || i + 1 >= inUse) break;
        p -= points;
        ++i;
    }
    const Bin& b = bins[i];
    return (b.group - 1) / 2.0 + (p - 1.0) * b.group + b.start;
}

// Counts the points of the bins passed, then the whole groups inside the bin reached. With bins
// {1, 4, 2} and {11, 6, 3}, pixel 12 passes 2 points and gives 3, and pixel 14 gives 4. NaN and an
// empty map return q unchanged.
double CalibRecord::ChipPixelToDataPointAs(double q, int32_t unit) const
{
    if (usage == CALIB_OFF || unit == XW_PARAMETRIC || (valid == 0 && unit != XW_SYSTEM)) return q;
    const int inUse = BinsInUse();
    // Beyond 2^53 a position has no fraction and no bin; leave it as it is.
    if (inUse == 0 || !(std::fabs(q) < 9007199254740992.0)) return q;
    const int64_t n = SaturatingTruncate(q);
    double result = 1.0;
    int i = 0;
    while (i < inUse) {
        // Added in 64 bits because start and count come straight from storage and their sum could
        // overflow an int32_t.
        if (int64_t{bins[i].start} + bins[i].count > n || i + 1 >= inUse) break;
        result += bins[i].count / bins[i].group;
        ++i;
    }
    const Bin& b = bins[i];
    // Integer division as the map counts whole bins; the fraction of the pixel follows.
    result += static_cast<double>((n - b.start) / b.group) + (q - static_cast<double>(n)) / b.group;
    return result;
}

double CalibRecord::DataPointToChipPixel(double dataPoint) const
{
    return DataPointToChipPixelAs(dataPoint, displayUnit);
}

double CalibRecord::ChipPixelToDataPoint(double chipPixel) const
{
    return ChipPixelToDataPointAs(chipPixel, displayUnit);
}

double CalibRecord::FirstChipPixel() const
{
    return bins[0].start;
}

// An empty map gives 0. Otherwise it is the last pixel of the last bin in use: start 11 and count
// 6 give 16.
double CalibRecord::LastChipPixel() const
{
    const int inUse = BinsInUse();
    if (inUse == 0) return 0.0;
    return static_cast<double>(int64_t{bins[inUse - 1].start} + bins[inUse - 1].count - 1);
}

double CalibRecord::ChipPixelToUnitAs(double x, int32_t unit) const
{
    if (IsIdentity()) return x;
    const int ord = EffectiveOrder();
    switch (unit) {
    case XW_DATA:
        return EvaluatePolynomial(x - 1.0, ord, coeffs.data());
    case XW_POLYNOM:
        return EvaluatePolynomial(x, ord, coeffs.data());
    case XW_PARAMETRIC: {
        const int n = TableEntries();
        if (n == 0) return x;
        // Entry 0 belongs to pixel 1. Positions outside the table take its first or last entry:
        // with 3 entries, 7.9 reads index 2 and 0.2 reads index 0.
        const int64_t index = std::clamp<int64_t>(SaturatingTruncate(x) - 1, 0, n - 1);
        return Table()[index];
    }
    case XW_WAVELENGTH:
    case XW_ABSWAVENUM:
    case XW_RELWAVENUM:
    case XW_EVOLTS:
        // The polynomial yields polynomUnit, so its result still has to be converted to the unit
        // asked for.
        return ConvertUnits(polynomUnit, unit, EvaluatePolynomial(x, ord, coeffs.data()), laserLine);
    default:
        return x;
    }
}

double CalibRecord::UnitToChipPixelAs(double v, int32_t unit) const
{
    if (IsIdentity()) return v;
    const int ord = EffectiveOrder();
    const double xLow = FirstChipPixel();
    const double xHigh = LastChipPixel();
    switch (unit) {
    case XW_DATA:
        // The added 1 undoes the x - 1 of ChipPixelToUnitAs: with offset 10 and factor 0.5, the
        // value 11 inverts to 2 and returns pixel 3.
        return InvertPolynomial(v, xLow, xHigh, ord, XW_POLYNOM, coeffs.data()) + 1.0;
    case XW_POLYNOM:
        return InvertPolynomial(v, xLow, xHigh, ord, XW_POLYNOM, coeffs.data());
    case XW_PARAMETRIC: {
        const int n = TableEntries();
        if (n < 2) return v;
        const double* t = Table();
        int64_t i0 = std::clamp<int64_t>(SaturatingTruncate(xLow), 1, n) - 1;
        int64_t i1 = std::clamp<int64_t>(SaturatingTruncate(xHigh), 1, n) - 1;
        const auto between = [](double v, double a, double b) {
            return std::min(a, b) <= v && v <= std::max(a, b);
        };
        // A value outside the two end entries, or equal to one, skips the search and goes to the
        // nearer end.
        if (std::min(t[i0], t[i1]) < v && v < std::max(t[i0], t[i1])) {
            // The table may rise or fall; keep v between the two ends.
            while (i1 - i0 > 1) {
                // Halves the range while v stays between its two ends, which needs a table that
                // only rises or only falls. For entries 10, 20, 40 and v = 27, the middle entry 20
                // becomes the low end and the search stops. 20 is nearer than 40, so the result is
                // pixel 2.
                const int64_t mid = i0 + (i1 - i0) / 2;
                if (between(v, t[i0], t[mid]))
                    i1 = mid;
                else
                    i0 = mid;
            }
        }
        // On a tie the higher index wins.
        const int64_t nearer = std::fabs(t[i0] - v) < std::fabs(t[i1] - v) ? i0 : i1;
        return static_cast<double>(nearer + 1);
    }
    case XW_WAVELENGTH:
    case XW_ABSWAVENUM:
    case XW_RELWAVENUM:
    case XW_EVOLTS: {
        // The reverse order of ChipPixelToUnitAs: first to the polynomial's own unit, then through
        // its inverse.
        const double converted = ConvertUnits(unit, polynomUnit, v, laserLine);
        return InvertPolynomial(converted, xLow, xHigh, ord, polynomUnit, coeffs.data());
    }
    default:
        return v;
    }
}

double CalibRecord::ChipPixelToUnit(double chipPixel) const
{
    return ChipPixelToUnitAs(chipPixel, displayUnit);
}

double CalibRecord::UnitToChipPixel(double value) const
{
    return UnitToChipPixelAs(value, displayUnit);
}

// Both stages must get the same unit, since the bin map is skipped for XW_PARAMETRIC, whose table
// is indexed by the data point itself.
double CalibRecord::PixelToUnit(double dataPoint) const
{
    return ChipPixelToUnitAs(DataPointToChipPixelAs(dataPoint, displayUnit), displayUnit);
}

double CalibRecord::UnitToPixel(double value) const
{
    return ChipPixelToDataPointAs(UnitToChipPixelAs(value, displayUnit), displayUnit);
}

// Independent of displayUnit, so the bin map applies even while the parametric unit is on display.
double CalibRecord::PixelToWavelength(double dataPoint) const
{
    return ChipPixelToUnitAs(DataPointToChipPixelAs(dataPoint, XW_WAVELENGTH), XW_WAVELENGTH);
}

double CalibRecord::WavelengthToPixel(double nm) const
{
    return ChipPixelToDataPointAs(UnitToChipPixelAs(nm, XW_WAVELENGTH), XW_WAVELENGTH);
}

// XW_SYSTEM means chip pixels here, not data points, so only conversions to or from it use the
// calibration curve. Other pairs go through the formulas of ConvertUnits.
double CalibRecord::ConvertValue(int32_t from, int32_t to, double value) const
{
    if (IsIdentity() || from == to) return value;
    if (to == XW_SYSTEM) return UnitToChipPixelAs(value, from);
    if (from == XW_SYSTEM) return ChipPixelToUnitAs(value, to);
    return ConvertUnits(from, to, value, laserLine);
}

// Returns 0 and keeps the current unit when the rule for polynomUnit does not list the new one.
int CalibRecord::SetDisplayUnit(int32_t unit)
{
    for (const auto& rule : kDisplayUnitRules) {
        if (rule.polynomUnit != polynomUnit) continue;
        for (int32_t accepted : rule.accepted) {
            if (accepted != 0 && accepted == unit) {
                displayUnit = unit;
                return 1;
            }
        }
        return 0;
    }
    // Polynomial units without a rule (electron volts, damaged values) accept
    // every unit and store none.
    return 1;
}

int CalibRecord::CheckLaserLine()
{
    // With a laser line of 0 the laser's wavenumber counts as 0, so 625 nm would show as a shift
    // of -16000. The display falls back to absolute wavenumbers before the message appears.
    if (displayUnit == XW_RELWAVENUM && laserLine == 0.0) {
        displayUnit = XW_ABSWAVENUM;
        DocReport::Show(DocReport::Kind::Error,
                        "A Laser Line of 0 When Using Relative Wavenumbers Is Invalid !");
        return 0;
    }
    return 1;
}

void CalibRecord::SetUnitLabel()
{
    std::string_view text;
    for (const auto& entry : kUnitLabels) {
        if (entry.unit == displayUnit) {
            text = entry.text ? std::string_view(entry.text) : LabelText(calibLabel);
            break;
        }
    }
    // Copy first: the calibration label may be the source.
    char copy[kLabelWidth] = {};
    // Longer text is cut to the field. Shorter text is followed by zeros, so nothing of the
    // previous label remains.
    const std::size_t n = std::min(text.size(), kLabelWidth);
    if (n > 0) std::memcpy(copy, text.data(), n);
    std::memcpy(unitLabel.data(), copy, kLabelWidth);
}

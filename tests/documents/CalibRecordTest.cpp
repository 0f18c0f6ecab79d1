/*
 * Checks the calibration record that turns detector pixels into wavelengths, wavenumbers or user
 * units, and the polynomial functions it rests on. A test typically fills the fields of a fresh
 * record, calls Calibrate to turn them into coeffs and a valid flag, and then reads PixelToUnit
 * and UnitToPixel, whose answers also depend on usage and displayUnit. Calibrate has to come after
 * the fields are set, because changing a pair does not by itself refresh the coefficients. Bins
 * add a step between data points and chip pixels, and a parametric table can take the place of the
 * polynomial. The stored form is checked as raw bytes at fixed offsets.
 */
#include "documents/CalibRecord.h"
#include "documents/DocReport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Collects the reports made while it lives. The handler is a plain function without an object, so
// the log has to be static and outlives the capture; the destructor therefore restores the
// previous handler and also empties the log, or the next capture would start with old entries. Two
// captures alive together would share one log.
struct ReportCapture
{
    ReportCapture() { previous = DocReport::SetHandler(&Record); }
    ~ReportCapture()
    {
        DocReport::SetHandler(previous);
        log().clear();
    }
    static void Record(DocReport::Kind kind, const std::string& text) { log().push_back({kind, text}); }
    static std::vector<std::pair<DocReport::Kind, std::string>>& log()
    {
        static std::vector<std::pair<DocReport::Kind, std::string>> l;
        return l;
    }
    DocReport::Handler previous;
};

// Wavelength calibration from two pairs, order 1, one bin of single pixels.
CalibRecord TwoPointWavelength()
{
    // A fresh record already has valid set to 1, so valid says nothing about these pairs until the
    // caller has run Calibrate.
    CalibRecord r = CalibRecord::MakeFresh();
    r.inputUnit = XW_WAVELENGTH;
    r.polynomUnit = XW_WAVELENGTH;
    r.displayUnit = XW_WAVELENGTH;
    r.usage = CALIB_MANUAL;
    r.order = 1;
    r.pairCount = 2;
    // The line through (100, 500) and (200, 600) is 400 + pixel, which is what the tests expect
    // from the fit.
    r.pixelPos[0] = 100;
    r.pixelVal[0] = 500.0;
    r.pixelPos[1] = 200;
    r.pixelVal[1] = 600.0;
    return r;
}

std::string Label(const std::array<char, CalibRecord::kLabelWidth>& a)
{
    // The search is bounded by the array, because a label that fills its whole width has no
    // terminator; then the full width is returned.
    const auto* nul = static_cast<const char*>(std::memchr(a.data(), 0, a.size()));
    return std::string(a.data(), nul ? static_cast<std::size_t>(nul - a.data()) : a.size());
}

TEST(CalibRecord, TwoPointWavelengthFitShowsAndInverts)
{
    CalibRecord r = TwoPointWavelength();
    ASSERT_TRUE(r.Calibrate(false));
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.coeffs[0], 400.0, 1e-9);
    EXPECT_NEAR(r.coeffs[1], 1.0, 1e-12);
    EXPECT_NEAR(r.PixelToUnit(150), 550.0, 1e-9);
    EXPECT_NEAR(r.UnitToPixel(550.0), 150.0, 1e-9);
    EXPECT_NEAR(r.PixelToWavelength(150), 550.0, 1e-9);
    EXPECT_NEAR(r.WavelengthToPixel(550.0), 150.0, 1e-9);

    // Changing the display unit needs no new fit: the coefficients stay in nm and the result is
    // converted on reading. Pixel 150 is 550 nm, which is 1e7 / 550, about 18181.8 per cm.
    ASSERT_EQ(r.SetDisplayUnit(XW_ABSWAVENUM), 1);
    EXPECT_NEAR(r.PixelToUnit(150), 1e7 / 550.0, 1e-6);
    EXPECT_NEAR(r.UnitToPixel(1e7 / 550.0), 150.0, 1e-6);
    EXPECT_NEAR(r.PixelToWavelength(150), 550.0, 1e-9) << "wavelength whatever the display unit";
    EXPECT_EQ(r.displayUnit, XW_ABSWAVENUM) << "the display unit is restored";
}

TEST(CalibRecord, QuadraticFitRecoversItsCoefficients)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.inputUnit = XW_POLYNOM;
    r.polynomUnit = XW_POLYNOM;
    r.displayUnit = XW_POLYNOM;
    r.usage = CALIB_MANUAL;
    r.order = 2;
    r.pairCount = 5;
    // Five points at 10, 110, 210, 310 and 410 lie exactly on the curve, so the least squares fit
    // must return the curve itself. The first value is 3 + 5 + 0.1 = 8.1.
    for (int i = 0; i < 5; ++i) {
        const double x = 10.0 + 100.0 * i;
        r.pixelPos[i] = x;
        r.pixelVal[i] = 3.0 + 0.5 * x + 0.001 * x * x;
    }
    ASSERT_TRUE(r.Calibrate(false));
    EXPECT_NEAR(r.coeffs[0], 3.0, 1e-6);
    EXPECT_NEAR(r.coeffs[1], 0.5, 1e-8);
    EXPECT_NEAR(r.coeffs[2], 0.001, 1e-10);
    // Falling is assumed for user units; this polynomial rises, so check only the forward direction.
    EXPECT_NEAR(r.PixelToUnit(250.0), 3.0 + 125.0 + 62.5, 1e-6);
}

TEST(CalibRecord, RelativeWavenumbersWithoutLaserLine)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.inputUnit = XW_RELWAVENUM;
    r.polynomUnit = XW_WAVELENGTH;
    r.usage = CALIB_MANUAL;
    r.order = 1;
    r.pairCount = 2;
    r.pixelPos = {100, 200};
    r.pixelVal = {-20000.0, -10000.0};
    // The input unit differs from the polynomial unit, so Calibrate converts the values before
    // fitting. With no laser line the laser term is 0, which is why the inputs are negative: 1e7 /
    // 20000 = 500.
    ASSERT_TRUE(r.Calibrate(false));
    // The values became 1e7 / (0 - value) nm: 500 and 1000.
    EXPECT_NEAR(EvaluatePolynomial(100, 1, r.coeffs.data()), 500.0, 1e-9);
    EXPECT_NEAR(EvaluatePolynomial(200, 1, r.coeffs.data()), 1000.0, 1e-9);

    ReportCapture capture;
    r.displayUnit = XW_RELWAVENUM;
    // A failed check does three things: it answers 0, falls back to absolute wavenumbers and
    // reports one error.
    EXPECT_EQ(r.CheckLaserLine(), 0);
    EXPECT_EQ(r.displayUnit, XW_ABSWAVENUM);
    ASSERT_EQ(ReportCapture::log().size(), 1u);
    EXPECT_EQ(ReportCapture::log()[0].first, DocReport::Kind::Error);
    EXPECT_EQ(ReportCapture::log()[0].second,
              "A Laser Line of 0 When Using Relative Wavenumbers Is Invalid !");

    // The failed check changed the display unit, so it is set again before the check with a laser
    // line. The log must stay at one entry, since a passing check reports nothing.
    r.displayUnit = XW_RELWAVENUM;
    r.laserLine = 532.0;
    EXPECT_EQ(r.CheckLaserLine(), 1);
    EXPECT_EQ(r.displayUnit, XW_RELWAVENUM);
    EXPECT_EQ(ReportCapture::log().size(), 1u);
}

TEST(CalibRecord, RamanShiftRoundTrip)
{
    CalibRecord r = TwoPointWavelength();
    r.laserLine = 450.0;
    ASSERT_TRUE(r.Calibrate(false));
    ASSERT_EQ(r.SetDisplayUnit(XW_RELWAVENUM), 1);
    const double shift = r.PixelToUnit(150);
    // The shift is the laser's wavenumber minus the signal's: 22222.2 - 18181.8, about 4040.4 per
    // cm for 450 nm and 550 nm.
    EXPECT_NEAR(shift, 1e7 / 450.0 - 1e7 / 550.0, 1e-6);
    EXPECT_NEAR(r.UnitToPixel(shift), 150.0, 1e-6);
}

TEST(CalibRecord, TooFewPairsForTheOrderLeaveTheRecordInvalid)
{
    CalibRecord r = TwoPointWavelength();
    r.order = 2;
    // Order 2 needs three pairs and the record has two. The sevens are markers that show whether
    // the refused fit wrote to the coefficients.
    r.coeffs = {7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(r.Calibrate(false));
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.coeffs[0], 7.0) << "a refused fit keeps the old coefficients";
    EXPECT_EQ(r.PixelToUnit(150), 150.0) << "an invalid record shows pixels";
}

TEST(CalibRecord, FitPolynomialRefusals)
{
    const double x[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double y[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct
    {
        int count;
        int order;
        int answer;
    } cases[] = {{2, 2, 0}, {2, 1, 1}, {8, 6, 0}, {8, 5, 1}, {3, -1, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        // The nines show that a refusal leaves the caller's array alone.
        double coeffs[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(FitPolynomial(x, y, c.count, coeffs, c.order), c.answer) << c.count << "/" << c.order;
        if (c.answer == 0) {
            EXPECT_EQ(coeffs[0], 9.0);
        }
    }
}

TEST(CalibRecord, ZeroPivotGivesZerosForTheRest)
{
    // All x equal: the normal equations are singular at the second pivot.
    const double x[] = {0, 0, 0};
    const double y[] = {4, 4, 4};
    double coeffs[6] = {9, 9, 9, 9, 9, 9};
    // With x at 0 throughout, the equations are 3 c0 = 12 and 0 c1 = 0. The first gives 4, the
    // second has a zero pivot and gives 0. The answer is still 1, so a caller cannot tell a
    // singular fit from a good one by it.
    EXPECT_EQ(FitPolynomial(x, y, 3, coeffs, 1), 1);
    EXPECT_EQ(coeffs[0], 4.0);
    EXPECT_EQ(coeffs[1], 0.0);
}

TEST(CalibRecord, EvaluateCutsTinyValuesAndGuardsTheOrder)
{
    const double c[6] = {5e-07, 0, 0, 0, 0, 0};
    // A result as small as 5e-07 comes back as exactly 0.
    EXPECT_EQ(EvaluatePolynomial(3.0, 0, c), 0.0);
    const double d[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(EvaluatePolynomial(2.0, 2, d), 1 + 4 + 12);
    // The array has six entries, so an order of 100 must not be followed past the sixth. A
    // negative order has no terms to add and gives 0.
    EXPECT_EQ(EvaluatePolynomial(2.0, 100, d), 1 + 4 + 12) << "orders above 5 use the six coefficients";
    EXPECT_EQ(EvaluatePolynomial(2.0, -4, d), 0.0);
}

TEST(CalibRecord, InvertFindsFallingAndRisingPolynomials)
{
    // Rising wavelength: 400 + x + 0.001 x^2.
    const double rising[6] = {400, 1, 0.001, 0, 0, 0};
    // The target is computed from a known pixel, 400 + 321 + 103.041 = 824.041, and the inversion
    // must find that pixel between 1 and 1024. Rising curves are passed with the wavelength unit
    // and falling ones with absolute wavenumbers.
    const double target = EvaluatePolynomial(321.0, 2, rising);
    EXPECT_NEAR(InvertPolynomial(target, 1, 1024, 2, XW_WAVELENGTH, rising), 321.0, 1e-3);
    // Falling wavenumbers: 20000 - 3x - 0.001 x^2.
    const double falling[6] = {20000, -3, -0.001, 0, 0, 0};
    const double t2 = EvaluatePolynomial(700.0, 2, falling);
    EXPECT_NEAR(InvertPolynomial(t2, 1, 1024, 2, XW_ABSWAVENUM, falling), 700.0, 1e-3);
    // Targets beyond the ends are clamped.
    const double line[6] = {400, 1, 0, 0, 0, 0};
    // On this line pixel 1 is 401 and pixel 1024 is 1424, so 10 lies below the range and 1e9 above
    // it.
    EXPECT_EQ(InvertPolynomial(10.0, 1, 1024, 1, XW_WAVELENGTH, line), 1.0);
    EXPECT_EQ(InvertPolynomial(1e9, 1, 1024, 1, XW_WAVELENGTH, line), 1024.0);
    // A flat line never divides by zero.
    const double flat[6] = {5, 0, 0, 0, 0, 0};
    // Each pixel fits a flat line equally well; the answer is the lower end, also when a higher
    // order is given with zero coefficients.
    EXPECT_EQ(InvertPolynomial(5.0, 1, 1024, 1, XW_WAVELENGTH, flat), 1.0);
    EXPECT_EQ(InvertPolynomial(5.0, 1, 1024, 3, XW_WAVELENGTH, flat), 1.0);
}

TEST(CalibRecord, UnitConversionTable)
{
    const double laser = 500.0;
    // The laser's own wavenumber, 20000 here. A relative wavenumber is this minus the absolute
    // one, so light of shorter wavelength than the laser gets a negative shift: 400 nm gives 20000
    // - 25000 = -5000.
    const double l = 1e7 / laser;
    // A zero wavelength or wavenumber converts to 0, because 1e7 / 0 has no usable value; the same
    // holds for a relative value equal to l, whose absolute wavenumber is 0. A laser of 0 adds no
    // term, so 1000 becomes -1000. The electron volt, system and polynomial rows come back
    // unchanged.
    const struct
    {
        int32_t from, to;
        double value, laser, result;
    } cases[] = {
        {XW_WAVELENGTH, XW_WAVELENGTH, 550, laser, 550},
        {XW_WAVELENGTH, XW_ABSWAVENUM, 500, laser, 20000},
        {XW_WAVELENGTH, XW_ABSWAVENUM, 0, laser, 0},
        {XW_WAVELENGTH, XW_RELWAVENUM, 400, laser, l - 25000},
        {XW_WAVELENGTH, XW_RELWAVENUM, 0, laser, 0},
        {XW_ABSWAVENUM, XW_WAVELENGTH, 25000, laser, 400},
        {XW_ABSWAVENUM, XW_WAVELENGTH, 0, laser, 0},
        {XW_ABSWAVENUM, XW_RELWAVENUM, 15000, laser, l - 15000},
        {XW_RELWAVENUM, XW_WAVELENGTH, 10000, laser, 1e7 / (l - 10000)},
        {XW_RELWAVENUM, XW_WAVELENGTH, l, laser, 0},
        {XW_RELWAVENUM, XW_ABSWAVENUM, 1000, laser, l - 1000},
        {XW_RELWAVENUM, XW_ABSWAVENUM, 1000, 0.0, -1000},
        {XW_EVOLTS, XW_WAVELENGTH, 2.5, laser, 2.5},
        {XW_SYSTEM, XW_ABSWAVENUM, 7, laser, 7},
        {XW_POLYNOM, XW_DATA, 7, laser, 7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CalibRecord::ConvertUnits(c.from, c.to, c.value, c.laser), c.result)
            << c.from << "->" << c.to << " of " << c.value;
}

TEST(CalibRecord, BinningMapBetweenDataPointsAndChipPixels)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.usage = CALIB_MANUAL;
    // A bin holds its first chip pixel, its number of chip pixels and how many of them make one
    // data point. Data point 2 covers pixels 3 and 4, so its centre is 3.5.
    r.bins[0] = {1, 1000, 2};
    EXPECT_EQ(r.DataPointToChipPixel(1), 1.5);
    EXPECT_EQ(r.DataPointToChipPixel(2), 3.5);
    // The way back does not remove the half pixel to the centre: 1 + (3.5 - 1) / 2 = 2.25. Going
    // to the chip and back therefore does not return data point 2 exactly.
    EXPECT_EQ(r.ChipPixelToDataPoint(3.5), 2.25);
    EXPECT_EQ(r.FirstChipPixel(), 1.0);
    EXPECT_EQ(r.LastChipPixel(), 1000.0);
}

TEST(CalibRecord, BinningMapWithTwoRuns)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.usage = CALIB_MANUAL;
    r.bins[0] = {1, 10, 2};  // data points 1-5
    r.bins[1] = {11, 10, 1}; // data points 6-15
    const struct
    {
        double point, chip;
    } cases[] = {{1, 1.5}, {5, 9.5}, {6, 11}, {15, 20}, {16, 21}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.DataPointToChipPixel(c.point), c.chip) << c.point;
    }
    EXPECT_EQ(r.ChipPixelToDataPoint(11), 6.0);
    EXPECT_EQ(r.ChipPixelToDataPoint(20), 15.0);
    EXPECT_EQ(r.LastChipPixel(), 20.0);
}

TEST(CalibRecord, AGroupOfZeroEndsTheMap)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.usage = CALIB_MANUAL;
    r.bins[0] = {1, 10, 2};
    r.bins[1] = {11, 10, 0};
    // Only the first run counts, so the last pixel is 1 + 10 - 1 = 10. Positions beyond it must
    // still come out finite, which a division by the group of 0 would prevent.
    EXPECT_EQ(r.LastChipPixel(), 10.0);
    EXPECT_TRUE(std::isfinite(r.ChipPixelToDataPoint(15.0)));
    EXPECT_TRUE(std::isfinite(r.DataPointToChipPixel(8.0)));

    // A map whose first entry is unusable leaves positions as they are.
    r.bins[0] = {1, 10, 0};
    EXPECT_EQ(r.ChipPixelToDataPoint(7.5), 7.5);
    EXPECT_EQ(r.DataPointToChipPixel(7.5), 7.5);
    // With no usable run there is no last pixel, and the answer is 0.
    r.bins[0] = {0, 0, 0};
    EXPECT_EQ(r.LastChipPixel(), 0.0);
}

TEST(CalibRecord, FarChipPositionsComeBackUnchanged)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.usage = CALIB_MANUAL;
    r.bins[0] = {404232216, 1000, 3};
    // These positions lie outside the range of a 64-bit integer, about 9.22e18 either way, where
    // C++ leaves the conversion from double undefined. They must be returned as given.
    for (double q : {-1e19, 1e300, -9.3e18}) {
        EXPECT_EQ(r.ChipPixelToDataPoint(q), q) << q;
    }
    // NaN is unequal to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(r.ChipPixelToDataPoint(std::nan(""))));
}

TEST(CalibRecord, BinningMapIsIdentityWhenNotInUse)
{
    const struct
    {
        const char* what;
        int32_t usage, displayUnit, valid;
    } cases[] = {
        {"usage off", CALIB_OFF, XW_WAVELENGTH, 1},
        {"parametric display", CALIB_MANUAL, XW_PARAMETRIC, 1},
        {"invalid and not pixels", CALIB_MANUAL, XW_WAVELENGTH, 0},
    };
    for (const auto& c : cases) {
        CalibRecord r = CalibRecord::MakeFresh();
        // In force, this bin would turn data point 2 into 3.5 and chip pixel 3.5 into 2.25, so
        // unchanged values show that the map is off. Each case has a single reason for that.
        r.bins[0] = {1, 1000, 2};
        r.usage = c.usage;
        r.displayUnit = c.displayUnit;
        r.valid = c.valid;
        EXPECT_EQ(r.DataPointToChipPixel(2), 2.0) << c.what;
        EXPECT_EQ(r.ChipPixelToDataPoint(3.5), 3.5) << c.what;
    }
    CalibRecord pixels = CalibRecord::MakeFresh();
    pixels.bins[0] = {1, 1000, 2};
    pixels.usage = CALIB_MANUAL;
    pixels.valid = 0;
    pixels.displayUnit = XW_SYSTEM;
    EXPECT_EQ(pixels.DataPointToChipPixel(2), 3.5) << "pixels map even when not valid";
}

TEST(CalibRecord, UsageOffIsTheIdentityForEveryUnit)
{
    CalibRecord r = TwoPointWavelength();
    // The fit comes first so that the identity can only be due to the usage: with calibration on,
    // pixel 37 would read 437 nm.
    ASSERT_TRUE(r.Calibrate(false));
    r.usage = CALIB_OFF;
    // The loop relies on the units being consecutive integers from XW_NONE to XW_PARAMETRIC.
    for (int32_t unit = XW_NONE; unit <= XW_PARAMETRIC; ++unit) {
        r.displayUnit = unit;
        EXPECT_EQ(r.PixelToUnit(37.0), 37.0) << unit;
        EXPECT_EQ(r.UnitToPixel(37.0), 37.0) << unit;
        EXPECT_EQ(r.ConvertValue(unit, XW_SYSTEM, 37.0), 37.0) << unit;
    }
}

TEST(CalibRecord, OffsetAndFactor)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.inputUnit = XW_DATA;
    r.displayUnit = XW_DATA;
    r.polynomUnit = XW_DATA;
    r.usage = CALIB_MANUAL;
    r.offset = 10.0;
    r.factor = 0.5;
    // This input unit needs no pairs; offset and factor alone describe the line offset + factor *
    // (pixel - 1), so pixel 21 gives 10 + 0.5 * 20 = 20.
    ASSERT_TRUE(r.Calibrate(false));
    EXPECT_EQ(r.PixelToUnit(1), 10.0) << "pixel 1 is at the offset";
    EXPECT_EQ(r.PixelToUnit(21), 20.0);
    EXPECT_NEAR(r.UnitToPixel(20.0), 21.0, 1e-9);

    // A factor of 0 would put all pixels at the same value and could not be inverted, so it is
    // refused and clears valid.
    r.factor = 0.0;
    EXPECT_FALSE(r.Calibrate(false));
    EXPECT_EQ(r.valid, 0);
}

TEST(CalibRecord, CalibrateByInputUnit)
{
    const struct
    {
        int32_t inputUnit;
        bool ok;
    } cases[] = {
        {XW_NONE, false}, {XW_SYSTEM, true}, {XW_EVOLTS, false}, {XW_PARAMETRIC, false}, {42, false}};
    for (const auto& c : cases) {
        CalibRecord r = CalibRecord::MakeFresh();
        r.inputUnit = c.inputUnit;
        EXPECT_EQ(r.Calibrate(false), c.ok) << c.inputUnit;
        // A fresh record starts with valid at 1, so a 0 here proves that the refusal cleared it.
        EXPECT_EQ(r.valid, c.ok ? 1 : 0) << c.inputUnit;
    }
    CalibRecord s = CalibRecord::MakeFresh();
    s.inputUnit = XW_SYSTEM;
    s.Calibrate(false);
    // The fresh order was 0; for the system unit Calibrate writes the order and both coefficients
    // itself, without any pairs.
    EXPECT_EQ(s.order, 1);
    EXPECT_EQ(s.coeffs[0], 1.0);
    EXPECT_EQ(s.coeffs[1], 1.0);
}

TEST(CalibRecord, CalibrateMapsPairPositionsThroughTheBins)
{
    CalibRecord r = TwoPointWavelength();
    r.bins[0] = {1, 1000, 2};
    r.displayUnit = XW_SYSTEM; // pixels map whatever the valid flag
    // Passing true sends the pair positions through the bins before the fit; false, as in the
    // other fits, uses them as they are. Point 100 becomes 1 + 2 * 99 + 0.5 = 199.5.
    ASSERT_TRUE(r.Calibrate(true));
    // Data points 100 and 200 are chip pixels 199.5 and 399.5.
    EXPECT_NEAR(EvaluatePolynomial(199.5, 1, r.coeffs.data()), 500.0, 1e-9);
    EXPECT_NEAR(EvaluatePolynomial(399.5, 1, r.coeffs.data()), 600.0, 1e-9);
}

TEST(CalibRecord, ParametricTable)
{
    CalibRecord r = CalibRecord::MakeFresh();
    r.inputUnit = XW_PARAMETRIC;
    r.polynomUnit = XW_PARAMETRIC;
    r.displayUnit = XW_PARAMETRIC;
    r.usage = CALIB_MANUAL;
    r.bins[0] = {1, 5, 1};
    EXPECT_FALSE(r.Calibrate(false)) << "no table, no calibration";
    // The refused Calibrate cleared valid. Setting it back makes the next line test the missing
    // table, not the invalid record.
    r.valid = 1;
    EXPECT_EQ(r.PixelToUnit(3.0), 3.0) << "without a table pixels come back";

    r.AttachParametricTable(
        std::make_shared<const std::vector<double>>(std::vector<double>{10, 20, 30, 40, 50}));
    ASSERT_TRUE(r.Calibrate(false));
    // The position is cut to a whole number, not rounded, and counts from 1: 3.7 reads the third
    // entry.
    EXPECT_EQ(r.PixelToUnit(3.7), 30.0);
    EXPECT_EQ(r.PixelToUnit(-4.0), 10.0) << "index clamped to the table";
    EXPECT_EQ(r.PixelToUnit(99.0), 50.0);
    // The inverse looks for the nearest entry: 31 is closest to 30, the third. A value far beyond
    // the table gives its last position.
    EXPECT_EQ(r.UnitToPixel(31.0), 3.0);
    EXPECT_EQ(r.UnitToPixel(35.0), 4.0) << "a tie goes to the upper entry";
    EXPECT_EQ(r.UnitToPixel(1e9), 5.0);

    // Falling tables work the same way.
    r.AttachParametricTable(
        std::make_shared<const std::vector<double>>(std::vector<double>{50, 40, 30, 20, 10}));
    // The new table is used without another Calibrate. The nearest entry to 21 is 20, now in
    // fourth place.
    EXPECT_EQ(r.UnitToPixel(21.0), 4.0);
}

TEST(CalibRecord, SetDisplayUnitFollowsThePolynomialUnit)
{
    const struct
    {
        int32_t polynomUnit;
        int32_t unit;
        int answer;
        bool stored;
    } cases[] = {
        {XW_NONE, XW_SYSTEM, 0, false},          {XW_SYSTEM, XW_SYSTEM, 1, true},
        {XW_SYSTEM, XW_WAVELENGTH, 0, false},    {XW_DATA, XW_DATA, 1, true},
        {XW_DATA, XW_POLYNOM, 0, false},         {XW_POLYNOM, XW_POLYNOM, 1, true},
        {XW_WAVELENGTH, XW_SYSTEM, 1, true},     {XW_WAVELENGTH, XW_RELWAVENUM, 1, true},
        {XW_ABSWAVENUM, XW_WAVELENGTH, 1, true}, {XW_RELWAVENUM, XW_DATA, 0, false},
        {XW_PARAMETRIC, XW_PARAMETRIC, 1, true}, {XW_PARAMETRIC, XW_SYSTEM, 0, false},
        {XW_EVOLTS, XW_WAVELENGTH, 1, false},    {99, XW_SYSTEM, 1, false},
    };
    for (const auto& c : cases) {
        CalibRecord r = CalibRecord::MakeFresh();
        r.polynomUnit = c.polynomUnit;
        // 77 is a marker that no case asks for, so an untouched displayUnit can be told from a
        // stored one.
        r.displayUnit = 77;
        EXPECT_EQ(r.SetDisplayUnit(c.unit), c.answer) << c.polynomUnit << "/" << c.unit;
        EXPECT_EQ(r.displayUnit, c.stored ? c.unit : 77) << c.polynomUnit << "/" << c.unit;
    }
}

TEST(CalibRecord, UnitLabels)
{
    const struct
    {
        int32_t unit;
        std::string label;
    } cases[] = {
        {XW_SYSTEM, "Pixel"},
        {XW_WAVELENGTH, "Wavelength [nm]"},
        {XW_ABSWAVENUM, "Wavenumbers [cm -1]"},
        {XW_RELWAVENUM, "Raman shift [cm -1]"},
        {XW_DATA, "mm of slit"},
        {XW_POLYNOM, "mm of slit"},
        {XW_PARAMETRIC, "mm of slit"},
        {XW_EVOLTS, ""},
        {XW_NONE, ""},
    };
    for (const auto& c : cases) {
        CalibRecord r = CalibRecord::MakeFresh();
        // The ten characters are copied without a terminator; the rest of the fresh label has to
        // be zero for the text to end there.
        std::memcpy(r.calibLabel.data(), "mm of slit", 10);
        // The fill would show behind the new text if SetUnitLabel left out the terminator.
        r.unitLabel.fill('#');
        r.displayUnit = c.unit;
        r.SetUnitLabel();
        EXPECT_EQ(Label(r.unitLabel), c.label) << c.unit;
    }
    CalibRecord full = CalibRecord::MakeFresh();
    full.calibLabel.fill('Q');
    full.displayUnit = XW_POLYNOM;
    full.SetUnitLabel();
    EXPECT_EQ(Label(full.unitLabel), std::string(40, 'Q')) << "40 characters leave no terminator";
}

TEST(CalibRecord, FreshRecord)
{
    const CalibRecord r = CalibRecord::MakeFresh();
    EXPECT_EQ(r.offset, 0.0);
    EXPECT_EQ(r.factor, 1.0);
    // Plain numbers are used here in place of the enum names, so renumbering a unit or usage,
    // which would change the meaning of stored records, makes this test fail.
    EXPECT_EQ(r.displayUnit, 1);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.inputUnit, 1);
    EXPECT_EQ(r.polynomUnit, 4);
    EXPECT_EQ(r.order, 0);
    EXPECT_EQ(r.pairCount, 0);
    EXPECT_EQ(r.usage, 3);
    EXPECT_EQ(r.bins[0], (CalibRecord::Bin{1, 4096, 1}));
    // A count of 0 ends the map after the first run.
    EXPECT_EQ(r.bins[1].count, 0);
}

TEST(CalibRecord, StoredFormLayout)
{
    CalibRecord r = TwoPointWavelength();
    r.offset = 1.25;
    r.laserLine = 632.8;
    r.usage = CALIB_AUTO_SPECTRO;
    r.bins[2] = {5, 6, 3};
    std::memcpy(r.unitLabel.data(), "nm", 2);
    std::memcpy(r.calibLabel.data(), "cal", 3);
    r.reserved72[3] = 0x5A;
    // A table is attached so that its address would show up at offset 64 if ToBytes wrote it.
    r.AttachParametricTable(std::make_shared<const std::vector<double>>(3, 1.0));
    const auto b = r.ToBytes();
    ASSERT_EQ(b.size(), 504u);
    // The bytes are copied out because the buffer need not be aligned for a double or an int32_t.
    auto f64 = [&](std::size_t off) {
        double v;
        std::memcpy(&v, b.data() + off, 8);
        return v;
    };
    auto i32 = [&](std::size_t off) {
        int32_t v;
        std::memcpy(&v, b.data() + off, 4);
        return v;
    };
    EXPECT_EQ(f64(0), 1.25);
    EXPECT_EQ(f64(8), 1.0);
    EXPECT_EQ(i32(16), XW_WAVELENGTH);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 21), 2), "nm");
    EXPECT_EQ(i32(64), 0) << "no address on disk";
    EXPECT_EQ(b[75], 0x5A);
    EXPECT_EQ(i32(104), 1);
    EXPECT_EQ(i32(108), XW_WAVELENGTH);
    EXPECT_EQ(i32(112), XW_WAVELENGTH);
    // The order and the pair count take one byte each, at 116 and 117.
    EXPECT_EQ(b[116], 1);
    EXPECT_EQ(b[117], 2);
    EXPECT_EQ(f64(120), 100.0);
    EXPECT_EQ(f64(128), 200.0);
    EXPECT_EQ(f64(200), 500.0);
    EXPECT_EQ(f64(328), 632.8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 338), 3), "cal");
    EXPECT_EQ(i32(380), CALIB_AUTO_SPECTRO);
    EXPECT_EQ(i32(384), 1);
    EXPECT_EQ(i32(388), 4096);
    // A bin takes 12 bytes, three 32-bit numbers, so bins[2] begins 24 bytes after the first.
    EXPECT_EQ(i32(384 + 24), 5);
    EXPECT_EQ(i32(384 + 28), 6);
    EXPECT_EQ(i32(384 + 32), 3);
}

TEST(CalibRecord, StoredFormRoundTripsAndDropsTheTable)
{
    // The fixed seed gives the same bytes on each run.
    std::mt19937 gen(5);
    std::array<uint8_t, CalibRecord::kStoredSize> bytes;
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    const CalibRecord r = CalibRecord::FromBytes(bytes);
    EXPECT_EQ(r.parametricTable, nullptr);
    EXPECT_EQ(r.parametricCount, 0) << "the stored count is not trusted";
    auto back = r.ToBytes();
    // Everything but the table slot and count comes back byte for byte, reserved bytes included.
    for (std::size_t i = 64; i < 72; ++i)
        back[i] = bytes[i];
    EXPECT_EQ(back, bytes);
}

TEST(CalibRecord, DamagedStoredRecordStaysWithinItsArrays)
{
    // Orders, pair counts and bins as a damaged profile value could hold them.
    CalibRecord r = TwoPointWavelength();
    // The stored pair arrays have room for ten entries, so a count of 120 would run far past them
    // if it were followed.
    r.pairCount = 120;
    r.order = -7;
    r.bins[0] = {1, -5, 2};
    // Going through the stored form and back gives the record as a load would deliver it.
    const CalibRecord loaded = CalibRecord::FromBytes(r.ToBytes());
    CalibRecord copy = loaded;
    EXPECT_FALSE(copy.Calibrate(true)) << "a negative order is refused";
    // The refused fit cleared valid, and an invalid record would just return the pixel, so the
    // flag is set by hand to reach the polynomial.
    copy.valid = 1;
    copy.order = 100;
    copy.coeffs = {1, 1, 1, 1, 1, 1};
    // The unusable bin leaves data points as chip pixels; the order is taken as 5.
    EXPECT_EQ(copy.PixelToUnit(2.0), 63.0);
    EXPECT_EQ(copy.LastChipPixel(), 0.0);
}

} // namespace

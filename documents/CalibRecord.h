// The x-axis calibration record: pixel <-> physical value by polynomial,
// offset and factor or a per-pixel table, unit conversions, and the binning
// map between data points and chip pixels. A plain value with its 504-byte
// stored form; its operations keep no state and run on any thread.
#pragma once

#include "documents/CalibUnits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Least squares by the normal equations: 1 when 0 <= order < count and
// order < 6 (coefficients written, constant term first), else 0 and the
// coefficients untouched.
int FitPolynomial(const double* x, const double* y, int count, double* coefficients, int order);
// Horner's scheme; results below 1e-06 in size are 0.0. Orders above 5 use 5,
// negative orders give 0.0, so a corrupt order never reads past the six coefficients.
double EvaluatePolynomial(double x, int order, const double* coefficients);
// The x in [xLow, xHigh] where the polynomial reaches `target` (clamped into
// the polynomial's values at the ends). Rising polynomials for unit
// XW_WAVELENGTH, falling for every other unit.
double InvertPolynomial(double target, double xLow, double xHigh, int order, int unit,
                        const double* coefficients);

class CalibRecord
{
public:
    static constexpr std::size_t kStoredSize = 504;
    static constexpr int kMaxPairs = 10;
    static constexpr int kCoefficients = 6;
    static constexpr int kBins = 10;
    static constexpr std::size_t kLabelWidth = 40;

    // One run of chip pixels binned `group` to one data point.
    struct Bin
    {
        int32_t start = 0; // first chip pixel, from 1
        int32_t count = 0; // chip pixels in the run, a multiple of group; 0 ends the map
        int32_t group = 0; // chip pixels per data point; 0 also ends the map
        bool operator==(const Bin&) const = default;
    };

    double offset = 0.0;
    double factor = 0.0;
    int32_t displayUnit = XW_NONE;
    uint8_t reserved20 = 0;
    std::array<char, kLabelWidth> unitLabel{}; // not necessarily terminated
    std::array<uint8_t, 3> reserved61{};
    // Per-pixel values of a parametric calibration; in memory only, shared by copies.
    std::shared_ptr<const std::vector<double>> parametricTable;
    int32_t parametricCount = 0; // entries the table offers to the math
    std::array<uint8_t, 32> reserved72{};
    int32_t valid = 0;
    int32_t inputUnit = XW_NONE;
    int32_t polynomUnit = XW_NONE;
    int8_t order = 0;
    int8_t pairCount = 0;
    std::array<uint8_t, 2> reserved118{};
    std::array<double, kMaxPairs> pixelPos{};
    std::array<double, kMaxPairs> pixelVal{};
    std::array<double, kCoefficients> coeffs{};
    double laserLine = 0.0; // nm
    std::array<uint8_t, 2> reserved336{};
    std::array<char, kLabelWidth> calibLabel{};
    std::array<uint8_t, 2> reserved378{};
    int32_t usage = 0;
    std::array<Bin, kBins> bins{};

    // An all-zero record: no calibration.
    CalibRecord() = default;
    // The record a new calibration starts from: pixels shown, usage off, one
    // bin {1, 4096, 1}.
    static CalibRecord MakeFresh();

    // The stored form. Loading carries no parametric table (slot and count
    // read as empty); storing writes the table slot as 0.
    std::array<uint8_t, kStoredSize> ToBytes() const;
    static CalibRecord FromBytes(std::span<const uint8_t, kStoredSize> bytes);

    void AttachParametricTable(std::shared_ptr<const std::vector<double>> table);

    // Fits or sets up the calibration from the input unit; sets the valid flag.
    // With mapPixels the pair positions are data points and go through the binning map.
    bool Calibrate(bool mapPixels);

    double PixelToUnit(double dataPoint) const;
    double UnitToPixel(double value) const;
    double PixelToWavelength(double dataPoint) const;
    double WavelengthToPixel(double nm) const;
    // XW_SYSTEM here means chip pixels (no binning map).
    double ConvertValue(int32_t from, int32_t to, double value) const;
    static double ConvertUnits(int32_t from, int32_t to, double value, double laserLine);

    // 1 when the polynomial unit accepts the unit (stored), else 0.
    int SetDisplayUnit(int32_t unit);
    // Relative wavenumbers with a laser line of 0 fall back to absolute
    // wavenumbers with an error message (answer 0); otherwise 1.
    int CheckLaserLine();
    void SetUnitLabel();

    double DataPointToChipPixel(double dataPoint) const;
    double ChipPixelToDataPoint(double chipPixel) const;
    double FirstChipPixel() const;
    double LastChipPixel() const;
    double ChipPixelToUnit(double chipPixel) const;
    double UnitToChipPixel(double value) const;

    bool operator==(const CalibRecord& other) const;

private:
    bool IsIdentity() const;
    int EffectiveOrder() const;
    int EffectivePairs() const;
    int BinsInUse() const;
    const double* Table() const;
    int TableEntries() const;
    double DataPointToChipPixelAs(double p, int32_t unit) const;
    double ChipPixelToDataPointAs(double q, int32_t unit) const;
    double ChipPixelToUnitAs(double x, int32_t unit) const;
    double UnitToChipPixelAs(double v, int32_t unit) const;
};

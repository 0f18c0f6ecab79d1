// Seconds per time-units code, and conversions between codes.
#pragma once

#include <cstdint>

namespace timing {

// 1 µs, 2 ms, 3 s, 4 min, 5 h, 7 ns, 8 ps; 0 for a code that is none of them.
constexpr double SecondsPerUnit(int32_t code)
{
    switch (code) {
    case 1:
        return 1e-6;
    case 2:
        return 1e-3;
    case 3:
        return 1.0;
    case 4:
        return 60.0;
    case 5:
        return 3600.0;
    case 7:
        return 1e-9;
    case 8:
        return 1e-12;
    default:
        return 0.0;
    }
}

// A value in an unknown code is taken as it stands.
constexpr double ScaleToSeconds(double value, int32_t code)
{
    const double factor = SecondsPerUnit(code);
    return factor > 0 ? value * factor : value;
}

constexpr double ConvertUnits(double value, int32_t from, int32_t to)
{
    const double f = SecondsPerUnit(from), t = SecondsPerUnit(to);
    return f > 0 && t > 0 ? value * f / t : value;
}

// Picoseconds per unit: whole numbers a double holds exactly, each unit a whole multiple of
// every smaller one; 0 for a code that is none of them.
constexpr double PicosecondsPerUnit(int32_t code)
{
    switch (code) {
    case 1:
        return 1e6;
    case 2:
        return 1e9;
    case 3:
        return 1e12;
    case 4:
        return 6e13;
    case 5:
        return 3.6e15;
    case 7:
        return 1e3;
    case 8:
        return 1.0;
    default:
        return 0.0;
    }
}

// One multiplication or division by a whole number, so 1e9 ns is 1 s and 0.001 us is 1 ns
// to the last bit (seconds in between would round twice). An unknown code keeps the value.
constexpr double ConvertUnitsExactly(double value, int32_t from, int32_t to)
{
    const double f = PicosecondsPerUnit(from), t = PicosecondsPerUnit(to);
    if (f <= 0 || t <= 0 || f == t) return value;
    return f > t ? value * (f / t) : value / (t / f);
}

// A time in its units against limits stated in rangeUnits. A limit shown in another unit
// and typed back may differ from it in the last digits: within a part in 10^12 is on it.
// NaN is never in range.
constexpr bool WithinUnitRange(double value, int32_t units, double minimum, double maximum,
                               int32_t rangeUnits)
{
    const double v = ConvertUnitsExactly(value, units, rangeUnits);
    const double below = (minimum < 0 ? -minimum : minimum) * 1e-12;
    const double above = (maximum < 0 ? -maximum : maximum) * 1e-12;
    return v >= minimum - below && v <= maximum + above;
}

} // namespace timing

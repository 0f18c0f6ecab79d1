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

} // namespace timing

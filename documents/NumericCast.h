// Conversions from double that are defined for every input: stored pixels,
// header values and calibration arithmetic use them so that no value read
// from a file or typed by a user reaches undefined behaviour. Any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero into the 64-bit range: NaN gives 0, values beyond the
// range give the nearest end. Callers then keep the low bits they need.
constexpr int64_t SaturatingTruncate(double value)
{
    if (value != value) return 0;
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (value >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (value < -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Single values of the "Pulsers" key: the active pulser type and the number of
// pulsers handed out, stored as 4-byte binary values. Registry errors go to the
// diagnostic report only.
#pragma once

#include <cstdint>

namespace timing {

inline constexpr const char* kPulsersKey = "Pulsers";
inline constexpr const char* kActivePulserValue = "Active Pulser";
inline constexpr const char* kNumberOfPulsersValue = "Number Of Pulsers";

// True only when the value was read.
bool ReadPulserRegValue(const char* valueName, int32_t* value);
// True when the key could be opened.
bool WritePulserRegValue(const char* valueName, int32_t value);

} // namespace timing

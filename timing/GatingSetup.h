// Runs the set-up of a pulsing mode (0 repetitive, 1 sequential) modally over the sheet.
#pragma once

#include <cstdint>

namespace timing {

class CTGGenSheet;

void RunGatingSetup(CTGGenSheet* sheet, std::int16_t pulsingMode);

} // namespace timing

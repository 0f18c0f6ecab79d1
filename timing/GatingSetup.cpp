#include "timing/GatingSetup.h"

namespace timing {

void RunGatingSetup(CTGGenSheet*, std::int16_t) {}

} // namespace timing

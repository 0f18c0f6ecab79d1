// The openers of the four generator set-up sheets (modal), by model or by the active
// pulser's type. User-interface thread only.
#pragma once

#include <cstdint>

namespace timing {

void OpenVantorSetup();
void OpenStrobixSetup();
void OpenKestraSetup();
void OpenDG535Setup();
// The sheet of the type (1 Vantor, 2 Strobix, 3 DG535, 4 Kestra); nothing for others.
void OpenPulserSetup(int32_t type);

} // namespace timing

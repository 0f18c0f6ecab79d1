// The program's version: one constant, the build's project version, for the About box
// and the splash.
#pragma once

namespace app {
inline constexpr const char kProductName[] = "Lumetra/32";
inline constexpr const char kCopyright[] = "Copyright \u00A9 Quillan. All rights reserved.";
extern const char kProductVersion[];
} // namespace app

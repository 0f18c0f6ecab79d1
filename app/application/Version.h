// The program's version: one constant, the build's project version, for the About box
// and the splash.
#pragma once

namespace app {
inline constexpr const char kProductName[] = "Lumetra/32";
extern const char kProductVersion[];
} // namespace app

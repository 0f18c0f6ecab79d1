// The version constant, set by the build from the project version.
#include "app/application/Version.h"

namespace app {
const char kProductVersion[] = LUMETRA_VERSION;
} // namespace app

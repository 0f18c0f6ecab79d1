// The version constant, set by the build from the project version.
#include "app/mainframe/Version.h"

namespace app {
const char kProductVersion[] = LUMETRA_VERSION;
} // namespace app

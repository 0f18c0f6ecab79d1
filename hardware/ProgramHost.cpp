/*
 * Keeps a plain pointer to the installed host and does not delete it.
 */
#include "hardware/ProgramHost.h"

namespace hw {

namespace {
IProgramHost* g_host = nullptr;
}

void SetProgramHost(IProgramHost* host)
{
    g_host = host;
}

IProgramHost* ProgramHost()
{
    return g_host;
}

} // namespace hw

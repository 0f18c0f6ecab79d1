// The installed experiment-setup host.
#include "experiment/setup/ExpSetupHost.h"

namespace {
// Keeps the one installed host; the getter gives null until it is set.
IExpSetupHost* g_host = nullptr;
}

IExpSetupHost* GetExpSetupHost()
{
    return g_host;
}
void SetExpSetupHost(IExpSetupHost* host)
{
    g_host = host;
}

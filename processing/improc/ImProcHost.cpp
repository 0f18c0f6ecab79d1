// The installed image-processing host.
#include "processing/improc/ImProcHost.h"

namespace {
// Holds the host pointer, null until installed; replacing it deletes nothing.
IImProcHost* g_host = nullptr;
}

IImProcHost* GetImProcHost()
{
    return g_host;
}

void SetImProcHost(IImProcHost* host)
{
    g_host = host;
}

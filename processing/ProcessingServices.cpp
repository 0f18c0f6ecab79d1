// The installed processing services; see ProcessingServices.h.
#include "processing/ProcessingServices.h"

namespace {
IProcessingServices* g_services = nullptr;
}

IProcessingServices* GetProcessingServices()
{
    return g_services;
}

void SetProcessingServices(IProcessingServices* services)
{
    g_services = services;
}

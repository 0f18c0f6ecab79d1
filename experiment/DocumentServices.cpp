// The registered document services; see DocumentServices.h.
#include "experiment/DocumentServices.h"

#include <atomic>

namespace {
// Holds a borrowed pointer: replacing it deletes nothing, and it stays null until the first
// SetDocumentServices call.
std::atomic<IDocumentServices*> g_services{nullptr};
}

IDocumentServices* GetDocumentServices()
{
    return g_services.load();
}
void SetDocumentServices(IDocumentServices* services)
{
    g_services.store(services);
}

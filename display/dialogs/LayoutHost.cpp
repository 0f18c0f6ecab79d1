/*
 * Keeps one borrowed host pointer for the dialogs; without a host, the defaults are null.
 */
#include "display/dialogs/LayoutHost.h"

namespace {
ILayoutHost* g_host = nullptr;
}

void SetLayoutHost(ILayoutHost* host)
{
    g_host = host;
}

ILayoutHost* GetLayoutHost()
{
    return g_host;
}

CGrafState* LayoutDefaults()
{
    return g_host ? g_host->Defaults() : nullptr;
}

/*
 * Keeps one process-wide host pointer, null until set.
 */
#include "app/mainframe/MainFrameHost.h"

namespace {
IMainFrameHost* g_host = nullptr;
}

void SetMainFrameHost(IMainFrameHost* host)
{
    // A replaced host is not deleted.
    g_host = host;
}

IMainFrameHost* MainFrameHost()
{
    return g_host;
}

// The start-up hooks, one set per program, and the main frame's host: what start-up
// calls of the main frame and what the main frame asks of the application.
#include "app/application/StartupHooks.h"

#include "app/application/AppServices.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/MainFrameHost.h"

namespace {

// Installed with the program's code, before an application or a main frame can exist:
// each answer looks at them as they are when asked.
[[maybe_unused]] const bool g_mainFrameHostInstalled = (SetMainFrameHost(appsvc::MainFrameServicesHost()), true);

} // namespace

StartupHooks& StartupHooks::Get()
{
    static StartupHooks hooks;
    return hooks;
}

void InstallMainFrameHooks()
{
    StartupHooks& hooks = StartupHooks::Get();
    hooks.createMainFrame = []() -> fw::CFrameWnd* { return new CMainFrame; };
    hooks.startHardware = [] { return StartHardware() != 0; };
    hooks.shutdownHardware = [] { return ShutdownHardware() != 0; };
}

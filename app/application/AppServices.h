// The application's implementations of the services the subsystems ask of it
// (experiment settings, document services, the documents' host, the hardware
// layer's services, the automation host, the script host's hooks), installed by
// start-up and removed at exit. User-interface thread.
#pragma once

#include "app/application/StartupHooks.h"

#include <memory>

class CExpSettings;
class IMainFrameHost;

namespace appsvc {

// The start-up default of StartupHooks::createExpSettings: the program's
// CExpSettings over the application's profile.
std::unique_ptr<IExpSettingsObject> CreateExpSettingsObject();

// The settings object start-up created (null before, after exit, or with a stand-in).
CExpSettings* ExperimentSettings();

// Installs every service over the running application (after the settings and
// the document manager exist, before the templates and the main frame).
void InstallServices();
// Removes them again (exit, after the hardware shut-down and before the settings go).
void RemoveServices();

// StartupHooks::registerAutomationClasses' default: the application, document
// and window classes and the setup objects, with the server module.
void RegisterAutomationClasses();
// The automation host over the application and the script host's hooks.
void InstallAutomationHost();

// What the main frame asks of the application (installed with the start-up hooks).
IMainFrameHost* MainFrameServicesHost();

} // namespace appsvc

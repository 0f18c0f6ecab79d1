// Objects of later subsystems that start-up creates or calls (the main frame,
// the experiment settings, the hardware start-up and exit, the data-window and
// text-document classes, the macro recorder's questions). Each subsystem
// registers its part before the application starts; until one does, start-up
// uses the stand-in named beside the hook. User-interface thread.
#pragma once

#include "hardware/ExpCmd.h"

#include <QString>
#include <functional>
#include <memory>

class CExpSettings;
namespace fw {
class CFrameWnd;
class CDocument;
} // namespace fw

// The experiment-settings object as start-up and the templates use it.
class IExpSettingsObject
{
public:
    virtual ~IExpSettingsObject() = default;
    // EXP_ERR code (0 = read); out is written only on success.
    virtual int GetStringParam(int id, QString& out) = 0;
    // The settings object behind the adapter; null for a stand-in.
    virtual CExpSettings* Settings() { return nullptr; }
};

struct StartupHooks
{
    // The main frame object (its window is loaded later); default: the interim main frame.
    std::function<fw::CFrameWnd*()> createMainFrame;
    // The experiment settings; default: the program's CExpSettings over the profile.
    std::function<std::unique_ptr<IExpSettingsObject>()> createExpSettings;
    // Hardware start-up and exit; default: nothing to start.
    std::function<bool()> startHardware;
    std::function<bool()> shutdownHardware;
    // A document the "close all" of the macro template keeps (a macro being recorded).
    std::function<bool(fw::CDocument*)> keepOpenOnCloseAll;
    // Registers the automation classes' creators with the server module before it
    // starts; default: the interim application object (Visible only).
    std::function<void()> registerAutomationClasses;
    // Announces a new data window to the automation notification sinks.
    std::function<void(fw::CFrameWnd*)> notifyNewWindow;

    static StartupHooks& Get();
};

// Sets the start-up hooks: the main frame, hardware start-up and shut-down.
void InstallMainFrameHooks();

// The main window until the full main frame (menus, toolbars, status bar,
// hardware commands) lands and registers itself in StartupHooks: an MDI frame
// with the File and Window menus that restores its placement when created.
// User-interface thread.
#pragma once

#include "platform/framework/MDIFrameWnd.h"

class CInterimMainFrame : public fw::CMDIFrameWnd
{
    DECLARE_DYNCREATE(CInterimMainFrame)
public:
    CInterimMainFrame();

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;
};

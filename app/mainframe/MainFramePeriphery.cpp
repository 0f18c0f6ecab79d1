// The main frame's small modal dialogs: About, Versions, Environment, General Preferences.
// UI thread.
#include "app/mainframe/AboutDlg.h"
#include "app/mainframe/EnvironmentDlg.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/Preferences.h"
#include "app/mainframe/VersionsDlg.h"
#include "hardware/CommandEnable.h"

#include "platform/framework/base/CmdUI.h"
#include "ui/CommandIds.h"

using namespace fw;

namespace {

// A hidden start (automation) shows no window: its menu cannot be used, and a command
// sent anyway must not put up a modal box nobody sees.
bool FrameShown(CMainFrame* frame)
{
    return frame->widget() && frame->widget()->isVisible();
}

} // namespace

void CMainFrame::MapPeripheryCommands()
{
    MapCommand(cmd::About, [this] {
        if (!FrameShown(this)) return;
        app::CAboutDlg dlg(this);
        dlg.DoModal();
    });
    // The toolbar's Versions button follows the menu item's rule.
    MapUpdate(cmd::ToolbarVersions, [](CCmdUI* ui) { ui->Enable(IsCommandEnabled(cmd::ToolbarVersions)); });
    for (UINT id : {cmd::Versions, cmd::ToolbarVersions})
        MapCommand(id, [this] {
            if (!FrameShown(this)) return;
            app::CVersionsDlg dlg(this);
            dlg.DoModal();
        });
    MapCommand(cmd::Environment, [this] {
        if (!FrameShown(this)) return;
        app::CEnvironmentDlg dlg(this);
        dlg.DoModal();
    });
    MapCommand(cmd::Preferences, [this] {
        if (!FrameShown(this)) return;
        app::CPreferences dlg(this);
        dlg.DoModal();
    });
}

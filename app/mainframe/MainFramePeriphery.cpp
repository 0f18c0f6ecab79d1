// The main frame's small modal dialogs: About, Versions, Environment, General Preferences.
// UI thread.
#include "app/mainframe/AboutDlg.h"
#include "app/mainframe/EnvironmentDlg.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/Preferences.h"
#include "app/mainframe/VersionsDlg.h"
#include "hardware/CommandEnable.h"

#include "platform/framework/base/CmdUI.h"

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
    MapCommand(32802, [this] {
        if (!FrameShown(this)) return;
        app::CAboutDlg dlg(this);
        dlg.DoModal();
    });
    // The toolbar's Versions button follows the menu item's rule.
    MapUpdate(32973, [](CCmdUI* ui) { ui->Enable(IsCommandEnabled(32973)); });
    for (UINT id : {32897u, 32973u})
        MapCommand(id, [this] {
            if (!FrameShown(this)) return;
            app::CVersionsDlg dlg(this);
            dlg.DoModal();
        });
    MapCommand(32840, [this] {
        if (!FrameShown(this)) return;
        app::CEnvironmentDlg dlg(this);
        dlg.DoModal();
    });
    MapCommand(32986, [this] {
        if (!FrameShown(this)) return;
        app::CPreferences dlg(this);
        dlg.DoModal();
    });
}

// The main frame's small modal dialogs: About, Versions, Environment, General Preferences.
// UI thread.
#include "app/AboutDlg.h"
#include "app/MainFrame.h"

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
}

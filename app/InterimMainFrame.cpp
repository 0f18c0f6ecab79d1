// Interim main frame.
#include "app/InterimMainFrame.h"

#include "app/AppStrings.h"
#include "app/PellamApp.h"
#include "app/SplashWindow.h"
#include "ui/WindowPlacement.h"

#include <QMenu>

using namespace fw;

IMPLEMENT_DYNCREATE(CInterimMainFrame, CMDIFrameWnd)

CInterimMainFrame::CInterimMainFrame() = default;

int CInterimMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    SetTitle(app::LoadAppString(app::IDS_MAINFRAME_TITLE));
    SetWindowText(GetTitle());
    QMenu* file = AddMenu(QStringLiteral("&File"));
    AddCommandAction(file, ID_FILE_OPEN, QStringLiteral("&Open..."));
    AddCommandAction(file, CPellamApp::ID_FILE_SAVE_ALL, QStringLiteral("Save A&ll"));
    file->addSeparator();
    AddCommandAction(file, ID_APP_EXIT, QStringLiteral("E&xit"));
    MapCommand(ID_APP_EXIT, [this] { PostMessage(WM_CLOSE); });
    CPellamApp* app = GetPellamApp();
    const bool show = !(app && app->StartsHidden());
    // Restoring the placement is what shows the window; no entry: maximised.
    CWindowPlacement placement;
    placement.Restore(app::IDS_MAINFRAME_PLACEMENT, this, false, true, show);
    if (show) ShowSplash(this);
    return 0;
}

void CInterimMainFrame::OnDestroy()
{
    // A window that was never shown (hidden automation start) keeps the stored placement.
    if (IsWindowVisible()) {
        CWindowPlacement placement;
        placement.Save(app::IDS_MAINFRAME_PLACEMENT, this);
    }
    CMDIFrameWnd::OnDestroy();
}

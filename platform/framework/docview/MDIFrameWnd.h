// The multiple-document main window: a frame over a QMdiArea with the active child,
// cascade, tile, arrange icons and the "Window" menu commands. UI thread only.
#pragma once

#include "platform/framework/docview/FrameWnd.h"

#include <QPointer>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace fw {

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    QMdiArea* GetMDIClient() const { return m_mdiArea; }
    QWidget* GetClientWidget() const override;

    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDICascade();
    void MDITile(BOOL horizontal = TRUE); // rows of children (horizontal) or columns
    void MDIIconArrange();
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDINext();
    // Children in creation order.
    std::vector<CMDIChildWnd*> GetChildFrames() const;

    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    // The active child gets the command first, then this frame.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    // Called by children as they come and go.
    void ChildAdded(CMDIChildWnd* child);
    void ChildRemoved(CMDIChildWnd* child);

protected:
    QMainWindow* MakeBarHost(QWidget* windowWidget) override;
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    void OnDestroy() override;
    virtual void OnWindowCommand(UINT id);
    // The Window menu (the popup holding Cascade) lists the first nine open windows, the
    // active one checked, and "More Windows..." when there are more; choosing one brings it
    // forward and into view.
    void OnInitMenuPopup(QMenu* popup, UINT index, BOOL sysMenu) override;

    QMdiArea* m_mdiArea = nullptr;
    std::vector<CMDIChildWnd*> m_children;
    // Children by their last activation, the most recent first.
    std::vector<CMDIChildWnd*> m_recentlyActive;

private:
    friend class CMDIChildWnd;
    // The child this frame is handing a command to (it routes that one to its view and
    // itself only).
    CMDIChildWnd* m_routingToChild = nullptr;
    // Set while this window goes: its children then go without handing on the activation.
    bool m_destroying = false;
    // The windows as the Window menu listed them, by item.
    std::vector<QPointer<QMdiSubWindow>> m_windowList;
    // Gives the keyboard back to the active child when the main window is active again.
    QPointer<QObject> m_activationWatch;
    void ActivateListedWindow(UINT id);
    // Brings the window forward, back into view when it was moved out of the workspace.
    void ActivateSubWindow(QMdiSubWindow* sub);
    // "More Windows...": the list of every window, the chosen one brought forward.
    void OnMoreWindows();
    // The child used before `closing`, still shown in the workspace; null when none.
    CMDIChildWnd* UsedBefore(const CMDIChildWnd* closing) const;
    // Puts the keyboard in the child where it is nowhere in this window, in another child or
    // in the menu bar.
    void GiveKeyboardTo(QMdiSubWindow* sub);
};

} // namespace fw

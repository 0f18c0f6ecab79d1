// A document window inside the MDI main window (a QMdiSubWindow holding a bar host
// and the views). Its title is the document's, numbered ":1", ":2" when the document
// has several windows. UI thread only.
#pragma once

#include "platform/framework/docview/FrameWnd.h"

class QMdiSubWindow;

namespace fw {

class CMDIFrameWnd;

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParent = nullptr, CCreateContext* context = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_mdiFrame; }
    QMdiSubWindow* GetSubWindow() const;

    void MDIActivate();
    void MDIDestroy();
    void MDIMaximize();
    void MDIRestore();
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // A floating child leaves the MDI area for a tool window of its own and can dock back.
    BOOL SetFloating(BOOL floating);
    BOOL IsFloating() const { return m_floating; }
    // True while the window moves itself into the workspace at its first showing: a step
    // of the program's, not the user's.
    bool IsFittingToWorkspace() const { return m_fittingToWorkspace; }
    // The child became active (or stopped being active).
    virtual void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    QMainWindow* MakeBarHost(QWidget* windowWidget) override;
    void OnDestroy() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    friend class CMDIFrameWnd;

    CMDIFrameWnd* m_mdiFrame = nullptr;
    QPointer<QMdiSubWindow> m_subWindow;
    bool m_floating = false;
    QPointer<QWidget> m_floatHolder; // the tool window of a floating child
    bool m_mdiActive = false;
    bool m_shown = false; // shown once: later showings leave the window where the user put it
    bool m_fittingToWorkspace = false;
};

} // namespace fw

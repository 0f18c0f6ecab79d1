// A frame window: holds the views of a document (or the MDI client), control bars,
// the title, the active view, command routing (view, document, frame, application)
// and the command-update pass over its menus and toolbars. UI thread only.
#pragma once

#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/base/Wnd.h"

#include <QString>
#include <functional>
#include <optional>

class QMainWindow;
class QMenu;
class QMenuBar;
class QAction;

namespace fw {

class CView;
class CDocument;

// One row of the program-wide enable/check table that the update pass reads for
// commands no handler answered.
struct CommandState {
    bool enabled = true;
    std::optional<int> check; // set: the item shows this check state
};
using CommandStateSource = std::function<std::optional<CommandState>(UINT id)>;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    BOOL IsFrameWnd() const override { return TRUE; }

    // Creates the frame window; the context (when given) makes its views.
    // The frame's help topic is HID_BASE_RESOURCE + this (the resource it was loaded from).
    UINT GetHelpId() const { return m_nIDHelp; }
    virtual BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParent = nullptr, CCreateContext* context = nullptr);
    QWidget* GetClientWidget() const override;
    // The bar host: toolbars, menus and the status bar of this frame go here.
    QMainWindow* GetBarHost() const { return m_barHost; }

    // --- views and documents ---
    CView* GetActiveView() const;
    virtual void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    // The active child frame of an MDI frame; the frame itself otherwise.
    virtual CFrameWnd* GetActiveFrame();
    CWnd* CreateView(CCreateContext* context, UINT nID = AFX_IDW_PANE_FIRST);
    // After creation: initial update of every view, activation, title.
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    virtual void ActivateFrame(int nCmdShow = -1);
    // Lays the pane child (AFX_IDW_PANE_FIRST) over the client area.
    virtual void RecalcLayout(BOOL notify = TRUE);

    // --- title ---
    void SetTitle(const QString& title) { m_strTitle = title; }
    const QString& GetTitle() const { return m_strTitle; }
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    // "doc - app" (or "app - doc" without FWS_PREFIXTITLE) with ":n" when numbered.
    void UpdateFrameTitleForDocument(const QString& docName);
    int m_nWindow = -1; // window number of a document's frame; -1 when it has one frame

    // --- commands ---
    // The update pass: every command action of the menus and toolbars asks its handler.
    void UpdateCommandUI();
    // Updates the items of one menu as it opens (handlers may remove items for good).
    void UpdateMenu(QMenu* menu);
    void SetCommandStateSource(CommandStateSource source) { m_stateSource = std::move(source); }
    // Shared by all frames when none set for a frame.
    static void SetDefaultCommandStateSource(CommandStateSource source);
    BOOL m_bAutoMenuEnable = TRUE; // items without handler are disabled

    // Creates an action bound to a command id, hooks it to this frame's routing and
    // takes its status text and tool tip from a "prompt\ntip" string.
    QAction* AddCommandAction(QMenu* menu, UINT id, const QString& text);
    QMenu* AddMenu(const QString& title);
    // The "prompt\ntip" string of a command (the string table of the commands).
    static void SetCommandString(UINT id, const QString& promptAndTip);
    static QString CommandString(UINT id);
    QMenuBar* GetMenuBar() const;
    // Fly-by help: the prompt part shows in the status bar's message pane.
    virtual void SetMessageText(const QString& text);
    virtual void SetMessageText(UINT id);
    virtual void GetMessageString(UINT id, QString& message) const;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The active view (and through it the document), then this frame's own handlers.
    BOOL RouteToViewAndSelf(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Frames (documents' and the main one) delete themselves when destroyed.
    void PostNcDestroy() override;

protected:
    UINT m_nIDHelp = 0;
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    // Makes the bar host inside the window widget (top-level: the same widget).
    virtual QMainWindow* MakeBarHost(QWidget* windowWidget);
    void HookMenu(QMenu* menu);
    void UpdateAction(QAction* action, QMenu* menu);

    QString m_strTitle;
    QMainWindow* m_barHost = nullptr;
    QPointer<QWidget> m_client;
    CView* m_pViewActive = nullptr;
    CommandStateSource m_stateSource;
    bool m_inCommandUpdate = false;
};

// The command id an action carries (0 when it is not a command action).
UINT ActionCommandId(const QAction* action);
void SetActionCommandId(QAction* action, UINT id);

} // namespace fw

// Base of the main MDI frame: hosts snap-ins (one "&Tools" menu command and one button on
// the snap-in toolbar each) and binds the macro-recording commands to the program-wide
// recorder. User-interface thread only.
#pragma once

#include "platform/com/Guid.h"
#include "platform/framework/MDIFrameWnd.h"
#include "platform/framework/ToolBar.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class CQVStatusBar;
class ISnapInHost;

// One accepted snap-in as the frame drives it. The snap-in protocol (discovery, late-bound
// calls, resources) implements it; a driver that failed once answers "disabled" and empty
// texts and is not called again.
class SnapInItem
{
public:
    virtual ~SnapInItem() = default;
    virtual fw::UINT GetCommandId() const = 0;
    virtual bool HasFailed() const = 0;
    // "IsEnabled": FALSE for a failed snap-in.
    virtual fw::BOOL IsEnabled() = 0;
    // "OnCommand" with the host interface; nothing for a failed snap-in.
    virtual void OnCommand(ISnapInHost* host) = 0;
    // The status text and the tool tip of the snap-in's message string ("status\ntip");
    // empty when the snap-in has failed or gives no string.
    virtual QString GetStatusText() = 0;
    virtual QString GetToolTipText() = 0;
    // Appends the snap-in's menu text as a plain item with its command id.
    virtual fw::BOOL AddMenuCommand(fw::CFrameWnd& frame, QMenu* menu) = 0;
    // Adds the snap-in's button (its image at imageSize pixels) to the toolbar.
    virtual fw::BOOL AddToolBarButton(fw::CToolBar& toolBar, int imageSize) = 0;
};

class CSnapInFrame : public fw::CMDIFrameWnd
{
    DECLARE_DYNAMIC(CSnapInFrame)
public:
    // Commands of the frame.
    enum : fw::UINT {
        ID_VIEW_SNAPIN_TOOLBAR = 59999, // also the snap-in toolbar's control id
        ID_SNAPIN_FIRST = 60000,
        ID_SNAPIN_LAST = 60100,
    };
    static constexpr int kToolsMenuPosition = 5;

    // Finds the snap-ins for a frame: creates the items of every snap-in class in the
    // frame's categories, in enumeration order, each with command id first + its position
    // among the accepted ones, and answers those that accept the host and have a menu
    // text and a bitmap (asked at imageSize). Installed by the snap-in protocol; without
    // it no snap-ins are loaded.
    using SnapInSource = std::function<std::vector<std::unique_ptr<SnapInItem>>(CSnapInFrame& frame, fw::UINT firstId,
                                                                                int imageSize)>;
    static void SetSnapInSource(SnapInSource source);

    CSnapInFrame();
    ~CSnapInFrame() override;

    // Required snap-in categories of this frame: *ids points at them, the result is their number.
    virtual int GetSnapInCategory(const com::Guid** ids) = 0;
    // The host interface handed to snap-ins with each command.
    virtual ISnapInHost* GetSnapInHost() = 0;

    // Appends a plain line to the recording macro (declarations, "Set x = Nothing", document
    // lines); FALSE and nothing written when not recording.
    static fw::BOOL RecordMacroLine(const QString& text);

    // A menu bar that has become the frame's menu gets the "&Tools" popup with the snap-in
    // commands, once per bar (the main frame calls it again after building its menus).
    void ExtendMenu(QMenuBar* menu);
    void HideSnapInToolBar();
    fw::CToolBar& GetSnapInToolBar() { return m_snapInToolBar; }
    int GetSnapInCount() const { return static_cast<int>(m_snapIns.size()); }
    SnapInItem* GetSnapIn(int index) const;
    // The "&Tools" popup of the main menu (null until a snap-in made one).
    QMenu* GetToolsMenu() const { return m_toolsMenu; }
    // Command range the frame routes to snap-ins: at most this many are accepted.
    static constexpr int kMaxSnapIns = ID_SNAPIN_LAST - ID_SNAPIN_FIRST + 1;

    void ActivateFrame(int nCmdShow = -1) override;
    void GetMessageString(fw::UINT id, QString& message) const override;
    // The tool tip of a snap-in button (empty for other ids and failed snap-ins).
    QString GetSnapInToolTip(fw::UINT id) const;

    // Services the host interface reaches; the main frame supplies them.
    virtual CQVStatusBar* GetQVStatusBar() { return nullptr; }
    virtual fw::BOOL ShowInfoBox(fw::BOOL show);
    // Lays out and paints pending windows before a call returns to a snap-in.
    virtual void PumpWaitingMessages();

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnClose() override;
    // Loads the snap-ins and builds their toolbar; answers the image size asked of them.
    virtual int LoadSnapIns();
    // Adds the checked "Snap-&Ins" item to the View menu's toolbar popup and inserts an
    // empty "&Tools" popup into the menu bar; answers its position (-1: the bar has too few
    // menus yet, nothing inserted).
    virtual int CreateSnapInMenu(QMenuBar* menu);

    std::vector<std::unique_ptr<SnapInItem>> m_snapIns;
    std::vector<QPointer<QMenuBar>> m_extendedMenus;
    fw::CToolBar m_snapInToolBar;
    int m_buttonImageSize = 16;

private:
    void MapRecordingCommands();
    void MapSnapInCommands();
    SnapInItem* SnapInForCommand(fw::UINT id) const;

    QPointer<QMenu> m_toolsMenu;
};

// Base of the main MDI frame: hosts snap-ins (one "&Tools" menu command and one button on
// the snap-in toolbar each) and binds the macro-recording commands to the program-wide
// recorder. User-interface thread only.
#pragma once

#include "app/mainframe/SnapInLoader.h"
#include "platform/com/Guid.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/bars/ToolBar.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class CQVStatusBar;
class ISnapInHost;

class CSnapInFrame : public fw::CMDIFrameWnd
{
    DECLARE_DYNAMIC(CSnapInFrame)
public:
    // Commands of the frame.
    enum : fw::UINT
    {
        ID_VIEW_SNAPIN_TOOLBAR = 59999, // also the snap-in toolbar's control id
        ID_SNAPIN_FIRST = app::ID_SNAPIN_FIRST,
        ID_SNAPIN_LAST = app::ID_SNAPIN_LAST,
    };
    static constexpr int kToolsMenuPosition = 5;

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
    app::SnapInItem* GetSnapIn(int index) const;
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
    // Adds the checked "Snap-&Ins" item to the View menu's toolbar popup and inserts the
    // "&Tools" popup into the menu bar; answers its position (-1: the bar has too few menus
    // yet, nothing inserted).
    virtual int CreateSnapInMenu(QMenuBar* menu);

    std::vector<std::unique_ptr<app::SnapInItem>> m_snapIns;
    std::vector<QPointer<QMenuBar>> m_extendedMenus;
    fw::CToolBar m_snapInToolBar;
    int m_buttonImageSize = 16;

private:
    void MapRecordingCommands();
    void MapSnapInCommands();
    app::SnapInItem* SnapInForCommand(fw::UINT id) const;
    QMenu* MakeToolsMenu();
    void InsertToolsMenu(QMenuBar* menu);

    QPointer<QMenu> m_toolsMenu;
};

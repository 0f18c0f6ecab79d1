// CMainFrame, the one MDI main window: main menu, standard and custom toolbars,
// status bar, the display defaults, the 250 ms timer that drives the command
// states, and the hub of the private messages that the run thread, the data
// windows and other processes send. User-interface thread; the run thread only
// sends it messages and reads MainFrame and the ignore-violations flag.
#pragma once

#include <QMenu>

#include "app/mainframe/PellamToolBar.h"
#include "app/mainframe/QVStatusBar.h"
#include "app/mainframe/SnapInFrame.h"
#include "app/mainframe/SnapInHost.h"
#include "ui/CommandIds.h"
#include "ui/MacroRecorder.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "hardware/HardwareSetup.h"
#include "platform/framework/bars/StatusBar.h"
#include "platform/framework/bars/ToolBar.h"
#include "platform/win32/Profile.h"
#include "timing/ActivePulser.h"

class CGrafState;
class CDispInfo;
namespace fw {
class CRecentFileList;
class CMDIChildWnd;
class CDocument;
class CWnd;
} // namespace fw

class CMainFrame : public CSnapInFrame
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // Window ids and resources of the frame.
    static constexpr fw::UINT IDR_MAINFRAME = 805;
    static constexpr fw::UINT IDR_CUSTOM_TOOLBAR = cmd::CustomToolbar;
    static constexpr fw::UINT IDW_STANDARD_TOOLBAR = cmd::StandardToolbar;
    static constexpr fw::UINT kTimerId = 0;
    static constexpr fw::UINT kTimerPeriodMs = 250;

    // The application-wide display defaults; never null while the frame exists.
    CGrafState* GetGrafState() const { return m_grafState.get(); }

    // The status bar's message pane: holds the text, waits 500 ms, beeps.
    void ShowStatusMessage(const QString& text);
    void UpdateCorrectionStatus();
    QRect ScreenToMDIClient(const QRect& screen) const;
    QRect GetMDIClientRect() const;

    // Info box ("Info" command): returns whether the box was open before.
    fw::BOOL ShowInfoBox(fw::BOOL show) override;
    fw::BOOL ToggleInfoBox();
    // Display, Palette...: opens the brightness dialog, or closes an open one.
    void ToggleBrightContrastDlg();
    void PumpWaitingMessages() override;

    // Snap-in category (the host interface id) and the nested host object.
    int GetSnapInCategory(const com::Guid** ids) override;
    ISnapInHost* GetSnapInHost() override;

    // Tool windows the frame keeps; the windows clear these slots when they close.
    fw::CWnd* m_infoBox = nullptr;
    fw::CWnd* m_brightContrastDlg = nullptr;
    fw::CWnd* m_orientationDlg = nullptr;
    fw::CWnd* m_statisticsDlg = nullptr;
    fw::CWnd* m_printFrame = nullptr;
    fw::CWnd* m_fileInfoSheet = nullptr;

    // The active timing generator (handle 0: none) and its download state.
    timing::ActivePulserRecord m_activePulser;
    std::atomic<bool> m_pulserDownloaded{false};
    // "Ignore Serial Violations"; read by the run thread.
    std::atomic<bool> m_ignoreViolations{false};

    fw::CRecentFileList* GetRecentMacros() const { return m_recentMacros.get(); }
    CQVStatusBar* GetStatusBar() const { return m_statusBar.get(); }
    CQVStatusBar* GetQVStatusBar() override { return m_statusBar.get(); }
    fw::CToolBar& GetStandardToolBar() { return m_standardToolBar; }
    // Enable or disable the main / the customisable toolbar window and every one of its buttons.
    void EnableMainToolBar(bool enable);
    void EnableCustomToolBar(bool enable);
    fw::CToolBar& GetCustomToolBar() { return m_customToolBar; }
    bool IsCreated() const { return m_created; }
    bool IsClosing() const { return m_closing; }

    // The answer to "PELLAM32ACTIVE": lParam 0 asks whether a run is active
    // (-1 running, -2 idle); otherwise the status bar's time value.
    fw::LRESULT AnswerActiveQuery(fw::LPARAM lParam) const;

    // The data window that is the active MDI child, or null.
    fw::CMDIChildWnd* ActiveDataWindow() const;
    // The display state the cursor commands work on: the active data window's or the defaults.
    CDispInfo* ActiveDispInfo() const;
    int GetCurrentCursorSize() const;
    void SetCursorSize(int size);

    // The customisable toolbar's groups, for the set-up code that finds a timing
    // generator or a gated head.
    void AddPulserButtons() { m_customToolBar.AddPulserButtons(); }
    void AddGateModeButtons() { m_customToolBar.AddGateModeButtons(); }

    // The cursor over the frame while a macro is recorded (1) or the recorder's
    // alternate mode is on (2); 0 otherwise. Refreshed on every timer tick.
    void UpdateMacroCursor();
    int MacroCursorCue() const;

    // Removed menu items do not come back while the program runs.
    bool IsCommandRemoved(fw::UINT id) const;

protected:
    fw::BOOL PreCreateWindow(fw::CREATESTRUCT& cs) override;
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnTimer(fw::UINT_PTR id) override;
    void OnUpdateFrameTitle(fw::BOOL addToTitle) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnWindowCommand(fw::UINT id) override;

private:
    friend class MainFrameCommandsTestAccess;
    // Message handlers.
    fw::LRESULT OnRedrawData(fw::WPARAM hint, fw::LPARAM document);
    fw::LRESULT OnRunDone();
    fw::LRESULT OnRoiChanged(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnCursorMoved(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnInfoBoxUpdate(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnActiveWindowChanged(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnFileInfoNotify(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnUpdateRunViews(fw::LPARAM updateObject);
    fw::LRESULT OnApplyDefaultCalibration();
    fw::LRESULT OnSysCommand(fw::WPARAM command, fw::LPARAM lParam, bool& handled);
    void MapMessages();
    void LoadFrameSettings();
    void SaveFrameSettings();
    bool CreateBars();
    void BuildMainMenu();

    // Commands (MainFrameCommands.cpp).
    void MapFrameCommands();
    void MapEnableRules();
    void RemoveMenuItem(fw::UINT id);
    void OnAcquireGuarded(fw::UINT id, int (*frontEnd)(class CPellamDoc*));
    // "&Video Focus...": the window the current controller's kind asks for.
    void OpenVideoFocus();
    // Lumagate To Gate, To Shutter, To Safe (MainFrameGateMode.cpp).
    void MapGateModeCommands();
    void OnCloseAll();
    void PrepareArrange();
    // One blemish removal pattern dialog at a time (modeless; cleared when it goes).
    void OpenBlemishSetup();
    class CBlemishSetupDlg* m_blemishSetup = nullptr;

    std::unique_ptr<CSnapInHost> m_snapInHost;
    std::unique_ptr<win32::Profile> m_profile;
    std::unique_ptr<CGrafState> m_grafState;
    std::unique_ptr<fw::CRecentFileList> m_recentMacros;
    std::unique_ptr<CQVStatusBar> m_statusBar;
    fw::CToolBar m_standardToolBar;
    app::CPellamToolBar m_customToolBar;
    std::vector<fw::UINT> m_removedCommands;
    bool m_created = false;
    bool m_closing = false;
    bool m_firstTickDone = false;
    bool m_closeAfterMacro = false;
    // The last macro run was stopped by the user: the file did not fail.
    bool m_lastMacroStopped = false;
    bool m_firstRestoreDone = false;
    int m_cursorCue = 0;

    // ---- frame macros and the customisable toolbar: members declared here ----
public:
    // The frame's recorded lines (object name "Pellam"; no declaration line).
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const;
    // Routing with recording before and after the command.
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Runs a macro file (or, by its own extension, a program); TRUE when it ran.
    fw::BOOL RunMacroFile(const QString& path);
    // Adds a macro that ran to the recent-macro list (as a full path).
    void AddRecentMacro(const QString& path);
    // The frame's macro-button records that the toolbar's macro buttons run.
    app::MacroButtonRecords& GetMacroButtonRecords() { return m_macroButtonRecords; }
    // The fly-by text of a macro button is its record's status text.
    void GetMessageString(fw::UINT id, QString& message) const override;
    // Argument providers and skip test of the macro map.
    static bool GetPaletteTypeArg(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out);
    static bool GetPaletteShapeArg(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out);
    static bool CountDocumentsToClose(ui::MacroRecorder& owner, const ui::MacroMapEntry& entry, std::uint32_t id,
                                      int entryNumber);

private:
    void MapMacroCommands();
    // About, Versions, Environment and Preferences (MainFramePeriphery.cpp).
    void MapPeripheryCommands();
    void OnExecuteMacro();
    fw::BOOL OnRecentMacro(fw::UINT id);
    void OnMacroButton(fw::UINT id);
    // Reads the macro buttons' records (and shows their set-up first when asked) and
    // rebuilds their toolbar pictures.
    void LoadMacroButtons(bool showSetup);
    void OnFrameNavigation(fw::UINT id);

    ui::MacroRecorder m_frameRecorder;
    app::MacroButtonRecords m_macroButtonRecords;
    // ---- end of frame macros and customisable toolbar ----
};

// The one main frame: set by the constructor, cleared when its window is destroyed.
extern CMainFrame* MainFrame;
// Registered ids of "QVREDRAWDATA" and "PELLAM32ACTIVE".
extern fw::UINT RedrawDataMessage;
extern fw::UINT ActiveQueryMessage;
// Tick counts of the last two frame-ready messages (status bar frame rate).
extern std::atomic<uint32_t> PreviousFrameTick;
extern std::atomic<uint32_t> CurrentFrameTick;
// Closes that a recorded Close All causes (the moves of an arrangement are
// CSplitFrame::ArrangePending).
extern int32_t CloseAllPending;

// The display defaults of the main frame; null when there is no main frame.
CGrafState* GetGrafState();
// Runs waiting messages, then idle processing; FALSE when the quit message came.
fw::BOOL PumpWaitingMessages();

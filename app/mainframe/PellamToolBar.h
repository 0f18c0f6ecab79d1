// The main frame's customisable toolbar (id 882): the fixed table of 56 buttons the user
// chooses from, its saved button list "PellamToolBox" with the one-time Run Focus upgrade,
// the customisation answers, the pulser and gated-camera groups, the five macro buttons,
// and the frame and strip navigation of the active data window. User-interface thread only.
#pragma once

#include "platform/framework/bars/ToolBar.h"
#include "ui/CommandIds.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class CDispInfo;

namespace fw {
class ProfileStore;
}

namespace app {

constexpr fw::UINT IDR_CUSTOM_TOOLBAR = cmd::CustomToolbar;
constexpr fw::UINT ID_SETUP_CUSTOM_TOOLBAR = cmd::CustomizeToolbar;

// Frame and strip navigation.
constexpr fw::UINT ID_FRAME_FIRST = cmd::FirstFrame;
constexpr fw::UINT ID_FRAME_BACK10 = cmd::Back10Frames;
constexpr fw::UINT ID_FRAME_PREV = cmd::PreviousFrame;
constexpr fw::UINT ID_FRAME_NEXT = cmd::NextFrame;
constexpr fw::UINT ID_FRAME_FORWARD10 = cmd::Forward10Frames;
constexpr fw::UINT ID_FRAME_LAST = cmd::LastFrame;

// The macro buttons, in the order of the frame's macro-button records.
constexpr std::array<fw::UINT, 5> kMacroButtonCommands = {cmd::Macro1, cmd::Macro2, cmd::Macro3, cmd::Macro4,
                                                          cmd::Macro5};

// One user macro button: its picture, the file it runs and its texts.
struct MacroButtonRecord {
    QString bitmapFile;
    QString macroFile;
    QString statusText;
    QString toolTipText;
};
using MacroButtonRecords = std::array<MacroButtonRecord, kMacroButtonCommands.size()>;

// One row of the button table: the command and its label in the customisation dialog.
struct ToolBarButtonRow {
    fw::UINT command;
    const char* label;
};
extern const std::array<ToolBarButtonRow, 56> ToolBarButtonTable;

// Where the saved state lives.
inline constexpr const char* kToolBarsKey = "Software\\Quillan\\Lumetra/32\\ToolBars";
inline constexpr const char* kToolBarStateValue = "PellamToolBox";

class CPellamToolBar : public fw::CToolBar {
    DECLARE_DYNAMIC(CPellamToolBar)
public:
    static constexpr int kInitialButtons = 11;
    static constexpr int kFirstMacroRow = 50;

    CPellamToolBar();

    // Creates the bar in the frame with the 56 images and the initial buttons, upgrades and
    // restores the saved state, and docks it. The records are the frame's (may be null).
    fw::BOOL CreateCustomToolBar(fw::CFrameWnd* frame, const MacroButtonRecords* records, fw::ProfileStore* profile);

    // Once per profile: inserts Run Focus after every Start of the saved list. TRUE when it
    // converted; FALSE when it ran before or the value cannot be read (tried again next time).
    static fw::BOOL UpgradeToolBarState(fw::ProfileStore& profile);

    // The customisation answers (the bar is its own notification owner).
    fw::LRESULT OnToolBarNotify(fw::NMTOOLBAR* nm);
    fw::BOOL SaveToolBarState() const;
    fw::BOOL RestoreToolBarState();

    // Enables or disables a bar and marks its buttons indeterminate while disabled.
    static void EnableToolBar(fw::CToolBar* bar, bool enable);

    // The pulser group (rows 36, 37, 38, 44) and the gated-camera group (rows 39-42).
    void AddPulserButtons();
    void AddGateModeButtons();

    // Macro buttons: pictures from the records, texts for tooltips and status.
    void SetMacroButtonRecords(const MacroButtonRecords* records) { m_records = records; }
    void RefreshMacroButtonImages(const std::function<QImage(int index, const QString& bitmapFile)>& load);
    // -1 when the id is not a macro button.
    static int MacroButtonIndex(fw::UINT id);
    // The record's tooltip (at most 80 characters) or status text; empty for other ids.
    QString MacroButtonToolTip(fw::UINT id) const;
    QString MacroButtonStatusText(fw::UINT id) const;
    // A macro button shows its record's tooltip; every other button the command's.
    QString ButtonToolTip(fw::UINT id) const override;

    // The label of a row as the customisation dialog shows it.
    QString RowLabel(int row) const;
    // The pictures of the 56 buttons, in row order.
    static std::vector<QIcon> ButtonIcons();

protected:
    // The bar owns its notifications, not its commands: a click goes on to the frame.
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    void AddRows(std::initializer_list<int> rows);

    const MacroButtonRecords* m_records = nullptr;
    fw::CFrameWnd* m_commandFrame = nullptr;
};

// The position of the active data window that the navigation commands move.
struct NavigationRange {
    int position = 1;
    int first = 1;
    int last = 1;
    int step = 1;
};
// The window's range: frames for image windows, strips otherwise.
NavigationRange GetNavigationRange(CDispInfo& info);
// The new position for a navigation command (bounds swapped and step negated when the last
// bound is below the first; the result clamped to the range).
int NavigatePosition(const NavigationRange& range, fw::UINT command);
// Moves the window; TRUE when the position changed (the caller redraws only then).
bool NavigateFrames(CDispInfo& info, fw::UINT command);

} // namespace app

// A dockable toolbar of command buttons: buttons described by TBBUTTON records with
// images from one strip, button states (enabled, checked, hidden, indeterminate), the
// saved button list as a registry value of 32-bit command ids (0 for a separator), the
// customisation notifications sent to the owner as WM_NOTIFY, and a customisation
// dialog of our own. User-interface thread only.
#pragma once

#include "platform/framework/bars/ControlBar.h"
#include "platform/win32/Registry.h"

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

class QAction;
class QToolBar;

namespace fw {

class CFrameWnd;

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_SEP = 0x01;
constexpr BYTE TBSTYLE_CHECK = 0x02;

struct TBBUTTON {
    int iBitmap = 0;
    int idCommand = 0;
    BYTE fsState = TBSTATE_ENABLED;
    BYTE fsStyle = TBSTYLE_BUTTON;
    std::uintptr_t dwData = 0;
    std::intptr_t iString = 0;
};

// Customisation notifications (the codes of the native toolbar).
constexpr int TBN_GETBUTTONINFO = -700;
constexpr int TBN_BEGINDRAG = -701;
constexpr int TBN_ENDDRAG = -702;
constexpr int TBN_BEGINADJUST = -703;
constexpr int TBN_ENDADJUST = -704;
constexpr int TBN_RESET = -705;
constexpr int TBN_QUERYINSERT = -706;
constexpr int TBN_QUERYDELETE = -707;
constexpr int TBN_TOOLBARCHANGE = -708;
constexpr int TBN_CUSTHELP = -709;

struct NMHDR {
    CWnd* hwndFrom = nullptr;
    UINT idFrom = 0;
    int code = 0;
};

// WM_NOTIFY's lParam for toolbar notifications. For TBN_GETBUTTONINFO the owner fills
// tbButton and, when cchText is above 0, pszText (cut to cchText characters) and
// answers TRUE; FALSE ends the list of available buttons.
struct NMTOOLBAR {
    NMHDR hdr;
    int iItem = 0;
    TBBUTTON tbButton;
    int cchText = 0;
    QString pszText;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    // In a frame the bar is added to the frame's bar host along the side the style names.
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    QToolBar* GetToolBarCtrl() const;

    // --- images ---
    // Cuts the strip into images of the size (left to right).
    BOOL SetImages(const QImage& strip, QSize imageSize = QSize(16, 15));
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // Scalable pictures, one per image index, shown at the size (crisp at any screen scale).
    BOOL SetIcons(const std::vector<QIcon>& icons, QSize size);
    BOOL ReplaceImage(int index, const QImage& image);
    QImage GetImage(int index) const;
    QIcon GetIcon(int index) const;

    // --- buttons ---
    BOOL AddButtons(int count, const TBBUTTON* buttons);
    BOOL InsertButton(int index, const TBBUTTON& button); // index -1 or past the end: appended
    BOOL DeleteButton(int index);
    void DeleteAllButtons();
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    BOOL GetButton(int index, TBBUTTON* button) const;
    int CommandToIndex(UINT id) const; // the first button with the id; -1 when none
    BOOL MoveButton(int from, int to);

    BYTE GetState(UINT id) const; // 0 when no button has the id
    BOOL SetState(UINT id, BYTE state);
    BOOL Indeterminate(UINT id, bool on);
    bool IsButtonIndeterminate(UINT id) const { return (GetState(id) & TBSTATE_INDETERMINATE) != 0; }
    bool IsButtonHidden(UINT id) const { return (GetState(id) & TBSTATE_HIDDEN) != 0; }

    // --- saved state ---
    // Writes the button list (command ids as little-endian 32-bit words, 0 for a
    // separator) to the binary value under root\subKey; FALSE when it cannot be written.
    BOOL SaveState(win32::HKEY root, const std::string& subKey, const std::string& valueName) const;
    // Rebuilds the buttons from the saved list, each id described by the owner's
    // TBN_GETBUTTONINFO answers (or by a button already on the bar). A missing or
    // malformed value leaves the bar as it is and answers FALSE.
    BOOL RestoreState(win32::HKEY root, const std::string& subKey, const std::string& valueName);

    // --- customisation ---
    // Sends a notification to the owner; answers its result (0 without a handler).
    LRESULT Notify(int code, NMTOOLBAR* data = nullptr);
    // The buttons the owner offers (TBN_GETBUTTONINFO from 0 until it answers FALSE).
    std::vector<NMTOOLBAR> AvailableButtons();
    // Runs the customisation dialog modally.
    virtual BOOL Customize();

    // --- docking ---
    void EnableDocking(DWORD align);
    // Puts the bar on a side of the frame (CBRS_ALIGN_TOP, _BOTTOM, _LEFT, _RIGHT).
    void DockInFrame(CFrameWnd* frame, DWORD side = CBRS_ALIGN_TOP);

    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    // The tooltip of a button: the tip part of the command's string. Read again each time the
    // pointer comes onto the button, so a bar whose texts change can word it otherwise.
    virtual QString ButtonToolTip(UINT id) const;
    // The frame whose status bar shows the buttons' prompts: the owner when that is a frame
    // (a bar may own its own notifications), else the frame the bar sits in.
    CFrameWnd* MessageFrame() const;

private:
    struct Button {
        TBBUTTON info;
        QAction* action = nullptr;
    };
    QAction* makeAction(const TBBUTTON& info);
    void applyState(Button& button);
    void rebuildActions();
    void buttonClicked(UINT id);

    std::vector<Button> m_buttons;
    std::vector<QIcon> m_images;
    QSize m_imageSize{16, 15};
};

} // namespace fw

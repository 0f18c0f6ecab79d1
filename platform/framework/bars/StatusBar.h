// The status bar of frames: panes by indicator id (the message pane, fixed-width panes
// sized to their string, a stretching pane), pane styles, owner-drawn panes painted in
// a colour the program chooses, tool tips per pane, and item rectangles on which the
// owner places child controls such as a progress bar. The frame's message text (menu
// prompts, idle text) arrives as WM_SETTEXT, so a derived bar can hold a message.
// User-interface thread only.
#pragma once

#include "platform/framework/bars/ControlBar.h"
#include "platform/gdi/Color.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

namespace gdi {
class CDC;
}

namespace fw {

// Pane styles.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_OWNERDRAW = 0x1000;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// The status-bar message of the native control: wParam pane index | type, lParam the
// text (a QString*) or, with SBT_OWNERDRAW, the item data handed to DrawItem.
constexpr UINT SB_SETTEXT = WM_USER + 1;
constexpr UINT SBT_OWNERDRAW = 0x1000;

constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_INDICATOR_EXT = 0xE700;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
constexpr UINT ID_INDICATOR_OVR = 0xE704;
constexpr UINT ID_INDICATOR_REC = 0xE705;

struct DRAWITEMSTRUCT {
    UINT itemID = 0;            // the pane index
    std::uintptr_t itemData = 0; // what SB_SETTEXT gave (the program passes a COLORREF)
    QRect rcItem;
    gdi::CDC* pDC = nullptr;
};

struct TOOLINFO {
    QRect rect;
    QString text;
    UINT flags = 0;
    std::intptr_t id = 0;
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    // In a frame the bar becomes the frame's status bar at the bottom.
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                        UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; id 0 is the message pane (stretching). A pane's text and width
    // come from the string of its id (CFrameWnd::CommandString), the standard
    // indicators having their usual texts.
    BOOL SetIndicators(const UINT* ids, int count);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(UINT id) const; // -1 when no pane has the id
    UINT GetItemID(int index) const;
    QRect GetItemRect(int index) const; // in the bar's client coordinates; empty when none
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    QString GetPaneText(int index) const;
    BOOL SetPaneText(int index, const QString& text, BOOL update = TRUE);
    // Makes the pane owner-drawn with this item data (SB_SETTEXT with SBT_OWNERDRAW).
    BOOL SetPaneOwnerDraw(int index, std::uintptr_t itemData);
    std::uintptr_t GetPaneItemData(int index) const;
    // The bar's font (the panes are measured in it).
    QFont GetFont() const;
    int TextWidth(const QString& text) const;

    // Paints an owner-drawn pane: the default draws its text in the item data's colour.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // The pane under the point and its tip; -1 when none (no tip is shown).
    virtual std::intptr_t OnToolHitTest(QPoint point, TOOLINFO* info) const;

    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // Paints the bar into a device context (the widget's paint event does the same).
    void Paint(gdi::CDC& dc);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class StatusBarWidget;
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        QString text;
        std::uintptr_t itemData = 0;
    };
    void layoutPanes();
    void repaint();

    std::vector<Pane> m_panes;
    std::vector<QRect> m_rects;
};

} // namespace fw

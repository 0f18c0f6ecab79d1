// Base of the toolbars and the status bar: bars along a side of a frame that take part
// in the frame's command-update pass (each item asks the handler of its command id).
// User-interface thread only.
#pragma once

#include "platform/framework/base/Wnd.h"

namespace fw {

class CFrameWnd;

// Alignment and docking styles of control bars.
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0400;
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// A standard bar's window id is the command that shows and hides it.
constexpr UINT AFX_IDW_TOOLBAR = ID_VIEW_TOOLBAR;
constexpr UINT AFX_IDW_STATUS_BAR = ID_VIEW_STATUS_BAR;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    // Updates the bar's items through target's command routing; items whose command
    // has no handler are disabled when disableIfNoHandler is set.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);
    // The window that hears of the bar's commands and notifications (its frame by default).
    void SetOwner(CWnd* owner) { m_owner = owner; }
    CWnd* GetOwner() const;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CWnd* m_owner = nullptr;
};

} // namespace fw

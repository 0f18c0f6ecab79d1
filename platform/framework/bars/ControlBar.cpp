// The update pass of control bars.
#include "platform/framework/bars/ControlBar.h"

#include "platform/framework/docview/FrameWnd.h"

namespace fw {

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

CWnd* CControlBar::GetOwner() const
{
    if (m_owner)
        return m_owner;
    if (CFrameWnd* frame = GetParentFrame())
        return frame;
    return GetParent();
}

BOOL CControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_IDLEUPDATECMDUI) {
        // The frame whose routing answers: a bar of a child frame asks that frame.
        CFrameWnd* target = dynamic_cast<CFrameWnd*>(GetOwner());
        if (!target)
            target = GetParentFrame();
        if (target && IsWindowVisible())
            OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace fw

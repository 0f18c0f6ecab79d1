// The worker's side of the status dialog; runs on the worker thread. Messages
// are sent, not posted, so the worker waits for the user-interface thread.
#include "ui/ProgressUpdater.h"

#include "platform/framework/base/Types.h"
#include "platform/framework/base/Wnd.h"

CProgressUpdater::CProgressUpdater(IStatusDialog* dialog) : m_dialog(dialog)
{
    if (m_dialog) m_dialog->m_busy = 1;
}

CProgressUpdater::~CProgressUpdater()
{
    if (m_dialog) m_dialog->m_busy = 0;
}

bool CProgressUpdater::WindowExists() const
{
    fw::CWnd* window = m_dialog ? m_dialog->GetStatusWindow() : nullptr;
    return window && window->IsWindow();
}

void CProgressUpdater::SetPercent(int32_t percent)
{
    // A window closed meanwhile answers nothing: the send checks again on the
    // user-interface thread.
    if (WindowExists())
        m_dialog->GetStatusWindow()->SendMessage(IStatusDialog::kStatusSetPercent, fw::WPARAM(percent), 0);
}

void CProgressUpdater::Close()
{
    if (!WindowExists()) return;
    m_dialog->m_busy = 0;
    m_dialog->GetStatusWindow()->SendMessage(fw::WM_CLOSE, 0, 0);
}

bool CProgressUpdater::IsCancelled() const
{
    return m_dialog && m_dialog->m_cancel != 0;
}

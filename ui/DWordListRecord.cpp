// Control groups by geometry inside a frame control.
#include "ui/DWordListRecord.h"

#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/base/Wnd.h"

namespace {

// The platform's point-in-rectangle test: right and bottom edges are outside.
bool PtInRect(const QRect& r, int x, int y)
{
    return x >= r.left() && x < r.left() + r.width() && y >= r.top() && y < r.top() + r.height();
}

} // namespace

int CDWordListRecord::Attach(fw::CDialog* parent, unsigned frameId)
{
    m_parent = parent;
    m_controls.clear();
    m_frame = parent ? parent->GetControl(frameId) : nullptr;
    if (!m_frame) return fw::MessageBox(QStringLiteral("Unable to find frame control"), QString(), fw::MB_OK);
    QWidget* client = parent->GetClientArea();
    auto rectInClient = [client](const QWidget* w) {
        return QRect(w->mapTo(client, QPoint(0, 0)), w->size());
    };
    m_frameRect = rectInClient(m_frame);
    // Every window of the dialog that is a control (has an id), at any depth.
    for (QWidget* child : client->findChildren<QWidget*>()) {
        if (child == m_frame || fw::CWnd::WidgetCtrlID(child) == 0) continue;
        const QRect r = rectInClient(child);
        const int right = r.left() + r.width();
        const int bottom = r.top() + r.height();
        if (PtInRect(m_frameRect, r.left(), r.top()) && PtInRect(m_frameRect, r.left(), bottom) &&
            PtInRect(m_frameRect, right, r.top()) && PtInRect(m_frameRect, right, bottom))
            m_controls.emplace_back(child);
    }
    return 1;
}

int CDWordListRecord::Enable(bool enable)
{
    for (const QPointer<QWidget>& w : m_controls)
        if (w) w->setEnabled(enable);
    return static_cast<int>(m_controls.size());
}

// Command-update items: the plain record and the QAction binding.
#include "platform/framework/base/CmdUI.h"

#include "platform/framework/base/CmdTarget.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace fw {

// Records the state an update handler gives an item and, for action items, applies it to the
// QAction at once. DoUpdate drives the pass: it sends the item through the target's OnCmdMsg,
// where handlers call the setters, and then settles the enabled state if nobody did.
void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetRadio(BOOL on) { m_nCheck = on ? 1 : 0; }

void CCmdUI::SetText(const QString& text)
{
    m_strText = text;
    m_bTextSet = TRUE;
}

void CCmdUI::RemoveItem() { m_bRemoved = TRUE; }

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target)
        return FALSE;
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // A handler that called Enable and then continued routing counts as unhandled, yet its choice
    // is kept because m_bEnableChanged is set.
    if (!handled && disableIfNoHandler && !m_bEnableChanged && !m_bRemoved) {
        AFX_CMDHANDLERINFO info;
        // Passing info makes this a query, so the command does not run; the item ends up enabled
        // exactly when a target is found.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}

CActionCmdUI::CActionCmdUI(QAction* action, QMenu* menu)
{
    m_pAction = action;
    m_pMenu = menu;
}

void CActionCmdUI::Enable(BOOL on)
{
    CCmdUI::Enable(on);
    if (m_pAction)
        m_pAction->setEnabled(on);
}

void CActionCmdUI::SetCheck(int check)
{
    CCmdUI::SetCheck(check);
    if (m_pAction) {
        // A QAction shows a check mark only while checkable. State 2 appears as plain checked,
        // though m_nCheck still holds 2.
        m_pAction->setCheckable(true);
        m_pAction->setChecked(check != 0);
    }
}

void CActionCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CActionCmdUI::SetText(const QString& text)
{
    CCmdUI::SetText(text);
    if (m_pAction)
        m_pAction->setText(text);
}

void CActionCmdUI::RemoveItem()
{
    CCmdUI::RemoveItem();
    if (!m_pAction)
        return;
    if (m_pMenu)
        m_pMenu->removeAction(m_pAction);
    // associatedObjects returns its list by value, so removals inside the loop do not disturb the
    // iteration.
    for (QObject* o : m_pAction->associatedObjects()) {
        if (auto* w = qobject_cast<QWidget*>(o))
            w->removeAction(m_pAction);
    }
}

} // namespace fw

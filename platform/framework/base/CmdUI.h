// State update of one user-interface item for one command id: the update pass
// hands a CCmdUI to the command's update handler through the routing. Used on the
// user-interface thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QString>

class QAction;
class QMenu;

namespace fw {

class CCmdTarget;

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;         // position of the item in its menu or bar
    UINT m_nIndexMax = 0;      // item count of the menu or bar
    QMenu* m_pMenu = nullptr;  // the menu being prepared, when the item is a menu item
    QAction* m_pAction = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1); // 0 off, 1 on, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(const QString& text);
    // Takes the item out of its menu or bar for good (features the hardware lacks).
    virtual void RemoveItem();
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the update through target; when no handler answered and
    // disableIfNoHandler is set, the item is disabled unless a command handler exists.
    // Returns TRUE when a handler answered.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    // State recorded by the calls above (the base keeps it; item kinds also apply it).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bTextSet = FALSE;
    QString m_strText;
    BOOL m_bRemoved = FALSE;
};

// Applies the update to a QAction (menu item or tool button); a removal takes the
// action out of m_pMenu and out of every widget showing it.
class CActionCmdUI : public CCmdUI {
public:
    explicit CActionCmdUI(QAction* action, QMenu* menu = nullptr);
    void Enable(BOOL on = TRUE) override;
    void SetCheck(int check = 1) override;
    void SetRadio(BOOL on = TRUE) override;
    void SetText(const QString& text) override;
    void RemoveItem() override;
};

} // namespace fw

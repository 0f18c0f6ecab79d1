// The toolbar customisation dialog: the buttons the owner offers on the left, the
// bar's buttons on the right, Add, Remove, Move Up, Move Down, Reset, Help and Close.
// Every step asks or tells the toolbar's owner through the bar's notifications, as
// the native dialog does. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <vector>

namespace fw {

class CToolBar;
struct NMTOOLBAR;

class CToolBarCustomizeDialog : public CDialog {
    DECLARE_DYNAMIC(CToolBarCustomizeDialog)
public:
    static constexpr UINT IDC_AVAILABLE = 201;
    static constexpr UINT IDC_CURRENT = 202;
    static constexpr UINT IDC_ADD = 203;
    static constexpr UINT IDC_REMOVE = 204;
    static constexpr UINT IDC_MOVEUP = 205;
    static constexpr UINT IDC_MOVEDOWN = 206;
    static constexpr UINT IDC_RESET = 207;
    static constexpr UINT IDC_HELPBUTTON = 208;

    explicit CToolBarCustomizeDialog(CToolBar* bar, CWnd* parent = nullptr);

    // The rows shown: available ones (a separator first) and the bar's buttons.
    int GetAvailableCount() const;
    int GetCurrentCount() const;

    // The actions of the buttons (the buttons call these).
    BOOL AddSelected();
    BOOL RemoveSelected();
    BOOL MoveSelected(int delta);
    void Reset();

protected:
    void CreateControls() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void fill();
    void barChanged();

    CToolBar* m_bar;
    std::vector<NMTOOLBAR> m_offered;
    std::vector<int> m_availableRows; // index into m_offered, -1 for the separator
    bool m_adjusting = false;
};

} // namespace fw

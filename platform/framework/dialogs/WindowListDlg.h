// "Select Window": every open window of the workspace by title, for the Window menu's
// "More Windows..." once the menu cannot list them all. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QStringList>

namespace fw {

class CWindowListDlg : public CDialog
{
    DECLARE_DYNAMIC(CWindowListDlg)
public:
    static constexpr UINT IDC_WINDOWS = 0xE910;

    // The titles in workspace order, the one at `current` selected.
    CWindowListDlg(QStringList titles, int current, CWnd* parent = nullptr);

    // The index of the window chosen with OK (-1: none).
    int Chosen() const { return m_chosen; }

protected:
    void CreateControls() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QStringList m_titles;
    int m_current;
    int m_chosen = -1;
};

} // namespace fw

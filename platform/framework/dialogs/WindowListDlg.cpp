// The window list dialog.
#include "platform/framework/dialogs/WindowListDlg.h"

#include "platform/framework/dialogs/Controls.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fw {

// Lets the user pick one title from a list: CreateControls builds the widgets, OnInitDialog fills
// and preselects the list, and OnOK keeps the chosen row in m_chosen.
IMPLEMENT_DYNAMIC(CWindowListDlg, CDialog)

CWindowListDlg::CWindowListDlg(QStringList titles, int current, CWnd* parent)
    : CDialog(0, parent), m_titles(std::move(titles)), m_current(current)
{
    // A double-click takes the same path as the OK button, so the row is recorded either way.
    MapNotify(IDC_WINDOWS, LBN_DBLCLK, [this] { OnOK(); });
}

void CWindowListDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* list = new QListWidget(area);
    list->setMinimumSize(320, 200);
    // Stretch 1 gives the list the spare height when the dialog grows.
    page->addWidget(AddControl(IDC_WINDOWS, list), 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    page->addLayout(buttons);
}

BOOL CWindowListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Select Window"));
    CListBox list = ListBox(IDC_WINDOWS);
    for (const QString& title : m_titles)
        list.AddString(title);
    // A negative index preselects nothing.
    if (m_current >= 0) list.SetCurSel(m_current);
    GotoDlgCtrl(IDC_WINDOWS);
    return TRUE;
}

void CWindowListDlg::OnOK()
{
    // Read before the base call ends the dialog; Cancel does not pass through here.
    m_chosen = ListBox(IDC_WINDOWS).GetCurSel();
    CDialog::OnOK();
}

} // namespace fw

// The page-range dialog of printing.
#include "platform/framework/dialogs/PrintDialog.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/gdi/PrintJob.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace fw {

// Lets the user pick a printout's page range and writes it into the caller's CPrintInfo, which the
// dialog holds by reference and which must outlive it. CreateControls places the fields under
// their ids, OnInitDialog fills them from the print information, and OnOK checks them and stores
// the result only when the range is valid.
IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(gdi::CPrintInfo& info, const QString& destination, CWnd* parent)
    : CDialog(0, parent), m_info(info), m_destination(destination)
{
    // Typing a first page selects the page range at once; the focus test keeps text set by code
    // while the cursor is elsewhere from changing the choice.
    MapNotify(IDC_FROM, EN_CHANGE, [this] {
        if (GetControl(IDC_FROM) && GetControl(IDC_FROM)->hasFocus())
            CheckRadioButton(IDC_ALL, IDC_PAGES, IDC_PAGES);
    });
}

void CPrintDialog::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* grid = new QGridLayout(area);
    grid->addWidget(new QLabel(QStringLiteral("Printer:"), area), 0, 0);
    grid->addWidget(AddControl(IDC_PRINTER, new QLabel(area)), 0, 1, 1, 4);
    grid->addWidget(AddControl(IDC_ALL, new QRadioButton(QStringLiteral("&All"), area)), 1, 0, 1, 5);
    grid->addWidget(AddControl(IDC_PAGES, new QRadioButton(QStringLiteral("Pa&ges"), area)), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("&from:"), area), 2, 1);
    grid->addWidget(AddControl(IDC_FROM, new QLineEdit(area)), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("&to:"), area), 2, 3);
    grid->addWidget(AddControl(IDC_TO, new QLineEdit(area)), 2, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    grid->addLayout(buttons, 3, 0, 1, 5);
}

BOOL CPrintDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Print"));
    SetDlgItemText(IDC_PRINTER, m_destination);
    // A page number of 0 or less counts as not set and falls back to the document's limits, the
    // last page held to 65534.
    const int from = m_info.fromPage > 0 ? m_info.fromPage : m_info.minPage;
    const int to = m_info.toPage > 0 ? m_info.toPage : std::min(m_info.maxPage, 0xFFFE);
    SetDlgItemInt(IDC_FROM, from);
    SetDlgItemInt(IDC_TO, to);
    // The full span counts as All: with pages 1 to 10, a stored 1 to 10 selects All and 3 to 5
    // selects Pages.
    const bool range = m_info.fromPage > 0 && (m_info.fromPage != m_info.minPage || m_info.toPage != m_info.maxPage);
    CheckRadioButton(IDC_ALL, IDC_PAGES, range ? IDC_PAGES : IDC_ALL);
    return TRUE;
}

void CPrintDialog::OnOK()
{
    if (IsDlgButtonChecked(IDC_PAGES)) {
        bool okFrom = false, okTo = false;
        const int from = GetDlgItemInt(IDC_FROM, &okFrom, false);
        const int to = GetDlgItemInt(IDC_TO, &okTo, false);
        const int last = std::min(m_info.maxPage, 0xFFFE);
        // With pages 1 to 10, 3 to 12 fails on the upper limit and 7 to 4 on the order. Returning
        // before CDialog::OnOK leaves m_info untouched.
        if (!okFrom || !okTo || from < m_info.minPage || to > last || from > to) {
            MessageBox(QStringLiteral("Enter pages from %1 to %2, the first not after the last.")
                           .arg(m_info.minPage)
                           .arg(last),
                       QStringLiteral("Print"), MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(IDC_FROM);
            return;
        }
        m_info.fromPage = from;
        m_info.toPage = to;
    } else {
        // Storing the document's own limits makes a later OnInitDialog select All again.
        m_info.fromPage = m_info.minPage;
        m_info.toPage = m_info.maxPage;
    }
    CDialog::OnOK();
}

} // namespace fw

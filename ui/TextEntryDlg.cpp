// The read-only text viewer dialog.
#include "ui/TextEntryDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace fw;

namespace ui {

// The text and caption are only stored here; OnInitDialog puts them into the window.
CTextEntryDlg::CTextEntryDlg(const QString& text, const QString& caption, CWnd* parent)
    : CDialog(IDD, parent), m_text(text), m_caption(caption)
{
}

void CTextEntryDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->resize(420, 300);
    auto* layout = new QVBoxLayout(w);
    auto* edit = new QPlainTextEdit(w);
    edit->setReadOnly(true);
    layout->addWidget(AddControl(IDC_TEXT, edit));
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setDefault(true);
    layout->addWidget(AddControl(IDOK, ok), 0, Qt::AlignHCenter);
}

int CTextEntryDlg::DoModal()
{
    // Must be set before the base call, since OnInitDialog reads it to decide whether OK shows.
    m_modal = 1;
    return CDialog::DoModal();
}

BOOL CTextEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TEXT, m_text);
    // An empty caption leaves the window's existing title alone.
    if (!m_caption.isEmpty())
        GetSafeHwnd()->setWindowTitle(m_caption);
    // CreateControls builds OK in both modes; without DoModal m_modal stays 0 and the button is
    // hidden.
    ShowControl(IDOK, m_modal == 1);
    return TRUE;
}

} // namespace ui

// The "Camera State" dialog.
#include "acquisition/dialogs/CameraStateDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;

namespace {
// Asks what to do with a camera in safe mode and writes the choice through the caller's pointer at
// each radio click, so the answer is already in place however the window closes. OnInitDialog
// seeds that answer to match the first checked button.
const QString kPlacement = QStringLiteral("Camera Startup");
} // namespace

CCameraStateDlg::CCameraStateDlg(std::int16_t* answer, CWnd* parent) : CDialog(IDD, parent), m_answer(answer) {}

void CCameraStateDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Camera State"));
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(new QLabel(QStringLiteral("Camera Has Been Set To \"Safe Mode\"."), w));
    layout->addWidget(new QLabel(QStringLiteral(" Select The Desired Action :"), w));
    layout->addWidget(AddControl(IDC_KEEP_SAFE, new QRadioButton(QStringLiteral("Keep In Safe Mode"), w)));
    layout->addWidget(AddControl(IDC_RESTORE_LAST, new QRadioButton(QStringLiteral("Restore To Last Settings"), w)));
    layout->addWidget(AddControl(IDC_RESTORE_DEFAULTS, new QRadioButton(QStringLiteral("Restore Defaults"), w)));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setDefault(true);
    row->addWidget(AddControl(IDOK, ok));
    layout->addLayout(row);
}

BOOL CCameraStateDlg::OnInitDialog()
{
    PlaceByName(kPlacement);
    CDialog::OnInitDialog();
    // Matches the button checked below, so OK with no click at all answers 0. A null pointer is
    // accepted and simply leaves no answer.
    if (m_answer) *m_answer = 0;
    CheckRadioButton(IDC_RESTORE_DEFAULTS, IDC_RESTORE_LAST, IDC_KEEP_SAFE);
    return TRUE;
}

BOOL CCameraStateDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is only asking who handles the command, so
    // nothing may be written then.
    if (!pHandlerInfo && nCode == BN_CLICKED && m_answer) {
        if (nID == IDC_KEEP_SAFE) *m_answer = 0;
        if (nID == IDC_RESTORE_LAST) *m_answer = 1;
        if (nID == IDC_RESTORE_DEFAULTS) *m_answer = 2;
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Ends with IDOK, so the caller can't tell this from the OK button.
void CCameraStateDlg::OnCancel() { EndDialog(IDOK); }

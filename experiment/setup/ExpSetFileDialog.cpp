// The experiment setup file dialog and its preview button.
#include "experiment/setup/ExpSetFileDialog.h"

#include "experiment/setup/ExpSetupPreviewDlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>

using namespace fw;

// Adds a preview button to the standard file dialog and opens a modal preview of the file being
// pointed at. The constructor maps the click, CreateControls puts the button on the extra panel if
// there is one, and OnPreview works out the path afresh at each click.
IMPLEMENT_DYNAMIC(CExpSetFileDialog, CFileDialog)

CExpSetFileDialog::CExpSetFileDialog(bool open, const QString& defaultExt, const QString& fileName,
                                     DWORD flags, CWnd* parent)
    : CFileDialog(open, defaultExt, fileName, flags, QString(), parent)
{
    MapNotify(IDC_PREVIEW, BN_CLICKED, [this] { OnPreview(); });
}

void CExpSetFileDialog::CreateControls()
{
    CFileDialog::CreateControls();
    QWidget* panel = GetPanel();
    if (!panel) return;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(AddControl(IDC_PREVIEW, new QPushButton(QStringLiteral("&Preview..."))));
}

QString CExpSetFileDialog::CurrentPath() const
{
    const QString typed = GetFileNameText().trimmed();
    // An empty edit falls back to the dialog's own path. Typed "run1" in folder "/data" gives
    // "/data/run1", while "/tmp/run1" stays as typed.
    if (typed.isEmpty()) return GetPathName();
    if (typed.startsWith(QLatin1Char('/'))) return typed;
    return QDir(GetFolderPath()).filePath(typed);
}

void CExpSetFileDialog::OnPreview()
{
    const QString path = CurrentPath();
    if (path.isEmpty()) return;
    CExpSetupPreviewDlg preview(nullptr);
    preview.SetPath(path);
    preview.DoModal();
}

/*
 * Edits a file path as two parts, the folder and the base name without extension, together with
 * three flags. OnInitDialog copies the caller's values into members, the handlers work on those
 * copies, and OnOK joins the parts and hands everything back. Leaving the name edit posts a
 * message that runs CommitName, which acts only while the edit is marked as modified; code that
 * fills the edit itself therefore clears that mark.
 */
#include "timing/SeqFileSetupDlg.h"

#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/SheetPageHelpers.h"
#include "ui/MessageReporter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace fw;

namespace timing {

IMPLEMENT_DYNAMIC(CSeqFileSetupDlg, CDialog)

namespace {
// While this is null, CommitName looks for an existing file without adding an extension.
QString (*g_extension)() = nullptr;

// "folder/" and the name without its extension.
void SplitName(const QString& full, QString* folder, QString* base)
{
    // Whichever slash comes last counts: in "C:/data/run.kxd" cut is 7, giving "C:/data/" and
    // "run.kxd". Without a slash cut is -1, so the folder is empty and the whole text is the name.
    const int cut = int(std::max(full.lastIndexOf(QLatin1Char('/')), full.lastIndexOf(QLatin1Char('\\'))));
    *folder = full.left(cut + 1);
    QString name = full.mid(cut + 1);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // Only the last extension goes, so "run.1.kxd" becomes "run.1". A dot at index 0 is no
    // extension: ".cfg" stays whole.
    if (dot > 0) name.truncate(dot);
    *base = name;
}
} // namespace

void SetDefaultDataExtensionProvider(QString (*provider)())
{
    g_extension = provider;
}

// The four references are kept until OnOK writes through them, so the caller's variables must
// outlive the dialog.
CSeqFileSetupDlg::CSeqFileSetupDlg(QString& fileName, std::int32_t& useDefault, std::int32_t& askOverwrite,
                                   std::int32_t& notify, CWnd* parent)
    : CDialog(IDD, parent), m_callerName(fileName), m_callerUseDefault(useDefault), m_callerAsk(askOverwrite),
      m_callerNotify(notify)
{
    MapNotify(IDC_USE_DEFAULT, BN_CLICKED, [this] {
        m_useDefault = IsDlgButtonChecked(IDC_USE_DEFAULT) ? 1 : 0;
        EnableName();
    });
    MapNotify(IDC_ASK_OVERWRITE, BN_CLICKED, [this] { m_ask = IsDlgButtonChecked(IDC_ASK_OVERWRITE) ? 1 : 0; });
    MapNotify(IDC_NOTIFY, BN_CLICKED, [this] { m_notify = IsDlgButtonChecked(IDC_NOTIFY) ? 1 : 0; });
    MapNotify(IDC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    // Posted rather than called, because the commit may open a message box and move the focus,
    // which should wait until the present focus change is finished.
    MapNotify(IDC_NAME, EN_KILLFOCUS, [this] { PostMessage(WM_NAME_COMMITTED); });
    MapMessage(WM_NAME_COMMITTED, [this](WPARAM, LPARAM) -> LRESULT {
        CommitName();
        return 0;
    });
}

void CSeqFileSetupDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Sequence Values File"));
    auto* layout = new QVBoxLayout(area);
    layout->addWidget(AddControl(IDC_ASK_OVERWRITE, new QCheckBox(QStringLiteral("Ask Before Overwriting"), area)));
    layout->addWidget(AddControl(IDC_NOTIFY, new QCheckBox(QStringLiteral("Notify When File Has Been Saved"), area)));
    layout->addWidget(AddControl(
        IDC_USE_DEFAULT,
        new QCheckBox(QStringLiteral("Use Default File Name\n ( Experiment File Name + _PDW )"), area)));
    auto* name = new QGridLayout;
    name->addWidget(AddControl(IDC_NAME_LABEL, new QLabel(QStringLiteral("Name:"), area)), 0, 0);
    name->addWidget(AddControl(IDC_NAME, new QLineEdit(area)), 0, 1);
    name->addWidget(AddControl(IDC_BROWSE, new QPushButton(QStringLiteral("..."), area)), 0, 2);
    name->addWidget(AddControl(IDC_FOLDER, new QLabel(area)), 1, 0, 1, 3);
    layout->addLayout(name);
    AddOkCancelButtons(this, layout);
}

void CSeqFileSetupDlg::EnableName()
{
    for (UINT id : {IDC_NAME_LABEL, IDC_NAME, IDC_FOLDER, IDC_BROWSE}) EnableControl(id, m_useDefault == 0);
}

BOOL CSeqFileSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_fileName = m_callerName;
    m_useDefault = m_callerUseDefault;
    m_ask = m_callerAsk;
    m_notify = m_callerNotify;
    CheckDlgButton(IDC_USE_DEFAULT, m_useDefault ? 1 : 0);
    EnableName();
    if (m_fileName.isEmpty()) {
        m_baseName.clear();
        m_folder.clear();
    } else {
        SplitName(m_fileName, &m_folder, &m_baseName);
    }
    SetDlgItemText(IDC_NAME, m_baseName);
    SetModify(IDC_NAME, false);
    SetDlgItemText(IDC_FOLDER, m_folder);
    CheckDlgButton(IDC_ASK_OVERWRITE, m_ask ? 1 : 0);
    CheckDlgButton(IDC_NOTIFY, m_notify ? 1 : 0);
    PlaceByName(QStringLiteral("Seq File Setup Dlg"));
    return TRUE;
}

void CSeqFileSetupDlg::CommitName()
{
    if (!GetModify(IDC_NAME)) return;
    const QString typed = GetDlgItemText(IDC_NAME);
    if (typed.isEmpty()) {
        SetDlgItemText(IDC_FOLDER, QString());
        return;
    }
    QString folder, base;
    SplitName(typed, &folder, &base);
    const int wildcard = int(base.indexOf(QRegularExpression(QStringLiteral("[*?]"))));
    // The name ends before the first wildcard: "run*old" becomes "run". Windows allows neither
    // character in a file name.
    if (wildcard >= 0) base.truncate(wildcard);
    SetDlgItemText(IDC_NAME, base);
    // A name typed without a path stays in the folder shown; a typed path replaces that folder.
    if (folder.isEmpty())
        folder = GetDlgItemText(IDC_FOLDER);
    else
        SetDlgItemText(IDC_FOLDER, folder);
    // Cleared before the question below, so a further commit message handled while its box is open
    // returns at the first test.
    SetModify(IDC_NAME, false);
    if (m_ask) {
        // With "C:/data/", "run" and the extension ".KXD" the file looked for is
        // "C:/data/run.KXD". The extension serves this test only and is not kept in m_baseName.
        const QString candidate = folder + base + (g_extension ? g_extension() : QString());
        if (QFileInfo::exists(candidate)) {
            // The path goes in as an argument: a '%' in it is no conversion.
            if (!ReportMessage(SEV_WARNING, MSG_LITERAL,
                               QStringLiteral("Data File %s Exists!  Do You Want To Overwrite It?"),
                               QFileInfo(candidate).absoluteFilePath())) {
                SetDlgItemText(IDC_FOLDER, QString());
                GotoDlgCtrl(IDC_NAME);
                return;
            }
        }
    }
    m_folder = folder;
    m_baseName = base;
}

void CSeqFileSetupDlg::OnBrowse()
{
    m_baseName = GetDlgItemText(IDC_NAME);
    m_folder = GetDlgItemText(IDC_FOLDER);
    DWORD flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // Here the file dialog asks the overwrite question itself; the modify mark cleared further
    // down keeps CommitName from asking again.
    if (m_ask) flags |= OFN_OVERWRITEPROMPT;
    CFileDialog dialog(false, QStringLiteral("KXD"), m_folder + m_baseName, flags,
                       QStringLiteral("Pellam Data (*.kxd)|*.KXD||"), this);
    dialog.m_ofn.lpstrTitle = QStringLiteral("Sequence Values File Name");
    if (dialog.DoModal() != IDOK) return;
    const QString path = dialog.GetPathName();
    if (path.isEmpty()) return;
    SplitName(path, &m_folder, &m_baseName);
    SetDlgItemText(IDC_NAME, m_baseName);
    SetModify(IDC_NAME, false);
    SetDlgItemText(IDC_FOLDER, m_folder);
}

void CSeqFileSetupDlg::OnOK()
{
    CommitName(); // a name typed just before OK counts
    // No separator is needed, since SplitName leaves the trailing slash on the folder.
    const QString full = m_folder + m_baseName;
    // An empty name passes only with the default name switched on; otherwise the dialog stays open
    // and the caller's values are untouched.
    if (full.isEmpty() && !m_useDefault) {
        fw::MessageBox(QStringLiteral("If Not Using The Default, A Valid File Name Must Be Provided"), QString(),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_fileName = full;
    m_callerName = full;
    m_callerUseDefault = m_useDefault;
    m_callerAsk = m_ask;
    m_callerNotify = m_notify;
    CDialog::OnOK();
}

void CSeqFileSetupDlg::OnClose()
{
    CDialog::OnClose();
}

} // namespace timing

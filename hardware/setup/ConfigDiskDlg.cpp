// "Optional Configuration Disk" dialog.
#include "hardware/setup/ConfigDiskDlg.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/FileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <pwd.h>
#include <unistd.h>

using namespace fw;

namespace {

// Asks whether a configuration disk is at hand and hands the answer and a folder back through the
// caller's two pointers. Opening the dialog fills the drive list from the mount table and puts its
// first entry into the caller's path at once; a later pick in the list or the browse dialog
// overwrites it. The answer waits in m_useDisk and reaches the caller when the dialog ends in
// OnCancel. The path can therefore be filled although the answer is no, so a caller must look at
// the answer first.
CConfigDiskDlg* g_running = nullptr;
CFileDialog* g_browse = nullptr;
QString g_mountTable = QStringLiteral("/proc/self/mounts");
QString g_root = QStringLiteral("/");

// The mount table writes blanks, tabs, newlines and backslashes as octal escapes.
QString Unescape(const QByteArray& field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape when three octal digits follow it: "\040" gives 0*64 +
        // 4*8 + 0 = 32, a blank. Any other backslash is copied as it stands. The extra step of 3
        // skips the digits, and the loop's own step skips the backslash.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    // The bytes are decoded together at the end, because a UTF-8 character may span several of
    // them.
    return QString::fromUtf8(out);
}

QString UserName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    // This may be empty too. Volumes() then looks below "/run/media/", and since a cleaned mount
    // point never starts with "/run/media//", that folder matches nothing.
    return qEnvironmentVariable("USER");
}

bool Below(const QString& mountPoint, const QString& folder)
{
    // The added slash keeps a mere name prefix out: for "/media", "/media/disk" passes, while
    // "/media2/disk" and "/media" itself do not.
    return mountPoint.startsWith(folder + QLatin1Char('/')) && mountPoint.size() > folder.size() + 1;
}

QString WithSlash(const QString& folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }

} // namespace

CConfigDiskDlg* CConfigDiskDlg::Running() { return g_running; }
CFileDialog* CConfigDiskDlg::RunningBrowse() { return g_browse; }

// Takes effect at the next call of Volumes(); a dialog already open keeps the list it was filled
// with.
void CConfigDiskDlg::SetVolumeSource(const QString& mountTable, const QString& root)
{
    g_mountTable = mountTable.isEmpty() ? QStringLiteral("/proc/self/mounts") : mountTable;
    g_root = root.isEmpty() ? QStringLiteral("/") : WithSlash(root);
}

QStringList CConfigDiskDlg::Volumes()
{
    QFile table(g_mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QString root = QDir::cleanPath(g_root);
    // An empty base for "/" makes "/media" and not "//media", which no cleaned mount point would
    // match. A root of "/tmp/t/" gives "/tmp/t/media".
    const QString base = root == QLatin1String("/") ? QString() : root;
    const QStringList folders = {base + QStringLiteral("/media"), base + QStringLiteral("/run/media/") + UserName(),
                                 base + QStringLiteral("/mnt")};
    QStringList volumes;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The second field is the mount point. Splitting comes before unescaping, since a blank
        // inside a name is still "\040" here and cannot break the field. The empty piece after the
        // last newline has one field and is skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const QString mountPoint = QDir::cleanPath(Unescape(fields[1]));
        const bool wanted = std::any_of(folders.begin(), folders.end(), [&](const QString& f) {
            // /mnt may itself be the mounted volume; the other two folders only count for what is
            // mounted below them.
            return Below(mountPoint, f) || (f.endsWith(QLatin1String("/mnt")) && mountPoint == f);
        });
        // A point mounted over twice has two lines in the table but is listed once, at its first
        // place.
        if (wanted && !volumes.contains(mountPoint))
            volumes << mountPoint;
    }
    return volumes;
}

CConfigDiskDlg::CConfigDiskDlg(bool* answer, QString* path, CWnd* parent)
    : CDialog(IDD, parent), m_answer(answer), m_path(path)
{
}

CConfigDiskDlg::~CConfigDiskDlg()
{
    // The pointer is cleared only if it is still this dialog's, so one that has opened since stays
    // registered.
    if (g_running == this)
        g_running = nullptr;
}

void CConfigDiskDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Optional Configuration Disk"));
    auto* layout = new QVBoxLayout(w);
    auto* question = new QLabel(
        QStringLiteral("Do you have a disk labelled \"New System Configuration Disk\" that came with your system?"), w);
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* answers = new QHBoxLayout;
    answers->addWidget(AddControl(IDC_YES, new QRadioButton(QStringLiteral("YES"), w)));
    answers->addWidget(AddControl(IDC_NO, new QRadioButton(QStringLiteral("NO"), w)));
    answers->addStretch(1);
    layout->addLayout(answers);
    auto* prompt = new QLabel(
        QStringLiteral("Select Drive For Configuation Disk.\nPlace Disk Into Drive.  Then Click \"Continue\"."), w);
    layout->addWidget(AddControl(IDC_PROMPT, prompt));
    auto* drive = new QHBoxLayout;
    auto* drives = new QComboBox(w);
    drives->setMinimumWidth(260);
    drive->addWidget(AddControl(IDC_DRIVES, drives), 1);
    drive->addWidget(AddControl(IDC_BROWSE, new QPushButton(QStringLiteral("Browse..."), w)));
    layout->addLayout(drive);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* proceed = new QPushButton(QStringLiteral("Continue"), w);
    proceed->setDefault(true);
    row->addWidget(AddControl(IDC_CONTINUE, proceed));
    layout->addLayout(row);
}

BOOL CConfigDiskDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_running = this;
    m_useDisk = false;
    CheckDlgButton(IDC_YES, 0);
    CheckDlgButton(IDC_NO, 1);
    CComboBox box = ComboBox(IDC_DRIVES);
    box.ResetContent();
    for (const QString& volume : Volumes())
        box.AddString(volume);
    box.SetCurSel(0);
    // The path is stored before the user does anything, so saying yes and continuing hands over
    // the first volume shown. With no volumes it becomes empty.
    SetPath(box.GetCount() > 0 ? box.GetLBText(0) : QString());
    // The choice shows once the user says a disk is there.
    ShowDriveChoice(false);
    return TRUE;
}

void CConfigDiskDlg::ShowDriveChoice(bool show)
{
    for (UINT id : {IDC_PROMPT, IDC_DRIVES, IDC_BROWSE})
        ShowControl(id, show);
    // The window follows, so the question above keeps its room.
    if (QWidget* window = GetSafeHwnd())
        window->adjustSize();
}

void CConfigDiskDlg::SetPath(const QString& folder)
{
    // An empty folder stays empty. WithSlash would turn it into "/", which reads as the root
    // folder and not as "none".
    if (m_path)
        *m_path = folder.isEmpty() ? QString() : WithSlash(folder);
}

void CConfigDiskDlg::OnYes()
{
    m_useDisk = true;
    ShowDriveChoice(true);
}

void CConfigDiskDlg::OnNo()
{
    m_useDisk = false;
    ShowDriveChoice(false);
}

void CConfigDiskDlg::OnDriveChange()
{
    CComboBox box = ComboBox(IDC_DRIVES);
    const int i = box.GetCurSel();
    // With nothing selected the index is negative and the path keeps its last value.
    if (i >= 0)
        SetPath(box.GetLBText(i));
}

void CConfigDiskDlg::OnBrowse()
{
    CFileDialog dialog(true, QString(), QStringLiteral("VIZOZER.INI"), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       QStringLiteral("Configuration File (VIZOZER.INI)|vizozer.ini;VIZOZER.INI;Vizozer.ini|"
                                      "All Files (*.*)|*||"),
                       this);
    dialog.m_ofn.lpstrTitle = QStringLiteral("Configuration Disk");
    if (m_path && !m_path->isEmpty())
        dialog.m_ofn.lpstrInitialDir = *m_path;
    // DoModal blocks until the user is done, so the pointer has to be set before it. It points at
    // a local object and is cleared ahead of the early return, so it never outlives the dialog.
    g_browse = &dialog;
    const int result = dialog.DoModal();
    g_browse = nullptr;
    if (result != IDOK)
        return;
    // Just the folder of the chosen file is kept; the file's name is not reported.
    const QString folder = QFileInfo(dialog.GetPathName()).absolutePath();
    CComboBox box = ComboBox(IDC_DRIVES);
    // The folder has no closing slash, like the mount points in the list, so one already listed is
    // found and selected again, not added twice. SetPath adds the slash for the caller.
    int i = box.FindStringExact(-1, folder);
    if (i < 0)
        i = box.AddString(folder);
    box.SetCurSel(i);
    SetPath(folder);
}

void CConfigDiskDlg::OnCancel()
{
    // The path is already up to date through SetPath, so the answer is all that is left to deliver
    // before the base ends the dialog.
    if (m_answer)
        *m_answer = m_useDisk;
    CDialog::OnCancel();
}

void CConfigDiskDlg::OnOK() { OnCancel(); }

BOOL CConfigDiskDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == BN_CLICKED && id == IDC_YES) {
        OnYes();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_NO) {
        OnNo();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_BROWSE) {
        OnBrowse();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == IDC_DRIVES) {
        OnDriveChange();
        return TRUE;
    }
    // "Continue" has the cancel id and no case above, so its click goes on to the base class.
    return CDialog::OnCommand(wParam, lParam);
}

// The factory-defaults Load, Save, Comments and Copy dialogs.
#include "experiment/setup/FactoryDefaultsDlg.h"

#include "experiment/FactoryIni.h"
#include "experiment/NonGatedExposure.h"
#include "hardware/CommandEnable.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "ui/SingleDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// Runs the dialogs that load factory settings from an INI file, or gather them, write them to one
// and copy that file elsewhere. The texts and paths the dialogs remember live in the registry
// under a single key, reached through ReadValue and WriteValue. The save dialog lends its comment
// lines to the comments dialog and takes the copy destinations from the copy dialog. Its steps
// have an order: a file must be chosen before Save is enabled, and saved before Copy is. The load
// and save dialogs also disable their own program command while they are open.
constexpr UINT kHelp = fw::ID_HELP;
// Pairs of label and pattern separated by bars, with a double bar closing the list.
const QString kIniFilter = QStringLiteral("INI Files (*.ini)|*.ini||");
const char* const kDescriptionNames[] = {"CustomerName", "InvoiceNumber", "CreationDate",
                                         "ControllerSerialNumber", "DetectorSerialNumber", "PulserType"};
// Registry value names; the position in this list is the index into the comment lines.
const char* const kCommentNames[] = {"Comment1", "Comment2", "Comment3", "Comment4", "Comment5"};

// The dialogs open now, or null. They do not own the objects; each destructor clears its own
// entry.
CLoadFactoryDefaultsDlg* g_loadDialog = nullptr;
CSaveFactoryDefaultsDlg* g_saveDialog = nullptr;

std::string KeyPath() { return ProgramRegistryKeyPath() + "\\Factory INI Settings"; }

QString ReadValue(const char* name)
{
    win32::RegKey key;
    // A missing key, a missing value and a failed read all give an empty string, so callers cannot
    // tell them from a value stored as empty.
    if (key.Open(win32::HKEY_CURRENT_USER, KeyPath(), win32::KEY_READ) != 0) return {};
    std::string value;
    if (key.QueryString(name, value) != 0) return {};
    return QString::fromStdString(value);
}

void WriteValue(const char* name, const QString& value)
{
    win32::RegKey key;
    // Create makes the key on first use and opens it afterwards. On failure the value is not
    // stored and the caller is not told.
    if (key.Create(win32::HKEY_CURRENT_USER, KeyPath()) != 0) return;
    key.SetString(name, value.toStdString());
}

// An empty path gives an empty folder, which ChooseIniFile takes as the sign to start in the data
// folder. A relative path is completed from the current directory.
QString FolderOf(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).absolutePath(); }
QString NameOf(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); }

// The file chosen in an INI file dialog, or empty when the user cancelled.
QString ChooseIniFile(CWnd* parent, bool open, const QString& name, const QString& folder)
{
    // Opening accepts only an existing file. Saving asks before an existing file is chosen, so the
    // callers can write to the returned path without asking again.
    const DWORD flags = open ? OFN_FILEMUSTEXIST | OFN_HIDEREADONLY : OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    CFileDialog dialog(open, QStringLiteral("ini"), name, flags, kIniFilter, parent);
    // Nothing chosen yet: the user's data folder, where the program keeps its INI files.
    dialog.m_ofn.lpstrInitialDir = folder.isEmpty() ? QString::fromStdString(win32::DataFolder()) : folder;
    if (dialog.DoModal() != IDOK) return {};
    return dialog.GetPathName();
}

QPushButton* Button(CDialog& d, UINT id, const char* text)
{
    // The cast relies on AddControl handing back the very widget it was given.
    return static_cast<QPushButton*>(d.AddControl(id, new QPushButton(QString::fromLatin1(text))));
}

bool LoadedPath(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    // Supplies the path argument of the recorded load line. False means the value was filled in;
    // true means the owner is not a load dialog and there is none to give.
    auto* dialog = dynamic_cast<CLoadFactoryDefaultsDlg*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Text(dialog->FullPath());
    return false;
}

bool SkipWithoutFile(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    // True leaves the line out of the macro: without a path there would be nothing for a replay to
    // load.
    auto* dialog = dynamic_cast<CLoadFactoryDefaultsDlg*>(&owner);
    return !dialog || dialog->FullPath().isEmpty();
}

// A click on the load button is recorded as one LoadFactoryDefaults call with the full path as its
// text argument, so a replay does not depend on the dialog or on its remembered file.
const ui::MacroMapEntry kLoadEntries[] = {
    ui::MacroMapEntry{.firstId = CLoadFactoryDefaultsDlg::IDC_LOAD, .valueType = ui::MMT_PTEXT, .argCount = 1,
                      .argumentProvider = &LoadedPath, .methodName = "LoadFactoryDefaults",
                      .helpText = "load from INI", .skipTest = &SkipWithoutFile},
    ui::MacroMapEnd()};

} // namespace

// --- Load ---

const ui::MacroMap CLoadFactoryDefaultsDlg::kMacroMap{kLoadEntries, &ui::CQVDialog::kMacroMap};

CLoadFactoryDefaultsDlg::CLoadFactoryDefaultsDlg(CWnd* parent) : CQVDialog(IDD, parent)
{
    // Marks that this object has disabled the command and still has to enable it again. OnDestroy
    // or the destructor does so, whichever comes first.
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    // Its lines call the application's method.
    SetObjectName(QStringLiteral("Pellam"));
    SetDeclared(true);
}

CLoadFactoryDefaultsDlg::~CLoadFactoryDefaultsDlg()
{
    // The pointer is cleared only if it is this object's, so the end of one dialog cannot drop the
    // entry of another.
    if (g_loadDialog == this) g_loadDialog = nullptr;
    // Covers an object that goes away without OnDestroy having run, for instance one whose window
    // was never created.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CLoadFactoryDefaultsDlg* CLoadFactoryDefaultsDlg::ProgramDialog() { return g_loadDialog; }

void CLoadFactoryDefaultsDlg::Open(CWnd* parent) { OpenSingleProgramDialog(g_loadDialog, parent); }

void CLoadFactoryDefaultsDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Load Factory Defaults"));
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("INI File Name:")), 0, 0);
    auto* name = new QLineEdit;
    grid->addWidget(AddControl(IDC_NAME, name), 0, 1);
    grid->addWidget(Button(*this, IDC_BROWSE, "..."), 0, 2);
    grid->addWidget(AddControl(IDC_FOLDER, new QLabel), 1, 1, 1, 2);
    const std::pair<UINT, const char*> texts[] = {
        {IDC_CUSTOMER, "Original Customer:"},           {IDC_INVOICE, "Q.V. Invoice Number:"},
        {IDC_DATE, "System Creation Date:"},            {IDC_CONTROLLER_SN, "Controller Serial Number:"},
        {IDC_DETECTOR_SN, "Detector Serial Number:"},   {IDC_PULSER, "Pulser Type:"}};
    // Rows 0 and 1 hold the file name and the folder. Each pass puts the label and its value in
    // the same row, and the increment in the second call moves on to the next.
    int row = 2;
    for (auto [id, label] : texts) {
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        grid->addWidget(AddControl(id, new QLabel), row++, 1, 1, 2);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(*this, IDC_LOAD, "Load Defaults"));
    buttons->addWidget(Button(*this, IDC_VIEW_DEFAULTS, "View Factory Defaults..."));
    buttons->addWidget(Button(*this, IDC_VIEW_COMMENTS, "View Comments..."));
    buttons->addStretch(1);
    buttons->addWidget(Button(*this, IDOK, "Close"));
    buttons->addWidget(Button(*this, kHelp, "Help"));
    layout->addLayout(buttons);
}

BOOL CLoadFactoryDefaultsDlg::OnInitDialog()
{
    // The path kept by the last OK is offered again, so its file can be loaded at once without
    // browsing. With nothing stored, the load button stays disabled until TakeFile gets a path.
    m_fullPath = ReadValue("LoadFullName");
    CQVDialog::OnInitDialog();
    PlaceByName(QStringLiteral("FactoryLoadINI"));
    SetDlgItemText(IDC_NAME, NameOf(m_fullPath));
    SetDlgItemText(IDC_FOLDER, FolderOf(m_fullPath));
    EnableControl(IDC_LOAD, !m_fullPath.isEmpty());
    EnableControl(IDC_VIEW_DEFAULTS, false);
    EnableControl(IDC_VIEW_COMMENTS, false);
    return TRUE;
}

void CLoadFactoryDefaultsDlg::TakeFile(const QString& path)
{
    // An empty path means the file dialog was cancelled; the current file and its texts stay.
    if (path.isEmpty()) return;
    m_fullPath = path;
    SetDlgItemText(IDC_NAME, NameOf(path));
    SetDlgItemText(IDC_FOLDER, FolderOf(path));
    // The description belongs to the file loaded before, so it is blanked here until OnLoad has
    // read the new one.
    for (UINT id : {IDC_CUSTOMER, IDC_INVOICE, IDC_DATE, IDC_CONTROLLER_SN, IDC_DETECTOR_SN, IDC_PULSER})
        SetDlgItemText(id, QString());
    EnableControl(IDC_LOAD, true);
}

void CLoadFactoryDefaultsDlg::OnBrowse()
{
    TakeFile(ChooseIniFile(this, true, NameOf(m_fullPath), FolderOf(m_fullPath)));
}

void CLoadFactoryDefaultsDlg::ShowDescription()
{
    const std::pair<UINT, const char*> fields[] = {
        {IDC_CUSTOMER, "CustomerName"},        {IDC_INVOICE, "InvoiceNumber"},
        {IDC_DATE, "CreationDate"},            {IDC_CONTROLLER_SN, "ControllerSerialNumber"},
        {IDC_DETECTOR_SN, "DetectorSerialNumber"}, {IDC_PULSER, "PulserType"}};
    // The texts come from the registry, under the names the save dialog's OnSave also writes, and
    // not from the INI file directly. A missing value shows as blank.
    for (auto [id, name] : fields) SetDlgItemText(id, ReadValue(name));
}

void CLoadFactoryDefaultsDlg::OnLoad()
{
    // The button is disabled for the time of the load and enabled again only after success. After
    // a failure it stays disabled until TakeFile accepts a path.
    EnableControl(IDC_LOAD, false);
    // The remembered path is loaded; text typed into the name edit is not used.
    if (m_fullPath.isEmpty() || !LoadFactoryIniFile(0, m_fullPath)) return;
    ShowDescription();
    EnableControl(IDC_LOAD, true);
}

BOOL CLoadFactoryDefaultsDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A handler-info pointer means the framework is only asking whether the command has a handler,
    // so nothing may be carried out then. Only a real click on an existing window acts.
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        if (nID == IDC_BROWSE) OnBrowse();
        if (nID == IDC_LOAD) {
            QWidget* button = GetControl(IDC_LOAD);
            // A click can also be sent by code while the button is disabled. It ends here, before
            // the load and before the base class sees it; accepted clicks go on to the base class
            // after their work is done.
            if (button && !button->isEnabled()) return TRUE;
            OnLoad();
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CLoadFactoryDefaultsDlg::OnOK()
{
    // Only OK stores the path. Closing the dialog in another way keeps the one remembered before.
    WriteValue("LoadFullName", m_fullPath);
    SetObjectName(QString());
    CQVDialog::OnOK();
}

void CLoadFactoryDefaultsDlg::OnDestroy()
{
    CQVDialog::OnDestroy();
    // Takes back the application's name set in the constructor, for closings that do not pass
    // through OnOK.
    SetObjectName(QString());
    // The command comes back as soon as the window is gone, without waiting for the object to be
    // deleted. Clearing the flag keeps the destructor from enabling it a second time, when a newly
    // opened dialog may already have disabled it for itself.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
    m_ownsCommand = false;
}

// --- Comments ---

CFactoryCommentsDlg::CFactoryCommentsDlg(CWnd* parent, QString* comments) : CDialog(IDD, parent), m_comments(comments)
{
}

void CFactoryCommentsDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Comments"));
    auto* layout = new QVBoxLayout(w);
    for (int i = 0; i < 5; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("Comment Line %1:  (80 Chars. Max)").arg(i + 1)));
        auto* edit = new QLineEdit;
        edit->setMaxLength(80);
        layout->addWidget(AddControl(2206 + i, edit));
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button(*this, IDOK, "OK"));
    row->addWidget(Button(*this, IDCANCEL, "Cancel"));
    layout->addLayout(row);
}

BOOL CFactoryCommentsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PlaceByName(QStringLiteral("FactoryComments"));
    for (int i = 0; i < 5; ++i) SetDlgItemText(2206 + i, m_comments[i]);
    return TRUE;
}

void CFactoryCommentsDlg::OnOK()
{
    // The caller's strings are changed only here, so Cancel leaves them as they were.
    for (int i = 0; i < 5; ++i) m_comments[i] = GetDlgItemText(2206 + i);
    CDialog::OnOK();
}

void CFactoryCommentsDlg::OnCancel() { CDialog::OnCancel(); }

// --- Copy ---

CFactoryCopyDlg::CFactoryCopyDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CFactoryCopyDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Copy VIZOZER.INI To:"));
    auto* layout = new QGridLayout(w);
    // Each destination takes two rows: for i = 1 the name is in row 2 and the folder in row 3,
    // which leaves row 4 for the buttons. The ids of the second set must directly follow those of
    // the first.
    for (int i = 0; i < 2; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("Destination %1:").arg(i + 1)), 2 * i, 0);
        layout->addWidget(AddControl(IDC_NAME1 + i, new QLineEdit), 2 * i, 1);
        layout->addWidget(Button(*this, IDC_BROWSE1 + i, "..."), 2 * i, 2);
        layout->addWidget(AddControl(IDC_FOLDER1 + i, new QLabel), 2 * i + 1, 1, 1, 2);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button(*this, IDOK, "OK"));
    row->addWidget(Button(*this, IDCANCEL, "Cancel"));
    layout->addLayout(row, 4, 0, 1, 3);
}

BOOL CFactoryCopyDlg::OnInitDialog()
{
    // The destinations of the last OK are offered again. An empty one means that no copy is made
    // there.
    m_paths[0] = ReadValue("SaveFullName1");
    m_paths[1] = ReadValue("SaveFullName2");
    CDialog::OnInitDialog();
    PlaceByName(QStringLiteral("FactoryCopyINI"));
    for (int i = 0; i < 2; ++i) TakeDestination(i, m_paths[i]);
    return TRUE;
}

void CFactoryCopyDlg::TakeDestination(int index, const QString& path)
{
    // Keeps the index inside the two entries: 2 becomes 0 and 3 becomes 1.
    index &= 1;
    m_paths[index] = path;
    SetDlgItemText(IDC_NAME1 + index, NameOf(path));
    SetDlgItemText(IDC_FOLDER1 + index, FolderOf(path));
}

BOOL CFactoryCopyDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED && (nID == IDC_BROWSE1 || nID == IDC_BROWSE2)) {
        const int i = nID == IDC_BROWSE1 ? 0 : 1;
        const QString path = ChooseIniFile(this, false, NameOf(m_paths[i]), FolderOf(m_paths[i]));
        // A cancelled file dialog keeps the destination chosen before.
        if (!path.isEmpty()) TakeDestination(i, path);
        return TRUE;
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFactoryCopyDlg::OnOK()
{
    // The paths come from browsing or from the registry; the name edits are not read back.
    WriteValue("SaveFullName1", m_paths[0]);
    WriteValue("SaveFullName2", m_paths[1]);
    CDialog::OnOK();
}

void CFactoryCopyDlg::OnCancel() { CDialog::OnCancel(); }

// --- Save ---

CSaveFactoryDefaultsDlg::CSaveFactoryDefaultsDlg(CWnd* parent) : CQVDialog(IDD, parent)
{
    // The comment lines have no controls in this dialog, so they are fetched here and kept in the
    // object. The comments dialog edits them in place, and OnSave writes them out.
    for (int i = 0; i < 5; ++i) m_comments[i] = ReadValue(kCommentNames[i]);
    // The command stays disabled for the whole life of the object and comes back in the
    // destructor.
    SetCommandEnable(kCommand, FALSE);
}

CSaveFactoryDefaultsDlg::~CSaveFactoryDefaultsDlg()
{
    if (g_saveDialog == this) g_saveDialog = nullptr;
    SetCommandEnable(kCommand, TRUE);
}

CSaveFactoryDefaultsDlg* CSaveFactoryDefaultsDlg::ProgramDialog() { return g_saveDialog; }

void CSaveFactoryDefaultsDlg::Open(CWnd* parent) { OpenSingleProgramDialog(g_saveDialog, parent); }

void CSaveFactoryDefaultsDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Save Factory Defaults"));
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    const std::pair<UINT, const char*> edits[] = {
        {IDC_CUSTOMER, "Original Customer:"},     {IDC_INVOICE, "Q.V. Invoice Number:"},
        {IDC_DATE, "System Creation Date:"},      {IDC_CONTROLLER_SN, "Controller Serial Number:"},
        {IDC_DETECTOR_SN, "Detector Serial Number:"}, {IDC_PULSER, "Pulser Type:"}};
    int row = 0;
    for (auto [id, label] : edits) {
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        auto* edit = new QLineEdit;
        edit->setMaxLength(kFactoryTextLength);
        grid->addWidget(AddControl(id, edit), row++, 1, 1, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("INI File Name:")), row, 0);
    grid->addWidget(AddControl(IDC_NAME, new QLineEdit), row, 1);
    grid->addWidget(Button(*this, IDC_BROWSE, "..."), row++, 2);
    grid->addWidget(AddControl(IDC_FOLDER, new QLabel), row++, 1, 1, 2);
    layout->addLayout(grid);
    auto* target = new QGroupBox(QStringLiteral("Target System"));
    auto* targetRow = new QHBoxLayout(target);
    for (auto [id, text] : {std::pair<UINT, const char*>{IDC_PC, "PC"}, {IDC_NUBUS, "NuBus"}, {IDC_GPIB, "GPIB"},
                            {IDC_SUN, "SUN"}})
        targetRow->addWidget(AddControl(id, new QRadioButton(QString::fromLatin1(text))));
    layout->addWidget(target);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(*this, IDC_SAVE, "Save Defaults"));
    buttons->addWidget(Button(*this, IDC_CLEAR, "Clear All"));
    buttons->addWidget(Button(*this, IDC_COPY, "Copy..."));
    buttons->addWidget(Button(*this, IDC_COMMENTS, "Edit Comments..."));
    buttons->addWidget(Button(*this, IDC_PRINT, "Print"));
    buttons->addStretch(1);
    buttons->addWidget(Button(*this, IDOK, "Close"));
    buttons->addWidget(Button(*this, kHelp, "Help"));
    layout->addLayout(buttons);
}

BOOL CSaveFactoryDefaultsDlg::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    PlaceByName(QStringLiteral("FactorySaveINI"));
    const std::pair<UINT, const char*> fields[] = {
        {IDC_CUSTOMER, "CustomerName"},        {IDC_INVOICE, "InvoiceNumber"},
        {IDC_DATE, "CreationDate"},            {IDC_CONTROLLER_SN, "ControllerSerialNumber"},
        {IDC_DETECTOR_SN, "DetectorSerialNumber"}, {IDC_PULSER, "PulserType"}};
    // Restores the description last saved, so a new file for the same system needs only its
    // changes typed.
    for (auto [id, name] : fields) SetDlgItemText(id, ReadValue(name));
    // The user's data folder holds the program's INI files.
    SetDlgItemText(IDC_NAME, QStringLiteral("VIZOZER.INI"));
    SetDlgItemText(IDC_FOLDER, QString::fromStdString(win32::DataFolder()));
    // The range from IDC_GPIB to IDC_SUN is the one OnSave reads the target back with, so both
    // calls must keep the same bounds. PC is the starting choice.
    CheckRadioButton(IDC_GPIB, IDC_SUN, IDC_PC);
    ShowControl(IDC_PRINT, false);
    // The name shown above is only a suggestion for the file dialog: the full path is set by
    // TakeFile, which then enables Save. Copy waits until OnSave has run.
    EnableControl(IDC_SAVE, false);
    EnableControl(IDC_COPY, false);
    return TRUE;
}

void CSaveFactoryDefaultsDlg::TakeFile(const QString& path)
{
    // A cancelled file dialog leaves the chosen file and the buttons unchanged.
    if (path.isEmpty()) return;
    m_fullPath = path;
    SetDlgItemText(IDC_NAME, NameOf(path));
    SetDlgItemText(IDC_FOLDER, FolderOf(path));
    EnableControl(IDC_SAVE, true);
    // The newly chosen file has not been written yet, and CopyTo copies from disk, so Copy is
    // disabled until the next save.
    EnableControl(IDC_COPY, false);
}

void CSaveFactoryDefaultsDlg::OnBrowse()
{
    // The name and folder shown, whether suggested or typed, become the starting point of the file
    // dialog.
    TakeFile(ChooseIniFile(this, false, GetDlgItemText(IDC_NAME), GetDlgItemText(IDC_FOLDER)));
}

void CSaveFactoryDefaultsDlg::OnSave()
{
    if (m_fullPath.isEmpty()) return;
    const auto text = [this](UINT id) {
        const QString t = GetDlgItemText(id);
        // An empty text goes into the record as a single blank, so no description field in it is
        // empty. The registry gets the edit's real text further down, so the field opens empty
        // next time and not with a blank in it.
        return t.isEmpty() ? QStringLiteral(" ") : t;
    };
    FactoryDefaultsRecord record;
    const QString customer = text(IDC_CUSTOMER);
    record.invoiceNumber = text(IDC_INVOICE);
    record.creationDate = text(IDC_DATE);
    record.detectorSerialNumber = text(IDC_DETECTOR_SN);
    record.controllerSerialNumber = text(IDC_CONTROLLER_SN);
    record.pulserType = text(IDC_PULSER);
    // When the settings cannot be collected, the save stops before the file or the registry is
    // touched, and Copy keeps its state.
    if (!CollectFactoryDefaults(record)) return;
    // Runs after the collection because it overrides the interface type found there. With PC
    // checked, the default case keeps the collected value.
    switch (GetCheckedRadioButton(IDC_GPIB, IDC_SUN)) {
    case IDC_NUBUS: record.interfaceType = 100; break;
    case IDC_GPIB: record.interfaceType = 5; break;
    case IDC_SUN: record.interfaceType = 6; break;
    default: break;
    }
    record.createdByTextId = kFactoryOriginTextId;
    // Comments follow the same rule as the description: a blank in the file, the real text in the
    // registry.
    for (int i = 0; i < 5; ++i) record.comments[i] = m_comments[i].isEmpty() ? QStringLiteral(" ") : m_comments[i];
    WriteFactoryIniFile(m_fullPath, &customer, record);
    const std::pair<UINT, const char*> fields[] = {
        {IDC_CUSTOMER, "CustomerName"},        {IDC_INVOICE, "InvoiceNumber"},
        {IDC_DATE, "CreationDate"},            {IDC_CONTROLLER_SN, "ControllerSerialNumber"},
        {IDC_DETECTOR_SN, "DetectorSerialNumber"}, {IDC_PULSER, "PulserType"}};
    // Stored so that the next opening of this dialog starts from the same texts.
    for (auto [id, name] : fields) WriteValue(name, GetDlgItemText(id));
    for (int i = 0; i < 5; ++i) WriteValue(kCommentNames[i], m_comments[i]);
    EnableControl(IDC_COPY, true);
}

bool CSaveFactoryDefaultsDlg::CopyTo(const QString& first, const QString& second)
{
    // Both destinations are tried even if the first one fails, and each failure gets its own
    // message. With both empty nothing is copied and the answer is true.
    bool all = true;
    for (const QString& to : {first, second}) {
        if (to.isEmpty()) continue;
        // FALSE lets the copy replace an existing file; the copy dialog's file prompt has already
        // asked about overwriting.
        if (!win32::CopyFile(m_fullPath.toStdString(), to.toStdString(), FALSE)) {
            all = false;
            AfxMessageBox(QStringLiteral("Could Not Copy %1 To %2").arg(m_fullPath, to), MB_ICONEXCLAMATION);
        }
    }
    return all;
}

void CSaveFactoryDefaultsDlg::OnCopy()
{
    CFactoryCopyDlg copy(this);
    // Cancelling the dialog copies nothing, even if destinations were chosen in it.
    if (copy.DoModal() != IDOK) return;
    CopyTo(copy.Destination(0), copy.Destination(1));
}

BOOL CSaveFactoryDefaultsDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // As in the load dialog, only a real click is acted on, not a query for a handler. The buttons
    // handled here end with TRUE and do not reach the base class; the others, such as Close and
    // Help, are passed on.
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        switch (nID) {
        case IDC_BROWSE: OnBrowse(); return TRUE;
        case IDC_SAVE: OnSave(); return TRUE;
        case IDC_COPY: OnCopy(); return TRUE;
        case IDC_CLEAR:
            // Clears the six description edits only. The comment lines, the chosen file and the
            // target system stay, and the registry keeps its values until the next save.
            for (UINT id : {IDC_CUSTOMER, IDC_INVOICE, IDC_DATE, IDC_CONTROLLER_SN, IDC_DETECTOR_SN, IDC_PULSER})
                SetDlgItemText(id, QString());
            return TRUE;
        case IDC_COMMENTS: {
            // Gets this dialog's own array, so OK there changes the lines at once, while the file
            // and the registry follow only with OnSave.
            CFactoryCommentsDlg comments(this, m_comments);
            comments.DoModal();
            return TRUE;
        }
        default: break;
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Closing stores nothing: texts edited since the last save are not kept.
void CSaveFactoryDefaultsDlg::OnOK() { CQVDialog::OnOK(); }

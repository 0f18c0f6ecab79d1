// The Data File page of the experiment setup sheet.
#include "experiment/setup/ppExpSetDataFile.h"

#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

using namespace fw;
using namespace ui;

// Keeps the page's controls and the experiment settings in step. FillAll loads the controls from
// the settings, and the handlers mapped in the constructor write a change back as it happens, so
// there is no separate apply step. A typed name takes a longer way: leaving the box posts
// WM_NAME_COMMITTED, and CommitName then splits, checks and stores it. Script calls arrive in
// InvokeMember and work on the same controls. List handlers also leave a text in the shared
// g_description buffer, which the macro map entries of the lists point to.
IMPLEMENT_DYNAMIC(CppExpSetDataFile, CQVPropPage)

namespace {

// The cast gives null when the service is absent or of another type, so callers test the result
// before using it.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// Gives 0 when there are no settings, so a switch then reads as off.
int32_t ReadSetting(int32_t id)
{
    int32_t value = 0;
    if (CExpSettings* s = Settings()) s->GetParam(id, &value);
    return value;
}

void WriteSetting(int32_t id, int32_t value)
{
    if (CExpSettings* s = Settings()) s->SetParam(id, value);
}

// One list row: the text shown and the settings value stored for it. The value travels as item
// data, so it need not equal the row's index.
struct Item
{
    const char* text;
    int32_t data;
};
// The value 1 has a meaning beyond this table: FillAll and OnAccess compare with it to decide
// whether the confirm box is enabled.
constexpr Item kAccessItems[] = {{"Overwrite", 1}, {"Append to", 2}};
// The values do not follow the row order (BYTE is row 0 but value 5), so this list has to be
// selected by item data and not by index.
constexpr Item kDataTypeItems[] = {{"BYTE", 5}, {"INT16", 1}, {"LONG", 2}, {"FLOAT", 3}, {"UINT16", 6}};
// The rows must stay in value order 1, 2, 3, because FillAll selects a row by index as the stored
// value minus one.
constexpr Item kAutoSaveItems[] = {{"Ask whether to save unsaved files", 1},
                                   {"Automatically save file after each run", 2},
                                   {"Don't auto-save or ask to save", 3}};

// A folder as the page shows it: ending in exactly one separator, so that the
// name joins it as a file of that folder (people write folders without one).
QString FolderWithSeparator(QString folder)
{
    // For example, " /data/run// " is trimmed, cut down to "/data/run" and ends as "/data/run/".
    // An empty folder stays empty, so a bare name is not turned into a file of the root folder.
    folder = folder.trimmed();
    // The size test keeps a lone "/" whole, so the root folder is not cut down to nothing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Emptying the list first lets a refill run without doubling the rows. It also drops the
// selection, so the caller has to select a row afterwards.
void Fill(CComboBox combo, std::span<const Item> items)
{
    combo.ResetContent();
    for (const Item& item : items)
        combo.SetItemData(combo.AddString(QString::fromLatin1(item.text)), item.data);
}

// The recorder's shared description of the list entries.
char g_description[80] = "";

// Rewrites the buffer in place because the macro map entries hold its address. The text is cut to
// 79 bytes and the whole buffer is zeroed first, so a terminating zero remains and no tail of a
// longer earlier text shows through.
void SetDescription(const QString& text)
{
    const QByteArray bytes = text.toUtf8().left(int(sizeof g_description) - 1);
    std::fill(std::begin(g_description), std::end(g_description), '\0');
    std::copy(bytes.begin(), bytes.end(), g_description);
}

// The ids count on from 101 to 109 and are what scripts are dispatched by. Add a new member at the
// end, since one put in the middle would renumber those after it.
enum Member : com::DISPID
{
    kAutoIncrementEnable = 101,
    kAutoSelectDataType,
    kNewWindow,
    kOverwriteConfirm,
    kAutoIncrementValue,
    kSetDataType,
    kSetFileAccess,
    kSetAutoSaveOption,
    kSetDataFilePathAndName,
};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
constexpr com::ParamInfo kLong[] = {{"Value", com::VT_I4}};
constexpr com::ParamInfo kPathName[] = {{"Path", com::VT_BSTR}, {"FileName", com::VT_BSTR}};
// A row joins a script name to its id and argument list. The id must have a case in InvokeMember,
// and the argument order here is the order in which that case reads args.
constexpr com::MemberInfo kMembers[] = {
    {"AutoIncrementEnable", kAutoIncrementEnable, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"AutoSelectDataType", kAutoSelectDataType, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"NewWindow", kNewWindow, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"OverwriteConfirm", kOverwriteConfirm, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"AutoIncrementValue", kAutoIncrementValue, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SetDataType", kSetDataType, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SetFileAccess", kSetFileAccess, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SetAutoSaveOption", kSetAutoSaveOption, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SetDataFilePathAndName", kSetDataFilePathAndName, com::INVOKE_FUNC, com::VT_BOOL, kPathName},
};
const com::InterfaceInfo kInterface{"IppExpSetDataFile",
                                    automation::LumetraGuid(0x0041, 3),
                                    "Experiment setup Data File page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// Folder first, then name, in the same order as the Path and FileName arguments in kPathName. A
// swap would record the two the wrong way round.
constexpr std::uint32_t kPathControls[] = {CppExpSetDataFile::IDC_FOLDER, CppExpSetDataFile::IDC_NAME};

constexpr MacroMapEntry Check(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{
        .firstId = id, .valueType = MMT_CHECK, .argCount = 1, .methodName = method, .helpText = help};
}
// The help text is the address of g_description and not a fixed string, so an entry shows whatever
// the last list handler wrote there.
constexpr MacroMapEntry List(UINT id, const char* method, const char* enumName)
{
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_COMBO_ENUM,
                         .argCount = 1,
                         .enumName = enumName,
                         .methodName = method,
                         .helpText = g_description};
}

// Ties control ids to the script methods that stand for them. A methodName has to match a name in
// kMembers, or the recorded line could not be played back through InvokeMember. The entry for the
// browse button takes its two arguments from the folder and name boxes, which is why CommitName
// records under that id too.
constexpr MacroMapEntry kEntries[] = {
    Check(CppExpSetDataFile::IDC_INC_ENABLE, "AutoIncrementEnable", "Auto Increment filename = %s"),
    Check(CppExpSetDataFile::IDC_AUTOSELECT, "AutoSelectDataType", "Auto select datatype = %s"),
    Check(CppExpSetDataFile::IDC_CONFIRM, "OverwriteConfirm", "Confirm overwrite existing file = %s"),
    Check(CppExpSetDataFile::IDC_NEW_WINDOW, "NewWindow", "Revert window settings on start = %s"),
    MacroMapEntry{.firstId = CppExpSetDataFile::IDC_INC_VALUE,
                  .valueType = MMT_EDIT_UINT,
                  .argCount = 1,
                  .methodName = "AutoIncrementValue",
                  .helpText = "Set AutoIncrement Current Value",
                  .flags = MMF_REPLACE_SAME_HEAD},
    List(CppExpSetDataFile::IDC_DATATYPE, "SetDataType", "dataType"),
    List(CppExpSetDataFile::IDC_ACCESS, "SetFileAccess", "ExpFileAccessType"),
    List(CppExpSetDataFile::IDC_AUTOSAVE, "SetAutoSaveOption", "ExpSaveOpts"),
    MacroMapEntry{.firstId = CppExpSetDataFile::IDC_BROWSE,
                  .valueType = MMT_EDIT_TEXT,
                  .argCount = 2,
                  .sourcePointer = kPathControls,
                  .methodName = "SetDataFilePathAndName",
                  .helpText = "Path, Filename"},
    MacroMapEnd()};

} // namespace

const MacroMap CppExpSetDataFile::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

// The returned reference is to one static string that the next call overwrites, so copy it if it
// must outlast that call.
QString& CppExpSetDataFile::Description()
{
    static QString text;
    text = QString::fromUtf8(g_description);
    return text;
}

CppExpSetDataFile::CppExpSetDataFile() : CExpSetPage(229, QStringLiteral("Data File"), &kInterface)
{
    MapNotify(IDC_AUTOSELECT, BN_CLICKED, [this] { OnAutoSelect(); });
    MapNotify(IDC_INC_ENABLE, BN_CLICKED, [this] { OnIncrementEnable(); });
    MapNotify(IDC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapNotify(IDC_CONFIRM, BN_CLICKED,
              [this] { WriteSetting(EXP_OVERWRITECONFIRM, IsDlgButtonChecked(IDC_CONFIRM) ? 1 : 0); });
    MapNotify(IDC_NEW_WINDOW, BN_CLICKED,
              [this] { WriteSetting(EXP_NEWWINDOW, IsDlgButtonChecked(IDC_NEW_WINDOW) ? 1 : 0); });
    MapNotify(IDC_DATATYPE, CBN_SELCHANGE, [this] { OnDataType(); });
    MapNotify(IDC_ACCESS, CBN_SELCHANGE, [this] { OnAccess(); });
    MapNotify(IDC_AUTOSAVE, CBN_SELCHANGE, [this] { OnAutoSave(); });
    // While typing, OnIncrementValue stores what passes the range check. The EN_KILLFOCUS handler
    // below then shows the stored number again, so a rejected or half-typed entry does not stay in
    // the box.
    MapNotify(IDC_INC_VALUE, EN_CHANGE, [this] { OnIncrementValue(); });
    MapNotify(IDC_INC_VALUE, EN_KILLFOCUS,
              [this] { ::ShowStoredNumber(this, IDC_INC_VALUE, ReadSetting(EXP_FILEINCCOUNT)); });
    // Only an edited name is committed. Posting the message lets the focus change finish first,
    // because CommitName may ask a question and move the focus back to this box.
    MapNotify(IDC_NAME, EN_KILLFOCUS, [this] {
        if (GetModify(IDC_NAME)) PostMessage(WM_NAME_COMMITTED);
    });
    MapMessage(WM_NAME_COMMITTED, [this](WPARAM, LPARAM) -> LRESULT {
        CommitName();
        return 0;
    });
}

void CppExpSetDataFile::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);

    auto* name = new QGridLayout;
    name->addWidget(new QLabel(QStringLiteral("Data File Name:")), 0, 0);
    name->addWidget(AddControl(IDC_NAME, new QLineEdit), 0, 1);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setMaximumWidth(32);
    name->addWidget(AddControl(IDC_BROWSE, browse), 0, 2);
    name->addWidget(new QLabel(QStringLiteral("Folder:")), 1, 0);
    // The folder is a label and cannot be typed into. It changes through the browse dialog,
    // through a path typed into the name box or through a script.
    auto* folder = new QLabel;
    folder->setWordWrap(true);
    folder->setMinimumWidth(260);
    name->addWidget(AddControl(IDC_FOLDER, folder), 1, 1, 1, 2);
    page->addLayout(name);

    auto* increment = new QGroupBox(QStringLiteral("Auto Increment File Name"));
    AddControl(IDC_INC_GROUP, increment);
    auto* incRow = new QHBoxLayout(increment);
    incRow->addWidget(AddControl(IDC_INC_ENABLE, new QCheckBox(QStringLiteral("Enable"))));
    incRow->addWidget(AddControl(IDC_INC_LABEL, new QLabel(QStringLiteral("Current Value:"))));
    incRow->addWidget(AddControl(IDC_INC_VALUE, new QLineEdit));
    incRow->addWidget(AddControl(IDC_INC_SPIN, new CSpinStepper));
    page->addWidget(increment);

    auto* access = new QGroupBox(QStringLiteral("Overwrite/Append"));
    auto* accessRow = new QGridLayout(access);
    accessRow->addWidget(AddControl(IDC_ACCESS_LABEL, new QLabel(QStringLiteral("Existing Files"))), 0, 0);
    accessRow->addWidget(AddControl(IDC_ACCESS, new QComboBox), 0, 1);
    accessRow->addWidget(AddControl(IDC_CONFIRM, new QCheckBox(QStringLiteral("Confirm before overwriting"))),
                         1, 0, 1, 2);
    page->addWidget(access);

    auto* type = new QGroupBox(QStringLiteral("Data Type"));
    auto* typeRow = new QHBoxLayout(type);
    typeRow->addWidget(AddControl(IDC_AUTOSELECT, new QCheckBox(QStringLiteral("AutoSelect"))));
    typeRow->addWidget(AddControl(IDC_DATATYPE, new QComboBox));
    page->addWidget(type);

    auto* save = new QGroupBox(QStringLiteral("Auto-save and prompts:"));
    auto* saveRow = new QVBoxLayout(save);
    saveRow->addWidget(AddControl(IDC_AUTOSAVE, new QComboBox));
    saveRow->addWidget(
        AddControl(IDC_NEW_WINDOW, new QCheckBox(QStringLiteral("Use a new window for each run"))));
    page->addWidget(save);
    page->addStretch(1);
}

BOOL CppExpSetDataFile::OnInitDialog()
{
    // The declaration goes out before the page is set up, ahead of any action recorded from it.
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    if (CSpinStepper* spin = Stepper(IDC_INC_SPIN)) {
        spin->SetBuddy(GetControl(IDC_INC_VALUE));
        spin->SetRelative(false);
    }
    FillControls();
    return TRUE;
}

BOOL CppExpSetDataFile::OnSetActive()
{
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    // TakeRefresh reports whether another part of the sheet, such as loading a setup file, has
    // made the shown values stale. Otherwise the controls are left as they are.
    if (sheet && sheet->TakeRefresh(CpsExpSet::kRefreshDataFile)) FillControls();
    // With the automatic choice on, the type is worked out afresh at each activation, since the
    // answer may have changed while another page was in front. Setting, member and list are
    // updated together.
    if (ReadSetting(EXP_AUTOD)) {
        m_dataType = AutomaticDataType();
        WriteSetting(EXP_DATATYPE, m_dataType);
        ComboBox(IDC_DATATYPE).SelectItemData(m_dataType);
    }
    return TRUE;
}

// Without document services or a sheet this falls back to the stored type, so callers that write
// the result back change nothing.
int32_t CppExpSetDataFile::AutomaticDataType() const
{
    IDocumentServices* docs = GetDocumentServices();
    CpsExpSet* sheet = Sheet();
    return docs && sheet ? docs->RunDataType(sheet->Controller()) : ReadSetting(EXP_DATATYPE);
}

// Each list is filled before its row is selected, since filling clears the selection. The call to
// OnAutoSelect comes last because it reads the check box set just before it and may replace the
// stored type selected above.
void CppExpSetDataFile::FillAll()
{
    Fill(ComboBox(IDC_ACCESS), kAccessItems);
    const int32_t access = ReadSetting(EXP_FILEACCESS);
    ComboBox(IDC_ACCESS).SelectItemData(access);
    EnableControl(IDC_CONFIRM, access == 1);
    CheckDlgButton(IDC_CONFIRM, ReadSetting(EXP_OVERWRITECONFIRM) ? 1 : 0);
    CheckDlgButton(IDC_NEW_WINDOW, ReadSetting(EXP_NEWWINDOW) ? 1 : 0);

    QString path;
    if (CExpSettings* s = Settings()) s->GetStringParam(EXP_DATFILENAME, path);
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // A stored "/data/run1" is shown as name "run1" and folder "/data/". completeBaseName
        // drops only the last extension, so "run.a.b" is shown as "run.a".
        SetDlgItemText(IDC_NAME, info.completeBaseName());
        SetDlgItemText(IDC_FOLDER,
                       path.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') : QString());
    }

    const bool inc = ReadSetting(EXP_FILEINCENABLE) != 0;
    CheckDlgButton(IDC_INC_ENABLE, inc ? 1 : 0);
    EnableIncrement(inc);
    if (CSpinStepper* spin = Stepper(IDC_INC_SPIN)) {
        spin->SetRange32(kFileIncrementMinimum, kFileIncrementMaximum);
        spin->SetPos32(ReadSetting(EXP_FILEINCCOUNT));
    }
    SetDlgItemInt(IDC_INC_VALUE, ReadSetting(EXP_FILEINCCOUNT));

    Fill(ComboBox(IDC_AUTOSAVE), kAutoSaveItems);
    // Stored values start at 1 and rows at 0, so 2 selects the second row. A stored 0 gives -1,
    // which means no selection.
    ComboBox(IDC_AUTOSAVE).SetCurSel(ReadSetting(EXP_AUTOSAVE) - 1);

    Fill(ComboBox(IDC_DATATYPE), kDataTypeItems);
    m_dataType = ReadSetting(EXP_DATATYPE);
    ComboBox(IDC_DATATYPE).SelectItemData(m_dataType);

    CheckDlgButton(IDC_AUTOSELECT, ReadSetting(EXP_AUTOD) ? 1 : 0);
    OnAutoSelect();
}

void CppExpSetDataFile::EnableIncrement(bool on)
{
    for (UINT id : {UINT(IDC_INC_LABEL), UINT(IDC_INC_VALUE), UINT(IDC_INC_SPIN)})
        EnableControl(id, on);
}

// Serves both the click and FillAll, so it works from the box's present state. When on, the type
// is chosen and stored and the list is locked; when off, the last type stays and the list can be
// used again.
void CppExpSetDataFile::OnAutoSelect()
{
    const bool on = IsDlgButtonChecked(IDC_AUTOSELECT) != 0;
    if (on) {
        m_dataType = AutomaticDataType();
        ComboBox(IDC_DATATYPE).SelectItemData(m_dataType);
        WriteSetting(EXP_DATATYPE, m_dataType);
    }
    EnableControl(IDC_DATATYPE, !on);
    WriteSetting(EXP_AUTOD, on ? 1 : 0);
}

// With no row selected there is no item data to store, so the handler leaves early. For INT16 it
// stores 1 and prepares the text "Set to INT16" for the recorder.
void CppExpSetDataFile::OnDataType()
{
    CComboBox list = ComboBox(IDC_DATATYPE);
    const int sel = list.GetCurSel();
    if (sel < 0) return;
    m_dataType = int32_t(list.GetItemData(sel));
    WriteSetting(EXP_DATATYPE, m_dataType);
    SetDescription(QStringLiteral("Set to %1").arg(list.GetLBText(sel)));
}

void CppExpSetDataFile::OnAccess()
{
    CComboBox list = ComboBox(IDC_ACCESS);
    const int sel = list.GetCurSel();
    if (sel < 0) return;
    const int32_t access = int32_t(list.GetItemData(sel));
    WriteSetting(EXP_FILEACCESS, access);
    // Confirmation applies only to overwriting (value 1). The box is disabled for appending but
    // keeps its check mark.
    EnableControl(IDC_CONFIRM, access == 1);
    SetDescription(QStringLiteral("Set to %1 [USE WITH CAUTION!]").arg(list.GetLBText(sel)));
}

void CppExpSetDataFile::OnAutoSave()
{
    CComboBox list = ComboBox(IDC_AUTOSAVE);
    const int sel = list.GetCurSel();
    if (sel < 0) return;
    WriteSetting(EXP_AUTOSAVE, int32_t(list.GetItemData(sel)));
    SetDescription(QStringLiteral("Set to %1 [USE WITH CAUTION!]").arg(list.GetLBText(sel)));
}

// The setting is written only when the helper accepts the text as a number between the two
// increment limits, so the stored count keeps its last accepted value during an edit.
void CppExpSetDataFile::OnIncrementValue()
{
    int32_t value = 0;
    if (::GetDlgItemLongInRange(this, IDC_INC_VALUE, value, kFileIncrementMinimum, kFileIncrementMaximum,
                                ReadSetting(EXP_FILEINCCOUNT)))
        WriteSetting(EXP_FILEINCCOUNT, value);
}

// True means go ahead. A path with no file behind it passes without a question, so the user is
// asked only when something would be overwritten.
bool CppExpSetDataFile::AskOverwrite(const QString& path)
{
    if (!QFileInfo::exists(path)) return true;
    return ReportExpMessage(
               2, QStringLiteral("Data File %1 Exists!  Do You Want To Overwrite It?").arg(path)) != 0;
}

// Switching numbering on changes which file the next run writes, so the numbered name is checked
// for a clash at once. Switching it off, or having no name yet, needs no check.
void CppExpSetDataFile::OnIncrementEnable()
{
    const bool on = IsDlgButtonChecked(IDC_INC_ENABLE) != 0;
    WriteSetting(EXP_FILEINCENABLE, on ? 1 : 0);
    EnableIncrement(on);
    const QString name = GetDlgItemText(IDC_NAME);
    if (!on || name.isEmpty()) return;
    const QString folder = FolderWithSeparator(GetDlgItemText(IDC_FOLDER));
    IDocumentServices* docs = GetDocumentServices();
    // This full path serves only the lookup. With folder "/data/", name "run" and count 5 it is
    // "/data/run5" plus the default extension, while the setting keeps "/data/run" without number
    // or extension.
    const QString path = folder + name + QString::number(ReadSetting(EXP_FILEINCCOUNT)) +
                         (docs ? docs->GetDefaultExtension() : QString());
    if (!QFileInfo::exists(path) || !ReadSetting(EXP_OVERWRITECONFIRM)) return;
    CExpSettings* s = Settings();
    if (AskOverwrite(path)) {
        if (s) s->SetStringParam(EXP_DATFILENAME, folder + name);
    } else {
        SetDlgItemText(IDC_FOLDER, QString());
        GotoDlgCtrl(IDC_NAME);
        if (auto* edit = Control<QLineEdit>(IDC_NAME)) edit->setCursorPosition(0);
    }
}

void CppExpSetDataFile::OnBrowse()
{
    CpsExpSet* sheet = Sheet();
    if (!sheet) return;
    QString name = GetDlgItemText(IDC_NAME);
    QString folder = GetDlgItemText(IDC_FOLDER);
    // Name and folder go in as the starting point and come back as the choice. On cancel the
    // handler returns before touching the boxes or the setting.
    if (!sheet->BrowseSaveFile(CpsExpSet::kDataFile, name, folder, QStringLiteral("Run As Data File Name"),
                               ReadSetting(EXP_OVERWRITECONFIRM) != 0))
        return;
    SetDlgItemText(IDC_NAME, name);
    SetDlgItemText(IDC_FOLDER, folder);
    if (CExpSettings* s = Settings()) s->SetStringParam(EXP_DATFILENAME, folder + name);
}

// Runs from the posted message after an edit and directly from a script. It ends in one of three
// ways: an empty name is stored and recorded, an unusable one clears everything without being
// recorded, and a good one is stored, then recorded unless the user refuses to overwrite.
void CppExpSetDataFile::CommitName()
{
    CExpSettings* s = Settings();
    if (!s) return;
    // Cleared before anything else, so that losing the focus again, for instance to the overwrite
    // question, does not post a second commit of the same text.
    SetModify(IDC_NAME, false);
    const QString text = GetDlgItemText(IDC_NAME).trimmed();
    auto clearAll = [&] {
        s->SetStringParam(EXP_DATFILENAME, QString());
        SetDlgItemText(IDC_NAME, QString());
        SetDlgItemText(IDC_FOLDER, QString());
    };
    // A name typed is recorded as a chosen one is: a replay's runs write the same files.
    auto record = [this] {
        // Recorded under the browse button's id, whose map entry reads the folder and name boxes.
        // Both must therefore hold their final text before this is called.
        if (IsMacroRecording()) RecordCommand(GetMacroMap(), *this, GetObjectName(), IDC_BROWSE, 0, true);
    };
    if (text.isEmpty()) {
        s->SetStringParam(EXP_DATFILENAME, QString());
        SetDlgItemText(IDC_FOLDER, QString());
        record();
        return;
    }
    // "/data/run.dat" splits into folder "/data/" and name "run". Without a slash lastIndexOf
    // gives -1, so the whole text is the name and the folder already shown is kept.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const QString textFolder = slash >= 0 ? text.left(slash + 1).trimmed() : QString();
    const QString name = QFileInfo(text.mid(slash + 1)).completeBaseName().trimmed();
    // Wildcards and hidden names make no data file.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('?')) ||
        name.contains(QLatin1Char('*')) || text.mid(slash + 1).startsWith(QLatin1Char('.'))) {
        clearAll();
        return;
    }
    SetDlgItemText(IDC_NAME, name);
    if (!textFolder.isEmpty()) SetDlgItemText(IDC_FOLDER, textFolder);
    const QString folder = FolderWithSeparator(GetDlgItemText(IDC_FOLDER));
    // Stored before the overwrite question; a refusal below empties the setting again.
    s->SetStringParam(EXP_DATFILENAME, folder + name);

    if (!ReadSetting(EXP_OVERWRITECONFIRM)) return record();
    IDocumentServices* docs = GetDocumentServices();
    QString path = folder + name;
    // The number is added only while numbering is on, so the lookup tests the name the next run
    // would use.
    if (ReadSetting(EXP_FILEINCENABLE)) path += QString::number(ReadSetting(EXP_FILEINCCOUNT));
    path += docs ? docs->GetDefaultExtension() : QString();
    // After a refusal the typed name stays in its box with the cursor at its start, ready to be
    // changed, and nothing is recorded.
    if (!AskOverwrite(path)) {
        s->SetStringParam(EXP_DATFILENAME, QString());
        SetDlgItemText(IDC_FOLDER, QString());
        GotoDlgCtrl(IDC_NAME);
        if (auto* edit = Control<QLineEdit>(IDC_NAME)) edit->setCursorPosition(0);
        return;
    }
    record();
}

// Script calls act on the controls instead of writing the settings here, so what the page shows
// and what is stored stay together.
com::HRESULT CppExpSetDataFile::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                             com::CallArgs& args)
{
    auto done = [&] { return AnswerTrue(args); };
    auto setCheck = [&](UINT id) { ClickCheckTo(id, args.Bool(0)); };
    auto selectData = [&](UINT id) { SelectItemByData(id, args.I4(0)); };
    switch (member.memid) {
    case kAutoIncrementEnable:
        setCheck(IDC_INC_ENABLE);
        return done();
    case kAutoSelectDataType:
        setCheck(IDC_AUTOSELECT);
        return done();
    case kNewWindow:
        setCheck(IDC_NEW_WINDOW);
        return done();
    case kOverwriteConfirm:
        setCheck(IDC_CONFIRM);
        return done();
    case kAutoIncrementValue:
        // This case stores nothing itself. The number reaches the setting through
        // OnIncrementValue, which is mapped to the box's change notification and applies the range
        // check.
        SetDlgItemText(IDC_INC_VALUE, QString::fromStdString(win32::FormatC("%d", args.I4(0))));
        return done();
    case kSetDataType:
        selectData(IDC_DATATYPE);
        return done();
    case kSetFileAccess:
        selectData(IDC_ACCESS);
        return done();
    case kSetAutoSaveOption:
        selectData(IDC_AUTOSAVE);
        return done();
    case kSetDataFilePathAndName:
        // The folder is set before the commit because CommitName takes it from the box when the
        // name carries no path of its own. A folder within the name wins over this one.
        SetDlgItemText(IDC_FOLDER, FolderWithSeparator(args.Str(0)));
        SetDlgItemText(IDC_NAME, args.Str(1));
        SetModify(IDC_NAME, true);
        // A script waits for the commit, so it runs now rather than after the next message.
        SendMessage(WM_NAME_COMMITTED);
        return done();
    default:
        return CExpSetPage::InvokeMember(member, kind, args);
    }
}

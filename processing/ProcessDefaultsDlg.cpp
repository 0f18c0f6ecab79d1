// The Process Defaults dialog.
#include "processing/ProcessDefaultsDlg.h"

#include "experiment/ExpReport.h"
#include "platform/framework/dialogs/Controls.h"
#include "processing/ProcCmd.h"
#include "processing/ProcessDefaults.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace fw;
using namespace ui;

namespace {

using Dlg = CProcessDefaultsDlg;

// Edits the shared process defaults in a dialog and describes the settings to the macro recorder.
// OnInitDialog copies the defaults into the dialog's fields and controls; after that each change
// goes through Set, which updates field and defaults together. The macro table reads the fields,
// so they must stay in step with the defaults. Changes take effect when they are made, not when OK
// is pressed, and reach process objects built afterwards, since existing ones hold their own
// copies.
int32_t Field(const Dlg& d, int32_t id)
{
    switch (id) {
    case PRC_FILEINCENABLE:
        return d.incrementEnable;
    case PRC_FILEINCCOUNT:
        return d.counter;
    case PRC_FILEACCESS:
        return d.fileAccess;
    case PRC_OVERWRITECONFIRM:
        return d.confirm;
    case PRC_AUTOSAVE:
        return d.saveOption;
    case PRC_DISPLAYOUTPUT:
        return d.showOutput;
    // Everything not listed reads as the new-window setting, so a further id in the macro table
    // needs its own case here or it would record the wrong value.
    default:
        return d.newWindow;
    }
}

// Here true means that no argument was supplied and false means success. The entry's index carries
// the parameter id that Entry stored there.
bool FieldArg(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    auto* d = dynamic_cast<Dlg*>(&owner);
    if (!d) return true;
    out = MacroValue::Int(Field(*d, fetch.entry.index));
    return false;
}

// Entries kept for one value of the field (-1: a value none of the others takes).
template <int32_t Id, int... Values>
bool UnlessValue(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    auto* d = dynamic_cast<Dlg*>(&owner);
    if (!d) return true;
    const int32_t v = Field(*d, Id);
    // True skips the entry. For UnlessValue<PRC_FILEACCESS, 1> and a field of 2, no value matches,
    // so the result is true and the "append" entry is left out; a field of 1 keeps it.
    return !((v == Values) || ...);
}
template <int32_t Id, int... Known>
bool UnlessOther(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    auto* d = dynamic_cast<Dlg*>(&owner);
    if (!d) return true;
    const int32_t v = Field(*d, Id);
    // The reverse of UnlessValue: a listed value skips the entry. With 1 and 2 listed, a field of
    // 2 gives true and the "unknown state" entry is dropped, while a field of 7 keeps it.
    return ((v == Known) || ...);
}
// A counter value is recorded only while numbering is on; an owner that is not this dialog also
// skips the entry.
bool UnlessCounterEnabled(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    auto* d = dynamic_cast<Dlg*>(&owner);
    return !d || !d->incrementEnable;
}
// Confirmation matters only when overwriting, the same condition that enables its check box.
bool UnlessConfirmEnabled(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    auto* d = dynamic_cast<Dlg*>(&owner);
    return !d || d->fileAccess != PRCFA_OVERWRITE;
}

// All entries hang on the OK button and differ in parameter id, type, help text and skip test. The
// id goes into the index, from which FieldArg fetches the value.
constexpr MacroMapEntry Entry(int32_t id, uint32_t type, const char* help, MacroSkipTest skip = nullptr,
                              const char* enumName = nullptr)
{
    return MacroMapEntry{.firstId = IDOK,
                         .valueType = type,
                         .argCount = 1,
                         .enumName = enumName,
                         .argumentProvider = FieldArg,
                         .methodName = "SetProcParam",
                         .helpText = help,
                         .index = id,
                         .flags = MMF_SETPARAM | MMF_NAMED_SETPARAM,
                         .skipTest = skip,
                         .paramEnumName = "PRC_PARAM"};
}

constexpr const char* kAccess = "ProcFileAccessType";
constexpr const char* kSave = "ProcSaveOpts";

// Several entries share one parameter, but their skip tests let just one through for any value. A
// new save or access value needs its own UnlessValue entry and a place in the matching UnlessOther
// list, or it would be recorded as unknown too.
constexpr MacroMapEntry kEntries[] = {
    Entry(PRC_FILEINCENABLE, MMT_BOOL, "use file increment"),
    Entry(PRC_FILEINCCOUNT, MMT_I32, "set current file increment", UnlessCounterEnabled),
    Entry(PRC_FILEACCESS, MMT_ENUM, "set file options to append", UnlessValue<PRC_FILEACCESS, 1>, kAccess),
    Entry(PRC_FILEACCESS, MMT_ENUM, "set file options to overwrite", UnlessValue<PRC_FILEACCESS, 2>, kAccess),
    Entry(PRC_FILEACCESS, MMT_ENUM, "set file options to unknown state", UnlessOther<PRC_FILEACCESS, 1, 2>,
          kAccess),
    Entry(PRC_OVERWRITECONFIRM, MMT_BOOL, "use overwrite confirmation", UnlessConfirmEnabled),
    Entry(PRC_AUTOSAVE, MMT_ENUM, "set save options to prompt the user", UnlessValue<PRC_AUTOSAVE, 1>, kSave),
    Entry(PRC_AUTOSAVE, MMT_ENUM, "set save options to auto-save", UnlessValue<PRC_AUTOSAVE, 2>, kSave),
    Entry(PRC_AUTOSAVE, MMT_ENUM, "set save options not to auto-save or prompt the user",
          UnlessValue<PRC_AUTOSAVE, 3>, kSave),
    Entry(PRC_AUTOSAVE, MMT_ENUM, "set save options to unknown state", UnlessOther<PRC_AUTOSAVE, 1, 2, 3>,
          kSave),
    Entry(PRC_DISPLAYOUTPUT, MMT_BOOL, "display output"),
    Entry(PRC_NEWWINDOW, MMT_BOOL, "use new window"),
    MacroMapEnd()};

// Gives 0 when there are no defaults or the id is refused.
int32_t Long(CProcessDefaults* d, int32_t id)
{
    int32_t v = 0;
    if (d) d->GetLongParam(id, &v);
    return v;
}

} // namespace

// Chained to the base dialog's map, so the entries there remain available.
const MacroMap CProcessDefaultsDlg::kMacroMap{kEntries, &CQVDialog::kMacroMap};

// The defaults are looked up once, here. If there are none, Set changes only the dialog's own
// fields.
CProcessDefaultsDlg::CProcessDefaultsDlg(CWnd* parent)
    : CQVDialog(IDD, parent), m_defaults(GetProcessDefaults())
{
    // The handlers capture this, so they must not be called once the dialog is gone.
    MapNotify(IDC_SAVE, CBN_SELCHANGE, [this] { OnSave(); });
    MapNotify(IDC_COUNTER, EN_CHANGE, [this] { OnCounter(); });
    MapNotify(IDC_EXISTING, CBN_SELCHANGE, [this] { OnExisting(); });
    MapNotify(IDC_INCREMENT, BN_CLICKED, [this] { OnIncrement(); });
    MapNotify(IDC_NEW_WINDOW, BN_CLICKED,
              [this] { Set(PRC_NEWWINDOW, newWindow, IsDlgButtonChecked(IDC_NEW_WINDOW) ? 1 : 0); });
    MapNotify(IDC_CONFIRM, BN_CLICKED,
              [this] { Set(PRC_OVERWRITECONFIRM, confirm, IsDlgButtonChecked(IDC_CONFIRM) ? 1 : 0); });
    MapNotify(IDC_SHOW, BN_CLICKED,
              [this] { Set(PRC_DISPLAYOUTPUT, showOutput, IsDlgButtonChecked(IDC_SHOW) ? 1 : 0); });
}

void CProcessDefaultsDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Process Defaults"));
    auto* layout = new QVBoxLayout(w);
    auto* names = new QGroupBox(QStringLiteral("Filename"));
    auto* grid = new QGridLayout(names);
    grid->addWidget(new QLabel(QStringLiteral("Auto Increment")), 0, 0);
    grid->addWidget(AddControl(IDC_INCREMENT, new QCheckBox(QStringLiteral("Enable"))), 0, 1);
    grid->addWidget(AddControl(IDC_COUNTER_LABEL, new QLabel(QStringLiteral("Current Value:"))), 1, 0);
    grid->addWidget(AddControl(IDC_COUNTER, new QLineEdit), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Existing Files")), 2, 0);
    // Left empty here; OnInitDialog adds its rows together with their values.
    grid->addWidget(AddControl(IDC_EXISTING, new QComboBox), 2, 1);
    grid->addWidget(AddControl(IDC_CONFIRM, new QCheckBox(QStringLiteral("Confirm before overwriting"))), 3,
                    0, 1, 2);
    layout->addWidget(names);
    auto* other = new QGroupBox;
    auto* rows = new QVBoxLayout(other);
    auto* save = new QComboBox;
    // The order of these texts is fixed by OnInitDialog, which gives rows 0, 1 and 2 the values 1,
    // 2 and 3.
    save->addItems(
        {QStringLiteral("Ask to save"), QStringLiteral("AutoSave"), QStringLiteral("No Ask/Save")});
    rows->addWidget(AddControl(IDC_SAVE, save));
    rows->addWidget(AddControl(IDC_SHOW, new QCheckBox(QStringLiteral("Show output"))));
    rows->addWidget(AddControl(IDC_NEW_WINDOW, new QCheckBox(QStringLiteral("Create new window"))));
    layout->addWidget(other);
    AddOkCancelRow(layout);
}

BOOL CProcessDefaultsDlg::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    if (!m_defaults) return TRUE;
    saveOption = Long(m_defaults, PRC_AUTOSAVE);
    CComboBox save = ComboBox(IDC_SAVE);
    for (int i = 0; i < 3; ++i)
        save.SetItemData(i, i + 1);
    // Values start at 1 and rows at 0, so a save option of 2 selects row 1, "AutoSave".
    save.SetCurSel(saveOption - 1);
    CComboBox existing = ComboBox(IDC_EXISTING);
    existing.ResetContent();
    existing.SetItemData(existing.AddString(QStringLiteral("Overwrite")), PRCFA_OVERWRITE);
    existing.SetItemData(existing.AddString(QStringLiteral("Append to")), PRCFA_APPEND);
    fileAccess = Long(m_defaults, PRC_FILEACCESS);
    // A stored value that neither row carries is shown as no selection instead of a wrong one, and
    // it stays in force until the user picks a row.
    if (!existing.SelectItemData(fileAccess)) existing.SetCurSel(-1);
    confirm = Long(m_defaults, PRC_OVERWRITECONFIRM);
    // Appending only disables the check box; the stored confirmation setting is kept for when
    // overwriting is chosen again.
    EnableControl(IDC_CONFIRM, fileAccess == PRCFA_OVERWRITE);
    CheckDlgButton(IDC_CONFIRM, confirm ? 1 : 0);
    newWindow = Long(m_defaults, PRC_NEWWINDOW);
    CheckDlgButton(IDC_NEW_WINDOW, newWindow ? 1 : 0);
    showOutput = Long(m_defaults, PRC_DISPLAYOUTPUT);
    CheckDlgButton(IDC_SHOW, showOutput ? 1 : 0);
    incrementEnable = Long(m_defaults, PRC_FILEINCENABLE);
    CheckDlgButton(IDC_INCREMENT, incrementEnable ? 1 : 0);
    for (UINT id : {UINT(IDC_COUNTER_LABEL), UINT(IDC_COUNTER)})
        EnableControl(id, incrementEnable != 0);
    // This is the number the next numbered output will get, because NextIncrement returns the
    // counter before raising it.
    const int32_t count = Long(m_defaults, PRC_FILEINCCOUNT);
    SetDlgItemInt(IDC_COUNTER, count);
    counter = count;
    return TRUE;
}

// The field passed in must be the one that Field returns for the same id, otherwise a recorded
// macro would differ from what was set.
void CProcessDefaultsDlg::Set(int32_t id, int32_t& field, int32_t value)
{
    field = value;
    if (m_defaults) m_defaults->SetLongParam(id, value);
}

void CProcessDefaultsDlg::OnSave()
{
    CComboBox save = ComboBox(IDC_SAVE);
    // With no row selected there is no item data to read, so the setting stays as it is.
    if (save.GetCurSel() >= 0) Set(PRC_AUTOSAVE, saveOption, int32_t(save.GetItemData(save.GetCurSel())));
}

void CProcessDefaultsDlg::OnExisting()
{
    CComboBox existing = ComboBox(IDC_EXISTING);
    if (existing.GetCurSel() < 0) return;
    Set(PRC_FILEACCESS, fileAccess, int32_t(existing.GetItemData(existing.GetCurSel())));
    // Runs after Set, which has just put the new choice into fileAccess.
    EnableControl(IDC_CONFIRM, fileAccess == PRCFA_OVERWRITE);
}

void CProcessDefaultsDlg::OnIncrement()
{
    // Set has to come first, since the loop below enables the controls from the updated field.
    Set(PRC_FILEINCENABLE, incrementEnable, IsDlgButtonChecked(IDC_INCREMENT) ? 1 : 0);
    for (UINT id : {UINT(IDC_COUNTER_LABEL), UINT(IDC_COUNTER)})
        EnableControl(id, incrementEnable != 0);
}

void CProcessDefaultsDlg::OnCounter()
{
    const QString text = GetDlgItemText(IDC_COUNTER).trimmed();
    // The edit box reports a change at each keystroke, so a number still being typed is passed
    // over without an error and the counter keeps its last value.
    if (IsUnfinishedNumber(text, false)) return;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Reached by text that is not a whole number and by one too large for an int; neither changes
    // the counter.
    if (!ok) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("INVALID INPUT !"));
        return;
    }
    Set(PRC_FILEINCCOUNT, counter, value);
}

void CProcessDefaultsDlg::RecordDeclaration(const com::Guid*)
{
    // Writes the declaration once: SetDeclared at the end makes later calls return here.
    if (!IsMacroRecording() || IsDeclared()) return;
    // The name has to be set before the line is built, because GetObjectName supplies it. Both %1
    // marks are filled by the single arg call, so the variable that is declared is also the one
    // assigned.
    SetObjectName(MakeMacroObjectName(nullptr));
    RecordMacroLine(
        QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.ProcessManager\")").arg(GetObjectName()));
    SetDeclared(true);
}

// The Data Corrections page of the experiment setup sheet.
#include "experiment/setup/ppExpSetCorrect.h"

#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>
#include <string>

using namespace fw;
using namespace ui;

// Lets the user switch background, flat-field and blemish correction on or off, name the file each
// one uses, and choose the cosmic ray removal mode and its sensitivity. One table row per file
// correction ties together its settings, controls and message, so the same handlers serve all
// three. Values go straight into the experiment settings as they change. File names take a longer
// path: leaving the edit, switching on or browsing posts a message, and CheckFile then resolves
// the name on disk before storing it. Script calls set the same controls and run the same handlers
// as the user's clicks.
IMPLEMENT_DYNAMIC(CppExpSetCorrect, CQVPropPage)

struct CppExpSetCorrect::Correction
{
    // Setting that holds the switch as 0 or 1. It is kept apart from the name, so a correction can
    // be off while its file name stays stored.
    int32_t switchParam;
    int32_t nameParam;
    UINT check, edit, folder, browse;
    // Private message that runs CheckFile for this row. Each row needs its own, because the
    // handler learns the row from the message alone.
    UINT message;
    int fileKind;
    // True for the blemish row, which gets its own group box, keeps the extension visible in its
    // edit, and defaults to .BLE instead of the data file extension.
    bool blemish;
    // Start of the "Does Not Exist!" message. It ends in a space because the file name is appended
    // directly.
    const char* part;
    const char* title;
};

// The order matters in two ways. InvokeMember indexes the rows by member id, so background, flat
// field and blemish must follow the ids' order, and CreateControls adds the Arithmetic group to
// the page only when it reaches the blemish row, so that row must come last.
const CppExpSetCorrect::Correction CppExpSetCorrect::kCorrections[] = {
    {EXP_BBACKSUBTRACT, EXP_DARKNAME, IDC_BACKGROUND, IDC_BACKGROUND_FILE, IDC_BACKGROUND_FOLDER,
     IDC_BACKGROUND_BROWSE, kCheckBackground, CpsExpSet::kDataFile, false, "Background File ",
     "Background Subtraction File Name"},
    {EXP_BDOFLATFIELD, EXP_FLATFLDNAME, IDC_FLATFIELD, IDC_FLATFIELD_FILE, IDC_FLATFIELD_FOLDER,
     IDC_FLATFIELD_BROWSE, kCheckFlatField, CpsExpSet::kDataFile, false, "FlatField File ",
     "FlatField File Name"},
    {EXP_DOBLEMISH, EXP_BLEMISHFILENAME, IDC_BLEMISH, IDC_BLEMISH_FILE, IDC_BLEMISH_FOLDER,
     IDC_BLEMISH_BROWSE, kCheckBlemish, CpsExpSet::kBlemishFile, true, "Blemish File ",
     "Blemish Removal File Name"},
};

namespace {

// Null when there is no settings object or it is of another type, so each caller tests the result
// before using it.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// A failed read gives 0, the same as a switch that is off or a cosmic mode of OFF, so callers
// cannot tell the two apart.
int32_t Param(int32_t id)
{
    int32_t v = 0;
    CExpSettings* s = Settings();
    return s && s->GetParam(id, &v) == EXP_ERR_NONE ? v : 0;
}

QString StringParam(int32_t id)
{
    QString v;
    if (CExpSettings* s = Settings()) s->GetStringParam(id, v);
    return v;
}

// Folder (with its separator), base name and extension (with its dot) of a name.
struct Split
{
    QString folder, base, extension;
};
// For "data/run.1/dark.kxd" this gives "data/run.1/", "dark" and ".kxd". The dot is looked for
// only after the last slash, so the one in "run.1" is not taken for an extension. Without a slash
// the folder is empty and the whole text is the file name.
Split SplitName(const QString& name)
{
    Split out;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    out.folder = slash >= 0 ? name.left(slash + 1) : QString();
    const QString file = name.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: ".kxd" is all base name, with an empty
    // extension.
    out.base = dot > 0 ? file.left(dot) : file;
    out.extension = dot > 0 ? file.mid(dot) : QString();
    return out;
}

// Takes the extension the host offers for data files, and falls back to .kxd when there is no host
// or it leaves the extension empty. The filter index is required by the call but not used here.
QString DefaultDataExtension()
{
    QString extension;
    int index = 1;
    if (IExpSetupHost* host = GetExpSetupHost()) host->DataFileFilters(&extension, &index);
    return extension.isEmpty() ? QStringLiteral(".kxd") : extension;
}

// --- automation ---
enum Member : com::DISPID
{
    // InvokeMember turns these ids into table rows and cosmic modes by subtraction, so each run
    // must stay consecutive: 101 to 103 are the switches, 104 to 106 the cosmic modes 0 to 2, and
    // 108 and 109 the file setters. Insert nothing inside a run.
    kBackgroundSubtraction = 101,
    kFlatFieldCorrection,
    kBlemishRemoval,
    kCosmicOff,
    kCosmicTemporal,
    kCosmicSpatial,
    kCosmicSensitivity,
    kSetBackgroundFile,
    kSetFlatFieldFile,
};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
constexpr com::ParamInfo kLong[] = {{"Value", com::VT_I4}};
// Path comes first and FileName second. The recorded arguments and the reads in InvokeMember rely
// on the same order.
constexpr com::ParamInfo kPathName[] = {{"Path", com::VT_BSTR}, {"FileName", com::VT_BSTR}};
constexpr com::MemberInfo kMembers[] = {
    {"BackgroundSubtraction", kBackgroundSubtraction, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"FlatFieldCorrection", kFlatFieldCorrection, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"BlemishRemoval", kBlemishRemoval, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"SelectCosmicRayRemovalOff", kCosmicOff, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectCosmicRayRemovalTemporal", kCosmicTemporal, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectCosmicRayRemovalSpatial", kCosmicSpatial, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"CosmicRaySensitivity", kCosmicSensitivity, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SetBackgroundFilePathAndName", kSetBackgroundFile, com::INVOKE_FUNC, com::VT_BOOL, kPathName},
    {"SetFlatFieldFilePathAndName", kSetFlatFieldFile, com::INVOKE_FUNC, com::VT_BOOL, kPathName},
};
const com::InterfaceInfo kInterface{"IppExpSetCorrect",
                                    automation::LumetraGuid(0x0041, 6),
                                    "Experiment setup Data Corrections page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// --- recording ---
constexpr std::uint32_t kBackgroundArgs[] = {CppExpSetCorrect::IDC_BACKGROUND_FOLDER,
                                             CppExpSetCorrect::IDC_BACKGROUND_FILE};
constexpr std::uint32_t kFlatFieldArgs[] = {CppExpSetCorrect::IDC_FLATFIELD_FOLDER,
                                            CppExpSetCorrect::IDC_FLATFIELD_FILE};
constexpr MacroMapEntry Check(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{
        .firstId = id, .valueType = MMT_CHECK, .argCount = 1, .methodName = method, .helpText = help};
}
// The entry hangs on the browse button's id, but its two arguments are taken from the controls
// listed in sources: the folder label, then the file edit. That matches the Path and FileName
// parameters of the method it names.
constexpr MacroMapEntry Files(UINT id, const std::uint32_t* sources, const char* method)
{
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_EDIT_TEXT,
                         .argCount = 2,
                         .sourcePointer = sources,
                         .methodName = method,
                         .helpText = "Path, Filename"};
}
constexpr MacroMapEntry Plain(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{.firstId = id, .methodName = method, .helpText = help};
}
// Each method name here must match one in kMembers, or a recorded script would call a member the
// interface does not have. The end entry must stay last.
constexpr MacroMapEntry kEntries[] = {
    Check(CppExpSetCorrect::IDC_BACKGROUND, "BackgroundSubtraction", "Do background subtraction = %s"),
    Files(CppExpSetCorrect::IDC_BACKGROUND_BROWSE, kBackgroundArgs, "SetBackgroundFilePathAndName"),
    Check(CppExpSetCorrect::IDC_FLATFIELD, "FlatFieldCorrection", "Do flatfield correction = %s"),
    Files(CppExpSetCorrect::IDC_FLATFIELD_BROWSE, kFlatFieldArgs, "SetFlatFieldFilePathAndName"),
    Check(CppExpSetCorrect::IDC_BLEMISH, "BlemishRemoval", "Do blemish removal = %s"),
    Plain(CppExpSetCorrect::IDC_COSMIC_OFF, "SelectCosmicRayRemovalOff", "Set Cosmic Ray Removal Mode to OFF"),
    Plain(CppExpSetCorrect::IDC_COSMIC_TEMPORAL, "SelectCosmicRayRemovalTemporal",
          "Set Cosmic Ray Removal Mode to TEMPORAL"),
    Plain(CppExpSetCorrect::IDC_COSMIC_SPATIAL, "SelectCosmicRayRemovalSpatial",
          "Set Cosmic Ray Removal Mode to SPATIAL"),
    MacroMapEntry{.firstId = CppExpSetCorrect::IDC_SENSITIVITY,
                  .valueType = MMT_EDIT_UINT,
                  .argCount = 1,
                  .methodName = "CosmicRaySensitivity",
                  .helpText = "Set Spatial Sensitivity to %d",
                  .flags = MMF_REPLACE_SAME_HEAD},
    MacroMapEnd()};

} // namespace

const MacroMap CppExpSetCorrect::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CppExpSetCorrect::CppExpSetCorrect() : CExpSetPage(862, QStringLiteral("Data Corrections"), &kInterface)
{
    // The handlers capture k by reference. That holds after the loop because k refers to a row of
    // the static table, not to a local copy.
    for (const Correction& k : kCorrections) {
        MapNotify(k.check, BN_CLICKED, [this, &k] { OnSwitch(k); });
        // The check is posted instead of called, since it may put up a message and should run only
        // once the focus change is over.
        MapNotify(k.edit, EN_KILLFOCUS, [this, &k] { PostMessage(k.message); });
        MapNotify(k.browse, BN_CLICKED, [this, &k] { Browse(k); });
        MapMessage(k.message, [this, &k](WPARAM, LPARAM) -> LRESULT {
            CheckFile(k);
            return 0;
        });
    }
    MapNotify(IDC_COSMIC_OFF, BN_CLICKED, [this] { OnCosmic(0); });
    MapNotify(IDC_COSMIC_TEMPORAL, BN_CLICKED, [this] { OnCosmic(1); });
    MapNotify(IDC_COSMIC_SPATIAL, BN_CLICKED, [this] { OnCosmic(2); });
    MapNotify(IDC_SENSITIVITY, EN_CHANGE, [this] { OnSensitivity(); });
    // On leaving the field the stored sensitivity is read back for display, so text that
    // OnSensitivity refused does not have to be what remains in the edit.
    MapNotify(IDC_SENSITIVITY, EN_KILLFOCUS, [this] {
        double stored = 0;
        if (CExpSettings* s = Settings()) s->GetDoubleParam(EXP_COSMICSENS, &stored);
        ::ShowStoredDecimal(this, IDC_SENSITIVITY, stored, SensitivityText());
    });
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Scroll messages from other controls are ignored. The new position travels in the high
        // word of wParam, and the cast to a signed 16-bit value keeps a negative position from
        // turning into a large positive one.
        if (reinterpret_cast<QWidget*>(lParam) == GetControl(IDC_SENSITIVITY_SPIN))
            SetDlgItemInt(IDC_SENSITIVITY, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

void CppExpSetCorrect::CreateControls()
{
    auto* page = new QVBoxLayout(GetClientArea());
    auto* arithmetic = new QGroupBox(QStringLiteral("Arithmetic"));
    auto* grid = new QGridLayout(arithmetic);
    int row = 0;
    // Background takes grid rows 0 and 1 and flat field rows 2 and 3, with the folder label on the
    // second row of each pair. The blemish row switches to a grid of its own and starts again at
    // 0, where its caption pushes the edit to row 1 and the folder to row 2.
    for (const Correction& k : kCorrections) {
        QGridLayout* target = grid;
        int r = row;
        if (k.blemish) {
            auto* blemish = new QGroupBox(QStringLiteral("CCD Blemishes"));
            AddControl(IDC_BLEMISH_GROUP, blemish);
            target = new QGridLayout(blemish);
            r = 0;
            page->addWidget(arithmetic);
            page->addWidget(blemish);
            target->addWidget(AddControl(IDC_BLEMISH_LABEL, new QLabel(QStringLiteral("Blemish File Name:"))), r++,
                              1);
        }
        const char* text = k.blemish ? "Remove" : (k.check == IDC_BACKGROUND ? "Background" : "Flatfield");
        target->addWidget(AddControl(k.check, new QCheckBox(QString::fromLatin1(text))), r, 0);
        target->addWidget(AddControl(k.edit, new QLineEdit), r, 1);
        target->addWidget(AddControl(k.browse, new QPushButton(QStringLiteral("..."))), r, 2);
        target->addWidget(AddControl(k.folder, new QLabel), r + 1, 1, 1, 2);
        row += 2;
    }
    auto* cosmic = new QGroupBox(QStringLiteral("Cosmic Ray Removal"));
    AddControl(IDC_COSMIC_GROUP, cosmic);
    auto* cosmicRow = new QGridLayout(cosmic);
    cosmicRow->addWidget(AddControl(IDC_COSMIC_OFF, new QRadioButton(QStringLiteral("OFF"))), 0, 0);
    cosmicRow->addWidget(AddControl(IDC_COSMIC_TEMPORAL, new QRadioButton(QStringLiteral("Temporal"))), 0, 1);
    cosmicRow->addWidget(AddControl(IDC_COSMIC_SPATIAL, new QRadioButton(QStringLiteral("Spatial"))), 0, 2);
    cosmicRow->addWidget(AddControl(IDC_SENSITIVITY_LABEL, new QLabel(QStringLiteral("Sensitivity %"))), 1, 0);
    cosmicRow->addWidget(AddControl(IDC_SENSITIVITY, new QLineEdit), 1, 1);
    cosmicRow->addWidget(AddControl(IDC_SENSITIVITY_SPIN, new CSpinStepper), 1, 2);
    page->addWidget(cosmic);
    page->addStretch(1);
}

BOOL CppExpSetCorrect::OnInitDialog()
{
    // Recorded before the base class initialises the page, so the declaration precedes anything
    // that is recorded from then on.
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    if (CSpinStepper* spin = Stepper(IDC_SENSITIVITY_SPIN)) {
        // The stepper works with absolute positions, because the WM_VSCROLL handler writes the
        // position it receives into the edit as the new value. The range is set before
        // FillControls so that it is in place when the controls get their values.
        spin->SetRelative(false);
        spin->SetRange32(int(kSensitivityMinimum), int(kSensitivityMaximum));
        spin->SetBuddy(GetControl(IDC_SENSITIVITY));
        spin->SetAccel({{0, 1}, {5, 10}, {10, 100}});
    }
    FillControls();
    return TRUE;
}

BOOL CppExpSetCorrect::OnSetActive()
{
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    // Refilling only on request keeps a plain change of pages from checking the files again and
    // repeating their messages.
    if (sheet && sheet->TakeRefresh(CpsExpSet::kRefreshCorrections)) FillControls();
    return TRUE;
}

BOOL CppExpSetCorrect::OnKillActive()
{
    ApplyAutoDataType();
    CQVPropPage::OnKillActive();
    return TRUE;
}

// Returns the absolute path of the file as it is spelled on disk, or an empty string if there is
// none. An empty folder means the current directory.
QString CppExpSetCorrect::FindFile(const QString& folder, const QString& base, const QString& extension)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString wanted = base + extension;
    if (QFileInfo(dir.filePath(wanted)).isFile()) return QFileInfo(dir.filePath(wanted)).absoluteFilePath();
    // The second pass forgives only the case of the extension: "dark.kxd" finds "dark.KXD" but not
    // "Dark.kxd". The equal length makes base and extension cover the whole name, so "dark2.kxd"
    // does not match.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files)) {
        const QString name = entry.fileName();
        if (name.size() == wanted.size() && name.startsWith(base) &&
            name.endsWith(extension, Qt::CaseInsensitive))
            return entry.absoluteFilePath();
    }
    return QString();
}

// Loads the page from the settings, but also corrects them: a switch without a name, or with a
// file that cannot be found, is turned off in the settings as well as on the page.
void CppExpSetCorrect::Refresh()
{
    CExpSettings* s = Settings();
    if (!s) return;
    for (const Correction& k : kCorrections) {
        CheckDlgButton(k.check, Param(k.switchParam) ? 1 : 0);
        const QString name = StringParam(k.nameParam);
        if (name.isEmpty()) {
            // A correction cannot stay on without a file name.
            s->SetParam(k.switchParam, 0);
            CheckDlgButton(k.check, 0);
        } else {
            const Split part = SplitName(name);
            SetDlgItemText(k.folder, part.folder);
            // The whole name for every file: the check that follows keeps its extension.
            SetDlgItemText(k.edit, part.base + part.extension);
            // The disk is searched only for a correction that is on. A missing file for one that
            // is off gives no message, and its name remains stored.
            if (Param(k.switchParam) == 1) {
                const QString found = FindFile(part.folder, part.base, part.extension);
                if (found.isEmpty()) {
                    ReportExpMessage(fw::SEV_INFORMATION,
                                     QString::fromLatin1(k.part) + name + QStringLiteral(" Does Not Exist!"));
                    s->SetParam(k.switchParam, 0);
                    CheckDlgButton(k.check, 0);
                } else {
                    // Stores the absolute path with the spelling found on disk, in place of the
                    // name as it was.
                    s->SetStringParam(k.nameParam, found);
                }
            }
        }
        // The flag is cleared before OnSwitch, which sets it again for a correction that is on.
        // One that is off therefore ends up unmodified, and CheckFile leaves it alone.
        SetModify(k.edit, false);
        OnSwitch(k);
    }
    const int32_t mode = Param(EXP_DOCOSMIC);
    // Any mode other than 1 or 2 shows as OFF.
    CheckRadioButton(IDC_COSMIC_OFF, IDC_COSMIC_TEMPORAL,
                     mode == 1 ? IDC_COSMIC_TEMPORAL : mode == 2 ? IDC_COSMIC_SPATIAL : IDC_COSMIC_OFF);
    EnableSensitivity(mode == 2);
    double sensitivity = 0;
    s->GetDoubleParam(EXP_COSMICSENS, &sensitivity);
    // The stepper holds whole numbers, so a stored 12.7 puts it at 12. The text is written
    // afterwards so that the edit ends up with the full 12.7.
    if (CSpinStepper* spin = Stepper(IDC_SENSITIVITY_SPIN)) spin->SetPos32(int(sensitivity));
    SetDlgItemText(IDC_SENSITIVITY, SensitivityText());
    UpdateStatus();
}

void CppExpSetCorrect::UpdateStatus()
{
    if (IExpSetupHost* host = GetExpSetupHost()) host->UpdateCorrectionStatus();
}

// Brings settings and controls in line with the check box, so callers set the box first. Switching
// off never posts a check, which is why CheckFile can call this without starting another round.
void CppExpSetCorrect::OnSwitch(const Correction& k)
{
    CExpSettings* s = Settings();
    if (!s) return;
    const bool on = IsDlgButtonChecked(k.check) != 0;
    s->SetParam(k.switchParam, on ? 1 : 0);
    for (UINT id : {k.edit, k.browse, k.folder})
        EnableControl(id, on);
    if (k.blemish) EnableControl(IDC_BLEMISH_LABEL, on);
    if (on) {
        // Marks the edit as changed even if nobody typed in it, because CheckFile returns at once
        // for an unmodified edit and the file would not be looked for.
        SetModify(k.edit, true);
        PostMessage(k.message);
    }
    UpdateStatus();
}

// Resolves the name in the edit and stores it. It does nothing unless the edit is marked as
// modified, so leaving the field without a change costs no disk search. A folder typed with the
// name wins over the one shown in the label.
void CppExpSetCorrect::CheckFile(const Correction& k)
{
    CExpSettings* s = Settings();
    if (!s || !GetModify(k.edit)) return;
    const QString text = GetDlgItemText(k.edit).trimmed();
    if (text.isEmpty()) {
        s->SetStringParam(k.nameParam, QString());
        SetDlgItemText(k.folder, QString());
        return;
    }
    Split part = SplitName(text);
    const QString folder = part.folder.isEmpty() ? GetDlgItemText(k.folder) : part.folder;
    if (k.blemish && part.extension.isEmpty()) part.extension = QStringLiteral(".BLE");
    // For background and flat field the edit keeps only the base name. The typed extension lives
    // on in part for the search below, and the default one is added after this line so that it
    // never shows in the edit.
    SetDlgItemText(k.edit, k.blemish ? part.base + part.extension : part.base);
    SetDlgItemText(k.folder, folder);
    if (!k.blemish && part.extension.isEmpty()) part.extension = DefaultDataExtension();
    // The pieces are joined as they are, so the folder must already end in its separator: "data/"
    // and "dark" with ".kxd" give "data/dark.kxd".
    const QString full = folder + part.base + part.extension;
    // While the correction is off the name is only tidied on the page, neither searched for nor
    // stored. The edit stays marked as modified.
    if (!IsDlgButtonChecked(k.check)) return;
    const QString found = FindFile(folder, part.base, part.extension);
    if (found.isEmpty()) {
        ReportExpMessage(fw::SEV_INFORMATION,
                         QString::fromLatin1(k.part) + full + QStringLiteral(" Does Not Exist!"));
        // A missing blemish file leaves the stored name and the switch untouched. The edit remains
        // modified, so the next time it loses focus the search is repeated.
        if (k.blemish) return;
        // A background or flat-field file not there yet is the one its reference run writes: the
        // name is kept for that run, and the correction stays off until the run has made it.
        s->SetStringParam(k.nameParam, QFileInfo(full).absoluteFilePath());
        SetModify(k.edit, false);
        // The box is cleared before OnSwitch, which reads it to write the switch setting and
        // disable the row's controls.
        CheckDlgButton(k.check, 0);
        OnSwitch(k);
        return;
    }
    s->SetStringParam(k.nameParam, found);
    SetModify(k.edit, false);
}

void CppExpSetCorrect::Browse(const Correction& k)
{
    CpsExpSet* sheet = Sheet();
    if (!sheet) return;
    QString name = GetDlgItemText(k.edit), folder = GetDlgItemText(k.folder);
    // Nothing on the page changes when no file was chosen.
    if (!sheet->BrowseOpenFile(k.fileKind, name, folder, QString::fromLatin1(k.title))) return;
    // The whole chosen name: its extension may be another data type's.
    const Split chosen = SplitName(sheet->LastBrowsedPath());
    SetDlgItemText(k.edit, chosen.base + chosen.extension);
    SetDlgItemText(k.folder, chosen.folder.isEmpty() ? folder : chosen.folder);
    // A name set by code does not count as typed, so the edit is marked by hand for the posted
    // check to act on it.
    SetModify(k.edit, true);
    PostMessage(k.message);
}

void CppExpSetCorrect::EnableSensitivity(bool on)
{
    for (UINT id : {UINT(IDC_SENSITIVITY_LABEL), UINT(IDC_SENSITIVITY), UINT(IDC_SENSITIVITY_SPIN)})
        EnableControl(id, on);
}

// Modes are 0 for off, 1 for temporal and 2 for spatial. Sensitivity applies to spatial removal
// alone, so its controls are enabled only for 2.
void CppExpSetCorrect::OnCosmic(int32_t mode)
{
    if (CExpSettings* s = Settings()) s->SetParam(EXP_DOCOSMIC, mode);
    EnableSensitivity(mode == 2);
    UpdateStatus();
}

void CppExpSetCorrect::OnSensitivity()
{
    double value = 0;
    // Only a number within the limits reaches the settings; otherwise the stored value stands. The
    // stored value's text is passed along for the helper's use.
    if (::GetDlgItemDoubleInRange(this, IDC_SENSITIVITY, value, kSensitivityMinimum, kSensitivityMaximum,
                                  SensitivityText()))
        if (CExpSettings* s = Settings()) s->SetDoubleParam(EXP_COSMICSENS, value);
}

QString CppExpSetCorrect::SensitivityText()
{
    double sensitivity = 0;
    if (CExpSettings* s = Settings()) s->GetDoubleParam(EXP_COSMICSENS, &sensitivity);
    // The %g format drops trailing zeros and keeps six significant digits, so 50.0 reads "50" and
    // 12.5 reads "12.5".
    return QString::fromStdString(win32::FormatC("%g", sensitivity));
}

com::HRESULT CppExpSetCorrect::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                            com::CallArgs& args)
{
    // This checks the number of rows only. Their order has to be kept by hand.
    static_assert(kBlemishRemoval - kBackgroundSubtraction + 1 == int(std::size(kCorrections)),
                  "a switch member for every correction, in the corrections' order");
    switch (member.memid) {
    case kBackgroundSubtraction:
    case kFlatFieldCorrection:
    case kBlemishRemoval: {
        // FlatFieldCorrection has id 102, and 102 - 101 gives row 1, the flat-field row.
        const Correction& k = kCorrections[member.memid - kBackgroundSubtraction];
        CheckDlgButton(k.check, args.Bool(0) ? 1 : 0);
        // Switching on only posts the file check, so the call returns to the script before the
        // file has been looked for.
        OnSwitch(k);
        return AnswerTrue(args);
    }
    case kCosmicOff:
    case kCosmicTemporal:
    case kCosmicSpatial: {
        const int32_t mode = member.memid - kCosmicOff;
        CheckRadioButton(IDC_COSMIC_OFF, IDC_COSMIC_TEMPORAL,
                         mode == 1 ? IDC_COSMIC_TEMPORAL : mode == 2 ? IDC_COSMIC_SPATIAL : IDC_COSMIC_OFF);
        OnCosmic(mode);
        return AnswerTrue(args);
    }
    case kCosmicSensitivity:
        SetDlgItemText(IDC_SENSITIVITY, QString::number(args.I4(0)));
        OnSensitivity();
        return AnswerTrue(args);
    case kSetBackgroundFile:
    case kSetFlatFieldFile: {
        // SetFlatFieldFilePathAndName gives 109 - 108, which is row 1. Blemish removal has no such
        // member, so row 2 is not reached here.
        const Correction& k = kCorrections[member.memid - kSetBackgroundFile];
        SetDlgItemText(k.folder, args.Str(0));
        SetDlgItemText(k.edit, args.Str(1));
        SetModify(k.edit, true);
        // Called directly, not posted, so the name has been dealt with before the script's next
        // call.
        CheckFile(k);
        return AnswerTrue(args);
    }
    default: return CExpSetPage::InvokeMember(member, kind, args);
    }
}

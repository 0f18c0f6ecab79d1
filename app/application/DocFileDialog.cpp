// The document manager's file dialog and its two panels.
#include "app/application/DocFileDialog.h"

#include "app/application/PellamApp.h"
#include "app/mainframe/DisplayLayoutHost.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/PrivateMessages.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;

namespace {

// One row of the range panel: its label, the From and To edits and the record words.
struct RangeRow
{
    const char* label;
    UINT from;
    UINT to;
    // Index into the SaveRangeRecord. The word holds the document's size when the dialog opens and
    // the chosen To value after OK.
    int maximumWord;
    // Index of the word that receives the chosen From value; the dialog does not read it.
    int startWord;
};
// In each row the start word lies six after the maximum word: 2 and 8, 1 and 7, 0 and 6. Filling,
// enabling and reading the edits all loop over this table, so a wrong index here would mix up two
// dimensions.
constexpr RangeRow kRangeRows[] = {
    {"Frame", CDocFileDialog::IDC_FRAME_FROM, CDocFileDialog::IDC_FRAME_TO, 2, 8},
    {"Track", CDocFileDialog::IDC_TRACK_FROM, CDocFileDialog::IDC_TRACK_TO, 1, 7},
    {"Pixel", CDocFileDialog::IDC_PIXEL_FROM, CDocFileDialog::IDC_PIXEL_TO, 0, 6},
};

// Ties a radio button to a picture type. It is searched both ways: by type to set the buttons, by
// button to read the choice.
struct PictureButton
{
    UINT id;
    int32_t pictureType;
};
constexpr PictureButton kPictureButtons[] = {
    {CDocFileDialog::IDC_IMAGE, PELLAM_IMAGE},
    {CDocFileDialog::IDC_GRAPH, PELLAM_GRAPH},
    {CDocFileDialog::IDC_GRAPH3D, PELLAM_3D},
};

// Recorded only while the application records file dialogs (a processing
// dialog turns it off around its own prompt).
bool SkipUnlessRecordingFiles(ui::MacroRecorder&, const ui::MacroMapEntry&, std::uint32_t, int)
{
    CPellamApp* app = GetPellamApp();
    // True means skip, so without an application nothing is recorded.
    return !app || app->m_fileDialogRecording == 0;
}

// Supplies the filter index as the recorded file type. True reports that no value could be given,
// here because the recorder is not this dialog; false means the output was filled.
bool FileTypeArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<CDocFileDialog*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Int(dialog->m_ofn.nFilterIndex);
    return false;
}

// The file either comes from a dialog when the macro runs or is the chosen path itself.
bool FileNameArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<CDocFileDialog*>(&owner);
    if (!dialog) return true;
    const QString path = dialog->GetPathName();
    const QString question = QStringLiteral("Macro Record File Options\n\n%1\n\n"
                                            "Yes: Select the File From a Dialog\nNo: Use This File")
                                 .arg(path);
    // The answer shapes the line itself; a replay has nothing to answer.
    const ui::UnrecordedQuestion own;
    // Anything but an explicit No takes the dialog form.
    const bool fromDialog = AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDNO;
    if (fromDialog) {
        CPellamApp* app = GetPellamApp();
        const QString object = app ? app->GetObjectName() : QStringLiteral("Pellam");
        const QString method =
            dialog->IsOpenDialog() ? QStringLiteral(".ShowFileOpen(") : QStringLiteral(".ShowFileSaveAs(");
        // Builds a call as text, such as Pellam.ShowFileOpen( followed by the quoted file name and
        // a closing bracket. This form carries the bare file name, while the No branch records the
        // full path.
        out = ui::MacroValue::Text(object + method + ui::QuoteMacroText(dialog->GetFileName()) +
                                   QLatin1Char(')'));
    } else {
        out = ui::MacroValue::Text(ui::QuoteMacroText(path));
    }
    return false;
}

// Builds one macro entry for the dialog's OK. Both entries carry kRecordedOkId, the id
// RecordChoice passes, and share the skip test, so the file type and the file name are recorded or
// skipped under the same condition.
ui::MacroMapEntry ChoiceEntry(std::uint32_t type, const char* enumName, ui::MacroArgProvider provider,
                              const char* help)
{
    ui::MacroMapEntry e;
    e.firstId = CDocFileDialog::kRecordedOkId;
    e.valueType = type;
    e.argCount = 1;
    e.enumName = enumName;
    e.argumentProvider = provider;
    e.helpText = help;
    e.flags = ui::MMF_REPLACE_SAME_HEAD | ui::MMF_ASSIGN;
    e.skipTest = &SkipUnlessRecordingFiles;
    return e;
}

const ui::MacroMapEntry kMacroEntries[] = {
    ChoiceEntry(ui::MMT_ENUM, "docType", &FileTypeArgument, "Get file type"),
    ChoiceEntry(ui::MMT_PTEXT, nullptr, &FileNameArgument, "Get name of file"),
    ui::MacroMapEnd(),
};
const ui::MacroMap kMacroMap{kMacroEntries, &kMacroMap};

} // namespace

const ui::MacroMap* CDocFileDialog::GetMacroMap()
{
    return &kMacroMap;
}

// Sends the accepted choice to the recorder through the macro map above; the argument providers
// then read the type and name from this dialog, so it must run while those still hold the user's
// choice.
void CDocFileDialog::RecordChoice()
{
    if (!ui::IsMacroRecording()) return;
    ui::MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), kRecordedOkId, 0, true);
}

// Only an open dialog allows several files, and it drops the range, so a non-null m_range implies
// a save dialog. The range record is written back on OK and must therefore outlive the dialog.
CDocFileDialog::CDocFileDialog(bool openDialog, const QString& fileName, DWORD flags, CDispInfo* defaults,
                               SaveRangeRecord* range)
    : CFileDialog(openDialog, QString(), fileName, flags | (openDialog ? OFN_ALLOWMULTISELECT : 0)),
      m_defaults(defaults), m_range(openDialog ? nullptr : range)
{
    SetDeclared(true); // its lines are plain assignments
    MapNotify(IDC_AUTO_SELECT, BN_CLICKED, [this] {
        // Each click on the check box puts the default picture type back before the radio buttons
        // are enabled or greyed.
        ApplyDefaultsToPanel();
        EnableRadios();
    });
    MapNotify(IDC_DISPLAY_LAYOUT, BN_CLICKED, [this] { DisplayLayout(); });
    MapNotify(IDC_SPECIFY_RANGE, BN_CLICKED, [this] { EnableRange(); });
}

CDocFileDialog::~CDocFileDialog() = default;

// Builds the panel for the dialog's direction: display choices when opening, range edits when
// saving with a range record, and nothing when saving without one. The ids given to AddControl are
// what the other methods use to find the controls.
void CDocFileDialog::CreateControls()
{
    QWidget* panel = GetPanel();
    if (!panel) return;
    if (IsOpenDialog()) {
        auto* box = new QGroupBox(QStringLiteral("Open Display As:"), panel);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(
            AddControl(IDC_AUTO_SELECT, new QCheckBox(QStringLiteral("Auto Select,   or:"), box)));
        layout->addWidget(AddControl(IDC_IMAGE, new QRadioButton(QStringLiteral("Image"), box)));
        layout->addWidget(AddControl(IDC_GRAPH, new QRadioButton(QStringLiteral("Graph"), box)));
        layout->addWidget(AddControl(IDC_GRAPH3D, new QRadioButton(QStringLiteral("3D Graph"), box)));
        layout->addWidget(
            AddControl(IDC_DISPLAY_LAYOUT, new QPushButton(QStringLiteral("&Display Layout ..."), box)));
        // A second layout cannot be set on a widget that has one, so an existing layout is reused.
        if (!panel->layout()) new QVBoxLayout(panel);
        panel->layout()->addWidget(box);
        return;
    }
    if (!m_range) return;
    auto* check = new QCheckBox(QStringLiteral("Specify Range to Save"), panel);
    AddControl(IDC_SPECIFY_RANGE, check);
    auto* group = new QGroupBox(panel);
    AddControl(IDC_RANGE_GROUP, group);
    auto* grid = new QGridLayout(group);
    int row = 0;
    for (const RangeRow& r : kRangeRows) {
        grid->addWidget(new QLabel(QString::fromLatin1(r.label), group), row, 0);
        grid->addWidget(new QLabel(QStringLiteral("From"), group), row, 1);
        grid->addWidget(AddControl(r.from, new QLineEdit(group)), row, 2);
        grid->addWidget(new QLabel(QStringLiteral("To"), group), row, 3);
        grid->addWidget(AddControl(r.to, new QLineEdit(group)), row, 4);
        ++row;
    }
    if (!panel->layout()) new QVBoxLayout(panel);
    panel->layout()->addWidget(check);
    panel->layout()->addWidget(group);
}

void CDocFileDialog::OnInitDone()
{
    if (IsOpenDialog()) {
        // Auto select is on unless the defaults say otherwise, and stays on when there are no
        // defaults.
        int32_t autoSelect = 1;
        if (m_defaults) m_defaults->GetParam(DI_AUTO_SELECT, &autoSelect);
        CheckDlgButton(IDC_AUTO_SELECT, autoSelect ? 1 : 0);
        ApplyDefaultsToPanel();
        EnableRadios();
        return;
    }
    if (!m_range) return;
    // From 1 to each size of the document.
    for (const RangeRow& r : kRangeRows) {
        SetDlgItemInt(r.from, 1);
        // A size of 0 or below is shown as 1, so the range never starts out with its end before
        // its start.
        SetDlgItemInt(r.to, std::max((*m_range)[r.maximumWord], 1));
    }
    CheckDlgButton(IDC_SPECIFY_RANGE, 0);
    // Checking the box from code is not relied on to run the click handler, so the edits are
    // greyed here explicitly.
    EnableRange();
}

void CDocFileDialog::ApplyDefaultsToPanel()
{
    const int32_t type = m_defaults ? m_defaults->m_pictureType : PELLAM_IMAGE;
    // A picture type missing from the table checks no button; ChosenPictureType then falls back to
    // an image if none is checked.
    for (const PictureButton& b : kPictureButtons)
        if (b.pictureType == type) CheckDlgButton(b.id, 1);
}

void CDocFileDialog::EnableRadios()
{
    // The picture type can be picked by hand only while auto select is off.
    const bool manual = !IsDlgButtonChecked(IDC_AUTO_SELECT);
    for (const PictureButton& b : kPictureButtons)
        EnableControl(b.id, manual);
}

void CDocFileDialog::EnableRange()
{
    const bool on = IsDlgButtonChecked(IDC_SPECIFY_RANGE) != 0;
    for (const RangeRow& r : kRangeRows) {
        EnableControl(r.from, on);
        EnableControl(r.to, on);
    }
}

int CDocFileDialog::ChosenPictureType() const
{
    for (const PictureButton& b : kPictureButtons)
        if (IsDlgButtonChecked(b.id)) return b.pictureType;
    return PELLAM_IMAGE;
}

// Copies the panel into the shared defaults. It runs on OK and also before the display layout is
// shown, so the picture type and auto select may change there even if the dialog is later
// cancelled.
void CDocFileDialog::WritePanelToDefaults()
{
    if (!m_defaults || !IsOpenDialog()) return;
    m_defaults->m_pictureType = ChosenPictureType();
    m_defaults->SetParam(DI_AUTO_SELECT, IsDlgButtonChecked(IDC_AUTO_SELECT) ? 1 : 0);
}

void CDocFileDialog::SetChosenPictureType(int type)
{
    // Clears the buttons that do not match as well as setting the one that does, so an unknown
    // type leaves all of them off.
    for (const PictureButton& b : kPictureButtons)
        CheckDlgButton(b.id, b.pictureType == type ? 1 : 0);
}

// Hands ownership to the caller. A second call returns null unless DisplayLayout has made new
// settings in between.
std::unique_ptr<CDispInfo> CDocFileDialog::TakeDisplaySettings()
{
    return std::move(m_displaySettings);
}

QString CDocFileDialog::NamedFile() const
{
    QString name = GetFileNameText().trimmed();
    // Of several quoted names the first.
    if (name.startsWith(QLatin1Char('"'))) name = name.section(QLatin1Char('"'), 1, 1);
    if (name.isEmpty()) return QString();
    // A relative name is resolved against the folder shown; a name that is already absolute is
    // kept.
    return QDir(GetFolderPath()).absoluteFilePath(name);
}

void CDocFileDialog::DisplayLayout()
{
    // The panel is saved first so that the layout starts from the choices now on screen.
    WritePanelToDefaults();
    // Settings from an earlier click belong to whatever file was named then, so they are dropped
    // even if no file is named now.
    m_displaySettings.reset();
    if (const QString file = NamedFile(); !file.isEmpty()) m_displaySettings = appsvc::MakeFileDisplaySettings(file);
    // The main frame shows the display layout for the file (or the defaults) and puts
    // the result into the settings.
    CWinApp* app = AfxGetApp();
    // SendMessage returns only after the frame has handled the message, so lending the raw pointer
    // is enough and m_displaySettings keeps ownership. With no settings the frame receives 0
    // there.
    if (app && app->m_pMainWnd && app->m_pMainWnd->IsWindow())
        app->m_pMainWnd->SendMessage(WM_FILEDLG_LAYOUT,
                                     reinterpret_cast<WPARAM>(static_cast<appsvc::IFileLayoutPanel*>(this)),
                                     reinterpret_cast<LPARAM>(m_displaySettings.get()));
}

void CDocFileDialog::OnTypeChange()
{
    if (IsOpenDialog()) return;
    const int index = static_cast<int>(m_ofn.nFilterIndex);
    const auto& filters = GetFilters();
    // The filter index counts from 1, with 0 meaning none, hence the range test and the index - 1
    // below.
    if (index < 1 || index > static_cast<int>(filters.size())) return;
    // "*.EXT": the typed name takes that extension; the all-files entry leaves it alone.
    const QString pattern = filters[index - 1].patterns.section(QLatin1Char(';'), 0, 0);
    if (!pattern.startsWith(QStringLiteral("*.")) || pattern == QStringLiteral("*.*")) return;
    QString name = GetFileNameText();
    if (name.isEmpty()) return;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash starts an extension. With "*.tif" chosen, scan.dat becomes
    // scan.tif, and /data.d/scan keeps its folder name and becomes /data.d/scan.tif.
    if (dot > slash) name.truncate(dot);
    SetFileNameText(name + pattern.mid(1));
}

namespace {

// ".EXT" of a filter's first "*.EXT" pattern; empty for all files.
QString FilterExtension(const CFileDialog::Filter& filter)
{
    // Of several patterns the first decides: "*.tif;*.tiff" gives .tif.
    const QString pattern = filter.patterns.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!pattern.startsWith(QStringLiteral("*.")) || pattern == QStringLiteral("*.*")) return QString();
    return pattern.mid(1);
}

// Compares without regard to case and treats .tiff as .tif, so SCAN.TIFF counts as already having
// the .tif extension.
bool SameExtension(const QString& typed, const QString& ext)
{
    auto norm = [](const QString& e) {
        const QString lower = e.toLower();
        return lower == QStringLiteral(".tiff") ? QStringLiteral(".tif") : lower;
    };
    return norm(typed) == norm(ext);
}

} // namespace

// Settles the extensions of the names to save. Open dialogs, an index outside the filter list and
// the all-files filter return the names unchanged; otherwise each name ends in the chosen type's
// extension or an equivalent spelling.
QStringList CDocFileDialog::FinalNames(const QStringList& chosen) const
{
    const auto& filters = GetFilters();
    const int index = GetCurrentFilterIndex();
    if (IsOpenDialog() || index < 1 || index > static_cast<int>(filters.size())) return chosen;
    const QString ext = FilterExtension(filters[static_cast<std::size_t>(index - 1)]);
    if (ext.isEmpty()) return chosen;
    QStringList names;
    for (QString name : chosen) {
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The + 1 keeps a name that merely begins with a dot from being read as all extension: for
        // /d/.cfg the slash is at 2 and the dot at 3, so typed stays empty.
        const QString typed = dot > slash + 1 ? name.mid(dot) : QString();
        if (!typed.isEmpty() && SameExtension(typed, ext)) {
            // The user's own spelling is kept, so a.TIFF is not rewritten as a.tif.
            names << name;
            continue;
        }
        // Another offered type's extension is replaced; any other stays part of the name.
        const bool offered = std::any_of(filters.begin(), filters.end(), [&](const Filter& f) {
            const QString other = FilterExtension(f);
            return !typed.isEmpty() && !other.isEmpty() && SameExtension(typed, other);
        });
        // With .tif chosen and .dat also offered, a.dat becomes a.tif, while run.5 becomes
        // run.5.tif because .5 is no offered type. A match needs a non-empty typed extension, so
        // dot is valid here.
        if (offered) name.truncate(dot);
        names << name + ext;
    }
    return names;
}

// Stores the panel's choices once the user accepts: display defaults when opening, the range when
// saving. FALSE follows the framework convention that the name is accepted and the dialog may
// close.
BOOL CDocFileDialog::OnFileNameOK()
{
    if (IsOpenDialog()) {
        WritePanelToDefaults();
    } else if (m_range) {
        for (const RangeRow& r : kRangeRows) {
            const int maximum = std::max((*m_range)[r.maximumWord], 1);
            // To is limited first because it is the upper bound for From. With a size of 100, To
            // 250 and From 300 both end as 100; a 0 in either edit becomes 1.
            const int to = std::clamp(GetDlgItemInt(r.to), 1, maximum);
            const int from = std::clamp(GetDlgItemInt(r.from), 1, to);
            (*m_range)[r.maximumWord] = to;
            (*m_range)[r.startWord] = from;
        }
    }
    return FALSE;
}

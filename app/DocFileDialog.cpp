// The document manager's file dialog and its two panels.
#include "app/DocFileDialog.h"

#include "app/PrivateMessages.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "platform/framework/WinApp.h"

#include <QCheckBox>
#include <algorithm>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// One row of the range panel: its label, the From and To edits and the record words.
struct RangeRow
{
    const char* label;
    UINT from;
    UINT to;
    // Index into the SaveRangeRecord: on entry the word holds the document's size on this axis,
    // and OnFileNameOK replaces it with the chosen last position.
    int maximumWord;
    // Index of the word that receives the chosen first position; nothing in the dialog reads it
    // beforehand.
    int startWord;
};
// CreateControls, OnInitDone, EnableRange and OnFileNameOK all walk this table, so a new row needs
// valid word indices as well as control ids. In each row the start word lies six after the maximum
// word, e.g. 2 and 8 for Frame.
constexpr RangeRow kRangeRows[] = {
    {"Frame", CDocFileDialog::IDC_FRAME_FROM, CDocFileDialog::IDC_FRAME_TO, 2, 8},
    {"Track", CDocFileDialog::IDC_TRACK_FROM, CDocFileDialog::IDC_TRACK_TO, 1, 7},
    {"Pixel", CDocFileDialog::IDC_PIXEL_FROM, CDocFileDialog::IDC_PIXEL_TO, 0, 6},
};

// Ties a radio button to the picture type it stands for, so that panel and defaults convert both
// ways through one table.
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

} // namespace

// Multiple selection is added for opening only. The range record is dropped for an open dialog, so
// a non-null m_range implies a save dialog with a range panel.
CDocFileDialog::CDocFileDialog(bool openDialog, const QString& fileName, DWORD flags, CDispInfo* defaults,
                               SaveRangeRecord* range)
    : CFileDialog(openDialog, QString(), fileName, flags | (openDialog ? OFN_ALLOWMULTISELECT : 0)),
      m_defaults(defaults), m_range(openDialog ? nullptr : range)
{
    // Toggling the box in either direction first puts the radios back to the stored picture type,
    // then enables or greys them.
    MapNotify(IDC_AUTO_SELECT, BN_CLICKED, [this] {
        ApplyDefaultsToPanel();
        EnableRadios();
    });
    MapNotify(IDC_DISPLAY_LAYOUT, BN_CLICKED, [this] { DisplayLayout(); });
    MapNotify(IDC_SPECIFY_RANGE, BN_CLICKED, [this] { EnableRange(); });
}

CDocFileDialog::~CDocFileDialog() = default;

void CDocFileDialog::CreateControls()
{
    QWidget* panel = GetPanel();
    if (!panel) return;
    if (IsOpenDialog()) {
        auto* box = new QGroupBox(QStringLiteral("Open Display As:"), panel);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(AddControl(IDC_AUTO_SELECT, new QCheckBox(QStringLiteral("Auto Select,   or:"), box)));
        layout->addWidget(AddControl(IDC_IMAGE, new QRadioButton(QStringLiteral("Image"), box)));
        layout->addWidget(AddControl(IDC_GRAPH, new QRadioButton(QStringLiteral("Graph"), box)));
        layout->addWidget(AddControl(IDC_GRAPH3D, new QRadioButton(QStringLiteral("3D Graph"), box)));
        layout->addWidget(AddControl(IDC_DISPLAY_LAYOUT, new QPushButton(QStringLiteral("&Display Layout ..."), box)));
        // The layout is made only when the panel has none, because a Qt widget keeps its first
        // layout and refuses a second.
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
        // Stays 1 without defaults, so the dialog then starts in automatic mode with the radios
        // greyed.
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
        // An empty axis of size 0 still shows 1 to 1, so To never starts below From.
        SetDlgItemInt(r.to, std::max((*m_range)[r.maximumWord], 1));
    }
    CheckDlgButton(IDC_SPECIFY_RANGE, 0);
    EnableRange();
}

// Only checks the matching button and leaves clearing the others to Qt's exclusivity of radio
// buttons under one parent. A type without a button leaves the radios as they were.
void CDocFileDialog::ApplyDefaultsToPanel()
{
    const int32_t type = m_defaults ? m_defaults->m_pictureType : PELLAM_IMAGE;
    for (const PictureButton& b : kPictureButtons)
        if (b.pictureType == type) CheckDlgButton(b.id, 1);
}

void CDocFileDialog::EnableRadios()
{
    const bool manual = !IsDlgButtonChecked(IDC_AUTO_SELECT);
    for (const PictureButton& b : kPictureButtons) EnableControl(b.id, manual);
}

void CDocFileDialog::EnableRange()
{
    const bool on = IsDlgButtonChecked(IDC_SPECIFY_RANGE) != 0;
    for (const RangeRow& r : kRangeRows) {
        EnableControl(r.from, on);
        EnableControl(r.to, on);
    }
}

// The first checked button in table order decides; with none checked the result is the plain
// image, the same fallback ApplyDefaultsToPanel uses without defaults.
int CDocFileDialog::ChosenPictureType() const
{
    for (const PictureButton& b : kPictureButtons)
        if (IsDlgButtonChecked(b.id)) return b.pictureType;
    return PELLAM_IMAGE;
}

// Stores the radio's type even while automatic selection is on, so both settings survive
// independently in the defaults.
void CDocFileDialog::WritePanelToDefaults()
{
    if (!m_defaults || !IsOpenDialog()) return;
    m_defaults->m_pictureType = ChosenPictureType();
    m_defaults->SetParam(DI_AUTO_SELECT, IsDlgButtonChecked(IDC_AUTO_SELECT) ? 1 : 0);
}

void CDocFileDialog::DisplayLayout()
{
    // Must come before the message, so that the defaults already hold the panel's current choice
    // when the frame shows their layout.
    WritePanelToDefaults();
    // The main frame shows the display layout of the defaults for this dialog.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd->IsWindow())
        app->m_pMainWnd->SendMessage(WM_FILEDLG_LAYOUT, reinterpret_cast<WPARAM>(this), 0);
}

// Rewrites the typed name's extension after a filter change when saving. With the patterns
// "*.TIF;*.TIFF" only the first counts, so "scan.old.dat" becomes "scan.old.TIF".
void CDocFileDialog::OnTypeChange()
{
    if (IsOpenDialog()) return;
    const int index = static_cast<int>(m_ofn.nFilterIndex);
    const auto& filters = GetFilters();
    // The filter index counts from 1, hence the bounds here and the subtraction in the lookup
    // below.
    if (index < 1 || index > static_cast<int>(filters.size())) return;
    // "*.EXT": the typed name takes that extension; the all-files entry leaves it alone.
    const QString pattern = filters[index - 1].patterns.section(QLatin1Char(';'), 0, 0);
    if (!pattern.startsWith(QStringLiteral("*.")) || pattern == QStringLiteral("*.*")) return;
    QString name = GetFileNameText();
    if (name.isEmpty()) return;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "run.1/data" keeps its whole text and gains
    // the extension. With neither dot nor slash both positions are -1 and nothing is cut.
    if (dot > slash) name.truncate(dot);
    SetFileNameText(name + pattern.mid(1));
}

// Commits the panel: the open dialog updates the display defaults, the save dialog overwrites its
// range record in place.
BOOL CDocFileDialog::OnFileNameOK()
{
    if (IsOpenDialog()) {
        WritePanelToDefaults();
    } else if (m_range) {
        for (const RangeRow& r : kRangeRows) {
            const int maximum = std::max((*m_range)[r.maximumWord], 1);
            // To is clamped first because it is the upper limit for From. With a size of 10,
            // entries of 20 to 50 become 10 to 10, so 1 <= from <= to <= size holds for each row.
            const int to = std::clamp(GetDlgItemInt(r.to), 1, maximum);
            const int from = std::clamp(GetDlgItemInt(r.from), 1, to);
            (*m_range)[r.maximumWord] = to;
            (*m_range)[r.startWord] = from;
        }
    }
    // As in MFC, FALSE accepts the file name and lets the dialog close; out-of-range entries are
    // corrected silently rather than refused.
    return FALSE;
}

// Calibration set-up and usage dialogs.
#include "calibration/CalibDialogs.h"

#include "calibration/DlgPeakFind.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DrawObjects.h"
#include "display/GrafState.h"
#include "display/dialogs/LayoutHost.h"
#include "documents/CalibUnits.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "documents/PeakFind.h"
#include "documents/PellamDoc.h"
#include "documents/RunHeader.h"
#include "hardware/ExpCmd.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Kernel.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

using namespace fw;

namespace {

// One row of a unit combo box: the caption, and the code stored as its item data.
struct UnitItem
{
    const char* text;
    int32_t unit;
};
// Positions in both tables matter, since the dialogs pick entries by index: CDlgCalUsage takes
// entry 3 here alone as the list for a calibration in user units. The display choices have no such
// entry; CDlgCalSetup sets that display unit itself when the input is in user units.
constexpr UnitItem kInputUnits[] = {{"nm", XW_WAVELENGTH}, {"cm-1", XW_ABSWAVENUM}, {"rel. cm-1", XW_RELWAVENUM},
                                    {"user units", XW_POLYNOM}};
constexpr UnitItem kDisplayUnits[] = {
    {"pixel", XW_SYSTEM}, {"nm", XW_WAVELENGTH}, {"cm-1", XW_ABSWAVENUM}, {"rel. cm-1", XW_RELWAVENUM}};
const QString kInvalidInput = QStringLiteral("INVALID INPUT !");

QString G(double v) { return QString::fromStdString(win32::FormatC("%g", v)); }

// A stored number as it was entered: the shortest text that reads back as the same double
// ("%g" would show 530.5282 as 530.528, and OK would then refit another axis).
QString Exact(double v)
{
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough. to_chars writes no terminator, which is why the length is passed on.
    char text[32];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), v);
    return error == std::errc() ? QString::fromLatin1(text, int(end - text)) : G(v);
}

// The longest leading decimal number of a text and the character after it.
struct Leading
{
    std::optional<double> value;
    QChar next;
};
// Splits a field into its number and the character that follows, leaving it to the caller how
// strict to be. "546.07 nm" gives 546.07 and a space, "5e" gives 5 and the e, "abc" gives no value
// and the a. Empty text gives no value and a null character, the same null that marks a number
// reaching the end of the text. Leading blanks are skipped, trailing ones are not.
Leading LeadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    Leading r;
    if (!m.hasMatch()) {
        r.next = text.isEmpty() ? QChar() : text.at(0);
        return r;
    }
    r.value = win32::AtofC(m.captured(0).trimmed().toStdString());
    r.next = m.capturedEnd(0) < text.size() ? text.at(m.capturedEnd(0)) : QChar();
    return r;
}

void FillUnits(CComboBox combo, std::initializer_list<UnitItem> items)
{
    for (const UnitItem& u : items) combo.SetItemData(combo.AddString(QString::fromLatin1(u.text)), u.unit);
}

// A unit that is not in the list leaves the selection as it was. This happens with the display
// list when the record is shown in user units.
void SelectUnit(CComboBox combo, int32_t unit)
{
    for (int i = 0; i < combo.GetCount(); ++i)
        if (combo.GetItemData(i) == unit) combo.SetCurSel(i);
}

int32_t SelectedUnit(CComboBox combo, int32_t fallback)
{
    const int i = combo.GetCurSel();
    return i >= 0 ? static_cast<int32_t>(combo.GetItemData(i)) : fallback;
}

// The data windows are reached through the layout host the application installs; a
// window it no longer knows has no display state, document or index.
QWidget* ActiveDataWindow()
{
    ILayoutHost* host = GetLayoutHost();
    QWidget* window = host ? host->ActiveDataWindow() : nullptr;
    return window && host->WindowDispInfo(window) ? window : nullptr;
}

// This and the next two helpers ask the host anew at each call and accept a null window. A caller
// that kept a window pointer therefore tests the result: null here, null for the document and -1
// for the index.
CDispInfo* DispInfoOf(QWidget* window)
{
    ILayoutHost* host = GetLayoutHost();
    return host && window ? host->WindowDispInfo(window) : nullptr;
}

CPellamDoc* DocumentOf(QWidget* window)
{
    ILayoutHost* host = GetLayoutHost();
    return host && window ? host->WindowDocument(window) : nullptr;
}

int IndexOf(QWidget* window)
{
    ILayoutHost* host = GetLayoutHost();
    return host && window ? host->WindowIndex(window) : -1;
}

void UpdateWindowViews(QWidget* window)
{
    if (ILayoutHost* host = GetLayoutHost(); host && window) host->UpdateAllViews(window, 0);
}

QString CaptionOf(QWidget* window)
{
    ILayoutHost* host = GetLayoutHost();
    QString caption = host ? host->WindowTitle(window) : QString();
    if (caption.isEmpty() && DocumentOf(window)) caption = DocumentOf(window)->GetTitle();
    return caption;
}

// The defaults' calibration goes to the profile with the other display defaults.
void SaveDefaultCalibration(const CalibRecord& record)
{
    if (CGrafState* defaults = LayoutDefaults()) {
        defaults->Calibration() = record;
        defaults->SaveToProfile();
    }
}

// The object lines that reach the window and its file of a calibration, by the
// recorder's positions of the document and the window.
struct TargetVars
{
    QString docs, windows, doc, window;
};
// Writes the Dim lines that later macro lines build on and returns the script names they declare.
// The windows collection is declared in either case, since the defaults are set through it;
// without a window the other three names stay empty and must not be used. Positions are written as
// plain numbers, so the macro addresses whatever stands there when it is played.
TargetVars RecordTargets(bool haveWindow, int docIndex, int windowIndex)
{
    TargetVars v;
    if (haveWindow) {
        v.docs = ui::MakeMacroObjectName(nullptr);
        ui::RecordMacroLine(QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.DocFiles\") ' Create Pellam32.DocFiles").arg(v.docs));
    }
    v.windows = ui::MakeMacroObjectName(nullptr);
    ui::RecordMacroLine(
        QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.DocWindows\") ' Create Pellam32.DocWindows").arg(v.windows));
    if (haveWindow) {
        v.doc = ui::MakeMacroObjectName(nullptr);
        ui::RecordMacroLine(QStringLiteral("Dim %1: Set %1 = %2.GetAt(%3) ' Get file to calibrate").arg(v.doc, v.docs).arg(docIndex));
        v.window = ui::MakeMacroObjectName(nullptr);
        ui::RecordMacroLine(
            QStringLiteral("Dim %1: Set %1 = %2.GetAt(%3) ' Get window to calibrate").arg(v.window, v.windows).arg(windowIndex));
    }
    return v;
}

} // namespace

// ---------------------------------------------------------------- CDlgCalSetup

CDlgCalSetup::CDlgCalSetup(CDlgCalSetup** owner, CWnd* parent) : CQVDialog(IDD, parent), m_owner(owner)
{
    Create(parent, true);
}

CDlgCalSetup::~CDlgCalSetup()
{
    // Resets the owner's pointer, so that it reads null instead of a deleted dialog. The owner may
    // be null; otherwise the pointer it refers to has to outlive this dialog.
    if (m_owner) *m_owner = nullptr;
}

void CDlgCalSetup::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Calibration Setup"));
    auto* layout = new QVBoxLayout(w);
    auto* pairs = new QGroupBox(QStringLiteral("Calibration Points"), w);
    auto* grid = new QGridLayout(pairs);
    grid->addWidget(new QLabel(QStringLiteral("Use"), pairs), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Pixel"), pairs), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Value"), pairs), 0, 2);
    // The controls of a column have consecutive ids, so the rest of the class reaches point i as
    // base + i. Point 0 sits in grid row 1, below the headings.
    for (int i = 0; i < kPairs; ++i) {
        grid->addWidget(AddControl(IDC_USE0 + i, new QCheckBox(pairs)), i + 1, 0);
        grid->addWidget(AddControl(IDC_PIXEL0 + i, new QLineEdit(pairs)), i + 1, 1);
        grid->addWidget(AddControl(IDC_VALUE0 + i, new QLineEdit(pairs)), i + 1, 2);
    }
    grid->setRowStretch(kPairs + 1, 1);
    auto* side = new QVBoxLayout;
    auto* method = new QGroupBox(QStringLiteral("Method"), w);
    auto* methodLayout = new QGridLayout(method);
    methodLayout->addWidget(AddControl(IDC_LINEAR, new QRadioButton(QStringLiteral("Linear"), method)), 0, 0);
    methodLayout->addWidget(AddControl(IDC_POLYNOMIAL, new QRadioButton(QStringLiteral("Polynomial"), method)), 1, 0);
    methodLayout->addWidget(AddControl(666, new QLabel(QStringLiteral("Order"), method)), 1, 1);
    methodLayout->addWidget(AddControl(IDC_ORDER, new QLineEdit(method)), 1, 2);
    side->addWidget(method);
    // Makes a titled box around one control and registers both under ids of their own.
    // OnInputUnitChange relies on that to hide a box together with its control, and
    // ShowLaserControls to grey both.
    auto group = [&](UINT groupId, const char* title, UINT id, QWidget* control) {
        auto* box = new QGroupBox(QString::fromLatin1(title), w);
        (new QVBoxLayout(box))->addWidget(AddControl(id, control));
        AddControl(groupId, box);
        side->addWidget(box);
        control->setParent(box);
        box->layout()->addWidget(control);
    };
    group(2357, "Calibration Units", IDC_INPUT_UNIT, new QComboBox);
    group(2359, "Display Units", IDC_DISPLAY_UNIT, new QComboBox);
    group(590, "Laser Line", IDC_LASER, new QLineEdit);
    group(2358, "User Label", IDC_LABEL, new QLineEdit);
    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("Points Entered:"), w), 0, 0);
    counts->addWidget(AddControl(IDC_ENTERED, new QLabel(w)), 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("Points Needed:"), w), 1, 0);
    counts->addWidget(AddControl(IDC_NEEDED, new QLabel(w)), 1, 1);
    side->addLayout(counts);
    side->addWidget(AddControl(IDC_FIND_PEAKS, new QPushButton(QStringLiteral("Find Peaks"), w)));
    side->addWidget(AddControl(IDC_SAVE_DEFAULT, new QCheckBox(QStringLiteral("Save as Default"), w)));
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(pairs);
    top->addLayout(side);
    layout->addLayout(top);
    AddOkCancelRow(layout);
}

BOOL CDlgCalSetup::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    // The lists must be filled before the record is loaded, because SelectUnit can find only items
    // that exist. The wavelength selections below remain when there is no record to load.
    FillUnits(ComboBox(IDC_INPUT_UNIT), {kInputUnits[0], kInputUnits[1], kInputUnits[2], kInputUnits[3]});
    FillUnits(ComboBox(IDC_DISPLAY_UNIT), {kDisplayUnits[0], kDisplayUnits[1], kDisplayUnits[2], kDisplayUnits[3]});
    SelectUnit(ComboBox(IDC_INPUT_UNIT), XW_WAVELENGTH);
    SelectUnit(ComboBox(IDC_DISPLAY_UNIT), XW_WAVELENGTH);
    m_haveWindowed = true; // forces the first update
    UpdateFromActiveWindow(ActiveDataWindow());
    PlaceByName(QStringLiteral("CalibSetup"));
    return TRUE;
}

// Points the dialog at another window, or at the defaults when window is null, and reloads the
// fields. m_target is the live record that OnOK will overwrite, m_work the copy edited meanwhile.
// Edits not yet confirmed are lost on a switch, since the copy and the fields are filled afresh.
void CDlgCalSetup::UpdateFromActiveWindow(QWidget* window)
{
    // The pointer alone does not prove that it is the same window: a new one may get the address
    // of a closed one, so the guard has to be set too. Without this early return a repeated call
    // would wipe what the user typed.
    if (window && window == m_window && m_windowGuard) return;
    if (!window && !m_window && !m_haveWindowed) return;
    m_haveWindowed = false;
    m_window = window;
    m_windowGuard = window;
    int32_t temporary = 0;
    if (!window) {
        GetSafeHwnd()->setWindowTitle(QStringLiteral("Default Calibration Setup"));
        m_info = LayoutDefaults();
        m_target = m_info ? &m_info->Calibration() : nullptr;
        if (m_target) m_target->polynomUnit = XW_WAVELENGTH;
        m_checkWidth = 0;
        // The experiment settings, found as the run header finds them.
        if (IHeaderSettings* settings = GetRunHeaderSources().settings)
            settings->GetParam(EXP_XBINNED, &m_checkWidth);
        m_docIndex = m_windowIndex = -1;
    } else {
        GetSafeHwnd()->setWindowTitle(QStringLiteral("Calibration Setup: ") + CaptionOf(window));
        m_info = DispInfoOf(window);
        m_target = &m_info->Calibration();
        if (m_target->usage == CALIB_OFF) {
            m_info->SetCalibUsage(CALIB_MANUAL);
            m_info->UpdateCalibratedRange();
            UpdateWindowViews(window);
        }
        CPellamDoc* doc = DocumentOf(window);
        int32_t xdim = 0;
        if (doc) {
            doc->GetParam(DM_XDIM, xdim);
            doc->GetParam(DM_TEMPFLAG, temporary);
        }
        m_checkWidth = xdim;
        m_docIndex = doc ? doc->GetDocumentIndex() : -1;
        m_windowIndex = IndexOf(window);
    }
    if (!m_target) return;
    // Filling the controls can send the same notifications as the user's input. While this flag is
    // set OnCmdMsg does not act on them, so half-filled fields do not write back into m_work;
    // OnInputUnitChange and UpdateCounts are called directly below for that reason.
    m_updating = true;
    m_work = *m_target;
    EnableControl(IDC_FIND_PEAKS, window != nullptr);
    EnableControl(IDC_SAVE_DEFAULT, window != nullptr);
    // The box starts ticked for a document with the temporary flag. Without a window it is ticked
    // and disabled, so OnOK also writes the defaults to the profile.
    m_saveDefault = !window || temporary != 0;
    CheckDlgButton(IDC_SAVE_DEFAULT, m_saveDefault ? 1 : 0);
    bool linear = true;
    if (m_work.valid == 0 || m_work.polynomUnit == XW_SYSTEM) {
        m_work.valid = 0;
        m_work.displayUnit = XW_WAVELENGTH;
        m_work.inputUnit = XW_WAVELENGTH;
        for (int i = 0; i < kPairs; ++i) ClearPair(i);
    } else {
        for (int i = 0; i < kPairs; ++i) {
            if (i < m_work.pairCount) {
                SetDlgItemText(IDC_PIXEL0 + i, Exact(m_work.pixelPos[std::size_t(i)]));
                SetDlgItemText(IDC_VALUE0 + i, Exact(m_work.pixelVal[std::size_t(i)]));
                CheckDlgButton(IDC_USE0 + i, 1);
            } else {
                ClearPair(i);
            }
        }
        if (m_work.order >= 2 && m_work.order <= 5) {
            linear = false;
            m_order = m_work.order;
        }
    }
    SelectUnit(ComboBox(IDC_INPUT_UNIT), m_work.inputUnit);
    SelectUnit(ComboBox(IDC_DISPLAY_UNIT), m_work.displayUnit);
    SetDlgItemText(IDC_LASER, Exact(m_work.laserLine));
    SetDlgItemText(IDC_LABEL, QString::fromLatin1(m_work.calibLabel.data(),
                                                  int(::strnlen(m_work.calibLabel.data(), m_work.calibLabel.size()))));
    // Must come before OnInputUnitChange, which copies this value back into m_work.displayUnit. A
    // stale one would replace the record's display unit with that of the window shown before.
    m_rememberedDisplay = m_work.displayUnit;
    OnInputUnitChange();
    if (linear) m_order = m_work.order = 1;
    // Not CheckRadioButton over 591..663: the use boxes 653..662 lie in that range, and it
    // would clear the stored pairs' ticks just set.
    CheckDlgButton(linear ? IDC_LINEAR : IDC_POLYNOMIAL, 1);
    SetDlgItemInt(IDC_ORDER, std::max(m_order, 2));
    EnableControl(IDC_ORDER, !linear);
    EnableControl(666, !linear);
    UpdateCounts();
    m_updating = false;
}

void CDlgCalSetup::ClearPair(int i)
{
    SetDlgItemText(IDC_PIXEL0 + i, QString());
    SetDlgItemText(IDC_VALUE0 + i, QString());
    CheckDlgButton(IDC_USE0 + i, 0);
}

void CDlgCalSetup::ShowLaserControls()
{
    const int32_t display = SelectedUnit(ComboBox(IDC_DISPLAY_UNIT), m_work.displayUnit);
    const bool raman = m_work.inputUnit == XW_ABSWAVENUM || m_work.inputUnit == XW_RELWAVENUM ||
                       display == XW_ABSWAVENUM || display == XW_RELWAVENUM;
    EnableControl(590, raman);
    EnableControl(IDC_LASER, raman);
}

// User units have no display choice, so the display unit is forced to XW_POLYNOM and the former
// one is remembered. With nm in and cm-1 shown, changing the input to user units stores cm-1 in
// m_rememberedDisplay, and changing back to nm restores it. A record loaded with XW_POLYNOM as
// display unit has nothing to restore; then the new input unit becomes the display unit as well.
void CDlgCalSetup::OnInputUnitChange()
{
    m_work.inputUnit = SelectedUnit(ComboBox(IDC_INPUT_UNIT), XW_WAVELENGTH);
    if (m_work.inputUnit != XW_POLYNOM) {
        if (m_rememberedDisplay == XW_POLYNOM) m_rememberedDisplay = m_work.inputUnit;
        m_work.displayUnit = m_rememberedDisplay;
        m_work.polynomUnit = XW_WAVELENGTH;
        SelectUnit(ComboBox(IDC_DISPLAY_UNIT), m_work.displayUnit);
    } else {
        if (m_work.displayUnit != XW_POLYNOM) {
            m_rememberedDisplay = m_work.displayUnit;
            m_work.displayUnit = XW_POLYNOM;
        }
        m_work.polynomUnit = XW_POLYNOM;
    }
    const bool user = m_work.inputUnit == XW_POLYNOM;
    for (UINT id : {UINT(590), UINT(IDC_LASER), UINT(2359), UINT(IDC_DISPLAY_UNIT)}) ShowControl(id, !user);
    for (UINT id : {UINT(2358), UINT(IDC_LABEL)}) ShowControl(id, user);
    ShowLaserControls();
}

// Counts ticks, not readable numbers, and shows order + 1 as the need: order 3 needs 4 points. The
// two figures just inform the user; OnOK does its own check.
void CDlgCalSetup::UpdateCounts()
{
    int checked = 0;
    for (int i = 0; i < kPairs; ++i) checked += IsDlgButtonChecked(IDC_USE0 + i) ? 1 : 0;
    SetDlgItemText(IDC_ENTERED, QString::number(checked));
    // A straight line needs two points, whatever the order edit still shows.
    const int order = IsDlgButtonChecked(IDC_POLYNOMIAL) ? GetDlgItemInt(IDC_ORDER) : 1;
    SetDlgItemText(IDC_NEEDED, QString::number(order + 1));
}

BOOL CDlgCalSetup::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Handles the dialog's own notifications, then passes the message to the base class in either
    // case. A non-null pHandlerInfo just asks who would handle the command, so nothing may be
    // changed then; m_updating shuts out notifications caused by the dialog filling its own
    // controls.
    if (!pHandlerInfo && !m_updating && IsWindow() && (nCode & 0xFFFF) != CN_UPDATE_COMMAND_UI) {
        const int code = nCode;
        if (nID == IDC_INPUT_UNIT && code == CBN_SELCHANGE) OnInputUnitChange();
        if (nID == IDC_DISPLAY_UNIT && code == CBN_SELCHANGE) {
            m_work.displayUnit = SelectedUnit(ComboBox(IDC_DISPLAY_UNIT), m_work.displayUnit);
            m_rememberedDisplay = m_work.displayUnit;
            ShowLaserControls();
        }
        if ((nID == IDC_LINEAR || nID == IDC_POLYNOMIAL) && nCode == CN_COMMAND) {
            const bool poly = IsDlgButtonChecked(IDC_POLYNOMIAL) != 0;
            // m_work.order keeps the loaded order while the user tries the buttons: a record of
            // order 4 switched to linear and back shows 4 again. The edit shows at least 2 even
            // for linear, where it is disabled.
            m_order = poly ? std::max<int>(m_work.order, 2) : 1;
            SetDlgItemInt(IDC_ORDER, std::max(m_order, 2));
            EnableControl(IDC_ORDER, poly);
            EnableControl(666, poly);
            UpdateCounts();
        }
        if (nID >= IDC_USE0 && nID < IDC_USE0 + kPairs && nCode == CN_COMMAND) {
            const int i = int(nID - IDC_USE0);
            // A tick needs a leading number in both fields or it is taken back at once. This is
            // looser than OnOK: "12abc" passes here and is rejected there.
            const bool both = LeadingNumber(GetDlgItemText(IDC_PIXEL0 + i)).value &&
                              LeadingNumber(GetDlgItemText(IDC_VALUE0 + i)).value;
            if (IsDlgButtonChecked(nID) && !both) CheckDlgButton(nID, 0);
            UpdateCounts();
        }
        if (nID == IDC_ORDER && code == EN_CHANGE) UpdateCounts();
        if (nID == IDC_SAVE_DEFAULT && nCode == CN_COMMAND) m_saveDefault = IsDlgButtonChecked(nID) != 0;
        if (nID == IDC_FIND_PEAKS && nCode == CN_COMMAND) OnFindPeaks();
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Replaces the whole table with peaks found in the visible part of the current strip. The window's
// draw objects are removed first, and rows beyond the peaks found are cleared. With a calibrated
// m_work the values are computed and the rows ticked; otherwise the user has to enter the values
// and tick them.
void CDlgCalSetup::OnFindPeaks()
{
    // A window closed under the dialog leaves it on the defaults.
    if (m_window && !m_windowGuard) UpdateFromActiveWindow(nullptr);
    if (!m_window) return;
    CDispInfo* info = DispInfoOf(m_window);
    CPellamDoc* doc = DocumentOf(m_window);
    if (!info || !doc || (info->m_pictureType != PELLAM_GRAPH && info->m_pictureType != PELLAM_3D)) return;
    int32_t xdim = 0, ydim = 0, frames = 0;
    doc->GetParam(DM_XDIM, xdim);
    doc->GetParam(DM_YDIM, ydim);
    doc->GetParam(DM_NUMFRAMES, frames);
    // max(..., 1) keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A document without frames thus yields frame 1, and the test of frame > frames
    // below leaves the method.
    const int frame = std::clamp(info->m_plotFrame, 1, std::max(frames, 1));
    const int strip = std::clamp(info->GetCursorStrip(), 1, std::max(ydim, 1));
    // Adding 0.49999 before the cut rounds to the nearest pixel, with an exact half going down:
    // 10.5 gives 10 and 10.6 gives 11. The limits may come in reverse order, hence the swap below.
    int first = std::clamp(static_cast<int>(info->m_visibleLow.x + 0.49999), 1, std::max(xdim, 1));
    int last = std::clamp(static_cast<int>(info->m_visibleHigh.x + 0.49999), 1, std::max(xdim, 1));
    if (first > last) std::swap(first, last);
    const int n = last - first + 1;
    if (n < 3 || frame > frames || strip > ydim) return;
    std::vector<double> y, d(static_cast<std::size_t>(n));
    if (!ReadStripValues(*doc, frame, strip, first, n, y)) return;
    if (ILayoutHost* host = GetLayoutHost()) host->RemoveAllDrawObjects(m_window);
    std::vector<double> positions(kPairs), heights(kPairs);
    const int count = FindPeaks(y, d, 0.02 * EstimateNoise(y, d), positions, heights, 0);
    if (count > 0) info->m_intensity.high += info->GetIntensitySpan() / 12.0;
    std::sort(positions.begin(), positions.begin() + count);
    const bool calibrated = m_work.valid != 0 && m_work.displayUnit != XW_SYSTEM;
    m_updating = true;
    for (int i = 0; i < count; ++i) {
        const double p = positions[std::size_t(i)];
        const double pixel = first + p;
        SetDlgItemText(IDC_PIXEL0 + i, G(pixel));
        const QString value = calibrated ? G(m_work.PixelToUnit(pixel)) : QString();
        SetDlgItemText(IDC_VALUE0 + i, value);
        CheckDlgButton(IDC_USE0 + i, calibrated ? 1 : 0);
        // p counts from the first value read, so with first = 101 a p of 4.25 is pixel 105.25. The
        // mark's height is interpolated between two neighbours: y[4] = 100 and y[5] = 120 give
        // 105. The limit n - 2 keeps index j + 1 within the n values.
        const int j = std::clamp(static_cast<int>(p), 0, n - 2);
        const CDPoint3 at{pixel, y[std::size_t(j)] + (p - j) * (y[std::size_t(j + 1)] - y[std::size_t(j)]), 0.0};
        MarkPeak(m_window, at, value);
    }
    for (int i = count; i < kPairs; ++i) ClearPair(i);
    m_updating = false;
    UpdateCounts();
    UpdateWindowViews(m_window);
}

// Checks everything on a copy of m_work and stores it at the end, so a return on the way stores
// nothing from the fields and leaves the dialog open for correction. The sequence is points, laser
// line, order, fit and monotonic test, then the commit to record, document, views and profile.
void CDlgCalSetup::OnOK()
{
    if (m_window && !m_windowGuard) UpdateFromActiveWindow(nullptr);
    if (!m_target) return;
    CalibRecord work = m_work;
    int pairs = 0;
    for (int i = 0; i < kPairs; ++i) {
        if (!IsDlgButtonChecked(IDC_USE0 + i)) continue;
        const Leading pixel = LeadingNumber(GetDlgItemText(IDC_PIXEL0 + i));
        const Leading value = LeadingNumber(GetDlgItemText(IDC_VALUE0 + i));
        // Text after the number refuses the point: "546.1 nm" stops here, and so does a trailing
        // blank. Rows without a tick are not read, so they may hold anything.
        if (!pixel.value || !value.value || (!pixel.next.isNull() && pixel.next != QLatin1Char('.')) ||
            (!value.next.isNull() && value.next != QLatin1Char('.'))) {
            AfxMessageBox(kInvalidInput, MB_ICONSTOP);
            GotoDlgCtrl(!pixel.value || !pixel.next.isNull() ? IDC_PIXEL0 + i : IDC_VALUE0 + i);
            return;
        }
        // Ticked rows close up: rows 0, 2 and 5 become pairs 0, 1 and 2. Entries from pairCount on
        // keep their old contents and lie outside the count.
        work.pixelPos[std::size_t(pairs)] = *pixel.value;
        work.pixelVal[std::size_t(pairs)] = *value.value;
        ++pairs;
    }
    work.pairCount = static_cast<int8_t>(pairs);
    if (pairs < 2) {
        AfxMessageBox(QStringLiteral(" Calibration invalid - needs at least 2 data points!"), MB_ICONEXCLAMATION);
        return;
    }
    const Leading laser = LeadingNumber(GetDlgItemText(IDC_LASER));
    // More lenient than the points: empty text, a lone minus sign or a lone dot gives a laser line
    // of 0.
    if (!laser.next.isNull() && laser.next != QLatin1Char('.') && laser.next != QLatin1Char('-')) {
        AfxMessageBox(kInvalidInput, MB_ICONSTOP);
        return;
    }
    work.laserLine = laser.value.value_or(0.0);
    m_order = IsDlgButtonChecked(IDC_POLYNOMIAL) ? std::clamp(GetDlgItemInt(IDC_ORDER), 2, 5) : 1;
    work.order = static_cast<int8_t>(m_order);
    work.polynomUnit = work.inputUnit == XW_POLYNOM ? XW_POLYNOM : XW_WAVELENGTH;
    // A polynomial of order n needs n + 1 points. With 3 pairs and order 4 the user is offered
    // order 2; answering No returns to the dialog with nothing stored.
    if (pairs <= work.order) {
        const int proposed = std::min(pairs - 1, 5);
        const QString question = QString::fromStdString(
            win32::FormatC(" Polynomial order (%d) does not match # of data points (%d)! Adjust to %d?", int(work.order),
                           pairs, proposed));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        work.order = static_cast<int8_t>(proposed);
        m_order = proposed;
    }
    // Neutral values before the fit, so that those of the loaded record do not carry over into the
    // new calibration.
    work.offset = 0.0;
    work.factor = 1.0;
    if (!work.Calibrate(true)) {
        AfxMessageBox(QStringLiteral("These points give no calibration. Check points!"), MB_ICONSTOP);
        return;
    }
    // The axis must not turn back, or one unit value would belong to several pixels. Pixels 1 and
    // 2 give the direction, then the steps are tested from the far end: a width of 1024 tests the
    // 1023 steps from p = 1024 down to 2 and stops at the first failure. A width below 2 fails at
    // once.
    bool monotonic = m_checkWidth >= 2;
    const bool rising = work.ChipPixelToUnit(2) >= work.ChipPixelToUnit(1);
    for (int p = m_checkWidth; monotonic && p >= 2; --p) {
        const double step = work.ChipPixelToUnit(p) - work.ChipPixelToUnit(p - 1);
        monotonic = rising ? step > 0.0 : step <= 0.0;
    }
    if (!monotonic) {
        AfxMessageBox(QStringLiteral("Illegal calibration (not monotonic) Check points!"), MB_ICONSTOP);
        return;
    }
    // The text is cut to the label width. The fill clears the rest of the array, so a shorter
    // label leaves no tail of the former one.
    const QByteArray label = GetDlgItemText(IDC_LABEL).toLatin1().left(int(CalibRecord::kLabelWidth));
    work.calibLabel.fill(0);
    std::memcpy(work.calibLabel.data(), label.constData(), std::size_t(label.size()));
    work.SetUnitLabel();
    work.valid = 1;
    // From here on the result is stored. m_work has to take it too, because RecordOk reads the
    // units, order and pair count from there.
    m_work = work;
    *m_target = work;
    if (m_window) {
        if (CPellamDoc* doc = DocumentOf(m_window)) {
            doc->WriteCalibration(work);
            // Not saved until the user saves: closing asks, and a No puts a native file's
            // header back as it was last saved.
            doc->SetModifiedFlag(TRUE);
        }
        m_info->UpdateCalibratedRange();
        UpdateWindowViews(m_window);
    }
    if (m_saveDefault) SaveDefaultCalibration(work);
    if (ui::IsMacroRecording()) RecordOk();
    CQVDialog::OnOK();
}

void CDlgCalSetup::RecordOk()
{
    // Declared by the OK that uses it: a dialog left with Cancel leaves no line.
    if (GetObjectName().isEmpty()) {
        SetObjectName(ui::MakeMacroObjectName(nullptr));
        ui::RecordMacroLine(
            QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.CalibObj\")").arg(GetObjectName()));
        SetDeclared(true);
    }
    const QString obj = GetObjectName();
    for (int i = 0; i < kPairs; ++i) {
        if (!GetDlgItemText(IDC_PIXEL0 + i).isEmpty())
            ui::RecordMacroLine(QStringLiteral("%1.PixelLoc(%2) = %3 ' Pixel").arg(obj).arg(i).arg(GetDlgItemText(IDC_PIXEL0 + i).trimmed()));
        if (!GetDlgItemText(IDC_VALUE0 + i).isEmpty())
            ui::RecordMacroLine(QStringLiteral("%1.CalibVal(%2) = %3 ' Wavelength").arg(obj).arg(i).arg(GetDlgItemText(IDC_VALUE0 + i).trimmed()));
    }
    ui::RecordMacroLine(QStringLiteral("%1.DisplayUnit = %2 ' DisplayUnits").arg(obj, ui::EnumConstantName("XCALIBUNIT", m_work.displayUnit)));
    ui::RecordMacroLine(QStringLiteral("%1.InputUnit = %2 ' InputUnits").arg(obj, ui::EnumConstantName("XCALIBUNIT", m_work.inputUnit)));
    ui::RecordMacroLine(QStringLiteral("%1.PairCount = %2 ' Cal points").arg(obj).arg(int(m_work.pairCount)));
    ui::RecordMacroLine(QStringLiteral("%1.Order = %2 ' Order").arg(obj).arg(int(m_work.order)));
    ui::RecordMacroLine(QStringLiteral("%1.LaserPosition = %2 ' Laser Line").arg(obj, G(m_work.laserLine)));
    ui::RecordMacroLine(QStringLiteral("%1.UsageFlag = %2 ' Usage Flag").arg(obj, ui::EnumConstantName("CALIB_USAGE", m_work.usage)));
    // The defaults are set through the windows collection, the document and the window through
    // their own objects. Those two get lines just when a window is loaded, as their names are
    // empty otherwise.
    const TargetVars v = RecordTargets(m_window != nullptr, m_docIndex, m_windowIndex);
    if (m_saveDefault) ui::RecordMacroLine(QStringLiteral("%1.SetCalibration %2 ' Set default calibration").arg(v.windows, obj));
    if (m_window) {
        ui::RecordMacroLine(QStringLiteral("%1.SetCalibration %2 ' Set doc calibration").arg(v.doc, obj));
        ui::RecordMacroLine(QStringLiteral("%1.SetCalibration %2 ' Set window calibration").arg(v.window, obj));
    }
}

// ---------------------------------------------------------------- CDlgCalUsage

CDlgCalUsage::CDlgCalUsage(CWnd* parent) : CQVDialog(IDD, parent) {}

void CDlgCalUsage::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Default Usage"));
    auto* layout = new QVBoxLayout(w);
    auto* mode = new QGroupBox(QStringLiteral("Calibration Mode"), w);
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(AddControl(IDC_AUTO, new QRadioButton(QStringLiteral("Auto Spectro"), mode)));
    modeLayout->addWidget(AddControl(IDC_MANUAL, new QRadioButton(QStringLiteral("Manual"), mode)));
    modeLayout->addWidget(AddControl(IDC_OFF, new QRadioButton(QStringLiteral("OFF"), mode)));
    layout->addWidget(mode);
    auto* units = new QGroupBox(QStringLiteral("Calibration Units"), w);
    auto* unitLayout = new QGridLayout(units);
    unitLayout->addWidget(AddControl(417, new QLabel(QStringLiteral("X Axis:"), units)), 0, 0);
    unitLayout->addWidget(AddControl(IDC_UNIT, new QComboBox(units)), 0, 1, 1, 2);
    unitLayout->addWidget(AddControl(590, new QLabel(QStringLiteral("Laser Line:"), units)), 1, 0);
    unitLayout->addWidget(AddControl(IDC_LASER, new QLineEdit(units)), 1, 1);
    unitLayout->addWidget(AddControl(586, new QLabel(QStringLiteral("nm"), units)), 1, 2);
    layout->addWidget(units);
    layout->addWidget(AddControl(IDC_SAVE_DEFAULT, new QCheckBox(QStringLiteral("Save as Default"), w)));
    AddOkCancelRow(layout);
}

BOOL CDlgCalUsage::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    CGrafState* defaults = LayoutDefaults();
    m_window = ActiveDataWindow();
    if (m_window) {
        GetSafeHwnd()->setWindowTitle(QStringLiteral("Usage: ") + CaptionOf(m_window));
        // ActiveDataWindow returns just windows with display info, hence no null test. The record
        // is read here to fill the fields; OnOK looks it up again, since the window may be gone by
        // then.
        m_record = &DispInfoOf(m_window)->Calibration();
        int32_t temporary = 0;
        if (CPellamDoc* doc = DocumentOf(m_window)) {
            doc->GetParam(DM_TEMPFLAG, temporary);
            m_docIndex = doc->GetDocumentIndex();
        }
        m_saveDefault = temporary != 0;
        m_windowIndex = IndexOf(m_window);
    } else {
        m_window = nullptr;
        m_record = defaults ? &defaults->Calibration() : nullptr;
        EnableControl(IDC_SAVE_DEFAULT, false);
        m_saveDefault = true;
    }
    CheckDlgButton(IDC_SAVE_DEFAULT, m_saveDefault ? 1 : 0);
    if (!m_record) return TRUE;
    m_displayUnit = m_record->displayUnit;
    m_laser = m_record->laserLine;
    CComboBox combo = ComboBox(IDC_UNIT);
    // The polynomial's own unit decides what can be shown: a fit in wavelength offers pixel, nm
    // and both wavenumbers, a fit in user units just itself. Without a calibration the list stays
    // empty, so OnOK finds no selection and keeps the stored display unit.
    if (m_record->valid == 0 || m_record->polynomUnit == XW_SYSTEM) {
        EnableControl(IDC_UNIT, false);
    } else if (m_record->polynomUnit == XW_WAVELENGTH) {
        FillUnits(combo, {kDisplayUnits[0], kDisplayUnits[1], kDisplayUnits[2], kDisplayUnits[3]});
    } else if (m_record->polynomUnit == XW_POLYNOM) {
        FillUnits(combo, {kInputUnits[3]});
    }
    SelectUnit(combo, m_displayUnit);
    SetDlgItemText(IDC_LASER, G(m_laser));
    m_usage = m_record->usage;
    ShowLaserControls();
    ShowUsageButtons();
    // Set last, so that filling the laser field above does not run OnLaserChange.
    m_checkLaser = true;
    return TRUE;
}

// Auto is greyed, so it cannot be picked, yet it is the button shown for a usage that is neither
// manual nor off. Such a usage passes through OK unchanged unless the user picks another.
void CDlgCalUsage::ShowUsageButtons()
{
    EnableControl(IDC_AUTO, false);
    CheckRadioButton(IDC_AUTO, IDC_OFF, m_usage == CALIB_MANUAL ? IDC_MANUAL : m_usage == CALIB_OFF ? IDC_OFF : IDC_AUTO);
}

// Runs at each change of the field, so half-typed input must pass: a first "-" or "." reads as 0
// without a message, while "x" brings up the box. m_laser follows even rejected text; OnOK reads
// the field again and decides.
void CDlgCalUsage::OnLaserChange()
{
    const Leading laser = LeadingNumber(GetDlgItemText(IDC_LASER));
    m_laser = laser.value.value_or(0.0);
    if (!laser.next.isNull() && laser.next != QLatin1Char('.') && laser.next != QLatin1Char('-'))
        AfxMessageBox(kInvalidInput, MB_ICONSTOP);
}

void CDlgCalUsage::ShowLaserControls()
{
    const int32_t unit = SelectedUnit(ComboBox(IDC_UNIT), 0);
    const bool raman = unit == XW_ABSWAVENUM || unit == XW_RELWAVENUM;
    for (UINT id : {UINT(590), UINT(IDC_LASER), UINT(586)}) EnableControl(id, raman);
}

BOOL CDlgCalUsage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && (nCode & 0xFFFF) != CN_UPDATE_COMMAND_UI) {
        if (nCode == CN_COMMAND) {
            if (nID == IDC_MANUAL) m_usage = CALIB_MANUAL;
            if (nID == IDC_OFF) m_usage = CALIB_OFF;
            if (nID == IDC_SAVE_DEFAULT) {
                m_saveDefault = IsDlgButtonChecked(nID) != 0;
                ShowUsageButtons();
            }
        }
        if (nID == IDC_LASER && nCode == EN_CHANGE && m_checkLaser) OnLaserChange();
        if (nID == IDC_UNIT && nCode == CBN_SELCHANGE) {
            m_displayUnit = SelectedUnit(ComboBox(IDC_UNIT), m_displayUnit);
            ShowLaserControls();
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDlgCalUsage::OnOK()
{
    const Leading laser = LeadingNumber(GetDlgItemText(IDC_LASER));
    if (!laser.next.isNull() && laser.next != QLatin1Char('.') && laser.next != QLatin1Char('-')) {
        AfxMessageBox(kInvalidInput, MB_ICONSTOP);
        GotoDlgCtrl(IDC_LASER);
        return;
    }
    m_laser = laser.value.value_or(0.0);
    if (ComboBox(IDC_UNIT).GetCurSel() >= 0) m_displayUnit = SelectedUnit(ComboBox(IDC_UNIT), m_displayUnit);
    // Changes how a calibration is shown and used, not its points. The laser line is assigned
    // before CheckLaserLine looks at the record, and the unit label is set after the display unit.
    // The same steps serve the defaults and the window, so both are given the same unit, laser
    // line and usage.
    auto apply = [&](CDispInfo* info) {
        CalibRecord& r = info->Calibration();
        r.displayUnit = m_displayUnit;
        r.laserLine = m_laser;
        r.CheckLaserLine();
        info->SetCalibUsage(m_usage);
        r.SetUnitLabel();
    };
    if (m_saveDefault) {
        if (CGrafState* defaults = LayoutDefaults()) {
            apply(defaults);
            defaults->SaveToProfile();
        }
    }
    // The window may have closed while the dialog was up.
    if (CDispInfo* info = DispInfoOf(m_window)) {
        apply(info);
        if (CPellamDoc* doc = DocumentOf(m_window)) doc->UpdateAllViews(nullptr, -2);
    }
    if (ui::IsMacroRecording()) RecordOk();
    CQVDialog::OnOK();
}

// Writes the settings through the windows collection for the defaults, and through their own
// objects for the document and the window. The usage flag has no document line. Update comes last,
// so that a played macro updates the window once the settings are in.
void CDlgCalUsage::RecordOk()
{
    const bool window = m_window != nullptr;
    const TargetVars v = RecordTargets(window, m_docIndex, m_windowIndex);
    const QString usage = ui::EnumConstantName("CALIB_USAGE", m_usage);
    const QString unit = ui::EnumConstantName("XCALIBUNIT", m_displayUnit);
    const QString laser = G(m_laser);
    if (m_saveDefault) ui::RecordMacroLine(QStringLiteral("%1.SetParam DI_USAGE_FLAG, %2 ' Usage Flag").arg(v.windows, usage));
    if (window) ui::RecordMacroLine(QStringLiteral("%1.SetParam DI_USAGE_FLAG, %2 ' Usage Flag").arg(v.window, usage));
    if (m_saveDefault) ui::RecordMacroLine(QStringLiteral("%1.SetParam DI_DISPLAY_UNITS, %2 ' DisplayUnits").arg(v.windows, unit));
    if (window) {
        ui::RecordMacroLine(QStringLiteral("%1.SetParam DM_xCAL_CURR_UNIT, %2 ' DisplayUnits").arg(v.doc, unit));
        ui::RecordMacroLine(QStringLiteral("%1.SetParam DI_DISPLAY_UNITS, %2 ' DisplayUnits").arg(v.window, unit));
    }
    if (m_saveDefault) ui::RecordMacroLine(QStringLiteral("%1.SetParam DI_LASER_LINE, %2 ' Laser Line").arg(v.windows, laser));
    if (window) {
        ui::RecordMacroLine(QStringLiteral("%1.SetParam DM_xCAL_LASERLINE, %2 ' Laser Line").arg(v.doc, laser));
        ui::RecordMacroLine(QStringLiteral("%1.SetParam DI_LASER_LINE, %2 ' Laser Line").arg(v.window, laser));
        ui::RecordMacroLine(QStringLiteral("%1.Update ' Update window").arg(v.window));
    }
}

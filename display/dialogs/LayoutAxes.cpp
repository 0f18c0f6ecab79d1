/*
 * Moves axis, label, calibration and font settings between a CDispInfo and the controls of a
 * property page, and offers the same settings to macros and scripts. m_pCalib points at the
 * picture's own calibration record from OnInitDialog on, so changes to usage and units act on the
 * picture at once. m_bCalibrated decides which text the horizontal label shows and stores: the
 * calibration's unit label or the picture's own. ApplyEnableRules is the centre of the page: it
 * copies the four check boxes into the picture and then enables or hides the dependent controls.
 * The vertical label is stored when the page is left, the horizontal one in OnOK.
 */
#include "display/dialogs/LayoutAxes.h"

#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/dialogs/LayoutGuids.h"
#include "display/dialogs/LayoutHost.h"
#include "documents/CalibUnits.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/FontDialog.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/StdFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

using namespace fw;
using namespace ui;
using namespace layoutmap;

IMPLEMENT_DYNAMIC(CLayoutAxes, CLayoutPage)

namespace {

using A = CLayoutAxes;

// Numbers follow the order of the list from 101, so a new member belongs at the end if the
// existing ones are to keep theirs.
enum Member : com::DISPID
{
    kFont = 101, // clear of the base interface's own numbers
    kSetXAxisOn,
    kSetYAxisOn,
    kSetXAxisLblOn,
    kSetYAxisLblOn,
    kSetXLblText,
    kSetYLblText,
    kSetXCalOn,
    kSetDisplayUnits,
};
constexpr com::ParamInfo kBool[] = {{"bOn", com::VT_BOOL}};
constexpr com::ParamInfo kText[] = {{"text", com::VT_BSTR}};
constexpr com::ParamInfo kLong[] = {{"nUsage", com::VT_I4}};
constexpr com::ParamInfo kObject[] = {{"newVal", com::VT_UNKNOWN}};
// Font appears three times under one number; the invoke kind tells InvokeMember whether it is read
// or assigned. SetDisplayUnits is the one function here with a result, a Boolean that tells
// whether the unit was found.
constexpr com::MemberInfo kMembers[] = {
    {"Font", kFont, com::INVOKE_PROPERTYGET, com::VT_UNKNOWN, {}},
    {"Font", kFont, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kObject},
    {"Font", kFont, com::INVOKE_PROPERTYPUTREF, com::VT_EMPTY, kObject},
    {"SetXAxisOn", kSetXAxisOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetYAxisOn", kSetYAxisOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetXAxisLblOn", kSetXAxisLblOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetYAxisLblOn", kSetYAxisLblOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetXLblText", kSetXLblText, com::INVOKE_FUNC, com::VT_EMPTY, kText},
    {"SetYLblText", kSetYLblText, com::INVOKE_FUNC, com::VT_EMPTY, kText},
    {"SetXCalOn", kSetXCalOn, com::INVOKE_FUNC, com::VT_EMPTY, kLong},
    {"SetDisplayUnits", kSetDisplayUnits, com::INVOKE_FUNC, com::VT_BOOL, kText},
};
const com::InterfaceInfo kInterface{"ILayoutAxes", LayoutInterfaceGuid(5), "Display Layout Axes page", kMembers,
                                    &QVPropPageInterface(), false};

// "True" with calibration on (radio 1296), "False" with it off.
bool CalibrationArgument(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    // With an owner of another class, out stays untouched and the result is true; false goes with
    // a value in out.
    auto* page = dynamic_cast<CLayoutAxes*>(&owner);
    if (!page) return true;
    out = MacroValue::Text(page->IsDlgButtonChecked(A::IDC_CAL_ON) ? QStringLiteral("True") : QStringLiteral("False"));
    return false;
}

// The font lines are written by the page itself once a font was chosen.
constexpr MacroMapEntry kEntries[] = {
    Entry(A::IDC_X_AXIS, MMT_CHECK, "SetXAxisOn", "Set X axis on = %s"),
    Entry(A::IDC_Y_AXIS, MMT_CHECK, "SetYAxisOn", "Set Y axis on = %s"),
    Entry(A::IDC_X_LABEL_ON, MMT_CHECK, "SetXAxisLblOn", "Set X axis label on = %s"),
    Entry(A::IDC_Y_LABEL_ON, MMT_CHECK, "SetYAxisLblOn", "Set Y axis label on = %s"),
    Entry(A::IDC_X_LABEL, MMT_EDIT_TEXT, "SetXLblText", "Set X axis label to %s"),
    Entry(A::IDC_Y_LABEL, MMT_EDIT_TEXT, "SetYLblText", "Set Y axis label to %s"),
    Entry(A::IDC_UNITS, MMT_LIST_TEXT, "SetDisplayUnits", "Set display units to %s"),
    Provided(A::IDC_CAL_ON, MMT_BOOL, CalibrationArgument, "SetXCalOn", "Set X axis calibration on"),
    Provided(A::IDC_CAL_OFF, MMT_BOOL, CalibrationArgument, "SetXCalOn", "Set X axis calibration off"),
    MacroMapEnd()};

struct Unit
{
    const char* text;
    int32_t unit;
};
// The texts fill the units list, and the codes travel with them as item data. XW_POLYNOM has no
// entry; ApplyEnableRules hides the list for that unit.
constexpr Unit kUnits[] = {{"pixel", XW_SYSTEM}, {"nm", XW_WAVELENGTH}, {"cm-1", XW_ABSWAVENUM}, {"rel. cm-1", XW_RELWAVENUM}};

// A label that fills the whole array has no terminating zero, so the length search is bounded by
// the array size.
QString LabelText(const std::array<char, CalibRecord::kLabelWidth>& label)
{
    return QString::fromLatin1(label.data(), int(qstrnlen(label.data(), label.size())));
}

// Clears the array first so that no tail of a longer old label remains. Text is cut to kLabelWidth
// characters and stored as Latin-1, one byte each; a label of exactly that width ends without a
// zero, which LabelText allows for. The picture's own labels are UTF-8 instead, so the two kinds
// are not interchangeable.
void SetLabel(std::array<char, CalibRecord::kLabelWidth>& label, const QString& text)
{
    label.fill(0);
    const QByteArray bytes = text.left(int(CalibRecord::kLabelWidth)).toLatin1();
    std::memcpy(label.data(), bytes.constData(), std::min<std::size_t>(bytes.size(), label.size()));
}

// LOGFONT angles are in tenths of a degree, so 900 is 90 degrees. The parameter is a copy, so the
// caller's font stays horizontal.
gdi::LOGFONT Vertical(gdi::LOGFONT font)
{
    font.lfEscapement = 900;
    font.lfOrientation = 900;
    return font;
}

} // namespace

// Chained to the base page's map, which supplies the entries not listed here.
const MacroMap CLayoutAxes::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

// The four check boxes share one handler because ApplyEnableRules reads all of them, whichever was
// clicked.
CLayoutAxes::CLayoutAxes() : CLayoutPage(IDD, QStringLiteral("Axes"), &kInterface)
{
    for (UINT id : {UINT(IDC_X_AXIS), UINT(IDC_Y_AXIS), UINT(IDC_X_LABEL_ON), UINT(IDC_Y_LABEL_ON)})
        MapNotify(id, BN_CLICKED, [this] { ApplyEnableRules(); });
    MapNotify(IDC_CAL_ON, BN_CLICKED, [this] { OnCalibrationOn(); });
    MapNotify(IDC_CAL_OFF, BN_CLICKED, [this] { OnCalibrationOff(); });
    MapNotify(IDC_UNITS, CBN_SELCHANGE, [this] { OnUnitsChanged(); });
    MapNotify(IDC_FONTS, BN_CLICKED, [this] { OnFonts(); });
}

void CLayoutAxes::SetDispInfo(CDispInfo* dispInfo, BOOL windowMode)
{
    CLayoutPage::SetDispInfo(dispInfo, windowMode);
    m_bWindowMode = windowMode;
}

// Also false when no picture is attached. It selects the vertical label: m_labelY for an image,
// m_labelData for other pictures. Reading and storing must both use it, or the text would end up
// in the other label.
bool CLayoutAxes::IsImagePicture() const
{
    return m_pDispInfo && m_pDispInfo->m_pictureType == PELLAM_IMAGE;
}

void CLayoutAxes::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* horizontal = new QGroupBox(QStringLiteral("Horizontal"), area);
    auto* hGrid = new QGridLayout(horizontal);
    hGrid->addWidget(AddControl(IDC_X_AXIS, new QCheckBox(QStringLiteral("Horizontal Axis"), horizontal)), 0, 0);
    hGrid->addWidget(AddControl(IDC_X_LABEL_ON, new QCheckBox(QStringLiteral("Label"), horizontal)), 1, 0);
    hGrid->addWidget(AddControl(IDC_X_LABEL, new QLineEdit(horizontal)), 1, 1, 1, 3);
    hGrid->addWidget(AddControl(IDC_CALIBRATION, new QLabel(QStringLiteral("Calibration:"), horizontal)), 2, 0);
    auto* radios = new QWidget(horizontal);
    auto* radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    radioRow->addWidget(AddControl(IDC_CAL_ON, new QRadioButton(QStringLiteral("On"), radios)));
    radioRow->addWidget(AddControl(IDC_CAL_OFF, new QRadioButton(QStringLiteral("Off"), radios)));
    hGrid->addWidget(radios, 2, 1);
    hGrid->addWidget(AddControl(IDC_UNITS_LABEL, new QLabel(QStringLiteral("Units:"), horizontal)), 2, 2);
    hGrid->addWidget(AddControl(IDC_UNITS, new QComboBox(horizontal)), 2, 3);
    page->addWidget(horizontal);
    auto* vertical = new QGroupBox(QStringLiteral("Vertical"), area);
    auto* vGrid = new QGridLayout(vertical);
    vGrid->addWidget(AddControl(IDC_Y_AXIS, new QCheckBox(QStringLiteral("Vertical Axis"), vertical)), 0, 0);
    vGrid->addWidget(AddControl(IDC_Y_LABEL_ON, new QCheckBox(QStringLiteral("Label"), vertical)), 1, 0);
    vGrid->addWidget(AddControl(IDC_Y_LABEL, new QLineEdit(vertical)), 1, 1);
    page->addWidget(vertical);
    auto* fonts = new QPushButton(QStringLiteral("Fonts..."), area);
    page->addWidget(AddControl(IDC_FONTS, fonts), 0, Qt::AlignLeft);
    page->addStretch(1);
}

// Sets m_pCalib and m_bCalibrated before FillLabelEdits, which needs both to choose the horizontal
// text. Without a picture m_pCalib is not set, and the handlers that use it test for null.
BOOL CLayoutAxes::OnInitDialog()
{
    const Filling filling(this);
    CLayoutPage::OnInitDialog();
    CDispInfo* d = m_pDispInfo;
    if (!d) return TRUE;
    m_pCalib = &d->Calibration();
    ILayoutHost* host = GetLayoutHost();
    // Only usage, display unit and calibration label are taken from the host's defaults; the other
    // fields, such as valid, stay the picture's own. SetUnitLabel runs after the copy so that it
    // works on the new values.
    if (!m_bWindowMode && host && host->Defaults()) {
        const CalibRecord& defaults = host->Defaults()->Calibration();
        m_pCalib->usage = defaults.usage;
        m_pCalib->displayUnit = defaults.displayUnit;
        m_pCalib->calibLabel = defaults.calibLabel;
        m_pCalib->SetUnitLabel();
    }
    m_bCalibrated = FALSE;
    // Without a valid calibration the whole calibration row is hidden and the label falls back to
    // m_labelX, since m_bCalibrated is still FALSE. The early return leaves the units list
    // unfilled.
    if (!m_pCalib->valid) {
        for (UINT id : {UINT(IDC_CALIBRATION), UINT(IDC_CAL_ON), UINT(IDC_CAL_OFF), UINT(IDC_UNITS), UINT(IDC_UNITS_LABEL)})
            ShowControl(id, false);
        FillLabelEdits();
        return TRUE;
    }
    // Remembers which usage the On button should restore. If calibration is off at this point
    // there is none to remember, so 2 is used.
    m_nSavedUsage = m_pCalib->usage == CALIB_OFF ? 2 : m_pCalib->usage;
    m_bCalibrated = m_pCalib->usage != CALIB_OFF ? TRUE : FALSE;
    CComboBox combo = ComboBox(IDC_UNITS);
    // Emptied first, so that a second initialisation does not list the units twice.
    combo.ResetContent();
    for (const Unit& u : kUnits) {
        const int index = combo.AddString(QString::fromLatin1(u.text));
        // The unit code is attached to the index that AddString returned, so later code can read
        // it from the item without relying on the order of kUnits.
        combo.SetItemData(index, u.unit);
        if (u.unit == m_pCalib->displayUnit) combo.SetCurSel(index);
    }
    CheckDlgButton(IDC_CAL_ON, m_pCalib->usage != CALIB_OFF ? 1 : 0);
    CheckDlgButton(IDC_CAL_OFF, m_pCalib->usage == CALIB_OFF ? 1 : 0);
    FillLabelEdits();
    return TRUE;
}

// Shows the text from the place where SetXLabelText will store it: the unit label when calibrated,
// m_labelX otherwise. It replaces whatever the edits hold, so callers update the calibration state
// and unit label first.
void CLayoutAxes::FillLabelEdits()
{
    CDispInfo* d = m_pDispInfo;
    if (!d) return;
    SetDlgItemText(IDC_X_LABEL, m_bCalibrated && m_pCalib ? LabelText(m_pCalib->unitLabel)
                                                          : QString::fromStdString(d->m_labelX));
    SetDlgItemText(IDC_Y_LABEL, QString::fromStdString(IsImagePicture() ? d->m_labelY : d->m_labelData));
}

// The boxes must be set from the picture before ApplyEnableRules runs, because that call reads
// them back into the picture; the other way round, old box states would overwrite the settings.
BOOL CLayoutAxes::OnSetActive()
{
    const Filling filling(this);
    if (CDispInfo* d = m_pDispInfo) {
        CheckDlgButton(IDC_X_AXIS, d->m_xAxisOn ? 1 : 0);
        CheckDlgButton(IDC_Y_AXIS, d->m_yAxisOn ? 1 : 0);
        CheckDlgButton(IDC_X_LABEL_ON, d->m_xAxisLabelOn ? 1 : 0);
        CheckDlgButton(IDC_Y_LABEL_ON, d->m_yAxisLabelOn ? 1 : 0);
        ApplyEnableRules();
    }
    return CLayoutPage::OnSetActive();
}

// Does two jobs, so calling it merely to refresh the controls also stores the boxes in the
// picture. Without a window it does neither, which keeps settings made by script intact.
void CLayoutAxes::ApplyEnableRules()
{
    CDispInfo* d = m_pDispInfo;
    if (!d || !IsWindow()) return;
    d->m_xAxisOn = IsDlgButtonChecked(IDC_X_AXIS) ? 1 : 0;
    d->m_yAxisOn = IsDlgButtonChecked(IDC_Y_AXIS) ? 1 : 0;
    d->m_xAxisLabelOn = IsDlgButtonChecked(IDC_X_LABEL_ON) ? 1 : 0;
    d->m_yAxisLabelOn = IsDlgButtonChecked(IDC_Y_LABEL_ON) ? 1 : 0;
    // Switching an axis off disables its label box but leaves the check mark, so the label choice
    // returns with the axis.
    EnableControl(IDC_X_LABEL_ON, d->m_xAxisOn != 0);
    EnableControl(IDC_Y_LABEL_ON, d->m_yAxisOn != 0);
    const bool xLabel = d->m_xAxisOn && d->m_xAxisLabelOn;
    const int unit = m_pCalib ? m_pCalib->displayUnit : 0;
    // The horizontal text can be typed only if axis and label are on and the text is not dictated
    // by a unit: uncalibrated, or calibrated with XW_POLYNOM. With nm selected, for instance, the
    // edit is disabled and the units list is shown instead.
    EnableControl(IDC_X_LABEL, xLabel && (!m_bCalibrated || unit == XW_POLYNOM));
    const bool units = xLabel && m_bCalibrated && unit != XW_POLYNOM;
    ShowControl(IDC_UNITS, units);
    ShowControl(IDC_UNITS_LABEL, units);
    EnableControl(IDC_Y_LABEL, d->m_yAxisOn && d->m_yAxisLabelOn);
}

// Restores the remembered usage only if calibration is off, so clicking On again neither changes
// the usage nor recalculates the range.
void CLayoutAxes::OnCalibrationOn()
{
    CDispInfo* d = m_pDispInfo;
    if (!d || !m_pCalib) return;
    if (m_pCalib->usage == CALIB_OFF) {
        m_pCalib->usage = m_nSavedUsage;
        d->UpdateCalibratedRange();
    }
    // Set before the two calls below, since both read it.
    m_bCalibrated = m_pCalib->valid ? TRUE : FALSE;
    ApplyEnableRules();
    FillLabelEdits();
}

// Switching off does not touch m_nSavedUsage: a usage of 3 found by OnInitDialog becomes CALIB_OFF
// here and 3 again in OnCalibrationOn.
void CLayoutAxes::OnCalibrationOff()
{
    CDispInfo* d = m_pDispInfo;
    if (!d || !m_pCalib) return;
    if (m_pCalib->usage != CALIB_OFF) {
        // Keep this order. UpdatePixelRange runs while the old usage is still in force,
        // UpdateCalibratedRange once CALIB_OFF is set; moving the assignment would make one of
        // them work with the wrong usage.
        d->UpdatePixelRange();
        m_pCalib->usage = CALIB_OFF;
        d->UpdateCalibratedRange();
    }
    m_bCalibrated = FALSE;
    ApplyEnableRules();
    FillLabelEdits();
}

// An empty selection changes nothing. Otherwise the unit label is renewed before FillLabelEdits,
// which displays it.
void CLayoutAxes::OnUnitsChanged()
{
    if (!m_pCalib) return;
    CComboBox combo = ComboBox(IDC_UNITS);
    const int sel = combo.GetCurSel();
    if (sel < 0) return;
    m_pCalib->displayUnit = int32_t(combo.GetItemData(sel));
    m_pCalib->SetUnitLabel();
    FillLabelEdits();
    ApplyEnableRules();
}

// Used by scripts. An unknown text, or a page without calibration, returns FALSE and leaves list
// and unit as they were.
BOOL CLayoutAxes::SetDisplayUnits(const QString& text)
{
    const int index = FindComboPrefix(IDC_UNITS, text);
    if (index < 0 || !m_pCalib) return FALSE;
    CComboBox combo = ComboBox(IDC_UNITS);
    combo.SetCurSel(index);
    m_pCalib->displayUnit = int32_t(combo.GetItemData(index));
    return TRUE;
}

// Both the font dialog and the script property end here, so the two axis fonts differ in nothing
// but their angle.
void CLayoutAxes::SetAxisFont(const gdi::LOGFONT& font)
{
    if (!m_pDispInfo) return;
    m_pDispInfo->m_horzFont = font;
    m_pDispInfo->m_vertFont = Vertical(font);
}

// Starts from the horizontal font, which is the one without rotation. Cancel leaves both fonts
// alone. The lines are recorded after SetAxisFont because RecordFontLines reads the font back from
// the picture.
void CLayoutAxes::OnFonts()
{
    if (!m_pDispInfo) return;
    CFontDialog dialog(&m_pDispInfo->m_horzFont, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS, this);
    if (dialog.DoModal() != IDOK) return;
    SetAxisFont(dialog.m_lf);
    RecordFontLines();
}

// A chosen font replays as a standard font object with the font's properties, handed
// to the page.
void CLayoutAxes::RecordFontLines()
{
    if (!IsMacroRecording() || !m_pDispInfo) return;
    const gdi::LOGFONT& f = m_pDispInfo->m_horzFont;
    const QString page = GetObjectName();
    // Without a name for the page the last line would have no object to assign to, so nothing is
    // recorded.
    if (page.isEmpty()) return;
    const QString var = NewVarName();
    auto tf = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    const int size = CStdFont::PointsFromHeight(f.lfHeight);
    // The lines must replay in this order: create the object, set its properties, then assign it
    // to the page. Name and face go in through one arg call, which replaces all places in a single
    // pass, so a percent sign in a face name is not taken for another placeholder. Weights above
    // 400 count as bold: 400 gives False, 700 gives True.
    const QStringList lines{
        QStringLiteral("Dim %1: Set %1 = CreateObject(\"StdFont\") ' Create a Font COM object").arg(var),
        QStringLiteral("%1.Name = %2 ' Set font name to %3").arg(var, QuoteMacroText(f.FaceName()), f.FaceName()),
        QStringLiteral("%1.Size = %2 ' Set font size to %2").arg(var).arg(size),
        QStringLiteral("%1.Bold = %2 ' Set font bold to %2").arg(var, tf(f.lfWeight > 400)),
        QStringLiteral("%1.Italic = %2 ' Set font italic to %2").arg(var, tf(f.lfItalic != 0)),
        QStringLiteral("%1.Underline = %2 ' Set font Underline to %2").arg(var, tf(f.lfUnderline != 0)),
        QStringLiteral("%1.Strikethrough = %2 ' Set font Strikethrough to %2").arg(var, tf(f.lfStrikeOut != 0)),
        QStringLiteral("Set %1.Font = %2 ' Change the font").arg(page, var)};
    for (const QString& line : lines) RecordMacroLine(line);
}

// Counterpart of FillLabelEdits for the horizontal label, used by OnOK and by scripts. When
// calibrated the text goes into the unit label; with XW_POLYNOM it also goes into calibLabel,
// where the user's own wording is kept. The picture's own label is then left unchanged, and
// reappears when calibration is switched off.
void CLayoutAxes::SetXLabelText(const QString& text)
{
    CDispInfo* d = m_pDispInfo;
    if (!d) return;
    if (m_bCalibrated && m_pCalib) {
        SetLabel(m_pCalib->unitLabel, text);
        if (m_pCalib->displayUnit == XW_POLYNOM) SetLabel(m_pCalib->calibLabel, text);
    } else {
        d->SetStringParam(DI_LABELXAX, text.toUtf8().constData());
    }
}

// Stores the vertical label and, through ApplyEnableRules, the four boxes. Nothing is checked
// here; whether the page may be left is the base class's answer.
BOOL CLayoutAxes::OnKillActive()
{
    if (CDispInfo* d = m_pDispInfo; d && IsWindow()) {
        d->SetStringParam(IsImagePicture() ? DI_LABELYAX : DI_LABELDAT,
                          GetDlgItemText(IDC_Y_LABEL).toUtf8().constData());
        ApplyEnableRules();
    }
    return CLayoutPage::OnKillActive();
}

// Stores the horizontal label from the edit. Without a window there is no edit to read, and the
// label stays as it is.
void CLayoutAxes::OnOK()
{
    if (m_pDispInfo && IsWindow()) SetXLabelText(GetDlgItemText(IDC_X_LABEL));
    CLayoutPage::OnOK();
}

com::HRESULT CLayoutAxes::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    CDispInfo* d = m_pDispInfo;
    // Sets field and box together. If only the field changed, the next ApplyEnableRules would
    // overwrite it with the old state of the box.
    auto flag = [&](int32_t CDispInfo::*field, UINT check) {
        if (d) d->*field = args.Bool(0) ? 1 : 0;
        CheckDlgButton(check, args.Bool(0) ? 1 : 0);
        return com::S_OK;
    };
    switch (member.memid) {
    case kFont:
        if (kind == com::INVOKE_PROPERTYGET) {
            // The page keeps no pointer to this new object, so changes a script makes to it reach
            // the axes only when it is assigned back to Font.
            args.Result() = com::Variant(static_cast<com::Dispatch*>(new CStdFont));
            return com::S_OK;
        } else {
            // Both kinds of assignment arrive here, with the new value as the last argument.
            // Anything that is not an object, and any object other than a CStdFont, leaves font
            // null and fails with E_NOINTERFACE before the axis fonts are touched.
            const com::Variant value = args[args.Count() - 1].Deref();
            com::Unknown* object = value.IsObject() ? value.UnknownVal() : nullptr;
            auto* font = dynamic_cast<CStdFont*>(object);
            if (!font) return args.Fail(com::E_NOINTERFACE, QStringLiteral("The object is not a font"));
            SetAxisFont(font->LogFont());
            return com::S_OK;
        }
    case kSetXAxisOn: return flag(&CDispInfo::m_xAxisOn, IDC_X_AXIS);
    case kSetYAxisOn: return flag(&CDispInfo::m_yAxisOn, IDC_Y_AXIS);
    case kSetXAxisLblOn: return flag(&CDispInfo::m_xAxisLabelOn, IDC_X_LABEL_ON);
    case kSetYAxisLblOn: return flag(&CDispInfo::m_yAxisLabelOn, IDC_Y_LABEL_ON);
    // The edit gets the same text as the stored label, since OnOK stores whatever the edit holds.
    case kSetXLblText:
        SetXLabelText(args.Str(0));
        SetDlgItemText(IDC_X_LABEL, args.Str(0));
        return com::S_OK;
    case kSetYLblText:
        // Chooses the label by picture type exactly as OnKillActive does, which will later store
        // the edit's text in the same place.
        if (d) d->SetStringParam(IsImagePicture() ? DI_LABELYAX : DI_LABELDAT, args.Str(0).toUtf8().constData());
        SetDlgItemText(IDC_Y_LABEL, args.Str(0));
        return com::S_OK;
    case kSetXCalOn: {
        const int usage = args.I4(0);
        // Values outside 1 to 3, or a call before the calibration record is set, are ignored and
        // still report success.
        if (usage < 1 || usage > 3 || !m_pCalib) return com::S_OK;
        m_pCalib->usage = usage;
        // Keeps the usage for a later click on On; CALIB_OFF is replaced by 2, as in OnInitDialog,
        // so that On never restores the off state.
        m_nSavedUsage = usage == CALIB_OFF ? 2 : usage;
        m_bCalibrated = usage != CALIB_OFF ? TRUE : FALSE;
        CheckDlgButton(IDC_CAL_ON, usage != CALIB_OFF ? 1 : 0);
        CheckDlgButton(IDC_CAL_OFF, usage == CALIB_OFF ? 1 : 0);
        return com::S_OK;
    }
    case kSetDisplayUnits:
        // A unit that was not found is reported in the result; the call itself still succeeds.
        args.Result() = com::Variant::Bool(SetDisplayUnits(args.Str(0)) != FALSE);
        return com::S_OK;
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}

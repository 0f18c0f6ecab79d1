/*
 * Edits the gate width, gate delay, gate count and repeat count of one pulser record in a dialog.
 * OnInitDialog copies the record into members and asks the generator library for the limits;
 * typing and spin steps then change the members, and loss of focus checks them. Text the dialog
 * writes itself goes through SetText, whose m_writing flag keeps the change handlers from reading
 * it back. Units must be settled before time limits are read, since those limits are held in the
 * selected unit. The record belongs to the sheet, which has to outlive the dialog.
 */
#include "timing/ContPulseSetup.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "timing/GenSheet.h"
#include "timing/PulserHelpers.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace fw;

namespace timing {

IMPLEMENT_DYNAMIC(CTGGenContPulseSetup, CDialog)

namespace {
using D = CTGGenContPulseSetup;
// A nonzero reading of this camera parameter makes OnInitDialog lock the width controls.
constexpr std::int32_t kFastPulseEnable = 233;
// These spins report a step, not a value: OnWndMsg reads the position, adds it to the member and
// sets the position back to zero.
void SetSpin(CSpinStepper* spin)
{
    SetRelativeSpin(spin, {{0, 1}, {3, 10}, {6, 100}});
}

// Drops the fraction and clamps before converting, because converting an out-of-range double to an
// unsigned integer is undefined: 12.9 gives 12, -3 gives 0 and 5e9 gives 4294967295.
std::uint32_t TruncatedLimit(double v)
{
    return std::uint32_t(std::clamp(std::trunc(v), 0.0, 4294967295.0));
}
} // namespace

// Without a parent the sheet serves as one. The sheet may be null, so the handlers that call it
// test it first.
CTGGenContPulseSetup::CTGGenContPulseSetup(CTGGenSheet* sheet, CWnd* parent)
    : CDialog(IDD, parent ? parent : sheet), m_sheet(sheet)
{
    MapNotify(IDC_WIDTH, EN_CHANGE, [this] {
        // Skipped while SetText writes: reading the formatted text back would replace the held
        // value with what its digits show.
        if (!m_writing) ::GetDlgItemDouble(this, IDC_WIDTH, m_width, false);
    });
    MapNotify(IDC_DELAY, EN_CHANGE, [this] {
        if (!m_writing) ::GetDlgItemDouble(this, IDC_DELAY, m_delay, false);
    });
    // The range check waits until focus leaves, so a half-typed number is not refused: with a
    // minimum of 10, the first digit of 25 would already fail.
    MapNotify(IDC_WIDTH, EN_KILLFOCUS, [this] { RefusedTime(IDC_WIDTH, false); });
    MapNotify(IDC_DELAY, EN_KILLFOCUS, [this] { RefusedTime(IDC_DELAY, false); });
    MapNotify(IDC_WIDTH_UNITS, CBN_SELCHANGE,
              [this] { OnUnitsChanged(IDC_WIDTH_UNITS, m_widthUnits, m_widthMin, m_widthMax); });
    MapNotify(IDC_DELAY_UNITS, CBN_SELCHANGE,
              [this] { OnUnitsChanged(IDC_DELAY_UNITS, m_delayUnits, m_delayMin, m_delayMax); });
    MapNotify(IDC_GATES, EN_CHANGE, [this] {
        if (!m_writing) ::GetDlgItemUnsigned(this, IDC_GATES, m_gates);
    });
    MapNotify(IDC_GATES, EN_KILLFOCUS, [this] {
        if (m_sheet)
            m_sheet->CheckLimit(this, &m_gates, m_gatesMin, m_gatesMax, "%ld", QStringLiteral("Gates Per Exposure"),
                                IDC_GATES);
    });
    MapNotify(IDC_REPEAT, EN_CHANGE, [this] {
        double read = 0;
        if (m_writing) return;
        // A failed read that leaves the 0 set above still stores 0 instead of keeping the previous
        // count.
        if (::GetDlgItemDouble(this, IDC_REPEAT, read, false) || read == 0)
            m_repeat = TruncatedLimit(read); // clamped into the field before the conversion
    });
    MapNotify(IDC_REPEAT, EN_KILLFOCUS, [this] {
        if (m_sheet)
            m_sheet->CheckLimit(this, &m_repeat, m_repeatMin, m_repeatMax, "%d", QStringLiteral("Repeat Width/Delay"),
                                IDC_REPEAT);
    });
}

void CTGGenContPulseSetup::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Repetitive Gating Setup"));
    auto* layout = new QVBoxLayout(area);
    // Builds one time row and registers its controls under the given ids. The box is returned so
    // that the caller can append a further label to the same row.
    auto timeGroup = [&](UINT group, const char* title, UINT edit, UINT spin, UINT units) {
        auto* box = new QGroupBox(QString::fromLatin1(title), area);
        AddControl(group, box);
        auto* row = new QHBoxLayout(box);
        row->addWidget(AddControl(edit, new QLineEdit(box)));
        row->addWidget(AddControl(spin, new CSpinStepper(box)));
        row->addWidget(AddControl(units, new QComboBox(box)));
        layout->addWidget(box);
        return box;
    };
    QGroupBox* width = timeGroup(IDC_WIDTH_GROUP, "Gate Width", IDC_WIDTH, IDC_WIDTH_SPIN, IDC_WIDTH_UNITS);
    auto* fast = new QLabel(QStringLiteral("2 ns Board Is Enabled"), width);
    fast->hide();
    width->layout()->addWidget(AddControl(IDC_FAST_PULSE, fast));
    QGroupBox* delay = timeGroup(IDC_DELAY_GROUP, "Gate Delay", IDC_DELAY, IDC_DELAY_SPIN, IDC_DELAY_UNITS);
    delay->layout()->addWidget(AddControl(IDC_DELAY_FROM, new QLabel(QStringLiteral("From External Trigger-In"), delay)));

    auto* gates = new QGroupBox(QStringLiteral("On-CCD Accumulations"), area);
    AddControl(IDC_GATES_GROUP, gates);
    auto* gatesRow = new QHBoxLayout(gates);
    gatesRow->addWidget(AddControl(IDC_GATES_LABEL, new QLabel(QStringLiteral("Gates Per Exposure :"), gates)));
    gatesRow->addWidget(AddControl(IDC_GATES, new QLineEdit(gates)));
    gatesRow->addWidget(AddControl(IDC_GATES_SPIN, new CSpinStepper(gates)));
    layout->addWidget(gates);

    auto* repeat = new QGroupBox(QStringLiteral("Software Accumulations"), area);
    AddControl(IDC_REPEAT_GROUP, repeat);
    auto* repeatRow = new QHBoxLayout(repeat);
    repeatRow->addWidget(new QLabel(QStringLiteral("Repeat Width/Delay for :"), repeat));
    repeatRow->addWidget(AddControl(IDC_REPEAT, new QLineEdit(repeat)));
    repeatRow->addWidget(AddControl(IDC_REPEAT_SPIN, new CSpinStepper(repeat)));
    repeatRow->addWidget(new QLabel(QStringLiteral("Exposure(s)"), repeat));
    layout->addWidget(repeat);
    AddOkCancelButtons(this, layout);
}

// The flag is cleared unconditionally, not restored, so a caller must not rely on m_writing
// staying set across this call.
void CTGGenContPulseSetup::SetText(UINT id, const QString& text)
{
    m_writing = true;
    SetDlgItemText(id, text);
    m_writing = false;
}

BOOL CTGGenContPulseSetup::OnInitDialog()
{
    if (m_sheet) m_record = &m_sheet->Record();
    CDialog::OnInitDialog();
    // With no sheet there is nothing to edit: the fields stay unfilled, and the spin, refusal and
    // OK code all test m_record for this case.
    if (!m_record) return TRUE;
    const PulserInstance& r = *m_record;
    const intptr_t g = r.generator;
    m_width = r.gateWidth;
    m_widthUnits = r.gateWidthUnits;
    m_delay = r.gateDelay;
    m_delayUnits = r.gateDelayUnits;
    m_repeat = r.repeatPerWidthDelay;
    m_gates = r.onChipAccumulations;

    // The unit comes first because ReadTimeLimits asks for the limits in m_widthUnits.
    SelectUnitsOrDefault(g, TGC_PULSE_WIDTH_UNITS, this, IDC_WIDTH_UNITS, m_widthUnits);
    ReadTimeLimits(true);
    SetSpin(Stepper(IDC_WIDTH_SPIN));
    SetText(IDC_WIDTH, FormatValue(m_width));
    // Disabling the width edit also takes it out of checking, since RefusedTime passes over a
    // disabled field; otherwise OK could be blocked by a value the user cannot change.
    std::int32_t fastPulse = 0;
    if (ReadCameraParam(kFastPulseEnable, &fastPulse) && fastPulse) {
        for (UINT id : {IDC_WIDTH, IDC_WIDTH_SPIN, IDC_WIDTH_UNITS}) EnableControl(id, false);
        ShowControl(IDC_FAST_PULSE, true);
    }
    SelectUnitsOrDefault(g, TGC_PULSE_DELAY_UNITS, this, IDC_DELAY_UNITS, m_delayUnits);
    ReadTimeLimits(false);
    SetSpin(Stepper(IDC_DELAY_SPIN));
    SetText(IDC_DELAY, FormatValue(m_delay));

    // The delay's origin is named only for trigger mode 1 and a generator that has the parameter;
    // in other cases the label is hidden.
    if (r.triggerMode == 1 && IsParamAvailable(g, TGC_PULSE_DELAY_FROM)) {
        QString text;
        if (!GetTGEnumString(uint32_t(g), TGC_PULSE_DELAY_FROM, r.delayFrom, text)) text = QStringLiteral("Unknown");
        SetDlgItemText(IDC_DELAY_FROM, QStringLiteral("From %1").arg(text));
    } else {
        ShowControl(IDC_DELAY_FROM, false);
    }

    QvtgRange range{};
    if (!IsParamAvailable(g, TGC_ON_CHIP_ACCUM, &range)) {
        // The count keeps the record's value while its controls are hidden, so OK writes it back
        // unchanged.
        m_gatesMin = m_gatesMax = 1;
        for (UINT id : {IDC_GATES_GROUP, IDC_GATES_LABEL, IDC_GATES, IDC_GATES_SPIN}) ShowControl(id, false);
    } else {
        SetSpin(Stepper(IDC_GATES_SPIN));
        SetText(IDC_GATES, QString::number(std::int32_t(m_gates)));
        m_gatesMin = TruncatedLimit(range.minimum);
        m_gatesMax = TruncatedLimit(range.maximum);
    }
    SetSpin(Stepper(IDC_REPEAT_SPIN));
    SetText(IDC_REPEAT, QString::number(std::int32_t(m_repeat)));
    // If the generator lacks this parameter, the member defaults of 1 to 4294967295 stay in force.
    if (IsParamAvailable(g, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, &range)) {
        m_repeatMin = TruncatedLimit(range.minimum);
        m_repeatMax = TruncatedLimit(range.maximum);
    }
    PlaceByName(QStringLiteral("Cont Pulse"));
    return TRUE;
}

void CTGGenContPulseSetup::ReadTimeLimits(bool width)
{
    const intptr_t g = m_record ? m_record->generator : 0;
    double& minimum = width ? m_widthMin : m_delayMin;
    double& maximum = width ? m_widthMax : m_delayMax;
    // Converted from the library's own statement each time: limits converted from unit to
    // unit in turn would drift in their last digits.
    if (!TimeLimits(g, width ? TGC_PULSE_WIDTH : TGC_PULSE_DELAY,
                    width ? TGC_PULSE_WIDTH_UNITS : TGC_PULSE_DELAY_UNITS,
                    width ? m_widthUnits : m_delayUnits, minimum, maximum)) {
        // With no limits to be had, anything from zero up is accepted, so the clamping and refusal
        // code needs no special case.
        minimum = 0;
        maximum = std::numeric_limits<double>::max();
    }
}

// Changes the unit but not the number: 5 stays 5 in the new unit. The value is not checked here,
// only at the next loss of focus or on OK.
void CTGGenContPulseSetup::OnUnitsChanged(UINT comboId, std::int16_t& units, double& minimum, double& maximum)
{
    CComboBox combo = ComboBox(comboId);
    const int sel = combo.GetCurSel();
    if (sel < 0) return;
    (void)minimum;
    (void)maximum;
    // This reference is the member ReadTimeLimits reads, so it has to be set before the limits are
    // fetched.
    units = std::int16_t(combo.GetItemData(sel));
    ReadTimeLimits(comboId == IDC_WIDTH_UNITS);
}

bool CTGGenContPulseSetup::RefusedTime(UINT editId, bool tellAgain)
{
    const bool width = editId == IDC_WIDTH;
    const double value = width ? m_width : m_delay;
    double& told = width ? m_toldWidth : m_toldDelay;
    QWidget* edit = GetControl(editId);
    if (!m_record || !edit || !edit->isEnabled()) return false;
    if (WithinTimeLimits(value, width ? m_widthMin : m_delayMin, width ? m_widthMax : m_delayMax))
        return false;
    // With a maximum of 100, typing 500 shows the message on leaving the field; OK then finds 500
    // already told and refuses silently, while 600 would be told anew.
    if (tellAgain || told != value) {
        told = value;
        RefuseTime(this, editId, width ? QStringLiteral("Gate Width") : QStringLiteral("Gate Delay"), value,
                   width ? m_widthMin : m_delayMin, width ? m_widthMax : m_delayMax,
                   UnitText(m_record->generator, width ? TGC_PULSE_WIDTH_UNITS : TGC_PULSE_DELAY_UNITS,
                            width ? m_widthUnits : m_delayUnits));
    }
    return true;
}

BOOL CTGGenContPulseSetup::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && m_record) {
        auto* source = reinterpret_cast<QWidget*>(lParam);
        for (UINT id : {UINT(IDC_WIDTH_SPIN), UINT(IDC_DELAY_SPIN), UINT(IDC_GATES_SPIN), UINT(IDC_REPEAT_SPIN)}) {
            CSpinStepper* spin = Stepper(id);
            if (!spin || static_cast<QWidget*>(spin) != source) continue;
            // The end of a scroll carries no step, so it leaves the loop and goes to the base
            // class.
            if (LOWORD(wParam) == SB_ENDSCROLL) break;
            const int p = spin->GetPos32();
            // Zeroed at once, so the next notice carries only the new movement and not the sum of
            // all earlier ones.
            spin->SetPos32(0);
            switch (id) {
            case IDC_WIDTH_SPIN:
                // The step is scaled by the record's increment and kept within the limits: width
                // 10, increment 5 and p = 3 give 25, or 20 if that is the maximum.
                m_width = RoundSpinValue(std::clamp(m_width + p * m_record->gateWidthIncrement, m_widthMin, m_widthMax));
                SetText(IDC_WIDTH, FormatValue(m_width));
                break;
            case IDC_DELAY_SPIN:
                m_delay = RoundSpinValue(std::clamp(m_delay + p * m_record->gateDelayIncrement, m_delayMin, m_delayMax));
                SetText(IDC_DELAY, FormatValue(m_delay));
                break;
            case IDC_GATES_SPIN: {
                // Summed wide: stepping down from the minimum never wraps.
                const std::int64_t sum = std::int64_t(m_gates) + p;
                // From 1 with a minimum of 1, a step of -10 sums to -9 and gives 1; in unsigned
                // 32-bit arithmetic it would have become 4294967287.
                m_gates = sum < std::int64_t(m_gatesMin) ? m_gatesMin
                                                         : std::uint32_t(std::min<std::int64_t>(sum, m_gatesMax));
                SetText(IDC_GATES, QString::number(std::int32_t(m_gates)));
                break;
            }
            default: {
                const std::int64_t sum = std::int64_t(m_repeat) + p;
                // Stepping is bounded by 1 and the width of the field; m_repeatMin and m_repeatMax
                // are applied when the edit loses focus.
                m_repeat = std::uint32_t(std::clamp<std::int64_t>(sum, 1, 4294967295LL));
                SetText(IDC_REPEAT, QString::number(std::int32_t(m_repeat)));
                break;
            }
            }
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CTGGenContPulseSetup::OnOK()
{
    // The value the user was just told of is not told twice; OK stays refused on it.
    for (UINT id : {UINT(IDC_WIDTH), UINT(IDC_DELAY)})
        if (RefusedTime(id, false)) {
            // The dialog stays open with the focus on the first refused field, and nothing has
            // been written to the record yet.
            GetControl(id)->setFocus();
            return;
        }
    if (m_record) {
        // Values and units are stored together, since a width or delay means nothing without its
        // unit.
        PulserInstance& r = *m_record;
        r.gateWidth = m_width;
        r.gateWidthUnits = m_widthUnits;
        r.gateDelay = m_delay;
        r.gateDelayUnits = m_delayUnits;
        r.repeatPerWidthDelay = m_repeat;
        r.onChipAccumulations = m_gates;
    }
    CDialog::OnOK();
}

} // namespace timing

/*
 * Lets the user change a running pulser's gate through a private working copy, m_record.
 * OnInitDialog fills the copy from the stored instance values, with library defaults for gaps, and
 * converts the limits into the units on show. Typing, unit changes and spin clicks then alter only
 * the copy and its limits. OnOK is the one place where values go back to the store and out to the
 * generator, so closing without Apply drops the edits. The m_writing flag separates text set by
 * the program from text typed by the user.
 */
#include "timing/InteractiveGateDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"
#include "ui/SingleDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace timing {

namespace {

// Non-null while a dialog is open. Open tests it to refuse a second one, and the destructor clears
// it.
CTGInteractiveGateDlg* g_gate = nullptr;
const char* const kPlacement = "TG Intrctv Pls Dlg";

// Returns 0 when there is no controller, no GetParam entry, or the call does not return 1. Callers
// therefore cannot tell a failed read from a real 0, and treat both as "feature off".
std::int32_t ControllerParam(std::int32_t id)
{
    ControllerFunctionTable* c = GetCurrentController();
    std::int32_t value = 0;
    if (!c || !c->GetParam || c->GetParam(c, id, &value) != 1) return 0;
    return value;
}

// A missing controller or a missing function entry counts as not running.
bool ControllerRunning()
{
    ControllerFunctionTable* c = GetCurrentController();
    return c && c->IsExperimentReady && c->IsExperimentReady(c) != 0;
}

// Calls the focus-out of the gates edit.
class FocusOut : public QObject
{
public:
    explicit FocusOut(CTGInteractiveGateDlg* dialog) : m_dialog(dialog) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // CheckGates runs only once the field is left, because half-typed numbers can be out of
        // range: typing 50 passes through 5. Returning false lets the edit handle the event as
        // usual.
        if (event->type() == QEvent::FocusOut) m_dialog->CheckGates();
        return false;
    }

private:
    CTGInteractiveGateDlg* m_dialog;
};

} // namespace

CTGInteractiveGateDlg::CTGInteractiveGateDlg(fw::CWnd* parent) : fw::CDialog(IDD, parent)
{
    m_record.bracketPulse = 0;
    // Each keystroke updates the record, so OnOK needs no reading of the edits. An emptied field
    // is skipped, which keeps the last number while the user clears the text to type a new one.
    MapNotify(IDC_WIDTH, fw::EN_CHANGE, [this] {
        if (!m_writing && !GetDlgItemText(IDC_WIDTH).isEmpty())
            ::GetDlgItemDouble(this, IDC_WIDTH, m_record.gateWidth, false);
    });
    MapNotify(IDC_DELAY, fw::EN_CHANGE, [this] {
        if (!m_writing && !GetDlgItemText(IDC_DELAY).isEmpty())
            ::GetDlgItemDouble(this, IDC_DELAY, m_record.gateDelay, false);
    });
    MapNotify(IDC_GATES, fw::EN_CHANGE, [this] { OnGatesTyped(); });
    MapNotify(IDC_WIDTH_UNITS, fw::CBN_SELCHANGE, [this] { OnUnits(true); });
    MapNotify(IDC_DELAY_UNITS, fw::CBN_SELCHANGE, [this] { OnUnits(false); });
}

CTGInteractiveGateDlg::~CTGInteractiveGateDlg()
{
    // Covers a dialog that goes away without passing through OnCancel. The test keeps an instance
    // that is not the registered one from clearing the pointer or enabling the command.
    if (g_gate == this) {
        g_gate = nullptr;
        ::SetCommandEnable(kCommand, TRUE);
    }
}

CTGInteractiveGateDlg* CTGInteractiveGateDlg::Current() { return g_gate; }

CTGInteractiveGateDlg* CTGInteractiveGateDlg::Open()
{
    // A second request does nothing.
    if (g_gate) return nullptr;
    // OnInitDialog disables the command, so a failed opening has to enable it again or the user
    // could not retry.
    CTGInteractiveGateDlg* dialog = OpenSingleDialog(g_gate, nullptr, true);
    if (!dialog) ::SetCommandEnable(kCommand, TRUE);
    return dialog;
}

void CTGInteractiveGateDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Timing Generator Interactive Gate Width and Delay"));
    auto* page = new QVBoxLayout(area);
    auto* width = new QGroupBox(QStringLiteral("Gate Width"), area);
    auto* wl = new QGridLayout(width);
    wl->addWidget(AddControl(IDC_WIDTH, new QLineEdit(width)), 0, 0);
    wl->addWidget(AddControl(IDC_WIDTH_SPIN, new fw::CSpinStepper(width)), 0, 1);
    wl->addWidget(AddControl(IDC_WIDTH_UNITS, new QComboBox(width)), 0, 2);
    auto* fast = new QLabel(QStringLiteral("2 ns Board Is Enabled"), width);
    // Hidden until OnInitDialog finds the controller's fast pulse setting switched on.
    fast->hide();
    wl->addWidget(AddControl(IDC_FAST_PULSE, fast), 1, 0, 1, 3);
    page->addWidget(width);
    auto* delay = new QGroupBox(QStringLiteral("Gate Delay"), area);
    auto* dl = new QGridLayout(delay);
    auto* from = new QLabel(QStringLiteral("From External Trigger-In"), delay);
    from->setAlignment(Qt::AlignCenter);
    dl->addWidget(AddControl(IDC_DELAY_FROM, from), 0, 0, 1, 3);
    dl->addWidget(AddControl(IDC_DELAY, new QLineEdit(delay)), 1, 0);
    dl->addWidget(AddControl(IDC_DELAY_SPIN, new fw::CSpinStepper(delay)), 1, 1);
    dl->addWidget(AddControl(IDC_DELAY_UNITS, new QComboBox(delay)), 1, 2);
    page->addWidget(delay);
    auto* gates = new QGroupBox(QStringLiteral("On-CCD Accumulations"), area);
    AddControl(IDC_GATES_GROUP, gates);
    auto* gl = new QHBoxLayout(gates);
    gl->addWidget(AddControl(IDC_GATES_LABEL, new QLabel(QStringLiteral("Gates Per Exposure :"), gates)));
    auto* edit = new QLineEdit(gates);
    edit->installEventFilter(new FocusOut(this));
    gl->addWidget(AddControl(IDC_GATES, edit));
    gl->addWidget(AddControl(IDC_GATES_SPIN, new fw::CSpinStepper(gates)));
    page->addWidget(gates);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(QStringLiteral("Apply"), area);
    apply->setDefault(true);
    buttons->addWidget(AddControl(fw::IDOK, apply));
    buttons->addWidget(AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("Close"), area)));
    page->addLayout(buttons);
}

void CTGInteractiveGateDlg::SetText(fw::UINT id, const QString& text)
{
    // Setting the text raises the same change notification as typing. The flag makes the handlers
    // ignore it, so the formatted text is not parsed back over the exact value in the record.
    m_writing = true;
    SetDlgItemText(id, text);
    m_writing = false;
}

fw::BOOL CTGInteractiveGateDlg::OnInitDialog()
{
    fw::CDialog::OnInitDialog();
    ::SetCommandEnable(kCommand, FALSE);
    PlaceByName(QString::fromLatin1(kPlacement));
    // Without a set-up pulser there is no instance or generator to read from, so the rest of the
    // initialisation is skipped.
    if (!TakeSetUpPulser(this, m_record)) return TRUE;
    const intptr_t g = m_record.generator;
    const std::int16_t n = m_record.instance;
    // Missing values take the library's defaults; the modes come from the stored pulser.
    auto libraryDefault = [g](std::int32_t id) {
        QvtgRange range{};
        IsParamAvailable(g, id, &range);
        return range.defaultValue;
    };
    // The numeric keys here (110, 111, 108, 109, and 199 for the gates below) are the ones OnOK
    // writes. Change them in both places together.
    if (!ReadPulserInstanceValue(n, 110, &m_record.gateDelay)) m_record.gateDelay = libraryDefault(TGC_PULSE_DELAY);
    if (!ReadPulserInstanceValue(n, 111, &m_record.gateDelayUnits))
        m_record.gateDelayUnits = std::int16_t(libraryDefault(TGC_PULSE_DELAY_UNITS));
    if (!ReadPulserInstanceValue(n, 108, &m_record.gateWidth)) m_record.gateWidth = libraryDefault(TGC_PULSE_WIDTH);
    if (!ReadPulserInstanceValue(n, 109, &m_record.gateWidthUnits))
        m_record.gateWidthUnits = std::int16_t(libraryDefault(TGC_PULSE_WIDTH_UNITS));
    // The results are ignored on purpose of flow: a value that is not stored leaves the field as
    // TakeSetUpPulser set it up.
    ReadPulserInstanceValue(n, 114, &m_record.triggerMode);
    ReadPulserInstanceValue(n, 207, &m_record.delayFrom);
    ReadPulserInstanceValue(n, 134, &m_record.pulsingMode);
    LoadPulserLimits(m_record);

    // One row per group box. The pointers lead into m_record and the limit members, so a single
    // loop can fill both width and delay.
    struct Side
    {
        std::int32_t valueId, unitsId;
        fw::UINT combo, spin, edit;
        std::int16_t* units;
        double *value, *minimum, *maximum;
    };
    const Side sides[] = {
        {TGC_PULSE_WIDTH, TGC_PULSE_WIDTH_UNITS, IDC_WIDTH_UNITS, IDC_WIDTH_SPIN, IDC_WIDTH, &m_record.gateWidthUnits,
         &m_record.gateWidth, &m_widthMin, &m_widthMax},
        {TGC_PULSE_DELAY, TGC_PULSE_DELAY_UNITS, IDC_DELAY_UNITS, IDC_DELAY_SPIN, IDC_DELAY, &m_record.gateDelayUnits,
         &m_record.gateDelay, &m_delayMin, &m_delayMax},
    };
    for (const Side& s : sides) {
        // The units come first because the limits below are converted into them.
        SelectUnitsOrDefault(g, s.unitsId, this, s.combo, *s.units);
        QvtgRange range{};
        // The library gives its range in its own default units, not in the units on show. With a
        // default of milliseconds and a record in microseconds, a maximum of 2 becomes 2000.
        // Without a range, the limits are 0 to 1e12 in whatever unit is selected.
        const auto libraryUnits = std::int16_t(libraryDefault(s.unitsId));
        if (IsParamAvailable(g, s.valueId, &range)) {
            *s.minimum = ::ConvertTimeUnits(range.minimum, libraryUnits, *s.units);
            *s.maximum = ::ConvertTimeUnits(range.maximum, libraryUnits, *s.units);
        } else {
            *s.minimum = 0;
            *s.maximum = 1e12;
        }
        // The spin works as an offset from 0 rather than holding the value itself; OnWndMsg reads
        // the offset and sets it back to 0.
        SetRelativeSpin(Stepper(s.spin), {{0, 1}, {3, 10}, {6, 100}});
        SetText(s.edit, FormatValue(*s.value));
    }
    // With fast pulse on, the width can be seen but not changed. The stored width stays in the
    // record, and OnOK still writes it and sends it with the delay.
    if (ControllerParam(ostrel::EXP_FAST_PULSE_ENABLE) != 0) {
        for (fw::UINT id : {IDC_WIDTH, IDC_WIDTH_SPIN, IDC_WIDTH_UNITS})
            EnableControl(id, false);
        ShowControl(IDC_FAST_PULSE, true);
    }
    // The starting point of the delay is shown only for trigger mode 1, and only if the generator
    // has that parameter. An unnamed value shows as "From Unknown"; in other cases the label is
    // hidden.
    if (m_record.triggerMode == 1 && IsParamAvailable(g, TGC_PULSE_DELAY_FROM)) {
        QString text;
        if (!GetTGEnumString(uint32_t(g), TGC_PULSE_DELAY_FROM, m_record.delayFrom, text) || text.isEmpty())
            text = QStringLiteral("Unknown");
        SetDlgItemText(IDC_DELAY_FROM, QStringLiteral("From %1").arg(text));
    } else {
        ShowControl(IDC_DELAY_FROM, false);
    }
    QvtgRange gates{};
    // A generator without this parameter gets the fixed range 1 to 1 and no gates controls. With
    // it, a count that was never stored starts at 1.
    if (IsParamAvailable(g, TGC_ON_CHIP_ACCUM, &gates)) {
        if (!ReadPulserInstanceValue(n, 199, &m_record.onChipAccumulations)) m_record.onChipAccumulations = 1;
        SetRelativeSpin(Stepper(IDC_GATES_SPIN), {{0, 1}, {3, 10}, {6, 100}});
        SetText(IDC_GATES, QString::number(m_record.onChipAccumulations));
        m_gatesMin = std::uint32_t(gates.minimum);
        m_gatesMax = std::uint32_t(gates.maximum);
    } else {
        m_gatesMin = m_gatesMax = 1;
        for (fw::UINT id : {IDC_GATES_GROUP, IDC_GATES_LABEL, IDC_GATES, IDC_GATES_SPIN})
            ShowControl(id, false);
    }
    return TRUE;
}

// Changing the unit keeps the number and changes its meaning: 50 microseconds becomes 50
// milliseconds. Only the limits are converted, so a range of 0 to 2000 microseconds becomes 0 to 2
// milliseconds, and the next spin click clamps the value to that.
void CTGInteractiveGateDlg::OnUnits(bool width)
{
    fw::CComboBox combo = ComboBox(width ? IDC_WIDTH_UNITS : IDC_DELAY_UNITS);
    const int sel = combo.GetCurSel();
    if (sel < 0) return;
    std::int16_t& units = width ? m_record.gateWidthUnits : m_record.gateDelayUnits;
    const auto next = std::int16_t(combo.GetItemData(sel));
    double& minimum = width ? m_widthMin : m_delayMin;
    double& maximum = width ? m_widthMax : m_delayMax;
    // Both conversions need the old unit, so units is overwritten last.
    minimum = ::ConvertTimeUnits(minimum, units, next);
    maximum = ::ConvertTimeUnits(maximum, units, next);
    units = next;
}

// Refuses only the step from exactly 1 to more than 1 while the controller runs with continuous
// cleans; going from 2 to 5 passes. OnOK handles the idle controller by switching the cleans off.
bool CTGInteractiveGateDlg::GatesMayChange(std::uint32_t next)
{
    if (GetCurrentController() && ControllerParam(ostrel::EXP_CONT_CLNS) != 0 && ControllerRunning() &&
        m_record.onChipAccumulations == 1 && next > 1) {
        // OnWndMsg drops gates spin steps while this is set, so a spin that keeps repeating cannot
        // stack up further messages.
        m_messageShowing = true;
        hw::ShowHardwareMessage(
            0, "Pulses Per Exposure Cannot Be Changed From 1 While Controller Is Running With Continuous Cleans");
        m_messageShowing = false;
        return false;
    }
    return true;
}

void CTGInteractiveGateDlg::OnGatesTyped()
{
    if (m_writing) return;
    if (m_ignoreNextChange) {
        m_ignoreNextChange = false;
        return;
    }
    std::uint32_t next = m_record.onChipAccumulations;
    // Text that is not a number is ignored and the previous count stays in the record.
    if (!::GetDlgItemUnsigned(this, IDC_GATES, next) && !GetDlgItemText(IDC_GATES).isEmpty()) return;
    if (GatesMayChange(next)) {
        m_record.onChipAccumulations = next;
    } else {
        // A refused count is replaced by the old one. SetText keeps this from coming back here as
        // typed input.
        SetText(IDC_GATES, QString::number(m_record.onChipAccumulations));
    }
}

// Tests the count in the record, not the text. With limits 1 to 250 and 300 typed, it offers 250;
// Yes puts 250 in both record and edit, No leaves 300 in place.
void CTGInteractiveGateDlg::CheckGates()
{
    const std::uint32_t gates = m_record.onChipAccumulations;
    const bool above = gates > m_gatesMax, below = gates < m_gatesMin;
    if (!above && !below) return;
    const std::uint32_t limit = above ? m_gatesMax : m_gatesMin;
    const QString bound = above ? QStringLiteral("Maximum") : QStringLiteral("Minimum");
    const QString question =
        QStringLiteral("The %1 Of %2 Is %3 Than The %4 Of %5 !  Do You Want To Reset This Value To The %6?")
            .arg(QStringLiteral("Repeat Width/Delay"), QString::asprintf("%ld", long(gates)),
                 above ? QStringLiteral("Greater") : QStringLiteral("Less"), bound,
                 QString::asprintf("%ld", long(limit)), bound);
    if (fw::MessageBox(question, QString(), fw::MB_YESNO | fw::MB_ICONQUESTION) != fw::IDYES) return;
    m_record.onChipAccumulations = limit;
    SetText(IDC_GATES, QString::number(limit));
}

fw::BOOL CTGInteractiveGateDlg::OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam,
                                        fw::LRESULT* pResult)
{
    if (message == fw::WM_VSCROLL) {
        for (fw::UINT spinId : {IDC_WIDTH_SPIN, IDC_DELAY_SPIN, IDC_GATES_SPIN}) {
            fw::CSpinStepper* spin = Stepper(spinId);
            // The message carries the sending spin's widget pointer in lParam. Scrolls from
            // anything else fall through to the base class.
            if (!spin || reinterpret_cast<QWidget*>(lParam) != static_cast<QWidget*>(spin)) continue;
            const int position = spin->GetPos32();
            // The offset is read first and then cleared, so that the next click again counts from
            // 0.
            spin->SetPos32(0);
            if (pResult) *pResult = 0;
            if (position == 0) return TRUE;
            if (spinId == IDC_GATES_SPIN) {
                if (m_messageShowing) return TRUE;
                // Wide, then clamped: stepping down from 1 never wraps to a huge count.
                const long long next = std::clamp<long long>(
                    static_cast<long long>(m_record.onChipAccumulations) + position, m_gatesMin, m_gatesMax);
                // Written without SetText on purpose: m_writing stays false, so OnGatesTyped runs,
                // applies the continuous cleans check and stores the count. Using SetText here
                // would change the text but not the record.
                SetDlgItemText(IDC_GATES, QString::number(next));
                return TRUE;
            }
            const bool width = spinId == IDC_WIDTH_SPIN;
            double& value = width ? m_record.gateWidth : m_record.gateDelay;
            const double step = width ? m_record.gateWidthIncrement : m_record.gateDelayIncrement;
            const double minimum = width ? m_widthMin : m_delayMin, maximum = width ? m_widthMax : m_delayMax;
            // Offset times step is added to the value, then clamped. A value of 10 with step 0.5
            // and offset 3 gives 11.5; offset -30 gives -5, which a minimum of 0 raises to 0.
            double next = position * step + value;
            if (next < minimum)
                next = minimum;
            else if (next > maximum)
                next = maximum;
            // The record is set directly because SetText keeps the change handler from doing it.
            value = RoundSpinValue(next);
            SetText(width ? IDC_WIDTH : IDC_DELAY, FormatValue(value));
            return TRUE;
        }
    }
    return fw::CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// Applies the values and leaves the dialog open for further changes. The generator handle is
// fetched afresh, since the binding can change while this modeless dialog is up; without one,
// nothing is stored or sent.
void CTGInteractiveGateDlg::OnOK()
{
    const ActivePulserRecord* active = GetActivePulserRecord();
    m_record.generator = active && IsTimingGeneratorBound() ? active->generator : 0;
    if (!m_record.generator) return;
    const intptr_t g = m_record.generator;
    const std::int16_t n = m_record.instance;
    {
        WaitCursor wait(true);
        WritePulserInstanceValue(n, 110, m_record.gateDelay);
        WritePulserInstanceValue(n, 111, m_record.gateDelayUnits);
        WritePulserInstanceValue(n, 108, m_record.gateWidth);
        WritePulserInstanceValue(n, 109, m_record.gateWidthUnits);
        std::uint32_t arrayUnits = 0;
        // The live gate is sent in the generator's array units, so they must be read before the
        // conversion below.
        const bool unitsKnown = TG().QVTG_GetULongParam(uint32_t(g), TGC_SEQ_ARRAY_UNITS, &arrayUnits, 0) != 0;
        if (IsParamAvailable(g, TGC_ON_CHIP_ACCUM)) {
            WritePulserInstanceValue(n, 199, m_record.onChipAccumulations);
            TG().QVTG_SetULongParam(uint32_t(g), TGC_ON_CHIP_ACCUM, uintptr_t(m_record.onChipAccumulations), 0);
            ControllerFunctionTable* c = GetCurrentController();
            // More than one gate per exposure does not go with continuous cleans, so they are
            // turned off here, but only while the controller is idle.
            if (c && c->SetParam && ControllerParam(ostrel::EXP_CONT_CLNS) != 0 && !ControllerRunning() &&
                m_record.onChipAccumulations > 1)
                c->SetParam(c, ostrel::EXP_CONT_CLNS, 0);
            // Comes after the new count is set, so that the timing pattern is processed with it.
            TG().QVTG_Process(uint32_t(g), TGP_SET_TIMING_PATTERN);
        }
        // Values in an unknown unit are stored but not sent live.
        if (unitsKnown) {
            const auto au = std::int16_t(arrayUnits);
            // Width and delay each have their own unit and are brought to the common one: 2
            // microseconds goes out as 2000 if the array units are nanoseconds.
            TG().QVTG_SetGateLive(uint32_t(g), ::ConvertTimeUnits(m_record.gateWidth, m_record.gateWidthUnits, au),
                                  ::ConvertTimeUnits(m_record.gateDelay, m_record.gateDelayUnits, au));
        }
        // The counter is loaded from RAM only if the reset before it succeeded.
        if (m_record.type == QV_STROBIX && m_record.pulsingMode == 0 &&
            TG().QVTG_Process(uint32_t(g), TGP_RESET_COUNTER_RAM))
            TG().QVTG_Process(uint32_t(g), TGP_LOAD_COUNTER_FROM_RAM);
    }
    SetDlgItemText(fw::IDCANCEL, QStringLiteral("Close"));
}

void CTGInteractiveGateDlg::OnCancel()
{
    ::SetCommandEnable(kCommand, TRUE);
    // The dialog is modeless, so it is closed by destroying its window; edits that were not
    // applied are lost.
    DestroyWindow();
}

} // namespace timing

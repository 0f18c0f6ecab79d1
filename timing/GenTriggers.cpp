/*
 * Builds two property pages that edit the sheet's working pulser record in place, one for the
 * input trigger settings and one for the auxiliary trigger delay. OnInitDialog copies the record
 * into the controls and hides or limits them by what the generator reports; after that, clicks,
 * typed text and spin scrolls go straight back into the record. Both pages hold a pointer into the
 * sheet, so the sheet must outlive them, and without a sheet the pointer is null and the handlers
 * store nothing. Text written by code passes through SetText, whose m_writing flag keeps the
 * change notification from parsing it back. Nothing here is sent to the generator; it is only
 * queried.
 */
#include "timing/GenTriggers.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "timing/GenSheet.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace fw;

namespace timing {

IMPLEMENT_DYNAMIC(CTGGenBaseTriggers, CQVPropPage)
IMPLEMENT_DYNAMIC(CTGGenTriggers, CTGGenBaseTriggers)
IMPLEMENT_DYNAMIC(CTGAuxTrigOut, CQVPropPage)

namespace {
using T = CTGGenTriggers;

// Gives both pages' spins the same table, so the position read in OnWndMsg is a relative count of
// steps, which is then multiplied by the field's own increment.
void SetSpin(CSpinStepper* spin)
{
    SetRelativeSpin(spin, {{0, 1}, {3, 10}, {6, 100}});
}

// False covers four cases: library not bound, no generator, failed read, or a stored zero. The
// bound test comes first so that TG() is not called before the library is there.
bool ReadFlag(intptr_t generator, std::int32_t id)
{
    uint32_t value = 0;
    return IsTimingGeneratorBound() && generator &&
           TG().QVTG_GetULongParam(uint32_t(generator), id, &value, 0) && value != 0;
}
} // namespace

CTGGenBaseTriggers::CTGGenBaseTriggers(UINT templateId, std::int32_t, const QString& caption)
    : CQVPropPage(templateId, caption)
{
}

CTGGenTriggers::CTGGenTriggers() : CTGGenBaseTriggers(IDD, 0, QStringLiteral("Triggers"))
{
    // The handler captures the field and value by copy because it runs long after this constructor
    // has returned. Only the mode buttons pass update, since the other choices do not change which
    // controls are enabled. Clicking Negative, for example, stores 0 in slope, which OnInitDialog
    // later shows as Negative again.
    auto set = [this](UINT id, std::int16_t PulserInstance::*field, std::int16_t value, bool update = false) {
        MapNotify(id, BN_CLICKED, [this, field, value, update] {
            if (!m_record) return;
            m_record->*field = value;
            if (update) UpdateStates();
        });
    };
    set(IDC_INTERNAL, &PulserInstance::triggerMode, 0, true);
    set(IDC_EXTERNAL, &PulserInstance::triggerMode, 1, true);
    set(IDC_POSITIVE, &PulserInstance::slope, 1);
    set(IDC_NEGATIVE, &PulserInstance::slope, 0);
    set(IDC_HIGH, &PulserInstance::termination, 1);
    set(IDC_FIFTY, &PulserInstance::termination, 0);
    set(IDC_AC, &PulserInstance::coupling, 0);
    set(IDC_DC, &PulserInstance::coupling, 1);
    set(IDC_FROM_TRIGGER, &PulserInstance::delayFrom, 1601);
    set(IDC_FROM_T0, &PulserInstance::delayFrom, 1602);
    // Typed text goes to the record as it changes; the frequency and threshold limits are applied
    // to spin steps in OnWndMsg, not here.
    MapNotify(IDC_FREQ, EN_CHANGE, [this] {
        if (m_record && !m_writing) ::GetDlgItemDouble(this, IDC_FREQ, m_record->triggerFrequency, false);
    });
    MapNotify(IDC_THRESH, EN_CHANGE, [this] {
        if (m_record && !m_writing) ::GetDlgItemDouble(this, IDC_THRESH, m_record->threshold, true);
    });
}

CTGGenTriggers::CTGGenTriggers(std::int32_t) : CTGGenTriggers() {}

void CTGGenTriggers::CreateControls()
{
    // Controls are registered under their ids here, and the other methods reach them only by id,
    // so an id changed here must change there too.
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* frame = new QGroupBox(QStringLiteral("Input Trigger Mode"), area);
    AddControl(1543, frame);
    page->addWidget(frame);
    auto* grid = new QGridLayout(frame);
    // Each pair of radios is exclusive within its own box.
    auto pair = [&](int row, UINT labelId, const char* label, UINT a, const char* ta, UINT b, const char* tb) {
        grid->addWidget(AddControl(labelId, new QLabel(QString::fromLatin1(label), frame)), row, 0);
        auto* box = new QWidget(frame);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(AddControl(a, new QRadioButton(QString::fromLatin1(ta), box)));
        h->addWidget(AddControl(b, new QRadioButton(QString::fromLatin1(tb), box)));
        // The box spans columns 1 to 3, which the value rows use for edit, spin and units, so the
        // labels in column 0 stay aligned.
        grid->addWidget(box, row, 1, 1, 3);
    };
    // The mode buttons get a parent widget of their own; placed directly in the frame they would
    // share a parent with whatever radios were added there and be exclusive with them.
    auto modeBox = new QWidget(frame);
    auto* modeRow = new QHBoxLayout(modeBox);
    modeRow->addWidget(AddControl(IDC_INTERNAL, new QRadioButton(QStringLiteral("Internal"), modeBox)));
    modeRow->addWidget(AddControl(IDC_EXTERNAL, new QRadioButton(QStringLiteral("External"), modeBox)));
    grid->addWidget(modeBox, 0, 0, 1, 4);
    auto value = [&](int row, UINT labelId, const char* label, UINT edit, UINT spin, UINT unitsId, const char* units) {
        grid->addWidget(AddControl(labelId, new QLabel(QString::fromLatin1(label), frame)), row, 0);
        grid->addWidget(AddControl(edit, new QLineEdit(frame)), row, 1);
        grid->addWidget(AddControl(spin, new CSpinStepper(frame)), row, 2);
        grid->addWidget(AddControl(unitsId, new QLabel(QString::fromLatin1(units), frame)), row, 3);
    };
    value(1, IDC_FREQ_LABEL, "Frequency :", IDC_FREQ, IDC_FREQ_SPIN, IDC_FREQ_UNITS, "Hz");
    value(2, IDC_THRESH_LABEL, "Threshold :", IDC_THRESH, IDC_THRESH_SPIN, IDC_THRESH_UNITS, "Volts");
    pair(3, IDC_SLOPE_LABEL, "Slope :", IDC_POSITIVE, "Positive", IDC_NEGATIVE, "Negative");
    pair(4, IDC_COUPLING_LABEL, "Coupling :", IDC_AC, "AC", IDC_DC, "DC");
    pair(5, IDC_TERM_LABEL, "Termination :", IDC_HIGH, "High", IDC_FIFTY, "50 Ohms");
    pair(6, IDC_FROM_LABEL, "Gate Delay From :", IDC_FROM_TRIGGER, "Ext Trigger-In", IDC_FROM_T0, "T0 Out");
    page->addStretch(1);
}

void CTGGenTriggers::SetText(UINT id, const QString& text)
{
    // The flag must be up before the text changes, or the EN_CHANGE handler would replace the
    // record's value with the formatted text.
    m_writing = true;
    SetDlgItemText(id, text);
    m_writing = false;
}

BOOL CTGGenTriggers::OnInitDialog()
{
    // The record is known only once the page has an owner sheet, so it is fetched here and not in
    // the constructor.
    if (auto* sheet = dynamic_cast<CTGGenSheet*>(GetOwnerSheet())) m_record = &sheet->Record();
    CQVPropPage::OnInitDialog();
    if (!m_record) return TRUE; // outside a sheet: the template only
    const PulserInstance& r = *m_record;
    const intptr_t g = r.generator;
    SetSpin(Stepper(IDC_FREQ_SPIN));
    SetSpin(Stepper(IDC_THRESH_SPIN));
    SetText(IDC_FREQ, FormatValue(r.triggerFrequency));
    SetText(IDC_THRESH, FormatValue(r.threshold));
    // A setting the generator lacks has its label and both buttons hidden, while its value in the
    // record is left as it was.
    if (IsParamAvailable(g, TGC_SLOPE))
        CheckDlgButton(r.slope ? IDC_POSITIVE : IDC_NEGATIVE, 1);
    else
        for (UINT id : {IDC_SLOPE_LABEL, IDC_POSITIVE, IDC_NEGATIVE}) ShowControl(id, false);
    CheckDlgButton(r.termination ? IDC_HIGH : IDC_FIFTY, 1);
    if (IsParamAvailable(g, TGC_COUPLING))
        CheckDlgButton(r.coupling == 1 ? IDC_DC : IDC_AC, 1);
    else
        for (UINT id : {IDC_COUPLING_LABEL, IDC_AC, IDC_DC}) ShowControl(id, false);
    // The delay origin needs the parameter and both flags; a flag that cannot be read counts as
    // off and hides the choice. Any stored value other than 1601 shows as T0 Out.
    if (IsParamAvailable(g, TGC_PULSE_DELAY_FROM) && ReadFlag(g, TGC_CLB_ACTIVE) && ReadFlag(g, TGC_INSTR_CLB_ACTIVE))
        CheckDlgButton(r.delayFrom == 1601 ? IDC_FROM_TRIGGER : IDC_FROM_T0, 1);
    else
        for (UINT id : {IDC_FROM_LABEL, IDC_FROM_TRIGGER, IDC_FROM_T0}) ShowControl(id, false);
    // Must come before UpdateStates, which reads the mode from the Internal button and not from
    // the record.
    CheckDlgButton(r.triggerMode == 0 ? IDC_INTERNAL : IDC_EXTERNAL, 1);
    UpdateStates();
    return TRUE;
}

// The frequency belongs to internal triggering and the rest to external, so exactly one of the two
// groups is enabled. Termination and hidden controls are switched along with the others.
void CTGGenTriggers::UpdateStates()
{
    const bool internal = IsDlgButtonChecked(IDC_INTERNAL) != 0;
    for (UINT id : {IDC_FREQ_LABEL, IDC_FREQ, IDC_FREQ_SPIN, IDC_FREQ_UNITS}) EnableControl(id, internal);
    for (UINT id : {IDC_THRESH_LABEL, IDC_THRESH, IDC_THRESH_SPIN, IDC_THRESH_UNITS, IDC_SLOPE_LABEL, IDC_POSITIVE,
                    IDC_NEGATIVE, IDC_TERM_LABEL, IDC_HIGH, IDC_FIFTY, IDC_COUPLING_LABEL, IDC_AC, IDC_DC,
                    IDC_FROM_LABEL, IDC_FROM_TRIGGER, IDC_FROM_T0})
        EnableControl(id, !internal);
}

BOOL CTGGenTriggers::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && m_record) {
        // The scroll message carries the sending widget in lParam; the spins are compared as
        // QWidget pointers because that is the type it is read back as.
        auto* source = reinterpret_cast<QWidget*>(lParam);
        PulserInstance& r = *m_record;
        struct Spin {
            UINT spin, edit;
            double* value;
            double step, min, max;
        };
        // Rebuilt for each scroll message so that it uses the record's present increments and
        // limits; value points into the record, so the result is stored directly.
        const Spin spins[] = {
            {IDC_FREQ_SPIN, IDC_FREQ, &r.triggerFrequency, r.frequencyIncrement, r.frequencyMin, r.frequencyMax},
            {IDC_THRESH_SPIN, IDC_THRESH, &r.threshold, r.thresholdIncrement, r.thresholdMin, r.thresholdMax}};
        for (const Spin& s : spins) {
            CSpinStepper* spin = Stepper(s.spin);
            if (!spin || static_cast<QWidget*>(spin) != source) continue;
            // The end of a scroll carries no step, so it leaves the loop and goes on to the base
            // class.
            if (LOWORD(wParam) == SB_ENDSCROLL) break;
            const int p = spin->GetPos32();
            // Zeroing the position makes the next reading relative again; otherwise steps already
            // applied would be added twice.
            spin->SetPos32(0);
            // With a value of 10, a step of 1 and a minimum of 5, a position of -3 gives 7, while
            // -8 gives 2 and is raised to 5.
            double next = p * s.step + *s.value;
            if (next < s.min)
                next = s.min;
            else if (next > s.max)
                next = s.max;
            *s.value = RoundSpinValue(next);
            SetText(s.edit, FormatValue(*s.value));
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CTGGenBaseTriggers::OnWndMsg(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------

CTGAuxTrigOut::CTGAuxTrigOut(CTGGenSheet* sheet)
    : CQVPropPage(IDD, QStringLiteral("Aux. Trig. Out")), m_sheet(sheet), m_record(sheet ? &sheet->Record() : nullptr)
{
    MapNotify(IDC_DELAY, EN_CHANGE, [this] {
        if (m_record && !m_writing) ::GetDlgItemDouble(this, IDC_DELAY, m_record->auxDelay, false);
    });
    // A new selection converts the delay and its limits together, see OnUnits.
    MapNotify(IDC_UNITS, CBN_SELCHANGE, [this] { OnUnits(); });
}

void CTGAuxTrigOut::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* group = new QGroupBox(QStringLiteral("Auxiliary Trigger Out"), area);
    AddControl(IDC_GROUP, group);
    auto* row = new QHBoxLayout(group);
    row->addWidget(AddControl(IDC_LABEL, new QLabel(QStringLiteral("Delay From T0 :"), group)));
    row->addWidget(AddControl(IDC_DELAY, new QLineEdit(group)));
    row->addWidget(AddControl(IDC_SPIN, new CSpinStepper(group)));
    row->addWidget(AddControl(IDC_UNITS, new QComboBox(group)));
    page->addWidget(group);
    page->addStretch(1);
}

void CTGAuxTrigOut::SetText(const QString& text)
{
    m_writing = true;
    SetDlgItemText(IDC_DELAY, text);
    m_writing = false;
}

BOOL CTGAuxTrigOut::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    if (!m_record) return TRUE;
    PulserInstance& r = *m_record;
    const intptr_t g = r.generator;
    QvtgRange range{};
    // Limits and step come from the generator when it offers the delay; otherwise the fixed
    // fallback below keeps the spin usable without one.
    if (IsParamAvailable(g, TGC_AUX_DELAY, &range)) {
        m_min = range.minimum;
        m_max = range.maximum;
        m_step = range.increment;
    } else {
        m_min = 0;
        m_max = 20000000;
        m_step = 1.0;
    }
    SetSpin(Stepper(IDC_SPIN));
    SetText(FormatValue(r.auxDelay));
    SelectUnitsOrDefault(g, TGC_AUX_DELAY_UNITS, this, IDC_UNITS, r.auxDelayUnits);
    return TRUE;
}

void CTGAuxTrigOut::OnUnits()
{
    if (!m_record) return;
    CComboBox combo = ComboBox(IDC_UNITS);
    const int sel = combo.GetCurSel();
    // A negative index means nothing is selected, so there is no item data to read.
    if (sel < 0) return;
    PulserInstance& r = *m_record;
    const auto next = std::int16_t(combo.GetItemData(sel));
    // The old unit must be saved before the record takes the new one, because all three
    // conversions below start from it.
    const std::int16_t old = r.auxDelayUnits;
    r.auxDelayUnits = next;
    // The limits are converted in place, so they must always be in the record's current unit;
    // skipping one change would make every later conversion wrong.
    m_min = ::ConvertTimeUnits(m_min, old, next);
    m_max = ::ConvertTimeUnits(m_max, old, next);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    r.auxDelay = std::clamp(::ConvertTimeUnits(r.auxDelay, old, next), m_min, std::max(m_min, m_max));
    SetText(FormatValue(r.auxDelay));
}

BOOL CTGAuxTrigOut::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && m_record) {
        CSpinStepper* spin = Stepper(IDC_SPIN);
        if (spin && reinterpret_cast<QWidget*>(lParam) == static_cast<QWidget*>(spin)) {
            // Unlike on the trigger page, the end of a scroll is consumed here, without touching
            // the delay.
            if (LOWORD(wParam) != SB_ENDSCROLL) {
                const int p = spin->GetPos32();
                spin->SetPos32(0);
                // With the fallback limits and step, a delay of 19999995 and a position of 10 give
                // 20000005, which the next line cuts to 20000000.
                double next = p * m_step + m_record->auxDelay;
                next = next < m_min ? m_min : (next > m_max ? m_max : next);
                m_record->auxDelay = RoundSpinValue(next);
                SetText(FormatValue(m_record->auxDelay));
            }
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CQVPropPage::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace timing

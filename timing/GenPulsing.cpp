/*
 * Edits the pulsing, gating, bracket and burst settings straight in the sheet's record; its own
 * library calls only read. OnInitDialog finds the record, hides what the generator does not offer
 * and replaces values outside its ranges. After that a click stores its value first, and the
 * bracket, start and burst handlers go on to RefreshBracket, which decides from the gate delay,
 * the trigger mode and the burst what may be chosen. That check can itself switch bracket pulsing
 * off in the record. The handlers do nothing until m_record is set.
 */
#include "timing/GenPulsing.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "timing/GatingSetup.h"
#include "timing/GenSheet.h"
#include "timing/PulserHelpers.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace fw;

namespace timing {

IMPLEMENT_DYNAMIC(CTGGenPulsing, CQVPropPage)

namespace {
using P = CTGGenPulsing;
constexpr std::int32_t kFastPulseEnable = 233;
// In seconds, so 500 ns; it stands when the library does not give both a minimum delay and its
// unit.
constexpr double kDefaultBracketMinimum = 5e-7;
// Includes the anticipator controls, so hiding or disabling this list covers them too. The
// below-minimum label is left out because it appears on a condition of its own.
constexpr std::initializer_list<UINT> kStartControls = {P::IDC_START_GROUP,       P::IDC_START_MAIN,
                                                        P::IDC_START_MAIN_BURST,  P::IDC_START_PRETRIGGER,
                                                        P::IDC_START_ANTICIPATOR, P::IDC_ANTICIPATE_TIME,
                                                        P::IDC_ANTICIPATE_SPIN,   P::IDC_ANTICIPATE_LABEL,
                                                        P::IDC_ANTICIPATE_UNITS};
constexpr std::initializer_list<UINT> kAnticipatorControls = {P::IDC_START_ANTICIPATOR, P::IDC_ANTICIPATE_TIME,
                                                              P::IDC_ANTICIPATE_SPIN, P::IDC_ANTICIPATE_LABEL,
                                                              P::IDC_ANTICIPATE_UNITS};
constexpr std::initializer_list<UINT> kBurstControls = {P::IDC_BURST_COUNT,        P::IDC_BURST_COUNT_SPIN,
                                                        P::IDC_BURST_COUNT_LABEL,  P::IDC_BURST_PERIOD,
                                                        P::IDC_BURST_PERIOD_SPIN,  P::IDC_BURST_PERIOD_LABEL,
                                                        P::IDC_BURST_PERIOD_UNITS};
constexpr std::initializer_list<UINT> kStartRadios = {P::IDC_START_MAIN, P::IDC_START_MAIN_BURST,
                                                      P::IDC_START_PRETRIGGER, P::IDC_START_ANTICIPATOR};

void SetSpin(CSpinStepper* spin, std::initializer_list<std::pair<int, int>> accel)
{
    SetRelativeSpin(spin, accel);
}
} // namespace

CTGGenPulsing::CTGGenPulsing() : CQVPropPage(IDD, QStringLiteral("Gating"))
{
    MapNotify(IDC_SETUP, BN_CLICKED, [this] { OnSetup(); });
    MapNotify(IDC_REPETITIVE, BN_CLICKED, [this] { OnPulsingMode(0); });
    MapNotify(IDC_SEQUENTIAL, BN_CLICKED, [this] { OnPulsingMode(1); });
    MapNotify(IDC_GATING_ON, BN_CLICKED, [this] { OnGatingMode(1); });
    MapNotify(IDC_GATING_OFF, BN_CLICKED, [this] { OnGatingMode(0); });
    MapNotify(IDC_BRACKET_ON, BN_CLICKED, [this] { OnBracketPulse(1); });
    MapNotify(IDC_BRACKET_OFF, BN_CLICKED, [this] { OnBracketPulse(0); });
    // The start values do not follow the order on the page: 1 is Main + Burst, 2 Main, 3
    // Pre-Trigger and 4 Anticipator.
    MapNotify(IDC_START_MAIN, BN_CLICKED, [this] { OnBracketStart(2); });
    MapNotify(IDC_START_MAIN_BURST, BN_CLICKED, [this] { OnBracketStart(1); });
    MapNotify(IDC_START_PRETRIGGER, BN_CLICKED, [this] { OnBracketStart(3); });
    MapNotify(IDC_START_ANTICIPATOR, BN_CLICKED, [this] { OnBracketStart(4); });
    MapNotify(IDC_BURST_ON, BN_CLICKED, [this] { OnBurst(1); });
    MapNotify(IDC_BURST_OFF, BN_CLICKED, [this] { OnBurst(0); });
    MapNotify(IDC_BURST_COUNT, EN_CHANGE, [this] {
        // The reader stores the number (0 for an empty text) and keeps the value on a refusal.
        if (m_record && !m_writing) ::GetDlgItemWord(this, IDC_BURST_COUNT, m_record->burstCount, false);
    });
    MapNotify(IDC_BURST_PERIOD, EN_CHANGE, [this] {
        if (m_record && !m_writing) ::GetDlgItemDouble(this, IDC_BURST_PERIOD, m_record->burstPeriod, false);
    });
}

CTGGenPulsing::CTGGenPulsing(std::int32_t) : CTGGenPulsing() {}

CTGGenSheet* CTGGenPulsing::Sheet() const
{
    return dynamic_cast<CTGGenSheet*>(GetOwnerSheet());
}

void CTGGenPulsing::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    // Qt makes radio buttons exclusive among siblings, so the parent passed here decides which
    // buttons switch each other off.
    auto radio = [&](UINT id, const char* text, QWidget* parent) {
        return AddControl(id, new QRadioButton(QString::fromLatin1(text), parent));
    };
    auto group = [&](UINT id, const char* text) {
        auto* g = new QGroupBox(QString::fromLatin1(text), area);
        if (id) AddControl(id, g);
        return g;
    };

    QGroupBox* mode = group(0, "Mode");
    auto* modeRow = new QVBoxLayout(mode);
    modeRow->addWidget(radio(IDC_REPETITIVE, "Repetitive", mode));
    modeRow->addWidget(radio(IDC_SEQUENTIAL, "Sequential", mode));
    modeRow->addWidget(AddControl(IDC_SETUP, new QPushButton(QStringLiteral("Setup..."), mode)));
    page->addWidget(mode, 0, 0);

    QGroupBox* gating = group(IDC_GATING_GROUP, "Gating Mode (HV Pulsing)");
    auto* gatingRow = new QVBoxLayout(gating);
    gatingRow->addWidget(radio(IDC_GATING_ON, "Enabled", gating));
    gatingRow->addWidget(radio(IDC_GATING_OFF, "Disabled", gating));
    page->addWidget(gating, 0, 1);

    QGroupBox* bracket = group(IDC_BRACKET_GROUP, "Bracket Pulsing");
    auto* bracketRow = new QVBoxLayout(bracket);
    bracketRow->addWidget(radio(IDC_BRACKET_ON, "ON", bracket));
    bracketRow->addWidget(radio(IDC_BRACKET_OFF, "OFF", bracket));
    page->addWidget(bracket, 1, 0);

    QGroupBox* start = group(IDC_START_GROUP, "Bracket Start");
    auto* startGrid = new QGridLayout(start);
    startGrid->addWidget(radio(IDC_START_MAIN, "Main", start), 0, 0);
    startGrid->addWidget(radio(IDC_START_MAIN_BURST, "Main + Burst", start), 1, 0);
    startGrid->addWidget(radio(IDC_START_PRETRIGGER, "Pre-Trigger", start), 2, 0);
    startGrid->addWidget(radio(IDC_START_ANTICIPATOR, "Anticipator", start), 3, 0);
    auto* anticipate = new QHBoxLayout;
    anticipate->addWidget(AddControl(IDC_ANTICIPATE_LABEL, new QLabel(QStringLiteral("Anticipate By"), start)));
    anticipate->addWidget(AddControl(IDC_ANTICIPATE_TIME, new QLineEdit(start)));
    anticipate->addWidget(AddControl(IDC_ANTICIPATE_SPIN, new CSpinStepper(start)));
    anticipate->addWidget(AddControl(IDC_ANTICIPATE_UNITS, new QLabel(QStringLiteral("usec"), start)));
    startGrid->addLayout(anticipate, 4, 0);
    startGrid->addWidget(AddControl(IDC_BELOW_MINIMUM, new QLabel(QStringLiteral("Delay Is Below Minimum"), start)),
                         5, 0);
    page->addWidget(start, 1, 1);

    QGroupBox* burst = group(IDC_BURST_GROUP, "Burst Mode");
    auto* burstGrid = new QGridLayout(burst);
    burstGrid->addWidget(radio(IDC_BURST_ON, "ON", burst), 0, 0);
    burstGrid->addWidget(radio(IDC_BURST_OFF, "OFF", burst), 1, 0);
    burstGrid->addWidget(AddControl(IDC_BURST_COUNT_LABEL, new QLabel(QStringLiteral("Number of Gates"), burst)), 0, 1);
    burstGrid->addWidget(AddControl(IDC_BURST_COUNT, new QLineEdit(burst)), 0, 2);
    burstGrid->addWidget(AddControl(IDC_BURST_COUNT_SPIN, new CSpinStepper(burst)), 0, 3);
    burstGrid->addWidget(AddControl(IDC_BURST_PERIOD_LABEL, new QLabel(QStringLiteral("Period"), burst)), 1, 1);
    burstGrid->addWidget(AddControl(IDC_BURST_PERIOD, new QLineEdit(burst)), 1, 2);
    burstGrid->addWidget(AddControl(IDC_BURST_PERIOD_SPIN, new CSpinStepper(burst)), 1, 3);
    burstGrid->addWidget(AddControl(IDC_BURST_PERIOD_UNITS, new QLabel(QStringLiteral("usec"), burst)), 1, 4);
    page->addWidget(burst, 2, 0, 1, 2);
}

// Fills a box without its change handler taking the text for typing. Otherwise the formatted text
// would be read back over the value in the record.
void CTGGenPulsing::SetText(UINT id, const QString& text)
{
    m_writing = true;
    SetDlgItemText(id, text);
    m_writing = false;
}

// Touches only the buttons listed. With 0 as the checked id it clears them all, so a list of one
// clears that button and leaves its neighbours as they are.
void CTGGenPulsing::CheckOnly(std::initializer_list<UINT> group, UINT checked)
{
    for (UINT id : group) {
        auto* button = Control<QRadioButton>(id);
        if (!button) continue;
        // Unchecking the checked button of an exclusive group needs the exclusivity off.
        button->setAutoExclusive(false);
        button->setChecked(id == checked);
        button->setAutoExclusive(true);
    }
}

// Only a Vantor sheet is asked to check for changes; on another sheet, or outside one, nothing
// happens.
void CTGGenPulsing::ChangedSettings()
{
    if (CTGGenSheet* sheet = Sheet(); sheet && sheet->IsVantorSheet()) sheet->CheckChangedSettings();
}

// Works group by group: it asks the library whether the parameter exists, hides the controls if
// not, and otherwise reads the limits that OnWndMsg later clamps to. The record is corrected on
// the way, so merely opening the page can change it.
BOOL CTGGenPulsing::OnInitDialog()
{
    CTGGenSheet* sheet = Sheet();
    if (sheet) m_record = &sheet->Record();
    CQVPropPage::OnInitDialog();
    if (!m_record) return TRUE; // outside a sheet: the template only
    PulserInstance& r = *m_record;
    m_generator = r.generator;

    // Any non-zero mode is shown as Sequential and written back as 1.
    if (r.pulsingMode == 0) {
        CheckOnly({IDC_REPETITIVE, IDC_SEQUENTIAL}, IDC_REPETITIVE);
        OnPulsingMode(0);
    } else {
        CheckOnly({IDC_REPETITIVE, IDC_SEQUENTIAL}, IDC_SEQUENTIAL);
        OnPulsingMode(1);
    }

    if (!IsParamAvailable(m_generator, TGC_GATINGMODE)) {
        for (UINT id : {IDC_GATING_GROUP, IDC_GATING_ON, IDC_GATING_OFF}) ShowControl(id, false);
    } else {
        CheckOnly({IDC_GATING_ON, IDC_GATING_OFF}, r.gatingMode == 1 ? IDC_GATING_ON : IDC_GATING_OFF);
    }

    m_bracketAvailable = IsParamAvailable(m_generator, TGC_BRACKET_PULSE);
    if (!m_bracketAvailable) {
        for (UINT id : {IDC_BRACKET_GROUP, IDC_BRACKET_ON, IDC_BRACKET_OFF}) ShowControl(id, false);
        for (UINT id : kStartControls) ShowControl(id, false);
        ShowControl(IDC_BELOW_MINIMUM, false);
    } else {
        CheckOnly({IDC_BRACKET_ON, IDC_BRACKET_OFF}, r.bracketPulse ? IDC_BRACKET_ON : IDC_BRACKET_OFF);
        m_startAvailable = IsParamAvailable(m_generator, TGC_BRACKET_START_TYPE);
        // The start type is asked for separately, so bracket pulsing can be offered while the
        // start group stays hidden.
        for (UINT id : kStartControls) ShowControl(id, m_startAvailable != 0);
        if (m_startAvailable) {
            m_anticipatorAvailable = IsParamAvailable(m_generator, TGC_ANTICIPATE_ACTIVE);
            if (!m_anticipatorAvailable) {
                // Start 4 cannot be used without an anticipator, so the record falls back to Main
                // before the buttons are set from it below.
                if (r.bracketStartType == 4) r.bracketStartType = 2;
                for (UINT id : kAnticipatorControls) ShowControl(id, false);
            } else {
                QvtgRange range{};
                IsParamAvailable(m_generator, TGC_ANTICIPATE_TIME, &range);
                m_anticipatorIncrement = range.increment;
                m_anticipatorMin = range.minimum;
                m_anticipatorMax = range.maximum;
                // A time outside the range becomes the library's default, not the nearest limit:
                // with a range of 1 to 100 and a default of 10, 250 becomes 10.
                if (r.anticipatorTime < m_anticipatorMin || r.anticipatorTime > m_anticipatorMax)
                    r.anticipatorTime = range.defaultValue;
                SetSpin(Stepper(IDC_ANTICIPATE_SPIN), {{0, 1}, {2, 2}, {4, 5}});
                SetText(IDC_ANTICIPATE_TIME, FormatValue(r.anticipatorTime));
            }
            switch (r.bracketStartType) {
            case 1: CheckOnly(kStartRadios, IDC_START_MAIN_BURST); break;
            case 2: CheckOnly(kStartRadios, IDC_START_MAIN); break;
            case 3: CheckOnly(kStartRadios, IDC_START_PRETRIGGER); break;
            case 4: CheckOnly(kStartRadios, IDC_START_ANTICIPATOR); break;
            default:
                r.bracketStartType = 2;
                CheckOnly(kStartRadios, 0);
                break;
            }
            // Needs the availability flags and the start type settled above. It may switch bracket
            // pulsing off while the page is still opening.
            RefreshBracket();
        }
    }

    if (!IsParamAvailable(m_generator, TGC_BURST_ACTIVE)) {
        for (UINT id : {IDC_BURST_GROUP, IDC_BURST_ON, IDC_BURST_OFF}) ShowControl(id, false);
        for (UINT id : kBurstControls) ShowControl(id, false);
    } else {
        CheckOnly({IDC_BURST_ON, IDC_BURST_OFF}, r.burstActive == 0 ? IDC_BURST_OFF : IDC_BURST_ON);
        EnableBurstControls(r.burstActive != 0);
        QvtgRange range{};
        IsParamAvailable(m_generator, TGC_BURST_PERIOD, &range);
        m_burstPeriodIncrement = range.increment;
        m_burstPeriodMin = range.minimum;
        m_burstPeriodMax = range.maximum;
        if (r.burstPeriod < m_burstPeriodMin || r.burstPeriod > m_burstPeriodMax) r.burstPeriod = range.defaultValue;
        SetSpin(Stepper(IDC_BURST_PERIOD_SPIN), {{0, 1}, {2, 10}, {4, 100}});
        SetText(IDC_BURST_PERIOD, FormatValue(r.burstPeriod));
        IsParamAvailable(m_generator, TGC_BURST_COUNTS, &range);
        // Clamped before the cast because a double beyond the 16-bit range has no defined
        // conversion; the cast then drops the fraction, so 2.9 gives 2.
        auto word = [](double v) { return std::int16_t(std::clamp(v, -32768.0, 32767.0)); };
        m_burstCountIncrement = word(range.increment);
        m_burstCountMin = word(range.minimum);
        m_burstCountMax = word(range.maximum);
        if (r.burstCount < m_burstCountMin || r.burstCount > m_burstCountMax) r.burstCount = word(range.defaultValue);
        SetSpin(Stepper(IDC_BURST_COUNT_SPIN), {{0, 1}, {2, 2}, {4, 5}});
        SetText(IDC_BURST_COUNT, QString::number(r.burstCount));
    }
    return TRUE;
}

BOOL CTGGenPulsing::OnSetActive()
{
    CQVPropPage::OnSetActive();
    // The record is shared with the rest of the sheet, so the trigger mode may have changed since
    // this page was last shown.
    if (m_record && m_bracketAvailable) RefreshBracket();
    return TRUE;
}

void CTGGenPulsing::EnableBurstControls(bool enable)
{
    // The ON and OFF buttons are not in the list, so the burst can be switched on again while its
    // fields are disabled.
    for (UINT id : kBurstControls) EnableControl(id, enable);
}

// Compares the gate delay with the smallest delay a bracket pulse allows, both in seconds, and
// enables the start choices to match. If the chosen start is not possible, it switches bracket
// pulsing off through OnBracketPulse, which calls back here; bracketPulse is then 0, nothing more
// is forced and the recursion ends.
void CTGGenPulsing::RefreshBracket()
{
    if (!m_record || !m_bracketAvailable) return;
    PulserInstance& r = *m_record;
    std::int32_t fastPulse = 0;
    // A failed read counts as fast pulse off, whatever the call left in the variable.
    if (!ReadCameraParam(kFastPulseEnable, &fastPulse)) fastPulse = 0;
    // With fast pulse on, the delay counts as 2 ns whatever the record says, which is below the
    // 500 ns default minimum.
    const double delay = fastPulse ? 2e-9 : ScaleToSeconds(r.gateDelay, r.gateDelayUnits);
    double minimum = kDefaultBracketMinimum;
    double libraryMinimum = 0;
    uint32_t minimumUnits = 0;
    // Both reads must succeed: a value without its unit could not be scaled, so the default
    // minimum then stays.
    if (IsTimingGeneratorBound() && m_generator &&
        TG().QVTG_GetDoubleParam(uint32_t(m_generator), TGC_BRACKET_MIN_DELAY, &libraryMinimum, 0) &&
        TG().QVTG_GetULongParam(uint32_t(m_generator), TGC_BRACKET_MIN_DELAY_UNIT, &minimumUnits, 0))
        minimum = ScaleToSeconds(libraryMinimum, int16_t(minimumUnits));
    // Only the two Main starts depend on the delay. With 100 ns against a minimum of 500 ns, start
    // 2 switches bracket pulsing off, while start 4 keeps it on and just the two Main buttons are
    // disabled.
    const bool belowMinimum = delay < minimum && (r.bracketStartType == 2 || r.bracketStartType == 1);
    // The label is only hidden here. It is shown at the end, once the delay has forced the bracket
    // off, and stays until the delay and the start type no longer conflict.
    if (!belowMinimum) ShowControl(IDC_BELOW_MINIMUM, false);

    bool forcedOff = false, forcedByDelay = false;
    if (r.bracketPulse == 0) {
        for (UINT id : kStartControls) EnableControl(id, false);
    } else if (m_startAvailable) {
        EnableControl(IDC_START_GROUP, true);
        if (delay < minimum) {
            EnableControl(IDC_START_MAIN, false);
            EnableControl(IDC_START_MAIN_BURST, false);
            if (belowMinimum) {
                CheckOnly({IDC_BRACKET_ON, IDC_BRACKET_OFF}, IDC_BRACKET_OFF);
                forcedOff = forcedByDelay = true;
            }
        } else {
            EnableControl(IDC_START_MAIN, true);
            EnableControl(IDC_START_MAIN_BURST, r.burstActive != 0);
            // Main + Burst has no meaning without a burst, so switching the burst off while it is
            // chosen ends bracket pulsing too.
            if (r.burstActive == 0 && r.bracketStartType == 1) {
                CheckOnly({IDC_START_MAIN_BURST}, 0);
                CheckOnly({IDC_BRACKET_ON, IDC_BRACKET_OFF}, IDC_BRACKET_OFF);
                forcedOff = true;
            }
        }
        // A pre-trigger start needs trigger mode 1; in another mode, having it chosen ends bracket
        // pulsing.
        if (r.triggerMode == 1) {
            EnableControl(IDC_START_PRETRIGGER, true);
        } else {
            EnableControl(IDC_START_PRETRIGGER, false);
            if (r.bracketStartType == 3) {
                CheckOnly({IDC_START_PRETRIGGER}, 0);
                CheckOnly({IDC_BRACKET_ON, IDC_BRACKET_OFF}, IDC_BRACKET_OFF);
                forcedOff = true; // the record follows what the page shows
            }
        }
        if (m_anticipatorAvailable) {
            EnableControl(IDC_START_ANTICIPATOR, true);
            // The time can be edited only while the anticipator is the chosen start, though its
            // button stays available.
            for (UINT id : {IDC_ANTICIPATE_TIME, IDC_ANTICIPATE_SPIN, IDC_ANTICIPATE_LABEL, IDC_ANTICIPATE_UNITS})
                EnableControl(id, r.bracketStartType == 4);
        }
    }
    // Left until the other controls are set, because the nested refresh disables the start
    // controls and the branches above would enable some of them again.
    if (forcedOff) {
        OnBracketPulse(0);
        if (forcedByDelay) ShowControl(IDC_BELOW_MINIMUM, true);
    }
}

void CTGGenPulsing::OnSetup()
{
    if (!m_record) return;
    // Runs modally, so the record holds any change from the dialog when the bracket check follows;
    // a shorter gate delay may rule out the chosen start.
    RunGatingSetup(Sheet(), m_record->pulsingMode);
    if (m_bracketAvailable) RefreshBracket();
    ChangedSettings();
}

void CTGGenPulsing::OnPulsingMode(std::int16_t mode)
{
    if (!m_record) return;
    m_record->pulsingMode = mode;
    ChangedSettings();
}

void CTGGenPulsing::OnGatingMode(std::int16_t mode)
{
    if (!m_record) return;
    m_record->gatingMode = mode;
    ChangedSettings();
}

// Switching on is not final: the refresh may set the field back to 0 at once, so afterwards the
// record counts and not the argument.
void CTGGenPulsing::OnBracketPulse(std::int16_t on)
{
    if (!m_record) return;
    m_record->bracketPulse = on;
    RefreshBracket();
}

void CTGGenPulsing::OnBracketStart(std::int16_t type)
{
    if (!m_record) return;
    m_record->bracketStartType = type;
    // Must follow the store above, since the refresh judges by the new type and enables the
    // anticipator time only for 4.
    RefreshBracket();
    m_record->anticipatorActive = 1;
}

void CTGGenPulsing::OnBurst(std::int32_t on)
{
    if (!m_record) return;
    // Stored before the refresh, which reads it to decide whether Main + Burst may be chosen.
    m_record->burstActive = on;
    EnableBurstControls(on != 0);
    RefreshBracket();
}

// Turns scrolls of the three spin controls into changes of the record. The widget in lParam is
// matched against each control; scrolls from elsewhere, and the end of a scroll, go on to the base
// class.
BOOL CTGGenPulsing::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && m_record) {
        auto* source = reinterpret_cast<QWidget*>(lParam);
        PulserInstance& r = *m_record;
        for (UINT id : {UINT(IDC_ANTICIPATE_SPIN), UINT(IDC_BURST_COUNT_SPIN), UINT(IDC_BURST_PERIOD_SPIN)}) {
            CSpinStepper* spin = Stepper(id);
            if (!spin || static_cast<QWidget*>(spin) != source) continue;
            if (LOWORD(wParam) == SB_ENDSCROLL) break;
            // The position holds the steps made since the last scroll, up or down, and is zeroed
            // so that the next message brings only new ones.
            const int p = spin->GetPos32();
            spin->SetPos32(0);
            if (id == IDC_ANTICIPATE_SPIN) {
                // Clamped first and then rounded: 98 with 5 steps of 1 and a maximum of 100 makes
                // 103, which is held to 100.
                r.anticipatorTime = RoundSpinValue(
                    std::clamp(r.anticipatorTime + p * m_anticipatorIncrement, m_anticipatorMin, m_anticipatorMax));
                SetText(IDC_ANTICIPATE_TIME, FormatValue(r.anticipatorTime));
            } else if (id == IDC_BURST_COUNT_SPIN) {
                // Summed wide, then clamped: a count at its maximum stays there.
                const std::int64_t count = std::int64_t(r.burstCount) + std::int64_t(p) * m_burstCountIncrement;
                r.burstCount = std::int16_t(std::clamp<std::int64_t>(count, m_burstCountMin, m_burstCountMax));
                SetText(IDC_BURST_COUNT, QString::number(r.burstCount));
            } else {
                // A negative step count lowers the period, and the lower limit holds it: 3 with
                // -10 steps of 1 and a minimum of 2 gives 2.
                r.burstPeriod = RoundSpinValue(
                    std::clamp(r.burstPeriod + p * m_burstPeriodIncrement, m_burstPeriodMin, m_burstPeriodMax));
                SetText(IDC_BURST_PERIOD, FormatValue(r.burstPeriod));
            }
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CQVPropPage::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace timing

// Custom timing page.
#include "hardware/setup/PpHwCustTiming.h"

#include "hardware/ExpCmd.h"
#include "hardware/ParamControls.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/InputHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <climits>
#include <cmath>
#include <iterator>

using namespace fw;
using namespace ostrel;

namespace {

// The controls of one clock: speed edit and spin, the minimum and current texts, the labels.
struct Clock
{
    // Parameter id of the clock. SetupClock asks the controller for it to learn whether the clock
    // exists and which speeds and default it allows.
    int32_t id;
    UINT edit, spin, minimumText, currentText;
    // Every control that disappears when the clock is not offered: the two edit controls, the two
    // texts and their labels. The phase controls of the same group are not among them, because
    // they belong to kNumbers and are hidden on their own.
    UINT hidden[7];
    // A speed is a whole multiple of the minimum clock time, held in the low byte of what the
    // controller returns.
    int32_t (*speed)(ControllerFunctionTable*);
    // Clock time of speed 1, in the unit named by the group's rate label. ShowClockTexts
    // multiplies it by the speed, and SpeedLimit divides the maximum by it.
    double (*minimum)(ControllerFunctionTable*);
    double (*maximum)(ControllerFunctionTable*);
    void (*setSpeed)(ControllerFunctionTable*, int32_t);
};

// The order matters: entry 0 is the vertical clock and entry 1 the horizontal one. CreateControls,
// SetupClock and ShowClockTexts pick by that index, and the loops over the table pass v == 0 as
// "vertical".
const Clock kClocks[] = {
    {EXP_VTCLK, 810, 811, 808, 812, {1113, 808, 1122, 812, 1105, 810, 811},
     [](ControllerFunctionTable* c) { return c->GetVerticalClockSpeed(c) & 0xFF; },
     [](ControllerFunctionTable* c) { return c->GetVerticalClockMinimum(c); },
     [](ControllerFunctionTable* c) { return c->GetVerticalClockMaximum(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetVerticalClockSpeed(c, v & 0xFF); }},
    {EXP_HTCLK, 539, 540, 537, 541, {1118, 537, 1125, 541, 1109, 539, 540},
     [](ControllerFunctionTable* c) { return c->GetHorizontalClockSpeed(c) & 0xFF; },
     [](ControllerFunctionTable* c) { return c->GetHorizontalClockMinimum(c); },
     [](ControllerFunctionTable* c) { return c->GetHorizontalClockMaximum(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetHorizontalClockSpeed(c, v & 0xFF); }},
};

// Head select and the two phases: a ranged number each.
struct Number
{
    // Parameter id that supplies the range and default, and decides whether the row is shown at
    // all.
    int32_t id;
    UINT edit, spin, label;
    int32_t (*get)(ControllerFunctionTable*);
    void (*set)(ControllerFunctionTable*, int32_t);
};

// The phase getters keep only the low byte, so any higher bits the controller returns never reach
// the page. Head select is taken whole.
const Number kNumbers[] = {
    {EXP_HEADSELECT, 530, 531, 1086, [](ControllerFunctionTable* c) { return c->GetHeadSelect(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetHeadSelect(c, v); }},
    {EXP_VERTPHASE, 814, 815, 1096, [](ControllerFunctionTable* c) { return c->GetVerticalPhase(c) & 0xFF; },
     [](ControllerFunctionTable* c, int32_t v) { c->SetVerticalPhase(c, v); }},
    {EXP_HORZPHASE, 543, 544, 1101, [](ControllerFunctionTable* c) { return c->GetHorizontalPhase(c) & 0xFF; },
     [](ControllerFunctionTable* c, int32_t v) { c->SetHorizontalPhase(c, v); }},
};

// Six significant digits without trailing zeros, so 0.50 reads "0.5" and 40.0 reads "40".
QString G(double v) { return QString::asprintf("%g", v); }

} // namespace

CppHwCustTiming::CppHwCustTiming() : CHwSetupPage(902, QStringLiteral("Custom Timing")) {}

int CppHwCustTiming::SpeedLimit(double minimum, double maximum)
{
    // Written as a negated test so that a minimum that is not a number also ends here, before the
    // division.
    if (!(minimum > 0.0) || maximum < minimum)
        return 1;
    // Rounded down so that the highest speed stays within the maximum: with 4 and 10 the ratio 2.5
    // gives 2, a clock of 8, whereas 3 would give 12.
    const double ratio = std::trunc(maximum / minimum);
    // The limit is compared as a double before the cast, since converting a ratio too large for an
    // int is undefined. 255 is the largest speed that survives the setters' 8-bit mask.
    return ratio >= 255.0 ? 255 : std::max(1, static_cast<int>(ratio));
}

// Builds the layout only. The combos and value texts start out empty, and the other methods reach
// each control by the id it is given here.
void CppHwCustTiming::CreateControls()
{
    auto* top = new QGridLayout(GetClientArea());
    auto label = [&](UINT id, const QString& text) { return AddControl(id, new QLabel(text)); };
    auto edit = [&](UINT id) {
        auto* e = new QLineEdit;
        e->setMaximumWidth(70);
        return AddControl(id, e);
    };
    auto spin = [&](UINT id) { return AddControl(id, new CSpinStepper); };
    top->addWidget(label(1434, QStringLiteral("ADC Type:")), 0, 0);
    top->addWidget(AddControl(1042, new QComboBox), 0, 1);
    top->addWidget(label(1127, QStringLiteral("Default Timing From: ")), 1, 0);
    top->addWidget(AddControl(404, new QComboBox), 1, 1);

    auto* head = new QGroupBox(QStringLiteral("Head"));
    auto* hg = new QGridLayout(head);
    hg->addWidget(label(1086, QStringLiteral("Select:")), 0, 0);
    hg->addWidget(edit(530), 0, 1);
    hg->addWidget(spin(531), 0, 2);
    hg->addWidget(label(1090, QStringLiteral("Style:")), 1, 0);
    hg->addWidget(AddControl(532, new QComboBox), 1, 1, 1, 2);
    top->addWidget(head, 2, 0, 1, 2);

    // Builds the group of either clock. The controls that are read or written later take their ids
    // from the table entry, so k has to be the entry that matches the title and the phase ids.
    auto clock = [&](const QString& title, UINT phaseLabel, const Clock& k, const char* rate, UINT rateLabel,
                     UINT arrow, UINT currentLabel, UINT phaseEdit, UINT phaseSpin) {
        auto* g = new QGroupBox(title);
        auto* grid = new QGridLayout(g);
        grid->addWidget(label(phaseLabel, QStringLiteral("Phase:")), 0, 0);
        grid->addWidget(edit(phaseEdit), 0, 1);
        grid->addWidget(spin(phaseSpin), 0, 2);
        grid->addWidget(label(rateLabel, QString::fromLatin1(rate)), 1, 0);
        grid->addWidget(label(k.minimumText, QString()), 1, 1);
        grid->addWidget(label(arrow, QStringLiteral("---->")), 1, 2);
        grid->addWidget(edit(k.edit), 1, 3);
        grid->addWidget(spin(k.spin), 1, 4);
        grid->addWidget(label(currentLabel, QStringLiteral("Current Clock:")), 2, 0);
        grid->addWidget(label(k.currentText, QString()), 2, 1);
        return g;
    };
    top->addWidget(clock(QStringLiteral("Vertical"), 1096, kClocks[0], "Clock Rate (usec):", 1113, 1122, 1105, 814, 815),
                   3, 0, 1, 2);
    top->addWidget(clock(QStringLiteral("Horizontal"), 1101, kClocks[1], "Clock Rate (nsec):", 1118, 1125, 1109, 543, 544),
                   4, 0, 1, 2);
    top->addWidget(AddControl(305, new QCheckBox(QStringLiteral("Special 1 MHz Control"))), 5, 0, 1, 2);
    top->addWidget(AddControl(260, new QPushButton(QStringLiteral("Load Default Timing"))), 6, 0, 1, 2);
    // The empty row below the button takes the spare height and keeps the groups together at the
    // top.
    top->setRowStretch(7, 1);
}

// Puts one value in both the spin and its edit. While m_filling is set OnCommand returns early, so
// filling the page is not mistaken for typing and sent back to the controller. The flag is cleared
// at the end, so a caller cannot keep it raised across this call.
void CppHwCustTiming::SetSpin(UINT spin, UINT edit, int32_t value)
{
    m_filling = true;
    // The edit gets its text even when there is no stepper for the id.
    if (CSpinStepper* s = Stepper(spin))
        s->SetPos32(value);
    SetDlgItemText(edit, QString::number(value));
    m_filling = false;
}

BOOL CppHwCustTiming::OnInitDialog()
{
    const BOOL result = CHwSetupPage::OnInitDialog();
    ControllerFunctionTable* c = Ctrl();
    ParamInfo info{};
    // Style combo.
    if (SetupParamControl(GetControl(532), c, EXP_TIMING_STYLE)) {
        CComboBox box = ComboBox(532);
        // A stored style that is missing from the list is replaced by the default, and the
        // controller is only written once that default could really be selected. If neither is
        // listed, the controller keeps its style.
        if (!SelectComboItemByData(box, c->GetTimingStyle(c)) && Offers(c, EXP_TIMING_STYLE, &info) &&
            SelectComboItemByData(box, static_cast<int32_t>(info.defaultValue)))
            c->SetTimingStyle(c, static_cast<int32_t>(info.defaultValue));
    } else {
        ShowControl(532, false);
        ShowControl(1090, false);
    }
    // Each number stands alone: one that is not offered loses its label, edit and spin, and the
    // loop goes on with the next.
    for (const Number& n : kNumbers) {
        if (!Offers(c, n.id, &info)) {
            for (UINT id : {n.label, n.edit, n.spin})
                ShowControl(id, false);
            continue;
        }
        int32_t value = n.get(c);
        // An out-of-range value is replaced for display only, as SetSpin writes nothing to the
        // controller. With a range of 0 to 7 and a default of 0, a stored 9 shows as 0.
        if (value < info.minimum || value > info.maximum)
            value = static_cast<int32_t>(info.defaultValue);
        if (CSpinStepper* s = Stepper(n.spin)) {
            s->SetRange32(static_cast<int>(info.minimum), static_cast<int>(info.maximum));
            s->SetBuddy(GetControl(n.edit));
        }
        SetSpin(n.spin, n.edit, value);
    }
    for (int v = 0; v < int(std::size(kClocks)); ++v)
        SetupClock(v == 0);
    if (Offers(c, EXP_SPECIAL_SPEED))
        CheckDlgButton(305, c->GetSpecialSpeed(c) != 0);
    else
        ShowControl(305, false);
    return result;
}

// Prepares one clock, or hides all its controls and leaves the rest untouched when the controller
// does not offer it.
void CppHwCustTiming::SetupClock(bool vertical)
{
    ControllerFunctionTable* c = Ctrl();
    const Clock& k = kClocks[vertical ? 0 : 1];
    ParamInfo info{};
    if (!Offers(c, k.id, &info)) {
        for (UINT id : k.hidden)
            ShowControl(id, false);
        return;
    }
    int32_t speed = k.speed(c);
    // The stored speed is checked against the parameter's own range, while the spin below is
    // limited by the ratio of the two clock times.
    if (speed < info.minimum || speed > info.maximum)
        speed = static_cast<int32_t>(info.defaultValue);
    if (CSpinStepper* s = Stepper(k.spin)) {
        // With a minimum of 2 and a maximum of 100 the spin runs from 1 to 50.
        s->SetRange32(1, SpeedLimit(k.minimum(c), k.maximum(c)));
        s->SetBuddy(GetControl(k.edit));
    }
    SetSpin(k.spin, k.edit, speed);
    ShowClockTexts(vertical);
}

// Both texts are worked out from what the controller holds, not from the edit, so a new speed must
// be written before this is called. Speed 4 with a minimum of 0.5 shows "0.5" and "2".
void CppHwCustTiming::ShowClockTexts(bool vertical)
{
    ControllerFunctionTable* c = Ctrl();
    if (!c)
        return;
    const Clock& k = kClocks[vertical ? 0 : 1];
    const double minimum = k.minimum(c);
    SetDlgItemText(k.minimumText, G(minimum));
    SetDlgItemText(k.currentText, G(k.speed(c) * minimum));
}

// Sets up the rate combo and hands the shown rate to the sheet, where LoadDefaults picks it up. It
// has to run after the ADC type is written, and again after each change of type.
void CppHwCustTiming::SetupAdcRate(bool clearInfo)
{
    ControllerFunctionTable* c = Ctrl();
    CpsHwSetup* s = Sheet();
    if (!SetupParamControl(GetControl(404), c, EXP_ADC_RATE)) {
        ShowControl(1127, false);
        return;
    }
    ShowControl(1127, true);
    CComboBox box = ComboBox(404);
    int32_t rate = c->GetAdcRate(c);
    if (!SelectComboItemByData(box, rate)) {
        ParamInfo info{};
        if (clearInfo)
            info = ParamInfo{};
        Offers(c, EXP_ADC_RATE, &info);
        rate = static_cast<int32_t>(info.defaultValue);
        // Shown and kept in the sheet only: the controller keeps its rate.
        SelectComboItemByData(box, rate);
    }
    if (s)
        s->SetAdcRate(rate);
}

// Runs on each visit to the page, so changes made elsewhere show up. The ADC type is settled
// first, then the rate, then the remaining values are read again.
BOOL CppHwCustTiming::OnSetActive()
{
    CHwSetupPage::OnSetActive();
    ControllerFunctionTable* c = Ctrl();
    CpsHwSetup* s = Sheet();
    if (SetupParamControl(GetControl(1042), c, EXP_ADC_TYPE)) {
        ShowControl(1434, true);
        CComboBox box = ComboBox(1042);
        int32_t type = ParamOf(c, EXP_ADC_TYPE);
        ParamInfo info{};
        if (!SelectComboItemByData(box, type) && Offers(c, EXP_ADC_TYPE, &info) &&
            SelectComboItemByData(box, static_cast<int32_t>(info.defaultValue))) {
            // The local type follows the fallback, so the sheet below receives the same type that
            // was written to the controller.
            type = static_cast<int32_t>(info.defaultValue);
            c->SetParam(c, EXP_ADC_TYPE, type);
        }
        if (s)
            s->SetAdcType(type);
    } else {
        ShowControl(1434, false);
    }
    SetupAdcRate(false);
    RefreshTimingPage();
    return TRUE;
}

// Copies the controller's present values into the controls as they are, without the range checks
// of OnInitDialog. OnSetActive and LoadDefaults both end with it.
void CppHwCustTiming::RefreshTimingPage()
{
    ControllerFunctionTable* c = Ctrl();
    if (!c)
        return;
    SelectComboItemByData(ComboBox(532), c->GetTimingStyle(c));
    for (const Number& n : kNumbers)
        SetSpin(n.spin, n.edit, n.get(c));
    for (int v = 0; v < int(std::size(kClocks)); ++v) {
        SetSpin(kClocks[v].spin, kClocks[v].edit, kClocks[v].speed(c));
        ShowClockTexts(v == 0);
    }
    CheckDlgButton(305, c->GetSpecialSpeed(c) != 0);
}

void CppHwCustTiming::LoadDefaults()
{
    ControllerFunctionTable* c = Ctrl();
    CpsHwSetup* s = Sheet();
    if (!c || !ConfirmDefaults())
        return;
    // The flag is kept so that it can be put back whether or not the read succeeds.
    int32_t wasUserDefined = 0;
    c->GetParam(c, EXP_USER_DEFINED_TIMING, &wasUserDefined);
    c->SetParam(c, EXP_USER_DEFINED_TIMING, 0);
    // The controller answers with its built-in timing while the user-defined flag is off.
    TimingDefaults t;
    const bool got = ReadTimingDefaults(c, s ? s->AdcRate() : 0, t);
    c->SetParam(c, EXP_USER_DEFINED_TIMING, wasUserDefined);
    // Written only after the flag has its old value again. If the read failed nothing is written,
    // and the refresh below simply shows the unchanged timing.
    if (got)
        WriteTiming(c, t);
    RefreshTimingPage();
}

// Edits take effect at once: each change goes straight to the controller, with no apply step on
// this page. The base class sees the message first, and its result is returned in every case.
BOOL CppHwCustTiming::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const BOOL result = CHwSetupPage::OnCommand(wParam, lParam);
    ControllerFunctionTable* c = Ctrl();
    CpsHwSetup* s = Sheet();
    // Changes made by SetSpin arrive here as well and must not be written back.
    if (m_filling || !c)
        return result;
    if (code == CBN_SELCHANGE) {
        CComboBox box = ComboBox(id);
        const int i = box.GetCurSel();
        if (i < 0)
            return result;
        const int32_t data = static_cast<int32_t>(box.GetItemData(i));
        switch (id) {
        case 1042:
            if (s)
                s->SetAdcType(data);
            c->SetParam(c, EXP_ADC_TYPE, data);
            // The type is already in the controller at this point, so the rate combo is set up for
            // the new one.
            SetupAdcRate(true);
            break;
        case 404:
            if (s)
                s->SetAdcRate(data);
            c->SetParam(c, EXP_ADC_RATE, data);
            break;
        case 532: c->SetTimingStyle(c, data); break;
        default: break;
        }
    } else if (code == BN_CLICKED) {
        if (id == 305)
            c->SetSpecialSpeed(c, IsDlgButtonChecked(305));
        else if (id == 260)
            LoadDefaults();
    } else if (code == EN_CHANGE) {
        long value = 0;
        for (int v = 0; v < int(std::size(kClocks)); ++v)
            if (kClocks[v].edit == id && TypedNumberIn(id, LONG_MIN, LONG_MAX, kClocks[v].speed(c), value)) {
                // Speeds are 8-bit multiples: 300 sends 44.
                kClocks[v].setSpeed(c, static_cast<int32_t>(value) & 0xFF);
                // The current clock text follows each accepted keystroke.
                ShowClockTexts(v == 0);
            }
        for (const Number& n : kNumbers)
            if (n.edit == id && TypedNumber(id, c, n.id, n.get(c), value))
                n.set(c, static_cast<int32_t>(value));
    } else if (code == EN_KILLFOCUS) {
        // On leaving the field the edit is set to what the controller holds. After typing 300 it
        // shows 44, provided the controller took the value.
        for (const Clock& clock : kClocks)
            if (clock.edit == id) ShowStored(id, clock.speed(c));
        for (const Number& n : kNumbers)
            if (n.edit == id) ShowStored(id, n.get(c));
    }
    return result;
}

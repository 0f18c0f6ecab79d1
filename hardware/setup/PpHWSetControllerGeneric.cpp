// Controller and camera page.
#include "hardware/setup/PpHWSetControllerGeneric.h"

#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "hardware/ParamControls.h"
#include "hardware/ProgramHost.h"
#include "hardware/setup/HwSetupPage.h"
#include "hardware/setup/PsHwSetup.h"
#include "libs/nvram/Nvram.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/ControlIds.h"
#include "ui/InputHelpers.h"
#include "ui/MessageReporter.h"
#include "ui/PrivateMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>

using namespace fw;
using namespace ostrel;

namespace {

// The video controls and the standard controls, hidden by the other control set.
constexpr UINT kVideoControls[] = {ctl::hwsetup::IDC_COMM_PORT_LABEL,     ctl::hwsetup::IDC_COMM_PORT,
                                   ctl::hwsetup::IDC_FRAME_GRABBER_LABEL, ctl::hwsetup::IDC_FRAME_GRABBER,
                                   ctl::hwsetup::IDC_WAVEFORM_LABEL,      ctl::hwsetup::IDC_WAVEFORM_CW,
                                   ctl::hwsetup::IDC_WAVEFORM_GATE,       1073,
                                   ctl::hwsetup::IDC_READOUT_ODD,         ctl::hwsetup::IDC_READOUT_EVEN,
                                   ctl::hwsetup::IDC_TRIGGER_GROUP,       ctl::hwsetup::IDC_TRIGGER_ENABLED,
                                   ctl::hwsetup::IDC_POLARITY_LABEL,      ctl::hwsetup::IDC_POLARITY_POSITIVE,
                                   ctl::hwsetup::IDC_POLARITY_NEGATIVE};
// ShowIvoraControls hides these as its last step, because an earlier refresh for another
// controller type may have left them shown.
constexpr UINT kStandardControls[] = {383, 381, 382, 728, 726, 732, 385, 387, 730, 592, 2501, 2499, 521, 522, 513,
                                      563, 580, 578, 583, 581, 582, 588, 584, 585, 398, 399, 1277, 1279, 302};

// Tells whether the controller offers a parameter; a null controller offers nothing. GetParamInfo
// gets a scratch structure when the caller wants just the answer.
bool Info(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr)
{
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

// Reads a parameter as a plain number. A return of exactly 1 counts as success, and anything else
// gives 0, so a caller that must tell a failed read from a stored 0 passes ok, as ShowReadoutModes
// does for its check boxes.
int32_t ParamOf(ControllerFunctionTable* c, int32_t id, bool* ok = nullptr)
{
    int32_t v = 0;
    const bool done = c && c->GetParam(c, id, &v) == 1;
    if (ok)
        *ok = done;
    return done ? v : 0;
}

// atoi: leading digits (with sign), 0 without.
int32_t Atoi(const QString& text) { return static_cast<int32_t>(std::atoi(text.toLatin1().constData())); }

} // namespace

// The page keeps no copy of the settings. RefreshControllerPage fills the controls from the
// sheet's controller, and OnCommand and OnSpin write each change straight back to it. What the
// page does keep is the ranges and increments for clamping, the readout mode flags and the
// controller number it last dealt with.
CppHWSetControllerGeneric::CppHWSetControllerGeneric() : CQVPropPage(892, QStringLiteral("Controller")) {}

CppHWSetControllerGeneric::~CppHWSetControllerGeneric() = default;

// Gives null when the page has no owner sheet of this type, so callers test the result.
CpsHwSetup* CppHWSetControllerGeneric::Sheet() const { return dynamic_cast<CpsHwSetup*>(GetOwnerSheet()); }

// Asked of the sheet at each use instead of being stored, because the sheet's controller can be
// destroyed and replaced while the page lives. A pointer held across such a change would be stale.
ControllerFunctionTable* CppHWSetControllerGeneric::Ctrl() const
{
    CpsHwSetup* s = Sheet();
    return s ? s->Controller() : nullptr;
}

void CppHWSetControllerGeneric::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    int row = 0;
    auto label = [&](UINT id, const QString& text) {
        auto* l = new QLabel(text);
        AddControl(id, l);
        return l;
    };
    auto combo = [&](UINT id) {
        auto* c = new QComboBox;
        AddControl(id, c);
        return c;
    };
    auto edit = [&](UINT id) {
        auto* e = new QLineEdit;
        e->setMaximumWidth(90);
        AddControl(id, e);
        return e;
    };
    auto spin = [&](UINT id) {
        auto* s = new CSpinStepper;
        AddControl(id, s);
        return s;
    };
    auto check = [&](UINT id, const QString& text) {
        auto* c = new QCheckBox(text);
        AddControl(id, c);
        return c;
    };
    auto radio = [&](UINT id, const QString& text) {
        auto* r = new QRadioButton(text);
        // Qt would otherwise treat radio buttons with the same parent as one group, and CW, Gate,
        // Odd and Even share a parent. It would also refuse to clear the checked button, which
        // ShowReadoutModes does. OnCommand and OnVideoControlClick keep the groups exclusive
        // instead.
        r->setAutoExclusive(false);
        AddControl(id, r);
        return r;
    };
    auto numberRow = [&](UINT labelId, const QString& text, UINT editId, UINT spinId, QGridLayout* g, int r) {
        g->addWidget(label(labelId, text), r, 0);
        auto* box = new QHBoxLayout;
        QLineEdit* e = edit(editId);
        CSpinStepper* s = spin(spinId);
        // The arrows sit beside the edit at its height, as a spin control does.
        s->setFixedHeight(e->sizeHint().height());
        box->addWidget(e);
        box->addWidget(s);
        box->addStretch();
        g->addLayout(box, r, 1);
    };

    grid->addWidget(label(IDC_STATIC, QStringLiteral("Controller Type:")), row, 0);
    grid->addWidget(combo(ctl::hwsetup::IDC_CONTROLLER_TYPE), row++, 1);
    grid->addWidget(label(ctl::hwsetup::IDC_CONTROLLER_NUMBER_LABEL, QStringLiteral("Controller Number:")),
                    row, 0);
    grid->addWidget(combo(5599), row++, 1);
    grid->addWidget(label(ctl::hwsetup::IDC_CONTROLLER_NAME_LABEL, QStringLiteral("Name:")), row, 0);
    grid->addWidget(edit(ctl::hwsetup::IDC_CONTROLLER_NAME), row++, 1);
    numberRow(383, QStringLiteral("Controller Version:"), 381, 382, grid, row++);
    grid->addWidget(label(2497, QStringLiteral("Camera Type:")), row, 0);
    grid->addWidget(combo(ctl::hwsetup::IDC_CAMERA_TYPE), row++, 1);
    grid->addWidget(label(728, QStringLiteral("Shutter Type:")), row, 0);
    grid->addWidget(combo(726), row++, 1);
    numberRow(733, QStringLiteral("Shutter Comp Time Pre:"), 386, 388, grid, row++);
    numberRow(732, QStringLiteral("Shutter Comp Time Post:"), 385, 387, grid, row++);

    auto* modes = new QGroupBox(QStringLiteral("Readout Mode"));
    AddControl(2499, modes);
    auto* mg = new QGridLayout(modes);
    mg->addWidget(radio(521, QStringLiteral("Full Frame")), 0, 0);
    mg->addWidget(radio(513, QStringLiteral("Frame Transfer")), 1, 0);
    mg->addWidget(radio(563, QStringLiteral("Interline")), 2, 0);
    mg->addWidget(radio(578, QStringLiteral("Kinetics")), 3, 0);
    mg->addWidget(radio(580, QStringLiteral("DIF")), 4, 0);
    numberRow(583, QStringLiteral("Vertical Shift:"), 581, 582, mg, 5);
    numberRow(588, QStringLiteral("Window Size:"), 584, 585, mg, 6);
    grid->addWidget(modes, row++, 0, 1, 2);
    // A second frame with the same title, holding a plain label in place of radio buttons.
    // ShowReadoutModes shows one of the two frames, this one when full frame is the sole mode on
    // offer.
    auto* fullOnly = new QGroupBox(QStringLiteral("Readout Mode"));
    AddControl(2501, fullOnly);
    auto* fg = new QVBoxLayout(fullOnly);
    fg->addWidget(label(522, QStringLiteral("Full Frame")));
    grid->addWidget(fullOnly, row++, 0, 1, 2);

    auto* checks = new QGridLayout;
    checks->addWidget(check(329, QStringLiteral("MPP")), 0, 0);
    checks->addWidget(check(5770, QStringLiteral("Alternate Timing")), 0, 1);
    checks->addWidget(check(398, QStringLiteral("User Defined Chip")), 1, 0);
    checks->addWidget(check(399, QStringLiteral("User Defined Timing")), 1, 1);
    checks->addWidget(check(302, QStringLiteral("Anti-Blooming")), 2, 0);
    checks->addWidget(check(291, QStringLiteral("Use Zenlux")), 2, 1);
    grid->addLayout(checks, row++, 0, 1, 2);
    grid->addWidget(label(1277, QStringLiteral("RS170 Type:")), row, 0);
    grid->addWidget(combo(1279), row++, 1);
    grid->addWidget(label(730, QStringLiteral("LOGIC OUT Output:")), row, 0);
    grid->addWidget(combo(592), row++, 1);

    // The video control set.
    grid->addWidget(label(ctl::hwsetup::IDC_COMM_PORT_LABEL, QStringLiteral("Comm Port:")), row, 0);
    grid->addWidget(combo(ctl::hwsetup::IDC_COMM_PORT), row++, 1);
    grid->addWidget(label(ctl::hwsetup::IDC_FRAME_GRABBER_LABEL, QStringLiteral("Frame Grabber:")), row, 0);
    grid->addWidget(combo(ctl::hwsetup::IDC_FRAME_GRABBER), row++, 1);
    auto* trigger = new QGroupBox(QStringLiteral("External Trigger"));
    AddControl(ctl::hwsetup::IDC_TRIGGER_GROUP, trigger);
    auto* tg = new QGridLayout(trigger);
    tg->addWidget(check(ctl::hwsetup::IDC_TRIGGER_ENABLED, QStringLiteral("Enabled")), 0, 0);
    tg->addWidget(label(ctl::hwsetup::IDC_POLARITY_LABEL, QStringLiteral("Polarity:")), 1, 0);
    tg->addWidget(radio(ctl::hwsetup::IDC_POLARITY_POSITIVE, QStringLiteral("Positive")), 1, 1);
    tg->addWidget(radio(ctl::hwsetup::IDC_POLARITY_NEGATIVE, QStringLiteral("Negative")), 1, 2);
    grid->addWidget(trigger, row++, 0, 1, 2);
    grid->addWidget(label(ctl::hwsetup::IDC_WAVEFORM_LABEL, QStringLiteral("Waveform Mode:")), row, 0);
    auto* wave = new QHBoxLayout;
    wave->addWidget(radio(ctl::hwsetup::IDC_WAVEFORM_CW, QStringLiteral("CW")));
    wave->addWidget(radio(ctl::hwsetup::IDC_WAVEFORM_GATE, QStringLiteral("Gate")));
    grid->addLayout(wave, row++, 1);
    grid->addWidget(label(1073, QStringLiteral("Readout Mode:")), row, 0);
    auto* oddEven = new QHBoxLayout;
    oddEven->addWidget(radio(ctl::hwsetup::IDC_READOUT_ODD, QStringLiteral("Odd")));
    oddEven->addWidget(radio(ctl::hwsetup::IDC_READOUT_EVEN, QStringLiteral("Even")));
    grid->addLayout(oddEven, row++, 1);

    auto* load = new QPushButton(QStringLiteral("Load Defaults From Controller"));
    AddControl(ctl::hwsetup::IDC_LOAD_FROM_CONTROLLER, load);
    grid->addWidget(load, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    // The name and number rows start hidden. RefreshControllerPage reveals the number row when
    // there are two or more cards.
    ShowControl(ctl::hwsetup::IDC_CONTROLLER_NAME, false);
    ShowControl(ctl::hwsetup::IDC_CONTROLLER_NAME_LABEL, false);
    ShowControl(ctl::hwsetup::IDC_CONTROLLER_NUMBER_LABEL, false);
    ShowControl(5599, false);
}

BOOL CppHWSetControllerGeneric::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    CpsHwSetup* s = Sheet();
    // Noted before the first activation, so that OnSetActive does not take the starting controller
    // for a change.
    m_lastControllerNumber = s ? s->ControllerNumber() : 0;
    // Keeps an OnSetActive that arrives during this refresh from starting a second one inside it;
    // the refresh can open the minimum set-up and so take a while.
    m_initialising = true;
    ParamInfo info{};
    const bool zenluxPossible = GetControllerParamInfo(Ctrl(), EXP_ZENLUX_POSSIBLE, &info) != 0;
    ShowControl(291, zenluxPossible);
    CheckDlgButton(291, hw::IsZenluxMode() ? 1 : 0);
    RefreshControllerPage();
    m_initialising = false;
    return TRUE;
}

BOOL CppHWSetControllerGeneric::OnSetActive()
{
    CQVPropPage::OnSetActive();
    if (!m_initialising)
        RefreshControllerPage();
    CpsHwSetup* s = Sheet();
    // The sheet's controller was changed from outside this page since it last looked, so the
    // program's current controller and the custom pages must follow. A change made in this page's
    // own number list updates m_lastControllerNumber there and is not handled twice.
    if (s && s->ControllerNumber() != m_lastControllerNumber) {
        m_lastControllerNumber = s->ControllerNumber();
        SetCurrentController(s->ControllerNumber());
        s->UpdateCustomPages();
    }
    return TRUE;
}

BOOL CppHWSetControllerGeneric::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL) {
        auto* spin = reinterpret_cast<CSpinStepper*>(reinterpret_cast<QWidget*>(lParam));
        // The sender is compared with the page's five steppers before it is used as one. A scroll
        // message from another widget is still answered, but changes nothing.
        for (UINT id : {382u, 387u, 388u, 582u, 585u})
            if (GetControl(id) == static_cast<QWidget*>(spin)) {
                // The position is the number of steps since the last message, with its sign. It is
                // put back to 0 afterwards so that those steps are not counted again.
                OnSpin(id, spin->GetPos32());
                spin->SetPos32(0);
            }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    // Treated like an activation, so the controls are filled again from the controller. The result
    // is 1 here, where scroll messages give 0.
    if (message == WM_NVRAM_LOADED) {
        OnSetActive();
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    return CQVPropPage::OnWndMsg(message, wParam, lParam, pResult);
}

// Sets up a combo for one enumerated parameter: fills it, shows or hides it with its label, and
// selects the controller's value. The item data carries the parameter value, so selection does not
// depend on the position in the list. A label of 0 means the caller looks after the label, as for
// the camera type.
void CppHWSetControllerGeneric::EnumSetting(UINT combo, UINT label, int32_t id, int32_t (*get)(ControllerFunctionTable*),
                                            void (*set)(ControllerFunctionTable*, int32_t))
{
    ControllerFunctionTable* c = Ctrl();
    QWidget* w = GetControl(combo);
    const bool shown = SetupParamControl(w, c, id) || (c && Info(c, id));
    if (!Info(c, id)) {
        ShowControl(combo, false);
        if (label)
            ShowControl(label, false);
        ComboBox(combo).ResetContent(); // no other controller's choices behind it
        return;
    }
    if (label)
        ShowControl(label, shown);
    CComboBox box = ComboBox(combo);
    // If the list has 1, 2 and 4 and the controller holds 3, no entry matches; the default is then
    // selected and also written, so that list and controller agree. When the default is not listed
    // either, nothing is written.
    if (!SelectComboItemByData(box, get(c))) {
        ParamInfo info{};
        Info(c, id, &info);
        const int32_t def = static_cast<int32_t>(info.defaultValue);
        if (SelectComboItemByData(box, def))
            set(c, def);
    }
}

// Sets up an edit, its stepper and label for one numeric parameter, and hands back the limits that
// OnSpin and OnCommand clamp with. If the parameter is not offered it returns false and leaves the
// limits as they were. showHide is false for the vertical shift and window size, since
// ShowReadoutModes decides whether those are seen.
bool CppHWSetControllerGeneric::RangedNumber(UINT edit, UINT spin, UINT label, int32_t id, int32_t value, long* minimum,
                                             long* maximum, long* increment, bool accelerate, bool showHide)
{
    ParamInfo info{};
    if (!Info(Ctrl(), id, &info)) {
        if (showHide)
            for (UINT c : {edit, spin, label})
                ShowControl(c, false);
        // A box left shown for the readout mode holds no other controller's number.
        m_filling = true;
        SetDlgItemText(edit, QString());
        m_filling = false;
        return false;
    }
    *minimum = static_cast<long>(info.minimum);
    *maximum = static_cast<long>(info.maximum);
    if (increment)
        *increment = static_cast<long>(info.increment);
    if (CSpinStepper* s = Stepper(spin)) {
        if (accelerate)
            s->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        // The stepper supplies relative steps around 0 and not the value itself, so this range is
        // unrelated to the parameter's limits.
        s->SetRange32(-32000, 32000);
        s->SetPos32(0);
    }
    // The default replaces an out-of-range value in the edit alone; unlike EnumSetting, this does
    // not write to the controller. With limits 0 to 30, a stored 45 and a default of 8, the edit
    // shows 8.
    if (value < *minimum || value > *maximum)
        value = static_cast<int32_t>(info.defaultValue);
    // The number is shown, not typed. With m_filling set, OnCommand ignores the change that
    // setting the text raises and does not write it back.
    m_filling = true;
    SetDlgItemInt(edit, value, true);
    m_filling = false;
    if (showHide)
        for (UINT c : {edit, spin, label})
            ShowControl(c, true);
    return true;
}

// Fills the page in a fixed order: controller type, camera, controller number, the control set for
// the type, then the logic output. Without a controller it first has the minimum set-up make one,
// and gives up if that fails. It also writes to the controller where a stored choice is not on
// offer.
void CppHWSetControllerGeneric::RefreshControllerPage()
{
    CpsHwSetup* s = Sheet();
    if (!s)
        return;
    ControllerFunctionTable* c = Ctrl();
    if (!c) {
        // No controller (the last one removed, or the camera line switched): the minimum
        // set-up makes one; cancelled, the sheet closes.
        const bool made = s->RunMinimumSetup(s->ControllerNumber());
        // Read again because the set-up has just run and the box must agree with the mode it left
        // behind.
        CheckDlgButton(291, hw::IsZenluxMode() ? 1 : 0);
        if (made) {
            // The sheet must hold the new controller before its pages are built, and Ctrl() below
            // finds it through the sheet.
            s->TakeCurrentController();
            s->BuildPages();
        }
        c = Ctrl();
        if (!c) {
            if (s->IsWindow())
                s->PostMessage(WM_CLOSE);
            return;
        }
    }
    m_filling = true;
    const int32_t type = c->GetControllerType(c);
    CComboBox types = ComboBox(ctl::hwsetup::IDC_CONTROLLER_TYPE);
    FillParamEnumCombo(types, EXP_CONTROLLERS_SUPPORTED);
    SelectComboItemByData(types, type);

    EnumSetting(
        ctl::hwsetup::IDC_CAMERA_TYPE, 0, EXP_CCD_CHIP_NAME,
        [](ControllerFunctionTable* x) { return x->GetCcdChip(x); },
        [](ControllerFunctionTable* x, int32_t v) { x->SetCcdChip(x, v); });
    // EnumSetting got no label here, because the label's text depends on the sheet's detector
    // word; it follows the combo's state instead. isHidden tells an explicit hide, where isVisible
    // would also be false while the sheet itself is not yet on screen, as during OnInitDialog.
    if (HasControl(ctl::hwsetup::IDC_CAMERA_TYPE) && !GetControl(ctl::hwsetup::IDC_CAMERA_TYPE)->isHidden()) {
        SetDlgItemText(2497, QStringLiteral("%1 Type:").arg(s->DetectorWord()));
        ShowControl(2497, true);
    } else {
        ShowControl(2497, false);
    }
    if (s->CardCount() >= 2) {
        ShowControl(ctl::hwsetup::IDC_CONTROLLER_NUMBER_LABEL, true);
        ShowControl(5599, true);
        FillControllerNumberCombo();
        SetDlgItemText(ctl::hwsetup::IDC_CONTROLLER_NAME, s->ControllerName());
    }
    ParamInfo nv{};
    // The button needs both the parameter and a current value above 0; a controller that reports 0
    // gets no button.
    ShowControl(ctl::hwsetup::IDC_LOAD_FROM_CONTROLLER,
                Info(c, EXP_BOARDS_WITH_NVRAM, &nv) && nv.current > 0);
    // Types 11 and 4 use the video control set, all others the standard one. Each branch fills its
    // own controls and then hides those of the other.
    if (type == 11 || type == 4)
        ShowIvoraControls();
    else
        ShowStandardControls();
    // Must come after the control sets: 592 and 730 are among the standard controls that
    // ShowIvoraControls hides, and this call decides afresh whether a controller of either kind
    // shows them.
    EnumSetting(592, 730, EXP_LOGIC_OUTPUT, [](ControllerFunctionTable* x) { return ParamOf(x, EXP_LOGIC_OUTPUT); },
                [](ControllerFunctionTable* x, int32_t v) { x->SetParam(x, EXP_LOGIC_OUTPUT, v); });
    m_filling = false;
}

// Lists the card numbers from 1 to 10 that have a controller. The number is kept as item data,
// because positions differ from it: with controllers on cards 1 and 3 the entries sit at 0 and 1
// and carry 1 and 3.
void CppHWSetControllerGeneric::FillControllerNumberCombo()
{
    CpsHwSetup* s = Sheet();
    CComboBox box = ComboBox(5599);
    box.ResetContent();
    for (int n = 1; n <= 10; ++n)
        if (CpsHwSetup::FindControllerOnCard(static_cast<int16_t>(n))) {
            const int i = box.AddString(QString::number(n));
            box.SetItemData(i, n);
        }
    // With fewer than two entries there is nothing to choose, so the list is shown disabled.
    EnableControl(5599, box.GetCount() >= 2);
    if (!SelectComboItemByData(box, s ? s->ControllerNumber() : 1))
        SelectComboItemByData(box, 1);
}

// Fills the standard controls and hides the video ones. The readout mode flags must be read before
// ShowReadoutModes, which works from m_readoutModeFlags. The caller makes sure there is a
// controller, since it is used here without a test.
void CppHWSetControllerGeneric::ShowStandardControls()
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    if (s)
        s->SetPageTitle(this, QStringLiteral("Controller/%1").arg(s->DetectorWord()));
    RangedNumber(381, 382, 383, EXP_CONTROLLER_VERSION, c->GetControllerVersion(c), &m_versionMin, &m_versionMax,
                 nullptr, false, true);
    EnumSetting(726, 728, EXP_SHUTTER_TYPE, [](ControllerFunctionTable* x) { return x->GetShutterType(x); },
                [](ControllerFunctionTable* x, int32_t v) { x->SetShutterType(x, v); });
    RangedNumber(386, 388, 733, EXP_SHUTTER_PRE_COMP, ParamOf(c, EXP_SHUTTER_PRE_COMP), &m_preMin, &m_preMax, &m_preInc,
                 true, true);
    RangedNumber(385, 387, 732, EXP_CUSTOM_SHUTTER, ParamOf(c, EXP_CUSTOM_SHUTTER), &m_postMin, &m_postMax, &m_postInc,
                 true, true);
    bool b5 = false, b6 = false, b7 = false;
    int mode = 0;
    // Without a readable readout mode the flags become 0 and mode stays 0, which ShowReadoutModes
    // presents as full frame alone.
    if (!Info(c, EXP_READOUT_MODE) || !GetParamBitFlags(c, m_readoutModeFlags, b5, b6, b7))
        m_readoutModeFlags = 0;
    else
        mode = c->GetReadoutMode(c);
    RangedNumber(581, 582, 583, EXP_VTCLK, ParamOf(c, EXP_VTCLK), &m_vshiftMin, &m_vshiftMax, nullptr, false, false);
    // The window size reads only in kinetics mode.
    const int32_t former = c->GetReadoutMode(c);
    // This changes the mode of the live controller for the length of the read. ParamOf runs as an
    // argument of the call below, so it falls inside the switch, and the former mode must be put
    // back straight after.
    c->SetReadoutMode(c, 3);
    RangedNumber(584, 585, 588, EXP_KINETICS_WINDOWSIZE, ParamOf(c, EXP_KINETICS_WINDOWSIZE), &m_windowMin, &m_windowMax,
                 nullptr, false, false);
    c->SetReadoutMode(c, former);
    ShowReadoutModes(mode);
    for (auto [box, id] : {std::pair<UINT, int32_t>{398, EXP_USER_DEFINED_CHIP}, {399, EXP_USER_DEFINED_TIMING}}) {
        const bool offered = Info(c, id);
        ShowControl(box, offered);
        if (offered)
            CheckDlgButton(box, ParamOf(c, id) ? 1 : 0);
    }
    EnumSetting(1279, 1277, EXP_VIDEO_TYPE, [](ControllerFunctionTable* x) { return ParamOf(x, EXP_VIDEO_TYPE); },
                [](ControllerFunctionTable* x, int32_t v) { x->SetParam(x, EXP_VIDEO_TYPE, v); });
    // Shown again when this controller offers it: the page outlives a change of controller.
    const bool antiBlooming = Info(c, EXP_ANTI_BLOOMING);
    ShowControl(302, antiBlooming);
    // The parameter is 2 when on and 1 when off, so a plain non-zero test would check the box for
    // both. The box is cleared when the controller does not offer it.
    CheckDlgButton(302, antiBlooming && ParamOf(c, EXP_ANTI_BLOOMING) == 2 ? 1 : 0);
    for (UINT id : kVideoControls)
        ShowControl(id, false);
}

// Shows a radio button for each mode the flags allow, checks the one for the given mode and writes
// that mode to the controller. Flags and mode numbers are different codes: interline is flag 4 and
// mode 4, but kinetics is flag 8 and mode 3, and DIF is flag 16 and mode 8.
void CppHWSetControllerGeneric::ShowReadoutModes(int mode)
{
    ControllerFunctionTable* c = Ctrl();
    const std::pair<uint32_t, UINT> radios[] = {{1, 521}, {2, 513}, {4, 563}, {8, 578}, {16, 580}};
    for (auto [flag, id] : radios)
        ShowControl(id, (m_readoutModeFlags & flag) != 0);
    // The vertical shift serves frame transfer and kinetics, the window size below just kinetics.
    // Flags of 3 show the shift row and hide the window row; flags of 9 show both.
    const bool vshift = (m_readoutModeFlags & (2 | 8)) != 0;
    for (UINT id : {583u, 581u, 582u})
        ShowControl(id, vshift);
    for (UINT id : {588u, 584u, 585u})
        ShowControl(id, (m_readoutModeFlags & 8) != 0);
    // The mask leaves out flag 1, full frame. Flags of 0 or 1 give 0 here: no other mode is on
    // offer, so full frame is written and the plain label takes the place of the radio buttons.
    if ((m_readoutModeFlags & 0x1E) == 0) {
        OnReadoutClick(1);
        ShowControl(521, false);
        ShowControl(522, true);
        ShowControl(2501, true);
        ShowControl(2499, false);
    } else {
        ShowControl(522, false);
        ShowControl(2501, false);
        ShowControl(2499, true);
        for (auto [flag, id] : radios)
            CheckDlgButton(id, 0);
        const std::pair<int, UINT> byMode[] = {{1, 521}, {2, 513}, {3, 578}, {4, 563}, {8, 580}};
        // Full frame stands in for a mode that is not in the table. A mode of 5, for example,
        // matches nothing, so 521 is checked and 1 is written to the controller.
        UINT radio = 521;
        int written = 1;
        for (auto [m, id] : byMode)
            if (m == mode) {
                radio = id;
                written = m;
            }
        CheckDlgButton(radio, 1);
        OnReadoutClick(written);
    }
    bool anyOn = false;
    for (auto [box, id] : {std::pair<UINT, int32_t>{329, OSTREL_PARAM_MPP}, {5770, EXP_ALT_TIMING}}) {
        bool ok = false;
        // These boxes depend on whether the value can be read, not on parameter info, so ok
        // decides and a readable 0 still shows an unchecked box.
        const int32_t v = ParamOf(c, id, &ok);
        ShowControl(box, ok);
        if (ok)
            CheckDlgButton(box, v ? 1 : 0);
        anyOn = anyOn || (ok && v);
    }
    if (anyOn) {
        ShowControl(2501, false);
        ShowControl(2499, true);
    }
}

// Writes the mode and enables the rows that belong to it: the vertical shift in modes 2 and 3, the
// window size in mode 3. ShowReadoutModes calls it too, so showing a mode also sets it. Without a
// controller just the controls change.
void CppHWSetControllerGeneric::OnReadoutClick(int mode)
{
    ControllerFunctionTable* c = Ctrl();
    if (c)
        c->SetReadoutMode(c, mode);
    for (UINT id : {583u, 581u, 582u})
        EnableControl(id, mode == 2 || mode == 3);
    for (UINT id : {588u, 584u, 585u})
        EnableControl(id, mode == 3);
}

// Shows a two-way parameter as a pair of radio buttons: the first is checked when the value equals
// firstValue, the second for any other value. With readout set, the value goes through the readout
// mode accessors instead of GetParam and SetParam. available, if given, tells the caller whether
// the parameter is offered.
void CppHWSetControllerGeneric::ShowRadioPair(UINT label, UINT first, UINT second, int32_t id, bool readout,
                                              int firstValue, bool* available)
{
    ControllerFunctionTable* c = Ctrl();
    ParamInfo info{};
    const bool offered = Info(c, id, &info);
    for (UINT ctl : {label, first, second})
        ShowControl(ctl, offered);
    if (available)
        *available = offered;
    if (!offered)
        return;
    int32_t value = readout ? c->GetReadoutMode(c) : ParamOf(c, id);
    // The value must be a real choice before the buttons are set, or the second would be checked
    // for a value it does not mean. If the choices are 5 and 6 and the controller holds 1, the
    // default is written and shown.
    if (!IsControllerChoice(c, id, info.count, value)) {
        value = static_cast<int32_t>(info.defaultValue);
        if (readout)
            c->SetReadoutMode(c, value);
        else
            c->SetParam(c, id, value);
    }
    CheckDlgButton(first, value == firstValue ? 1 : 0);
    CheckDlgButton(second, value == firstValue ? 0 : 1);
}

// Fills the video controls and hides the standard ones. Like ShowStandardControls it uses the
// controller without a test and relies on RefreshControllerPage for that.
void CppHWSetControllerGeneric::ShowIvoraControls()
{
    ControllerFunctionTable* c = Ctrl();
    EnumSetting(
        ctl::hwsetup::IDC_COMM_PORT, ctl::hwsetup::IDC_COMM_PORT_LABEL, EXP_COM_PORT,
        [](ControllerFunctionTable* x) { return ParamOf(x, EXP_COM_PORT); },
        [](ControllerFunctionTable* x, int32_t v) { x->SetParam(x, EXP_COM_PORT, v); });
    EnumSetting(
        ctl::hwsetup::IDC_FRAME_GRABBER, ctl::hwsetup::IDC_FRAME_GRABBER_LABEL, EXP_INTERFACE_CARD,
        [](ControllerFunctionTable* x) { return x->GetInterfaceCard(x); },
        [](ControllerFunctionTable* x, int32_t v) { x->SetInterfaceCard(x, v, 1); });
    const bool trigger = Info(c, EXP_EXTERN_ENABLE);
    ShowControl(ctl::hwsetup::IDC_TRIGGER_ENABLED, trigger);
    if (trigger) {
        CheckDlgButton(ctl::hwsetup::IDC_TRIGGER_ENABLED, ParamOf(c, EXP_EXTERN_ENABLE) ? 1 : 0);
        // These three controls follow the trigger box. OnVideoControlClick does the same on a
        // click, so the two lists of ids must stay alike.
        for (UINT id : {1763u, 1317u, 1325u})
            EnableControl(id, IsDlgButtonChecked(ctl::hwsetup::IDC_TRIGGER_ENABLED) != 0);
    }
    bool polarity = false;
    // The first button stands for the value 2: a stored 2 checks positive, a stored 3 negative.
    // These are the values OnVideoControlClick writes.
    ShowRadioPair(ctl::hwsetup::IDC_POLARITY_LABEL, ctl::hwsetup::IDC_POLARITY_POSITIVE,
                  ctl::hwsetup::IDC_POLARITY_NEGATIVE, EXP_EDGE_TRIGGER, false, 2, &polarity);
    // The frame holds both the trigger box and the polarity pair, so it stays as long as either is
    // offered.
    ShowControl(ctl::hwsetup::IDC_TRIGGER_GROUP, trigger || polarity);
    ShowRadioPair(ctl::hwsetup::IDC_WAVEFORM_LABEL, ctl::hwsetup::IDC_WAVEFORM_CW,
                  ctl::hwsetup::IDC_WAVEFORM_GATE, EXP_GATE_VS_CW, false, 1, nullptr);
    // Odd is readout mode 5; the other button stands for 6, as written on a click.
    ShowRadioPair(1073, ctl::hwsetup::IDC_READOUT_ODD, ctl::hwsetup::IDC_READOUT_EVEN, EXP_READOUT_MODE, true,
                  5, nullptr);
    for (UINT id : kStandardControls)
        ShowControl(id, false);
}

// Reads again what can depend on the version: camera list, readout modes, logic output and the
// NVRAM button. It runs while the user is still typing in the version edit, and leaves that edit
// and its range alone.
void CppHWSetControllerGeneric::OnControllerVersionChanged()
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    if (!c || !s)
        return;
    EnumSetting(
        ctl::hwsetup::IDC_CAMERA_TYPE, 0, EXP_CCD_CHIP_NAME,
        [](ControllerFunctionTable* x) { return x->GetCcdChip(x); },
        [](ControllerFunctionTable* x, int32_t v) { x->SetCcdChip(x, v); });
    SetDlgItemText(2497, QStringLiteral("%1 Type:").arg(s->DetectorWord()));
    bool b5 = false, b6 = false, b7 = false;
    uint32_t flags = 0;
    // The flags are read into a local first, so a failed read keeps the former ones instead of
    // clearing them.
    if (Info(c, EXP_READOUT_MODE) && GetParamBitFlags(c, flags, b5, b6, b7))
        m_readoutModeFlags = flags;
    ShowReadoutModes(Info(c, EXP_READOUT_MODE) ? c->GetReadoutMode(c) : 1);
    EnumSetting(592, 730, EXP_LOGIC_OUTPUT, [](ControllerFunctionTable* x) { return ParamOf(x, EXP_LOGIC_OUTPUT); },
                [](ControllerFunctionTable* x, int32_t v) { x->SetParam(x, EXP_LOGIC_OUTPUT, v); });
    ParamInfo nv{};
    ShowControl(ctl::hwsetup::IDC_LOAD_FROM_CONTROLLER,
                Info(c, EXP_BOARDS_WITH_NVRAM, &nv) && nv.current > 0);
}

// Takes the signed number of steps of one stepper, adds them to the value stored in the
// controller, clamps, writes and shows the result. The text in the edit plays no part in the sum.
void CppHWSetControllerGeneric::OnSpin(UINT spin, int steps)
{
    ControllerFunctionTable* c = Ctrl();
    if (!c || steps == 0)
        return;
    // The text is set without m_filling, so OnCommand sees the change as well. That is how a
    // stepped controller version also gets to OnControllerVersionChanged. The controller is
    // written first, so the handler already finds the new value there.
    auto clampWrite = [&](int32_t value, long lo, long hi, UINT edit, auto write) {
        // std::clamp needs an upper bound not below the lower one; the max makes an inverted range
        // yield its lower bound.
        value = static_cast<int32_t>(std::clamp<long>(value, lo, std::max(lo, hi)));
        write(value);
        SetDlgItemText(edit, QString::asprintf("%d", value));
    };
    // An increment of 0 steps by 1.
    auto step = [](long increment) { return increment > 0 ? increment : 1; };
    switch (spin) {
    case 382:
        clampWrite(c->GetControllerVersion(c) + steps, m_versionMin, m_versionMax, 381,
                   [&](int32_t v) { c->SetControllerVersion(c, v); });
        break;
    case 387:
        // With a stored 10, an increment of 2 and 3 steps, the new value is 10 + 3 * 2 = 16 before
        // clamping.
        clampWrite(ParamOf(c, EXP_CUSTOM_SHUTTER) + steps * step(m_postInc), m_postMin, m_postMax, 385,
                   [&](int32_t v) { c->SetParam(c, EXP_CUSTOM_SHUTTER, v); });
        break;
    case 388:
        clampWrite(ParamOf(c, EXP_SHUTTER_PRE_COMP) + steps * step(m_preInc), m_preMin, m_preMax, 386,
                   [&](int32_t v) { c->SetParam(c, EXP_SHUTTER_PRE_COMP, v); });
        break;
    case 582:
        clampWrite(ParamOf(c, EXP_VTCLK) + steps, m_vshiftMin, m_vshiftMax, 581,
                   [&](int32_t v) { c->SetParam(c, EXP_VTCLK, v); });
        break;
    case 585:
        // Read without switching the mode, as OnReadoutClick enables this stepper in mode 3 alone.
        clampWrite(ParamOf(c, EXP_KINETICS_WINDOWSIZE) + steps, m_windowMin, m_windowMax, 584,
                   [&](int32_t v) { c->SetParam(c, EXP_KINETICS_WINDOWSIZE, v); });
        break;
    default:
        break;
    }
}

// Runs when the user leaves a shutter compensation edit: clamps the number, rounds it to the
// increment, writes it and shows the result. Rounding waits until then so that it does not disturb
// typing. An empty edit is left empty and writes nothing.
void CppHWSetControllerGeneric::CommitCompensation(UINT edit)
{
    ControllerFunctionTable* c = Ctrl();
    const QString text = GetDlgItemText(edit);
    if (!c || text.isEmpty())
        return;
    const bool pre = edit == 386;
    const long maximum = pre ? m_preMax : m_postMax;
    const long increment = pre ? m_preInc : m_postInc;
    // Text without leading digits counts as 0 and is clamped like any other number.
    long value = std::clamp<long>(Atoi(text), pre ? m_preMin : m_postMin,
                                  std::max(pre ? m_preMin : m_postMin, maximum));
    if (increment > 0) // no rounding without an increment
        value = value / increment * increment;
    c->SetParam(c, pre ? EXP_SHUTTER_PRE_COMP : EXP_CUSTOM_SHUTTER, static_cast<int32_t>(value));
    // The value has just been written, so the change handler must not take the corrected text for
    // new input.
    m_filling = true;
    SetDlgItemInt(edit, static_cast<int>(value), true);
    m_filling = false;
}

// Choosing a different chip switches off the user defined chip and timing, in the controller and
// in their boxes, before the new chip is set. Choosing the present chip again leaves both flags as
// they are.
void CppHWSetControllerGeneric::ChooseCamera(int32_t chip)
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    if (!c)
        return;
    if (chip != c->GetCcdChip(c)) {
        bool changed = false;
        for (auto [box, id] : {std::pair<UINT, int32_t>{398, EXP_USER_DEFINED_CHIP}, {399, EXP_USER_DEFINED_TIMING}})
            if (ParamOf(c, id)) {
                c->SetParam(c, id, 0);
                CheckDlgButton(box, 0);
                changed = true;
            }
        // The custom pages are updated if at least one flag was really on; otherwise nothing about
        // them has changed.
        if (changed && s)
            s->UpdateCustomPages();
    }
    c->SetCcdChip(c, chip);
}

void CppHWSetControllerGeneric::OnUseZenlux()
{
    CpsHwSetup* s = Sheet();
    // The click has already changed the box, so this is the state the user wants. When the change
    // is refused, the box is set back to the opposite.
    const int wanted = IsDlgButtonChecked(291);
    if (CpsHwSetup::RefuseWhileRunning() ||
        ShowMessage(SEV_WARNING, MSG_LITERAL,
                    "Changing This Value Will Cause All Current Controllers To Be Destroyed!  Do You Want To "
                    "Continue?") == 0) {
        CheckDlgButton(291, wanted ? 0 : 1);
        return;
    }
    // The mode is switched between unloading and loading the manager, so the manager that is
    // loaded starts in the new mode. If unloading fails, the mode stays as it was.
    if (UnloadControllerManager() && s) {
        s->SetZenluxMode(static_cast<int8_t>(wanted));
        LoadControllerManager();
    }
    // The sheet must let go of its controller before the refresh. OnSetActive then finds none, and
    // RefreshControllerPage runs the minimum set-up to make a new one.
    if (s)
        s->ClearController();
    OnSetActive();
}

// Works in two stages. It first loads the NVRAM through the present controller, provided the type
// stored there matches; if that fails, and the user agrees, it destroys the controller and has a
// new one created from the NVRAM. Either way the sheet takes the controller again, timing defaults
// are applied and the page is refreshed.
void CppHWSetControllerGeneric::OnLoadDefaultsFromController()
{
    CpsHwSetup* s = Sheet();
    if (fw::AfxMessageBox(QStringLiteral("Overwrite Controller Settings With Defaults. Are You Sure?"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ControllerFunctionTable* c = GetCurrentController();
    if (!c)
        return;
    // 10 serves as the type when the controller cannot tell its own; it is set again after a
    // failed call in case the call changed it.
    int32_t expected = 10;
    if (c->GetParam(c, EXP_CONTROLLER_NAME, &expected) != 1)
        expected = 10;
    const int32_t location = (expected == 23 || expected == 14) ? 3 : 1;
    bool ok = false;
    uint8_t bytes[10] = {};
    if (c->ReadNvram(c, location, 0, bytes, 10) == 1) {
        int32_t value = 0;
        int16_t position = 0;
        // The ten bytes must hold the type under id 0x5001, and it must equal the controller's
        // own, before anything is loaded. Otherwise the settings of a different controller type
        // would be read into this one.
        if (_Get_IDLongParam(0x5001, &value, 0, bytes, 10, &position) != 0 && value == expected) {
            // The flag is raised just around the read and lowered again whether or not the read
            // succeeds. The data returned in scratch is not used; the return value is what counts.
            c->SetParam(c, OSTREL_PARAM_NVRAM_LOAD, 1);
            int32_t scratch[64] = {};
            ok = c->ReadControllerInfo(c, scratch) == 1;
            c->SetParam(c, OSTREL_PARAM_NVRAM_LOAD, 0);
        }
    }
    if (!ok) {
        const QString question = QStringLiteral(
            "Read of NVRAM failed.\nThis could be due to the selection of an incorrect controller type.\nThe software "
            "can try to find the correct controller but all current settings will be lost.\nDo you want to continue?");
        if (fw::AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        // Checked on this path because it destroys the controller, which must not happen while an
        // acquisition is running.
        if (CpsHwSetup::RefuseWhileRunning())
            return;
        // Card and number are fetched first, as c may not be used once the controller is
        // destroyed, and the new one has to take the same place.
        const int32_t card = c->GetInterfaceCard(c);
        const int32_t number = GetCurrentControllerNumber();
        DestroyController(c);
        int32_t out = 0;
        c = CreateControllerNvram(number, card, &out);
        // The sheet still refers to the destroyed controller until it takes the new one.
        if (s)
            s->RetakeController();
        if (!c) {
            // The old controller is gone: the sheet holds none and the page takes its no-controller path.
            ShowMessage(SEV_ERROR, MSG_LITERAL, "Error Loading NVRAM From Controller");
            if (s)
                s->ClearController();
            return;
        }
    }
    int32_t v = 0;
    // The buttons belong to the main window, so they are added just when there is one.
    if (hw::IProgramHost* host = hw::ProgramHost(); host && host->HasMainFrame()) {
        if (c->GetParam(c, EXP_STROBIX_PRESENT, &v) == 1 && v) host->AddPulserButtons();
        if (c->GetParam(c, EXP_HD_TYPE, &v) == 1 && v == 1) host->AddGateModeButtons();
    }
    // ApplyDefaultTiming and the refresh reach the controller through the sheet, so the sheet has
    // to be up to date before them.
    if (s)
        s->RetakeController();
    // Timing the user has defined is not overwritten by the defaults.
    if (ParamOf(c, EXP_USER_DEFINED_TIMING) == 0)
        ApplyDefaultTiming();
    OnSetActive();
}

// False means there is no controller. True does not promise that timing was written, since a
// controller without defaults also gives true.
bool CppHWSetControllerGeneric::ApplyDefaultTiming()
{
    ControllerFunctionTable* c = Ctrl();
    CpsHwSetup* s = Sheet();
    if (!c)
        return false;
    CHwSetupPage::TimingDefaults t;
    // Nothing is written when the controller has no defaults.
    if (CHwSetupPage::ReadTimingDefaults(c, s ? s->AdcRate() : 0, t))
        CHwSetupPage::WriteTiming(c, t);
    return true;
}

// Uses the page and controller it is given and no member of its own class, so another page with
// the same control ids can share it. Returns true if the id was one of the video controls and has
// been dealt with, and false otherwise.
bool CppHWSetControllerGeneric::OnVideoControlClick(CDialog* page, ControllerFunctionTable* c, UINT id)
{
    switch (id) {
    case ctl::hwsetup::IDC_TRIGGER_ENABLED: {
        const int checked = page->IsDlgButtonChecked(ctl::hwsetup::IDC_TRIGGER_ENABLED);
        c->SetParam(c, EXP_EXTERN_ENABLE, checked);
        for (UINT ctl : {1763u, 1317u, 1325u})
            page->EnableControl(ctl, checked != 0);
        // The trigger is a check box and has no partner to clear, so it returns before the radio
        // button step.
        return true;
    }
    case ctl::hwsetup::IDC_POLARITY_POSITIVE:
        c->SetParam(c, EXP_EDGE_TRIGGER, 2);
        break;
    case ctl::hwsetup::IDC_POLARITY_NEGATIVE:
        c->SetParam(c, EXP_EDGE_TRIGGER, 3);
        break;
    case ctl::hwsetup::IDC_READOUT_EVEN:
        c->SetReadoutMode(c, 6);
        break;
    case ctl::hwsetup::IDC_READOUT_ODD:
        c->SetReadoutMode(c, 5);
        break;
    case ctl::hwsetup::IDC_WAVEFORM_CW:
        c->SetParam(c, EXP_GATE_VS_CW, 1);
        break;
    // "Gate" writes 2 on both pages: 0 is no value of the parameter.
    case ctl::hwsetup::IDC_WAVEFORM_GATE:
        c->SetParam(c, EXP_GATE_VS_CW, 2);
        break;
    default: return false;
    }
    // Each pair of radio buttons is a group of its own.
    for (auto pair :
         {std::pair<UINT, UINT>{ctl::hwsetup::IDC_POLARITY_POSITIVE, ctl::hwsetup::IDC_POLARITY_NEGATIVE},
          {ctl::hwsetup::IDC_READOUT_EVEN, ctl::hwsetup::IDC_READOUT_ODD},
          {ctl::hwsetup::IDC_WAVEFORM_CW, ctl::hwsetup::IDC_WAVEFORM_GATE}})
        if (id == pair.first || id == pair.second) {
            page->CheckDlgButton(pair.first, id == pair.first);
            page->CheckDlgButton(pair.second, id == pair.second);
        }
    return true;
}

// Sorts messages in a fixed order: combo selections, typed text, leaving an edit, then button
// clicks. The base class sees each message first. Type and number selections come before the test
// for a controller, because they go to the sheet and can work without one.
BOOL CppHWSetControllerGeneric::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    // Gives the value attached to the selected entry rather than its position, and false when
    // nothing is selected.
    auto comboData = [&](UINT combo, intptr_t& data) {
        CComboBox box = ComboBox(combo);
        const int i = box.GetCurSel();
        if (i < 0)
            return false;
        data = box.GetItemData(i);
        return true;
    };
    const BOOL result = CQVPropPage::OnCommand(wParam, lParam);
    if (m_filling || !s)
        return result;
    intptr_t data = 0;
    if (code == CBN_SELCHANGE && comboData(id, data)) {
        switch (id) {
        case ctl::hwsetup::IDC_CONTROLLER_TYPE:
            // The tests run from left to right, so the sheet is asked to change the type only when
            // it has one and the chosen one differs.
            if (s->ControllerType() != 0 && s->ControllerType() != data && s->ChangeControllerType(int(data)))
                OnSetActive();
            else
                RefreshControllerPage(); // refused or failed: the list shows the controller again
            break;
        case 5599:
            if (s->CardCount() >= 2 && int16_t(data) != s->ControllerNumber()) {
                s->SetControllerNumberFromPage(int16_t(data));
                // Recorded here so that the next OnSetActive does not see this as a change from
                // outside and repeat the work.
                m_lastControllerNumber = s->ControllerNumber();
                RefreshControllerPage();
                s->UpdateCustomPages();
            }
            break;
        case ctl::hwsetup::IDC_CAMERA_TYPE:
            ChooseCamera(int32_t(data));
            break;
        case 726: if (c) c->SetShutterType(c, int32_t(data)); break;
        case 592: if (c) c->SetParam(c, EXP_LOGIC_OUTPUT, int32_t(data)); break;
        case 1279: if (c) c->SetParam(c, EXP_VIDEO_TYPE, int32_t(data)); break;
        case ctl::hwsetup::IDC_FRAME_GRABBER:
            if (c) c->SetInterfaceCard(c, int32_t(data), 1);
            break;
        case ctl::hwsetup::IDC_COMM_PORT:
            if (c) c->SetParam(c, EXP_COM_PORT, int32_t(data));
            break;
        default: break;
        }
        return result;
    }
    if (!c)
        return result;
    const QString text = (code == EN_CHANGE || code == EN_KILLFOCUS) ? GetDlgItemText(id) : QString();
    // The window size reads only in kinetics mode.
    auto windowSize = [c] {
        // The mode is changed on the live controller and put back before returning, as in
        // ShowStandardControls.
        const int32_t former = c->GetReadoutMode(c);
        c->SetReadoutMode(c, 3);
        const int32_t size = ParamOf(c, EXP_KINETICS_WINDOWSIZE);
        c->SetReadoutMode(c, former);
        return size;
    };
    // A typed number kept to the box's range; text that is no number is refused.
    auto typedNumber = [this, id](long lo, long hi, int32_t stored, long& out) {
        int32_t read = 0;
        if (!::GetDlgItemLongInRange(this, id, read, lo, hi, stored)) return false;
        out = read;
        return true;
    };
    auto showStored = [this, id](int32_t stored) { ::ShowStoredNumber(this, id, stored); };
    // An emptied edit is a number about to be typed, so it writes nothing.
    if (code == EN_CHANGE && !text.isEmpty()) {
        long v = 0;
        switch (id) {
        case 381:
            if (!typedNumber(m_versionMin, m_versionMax, c->GetControllerVersion(c), v)) break;
            c->SetControllerVersion(c, int32_t(v));
            // Called after the new version is written, because the lists it reads depend on it.
            OnControllerVersionChanged();
            break;
        case 386:
            if (typedNumber(m_preMin, m_preMax, ParamOf(c, EXP_SHUTTER_PRE_COMP), v))
                c->SetParam(c, EXP_SHUTTER_PRE_COMP, int32_t(v));
            break;
        // Bit 0 is dropped as well, so a typed 7 is stored as 7 & 0x1E = 6.
        case 385:
            // Only bits 1-4 reach the controller; out-of-range numbers are clamped first so
            // that 100 does not wrap to 4.
            if (typedNumber(0L, 30L, ParamOf(c, EXP_CUSTOM_SHUTTER), v))
                c->SetParam(c, EXP_CUSTOM_SHUTTER, int32_t(v) & 0x1E);
            break;
        case 581:
            if (typedNumber(m_vshiftMin, m_vshiftMax, ParamOf(c, EXP_VTCLK), v))
                c->SetParam(c, EXP_VTCLK, int32_t(v));
            break;
        case 584:
            if (typedNumber(m_windowMin, m_windowMax, windowSize(), v))
                c->SetParam(c, EXP_KINETICS_WINDOWSIZE, int32_t(v));
            break;
        default: break;
        }
        return result;
    }
    // Leaving these three edits shows the stored number again, in place of a refused or partial
    // entry. The two compensation edits are committed with rounding instead.
    if (code == EN_KILLFOCUS) {
        switch (id) {
        case 381:
            showStored(c->GetControllerVersion(c));
            return result;
        case 581:
            showStored(ParamOf(c, EXP_VTCLK));
            return result;
        case 584:
            showStored(windowSize());
            return result;
        default:
            break;
        }
    }
    if (code == EN_KILLFOCUS && (id == 385 || id == 386)) {
        CommitCompensation(id);
        return result;
    }
    if (code != BN_CLICKED)
        return result;
    const int checked = IsDlgButtonChecked(id);
    switch (id) {
    case 291: OnUseZenlux(); break;
    case 521: OnReadoutClick(1); break;
    case 513: OnReadoutClick(2); break;
    case 563: OnReadoutClick(4); break;
    // The argument is the mode number and not the flag: DIF is mode 8 here and kinetics mode 3, as
    // in the table of ShowReadoutModes.
    case 580: OnReadoutClick(8); break;
    case 578: OnReadoutClick(3); break;
    case 329: c->SetParam(c, OSTREL_PARAM_MPP, checked); break;
    case 5770: c->SetParam(c, EXP_ALT_TIMING, checked); break;
    // The custom pages depend on this flag and the next one, so they are updated after it is
    // written.
    case 398: c->SetParam(c, EXP_USER_DEFINED_CHIP, checked); s->UpdateCustomPages(); break;
    case 399: c->SetParam(c, EXP_USER_DEFINED_TIMING, checked); s->UpdateCustomPages(); break;
    case 302: c->SetParam(c, EXP_ANTI_BLOOMING, checked ? 2 : 1); break;
    case ctl::hwsetup::IDC_LOAD_FROM_CONTROLLER:
        OnLoadDefaultsFromController();
        break;
    default: OnVideoControlClick(this, c, id); break;
    }
    // Radio groups are exclusive within their set.
    const std::initializer_list<std::initializer_list<UINT>> groups = {
        {521, 513, 563, 580, 578}};
    // With auto-exclusion off, a click on the checked button clears it. This loop checks the
    // clicked button again and clears the others; for an id outside the group it does nothing.
    for (auto g : groups)
        if (std::find(g.begin(), g.end(), id) != g.end())
            for (UINT other : g)
                CheckDlgButton(other, other == id ? 1 : 0);
    return result;
}

// Video intensified controller page.
#include "hardware/setup/PpHWSetControllerIvora.h"

#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "hardware/setup/PpHWSetControllerGeneric.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/ControlIds.h"
#include "ui/InputHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace fw;
using namespace ostrel;

namespace {

// Shows a controller's video settings and writes changes straight back to it. OnInitDialog fills
// the combos and replaces a stored value that its list lacks with the controller's default.
// OnSetActive then hides the rows the controller does not offer and sets the checks from what it
// holds. Later changes arrive in OnCommand, which writes combo choices itself and hands clicks to
// the generic page's OnVideoControlClick. The page keeps no copy of the settings: its working
// methods fetch the controller from the sheet afresh and do nothing when there is none.
int32_t ParamOf(ControllerFunctionTable* c, int32_t id)
{
    int32_t v = 0;
    // A failed read and a stored 0 look the same to the caller. Success is exactly 1 here, whereas
    // Offers accepts any non-zero answer.
    return c && c->GetParam(c, id, &v) == 1 ? v : 0;
}

// A null controller offers nothing. Callers zero info beforehand, so its fields are defined even
// when the answer is false.
bool Offers(ControllerFunctionTable* c, int32_t id, ParamInfo* info)
{
    return c && c->GetParamInfo(c, id, info) != 0;
}

} // namespace

CppHWSetControllerIvora::CppHWSetControllerIvora() : CQVPropPage(358, QStringLiteral("Controller")) {}

// Gives null when the page has no owner or the owner is another kind of sheet, so callers test it
// before asking for the controller.
CpsHwSetup* CppHWSetControllerIvora::Sheet() const { return dynamic_cast<CpsHwSetup*>(GetOwnerSheet()); }

void CppHWSetControllerIvora::CreateControls()
{
    auto* form = new QFormLayout(GetClientArea());
    // Registers a widget under its id and hands it back, so that creation, registration and
    // placing fit in one addRow call.
    auto add = [&](UINT id, QWidget* w) {
        // Qt makes radio buttons with the same parent exclusive by default. The three pairs share
        // one parent, so without this a check in one pair would clear the others.
        if (auto* radio = qobject_cast<QRadioButton*>(w))
            radio->setAutoExclusive(false); // pairs are grouped by the click handler
        AddControl(id, w);
        return w;
    };
    form->addRow(QStringLiteral("Controller Type:"), add(ctl::hwsetup::IDC_CONTROLLER_TYPE, new QComboBox));
    form->addRow(QStringLiteral("Camera:"), add(ctl::hwsetup::IDC_CAMERA_TYPE, new QComboBox));
    form->addRow(add(ctl::hwsetup::IDC_COMM_PORT_LABEL, new QLabel(QStringLiteral("Comm Port:"))),
                 add(ctl::hwsetup::IDC_COMM_PORT, new QComboBox));
    form->addRow(add(ctl::hwsetup::IDC_FRAME_GRABBER_LABEL, new QLabel(QStringLiteral("Frame Grabber:"))),
                 add(ctl::hwsetup::IDC_FRAME_GRABBER, new QComboBox));
    form->addRow(
        add(ctl::hwsetup::IDC_CONTROLLER_NUMBER_LABEL, new QLabel(QStringLiteral("Controller Number:"))),
        add(373, new QLineEdit));
    form->addRow(QString(), add(374, new CSpinStepper));
    form->addRow(add(1021, new QLabel(QStringLiteral("Name:"))), add(1018, new QLineEdit));
    form->addRow(QString(),
                 add(ctl::hwsetup::IDC_TRIGGER_ENABLED, new QCheckBox(QStringLiteral("External Trigger"))));
    form->addRow(add(ctl::hwsetup::IDC_POLARITY_LABEL, new QLabel(QStringLiteral("Polarity:"))),
                 add(ctl::hwsetup::IDC_POLARITY_POSITIVE, new QRadioButton(QStringLiteral("Positive"))));
    form->addRow(QString(),
                 add(ctl::hwsetup::IDC_POLARITY_NEGATIVE, new QRadioButton(QStringLiteral("Negative"))));
    form->addRow(add(ctl::hwsetup::IDC_WAVEFORM_LABEL, new QLabel(QStringLiteral("Waveform:"))),
                 add(ctl::hwsetup::IDC_WAVEFORM_CW, new QRadioButton(QStringLiteral("CW"))));
    form->addRow(QString(), add(ctl::hwsetup::IDC_WAVEFORM_GATE, new QRadioButton(QStringLiteral("Gate"))));
    form->addRow(add(1072, new QLabel(QStringLiteral("Readout:"))),
                 add(ctl::hwsetup::IDC_READOUT_ODD, new QRadioButton(QStringLiteral("Odd"))));
    form->addRow(QString(), add(ctl::hwsetup::IDC_READOUT_EVEN, new QRadioButton(QStringLiteral("Even"))));
    // Registered without a form row; ShowIvoraControls addresses it by id when neither trigger
    // setting is offered.
    add(ctl::hwsetup::IDC_TRIGGER_GROUP, new QLabel);
}

BOOL CppHWSetControllerIvora::OnInitDialog()
{
    const BOOL result = CQVPropPage::OnInitDialog();
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = s ? s->Controller() : nullptr;
    if (!c)
        return result;
    FillParamEnumCombo(ComboBox(ctl::hwsetup::IDC_CONTROLLER_TYPE), EXP_CONTROLLERS_SUPPORTED);
    SelectComboItemByData(ComboBox(ctl::hwsetup::IDC_CONTROLLER_TYPE), c->GetControllerType(c));
    // Each entry holds the combo, its label and the parameter behind them. The camera has label 0
    // because its caption was added as plain text and has no id to show or hide.
    for (auto [combo, label, id] :
         {std::tuple<UINT, UINT, int32_t>{ctl::hwsetup::IDC_CAMERA_TYPE, 0, EXP_CCD_CHIP_NAME},
          {ctl::hwsetup::IDC_COMM_PORT, ctl::hwsetup::IDC_COMM_PORT_LABEL, EXP_COM_PORT},
          {ctl::hwsetup::IDC_FRAME_GRABBER, ctl::hwsetup::IDC_FRAME_GRABBER_LABEL, EXP_INTERFACE_CARD}}) {
        const bool shown = SetupParamControl(GetControl(combo), c, id);
        if (label)
            ShowControl(label, shown);
        if (!shown)
            continue;
        // The chip and the interface card have their own getters and setters in the function
        // table; the comm port goes through the general parameter calls. A port that cannot be
        // read is looked up as 0.
        const int32_t value = id == EXP_CCD_CHIP_NAME ? c->GetCcdChip(c)
                              : id == EXP_INTERFACE_CARD ? c->GetInterfaceCard(c)
                                                         : ParamOf(c, id);
        // The stored value may be missing from the list. With a stored port of 7, a list of 1 to 4
        // and a default of 1, the combo selects 1 and 1 is written to the controller, so the two
        // agree.
        if (!SelectComboItemByData(ComboBox(combo), value)) {
            ParamInfo info{};
            Offers(c, id, &info);
            const int32_t def = static_cast<int32_t>(info.defaultValue);
            // The default is written only if the list has it; otherwise the controller keeps its
            // value.
            if (SelectComboItemByData(ComboBox(combo), def)) {
                if (id == EXP_CCD_CHIP_NAME)
                    c->SetCcdChip(c, def);
                else if (id == EXP_INTERFACE_CARD)
                    c->SetInterfaceCard(c, def, 1);
                else
                    c->SetParam(c, id, def);
            }
        }
    }
    // Number and name matter only for telling cards apart, so with fewer than two cards these
    // controls are hidden and left unfilled.
    const bool several = s->CardCount() >= 2;
    for (UINT id : {375u, 373u, 374u, 1021u, 1018u})
        ShowControl(id, several);
    if (several) {
        if (CSpinStepper* spin = Stepper(374)) {
            spin->SetRange32(0, 10);
            spin->SetPos32(s->ControllerNumber());
        }
        SetDlgItemInt(373, s->ControllerNumber());
        SetDlgItemText(1018, s->ControllerName());
    }
    return result;
}

BOOL CppHWSetControllerIvora::OnSetActive()
{
    CQVPropPage::OnSetActive();
    // This order matters: the first call may replace a stored value with the default, and the
    // second reads back the result for the checks.
    ShowIvoraControls();
    CheckIvoraControls();
    return TRUE;
}

// Hides the controls of settings that are not offered and corrects stored values that are not
// among the controller's choices. Rows that are offered keep the visibility they already have.
void CppHWSetControllerIvora::ShowIvoraControls()
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = s ? s->Controller() : nullptr;
    if (!c)
        return;
    const std::pair<int32_t, std::initializer_list<UINT>> rows[] = {
        {EXP_EXTERN_ENABLE, {ctl::hwsetup::IDC_TRIGGER_ENABLED}},
        {EXP_EDGE_TRIGGER,
         {ctl::hwsetup::IDC_POLARITY_LABEL, ctl::hwsetup::IDC_POLARITY_POSITIVE,
          ctl::hwsetup::IDC_POLARITY_NEGATIVE}},
        {EXP_GATE_VS_CW,
         {ctl::hwsetup::IDC_WAVEFORM_LABEL, ctl::hwsetup::IDC_WAVEFORM_CW, ctl::hwsetup::IDC_WAVEFORM_GATE}},
        {EXP_READOUT_MODE, {1072, ctl::hwsetup::IDC_READOUT_ODD, ctl::hwsetup::IDC_READOUT_EVEN}}};
    // Becomes true if either the external trigger or the edge setting is offered; one of them is
    // enough to keep the trigger group.
    bool triggerRows = false;
    for (const auto& [id, controls] : rows) {
        ParamInfo info{};
        if (!Offers(c, id, &info)) {
            for (UINT ctl : controls)
                ShowControl(ctl, false);
            continue;
        }
        if (id == EXP_EXTERN_ENABLE || id == EXP_EDGE_TRIGGER)
            triggerRows = true;
        const bool readout = id == EXP_READOUT_MODE;
        const int32_t value = readout ? c->GetReadoutMode(c) : ParamOf(c, id);
        // The readout mode is read and written through its own calls, so the correction has to use
        // the same pair as the read.
        if (!IsControllerChoice(c, id, info.count, value)) {
            const int32_t def = static_cast<int32_t>(info.defaultValue);
            if (readout)
                c->SetReadoutMode(c, def);
            else
                c->SetParam(c, id, def);
        }
    }
    if (!triggerRows) ShowControl(ctl::hwsetup::IDC_TRIGGER_GROUP, false);
}

// Sets checks and enabling from the controller without writing to it. In each radio pair one value
// selects the first button and anything else the second, so one of the two is always chosen.
void CppHWSetControllerIvora::CheckIvoraControls()
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = s ? s->Controller() : nullptr;
    if (!c)
        return;
    CheckDlgButton(ctl::hwsetup::IDC_TRIGGER_ENABLED, ParamOf(c, EXP_EXTERN_ENABLE) ? 1 : 0);
    // Reads the box set just above, so that check has to come first.
    for (UINT id : {1763u, 1317u, 1325u})
        EnableControl(id, IsDlgButtonChecked(ctl::hwsetup::IDC_TRIGGER_ENABLED) != 0);
    // Only 2 counts as positive. An unreadable setting arrives as 0 and therefore shows Negative.
    const bool positive = ParamOf(c, EXP_EDGE_TRIGGER) == 2;
    CheckDlgButton(ctl::hwsetup::IDC_POLARITY_POSITIVE, positive);
    CheckDlgButton(ctl::hwsetup::IDC_POLARITY_NEGATIVE, !positive);
    // Likewise, 1 shows CW, while 0 or a failed read shows Gate.
    const bool cw = ParamOf(c, EXP_GATE_VS_CW) == 1;
    CheckDlgButton(ctl::hwsetup::IDC_WAVEFORM_CW, cw);
    CheckDlgButton(ctl::hwsetup::IDC_WAVEFORM_GATE, !cw);
    const bool odd = c->GetReadoutMode(c) == 5;
    CheckDlgButton(ctl::hwsetup::IDC_READOUT_ODD, odd);
    CheckDlgButton(ctl::hwsetup::IDC_READOUT_EVEN, !odd);
}

BOOL CppHWSetControllerIvora::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL result = CQVPropPage::OnCommand(wParam, lParam);
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = s ? s->Controller() : nullptr;
    if (!c)
        return result;
    // Returns the item data of the selection, or -1 when nothing is selected, which fails the
    // range tests below.
    auto data = [&](UINT combo) {
        CComboBox box = ComboBox(combo);
        const int i = box.GetCurSel();
        return i < 0 ? intptr_t(-1) : box.GetItemData(i);
    };
    if (code == CBN_SELCHANGE) {
        // Picking the current type again is ignored, so the controller is not re-created
        // needlessly. Type 0 is refused too, unlike 0 in the other combos.
        if (id == ctl::hwsetup::IDC_CONTROLLER_TYPE && data(ctl::hwsetup::IDC_CONTROLLER_TYPE) > 0 &&
            data(ctl::hwsetup::IDC_CONTROLLER_TYPE) != s->ControllerType()) {
            // The sheet re-creates the controller with the new type, as for the controller page.
            s->SetPendingType(static_cast<int>(data(ctl::hwsetup::IDC_CONTROLLER_TYPE)));
            // Posted, not sent, so the controller is replaced after this handler has finished with
            // it. The pending type must be stored first, since the message carries no value.
            s->PostMessage(hwsetup::WM_HWSETUP_CHANGE_TYPE);
        } else if (id == ctl::hwsetup::IDC_CAMERA_TYPE && data(ctl::hwsetup::IDC_CAMERA_TYPE) >= 0) {
            c->SetCcdChip(c, int32_t(data(ctl::hwsetup::IDC_CAMERA_TYPE)));
        } else if (id == ctl::hwsetup::IDC_FRAME_GRABBER && data(ctl::hwsetup::IDC_FRAME_GRABBER) >= 0) {
            c->SetInterfaceCard(c, int32_t(data(ctl::hwsetup::IDC_FRAME_GRABBER)), 1);
        } else if (id == ctl::hwsetup::IDC_COMM_PORT && data(ctl::hwsetup::IDC_COMM_PORT) >= 0) {
            c->SetParam(c, EXP_COM_PORT, int32_t(data(ctl::hwsetup::IDC_COMM_PORT)));
        }
        return result;
    }
    if (code != BN_CLICKED)
        return result;
    // The checks and radio pairs are handled here for both pages. The answer is dropped because
    // the base class result is what gets returned.
    CppHWSetControllerGeneric::OnVideoControlClick(this, c, id);
    return result;
}

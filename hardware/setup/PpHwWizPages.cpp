// Pages of the minimum set-up wizard.
#include "hardware/setup/PpHwWizPages.h"

#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ParamControls.h"
#include "hardware/ProgramHost.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/ControlIds.h"
#include "ui/InputHelpers.h"
#include "ui/MessageReporter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;
using namespace ostrel;

namespace {

// Takes the user through creating one controller and giving it an interface, I/O address,
// interrupt, DMA channel, type and detector, one page at a time. The pages share their state
// through the wizard sheet: the controller being built, the values chosen so far and a flag for
// each finished step. On the combo pages a changed selection reaches OnChoice, which writes the
// controller and sets the flag; Next or Finish applies the displayed selection itself if the flag
// is still clear. A PCI interface goes straight from the interface page to the controller type
// page.
bool Offers(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr)
{
    // Callers that only ask whether the parameter exists may leave info null. A null controller
    // counts as offering nothing.
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

// Selects value, else the parameter's default (written through write when given and found).
void SelectOrDefault(CComboBox box, ControllerFunctionTable* c, int32_t id, int32_t value,
                     const std::function<void(int32_t)>& write = {})
{
    // A listed value is only displayed; write is not called for it, so the controller is left as
    // it was.
    if (SelectComboItemByData(box, value))
        return;
    ParamInfo info{};
    // The tests run in order, so write is reached only when the default is itself in the list. If
    // the controller holds 5 and the list has only 7, the default, the box shows 7 and write(7)
    // brings the controller into line with it.
    if (Offers(c, id, &info) && SelectComboItemByData(box, static_cast<int32_t>(info.defaultValue)) && write)
        write(static_cast<int32_t>(info.defaultValue));
}

} // namespace

// ---- base ---------------------------------------------------------------------------------

CppHwWizPage::CppHwWizPage(UINT templateId, const QString& prompt, UINT combo)
    : CPropertyPage(templateId, QStringLiteral("New Controller Minimum Setup")), m_comboId(combo), m_prompt(prompt)
{
}

// Null when the page sits in another kind of sheet. Many handlers below use the result untested,
// so these pages belong only in a CPsHWSetupWizard.
CPsHWSetupWizard* CppHwWizPage::Wizard() const { return dynamic_cast<CPsHWSetupWizard*>(GetSheet()); }

ControllerFunctionTable* CppHwWizPage::Ctrl() const { return Wizard() ? Wizard()->Controller() : nullptr; }

void CppHwWizPage::NoValidSelection()
{
    ShowMessage(SEV_ERROR, MSG_LITERAL, "The Wizard Can Not Continue Without a Valid Selection!");
}

// Yields the item's data, which is the parameter value and not the position in the list. With
// nothing selected it returns false and leaves value untouched.
bool CppHwWizPage::Selected(UINT combo, int32_t& value) const
{
    CComboBox box = ComboBox(combo);
    const int i = box.GetCurSel();
    if (i < 0)
        return false;
    value = static_cast<int32_t>(box.GetItemData(i));
    return true;
}

void CppHwWizPage::PromptAndCombo(UINT combo)
{
    auto* top = new QVBoxLayout(GetClientArea());
    auto* prompt = new QLabel(m_prompt);
    prompt->setWordWrap(true);
    top->addWidget(prompt);
    auto* box = new QComboBox;
    box->setMinimumWidth(260);
    top->addWidget(AddControl(combo, box));
    top->addStretch();
    // OnCommand compares against this id. The camera line and DMA pages build their own controls
    // without coming through here, and handle their commands themselves.
    m_combo = combo;
}

void CppHwWizPage::CreateControls()
{
    if (m_comboId)
        PromptAndCombo(m_comboId);
}

BOOL CppHwWizPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL result = CPropertyPage::OnCommand(wParam, lParam);
    int32_t value = 0;
    // Handles only a change of selection. A value preselected by OnSetActive and left alone is
    // picked up later by the page's Next or Finish handler.
    if (m_combo && LOWORD(wParam) == m_combo && HIWORD(wParam) == CBN_SELCHANGE && Selected(m_combo, value))
        OnChoice(value);
    return result;
}

// ---- camera line --------------------------------------------------------------------------

CppHwWizZENLUX::CppHwWizZENLUX()
    : CppHwWizPage(3021, QStringLiteral("A Dunmore brand PCI card has been found.\nAre you using a Dunmore brand camera?"))
{
}

void CppHwWizZENLUX::CreateControls()
{
    auto* top = new QVBoxLayout(GetClientArea());
    top->addWidget(new QLabel(QStringLiteral("A Dunmore brand PCI card has been found.\nAre you using a Dunmore brand camera?")));
    top->addWidget(AddControl(5809, new QRadioButton(QStringLiteral("Yes"))));
    top->addWidget(AddControl(1310, new QRadioButton(QStringLiteral("No"))));
    top->addStretch();
}

BOOL CppHwWizZENLUX::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    if (CPsHWSetupWizard* w = Wizard())
        w->SetWizardButtons(PSWIZB_NEXT);
    // The buttons are set on the first activation only, so coming back to the page keeps them as
    // the user left them.
    if (!m_shown) {
        m_shown = true;
        ParamInfo info{};
        // Asked without a controller, since the question comes before one has been made. When the
        // parameter is not available, both buttons are hidden and the page has nothing to choose.
        if (GetControllerParamInfo(nullptr, EXP_ZENLUX_POSSIBLE, &info)) {
            // "No" has the lower id: each button is set on its own.
            CheckDlgButton(5809, hw::IsZenluxMode() ? 1 : 0);
            CheckDlgButton(1310, hw::IsZenluxMode() ? 0 : 1);
        } else {
            for (UINT id : {5809u, 1310u})
                ShowControl(id, false);
        }
    }
    return TRUE;
}

void CppHwWizZENLUX::Choose(bool secondLine)
{
    CPsHWSetupWizard* w = Wizard();
    if (CpsHwSetup::RefuseWhileRunning())
        return;
    // If the unload is refused, the family and the wizard's controller stay as they are. The
    // family has to change between unload and load, so that the load already runs under the new
    // choice.
    if (!UnloadControllerManager())
        return;
    if (hw::IProgramHost* host = hw::ProgramHost()) host->SetHardwareFamily(secondLine ? 1 : 0);
    LoadControllerManager();
    // Every controller went with the old binding.
    if (w)
        w->SetController(nullptr);
}

LRESULT CppHwWizZENLUX::OnWizardNext()
{
    // From now on the interface page shows a Back button and its Back handler leads to this page.
    if (CPsHWSetupWizard* w = Wizard())
        w->zenluxPassed = true;
    return WIZ_DEFAULT;
}

BOOL CppHwWizZENLUX::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL result = CppHwWizPage::OnCommand(wParam, lParam);
    if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == 5809 || LOWORD(wParam) == 1310))
        Choose(LOWORD(wParam) == 5809);
    return result;
}

// ---- interface ----------------------------------------------------------------------------

CppHwWizIntface::CppHwWizIntface()
    : CppHwWizPage(886, QStringLiteral("Select the type of interface your system has:"),
                   ctl::hwsetup::IDC_INTERFACE_TYPE)
{
}

BOOL CppHwWizIntface::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    CPsHWSetupWizard* w = Wizard();
    CComboBox box = ComboBox(ctl::hwsetup::IDC_INTERFACE_TYPE);
    box.ResetContent();
    auto add = [&](int32_t type) {
        char text[512] = {};
        GetParamEnumText(EXP_INTERFACE_CARD, type, text, sizeof text);
        box.SetItemData(box.AddString(QString::fromLatin1(text)), type);
    };
    if (CPsHWSetupWizard::CardCount() > 0) {
        // Cards are counted from 1, and the wizard's number serves as the card number when the
        // interface is set, so 0 will not do once a card is present.
        if (w->Number() == 0)
            w->SetNumber(1);
        if (!hw::IsZenluxMode())
            add(11);
        add(20);
        // The earlier choice may not be in the list just built: 15 is offered only without a card,
        // so if it was chosen before and a card is now found, the box falls back to 20.
        if (!SelectComboItemByData(box, w->interfaceType))
            SelectComboItemByData(box, 20);
    } else {
        add(15);
        if (!SelectComboItemByData(box, w->interfaceType))
            SelectComboItemByData(box, 15);
    }
    w->SetWizardButtons(w->zenluxPassed ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_NEXT);
    // Forces Next to run OnChoice again even if the selection is unchanged, so passing this page a
    // second time replaces the wizard's own controller with a new one.
    w->interfaceApplied = false;
    return TRUE;
}

void CppHwWizIntface::OnChoice(int32_t value)
{
    CPsHWSetupWizard* w = Wizard();
    w->interfaceType = static_cast<int16_t>(value);
    if (value < 0)
        return;
    // The old controller goes first, because its replacement is created at the same entry, the one
    // with the wizard's number.
    w->DestroyOwnController();
    // Controllers are created at whatever entry is current.
    SetCurrentController(w->Number());
    int32_t error = 0;
    ControllerFunctionTable* c = CreateControllerNvram(w->Number(), value, &error);
    if (!c) {
        // Second attempt when the first gives no controller: type 14 for interface 17, type 0 for
        // the others. CreateController is told nothing of the interface, so it is set separately
        // afterwards.
        c = CreateController(value == 17 ? 14 : 0);
        if (c)
            c->SetInterfaceCard(c, value, w->Number());
    }
    if (c) {
        // controllerChosen makes the controller type page start from this controller's type and
        // lets its Next pass without creating another. detectorDefaultsApplied keeps the detector
        // page from overwriting the interface chosen here with 20.
        w->controllerChosen = w->detectorDefaultsApplied = w->interfaceApplied = true;
    } else {
        // The number comes from CreateControllerNvram; the second attempt hands back no error
        // code.
        ShowMessage(SEV_INFORMATION, MSG_LITERAL, "Error Creating Controller.  Error = %d", error);
        w->controllerChosen = w->interfaceApplied = false;
    }
    // Also done with null after a failure, so the wizard does not keep a pointer to the controller
    // destroyed above.
    w->SetController(c);
}

LRESULT CppHwWizIntface::OnWizardNext()
{
    CPsHWSetupWizard* w = Wizard();
    int32_t value = 0;
    // OnChoice sets interfaceApplied only if a controller was created. The second test therefore
    // catches both an empty selection and a failed creation.
    if (!w->interfaceApplied && Selected(ctl::hwsetup::IDC_INTERFACE_TYPE, value)) OnChoice(value);
    if (!w->interfaceApplied) {
        NoValidSelection();
        return WIZ_STAY;
    }
    return CPsHWSetupWizard::IsPciInterface(w->interfaceType) ? 884 : WIZ_DEFAULT;
}

LRESULT CppHwWizIntface::OnWizardBack() { return Wizard()->zenluxPassed ? 3021 : WIZ_STAY; }

// ---- I/O address --------------------------------------------------------------------------

CppHwWizIOAdd::CppHwWizIOAdd()
    : CppHwWizPage(888, QStringLiteral("Select the I/O Address at which your interface card is set:"),
                   ctl::hwsetup::IDC_IO_ADDRESS)
{
}

BOOL CppHwWizIOAdd::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    CPsHWSetupWizard* w = Wizard();
    SetupParamControl(GetControl(ctl::hwsetup::IDC_IO_ADDRESS), Ctrl(), EXP_IO_ADDRESS1);
    // No write function is passed, so a default selected here is only displayed. It reaches the
    // controller when Next finds ioAddressChosen still clear and calls OnChoice.
    SelectOrDefault(ComboBox(ctl::hwsetup::IDC_IO_ADDRESS), Ctrl(), EXP_IO_ADDRESS1, w->ioAddress);
    w->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

void CppHwWizIOAdd::OnChoice(int32_t value)
{
    CPsHWSetupWizard* w = Wizard();
    if (ControllerFunctionTable* c = Ctrl())
        c->SetIoAddress(c, value);
    // Kept in the wizard as well as in the controller: choosing another controller type destroys
    // this controller, and the new one is given the address from here.
    w->ioAddress = static_cast<int16_t>(value);
    w->ioAddressChosen = true;
}

LRESULT CppHwWizIOAdd::OnWizardNext()
{
    CPsHWSetupWizard* w = Wizard();
    int32_t value = 0;
    if (!w->ioAddressChosen && Selected(ctl::hwsetup::IDC_IO_ADDRESS, value)) OnChoice(value);
    // A controller without I/O address choices has nothing to set here.
    if (!w->ioAddressChosen && Offers(Ctrl(), EXP_IO_ADDRESS1)) {
        NoValidSelection();
        return WIZ_STAY;
    }
    return WIZ_DEFAULT;
}

// ---- interrupt ----------------------------------------------------------------------------

CppHwWizIntrpt::CppHwWizIntrpt()
    : CppHwWizPage(887, QStringLiteral("Select the interrupt level at which your interface card is set:"),
                   ctl::hwsetup::IDC_INTERRUPT)
{
}

BOOL CppHwWizIntrpt::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    ControllerFunctionTable* c = Ctrl();
    SetupParamControl(GetControl(ctl::hwsetup::IDC_INTERRUPT), c, EXP_INTERRUPT);
    // Unlike the address page, this one writes a substituted default to the controller at once.
    // The wizard's interruptLevel and interruptChosen are still set only by OnChoice.
    if (c)
        SelectOrDefault(ComboBox(ctl::hwsetup::IDC_INTERRUPT), c, EXP_INTERRUPT, c->GetInterrupt(c),
                        [c](int32_t v) {
                            c->SetInterrupt(c, v);
                            c->SetInterruptChannel(c, v);
                        });
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

void CppHwWizIntrpt::OnChoice(int32_t value)
{
    CPsHWSetupWizard* w = Wizard();
    if (ControllerFunctionTable* c = Ctrl()) {
        // The level goes to both setters, here, for the default above and when the controller type
        // page builds a new controller. Keep the two calls together, so the two settings do not
        // drift apart.
        c->SetInterrupt(c, value);
        c->SetInterruptChannel(c, value);
    }
    w->interruptLevel = static_cast<int16_t>(value);
    w->interruptChosen = true;
}

LRESULT CppHwWizIntrpt::OnWizardNext()
{
    CPsHWSetupWizard* w = Wizard();
    int32_t value = 0;
    if (!w->interruptChosen && Selected(ctl::hwsetup::IDC_INTERRUPT, value)) OnChoice(value);
    if (!w->interruptChosen && Offers(Ctrl(), EXP_INTERRUPT)) {
        NoValidSelection();
        return WIZ_STAY;
    }
    // Only interface 17 goes on to the DMA page; the others jump to the controller type page. The
    // Back handler of that page makes the same distinction, and the two have to match.
    return w->interfaceType == 17 ? WIZ_DEFAULT : 884;
}

// ---- DMA channel --------------------------------------------------------------------------

CppHwWizDMAchannel::CppHwWizDMAchannel()
    : CppHwWizPage(1131, QStringLiteral("Select the DMA Channel at which your interface card is set:"))
{
}

void CppHwWizDMAchannel::CreateControls()
{
    auto* top = new QGridLayout(GetClientArea());
    auto* prompt = new QLabel(QStringLiteral("Select the DMA Channel at which your interface card is set:"));
    prompt->setWordWrap(true);
    top->addWidget(prompt, 0, 0, 1, 3);
    top->addWidget(AddControl(ctl::hwsetup::IDC_DMA_LABEL, new QLabel(QStringLiteral("DMA Channel:"))), 1, 0);
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(70);
    top->addWidget(AddControl(ctl::hwsetup::IDC_DMA, edit), 1, 1);
    top->addWidget(AddControl(ctl::hwsetup::IDC_DMA_SPIN, new CSpinStepper), 1, 2);
    top->setRowStretch(2, 1);
    top->setColumnStretch(3, 1);
}

BOOL CppHwWizDMAchannel::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    ParamInfo info{};
    if (Offers(Ctrl(), EXP_ECPDMA_CHANNEL, &info))
        if (CSpinStepper* s = Stepper(ctl::hwsetup::IDC_DMA_SPIN)) {
            s->SetRange32(static_cast<int>(info.minimum), static_cast<int>(info.maximum));
            // The edit is attached before the position is set, so the default appears in it.
            // m_filling stops the resulting EN_CHANGE from being written to the controller as if
            // the user had typed it.
            s->SetBuddy(GetControl(ctl::hwsetup::IDC_DMA));
            m_filling = true;
            s->SetPos32(static_cast<int>(info.defaultValue));
            m_filling = false;
        }
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

// Writes the edit's number to the controller, and sets dmaChosen only once SetParam has returned
// 1. A missing controller or parameter, a number that is turned down or a failed write returns
// false and leaves the flag as it was.
bool CppHwWizDMAchannel::Apply()
{
    ControllerFunctionTable* c = Ctrl();
    ParamInfo info{};
    if (!c || !Offers(c, EXP_ECPDMA_CHANNEL, &info)) return false;
    int32_t stored = 0, value = 0;
    c->GetParam(c, EXP_ECPDMA_CHANNEL, &stored);
    if (!::GetDlgItemLongInRange(this, ctl::hwsetup::IDC_DMA, value, int64_t(info.minimum), int64_t(info.maximum),
                                 stored))
        return false;
    if (c->SetParam(c, EXP_ECPDMA_CHANNEL, value) != 1) return false;
    Wizard()->dmaChosen = true;
    return true;
}

BOOL CppHwWizDMAchannel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL result = CppHwWizPage::OnCommand(wParam, lParam);
    // An empty box is passed over, because the user may have cleared it just to type another
    // number.
    if (!m_filling && LOWORD(wParam) == ctl::hwsetup::IDC_DMA && HIWORD(wParam) == EN_CHANGE &&
        !GetDlgItemText(ctl::hwsetup::IDC_DMA).isEmpty())
        Apply();
    // Leaving the box shows the channel the controller holds.
    int32_t stored = 0;
    // If the box reads 9 but the controller still holds 3, the text goes back to 3. The text is
    // written only when it differs, and under m_filling, so that restoring it does not start
    // another Apply.
    if (!m_filling && LOWORD(wParam) == ctl::hwsetup::IDC_DMA && HIWORD(wParam) == EN_KILLFOCUS && Ctrl() &&
        Ctrl()->GetParam(Ctrl(), EXP_ECPDMA_CHANNEL, &stored) == 1 &&
        GetDlgItemText(ctl::hwsetup::IDC_DMA) != QString::number(stored)) {
        m_filling = true;
        SetDlgItemText(ctl::hwsetup::IDC_DMA, QString::number(stored));
        m_filling = false;
    }
    return result;
}

BOOL CppHwWizDMAchannel::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The spin writes the edit; its change handler writes the controller.
    if (message == WM_VSCROLL) {
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CppHwWizPage::OnWndMsg(message, wParam, lParam, pResult);
}

LRESULT CppHwWizDMAchannel::OnWizardNext()
{
    // dmaChosen stands for a number the controller has already accepted, so the edit is read here
    // only if that has not happened yet.
    if (!Wizard()->dmaChosen && !Apply()) {
        NoValidSelection();
        return WIZ_STAY;
    }
    return WIZ_DEFAULT;
}

// ---- controller type ----------------------------------------------------------------------

CppHwWizCont::CppHwWizCont()
    : CppHwWizPage(884, QStringLiteral("Select the type of controller that your system is running:"),
                   ctl::hwsetup::IDC_CONTROLLER_TYPE)
{
}

BOOL CppHwWizCont::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    CPsHWSetupWizard* w = Wizard();
    if (hw::IMessageSink* sink = hw::Services().messages)
        sink->BeginWaitCursor();
    CComboBox box = ComboBox(ctl::hwsetup::IDC_CONTROLLER_TYPE);
    FillParamEnumCombo(box, EXP_CONTROLLERS_SUPPORTED);
    if (hw::IMessageSink* sink = hw::Services().messages)
        sink->EndWaitCursor();
    ControllerFunctionTable* c = Ctrl();
    // With no controller to go by, the box shows the default type, or 10 if there is no default to
    // ask for. controllerChosen is false or the controller is null on this path, and clearing
    // detectorDefaultsApplied has the detector page prepare the controller created from here.
    if (!w->controllerChosen || !c) {
        ParamInfo info{};
        const int32_t type = GetControllerParamInfo(nullptr, EXP_CONTROLLERS_SUPPORTED, &info)
                                 ? static_cast<int32_t>(info.defaultValue)
                                 : 10;
        SelectComboItemByData(box, type);
        w->detectorDefaultsApplied = false;
    } else {
        SelectComboItemByData(box, c->GetControllerType(c));
    }
    w->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

void CppHwWizCont::OnChoice(int32_t type)
{
    CPsHWSetupWizard* w = Wizard();
    SetCurrentController(w->Number());
    ControllerFunctionTable* c = Ctrl();
    // Picking the type the controller already has keeps it, along with everything the earlier
    // pages wrote to it.
    if (c && c->GetControllerType(c) == type) {
        w->controllerChosen = true;
        return;
    }
    // The DMA channel chosen on its page lives only in the controller: the new one takes it.
    int32_t dma = -1;
    // Has to be read before the old controller is destroyed below. -1 means there is no channel to
    // carry over, either because the parameter is not offered or because the read failed.
    if (Offers(c, EXP_ECPDMA_CHANNEL) && c->GetParam(c, EXP_ECPDMA_CHANNEL, &dma) != 1)
        dma = -1;
    w->DestroyOwnController();
    SetCurrentController(w->Number());
    c = CreateController(type);
    if (!c) {
        ShowMessage(SEV_INFORMATION, MSG_LITERAL, "Error Creating Controller");
        w->controllerChosen = false;
        // The old controller is already gone and there is no new one, so the wizard is ended
        // instead of letting the user go on.
        w->EndWithCancel();
        return;
    }
    // The new controller has seen none of the earlier pages, so their values are replayed from the
    // wizard. With number 2 on a PCI interface the address becomes 2, whatever ioAddress holds.
    c->SetInterfaceCard(c, w->interfaceType, w->Number());
    // On a PCI interface the controller of number n is the one on card n.
    c->SetIoAddress(c, CPsHWSetupWizard::IsPciInterface(w->interfaceType) ? w->Number() : w->ioAddress);
    c->SetInterrupt(c, w->interruptLevel);
    c->SetInterruptChannel(c, w->interruptLevel);
    if (dma >= 0)
        c->SetParam(c, EXP_ECPDMA_CHANNEL, dma);
    w->SetController(c);
    w->controllerChosen = true;
}

LRESULT CppHwWizCont::OnWizardNext()
{
    CPsHWSetupWizard* w = Wizard();
    int32_t value = 0;
    if (!w->controllerChosen && Selected(ctl::hwsetup::IDC_CONTROLLER_TYPE, value)) OnChoice(value);
    // Tested before controllerChosen, which a failed creation clears too. In the other order the
    // user would get the invalid selection message on top of the creation error.
    if (!w->IsInModalLoop())
        return WIZ_STAY; // creation failed: the wizard is ending
    if (!w->controllerChosen) {
        NoValidSelection();
        return WIZ_STAY;
    }
    w->HandOver();
    return WIZ_DEFAULT;
}

// Retraces the way forward: a PCI interface skipped the address, interrupt and DMA pages,
// interface 17 came through the DMA page and the others came from the interrupt page.
LRESULT CppHwWizCont::OnWizardBack()
{
    const int16_t type = Wizard()->interfaceType;
    if (CPsHWSetupWizard::IsPciInterface(type))
        return 886;
    return type == 17 ? 1131 : 887;
}

// ---- detector -----------------------------------------------------------------------------

CppHwWizDetect::CppHwWizDetect()
    : CppHwWizPage(885,
                   QStringLiteral("Select the type of detector or camera that your controller is running:"),
                   ctl::hwsetup::IDC_CAMERA_TYPE)
{
}

BOOL CppHwWizDetect::OnSetActive()
{
    CppHwWizPage::OnSetActive();
    CPsHWSetupWizard* w = Wizard();
    ControllerFunctionTable* c = Ctrl();
    // Runs once for a controller that was first created on the controller type page while a card
    // is present. It sets interface 20 and uses the wizard's number as the address, before the
    // chip list and current chip are asked for below. The contents of scratch are not used.
    if (!w->detectorDefaultsApplied && CPsHWSetupWizard::CardCount() > 0 && c) {
        c->SetInterfaceCard(c, 20, w->Number());
        c->SetIoAddress(c, w->Number());
        c->SetParam(c, EXP_FORCE_PP_INIT, 0);
        int32_t scratch[64] = {};
        c->ReadControllerInfo(c, scratch);
        w->detectorDefaultsApplied = true;
    }
    SetupParamControl(GetControl(ctl::hwsetup::IDC_CAMERA_TYPE), c, EXP_CCD_CHIP_NAME);
    // A chip the list does not contain is replaced by the default, in the controller as well.
    // chipChosen stays clear, so Finish still applies the displayed chip through OnChoice.
    if (c)
        SelectOrDefault(ComboBox(ctl::hwsetup::IDC_CAMERA_TYPE), c, EXP_CCD_CHIP_NAME, c->GetCcdChip(c),
                        [c](int32_t v) { c->SetCcdChip(c, v); });
    w->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return TRUE;
}

void CppHwWizDetect::OnChoice(int32_t value)
{
    if (ControllerFunctionTable* c = Ctrl())
        c->SetCcdChip(c, value);
    Wizard()->chipChosen = true;
}

BOOL CppHwWizDetect::OnWizardFinish()
{
    CPsHWSetupWizard* w = Wizard();
    int32_t value = 0;
    if (!w->chipChosen && Selected(ctl::hwsetup::IDC_CAMERA_TYPE, value)) OnChoice(value);
    // A camera without a chip list (the second line's) has nothing to choose here.
    if (!w->chipChosen && Offers(Ctrl(), EXP_CCD_CHIP_NAME)) {
        NoValidSelection();
        return FALSE;
    }
    // Reached only when the page is satisfied; the return above keeps the wizard open and the
    // toolbar unchanged.
    CPsHWSetupWizard::AddToolbarButtons();
    return TRUE;
}

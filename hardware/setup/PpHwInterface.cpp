// Interface page.
#include "hardware/setup/PpHwInterface.h"
#include "hardware/setup/UsbDevicesDlg.h"
#include "ui/ControlIds.h"

#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/ParamControls.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/InputHelpers.h"
#include "ui/MessageReporter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>

using namespace fw;
using namespace ostrel;

namespace {

// The one interface type that is numbered by its comm port instead of its card, see
// InterfaceNumber.
constexpr int32_t kSerialInterface = 22;

// For these types the page works with card numbers, and SetIoAddress is given a card instead of an
// address.
bool IsPciInterface(long type) { return type == 11 || type == 20; }

// Whether a controller of the table other than c is on the PCI card.
bool AnotherOnCard(const ControllerFunctionTable* c, int card)
{
    // Goes through table entries 1 to 10. Empty entries, c itself and controllers on other kinds
    // of interface do not count as occupying a card.
    for (int n = 1; n <= 10; ++n) {
        ControllerFunctionTable* x = hw::ControllerAt(n);
        ParamInfo info{};
        if (x && x != c && IsPciInterface(x->GetInterfaceCard(x)) &&
            x->GetParamInfo(x, EXP_PCI_CARDS, &info) && static_cast<int>(info.current) == card)
            return true;
    }
    return false;
}

// Gives 0 without a controller or when the parameter cannot be read, so a caller cannot tell that
// from a stored 0.
int32_t Current(ControllerFunctionTable* c, int32_t id)
{
    ParamInfo info{};
    return c && c->GetParamInfo(c, id, &info) ? static_cast<int32_t>(info.current) : 0;
}

// The selected item's value; FALSE when nothing is selected.
bool ComboItemData(CComboBox box, int32_t& value)
{
    // On failure value is left as it was, so a caller can preset a fallback, as OnCardChanged does
    // with the interface type.
    const int i = box.GetCurSel();
    if (i < 0)
        return false;
    value = static_cast<int32_t>(box.GetItemData(i));
    return true;
}

// Selects value, else the parameter's default, which is then written; the value selected.
long SelectOrDefault(CComboBox box, ControllerFunctionTable* c, int32_t id, long value,
                     const std::function<void(int32_t)>& write)
{
    // With 9 stored but not listed and a default of 5, item 5 is selected, write(5) is called and
    // 5 is returned. If the default is not listed either, nothing is written and 9 comes back.
    if (SelectComboItemByData(box, value))
        return value;
    ParamInfo info{};
    if (!c->GetParamInfo(c, id, &info) || !SelectComboItemByData(box, static_cast<int32_t>(info.defaultValue)))
        return value;
    const int32_t fallback = static_cast<int32_t>(info.defaultValue);
    write(fallback);
    return fallback;
}

} // namespace

CppHwInterface::CppHwInterface() : CHwSetupPage(903, QStringLiteral("Interface")) {}

// Lays out every group the page can have. Refresh and FillCardList then show or hide them by id,
// according to what the controller offers.
void CppHwInterface::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    auto label = [&](UINT id, const char* text) { return AddControl(id, new QLabel(QString::fromLatin1(text))); };
    // Advanced by the last widget placed in each row, so a new row needs exactly one row++.
    int row = 0;
    // This label has no id because the interface type is never hidden.
    grid->addWidget(new QLabel(QStringLiteral("Type:")), row, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_INTERFACE_TYPE, new QComboBox), row++, 1, 1, 2);
    grid->addWidget(label(569, "I/O Address:"), row, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_IO_ADDRESS, new QComboBox), row, 1);
    grid->addWidget(label(568, ""), row++, 2);
    grid->addWidget(label(571, "I/O Address 2:"), row, 0);
    grid->addWidget(label(570, ""), row++, 1);
    grid->addWidget(label(573, "I/O Address 3:"), row, 0);
    grid->addWidget(label(572, ""), row++, 1);
    grid->addWidget(label(567, "Interrupt Level:"), row, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_INTERRUPT, new QComboBox), row++, 1);
    grid->addWidget(label(ctl::hwsetup::IDC_DMA_LABEL, "DMA Channel:"), row, 0);
    // Edit and spin share one grid cell, with the stretch keeping them together at its left.
    auto* dma = new QHBoxLayout;
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(70);
    dma->addWidget(AddControl(ctl::hwsetup::IDC_DMA, edit));
    auto* spin = new CSpinStepper;
    spin->setFixedHeight(edit->sizeHint().height());
    dma->addWidget(AddControl(ctl::hwsetup::IDC_DMA_SPIN, spin));
    dma->addStretch();
    grid->addLayout(dma, row++, 1);
    grid->addWidget(label(2263, "Card Number:"), row, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_CARD_NUMBER, new QComboBox), row, 1);
    // Sits beside the card combo and is shown by FillCardList only when no card at all can be
    // offered.
    grid->addWidget(label(5600, "All Other Cards Are Already Assigned"), row++, 2);
    grid->addWidget(label(ctl::hwsetup::IDC_COMM_PORT_LABEL, "Comm Port:"), row, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_COMM_PORT, new QComboBox), row, 1);
    grid->addWidget(
        AddControl(ctl::hwsetup::IDC_FIND_USB, new QPushButton(QStringLiteral("Find USB Devices..."))), row++,
        2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
}

// The number that goes with an interface type in SetInterfaceCard: the comm port for the serial
// type, the card for the others. m_card and m_port must be up to date before it is called.
int32_t CppHwInterface::InterfaceNumber(int32_t type) const
{
    return type == kSerialInterface ? static_cast<int32_t>(m_port) : static_cast<int32_t>(m_card);
}

long CppHwInterface::OwnCard() const
{
    // With a card out the machine numbers the later cards one lower, so the controller's
    // number is no longer its card.
    ControllerFunctionTable* c = Ctrl();
    ParamInfo info{};
    if (c && IsPciInterface(c->GetInterfaceCard(c)) && Offers(c, EXP_PCI_CARDS, &info))
        return static_cast<long>(info.current);
    // For other interfaces the controller's number in the sheet stands in for the card, or 1
    // without a sheet.
    const CpsHwSetup* s = Sheet();
    return s ? s->ControllerNumber() : 1;
}

BOOL CppHwInterface::OnInitDialog()
{
    const BOOL result = CHwSetupPage::OnInitDialog();
    // Read first, because the fallback write below may call InterfaceNumber, which uses it.
    m_card = OwnCard();
    ControllerFunctionTable* c = Ctrl();
    m_filling = true;
    SetupParamControl(GetControl(ctl::hwsetup::IDC_INTERFACE_TYPE), c, EXP_INTERFACE_CARD);
    if (c)
        m_interface = SelectOrDefault(ComboBox(ctl::hwsetup::IDC_INTERFACE_TYPE), c, EXP_INTERFACE_CARD,
                                      c->GetInterfaceCard(c),
                                      [&](int32_t v) { c->SetInterfaceCard(c, v, InterfaceNumber(v)); });
    m_filling = false;
    // Refresh branches on m_interface, so it follows the selection above. It also raises and
    // clears m_filling itself, which is why the flag is already down here.
    Refresh();
    ShowValues();
    return result;
}

// Rebuilds every group for the current controller and interface type. A stored value that is
// missing from its list may be replaced by the default and written, so this can change the
// controller as well as the page.
void CppHwInterface::Refresh()
{
    ControllerFunctionTable* c = Ctrl();
    // Remembered so that OnSetActive can tell when the sheet has switched controllers. It is set
    // before the null test, so having no controller is remembered too.
    m_shown = c;
    if (!c)
        return;
    m_filling = true;
    CComboBox addresses = ComboBox(ctl::hwsetup::IDC_IO_ADDRESS);
    ParamInfo info{};
    // On a PCI interface the address follows from the card, so the combo lists one address per
    // card and is disabled.
    if (IsPciInterface(m_interface)) {
        const bool cards = Offers(c, EXP_PCI_CARDS, &info);
        if (cards) {
            // Each card's address is read by selecting the card; the controller's own
            // card is taken first and selected again afterwards.
            const int32_t own = static_cast<int32_t>(info.current);
            addresses.ResetContent();
            for (int32_t card = 1; card <= static_cast<int32_t>(info.maximum); ++card) {
                // This really switches the controller to the card, since Current can only read the
                // address of the selected one.
                c->SetIoAddress(c, card);
                const int32_t address = Current(c, EXP_IO_ADDRESS1);
                addresses.SetItemData(addresses.AddString(QString::asprintf("0x0%x", unsigned(address))), address);
            }
            // Without this the controller would be left on the last card of the loop.
            c->SetIoAddress(c, own);
        }
        ShowControl(ctl::hwsetup::IDC_IO_ADDRESS, cards);
        ShowControl(569, cards);
        EnableControl(ctl::hwsetup::IDC_IO_ADDRESS, false);
    } else if (SetupParamControl(GetControl(ctl::hwsetup::IDC_IO_ADDRESS), c, EXP_IO_ADDRESS1) &&
               addresses.GetCount() > 0) {
        m_ioAddress = SelectOrDefault(addresses, c, EXP_IO_ADDRESS1, c->GetIoAddress(c),
                                      [c](int32_t v) { c->SetIoAddress(c, v); });
        ShowControl(ctl::hwsetup::IDC_IO_ADDRESS, true);
        ShowControl(569, true);
    } else {
        // -1 stands for no address choice; m_interrupt and m_dma use it the same way.
        m_ioAddress = -1;
        ShowControl(ctl::hwsetup::IDC_IO_ADDRESS, false);
        ShowControl(569, false);
    }
    ShowControl(568, Offers(c, EXP_IO_ADDRESS1));
    // The second and third addresses are only displayed, so each is just a text and a label shown
    // together.
    for (auto [id, text, label] : {std::tuple<int32_t, UINT, UINT>{EXP_IO_ADDRESS2, 570, 571}, {EXP_IO_ADDRESS3, 572, 573}}) {
        const bool shown = Offers(c, id);
        ShowControl(text, shown);
        ShowControl(label, shown);
    }

    CComboBox interrupts = ComboBox(ctl::hwsetup::IDC_INTERRUPT);
    if (SetupParamControl(GetControl(ctl::hwsetup::IDC_INTERRUPT), c, EXP_INTERRUPT) &&
        interrupts.GetCount() > 0) {
        // Level and channel are set to the same number, here and when the user picks an interrupt.
        m_interrupt = SelectOrDefault(interrupts, c, EXP_INTERRUPT, c->GetInterrupt(c), [c](int32_t v) {
            c->SetInterrupt(c, v);
            c->SetInterruptChannel(c, v);
        });
        ShowControl(ctl::hwsetup::IDC_INTERRUPT, true);
        ShowControl(567, true);
    } else {
        m_interrupt = -1;
        ShowControl(ctl::hwsetup::IDC_INTERRUPT, false);
        ShowControl(567, false);
    }

    const bool dma = Offers(c, EXP_ECPDMA_CHANNEL, &info);
    if (dma) {
        m_dmaMin = static_cast<long>(info.minimum);
        m_dmaMax = static_cast<long>(info.maximum);
        if (CSpinStepper* s = Stepper(ctl::hwsetup::IDC_DMA_SPIN)) {
            // The spin does not hold the channel. It rests at 0 and only reports how far it was
            // moved, which OnWndMsg reads as a step, hence the wide range on both sides.
            s->SetRange32(-32000, 32000);
            s->SetPos32(0);
        }
        m_dma = ParamOf(c, EXP_ECPDMA_CHANNEL);
        SetDlgItemText(ctl::hwsetup::IDC_DMA, QString::asprintf("%ld", m_dma));
    } else {
        m_dma = -1;
    }
    for (UINT id : {451u, 1745u, 1743u})
        ShowControl(id, dma);

    m_card = OwnCard();
    // With a single card there is nothing to choose. This is a first decision; FillCardList
    // refines it by the cards that are actually free.
    if (Offers(c, EXP_PCI_CARDS, &info) && info.maximum > 1) {
        ShowControl(2263, true);
        ShowControl(ctl::hwsetup::IDC_CARD_NUMBER, true);
    } else {
        for (UINT id : {2263u, 5598u, 5600u})
            ShowControl(id, false);
    }

    CComboBox ports = ComboBox(ctl::hwsetup::IDC_COMM_PORT);
    const bool port =
        SetupParamControl(GetControl(ctl::hwsetup::IDC_COMM_PORT), c, EXP_COM_PORT) && ports.GetCount() > 0;
    // Without a port list m_port falls back to 1, so InterfaceNumber still has a number to return.
    m_port = port ? SelectOrDefault(ports, c, EXP_COM_PORT, ParamOf(c, EXP_COM_PORT),
                                    [c](int32_t v) { c->SetParam(c, EXP_COM_PORT, v); })
                  : 1;
    ShowControl(ctl::hwsetup::IDC_COMM_PORT, port);
    ShowControl(ctl::hwsetup::IDC_COMM_PORT_LABEL, port);
    // The USB search is offered only together with the comm port list.
    ShowControl(ctl::hwsetup::IDC_FIND_USB, port);
    m_filling = false;
}

// Reads the values back from the controller after something was written, since one setting can
// change others. It selects and displays but writes nothing.
void CppHwInterface::ShowValues()
{
    ControllerFunctionTable* c = Ctrl();
    if (!c)
        return;
    m_filling = true;
    SelectComboItemByData(ComboBox(ctl::hwsetup::IDC_INTERFACE_TYPE), c->GetInterfaceCard(c));
    SelectComboItemByData(ComboBox(ctl::hwsetup::IDC_INTERRUPT), ParamOf(c, EXP_INTERRUPT));
    SelectComboItemByData(ComboBox(ctl::hwsetup::IDC_IO_ADDRESS), Current(c, EXP_IO_ADDRESS1));
    // Hexadecimal without a prefix: 888 shows as "378 H".
    SetDlgItemText(568, QString::asprintf("%x H", unsigned(Current(c, EXP_IO_ADDRESS1))));
    SetDlgItemText(570, QString::asprintf("%x H", unsigned(Current(c, EXP_IO_ADDRESS2))));
    SetDlgItemText(572, QString::asprintf("%x H", unsigned(Current(c, EXP_IO_ADDRESS3))));
    // Only the member is updated. The edit is left alone because OnDmaEdited calls this while the
    // user is still typing in it.
    if (Offers(c, EXP_ECPDMA_CHANNEL))
        m_dma = ParamOf(c, EXP_ECPDMA_CHANNEL);
    m_filling = false;
}

// Lists the cards this controller could use. With three cards, this one on card 1 and another on
// card 2, the list holds 1 and 3.
void CppHwInterface::FillCardList()
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    CComboBox box = ComboBox(ctl::hwsetup::IDC_CARD_NUMBER);
    m_filling = true;
    box.ResetContent();
    ParamInfo info{};
    // Without a choice of cards the group stays hidden.
    if (!s || !Offers(c, EXP_PCI_CARDS, &info) || info.maximum <= 1) {
        m_filling = false;
        return;
    }
    // A card is offered when no other controller is on it: its own, or one whose table
    // entry is free for the move.
    for (int card = 1; card <= s->CardCount(); ++card)
        if (!AnotherOnCard(c, card) &&
            (card == m_card || !CpsHwSetup::FindControllerOnCard(static_cast<int16_t>(card))))
            box.SetItemData(box.AddString(QString::number(card)), card);
    // A single entry leaves no choice, so the combo needs at least two to appear. With none, the
    // text about assigned cards is shown instead.
    const int items = box.GetCount();
    ShowControl(ctl::hwsetup::IDC_CARD_NUMBER, items >= 2);
    ShowControl(2263, items >= 2);
    ShowControl(5600, items == 0);
    // If the controller's own card is not listed, card 1 is tried. This only changes the display,
    // as m_filling is still set.
    if (items >= 2 && !SelectComboItemByData(box, m_card))
        SelectComboItemByData(box, 1);
    m_filling = false;
}

BOOL CppHwInterface::OnSetActive()
{
    CHwSetupPage::OnSetActive();
    // The sheet may have taken another controller since the page read one (a type
    // change, an added or removed controller).
    if (Ctrl() != m_shown) {
        // Taken before Refresh, which decides by it how to build the address group.
        if (ControllerFunctionTable* c = Ctrl())
            m_interface = c->GetInterfaceCard(c);
        Refresh();
        ShowValues();
    }
    // Done on every visit, even with the same controller, because cards may have been taken or
    // freed in the meantime.
    m_card = OwnCard();
    FillCardList();
    return TRUE;
}

// Leaving the page sends the interface settings to the controller once more and then applies them.
// The order counts: type, card, interrupt and address have to be in place before ApplyInterface.
BOOL CppHwInterface::OnKillActive()
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    if (s && c) {
        // The controller stays at its entry: a card chosen on the list has moved it already,
        // and with a card out the entry numbered as its card is another controller's.
        const int32_t type = c->GetInterfaceCard(c);
        c->SetInterfaceCard(c, type, InterfaceNumber(type));
        c->SetInterfaceOption(c, static_cast<int32_t>(m_card));
        ParamInfo info{};
        // Selects the card, under the same condition that Refresh uses for showing the card group.
        if (Offers(c, EXP_PCI_CARDS, &info) && info.maximum > 1)
            c->SetIoAddress(c, static_cast<int32_t>(m_card));
        // The stored value is written back only where the parameter is writable; the address below
        // is treated the same way.
        if (Offers(c, EXP_INTERRUPT, &info) && info.readWrite == OSTREL_RDWR_READ_N_WRITE)
            c->SetParam(c, EXP_INTERRUPT, ParamOf(c, EXP_INTERRUPT));
        if (Offers(c, EXP_IO_ADDRESS1, &info) && info.readWrite == OSTREL_RDWR_READ_N_WRITE)
            c->SetIoAddress(c, c->GetIoAddress(c));
        c->ApplyInterface(c);
        // The answer is not used here: the page is left with the base class's result either way.
        c->IsControllerReady(c);
    }
    return CHwSetupPage::OnKillActive();
}

// The new type is written first, since what the controller offers is asked again in Refresh and
// depends on it. m_interface must be set before Refresh for the same reason.
void CppHwInterface::OnInterfaceChanged(int32_t value)
{
    ControllerFunctionTable* c = Ctrl();
    if (!c)
        return;
    c->SetInterfaceCard(c, value, InterfaceNumber(value));
    m_interface = value;
    Refresh();
    ShowValues();
}

void CppHwInterface::OnCardChanged(int32_t card)
{
    CpsHwSetup* s = Sheet();
    ControllerFunctionTable* c = Ctrl();
    // Choosing the present card again must not start a move.
    if (!s || !c || card == m_card)
        return;
    // On a refused move nothing has changed yet, so the list only has to go back to m_card, with
    // m_filling set to keep that selection from arriving here as a new choice.
    if (!s->MoveControllerTo(card)) {
        ShowMessage(SEV_ERROR, MSG_LITERAL, "Card %d Already Has A Controller.", card);
        m_filling = true;
        SelectComboItemByData(ComboBox(ctl::hwsetup::IDC_CARD_NUMBER), m_card);
        m_filling = false;
        return;
    }
    // Has to come before InterfaceNumber, which would otherwise return the old card.
    m_card = card;
    // The combo's selection wins; m_interface is used only when nothing is selected.
    int32_t type = static_cast<int32_t>(m_interface);
    ComboItemData(ComboBox(ctl::hwsetup::IDC_INTERFACE_TYPE), type);
    c->SetInterfaceCard(c, type, InterfaceNumber(type));
    m_filling = true;
    SelectComboItemByData(ComboBox(ctl::hwsetup::IDC_IO_ADDRESS), c->GetIoAddress(c));
    m_filling = false;
    ShowValues();
}

// Called for each change of the edit, typed or set by OnDmaSpin. The limits are those Refresh read
// from the controller, and nothing is written unless the text is accepted.
void CppHwInterface::OnDmaEdited()
{
    ControllerFunctionTable* c = Ctrl();
    long value = 0;
    if (!c || !TypedNumberIn(ctl::hwsetup::IDC_DMA, m_dmaMin, m_dmaMax, ParamOf(c, EXP_ECPDMA_CHANNEL), value))
        return;
    m_dma = value;
    c->SetParam(c, EXP_ECPDMA_CHANNEL, static_cast<int32_t>(value));
    ShowValues();
}

void CppHwInterface::OnDmaSpin(int step)
{
    ControllerFunctionTable* c = Ctrl();
    if (!c || step == 0)
        return;
    // The step counts from the stored channel, not from the text in the edit. With a range of 1 to
    // 3, channel 3 and a step of +1 stay at 3. The inner max keeps the upper bound from falling
    // below the lower one, for which std::clamp is undefined.
    const long value = std::clamp<long>(long(ParamOf(c, EXP_ECPDMA_CHANNEL)) + step, m_dmaMin, std::max(m_dmaMin, m_dmaMax));
    // The edit's change handler writes the value.
    SetDlgItemText(ctl::hwsetup::IDC_DMA, QString::asprintf("%ld", value));
}

// Passes each user change to the controller at once. The base class is called first and its result
// returned; changes made while the page fills itself are dropped.
BOOL CppHwInterface::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const BOOL result = CHwSetupPage::OnCommand(wParam, lParam);
    ControllerFunctionTable* c = Ctrl();
    if (m_filling || !c)
        return result;
    int32_t value = 0;
    if (code == CBN_SELCHANGE && ComboItemData(ComboBox(id), value)) {
        switch (id) {
        case ctl::hwsetup::IDC_INTERFACE_TYPE:
            OnInterfaceChanged(value);
            break;
        case ctl::hwsetup::IDC_INTERRUPT:
            c->SetInterrupt(c, value);
            c->SetInterruptChannel(c, value);
            m_interrupt = value;
            break;
        case ctl::hwsetup::IDC_IO_ADDRESS:
            c->SetIoAddress(c, value);
            m_ioAddress = value;
            ShowValues(); // the address texts follow
            break;
        case ctl::hwsetup::IDC_CARD_NUMBER:
            OnCardChanged(value);
            break;
        case ctl::hwsetup::IDC_COMM_PORT:
            // Kept in the member as well, because InterfaceNumber needs it the next time the
            // interface type is written.
            m_port = value;
            c->SetParam(c, EXP_COM_PORT, value);
            c->SetParam(c, EXP_FORCE_PP_INIT, value);
            break;
        default: break;
        }
    } else if (code == EN_CHANGE && id == ctl::hwsetup::IDC_DMA) {
        OnDmaEdited();
    } else if (code == EN_KILLFOCUS && id == ctl::hwsetup::IDC_DMA) {
        // Replaces a half-typed or refused entry with the channel the controller holds.
        ShowStored(id, ParamOf(c, EXP_ECPDMA_CHANNEL));
    } else if (code == BN_CLICKED && id == ctl::hwsetup::IDC_FIND_USB) {
        CUsbDevicesDlg(this).DoModal();
    }
    return result;
}

// Turns movements of the DMA spin into steps; other messages, including scrolls from other
// controls, go to the base class.
BOOL CppHwInterface::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // lParam carries the widget that scrolled, so it is compared with the spin itself.
    if (message == WM_VSCROLL &&
        reinterpret_cast<QWidget*>(lParam) == GetControl(ctl::hwsetup::IDC_DMA_SPIN)) {
        if (CSpinStepper* s = Stepper(ctl::hwsetup::IDC_DMA_SPIN)) {
            // The range of -32000 to 32000 set in Refresh fits in 16 bits, so the cast loses
            // nothing.
            const int step = static_cast<int16_t>(s->GetPos32());
            // Back to 0 before the step is used, so the next click is again counted from the
            // middle and not added to this one.
            s->SetPos32(0);
            OnDmaSpin(step);
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CHwSetupPage::OnWndMsg(message, wParam, lParam, pResult);
}

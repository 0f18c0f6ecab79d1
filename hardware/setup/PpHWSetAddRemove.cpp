// Add/remove controllers page.
#include "hardware/setup/PpHWSetAddRemove.h"

#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/setup/PsHwSetup.h"
#include "ui/ControlIds.h"
#include "ui/InputHelpers.h"
#include "ui/MessageReporter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace fw;
using namespace ostrel;

// Adds a controller on a PCI card that has none, or removes the one a card has. m_mode (0 add, 1
// remove) decides which cards FillCardList offers, and m_selectedCard is the card the action
// button works on. A press runs the mode's action and then refills the list, because the card
// handled now belongs to the other mode. Both actions ask first and then bring the sheet's
// controller number, controller and title back in step.
CppHWSetAddRemove::CppHWSetAddRemove() : CHwSetupPage(893, QStringLiteral("Add/Remove Controller")) {}

void CppHWSetAddRemove::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    auto* add = new QRadioButton(QStringLiteral("Add New Controller"));
    auto* remove = new QRadioButton(QStringLiteral("Remove Controller"));
    grid->addWidget(AddControl(225, add), 0, 0, 1, 2);
    grid->addWidget(AddControl(695, remove), 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Select PCI Card Number :")), 2, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_CARD_NUMBER, new QComboBox), 2, 1);
    grid->addWidget(
        AddControl(ctl::hwsetup::IDC_CONTROLLER_NAME_LABEL, new QLabel(QStringLiteral("Controller Name:"))),
        3, 0);
    grid->addWidget(AddControl(ctl::hwsetup::IDC_CONTROLLER_NAME, new QLineEdit), 3, 1);
    grid->addWidget(AddControl(223, new QPushButton(QStringLiteral("Add  / Rem Controller"))), 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(2, 1);
}

BOOL CppHWSetAddRemove::OnInitDialog()
{
    const BOOL result = CHwSetupPage::OnInitDialog();
    ShowControl(ctl::hwsetup::IDC_CONTROLLER_NAME_LABEL, false);
    ShowControl(ctl::hwsetup::IDC_CONTROLLER_NAME, false);
    m_mode = 0;
    // The range 225 to 695 spans both radio buttons, and the last number is the one to check.
    CheckRadioButton(225, 695, 225);
    return result;
}

BOOL CppHWSetAddRemove::OnSetActive()
{
    CHwSetupPage::OnSetActive();
    // Running the mode's handler again rebuilds the list from the controllers present at each
    // activation.
    if (m_mode == 0)
        OnAddMode();
    else
        OnRemoveMode();
    return TRUE;
}

void CppHWSetAddRemove::OnAddMode()
{
    SetDlgItemText(223, QStringLiteral("Add Controller"));
    m_mode = 0;
    CheckRadioButton(225, 695, 225);
    FillCardList();
}

void CppHWSetAddRemove::OnRemoveMode()
{
    SetDlgItemText(223, QStringLiteral("Remove This Controller"));
    m_mode = 1;
    CheckRadioButton(225, 695, 695);
    FillCardList();
}

void CppHWSetAddRemove::FillCardList()
{
    CpsHwSetup* s = Sheet();
    CComboBox box = ComboBox(ctl::hwsetup::IDC_CARD_NUMBER);
    box.ResetContent();
    int first = 0;
    // Cards count from 1, so 0 can stand for "none found". Without a sheet the loop does not run,
    // and the return below keeps s from being used.
    for (int card = 1; s && card <= s->CardCount(); ++card) {
        const bool has = CpsHwSetup::FindControllerOnCard(static_cast<int16_t>(card)) != nullptr;
        // With cards 1 to 3 and a controller on card 2, add mode lists 1 and 3 and remove mode
        // lists 2.
        if (has != (m_mode == 1))
            continue;
        const int i = box.AddString(QString::number(card));
        // The card number travels as item data because it differs from the list index: in that add
        // list, index 1 is card 3.
        box.SetItemData(i, card);
        if (!first)
            first = card;
    }
    const bool any = first != 0;
    EnableControl(ctl::hwsetup::IDC_CARD_NUMBER, any);
    EnableControl(223, any);
    if (!any)
        return;
    // Removing starts at the sheet's own controller, adding at the first free card.
    m_selectedCard = static_cast<int16_t>(m_mode == 1 ? s->ControllerNumber() : first);
    if (!SelectComboItemByData(box, m_selectedCard) && SelectComboItemByData(box, 1))
        m_selectedCard = 1; // the card acted on is the one shown
    // With nothing selected, 0 makes AddController and RemoveController return at once until the
    // user picks a card.
    if (box.GetCurSel() < 0)
        m_selectedCard = 0;
}

void CppHWSetAddRemove::AddController()
{
    CpsHwSetup* s = Sheet();
    if (!s || m_selectedCard < 1)
        return;
    // A controller takes the number of its card, so the same value fills both places.
    const QString question = QString::asprintf("Add Controller On PCI Card %d : Controller Number %d\nAre You Sure?",
                                               m_selectedCard, m_selectedCard);
    if (!ShowMessage(SEV_WARNING, MSG_LITERAL, question))
        return;
    if (CpsHwSetup::RefuseWhileRunning())
        return;
    // The new number must be current before the minimum set-up runs, so the old one is kept for
    // the way back.
    const int remembered = s->ControllerNumber();
    SetCurrentController(m_selectedCard);
    s->SetControllerNumberOnly(m_selectedCard);
    if (!s->RunMinimumSetup(m_selectedCard)) {
        // A failed set-up restores the current controller and the sheet's number before the sheet
        // takes its controller again. The count and the title have not been touched yet.
        SetCurrentController(remembered);
        s->SetControllerNumberOnly(remembered);
        s->RetakeController();
        return;
    }
    s->TakeCurrentController();
    s->CountAddedController(+1);
    s->RetitleForController();
}

void CppHWSetAddRemove::RemoveController()
{
    CpsHwSetup* s = Sheet();
    if (!s || m_selectedCard < 1)
        return;
    const QString question = QString::asprintf(
        "Remove Controller On PCI Card %d : Controller Number %d\nAre You Sure?", m_selectedCard, m_selectedCard);
    if (!ShowMessage(SEV_WARNING, MSG_LITERAL, question))
        return;
    // The lookup waits until the question is answered, so the pointer is fresh when the controller
    // is destroyed.
    ControllerFunctionTable* gone = CpsHwSetup::FindControllerOnCard(m_selectedCard);
    if (!gone || CpsHwSetup::RefuseWhileRunning())
        return;
    DestroyController(gone);
    s->CountAddedController(-1);
    // The sheet moves to the lowest card that still has a controller: after removing 1 with 2 and
    // 3 left, that is 2. With none left the number stays 0.
    ControllerFunctionTable* found = nullptr;
    int number = 0;
    // The number is the table entry the controller was found at: a card value it
    // reports otherwise would leave the sheet on an empty entry.
    for (int card = 1; card <= s->CardCount() && !found; ++card)
        if ((found = CpsHwSetup::FindControllerOnCard(static_cast<int16_t>(card)))) {
            number = card;
            SetCurrentController(number);
        }
    s->SetControllerNumberOnly(number);
    s->RetakeController();
    s->RetitleForController();
}

BOOL CppHWSetAddRemove::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // The base class sees the message first, and its result is returned whatever the page does
    // below.
    const BOOL result = CHwSetupPage::OnCommand(wParam, lParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case 225: OnAddMode(); break;
        case 695: OnRemoveMode(); break;
        case 223:
            if (m_mode == 0)
                AddController();
            else
                RemoveController();
            // The refill also follows a "No" or a failure, which puts the selection back on the
            // mode's default card.
            FillCardList();
            break;
        default: break;
        }
    } else if (code == CBN_SELCHANGE && id == ctl::hwsetup::IDC_CARD_NUMBER) {
        CComboBox box = ComboBox(ctl::hwsetup::IDC_CARD_NUMBER);
        if (box.GetCurSel() >= 0)
            m_selectedCard = static_cast<int16_t>(box.GetItemData(box.GetCurSel()));
    }
    return result;
}

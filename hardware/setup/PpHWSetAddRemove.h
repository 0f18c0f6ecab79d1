// "Add/Remove Controller" page of the hardware set-up sheet, present with two or
// more interface cards: adds a controller on a free PCI card through the minimum
// set-up wizard, or destroys the controller of a card.
#pragma once

#include "hardware/setup/HwSetupPage.h"

class CppHWSetAddRemove : public CHwSetupPage {
public:
    CppHWSetAddRemove();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    void OnAddMode();
    void OnRemoveMode();
    void FillCardList();
    void AddController();
    void RemoveController();
    bool IsRemoveMode() const { return m_mode == 1; }
    int SelectedCard() const { return m_selectedCard; }

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    int16_t m_mode = 0; // 0 add, 1 remove
    int16_t m_selectedCard = 0;
};

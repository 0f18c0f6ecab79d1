// "Interface" page of the hardware set-up sheet: how the sheet's controller is
// connected (interface type, I/O addresses, interrupt, DMA channel, PCI card,
// serial port). Each group shows only when the controller answers for its
// parameter; every change goes straight into the controller. A card chosen on the
// list puts the controller at the table entry of that card. User-interface thread only.
#pragma once

#include "hardware/setup/HwSetupPage.h"

class CppHwInterface : public CHwSetupPage {
public:
    CppHwInterface();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;

    // Reads the controller's groups into the controls (defaults written where the
    // controller holds no listed value), then shows the values.
    void Refresh();
    void ShowValues();
    // The cards a controller may be moved to: the free ones and the page's own.
    void FillCardList();

    long Interface() const { return m_interface; }
    long InterruptLevel() const { return m_interrupt; }
    long IoAddress() const { return m_ioAddress; }
    long DmaChannel() const { return m_dma; }
    long CommPort() const { return m_port; }
    long Card() const { return m_card; }

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnInterfaceChanged(int32_t value);
    void OnCardChanged(int32_t card);
    void OnDmaEdited();
    void OnDmaSpin(int step);
    // The number an interface is set with: the serial interface's port, else the card.
    int32_t InterfaceNumber(int32_t type) const;
    // The card the controller is on: its PCI card on a PCI interface, else the sheet's
    // number (the card number its creation passed).
    long OwnCard() const;

    long m_interface = 0;
    long m_interrupt = -1;
    long m_ioAddress = -1;
    long m_dma = -1;
    long m_port = 1;
    long m_dmaMin = 0;
    long m_dmaMax = 0;
    long m_card = 1;
    // The controller the controls were last read from.
    ControllerFunctionTable* m_shown = nullptr;
};

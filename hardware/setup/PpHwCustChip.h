// "Custom Chip" page of the hardware set-up sheet: the geometry of a
// user-defined sensor (active, pre- and post-dummy rows and columns, the extra
// rows of frame-transfer chips), written straight into the sheet's controller.
#pragma once

#include "hardware/setup/HwSetupPage.h"

class CppHwCustChip : public CHwSetupPage {
public:
    CppHwCustChip();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    void RefreshChipPage();
    void LoadDefaults();

    struct Row
    {
        int32_t id;
        fw::UINT edit, spin;
        int minimum;
        bool positive;     // only numbers above 0 are written
        bool frameTransfer; // written only with the frame-transfer readout mode
    };
    static const Row kRows[];

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    bool FrameTransfer() const { return (m_readoutModeFlags & 2) != 0; }
    void ShowChipName();
    void SetRow(const Row& row, int32_t value);

    uint32_t m_readoutModeFlags = 0;
};

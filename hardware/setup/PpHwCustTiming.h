// "Custom Timing" page of the hardware set-up sheet: the readout timing of a
// user-defined timing (ADC type and rate, head select and style, clock phases and
// speeds, special 1 MHz control), written straight into the sheet's controller.
#pragma once

#include "hardware/setup/HwSetupPage.h"

class CppHwCustTiming : public CHwSetupPage {
public:
    CppHwCustTiming();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    void RefreshTimingPage();
    void LoadDefaults();
    // Speeds range 1 .. maximum / minimum; a minimum of 0 or a maximum below it gives 1..1.
    static int SpeedLimit(double minimum, double maximum);

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    void SetupAdcRate(bool clearInfo);
    void SetupClock(bool vertical);
    void ShowClockTexts(bool vertical);
    void SetSpin(fw::UINT spin, fw::UINT edit, int32_t value);
};

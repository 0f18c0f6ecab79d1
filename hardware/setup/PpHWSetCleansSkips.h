// "Cleans/Skips" page of the hardware set-up sheet: how the controller cleans
// the sensor before an exposure and skips rows during readout. Writes each
// change straight into the sheet's controller.
#pragma once

#include "hardware/setup/HwSetupPage.h"

class CppHWSetCleansSkips : public CHwSetupPage {
public:
    CppHWSetCleansSkips();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    void LoadDefaults();

    // One number field: parameter, edit, spin, label, its accessors and range.
    struct Field
    {
        int32_t id;
        fw::UINT edit, spin, label;
        int32_t (*get)(ControllerFunctionTable*);
        void (*set)(ControllerFunctionTable*, int32_t);
    };
    static const Field kFields[4];
    long RangeMin(int field) const { return m_min[field]; }
    long RangeMax(int field) const { return m_max[field]; }

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void ReadRanges();
    void OnSpin(int field, int step);

    long m_min[4] = {0, 0, 0, 0};
    long m_max[4] = {1, 1, 1, 1};
};

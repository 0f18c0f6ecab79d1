// "Cleans/Skips" page of the hardware set-up sheet: how the controller cleans
// the sensor before an exposure and skips rows during readout. Writes each
// change straight into the sheet's controller.
#pragma once

#include "hardware/setup/HwSetupPage.h"

#include <vector>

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
    static const Field kFields[];
    long RangeMin(int field) const { return m_ranges[field].minimum; }
    long RangeMax(int field) const { return m_ranges[field].maximum; }

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void ReadRanges();
    void OnSpin(int field, int step);

    struct Range
    {
        long minimum = 0;
        long maximum = 1;
    };
    std::vector<Range> m_ranges; // one a field
};

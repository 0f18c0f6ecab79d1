// "Repetitive Gating Setup": the gate width and delay with their units, the gates per
// exposure and the repeats of each width/delay. Works on copies; OK writes them into
// the sheet's record. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <cstdint>

namespace timing {

class CTGGenSheet;
struct PulserInstance;

class CTGGenContPulseSetup : public fw::CDialog {
    DECLARE_DYNAMIC(CTGGenContPulseSetup)
public:
    enum : fw::UINT
    {
        IDD = 2347,
        IDC_WIDTH_GROUP = ctl::pulses::IDC_WIDTH_GROUP,
        IDC_WIDTH = ctl::pulses::IDC_WIDTH,
        IDC_WIDTH_SPIN = ctl::pulses::IDC_WIDTH_SPIN,
        IDC_WIDTH_UNITS = 1907,
        IDC_FAST_PULSE = ctl::pulses::IDC_FAST_PULSE,
        IDC_DELAY_GROUP = ctl::pulses::IDC_DELAY_GROUP,
        IDC_DELAY = ctl::pulses::IDC_DELAY,
        IDC_DELAY_SPIN = ctl::pulses::IDC_DELAY_SPIN,
        IDC_DELAY_UNITS = 1909,
        IDC_DELAY_FROM = ctl::pulses::IDC_DELAY_FROM,
        IDC_GATES_GROUP = ctl::pulses::IDC_GATES_GROUP,
        IDC_GATES_LABEL = ctl::pulses::IDC_GATES_LABEL,
        IDC_GATES = ctl::pulses::IDC_GATES,
        IDC_GATES_SPIN = ctl::pulses::IDC_GATES_SPIN,
        IDC_REPEAT_GROUP = ctl::pulses::IDC_REPEAT_GROUP,
        IDC_REPEAT = ctl::pulses::IDC_REPEAT,
        IDC_REPEAT_SPIN = ctl::pulses::IDC_REPEAT_SPIN,
    };

    explicit CTGGenContPulseSetup(CTGGenSheet* sheet, fw::CWnd* parent = nullptr);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;

    double Width() const { return m_width; }
    double Delay() const { return m_delay; }
    double WidthMinimum() const { return m_widthMin; }
    double WidthMaximum() const { return m_widthMax; }

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnUnitsChanged(fw::UINT comboId, std::int16_t& units, double& minimum, double& maximum);
    void ReadTimeLimits(bool width);
    // A gate width or delay outside the generator's range is refused where it was typed:
    // told once per typed value, and OK stays refused. True when refused.
    bool RefusedTime(fw::UINT editId, bool tellAgain);
    void SetText(fw::UINT id, const QString& text);

    CTGGenSheet* m_sheet = nullptr;
    PulserInstance* m_record = nullptr;
    double m_width = 0, m_delay = 0;
    std::int16_t m_widthUnits = 0, m_delayUnits = 0;
    double m_widthMin = 0, m_widthMax = 0, m_delayMin = 0, m_delayMax = 0;
    std::uint32_t m_gates = 0, m_gatesMin = 1, m_gatesMax = 1;
    std::uint32_t m_repeat = 0, m_repeatMin = 1, m_repeatMax = 4294967295u;
    bool m_writing = false;
    double m_toldWidth = -1, m_toldDelay = -1; // the value last refused, so focus changes tell it once
};

} // namespace timing

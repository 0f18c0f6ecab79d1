// "Timing Generator Interactive Gate Width and Delay": the active pulser's gate width and
// delay (and gates per exposure where the generator has them) changed while the camera
// runs; "Apply" stores them and sets the gate live. Modeless, one at a time ("TG Pulse"
// stays disabled while it is open); nothing recorded. User-interface thread only.
#pragma once

#include "hardware/PulserInstance.h"
#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

#include <cstdint>

namespace timing {

class CTGInteractiveGateDlg : public fw::CDialog
{
public:
    enum : fw::UINT
    {
        IDD = 2115,
        kCommand = cmd::TgPulse,
        IDC_WIDTH = ctl::pulses::IDC_WIDTH,
        IDC_WIDTH_SPIN = ctl::pulses::IDC_WIDTH_SPIN,
        IDC_WIDTH_UNITS = 1655,
        IDC_FAST_PULSE = ctl::pulses::IDC_FAST_PULSE,
        IDC_DELAY_FROM = ctl::pulses::IDC_DELAY_FROM,
        IDC_DELAY = ctl::pulses::IDC_DELAY,
        IDC_DELAY_SPIN = ctl::pulses::IDC_DELAY_SPIN,
        IDC_DELAY_UNITS = 1664,
        IDC_GATES_GROUP = ctl::pulses::IDC_GATES_GROUP,
        IDC_GATES_LABEL = ctl::pulses::IDC_GATES_LABEL,
        IDC_GATES = ctl::pulses::IDC_GATES,
        IDC_GATES_SPIN = ctl::pulses::IDC_GATES_SPIN,
    };
    explicit CTGInteractiveGateDlg(fw::CWnd* parent = nullptr);
    ~CTGInteractiveGateDlg() override;
    static CTGInteractiveGateDlg* Open();
    static CTGInteractiveGateDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const PulserInstance& Record() const { return m_record; }
    double WidthMinimum() const { return m_widthMin; }
    double WidthMaximum() const { return m_widthMax; }
    // The gates edit losing the focus: a value past its limits asks to reset it.
    void CheckGates();

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    bool GatesMayChange(std::uint32_t next);
    void OnGatesTyped();
    void OnUnits(bool width);
    void SetText(fw::UINT id, const QString& text);

    bool m_ignoreNextChange = false;
    double m_widthMin = 0, m_widthMax = 0, m_delayMin = 0, m_delayMax = 0;
    std::uint32_t m_gatesMin = 1, m_gatesMax = 1;
    PulserInstance m_record;
    bool m_messageShowing = false;
    bool m_writing = false;
};

} // namespace timing

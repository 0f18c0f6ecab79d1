// CIntensifierTestDlg, the modeless "Lumagate Test Procedures (Gen 2)" dialog: raw
// diagnostics of the intensifier's high-voltage supply and pulser boards. Each
// accepted DAC value is written at once and never undone. User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"

#include <cstdint>

// Couples a DAC edit box and two status displays to the current controller. m_dac is the last
// accepted value, or 0 at opening and when the box is emptied, so it need not match what the
// hardware holds. The control ids are public because the bit tables, which lie outside the class,
// are built from them.
class CIntensifierTestDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 2328;
    static constexpr fw::UINT IDC_DAC = 420;
    static constexpr fw::UINT IDC_DAC_STEP = 735;
    static constexpr fw::UINT IDC_PHOSVOK = 2325;
    static constexpr fw::UINT IDC_MCPOFF = 2327;
    static constexpr fw::UINT IDC_MCPCMP = 2329;
    static constexpr fw::UINT IDC_REP_RATE = 2331;
    static constexpr fw::UINT IDC_READ_HV = 2343;
    static constexpr fw::UINT IDC_READ_PULSER = 253;
    static constexpr fw::UINT IDC_RESET_PULSER = 261;
    static constexpr fw::UINT IDC_EXCESS_RAW = 2333;
    static constexpr fw::UINT IDC_EXCESS_LATCHED = 2336;
    static constexpr fw::UINT IDC_VALID_ERROR = 2338;
    static constexpr fw::UINT IDC_FSTEJOK = 2340;
    static constexpr fw::UINT IDC_SHUTDOWN = 2342;
    // Disabled by OnInitDialog and enabled again by the destructor, so the command stays off while
    // the dialog exists.
    static constexpr fw::UINT kCommand = cmd::LumagateTest;

    static CIntensifierTestDlg* Open();
    static CIntensifierTestDlg* Current();
    CIntensifierTestDlg();
    ~CIntensifierTestDlg() override;

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    std::uint16_t Dac() const { return m_dac; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnDacEdited();
    void ReadHighVoltage();
    void ReadPulser();

    std::uint16_t m_dac = 0;
    // Set only around the first fill of the DAC box; a spin step leaves it clear, since its text
    // change has to reach OnDacEdited.
    bool m_updating = false;
    bool m_ownsCommand = false;
};

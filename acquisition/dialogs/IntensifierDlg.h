// CIntensifierDlg, the modeless "Intensifier" dialog of the toolbar's Lumagate
// Gain/Options: the intensifier gain and the fast-pulse option of a gated camera.
// User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <cstdint>

// Keeps a pending gain apart from the written one: edits go to m_gain, SetGain writes it within
// m_min and m_max, and m_applied tells OnOK whether a write is still due. The opening values are
// read in OnInitDialog and serve OnCancel.
class CIntensifierDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 2292;
    static constexpr fw::UINT IDC_GAIN_LABEL = ctl::gain::IDC_GAIN_LABEL;
    static constexpr fw::UINT IDC_GAIN = 460;
    static constexpr fw::UINT IDC_GAIN_STEP = 761;
    static constexpr fw::UINT IDC_SET_GAIN = 276;
    static constexpr fw::UINT IDC_FAST_PULSE = ctl::gain::IDC_FAST_PULSE;
    static constexpr fw::UINT IDC_GATE_REQUIRED = 2266;

    static CIntensifierDlg* Open();
    static CIntensifierDlg* Current();
    CIntensifierDlg();
    ~CIntensifierDlg() override;

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    std::int16_t Gain() const { return m_gain; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnClose() override;

private:
    void ShowGain();
    void SetGain();
    void Leave();

    std::int16_t m_gain = 0;
    std::int16_t m_gainAtOpening = 0;
    // The limits come from the controller and mean something only while m_hasGain is true.
    std::int16_t m_min = 0;
    std::int16_t m_max = 0;
    bool m_hasGain = false;
    bool m_applied = false;
    std::int32_t m_fastPulse = 0;
    std::int32_t m_fastPulseAtOpening = 0;
    // Set while the code itself fills controls; OnCmdMsg then leaves their notifications to the
    // base class.
    bool m_updating = false;
    bool m_ownsCommand = false;
};

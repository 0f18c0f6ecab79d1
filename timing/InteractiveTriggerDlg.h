// "Timing Generator Interactive Trigger Setup": the active pulser's trigger mode and internal
// frequency without its sheet; "Apply" stores and downloads the whole record and keeps the
// dialog open. Modeless, one at a time ("TG Trigger" stays disabled while it is open);
// nothing recorded. User-interface thread only.
#pragma once

#include "hardware/PulserInstance.h"
#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

namespace timing {

class CTGInteractiveTriggerDlg : public fw::CDialog
{
public:
    enum : fw::UINT
    {
        IDD = 2113,
        kCommand = cmd::TgTrigger,
        IDC_INTERNAL = ctl::trigger::IDC_INTERNAL,
        IDC_EXTERNAL = ctl::trigger::IDC_EXTERNAL,
        IDC_FREQ_LABEL = 1530,
        IDC_FREQ = ctl::trigger::IDC_FREQ,
        IDC_FREQ_SPIN = ctl::trigger::IDC_FREQ_SPIN,
        IDC_HZ = 2117,
    };
    explicit CTGInteractiveTriggerDlg(fw::CWnd* parent = nullptr);
    ~CTGInteractiveTriggerDlg() override;
    static CTGInteractiveTriggerDlg* Open();
    static CTGInteractiveTriggerDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const PulserInstance& Record() const { return m_record; }

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void UpdateStates();
    PulserInstance m_record;
    bool m_writing = false;
};

} // namespace timing

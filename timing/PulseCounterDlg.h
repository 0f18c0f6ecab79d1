// "Pulse Counter": the active Strobix's trigger count, read on "Read" and every 2 seconds
// while an experiment runs (once more when it ends), with a star that alternates at every
// read. Modeless, one at a time: "&Pulse Counter..." and "Pulse Counts" stay disabled while
// it is open. Nothing recorded. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

#include <cstdint>

namespace timing {

class CPulseCounterDlg : public fw::CDialog
{
public:
    enum : fw::UINT
    {
        IDD = 2507,
        kMenuCommand = cmd::PulseCounter,
        kToolbarCommand = cmd::PulseCounts,
        IDC_COUNT = 2539,
        IDC_INDICATOR = 2553,
        IDC_STATE = 2545,
        IDC_READ = ctl::diag::IDC_READ,
        kTimer = 1,
        kLargeStar = 2536,
        kSmallStar = 2537,
    };
    explicit CPulseCounterDlg(fw::CWnd* parent = nullptr);
    ~CPulseCounterDlg() override;
    static CPulseCounterDlg* Open(fw::CWnd* parent);
    static CPulseCounterDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(fw::UINT_PTR id) override;
    void Read();
    // The picture shown now (kLargeStar or kSmallStar; 0 before the first).
    int Indicator() const { return m_picture; }

protected:
    void CreateControls() override;
    void OnDestroy() override;

private:
    void AdvanceIndicator();
    fw::UINT_PTR m_timer = 0;
    bool m_wasRunning = false;
    bool m_phase = true;
    int m_picture = 0;
    intptr_t m_generator = 0;
};

} // namespace timing

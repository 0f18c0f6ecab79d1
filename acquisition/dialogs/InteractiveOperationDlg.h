// The two small video dialogs of controllers without zoom and panning:
// CInteractiveOperationDlg ("Interactive Operation": exposure with its unit, the
// hardware video LUT, RUN and STOP of the continuous video) and
// CSelectHardwareLutDlg ("Select Hardware LUT"). Modeless, one of each at a time,
// deleting themselves when closed. User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

#include <cstdint>

// Declares two dialogs built on fw::CDialog, each with static Open and Current as the way in. Both
// take control ids from ctl::focus and keep their own selected LUT index. The first also holds an
// exposure, a unit and a running state, which other code can read through getters but cannot set.
class CInteractiveOperationDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 860;
    static constexpr fw::UINT kCommand = cmd::VideoFocus;
    // Most of these ids are aliases of ctl::focus, so a change there changes them here too; only
    // 719 and 351 are fixed in this enum.
    enum : fw::UINT
    {
        IDC_EXPOSURE = ctl::focus::IDC_EXPOSURE,
        IDC_SLIDER = ctl::focus::IDC_EXPOSURE_SLIDER,
        IDC_UNITS = ctl::focus::IDC_UNITS,
        IDC_SET_EXPOSURE = 719,
        IDC_LUT = ctl::focus::IDC_LUT,
        IDC_SET_LUT = ctl::focus::IDC_SET_LUT,
        IDC_RUN = ctl::focus::IDC_RUN,
        IDC_STOP = ctl::focus::IDC_STOP,
        IDC_CLOSE = 351
    };

    CInteractiveOperationDlg();
    ~CInteractiveOperationDlg() override;
    static CInteractiveOperationDlg* Open();
    static CInteractiveOperationDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;

    // These getters return the dialog's own fields and do not ask a controller, so a newly built
    // object gives 0.0, unit 3 and false until something updates it.
    double Exposure() const { return m_exposure; }
    int Unit() const { return m_unit; }
    bool IsRunning() const { return m_running; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    // The results come back through the three references; as a const method it leaves m_exposure
    // and m_unit alone.
    void Limits(int unit, double& minimum, double& maximum, double& increment) const;
    void ShowExposure();
    void OnExposureEdited();
    void OnUnitChanged();
    void Leave(bool cancel);

    double m_exposure = 0.0;
    int m_unit = 3;
    int m_selectedLut = 0;
    bool m_running = false;
    bool m_filling = false;
    int32_t m_openLut = 0, m_openRs170 = 0, m_openAdcRate = 0, m_openAdcType = 0, m_openCollection = 0,
            m_openAutoStop = 0, m_openUnits = 0;
    double m_openExposure = 0.0;
    bool m_session = false;
    bool m_left = false;
    bool m_ownsCommand = false;
};

class CSelectHardwareLutDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 883;
    static constexpr fw::UINT kCommand = cmd::HardwareLut;
    enum : fw::UINT
    {
        // The same value as IDC_LUT of the other dialog, so the number alone does not tell which
        // dialog a message belongs to.
        IDC_LUT = ctl::focus::IDC_LUT,
        IDC_SET = 720
    };

    CSelectHardwareLutDlg();
    ~CSelectHardwareLutDlg() override;
    static CSelectHardwareLutDlg* Open();
    static CSelectHardwareLutDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    int m_selectedLut = 0;
    bool m_ownsCommand = false;
};

// COnlineExposureDlg, the modeless "Online Exposure" dialog of the toolbar's
// Exposure button: the exposure in a chosen time unit, sent by Apply while the
// dialog stays open. User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <cstdint>

class COnlineExposureDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 907;
    static constexpr fw::UINT IDC_EXPOSURE = 488;
    static constexpr fw::UINT IDC_EXPOSURE_SLIDER = ctl::focus::IDC_EXPOSURE_SLIDER;
    static constexpr fw::UINT IDC_UNIT = ctl::focus::IDC_UNITS;

    static COnlineExposureDlg* Open();
    static COnlineExposureDlg* Current();
    // Tells whether the main frame's active pulser is of type 2 (the program sets it).
    static void SetPulserTypeReader(bool (*reader)(std::int32_t* type));
    ~COnlineExposureDlg() override;

    fw::BOOL OnInitDialog() override;
    void OnOK() override;     // Apply: the dialog stays open
    void OnCancel() override; // Close

    double Exposure() const { return m_exposure; }
    int Unit() const { return m_unit; }

    COnlineExposureDlg();

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void Limits(std::int16_t unit, double& min, double& max, double& increment) const;
    void ShowExposure();
    void OnExposureEdited();
    void OnUnitChanged();
    void EndSession();

    double m_exposure = 0.0;
    int m_unit = 2;
    bool m_updating = false;
    bool m_session = false;
    bool m_ownsCommands = false;
};

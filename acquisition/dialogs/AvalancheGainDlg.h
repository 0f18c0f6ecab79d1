// The avalanche gain windows: the small "Avalanche Gain" dialog (toolbar 32990), which
// writes the set-point and the enable flag to the current controller as the user types,
// and the "Avalanche Gain Setup" sheet (menu 32989) with its "Current Settings" and
// "Calibration" pages. Both modeless, one at a time, deleting themselves when closed.
// User-interface thread.
#pragma once

#include "acquisition/dialogs/AvalancheCalibration.h"
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/PropertyPage.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

class CAvalancheGainDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 3030;
    static constexpr fw::UINT IDC_GAIN = ctl::gain::IDC_AVALANCHE_GAIN;
    static constexpr fw::UINT IDC_SPIN = ctl::gain::IDC_AVALANCHE_GAIN_SPIN;
    static constexpr fw::UINT IDC_ENABLE = 5823;
    static constexpr fw::UINT IDC_GAIN_LABEL = ctl::gain::IDC_GAIN_LABEL;
    static constexpr fw::UINT kCommand = cmd::AvalancheGain;

    CAvalancheGainDlg();
    ~CAvalancheGainDlg() override;

    // Command 32990: opens the dialog with no parent (nothing while one is open).
    static CAvalancheGainDlg* ShowAvalancheGainDialog();
    static CAvalancheGainDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    int32_t RangeLow() const { return m_low; }
    int32_t RangeHigh() const { return m_high; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnGainEdited();

    int32_t m_low = 0, m_high = 0;
    int32_t m_savedSetPoint = 0;
    int32_t m_savedEnable = 2;
    bool m_ownsCommand = false;
};

class CpsAvalancheGain;

// Shared by both pages: the page's calibration record and its temperature labels.
class CAvalancheGainPage : public fw::CPropertyPage {
public:
    static constexpr fw::UINT IDC_CALIB_TEMP = 5818;
    static constexpr fw::UINT IDC_CURRENT_TEMP = 210;

    CAvalancheGainPage(fw::UINT templateId, const QString& caption);
    avalanche::AvalancheCalibration& Calibration() { return m_calibration; }
    fw::BOOL OnSetActive() override;
    // Shows the temperature t (locked or not) on this page.
    virtual void ShowTemperature(double t, bool locked) = 0;

protected:
    void ShowCalibrationTemperature();
    avalanche::AvalancheCalibration m_calibration;
};

class CAvGainSettingsPage : public CAvalancheGainPage {
public:
    static constexpr fw::UINT IDD = 102;
    static constexpr fw::UINT IDC_GAIN = 418;
    static constexpr fw::UINT IDC_SPIN = ctl::gain::IDC_AVALANCHE_GAIN_SPIN;
    static constexpr fw::UINT IDC_WARNING = 5819;
    CAvGainSettingsPage();
    fw::BOOL OnInitDialog() override;
    void ShowTemperature(double t, bool locked) override;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnGainEdited();
};

class CAvGainCalibrationPage : public CAvalancheGainPage {
public:
    static constexpr fw::UINT IDD = 3029;
    static constexpr fw::UINT IDC_RESTORE = 201;
    static constexpr fw::UINT IDC_CREATE = 202;
    static constexpr fw::UINT IDC_SETPOINT = 209;
    static constexpr fw::UINT IDC_SET = 212;
    static constexpr fw::UINT IDC_LOCK = 1532;
    CAvGainCalibrationPage();
    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void ShowTemperature(double t, bool locked) override;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void OnSet();
    void OnCreate();
};

class CpsAvalancheGain : public fw::CPropertySheet {
public:
    static constexpr fw::UINT kCommand = cmd::AvalancheGainSetup;
    static constexpr fw::UINT kTimerId = 1;
    static constexpr fw::UINT kTimerMs = 500;

    // Command 32989: the modeless sheet over parent (nothing while one is open).
    static CpsAvalancheGain* ShowAvalancheGainSetup(fw::CWnd* parent);
    static CpsAvalancheGain* Current();
    ~CpsAvalancheGain() override;

    CAvGainSettingsPage* SettingsPage() { return &m_settings; }
    CAvGainCalibrationPage* CalibrationPage() { return &m_calibration; }

    // Shows the temperature on page; a locked temperature is read again only after
    // the lock, the page or force changes.
    void UpdateTemperatureDisplay(CAvalancheGainPage* page, bool force);

protected:
    explicit CpsAvalancheGain(fw::CWnd* parent);
    fw::BOOL OnInitDialog() override;
    void OnTimer(fw::UINT_PTR id) override;
    void OnDestroy() override;

private:
    CAvGainSettingsPage m_settings;
    CAvGainCalibrationPage m_calibration;
    fw::UINT_PTR m_timer = 0;
    bool m_lastLocked = false;
    double m_lastTemperature = 100.0;
    CAvalancheGainPage* m_lastPage = nullptr;
};

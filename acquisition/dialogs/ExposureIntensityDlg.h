// CExposureIntensityDlg, the modeless "Expos./Intensity" dialog: the exposure time
// in seconds (sent by SET and on closing) and the video output's intensity scaling
// and offset (sent as their sliders move). User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <QByteArray>

class CExposureIntensityDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 908;
    static constexpr fw::UINT IDC_EXPOSURE = ctl::focus::IDC_EXPOSURE;
    static constexpr fw::UINT IDC_EXPOSURE_SLIDER = ctl::focus::IDC_EXPOSURE_SLIDER;
    static constexpr fw::UINT IDC_SET = 717;
    static constexpr fw::UINT IDC_SCALING = ctl::focus::IDC_SCALING;
    static constexpr fw::UINT IDC_SCALING_COUNT = ctl::focus::IDC_SCALING_COUNT;
    static constexpr fw::UINT IDC_OFFSET = ctl::focus::IDC_OFFSET;
    static constexpr fw::UINT IDC_OFFSET_COUNT = ctl::focus::IDC_OFFSET_COUNT;
    static constexpr fw::UINT IDC_CLOSE = ctl::IDC_CLOSE;

    // Opens the dialog (nothing when one is open); null without a window.
    static CExposureIntensityDlg* Open();
    // The dialog while it exists.
    static CExposureIntensityDlg* Current();
    ~CExposureIntensityDlg() override;

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;

    double Exposure() const { return m_exposure; }
    int Scaling() const { return m_scaling; }
    int Offset() const { return m_offset; }

    // The full-scale count of an intensity-scaling position (0 -> 64, 1 -> 128, 4 -> 1024).
    static int ScalingCount(int position);
    // The non-linear offset units of a slider position (25 -> 100, 26 -> 108).
    static int OffsetCountsFromSliderPos(int position);

    CExposureIntensityDlg();
    // An exposure text: a number ending at the end of the text or at a point; false otherwise.
    static bool ParseExposureText(const QByteArray& text, double& value);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void OnExposureEdited();
    void Leave();

    double m_exposure = 0.0;
    int m_scaling = 0;
    int m_offset = 0;
    double m_min = 0.0, m_max = 1000.0, m_increment = 0.1;
    bool m_updating = false;
    bool m_session = false;
    bool m_left = false;
    bool m_ownsCommands = false;
};

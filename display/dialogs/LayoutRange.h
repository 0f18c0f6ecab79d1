// "Range" page of the Display Layout sheet: the visible X range in display units, the
// Y range and step, the frame, the intensity limits and the autoscale options. Values
// typed reach the working copy when the page is left or confirmed.
// User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"
#include "ui/ControlIds.h"

class CLayoutRange : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayoutRange)
public:
    enum : fw::UINT
    {
        IDD = 1769,
        IDC_INIT_AUTOSCALE = 187,
        IDC_LIVE_AUTO = 322,
        IDC_INIT_FULL_RANGE = 258,
        IDC_FULL_RANGE = 1354,
        IDC_X_FROM = 1477,
        IDC_X_FROM_SPIN = 1368,
        IDC_X_TO = 1445,
        IDC_X_TO_SPIN = 1452,
        IDC_Y_FROM = 1385,
        IDC_Y_FROM_SPIN = 1422,
        IDC_Y_FROM_LABEL = 5547,
        IDC_Y_TO = 1463,
        IDC_Y_TO_SPIN = 1457,
        IDC_Y_STEP = 1395,
        IDC_Y_STEP_SPIN = 1389,
        IDC_FRAME = 1409,
        IDC_FRAME_SPIN = 1402,
        IDC_FRAME_GROUP = 1257,
        IDC_INTENS_LO = 168,
        IDC_INTENS_LO_SPIN = 169,
        IDC_INTENS_HI = 172,
        IDC_INTENS_HI_SPIN = 175,
        IDC_UNITS = ctl::display::IDC_CALIBRATION_UNITS,
    };
    CLayoutRange();

    // The spin step for a range from a to b: 1, 2 or 5 times a power of ten, about a
    // hundredth of the span; 1.0 for an empty or non-finite span.
    static double CalcSpinStep(double a, double b);

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;
    void OnOK() override;

    fw::BOOL IsFullRange() const { return m_bFullRange; }
    void SetFullRangeFlag(fw::BOOL on) { m_bFullRange = on; }
    // The units label (control 1114), which other dialogs with that control share.
    fw::CWnd* GetRelWavenumbersLabel() const { return GetDlgItem(IDC_UNITS); }

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    // Every edit holds a number its field can take; else the user is told.
    fw::BOOL CheckValues();
    void ApplyEnableRules();
    void ReadIntensity();
    void ReadX();
    void OnSpin(fw::WPARAM wParam, fw::LPARAM lParam);

    fw::BOOL m_bYRangeEnabled = FALSE;
    fw::BOOL m_bFullRange = FALSE;
    double m_dIntensLo = 0.0;
    double m_dIntensHi = 0.0;
    double m_dIntensStep = 1.0;
    QString m_strIntensLo;
    QString m_strIntensHi;
    double m_dXFrom = 0.0;
    double m_dXTo = 0.0;
    double m_dXStep = 1.0;
    QString m_strXFrom;
    QString m_strXTo;
};

// "Axes" page of the Display Layout sheet: the horizontal and vertical axes and their
// labels, the X calibration (on or off, display units) and the axis fonts, which a
// script sets through a standard font object. User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"
#include "platform/gdi/Font.h"
#include "ui/CommandIds.h"

class CalibRecord;

class CLayoutAxes : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayoutAxes)
public:
    enum : fw::UINT
    {
        IDD = 1776,
        IDC_X_AXIS = 1342,
        IDC_X_LABEL_ON = 1083,
        IDC_X_LABEL = 1091,
        IDC_CALIBRATION = 2354,
        IDC_CAL_ON = 1296,
        IDC_CAL_OFF = 1312,
        IDC_UNITS_LABEL = 1263,
        IDC_UNITS = 1302,
        IDC_Y_AXIS = 1372,
        IDC_Y_LABEL_ON = 1087,
        IDC_Y_LABEL = 1351,
        IDC_FONTS = cmd::AxisFont, // the button has the axis-font command's number
    };
    CLayoutAxes();

    void SetDispInfo(CDispInfo* dispInfo, fw::BOOL windowMode) override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;
    void OnOK() override;

    // Takes a font for both axes (the vertical one turned by 90 degrees).
    void SetAxisFont(const gdi::LOGFONT& font);
    fw::BOOL SetDisplayUnits(const QString& text);

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void ApplyEnableRules();
    void FillLabelEdits();
    void OnCalibrationOn();
    void OnCalibrationOff();
    void OnUnitsChanged();
    void OnFonts();
    void SetXLabelText(const QString& text);
    void RecordFontLines();
    bool IsImagePicture() const;

    CalibRecord* m_pCalib = nullptr;
    int m_nSavedUsage = 2;
    fw::BOOL m_bWindowMode = FALSE;
    fw::BOOL m_bCalibrated = FALSE;
};

// "Image Layout" page of the Display Layout sheet: brightness and contrast sliders that
// move the active data window at once, colour bar, fixed aspect and fixed zoom.
// User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"
#include "ui/ControlIds.h"

class CLayoutImage : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayoutImage)
public:
    enum : fw::UINT
    {
        IDD = 1780,
        IDC_BRIGHTNESS = ctl::display::IDC_BRIGHTNESS,
        IDC_BRIGHTNESS_MID = ctl::display::IDC_BRIGHTNESS_MID,
        IDC_BRIGHTNESS_TEXT = ctl::display::IDC_BRIGHTNESS_TEXT,
        IDC_CONTRAST = ctl::display::IDC_CONTRAST,
        IDC_CONTRAST_MID = ctl::display::IDC_CONTRAST_MID,
        IDC_CONTRAST_TEXT = ctl::display::IDC_CONTRAST_TEXT,
        IDC_COLOR_BAR = 1421,
        IDC_FIXED_ASPECT = 336,
        IDC_FIXED_ZOOM = 1490,
        IDC_FACTOR = 1353,
        IDC_FACTOR_SPIN = 1357,
        IDC_RATIO = 1362,
        IDC_RATIO_SPIN = 1367,
    };
    CLayoutImage();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    // The slider moved to position (or was set): the working copy, the live window, the text.
    void OnSliderMoved(fw::UINT slider, int position);
    bool m_loading = false;
};

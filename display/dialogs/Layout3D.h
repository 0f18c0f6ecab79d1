// "3D Layout" page of the Display Layout sheet: which direction a 3-D graph stacks
// (strips of one frame or one strip through the frames), the Z axis offsets, hidden
// lines and surfaces, the cursor curve, marker curves and their spacing, and the
// graphical Z adjustment. User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"

class CLayout3D : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayout3D)
public:
    enum : fw::UINT
    {
        IDD = 1765,
        IDC_MULTI_STRIP = 1063,
        IDC_MULTI_FRAME = 1066,
        IDC_Z_X = 1070,
        IDC_Z_X_SPIN = 1366,
        IDC_Z_Y = 1074,
        IDC_Z_Y_SPIN = 1079,
        IDC_HIDE_LINES = 308,
        IDC_HIDDEN_SURFACES = 335,
        IDC_HILITE_CURSOR = 1162,
        IDC_MARKERS = 1173,
        IDC_SPACING = 443,
        IDC_SPACING_SPIN = 748,
        IDC_ADJUST_Z = 1167,
    };
    CLayout3D();

    void SetDispInfo(CDispInfo* dispInfo, fw::BOOL defaultsMode) override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;
    void OnOK() override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void EnableZOffsets();
    fw::BOOL m_bWindowMode = FALSE;
    fw::BOOL m_bInitialPlotFrame = FALSE;
};

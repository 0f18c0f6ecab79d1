// "General" page of the Display Layout sheet: picture type (image, graph, 3-D graph or
// chosen automatically), axes, cross sections, info and tool bars, window placement.
// Edits the sheet's working copy; an automation object that records its actions.
// User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"

class CLayoutGeneral : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayoutGeneral)
public:
    enum : fw::UINT
    {
        IDD = 1767,
        IDC_AUTO_SELECT = 342,
        IDC_IMAGE = 1384,
        IDC_GRAPH = 1388,
        IDC_3D = 1394,
        IDC_X_AXIS = 1344,
        IDC_Y_AXIS = 1401,
        IDC_H_XSECT = 1473,
        IDC_V_XSECT = 1374,
        IDC_INFO_BAR = 1346,
        IDC_TOOL_BAR = 1348,
        IDC_KEEP_PLACEMENT = 318,
    };
    CLayoutGeneral();

    void SetDispInfo(CDispInfo* dispInfo, fw::BOOL defaultsMode) override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;

    // The three picture-type switches (also the automation methods).
    void SwitchTo3D();
    void SwitchToGraph();
    void SwitchToImage();

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void EnableRadios();
    fw::BOOL m_bWindowMode = FALSE;
};

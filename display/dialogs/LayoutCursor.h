// "Cursor" page of the Display Layout sheet: cursor visibility, style and line type,
// the ROI box's handles, outline and interior, and whether new windows keep the
// cursor position. User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"

class CLayoutCursor : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayoutCursor)
public:
    enum : fw::UINT
    {
        IDD = 1773,
        IDC_VISIBLE = 1343,
        IDC_STYLE = 1304,
        IDC_LINE_TYPE = 1106,
        IDC_HANDLES_INSIDE = 1891,
        IDC_HANDLES_OUTSIDE = 1894,
        IDC_OUTLINE_SOLID = 1896,
        IDC_OUTLINE_HATCH = 1898,
        IDC_INTERIOR_CLEAR = 1900,
        IDC_INTERIOR_HATCH = 1902,
        IDC_HANDLE_SIZE = 459,
        IDC_HANDLE_SIZE_SPIN = 760,
        IDC_SAVE_CURSOR_POS = 327,
    };
    CLayoutCursor();

    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;
    // The "Save Cursor Position" check box, which other dialogs with that control share.
    fw::CWnd* GetSaveCursorPosButton() const { return GetDlgItem(IDC_SAVE_CURSOR_POS); }

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void EnableCombos();
};

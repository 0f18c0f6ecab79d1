// "Color" page of the Display Layout sheet: the eight element colours of a window
// (curves, cursor, background, axes, 3-D curves and their hidden parts), chosen with
// the colour dialog and shown in swatches, and printing in colour. The colours reach
// the working copy when the page is left. User-interface thread only.
#pragma once

#include "display/dialogs/LayoutPage.h"
#include "platform/gdi/Color.h"

#include <array>

class CLayoutColor : public CLayoutPage
{
    DECLARE_DYNAMIC(CLayoutColor)
public:
    enum : fw::UINT
    {
        IDD = 1778,
        IDC_PRINT_COLOR = 311,
    };
    struct Element
    {
        fw::UINT swatch;
        fw::UINT button;
        const char* text;
    };
    static const std::array<Element, 8> kElements;

    CLayoutColor();

    void SetDispInfo(CDispInfo* dispInfo, fw::BOOL flag) override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnKillActive() override;

    gdi::COLORREF GetColor(int index) const { return m_colors[index]; }
    // The index and colour of the last colour dialog, and whether it ended with OK.
    int LastIndex() const { return m_lastIndex; }
    gdi::COLORREF LastColor() const { return m_lastColor; }
    bool ColorChosen() const { return m_bColorChosen != 0; }

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void ChooseColor(int index);
    void PaintSwatches();

    std::uint8_t m_bColorChosen = 0;
    std::array<gdi::COLORREF, 8> m_colors{};
    int m_lastIndex = 0;
    gdi::COLORREF m_lastColor = 0;
};

// CdlgThreshSetup, the online thresholding set-up: the lower and upper threshold and
// whether each is used, written to the experiment settings as they change. The
// Processes page runs it modally; "Pellam32.ThreshSetupUI" makes it for a script
// (modeless over the main window). Records its values when OK is pressed.
// User-interface thread.
#pragma once

#include "ui/QVDialog.h"

#include <QString>
#include <cstdint>

class CdlgThreshSetup : public ui::CQVDialog
{
public:
    static constexpr fw::UINT IDD = 2448;
    static constexpr const char* kProgId = "Pellam32.ThreshSetupUI";
    enum : fw::UINT
    {
        IDC_USE_MIN = 306,
        IDC_MIN = 1619,
        IDC_MIN_SPIN = 1621,
        IDC_USE_MAX = 296,
        IDC_MAX = 1610,
        IDC_MAX_SPIN = 1617,
    };

    // Made by an automation client: modeless, a child of the main window.
    CdlgThreshSetup();
    // The modal dialog of the calling page.
    explicit CdlgThreshSetup(fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // The caller may set these before running the dialog and reads them after OK.
    int32_t m_useMin = 0;
    double m_min = 0;
    int32_t m_useMax = 0;
    double m_max = 0;
    // A caption in place of the template's (the Processes page's "Thresholding Setup").
    QString m_caption;

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    // Reads the settings and maps the handlers.
    void Init();
    void OnUse(bool minimum);
    void OnValue(bool minimum);
    void OnSpin(fw::LPARAM control, int step);
    // typed: the value came from the edit (a refusal is then named), not from a spin.
    void Store(bool minimum, double value, bool typed);
};

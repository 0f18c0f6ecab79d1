// "General Preferences": the document manager's default data-file type, chosen at once.
// Recordable (one SetDefaultDataFileType line per choice) and creatable by automation as
// "Pellam32.PreferencesUI" (modeless). UI thread.
#pragma once

#include "ui/QVDialog.h"

namespace app {

class CPreferences : public ui::CQVDialog
{
    DECLARE_DYNAMIC(CPreferences)
public:
    static constexpr fw::UINT IDD = 3001;
    static constexpr fw::UINT IDC_FILE_TYPE = 5578;

    // The program's modal dialog.
    explicit CPreferences(fw::CWnd* parent);
    // An automation client's dialog: created modeless at once, shown unless the program is hidden.
    CPreferences();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override;
    bool NeedsDeclaration() const override { return true; }

    // Automation: the default type := type (1..3), the combo box left as it is.
    com::HRESULT SetDefaultDataFileType(std::int16_t type);

    static const com::InterfaceInfo& Interface();
    static void RegisterClass(); // the "Pellam32.PreferencesUI" creator

    // The notification being routed: only a selection change is a choice to record.
    int RoutedCode() const { return m_routedCode; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    void OnSelChange();

    int m_routedCode = 0;
};

} // namespace app

// ASCIIOutputSetup, the "ASCII Output Setup" dialog: how the ASCII export separates
// the values of a line and ends each line (experiment parameters 831 and 832).
// Also the automation object "Pellam32.ASCIIOutputSetupUI". User-interface thread.
#pragma once

#include "ui/QVDialog.h"

#include <QString>

class ASCIIOutputSetup : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 3002;
    static constexpr const char* kProgId = "Pellam32.ASCIIOutputSetupUI";
    static constexpr const char* kPlacementName = "ASCII Output Setup";

    // Made by an automation client: modeless, a child of the main window.
    ASCIIOutputSetup();
    // The modal dialog of the calling page.
    explicit ASCIIOutputSetup(fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    const QString& Delimiter() const { return m_delimiter; }
    const QString& Terminator() const { return m_terminator; }
    // Automation: only the texts of the choices are taken, and written at once.
    bool PutDelimiter(const QString& text);
    bool PutTerminator(const QString& text);

    // The recorded right-hand sides ("vbTab", "vbLf & vbCr", ...).
    static QString DelimiterMacroText(const QString& delimiter);
    static QString TerminatorMacroText(const QString& terminator);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void CheckChoices();

    QString m_delimiter;
    QString m_terminator;
};

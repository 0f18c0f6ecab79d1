// CDiagParamsDlg, the modeless "Diagnostics: Get/Set Parameters" dialog: reads or
// writes any parameter of the current controller by its EXP_CMD number, as a long,
// a double or a text. User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <QString>
#include <cstdint>

class CDiagParamsDlg : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 2559;
    static constexpr fw::UINT IDC_NUMERIC = ctl::diag::IDC_NUMERIC;
    static constexpr fw::UINT IDC_TEXT = ctl::diag::IDC_TEXT;
    static constexpr fw::UINT IDC_ID = ctl::diag::IDC_ID;
    static constexpr fw::UINT IDC_VALUE = ctl::diag::IDC_VALUE;
    static constexpr fw::UINT IDC_STATUS = ctl::diag::IDC_STATUS;
    static constexpr fw::UINT IDC_NVRAM = 303;
    static constexpr fw::UINT IDC_GET = ctl::diag::IDC_GET;
    static constexpr fw::UINT IDC_SET = ctl::diag::IDC_SET;
    static constexpr fw::UINT kCommand = cmd::GetSetParameter;

    explicit CDiagParamsDlg(fw::CWnd* parent = nullptr);
    ~CDiagParamsDlg() override;

    static void Open(fw::CWnd* parent);
    static CDiagParamsDlg* ProgramDialog();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    bool IsNumeric() const { return m_numeric; }
    // The id the edit holds (for the recorded line); false when it holds no number.
    bool ParameterId(int32_t& id) const;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void OnGet();
    void OnSet();
    void Status(unsigned textId);

    bool m_numeric = true;
    bool m_ownsCommand = false;
};

// The diagnostics preset of controller parameter 213 (the Set and Get buttons of
// the controller-parameter dialog): TRUE when id is 213, which the dialog then
// handles no further; text receives the outcome or the caption.
int32_t ApplySpecialParam(int32_t id, int32_t unused, QString* text);
int32_t GetSpecialParamCaption(int32_t id, int32_t unused, QString* text);

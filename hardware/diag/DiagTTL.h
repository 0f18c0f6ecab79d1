// CDiagTTL, the modeless "TTL Diagnostics" dialog ("Pellam32.TTLUI"): the current
// controller's eight TTL outputs as check boxes and its eight inputs as texts,
// written and read on demand. User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <cstdint>

class CDiagTTL : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 706;
    static constexpr fw::UINT IDC_READ = ctl::diag::IDC_READ;
    static constexpr fw::UINT IDC_WRITE = 1668;
    static constexpr fw::UINT kCommand = cmd::Ttl;
    static constexpr const char* kProgId = "Pellam32.TTLUI";
    // Check box of output line n (1..8) and the static of input line n.
    static constexpr fw::UINT OutputId(int line) { return 29 + 2 * (line - 1); }
    static constexpr fw::UINT InputId(int line) { return 48 + 4 * (line - 1); }

    // Made by a script: modeless and hidden, owned by its automation object.
    CDiagTTL();
    // Made from the menu: modeless, deletes itself when closed.
    explicit CDiagTTL(fw::CWnd* parent);
    ~CDiagTTL() override;

    // Opens the program's dialog (nothing when one is open).
    static void Open(fw::CWnd* parent);
    static CDiagTTL* ProgramDialog();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // The script's members: the inputs (0 without a controller), and the outputs
    // driven and kept (FALSE without a controller).
    int32_t TTLRead();
    fw::BOOL TTLWrite(int32_t mask);

    int32_t OutputMask() const { return m_outputs; }
    int32_t InputMask() const { return m_inputs; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void EnableOutputs(bool enable);
    void ShowInputs();
    void OnWrite();
    void OnRead();

    int32_t m_outputs = 0;
    int32_t m_inputs = 0;
    bool m_ownsCommand = false;
};

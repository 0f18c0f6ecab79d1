// CProcessDefaultsDlg, "Process Defaults" (Process > "Set Process Defaults..."): edits the
// program's process defaults, each change written at once (Cancel undoes nothing); while
// recording it stands for a "Pellam32.ProcessManager" and records one SetProcParam per
// setting on OK. Modal. User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <cstdint>

class CProcessDefaults;

class CProcessDefaultsDlg : public ui::CQVDialog
{
public:
    enum : fw::UINT
    {
        IDD = 2288,
        IDC_INCREMENT = ctl::datafile::IDC_INCREMENT,
        IDC_COUNTER = ctl::datafile::IDC_INCREMENT_VALUE,
        IDC_COUNTER_LABEL = ctl::datafile::IDC_INCREMENT_LABEL,
        IDC_EXISTING = ctl::datafile::IDC_EXISTING,
        IDC_CONFIRM = ctl::datafile::IDC_CONFIRM,
        IDC_SAVE = 2274,
        IDC_SHOW = 2276,
        IDC_NEW_WINDOW = ctl::datafile::IDC_NEW_WINDOW,
    };
    static constexpr fw::UINT kCommand = cmd::ProcessDefaults;

    explicit CProcessDefaultsDlg(fw::CWnd* parent = nullptr);

    fw::BOOL OnInitDialog() override;

    bool NeedsDeclaration() const override { return true; }
    QString GetProgID(const com::Guid&) override { return QStringLiteral("Pellam32.ProcessManager"); }
    void RecordDeclaration(const com::Guid* clsid) override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    int32_t incrementEnable = 0, counter = 0, fileAccess = 0, confirm = 0, saveOption = 0, showOutput = 0,
            newWindow = 0;

protected:
    void CreateControls() override;

private:
    void Set(int32_t id, int32_t& field, int32_t value);
    void OnIncrement();
    void OnCounter();
    void OnExisting();
    void OnSave();

    CProcessDefaults* m_defaults;
};

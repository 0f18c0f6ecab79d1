// CNvramDefaultsDlg, "Load Factory Defaults From NVRAM": the controller reloads
// its factory settings from its own non-volatile memory; the toolbar follows the
// hardware it then reports. Modeless, one at a time ("From &Controller...").
// User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/PrivateMessages.h"
#include "ui/QVDialog.h"

#include <QPointer>

class CNvramDefaultsDlg : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 2345;
    static constexpr fw::UINT IDC_LOAD = 2429;
    static constexpr fw::UINT IDC_STATUS = 2566;
    static constexpr fw::UINT kCommand = cmd::FactoryDefaultsFromController;
    static constexpr fw::UINT kNvramLoaded = WM_NVRAM_LOADED;

    explicit CNvramDefaultsDlg(fw::CWnd* opener);
    ~CNvramDefaultsDlg() override;

    // Opens the program's dialog (nothing while one is open).
    static void Open(fw::CWnd* opener);
    static CNvramDefaultsDlg* ProgramDialog();

    // The load itself: 273 = 1, the controller's NVRAM load, 273 = 0; false without a
    // controller or when the controller refuses. The script method's empty INI name runs it.
    static bool LoadNvramDefaults();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDestroy() override;

private:
    void OnLoadNvramDefaults();

    QPointer<QWidget> m_opener;
    bool m_ownsCommand = false;
};

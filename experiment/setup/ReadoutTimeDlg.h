// CReadoutTimeDlg, the modal "Readout Time" box: the current controller's readout time
// in milliseconds, or "Unavailable". CBlemishSetupDlg, the modeless "Setup Blemish
// Removal Pattern" dialog: its controls carry no behaviour; it keeps its placement.
// User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QString>

class CReadoutTimeDlg : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 1111;
    static constexpr fw::UINT IDC_TIME = 650;

    explicit CReadoutTimeDlg(fw::CWnd* parent = nullptr);
    fw::BOOL OnInitDialog() override;

    // The text the box shows for the current controller.
    static QString ReadoutTimeText();

protected:
    void CreateControls() override;
};

class CBlemishSetupDlg : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 855;

    explicit CBlemishSetupDlg(fw::CWnd* parent = nullptr);
    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;
};

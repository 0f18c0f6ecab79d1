// "Find USB Devices": lists the serial ports the USB-to-serial converter driver has
// registered under HKLM "Enum\FTDIBUS" (device key, then one key per port with its
// "PortName"), so the user sees which port belongs to which converter. Nothing is
// chosen here. User-interface thread.
#pragma once

#include "ui/QVDialog.h"

class CUsbDevicesDlg : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 3027;
    static constexpr fw::UINT IDC_LIST = 5811;
    static constexpr fw::UINT IDC_FIND = 252;

    explicit CUsbDevicesDlg(fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    // Rebuilds the list from the registry.
    void OnFindUsbDevices();

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
};

// "Versions & More": the versions of the libraries, the interface driver, DMA buffer,
// card count and firmware of the current controller's interface, the controller's
// version and the slots of its boards. Modal, UI thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QString>

#include <cstdint>

namespace app {

// The texts of the rows (the second camera line writes versions as major.minor bytes).
QString FormatDriverVersion(std::int32_t value, bool secondLine);
QString FormatDmaBuffer(std::int32_t bytes); // 1 024 000 bytes make one Mb here
QString FormatBoardSlot(std::int32_t value);

class CVersionsDlg : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 1128;
    // Value controls; the rows' labels are fixed texts beside them.
    enum : fw::UINT
    {
        IDC_NVRAM = 1130,
        IDC_QV43032,
        IDC_QVDC32,
        IDC_QVDP32,
        IDC_QVIP32,
        IDC_QVPP32,
        IDC_QVSCC32,
        IDC_OSTREL,
        IDC_QVXCMTXT32,
        IDC_QVTG,
        IDC_QVCHIPDB,
        IDC_DAT_B,
        IDC_DAT_B5,
        IDC_QVTG_LABEL,
        IDC_SELECTED,
        IDC_DRIVER_VERSION,
        IDC_DRIVER_VERSION_LABEL,
        IDC_DMA,
        IDC_DMA_LABEL,
        IDC_CARDS,
        IDC_CARDS_LABEL,
        IDC_FIRMWARE,
        IDC_FIRMWARE_LABEL,
        IDC_CONTROLLER_GROUP,
        IDC_CONTROLLER_VERSION,
        IDC_CONTROLLER_VERSION_LABEL,
        IDC_BOARD_GROUP,
        IDC_BOARD_INTERFACE,
        IDC_BOARD_MASTER,
        IDC_BOARD_SLAVE,
        IDC_BOARD_DISPLAY,
        IDC_BOARD_SCAN,
    };

    explicit CVersionsDlg(fw::CWnd* parent = nullptr);
    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;

private:
    void FillLibraries();
    void FillInterface();
    void FillBoards();
};

} // namespace app

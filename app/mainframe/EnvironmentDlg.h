// The Environment dialog: the interface driver's boot-time DMA buffer ("Npages" under the
// driver's key in our HKLM hive, or the controller or experiment settings for some
// interfaces), the screen-saver option, interrupt packing and serial violations. The
// drivers are the 9x-family ones, so the non-paged pool group stays hidden. Modal, UI thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// The driver's service key of an interface type; empty when the interface keeps no
// "Npages" (9x family).
std::string DmaDriverKey(std::int32_t interfaceType);
// Pages of 4096 bytes shown in Mb of 1 024 000 bytes, and back. A value outside the
// interface's range (0..12 for ISA and ECP, 0..256 otherwise) is clamped first.
std::int32_t PagesToMb(std::uint32_t pages);
std::int32_t ClampDmaMb(long mb, std::int32_t interfaceType);
std::uint32_t MbToPages(long mb, std::int32_t interfaceType);

class CEnvironmentDlg : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 1098;
    enum : fw::UINT
    {
        IDC_CONFIGURE_SAVER = 271,
        IDC_IGNORE_SERIAL = 291,
        IDC_AUTO_IRQ = 294,
        IDC_SAVER = 372,
        IDC_DMA = 448,
        IDC_NONPAGED = 469,
        IDC_FRAMES_SPIN = 764,
        IDC_DMA_SPIN = 1265,
        IDC_NONPAGED_SPIN = 1269,
        IDC_FRAMES_LABEL = 2379,
        IDC_FRAMES = 2380,
        IDC_NONPAGED_LABEL = 2437,
        IDC_NONPAGED_GROUP = 2438,
        IDC_DMA_NOTE = 2439,
    };

    explicit CEnvironmentDlg(fw::CWnd* parent = nullptr);
    fw::BOOL OnInitDialog() override;
    void OnOK() override;

    fw::BOOL m_bAutoIrq = FALSE;
    long m_nFramesPerIrq = 0;
    std::int32_t m_nInterfaceType = 0;

protected:
    void CreateControls() override;

private:
    void OnAutoIrq();
    void OnFramesChanged();
    void OnSaverChanged();
    void EnableFrames();
    // The stored DMA size in Mb; nullopt where nothing is stored (no message).
    std::optional<std::int32_t> ReadDmaMb();
    void WriteDmaMb(long mb);
};

} // namespace app

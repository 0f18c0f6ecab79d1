// CScanPatternDlg, the modal "Manual Scan Pattern Download" dialog: loads a scan and
// a clean pattern file and downloads them into the current controller's pattern
// memory with the pattern's dimensions, or switches the controller back to its own
// patterns. User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"

#include <QString>
#include <cstdint>
#include <vector>

class CScanPatternDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 1136;
    static constexpr fw::UINT IDC_FILE1 = 1762;
    static constexpr fw::UINT IDC_BROWSE1 = 1764;
    static constexpr fw::UINT IDC_FILE2 = 1758;
    static constexpr fw::UINT IDC_BROWSE2 = 1760;
    static constexpr fw::UINT IDC_ADDRESS1 = 1768;
    static constexpr fw::UINT IDC_ADDRESS2 = 1770;
    static constexpr fw::UINT IDC_XDIM = 452;
    static constexpr fw::UINT IDC_XDIM_SPIN = 1766;
    static constexpr fw::UINT IDC_YDIM = 467;
    static constexpr fw::UINT IDC_YDIM_SPIN = 765;
    static constexpr fw::UINT IDC_USE_MANUAL = 315;
    static constexpr fw::UINT kCommand = cmd::ManualScanPatterns;
    // Bytes a pattern buffer holds.
    static constexpr int32_t kPatternCapacity = 131072;

    explicit CScanPatternDlg(fw::CWnd* parent = nullptr);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;

    // A pattern file: hexadecimal numbers, each kept as its low byte, up to the end or
    // the number FFF (kept as FF). False for a file that does not open, holds no
    // number, or holds more than the buffer takes.
    static bool LoadPatternFile(const QString& path, std::vector<uint8_t>& bytes);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void Browse(fw::UINT edit);
    uint32_t Address(fw::UINT edit) const;
};

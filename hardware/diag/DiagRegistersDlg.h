// CDiagRegistersDlg, the modeless "Diagnostics: Controller Registers" dialog: reads
// and writes single registers and bytes of the current controller in hexadecimal or
// decimal, on the control board, the preamplifier or the I2C bus, and runs register
// scripts. Its fields persist under "Diagnostic Data\Controller Registers".
// User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"

#include <cstdint>

class CDiagRegistersDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 1839;
    static constexpr fw::UINT IDC_CONTROL_BOARD = 1298;
    static constexpr fw::UINT IDC_I2C = 1314;
    static constexpr fw::UINT IDC_PREAMP = 2393;
    static constexpr fw::UINT IDC_HEX = 1730;
    static constexpr fw::UINT IDC_DEC = 1731;
    static constexpr fw::UINT IDC_REG_READ = 1665;
    static constexpr fw::UINT IDC_REG_WRITE = 1668;
    static constexpr fw::UINT IDC_BYTE_READ = 1674;
    static constexpr fw::UINT IDC_BYTE_WRITE = 1671;
    static constexpr fw::UINT IDC_BROWSE_IN = 1754;
    static constexpr fw::UINT IDC_BROWSE_OUT = 510;
    static constexpr fw::UINT IDC_RUN_FILE = 269;
    static constexpr fw::UINT IDC_INTRAPIXEL = 320;
    static constexpr fw::UINT IDC_REGISTER = 1691;
    static constexpr fw::UINT IDC_VALUE = 1681;
    static constexpr fw::UINT IDC_BYTE = 466;
    static constexpr fw::UINT IDC_FILE_IN = 1756;
    static constexpr fw::UINT IDC_FILE_OUT = 508;
    static constexpr fw::UINT IDC_REG_STATUS = 1686;
    static constexpr fw::UINT IDC_BYTE_STATUS = 1542;
    static constexpr fw::UINT kCommand = cmd::ControllerRegisters;

    enum Target : int16_t { kControlBoard = 0, kPreAmp = 1, kI2C = 2 };
    static constexpr int32_t kDecimal = 2;

    CDiagRegistersDlg();
    ~CDiagRegistersDlg() override;

    static CDiagRegistersDlg* Open(fw::CWnd* parent);
    static CDiagRegistersDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;

    int16_t GetTarget() const { return m_target; }
    int32_t GetFormat() const { return m_format; }

    // A text as a number of the format ("%lX" or "%lu"): false when it does not parse completely.
    static bool Parse(const QString& text, int32_t format, uint32_t& value);
    static QString Print(uint32_t value, int32_t format);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void LoadSettings();
    void SaveSettings();
    void SetTarget(int16_t target);
    void SetFormat(int32_t format);
    void RegisterRead();
    void RegisterWrite();
    void ByteRead();
    void ByteWrite();
    void Browse(bool input);
    void RunFile();
    void Fail(fw::UINT status, unsigned textId);

    int16_t m_target = kControlBoard;
    int32_t m_format = 0;
    int32_t m_intrapixel = 0;
    bool m_ownsCommand = false;
};

// "DG535 / GPIB Diagnostics": the port the library talks to the DG535 through, raw
// command lines and replies, the "ES" and "IS" status bytes with their highest set bit
// explained, and the library's command checking. Close stores the pulser's settings and
// sends the checking. Modeless, one at a time ("&DG535 / GPIB..." stays disabled while it
// is open); nothing recorded. User-interface thread only.
#pragma once

#include "hardware/PulserInstance.h"
#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

#include <cstdint>

namespace timing {

class CDg535DiagDlg : public fw::CDialog
{
public:
    enum : fw::UINT
    {
        IDD = 238,
        kCommand = cmd::DG535,
        IDC_COMMAND = 1667,
        IDC_REPLY = 1670,
        IDC_SEND = 1677,
        IDC_RECEIVE = 1689,
        IDC_ERROR_STATUS = 1680,
        IDC_INSTRUMENT_STATUS = 1684,
        IDC_PORT_TYPE = ctl::gencomm::IDC_PORT_TYPE,
        IDC_INITIALIZE = ctl::gencomm::IDC_INITIALIZE,
        IDC_ADDRESS_LABEL = ctl::gencomm::IDC_ADDRESS_LABEL,
        IDC_ADDRESS = ctl::gencomm::IDC_ADDRESS,
        IDC_ADDRESS_SPIN = ctl::gencomm::IDC_ADDRESS_SPIN,
        IDC_CHECKING = 328,
        IDC_REPEATS_LABEL = 2268,
        IDC_REPEATS = 461,
        IDC_REPEATS_SPIN = 763,
    };
    explicit CDg535DiagDlg(fw::CWnd* parent = nullptr);
    ~CDg535DiagDlg() override;
    static CDg535DiagDlg* Open(fw::CWnd* parent);
    static CDg535DiagDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    const PulserInstance& Record() const { return m_record; }
    // The explanation of a status byte: the text of its highest listed set bit.
    static QString Explain(int value, bool errorStatus);

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnSend();
    void OnReceive();
    void OnStatus(bool errorStatus);
    void OnInitializePort();
    void OnPortType();
    void OnDigits(fw::UINT id);
    void OnChecking();
    void ChangePort();
    void UpdateAddressDisplay();
    QString PortName() const;
    void Reply(const QString& text);

    PulserInstance m_record;
    std::int16_t m_highest = 0, m_lowest = 0;
    std::int16_t m_openType = 0;
    std::int32_t m_openAddress = 0;
    bool m_writing = false;
};

} // namespace timing

// The "Comm Port" page of the Vantor and DG535 sheets: the port type and address of the
// generator's communication port. Unlike the other pages it talks to the generator: a
// chosen type is applied at once, a typed address when the page is left or on
// "Initialize Port". User-interface thread only.
#pragma once

#include "ui/ControlIds.h"
#include "ui/QVPropPage.h"

#include <cstdint>

namespace timing {

struct PulserInstance;

class CTGGenComm : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CTGGenComm)
public:
    enum : fw::UINT
    {
        IDD = 2353,
        IDC_TYPE = ctl::gencomm::IDC_PORT_TYPE,
        IDC_ADDRESS_LABEL = ctl::gencomm::IDC_ADDRESS_LABEL,
        IDC_ADDRESS = ctl::gencomm::IDC_ADDRESS,
        IDC_SPIN = ctl::gencomm::IDC_ADDRESS_SPIN,
        IDC_INITIALIZE = ctl::gencomm::IDC_INITIALIZE
    };
    CTGGenComm();
    explicit CTGGenComm(std::int32_t unused);

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnKillActive() override;
    void ApplyPortSettings();
    bool UpdateAddressControls();

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    PulserInstance* Record() const;
    QString PortName() const;
    void OnInitialize();
    void OnType();

    std::int16_t m_addressMax = 0, m_addressMin = 0;
    std::int16_t m_appliedType = 0;
    std::int32_t m_appliedAddress = 0;
    bool m_writing = false;
};

} // namespace timing

// The "Comm Port" page of the Vantor and DG535 sheets: the port type and address of the
// generator's communication port. Unlike the other pages it talks to the generator: a
// chosen type is applied at once, a typed address when the page is left or on
// "Initialize Port". User-interface thread only.
#pragma once

#include "ui/QVPropPage.h"

#include <cstdint>

namespace timing {

struct PulserInstance;

class CTGGenComm : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CTGGenComm)
public:
    enum : fw::UINT { IDD = 2353, IDC_TYPE = 1510, IDC_ADDRESS_LABEL = 1651, IDC_ADDRESS = 1638, IDC_SPIN = 1644,
                      IDC_INITIALIZE = 1504 };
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

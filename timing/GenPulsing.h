// The "Gating" page of the Vantor, Strobix and DG535 sheets: repetitive or sequential
// pulsing, gating on or off, bracket pulsing with its start, the anticipator time and
// burst mode. Shows only what the generator offers and changes only the sheet's record.
// User-interface thread only.
#pragma once

#include "ui/QVPropPage.h"

#include <cstdint>

namespace timing {

class CTGGenSheet;
struct PulserInstance;

class CTGGenPulsing : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CTGGenPulsing)
public:
    enum : fw::UINT {
        IDD = 2351,
        IDC_REPETITIVE = 1516,
        IDC_SEQUENTIAL = 1520,
        IDC_SETUP = 1508,
        IDC_GATING_GROUP = 1514,
        IDC_GATING_ON = 1488,
        IDC_GATING_OFF = 1492,
        IDC_BRACKET_GROUP = 2111,
        IDC_BRACKET_ON = 1495,
        IDC_BRACKET_OFF = 1501,
        IDC_START_GROUP = 5538,
        IDC_START_MAIN = 1310,
        IDC_START_MAIN_BURST = 5536,
        IDC_START_PRETRIGGER = 5537,
        IDC_START_ANTICIPATOR = 1497,
        IDC_ANTICIPATE_LABEL = 2466,
        IDC_ANTICIPATE_TIME = 426,
        IDC_ANTICIPATE_SPIN = 740,
        IDC_ANTICIPATE_UNITS = 2467,
        IDC_BELOW_MINIMUM = 5801,
        IDC_BURST_GROUP = 2459,
        IDC_BURST_ON = 1500,
        IDC_BURST_OFF = 1506,
        IDC_BURST_COUNT_LABEL = 2461,
        IDC_BURST_COUNT = 433,
        IDC_BURST_COUNT_SPIN = 746,
        IDC_BURST_PERIOD_LABEL = 2463,
        IDC_BURST_PERIOD = 437,
        IDC_BURST_PERIOD_SPIN = 750,
        IDC_BURST_PERIOD_UNITS = 2465,
    };

    CTGGenPulsing();
    explicit CTGGenPulsing(std::int32_t unused);

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    // The bracket controls brought in line with the record (also after the set-ups).
    void RefreshBracket();

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    CTGGenSheet* Sheet() const;
    void OnSetup();
    void OnPulsingMode(std::int16_t mode);
    void OnGatingMode(std::int16_t mode);
    void OnBracketPulse(std::int16_t on);
    void OnBracketStart(std::int16_t type);
    void OnBurst(std::int32_t on);
    void EnableBurstControls(bool enable);
    void SetText(fw::UINT id, const QString& text);
    void CheckOnly(std::initializer_list<fw::UINT> group, fw::UINT checked);
    void ChangedSettings();

    PulserInstance* m_record = nullptr;
    intptr_t m_generator = 0;
    std::int32_t m_bracketAvailable = 0, m_startAvailable = 0, m_anticipatorAvailable = 0;
    double m_anticipatorIncrement = 0, m_anticipatorMin = 0, m_anticipatorMax = 0;
    std::int16_t m_burstCountIncrement = 0, m_burstCountMin = 0, m_burstCountMax = 0;
    double m_burstPeriodIncrement = 0, m_burstPeriodMin = 0, m_burstPeriodMax = 0;
    // Set while the page writes its own edits: that text is never read back.
    bool m_writing = false;
};

} // namespace timing

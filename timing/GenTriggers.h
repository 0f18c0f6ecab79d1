// The generator sheets' trigger pages: the base of the trigger pages, the generic
// "Triggers" page (internal frequency; external threshold, slope, termination, coupling
// and where the gate delay is measured from) and the "Aux. Trig. Out" page. Every change
// goes straight into the sheet's record. User-interface thread only.
#pragma once

#include "ui/QVPropPage.h"

#include <cstdint>

namespace timing {

class CTGGenSheet;
struct PulserInstance;

class CTGGenBaseTriggers : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CTGGenBaseTriggers)
public:
    explicit CTGGenBaseTriggers(fw::UINT templateId = 0, std::int32_t unused = 0, const QString& caption = QString());
};

class CTGGenTriggers : public CTGGenBaseTriggers {
    DECLARE_DYNAMIC(CTGGenTriggers)
public:
    enum : fw::UINT {
        IDD = 2450,
        IDC_INTERNAL = 2272,
        IDC_EXTERNAL = 1616,
        IDC_FREQ_LABEL = 1525,
        IDC_FREQ = 1528,
        IDC_FREQ_SPIN = 1535,
        IDC_FREQ_UNITS = 1540,
        IDC_THRESH_LABEL = 1549,
        IDC_THRESH = 1561,
        IDC_THRESH_SPIN = 1566,
        IDC_THRESH_UNITS = 1572,
        IDC_SLOPE_LABEL = 1576,
        IDC_POSITIVE = 1580,
        IDC_NEGATIVE = 1584,
        IDC_COUPLING_LABEL = 1589,
        IDC_AC = 1595,
        IDC_DC = 1602,
        IDC_TERM_LABEL = 1587,
        IDC_HIGH = 1593,
        IDC_FIFTY = 1600,
        IDC_FROM_LABEL = 5539,
        IDC_FROM_TRIGGER = 5540,
        IDC_FROM_T0 = 1310,
    };
    CTGGenTriggers();
    explicit CTGGenTriggers(std::int32_t unused);
    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void UpdateStates();
    void SetText(fw::UINT id, const QString& text);
    PulserInstance* m_record = nullptr;
    bool m_writing = false;
};

class CTGAuxTrigOut : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CTGAuxTrigOut)
public:
    enum : fw::UINT { IDD = 2505, IDC_GROUP = 2510, IDC_LABEL = 2511, IDC_DELAY = 2506, IDC_SPIN = 2508, IDC_UNITS = 2509 };
    explicit CTGAuxTrigOut(CTGGenSheet* sheet = nullptr);
    fw::BOOL OnInitDialog() override;
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnUnits();
    void SetText(const QString& text);
    CTGGenSheet* m_sheet = nullptr;
    PulserInstance* m_record = nullptr;
    double m_max = 0, m_min = 0, m_step = 0;
    bool m_writing = false;
};

} // namespace timing

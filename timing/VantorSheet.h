// The Vantor pulse generator's set-up sheet ("Triggers", "Gating", "Comm Port") with
// "Apply Changed Settings" and "Apply All Settings", the Vantor's own "Triggers" page and
// its full download. The sheet keeps what the generator was last given, so it can send
// only the groups that changed. Modal from the program, modeless as
// "Pellam32.VantorSetupUI". User-interface thread only.
#pragma once

#include "timing/GenSheet.h"
#include "timing/GenTriggers.h"
#include "ui/ControlIds.h"

#include <memory>

namespace timing {

class CTGGenPulsing;
class CTGGenComm;
class CVantorSheet;

class CVantorTriggers : public CTGGenBaseTriggers {
    DECLARE_DYNAMIC(CVantorTriggers)
public:
    enum : fw::UINT
    {
        IDD = 2049,
        IDC_MODE_GROUP = 1543,
        IDC_INTERNAL = ctl::trigger::IDC_INTERNAL,
        IDC_EXTERNAL = ctl::trigger::IDC_EXTERNAL,
        IDC_FREQ_LABEL = 1533,
        IDC_FREQ = ctl::trigger::IDC_FREQ,
        IDC_FREQ_SPIN = ctl::trigger::IDC_FREQ_SPIN,
        IDC_FREQ_UNITS = 1530,
        IDC_DELAY_SYNC_GROUP = 1568,
        IDC_DELAY_SYNC_TRIGGER = 1459,
        IDC_DELAY_SYNC_GATE = 1465,
        IDC_DELAY_GROUP = 1527,
        IDC_DELAY = 1547,
        IDC_DELAY_SPIN = 1558,
        IDC_DELAY_UNITS = 1563,
        IDC_AUX_SYNC_GROUP = 1574,
        IDC_AUX_SYNC_TRIGGER = 1634,
        IDC_AUX_SYNC_GATE = 1640,
        IDC_AUX_GROUP = 1537,
        IDC_AUX = 1612,
        IDC_AUX_SPIN = 1620,
        IDC_AUX_UNITS = 1626,
    };
    explicit CVantorTriggers(CVantorSheet* sheet = nullptr);
    fw::BOOL OnInitDialog() override;
    // A frequency outside the generator's range keeps the page open on it.
    fw::BOOL OnKillActive() override;

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    CVantorSheet* Sheet() const;
    void OnFrequencyChange();
    // The typed frequency judged: outside the range it is refused naming the range (true);
    // inside, the edit shows what is stored (a whole number).
    bool RefusedFrequency();
    void OnTimeChange(bool aux);
    void OnUnitsChange(bool aux);
    void OnTriggerMode(std::int16_t mode);
    void OnSync(bool aux, std::int16_t mode);
    // The time and units fields of the current sync mode.
    double& Time(bool aux);
    std::int16_t& Units(bool aux);
    void ShowSync(bool aux, bool fill);
    void SetText(fw::UINT id, const QString& text);
    void Changed();

    PulserInstance* m_record = nullptr;
    intptr_t m_generator = 0;
    bool m_writing = false;
};

class CVantorSheet : public CTGGenSheet {
    DECLARE_DYNAMIC(CVantorSheet)
public:
    static constexpr const char* kProgId = "Pellam32.VantorSetupUI";
    static constexpr std::uint16_t kClassIndex = 16;
    enum : fw::UINT { IDC_APPLY_CHANGED = 3, IDC_APPLY_ALL = 4 };

    CVantorSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage);
    CVantorSheet();
    ~CVantorSheet() override;

    static const ui::MacroMap& MacroMapOf();
    const ui::MacroMap* GetMacroMap() const override { return &MacroMapOf(); }
    static const com::InterfaceInfo& Interface();

    // The full Vantor download; marks the active pulser downloaded whatever the outcome.
    static bool DownloadSettings(PulserInstance& record, bool waitCursor, bool reportErrors);
    bool DownloadChangedSettings();
    bool DownloadAllSettings();
    // True when the record differs from what was last downloaded; sets "Apply Changed Settings".
    bool HasChangedSettings();

    bool IsVantorSheet() const override { return true; }
    void CheckChangedSettings() override { HasChangedSettings(); }
    fw::BOOL OnInitDialog() override;

    // Limits the triggers page found: frequency, delay trigger-to-trigger, trigger-to-gate,
    // aux trigger-to-trigger, aux trigger-to-gate (minimum, maximum each).
    double m_limits[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const PulserInstance& LastDownloaded() const { return m_copy; }
    bool Downloaded() const { return m_downloaded; }

protected:
    void OnSheetOK() override;
    void OnSheetCancel() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void InitGenerator();
    void RememberSequenceSettings();
    void SaveSettings();

    std::unique_ptr<CVantorTriggers> m_triggers;
    std::unique_ptr<CTGGenPulsing> m_gating;
    std::unique_ptr<CTGGenComm> m_comm;
    bool m_downloaded = false;
    intptr_t m_generator = 0;
    PulserInstance m_copy;
};

// Where the Vantor download marks the active pulser as downloaded (set by the application).
void SetVantorDownloadMarker(void (*marker)());

} // namespace timing

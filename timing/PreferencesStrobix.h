// "Strobix Gate Mode Preferences": the camera settings the active pulser's type runs
// gated with (exposure and its units, timing mode, triggered mode, continuous cleans,
// external trigger, shutter control and pre-open), kept on the pulser instance key
// numbered by the type and read back when gate mode is applied. Shows only what the
// current controller offers; continuous cleans and pre-open are asked under the
// dialog's timing mode on a scratch controller, never by switching the live one.
// Modal from the menu; modeless and hidden for scripts ("Pellam32.PreferencesStrobixUI").
// User-interface thread.
#pragma once

#include "timing/PulserHelpers.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <cstdint>

struct ControllerFunctionTable;

namespace timing {

class CPreferencesStrobix : public ui::CQVDialog
{
public:
    enum : fw::UINT
    {
        IDD = 3012,
        kCommand = cmd::StrobixGateMode,
        IDC_EXPOSURE = ctl::exposure::IDC_EXPOSURE,
        IDC_UNITS = ctl::exposure::IDC_UNITS,
        IDC_TIMING_MODE = ctl::shutter::IDC_TIMING_MODE,
        IDC_TRIGGERED = ctl::shutter::IDC_TRIGGERED,
        IDC_CONT_CLEANS = ctl::shutter::IDC_CONT_CLEANS,
        IDC_EXT_TRIGGER = ctl::shutter::IDC_EXT_TRIGGER,
        IDC_SHUTTER = ctl::shutter::IDC_SHUTTER,
        IDC_PRE_OPEN = ctl::shutter::IDC_PRE_OPEN,
        IDC_EXPOSURE_GROUP = ctl::exposure::IDC_EXPOSURE_GROUP,
        IDC_TIMING_GROUP = ctl::shutter::IDC_TIMING_GROUP,
        IDC_SHUTTER_GROUP = ctl::shutter::IDC_SHUTTER_GROUP,
    };
    static constexpr const char* kProgId = "Pellam32.PreferencesStrobixUI";

    // Made by a script: modeless, owned by its automation object.
    CPreferencesStrobix();
    // Made from the menu: modal.
    explicit CPreferencesStrobix(fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // The script's members: they act on the controls and, as the user's choice would,
    // on the record that OK stores.
    void SetExposure(double value);
    void SetExpUnits(std::int32_t units);
    void SetTimingMode(std::int32_t mode);
    void EnableTrigMode(bool on);
    void EnableContCleans(bool on);
    void EnableExtTrig(bool on);
    void SetShutterCtrl(std::int32_t control);
    void EnablePreOpen(bool on);

    const GatedExposurePreferences& Record() const { return m_record; }
    std::int32_t PulserType() const { return m_pulserType; }

    // The script's object: modeless at once (shown only while the main window is).
    static com::HRESULT CreateForClient(com::ComPtr<com::Dispatch>& out);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void OnExposureChange();
    void OnUnitsChange();
    void OnTimingModeChange();
    void OnShutterChange();
    void UpdateModeDependentControls();
    void ShowExposure(double value, std::int16_t units);

    std::int32_t m_pulserType = 0;
    GatedExposurePreferences m_record;
    bool m_writing = false; // the dialog writing its own exposure edit
};

} // namespace timing

// CppExpSetTiming, the Timing page of the experiment setup sheet: timing mode,
// triggered mode, continuous cleans, external trigger, shutter control and pre-open,
// full speed or safe collection with the delay between acquisitions, trigger edge,
// interrupts and waiting for a TTL line. Every value is a controller parameter written
// at once; only what the controller offers is shown. With a gated camera's timing
// generator in gate mode the gate preferences own the timing and the controls are
// disabled; otherwise the timing values are also kept in the sheet's non-gated record.
// An automation object; records its actions. User-interface thread.
#pragma once

#include "experiment/setup/ExpSetPage.h"
#include "libs/ostrel/OstrelApi.h"
#include "ui/ControlIds.h"

#include <cstdint>

class CppExpSetTiming : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetTiming)
public:
    enum : fw::UINT
    {
        IDC_TIMING_GROUP = ctl::shutter::IDC_TIMING_GROUP,
        IDC_TIMING_MODE = ctl::shutter::IDC_TIMING_MODE,
        IDC_TRIGGERED = ctl::shutter::IDC_TRIGGERED,
        IDC_CONT_CLEANS = ctl::shutter::IDC_CONT_CLEANS,
        IDC_EXT_TRIGGER = ctl::shutter::IDC_EXT_TRIGGER,
        IDC_SHUTTER_GROUP = ctl::shutter::IDC_SHUTTER_GROUP,
        IDC_SHUTTER = ctl::shutter::IDC_SHUTTER,
        IDC_PRE_OPEN = ctl::shutter::IDC_PRE_OPEN,
        IDC_SYNC_GROUP = 1132,
        IDC_FULL_SPEED = 1291,
        IDC_SAFE = 1301,
        IDC_DELAY_GROUP = 1281,
        IDC_DELAY_LABEL = 2360,
        IDC_DELAY = 1282,
        IDC_DELAY_SPIN = 755,
        IDC_DELAY_UNIT_LABEL = 1753,
        IDC_DELAY_UNITS = 1283,
        IDC_EDGE_LABEL = 1437,
        IDC_EDGE = 1512,
        IDC_INTERRUPTS = 310,
        IDC_WAIT_TTL = 293,
        IDC_TTL_GROUP = 2362,
        IDC_TTL_LABEL = 2361,
        IDC_TTL = 422,
        IDC_TTL_SPIN = 736,
        IDC_GATE_NOTE = 5607,
    };

    CppExpSetTiming();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    void FillAll() override { Refresh(); }
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    ControllerFunctionTable* Controller() const;
    bool Offers(int32_t id, ParamInfo* info = nullptr) const;
    int32_t Read(int32_t id, int32_t fallback = 0) const;
    bool Gating() const;
    bool SecondLine() const;
    bool SetupList(fw::UINT list, int32_t id);
    void SelectWithDefault(fw::UINT list, int32_t id);
    void Refresh();
    void DependentControls();
    void EnableDelay(bool on);
    void EnableTimingControls(bool on);
    void OnList(fw::UINT list, int32_t id);
    void OnCheck(fw::UINT check, int32_t id);
    void OnFullSpeed();
    void OnSafe();
    void OnDelayText();
    void OnTtlText();
    void OnSpin(fw::LPARAM control, int step);
    void OnDelayUnits();
    void UpdateSyncControls();
};

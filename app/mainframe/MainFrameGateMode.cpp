// The gated camera's mode commands of the customisable toolbar (Lumagate To Gate,
// To Shutter, To Safe): each sets the controller's gate mode and shows it checked.
// User-interface thread only.
#include "app/mainframe/MainFrame.h"

#include "app/mainframe/HardwareStartup.h"
#include "experiment/NonGatedExposure.h"
#include "hardware/CommandEnable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/CmdUI.h"
#include "ui/CommandIds.h"

using namespace fw;

namespace {

constexpr UINT kToGate = cmd::LumagateToGate;
constexpr UINT kToShutter = cmd::LumagateToShutter;
constexpr UINT kToSafe = cmd::LumagateToSafe;
constexpr int32_t kGateSafe = 0;
constexpr int32_t kGateGated = 1;
constexpr int32_t kGateShutter = 2;
constexpr int32_t kStrobixType = 2;

// A parameter that cannot be read matches nothing.
bool ControllerReads(int32_t id, int32_t expected)
{
    int32_t value = 0;
    return IsControllerParamAvailable(id) && GetControllerParam(id, &value) && value == expected;
}

bool IsGatedHead()
{
    return ControllerReads(ostrel::EXP_HD_TYPE, 1);
}

bool ActivePulserIsStrobix()
{
    return MainFrame && MainFrame->m_activePulser.generator != 0 &&
           GetPulserType(MainFrame->m_activePulser.generator) == kStrobixType;
}

// Outside gate mode the camera exposes with its own timing: the stored record is kept
// and applied.
void ApplyNonGatedExposureRecord()
{
    NonGatedExposure record;
    RestoreNonGatedExposure(&record, true);
    SaveNonGatedExposure(record);
    ApplyNonGatedExposure(record);
}

} // namespace

void CMainFrame::MapGateModeCommands()
{
    MapCommand(kToGate, [] {
        if (ControllerReads(ostrel::EXP_SHT_GATE_MODE, kGateGated)) return;
        int32_t strobix = 0;
        if (GetControllerParam(ostrel::EXP_STROBIX_PRESENT, &strobix) && strobix != 0 &&
            ActivePulserIsStrobix())
            ApplyNonGatedExposureRecord();
        SetControllerParam(ostrel::EXP_SHT_GATE_MODE, kGateGated);
    });
    MapCommand(kToShutter, [] {
        if (ControllerReads(ostrel::EXP_SHT_GATE_MODE, kGateShutter)) return;
        if (IsGatingAvailable() && ActivePulserIsStrobix()) ApplyNonGatedExposureRecord();
        SetControllerParam(ostrel::EXP_SHT_GATE_MODE, kGateShutter);
    });
    MapCommand(kToSafe, [] {
        StopAcquisition();
        if (IsGatingAvailable() && ActivePulserIsStrobix()) ApplyNonGatedExposureRecord();
        SetControllerParam(ostrel::EXP_SHT_GATE_MODE, kGateSafe);
    });

    const std::pair<UINT, int32_t> modes[] = {
        {kToGate, kGateGated}, {kToShutter, kGateShutter}, {kToSafe, kGateSafe}};
    for (auto [id, mode] : modes) {
        MapUpdate(id, [id = id, mode = mode](CCmdUI* ui) {
            const bool gated = IsGatedHead();
            // Safe mode is always reachable on a gated head: it is the way out.
            ui->Enable(gated && (id == kToSafe || IsCommandEnabled(id)));
            ui->SetCheck(gated && ControllerReads(ostrel::EXP_SHT_GATE_MODE, mode) ? 1 : 0);
        });
    }
}

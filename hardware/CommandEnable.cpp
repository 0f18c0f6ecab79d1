// Command enable and toggle tables, the acquisition group and the controller
// questions of the command-update handlers. User-interface thread only.
#include "hardware/CommandEnable.h"

#include "hardware/ControllerTable.h"
#include "hardware/ProgramHost.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/Types.h"
#include "ui/ProcessOperations.h"

#include <algorithm>
#include <array>

namespace {

// The commands whose availability depends on the hardware or a run, and the processing
// operations' commands (their window open, their run going).
constexpr UINT kHardwareIds[] = {cmd::DefineSpectrograph,
                                 cmd::CalibrateSpectrograph,
                                 cmd::Autostore,
                                 cmd::AcquireBackground,
                                 cmd::DisplayNewData,
                                 cmd::ExposureIntensity,
                                 cmd::ExperimentSetup,
                                 cmd::AcquireFlatField,
                                 cmd::Focus,
                                 cmd::HardwareLut,
                                 cmd::NewWindowPerRun,
                                 cmd::Video,
                                 cmd::Acquire,
                                 cmd::ShowRunAsDialog,
                                 cmd::StopAcquisition,
                                 cmd::StartStorage,
                                 cmd::DisplayLayout,
                                 cmd::StopMacro,
                                 cmd::StopRecording,
                                 cmd::MultiController,
                                 cmd::SaveFactoryDefaults,
                                 cmd::OnlineSmoothing,
                                 cmd::CancelProcess,
                                 cmd::BlemishPattern,
                                 cmd::DetectorTemperature,
                                 cmd::Ttl,
                                 cmd::HardwareSetup,
                                 cmd::FactoryDefaultsFromFile,
                                 cmd::VideoFocus,
                                 cmd::HardwareUntitled,
                                 cmd::DG535,
                                 cmd::Pulsers,
                                 cmd::SetupPulser,
                                 cmd::LumagateToGate,
                                 cmd::LumagateToShutter,
                                 cmd::LumagateToSafe,
                                 cmd::LumagateGainOptions,
                                 cmd::EasyBin,
                                 cmd::ReadoutTime,
                                 cmd::GetSetParameter,
                                 cmd::FileInformation,
                                 cmd::ControllerRegisters,
                                 cmd::Versions,
                                 cmd::MoveSpectrograph,
                                 cmd::LumagateTest,
                                 cmd::VirtualChip,
                                 cmd::StrobixTemperature,
                                 cmd::StrobixGetSet,
                                 cmd::PulseCounts,
                                 cmd::PulseCounter,
                                 cmd::ToolbarVersions,
                                 cmd::StrobixGateMode,
                                 cmd::Preferences,
                                 cmd::ZSlice,
                                 cmd::AvalancheGainSetup,
                                 cmd::AvalancheGain,
                                 cmd::OnlineExposure,
                                 cmd::PeakFind,
                                 cmd::ToolbarSobel,
                                 cmd::TgPulse,
                                 cmd::TgTrigger,
                                 cmd::FactoryDefaultsFromController};

// The hardware ids are copied first and the processing operations' ids after them, all at compile
// time, so the size follows both lists. A command's position here is also its index in g_enabled.
constexpr auto kEnableIds = [] {
    constexpr auto operations = procops::FlagCommands();
    std::array<UINT, std::size(kHardwareIds) + operations.size()> ids{};
    std::size_t i = 0;
    for (UINT id : kHardwareIds)
        ids[i++] = id;
    for (UINT id : operations)
        ids[i++] = id;
    return ids;
}();
// IndexIn stops at the first match, so a second row for the same id would never be written or
// read. A duplicate between the two lists therefore stops the build.
static_assert(std::ranges::all_of(kEnableIds,
                                  [](UINT id) { return std::ranges::count(kEnableIds, id) == 1; }),
              "a command has one flag row");

// Checked state is kept apart from the enable flags: Autostore, for one, has a row in both tables,
// and changing one leaves the other alone.
constexpr std::array kToggleIds = {cmd::Autostore, cmd::DisplayNewData, cmd::NewWindowPerRun,
                                   cmd::Video,     cmd::StartStorage,   cmd::StatusBarToggle};

// Stop Acquisition and Show Run As Dialog keep one flag: the row of Stop.
UINT FlagRowOf(UINT id) { return id == cmd::ShowRunAsDialog ? cmd::StopAcquisition : id; }

// Linear search that gives -1 for an id outside the table. Callers must test for that before
// casting the row to size_t, or it becomes a huge index.
template <std::size_t N> int IndexIn(const std::array<UINT, N>& ids, UINT id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// Indexed by the row numbers of kEnableIds and kToggleIds, and all false until something is set.
std::array<bool, kEnableIds.size()> g_enabled{};
std::array<bool, kToggleIds.size()> g_checked{};

// Plain write without the per-command rules of SetCommandEnable; an id without a row is dropped
// silently.
void StoreFlag(UINT id, bool flag)
{
    const int row = IndexIn(kEnableIds, FlagRowOf(id));
    if (row >= 0) g_enabled[static_cast<std::size_t>(row)] = flag;
}

// True only if the parameter exists, the read succeeds and the value matches. Without a
// controller, or after a failed read, the answer is false, so a caller can't mistake a failure for
// a match.
bool ControllerReads(int32_t id, int32_t expected)
{
    int32_t value = 0;
    return IsControllerParamAvailable(id) && GetControllerParam(id, &value) && value == expected;
}

} // namespace

// The rules below can only turn a requested TRUE into false, never the reverse. They ask the
// controller at the time of the call and store the outcome, so after a controller change the flag
// stays as it was until this is called again.
void SetCommandEnable(UINT id, BOOL flag)
{
    bool value = flag != 0;
    switch (id) {
    case cmd::DisplayNewData:
        value = false;
        break;
    case cmd::Focus: {
        hw::IProgramHost* host = hw::ProgramHost();
        // Focus is held off only when there is a host, it reports a hardware family and the sync
        // parameter reads 2. If one of these can't be established, the request is stored as given.
        if (host && host->HardwareFamily() && ControllerReads(ostrel::EXP_SYNC_ASYNC, 2)) value = false;
        break;
    }
    case cmd::VirtualChip:
        if (!IsControllerParamAvailable(ostrel::EXP_SPECIAL_FAST_RDOUT)) value = false;
        break;
    case cmd::AvalancheGainSetup:
        // Goes through StoreFlag, so Hardware LUT takes the requested value directly. A caller
        // that wants to keep Hardware LUT must save it before and set it again afterwards, as
        // SetAcquisitionCommands does.
        StoreFlag(cmd::HardwareLut, value);
        break;
    default:
        break;
    }
    StoreFlag(id, value);
}

std::optional<bool> GetCommandEnable(UINT id)
{
    // The shared row is resolved here as in StoreFlag, so asking for Show Run As Dialog gives the
    // flag last stored for either command.
    const int row = IndexIn(kEnableIds, FlagRowOf(id));
    if (row < 0) return std::nullopt;
    return g_enabled[static_cast<std::size_t>(row)];
}

bool IsCommandEnabled(UINT id) { return GetCommandEnable(id).value_or(false); }

void SetToggleState(UINT id, BOOL state)
{
    const int row = IndexIn(kToggleIds, id);
    if (row < 0) return;
    // Display New Data can't be checked, whatever the caller passes; for the others any nonzero
    // state counts as checked.
    g_checked[static_cast<std::size_t>(row)] = id == cmd::DisplayNewData ? false : state != 0;
}

std::optional<bool> GetToggleState(UINT id)
{
    const int row = IndexIn(kToggleIds, id);
    if (row < 0) return std::nullopt;
    return g_checked[static_cast<std::size_t>(row)];
}

bool IsToggleChecked(UINT id) { return GetToggleState(id).value_or(false); }

// FALSE is passed for a run and TRUE when the commands may be used again. The result is TRUE in
// every case and says nothing about the single flags.
BOOL SetAcquisitionCommands(BOOL flag)
{
    static constexpr UINT kGroup[] = {cmd::ExperimentSetup,     cmd::Acquire,         cmd::Focus,
                                      cmd::Autostore,           cmd::DisplayNewData,  cmd::AcquireBackground,
                                      cmd::AcquireFlatField,    cmd::NewWindowPerRun, cmd::Video,
                                      cmd::DetectorTemperature, cmd::HardwareSetup,   cmd::LumagateToGate,
                                      cmd::LumagateToShutter,   cmd::VirtualChip,     cmd::Pulsers,
                                      cmd::SetupPulser,         cmd::TgTrigger};
    // Each command goes through SetCommandEnable, so TRUE for the group can still leave Focus or
    // Virtual Chip off, and leaves Display New Data off.
    for (UINT id : kGroup) SetCommandEnable(id, flag);
    // A run on a video box (type 11 or 4) keeps Video Focus as it was.
    if (flag || (!IsCurrentControllerType(11) && !IsCurrentControllerType(4)))
        SetCommandEnable(cmd::VideoFocus, flag);
    if (flag) {
        SetCommandEnable(cmd::LumagateGainOptions, TRUE);
        // The controller may have changed since start-up (Setup > Hardware): Avalanche Gain
        // Setup follows what it offers now. Its flag row also carries Hardware LUT's.
        const bool lut = IsCommandEnabled(cmd::HardwareLut);
        SetCommandEnable(cmd::AvalancheGainSetup, IsControllerParamAvailable(ostrel::EXP_AVGAIN));
        // Must follow the Avalanche Gain Setup call, which has just overwritten this flag. With
        // Hardware LUT on and no gain parameter offered, that call stores false in both rows and
        // this one puts Hardware LUT back to true.
        SetCommandEnable(cmd::HardwareLut, lut);
    } else {
        ControllerFunctionTable* c = GetCurrentController();
        // During a run the gain options stay usable only if the controller answers exactly 1. The
        // null test comes first because the entry is called through the controller pointer.
        const bool gainDuringRun = c && (c->*ostrel::alias::GetOnlineGainState)(c) == 1;
        SetCommandEnable(cmd::LumagateGainOptions, gainDuringRun);
    }
    return TRUE;
}

void ResetCommandState()
{
    g_enabled.fill(false);
    g_checked.fill(false);
}

int CommandEnableRowCount() { return static_cast<int>(kEnableIds.size()); }
int ToggleRowCount() { return static_cast<int>(kToggleIds.size()); }
// The span points at a constant table with static storage, so it stays valid for the life of the
// program.
std::span<const UINT> HardwareEnableCommands()
{
    return kHardwareIds;
}
std::span<const UINT> ToggleCommands()
{
    return kToggleIds;
}

BOOL HasCurrentController() { return GetCurrentController() != nullptr; }

// Only the success of the query counts; the details it fills in are thrown away.
BOOL IsControllerParamAvailable(int32_t id)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return FALSE;
    ParamInfo info{};
    return GetControllerParamInfo(c, id, &info) ? TRUE : FALSE;
}

// On no controller, a null pointer or a missing entry the result is 0 and *value isn't written, so
// callers should initialise it first, as ControllerReads does.
int32_t GetControllerParam(int32_t id, int32_t* value)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c || !value || !c->GetParam) return 0;
    return c->GetParam(c, id, value);
}

// Doesn't ask whether the parameter is available; the entry's own result is handed back unchanged.
int32_t SetControllerParam(int32_t id, int32_t value)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c || !c->SetParam) return 0;
    return c->SetParam(c, id, value);
}

BOOL IsCurrentControllerType(int32_t type)
{
    ControllerFunctionTable* c = GetCurrentController();
    // Without a controller or the entry no type matches, not even 0.
    if (!c || !c->GetControllerType) return FALSE;
    return c->GetControllerType(c) == type ? TRUE : FALSE;
}

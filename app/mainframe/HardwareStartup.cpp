// Hardware start-up and exit, the acquisition front ends and the toggle
// commands. User-interface thread only.
#include "app/mainframe/HardwareStartup.h"

#include "acquisition/RunEngine.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/MainFrameHost.h"
#include "experiment/ExpSettings.h"
#include "experiment/FactoryIni.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/HardwareSetup.h"
#include "hardware/ProgramHost.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "processing/ProcessDefaults.h"
#include "timing/PulserRegistry.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"
#include "ui/AppStrings.h"
#include "ui/CommandIds.h"
#include "ui/MessageReporter.h"
#include "ui/ProcessOperations.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

// Brings the hardware side of the program up and down and starts acquisition runs. StartHardware
// reads the stored family, loads the controller and timing libraries, counts cards, restores the
// set-up and then sets the command flags from what it found. The run commands share
// StartAcquisition, which prepares the settings and controller, calls the given start function and
// switches the commands once a run has begun. ShutdownHardware ends the run, saves the set-up and
// releases the libraries, and its done flag makes a repeated call harmless until the next start.
// The timing library's function pointers are shared through g_timing and are null while it is not
// bound.
bool g_shutDownDone = false;
// True only when the last start-up really loaded a factory file, not merely when one was wanted.
bool g_startedFromFactoryDefaults = false;
bool g_shuttingDown = false;
int g_saveCount = 0;
// Callers test the single pointers before use, so an unbound library needs no separate flag.
TimingGeneratorBinding g_timing;

// Working directory and wait cursor for the length of a start-up or shut-down step.
class HardwareStepScope
{
public:
    // The folder is noted on construction, so the object must exist before ChangeToStartupFolder
    // is called. The cursor is set only under a GUI application; a run without one gets just the
    // folder handling.
    HardwareStepScope() : m_folder(win32::CurrentFolder())
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursor = true;
        }
    }
    // Override cursors form a stack in Qt, so one is popped only if this object pushed one. An
    // empty folder name means there is nothing to go back to.
    ~HardwareStepScope()
    {
        if (!m_folder.empty()) win32::SetCurrentFolder(m_folder);
        if (m_cursor) QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the folder and pop the cursor a second time.
    HardwareStepScope(const HardwareStepScope&) = delete;
    HardwareStepScope& operator=(const HardwareStepScope&) = delete;

private:
    std::string m_folder;
    bool m_cursor = false;
};

// Changes the process-wide working directory, which is why both callers hold a HardwareStepScope.
// Without a profile entry the folder stays as it is.
void ChangeToStartupFolder()
{
    fw::CWinApp* app = fw::AfxGetApp();
    if (!app) return;
    const QString folder = app->GetProfileString(app::LoadAppString(app::IDS_DIRECTORIES_SECTION),
                                                 app::LoadAppString(app::IDS_STARTUP_ENTRY));
    if (!folder.isEmpty()) win32::SetCurrentFolder(folder.toStdString());
}

hw::IExperimentSettings* Settings() { return hw::Services().settings; }

// Null when no settings are registered or when they are of another class; the string parameters
// are reached through this class.
CExpSettings* FullSettings() { return dynamic_cast<CExpSettings*>(Settings()); }

// The fallback is returned on any failure, even if the failed call had already changed value.
int32_t ReadExp(int32_t id, int32_t fallback = 0)
{
    int32_t value = fallback;
    if (hw::IExperimentSettings* s = Settings(); !s || s->GetParam(id, &value) != EXP_ERR_NONE) return fallback;
    return value;
}

void WriteExp(int32_t id, int32_t value)
{
    if (hw::IExperimentSettings* s = Settings()) s->SetParam(id, value);
}

void SetFamily(int16_t family)
{
    if (hw::IProgramHost* host = hw::ProgramHost()) host->SetHardwareFamily(family);
}

int16_t Family()
{
    hw::IProgramHost* host = hw::ProgramHost();
    return host ? host->HardwareFamily() : 0;
}

// The pulser keys are cleaned before the active type is read, and this happens even without a main
// frame. The hooks, where set, stand in for the registry steps. The generator ends up as 0 when no
// type is stored, the library is unbound or creation fails.
void BindActivePulser()
{
    if (HardwareStartupHooks::Get().cleanPulserKeys)
        HardwareStartupHooks::Get().cleanPulserKeys();
    else
        timing::CleanPulserKeys();
    if (!MainFrame) return;
    int32_t type = 0;
    const auto& read = HardwareStartupHooks::Get().readActivePulserType;
    const bool stored = read ? read(&type) : timing::ReadPulserRegValue(timing::kActivePulserValue, &type);
    if (stored && g_timing.create) {
        const intptr_t generator = g_timing.create(type);
        // The port is opened only for a generator that was really created; ShutdownHardware closes
        // it with the matching TGP_DESTROY_PORT.
        if (generator && g_timing.process) g_timing.process(generator, TGP_CREATE_PORT);
        MainFrame->m_activePulser.generator = generator;
    } else {
        MainFrame->m_activePulser.generator = 0;
    }
}

// The front ends' common part: experiment and controller set up, run start, command state.
int StartAcquisition(int32_t autostore, int32_t acquireMode, bool storageOn,
                     const std::function<int32_t(ControllerFunctionTable*)>& start)
{
    // The autostore setting and the acquire mode are in place before start is called, and they
    // remain changed if the start fails. A missing controller is passed on as null for the start
    // function to deal with.
    WriteExp(EXP_AUTOSTORE, autostore);
    ControllerFunctionTable* controller = GetCurrentController();
    if (controller && controller->SetAcquireMode) controller->SetAcquireMode(controller, acquireMode);
    const int32_t started = start(controller);
    // Zero means no run began: the commands, the running flag and the screen saver are then left
    // alone.
    if (!started) return 0;
    SetAcquisitionCommands(FALSE);
    // The single enables follow the general switch-off so that they have the last word.
    SetCommandEnable(cmd::StopAcquisition, TRUE);
    if (storageOn) SetCommandEnable(cmd::StartStorage, TRUE);
    WriteExp(EXP_RUNNING_EXPERIMENT, 1);
    StartScreenSaverIfSelected();
    return started;
}

// An empty stored name is treated like a missing one, so the result is the fallback in both cases.
QByteArray SpecialRunName(int32_t id, const char* fallback)
{
    QString name;
    if (CExpSettings* s = FullSettings()) s->GetStringParam(id, name);
    if (name.isEmpty()) name = QString::fromLatin1(fallback);
    return name.toUtf8();
}

// The application's family switch and the command table as the hardware layer reaches them.
class AppFamilySwitch : public hw::IFamilySwitch
{
public:
    // Asks for the family on each call, so the answer follows the temporary family changes
    // StartHardware makes while it counts cards.
    bool IsZenluxMode() override { return Family() != 0; }
};

class CommandTableSink : public hw::ICommandEnable
{
public:
    // The leading colons reach the global function; without them the method would call itself
    // without end.
    void SetCommandEnable(uint32_t commandId, bool enable) override { ::SetCommandEnable(commandId, enable); }
    void SetCommandToggle(uint32_t commandId, bool checked) override
    {
        ::SetToggleState(commandId, checked ? TRUE : FALSE);
    }
};

// Fills in the services nobody else registered, keeping the others.
void RegisterHardwareServices()
{
    // Both objects are static because the registered services keep pointers to them after this
    // function returns.
    static AppFamilySwitch family;
    static CommandTableSink commands;
    hw::HardwareServices services = hw::Services();
    if (!services.family) services.family = &family;
    if (!services.commands) services.commands = &commands;
    hw::SetHardwareServices(services);
}

} // namespace

HardwareStartupHooks& HardwareStartupHooks::Get()
{
    static HardwareStartupHooks hooks;
    return hooks;
}

// The low byte comes first: the bytes 1 and 0 give 1, as does a single byte 1. A missing key, an
// empty value or one longer than two bytes gives family 0. The result is also set in the program
// host.
int16_t LoadHardwareFamily()
{
    int16_t family = 0;
    win32::RegKey key;
    if (key.Open(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath) == win32::ERROR_SUCCESS) {
        // Written as one byte by the set-up; a 16-bit value is taken as well.
        std::vector<win32::BYTE> data;
        if (key.QueryBinary(hw::HardwareValueName(1496), data) == win32::ERROR_SUCCESS && !data.empty() &&
            data.size() <= 2)
            family = static_cast<int16_t>(data[0] | (data.size() == 2 ? data[1] << 8 : 0));
    }
    SetFamily(family);
    return family;
}

namespace {

// The start-up's view of the bound library, in the program's handle width.
intptr_t CreateGenerator(int32_t type) { return TG().QVTG_CreateTimingGenerator(type); }
// The library takes 32-bit handles while the program carries them at pointer width, so the value
// is narrowed on each call.
int32_t ProcessGenerator(intptr_t generator, int32_t processId)
{
    return TG().QVTG_Process(uint32_t(generator), processId);
}
int32_t DestroyGenerator(intptr_t generator) { return TG().QVTG_DestroyTimingGenerator(uint32_t(generator)); }
int32_t TypeOfGenerator(intptr_t generator) { return TG().QVTG_GetType(uint32_t(generator)); }

// The binding is cleared first, so a failed load leaves null pointers rather than those of an
// earlier library.
bool BindTimingGenerator(TimingGeneratorBinding& binding)
{
    binding = {};
    void* module = nullptr;
    if (!LoadTimingGeneratorDll(module, HardwareStartupHooks::Get().timingModuleName.c_str())) return false;
    binding = {module, CreateGenerator, ProcessGenerator, DestroyGenerator, TypeOfGenerator};
    return true;
}

// The module is unloaded before the binding is cleared, since its handle is held there. Generators
// must be destroyed beforehand, because the destroy pointer is gone afterwards.
void UnbindTimingGenerator(TimingGeneratorBinding& binding)
{
    UnloadTimingGeneratorDll(binding.module);
    binding = {};
    if (IMainFrameHost* host = MainFrameHost()) host->SetTimingGeneratorLibrary(nullptr);
}

} // namespace

const TimingGeneratorBinding& GetTimingGeneratorBinding() { return g_timing; }

// Zero stands for no generator as well as for no bound library.
int32_t GetPulserType(intptr_t generator)
{
    if (!generator || !g_timing.getType) return 0;
    return g_timing.getType(generator);
}

// The order matters: services and the stored family come before the controller library, the family
// is settled before the set-up is loaded, and the command flags come last because they depend on
// whether a controller was found.
int StartHardware()
{
    HardwareStepScope scope;
    RegisterHardwareServices();
    const bool forceFactoryDefaults = Get_resource_value(app::IDS_RES_FORCE_FACTORY_DEFAULTS) == 1.0;
    ChangeToStartupFolder();
    const int16_t storedFamily = LoadHardwareFamily();
    LoadControllerManager();
    CreateProcessDefaults();

    IMainFrameHost* host = MainFrameHost();
    // Without the timing library the pulser stays unbound and its group of commands is not enabled
    // here; start-up carries on regardless.
    if (BindTimingGenerator(g_timing)) {
        if (host) host->SetTimingGeneratorLibrary(g_timing.module);
        BindActivePulser();
        for (UINT id : {cmd::Pulsers, cmd::DG535, cmd::StrobixTemperature, cmd::StrobixGetSet,
                        cmd::PulseCounter, cmd::PulseCounts, cmd::StrobixGateMode})
            SetCommandEnable(id, TRUE);
    }

    // Cards of both lines, then the controller count of the stored family.
    SetFamily(1);
    // CountInterfaceCards works on the current family, so the family is switched for each count
    // and then put back. The loaded library remains that of the stored family meanwhile.
    const int32_t secondLine = CountInterfaceCards();
    SetFamily(0);
    const int32_t firstLine = CountInterfaceCards();
    SetFamily(storedFamily);
    int32_t controllers = CountInterfaceCards();
    // With stored family 1, no second-line card and one first-line card, controllers goes from 0
    // to 1 and the session runs as family 0. A stored family 0 is kept even if only second-line
    // cards are found.
    if (storedFamily == 1 && secondLine == 0) {
        // No card of the stored second line: start in the first line, after
        // releasing the second line's library while it is still the bound one.
        UnloadControllerManager();
        SetFamily(0);
        LoadControllerManager();
        controllers = firstLine;
    }
    if (host)
        host->SetStartupCardCounts(static_cast<int16_t>(secondLine), static_cast<int16_t>(firstLine),
                                   static_cast<int16_t>(controllers));
    // The count is passed on only for two or more cards; for none or one it is left untouched.
    if (controllers > 1) SetInterfaceCardCount(controllers);

    g_startedFromFactoryDefaults = false;
    // The set-up is loaded even when factory defaults are forced, because the load stands first in
    // the test; the factory file is then applied after it.
    if (!hw::LoadHardwareSetup() || forceFactoryDefaults) {
        const QString factory = GetFactoryIniFileName();
        if (!factory.isEmpty()) g_startedFromFactoryDefaults = LoadFactoryIniFile(0, factory) != 0;
    }

    // Taken after the set-up and factory file have been loaded, and used for the whole block of
    // flags below.
    const BOOL hasController = HasCurrentController();
    // Before the loop below: 32989's flag row also carries Hardware LUT's (32781), which the loop sets last.
    SetCommandEnable(cmd::AvalancheGainSetup, hasController && IsControllerParamAvailable(ostrel::EXP_AVGAIN));
    for (UINT id : {cmd::Autostore, cmd::AcquireBackground, cmd::DisplayNewData, cmd::ExperimentSetup,
                    cmd::ExposureIntensity, cmd::AcquireFlatField, cmd::Focus, cmd::VideoFocus,
                    cmd::HardwareLut, cmd::NewWindowPerRun, cmd::Video, cmd::Acquire, cmd::EasyBin,
                    cmd::DetectorTemperature, cmd::OnlineExposure, cmd::ReadoutTime, cmd::LumagateToGate,
                    cmd::LumagateToShutter, cmd::VirtualChip})
        SetCommandEnable(id, hasController);
    for (UINT id : {cmd::HardwareSetup, cmd::Versions, cmd::ToolbarVersions, cmd::TgTrigger, cmd::SetupPulser,
                    cmd::LumagateGainOptions, cmd::AvalancheGain, cmd::LumagateTest, cmd::Preferences,
                    cmd::FileInformation, cmd::GetSetParameter, cmd::ControllerRegisters, cmd::Ttl})
        SetCommandEnable(id, TRUE);
    // The factory-defaults dialogs: nothing else would ever set their flags.
    for (UINT id :
         {cmd::FactoryDefaultsFromFile, cmd::FactoryDefaultsFromController, cmd::SaveFactoryDefaults})
        SetCommandEnable(id, TRUE);
    // The processing operations need no hardware.
    for (UINT id : procops::FlagCommands())
        SetCommandEnable(id, TRUE);

    // The check marks are read from the controller and the experiment settings, so the menu starts
    // out agreeing with them.
    if (hasController) {
        ControllerFunctionTable* c = GetCurrentController();
        if ((IsCurrentControllerType(5) || IsCurrentControllerType(10)) && c->GetRs170)
            SetToggleState(cmd::Video, c->GetRs170(c) != 0);
        SetToggleState(cmd::Autostore, ReadExp(EXP_AUTOSTORE) != 0);
        // The new-window switch keeps what the user set on the Data File page, as its profile
        // row holds it, rather than following the storage switch.
        SetToggleState(cmd::NewWindowPerRun, ReadExp(EXP_NEWWINDOW) != 0);
    } else {
        // ToggleDisplayNewData does nothing without a controller, so this mark then stays as set
        // here.
        SetToggleState(cmd::DisplayNewData, TRUE);
    }

    // Nothing is running yet; StartAcquisition enables the stop command, and for a focus run the
    // storage command, once a run has begun.
    for (UINT id :
         {cmd::StopAcquisition, cmd::StartStorage, cmd::CancelProcess, cmd::StopRecording, cmd::StopMacro})
        SetCommandEnable(id, FALSE);
    SetCommandEnable(cmd::DisplayLayout, TRUE);
    // Cleared so that the next ShutdownHardware does its work again after a restart.
    g_shutDownDone = false;
    return TRUE;
}

bool StartedFromFactoryDefaults() { return g_startedFromFactoryDefaults; }

// Each step relies on something a later one releases: the run ends before the set-up is saved, and
// the generator goes before its library.
int ShutdownHardware()
{
    HardwareStepScope scope;
    if (g_shutDownDone) return TRUE;
    g_shuttingDown = true;
    // A run thread that would not leave keeps its stages and controllers.
    const bool runThreadGone = EndRunForExit(2000);
    // When the run thread is still there, neither the run nor the controller is touched, and the
    // controller library further down also stays loaded for it.
    if (ControllerFunctionTable* c = GetCurrentController(); c && runThreadGone) {
        FinishRun();
        if (c->StopAcquisition) c->StopAcquisition(c);
    }
    // The set-up is saved with the start-up folder current, the same folder StartHardware loads it
    // from.
    ChangeToStartupFolder();
    hw::SaveHardwareSetup();
    ++g_saveCount;
    if (MainFrame && MainFrame->m_activePulser.generator) {
        const intptr_t generator = MainFrame->m_activePulser.generator;
        // The port is closed while the generator still exists, then the generator is destroyed and
        // its handle zeroed so that it is not used again.
        if (g_timing.process) g_timing.process(generator, TGP_DESTROY_PORT);
        if (g_timing.destroy) g_timing.destroy(generator);
        MainFrame->m_activePulser.generator = 0;
    }
    UnbindTimingGenerator(g_timing);
    if (runThreadGone) UnloadControllerManager();
    DestroyProcessDefaults();
    g_shutDownDone = true;
    g_shuttingDown = false;
    return TRUE;
}

bool IsHardwareShutDown() { return g_shutDownDone; }
bool IsHardwareShuttingDown() { return g_shuttingDown; }
int HardwareSaveCount() { return g_saveCount; }

// Runs with autostore on and leaves the storage command alone, since the data is stored anyway.
int RunAcquire(CPellamDoc* target)
{
    return StartAcquisition(1, 0, false, [target](ControllerFunctionTable* c) { return StartRun(c, target); });
}

// Runs with autostore off, and enables the storage command so that storing can be switched on
// during the run.
int RunFocus(CPellamDoc* target)
{
    return StartAcquisition(0, 1, true, [target](ControllerFunctionTable* c) { return StartRun(c, target); });
}

// The target document is not used; the run is identified by name instead. Capturing the name by
// reference works because the start function is called before StartAcquisition returns.
int RunAcquireBackground(CPellamDoc*)
{
    const QByteArray name = SpecialRunName(777, "Back");
    return StartAcquisition(1, 1, false,
                            [&name](ControllerFunctionTable* c) { return AcquireBackground(c, name.constData()); });
}

int RunAcquireFlatField(CPellamDoc*)
{
    const QByteArray name = SpecialRunName(776, "FlatField");
    return StartAcquisition(1, 1, false,
                            [&name](ControllerFunctionTable* c) { return AcquireFlatField(c, name.constData()); });
}

void StopAcquisition() { StopRun(); }

void StartStorageCommand() { ToggleRunStorage(); }

// The value 2 is the index of "Run screen saver during acquisition" in the Environment dialog's
// list. Without a hook nothing is started.
void StartScreenSaverIfSelected()
{
    if (ReadExp(EXP_SAVEROPT) == 2 && HardwareStartupHooks::Get().startScreenSaver)
        HardwareStartupHooks::Get().startScreenSaver();
}

// The mark and the setting are changed together so that the next start-up, which reads the
// setting, shows the same state.
void ToggleAutostore()
{
    if (!HasCurrentController()) return;
    const bool checked = !IsToggleChecked(cmd::Autostore);
    SetToggleState(cmd::Autostore, checked);
    WriteExp(EXP_AUTOSTORE, checked ? 1 : 0);
}

void ToggleDisplayNewData()
{
    if (!HasCurrentController()) return;
    SetToggleState(cmd::DisplayNewData, !IsToggleChecked(cmd::DisplayNewData));
}

// Needs the settings but no controller, unlike the two toggles above, because the choice is merely
// stored.
void ToggleNewWindowPerRun()
{
    if (!Settings()) return;
    const bool checked = !IsToggleChecked(cmd::NewWindowPerRun);
    SetToggleState(cmd::NewWindowPerRun, checked);
    WriteExp(EXP_NEWWINDOW, checked ? 1 : 0);
}

// The mark changes even if the controller has no SetRs170. The output is switched first and the
// video settings are applied after it, each only where the controller provides the function.
void ToggleVideoOutput()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return;
    const bool checked = !IsToggleChecked(cmd::Video);
    SetToggleState(cmd::Video, checked);
    if (c->SetRs170) c->SetRs170(c, checked ? 1 : 0);
    if (auto apply = c->*ostrel::alias::ApplyVideoSettings) apply(c);
}

// What the hardware layer and its set-up ask of the application: the family
// switch, command enable state, messages, the experiment settings, the run's
// questions, the pulser side over the bound timing-generator library and the
// main frame's active generator, and the set-up's host. Installed by start-up.
// User-interface thread.
#include "acquisition/FramePath.h"
#include "acquisition/RunEngine.h"
#include "acquisition/RunPulser.h"
#include "acquisition/dialogs/CameraStateDlg.h"
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrame.h"
#include "documents/CameraParam.h"
#include "documents/RunHeader.h"
#include "experiment/ExpSettings.h"
#include "experiment/FactoryIni.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "hardware/HardwareSetup.h"
#include "hardware/ProgramHost.h"
#include "hardware/adapter/ZenluxAdapter.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/KestraSheet.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserRegistry.h"
#include "timing/PulserSettings.h"
#include "timing/SeqFileSetupDlg.h"
#include "timing/StrobixSheet.h"
#include "timing/TimingGenerator.h"
#include "timing/VantorSheet.h"
#include "ui/MessageReporter.h"

#include <algorithm>
#include <array>

namespace appsvc {

namespace {

// The settings of the ADC page's descriptors: the hardware set-up keeps each under the
// name of its script method, as it was declared.
constexpr std::size_t kPageSettings = std::ranges::count_if(
    camera::kParams, [](const CameraParam& p) { return p.page.control && p.page.script; });
// Built at compile time. The condition in the loop must stay the same as in the count above: a
// looser one here would write past the array, a stricter one would leave empty entries at the end.
// With three descriptors of which the second has no script name, the size is 2 and the entries
// come from the first and third.
constexpr auto kDeclaredSettings = [] {
    std::array<hw::DeclaredSetting, kPageSettings> out{};
    std::size_t n = 0;
    for (const CameraParam& p : camera::kParams)
        if (p.page.control && p.page.script) out[n++] = {p.id, p.page.script, p.real};
    return out;
}();

// What the hardware floor asks of the application and its main frame.
class ProgramHost final : public hw::IProgramHost
{
public:
    // Gives the family as a number, where FamilySwitch reduces it to yes or no. Without an
    // application it is 0.
    int16_t HardwareFamily() override
    {
        const CPellamApp* app = GetPellamApp();
        return app ? app->IsZenluxMode() : 0;
    }
    void SetHardwareFamily(int16_t family) override
    {
        if (CPellamApp* app = GetPellamApp()) app->SetHardwareFamily(family);
    }
    // Both counts are written only when the result is true; with no application yet the caller
    // keeps its own values.
    bool StartupCardCounts(int& firstLine, int& secondLine) override
    {
        const CPellamApp* app = GetPellamApp();
        if (!app) return false;
        firstLine = app->m_firstLineCards;
        secondLine = app->m_secondLineCards;
        return true;
    }
    bool HasMainFrame() override { return MainFrame != nullptr; }
    void AddPulserButtons() override
    {
        if (MainFrame) MainFrame->AddPulserButtons();
    }
    void AddGateModeButtons() override
    {
        if (MainFrame) MainFrame->AddGateModeButtons();
    }
    void SetActivePulserNvramCalibration(bool on) override
    {
        if (MainFrame) timing::SetPulserNvramCalibration(MainFrame->m_activePulser.generator, on, true);
    }
    // A test only: the record read from the file is thrown away and nothing reaches the
    // controller. LoadFactoryIniFile() is the call that applies the values.
    bool ReadsFactoryIniSection(int32_t number, const QString& path) override
    {
        FactoryDefaultsRecord record;
        return ReadFactoryIniRecord(number, path, record);
    }
    QString FactoryIniFileName(bool forWriting) override { return GetFactoryIniFileName(forWriting); }
    bool LoadFactoryIniFile(int32_t number, const QString& path) override
    {
        return ::LoadFactoryIniFile(number, path);
    }
};

// Installed with the program's code, before an application or a main frame can exist:
// each answer looks at them as they are when asked, as the pages once did themselves.
ProgramHost g_programHost;
// Runs during static initialisation, before main(). g_programHost is defined above it in the same
// file and is therefore constructed first. The comma expression supplies the value true, so that
// the call can stand as an initialiser. RemoveHardwareServices() leaves this host installed.
[[maybe_unused]] const bool g_programHostInstalled = (hw::SetProgramHost(&g_programHost), true);

class FamilySwitch : public hw::IFamilySwitch
{
public:
    bool IsZenluxMode() override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->IsZenluxMode() != 0;
    }
};

class CommandEnable : public hw::ICommandEnable
{
public:
    void SetCommandEnable(uint32_t commandId, bool enable) override
    {
        ::SetCommandEnable(commandId, enable ? TRUE : FALSE);
    }
    void SetCommandToggle(uint32_t commandId, bool checked) override
    {
        ::SetToggleState(commandId, checked ? TRUE : FALSE);
    }
};

class MessageSink : public hw::IMessageSink
{
public:
    // The text is passed as an argument to "%s" and not as the format, so a percent sign in it, as
    // in "50% done", is not read as a format code. A null text is shown as an empty message.
    void ShowMessage(int severity, uint32_t, const char* text) override
    {
        // The hardware layer passes its own text; it is shown as written.
        ReportMessage(severity, MSG_LITERAL, QStringLiteral("%s"), QString::fromUtf8(text ? text : ""));
    }
};

class RunServices : public hw::IRunServices
{
public:
    bool IsAnyControllerRunning() override { return ::IsAnyControllerRunning() != 0; }
    int32_t GetRunFrameCount(ControllerFunctionTable* c) override
    {
        // The alias is a pointer to a member of the function table: ->* picks the entry, and the
        // table itself is then passed as its first argument. A null controller gives 0.
        return c ? (c->*ostrel::alias::GetFrameCount)(c) : 0;
    }
    // Brings the requested count into the range the controller reports and sets it. With a range
    // of 1 to 100 a count of 250 becomes 100, while 40 stays 40. If accumulation is off or the
    // range cannot be read, the controller's count is left as it is.
    void CheckRunFrameCount(ControllerFunctionTable* c, int32_t count) override
    {
        // Hardware accumulation takes only the frame counts the controller allows.
        if (!c || !c->GetHwAccumulation(c)) return;
        ParamInfo info{};
        if (!c->GetParamInfo(c, ostrel::EXP_SEQUENTS, &info)) return;
        const int32_t low = static_cast<int32_t>(info.minimum);
        const int32_t high = static_cast<int32_t>(info.maximum);
        // std::clamp is undefined when the lower bound exceeds the upper, so a reversed range ends
        // the check here.
        if (high < low) return;
        const int32_t fitted = std::clamp(count, low, high);
        // The comparison is with the controller's present count, not with the requested one, so
        // the controller is written to only when its value would change.
        if (fitted != (c->*ostrel::alias::GetFrameCount)(c)) (c->*ostrel::alias::SetFrameCount)(c, fitted);
    }
};

// The set-up's view of the experiment settings.
class SetupSettings : public hw::ISetupSettings
{
public:
    // Unlike its neighbours this passes on an error code. Missing settings are reported as
    // EXP_ERR_NOCONTROLLER, and value is then not written.
    int32_t GetDoubleParam(int32_t id, double* value) override
    {
        CExpSettings* s = ExperimentSettings();
        return s ? s->GetDoubleParam(id, value) : EXP_ERR_NOCONTROLLER;
    }
    bool GetStringParam(int32_t id, std::string& text) override
    {
        CExpSettings* s = ExperimentSettings();
        QString value;
        // text is assigned only after EXP_ERR_NONE, so a failed read leaves the caller's string
        // alone. The value is handed over as UTF-8.
        if (!s || s->GetStringParam(id, value) != EXP_ERR_NONE) return false;
        text = value.toStdString();
        return true;
    }
    bool GetRoi(int32_t number, int32_t region[6]) override
    {
        CExpSettings* s = ExperimentSettings();
        return s && s->GetRoi(number, region);
    }
    void ClearRois() override
    {
        if (CExpSettings* s = ExperimentSettings()) s->ClearRois();
    }
};

// The timing-generator side: the library the hardware start-up bound (none
// when it is missing) and the main frame's active generator. The pulser
// settings in the profile belong to the timing dialogs; until they register,
// nothing is stored or loaded.
class TimingSide : public hw::IPulserServices, public IHeaderPulser
{
public:
    // The module handle decides whether the library counts as loaded. The calls into the library
    // below test it first, because without a module there is nothing to call.
    bool IsTimingLibraryLoaded() override { return GetTimingGeneratorBinding().module != nullptr; }
    bool ReadActivePulserType(int32_t* type) override
    {
        const auto& read = HardwareStartupHooks::Get().readActivePulserType;
        // The start-up hook has priority; the value stored in the profile is read only when no
        // hook is set.
        return read ? read(type) : timing::ReadPulserRegValue(timing::kActivePulserValue, type);
    }
    // The generator is kept in the main frame's record and not here, so this class and the frame
    // cannot disagree. 0 means none.
    intptr_t GetActiveGenerator() override { return MainFrame ? MainFrame->m_activePulser.generator : 0; }
    void SetActiveGenerator(intptr_t generator) override
    {
        if (MainFrame) MainFrame->m_activePulser.generator = generator;
    }
    intptr_t CreateTimingGenerator(int32_t type) override
    {
        const auto& b = GetTimingGeneratorBinding();
        // The entry point is tested as well as the module, since a library can be loaded without
        // offering the function.
        return b.module && b.create ? b.create(type) : 0;
    }
    int32_t Process(intptr_t generator, int32_t processId) override
    {
        const auto& b = GetTimingGeneratorBinding();
        return b.module && b.process && generator ? b.process(generator, processId) : 0;
    }
    int32_t GetType(intptr_t generator) override { return GetPulserType(generator); }
    int32_t SetULongParam(intptr_t generator, int32_t id, uint32_t value) override
    {
        return IsTimingLibraryLoaded() ? TG().QVTG_SetULongParam(uint32_t(generator), id, value, 0) : 0;
    }
    bool GetParamDefault(intptr_t generator, int32_t id, double* value) override
    {
        QvtgRange range{};
        // IsAvail does two jobs: it tells whether the generator has the parameter and fills in its
        // range, from which the default is taken. value is written only if all the tests pass.
        if (!IsTimingLibraryLoaded() || !value || !TG().QVTG_IsAvail(uint32_t(generator), id, &range)) return false;
        *value = range.defaultValue;
        return true;
    }
    int32_t GetPulserInstanceCount(int32_t type) override
    {
        return IsTimingLibraryLoaded() ? timing::FindPulserInstance(type) : 0;
    }
    // Shows the pattern of the calls that follow: Into() copies the record's own fields into its
    // settings, the timing function works on the settings, and OutOf() copies the results back.
    // Leaving out the first step would let the function work with an old generator or instance.
    void AssignPulserInstance(hw::PulserRecord& record, int32_t type, bool save) override
    {
        Into(record);
        record.instance = timing::AssignPulserInstance(record.settings, type, save);
        OutOf(record);
    }
    bool LoadPulserSettings(int32_t type, hw::PulserRecord& record, uint32_t messageId) override
    {
        Into(record);
        // Must come after Into(), which sets the type from the record's kind. In the other order
        // the requested type would be lost whenever the record already had a kind.
        record.settings.type = int16_t(type);
        // messageId acts only as a switch: any value but 0 selects the fixed message for missing
        // values, 0 passes null for no message.
        const bool complete =
            timing::LoadPulserSettings(type, record.settings, messageId ? timing::kMissingValuesMessage : nullptr);
        OutOf(record);
        return complete;
    }
    void SavePulserSettings(int32_t type, const hw::PulserRecord& record) override
    {
        // The caller's record is const, but Into() has to write to the settings, so the work is
        // done on a copy.
        hw::PulserRecord copy = record;
        Into(copy);
        timing::SavePulserSettings(type, copy.settings);
    }
    void WritePulserSettingsToGenerator(hw::PulserRecord& record) override
    {
        Into(record);
        timing::WritePulserSettingsToGenerator(record.settings, true, false, nullptr);
        OutOf(record);
    }
    void DownloadSheetSettings(int32_t kind, hw::PulserRecord& record) override
    {
        Into(record);
        // Only these two kinds have a sheet whose settings are sent from here. For any other kind
        // nothing is downloaded and the record's fields are merely brought into line.
        if (kind == 2) // Strobix
            timing::CStrobixSheet::DownloadSettings(record.settings, true, true);
        else if (kind == 4) // Kestra
            timing::CKestraSheet::DownloadSettings(record.settings, true, true);
        OutOf(record);
    }
    void ClearSettingsDownloaded() override
    {
        if (MainFrame) MainFrame->m_pulserDownloaded = false;
    }
    void SetPulserNvramCalibration(bool on, bool apply) override
    {
        timing::SetPulserNvramCalibration(GetActiveGenerator(), on, apply);
    }
    void ApplyNonGatedExposureOfActivePulser() override {}
    bool ReadPulserNvramCalibration(intptr_t generator) override
    {
        return IsTimingLibraryLoaded() && generator && timing::ReadPulserNvramCalibration(generator);
    }
    void DownloadPulserByType(int32_t type, hw::PulserRecord& record) override
    {
        Into(record);
        timing::DownloadPulserByType(int16_t(type), record.settings);
    }

    // The record's own fields and its whole settings record agree before and after each call.
    static void Into(hw::PulserRecord& r)
    {
        r.settings.generator = r.generator;
        r.settings.instance = r.instance;
        // A kind of 0 does not overwrite a type the settings already have: with kind 0 and type 4
        // the type stays 4, with kind 2 it becomes 2.
        if (r.kind) r.settings.type = r.kind;
    }
    // Copies back only the instance, the pulsing mode and the bracket type. The generator and the
    // kind of the record remain the caller's, so a function that changes them in the settings does
    // not affect the record.
    static void OutOf(hw::PulserRecord& r)
    {
        r.instance = r.settings.instance;
        r.pulsingMode = r.settings.pulsingMode;
        r.bracketType = r.settings.bracketType;
    }

    // The run header reads the active generator only while the library is held.
    int32_t ActiveGeneratorType() override
    {
        return IsTimingLibraryLoaded() ? GetPulserType(GetActiveGenerator()) : 0;
    }
    bool GetULongParam(int32_t id, uint32_t* value) override
    {
        const intptr_t g = GetActiveGenerator();
        // The tests run from left to right, so the library is not called without a module, a
        // generator and a place for the value.
        return IsTimingLibraryLoaded() && g && value && TG().QVTG_GetULongParam(uint32_t(g), id, value, 0) != 0;
    }
    bool GetDoubleParam(int32_t id, double* value) override
    {
        const intptr_t g = GetActiveGenerator();
        return IsTimingLibraryLoaded() && g && value && TG().QVTG_GetDoubleParam(uint32_t(g), id, value, 0) != 0;
    }
};

// The set-up's host: hidden under automation the camera stays in safe mode;
// otherwise the user is asked through the message service.
class SetupHost : public hw::ISetupHost
{
public:
    bool IsHidden() override
    {
        CPellamApp* app = GetPellamApp();
        // A missing application counts as hidden, so no question is put up when there is nobody to
        // answer it. This differs from the experiment set-up's host, where it counts as not
        // hidden.
        return !app || app->StartedHidden() || app->StartsHidden();
    }
    hw::CameraStateChoice AskCameraState() override
    {
        // Preset to the cautious choice: the dialog gets the address of this variable, and if it
        // closes without writing an answer the camera stays in safe mode.
        std::int16_t answer = hw::kKeepInSafeMode;
        fw::CWinApp* app = fw::AfxGetApp();
        CCameraStateDlg dialog(&answer, app ? app->m_pMainWnd : nullptr);
        dialog.DoModal();
        // Only the two restoring answers are passed on. Any other number becomes safe mode, so no
        // value outside the known choices reaches the cast.
        return answer == hw::kRestoreLastSettings || answer == hw::kRestoreDefaults
                   ? static_cast<hw::CameraStateChoice>(answer)
                   : hw::kKeepInSafeMode;
    }
    void SetToggleState(uint32_t commandId, bool checked) override
    {
        ::SetToggleState(commandId, checked ? TRUE : FALSE);
    }
    void OfferToolbarGroupsOf(ControllerFunctionTable* c) override
    {
        if (!MainFrame || !c) return;
        // Shared by both reads. A result of 1 means that the read succeeded, and it is tested
        // before v, since after a failed read v may hold an old value.
        int32_t v = 0;
        if (c->GetParam(c, ostrel::EXP_STROBIX_PRESENT, &v) == 1 && v) MainFrame->AddPulserButtons();
        if (c->GetParam(c, ostrel::EXP_HD_TYPE, &v) == 1 && v == 1) MainFrame->AddGateModeButtons();
    }
};

FamilySwitch g_family;
MessageSink g_messages;
RunServices g_run;
SetupSettings g_setupSettings;
// Serves two interfaces: the hardware set-up gets it as the pulser services, and HeaderPulser()
// gives it out for the run header. Both see the same active generator.
TimingSide g_timing;
CommandEnable g_commands;
SetupHost g_setupHost;

} // namespace

IHeaderPulser* HeaderPulser()
{
    // Usable before InstallHardwareServices() has run, because the object is static and its
    // answers depend only on the library and the main frame at that moment.
    return &g_timing;
}

void InstallHardwareServices()
{
    hw::HardwareServices services;
    services.family = &g_family;
    services.commands = &g_commands;
    services.messages = &g_messages;
    // Taken once, here, so the settings must exist before this call and must not go before
    // RemoveHardwareServices(). SetupSettings, by contrast, asks for them on each call.
    services.settings = ExperimentSettings();
    services.run = &g_run;
    // Constructed at the first installation and kept until the program ends, so the address stored
    // in services stays good after this function returns and a second installation reuses it.
    static hw::ZenluxAdapter s_adapter; // the second line's controllers
    services.adapter = &s_adapter;
    hw::SetHardwareServices(services);
    hw::SetHardwareSetupServices({&g_setupSettings, &g_timing, &g_setupHost, kDeclaredSettings});
    timing::SetStoredPulserTypeReader(
        [](int32_t* type) { return timing::ReadPulserRegValue(timing::kActivePulserValue, type); });
    // Gives out a pointer into the main frame, so it must be asked for again on each use and not
    // kept beyond the frame's life.
    timing::SetActivePulserRecordProvider([]() -> timing::ActivePulserRecord* {
        return MainFrame ? &MainFrame->m_activePulser : nullptr;
    });
    timing::SetVantorDownloadMarker([] {
        if (MainFrame) MainFrame->m_pulserDownloaded = true;
    });
    timing::SetDefaultDataExtensionProvider([] {
        CPellamApp* app = GetPellamApp();
        CPellamDocMgr* docs = app ? app->GetPellamDocMgr() : nullptr;
        return docs ? docs->GetDefaultExtension() : QString();
    });
    // Two answers are kept apart: the return value says whether there is a controller, readable
    // whether it could supply the parameter. With no controller neither output is written.
    timing::SetBracketSource([](bool* readable, int32_t* value) {
        ControllerFunctionTable* c = GetCurrentController();
        if (!c) return false;
        *readable = c->GetParam(c, OSTREL_PARAM_GATED_GENERATION, value) == 1;
        return true;
    });
    timing::SetCameraAccess({[](int32_t id, bool* readable, int32_t* value) {
                                 ControllerFunctionTable* c = GetCurrentController();
                                 if (!c) return false;
                                 *readable = c->GetParam(c, id, value) == 1;
                                 return true;
                             },
                             [](int32_t location, uint8_t* buffer, int32_t length) {
                                 ControllerFunctionTable* c = GetCurrentController();
                                 // A missing controller or buffer fails before the memory is read.
                                 return c && buffer && c->ReadNvram(c, location, 0, buffer, length) != 0;
                             }});
    // Called when the run wants its pulser data. The saving options are copied at that moment, so
    // later changes to them do not reach a source already taken, while the generator and the
    // download mark are functions that look up the current state. Without a main frame the source
    // keeps its defaults.
    SetRunPulserSource([] {
        RunPulserSource source;
        if (!MainFrame) return source;
        const timing::ActivePulserRecord& r = MainFrame->m_activePulser;
        // MainFrame is tested again inside the function, because it is called later than the test
        // above and the frame may be gone by then.
        source.activeGenerator = [] { return MainFrame ? MainFrame->m_activePulser.generator : 0; };
        // The mark is read with load(), since it is an atomic value.
        source.vantorDownloaded = [] { return MainFrame && MainFrame->m_pulserDownloaded.load(); };
        source.saveSequenceValues = r.saveSequenceValues != 0;
        source.useDefaultFileName = r.useDefaultFileName != 0;
        source.fileName = r.sequenceFileName;
        source.askBeforeOverwriting = r.showOverwriteMessage != 0;
        source.notifyWhenSaved = r.showFileSavedMessage != 0;
        return source;
    });
}

// Puts empty values in place of the providers. It has to run while the settings still exist,
// because the services hold a plain pointer to them.
void RemoveHardwareServices()
{
    SetRunPulserSource({});
    timing::SetActivePulserRecordProvider(nullptr);
    timing::SetStoredPulserTypeReader(nullptr);
    timing::SetBracketSource(nullptr);
    timing::SetCameraAccess({});
    timing::SetDefaultDataExtensionProvider(nullptr);
    // The set-up services are taken away before the general hardware services, the reverse of the
    // order in which they were installed.
    hw::SetHardwareSetupServices({});
    hw::SetHardwareServices({});
}

} // namespace appsvc

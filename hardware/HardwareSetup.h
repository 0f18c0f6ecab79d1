// The hardware set-up kept in "Software\Quillan\Hardware": saved once at exit
// while the controllers still exist, loaded once at start-up, where it creates
// and configures every stored controller. User-interface thread only.
#pragma once

#include "hardware/PulserInstance.h"
#include "libs/ostrel/OstrelApi.h"

#include <cstdint>
#include <span>
#include <string>

namespace hw {

// Value kinds of the stored set-up (the type codes of the value helpers).
enum class StoredKind : uint8_t
{
    Short = 1,
    Long = 2,
    Double = 4,
    Byte = 5,
    Text = 0
};

constexpr const char* kHardwareKeyPath = "Software\\Quillan\\Hardware";
constexpr int16_t kHardwareLayoutWritten = 37;
constexpr int16_t kHardwareLayoutOldest = 33;
// The controller table has numbers 1..10; larger stored numbers are never selected.
constexpr int32_t kMaxStoredControllers = 10;

// One stored region: six little-endian 16-bit values in this order.
struct StoredRoiRecord
{
    int16_t yStart, xStart, yEnd, xEnd, xGroup, yGroup;
};
constexpr uint32_t kStoredRoiBytes = 12;

// The parts of the experiment settings the set-up reads beyond IExperimentSettings.
class ISetupSettings
{
public:
    virtual ~ISetupSettings() = default;
    virtual int32_t GetDoubleParam(int32_t id, double* value) = 0; // EXP_ERR
    virtual bool GetStringParam(int32_t id, std::string& text) = 0;
    // Region n from 1: first column, last column, X binning, first row, last row, Y binning.
    virtual bool GetRoi(int32_t number, int32_t region[6]) = 0;
    virtual void ClearRois() = 0;
};

// The fields of the active-pulser record that the set-up touches.
struct PulserRecord
{
    intptr_t generator = 0;
    int16_t instance = 0;
    int16_t kind = 0;
    int16_t pulsingMode = 0;
    int16_t bracketType = 0;
    timing::PulserInstance settings; // the whole record the timing side loads and sends
};

// The timing-generator side: the bound library, the pulser settings in the
// profile and the main frame's active generator.
class IPulserServices
{
public:
    virtual ~IPulserServices() = default;
    virtual bool IsTimingLibraryLoaded() = 0;
    // The "Active Pulser" type of the "Pulsers" key; false when not stored.
    virtual bool ReadActivePulserType(int32_t* type) = 0;
    virtual intptr_t GetActiveGenerator() = 0; // the main frame's handle, 0 when none
    virtual void SetActiveGenerator(intptr_t generator) = 0;
    virtual intptr_t CreateTimingGenerator(int32_t type) = 0;
    virtual int32_t Process(intptr_t generator, int32_t processId) = 0;
    virtual int32_t GetType(intptr_t generator) = 0;
    virtual int32_t SetULongParam(intptr_t generator, int32_t id, uint32_t value) = 0;
    // The default of the generator's range record of a TG_CMD id; false when not available.
    virtual bool GetParamDefault(intptr_t generator, int32_t id, double* value) = 0;
    virtual int32_t GetPulserInstanceCount(int32_t type) = 0;
    virtual void AssignPulserInstance(PulserRecord& record, int32_t type, bool save) = 0;
    virtual bool LoadPulserSettings(int32_t type, PulserRecord& record, uint32_t messageId) = 0;
    virtual void SavePulserSettings(int32_t type, const PulserRecord& record) = 0;
    virtual void WritePulserSettingsToGenerator(PulserRecord& record) = 0;
    // The programmable (2) or fast (4) generator sheet's download of the record.
    virtual void DownloadSheetSettings(int32_t kind, PulserRecord& record) = 0;
    virtual void ClearSettingsDownloaded() = 0;
    virtual void SetPulserNvramCalibration(bool on, bool apply) = 0;
    // ReadActivePulserRecord into a non-gated exposure record and ApplyNonGatedExposure with it.
    virtual void ApplyNonGatedExposureOfActivePulser() = 0;
    virtual void DownloadPulserByType(int32_t type, PulserRecord& record) = 0;
    // Reads the pulser's calibration from its NVRAM into the generator; false when it
    // could not (no library, no generator).
    virtual bool ReadPulserNvramCalibration(intptr_t) { return false; }
};

// Choices of the "Camera State" question.
enum CameraStateChoice : int16_t
{
    kKeepInSafeMode = 0,
    kRestoreLastSettings = 1,
    kRestoreDefaults = 2
};

// The main frame's side: the "Camera State" dialog, whether the program runs
// hidden under automation, and the checked state of commands.
class ISetupHost
{
public:
    virtual ~ISetupHost() = default;
    virtual bool IsHidden() = 0;
    virtual CameraStateChoice AskCameraState() = 0; // the modal dialog
    virtual void SetToggleState(uint32_t commandId, bool checked) = 0;
    // A controller the user just made: the toolbar offers its pulser and gate-mode groups
    // when it has them, as a start from the factory defaults does.
    virtual void OfferToolbarGroupsOf(ControllerFunctionTable*) {}
};

// A camera setting declared in the program's table of settings. A controller's key
// keeps it under its declared name, unless a row of the set-up's own list keeps it.
struct DeclaredSetting
{
    int32_t id = 0;             // the controller parameter
    const char* name = nullptr; // the stored value's name
    bool real = false;          // through the controller's double operations
};

struct HardwareSetupServices
{
    ISetupSettings* settings = nullptr;
    IPulserServices* pulser = nullptr;
    ISetupHost* host = nullptr; // none: the safe default, no dialog
    std::span<const DeclaredSetting> declared;
};
void SetHardwareSetupServices(const HardwareSetupServices& services);
const HardwareSetupServices& GetHardwareSetupServices();

// Start-up: TRUE when the stored set-up was loaded; FALSE (no key, a layout
// older than 33, or a controller that cannot be created) asks the caller for
// the factory defaults.
int32_t LoadHardwareSetup();
// Exit: TRUE when the set-up was stored (or there was nothing to store); FALSE,
// with a message, when it could not be written (the stored one is then kept whole).
int32_t SaveHardwareSetup();
int32_t LoadHardwareRegistry();
int32_t SaveHardwareRegistry();

int32_t GetStoredRoiCount();
int16_t GetChipNameText(int32_t value, char* buffer); // buffer of 100 characters
int16_t GetAdcRateText(int32_t value, char* buffer);  // buffer of 100 characters

// Whether a row of the set-up's own list keeps the controller parameter; a declared
// setting it keeps is stored there only.
bool HardwareRowsKeep(int32_t id);

// The name of a stored value (a text of the parameter-text library) and of a controller key.
std::string HardwareValueName(uint32_t textId);
std::string HardwareControllerKeyName(int32_t number);

// Text ids of message texts the set-up reports.
constexpr uint32_t kMsgPciCardSetup = 7594;   // "Error Setting Up PCI Card %d.  Defaulting To Card 1."
constexpr uint32_t kMsgPulserDefaults = 7517; // "One Or More Values Were Not Found In The Registry ..."
constexpr uint32_t kMsgRegistryError = 1;     // literal "%s returned ERROR #%d: %s"

} // namespace hw

// The hardware side of start-up and exit (controller manager, process defaults,
// timing generator, card counts, stored set-up or factory defaults, initial
// command state), the acquisition front ends the menu and automation call, and
// the toggle commands. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CPellamDoc;

// Start-up, after the main frame object exists and before its window is made. TRUE.
int StartHardware();
// Exit; only the first call does its work. TRUE.
int ShutdownHardware();
// Whether the last start-up set the hardware up from the factory defaults (a new set-up).
bool StartedFromFactoryDefaults();
// The stored hardware family (0 first camera line, 1 second line); 0 when not stored.
int16_t LoadHardwareFamily();

// Acquisition front ends: non-zero when the run started. target null: the
// experiment's run document.
int RunAcquire(CPellamDoc* target);
int RunFocus(CPellamDoc* target);
int RunAcquireBackground(CPellamDoc* target);
int RunAcquireFlatField(CPellamDoc* target);
void StopAcquisition();
void StartStorageCommand();
void StartScreenSaverIfSelected();

void ToggleAutostore();
void ToggleDisplayNewData();
void ToggleNewWindowPerRun();
void ToggleVideoOutput();

// State of the hardware life cycle.
bool IsHardwareShutDown();
bool IsHardwareShuttingDown();
// Number of times ShutdownHardware stored the hardware set-up (tests).
int HardwareSaveCount();

// What the timing-generator side gives the start-up; without a library none of
// it is called. The pulser type stored by the Pulsers dialog (false: none stored),
// and the library's generator operations.
struct TimingGeneratorBinding
{
    void* module = nullptr;
    intptr_t (*create)(int32_t type) = nullptr;
    int32_t (*process)(intptr_t generator, int32_t processId) = nullptr;
    int32_t (*destroy)(intptr_t generator) = nullptr;
    int32_t (*getType)(intptr_t generator) = nullptr;
};
const TimingGeneratorBinding& GetTimingGeneratorBinding();
// The type of a generator as the library answers it; 0 without library or generator.
int32_t GetPulserType(intptr_t generator);

struct HardwareStartupHooks
{
    // Reads the stored active pulser type; default: none stored.
    std::function<bool(int32_t* type)> readActivePulserType;
    // Cleans stale pulser keys after the library bound; default: nothing.
    std::function<void()> cleanPulserKeys;
    // The timing-generator library's module name (tests name a missing one).
    std::string timingModuleName = "QVTG.DLL";
    // Starts the system screen saver (the desktop's SC_SCREENSAVE); default: nothing.
    std::function<void()> startScreenSaver;
    static HardwareStartupHooks& Get();
};

// Command and process ids of the timing-generator library used here.
constexpr int32_t TGP_CREATE_PORT = 2001;
constexpr int32_t TGP_DESTROY_PORT = 2002;

// What the hardware floor's commands, sheets and dialogs ask of the application
// and its main frame above it. The application's code installs the host as the
// program starts; without one there is neither an application nor a main frame,
// and every question gets that answer. User-interface thread.
#pragma once

#include <QString>
#include <cstdint>

namespace hw {

class IProgramHost
{
public:
    virtual ~IProgramHost() = default;
    // The application's hardware family (0: the controller manager); 0 without an application.
    virtual int16_t HardwareFamily() = 0;
    virtual void SetHardwareFamily(int16_t family) = 0;
    // The interface cards of each camera line that the start-up found; false without an application.
    virtual bool StartupCardCounts(int& firstLine, int& secondLine) = 0;
    // The main frame's pulser and gate-mode buttons (nothing happens without a main frame).
    virtual bool HasMainFrame() = 0;
    virtual void AddPulserButtons() = 0;
    virtual void AddGateModeButtons() = 0;
    // The NVRAM calibration of the main frame's active pulser, applied at once.
    virtual void SetActivePulserNvramCalibration(bool on) = 0;
    // The factory INI of a configuration disk: whether controller number's section
    // reads whole, the user's file, and loading controller number from a file.
    virtual bool ReadsFactoryIniSection(int32_t number, const QString& path) = 0;
    virtual QString FactoryIniFileName(bool forWriting) = 0;
    virtual bool LoadFactoryIniFile(int32_t number, const QString& path) = 0;
};

void SetProgramHost(IProgramHost* host);
IProgramHost* ProgramHost(); // null when none is installed

} // namespace hw

// CExpSetupClient drives the experiment set-up and takes frames from code off the
// user-interface thread, through the program's own automation objects
// ("Pellam32.ExpSetup" and "Pellam32.ContDiag"). Made and used on one thread, normally
// a worker: it enters the component system there, so the objects it creates are
// proxies whose calls run on the user-interface thread. Nothing is reported: failures
// come back as FALSE, -1 or the getter's default.
#pragma once

#include "platform/com/Dispatch.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace automation {

class CExpSetupClient
{
public:
    // Acquisition status bits of the frame read.
    static constexpr int32_t DCNG_CONERROR = 4;
    static constexpr int32_t DCNG_COMERROR = 8;
    static constexpr int32_t DCNG_NEWDATARDY = 16;
    // Addresses the serial-controller operations use.
    static constexpr int32_t kSccDataAddress = 42;
    static constexpr int32_t kSccStatusAddress = 44;

    CExpSetupClient();
    ~CExpSetupClient();
    CExpSetupClient(const CExpSetupClient&) = delete;
    CExpSetupClient& operator=(const CExpSetupClient&) = delete;

    bool IsValid() const { return m_setup && m_diag; }

    bool SetParam(int32_t id, const com::Variant& value);
    com::Variant GetParam(int32_t id);

    int32_t GetDetectorWidth();
    int32_t GetDetectorHeight();
    int32_t GetDataWidth();
    int32_t GetDataHeight();
    int32_t GetSensorType();
    int32_t GetCoolType();
    int32_t GetControllerName();
    int32_t GetAdcRate();
    int32_t GetResolution();
    int32_t GetShutterControl();
    double GetExposure();
    double GetActualTemperature();
    bool IsTemperatureUnlocked();
    bool GetLong(int32_t id, int32_t* out);

    bool SetShutterControl(int32_t value);
    bool SetExposure(double value);
    bool SetExposureChecked(double value, bool* ok);
    bool SetTemperature(double value);
    bool SetForceAutostop(int32_t value);
    bool SetFocusNFrame(bool flag);
    bool Initialize();
    bool SetLong(int32_t id, int32_t value);

    // Stops at its first failing step; TRUE when every step succeeded.
    bool SetupDarkExperiment(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xGroup,
                             int32_t yGroup, double exposure, int32_t autoStop, int32_t shutterControl,
                             int32_t timingMode);
    bool Start();
    bool Stop();

    // How long a frame read may wait and what stops it early.
    struct FrameWait
    {
        uint32_t limitMs = 0; // 0: no limit
        const std::atomic<bool>* cancel = nullptr;
    };
    // One frame into buffer (capacity bytes): FALSE for a null buffer, a failed read,
    // the controller's or communication error bits, a cancel, the limit, or a frame
    // larger than the buffer. elementType and bytes (when given) describe the frame.
    bool GetFrame(void* buffer, std::size_t capacity, const FrameWait& wait, com::VARTYPE* elementType = nullptr,
                  std::size_t* bytes = nullptr);

    bool GetRoi(int32_t index, int32_t* top, int32_t* left, int32_t* bottom, int32_t* right, int32_t* xGroup,
                int32_t* yGroup);
    bool GetRange(int32_t id, int16_t* count, int16_t* dataType, double* minimum, double* maximum, double* defaultValue,
                  double* current, double* increment, int32_t* readOrWrite);

    // The set-up snapshot in the user's data folder; the user's set-up name is kept.
    // SaveState answers whether the snapshot was written; RestoreState whether it was
    // read back (the name is put back either way).
    bool SaveState();
    bool RestoreState();
    static QString SnapshotPath();

    int32_t ReadController(int32_t address);
    bool WriteController(int32_t address, int32_t value);
    // The *Nvram, *ScanPattern and CommunicateScc copies move at most count bytes and
    // never more than the array the object gave back.
    bool ReadNvram(int32_t location, int32_t offset, uint8_t* buffer, int32_t count);
    bool WriteNvram(int32_t location, int32_t offset, const uint8_t* buffer, int32_t count);
    bool ReadScanPattern(uint8_t* buffer, int32_t count, int32_t bank);
    bool WriteScanPattern(const uint8_t* buffer, int32_t count, int32_t bank);
    bool CommunicateScc(int32_t protocol, int32_t address, int32_t opCode, uint8_t* buffer, int32_t count,
                        int32_t* error);
    bool WriteScc(uint8_t value, int32_t* error);
    bool ReadScc(uint8_t* value, int32_t* error);

private:
    int32_t LongOr(int32_t id, int32_t fallback);
    double DoubleOr(int32_t id, double fallback);
    bool CallStatus(const char* method, std::vector<com::Variant> args, int statusIndex);

    com::ComPtr<com::Dispatch> m_setup;
    com::ComPtr<com::Dispatch> m_diag;
    QString m_userSetupName;
    bool m_entered = false;
};

} // namespace automation

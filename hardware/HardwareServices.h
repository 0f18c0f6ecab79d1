// What the controller access layer needs of the rest of the program, as small
// interfaces the application, main frame, experiment settings and run engine
// implement and register at start-up (and tests replace). Registered once on
// the user-interface thread; read from any thread.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstdint>

namespace hw {

// The hardware-family switch of the application (0: controller manager).
class IFamilySwitch {
public:
  virtual ~IFamilySwitch() = default;
  virtual bool IsZenluxMode() = 0;
};

// Enable state of menu and toolbar commands (the main frame).
class ICommandEnable {
public:
  virtual ~ICommandEnable() = default;
  virtual void SetCommandEnable(uint32_t commandId, bool enable) = 0;
  // Check mark of a toggle command (the main frame's toggle table); none by default.
  virtual void SetCommandToggle(uint32_t /*commandId*/, bool /*checked*/) {}
};

// The one message reporter, by fw::MessageSeverity. The text is the string
// table's text of stringId, given for reporters without a string table.
class IMessageSink {
public:
  virtual ~IMessageSink() = default;
  virtual void ShowMessage(int severity, uint32_t stringId, const char* text) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

// The experiment-settings object as the configuration procedures use it
// (EXP_ERR answers: 0 done).
class IExperimentSettings {
public:
  virtual ~IExperimentSettings() = default;
  virtual int32_t GetParam(int32_t id, int32_t* value) = 0;
  virtual int32_t SetParam(int32_t id, int32_t value) = 0;
  virtual int32_t SetDoubleParam(int32_t id, double value) = 0;
  // Non-zero (an EXP_ERR) when the value is missing.
  virtual int32_t GetDoubleParam(int32_t, double*) { return 1; }
  // Region n from 1: first column, last column, X binning, first row, last row, Y binning.
  virtual bool GetRoi(int32_t, int32_t[6]) { return false; }
  virtual int32_t SetStringParamFromText(int32_t id, const char* text) = 0;
  // region: first column, last column, X binning, first row, last row, Y binning.
  virtual bool StoreRoi(const int32_t region[6], int16_t number, bool append, bool copyToAll) = 0;
  // Sends the run's regions to controller; nothing by default.
  virtual void DownloadRunRois(ControllerFunctionTable*) {}
};

// What the run engine offers the set-up procedures.
class IRunServices {
public:
  virtual ~IRunServices() = default;
  virtual bool IsAnyControllerRunning() = 0;
  virtual int32_t GetRunFrameCount(ControllerFunctionTable* controller) = 0;
  virtual void CheckRunFrameCount(ControllerFunctionTable* controller, int32_t count) = 0;
};

// The adapter over the second camera line's library.
class ISecondLineAdapter {
public:
  virtual ~ISecondLineAdapter() = default;
  virtual int32_t Bind() = 0;   // non-zero when bound
  virtual int32_t Unbind() = 0; // the result of releasing the library
  // Opens camera number index (= type - 101, or the controller number for the NVRAM form).
  virtual ControllerFunctionTable* CreateController(int32_t typeOrNumber, int32_t* error) = 0;
  virtual void FreeController(ControllerFunctionTable* controller) = 0;
  virtual int32_t GetParamInfo(ControllerFunctionTable* controller, int32_t id, ParamInfo* info) = 0;
  virtual int32_t GetEnumValue(ControllerFunctionTable* controller, int32_t id, int32_t index, int32_t* value) = 0;
  virtual int32_t GetEnumString(ControllerFunctionTable* controller, int32_t id, int32_t value, char* buffer,
                                int32_t length) = 0;
};

struct HardwareServices {
  IFamilySwitch* family = nullptr;
  ICommandEnable* commands = nullptr;
  IMessageSink* messages = nullptr;
  IExperimentSettings* settings = nullptr;
  IRunServices* run = nullptr;
  ISecondLineAdapter* adapter = nullptr;
};

// Registers the services (a copy is kept); pointers must outlive their use.
void SetHardwareServices(const HardwareServices& services);
const HardwareServices& Services();

bool IsZenluxMode();
void ShowHardwareMessage(uint32_t stringId, const char* text);
// An information the user should have once (no string-table text).
void ShowHardwareNotice(const char* text);
void EnableCommand(uint32_t commandId, bool enable);
void CheckCommand(uint32_t commandId, bool checked);

// Message ids of the hardware layer and their texts.
constexpr uint32_t kMsgNoController = 6230;   // "No controller defined"
constexpr uint32_t kMsgInitFailed = 6334;     // "Controller initialize failed!"
constexpr uint32_t kMsgBadPattern = 6333;     // "Pixel access pattern invalid!"
constexpr uint32_t kMsgRoiBinning = 5816;     // "One or More ROIs are Invalid Due to a Binning Mismatch."
constexpr uint32_t kMsgHeadNotRead = 7592;    // "Failed To Read Head Type From Detector"
constexpr uint32_t kMsgHeadMismatch = 7593;   // "The Head Type Read From Detector Does Not Match The Type Set Up"

} // namespace hw

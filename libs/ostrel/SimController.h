// One simulated camera controller behind a ControllerFunctionTable: parameter
// store, geometry and regions, settings groups, NVRAM, registers, TTL lines,
// cooling curve, fault knobs and the acquisition thread that renders frames into
// a ring of buffers and signals the named frame-ready event. The user-interface
// and run threads both call in; one internal lock guards the state.
#pragma once

#include "drivers/vmm/FrameGenerator.h"
#include "libs/ostrel/EcpLink.h"
#include "libs/ostrel/IsaLink.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/ostrel/ParamModel.h"
#include "libs/ostrel/PciLink.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {

struct Region {
  int32_t row1, col1, row2, col2;
};

class SimController {
public:
  SimController(int32_t type, int32_t chip, uint32_t seed, int32_t number);
  ~SimController();

  int32_t Type() const { return type_; }

  // Parameter family: 1 done, 0 not this variant, 2 bad value, 3 read-only.
  int32_t GetLong(int32_t id, int32_t* value);
  int32_t SetLong(int32_t id, int32_t value);
  int32_t GetDouble(int32_t id, double* value);
  int32_t SetDouble(int32_t id, double value);
  int32_t GetText(int32_t id, const char** text);
  bool GetInfo(int32_t id, ParamInfo* info);
  bool GetEnum(int32_t id, int32_t index, int32_t* value);

  // Plain value access for the dedicated entries (no range answer needed).
  int32_t Long(int32_t id);
  bool TemperatureLocked();
  // Dark counts a pixel gathers in exposureSeconds at the present avalanche gain (0
  // without an avalanche stage).
  double DarkCounts(double exposureSeconds);
  double Double(int32_t id);
  bool Store(int32_t id, double value); // through the model's checks; true when taken
  // Values of entries that have no parameter id, keyed by the setter's slot.
  void SetSlotValue(int32_t slot, double value);
  // Time and unit together: a frame rendered meanwhile never takes the one without the other.
  bool SetExposure(double time, int32_t units);
  double SlotValue(int32_t slot);

  // Geometry.
  int32_t DetectorX();
  int32_t DetectorY();
  int32_t DataX();
  int32_t DataY();
  void SetBinning(bool x, int32_t factor);
  void SetUseRoi(bool x, int32_t flag);
  int32_t UseRoi(bool x);
  void BeginRoiDownload();
  bool AddRoi(const Region& r);
  void EndRoiDownload();
  bool RoiByIndex(int32_t index0, Region* r, int32_t* xbin, int32_t* ybin);
  bool ChipDefaults(int32_t chip, int32_t* out7);

  // Acquisition.
  bool SetupExperiment();
  bool HasPendingChange();
  bool StartAcquisition();
  bool RestartAcquisition();
  bool StopAcquisition();
  void SetFrameEventName(const char* name);
  int32_t Status();
  void* LockFrame(void** frame, int32_t* bytes, int32_t* status);
  bool UnlockFrame();
  void SetRunActive(int32_t flag);
  int32_t RunActive();
  int32_t FramesDone();
  void SetPixelBytes(int32_t bytes);
  int32_t PixelBytes();

  // Temperature.
  double DetectorTemperature();
  void SetTargetTemperature(double t);

  // NVRAM, registers, TTL lines.
  bool ReadNvram(int32_t location, int32_t offset, uint8_t* buffer, int32_t length);
  bool WriteNvram(int32_t location, int32_t offset, const uint8_t* buffer, int32_t length);
  bool LoadFromNvram();
  int32_t ReadRegister(int32_t address, bool byteWide);
  void WriteRegister(int32_t address, int32_t value, bool byteWide);
  // Scan patterns of lastIndex + 1 bytes (a negative index is refused): a null mode
  // writes them to bank value; mode pointing at 777 reads the bank back; any other
  // mode is the X buffer (value bytes) of a two-axis pattern.
  int32_t TransferPattern(uint8_t* buffer, int32_t lastIndex, void* mode, int32_t value);
  void WriteTtl(int32_t mask);
  int32_t ReadTtl();

  // Settings groups.
  bool SaveGroup(int32_t group);
  bool RestoreGroup(int32_t group);
  bool DiscardGroup(int32_t group);

  // Interface: on the ISA card (interface 2) frames come through the driver.
  int32_t ApplyInterface();

  // Faults, call log, life.
  int32_t SetFault(int32_t fault, int32_t value);
  // Where its card sits on the simulated machine (set at creation).
  void SetMachineCard(const MachineCard& card) { machineCard_ = card; }
  void SetEcpPort(const EcpPlace& port) { ecpPort_ = port; }
  // The machine's first-line PCI cards and their base addresses (card n at index n - 1).
  static constexpr int32_t kMaxCards = 16;
  void SetPciCards(int32_t count, const std::array<int32_t, kMaxCards>& bases);
  // On a PCI interface (11, 19, 20) the I/O address is the base of the card selected.
  bool OnPciInterface();
  bool Offers(int32_t id);
  bool Dead();
  void Log(int32_t slot);
  int32_t CopyLog(int32_t* entries, int32_t capacity, bool clear);
  void Close();

private:
  using Clock = std::chrono::steady_clock;
  static constexpr int32_t kUsbInterface = 18;
  static constexpr int32_t kIsaInterface = 2, kEcpFastInterface = 17, kSerialInterface = 22;
  // The model's row of a parameter as this controller offers it (mu_ held or not needed).
  const ParamDef* Def(int32_t id) const;
  // Values that follow from others: a PCI card's base address, the rack's further boards.
  bool DerivedLong(int32_t id, int32_t* value);
  bool FrameTransferChip() const;
  // Special fast readout: its list of heights, whether it is on, and the readout time.
  std::vector<int32_t> FastHeights();
  bool FastReadout();
  double ReadoutMs();
  // The exposure a set-up now would take, in seconds, frame-transfer readout included.
  double ActualExposureSeconds();
  static constexpr int kRing = 8;
  // Frames a reader-paced camera keeps waiting: enough to ride out a reader that
  // is held up for a moment, few enough that the reader finds them still in cache.
  static constexpr int kReaderPacedAhead = 4;
  static constexpr int32_t kNvramSize = 2048;

  std::array<uint8_t, kNvramSize>& NvramBlock(int32_t location); // under mu_
  void PutGateCalibration(uint8_t* block, int32_t at, int32_t location);
  void MarkChanged() { pendingChange_ = true; }
  // A new exposure: taken at once in continuous running, else at the next set-up.
  void ExposureChanged();
  bool RunningContinuously();
  void ApplyLiveExposure(); // on the acquisition thread, under mu_
  void ComputeGeometry(int32_t* w, int32_t* h);
  double FramePeriodSeconds();
  void StartThread(std::unique_lock<std::recursive_mutex>& lock);
  void StopThread(std::unique_lock<std::recursive_mutex>& lock);
  void ThreadBody(std::stop_token stop);
  void SignalFrameEvent();

  std::recursive_mutex mu_;
  const int32_t type_;
  const int32_t number_;
  std::map<int32_t, double> values_;
  std::map<int32_t, double> otherGroup_; // the video box's camera settings of the group not chosen
  std::map<int32_t, double> slotValues_;
  std::map<int32_t, std::map<int32_t, double>> groups_;
  std::string name_;

  // Regions and binning.
  std::vector<Region> regions_;
  bool downloading_ = false;
  int32_t xbin_ = 1, ybin_ = 1, useRoiX_ = 0, useRoiY_ = 0;

  // Acquisition.
  bool configured_ = false, pendingChange_ = true, runActive_ = false, acquiring_ = false, armed_ = false;
  FrameGenerator generator_;
  std::vector<std::vector<uint8_t>> ring_;
  std::deque<int> ready_;
  int locked_ = -1;
  uint32_t frameIndex_ = 0;
  double appliedExposureSeconds_ = 0.0; // of the last set-up
  double actualExposureSeconds_ = 0.0;  // as OSTREL_PARAM_ET_ACTUAL reads it, of the last set-up
  bool liveExposure_ = false;           // set while running continuously, not rendered yet
  std::array<double, kRing> ringExposure_{}; // the exposure taken of each buffer's frame
  uint32_t renderSeed_ = 1;             // of the last set-up
  bool renderDark_ = false;
  bool ended_ = false;                  // stopped: a restart begins a new acquisition
  int32_t framesDone_ = 0, framesWanted_ = 0;
  int32_t pixelBytes_ = 2;
  bool overrun_ = false, badData_ = false;
  std::string eventName_ = "RUNAPPGETDATA";
  uint32_t eventHandle_ = 0;
  std::jthread thread_;
  std::condition_variable_any wake_;

  // Temperature curve.
  double tempStart_ = 25.0;
  Clock::time_point tempSince_ = Clock::now();

  std::map<int32_t, std::array<uint8_t, kNvramSize>> nvram_;
  std::map<int32_t, int32_t> registers_, byteRegisters_;
  std::deque<uint8_t> serialRx_;
  int32_t ttlOut_ = 0;
  // Pattern memory: 64 KiB addressed by bank address; a bank reads back what was last
  // written at its address (the two-axis pattern keeps its own pair).
  static constexpr int32_t kPatternMemory = 0x10000;
  std::vector<uint8_t> patternMemory_ = std::vector<uint8_t>(kPatternMemory);
  std::map<int32_t, int32_t> patternBanks_; // address -> length written there
  std::vector<uint8_t> patternX_, patternY_;

  // Fault knobs.
  bool dead_ = false, timeout_ = false, badDataFault_ = false, overrunOnce_ = false, headMismatch_ = false,
       corruptNvram_ = false, realtime_ = true, readerPaced_ = false, ttlLoopback_ = true, settledTemperature_ = false;
  int32_t ttlInputs_ = 0;
  bool sccBusy_ = false, sccSilent_ = false, sccProtocol_ = false, noSwDiag_ = false;
  int32_t sccError_ = 0;
  bool timedOut_ = false;
  int32_t overrunAtFrame_ = 0, lockFailures_ = 0, holdAtFrame_ = 0;
  uint32_t seed_;

  std::mutex logMu_;
  std::deque<int32_t> log_;

  // The ISA card path (SimControllerIsa.cpp): present while the interface is
  // the ISA card. The camera's data is rendered on the card's thread, which
  // reads only what is set before the card starts and the isa* atomics.
  bool OnMachineCard();
  bool OnCardPath();
  bool OpenIsa();
  void CloseIsa();
  bool IsaStart();
  void IsaStop();
  bool IsaLong(int32_t id, int32_t* value);
  void IsaWatchCard();
  int32_t IsaStatus();
  void* IsaLock(void** frame, int32_t* bytes, int32_t* status);
  bool IsaUnlock();
  static int32_t IsaFill(void* self, uint8_t* dst, uint64_t offset, uint32_t bytes);
  std::unique_ptr<CardLink> isa_;
  MachineCard machineCard_; // index -1: its card is not on the machine
  EcpPlace ecpPort_;        // the machine's ECP port, for interface 17
  int32_t pciCards_ = 1;
  int32_t cardsFound_ = 1;
  std::array<int32_t, kMaxCards> cardBases_{};
  std::atomic<bool> isaRun_{false};
  uint64_t isaFrameBytes_ = 0, isaWanted_ = 0, isaConsumed_ = 0;
  double isaPeriod_ = 0.0;
  Clock::time_point isaStart_;
  // Reader-paced runs: the camera sends a frame only once its slot of the ring is free.
  bool isaReaderPaced_ = false;
  uint64_t isaRingFrames_ = 0;
  std::atomic<uint64_t> isaReleased_{0};
  bool isaHeld_ = false;
  std::mutex isaPaceMu_;
  std::condition_variable isaPaceCv_;
};

} // namespace ostrel

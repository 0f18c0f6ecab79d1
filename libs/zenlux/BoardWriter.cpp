// A camera's board through the second line's PCI driver "DUNMAPCI.VXD":
// opened with the camera, told each sequence by firmware commands, started
// into the caller's buffer, polled for its state and reset to stop. Every
// request goes into the driver log.
#include "libs/zenlux/SequenceWriter.h"

#include "drivers/vmm/VmmApi.h"
#include "drivers/win95/dunmapci/Dunmapci.h"
#include "libs/zenlux/ZenluxApi.h"
#include "platform/win32/DeviceIo.h"
#include "platform/win32/Module.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <tuple>

namespace zenlux {

namespace {

using namespace dunmapci;

// The camera's failure: the board ends the acquisition with this error bit (result 106).
constexpr uint32_t kCameraFailureBits = 0x04;
constexpr size_t kLogLines = 4096;

std::mutex gLogMutex;
std::deque<std::string> gLog;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard lock(gLogMutex);
  if (gLog.size() >= kLogLines) gLog.pop_front();
  gLog.emplace_back(line);
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

class BoardWriter final : public SequenceWriter {
public:
  BoardWriter(win32::HANDLE device, uint32_t board) : device_(device), board_(board) {}

  ~BoardWriter() override {
    Stop();
    if (open_) {
      const uint32_t board = board_;
      const uint16_t result = Call(DUNMAPCI_IOCTL_CLOSE_BOARD, board);
      Log("CLOSE_BOARD %u -> %u", board_, result);
    }
    win32::CloseHandle(device_);
  }

  bool Open() {
    const uint16_t result = Call(DUNMAPCI_IOCTL_OPEN_BOARD, BoardRecord{board_, 0});
    Log("OPEN_BOARD %u -> %u", board_, result);
    open_ = result == kOk;
    return open_;
  }

  bool Prepare(const Sequence& s) override {
    // Guard words need a frame of 8 bytes at least; smaller frames get none.
    const FramesRecord frames{board_, uint32_t(std::max<size_t>(s.frameBytes, 8)), s.frameBytes >= 8 ? s.frames : 0};
    const uint16_t result = Call(DUNMAPCI_IOCTL_SET_FRAMES, frames);
    Log("SET_FRAMES %u %u %u -> %u", board_, frames.frameBytes, frames.frames, result);
    return result == kOk && Tell(s);
  }

  bool Start(const Sequence& s, uint8_t* buffer) override {
    Stop();
    if (!Tell(s)) return false;
    total_ = uint32_t(s.frames * s.frameBytes);
    frameBytes_ = uint32_t(s.frameBytes);
    status_ = ZL_STATUS_EXPOSING;
    bytes_ = 0;
    lastPoll_ = {};
    if (s.noFrames) return true; // the board waits for a camera that never sends
    const uint16_t result = Call(DUNMAPCI_IOCTL_START_DMA, StartRecord{board_, total_, buffer});
    Log("START_DMA %u %u -> %u", board_, total_, result);
    if (result != kOk) {
      status_ = ZL_STATUS_IDLE;
      return false;
    }
    armed_ = true;
    return true;
  }

  void Stop() override {
    if (armed_) {
      const uint32_t board = board_;
      const uint16_t result = Call(DUNMAPCI_IOCTL_RESET, board);
      Log("RESET %u -> %u", board_, result);
      // A board gone: the status request gives its list back.
      if (result != kOk) Status();
      armed_ = false;
    }
    status_ = ZL_STATUS_IDLE;
    bytes_ = 0;
  }

  void Poll(int16_t* status, uint32_t* bytes) override {
    if (armed_) {
      uint32_t transferred = 0;
      const uint16_t state = Status(&transferred);
      if (state == kAcquiring) {
        // Bytes end at list entries, not frames: only whole frames count.
        bytes_ = frameBytes_ ? std::min(transferred, total_) / frameBytes_ * frameBytes_ : 0;
      } else {
        // Done, or the board's error: its list is given back with the answer.
        const bool ended = state == kDone || state == kBadBoard || (state >= 104 && state <= 115);
        status_ = state == kDone ? ZL_STATUS_COMPLETE : ZL_STATUS_FAILED;
        bytes_ = state == kDone ? total_ : 0; // a failed sequence hands out nothing
        armed_ = !ended;
      }
    }
    *status = status_;
    *bytes = bytes_;
  }

  void SetAcquisitionError(bool on) override {
    using Knob = int32_t (*)(int32_t, int32_t, uint32_t);
    static const Knob knob = [] {
      win32::HMODULE m = win32::LoadLibrary("VMM.VXD");
      return m ? reinterpret_cast<Knob>(win32::GetProcAddress(m, "VmmSim_BoardKnob")) : nullptr;
    }();
    if (knob) knob(int32_t(board_), VMM_BOARD_ACQUISITION_ERROR, on ? kCameraFailureBits : 0);
  }

private:
  // The request's 16-bit result (also a refused request's 0xFFFF).
  template <typename Record> uint16_t Call(uint32_t code, const Record& record) {
    uint16_t result = kShortInput;
    win32::DWORD returned = 0;
    const bool ok = win32::DeviceIoControl(device_, code, const_cast<Record*>(&record), sizeof record, &result,
                                           sizeof result, &returned, nullptr);
    return ok ? kOk : result;
  }

  uint16_t Status(uint32_t* transferred = nullptr) {
    uint32_t bytes = 0;
    const uint16_t state = Call(DUNMAPCI_IOCTL_GET_DMA_STATUS, StatusRecord{board_, &bytes});
    if (transferred) *transferred = bytes;
    // Polls repeat themselves: only a change of answer is logged.
    if (lastPoll_ != std::pair{state, bytes}) Log("GET_DMA_STATUS %u -> %u %u", board_, state, bytes);
    lastPoll_ = {state, bytes};
    return state;
  }

  uint16_t Transact(uint8_t command, const std::vector<uint8_t>& data) {
    uint8_t reply = 0;
    const TransactRecord r{board_, command, uint32_t(data.size()), data.data(), 0, &reply};
    const uint16_t result = Call(DUNMAPCI_IOCTL_TRANSACT, r);
    Log("TRANSACT %u 0x%02X %zu -> %u", board_, command, data.size(), result);
    return result;
  }

  // The firmware's frame geometry and the camera's readout, each sent when it
  // differs from what the board last took.
  bool Tell(const Sequence& s) {
    std::vector<uint8_t> frames, readout;
    Put(frames, uint32_t(s.frameBytes), 4);
    Put(frames, s.periodUs, 4);
    Put(readout, s.seed, 4);
    Put(readout, s.exposureUs, 4);
    Put(readout, uint32_t(s.regions.size()), 2);
    for (const auto& [columns, rows] : s.regions) {
      Put(readout, columns, 2);
      Put(readout, rows, 2);
    }
    if (readout.size() > kMaxData) return false;
    for (auto [command, data, sent] : {std::tuple{kCmdSetFrames, &frames, &sentFrames_},
                                       std::tuple{kCmdReadout, &readout, &sentReadout_}}) {
      if (*data == *sent) continue;
      sent->clear();
      if (Transact(command, *data) != kOk) return false;
      *sent = *data;
    }
    return true;
  }

  const win32::HANDLE device_;
  const uint32_t board_;
  bool open_ = false;
  std::vector<uint8_t> sentFrames_, sentReadout_;
  bool armed_ = false; // the bus master started and its end not yet answered
  uint32_t total_ = 0, frameBytes_ = 0;
  int16_t status_ = ZL_STATUS_IDLE;
  uint32_t bytes_ = 0;
  std::pair<uint16_t, uint32_t> lastPoll_{};
};

} // namespace

std::unique_ptr<SequenceWriter> OpenBoardWriter(uint32_t board) {
  const win32::HANDLE device =
      win32::CreateFile("\\\\.\\DUNMAPCI.VXD", win32::GENERIC_READ | win32::GENERIC_WRITE, 0, nullptr,
                        win32::OPEN_EXISTING, 0, 0);
  if (device == win32::INVALID_HANDLE_VALUE) {
    Log("CreateFile DUNMAPCI.VXD -> failed");
    return nullptr;
  }
  auto writer = std::make_unique<BoardWriter>(device, board);
  if (!writer->Open()) return nullptr; // closes the device
  return writer;
}

std::string DriverLog() {
  std::lock_guard lock(gLogMutex);
  std::string text;
  for (const std::string& line : gLog) text += line + "\n";
  return text;
}

void ClearDriverLog() {
  std::lock_guard lock(gLogMutex);
  gLog.clear();
}

} // namespace zenlux

// The driver requests of a controller on a first-line PCI card of the machine.
// Clear, release and event requests act on the driver's current controller,
// so each is preceded by a request naming this one.
#include "libs/ostrel/PciLink.h"

#include "libs/ostrel/KernelLink.h"
#include "platform/win32/DeviceIo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel {

using namespace qvvxd;

namespace {
// The card's bus-master registers in block A and its control word in block B.
constexpr uint32_t kRingAddress = 0, kRingBytes = 4, kFrameBytes = 8, kReleased = 0xC, kRun = 0x10;
constexpr uint32_t kListAddress = 0x14, kListEntries = 0x18;
constexpr uint32_t kOwnFrames = 2; // the own buffer's ring
constexpr uint32_t kRunBit = 0x80;
} // namespace

PciLink::~PciLink() { Close(); }

bool PciLink::Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes) {
  win32::DWORD returned = 0;
  return device_ &&
         win32::DeviceIoControl(device_, code, const_cast<void*>(in), inBytes, out, outBytes, &returned, nullptr);
}

bool PciLink::WriteCard(uint32_t port, uint32_t value) {
  PciRegRecord r{port, value, 2};
  return Ioctl(QVVXD_IOCTL_WRITE_REG, &r, sizeof r, &r, sizeof r);
}

bool PciLink::Status(PciStatusRecord* status) {
  *status = PciStatusRecord{};
  status->index = uint32_t(card_.index);
  return Ioctl(QVVXD_IOCTL_GET_STATUS, status, sizeof *status, status, sizeof *status);
}

bool PciLink::Slice() {
  PciSliceRecord slice{};
  slice.index = uint32_t(card_.index);
  if (!Ioctl(QVVXD_IOCTL_GET_DMA_BUFFER, &slice, sizeof slice, &slice, sizeof slice) || !slice.linear)
    return false;
  linear_ = reinterpret_cast<uint8_t*>(slice.linear);
  physical_ = slice.physical;
  pages_ = slice.pageCount;
  return true;
}

bool PciLink::Open(const MachineCard& card) {
  Close();
  if (card.index < 0)
    return false;
  const win32::HANDLE h = win32::CreateFile("\\\\.\\QVVXDPCI", win32::GENERIC_READ | win32::GENERIC_WRITE, 0,
                                            nullptr, win32::OPEN_EXISTING, win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
  if (h == win32::INVALID_HANDLE_VALUE)
    return false;
  device_ = h;
  card_ = card;
  PciConfigRecord config{card.portA, 0, 0, card.portB, card.irq, uint32_t(card.index)};
  PciHookRecord hook{0, uint32_t(card.index)};
  VersionRecord version{};
  const bool ok = Ioctl(QVVXD_IOCTL_SET_CONFIG, &config, sizeof config, nullptr, 0) && CardPresent() &&
                  Ioctl(QVVXD_IOCTL_HOOK_IRQ, &hook, sizeof hook, &hook, sizeof hook) && Slice() &&
                  Ioctl(QVVXD_IOCTL_GET_VERSION, nullptr, 0, &version, sizeof version);
  if (!ok) {
    Close();
    return false;
  }
  version_ = version.version;
  return true;
}

void PciLink::Close() {
  if (!device_)
    return;
  StopRing();
  win32::CloseHandle(device_); // the driver unlocks the own buffer as the device closes
  device_ = 0;
  linear_ = nullptr;
  physical_ = pages_ = version_ = slots_ = 0;
  own_.reset();
  ownBytes_ = 0;
  regions_.clear();
  listed_ = false;
}

bool PciLink::LockOwnBuffer(uint32_t frameBytes) {
  const size_t bytes = size_t(kOwnFrames) * frameBytes;
  const size_t rounded = (bytes + 4095) & ~size_t(4095);
  if (!own_ || ownBytes_ < rounded) {
    // The lock of a smaller buffer is undone by the next lock, before this one is taken.
    std::unique_ptr<uint8_t, FreeBuffer> fresh(static_cast<uint8_t*>(std::aligned_alloc(4096, rounded)));
    if (!fresh)
      return false;
    PciLockRecord r{uint32_t(card_.index), 0, reinterpret_cast<uintptr_t>(fresh.get()), uint32_t(rounded), 0};
    const size_t room = std::min<size_t>(size_t(pages_) * 4096 / sizeof(PciRegion), 16383);
    std::vector<uint8_t> reply(sizeof r + room * sizeof(PciRegion));
    if (!Ioctl(QVVXD_IOCTL_LOCK_USER_BUFFER, &r, sizeof r, reply.data(), uint32_t(reply.size())))
      return false;
    std::memcpy(&r, reply.data(), sizeof r);
    regions_.resize(r.entryCount);
    std::memcpy(regions_.data(), reply.data() + sizeof r, size_t(r.entryCount) * sizeof(PciRegion));
    own_ = std::move(fresh);
    ownBytes_ = rounded;
  }
  // The card reads the regions from the slice as it starts (a slice run may have written there since).
  std::memcpy(linear_, regions_.data(), regions_.size() * sizeof(PciRegion));
  return true;
}

bool PciLink::SetEvent(uint32_t event) {
  PciStatusRecord s{};
  if (!event || !Status(&s))
    return event == 0;
  EventRecord r{KernelLink::OpenVxDHandle(event), 1};
  return Ioctl(QVVXD_IOCTL_SET_EVENT, &r, sizeof r, &r, sizeof r);
}

bool PciLink::StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) {
  StopRing();
  // A new slice request clears the controller's counts and its stop.
  if (frameBytes == 0 || !Slice())
    return false;
  slots_ = uint32_t(uint64_t(pages_) * 4096 / frameBytes);
  listed_ = slots_ < 2;
  if (listed_) {
    if (!LockOwnBuffer(frameBytes))
      return false;
    slots_ = kOwnFrames;
  }
  frameBytes_ = frameBytes;
  released_ = 0;
  CameraConnector connect = Connector();
  if (!connect || !connect(card_.portA, &feed))
    return false;
  cameraPlugged_ = true;
  return WriteCard(card_.portB + kPciControl, kRunBit) && WriteCard(card_.portA + kRingAddress, physical_) &&
         WriteCard(card_.portA + kRingBytes, slots_ * frameBytes) &&
         WriteCard(card_.portA + kListAddress, physical_) &&
         WriteCard(card_.portA + kListEntries, listed_ ? uint32_t(regions_.size()) : 0) &&
         WriteCard(card_.portA + kFrameBytes, frameBytes) && WriteCard(card_.portA + kRun, 1);
}

void PciLink::StopRing() {
  if (!cameraPlugged_)
    return;
  WriteCard(card_.portA + kRun, 0);
  if (CameraConnector connect = Connector())
    connect(card_.portA, nullptr);
  cameraPlugged_ = false;
}

bool PciLink::Poll(uint32_t* framesReady, bool* overrun) {
  PciStatusRecord s{};
  if (!Status(&s))
    return false;
  *framesReady = s.framesReady;
  // Overrun, or more than seven FIFO interrupts: the controller was stopped.
  *overrun = s.overruns > 0 || s.fifoInterrupts > 7;
  return true;
}

void PciLink::Release() {
  PciStatusRecord s{};
  if (!Status(&s))
    return;
  Ioctl(QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0);
  WriteCard(card_.portA + kReleased, ++released_);
}

bool PciLink::CardPresent() {
  PciRegRecord word{card_.portA + kPciInterruptWord, 0, 2};
  return Ioctl(QVVXD_IOCTL_READ_REG, &word, sizeof word, &word, sizeof word) && word.value != 0xFFFFFFFFu;
}

uint8_t* PciLink::Frame(uint64_t n) const {
  if (!linear_ || !slots_)
    return nullptr;
  if (listed_)
    return own_.get() + size_t(n % slots_) * frameBytes_;
  return linear_ + size_t(n % slots_) * frameBytes_;
}

} // namespace ostrel

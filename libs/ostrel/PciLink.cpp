// The driver requests of a controller on a first-line PCI card of the machine.
// Clear, release and event requests act on the driver's current controller,
// so each is preceded by a request naming this one.
#include "libs/ostrel/PciLink.h"

#include "libs/ostrel/KernelLink.h"
#include "platform/win32/DeviceIo.h"

namespace ostrel {

using namespace qvvxd;

namespace {
// The card's bus-master registers in block A and its control word in block B.
constexpr uint32_t kRingAddress = 0, kRingBytes = 4, kFrameBytes = 8, kReleased = 0xC, kRun = 0x10;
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
  win32::CloseHandle(device_);
  device_ = 0;
  linear_ = nullptr;
  physical_ = pages_ = version_ = slots_ = 0;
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
  if (slots_ < 2)
    return false; // the locked-buffer path for frames this large is not built
  frameBytes_ = frameBytes;
  released_ = 0;
  CameraConnector connect = Connector();
  if (!connect || !connect(card_.portA, &feed))
    return false;
  cameraPlugged_ = true;
  return WriteCard(card_.portB + kPciControl, kRunBit) && WriteCard(card_.portA + kRingAddress, physical_) &&
         WriteCard(card_.portA + kRingBytes, slots_ * frameBytes) &&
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
  return linear_ + size_t(n % slots_) * frameBytes_;
}

} // namespace ostrel

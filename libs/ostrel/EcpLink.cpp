// The driver requests of a controller behind the ECP port.
#include "libs/ostrel/EcpLink.h"

#include "libs/ostrel/KernelLink.h"
#include "platform/win32/DeviceIo.h"

namespace ostrel {

using namespace qvvxd;

EcpLink::~EcpLink() { Close(); }

bool EcpLink::Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes) {
  win32::DWORD returned = 0;
  return device_ &&
         win32::DeviceIoControl(device_, code, const_cast<void*>(in), inBytes, out, outBytes, &returned, nullptr);
}

bool EcpLink::WriteEcr(uint8_t value) {
  RegRecord r{place_.port + kEcpEcr, value, 0};
  return Ioctl(QVVXD_IOCTL_WRITE_REG, &r, sizeof r, &r, sizeof r);
}

bool EcpLink::Open(const EcpPlace& place) {
  Close();
  if (!place.present)
    return false;
  const win32::HANDLE h = win32::CreateFile("\\\\.\\QVVXDECP", win32::GENERIC_READ | win32::GENERIC_WRITE, 0,
                                            nullptr, win32::OPEN_EXISTING, win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
  if (h == win32::INVALID_HANDLE_VALUE)
    return false;
  device_ = h;
  place_ = place;
  EcpConfigRecord config{place.port, place.irq, place.channel};
  ConfigRecord echoed{};
  VersionRecord version{};
  DmaBufferRecord buffer{};
  const bool ok = Ioctl(QVVXD_IOCTL_SET_CONFIG, &config, sizeof config, &echoed, sizeof echoed) && CardPresent() &&
                  Ioctl(QVVXD_IOCTL_HOOK_IRQ, nullptr, 0, nullptr, 0) &&
                  Ioctl(QVVXD_IOCTL_GET_DMA_BUFFER, nullptr, 0, &buffer, sizeof buffer) && buffer.linear &&
                  Ioctl(QVVXD_IOCTL_GET_VERSION, nullptr, 0, &version, sizeof version);
  if (!ok) {
    Close();
    return false;
  }
  linear_ = reinterpret_cast<uint8_t*>(buffer.linear);
  pages_ = buffer.pageCount;
  version_ = version.version;
  return true;
}

void EcpLink::Close() {
  if (!device_)
    return;
  StopRing();
  EventRecord none{0, 0};
  Ioctl(QVVXD_IOCTL_SET_EVENT, &none, sizeof none, &none, sizeof none); // answers 1: no handle, as meant
  Ioctl(QVVXD_IOCTL_UNHOOK_IRQ, nullptr, 0, nullptr, 0);
  win32::CloseHandle(device_);
  device_ = 0;
  linear_ = nullptr;
  pages_ = version_ = framesInRing_ = 0;
}

bool EcpLink::SetEvent(uint32_t event) {
  EventRecord r{event ? KernelLink::OpenVxDHandle(event) : 0, event ? 1u : 0u};
  return Ioctl(QVVXD_IOCTL_SET_EVENT, &r, sizeof r, &r, sizeof r);
}

bool EcpLink::StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) {
  StopRing();
  ring_ = RingRecord{};
  ring_.frameSize = frameBytes;
  if (!Ioctl(QVVXD_IOCTL_START_RING, &ring_, sizeof ring_, &ring_, sizeof ring_))
    return false;
  StatusRecord s{};
  if (!Ioctl(QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, kEcpStatusBytes))
    return false;
  const uint32_t perFrame = ring_.layout == 1 ? 1 : ring_.perBlock + ring_.partialBlock;
  framesInRing_ = perFrame ? s.transfersInRing / perFrame : 0;
  CameraConnector connect = Connector();
  if (!connect || !connect(place_.port, &feed))
    return false;
  cameraPlugged_ = true;
  return WriteEcr(kEcrRearmed); // the port's DMA runs
}

void EcpLink::StopRing() {
  if (!cameraPlugged_)
    return;
  WriteEcr(kEcrDmaStopped);
  if (CameraConnector connect = Connector())
    connect(place_.port, nullptr);
  cameraPlugged_ = false;
}

bool EcpLink::Poll(uint32_t* framesReady, bool* overrun) {
  StatusRecord s{};
  if (!Ioctl(QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, kEcpStatusBytes))
    return false;
  // Every transfer programmed and not released is finished but the one armed;
  // after an overrun none is armed.
  const uint32_t armed = s.overrun ? 0 : 1;
  const uint32_t perFrame = ring_.layout == 1 ? 1 : ring_.perBlock + ring_.partialBlock;
  const uint32_t finished = s.transfersOutstanding > armed ? s.transfersOutstanding - armed : 0;
  *framesReady = perFrame ? finished / perFrame : 0;
  *overrun = s.overrun != 0;
  return true;
}

void EcpLink::Release() { Ioctl(QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0); }

bool EcpLink::CardPresent() {
  // A port nobody drives reads all ones (sign-extended).
  RegRecord ecr{place_.port + kEcpEcr, 0, 0};
  return Ioctl(QVVXD_IOCTL_READ_REG, &ecr, sizeof ecr, &ecr, sizeof ecr) && ecr.value != 0xFFFFFFFFu;
}

uint8_t* EcpLink::Frame(uint64_t n) const {
  if (!linear_ || !framesInRing_)
    return nullptr;
  const uint32_t slot = uint32_t(n % framesInRing_);
  if (ring_.layout == 1)
    return linear_ + size_t(slot / ring_.perBlock) * kEcpBlockSize + size_t(slot % ring_.perBlock) * ring_.frameSize;
  return linear_ + size_t(slot) * (ring_.perBlock + ring_.partialBlock) * kEcpBlockSize;
}

} // namespace ostrel

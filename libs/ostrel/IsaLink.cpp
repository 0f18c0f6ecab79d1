// The driver requests of a controller on the ISA card.
#include "libs/ostrel/IsaLink.h"

#include "libs/ostrel/KernelLink.h"
#include "platform/win32/DeviceIo.h"
#include "platform/win32/Module.h"

namespace ostrel {

using namespace qvvxd;

CameraConnector Connector() {
  static CameraConnector fn = [] {
    win32::HMODULE m = win32::LoadLibrary("VMM.VXD");
    return m ? reinterpret_cast<CameraConnector>(win32::GetProcAddress(m, "VmmCard_ConnectCamera")) : nullptr;
  }();
  return fn;
}

IsaLink::~IsaLink() { Close(); }

bool IsaLink::Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes) {
  win32::DWORD returned = 0;
  return device_ &&
         win32::DeviceIoControl(device_, code, const_cast<void*>(in), inBytes, out, outBytes, &returned, nullptr);
}

bool IsaLink::Open(uint32_t ioBase, uint32_t irq) {
  Close();
  const win32::HANDLE h = win32::CreateFile("\\\\.\\QVVXDISA", win32::GENERIC_READ | win32::GENERIC_WRITE, 0,
                                            nullptr, win32::OPEN_EXISTING, win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
  if (h == win32::INVALID_HANDLE_VALUE)
    return false;
  device_ = h;
  port_ = ioBase;
  ConfigRecord config{ioBase, irq};
  VersionRecord version{};
  DmaBufferRecord buffer{};
  const bool ok = Ioctl(QVVXD_IOCTL_SET_CONFIG, &config, sizeof config, &config, sizeof config) && CardPresent() &&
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

void IsaLink::Close() {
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

bool IsaLink::SetEvent(uint32_t event) {
  EventRecord r{event ? KernelLink::OpenVxDHandle(event) : 0, event ? 1u : 0u};
  return Ioctl(QVVXD_IOCTL_SET_EVENT, &r, sizeof r, &r, sizeof r);
}

bool IsaLink::StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) {
  StopRing();
  ring_ = RingRecord{};
  ring_.frameSize = frameBytes;
  ring_.ringMode = kRingStopWhenFull;
  if (!Ioctl(QVVXD_IOCTL_START_RING, &ring_, sizeof ring_, &ring_, sizeof ring_))
    return false;
  StatusRecord s{};
  Status(&s);
  const uint32_t perFrame = ring_.layout == 1 ? 1 : ring_.perBlock + ring_.partialBlock;
  framesInRing_ = perFrame ? s.transfersInRing / perFrame : 0;
  CameraConnector connect = Connector();
  if (!connect || !connect(port_, &feed))
    return false;
  cameraPlugged_ = true;
  RegRecord run{port_ + kIsaControl, 1, 1};
  return Ioctl(QVVXD_IOCTL_WRITE_REG, &run, sizeof run, &run, sizeof run);
}

void IsaLink::StopRing() {
  if (!cameraPlugged_)
    return;
  RegRecord stop{port_ + kIsaControl, 0, 1};
  Ioctl(QVVXD_IOCTL_WRITE_REG, &stop, sizeof stop, &stop, sizeof stop);
  if (CameraConnector connect = Connector())
    connect(port_, nullptr);
  cameraPlugged_ = false;
}

bool IsaLink::Status(StatusRecord* status) {
  return Ioctl(QVVXD_IOCTL_GET_STATUS, nullptr, 0, status, sizeof *status);
}

bool IsaLink::Poll(uint32_t* framesReady, bool* overrun) {
  StatusRecord s{};
  if (!Status(&s))
    return false;
  *framesReady = s.framesReady;
  *overrun = s.overrun != 0;
  return true;
}

void IsaLink::Release() { Ioctl(QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0); }

bool IsaLink::CardPresent() {
  RegRecord id{port_ + kIsaIdentity, 0, 1};
  return Ioctl(QVVXD_IOCTL_READ_REG, &id, sizeof id, &id, sizeof id) && id.value == kIsaIdentityValue;
}

uint8_t* IsaLink::Frame(uint64_t n) const {
  if (!linear_ || !framesInRing_)
    return nullptr;
  const uint32_t slot = uint32_t(n % framesInRing_);
  if (ring_.layout == 1)
    return linear_ + size_t(slot / ring_.perBlock) * kIsaBlockSize + size_t(slot % ring_.perBlock) * ring_.frameSize;
  return linear_ + size_t(slot) * (ring_.perBlock + ring_.partialBlock) * kIsaBlockSize;
}

} // namespace ostrel

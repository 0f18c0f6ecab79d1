// The requests both block-DMA drivers answer alike.
#include "libs/ostrel/RingLink.h"

#include "libs/ostrel/KernelLink.h"
#include "platform/win32/DeviceIo.h"

namespace ostrel {

using namespace qvvxd;

// Talks to the driver through one device handle; each request goes through Ioctl, which fails
// while no device is open. An open runs OpenDevice, the configuration request and FinishOpen in
// that order, and CloseDevice undoes them. StartRingRecord keeps the layout the driver writes back
// in ring_, and Frame later turns a frame number into an address from it and the mapped buffer,
// without asking the driver.
bool RingLink::Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes) {
  win32::DWORD returned = 0;
  return device_ &&
         win32::DeviceIoControl(device_, code, const_cast<void*>(in), inBytes, out, outBytes, &returned, nullptr);
}

bool RingLink::OpenDevice(uint32_t port) {
  bufferMissing_ = false;
  const std::string path = std::string("\\\\.\\") + device_name_;
  const win32::HANDLE h = win32::CreateFile(path.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE, 0, nullptr,
                                            win32::OPEN_EXISTING, win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
  if (h == win32::INVALID_HANDLE_VALUE)
    return false;
  device_ = h;
  port_ = port;
  return true;
}

bool RingLink::FinishOpen() {
  VersionRecord version{};
  DmaBufferRecord buffer{};
  if (!Ioctl(QVVXD_IOCTL_HOOK_IRQ, nullptr, 0, nullptr, 0))
    return false;
  if (!Ioctl(QVVXD_IOCTL_GET_DMA_BUFFER, nullptr, 0, &buffer, sizeof buffer) || !buffer.linear) {
    // Tells this failure from the others. CloseDevice leaves the flag set, so it can still be read
    // after the failed open, until the next OpenDevice clears it.
    bufferMissing_ = true;
    return false;
  }
  if (!Ioctl(QVVXD_IOCTL_GET_VERSION, nullptr, 0, &version, sizeof version))
    return false;
  linear_ = reinterpret_cast<uint8_t*>(buffer.linear);
  pages_ = buffer.pageCount;
  version_ = version.version;
  return true;
}

void RingLink::CloseDevice() {
  if (!device_)
    return;
  // The event and the interrupt hook go first, while Ioctl still has a handle to send through.
  EventRecord none{0, 0};
  Ioctl(QVVXD_IOCTL_SET_EVENT, &none, sizeof none, &none, sizeof none); // answers 1: no handle, as meant
  Ioctl(QVVXD_IOCTL_UNHOOK_IRQ, nullptr, 0, nullptr, 0);
  win32::CloseHandle(device_);
  device_ = 0;
  linear_ = nullptr;
  pages_ = version_ = framesInRing_ = 0;
}

bool RingLink::SetEvent(uint32_t event) {
  EventRecord r{event ? KernelLink::OpenVxDHandle(event) : 0, event ? 1u : 0u};
  return Ioctl(QVVXD_IOCTL_SET_EVENT, &r, sizeof r, &r, sizeof r);
}

bool RingLink::Status(StatusRecord* status) {
  *status = StatusRecord{};
  return Ioctl(QVVXD_IOCTL_GET_STATUS, nullptr, 0, status, statusBytes_);
}

bool RingLink::StartRingRecord(uint32_t frameBytes, uint32_t mode) {
  ring_ = RingRecord{};
  ring_.frameSize = frameBytes;
  ring_.ringMode = mode;
  framesInRing_ = 0;
  if (!Ioctl(QVVXD_IOCTL_START_RING, &ring_, sizeof ring_, &ring_, sizeof ring_))
    return false;
  StatusRecord s{};
  if (!Status(&s))
    return false;
  // In layout 1 a transfer is one frame; otherwise a frame takes perBlock + partialBlock
  // transfers. With 2 + 1 and 12 transfers in the ring, it holds 4 frames.
  const uint32_t perFrame = ring_.layout == 1 ? 1 : ring_.perBlock + ring_.partialBlock;
  framesInRing_ = perFrame ? s.transfersInRing / perFrame : 0;
  return true;
}

bool RingLink::PlugCamera(const VmmCameraFeed& feed) {
  CameraConnector connect = Connector();
  if (!connect || !connect(port_, &feed))
    return false;
  cameraPlugged_ = true;
  return true;
}

void RingLink::UnplugCamera() {
  if (CameraConnector connect = Connector())
    connect(port_, nullptr);
  cameraPlugged_ = false;
}

void RingLink::Release() { Ioctl(QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0); }

uint8_t* RingLink::Frame(uint64_t n) const {
  if (!linear_ || !framesInRing_)
    return nullptr;
  const uint32_t slot = uint32_t(n % framesInRing_);
  // Layout 1 packs perBlock frames into a block: at 4 a block, slot 5 lies at blockSize_ +
  // frameSize. Otherwise each frame starts on a block of its own.
  if (ring_.layout == 1)
    return linear_ + size_t(slot / ring_.perBlock) * blockSize_ + size_t(slot % ring_.perBlock) * ring_.frameSize;
  return linear_ + size_t(slot) * (ring_.perBlock + ring_.partialBlock) * blockSize_;
}

} // namespace ostrel

// What the controller's links to the two block-DMA drivers share (the ISA card's
// QVVXDISA and the ECP port's QVVXDECP): the device opened and configured, the
// line hooked, the buffer mapped, the frame event registered, the ring started
// with its frames in place on the driver's blocks, the camera plugged into the
// card or port, frames released. Calls come under the controller's lock.
#pragma once

#include "drivers/win95/isa/Qvvxdisa.h"
#include "libs/ostrel/CardLink.h"

#include <cstdint>

namespace ostrel {

class RingLink : public CardLink {
public:
  ~RingLink() override = default;
  RingLink(const RingLink&) = delete;
  RingLink& operator=(const RingLink&) = delete;

  bool IsOpen() const override { return device_ != 0; }
  // Points the driver's signal at a Win32 event of the controller (0: none).
  bool SetEvent(uint32_t event) override;
  void Release() override;
  // Frame n of the run (0-based), in place in the buffer.
  uint8_t* Frame(uint64_t n) const override;
  uint32_t Pages() const override { return pages_; }
  uint32_t Version() const override { return version_; }
  uint32_t FramesInRing() const override { return framesInRing_; }
  bool BufferMissing() const override { return bufferMissing_; }

protected:
  RingLink(const char* device, uint32_t blockSize, uint32_t statusBytes)
      : device_name_(device), blockSize_(blockSize), statusBytes_(statusBytes) {}
  bool Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes);
  // Opens the driver and sends SET_CONFIG; then present() must hold, and the line
  // is hooked, the buffer mapped and the version read. False leaves nothing open.
  template <typename Present>
  bool OpenWith(uint32_t port, const void* config, uint32_t inBytes, void* echo, uint32_t outBytes, Present present) {
    if (!OpenDevice(port))
      return false;
    if (Ioctl(qvvxd::QVVXD_IOCTL_SET_CONFIG, config, inBytes, echo, outBytes) && present() && FinishOpen())
      return true;
    CloseDevice();
    return false;
  }
  // Clears the event, unhooks and closes (the ring stopped first by the caller).
  void CloseDevice();
  // START_RING for frames of frameBytes; the frames the ring holds follow.
  bool StartRingRecord(uint32_t frameBytes, uint32_t mode);
  bool Status(qvvxd::StatusRecord* status);
  bool PlugCamera(const VmmCameraFeed& feed);
  void UnplugCamera();
  bool Plugged() const { return cameraPlugged_; }
  uint32_t Port() const { return port_; }
  const qvvxd::RingRecord& Ring() const { return ring_; }

private:
  bool OpenDevice(uint32_t port);
  bool FinishOpen();

  const char* device_name_;
  const uint32_t blockSize_, statusBytes_;
  uint32_t device_ = 0;
  uint32_t port_ = 0;
  uint8_t* linear_ = nullptr;
  uint32_t pages_ = 0, version_ = 0;
  qvvxd::RingRecord ring_{};
  uint32_t framesInRing_ = 0;
  bool cameraPlugged_ = false;
  bool bufferMissing_ = false;
};

} // namespace ostrel

// A controller's way to its camera interface behind the ECP parallel port of
// the simulated machine: the QVVXDECP driver, opened by ApplyInterface on
// interface 17 with the port, IRQ and DMA channel the machine's port has. A run
// starts the ring (64 KB blocks, stop when full) and the port's DMA; frames are
// read in place in the buffer and each is released so the transfers go on.
// Calls come under the controller's lock; the camera's data is sent on the
// port's thread.
#pragma once

#include "drivers/win95/ecp/Qvvxdecp.h"
#include "libs/ostrel/CardLink.h"

#include <cstdint>

namespace ostrel {

// The machine's ECP port; present false when it has none.
struct EcpPlace {
  bool present = false;
  uint32_t port = 0x378, irq = 7, channel = 3;
};

class EcpLink : public CardLink {
public:
  EcpLink() = default;
  ~EcpLink() override;
  EcpLink(const EcpLink&) = delete;
  EcpLink& operator=(const EcpLink&) = delete;

  // False (and nothing kept open) when the driver, its buffer or the port is missing.
  bool Open(const EcpPlace& place);
  void Close();
  bool IsOpen() const override { return device_ != 0; }
  bool SetEvent(uint32_t event) override;
  bool StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) override;
  void StopRing() override;
  // Frames finished and not released: the transfers outstanding less the one armed.
  bool Poll(uint32_t* framesReady, bool* overrun) override;
  void Release() override;
  bool CardPresent() override;
  uint8_t* Frame(uint64_t n) const override;
  uint32_t Pages() const override { return pages_; }
  // One slot less: the next transfer is armed as soon as the one before ends.
  uint32_t FramesInRing() const override { return framesInRing_ ? framesInRing_ - 1 : 0; }
  uint32_t Version() const override { return version_; }

private:
  bool Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes);
  bool WriteEcr(uint8_t value);

  uint32_t device_ = 0;
  EcpPlace place_;
  uint8_t* linear_ = nullptr;
  uint32_t pages_ = 0, version_ = 0;
  qvvxd::RingRecord ring_{};
  uint32_t framesInRing_ = 0;
  bool cameraPlugged_ = false;
};

} // namespace ostrel

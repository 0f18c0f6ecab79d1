// A controller's way to its camera interface behind the ECP parallel port of
// the simulated machine: the QVVXDECP driver, opened by ApplyInterface on
// interface 17 with the port, IRQ and DMA channel the machine's port has. A run
// starts the ring (64 KB blocks, stop when full) and the port's DMA; frames are
// read in place in the buffer and each is released so the transfers go on.
// Calls come under the controller's lock; the camera's data is sent on the
// port's thread.
#pragma once

#include "drivers/win95/ecp/Qvvxdecp.h"
#include "libs/ostrel/RingLink.h"

#include <cstdint>

namespace ostrel {

// The machine's ECP port; present false when it has none.
struct EcpPlace {
  bool present = false;
  uint32_t port = 0x378, irq = 7, channel = 3;
};

class EcpLink : public RingLink {
public:
  EcpLink() : RingLink("QVVXDECP", qvvxd::kEcpBlockSize, qvvxd::kEcpStatusBytes) {}
  ~EcpLink() override;

  // False (and nothing kept open) when the driver, its buffer or the port is missing.
  bool Open(const EcpPlace& place);
  void Close();
  bool StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) override;
  void StopRing() override;
  // Frames finished and not released: the transfers outstanding less the one armed.
  bool Poll(uint32_t* framesReady, bool* overrun) override;
  bool CardPresent() override;
  // One slot less: the next transfer is armed as soon as the one before ends.
  uint32_t FramesInRing() const override {
    const uint32_t n = RingLink::FramesInRing();
    return n ? n - 1 : 0;
  }

private:
  bool WriteEcr(uint8_t value);
};

} // namespace ostrel

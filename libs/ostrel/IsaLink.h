// A controller's way to its ISA interface card: the QVVXDISA driver of the
// simulated machine, opened by ApplyInterface on interface 2. It configures
// the card's port and IRQ, hooks the interrupt, maps the DMA buffer and
// registers the controller's frame event; a run starts the ring (stop when
// full) and the card, and frames are read in place in the buffer. Calls come
// under the controller's lock; the camera's data is sent on the card's thread.
#pragma once

#include "libs/ostrel/RingLink.h"

#include <cstdint>

namespace ostrel {

class IsaLink : public RingLink {
public:
  IsaLink() : RingLink("QVVXDISA", qvvxd::kIsaBlockSize, sizeof(qvvxd::StatusRecord)) {}
  ~IsaLink() override;

  // False (and nothing kept open) when the driver, its buffer or the card is missing.
  bool Open(uint32_t ioBase, uint32_t irq);
  void Close();
  // Starts the ring for frames of frameBytes and the card with the camera's
  // data; false when no whole frame fits the ring.
  bool StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) override;
  // Stops the card and unplugs the camera (waits for a block being sent: call
  // without the controller's lock).
  void StopRing() override;
  bool Poll(uint32_t* framesReady, bool* overrun) override;
  // The card answers its identity (false once it is gone).
  bool CardPresent() override;

private:
  bool WriteControl(uint32_t value);
};

} // namespace ostrel

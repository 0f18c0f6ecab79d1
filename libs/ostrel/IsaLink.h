// A controller's way to its ISA interface card: the QVVXDISA driver of the
// simulated machine, opened by ApplyInterface on interface 2. It configures
// the card's port and IRQ, hooks the interrupt, maps the DMA buffer and
// registers the controller's frame event; a run starts the ring (stop when
// full) and the card, and frames are read in place in the buffer. Calls come
// under the controller's lock; the camera's data is sent on the card's thread.
#pragma once

#include "drivers/vmm/VmmApi.h"
#include "libs/ostrel/CardLink.h"
#include "drivers/win95/isa/Qvvxdisa.h"

#include <cstdint>

namespace ostrel {

class IsaLink : public CardLink {
public:
  IsaLink() = default;
  ~IsaLink() override;
  IsaLink(const IsaLink&) = delete;
  IsaLink& operator=(const IsaLink&) = delete;

  // False (and nothing kept open) when the driver, its buffer or the card is missing.
  bool Open(uint32_t ioBase, uint32_t irq);
  void Close();
  bool IsOpen() const override { return device_ != 0; }

  // Points the driver's signal at a Win32 event of the controller (0: none).
  bool SetEvent(uint32_t event) override;
  // Starts the ring for frames of frameBytes and the card with the camera's
  // data; false when no whole frame fits the ring.
  bool StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) override;
  // Stops the card and unplugs the camera (waits for a block being sent: call
  // without the controller's lock).
  void StopRing() override;
  bool Status(qvvxd::StatusRecord* status);
  bool Poll(uint32_t* framesReady, bool* overrun) override;
  void Release() override;
  // The card answers its identity (false once it is gone).
  bool CardPresent() override;
  // Frame n of the run (0-based), in place in the buffer.
  uint8_t* Frame(uint64_t n) const override;
  uint32_t FramesInRing() const override { return framesInRing_; }
  uint32_t Pages() const override { return pages_; }
  uint32_t Version() const override { return version_; }

private:
  bool Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes);

  uint32_t device_ = 0;
  uint32_t port_ = 0;
  uint8_t* linear_ = nullptr;
  uint32_t pages_ = 0, version_ = 0;
  qvvxd::RingRecord ring_{};
  uint32_t framesInRing_ = 0;
  bool cameraPlugged_ = false;
};

} // namespace ostrel

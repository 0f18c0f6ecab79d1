// A controller's way to its first-line PCI card when the card sits on the
// simulated machine: the QVVXDPCI driver, one of its up to ten controllers.
// ApplyInterface configures the card's blocks and IRQ, hooks the shared line,
// takes the controller's slice of the DMA buffer and registers the frame
// event (every frame); a run programs the card's frame ring in the slice and
// starts it, and frames are read in place there. Calls come under the
// controller's lock; the camera's data is sent on the card's thread.
#pragma once

#include "drivers/win95/pci/Qvvxdpci.h"
#include "libs/ostrel/CardLink.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ostrel {

// The card's place on the machine: the driver's controller index and its register blocks.
struct MachineCard {
  int32_t index = -1;
  uint32_t portA = 0, portB = 0, irq = 11;
};

class PciLink : public CardLink {
public:
  PciLink() = default;
  ~PciLink() override;
  PciLink(const PciLink&) = delete;
  PciLink& operator=(const PciLink&) = delete;

  // False (and nothing kept open) when the driver, its buffer or the card is missing.
  bool Open(const MachineCard& card);
  void Close();
  bool IsOpen() const override { return device_ != 0; }
  bool SetEvent(uint32_t event) override;
  // Frames the slice cannot hold two of go to the controller's own buffer,
  // locked for the card and described to it in the slice.
  bool StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) override;
  void StopRing() override;
  bool Poll(uint32_t* framesReady, bool* overrun) override;
  void Release() override;
  bool CardPresent() override;
  uint8_t* Frame(uint64_t n) const override;
  uint32_t Pages() const override { return pages_; }
  uint32_t FramesInRing() const override { return slots_; }
  uint32_t Version() const override { return version_; }

private:
  bool Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes);
  bool Status(qvvxd::PciStatusRecord* status); // also names this controller for what follows
  bool Slice();
  bool WriteCard(uint32_t port, uint32_t value);
  bool LockOwnBuffer(uint32_t frameBytes);

  uint32_t device_ = 0;
  MachineCard card_;
  uint8_t* linear_ = nullptr;
  uint32_t physical_ = 0, pages_ = 0, version_ = 0;
  uint32_t frameBytes_ = 0, slots_ = 0, released_ = 0;
  bool cameraPlugged_ = false;
  // The controller's own frame buffer (page-aligned), locked while the device is open.
  struct FreeBuffer {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeBuffer> own_;
  size_t ownBytes_ = 0;
  std::vector<qvvxd::PciRegion> regions_;
  bool listed_ = false;
};

} // namespace ostrel

// A controller's way to an interface card of the simulated machine through
// its driver: the ISA card (IsaLink) or a first-line PCI card (PciLink). The
// controller's card path (SimControllerIsa.cpp) runs over either.
#pragma once

#include "drivers/vmm/VmmApi.h"

#include <cstdint>

namespace ostrel {

// The cable between camera and card in the machine stand-in (VmmCard_ConnectCamera); null without it.
using CameraConnector = int32_t (*)(uint32_t port, const VmmCameraFeed* feed);
CameraConnector Connector();

class CardLink {
public:
  virtual ~CardLink() = default;
  virtual bool IsOpen() const = 0;
  // Points the driver's signal at a Win32 event of the controller (0: none).
  virtual bool SetEvent(uint32_t event) = 0;
  // Starts the frame ring and the card with the camera's data.
  virtual bool StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) = 0;
  // Stops the card and unplugs the camera (call without the controller's lock).
  virtual void StopRing() = 0;
  // Frames waiting, and whether the run ended in an overrun or a stop.
  virtual bool Poll(uint32_t* framesReady, bool* overrun) = 0;
  virtual void Release() = 0;
  virtual bool CardPresent() = 0;
  // Frame n of the run (0-based), in place in the buffer.
  virtual uint8_t* Frame(uint64_t n) const = 0;
  virtual uint32_t Pages() const = 0;
  // Whole frames the started ring holds.
  virtual uint32_t FramesInRing() const = 0;
  virtual uint32_t Version() const = 0;
  // The last open found card and driver but the driver had no DMA buffer.
  virtual bool BufferMissing() const { return false; }
};

} // namespace ostrel

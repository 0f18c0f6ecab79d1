// The driver requests of a controller on the ISA card.
#include "libs/ostrel/IsaLink.h"

#include "platform/win32/Module.h"

namespace ostrel {

using namespace qvvxd;

// The module is loaded and the function looked up on the first call, and C++ makes that
// initialisation thread-safe. The result is kept either way, so a null from a missing module or
// function stays null for later calls.
CameraConnector Connector() {
  static CameraConnector fn = [] {
    win32::HMODULE m = win32::LoadLibrary("VMM.VXD");
    return m ? reinterpret_cast<CameraConnector>(win32::GetProcAddress(m, "VmmCard_ConnectCamera")) : nullptr;
  }();
  return fn;
}

// Close reaches StopRing of this class here, while the object is still whole; from the base
// destructor the override would no longer be called.
IsaLink::~IsaLink() { Close(); }

bool IsaLink::Open(uint32_t ioBase, uint32_t irq) {
  Close();
  ConfigRecord config{ioBase, irq};
  return OpenWith(ioBase, &config, sizeof config, &config, sizeof config, [this] { return CardPresent(); });
}

void IsaLink::Close() {
  StopRing();
  CloseDevice();
}

bool IsaLink::WriteControl(uint32_t value) {
  RegRecord r{Port() + kIsaControl, value, 1};
  return Ioctl(QVVXD_IOCTL_WRITE_REG, &r, sizeof r, &r, sizeof r);
}

bool IsaLink::StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) {
  StopRing();
  // The ring is set up and the camera plugged before the card is told to run; a step that fails
  // skips the ones after it.
  return StartRingRecord(frameBytes, kRingStopWhenFull) && PlugCamera(feed) && WriteControl(1);
}

void IsaLink::StopRing() {
  // Close and StartRing come through here whether or not a run is on, so without a plugged camera
  // the card's control register is left alone.
  if (!Plugged())
    return;
  WriteControl(0);
  UnplugCamera();
}

bool IsaLink::Poll(uint32_t* framesReady, bool* overrun) {
  StatusRecord s{};
  // On failure neither output is written, so the caller must look at them only after true.
  if (!Status(&s))
    return false;
  *framesReady = s.framesReady;
  *overrun = s.overrun != 0;
  return true;
}

bool IsaLink::CardPresent() {
  RegRecord id{Port() + kIsaIdentity, 0, 1};
  return Ioctl(QVVXD_IOCTL_READ_REG, &id, sizeof id, &id, sizeof id) && id.value == kIsaIdentityValue;
}

} // namespace ostrel

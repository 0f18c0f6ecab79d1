// The driver requests of a controller behind the ECP port.
#include "libs/ostrel/EcpLink.h"

namespace ostrel {

using namespace qvvxd;

EcpLink::~EcpLink() { Close(); }

bool EcpLink::WriteEcr(uint8_t value) {
  RegRecord r{Port() + kEcpEcr, value, 0};
  return Ioctl(QVVXD_IOCTL_WRITE_REG, &r, sizeof r, &r, sizeof r);
}

bool EcpLink::Open(const EcpPlace& place) {
  Close();
  if (!place.present)
    return false;
  EcpConfigRecord config{place.port, place.irq, place.channel};
  ConfigRecord echoed{};
  return OpenWith(place.port, &config, sizeof config, &echoed, sizeof echoed, [this] { return CardPresent(); });
}

void EcpLink::Close() {
  StopRing();
  CloseDevice();
}

bool EcpLink::StartRing(uint32_t frameBytes, const VmmCameraFeed& feed) {
  StopRing();
  // The ring mode is the driver's own (stop when full).
  return StartRingRecord(frameBytes, 0) && PlugCamera(feed) && WriteEcr(kEcrRearmed); // the port's DMA runs
}

void EcpLink::StopRing() {
  if (!Plugged())
    return;
  WriteEcr(kEcrDmaStopped);
  UnplugCamera();
}

bool EcpLink::Poll(uint32_t* framesReady, bool* overrun) {
  StatusRecord s{};
  if (!Status(&s))
    return false;
  // Every transfer programmed and not released is finished but the one armed;
  // after an overrun none is armed.
  const uint32_t armed = s.overrun ? 0 : 1;
  const uint32_t perFrame = Ring().layout == 1 ? 1 : Ring().perBlock + Ring().partialBlock;
  const uint32_t finished = s.transfersOutstanding > armed ? s.transfersOutstanding - armed : 0;
  *framesReady = perFrame ? finished / perFrame : 0;
  *overrun = s.overrun != 0;
  return true;
}

bool EcpLink::CardPresent() {
  // A port nobody drives reads all ones (sign-extended).
  RegRecord ecr{Port() + kEcpEcr, 0, 0};
  return Ioctl(QVVXD_IOCTL_READ_REG, &ecr, sizeof ecr, &ecr, sizeof ecr) && ecr.value != 0xFFFFFFFFu;
}

} // namespace ostrel

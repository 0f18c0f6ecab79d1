// A simulated controller on an interface card of the machine (the ISA card, or
// a first-line PCI card put there): frames go through the card into the
// driver's buffer and are read there in place. Runs under
// the controller's lock except IsaFill, which the card's thread calls.
#include "libs/ostrel/SimController.h"

#include "libs/ostrel/KernelLink.h"
#include "libs/ostrel/PciLink.h"

namespace ostrel {

namespace {
constexpr int32_t kEcpInterface = 17; // "ECP Parallel Port (Fast)"
} // namespace

int32_t SimController::ApplyInterface() {
  std::lock_guard lock(mu_);
  if (dead_)
    return 0;
  if (!OnCardPath()) {
    CloseIsa();
    return 1;
  }
  return OpenIsa() ? 1 : 0;
}

bool SimController::OnMachineCard() {
  // Interfaces 11, 19 and 20 are first-line PCI cards: on the machine, their driver serves them.
  const int32_t iface = Long(EXP_INTERFACE_CARD);
  return machineCard_.index >= 0 && (iface == 11 || iface == 19 || iface == 20);
}

bool SimController::OnCardPath() {
  const int32_t iface = Long(EXP_INTERFACE_CARD);
  return iface == kIsaInterface || OnMachineCard() || (iface == kEcpInterface && ecpPort_.present);
}

bool SimController::OpenIsa() {
  CloseIsa();
  // Every type on the ISA interface has the card's port and line as its parameters.
  const int32_t port = Long(EXP_IO_ADDRESS1);
  const int32_t irq = Long(EXP_INTERRUPT);
  // Kept also when the card cannot be had: a run on interface 2 then fails
  // instead of taking another way.
  if (Long(EXP_INTERFACE_CARD) == kEcpInterface) {
    auto ecp = std::make_unique<EcpLink>();
    const bool opened = ecp->Open(ecpPort_);
    isa_ = std::move(ecp);
    if (!opened)
      return false;
  } else if (OnMachineCard()) {
    auto pci = std::make_unique<PciLink>();
    const bool opened = pci->Open(machineCard_);
    isa_ = std::move(pci);
    if (!opened)
      return false;
  } else {
    auto isa = std::make_unique<IsaLink>();
    const bool opened = isa->Open(uint32_t(port), uint32_t(irq));
    isa_ = std::move(isa);
    if (!opened)
      return false;
  }
  if (!eventHandle_)
    eventHandle_ = KernelLink::CreateEvent(0, 0, eventName_.c_str());
  return isa_->SetEvent(eventHandle_);
}

void SimController::CloseIsa() {
  IsaStop();
  isa_.reset();
  isaHeld_ = false;
}

bool SimController::IsaStart() {
  if (!isa_ && !OpenIsa())
    return false;
  if (!isa_->IsOpen())
    return false;
  IsaStop();
  isaFrameBytes_ = generator_.FrameBytes();
  isaWanted_ = uint64_t(framesWanted_);
  isaConsumed_ = 0;
  isaHeld_ = false;
  isaPeriod_ = FramePeriodSeconds();
  isaStart_ = Clock::now();
  isaReaderPaced_ = readerPaced_;
  isaReleased_ = 0;
  if (isaFrameBytes_ == 0 || isaFrameBytes_ > UINT32_MAX || !isa_->SetEvent(eventHandle_))
    return false;
  isaRun_ = true;
  isaRingFrames_ = 0;
  if (!isa_->StartRing(uint32_t(isaFrameBytes_), VmmCameraFeed{this, &SimController::IsaFill})) {
    IsaStop();
    return false;
  }
  {
    std::lock_guard pace(isaPaceMu_);
    isaRingFrames_ = isa_->FramesInRing();
  }
  isaPaceCv_.notify_all();
  acquiring_ = true;
  return true;
}

void SimController::IsaStop() {
  {
    std::lock_guard pace(isaPaceMu_);
    isaRun_ = false;
  }
  isaPaceCv_.notify_all();
  // The camera's fill takes no controller lock, so unplugging it may wait here.
  if (isa_)
    isa_->StopRing();
  acquiring_ = false;
}

int32_t SimController::IsaFill(void* self, uint8_t* dst, uint64_t offset, uint32_t bytes) {
  auto* c = static_cast<SimController*>(self);
  if (!c->isaRun_ || c->isaFrameBytes_ == 0)
    return 0;
  const uint64_t frame = offset / c->isaFrameBytes_, within = offset % c->isaFrameBytes_;
  if (c->isaWanted_ && frame >= c->isaWanted_)
    return 0; // every frame of the run is sent
  if (within == 0 && c->isaReaderPaced_) {
    // As fast as the reader takes the frames: wait for this frame's slot to be released.
    std::unique_lock pace(c->isaPaceMu_);
    c->isaPaceCv_.wait(pace, [c, frame] {
      return !c->isaRun_ || (c->isaRingFrames_ && frame < c->isaReleased_ + c->isaRingFrames_);
    });
    if (!c->isaRun_)
      return 0;
  } else if (within == 0 && c->isaPeriod_ > 0.0) {
    // The frame is read out after its exposure: the card waits for it.
    const auto due = c->isaStart_ + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(c->isaPeriod_ * double(frame + 1)));
    std::unique_lock pace(c->isaPaceMu_);
    c->isaPaceCv_.wait_until(pace, due, [c] { return !c->isaRun_; });
    if (!c->isaRun_)
      return 0;
  }
  c->generator_.RenderBytes(uint32_t(frame), size_t(within), bytes, dst);
  return 1;
}

bool SimController::IsaLong(int32_t id, int32_t* value) {
  if (!isa_->IsOpen()) {
    // A driver without a buffer has none to offer, whatever the card could do.
    if (id != EXP_DMASIZE_VIA_DRIVER || !isa_->BufferMissing())
      return false;
    if (value)
      *value = 0;
    return true;
  }
  int32_t v = 0;
  if (id == EXP_DRIVERVERSION)
    v = int32_t(isa_->Version());
  else if (id == EXP_DMASIZE_VIA_DRIVER)
    v = int32_t(std::min<uint64_t>(uint64_t(isa_->Pages()) * 4096u, INT32_MAX));
  else
    return false;
  if (value)
    *value = v;
  return true;
}

void SimController::IsaWatchCard() {
  // A card that stops answering is a dead controller.
  if (isa_->IsOpen() && !isa_->CardPresent())
    dead_ = true;
}

int32_t SimController::IsaStatus() {
  uint32_t ready = 0;
  bool overrun = false;
  IsaWatchCard();
  if (dead_ || !isa_->Poll(&ready, &overrun))
    return 0;
  int32_t status = configured_ ? OSTREL_STATUS_THREADED : 0;
  if (ready > (isaHeld_ ? 1u : 0u))
    status |= OSTREL_STATUS_FRAME_READY;
  if (overrun)
    status |= OSTREL_STATUS_OVERRUN;
  return status;
}

void* SimController::IsaLock(void** frame, int32_t* bytes, int32_t* status) {
  uint32_t ready = 0;
  bool overrun = false;
  void* p = nullptr;
  if (!isaHeld_ && isa_->Poll(&ready, &overrun) && ready > 0)
    p = isa_->Frame(isaConsumed_);
  if (frame)
    *frame = p;
  if (!p)
    return nullptr;
  isaHeld_ = true;
  if (bytes)
    *bytes = int32_t(isaFrameBytes_);
  if (status)
    *status = int32_t(isaConsumed_ + 1); // 1-based number of this frame
  return p;
}

bool SimController::IsaUnlock() {
  if (!isaHeld_)
    return false;
  isa_->Release();
  ++isaConsumed_;
  if (isaReaderPaced_) {
    {
      std::lock_guard pace(isaPaceMu_);
      ++isaReleased_;
    }
    isaPaceCv_.notify_all();
  }
  isaHeld_ = false;
  ++framesDone_;
  uint32_t ready = 0;
  bool overrun = false;
  // Frames that arrived while this one was held each still need their event.
  if (isa_->Poll(&ready, &overrun) && ready > 0 && eventHandle_)
    KernelLink::SetEvent(eventHandle_);
  return true;
}

} // namespace ostrel

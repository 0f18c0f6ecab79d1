// The simulated hardware's configuration file "SimulatedHardware.ini" in the
// configuration folder (format in docs/simulated-hardware.md): which controller
// sits at which number, its type, chip, noise seed and fault knobs. Read when the manager is
// created; without a file there is one CCD controller on one PCI card.
#pragma once

#include "libs/ostrel/EcpLink.h"

#include <cstdint>
#include <string>

namespace ostrel {

struct SimControllerConfig {
  int32_t type = 10;
  int32_t chip = 0; // 0: the type's default chip
  int32_t card = 1;
  int32_t interfaceCard = 20;
  uint32_t seed = 1;
  bool present = false;
  // Fault knobs (OstrelFault values), set on the controller when it is created;
  // -1 leaves a knob at the controller's default.
  int32_t timeout = -1;
  int32_t badData = -1;
  int32_t overrunAtFrame = -1;
  int32_t dead = -1;
  int32_t realTime = -1;
  int32_t noSwDiag = -1;
  int32_t machine = 0; // 1: its card sits on the simulated machine, served by QVVXDPCI
};

// A [CardN] section's place on the simulated machine.
struct SimCardConfig {
  bool present = false, firstLine = true;
  int32_t portA = -1, portB = -1, irq = 11;
};

class SimConfig {
public:
  static constexpr int kMaxControllers = 10;

  // Reads the file at path; a missing file gives the default configuration.
  void Load(const std::string& path);
  static std::string DefaultPath();

  const SimControllerConfig& Controller(int32_t number) const; // 1-based
  int32_t FirstLineCards() const { return firstLineCards_; }
  // Base address of the first-line PCI card of section [CardN]: its PortA, else
  // 0xE000 + 0x100 x (N - 1).
  int32_t CardBase(int32_t card) const;
  // The machine numbers its first-line cards from 1 in the order it finds them (by section
  // number), so a card taken out renumbers the later ones: the section of card number n, and
  // the number of the card of a section (0 when that card is not in the machine). Without
  // a [CardN] section the numbers are the sections'.
  int32_t SectionOfCard(int32_t number) const;
  int32_t NumberOfCard(int32_t section) const;
  // The driver's controller index and register blocks of the controller's card
  // when its "Machine" key puts it on the simulated machine (index -1 otherwise):
  // the cards put there count in card order, as the machine counts them.
  void MachinePlace(int32_t number, int32_t* index, uint32_t* portA, uint32_t* portB, uint32_t* irq) const;
  // The machine's ECP port ([ECPPort]: Port, IRQ, DMA), where interface 17 reaches its camera.
  const EcpPlace& Ecp() const { return ecp_; }

private:
  SimControllerConfig controllers_[kMaxControllers];
  int32_t firstLineCards_ = 1;
  SimCardConfig cards_[kMaxControllers];
  EcpPlace ecp_;
};

} // namespace ostrel

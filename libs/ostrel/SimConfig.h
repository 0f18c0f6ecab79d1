// The simulated hardware's configuration file "SimulatedHardware.ini" in the
// configuration folder (format in docs/simulated-hardware.md): which controller
// sits at which number, its type, chip and noise seed. Read when the manager is
// created; without a file there is one CCD controller on one PCI card.
#pragma once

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
};

class SimConfig {
public:
  static constexpr int kMaxControllers = 10;

  // Reads the file at path; a missing file gives the default configuration.
  void Load(const std::string& path);
  static std::string DefaultPath();

  const SimControllerConfig& Controller(int32_t number) const; // 1-based
  int32_t FirstLineCards() const { return firstLineCards_; }

private:
  SimControllerConfig controllers_[kMaxControllers];
  int32_t firstLineCards_ = 1;
};

} // namespace ostrel

// Interface-card detection on the PCI bus (the sysfs tree, root overridable)
// plus the simulated cards of the simulated hardware file, and the checks made
// once a controller exists: detector head, stop, NVRAM head record.
// All of it runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace hw {

constexpr uint16_t kCardVendor = 0x10E8;
constexpr uint16_t kFirstLineDevice = 0x801D;
constexpr uint16_t kSecondLineDevice = 0x81E6;

// The PCI tree to read ("/sys/bus/pci/devices" unless overridden) and the
// simulated hardware file ("" for none; default: SimulatedHardware.ini in the
// configuration folder, which without a file stands for one first-line card).
void SetPciSysfsRoot(const std::string& root);
void SetSimulatedHardwareFile(const std::string& path);
void RestoreCardDetectionDefaults();

uint16_t FindPciInterfaceCards(uint16_t device, uint16_t vendor);
bool IsPciBiosPresent(uint8_t* mechanism, uint16_t* interfaceLevel, uint8_t* lastBus);
bool FindPciDevice(uint16_t device, uint16_t vendor, uint16_t index, uint8_t* bus, uint8_t* deviceFunction);
// Simulated cards of a device id in the simulated hardware file.
int32_t CountSimulatedCards(uint16_t device);

int32_t CheckHeadType(bool showMessages);
int32_t StopCurrentController();
// Reads the NVRAM block of the current controller and checks its head record and
// checksum; the checksum length is handed back. A checksum length beyond the
// buffer is refused.
int32_t CheckNvramHeadId(uint8_t* buffer, int32_t location, uint16_t length, uint16_t* checksumLength);

} // namespace hw

// PCI functions are counted from sysfs entries (vendor and device files); the
// simulated cards come from "[CardN]" sections of the simulated hardware file.
#include "hardware/CardDetection.h"

#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "libs/nvram/Nvram.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Paths.h"
#include "platform/win32/PrivateProfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace hw {

namespace {

// Counts interface cards and checks the detector head behind the current controller.
// FindPciInterfaceCards adds the PCI functions listed in sysfs to the simulated cards described in
// an ini file. The setters can redirect both sources; their values are globals guarded by g_mu and
// are read through SimFile and SysfsRoot. The head checks are separate from the counting:
// CheckHeadType asks the controller for its verdict, and CheckNvramHeadId examines a block read
// from the NVRAM itself.
constexpr const char* kDefaultSysfsRoot = "/sys/bus/pci/devices";
// Bounds the index that FindPciInterfaceCards tries, so at most 16 real cards of one kind are
// counted.
constexpr uint16_t kMaxPciIndex = 16;

std::mutex g_mu;
std::string g_sysfsRoot = kDefaultSysfsRoot;
std::string g_simFile;
// Kept apart from g_simFile because an empty path is a setting of its own: it means no simulated
// cards, not the default file.
bool g_simFileDefault = true;

std::string SimFile() {
  // The string is returned by value, so callers can use it after the lock is released.
  std::lock_guard lock(g_mu);
  return g_simFileDefault ? win32::ConfigFolder() + "SimulatedHardware.ini" : g_simFile;
}

std::string SysfsRoot() {
  std::lock_guard lock(g_mu);
  return g_sysfsRoot;
}

// Returns -1 for a file that is missing or holds no number, which cannot equal a 16-bit id. A text
// of "0x1234" loses its prefix and gives 4660.
long long ReadHexFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string text;
  if (!(in >> text))
    return -1;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = text.substr(2);
  const auto v = win32::ParseIntC(text, 16);
  return v ? *v : -1;
}

// Matching functions in a stable (address) order.
std::vector<std::string> MatchingFunctions(uint16_t device, uint16_t vendor) {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code, a root that cannot be opened gives an empty range instead of an
  // exception, hence no matches.
  for (const auto& entry : std::filesystem::directory_iterator(SysfsRoot(), ec)) {
    if (ReadHexFile(entry.path() / "vendor") == vendor && ReadHexFile(entry.path() / "device") == device)
      found.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order. Sorting makes an index passed to FindPciDevice mean
  // the same card on each call while the cards stay the same.
  std::sort(found.begin(), found.end());
  return found;
}

} // namespace

void SetPciSysfsRoot(const std::string& root) {
  std::lock_guard lock(g_mu);
  g_sysfsRoot = root;
}

void SetSimulatedHardwareFile(const std::string& path) {
  std::lock_guard lock(g_mu);
  g_simFile = path;
  g_simFileDefault = false;
}

void RestoreCardDetectionDefaults() {
  std::lock_guard lock(g_mu);
  g_sysfsRoot = kDefaultSysfsRoot;
  g_simFile.clear();
  g_simFileDefault = true;
}

bool IsPciBiosPresent(uint8_t* mechanism, uint16_t* interfaceLevel, uint8_t* lastBus) {
  std::error_code ec;
  if (!std::filesystem::is_directory(SysfsRoot(), ec))
    return false;
  // The values are fixed, not read from the system. The other two outputs are filled only when
  // mechanism is given as well.
  if (mechanism) {
    *mechanism = 1;
    if (interfaceLevel)
      *interfaceLevel = 0x0210;
    if (lastBus)
      *lastBus = 0xFF;
  }
  return true;
}

bool FindPciDevice(uint16_t device, uint16_t vendor, uint16_t index, uint8_t* bus, uint8_t* deviceFunction) {
  const std::vector<std::string> found = MatchingFunctions(device, vendor);
  if (index >= found.size())
    return false;
  // sysfs names are "domain:bus:device.function".
  unsigned domain = 0, b = 0, d = 0, f = 0;
  // The fields are hexadecimal. "0000:03:02.1" gives bus 3 and a deviceFunction of (2 << 3) | 1 =
  // 17. A name that does not parse still counts as found, with the outputs left untouched.
  if (std::sscanf(found[index].c_str(), "%x:%x:%x.%x", &domain, &b, &d, &f) == 4) {
    if (bus)
      *bus = uint8_t(b);
    if (deviceFunction)
      *deviceFunction = uint8_t((d << 3) | (f & 7));
  }
  return true;
}

int32_t CountSimulatedCards(uint16_t device) {
  const std::string file = SimFile();
  if (file.empty())
    return 0;
  if (!win32::FileExists(file))
    return device == kFirstLineDevice ? 1 : 0; // the embedded default: one first-line PCI card
  int32_t n = 0;
  for (const std::string& section : win32::GetPrivateProfileSectionNames(file)) {
    // Accepts any section whose name starts with "card" in either case, such as [Card1] or
    // [CARD2].
    if (section.size() < 4 || !win32::EqualsNoCase(section.substr(0, 4), "card"))
      continue;
    // A section without a Device entry counts as device 0x801D. The prefix is optional: "0x801D"
    // and "801D" give the same id.
    const std::string text = win32::GetPrivateProfileString(section, "Device", "0x801D", file);
    const std::string digits = text.size() > 2 && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
    const auto id = win32::ParseIntC(digits, 16);
    n += id && *id == device;
  }
  return n;
}

uint16_t FindPciInterfaceCards(uint16_t device, uint16_t vendor) {
  int32_t n = 0;
  if (IsPciBiosPresent(nullptr, nullptr, nullptr))
    for (uint16_t i = 0; i < kMaxPciIndex; ++i)
      n += FindPciDevice(device, vendor, i, nullptr, nullptr);
  // Simulated cards exist only under kCardVendor; for another vendor the result is the real cards
  // alone.
  if (vendor == kCardVendor)
    n += CountSimulatedCards(device);
  return uint16_t(n);
}

int32_t CheckHeadType(bool showMessages) {
  ControllerFunctionTable* c = GetCurrentController();
  if (!c)
    return 0;
  // Set before the check below is queried, so that the answer follows a new reading of the head.
  c->SetParam(c, OSTREL_PARAM_HEAD_REREAD, 0);
  int32_t value = 0;
  // A controller that does not answer the query counts as passing. Only a missing controller or
  // one of the two reported states gives 0.
  if (c->GetParam(c, ostrel::EXP_HD_CHECK, &value) != 1)
    return 1;
  if (value == OSTREL_HEAD_MISMATCH || value == OSTREL_HEAD_UNREAD) {
    if (showMessages)
      ShowHardwareMessage(value == OSTREL_HEAD_MISMATCH ? kMsgHeadMismatch : kMsgHeadNotRead,
                          value == OSTREL_HEAD_MISMATCH
                              ? "The Head Type Read From Detector Does Not Match The Type Set Up"
                              : "Failed To Read Head Type From Detector");
    return 0;
  }
  return 1;
}

int32_t StopCurrentController() {
  ControllerFunctionTable* c = GetCurrentController();
  return c ? c->StopController(c) : 0;
}

int32_t CheckNvramHeadId(uint8_t* buffer, int32_t location, uint16_t length, uint16_t* checksumLength) {
  ControllerFunctionTable* c = GetCurrentController();
  // The tests run from left to right, so the read happens only with a controller and a buffer. The
  // buffer may have been overwritten even when the function returns 0 later.
  if (!c || !buffer || !c->ReadNvram(c, location, 0, buffer, length))
    return 0;
  struct Requirement {
    uint16_t id;
    bool optional;
    bool checkValue;
    int32_t value;
  };
  // Each row is an id, whether it may be absent, whether its value is checked, and that value.
  // 0x408D may be absent, but if present it has to equal the location that was read. The last
  // three only have to exist, and 0x5003 supplies the checksum length.
  const Requirement table[] = {
      {0x5000, false, true, 0x5A5A}, {0x5001, false, true, 1003}, {0x408D, true, true, location},
      {0x5002, false, false, 0},     {0x5003, false, false, 0},   {0x5004, false, false, 0},
  };
  int32_t sumLength = 0;
  for (const Requirement& r : table) {
    int32_t v = 0;
    int16_t error = 0;
    if (!_Get_IDLongParam(r.id, &v, 0, buffer, length, &error)) {
      if (r.optional)
        continue;
      return 0;
    }
    if (r.checkValue && v != r.value)
      return 0;
    if (r.id == 0x5003)
      sumLength = v;
  }
  // A checksum over more than the buffer holds would read past it.
  if (sumLength <= 0 || sumLength > length)
    return 0;
  // Stored before the checksum is verified, so the caller has the length even when the result is
  // 0. The cast loses nothing, as sumLength is at most length, itself 16 bits.
  if (checksumLength)
    *checksumLength = uint16_t(sumLength);
  return _Verify_CheckSum(buffer, sumLength) ? 1 : 0;
}

} // namespace hw

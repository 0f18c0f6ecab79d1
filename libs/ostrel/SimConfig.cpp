// Reader of the simulated hardware file; tolerant of blanks, comments and case,
// every number in the C locale.
#include "libs/ostrel/SimConfig.h"

#include "platform/win32/CLocale.h"
#include "platform/win32/Paths.h"

#include <cctype>
#include <fstream>
#include <utility>

namespace ostrel {

namespace {

// Turns the configuration text into controller, card and ECP port records, and works out card
// numbers and addresses from them. Load starts from the defaults and goes line by line: a section
// header selects the record, and the key lines after it fill that record until the next header.
// The queries below only read what Load left, so a file may name a controller's card before or
// after the card's own section.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
    ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
    --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Text that does not parse gives the fallback, so callers choose it to mean either "keep the old
// value" or "out of range".
long long Number(const std::string& text, long long fallback) {
  const std::string t = Trim(text);
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const auto v = win32::ParseIntC(hex ? std::string_view(t).substr(2) : std::string_view(t), hex ? 16 : 10);
  return v ? *v : fallback;
}

// The numeric keys of a [ControllerN] section (lower case), besides "seed".
constexpr std::pair<const char*, int32_t SimControllerConfig::*> kControllerKeys[] = {
    {"type", &SimControllerConfig::type},
    {"chip", &SimControllerConfig::chip},
    {"card", &SimControllerConfig::card},
    {"interface", &SimControllerConfig::interfaceCard},
    {"timeout", &SimControllerConfig::timeout},
    {"baddata", &SimControllerConfig::badData},
    {"overrunatframe", &SimControllerConfig::overrunAtFrame},
    {"dead", &SimControllerConfig::dead},
    {"realtime", &SimControllerConfig::realTime},
    {"noswdiag", &SimControllerConfig::noSwDiag},
    {"machine", &SimControllerConfig::machine},
};

} // namespace

std::string SimConfig::DefaultPath() { return win32::ConfigFolder() + "SimulatedHardware.ini"; }

void SimConfig::Load(const std::string& path) {
  *this = SimConfig();
  std::ifstream in(path);
  if (!in) {
    controllers_[0].present = true;
    return;
  }
  // The default of one card holds only without a file; with one, the card sections are counted
  // from zero.
  firstLineCards_ = 0;
  std::string line;
  std::string section;
  int controller = 0, card = 0;
  while (std::getline(in, line)) {
    line = Trim(line.substr(0, line.find(';')));
    if (line.empty() || line[0] == '#')
      continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      // Both selections are dropped at each header, so keys under an unknown section or a number
      // outside 1 to 10 do not land in the previous record.
      controller = 0;
      card = 0;
      if (section.rfind("controller", 0) == 0) {
        const long long n = Number(section.substr(10), 0);
        if (n >= 1 && n <= kMaxControllers) {
          controller = int(n);
          controllers_[controller - 1].present = true;
        }
      } else if (section == "ecpport") {
        ecp_.present = true;
      } else if (section.rfind("card", 0) == 0) {
        ++firstLineCards_;
        const long long n = Number(section.substr(4), 0);
        if (n >= 1 && n <= kMaxControllers) {
          card = int(n);
          cards_[card - 1].present = true;
        }
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    // A card section counts as first-line from its header on, and this key takes it back out. An
    // unreadable value falls back to 0x801D and leaves the card counted.
    if (section.rfind("card", 0) == 0 && key == "device" && Number(value, 0x801D) != 0x801D) {
      --firstLineCards_; // a second-line card is not one of ours
      if (card)
        cards_[card - 1].firstLine = false;
    }
    if (section == "ecpport") {
      // An unreadable value becomes -1, which fails each range check below, so the port keeps its
      // default.
      const long long v = Number(value, -1);
      if (key == "port" && v > 0 && v < 0xFC00)
        ecp_.port = uint32_t(v);
      if (key == "irq" && v >= 0 && v < 16)
        ecp_.irq = uint32_t(v);
      // Channel 4 is refused because the PC uses it to cascade its two DMA controllers.
      if (key == "dma" && v >= 0 && v < 8 && v != 4)
        ecp_.channel = uint32_t(v);
      continue;
    }
    if (card && key == "porta")
      cards_[card - 1].portA = int32_t(Number(value, -1));
    if (card && key == "portb")
      cards_[card - 1].portB = int32_t(Number(value, -1));
    if (card && key == "irq")
      cards_[card - 1].irq = int32_t(Number(value, 11));
    if (!controller)
      continue;
    SimControllerConfig& c = controllers_[controller - 1];
    // The seed is unsigned and so cannot sit in the table of int32_t members.
    if (key == "seed") {
      c.seed = uint32_t(Number(value, c.seed));
      continue;
    }
    for (const auto& [name, field] : kControllerKeys)
      if (key == name)
        c.*field = int32_t(Number(value, c.*field));
  }
}

// The index is the card's rank among the first-line cards that controllers put on the machine:
// with cards 2 and 5 there, card 5 gets index 1. The other outputs are written only when an index
// is found.
void SimConfig::MachinePlace(int32_t number, int32_t* index, uint32_t* portA, uint32_t* portB,
                             uint32_t* irq) const {
  *index = -1;
  // Marked by card number, so two controllers sharing a card count it once.
  bool onMachine[kMaxControllers + 1] = {};
  for (const SimControllerConfig& c : controllers_)
    if (c.present && c.machine == 1 && c.card >= 1 && c.card <= kMaxControllers)
      onMachine[c.card] = true;
  const SimControllerConfig& mine = Controller(number);
  if (!mine.present || mine.machine != 1 || mine.card < 1 || mine.card > kMaxControllers)
    return;
  int32_t n = 0;
  for (int32_t card = 1; card <= kMaxControllers; ++card) {
    const SimCardConfig& k = cards_[card - 1];
    // A card without a section is the default first-line card.
    if (!onMachine[card] || (k.present && !k.firstLine))
      continue;
    if (card == mine.card) {
      *index = n;
      // Without its own ports, card 3 gets 0xE000 + 0x200 = 0xE200 for A and 0xE280 for B. The
      // masks round A down to a multiple of 64 and B to a multiple of 32.
      const uint32_t a = (k.portA >= 0 ? uint32_t(k.portA) : 0xE000u + 0x100u * uint32_t(card - 1)) & 0xFFC0u;
      *portA = a;
      *portB = (k.portB >= 0 ? uint32_t(k.portB) : a + 0x80u) & 0xFFE0u;
      *irq = k.irq >= 0 && k.irq < 16 ? uint32_t(k.irq) : 11u;
      return;
    }
    ++n;
  }
}

int32_t SimConfig::CardBase(int32_t card) const {
  const int32_t fallback = 0xE000 + 0x100 * (card - 1);
  if (card < 1 || card > kMaxControllers)
    return fallback;
  const SimCardConfig& k = cards_[card - 1];
  // A PortA of 0 or above 0xFFFF counts as unset here, and a valid one is returned unrounded,
  // unlike in MachinePlace.
  return k.portA > 0 && k.portA <= 0xFFFF ? k.portA : fallback;
}

int32_t SimConfig::SectionOfCard(int32_t number) const {
  int32_t found = 0, any = 0;
  for (int32_t section = 1; section <= kMaxControllers; ++section) {
    const SimCardConfig& k = cards_[section - 1];
    if (!k.present || !k.firstLine)
      continue;
    ++any;
    if (++found == number)
      return section;
  }
  // With first-line sections 1 and 3, number 2 gives section 3 and number 3 gives 0. With no
  // first-line section at all, the number comes back unchanged.
  return any ? 0 : number;
}

// Inverts SectionOfCard by trying each number, so the two cannot disagree. The section must be at
// least 1, since 0 is SectionOfCard's answer for no card.
int32_t SimConfig::NumberOfCard(int32_t section) const {
  for (int32_t number = 1; number <= kMaxControllers; ++number)
    if (SectionOfCard(number) == section)
      return number;
  return 0;
}

const SimControllerConfig& SimConfig::Controller(int32_t number) const {
  // Numbers out of range share this record, whose present flag is false, so callers get a valid
  // reference and need only test that flag.
  static const SimControllerConfig kNone;
  return number >= 1 && number <= kMaxControllers ? controllers_[number - 1] : kNone;
}

} // namespace ostrel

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
  firstLineCards_ = 0;
  std::string line;
  std::string section;
  int controller = 0;
  while (std::getline(in, line)) {
    line = Trim(line.substr(0, line.find(';')));
    if (line.empty() || line[0] == '#')
      continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      controller = 0;
      if (section.rfind("controller", 0) == 0) {
        const long long n = Number(section.substr(10), 0);
        if (n >= 1 && n <= kMaxControllers) {
          controller = int(n);
          controllers_[controller - 1].present = true;
        }
      } else if (section.rfind("card", 0) == 0) {
        ++firstLineCards_;
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    if (section.rfind("card", 0) == 0 && key == "device" && Number(value, 0x801D) != 0x801D)
      --firstLineCards_; // a second-line card is not one of ours
    if (!controller)
      continue;
    SimControllerConfig& c = controllers_[controller - 1];
    if (key == "seed") {
      c.seed = uint32_t(Number(value, c.seed));
      continue;
    }
    for (const auto& [name, field] : kControllerKeys)
      if (key == name)
        c.*field = int32_t(Number(value, c.*field));
  }
}

const SimControllerConfig& SimConfig::Controller(int32_t number) const {
  static const SimControllerConfig kNone;
  return number >= 1 && number <= kMaxControllers ? controllers_[number - 1] : kNone;
}

} // namespace ostrel

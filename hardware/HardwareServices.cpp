// Registry of the services the hardware layer calls out to, with the sound
// fallbacks when a service is not registered (first line, no enables, stderr).
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/MessageSeverity.h"

#include <cstdio>
#include <mutex>

namespace hw {

namespace {
HardwareServices g_services;
std::mutex g_mu;
} // namespace

void SetHardwareServices(const HardwareServices& services) {
  std::lock_guard lock(g_mu);
  g_services = services;
}

const HardwareServices& Services() { return g_services; }

bool IsZenluxMode() { return g_services.family && g_services.family->IsZenluxMode(); }

void ShowHardwareMessage(uint32_t stringId, const char* text) {
  if (g_services.messages)
      g_services.messages->ShowMessage(fw::SEV_ERROR, stringId, text);
  else
    std::fprintf(stderr, "ERROR: %s\n", text);
}

void ShowHardwareNotice(const char* text) {
  if (g_services.messages)
    g_services.messages->ShowMessage(fw::SEV_INFORMATION, 0, text);
  else
    std::fprintf(stderr, "INFORMATION: %s\n", text);
}

void EnableCommand(uint32_t commandId, bool enable) {
  if (g_services.commands)
    g_services.commands->SetCommandEnable(commandId, enable);
}

void CheckCommand(uint32_t commandId, bool checked) {
  if (g_services.commands)
    g_services.commands->SetCommandToggle(commandId, checked);
}

} // namespace hw

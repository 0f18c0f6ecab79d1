// The controller manager: the 13 bound entry points, the live controller
// objects, the manager's current controller number and the simulation controls.
// Entry points may be called from any thread; one lock guards the object list.
#include "libs/ostrel/KernelLink.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/ostrel/SimConfig.h"
#include "libs/ostrel/SimController.h"
#include "libs/ostrel/SimObject.h"
#include "libs/qvxcmtxt/QvxcmTxt.h"

#include <algorithm>
#include <cstring>

#define OSTREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace ostrel {
namespace {

// One instance per process holds everything the entry points share. It owns the objects in live:
// whoever takes one out of the list, be it CloseSimObject or the manager's destruction, must
// delete first its sim and then the object.
struct Manager {
  // Not recursive: a function that holds it must let go before calling NewController, Find or
  // CloseSimObject, which lock it themselves.
  std::mutex mu;
  std::vector<SimObject*> live;
  SimConfig config;
  // Tells whether the configuration was loaded by Create_controllermanager_export; while false,
  // the creating functions load it themselves on each call.
  bool created = false;
  // Controller number that Create_controller_export uses, since its caller passes only a type.
  int32_t current = 1;
  // Type that NewController turns down; 0 matches nothing because valid types start at 1.
  int32_t refusedType = 0;

  ~Manager() {
    // The library may be unloaded with controllers still running: stop them first.
    for (SimObject* o : live) {
      delete o->sim;
      delete o;
    }
  }
};

// The static is built on first use, so the entry points do not depend on the order in which
// globals are initialised.
Manager& M() {
  static Manager m;
  return m;
}

// Builds a controller under the lock: simulation object, function table, machine placement,
// interface card, configured faults, and last the entry in the live list. The caller gets the
// address of the table inside the object, which Find and CloseSimObject turn back into the object.
// Null means the type is outside 1 to 31 or currently refused.
ControllerFunctionTable* NewController(int32_t type, int32_t number, int32_t cardType) {
  Manager& m = M();
  std::lock_guard lock(m.mu);
  if (type < 1 || type > 31 || type == m.refusedType)
    return nullptr;
  if (!m.created)
    m.config.Load(SimConfig::DefaultPath());
  const SimControllerConfig& c = m.config.Controller(number);
  auto* o = new SimObject;
  // The configured chip counts only if the file describes this number with the same type;
  // otherwise 0 is passed. The seed moves with the number, so a configured seed of 7 gives
  // controller 1 the seed 7 and controller 3 the seed 9, and their noise differs.
  o->sim = new SimController(type, c.present && c.type == type ? c.chip : 0, c.seed + uint32_t(number) - 1, number);
  FillControllerTable(&o->table);
  {
    MachineCard place;
    m.config.MachinePlace(number, &place.index, &place.portA, &place.portB, &place.irq);
    o->sim->SetMachineCard(place);
    o->sim->SetEcpPort(m.config.Ecp());
    // Card numbers are the machine's, in the order it finds the cards.
    std::array<int32_t, SimController::kMaxCards> bases{};
    // Cards count from 1 and the array from 0. A card number without a section in the file gets
    // base 0.
    for (int32_t card = 1; card <= SimController::kMaxCards; ++card) {
      const int32_t section = m.config.SectionOfCard(card);
      bases[size_t(card - 1)] = section ? m.config.CardBase(section) : 0;
    }
    o->sim->SetPciCards(m.config.FirstLineCards(), bases);
  }
  // A controller the file does not place sits on the card of its number; one placed on a card
  // the machine lacks keeps that number.
  if (cardType > 0) {
    const int32_t section = c.present ? c.card : number;
    const int32_t card = m.config.NumberOfCard(section);
    o->table.SetInterfaceCard(&o->table, cardType, card ? card : section);
  }
  // The configured faults, so that a tester can reproduce each in the running program.
  if (c.present) {
    // A negative value means the file sets nothing. Zero is passed on, because it is a real
    // setting for some faults: 0 for OSTREL_FAULT_REALTIME runs frames as fast as possible.
    const std::pair<int32_t, int32_t> knobs[] = {{OSTREL_FAULT_TIMEOUT, c.timeout},
                                                 {OSTREL_FAULT_BAD_DATA, c.badData},
                                                 {OSTREL_FAULT_OVERRUN_AT_FRAME, c.overrunAtFrame},
                                                 {OSTREL_FAULT_DEAD, c.dead},
                                                 {OSTREL_FAULT_REALTIME, c.realTime},
                                                 {OSTREL_FAULT_NO_SW_DIAG, c.noSwDiag}};
    for (const auto& [fault, value] : knobs)
      if (value >= 0)
        o->sim->SetFault(fault, value);
  }
  o->sim->CopyLog(nullptr, 0, true); // creation's own calls are not the caller's
  m.live.push_back(o);
  return &o->table;
}

// Answers null for a pointer that is not a live controller. The pointer is only compared with the
// list, not followed, so a stale one can be asked about. The cast relies on the table lying at the
// start of its SimObject.
SimObject* Find(ControllerFunctionTable* controller) {
  Manager& m = M();
  std::lock_guard lock(m.mu);
  const auto it = std::find(m.live.begin(), m.live.end(), reinterpret_cast<SimObject*>(controller));
  return it == m.live.end() ? nullptr : *it;
}

} // namespace

// The object leaves the list under the lock, so of two calls with the same pointer one finds it
// and the other returns. Closing and deleting happen after the lock is released, and other entry
// points need not wait for them.
void CloseSimObject(ControllerFunctionTable* controller) {
  Manager& m = M();
  SimObject* o = nullptr;
  {
    std::lock_guard lock(m.mu);
    const auto it = std::find(m.live.begin(), m.live.end(), reinterpret_cast<SimObject*>(controller));
    if (it == m.live.end())
      return;
    o = *it;
    m.live.erase(it);
  }
  o->sim->Close();
  delete o->sim;
  delete o;
}

} // namespace ostrel

using namespace ostrel;

OSTREL_EXPORT void* Create_controllermanager_export(void) {
  Manager& m = M();
  std::lock_guard lock(m.mu);
  // Each call reads the file again, so a changed configuration applies to controllers created
  // afterwards.
  m.config.Load(SimConfig::DefaultPath());
  m.created = true;
  return &m;
}

OSTREL_EXPORT void Destroy_controllermanager_export(void) {
  Manager& m = M();
  std::vector<SimObject*> live;
  {
    std::lock_guard lock(m.mu);
    // The swap empties the shared list in one step; the closing below then runs without the lock,
    // and Find no longer knows these controllers.
    live.swap(m.live);
    m.created = false;
  }
  // The manager frees every controller it handed out.
  for (SimObject* o : live) {
    o->sim->Close();
    delete o->sim;
    delete o;
  }
}

#ifndef OSTREL_WITHOUT_CREATE_CONTROLLER
OSTREL_EXPORT ControllerFunctionTable* Create_controller_export(int32_t controllerType) {
  // Card type 0 leaves out the SetInterfaceCard step in NewController.
  return NewController(controllerType, M().current, 0);
}
#endif

OSTREL_EXPORT ControllerFunctionTable* Harwick_CreateControllerNvram(int32_t number, int32_t cardType, int32_t* out) {
  Manager& m = M();
  // Type used when the configuration does not describe this number.
  int32_t type = 10;
  {
    // This scope must end before NewController is called, which takes the same mutex.
    std::lock_guard lock(m.mu);
    if (!m.created)
      m.config.Load(SimConfig::DefaultPath());
    const SimControllerConfig& c = m.config.Controller(number);
    if (c.present)
      type = c.type;
  }
  ControllerFunctionTable* t = NewController(type, number, cardType);
  if (out)
    *out = t ? 0 : 1;
  return t;
}

OSTREL_EXPORT int32_t Harwick_IsAvail(ControllerFunctionTable* controller, int32_t id, ParamInfo* info) {
  // The lookup comes before the call through the table, so null or a closed controller answers 0
  // instead of being followed.
  return controller && Find(controller) ? controller->GetParamInfo(controller, id, info) : 0;
}

OSTREL_EXPORT int32_t Harwick_GetEnumParam(ControllerFunctionTable* controller, int32_t id, int32_t index,
                                           int32_t* value) {
  return controller && Find(controller) ? controller->GetEnumValue(controller, id, index, value) : 0;
}

OSTREL_EXPORT int16_t Harwick_GetEnumString(int32_t id, int32_t value, char* buffer, int32_t length) {
  // The text library's result is cut to its low 16 bits to fit the entry point's return type.
  return int16_t(QVXCMTXT_GetEnumString(id, value, buffer, length) & 0xFFFF);
}

OSTREL_EXPORT int32_t Harwick_FindPCICards(void) { return M().config.FirstLineCards(); }

OSTREL_EXPORT int32_t Harwick_FindController(int32_t, void* buffer) {
  if (buffer)
    std::memset(buffer, 0, 4);
  return 0; // the simulation keeps no controller outside the caller's table
}

OSTREL_EXPORT int32_t Get_DLLVersionString_export(char* buffer, int32_t length) {
  static const char kVersion[] = "ostrel 3.1.0 (simulated controllers)";
  if (!buffer || length <= 0)
    return 0;
  // One byte is kept for the terminator, and a longer text is cut. A length of 7 copies 6
  // characters and yields "ostrel".
  const size_t n = std::min(sizeof kVersion - 1, size_t(length - 1));
  std::memcpy(buffer, kVersion, n);
  buffer[n] = '\0';
  return 1;
}

OSTREL_EXPORT int32_t Get_DLLVersion_export(int32_t* major, int32_t* minor) {
  if (major)
    *major = 3;
  if (minor)
    *minor = 1;
  return 1;
}

OSTREL_EXPORT int32_t Get_Current_Controller_Number_export(void) {
  Manager& m = M();
  std::lock_guard lock(m.mu);
  return m.current;
}

OSTREL_EXPORT int32_t Set_Current_Controller_Number_export(int32_t number) {
  Manager& m = M();
  std::lock_guard lock(m.mu);
  // A number out of range leaves the current one as it was.
  if (number < 1 || number > SimConfig::kMaxControllers)
    return 0;
  m.current = number;
  return 1;
}

OSTREL_EXPORT int32_t OstrelSim_SetFault(ControllerFunctionTable* controller, int32_t fault, int32_t value) {
  // This fault belongs to the manager, as it acts before a controller exists; the controller
  // argument is not looked at and may be null.
  if (fault == OSTREL_FAULT_REFUSE_TYPE) {
    std::lock_guard lock(M().mu);
    M().refusedType = value;
    return 1;
  }
  SimObject* o = controller ? Find(controller) : nullptr;
  return o ? o->sim->SetFault(fault, value) : 0;
}

OSTREL_EXPORT int32_t OstrelSim_GetCallLog(ControllerFunctionTable* controller, int32_t* entries, int32_t capacity,
                                           int32_t clear) {
  SimObject* o = controller ? Find(controller) : nullptr;
  return o ? o->sim->CopyLog(entries, capacity, clear != 0) : 0;
}

OSTREL_EXPORT int32_t Ostrel_AttachKernel(const OstrelKernel* kernel) {
  KernelLink::Attach(kernel);
  return kernel != nullptr;
}

OSTREL_EXPORT int32_t OstrelSim_LiveControllers(void) {
  std::lock_guard lock(M().mu);
  return int32_t(M().live.size());
}

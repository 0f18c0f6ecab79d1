// Controller table and controller-manager binding. The table holds borrowed
// controller objects; the manager (or the adapter) owns and frees them.
#include "hardware/ControllerTable.h"

#include "hardware/CardDetection.h"
#include "hardware/HardwareServices.h"
#include "libs/qvxcmtxt/QvxcmTxt.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Module.h"
#include "platform/win32/PrivateProfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

// Public controller numbers run from 1 to this count, while indexes into entries run from 0 to 9.
constexpr int kEntries = 10;

// Each value is atomic by itself, but a pair of them is not: between reading current and reading
// the entry it selects, another thread may change either. current holds an index from 0 to 9, one
// less than the controller number.
struct ControllerTable {
  std::array<std::atomic<ControllerFunctionTable*>, kEntries> entries{};
  std::atomic<int32_t> current{0};
  std::atomic<int32_t> runAll{0};
  std::atomic<int32_t> cardCount{0};
};

// Everything the program holds of the loaded manager, read and written under g_bindingMu. The
// members come from OSTREL_ENTRY_LIST, the same list LoadControllerManager resolves, so an entry
// added to the list gets its pointer here and also becomes required for a successful load. The
// function pointers are valid only while module stays loaded.
struct ControllerManagerBinding {
  win32::HMODULE module = nullptr;
  void* manager = nullptr;
#define OSTREL_BINDING_MEMBER(name) name##_fn name = nullptr;
  OSTREL_ENTRY_LIST(OSTREL_BINDING_MEMBER)
#undef OSTREL_BINDING_MEMBER
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// the table. The table has static storage, so the address passed to Ostrel_AttachKernel stays
// valid while the program runs. None of the three takes g_bindingMu, which is held during that
// call.
const OstrelKernel kProgramKernel = {
    [](int32_t manualReset, int32_t initialState, const char* name) -> uint32_t {
      return win32::CreateEvent(manualReset, initialState, name);
    },
    [](uint32_t event) -> int32_t { return win32::SetEvent(event); },
    [](uint32_t object) -> int32_t { return win32::CloseHandle(object); },
};

ControllerTable g_table;
ControllerManagerBinding g_binding;
std::mutex g_bindingMu;

struct TypeName {
  int32_t type;
  const char* name;
};
// More types have a name than are offered: 1, 4, 11, 20 and 21 appear here but not in
// kControllerTypeOrder. A stored value of such a type can therefore still be shown by name.
constexpr TypeName kControllerTypeNames[] = {
    {1, "Tolvan"},  {2, "KX420"},         {3, "KX440"},        {4, "Ivora Box"}, {5, "Brisa"},       {8, "KX410"},
    {10, "KX430"},  {11, "Ivora"},        {14, "RKT-700"},     {15, "Dunlin"},   {16, "Lumivex"},    {17, "Esker"},
    {18, "Dunlin-5Mhz"}, {19, "Empty 5Mhz"}, {20, "Orvel"},    {21, "Zenlux"},   {23, "Tarn CCD-900"},
};
// The position is the index callers enumerate with: index 0 gives type 5 and index 1 gives type
// 10, the default type. Reordering changes what an index means. Type 0 cannot be listed, because
// ControllerTypeAt returns 0 for an index outside the list.
constexpr int32_t kControllerTypeOrder[] = {5, 10, 18, 8, 3, 15, 17, 16, 14, 2, 23, 19};
static_assert(std::size(kControllerTypeOrder) == hw::kControllerTypeCount);

// Enumeration texts are always terminated: a longer text is cut to length - 1.
void BoundedCopy(char* buffer, int32_t length, const char* text) {
  if (!buffer || length <= 0)
    return;
  // One byte is kept for the terminator: with length 5, "Ivora Box" copies 4 characters and the
  // buffer reads "Ivor". The check above keeps length - 1 from going negative and turning into a
  // huge size_t.
  const size_t n = std::min(std::strlen(text), size_t(length - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// A table with a null entry would let a caller jump through nothing: refuse it.
bool AllSlotsFilled(const ControllerFunctionTable* t) {
  // Reads the structure as an array of pointers, which holds only while its first
  // OSTREL_SLOT_COUNT members are all pointer-sized entries. A data member placed among them would
  // be tested as if it were a function.
  const void* const* entry = reinterpret_cast<const void* const*>(t);
  for (int i = 0; i < OSTREL_SLOT_COUNT; ++i)
    if (!entry[i])
      return false;
  return true;
}

// Adapter controllers are owned by the table: one leaving it is closed and freed,
// else its camera stays open with nothing left to reach it.
void ReleaseAdapterController(ControllerFunctionTable* t) {
  // Close is tested because StoreAtCurrent also sends tables here that were refused for a null
  // entry, and that entry may be Close itself.
  if (t->Close)
    t->Close(t);
  if (hw::ISecondLineAdapter* adapter = hw::Services().adapter)
    adapter->FreeController(t);
}

// Final step of both creation paths: checks the new table and only then publishes it in the
// current entry. A refused table is closed and never stored. In first-line mode the entry then
// still holds its previous controller; in second-line mode CreateAtCurrent has already emptied it.
// A previous first-line controller is replaced here without being closed.
ControllerFunctionTable* StoreAtCurrent(ControllerFunctionTable* t) {
  if (!t)
    return nullptr;
  const bool adapterOwned = hw::IsZenluxMode();
  if (!AllSlotsFilled(t)) {
    if (adapterOwned)
      ReleaseAdapterController(t);
    else if (t->Close)
      t->Close(t);
    return nullptr;
  }
  g_table.entries[size_t(g_table.current.load())].store(t);
  return t;
}

// A new adapter controller replaces the current entry's: the old one is released
// first, as the library refuses to open a camera that is still open.
ControllerFunctionTable* CreateAtCurrent(hw::ISecondLineAdapter* adapter, int32_t typeOrNumber, int32_t* error) {
  // The entry is emptied before the search below; otherwise the search would always find the
  // controller in its own entry and never release it. If a second entry still holds the same
  // pointer, the controller is left open for that entry. When the creation then fails, the current
  // entry stays null.
  ControllerFunctionTable* replaced = g_table.entries[size_t(g_table.current.load())].exchange(nullptr);
  if (replaced &&
      std::none_of(g_table.entries.begin(), g_table.entries.end(), [&](const auto& e) { return e.load() == replaced; }))
    ReleaseAdapterController(replaced);
  return StoreAtCurrent(adapter->CreateController(typeOrNumber, error));
}

} // namespace

namespace hw {

int32_t ControllerTypeAt(int32_t index) {
  // Negative indexes are refused as well as those from 12 up. Callers use the 0 result as the end
  // of the list.
  return index >= 0 && index < kControllerTypeCount ? kControllerTypeOrder[index] : 0;
}

const char* ControllerTypeName(int32_t type) {
  for (const TypeName& t : kControllerTypeNames)
    if (t.type == type)
      return t.name;
  return nullptr;
}

bool IsManagerEntryBound(const char* name) {
  std::lock_guard lock(g_bindingMu);
// Expands to one comparison per entry of the list, each returning the state of the member of that
// name. A name outside the list falls through to false, the same answer as for a listed entry that
// did not resolve.
#define OSTREL_BOUND(entry)                                                                                            \
  if (std::strcmp(name, #entry) == 0)                                                                                  \
    return g_binding.entry != nullptr;
  OSTREL_ENTRY_LIST(OSTREL_BOUND)
#undef OSTREL_BOUND
  return false;
}

void* ManagerProc(const char* name) {
  std::lock_guard lock(g_bindingMu);
  // Looks the name up in the module at each call, so it also finds exports that are not in
  // OSTREL_ENTRY_LIST. The pointer must not be used after UnloadControllerManager.
  return g_binding.module ? win32::GetProcAddress(g_binding.module, name) : nullptr;
}

bool IsTurnedSensorType(int32_t type)
{
    return type == 7 || type == 8 || type == 12 || type == 13;
}

bool OffersRotateAndFlip(ControllerFunctionTable* controller)
{
    // With no controller, or one without a GetControllerType entry, the answer is true: Rotate and
    // Flip are withheld only for a sensor known to be turned.
    return !controller || !controller->GetControllerType ||
           !IsTurnedSensorType(controller->GetControllerType(controller));
}

ControllerFunctionTable* ControllerAt(int32_t number) {
  return number >= 1 && number <= int32_t(g_table.entries.size()) ? g_table.entries[size_t(number - 1)].load() : nullptr;
}

// Searches from the first entry up, so a controller held by two entries gives the lower number:
// held in entries 2 and 5, it gives 2. The null test comes first because null would match the
// first empty entry.
int32_t EntryOf(const ControllerFunctionTable* controller) {
  if (!controller)
    return 0;
  for (size_t i = 0; i < g_table.entries.size(); ++i)
    if (g_table.entries[i].load() == controller)
      return int32_t(i + 1);
  return 0;
}

bool MoveController(int32_t from, int32_t to) {
  const int32_t n = int32_t(g_table.entries.size());
  if (from < 1 || from > n || to < 1 || to > n)
    return false;
  // Succeeds without looking at the entry, so moving a number onto itself returns true even when
  // that entry is empty.
  if (from == to)
    return true;
  ControllerFunctionTable* c = g_table.entries[size_t(from - 1)].load();
  ControllerFunctionTable* empty = nullptr;
  // Test and store are one atomic step, so a controller that another thread puts into the target
  // meanwhile is not overwritten. The source is cleared only afterwards: for a moment both entries
  // hold the controller, and a reader does not find it missing from both. current does not follow
  // the move: with controller 1 current, MoveController(1, 3) leaves GetCurrentController
  // returning null until number 3 is selected.
  if (!c || !g_table.entries[size_t(to - 1)].compare_exchange_strong(empty, c))
    return false;
  g_table.entries[size_t(from - 1)].store(nullptr);
  return true;
}

void ResetControllerTableForTests() {
  for (auto& e : g_table.entries)
    e.store(nullptr);
  g_table.current = 0;
  g_table.runAll = 0;
  g_table.cardCount = 0;
  std::lock_guard lock(g_bindingMu);
  g_binding = ControllerManagerBinding{};
}

} // namespace hw

// ---- table access --------------------------------------------------------------------------

ControllerFunctionTable* GetCurrentController() { return g_table.entries[size_t(g_table.current.load())].load(); }

int32_t SetCurrentController(int32_t number) {
  if (number < 1 || number > kEntries)
    return 0; // no entry for that number: the current controller stays
  // The manager keeps a current number of its own and is told before the table changes. With no
  // manager bound, only the table changes. Number 3, for example, goes to the manager as 3 and is
  // stored in current as 2.
  if (!hw::IsZenluxMode()) {
    std::lock_guard lock(g_bindingMu);
    if (g_binding.Set_Current_Controller_Number_export)
      g_binding.Set_Current_Controller_Number_export(number);
  }
  g_table.current = number - 1;
  return 1;
}

// A bound manager's own number takes precedence over the table's. In second-line mode, or with
// nothing bound, the answer is the table's index plus one, which is 1 at program start.
int32_t GetCurrentControllerNumber() {
  if (!hw::IsZenluxMode()) {
    std::lock_guard lock(g_bindingMu);
    if (g_binding.Get_Current_Controller_Number_export)
      return g_binding.Get_Current_Controller_Number_export();
  }
  return g_table.current + 1;
}

int32_t GetControllerCount() {
  int32_t n = 0;
  // Counts filled entries, not distinct controllers: one pointer in two entries counts twice.
  for (const auto& e : g_table.entries)
    n += e.load() != nullptr;
  return n;
}

ControllerFunctionTable* CreateController(int32_t controllerType) {
  if (hw::IsZenluxMode()) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    int32_t error = 0;
    return adapter ? CreateAtCurrent(adapter, controllerType, &error) : nullptr;
  }
  Create_controller_export_fn create = nullptr;
  {
    // Only the pointer is fetched under the lock; the creation call runs without it, so other
    // threads can still use the binding during a slow creation. The library must therefore not be
    // unloaded until the call has returned.
    std::lock_guard lock(g_bindingMu);
    if (g_binding.module)
      create = g_binding.Create_controller_export;
  }
  return create ? StoreAtCurrent(create(controllerType)) : nullptr;
}

ControllerFunctionTable* CreateDetachedController(int32_t controllerType) {
  if (hw::IsZenluxMode())
    return nullptr; // the adapter's controllers belong to its slots
  Create_controller_export_fn create = nullptr;
  {
    std::lock_guard lock(g_bindingMu);
    if (g_binding.module)
      create = g_binding.Create_controller_export;
  }
  ControllerFunctionTable* t = create ? create(controllerType) : nullptr;
  // A table with an empty entry is refused here just as StoreAtCurrent refuses it, so a caller may
  // use the entries of a returned controller without testing them one by one.
  if (t && !AllSlotsFilled(t)) {
    if (t->Close)
      t->Close(t);
    return nullptr;
  }
  return t;
}

// Follows the same path as CreateController, with the result in the current entry. In second-line
// mode cardType is not used, and out receives the adapter's error value.
ControllerFunctionTable* CreateControllerNvram(int32_t number, int32_t cardType, int32_t* out) {
  if (hw::IsZenluxMode()) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    return adapter ? CreateAtCurrent(adapter, number, out) : nullptr;
  }
  Harwick_CreateControllerNvram_fn create = nullptr;
  {
    std::lock_guard lock(g_bindingMu);
    if (g_binding.module)
      create = g_binding.Harwick_CreateControllerNvram;
  }
  return create ? StoreAtCurrent(create(number, cardType, out)) : nullptr;
}

int32_t DestroyController(ControllerFunctionTable* controller) {
  if (hw::IsZenluxMode() || !controller)
    return 1; // adapter controllers live until the library is unloaded
  for (auto& e : g_table.entries) {
    // Set anew for each entry because a failed compare_exchange_strong overwrites expected with
    // the value it found; carried over, it would look for another controller in the next entry.
    // The loop does not stop at a match, so a controller held twice leaves both entries.
    ControllerFunctionTable* expected = controller;
    e.compare_exchange_strong(expected, nullptr);
  }
  // Runs after the entries are cleared, so no thread can newly fetch the controller from the table
  // while it closes. A detached controller matches no entry and is simply closed. The caller's
  // pointer must not be used afterwards.
  controller->Close(controller);
  return 1;
}

int32_t FindControllerIndex(ControllerFunctionTable* controller) {
  for (const auto& e : g_table.entries)
    if (e.load() == controller)
      break;
  return 1;
}

int32_t FindController(int32_t number, void* buffer) {
  // In second-line mode this reports success without writing to buffer, so its contents are then
  // whatever the caller put there.
  if (hw::IsZenluxMode())
    return 1;
  std::lock_guard lock(g_bindingMu);
  return g_binding.Harwick_FindController ? g_binding.Harwick_FindController(number, buffer) : 0;
}

ControllerFunctionTable* FindControllerByNumber(int32_t, int32_t number) {
  uint8_t scratch[16] = {};
  FindController(number, scratch);
  return nullptr;
}

int32_t SetAllControllersMode(int32_t flag) {
  g_table.runAll = flag;
  return 1;
}
int32_t IsAllControllersMode() { return g_table.runAll; }
int32_t SetInterfaceCardCount(int32_t count) {
  g_table.cardCount = count;
  return 1;
}
int32_t GetInterfaceCardCount() { return g_table.cardCount; }

// Searches the bus at each call and leaves the number kept by SetInterfaceCardCount alone. The two
// counts can differ until a caller stores the new one.
int32_t CountInterfaceCards() {
  return hw::FindPciInterfaceCards(hw::IsZenluxMode() ? hw::kSecondLineDevice : hw::kFirstLineDevice,
                                   hw::kCardVendor);
}

int32_t ControllerStubTrue(int32_t) { return 1; }
void NoOpHook3(int32_t, int32_t, int32_t) {}

// ---- binding -----------------------------------------------------------------------------

intptr_t LoadControllerManager(const char* moduleName) {
  if (hw::IsZenluxMode()) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    return adapter ? adapter->Bind() : 0;
  }
  std::unique_lock lock(g_bindingMu);
  // Loading and attaching happen once per loaded library. On a later call moduleName is ignored,
  // and only the entries are resolved again. The attach has to come before the manager is created,
  // so that events it creates already go through the program's kernel table.
  if (!g_binding.module) {
    g_binding.module = win32::LoadLibrary(moduleName);
    if (!g_binding.module)
      return 0;
    // The manager's named events must be this process's kernel objects, not a
    // second table inside the library.
    if (auto attach = reinterpret_cast<Ostrel_AttachKernel_fn>(
            win32::GetProcAddress(g_binding.module, "Ostrel_AttachKernel")))
      attach(&kProgramKernel);
  }
  bool all = true;
// The assignment is a statement of its own, so a missing entry does not stop those after it from
// being resolved; only the overall result turns false.
#define OSTREL_RESOLVE(name)                                                                                           \
  g_binding.name = reinterpret_cast<name##_fn>(win32::GetProcAddress(g_binding.module, #name));                        \
  all = all && g_binding.name != nullptr;
  OSTREL_ENTRY_LIST(OSTREL_RESOLVE)
#undef OSTREL_RESOLVE
  if (!all)
    return 0; // the library stays loaded; the entries that did resolve stay set
  // An existing manager is kept, so repeated calls return the same handle. If creation gave null
  // the function returns 0, and the next call tries again.
  if (!g_binding.manager)
    g_binding.manager = g_binding.Create_controllermanager_export();
  return reinterpret_cast<intptr_t>(g_binding.manager);
}

int32_t UnloadControllerManager() {
  int32_t result = 1;
  if (hw::IsZenluxMode()) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    // exchange empties the entry and hands over its controller in one step, so no other reader can
    // still fetch it once Close begins. All controllers are closed and freed before Unbind, since
    // both calls need the adapter's library.
    for (auto& e : g_table.entries)
      if (ControllerFunctionTable* t = e.exchange(nullptr)) {
        t->Close(t);
        if (adapter)
          adapter->FreeController(t);
      }
    return adapter ? adapter->Unbind() : 1;
  }
  {
    std::lock_guard lock(g_bindingMu);
    if (!g_binding.module)
      return 1; // nothing loaded: the table stays as it is
    // The manager is destroyed while its library is still loaded, because the code that destroys
    // it lives there. Resetting the binding under the same lock keeps other threads from calling a
    // pointer into the freed module.
    if (g_binding.manager) {
      if (g_binding.Destroy_controllermanager_export)
        g_binding.Destroy_controllermanager_export();
      g_binding.manager = nullptr;
    }
    result = win32::FreeLibrary(g_binding.module);
    g_binding = ControllerManagerBinding{};
  }
  // The pointers are dropped without Close: the manager that owned the controllers is gone, and
  // their functions were in the library just freed.
  for (auto& e : g_table.entries)
    e.store(nullptr);
  return result;
}

int32_t GetManagerVersionString(char* buffer, int32_t length) {
  if (hw::IsZenluxMode())
    return 0;
  std::lock_guard lock(g_bindingMu);
  return g_binding.Get_DLLVersionString_export ? g_binding.Get_DLLVersionString_export(buffer, length) : 0;
}

int32_t GetManagerVersion(int32_t* a, int32_t* b) {
  if (hw::IsZenluxMode())
    return 0;
  std::lock_guard lock(g_bindingMu);
  return g_binding.Get_DLLVersion_export ? g_binding.Get_DLLVersion_export(a, b) : 0;
}

// ---- parameter questions -----------------------------------------------------------------

int32_t GetControllerParamInfo(ControllerFunctionTable* controller, int32_t id, ParamInfo* info) {
  ParamInfo scratch{};
  // A caller that only wants to know whether a parameter is available may pass null; the answer
  // then goes into scratch and is discarded.
  ParamInfo* record = info ? info : &scratch;
  const bool zenlux = hw::IsZenluxMode();
  // Answered before the modes part, since the question is whether a second-line card is present,
  // whichever family is in use. The record is filled even when no card is found and the result is
  // 0.
  if (id == ostrel::EXP_ZENLUX_POSSIBLE) {
    *record = ParamInfo{1, OSTREL_TYPE_SWITCH, 0.0, 0.0, 1.0, 1.0, 1.0, OSTREL_RDWR_READ_N_WRITE, 0};
    return hw::FindPciInterfaceCards(hw::kSecondLineDevice, hw::kCardVendor) >= 1;
  }
  if (id == ostrel::EXP_CONTROLLERS_SUPPORTED) {
    if (!zenlux) {
      // In first-line mode this one question needs a record: null gives 0. The count of 12 written
      // below matches the indexes 0 to 11 that GetControllerEnumValue accepts.
      if (!info)
        return 0;
      *info = ParamInfo{hw::kControllerTypeCount, OSTREL_TYPE_ENUM, 0.0, 0.0, 10.0, 0.0, 0.0,
                        OSTREL_RDWR_READ_N_WRITE, 0};
      return 1;
    }
    char name[64];
    int32_t cameras = 0;
    // Tries the sections Camera_1 to Camera_10 and does not stop at a gap: names under Camera_1
    // and Camera_3 alone give a count of 2.
    for (int32_t i = 0; i < 10; ++i)
      cameras += GetZenluxCameraName(name, i) != 0;
    *record = ParamInfo{cameras, OSTREL_TYPE_ENUM, 0.0, 0.0, 0.0, 100.0, 1.0, OSTREL_RDWR_READ_N_WRITE, 0};
    return 1;
  }
  if (zenlux) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    return adapter ? adapter->GetParamInfo(controller, id, record) : 0;
  }
  // The lock is held during the manager's call, so the library cannot be unloaded in the middle of
  // it. The mutex is not recursive: code reached from that call must not come back into a function
  // that takes it.
  std::lock_guard lock(g_bindingMu);
  return g_binding.Harwick_IsAvail ? g_binding.Harwick_IsAvail(controller, id, record) : 0;
}

bool IsControllerChoice(ControllerFunctionTable* controller, int32_t id, int32_t count, double value) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t choice = 0;
    // The comparison is exact, so 2.5 matches no choice. An index the controller does not answer
    // is skipped rather than ending the search, and a count of 0 or less gives false.
    if (GetControllerEnumValue(controller, id, i, &choice) && double(choice) == value)
      return true;
  }
  return false;
}

int32_t GetControllerEnumValue(ControllerFunctionTable* controller, int32_t id, int32_t index, int32_t* value) {
  const bool zenlux = hw::IsZenluxMode();
  if (id == ostrel::EXP_CONTROLLERS_SUPPORTED) {
    if (!zenlux) {
      const int32_t type = hw::ControllerTypeAt(index);
      if (!type)
        return 0;
      if (value)
        *value = type;
      return 1;
    }
    // Camera numbers start at 101, so index 0 gives 101 and index 3 gives 104. The value is
    // written before the name is looked up: only a non-zero result says that a camera exists
    // there.
    if (value)
      *value = index + 101;
    char name[64];
    return GetZenluxCameraName(name, index);
  }
  if (zenlux) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    return adapter ? adapter->GetEnumValue(controller, id, index, value) : 0;
  }
  std::lock_guard lock(g_bindingMu);
  return g_binding.Harwick_GetEnumParam ? g_binding.Harwick_GetEnumParam(controller, id, index, value) : 0;
}

int16_t GetControllerEnumString(int32_t id, int32_t value, char* buffer, int32_t length) {
  // The mode is tested before the id here, so in second-line mode the adapter also answers
  // EXP_CONTROLLERS_SUPPORTED; the first line's type names are not used for it.
  if (hw::IsZenluxMode()) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    return adapter ? int16_t(adapter->GetEnumString(GetCurrentController(), id, value, buffer, length)) : 0;
  }
  if (id == ostrel::EXP_CONTROLLERS_SUPPORTED) {
    const char* name = hw::ControllerTypeName(value);
    // Without a name the buffer is left untouched, so the caller must test the result before
    // reading the text.
    if (!name)
      return 0;
    BoundedCopy(buffer, length, name);
    return 1;
  }
  std::lock_guard lock(g_bindingMu);
  return g_binding.Harwick_GetEnumString ? g_binding.Harwick_GetEnumString(id, value, buffer, length) : 0;
}

int32_t GetParamEnumText(int32_t id, int32_t value, char* buffer, int32_t length) {
  if (hw::IsZenluxMode()) {
    hw::ISecondLineAdapter* adapter = hw::Services().adapter;
    // Some texts (the chip name) come from the camera: the current controller answers them.
    return adapter ? adapter->GetEnumString(GetCurrentController(), id, value, buffer, length) : 0;
  }
  // First-line texts come from the separate text library rather than the manager, so they need
  // neither a loaded manager nor g_bindingMu.
  return QVXCMTXT_GetEnumString(id, value, buffer, length);
}

int32_t GetZenluxCameraName(char* buffer, int32_t index) {
  char section[24];
  // Sections count from 1 and indexes from 0: index 0 reads Camera_1.
  std::snprintf(section, sizeof section, "Camera_%d", index + 1);
  // The size is fixed at 64, so buffer must have at least 64 bytes. The call returns the number of
  // characters copied without the terminator: a missing section or key copies the default "c" and
  // gives 1, while a name such as "Cam A" gives 5 and counts as a camera.
  const win32::DWORD n = win32::GetPrivateProfileString(section, "Name", "c", buffer, 64, "zenlux.ini");
  return n != 1; // the one-character default: no camera at that index
}

// The second line's adapter. Every controller keeps its own state (camera
// handle, type, buffer, stored values): two cameras never share a buffer.
#include "hardware/adapter/ZenluxAdapter.h"

#include "hardware/ControllerTable.h"
#include "libs/zenlux/ZenluxApi.h"
#include "platform/win32/Module.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace hw {

namespace {

// ---- binding -------------------------------------------------------------------------------

#define ZENLUX_ENTRY_LIST(X)                                                                                           \
  X(zl_get_enum_param) X(zl_get_param) X(zl_set_param) X(zl_cam_open) X(zl_exp_setup_seq) X(zl_exp_set_cont_mode)     \
  X(zl_exp_start_cont) X(zl_exp_start_seq) X(zl_exp_finish_seq) X(zl_cam_close) X(zl_shtr_set_open_mode)             \
  X(zl_shtr_get_open_mode) X(zl_exp_check_status) X(zl_exp_set_time_seq) X(zl_zenlux_init) X(zl_zenlux_uninit)       \
  X(zl_exp_get_latest_frame) X(zl_exp_init_seq) X(zl_exp_uninit_seq) X(zl_exp_abort) X(zl_error_code)                \
  X(zl_error_message)

struct Binding {
  win32::HMODULE module = nullptr;
#define ZENLUX_DECLARE(name) decltype(&::name) name = nullptr;
  ZENLUX_ENTRY_LIST(ZENLUX_DECLARE)
#undef ZENLUX_DECLARE
  bool ready = false;
};

Binding g_lib;
std::string g_moduleName = "zenlux32.dll";

int32_t LastError() { return g_lib.zl_error_code ? int32_t(g_lib.zl_error_code()) : 0; }

// ---- controllers ---------------------------------------------------------------------------

struct AdapterController {
  ControllerFunctionTable table{}; // first: entries get the controller from their self pointer
  int16_t handle = 0;
  int32_t type = 1;
  int32_t acquireMode = 1, asynchronous = 1, sequentials = 0, accumulations = 0;
  int32_t long29 = 0, long33 = 0, long115 = 0, xBinning = 1, yBinning = 1, running = 0;
  int32_t useRoi = 0, runActive = 0;
};

AdapterController* Of(ControllerFunctionTable* self) { return reinterpret_cast<AdapterController*>(self); }

// An entry answering a constant, for any entry's signature.
template <typename F> struct Constant;
template <typename R, typename... A> struct Constant<R (*)(A...)> {
  template <int V> static R Answer(A...) {
    if constexpr (std::is_void_v<R>)
      return;
    else if constexpr (std::is_pointer_v<R>)
      return nullptr;
    else
      return R(V);
  }
};

// Entries answering TRUE (or 1.0) without effect; the rest of the unimplemented entries answer 0.
constexpr int kTrueEntries[] = {
    39,  40,  41,  42,  43,  44,  45,  51,  52,  53,  54,  55,  56,  57,  59,  61,  66,  68,  71,  73,  74,  75,
    78,  79,  82,  83,  84,  86,  88,  89,  90,  91,  94,  95,  117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    127, 128, 131, 132, 137, 138, 141, 142, 143, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 160, 163, 165,
    166, 169, 171, 176, 182, 183, 184, 192, 193, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 210,
    211, 212, 214, 217, 221, 223, 225, 226, 227, 228, 229, 232, 233, 234, 235, 246, 247, 248, 249, 250, 251, 252,
    253, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 274, 275, 276, 277,
    278, 279, 313, 314, 315, 317, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 342, 343,
    344, 345, 346, 347, 348, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366, 367, 368, 369,
    370, 371, 373, 375, 377, 381, 382, 383, 384, 385, 386, 387, 388, 390, 395, 396, 397, 398, 402, 403, 404, 406,
    // TRUE in the low byte
    58,  60,  65,  67,  85,  87,  222, 224,
    // the double 1.0
    62,  69,  70,  72,  76,  77,  80,  81,  155, 372, 374, 376, 378, 379, 380, 389};

void FillConstants(ControllerFunctionTable& t) {
#define ZENLUX_ZERO(index, name, result, params) t.name = &Constant<decltype(t.name)>::template Answer<0>;
  OSTREL_SLOT_LIST(ZENLUX_ZERO)
#undef ZENLUX_ZERO
  for (int index : kTrueEntries) {
    switch (index) {
#define ZENLUX_ONE(i, name, result, params)                                                                            \
  case i: t.name = &Constant<decltype(t.name)>::template Answer<1>; break;
      OSTREL_SLOT_LIST(ZENLUX_ONE)
#undef ZENLUX_ONE
    default: break;
    }
  }
}

int32_t LibraryUint16(int16_t handle, uint32_t id) {
  uint8_t available = 0;
  uint16_t value = 0;
  if (!g_lib.zl_get_param(handle, id, ZL_ATTR_AVAILABLE, &available) || !available ||
      !g_lib.zl_get_param(handle, id, ZL_ATTR_CURRENT, &value))
    return 0;
  return value;
}

int32_t Close(ControllerFunctionTable* self) {
  AdapterController* c = Of(self);
  if (!g_lib.ready) return 1;
  g_lib.zl_exp_finish_seq(c->handle, nullptr, 0);
  g_lib.zl_exp_uninit_seq();
  g_lib.zl_cam_close(c->handle);
  c->handle = 0;
  return 1;
}

void FillEntries(AdapterController& c) {
  ControllerFunctionTable& t = c.table;
  FillConstants(t);
  t.GetLibraryName = [](ControllerFunctionTable*) -> const char* { return "zenlux"; };
  t.Close = &Close;
  t.GetControllerType = [](ControllerFunctionTable* s) { return Of(s)->type; };
  t.SetAsynchronous = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->asynchronous = v; return 1; };
  t.GetAsynchronous = [](ControllerFunctionTable* s) { return Of(s)->asynchronous; };
  t.SetSequentials = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->sequentials = v; return 1; };
  t.GetSequentials = [](ControllerFunctionTable* s) { return Of(s)->sequentials; };
  t.SetAccumulations = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->accumulations = v; return 1; };
  t.GetAccumulations = [](ControllerFunctionTable* s) { return Of(s)->accumulations; };
  t.SetAcquireMode = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->acquireMode = v; return 1; };
  t.GetAcquireMode = [](ControllerFunctionTable* s) { return Of(s)->acquireMode; };
  t.SetXBinning = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->xBinning = v; return 1; };
  t.SetYBinning = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->yBinning = v; return 1; };
  t.GetDetectorXDim = [](ControllerFunctionTable* s) { return LibraryUint16(Of(s)->handle, ZL_PARAM_SENSOR_COLUMNS); };
  t.GetDetectorYDim = [](ControllerFunctionTable* s) { return LibraryUint16(Of(s)->handle, ZL_PARAM_SENSOR_ROWS); };
  t.GetDataPathKind = [](ControllerFunctionTable*) -> int32_t { return 2; };
  t.IsExperimentReady = [](ControllerFunctionTable* s) { return Of(s)->runActive; };
  t.SetRunActive = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->runActive = v; return 1; };
}

} // namespace

int32_t ZenluxAdapter::ControllerTypeFor(int32_t typeOrNumber) {
  if (typeOrNumber >= 1 && typeOrNumber <= 10) return 100 + typeOrNumber;
  if (typeOrNumber >= 101 && typeOrNumber <= 110) return typeOrNumber;
  return 0;
}

ZenluxAdapter::~ZenluxAdapter() = default;

void ZenluxAdapter::SetModuleName(const char* name) { g_moduleName = name ? name : "zenlux32.dll"; }

int32_t ZenluxAdapter::Bind() {
  if (g_lib.ready) return 1;
  if (!g_lib.module) g_lib.module = win32::LoadLibrary(g_moduleName.c_str());
  if (!g_lib.module) return 0;
  bool all = true;
#define ZENLUX_RESOLVE(name)                                                                                           \
  g_lib.name = reinterpret_cast<decltype(g_lib.name)>(win32::GetProcAddress(g_lib.module, #name));                   \
  all = all && g_lib.name != nullptr;
  ZENLUX_ENTRY_LIST(ZENLUX_RESOLVE)
#undef ZENLUX_RESOLVE
  if (!all) return 0; // the module stays loaded until Unbind
  g_lib.zl_zenlux_init();
  LastError();
  g_lib.ready = g_lib.zl_exp_init_seq() != 0;
  return g_lib.ready ? 1 : 0;
}

int32_t ZenluxAdapter::Unbind() {
  int32_t result = 1;
  if (g_lib.ready) result = g_lib.zl_zenlux_uninit() & 0xFF;
  if (g_lib.module) win32::FreeLibrary(g_lib.module);
  g_lib = Binding{};
  return result;
}

ControllerFunctionTable* ZenluxAdapter::CreateController(int32_t typeOrNumber, int32_t* error) {
  const int32_t type = ControllerTypeFor(typeOrNumber);
  if (!type || !g_lib.ready) return nullptr;
  char name[64] = {};
  if (!GetZenluxCameraName(name, type - 101)) return nullptr;
  int16_t handle = 0;
  const uint8_t opened = g_lib.zl_cam_open(name, &handle, 0);
  const int32_t code = LastError();
  if (!opened) {
    if (error) *error = code;
    return nullptr;
  }
  auto* c = new AdapterController;
  c->handle = handle;
  c->type = type;
  FillEntries(*c);
  return &c->table;
}

void ZenluxAdapter::FreeController(ControllerFunctionTable* controller) {
  delete Of(controller);
}

int32_t ZenluxAdapter::GetParamInfo(ControllerFunctionTable*, int32_t, ParamInfo*) { return 0; }

int32_t ZenluxAdapter::GetEnumValue(ControllerFunctionTable*, int32_t, int32_t, int32_t*) { return 0; }

int32_t ZenluxAdapter::GetEnumString(ControllerFunctionTable*, int32_t, int32_t, char* buffer, int32_t length) {
  if (buffer && length > 0) buffer[0] = '\0';
  return 0;
}

} // namespace hw

// The second line's adapter. Every controller keeps its own state (camera
// handle, type, buffer, stored values): two cameras never share a buffer.
#include "hardware/adapter/ZenluxAdapter.h"

#include "hardware/ControllerTable.h"
#include "libs/qvxcmtxt/QvxcmTxt.h"
#include "libs/zenlux/ZenluxApi.h"
#include "platform/win32/Module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace hw {

namespace {

// ---- binding -------------------------------------------------------------------------------

#define ZENLUX_ENTRY_LIST(X)                                                                                           \
  X(zl_get_enum_param) X(zl_get_param) X(zl_set_param) X(zl_cam_open) X(zl_exp_setup_seq) X(zl_exp_set_cont_mode)     \
  X(zl_exp_start_cont) X(zl_exp_start_seq) X(zl_exp_finish_seq) X(zl_cam_close) X(zl_shtr_set_open_mode)             \
  X(zl_shtr_get_open_mode) X(zl_exp_check_status) X(zl_exp_set_time_seq) X(zl_zenlux_init) X(zl_zenlux_uninit)       \
  X(zl_exp_get_latest_frame) X(zl_exp_init_seq) X(zl_exp_uninit_seq) X(zl_exp_abort) X(zl_error_code)                \
  X(zl_error_message)

// The library's entry points, one pointer per name in the list, typed by decltype from the
// declarations in its header. ready becomes true in Bind after every name was found and the
// sequence set-up succeeded; until then the pointers may be null.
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
  // asynchronous 1 means a one-frame run; with another value SetupExperiment takes the frame count
  // from sequentials.
  int32_t acquireMode = 1, asynchronous = 1, sequentials = 0, accumulations = 0;
  int32_t long29 = 0, long33 = 0, long115 = 0, xBinning = 1, yBinning = 1, running = 0;
  int32_t useRoi = 0, runActive = 0;
  int32_t cleaning = 1, acqState = 1, absorbance[3] = {}, setupStatus = 0;
  // The frames of a sequence: this controller's own buffer, and the frame size
  // fixed by the set-up that the status count and the lock offsets use.
  uint8_t* buffer = nullptr;
  size_t bufferBytes = 0;
  size_t frameBytes = 0;
  int32_t frames = 0;
  int32_t frameIndex = 0;   // next frame handed out, wraps after the last
  int64_t handedOut = 0;    // frames handed out since the start
};

// Experiment values the adapter reads.
constexpr int32_t kExpRoiCount = 817, kExpSwBinning = 842, kExpExposureTime = 852, kExpExposureUnits = 853,
                  kExpAcqMode = 854, kExpDmaSizeZenlux = 855;

// Works for tables made by CreateController, because the table is the first member and so has the
// address of its AdapterController. Any other table passed here would be read as adapter state
// that is not there.
AdapterController* Of(ControllerFunctionTable* self) { return reinterpret_cast<AdapterController*>(self); }

// An entry answering a constant, for any entry's signature.
template <typename F> struct Constant;
// Takes the result and parameter types apart from a slot's function pointer, so Answer matches
// that slot exactly. A pointer result is null whatever V is, hence an index in kTrueEntries has an
// effect on numeric results.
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

// Two passes: first every slot in the list gets the 0 answer, then the indices in kTrueEntries are
// overwritten with 1. After this no slot in the list is null, so a caller may call an entry the
// adapter does not implement.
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

// The fallback is returned when there is no settings service and when the read fails, whatever the
// failed call left in v. GetParam reports success with 0, the reverse of GetRoi.
int32_t SettingLong(int32_t id, int32_t fallback = 0) {
  int32_t v = fallback;
  IExperimentSettings* s = Services().settings;
  return s && s->GetParam(id, &v) == 0 ? v : fallback;
}

// A value of the library's type, read into room for any type, as a number.
double Decode(uint16_t type, const double& wide) {
  // Only the bytes belonging to the type are copied, from the start of the 8-byte room. The
  // signedness comes from the variable: the bytes FF FF are -1 as INT16 and 65535 as UNS16. Types
  // not named here are taken as 32-bit signed.
  switch (type) {
  case ZL_TYPE_INT16: { int16_t v; std::memcpy(&v, &wide, 2); return v; }
  case ZL_TYPE_UNS16: { uint16_t v; std::memcpy(&v, &wide, 2); return v; }
  case ZL_TYPE_UNS8: case ZL_TYPE_BOOLEAN: { uint8_t v; std::memcpy(&v, &wide, 1); return v; }
  case ZL_TYPE_INT8: { int8_t v; std::memcpy(&v, &wide, 1); return v; }
  case ZL_TYPE_UNS32: { uint32_t v; std::memcpy(&v, &wide, 4); return v; }
  case ZL_TYPE_DOUBLE: return wide;
  default: { int32_t v; std::memcpy(&v, &wide, 4); return v; }
  }
}

// Answers 0 when the library is not bound, the parameter is unavailable or the read fails, so a
// caller cannot tell these from a true 0. GetLibraryLong is for callers who must know.
int32_t LibraryLong(int16_t handle, uint32_t id) {
  uint8_t available = 0;
  double wide = 0;
  if (!g_lib.ready || !g_lib.zl_get_param(handle, id, ZL_ATTR_AVAILABLE, &available) || !available ||
      !g_lib.zl_get_param(handle, id, ZL_ATTR_CURRENT, &wide))
    return 0;
  return int32_t(Decode(uint16_t(id >> 24), wide));
}

}  // namespace

// Unit codes are 1 microseconds, 2 milliseconds, 3 seconds and 4 minutes; 250 with code 2 gives
// 0.25. Code 3 and unknown codes pass through as seconds.
double TimeToSeconds(double time, int32_t units) {
  switch (units) {
  case 1: return time / 1000000.0;
  case 2: return time / 1000.0;
  case 4: return time * 60.0;
  default: return time;
  }
}

// Here an unknown code counts as milliseconds, where TimeToSeconds takes it as seconds. Fractions
// are cut: 1500 microseconds give 1, and 900 give 0.
int32_t TimeToMilliseconds(double time, int32_t units) {
  switch (units) {
  case 1: return int32_t(time / 1000.0);
  case 3: return int32_t(time * 1000.0);
  case 4: return int32_t(time * 60000.0);
  default: return int32_t(time);
  }
}

// Resolution 1 counts in microseconds, any other value in milliseconds. An exposure of 12.5 ms
// becomes 12500 with resolution 1 and 12 otherwise, as the cast drops the fraction.
int32_t ExposureToLibraryTime(int32_t resolution, double time, int32_t units) {
  const double seconds = TimeToSeconds(time, units);
  return int32_t(resolution == 1 ? seconds * 1000000.0 : seconds * 1000.0);
}

namespace {

// The regions of the run from 1-based settings; none when the sensor is read whole.
std::vector<ZlRegion> RunRegions(const AdapterController& c) {
  std::vector<ZlRegion> regions;
  IExperimentSettings* s = Services().settings;
  const int32_t count = SettingLong(kExpRoiCount);
  if (!s || count < 1 || !c.useRoi) return regions;
  // With software binning the camera is asked for single pixels, so every bin factor below is
  // forced to 1, as is a factor under 1.
  const bool swBinning = SettingLong(kExpSwBinning) != 0;
  for (int32_t n = 1; n <= count; ++n) {
    int32_t r[6] = {};
    // One unreadable region discards those already collected; SetupExperiment takes the empty list
    // as a request for the whole sensor.
    if (!s->GetRoi(n, r)) return {};
    auto bin = [&](int32_t b) { return uint16_t(swBinning || b < 1 ? 1 : b); };
    // The library counts from 0: stored columns 1-1024 become 0-1023.
    regions.push_back(ZlRegion{uint16_t(r[0] - 1), uint16_t(r[1] - 1), bin(r[2]), uint16_t(r[3] - 1),
                               uint16_t(r[4] - 1), bin(r[5])});
  }
  return regions;
}

// Columns (or rows) of an acquired frame: the sensor read whole, one region
// binned, or the columns of all regions each counted by its own binning.
int32_t DataExtent(AdapterController* c, bool columns) {
  // SetupExperiment sizes frames from this result and compares the total with the library's byte
  // count, so the rules here have to match the regions RunRegions sends.
  if (!c->useRoi) return LibraryLong(c->handle, columns ? ZL_PARAM_SENSOR_COLUMNS : ZL_PARAM_SENSOR_ROWS);
  IExperimentSettings* s = Services().settings;
  if (!s) return 0;
  const int32_t count = SettingLong(kExpRoiCount);
  const bool swBinning = SettingLong(kExpSwBinning) != 0;
  const int first = columns ? 0 : 3;
  auto binOf = [&](int32_t b) { return swBinning || b < 1 ? 1 : b; };
  if (count == 1) {
    int32_t r[6] = {};
    if (!s->GetRoi(1, r)) return 0;
    // Integer division drops a group that is not full: columns 1-1000 binned by 3 give 333.
    return (r[first + 1] - r[first] + 1) / binOf(r[first + 2]);
  }
  // One entry per sensor position, holding the binning that covers it or 0. Regions that share
  // positions are thus counted once, with the later region's binning. Positions above 4096 are
  // left out by the clamp below, which also keeps the index in range.
  std::vector<int32_t> binning(4096, 0);
  for (int32_t n = 1; n <= count; ++n) {
    int32_t r[6] = {};
    if (!s->GetRoi(n, r)) continue;
    for (int32_t i = std::max(r[first], 1); i <= std::min(r[first + 1], 4096); ++i) binning[i - 1] = binOf(r[first + 2]);
  }
  // Example: columns 1-100 unbinned add 100 and 201-300 binned by 4 add 100 x 0.25 = 25, so the
  // extent is 125.
  float sum = 0;
  for (int32_t b : binning)
    if (b) sum += 1.0f / float(b);
  return int32_t(sum);
}

int32_t StopAcquisition(ControllerFunctionTable* self) {
  AdapterController* c = Of(self);
  const uint8_t finished = g_lib.zl_exp_finish_seq(c->handle, c->buffer, 0);
  g_lib.zl_exp_abort(c->handle, 0);
  LastError();
  return finished;
}

// Order matters: end any running sequence, compute the frame size, make room, then hand the
// regions to the library. ok carries a failure past the remaining steps, so the counters are reset
// and the library is stopped in one place at the end.
int32_t SetupExperiment(ControllerFunctionTable* self) {
  AdapterController* c = Of(self);
  g_lib.zl_exp_finish_seq(c->handle, c->buffer, 0); // nothing may write into a buffer being replaced
  IExperimentSettings* s = Services().settings;
  bool ok = s != nullptr;
  double time = 0;
  if (s) s->GetDoubleParam(kExpExposureTime, &time);
  const int32_t exposure =
      ExposureToLibraryTime(LibraryLong(c->handle, ZL_PARAM_EXPOSURE_RESOLUTION), time, SettingLong(kExpExposureUnits, 2));
  const int32_t frames = c->asynchronous == 1 ? 1 : std::max(c->sequentials, 1);
  std::vector<ZlRegion> regions = RunRegions(*c);
  if (regions.empty()) {
    const int32_t cols = LibraryLong(c->handle, ZL_PARAM_SENSOR_COLUMNS), rows = LibraryLong(c->handle, ZL_PARAM_SENSOR_ROWS);
    regions.push_back(ZlRegion{0, uint16_t(cols - 1), 1, 0, uint16_t(rows - 1), 1});
  }
  // Two bytes per pixel: 1024 x 256 gives 524288 bytes. A negative extent, possible from reversed
  // region ends, is raised to 0 before the cast, which would otherwise make it huge.
  c->frameBytes = size_t(std::max(DataExtent(c, true), 0)) * size_t(std::max(DataExtent(c, false), 0)) * 2;
  const size_t needed = size_t(frames) * c->frameBytes;
  // The frame count is passed as 16 bits, so 65536 would arrive as 0. needed is 0 when an extent
  // is 0, and such a run is refused before allocating.
  if (ok && (needed == 0 || frames > 0xFFFF)) ok = false;
  // The buffer grows and does not shrink; a smaller set-up reuses it. The old block is freed
  // before the new one is requested, so frames still in it are lost and pointers from
  // LockCurrentFrame become invalid.
  if (ok && (!c->buffer || needed > c->bufferBytes)) {
    std::free(c->buffer);
    c->buffer = static_cast<uint8_t*>(std::malloc(needed));
    c->bufferBytes = c->buffer ? needed : 0;
    if (c->buffer && s) s->SetParam(kExpDmaSizeZenlux, int32_t(std::min<size_t>(needed, INT32_MAX)));
    ok = c->buffer != nullptr;
  }
  if (ok) {
    uint32_t bytes = 0;
    ok = g_lib.zl_exp_setup_seq(c->handle, uint16_t(frames), uint16_t(regions.size()), regions.data(),
                                int16_t(SettingLong(kExpAcqMode)), uint32_t(std::max(exposure, 0)), &bytes) != 0 &&
         bytes == needed; // the library's frames must be the frames the program reads
  }
  LastError();
  c->frames = frames;
  c->frameIndex = 0;
  c->handedOut = 0;
  if (!ok) StopAcquisition(self);
  return ok ? 1 : 0;
}

// Also the target of RestartAcquisition, ContinueAcquisition and StartFocusPass, so each of these
// begins again at the first frame. Answers 0 until a set-up has allocated the buffer.
int32_t StartAcquisition(ControllerFunctionTable* self) {
  AdapterController* c = Of(self);
  c->frameIndex = 0;
  c->handedOut = 0;
  if (!c->buffer) return 0;
  return g_lib.zl_exp_start_seq(c->handle, c->buffer);
}

int32_t GetStatus(ControllerFunctionTable* self) {
  AdapterController* c = Of(self);
  int16_t status = 0;
  // arrived counts bytes. With frames of 524288 bytes, 1200000 bytes are 2 whole frames; if one
  // was handed out, bit 0x10 reports another. The partly written third does not count.
  uint32_t arrived = 0;
  g_lib.zl_exp_check_status(c->handle, &status, &arrived);
  int32_t bits = status;
  // A count of frames handed out, so a wrapped index never announces an old frame.
  if (c->asynchronous != 1 && c->frameBytes && c->handedOut < int64_t(arrived / c->frameBytes)) bits |= 0x10;
  // A finished one-frame sequence is the frame waiting; a finished stream only its own count.
  if (status == ZL_STATUS_COMPLETE) bits |= c->asynchronous == 1 ? 0x13 : 0x03;
  return bits | 0x2000;
}

void* LockCurrentFrame(ControllerFunctionTable* self, void** frame, int32_t*, int32_t*) {
  // Gives a pointer into the controller's own buffer, not a copy; it lasts until the buffer is
  // replaced or freed. In a sequence each successful call moves on by one frame, so call it once
  // per frame, after GetStatus has set 0x10; arrival is not checked here.
  AdapterController* c = Of(self);
  if (!c->buffer || !frame) return nullptr;
  const size_t offset = c->asynchronous == 1 ? 0 : size_t(c->frameIndex) * c->frameBytes;
  if (offset + c->frameBytes > c->bufferBytes) return nullptr;
  *frame = c->buffer + offset;
  // With 3 frames frameIndex runs 0, 1, 2, 0 while handedOut runs on 1, 2, 3, 4; GetStatus needs
  // the second.
  if (c->asynchronous != 1) {
    ++c->handedOut;
    c->frameIndex = c->frameIndex + 1 >= c->frames ? 0 : c->frameIndex + 1;
  }
  return *frame;
}

// ---- parameters ----------------------------------------------------------------------------

bool Available(int16_t h, uint32_t id) {
  uint8_t available = 0;
  return g_lib.ready && g_lib.zl_get_param(h, id, ZL_ATTR_AVAILABLE, &available) && available;
}

uint16_t Access(int16_t h, uint32_t id) {
  uint16_t access = 0;
  return g_lib.ready && g_lib.zl_get_param(h, id, ZL_ATTR_ACCESS, &access) ? access : 0;
}

// Leaves *value alone when the parameter is missing or unreadable.
bool GetLibraryLong(int16_t h, uint32_t id, int32_t* value) {
  if (!Available(h, id) || (Access(h, id) != ZL_ACCESS_READ_ONLY && Access(h, id) != ZL_ACCESS_READ_WRITE))
    return false;
  *value = LibraryLong(h, id);
  return true;
}

// True means the parameter exists and may be written; the library's answer to the write itself is
// not passed on. The value comes as a double so one function serves integer and floating types.
bool SetLibraryLong(int16_t h, uint32_t id, double value) {
  if (!Available(h, id) || Access(h, id) != ZL_ACCESS_READ_WRITE) return false;
  alignas(double) unsigned char buffer[8] = {};
  const auto v = int64_t(value); // integers from a double are truncated
  switch (id >> 24) {
  case ZL_TYPE_INT16: { const int16_t x = int16_t(v); std::memcpy(buffer, &x, 2); break; }
  case ZL_TYPE_UNS16: { const uint16_t x = uint16_t(v); std::memcpy(buffer, &x, 2); break; }
  case ZL_TYPE_UNS8: case ZL_TYPE_BOOLEAN: case ZL_TYPE_INT8: buffer[0] = uint8_t(v); break;
  case ZL_TYPE_DOUBLE: std::memcpy(buffer, &value, 8); break;
  default: { const int32_t x = int32_t(v); std::memcpy(buffer, &x, 4); break; }
  }
  g_lib.zl_set_param(h, id, buffer);
  LastError();
  return true;
}

// Library shutter value to (mode, pre-open).
bool GetShutterMode(int16_t h, int32_t* mode, int32_t* preOpen) {
  // Stays -1 when the parameter is missing, which leads to the default case: mode 1 and pre-open 0
  // are still filled in, but the answer is false.
  int32_t v = -1;
  GetLibraryLong(h, ZL_PARAM_SHUTTER_OPEN_MODE, &v);
  *preOpen = v == 3;
  // Library values 0, 1, 2 and 3 become modes 2, 1, 3 and 1; value 3 is mode 1 with pre-open.
  switch (v) {
  case 0: *mode = 2; return true;
  case 1: case 3: *mode = 1; return true;
  case 2: *mode = 3; return true;
  default: *mode = 1; return false;
  }
}

bool SetShutterMode(int16_t h, int32_t mode, bool preOpen) {
  // The inverse of GetShutterMode. Pre-open wins over the mode: it is written as 3 whichever mode
  // is passed. Modes other than 1 and 3 become 0.
  const int32_t v = preOpen ? 3 : mode == 1 ? 1 : mode == 3 ? 2 : 0;
  return SetLibraryLong(h, ZL_PARAM_SHUTTER_OPEN_MODE, v);
}

void SetReadoutBit(int16_t h, int32_t bit, bool condition, int32_t value) {
  // Reads the whole word, changes one bit and writes it back, so the other options in it survive:
  // 5 with bit 1 set becomes 7, and with bit 2 cleared becomes 1. When condition is false the word
  // is written back as read.
  int32_t bits = 0;
  GetLibraryLong(h, ZL_PARAM_READOUT_BITS, &bits);
  if (condition) bits = value ? bits | (1 << bit) : bits & ~(1 << bit);
  SetLibraryLong(h, ZL_PARAM_READOUT_BITS, bits);
}

int32_t ReadoutBit(int16_t h, int32_t bit) {
  int32_t bits = 0;
  GetLibraryLong(h, ZL_PARAM_READOUT_BITS, &bits);
  return (bits >> bit) & 1;
}

// An id with any of these bits is passed on as a library parameter id. The lowest is 0x40000, far
// above the numbered cases such as 314, so the two ranges do not mix.
constexpr uint32_t kPassThroughBits = 0x5C0000;

int32_t GetParam(ControllerFunctionTable* self, int32_t id, int32_t* value) {
  AdapterController* c = Of(self);
  const int16_t h = c->handle;
  int32_t mode = 1, preOpen = 0;
  switch (id) {
  // Three sources in rising priority: 1 by default, 2 when frame transfer exists and readout bit 0
  // is set, 8 when the selector is 1. The answer is whether the selector exists.
  case 85: {
    const bool ft = Available(h, ZL_PARAM_FRAME_TRANSFER);
    *value = ft && ReadoutBit(h, 0) ? 2 : 1;
    const bool selector = Available(h, ZL_PARAM_READOUT_SELECTOR);
    if (selector && LibraryLong(h, ZL_PARAM_READOUT_SELECTOR) == 1) *value = 8;
    return selector;
  }
  case 94: return GetLibraryLong(h, ZL_PARAM_GAIN_INDEX, value);
  case 96: return GetLibraryLong(h, ZL_PARAM_ADC_TYPE, value);
  case 97: return GetLibraryLong(h, ZL_PARAM_CLEANS, value);
  case 107: { const bool ok = GetShutterMode(h, &mode, &preOpen); *value = mode; return ok; }
  case 119: GetShutterMode(h, &mode, &preOpen); *value = preOpen; return 1;
  case 121: *value = c->cleaning; return 1;
  // Stored modes 1, 2 and 3 are timing codes 3, 28 and 27, and anything else is 1. SetParam holds
  // the reverse table; the two must be changed together.
  case 122: {
    const int32_t m = SettingLong(kExpAcqMode);
    *value = m == 1 ? 3 : m == 2 ? 28 : m == 3 ? 27 : 1;
    return 1;
  }
  case 162: *value = c->asynchronous; return 1;
  case 164: *value = 100; return 1; // the run engine polls at this pace
  case 174: *value = c->acqState; return 1;
  case 187: *value = c->absorbance[0]; return 1;
  case 188: *value = c->absorbance[1]; return 1;
  case 189: *value = c->absorbance[2]; return 1;
  case 191: { const bool ok = Available(h, ZL_PARAM_DRIVER_VERSION); *value = int16_t(LibraryLong(h, ZL_PARAM_DRIVER_VERSION)); return ok; }
  case 194: return GetLibraryLong(h, ZL_PARAM_CUSTOM_SHUTTER, value);
  case 195: return GetLibraryLong(h, ZL_PARAM_ADC_OFFSET, value);
  case 201: *value = c->setupStatus; return 1;
  case 224: {
    const bool ok = Available(h, ZL_PARAM_OPTION_224);
    *value = ok && ReadoutBit(h, 1);
    return ok;
  }
  case 254: *value = 0; return 1;
  case 309: *value = ReadoutBit(h, 2); return 1;
  case 310: return GetLibraryLong(h, ZL_PARAM_SHUTTER_PRE_COMP, value);
  case 314:
    if (!Available(h, ZL_PARAM_FIRMWARE_VERSION)) return 0;
    *value = int16_t(LibraryLong(h, ZL_PARAM_FIRMWARE_VERSION));
    return 1;
  default:
    if (uint32_t(id) & kPassThroughBits) return GetLibraryLong(h, uint32_t(id), value);
    return 0;
  }
}

int32_t SetParam(ControllerFunctionTable* self, int32_t id, int32_t value) {
  AdapterController* c = Of(self);
  const int16_t h = c->handle;
  int32_t mode = 1, preOpen = 0;
  IExperimentSettings* s = Services().settings;
  switch (id) {
  case 85: {
    // Value 8 goes to the selector and then continues as 1, so readout bit 0 is cleared. Value 2
    // sets the selector to 0 and the bit to 1. Without a frame-transfer parameter the bit keeps
    // its state.
    if (Available(h, ZL_PARAM_READOUT_SELECTOR)) {
      SetLibraryLong(h, ZL_PARAM_READOUT_SELECTOR, value == 8 ? 1 : 0);
      if (value == 8) value = 1;
    }
    SetReadoutBit(h, 0, Available(h, ZL_PARAM_FRAME_TRANSFER), value != 1);
    return 1;
  }
  case 94: return SetLibraryLong(h, ZL_PARAM_GAIN_INDEX, value);
  case 96: return SetLibraryLong(h, ZL_PARAM_ADC_TYPE, value);
  case 97: return SetLibraryLong(h, ZL_PARAM_CLEANS, value);
  case 107: GetShutterMode(h, &mode, &preOpen); return SetShutterMode(h, value, preOpen);
  case 119:
    // Switching pre-open on forces mode 1, the mode that library value 3 stands for; switching it
    // off writes the mode read back, which after 3 is 1.
    GetShutterMode(h, &mode, &preOpen);
    return SetShutterMode(h, value ? 1 : mode, value != 0);
  case 121:
    c->cleaning = value != 0;
    g_lib.zl_exp_abort(h, value ? 3 : 1);
    LastError();
    return 1;
  case 122:
    if (s) s->SetParam(kExpAcqMode, value == 3 ? 1 : value == 27 ? 3 : value == 28 ? 2 : 0);
    return 1;
  case 162:
    if (value != 1 && value != 2) return 0;
    c->asynchronous = value;
    return 1;
  case 174: c->acqState = value; return 1;
  case 187: c->absorbance[0] = value; return 1;
  case 188: c->absorbance[1] = value; return 1;
  case 189: c->absorbance[2] = value; return 1;
  case 194: return SetLibraryLong(h, ZL_PARAM_CUSTOM_SHUTTER, value);
  case 195: return SetLibraryLong(h, ZL_PARAM_ADC_OFFSET, value);
  case 201: c->setupStatus = value; return 1;
  case 224: SetReadoutBit(h, 1, Available(h, ZL_PARAM_OPTION_224), value); return 1;
  case 309: SetReadoutBit(h, 2, true, value); return 1;
  case 310: return SetLibraryLong(h, ZL_PARAM_SHUTTER_PRE_COMP, value);
  default:
    if (uint32_t(id) & kPassThroughBits) return SetLibraryLong(h, uint32_t(id), value);
    return 0;
  }
}

double ExposureSetting() {
  double v = 0;
  IExperimentSettings* s = Services().settings;
  return s && s->GetDoubleParam(kExpExposureTime, &v) == 0 ? v : 0.0;
}

int32_t GetDoubleParam(ControllerFunctionTable* self, int32_t id, double* value) {
  const int16_t h = Of(self)->handle;
  int32_t v = 0;
  switch (id) {
  // The library keeps temperatures in hundredths: -7000 is returned as -70.0, and SetDoubleParam
  // multiplies by 100 on the way back.
  case 40:
  case 139:
    // A missing temperature leaves the caller's value alone.
    if (!GetLibraryLong(h, id == 40 ? ZL_PARAM_TEMPERATURE : ZL_PARAM_TEMPERATURE_TARGET, &v)) return 0;
    *value = v / 100.0;
    return 1;
  case 127: *value = TimeToSeconds(ExposureSetting(), SettingLong(kExpExposureUnits, 2)); return 1;
  default: return 0;
  }
}

int32_t SetDoubleParam(ControllerFunctionTable* self, int32_t id, double value) {
  IExperimentSettings* s = Services().settings;
  switch (id) {
  case 127:
    if (!s) return 0;
    // The unit is set to seconds along with the value, because the value arrives in seconds;
    // without it 0.05 would be read in the former unit.
    s->SetParam(kExpExposureUnits, 3);
    s->SetDoubleParam(kExpExposureTime, value);
    return 1;
  case 139: return SetLibraryLong(Of(self)->handle, ZL_PARAM_TEMPERATURE_TARGET, value * 100.0);
  default: return 0;
  }
}

// ROI n as first row, first column, last row, last column.
bool RoiRect(int32_t n, int32_t* rect, int32_t* region) {
  IExperimentSettings* s = Services().settings;
  // n is checked against the stored count before GetRoi is called. region is the caller's room for
  // six values and keeps the binnings at 2 and 5, which RoiWithBinning uses.
  if (!s || !rect || n < 1 || n > SettingLong(kExpRoiCount) || !s->GetRoi(n, region)) return false;
  // Columns 1-1024 and rows 1-256 give 1, 1, 256, 1024.
  rect[0] = region[3];
  rect[1] = region[0];
  rect[2] = region[4];
  rect[3] = region[1];
  return true;
}

// ROI n with its binnings (16-bit values widened with sign); the rectangle or null.
int32_t* RoiWithBinning(ControllerFunctionTable*, int32_t* rect, int32_t* xbin, int32_t* ybin, int32_t n) {
  int32_t region[6] = {};
  if (!RoiRect(n, rect, region)) return nullptr;
  if (xbin) *xbin = int16_t(region[2]);
  if (ybin) *ybin = int16_t(region[5]);
  return rect;
}

// A library parameter's record; the availability answers.
bool LibraryParamInfo(int16_t h, uint32_t id, ParamInfo* info) {
  if (!Available(h, id)) return false;
  if (!info) return true;
  uint16_t type = 0, access = 0;
  uint32_t count = 0;
  g_lib.zl_get_param(h, id, ZL_ATTR_TYPE, &type);
  g_lib.zl_get_param(h, id, ZL_ATTR_COUNT, &count);
  g_lib.zl_get_param(h, id, ZL_ATTR_ACCESS, &access);
  info->dataType = type;
  info->count = int32_t(count);
  info->readWrite = access;
  // A text has no numeric range, so the number fields keep what the caller had in them; the same
  // holds below for the range of an enum.
  if (type == ZL_TYPE_TEXT) return true;
  auto read = [&](int16_t attr) {
    double wide = 0;
    g_lib.zl_get_param(h, id, attr, &wide);
    return Decode(type, wide);
  };
  info->current = read(ZL_ATTR_CURRENT);
  info->defaultValue = read(ZL_ATTR_DEFAULT);
  if (type != ZL_TYPE_ENUM) {
    info->minimum = read(ZL_ATTR_MIN);
    info->maximum = read(ZL_ATTR_MAX);
    info->increment = read(ZL_ATTR_INCREMENT);
  }
  return true;
}

bool Readable(int16_t h, uint32_t id) {
  const uint16_t access = Access(h, id);
  return Available(h, id) && (access == ZL_ACCESS_READ_ONLY || access == ZL_ACCESS_READ_WRITE);
}

double LibraryTimeToSeconds(int32_t resolution, uint16_t value) {
  return resolution == 1 ? value * 0.000001 : value * 0.001;
}

// The exposure range in seconds from the library's exposure time in its resolution;
// the current value is the experiment's, in its own units.
void ExposureRecord(int16_t h, ParamInfo* r) {
  const int32_t resolution = LibraryLong(h, ZL_PARAM_EXPOSURE_RESOLUTION); // 0 when absent
  // Zeroed so that a missing exposure parameter yields an empty range. The maximum is taken as 16
  // bits, at most 65535 ticks: 65.535 s at millisecond resolution.
  ParamInfo time{};
  LibraryParamInfo(h, ZL_PARAM_EXPOSURE_TIME, &time);
  *r = ParamInfo{1,
                 OSTREL_TYPE_DOUBLE,
                 0.0,
                 LibraryTimeToSeconds(resolution, uint16_t(time.maximum)),
                 LibraryTimeToSeconds(resolution, uint16_t(time.defaultValue)),
                 ExposureSetting(),
                 LibraryTimeToSeconds(resolution, 1),
                 OSTREL_RDWR_READ_N_WRITE,
                 0};
}

// The exposure range in microseconds, milliseconds, seconds or minutes (ids 156-159).
int32_t UnitRecord(int16_t h, int32_t id, ParamInfo* r) {
  if (id == 156 && !Available(h, ZL_PARAM_EXPOSURE_RESOLUTION)) return 0;
  ExposureRecord(h, r);
  // Indexed by id - 156: the first factor converts seconds to the record's unit, the second sets
  // the step. For id 157 at millisecond resolution a maximum of 65.535 s becomes 65535 and is
  // capped at 1000, and the step is 0.001 x 10000 = 10.
  constexpr double kScale[4][2] = {{1e6, 1e7}, {1e3, 1e4}, {1, 1}, {1.0 / 60, 1.0 / 120}};
  const double* scale = kScale[id - 156];
  // The current exposure in this record's unit, whatever unit the experiment keeps it in.
  r->current = TimeToSeconds(ExposureSetting(), SettingLong(kExpExposureUnits, 2)) * scale[0];
  r->maximum = std::min(r->maximum * scale[0], 1000.0);
  r->defaultValue = std::min(r->defaultValue * scale[0], r->maximum);
  r->increment *= scale[1];
  // For id 158 at millisecond resolution the step of 0.001 is raised to 0.1; microseconds are
  // exempt.
  if (id != 156 && r->increment < 0.1) r->increment = 0.1;
  return 1;
}

int32_t Close(ControllerFunctionTable* self) {
  AdapterController* c = Of(self);
  // Once the library is unbound nothing can be closed; the buffer then stays until FreeController.
  if (!g_lib.ready) return 1;
  // The sequence is finished before the buffer is freed, since the library writes into that
  // memory. The controller object itself survives with handle 0 and is deleted by FreeController.
  g_lib.zl_exp_finish_seq(c->handle, nullptr, 0);
  g_lib.zl_exp_uninit_seq();
  g_lib.zl_cam_close(c->handle);
  c->handle = 0;
  std::free(c->buffer);
  c->buffer = nullptr;
  c->bufferBytes = 0;
  return 1;
}

void FillEntries(AdapterController& c) {
  ControllerFunctionTable& t = c.table;
  // Must come first: it writes every slot, and the assignments after it replace the ones the
  // adapter implements. The lambdas capture nothing, which lets them convert to plain function
  // pointers; their state comes through Of(s).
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
  // Stored and given back by Spare157 and Spare159, nothing more: the binning of a run comes from
  // the stored regions in RunRegions.
  t.SetXBinning = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->xBinning = v; return 1; };
  t.SetYBinning = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->yBinning = v; return 1; };
  t.Spare157 = [](ControllerFunctionTable* s) { return Of(s)->xBinning; };
  t.Spare159 = [](ControllerFunctionTable* s) { return Of(s)->yBinning; };
  // The run engine sets these before every run and refuses to start on FALSE.
  t.SetRunOption = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->long115 = v; return 1; };
  t.Spare116 = [](ControllerFunctionTable* s) { return Of(s)->long115; };
  t.SetRunning = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->running = v; return 1; };
  t.Spare215 = [](ControllerFunctionTable* s) { return Of(s)->running; };
  t.GetDetectorXDim = [](ControllerFunctionTable* s) { return LibraryLong(Of(s)->handle, ZL_PARAM_SENSOR_COLUMNS); };
  t.GetDetectorYDim = [](ControllerFunctionTable* s) { return LibraryLong(Of(s)->handle, ZL_PARAM_SENSOR_ROWS); };
  t.GetDataPathKind = [](ControllerFunctionTable*) -> int32_t { return 2; };
  t.SetupExperiment = &SetupExperiment;
  t.StartAcquisition = &StartAcquisition;
  t.StopAcquisition = &StopAcquisition;
  t.GetStatus = &GetStatus;
  t.LockCurrentFrame = &LockCurrentFrame;
  t.UnlockCurrentFrame = [](ControllerFunctionTable*) -> int32_t { return 1; };
  t.GetDataXDim = [](ControllerFunctionTable* s) { return DataExtent(Of(s), true); };
  t.GetDataYDim = [](ControllerFunctionTable* s) { return DataExtent(Of(s), false); };
  t.SetUseRoiX = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->useRoi = v; return 1; };
  // Both axes share one flag, so setting either switches regions on or off for both.
  t.SetUseRoiY = t.SetUseRoiX;
  t.GetUseRoiX = [](ControllerFunctionTable* s) { return Of(s)->useRoi; };
  t.GetUseRoiY = t.GetUseRoiX;
  t.RestartAcquisition = [](ControllerFunctionTable* s) { return StartAcquisition(s); };
  t.ContinueAcquisition = [](ControllerFunctionTable* s) { return StartAcquisition(s); };
  t.StartFocusPass = [](ControllerFunctionTable* s) { return StartAcquisition(s); };
  t.StopController = [](ControllerFunctionTable* s) { return StopAcquisition(s); };
  // Entries 21 and 23: the records and lists the adapter answers, so pages that ask the
  // controller itself fill their lists as they do for the first line.
  t.GetParamInfo = [](ControllerFunctionTable* s, int32_t id, ParamInfo* info) -> int32_t {
    ISecondLineAdapter* adapter = Services().adapter;
    return adapter ? adapter->GetParamInfo(s, id, info) : 0;
  };
  t.GetEnumValue = [](ControllerFunctionTable* s, int32_t id, int32_t index, int32_t* value) -> int32_t {
    ISecondLineAdapter* adapter = Services().adapter;
    return adapter && value ? adapter->GetEnumValue(s, id, index, value) : 0;
  };
  t.GetParam = &GetParam;
  t.SetParam = &SetParam;
  t.GetDoubleParam = &GetDoubleParam;
  t.SetDoubleParam = &SetDoubleParam;
  t.SetStripsPerClean = [](ControllerFunctionTable* s, int32_t v) -> int32_t {
    // Written straight to the library as 16 bits, without the availability and access tests of
    // SetLibraryLong, so the answer is the library's own.
    const int16_t x = int16_t(v);
    return g_lib.zl_set_param(Of(s)->handle, ZL_PARAM_STRIPS_PER_CLEAN, const_cast<int16_t*>(&x));
  };
  t.GetStripsPerClean = [](ControllerFunctionTable* s) { return LibraryLong(Of(s)->handle, ZL_PARAM_STRIPS_PER_CLEAN); };
  t.SetNumberOfCleans = [](ControllerFunctionTable* s, int32_t v) -> int32_t {
    return SetLibraryLong(Of(s)->handle, ZL_PARAM_CLEANS, v);
  };
  t.GetNumberOfCleans = [](ControllerFunctionTable* s) {
    int32_t v = 0;
    GetLibraryLong(Of(s)->handle, ZL_PARAM_CLEANS, &v);
    return v;
  };
  t.SetShutterControl = [](ControllerFunctionTable* s, int32_t v) -> int32_t {
    return g_lib.zl_shtr_set_open_mode(Of(s)->handle, int16_t(v));
  };
  t.GetShutterControl = [](ControllerFunctionTable* s) -> int32_t {
    int16_t mode = 0;
    g_lib.zl_shtr_get_open_mode(Of(s)->handle, &mode);
    return mode;
  };
  t.GetMinBlock = [](ControllerFunctionTable* s) { return LibraryLong(Of(s)->handle, ZL_PARAM_MIN_BLOCK); };
  t.SetMinBlock = [](ControllerFunctionTable* s, int32_t v) -> int32_t {
    int16_t x = int16_t(v);
    return g_lib.zl_set_param(Of(s)->handle, ZL_PARAM_MIN_BLOCK, &x);
  };
  t.GetNumMinBlocks = [](ControllerFunctionTable* s) { return LibraryLong(Of(s)->handle, ZL_PARAM_NUM_MIN_BLOCK); };
  t.SetNumMinBlocks = [](ControllerFunctionTable* s, int32_t v) -> int32_t {
    int16_t x = int16_t(v);
    return g_lib.zl_set_param(Of(s)->handle, ZL_PARAM_NUM_MIN_BLOCK, &x);
  };
  // Changes the setting alone; the camera gets the time at the next SetupExperiment.
  // SetExposureTimeAndUnits below also passes it to the library at once.
  t.SetExposureTime = [](ControllerFunctionTable*, double v) -> int32_t {
    IExperimentSettings* s = Services().settings;
    return s ? s->SetDoubleParam(kExpExposureTime, v) : 0;
  };
  t.GetExposureSetting = [](ControllerFunctionTable*) { return ExposureSetting(); };
  t.GetExposureTime = [](ControllerFunctionTable*) { return ExposureSetting(); };
  t.SetExposureTimeAndUnits = [](ControllerFunctionTable* s, double time, int32_t units) -> int32_t {
    if (IExperimentSettings* e = Services().settings) {
      e->SetDoubleParam(kExpExposureTime, time);
      e->SetParam(kExpExposureUnits, units);
    }
    const uint8_t ok = g_lib.zl_exp_set_time_seq(Of(s)->handle, uint32_t(std::max(TimeToMilliseconds(time, units), 0)));
    LastError();
    return ok;
  };
  t.SetExposureUnits = [](ControllerFunctionTable* s, int32_t units) -> int32_t {
    const int16_t h = Of(s)->handle;
    // Resolution 1 is chosen for unit 1 when the camera offers it, 0 for the other units;
    // SetupExperiment and ExposureRecord read it back to know what one tick is.
    const int32_t written =
        SetLibraryLong(h, ZL_PARAM_EXPOSURE_RESOLUTION, units == 1 && Available(h, ZL_PARAM_EXPOSURE_RESOLUTION) ? 1 : 0);
    IExperimentSettings* e = Services().settings;
    return e ? e->SetParam(kExpExposureUnits, units) : written;
  };
  t.GetExposureUnits = [](ControllerFunctionTable*) { return SettingLong(kExpExposureUnits); };
  t.SetAcquisitionModeValue = [](ControllerFunctionTable*, int32_t v) -> int32_t {
    IExperimentSettings* e = Services().settings;
    return e ? e->SetParam(kExpAcqMode, v) : 0;
  };
  t.Spare112 = [](ControllerFunctionTable*) { return SettingLong(kExpAcqMode); };
  t.GetTargetTemperature = [](ControllerFunctionTable* s) {
    double v = 0;
    GetDoubleParam(s, 139, &v);
    return v;
  };
  t.SetTargetTemperature = [](ControllerFunctionTable* s, double v) -> int32_t { SetDoubleParam(s, 139, v); return 1; };
  t.GetDetectorTemperature = [](ControllerFunctionTable* s) {
    double v = 0;
    GetDoubleParam(s, 40, &v);
    return v;
  };
  t.GetRoiByNumber = [](ControllerFunctionTable*, int32_t* rect, int32_t n) -> int32_t {
    int32_t region[6] = {};
    return RoiRect(n, rect, region);
  };
  t.GetRoiWithBinning = &RoiWithBinning;
  t.Spare168 = &RoiWithBinning;
  t.Spare181 = [](ControllerFunctionTable*, int32_t* rect, int32_t n) -> int32_t* {
    int32_t region[6] = {};
    return RoiRect(n, rect, region) ? rect : nullptr;
  };
  t.Spare161 = [](ControllerFunctionTable*, int32_t* rect) -> int32_t* {
    int32_t region[6] = {};
    return RoiRect(1, rect, region) ? rect : nullptr;
  };
  t.Spare164 = t.Spare161;
  // This setter and Spare033 feed the two done counts; the adapter does not advance them itself,
  // so they show what the caller last wrote.
  t.Spare029 = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->long29 = v; return 1; };
  t.GetSequentialsDone = [](ControllerFunctionTable* s) { return Of(s)->long29; };
  t.Spare033 = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->long33 = v; return 1; };
  t.GetAccumulationsDone = [](ControllerFunctionTable* s) { return Of(s)->long33; };
  t.IsExperimentReady = [](ControllerFunctionTable* s) { return Of(s)->runActive; };
  t.SetRunActive = [](ControllerFunctionTable* s, int32_t v) -> int32_t { Of(s)->runActive = v; return 1; };
}

} // namespace

int32_t ZenluxAdapter::ControllerTypeFor(int32_t typeOrNumber) {
  // Cameras 1 to 10 are types 101 to 110: 3 and 103 both give 103, while 0, 11 and 111 give 0,
  // which CreateController refuses.
  if (typeOrNumber >= 1 && typeOrNumber <= 10) return 100 + typeOrNumber;
  if (typeOrNumber >= 101 && typeOrNumber <= 110) return typeOrNumber;
  return 0;
}

ZenluxAdapter::~ZenluxAdapter() = default;

// Takes effect at the next load, so set it before Bind; a module already loaded stays until
// Unbind. Null restores the default name.
void ZenluxAdapter::SetModuleName(const char* name) { g_moduleName = name ? name : "zenlux32.dll"; }

int32_t ZenluxAdapter::Bind() {
  if (g_lib.ready) return 1;
  // After a failed attempt the module is still loaded, and a new call goes straight to resolving
  // the names.
  if (!g_lib.module) g_lib.module = win32::LoadLibrary(g_moduleName.c_str());
  if (!g_lib.module) return 0;
  bool all = true;
// #name is the exported name looked up, so the spelling in the list must be that of the exports.
// The list is worked through to its end even after a miss.
#define ZENLUX_RESOLVE(name)                                                                                           \
  g_lib.name = reinterpret_cast<decltype(g_lib.name)>(win32::GetProcAddress(g_lib.module, #name));                   \
  all = all && g_lib.name != nullptr;
  ZENLUX_ENTRY_LIST(ZENLUX_RESOLVE)
#undef ZENLUX_RESOLVE
  if (!all) return 0; // the module stays loaded until Unbind
  // The library is initialised before the sequence part, and ready is set last because Available,
  // LibraryLong and CreateController rely on it.
  g_lib.zl_zenlux_init();
  LastError();
  g_lib.ready = g_lib.zl_exp_init_seq() != 0;
  return g_lib.ready ? 1 : 0;
}

int32_t ZenluxAdapter::Unbind() {
  int32_t result = 1;
  // The library is uninitialised only if Bind got through; otherwise the answer stays 1. The low
  // byte of the library's answer is kept.
  if (g_lib.ready) result = g_lib.zl_zenlux_uninit() & 0xFF;
  if (g_lib.module) win32::FreeLibrary(g_lib.module);
  // Clears the pointers into the freed module, for every controller at once. Close the controllers
  // before this: Close makes no library call once ready is false, and other entries call through
  // these pointers without a test.
  g_lib = Binding{};
  return result;
}

ControllerFunctionTable* ZenluxAdapter::CreateController(int32_t typeOrNumber, int32_t* error) {
  const int32_t type = ControllerTypeFor(typeOrNumber);
  // *error is left alone here and when no name is found; it is written only when the camera would
  // not open.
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
  // The caller owns the result and gives it back with FreeController; the table pointer returned
  // is the address of the object itself.
  auto* c = new AdapterController;
  c->handle = handle;
  c->type = type;
  FillEntries(*c);
  return &c->table;
}

void ZenluxAdapter::FreeController(ControllerFunctionTable* controller) {
  if (!controller) return;
  // The camera is not closed here, so Close comes first; it leaves a null buffer, which free
  // accepts. The delete goes through the adapter type because that is what was allocated.
  std::free(Of(controller)->buffer);
  delete Of(controller);
}

int32_t ZenluxAdapter::GetParamInfo(ControllerFunctionTable* controller, int32_t id, ParamInfo* info) {
  if (!controller || !g_lib.ready) return 0;
  AdapterController* c = Of(controller);
  const int16_t h = c->handle;
  ParamInfo own{};
  ParamInfo* r = info ? info : &own; // without a record only the answer counts
  auto list = [&](int32_t count, int32_t type, double max, double def, double current, double inc) {
    *r = ParamInfo{count, type, 0.0, max, def, current, inc, OSTREL_RDWR_READ_N_WRITE, 0};
  };
  int32_t mode = 1, preOpen = 0;
  switch (id) {
  case 94:
  case 96: {
    // Count, default and current come from the library; the type is set to the program's enum and
    // the range cleared, since the values are list indices.
    const bool ok = LibraryParamInfo(h, id == 94 ? ZL_PARAM_GAIN_INDEX : ZL_PARAM_ADC_TYPE, r);
    if (ok) {
      r->dataType = OSTREL_TYPE_ENUM;
      r->minimum = r->maximum = r->increment = 0;
      r->readWrite = OSTREL_RDWR_READ_N_WRITE;
    }
    return ok;
  }
  case 85: {
    // With frame transfer the record has two modes and the selector is not asked. Without it the
    // record starts with one mode, and an available selector makes it two, with maximum 1 and
    // current 8 when selected.
    const bool ft = Available(h, ZL_PARAM_FRAME_TRANSFER);
    if (ft) {
      list(2, OSTREL_TYPE_ENUM, 1, 1, ReadoutBit(h, 0) ? 2 : 1, 1);
      return 1;
    }
    list(1, OSTREL_TYPE_ENUM, 0, 1, 1, 1);
    if (!Available(h, ZL_PARAM_READOUT_SELECTOR)) return 0;
    if (LibraryLong(h, ZL_PARAM_READOUT_SELECTOR) == 1) r->current = 8;
    r->count += 1;
    r->maximum += 1;
    return 1;
  }
  case 93:
  case 95: {
    if (!LibraryParamInfo(h, id == 93 ? ZL_PARAM_BIT_DEPTH : ZL_PARAM_PIXEL_TIME, r)) return 0;
    list(1, OSTREL_TYPE_ENUM, 0, 1, 1, 0);
    r->readWrite = OSTREL_RDWR_READ_ONLY;
    return 1;
  }
  case 119: {
    GetShutterMode(h, &mode, &preOpen);
    int32_t timing = 1;
    GetParam(controller, 122, &timing);
    // Pre-open needs a normal shutter outside free run, unless it is already on.
    if (!preOpen && (timing == 1 || mode != 1)) return 0;
    list(1, OSTREL_TYPE_SWITCH, 0, 0, preOpen, 1);
    return 1;
  }
  case 127: ExposureRecord(h, r); return 1;
  case 129: list(1, OSTREL_TYPE_ENUM, 0, 1, 1, 1); return 1;
  case 155:
    // Four units with microsecond resolution, three without; GetEnumValue shifts its index in the
    // same case, so both must change together.
    list(Available(h, ZL_PARAM_EXPOSURE_RESOLUTION) ? 4 : 3, OSTREL_TYPE_ENUM, 0, 3, SettingLong(kExpExposureUnits, 3), 0);
    return 1;
  case 156: case 157: case 158: case 159: return UnitRecord(h, id, r);
  case 224: {
    const bool ok = Available(h, ZL_PARAM_OPTION_224);
    list(1, OSTREL_TYPE_SWITCH, ok ? 1 : 0, 0, ok ? ReadoutBit(h, 1) : 0, 1);
    return ok;
  }
  case 254: *r = ParamInfo{0, OSTREL_TYPE_SWITCH, 0, 0, 0, 0, 0, OSTREL_RDWR_READ_N_WRITE, 0}; return 1;
  case 97: return LibraryParamInfo(h, ZL_PARAM_CLEANS, r);
  case 194: return LibraryParamInfo(h, ZL_PARAM_CUSTOM_SHUTTER, r);
  case 195: return LibraryParamInfo(h, ZL_PARAM_ADC_OFFSET, r);
  case 310: return LibraryParamInfo(h, ZL_PARAM_SHUTTER_PRE_COMP, r);
  case 99: list(1, OSTREL_TYPE_ENUM, 0, 1, 1, 1); return 1;
  case 104: case 105: case 162: list(2, OSTREL_TYPE_ENUM, 0, 1, 1, 1); return 1;
  case 107: {
    const bool ok = GetShutterMode(h, &mode, &preOpen);
    list(3, OSTREL_TYPE_ENUM, 0, 1, mode, 0);
    return ok;
  }
  case 121: list(1, OSTREL_TYPE_SWITCH, 0, 1, c->cleaning, 1); return 1;
  case 122: list(4, OSTREL_TYPE_ENUM, 3, 1, SettingLong(kExpAcqMode), 1); return 1;
  case 139:
    if (!LibraryParamInfo(h, ZL_PARAM_TEMPERATURE_TARGET, r)) return 0;
    r->dataType = OSTREL_TYPE_DOUBLE;
    r->count = 1;
    r->minimum /= 100; r->maximum /= 100; r->defaultValue /= 100; r->current /= 100; r->increment /= 100;
    r->readWrite = OSTREL_RDWR_READ_N_WRITE;
    return 1;
  case 309: list(1, OSTREL_TYPE_SWITCH, 1, 0, ReadoutBit(h, 2), 1); return 1;
  default: return 0;
  }
}

int32_t ZenluxAdapter::GetEnumValue(ControllerFunctionTable* controller, int32_t id, int32_t index, int32_t* value) {
  if (!controller || !value) return 0;
  const int16_t h = Of(controller)->handle;
  switch (id) {
  case 94: case 96:
    if (!Available(h, id == 94 ? ZL_PARAM_GAIN_INDEX : ZL_PARAM_ADC_TYPE)) return 0;
    *value = index;
    return 1;
  case 85: {
    constexpr int32_t modes[] = {1, 2, 8};
    if (index < 0 || index > 2) return 0;
    *value = modes[index];
    return 1;
  }
  case 93:
    if (!Available(h, ZL_PARAM_BIT_DEPTH)) return 0;
    *value = 1;
    return 1;
  case 95:
    if (!Readable(h, ZL_PARAM_PIXEL_TIME)) return 0;
    *value = 1;
    return 1;
  case 99: case 129: *value = 1; return 1;
  case 107: *value = index == 0 ? 1 : index == 1 ? 2 : 3; return 1;
  case 155: {
    // Without the microsecond resolution the list starts at milliseconds.
    const int32_t i = Available(h, ZL_PARAM_EXPOSURE_RESOLUTION) ? index : index + 1;
    if (i < 0 || i > 3) return 0;
    *value = i + 1;
    return 1;
  }
  case 122: {
    constexpr int32_t modes[] = {1, 3, 27, 28};
    if (index < 0 || index > 3) return 0;
    *value = modes[index];
    return 1;
  }
  case 162: *value = index == 1 ? 2 : 1; return 1;
  default: return 0;
  }
}

int32_t ZenluxAdapter::GetEnumString(ControllerFunctionTable* controller, int32_t id, int32_t value, char* buffer,
                                     int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = '\0';
  auto copy = [&](const char* text) {
    // One byte is kept for the terminator: with length 5 "Stream Mode" is cut to "Stre".
    const size_t n = std::min<size_t>(std::strlen(text), size_t(length) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return 1;
  };
  const int16_t h = controller && g_lib.ready ? Of(controller)->handle : 0;
  char text[64] = {};
  switch (id) {
  case 93:
    if (!Readable(h, ZL_PARAM_BIT_DEPTH)) return 0;
    std::snprintf(text, sizeof text, " %ld Bits", long(LibraryLong(h, ZL_PARAM_BIT_DEPTH)));
    return copy(text);
  case 94:
  case 96:
    if (!Available(h, id == 94 ? ZL_PARAM_GAIN_INDEX : ZL_PARAM_ADC_TYPE)) return 0;
    std::snprintf(text, sizeof text, "%ld ", long(value));
    return copy(text);
  case 95: {
    if (!Readable(h, ZL_PARAM_PIXEL_TIME)) return 0;
    const int32_t ns = LibraryLong(h, ZL_PARAM_PIXEL_TIME);
    if (ns <= 0) return 0;
    // The pixel time is in nanoseconds, so 1000 / ns is MHz: 200 gives 5 Mhz, 300 gives 3 as the
    // fraction is cut, and 2000 gives 0.5, shown as 500 Khz.
    const double mhz = 1000.0 / ns;
    if (mhz < 1.0)
      std::snprintf(text, sizeof text, " %d Khz", int(mhz * 1000));
    else
      std::snprintf(text, sizeof text, " %d Mhz", int(int16_t(mhz)));
    return copy(text);
  }
  case 129: {
    // The library writes the name without a length: into room of its size, then cut to the caller's.
    char chip[ZL_CHIP_NAME_LENGTH + 1] = {};
    if (!h || !g_lib.zl_get_param(h, ZL_PARAM_CHIP_NAME, ZL_ATTR_CURRENT, chip)) return 0;
    chip[ZL_CHIP_NAME_LENGTH] = '\0';
    return copy(chip);
  }
  case 99: return copy("Corrib PCI");
  case 150: {
    // The camera name, read into a buffer of its own size and cut to the caller's.
    char name[64] = {};
    if (!GetZenluxCameraName(name, value - 101)) return 0;
    return copy(name);
  }
  case 162:
    // Value 2 has its own text here; other values go on to the shared text table.
    if (value == 2) return copy("Stream Mode");
    [[fallthrough]];
  case 85: case 107: case 122: case 155:
    QVXCMTXT_GetEnumString(id, value, buffer, length);
    return 1;
  default: return 0;
  }
}

} // namespace hw

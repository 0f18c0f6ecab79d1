// The simulated "zenlux32.dll": the cameras of "zenlux.ini", their parameter
// tables and their sequences. Camera i works through second-line board i - 1
// (its SequenceWriter): opened with the camera, its bus master writes the
// frames. One lock guards the library's state, board requests included.
#include "libs/zenlux/ZenluxApi.h"

#include "libs/zenlux/SequenceWriter.h"
#include "platform/win32/Paths.h"
#include "platform/win32/PrivateProfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Serves the cameras of the configuration file through C entry points: a caller initialises the
// library, opens a camera by name for a handle, sets up a sequence, then starts, polls and
// finishes it. The configurations stay loaded between initialising and uninitialising, while a
// Camera object exists only as long as its handle is open and borrows its configuration. Parameter
// calls work on a table held per camera; sequence calls check their arguments and pass the work to
// the camera's writer. Failures recorded through Fail can be read back with zl_error_code.
#define ZENLUX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxCameraSections = 64;

// One camera section of the file. The fault flags at the end start from the file and can be
// changed later by zl_sim_set_fault, so code that depends on them reads them at the time of use.
struct CameraConfig {
  std::string name;
  uint32_t board = 0; // the section's number - 1
  int32_t columns = 1340, rows = 100;
  std::string chip = "ZX1340B";
  bool frameTransfer = false;
  int32_t readoutSelector = -1; // -1: the camera has no selector
  int32_t microseconds = 0;     // exposure resolution; -1: the camera has none
  bool option224 = false;
  uint32_t seed = 1;
  bool open = false;
  bool openRefused = false, setupRefused = false, noFrames = false, errorStatus = false;
};

// Values of each numeric type are held as double, which represents every 32-bit integer exactly;
// ReadTyped and WriteTyped convert at the caller's pointer. An entry with available false stays in
// the table but is refused by reads and writes.
struct Param {
  double current = 0, min = 0, max = 0, def = 0, inc = 1;
  uint16_t access = ZL_ACCESS_READ_WRITE;
  bool available = true;
};

// The pixel time id 0x06020204 gives 6, ZL_TYPE_UNS16.
uint16_t TypeOf(uint32_t id) { return uint16_t(id >> 24); }

// An open camera. The config pointer is borrowed from gConfigs, which must therefore outlive it.
// setUp is what permits a start; running means started and not yet stopped, so it remains true
// after the last frame has arrived.
struct Camera {
  CameraConfig* config = nullptr;
  std::map<uint32_t, Param> params;
  // The prepared sequence.
  bool setUp = false, running = false, cleaning = false;
  uint32_t frames = 0;
  size_t frameBytes = 0;
  uint32_t exposure = 0; // in resolution units
  std::vector<ZlRegion> regions;
  std::unique_ptr<zenlux::SequenceWriter> writer; // the camera's board
};

std::mutex gMutex;
bool gInitialised = false;
std::vector<std::unique_ptr<CameraConfig>> gConfigs;
std::map<int16_t, std::unique_ptr<Camera>> gCameras;
int16_t gNextHandle = 1;
int16_t gLastError = ZL_ERR_NONE; // guarded by gMutex

// Call with gMutex held. It returns 0 so that an entry point can record the code and fail in one
// expression. A later success does not reset the code.
uint8_t Fail(int16_t code) {
  gLastError = code;
  return 0;
}

// A missing file leaves the list empty and is no error here: initialising still succeeds, and
// opening a camera then reports an unknown name.
void LoadConfigs() {
  gConfigs.clear();
  const std::string path = win32::FindDataFile("zenlux.ini");
  if (path.empty()) return;
  for (int i = 1; i <= kMaxCameraSections; ++i) {
    const std::string section = "Camera_" + std::to_string(i);
    const std::string name = win32::GetPrivateProfileString(section, "Name", "", path);
    // An unnamed section is passed over, not taken as the end, so numbers may have gaps: Camera_1
    // and Camera_3 alone give boards 0 and 2.
    if (name.empty()) continue;
    auto c = std::make_unique<CameraConfig>();
    const char* s = section.c_str();
    const char* f = path.c_str();
    auto key = [&](const char* k, int def) { return int32_t(win32::GetPrivateProfileInt(s, k, def, f)); };
    // Cut to 31 characters to leave room for a terminator; zl_cam_open compares against this
    // shortened name.
    c->name = name.substr(0, ZL_CAMERA_NAME_LENGTH - 1);
    c->board = uint32_t(i - 1);
    // Region coordinates and the sensor size parameters are 16 bits wide, so both dimensions are
    // kept within 1 to 65535.
    c->columns = std::clamp(key("Columns", 1340), 1, 65535);
    c->rows = std::clamp(key("Rows", 100), 1, 65535);
    // The limit of 31 characters is what lets zl_get_param copy the name into a 32-byte buffer and
    // still end it with a zero.
    c->chip = win32::GetPrivateProfileString(section, "Chip", c->chip, path).substr(0, ZL_CHIP_NAME_LENGTH - 1);
    c->frameTransfer = key("FrameTransfer", 0) != 0;
    c->readoutSelector = key("ReadoutSelector", -1);
    c->microseconds = key("Microseconds", 0);
    c->option224 = key("Option224", 0) != 0;
    c->seed = uint32_t(key("Seed", 1));
    c->openRefused = key("OpenRefused", 0) != 0;
    c->setupRefused = key("SetupRefused", 0) != 0;
    c->noFrames = key("NoFrames", 0) != 0;
    c->errorStatus = key("ErrorStatus", 0) != 0;
    gConfigs.push_back(std::move(c));
  }
}

// Builds the whole table, including entries this camera lacks, which are marked unavailable.
// ExposureUs, SequenceOf and zl_get_param look some ids up with at(), which throws on a missing
// key, so those entries must always be added.
void AddParams(Camera& cam) {
  const CameraConfig& c = *cam.config;
  // The starting value also becomes the default.
  auto add = [&](uint32_t id, double value, double min, double max, uint16_t access, bool available = true,
                 double inc = 1) { cam.params[id] = Param{value, min, max, value, inc, access, available}; };
  const uint16_t ro = ZL_ACCESS_READ_ONLY, rw = ZL_ACCESS_READ_WRITE;
  add(ZL_PARAM_FRAME_TRANSFER, 1, 0, 1, ro, c.frameTransfer);
  add(ZL_PARAM_READOUT_BITS, c.frameTransfer ? 1 : 0, 0, 7, rw);
  // A setting of -1 means the feature is absent: it is raised to 0 to stay inside the range, and
  // the sign alone decides availability.
  add(ZL_PARAM_READOUT_SELECTOR, std::max(c.readoutSelector, 0), 0, 1, rw, c.readoutSelector >= 0);
  add(ZL_PARAM_BIT_DEPTH, 16, 16, 16, ro);
  add(ZL_PARAM_GAIN_INDEX, 1, 1, 3, rw);
  add(ZL_PARAM_ADC_TYPE, 0, 0, 1, rw);
  add(ZL_PARAM_PIXEL_TIME, 50, 50, 1000, rw, true, 50);
  add(ZL_PARAM_CLEANS, 2, 0, 100, rw);
  add(ZL_PARAM_STRIPS_PER_CLEAN, 1, 1, c.rows, rw);
  add(ZL_PARAM_MIN_BLOCK, 2, 0, c.rows, rw);
  add(ZL_PARAM_NUM_MIN_BLOCK, 2, 0, c.rows, rw);
  add(ZL_PARAM_SHUTTER_OPEN_MODE, 0, 0, 3, rw);
  add(ZL_PARAM_TEMPERATURE, -4000, -10000, 5000, ro);
  add(ZL_PARAM_TEMPERATURE_TARGET, -4000, -10000, 5000, rw, true, 10);
  add(ZL_PARAM_DRIVER_VERSION, 0x0203, 0, 0xFFFF, ro);
  add(ZL_PARAM_CUSTOM_SHUTTER, 0, 0, 0xFFFF, rw);
  add(ZL_PARAM_ADC_OFFSET, 0, -1000, 1000, rw);
  add(ZL_PARAM_OPTION_224, 1, 0, 1, ro, c.option224);
  add(ZL_PARAM_SHUTTER_PRE_COMP, 0, 0, 0xFFFF, rw);
  add(ZL_PARAM_FIRMWARE_VERSION, 0x0105, 0, 0xFFFF, ro);
  // The zeros are not used as the name; zl_get_param takes the text from the configuration.
  add(ZL_PARAM_CHIP_NAME, 0, 0, 0, ro);
  add(ZL_PARAM_SENSOR_COLUMNS, c.columns, c.columns, c.columns, ro);
  add(ZL_PARAM_SENSOR_ROWS, c.rows, c.rows, c.rows, ro);
  add(ZL_PARAM_EXPOSURE_RESOLUTION, std::max(c.microseconds, 0), 0, 1, rw, c.microseconds >= 0);
  add(ZL_PARAM_EXPOSURE_TIME, 100, 0, 0xFFFF, rw);
}

// Gives null both for an unknown handle and before initialising, so callers report either as a bad
// handle. The pointer is good only while gMutex stays held, since closing the camera destroys the
// object.
Camera* Find(int16_t hcam) {
  if (!gInitialised) return nullptr;
  auto it = gCameras.find(hcam);
  return it == gCameras.end() ? nullptr : it->second.get();
}

// The caller's variable must have the width of the parameter's type: 1, 2, 4 or 8 bytes.
// Enumerations take the default branch and need 4.
void WriteTyped(uint16_t type, double v, void* out) {
  switch (type) {
  case ZL_TYPE_INT16: *static_cast<int16_t*>(out) = int16_t(v); break;
  case ZL_TYPE_DOUBLE: *static_cast<double*>(out) = v; break;
  case ZL_TYPE_UNS8:
  case ZL_TYPE_BOOLEAN: *static_cast<uint8_t*>(out) = uint8_t(v); break;
  case ZL_TYPE_UNS16: *static_cast<uint16_t*>(out) = uint16_t(v); break;
  case ZL_TYPE_UNS32: *static_cast<uint32_t*>(out) = uint32_t(v); break;
  case ZL_TYPE_INT8: *static_cast<int8_t*>(out) = int8_t(v); break;
  default: *static_cast<int32_t*>(out) = int32_t(v); break; // 32-bit and enumerations
  }
}

// The counterpart of WriteTyped, with the same widths. Reading through the exact type keeps the
// sign, so a 16-bit -4000 arrives as -4000.
double ReadTyped(uint16_t type, const void* in) {
  switch (type) {
  case ZL_TYPE_INT16: return *static_cast<const int16_t*>(in);
  case ZL_TYPE_DOUBLE: return *static_cast<const double*>(in);
  case ZL_TYPE_UNS8:
  case ZL_TYPE_BOOLEAN: return *static_cast<const uint8_t*>(in);
  case ZL_TYPE_UNS16: return *static_cast<const uint16_t*>(in);
  case ZL_TYPE_UNS32: return *static_cast<const uint32_t*>(in);
  case ZL_TYPE_INT8: return *static_cast<const int8_t*>(in);
  default: return *static_cast<const int32_t*>(in);
  }
}

// Columns or rows of a region's data, binned; 0 when the region is bad.
uint32_t DataExtent(uint16_t first, uint16_t last, uint16_t bin, int32_t sensor) {
  // Both ends are inclusive, so first equal to last is a valid extent of one.
  if (first > last || last >= sensor || bin < 1) return 0;
  // Pixels that do not fill a bin are dropped: 0 to 99 binned by 3 gives 33. A bin larger than the
  // extent gives 0, which the set-up refuses like a bad region.
  return uint32_t(last - first + 1) / bin;
}

// Uses the resolution in force at the time of the call, so changing that parameter after the
// set-up changes what the same units mean at the next start.
uint32_t ExposureUs(const Camera& cam, uint32_t units) {
  const bool micro = cam.params.at(ZL_PARAM_EXPOSURE_RESOLUTION).current == 1;
  // Multiplied in 64 bits and then capped: 5,000,000 ms would be 5,000,000,000 us, more than 32
  // bits hold, and becomes UINT32_MAX.
  return uint32_t(std::min<uint64_t>(micro ? units : uint64_t(units) * 1000, UINT32_MAX));
}

// The prepared sequence as the camera's board is told it.
zenlux::Sequence SequenceOf(const Camera& cam) {
  zenlux::Sequence s;
  s.frames = cam.frames;
  s.frameBytes = cam.frameBytes;
  s.seed = cam.config->seed;
  s.exposureUs = ExposureUs(cam, cam.exposure);
  double pixels = 0;
  for (const ZlRegion& r : cam.regions) {
    // The regions passed the set-up's checks, so each extent is between 1 and 65535 and fits the
    // cast.
    const auto cols = uint16_t(DataExtent(r.s1, r.s2, r.sbin, cam.config->columns));
    const auto rows = uint16_t(DataExtent(r.p1, r.p2, r.pbin, cam.config->rows));
    s.regions.push_back({cols, rows});
    pixels += double(cols) * rows;
  }
  // Pixel time is in nanoseconds, hence the division: a full 1340 x 100 sensor at 50 ns takes
  // 134000 * 50 / 1000 = 6700 us.
  const double readoutUs = pixels * cam.params.at(ZL_PARAM_PIXEL_TIME).current / 1000.0;
  // Added as double so that a long exposure plus readout meets the cap instead of wrapping round.
  s.periodUs = uint32_t(std::min(s.exposureUs + readoutUs, double(UINT32_MAX)));
  s.noFrames = cam.config->noFrames;
  return s;
}

// Leaves setUp and the stored regions alone, so the same sequence can be started again without a
// new set-up.
void StopSequence(Camera& cam) {
  cam.writer->Stop();
  cam.running = false;
}

// The status of the camera's sequence; idle when none was started.
void Progress(Camera& cam, int16_t* status, uint32_t* bytes) {
  *status = ZL_STATUS_IDLE;
  *bytes = 0;
  // A completed or failed sequence still counts as running here, which keeps its final status and
  // byte count readable until it is stopped.
  if (cam.running) cam.writer->Poll(status, bytes);
}

// Indexed directly by the ZL_ERR_* value, 0 to 17, so a new code needs its text at the matching
// position.
constexpr const char* kMessages[] = {
    "No error",
    "The library is not initialised",
    "No camera of that name",
    "The camera is already open",
    "No open camera with that handle",
    "The parameter is not available",
    "The parameter is read-only",
    "The value is out of range",
    "A region lies outside the sensor or has a bad binning",
    "No sequence is set up",
    "A sequence is running",
    "The camera refused to open",
    "The camera refused the sequence",
    "No such attribute",
    "Bad argument",
    "Not supported",
    "The camera's board is missing or cannot be opened",
    "The camera's board refused the request or did not answer",
};

} // namespace

// Further calls succeed without reading the file again; changed settings are picked up only after
// zl_zenlux_uninit and a new init.
ZENLUX_EXPORT uint8_t zl_zenlux_init(void) {
  std::lock_guard lock(gMutex);
  if (!gInitialised) {
    LoadConfigs();
    gInitialised = true;
  }
  return 1;
}

ZENLUX_EXPORT uint8_t zl_zenlux_uninit(void) {
  std::lock_guard lock(gMutex);
  if (!gInitialised) return Fail(ZL_ERR_NOT_INITIALISED);
  for (auto& [h, cam] : gCameras) {
    StopSequence(*cam);
    // Switched off before the board is closed, so the fault is not left behind on it.
    if (cam->config->errorStatus) cam->writer->SetAcquisitionError(false);
  }
  // Cameras point into gConfigs and therefore have to go first.
  gCameras.clear(); // closes their boards
  gConfigs.clear();
  gInitialised = false;
  return 1;
}

// Neither this call nor its uninit counterpart holds any state; both just confirm that the library
// is initialised, and sequence calls do not depend on them.
ZENLUX_EXPORT uint8_t zl_exp_init_seq(void) {
  std::lock_guard lock(gMutex);
  return gInitialised ? 1 : Fail(ZL_ERR_NOT_INITIALISED);
}

ZENLUX_EXPORT uint8_t zl_exp_uninit_seq(void) {
  std::lock_guard lock(gMutex);
  return gInitialised ? 1 : Fail(ZL_ERR_NOT_INITIALISED);
}

// The camera is registered and marked open only after every check has passed and its board is
// open. A failure before that leaves the configuration closed and *hcam unwritten, so the call can
// be repeated.
ZENLUX_EXPORT uint8_t zl_cam_open(const char* cameraName, int16_t* hcam, int16_t mode) {
  std::lock_guard lock(gMutex);
  if (!gInitialised) return Fail(ZL_ERR_NOT_INITIALISED);
  if (!cameraName || !hcam || mode != 0) return Fail(ZL_ERR_BAD_ARGUMENT);
  auto it = std::find_if(gConfigs.begin(), gConfigs.end(), [&](auto& c) { return c->name == cameraName; });
  if (it == gConfigs.end()) return Fail(ZL_ERR_UNKNOWN_CAMERA);
  CameraConfig& config = **it;
  if (config.open) return Fail(ZL_ERR_CAMERA_OPEN);
  if (config.openRefused) return Fail(ZL_ERR_OPEN_REFUSED);
  auto cam = std::make_unique<Camera>();
  cam->config = &config;
  cam->writer = zenlux::OpenBoardWriter(config.board);
  if (!cam->writer) return Fail(ZL_ERR_NO_BOARD);
  // zl_sim_set_fault reaches only the writers of open cameras, so a fault set earlier, or in the
  // file, has to be applied here.
  if (config.errorStatus) cam->writer->SetAcquisitionError(true);
  AddParams(*cam);
  config.open = true;
  const int16_t handle = gNextHandle;
  // Handles run from 1 to 32767 and then begin again at 1, so zero and negative numbers are never
  // given out.
  gNextHandle = int16_t(gNextHandle == INT16_MAX ? 1 : gNextHandle + 1);
  gCameras[handle] = std::move(cam);
  *hcam = handle;
  return 1;
}

ZENLUX_EXPORT uint8_t zl_cam_close(int16_t hcam) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  StopSequence(*cam);
  if (cam->config->errorStatus) cam->writer->SetAcquisitionError(false); // the knob is the library's
  // Must come before the erase, which destroys the object cam points to.
  cam->config->open = false;
  gCameras.erase(hcam); // closes the board
  return 1;
}

ZENLUX_EXPORT uint8_t zl_get_param(int16_t hcam, uint32_t paramId, int16_t attribute, void* value) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  if (!value) return Fail(ZL_ERR_BAD_ARGUMENT);
  auto it = cam->params.find(paramId);
  // Answered before the availability check, so a caller can probe any id: an unknown or absent
  // parameter yields 0 and the call succeeds.
  if (attribute == ZL_ATTR_AVAILABLE) {
    *static_cast<uint8_t*>(value) = it != cam->params.end() && it->second.available;
    return 1;
  }
  if (it == cam->params.end() || !it->second.available) return Fail(ZL_ERR_UNAVAILABLE);
  // Copied over at each query, so a new target shows as the measured temperature at once.
  if (paramId == ZL_PARAM_TEMPERATURE) // the cooler holds its target
    it->second.current = cam->params.at(ZL_PARAM_TEMPERATURE_TARGET).current;
  const Param& p = it->second;
  const uint16_t type = TypeOf(paramId);
  switch (attribute) {
  // For an enumeration this is the number of choices, so a range of 0 to 3 gives 4; for text it is
  // the buffer size the caller must provide.
  case ZL_ATTR_COUNT:
    *static_cast<uint32_t*>(value) = type == ZL_TYPE_TEXT ? ZL_CHIP_NAME_LENGTH
                                     : type == ZL_TYPE_ENUM ? uint32_t(p.max - p.min + 1)
                                                            : 1;
    return 1;
  case ZL_ATTR_TYPE: *static_cast<uint16_t*>(value) = type; return 1;
  case ZL_ATTR_ACCESS: *static_cast<uint16_t*>(value) = p.access; return 1;
  case ZL_ATTR_CURRENT:
    if (type == ZL_TYPE_TEXT) {
      // Clears all 32 bytes first: the copy brings no terminator of its own, and the caller's
      // buffer must be that large whatever the name's length.
      std::memset(value, 0, ZL_CHIP_NAME_LENGTH);
      std::memcpy(value, cam->config->chip.data(), cam->config->chip.size());
      return 1;
    }
    WriteTyped(type, p.current, value);
    return 1;
  case ZL_ATTR_MIN:
  case ZL_ATTR_MAX:
  case ZL_ATTR_DEFAULT:
  case ZL_ATTR_INCREMENT:
    if (type == ZL_TYPE_TEXT) return Fail(ZL_ERR_BAD_ATTRIBUTE);
    WriteTyped(type,
               attribute == ZL_ATTR_MIN   ? p.min
               : attribute == ZL_ATTR_MAX ? p.max
               : attribute == ZL_ATTR_DEFAULT ? p.def
                                              : p.inc,
               value);
    return 1;
  default: return Fail(ZL_ERR_BAD_ATTRIBUTE);
  }
}

// Changes only the table. The board learns of a new pixel time or exposure resolution when
// SequenceOf next runs, at a set-up or a start.
ZENLUX_EXPORT uint8_t zl_set_param(int16_t hcam, uint32_t paramId, void* value) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  if (!value) return Fail(ZL_ERR_BAD_ARGUMENT);
  auto it = cam->params.find(paramId);
  if (it == cam->params.end() || !it->second.available) return Fail(ZL_ERR_UNAVAILABLE);
  Param& p = it->second;
  if (p.access != ZL_ACCESS_READ_WRITE || TypeOf(paramId) == ZL_TYPE_TEXT) return Fail(ZL_ERR_READ_ONLY);
  const double v = ReadTyped(TypeOf(paramId), value);
  // Both limits are allowed values; a refused value leaves the current one in place.
  if (v < p.min || v > p.max) return Fail(ZL_ERR_OUT_OF_RANGE);
  p.current = v;
  return 1;
}

ZENLUX_EXPORT int16_t zl_error_code(void) {
  std::lock_guard lock(gMutex);
  return gLastError;
}

// Touches no shared state and so takes no lock, which is also why it returns 0 directly instead of
// calling Fail. Negative or too large codes get the generic text, and long texts are cut to fit
// with their terminator.
ZENLUX_EXPORT uint8_t zl_error_message(int16_t code, char* message, uint32_t length) {
  if (!message || length == 0) return 0;
  const char* text = code >= 0 && size_t(code) < std::size(kMessages) ? kMessages[code] : "Unknown error";
  const size_t n = std::min<size_t>(std::strlen(text), length - 1);
  std::memcpy(message, text, n);
  message[n] = '\0';
  return 1;
}

// Lets a caller list an enumeration by raising index from 0 until the call fails with out of
// range. The text is optional and is simply the value in decimal.
ZENLUX_EXPORT uint8_t zl_get_enum_param(int16_t hcam, uint32_t paramId, uint32_t index, int32_t* value, char* text,
                                        uint32_t length) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  auto it = cam->params.find(paramId);
  if (it == cam->params.end() || !it->second.available || TypeOf(paramId) != ZL_TYPE_ENUM)
    return Fail(ZL_ERR_UNAVAILABLE);
  // Computed as double, so a huge index ends up above max instead of wrapping round to a valid
  // value.
  const double v = it->second.min + index;
  if (v > it->second.max || !value) return Fail(ZL_ERR_OUT_OF_RANGE);
  *value = int32_t(v);
  if (text && length) {
    const std::string s = std::to_string(*value);
    const size_t n = std::min<size_t>(s.size(), length - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
  }
  return 1;
}

// Everything is checked on local values before the camera is changed, so rejected arguments keep
// the earlier set-up usable, although an ended sequence has by then been stopped.
ZENLUX_EXPORT uint8_t zl_exp_setup_seq(int16_t hcam, uint16_t frames, uint16_t regionCount, const ZlRegion* regions,
                                       int16_t exposureMode, uint32_t exposureTime, uint32_t* byteCount) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  if (cam->running) {
    int16_t status = 0;
    uint32_t arrived = 0;
    Progress(*cam, &status, &arrived);
    // Exposing, reading and idle all count as busy; only an ended sequence may be replaced without
    // an explicit finish or abort.
    if (status != ZL_STATUS_COMPLETE && status != ZL_STATUS_FAILED) return Fail(ZL_ERR_BUSY);
    StopSequence(*cam); // an ended sequence needs no finish before the next set-up
  }
  if (frames == 0 || regionCount == 0 || !regions || !byteCount || exposureMode < 0)
    return Fail(ZL_ERR_BAD_ARGUMENT);
  if (cam->config->setupRefused) return Fail(ZL_ERR_SETUP_REFUSED);
  size_t frameBytes = 0;
  for (uint16_t i = 0; i < regionCount; ++i) {
    const ZlRegion& r = regions[i];
    const uint32_t cols = DataExtent(r.s1, r.s2, r.sbin, cam->config->columns);
    const uint32_t rows = DataExtent(r.p1, r.p2, r.pbin, cam->config->rows);
    if (cols == 0 || rows == 0) return Fail(ZL_ERR_BAD_REGION);
    // Two bytes per binned pixel; regions are summed, so a full 1340 x 100 frame takes 268000
    // bytes.
    frameBytes += size_t(cols) * rows * 2;
  }
  // The total is reported in 32 bits: 20000 frames of 268000 bytes would be 5,360,000,000 and are
  // refused.
  if (size_t(frames) * frameBytes > UINT32_MAX) return Fail(ZL_ERR_OUT_OF_RANGE);
  cam->regions.assign(regions, regions + regionCount);
  cam->frames = frames;
  cam->frameBytes = frameBytes;
  cam->exposure = exposureTime;
  // Withdrawn until the board accepts, because the old set-up's values are already overwritten:
  // after a failed Prepare a start is refused.
  cam->setUp = false;
  if (!cam->writer->Prepare(SequenceOf(*cam))) return Fail(ZL_ERR_BOARD_FAILED);
  cam->setUp = true;
  *byteCount = uint32_t(size_t(frames) * frameBytes);
  return 1;
}

// The buffer must hold the byte count given by the set-up and stay valid until the sequence is
// stopped, by a finish, an abort with mode 0, a close, an uninit, or the next set-up or start.
ZENLUX_EXPORT uint8_t zl_exp_start_seq(int16_t hcam, void* frameBuffer) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  if (!frameBuffer) return Fail(ZL_ERR_BAD_ARGUMENT);
  if (!cam->setUp) return Fail(ZL_ERR_NOT_SET_UP);
  StopSequence(*cam); // a finished sequence's board may still hold its buffer
  // The sequence is described afresh here, which is how an exposure changed since the set-up gets
  // to the board.
  if (!cam->writer->Start(SequenceOf(*cam), static_cast<uint8_t*>(frameBuffer))) return Fail(ZL_ERR_BOARD_FAILED);
  cam->running = true;
  return 1;
}

ZENLUX_EXPORT uint8_t zl_exp_check_status(int16_t hcam, int16_t* status, uint32_t* bytesArrived) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  if (!status || !bytesArrived) return Fail(ZL_ERR_BAD_ARGUMENT);
  Progress(*cam, status, bytesArrived);
  return 1;
}

// The buffer arguments are ignored; the writer already knows its buffer. Once this returns the
// caller may release it, and the status reads idle.
ZENLUX_EXPORT uint8_t zl_exp_finish_seq(int16_t hcam, void*, int16_t) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  StopSequence(*cam);
  return 1;
}

// Only mode 0 ends the sequence. Modes 1 and 3 just switch the cleaning flag and leave a running
// sequence alone.
ZENLUX_EXPORT uint8_t zl_exp_abort(int16_t hcam, int16_t mode) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  switch (mode) {
  case 0: StopSequence(*cam); return 1;
  case 1: cam->cleaning = false; return 1;
  case 3: cam->cleaning = true; return 1;
  default: return Fail(ZL_ERR_BAD_ARGUMENT);
  }
}

// Applies from the next start; a running sequence keeps its exposure.
ZENLUX_EXPORT uint8_t zl_exp_set_time_seq(int16_t hcam, uint32_t exposureTime) {
  std::lock_guard lock(gMutex);
  Camera* cam = Find(hcam);
  if (!cam) return Fail(ZL_ERR_BAD_HANDLE);
  if (!cam->setUp) return Fail(ZL_ERR_NOT_SET_UP);
  // Kept in the units of the resolution parameter and converted by ExposureUs when the next start
  // describes the sequence.
  cam->exposure = exposureTime;
  return 1;
}

// Continuous acquisition is refused before the handle is looked at, so even a bad handle gets the
// not-supported code.
ZENLUX_EXPORT uint8_t zl_exp_set_cont_mode(int16_t, int16_t) {
  std::lock_guard lock(gMutex);
  return Fail(ZL_ERR_NOT_SUPPORTED);
}

ZENLUX_EXPORT uint8_t zl_exp_start_cont(int16_t, void*, uint32_t) {
  std::lock_guard lock(gMutex);
  return Fail(ZL_ERR_NOT_SUPPORTED);
}

#ifndef ZENLUX_WITHOUT_LATEST_FRAME
ZENLUX_EXPORT uint8_t zl_exp_get_latest_frame(int16_t, void** frame) {
  std::lock_guard lock(gMutex);
  // Cleared so that a caller who overlooks the failure does not go on with an old pointer.
  if (frame) *frame = nullptr;
  return Fail(ZL_ERR_NOT_SUPPORTED);
}
#endif

ZENLUX_EXPORT uint8_t zl_shtr_set_open_mode(int16_t hcam, int16_t mode) {
  // An enumeration is read as 32 bits by zl_set_param, so passing the 16-bit mode's address would
  // read past it. No lock is taken here because zl_set_param locks gMutex, which is not recursive.
  int32_t v = mode;
  return zl_set_param(hcam, ZL_PARAM_SHUTTER_OPEN_MODE, &v);
}

ZENLUX_EXPORT uint8_t zl_shtr_get_open_mode(int16_t hcam, int16_t* mode) {
  if (!mode) return 0;
  // The same widening in reverse: zl_get_param writes 4 bytes for an enumeration, and it takes the
  // lock itself.
  int32_t v = 0;
  if (!zl_get_param(hcam, ZL_PARAM_SHUTTER_OPEN_MODE, ZL_ATTR_CURRENT, &v)) return 0;
  *mode = int16_t(v);
  return 1;
}

// Works on closed cameras too; a null name matches none and is reported as unknown. The first
// three knobs are only stored and take effect when the next open, set-up or start reads them.
ZENLUX_EXPORT uint8_t zl_sim_set_fault(const char* cameraName, int32_t fault, int32_t value) {
  std::lock_guard lock(gMutex);
  if (!gInitialised) return Fail(ZL_ERR_NOT_INITIALISED);
  auto it = std::find_if(gConfigs.begin(), gConfigs.end(),
                         [&](auto& c) { return cameraName && c->name == cameraName; });
  if (it == gConfigs.end()) return Fail(ZL_ERR_UNKNOWN_CAMERA);
  CameraConfig& c = **it;
  switch (fault) {
  case ZL_FAULT_OPEN_REFUSED: c.openRefused = value != 0; return 1;
  case ZL_FAULT_SETUP_REFUSED: c.setupRefused = value != 0; return 1;
  case ZL_FAULT_NO_FRAMES: c.noFrames = value != 0; return 1;
  case ZL_FAULT_ERROR_STATUS:
    c.errorStatus = value != 0;
    // It acts through the camera's board, from its next sequence on.
    for (auto& [h, cam] : gCameras)
      if (cam->config == &c) cam->writer->SetAcquisitionError(c.errorStatus);
    return 1;
  default: return Fail(ZL_ERR_BAD_ARGUMENT);
  }
}

ZENLUX_EXPORT int32_t zl_sim_get_driver_log(char* buffer, int32_t length) {
  const std::string log = zenlux::DriverLog();
  if (buffer && length > 0) {
    // A log of 100 characters with length 40 copies 39 and a terminator, yet the call returns 100,
    // so the caller can tell it was cut and retry with a larger buffer.
    const size_t n = std::min(log.size(), size_t(length) - 1);
    std::memcpy(buffer, log.data(), n);
    buffer[n] = '\0';
  }
  return int32_t(std::min<size_t>(log.size(), INT32_MAX));
}

ZENLUX_EXPORT void zl_sim_clear_driver_log(void) { zenlux::ClearDriverLog(); }

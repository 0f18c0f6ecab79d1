// The second camera line's library "zenlux32.dll": cameras named in "zenlux.ini",
// typed parameters by id and attribute, and frame sequences written into the
// caller's buffer by the bus master of the camera's board (DUNMAPCI). Loaded by
// name at run time; the program never links it. Layout and values in
// docs/simulated-hardware.md.
#pragma once

#include <cstdint>

// Parameter attributes.
enum : int16_t {
  ZL_ATTR_CURRENT = 0,
  ZL_ATTR_COUNT = 1,
  ZL_ATTR_TYPE = 2,
  ZL_ATTR_MIN = 3,
  ZL_ATTR_MAX = 4,
  ZL_ATTR_DEFAULT = 5,
  ZL_ATTR_INCREMENT = 6,
  ZL_ATTR_ACCESS = 7,
  ZL_ATTR_AVAILABLE = 8,
};

// Parameter types; a parameter's type is the top byte of its id.
enum : uint16_t {
  ZL_TYPE_INT16 = 1,
  ZL_TYPE_INT32 = 2,
  ZL_TYPE_DOUBLE = 4,
  ZL_TYPE_UNS8 = 5,
  ZL_TYPE_UNS16 = 6,
  ZL_TYPE_UNS32 = 7,
  ZL_TYPE_ENUM = 9,
  ZL_TYPE_BOOLEAN = 11,
  ZL_TYPE_INT8 = 12,
  ZL_TYPE_TEXT = 13,
};

enum : uint16_t { ZL_ACCESS_READ_ONLY = 1, ZL_ACCESS_READ_WRITE = 2 };

// Parameter ids.
enum : uint32_t {
  ZL_PARAM_FRAME_TRANSFER = 0x0B0201FD,
  ZL_PARAM_READOUT_BITS = 0x0902020C,
  ZL_PARAM_READOUT_SELECTOR = 0x065D0002,
  ZL_PARAM_BIT_DEPTH = 0x010201FF,
  ZL_PARAM_GAIN_INDEX = 0x01020200,
  ZL_PARAM_ADC_TYPE = 0x01020201,
  ZL_PARAM_PIXEL_TIME = 0x06020204, // nanoseconds per pixel
  ZL_PARAM_CLEANS = 0x06020061,
  ZL_PARAM_STRIPS_PER_CLEAN = 0x01020062,
  ZL_PARAM_MIN_BLOCK = 0x0102003C,
  ZL_PARAM_NUM_MIN_BLOCK = 0x0102003D,
  ZL_PARAM_SHUTTER_OPEN_MODE = 0x09020209,
  ZL_PARAM_TEMPERATURE = 0x0102020D, // hundredths of a degree
  ZL_PARAM_TEMPERATURE_TARGET = 0x0102020E,
  ZL_PARAM_DRIVER_VERSION = 0x06000002,
  ZL_PARAM_CUSTOM_SHUTTER = 0x06020207,
  ZL_PARAM_ADC_OFFSET = 0x010200C3,
  ZL_PARAM_OPTION_224 = 0x090200E0,
  ZL_PARAM_SHUTTER_PRE_COMP = 0x06020208,
  ZL_PARAM_FIRMWARE_VERSION = 0x06020214,
  ZL_PARAM_CHIP_NAME = 0x0D020081,
  ZL_PARAM_SENSOR_COLUMNS = 0x0602003A,
  ZL_PARAM_SENSOR_ROWS = 0x06020039,
  ZL_PARAM_EXPOSURE_RESOLUTION = 0x09030002, // 0 milliseconds, 1 microseconds
  ZL_PARAM_EXPOSURE_TIME = 0x06030001,
};

// Text sizes, terminator included: the chip name and a camera name.
enum : uint32_t { ZL_CHIP_NAME_LENGTH = 32, ZL_CAMERA_NAME_LENGTH = 32 };

// Sequence status. Only a failure carries an error bit (0x4).
enum : int16_t {
  ZL_STATUS_IDLE = 0,
  ZL_STATUS_EXPOSING = 1,
  ZL_STATUS_READING = 2,
  ZL_STATUS_COMPLETE = 3,
  ZL_STATUS_FAILED = 4,
};

enum : int16_t {
  ZL_ERR_NONE = 0,
  ZL_ERR_NOT_INITIALISED = 1,
  ZL_ERR_UNKNOWN_CAMERA = 2,
  ZL_ERR_CAMERA_OPEN = 3,
  ZL_ERR_BAD_HANDLE = 4,
  ZL_ERR_UNAVAILABLE = 5,
  ZL_ERR_READ_ONLY = 6,
  ZL_ERR_OUT_OF_RANGE = 7,
  ZL_ERR_BAD_REGION = 8,
  ZL_ERR_NOT_SET_UP = 9,
  ZL_ERR_BUSY = 10,
  ZL_ERR_OPEN_REFUSED = 11,
  ZL_ERR_SETUP_REFUSED = 12,
  ZL_ERR_BAD_ATTRIBUTE = 13,
  ZL_ERR_BAD_ARGUMENT = 14,
  ZL_ERR_NOT_SUPPORTED = 15,
  ZL_ERR_NO_BOARD = 16,     // camera i's board i - 1 is missing or will not open
  ZL_ERR_BOARD_FAILED = 17, // the board refused a request or did not answer
};

// Fault knobs, by camera name (also keys of its section).
enum : int32_t {
  ZL_FAULT_OPEN_REFUSED = 1,  // zl_cam_open fails
  ZL_FAULT_SETUP_REFUSED = 2, // zl_exp_setup_seq fails
  ZL_FAULT_NO_FRAMES = 3,     // a sequence runs but no frame arrives
  ZL_FAULT_ERROR_STATUS = 4,  // a sequence fails after its first frame (the board's acquisition error)
};

// A region of the sensor, 0-based and inclusive.
struct ZlRegion {
  uint16_t s1, s2, sbin; // columns
  uint16_t p1, p2, pbin; // rows
};

extern "C" {
uint8_t zl_zenlux_init(void);
uint8_t zl_zenlux_uninit(void);
uint8_t zl_exp_init_seq(void);
uint8_t zl_exp_uninit_seq(void);
uint8_t zl_cam_open(const char* cameraName, int16_t* hcam, int16_t mode);
uint8_t zl_cam_close(int16_t hcam);
uint8_t zl_get_param(int16_t hcam, uint32_t paramId, int16_t attribute, void* value);
uint8_t zl_set_param(int16_t hcam, uint32_t paramId, void* value);
int16_t zl_error_code(void);
uint8_t zl_error_message(int16_t code, char* message, uint32_t length);
uint8_t zl_get_enum_param(int16_t hcam, uint32_t paramId, uint32_t index, int32_t* value, char* text,
                          uint32_t length);
uint8_t zl_exp_setup_seq(int16_t hcam, uint16_t frames, uint16_t regionCount, const ZlRegion* regions,
                         int16_t exposureMode, uint32_t exposureTime, uint32_t* byteCount);
uint8_t zl_exp_start_seq(int16_t hcam, void* frameBuffer);
uint8_t zl_exp_check_status(int16_t hcam, int16_t* status, uint32_t* bytesArrived);
uint8_t zl_exp_finish_seq(int16_t hcam, void* frameBuffer, int16_t bufferHandle);
uint8_t zl_exp_abort(int16_t hcam, int16_t mode);
uint8_t zl_exp_set_time_seq(int16_t hcam, uint32_t exposureTime);
uint8_t zl_exp_set_cont_mode(int16_t hcam, int16_t mode);
uint8_t zl_exp_start_cont(int16_t hcam, void* buffer, uint32_t size);
uint8_t zl_exp_get_latest_frame(int16_t hcam, void** frame);
uint8_t zl_shtr_set_open_mode(int16_t hcam, int16_t mode);
uint8_t zl_shtr_get_open_mode(int16_t hcam, int16_t* mode);

// The simulation's fault knobs (ZL_FAULT_*), by camera name; value 0 turns one off.
uint8_t zl_sim_set_fault(const char* cameraName, int32_t fault, int32_t value);
// The driver call log: one line per DUNMAPCI request the library made, "NAME board ... -> result"
// (a status poll only when its answer changed), the last 4096. Copies at most length - 1 bytes,
// zero-terminated; answers the full size.
int32_t zl_sim_get_driver_log(char* buffer, int32_t length);
void zl_sim_clear_driver_log(void);
}

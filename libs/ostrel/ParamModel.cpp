// Parameter and chip tables of the simulated controllers. The value texts of the
// enumerations live in the parameter-text library; this table holds the rest.
#include "libs/ostrel/ParamModel.h"

#include "libs/qvxcmtxt/QvxcmTxt.h"

#include <iterator>

namespace ostrel {
namespace {

constexpr uint32_t T(int type) { return 1u << type; }
constexpr uint32_t kAll = 0xFFFFFFFEu;
constexpr uint32_t kCooled = T(2) | T(3) | T(5) | T(8) | T(10) | T(13) | T(14) | T(15) | T(16) | T(17) | T(18) | T(20) | T(23);
constexpr uint32_t kVideo = T(4) | T(5) | T(10) | T(11);
constexpr uint32_t kGated = T(15) | T(20);
constexpr uint32_t kHwAccum = T(3);
constexpr uint32_t kKinetics = T(3) | T(5) | T(10) | T(15);
constexpr uint32_t kAvalanche = T(16);
constexpr uint32_t kCustomChip = T(2) | T(3) | T(8) | T(10) | T(14) | T(23);

constexpr int RO = OSTREL_RDWR_READ_ONLY;
constexpr int RW = OSTREL_RDWR_READ_N_WRITE;
constexpr int EX = OSTREL_RDWR_EXIST_CHECK;

// id, kind, min, max, default, increment, read/write, types.
constexpr ParamDef kParams[] = {
    {EXP_SEQUENTS, Kind::Long, 1, 1000000, 1, 1, RW, kAll},
    {EXP_ACTUAL_TEMP, Kind::Double, -120, 40, 25, 0.1, RO, kCooled},
    {EXP_TIMING_STYLE, Kind::Long, 0, 255, 0, 1, RW, kCustomChip},
    {EXP_HEADSELECT, Kind::Long, 0, 255, 0, 1, RW, kCustomChip},
    {EXP_HORZPHASE, Kind::Long, 0, 255, 0, 1, RW, kCustomChip},
    {EXP_VERTPHASE, Kind::Long, 0, 255, 0, 1, RW, kCustomChip},
    {EXP_SPECIAL_SPEED, Kind::Long, 0, 255, 0, 1, RW, kCustomChip},
    {EXP_PRE_STRIPS, Kind::Long, 0, 4096, 0, 1, RW, kCustomChip},
    {EXP_POST_STRIPS, Kind::Long, 0, 4096, 0, 1, RW, kCustomChip},
    {EXP_PRE_LINES, Kind::Long, 0, 4096, 0, 1, RW, kCustomChip},
    {EXP_POST_LINES, Kind::Long, 0, 4096, 0, 1, RW, kCustomChip},
    {EXP_ACTIVE_LINES, Kind::Long, 1, 4096, 1024, 1, RW, kCustomChip},
    {EXP_ACTIVE_STRIPS, Kind::Long, 1, 4096, 1024, 1, RW, kCustomChip},
    {EXP_XFER_EXTRA, Kind::Long, 0, 4096, 0, 1, RW, kCustomChip},
    {EXP_LOGIC_OUTPUT, Kind::Enum, 0, 4, 0, 1, RW, kAll},
    {EXP_EVENT_HANDLE, Kind::Long, 0, 2147483647.0, 0, 1, RO, kAll},
    {EXP_READOUT_MODE, Kind::Enum, 1, 8, 1, 1, RW, kAll},
    {EXP_SHUTTER_TYPE, Kind::Enum, 1, 5, 1, 1, RW, kAll},
    {EXP_USER_DEFINED_CHIP, Kind::Long, 0, 1, 0, 1, RW, kCustomChip},
    {EXP_USER_DEFINED_TIMING, Kind::Long, 0, 1, 0, 1, RW, kCustomChip},
    {EXP_CONTROLLER_VERSION, Kind::Long, 0, 10, 3, 1, RW, kAll},
    {EXP_TTL_LINES, Kind::Enum, 0, 1, 0, 1, RW, kAll},
    {EXP_BIT_ADJUST, Kind::Enum, 0, 2, 0, 1, RW, kAll},
    {EXP_RESOLUTION, Kind::Enum, 1, 5, 4, 1, RW, kAll},
    {EXP_GAIN, Kind::Enum, 1, 3, 2, 1, RW, kAll},
    {EXP_ADC_RATE, Kind::Enum, 1, 4, 2, 1, RW, kAll},
    {EXP_ADC_TYPE, Kind::Enum, 1, 2, 1, 1, RW, kAll},
    {EXP_NUMBER_OF_CLEANS, Kind::Long, 0, 255, 1, 1, RW, kAll},
    {EXP_INTERFACE_CARD, Kind::Enum, 2, 22, 20, 1, RW, kAll},
    {EXP_EDGE_TRIGGER, Kind::Enum, 1, 3, 1, 1, RW, kAll},
    {EXP_SHUTTER_CONTROL, Kind::Enum, 1, 3, 1, 1, RW, kAll},
    {EXP_RS170, Kind::Long, 0, 1, 0, 1, RW, kVideo},
    // The video output's intensity scaling (a power of two) and non-linear offset.
    {EXP_RS170_INTEN_OFFSET, Kind::Long, 0, 1, 1, 1, RO, kVideo},
    {EXP_RS170_INTENSITY_SCALING, Kind::Long, 0, 8, 2, 1, RW, kVideo},
    {EXP_RS170_OFFSET, Kind::Long, 0, 127, 26, 1, RW, kVideo},
    // The video focus family: the KX430 zooms and pans its video output (6.120's dialog); the
    // Brisa and the video boxes only load a hardware LUT into it.
    {EXP_RS170_COMPLEX, Kind::Long, 0, 1, 1, 1, RO, T(10)},
    {EXP_HW_RS170_LUT, Kind::Enum, 0, 3, 0, 1, RW, kVideo},
    {EXP_VIDEO_MAX_ZOOM, Kind::Long, 1, 3, 3, 1, RW, T(10)},
    {EXP_VIDEO_HORZ_PAN, Kind::Long, 0, 1, 1, 1, RW, T(10)},
    {EXP_VIDEO_VERT_PAN, Kind::Long, 0, 1, 1, 1, RW, T(10)},
    {EXP_RS170_PAN, Kind::Long, 1, 9, 5, 1, RW, T(10)},
    {EXP_RS170_BINNING, Kind::Long, 0, 1, 1, 1, RO, T(10)},
    {EXP_RS170_DECIMATION, Kind::Long, 0, 1, 1, 1, RO, T(10)},
    {EXP_FOCUS_ZOOM, Kind::Long, 1, 3, 1, 1, RW, T(10)},
    {EXP_FOCUS_TYPE, Kind::Long, 2, 3, 2, 1, RW, T(10)},
    {EXP_FOCUS_PAN, Kind::Long, 0, 9, 5, 1, RW, T(10)},
    // The video control boxes' camera settings (Ivora and Ivora Box) and the box's own (Ivora Box).
    {EXP_BOXEXPOSURE, Kind::Double, 0, 255, 10, 1, RW, T(4) | T(11)},
    {EXP_CCDGAIN, Kind::Double, 0, 30, 10, 0.5, RW, T(4) | T(11)},
    {EXP_MCPVOLTAGE, Kind::Double, 0, 100, 50, 0.5, RW, T(4) | T(11)},
    {EXP_TEMPERATURE, Kind::Double, -26, 0, -20, 0.2, RW, T(4) | T(11)},
    {EXP_AGC_FLAG, Kind::Long, 0, 1, 0, 1, RW, T(4) | T(11)},
    {EXP_ABC_FLAG, Kind::Long, 0, 1, 0, 1, RW, T(4) | T(11)},
    {EXP_GAMMA_FLAG, Kind::Long, 0, 1, 0, 1, RW, T(4) | T(11)},
    {EXP_AUTOBLACK_FLAG, Kind::Long, 0, 1, 0, 1, RW, T(4) | T(11)},
    {EXP_AorB_GROUP, Kind::Long, 0, 1, 0, 1, RW, T(4) | T(11)},
    {EXP_OFFSET, Kind::Double, 0, 50, 0, 0.5, RW, T(4)},
    {EXP_EDGEENHANCE, Kind::Double, 0, 50, 0, 0.5, RW, T(4)},
    {EXP_VSHADING_VALUE, Kind::Double, 0, 50, 0, 0.5, RW, T(4)},
    {EXP_HSHADING_VALUE, Kind::Double, 0, 50, 0, 0.5, RW, T(4)},
    {EXP_EDGEENHANCE_FLAG, Kind::Long, 0, 1, 0, 1, RW, T(4)},
    {EXP_SHADING_FLAG, Kind::Long, 0, 1, 0, 1, RW, T(4)},
    {EXP_GRAYSCALE, Kind::Long, 0, 1, 0, 1, RW, T(4)},
    {EXP_SHT_PREOPEN, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_CONT_CLNS, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_TIMING_MODE, Kind::Enum, 1, 28, 1, 1, RW, kAll},
    {EXP_KINETICS_WINDOWSIZE, Kind::Long, 1, 1024, 1, 1, RW, kKinetics},
    {EXP_EXPOSURE, Kind::Double, 0, 100000, 0.1, 0.000001, RW, kAll},
    {EXP_CONTROLLER_NAME, Kind::Text, 0, 0, 0, 0, RO, kAll},
    {EXP_CCD_CHIP_NAME, Kind::Enum, 1, 68, 2, 1, RW, kAll},
    {EXP_TEMPERATURE, Kind::Double, -120, 30, -20, 1, RW, kCooled},
    {EXP_VTCLK, Kind::Long, 0, 255, 0, 1, RW, kAll},
    {EXP_HTCLK, Kind::Long, 0, 255, 0, 1, RW, kAll},
    {EXP_SYNC_ASYNC, Kind::Enum, 0, 1, 1, 1, RW, kAll}, // 0 full speed, 1 safe
    {EXP_TIMEOUT, Kind::Long, -1, 10000000, -1, 1, RW, kAll},
    {EXP_TIMEOUT_DEFAULT, Kind::Long, -1, 10000000, -1, 1, RW, kAll},
    {EXP_USE_INTERUPTS, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_DATA_ACQ_STATE, Kind::Long, 0, 10, 0, 1, RW, kAll},
    {EXP_DELAY_TIME, Kind::Double, 0, 10000, 0, 0.001, RW, kAll},
    {EXP_READOUT_TIME, Kind::Double, 0, 1e9, 0, 0.001, RO, kAll},
    {EXP_ABSORBANCE_FLAG, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_ABSORBANCE_METHOD, Kind::Long, 1, 2, 1, 1, RW, kAll},
    {EXP_ABSORBANCE_STRIPNUM, Kind::Long, 1, 4096, 1, 1, RW, kAll},
    {EXP_DMASIZE_VIA_DRIVER, Kind::Long, 0, 2147483647.0, 4194304, 1, RO, kAll},
    {EXP_DRIVERVERSION, Kind::Long, 0, 65535, 0x0400, 1, RO, kAll},
    {EXP_NUM_DEVICES, Kind::Long, 0, 16, 1, 1, RO, kAll},
    {EXP_SETUP_STATUS, Kind::Long, 0, 65535, 0, 1, RW, kAll},
    {EXP_NUMBERFRAMES_IRQ, Kind::Long, 1, 32767, 1, 1, RW, kAll},
    // The avalanche head's detector reports overheating by a reading below -100 degrees.
    {EXP_COOL_TYPE, Kind::Enum, 1, 2, 2, 1, RO, kAvalanche},
    {EXP_COOL_TYPE, Kind::Enum, 1, 2, 1, 1, RO, kCooled},
    {EXP_HD_TYPE, Kind::Long, 0, 1, 0, 1, RO, kAll},
    {EXP_INTENSIFER_GAIN, Kind::Long, 0, 255, 128, 1, RW, kGated},
    {EXP_SHT_GATE_MODE, Kind::Enum, 0, 2, 0, 1, RW, kGated}, // 0 safe, 1 gate, 2 shutter
    {EXP_AMP_MODE, Kind::Enum, 1, 2, 1, 1, RW, T(10) | T(16) | T(17)},
    {EXP_FAST_PULSE_ENABLE, Kind::Long, 0, 1, 0, 1, RW, kGated},
    {EXP_NVRAM_AVAIL, Kind::Long, 0, 1, 1, 1, RO, kAll},
    {EXP_FIRMWAREVERSION, Kind::Long, 0, 65535, 0x0102, 1, RO, kAll},
    {EXP_AVGAIN_ENABLED, Kind::Long, 1, 2, 1, 1, RW, kAvalanche}, // 1 off, 2 on
    {EXP_AVGAIN_SETPOINT, Kind::Long, 0, 4095, 0, 1, RW, kAvalanche},
    {EXP_AVGAIN, Kind::Long, 0, 4095, 0, 1, RW, kAvalanche},
    // The avalanche head's calibration record, its temperature lock (1 locked, computed)
    // and the dark-run switches its calibration sets.
    {EXP_AVGAIN_CALIB_TEMP, Kind::Double, -120, 30, -45, 0.1, RW, kAvalanche},
    {EXP_AVGAIN_CALIB_COEFF1, Kind::Double, -1e30, 1e30, 0, 0, RW, kAvalanche},
    {EXP_AVGAIN_CALIB_COEFF2, Kind::Double, -1e30, 1e30, 0, 0, RW, kAvalanche},
    {EXP_AVGAIN_CALIB_COEFF3, Kind::Double, -1e30, 1e30, 0, 0, RW, kAvalanche},
    {EXP_AVGAIN_CALIB_COEFF4, Kind::Double, -1e30, 1e30, 0, 0, RW, kAvalanche},
    {EXP_AVGAIN_CALIB_COEFF5, Kind::Double, -1e30, 1e30, 0, 0, RW, kAvalanche},
    {EXP_TEMP_STATUS, Kind::Long, 0, 1, 0, 1, RO, kAvalanche},
    {EXP_FORCE_AUTOSTOP, Kind::Long, 0, 1, 0, 1, RW, kAvalanche},
    {EXP_FOCUS_NFRAME, Kind::Long, 0, 1, 0, 1, RW, kAvalanche},
    {EXP_HW_ACCUM, Kind::Long, 0, 1, 0, 1, RW, kHwAccum},
    {EXP_HW_AUTOSTOP, Kind::Long, 0, 65535, 0, 1, RW, T(3) | T(5) | T(10)},
    {EXP_MIN_BLOCK, Kind::Long, 1, 4096, 2, 1, RW, kAll},
    {EXP_NUM_MIN_BLOCK, Kind::Long, 0, 100000, 1000, 1, RW, kAll},
    {EXP_NUM_OF_STRIPS_PER_CLN, Kind::Long, 1, 4096, 1, 1, RW, kAll},
    {EXP_HD_CHECK, Kind::Long, 0, 3, 1, 1, RO, kAll},
    {EXP_INTERRUPT, Kind::Enum, 3, 15, 10, 1, RW, T(1) | T(2) | T(8)},
    {EXP_IO_ADDRESS1, Kind::Enum, 0x100, 0xB00, 0x300, 1, RW, T(1) | T(2) | T(8)},
    // The rack's second and third boards answer 0x10 and 0x20 above the first address.
    {EXP_IO_ADDRESS2, Kind::Long, 0x110, 0xB10, 0x310, 1, RO, T(1) | T(8)},
    {EXP_IO_ADDRESS3, Kind::Long, 0x120, 0xB20, 0x320, 1, RO, T(1) | T(8)},
    // Offered on interface 17 only (SimController::Def); ECP ports take 8-bit channels 0-3.
    {EXP_ECPDMA_CHANNEL, Kind::Long, 0, 3, 3, 1, RW, kAll},
    // The port whose interface the next start initialises again (0: none).
    {EXP_FORCE_PP_INIT, Kind::Long, 0, 4, 0, 1, RW, kAll},
    {EXP_SW_TRIGGER, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_STORE_STROBE, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_EXT_TRIGGER, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_TTL_LINE_TO_WAIT, Kind::Long, 1, 4, 1, 1, RW, kAll},
    {EXP_PCI_CARDS, Kind::Long, 1, 16, 1, 1, RW, kAll},
    {EXP_NOT_REVERSE, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_HW_FIXES, Kind::Long, 0, 65535, 0, 1, RO, kGated},
    {EXP_INTERNAL_SYNC_SRC, Kind::Long, 0, 1, 0, 1, RW, kGated},
    {EXP_GATING_MODE, Kind::Long, 0, 3, 0, 1, RW, kGated | T(10)},
    {EXP_DISABLE_LASER, Kind::Long, 0, 1, 0, 1, RW, kGated | T(10)},
    {EXP_RUNNING_APP, Kind::Long, 0, 2, 1, 1, RW, kAll},
    {OSTREL_PARAM_EXPOSURE_UNITS, Kind::Enum, 1, 5, 2, 1, RW, kAll},
    // Exposure limits per time unit (read through their range records only).
    {EXP_US_UNITS, Kind::Double, 1, 1e6, 100000, 1, RO, kAll},
    {EXP_MS_UNITS, Kind::Double, 0.01, 1e6, 100, 0.01, RO, kAll},
    {EXP_SEC_UNITS, Kind::Double, 0.001, 10000, 0.1, 0.001, RO, kAll},
    {EXP_MIN_UNITS, Kind::Double, 0.000001, 1000, 0.01, 0.000001, RO, kAll},
    {EXP_HRS_UNITS, Kind::Double, 0.000001, 24, 0.001, 0.000001, RO, kAll},
    {EXP_HW_ROI, Kind::Long, 0, 1, 1, 1, RO, kAll},
    {EXP_HW_BINNING, Kind::Long, 0, 1, 1, 1, RO, kAll},
    {EXP_XY_GROUPING, Kind::Enum, 0, 3, 0, 1, RW, T(1)}, // 1, 2, 4, 8 both ways
    // The video frame grabber's clamping levels (microvolts), on the Ivora.
    {EXP_WHITE_CLAMP, Kind::Long, 0, 2000000, 700000, 1, RW, T(11)},
    {EXP_BLACK_CLAMP, Kind::Long, 0, 2000000, 0, 1, RW, T(11)},
    // Pre-amplifier gain and ADC offset, on the Esker.
    {EXP_ANALOG_GAIN, Kind::Enum, 1, 3, 2, 1, RW, T(17)},
    {EXP_ADC_OFFSET, Kind::Long, -1000, 1000, 0, 1, RW, T(17)},
    {OSTREL_PARAM_HEAD_REREAD, Kind::Long, 0, 1, 0, 1, EX, kAll},
    {OSTREL_PARAM_NVRAM_LOAD, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {OSTREL_PARAM_IGNORE_SERIAL, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {OSTREL_PARAM_AUTO_INTERRUPT, Kind::Long, 0, 1, 1, 1, RW, kAll},
    // The DMA buffer in Mb: only the USB interface keeps it in the controller.
    {OSTREL_PARAM_DMA_BUFFER_MB, Kind::Long, 0, 256, 4, 1, RW, kAll},
    // Board slots of the type-1 rack (port << 8 | board); its scan-control board is not fitted.
    {EXP_INTRFACE_KX460, Kind::Long, 0, 0xFFFF, 0x0310, 1, RO, T(1)},
    {EXP_ANLGMASTER_KX460, Kind::Long, 0, 0xFFFF, 0x0420, 1, RO, T(1)},
    {EXP_ANLGSLAVE_KX460, Kind::Long, 0, 0xFFFF, 0x0530, 1, RO, T(1)},
    {EXP_DISPLAY_KX460, Kind::Long, 0, 0xFFFF, 0x0640, 1, RO, T(1)},
    // The gated head's generation (2: GenIV bracket) and its calibration switch.
    {OSTREL_PARAM_GATED_GENERATION, Kind::Long, 1, 2, 1, 1, RO, kGated},
    {EXP_USE_HEADCALIB, Kind::Long, 0, 1, 0, 1, RW, kGated},
    // Diagnostics of the intensifier's boards: the high-voltage DAC, the pulser and
    // high-voltage status bytes, and the pulser reset that clears the latched bits.
    {OSTREL_PARAM_HV_DAC, Kind::Long, 0, 65535, 0, 1, RW, kGated},
    {OSTREL_PARAM_PULSER_STATUS, Kind::Long, 0, 255, 0x50, 1, RO, kGated},
    {OSTREL_PARAM_HV_STATUS, Kind::Long, 0, 255, 0xC0, 1, RO, kGated},
    {OSTREL_PARAM_PULSER_RESET, Kind::Long, 0, 1, 0, 1, RW, kGated},
    {OSTREL_PARAM_READOUT_AMP, Kind::Long, 1, 2, 1, 1, RW, T(10) | T(16)},
    // Controller and camera page settings of the hardware set-up sheet.
    {EXP_SHUTTER_PRE_COMP, Kind::Long, 0, 1000, 0, 1, RW, kCooled},
    {EXP_CUSTOM_SHUTTER, Kind::Long, 0, 60, 8, 2, RW, kCooled},
    {EXP_ALT_TIMING, Kind::Long, 0, 1, 0, 1, RW, T(2) | T(5) | T(10)},
    {OSTREL_PARAM_MPP, Kind::Long, 0, 1, 0, 1, RW, T(2) | T(5) | T(8) | T(10)},
    {EXP_ANTI_BLOOMING, Kind::Long, 1, 2, 1, 1, RW, T(5) | T(10)},
    {EXP_VIDEO_TYPE, Kind::Enum, 1, 2, 1, 1, RW, kVideo},
    {EXP_BOARDS_WITH_NVRAM, Kind::Long, 0, 4, 1, 1, RO, kAll},
    {EXP_CONTROLLER_ALIVE, Kind::Long, 0, 1, 1, 1, RO, kAll},
    {EXP_VERIFY_GOOD_VALUES, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_STROBIX_PRESENT, Kind::Long, 0, 1, 0, 1, RW, kGated | T(10)},
    {EXP_EXTERN_ENABLE, Kind::Long, 0, 3, 0, 1, RW, T(4) | T(11)},
    {EXP_GATE_VS_CW, Kind::Enum, 1, 2, 2, 1, RW, T(4) | T(11)},
    {EXP_COM_PORT, Kind::Enum, 1, 4, 1, 1, RW, T(4) | T(11)},
    {OSTREL_PARAM_AUTO_CLEAN, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {OSTREL_PARAM_VERIFY_FLAG, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {OSTREL_PARAM_CONT_CLEANS, Kind::Long, 1, 2, 1, 1, RW, kAll},
    // Service diagnostics: the intrapixel pattern switch, the serial-controller library's
    // two arguments (202: 1 the library drives the head; 203: the head's protocol family),
    // the preamplifier's register and the I2C bus.
    {EXP_SW_DIAG, Kind::Long, 0, 1, 1, 1, RO, kAll},
    {OSTREL_PARAM_INTRAPIXEL, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {OSTREL_PARAM_SCC_ARG1, Kind::Long, 0, 1, 1, 1, RW, kAll},
    {OSTREL_PARAM_SCC_ARG2, Kind::Long, 0, 3, 1, 1, RW, kAll},
    {OSTREL_PARAM_PREAMP, Kind::Long, 0, 65535, 0, 1, RW, kAll},
    {OSTREL_PARAM_I2C, Kind::Long, 0, 1, 1, 1, RO, kAll},
    // The exposure actually taken (seconds) and the shutter compensation time (ms).
    {OSTREL_PARAM_ET_ACTUAL, Kind::Double, 0, 1e9, 0, 0.000001, RO, kAll},
    {EXP_SHUTTER_COMP_TIME_MS, Kind::Double, 0, 1e6, 0, 0.001, RO, kAll},
    // Special fast readout (a virtual chip) of frame-transfer chips only; the chip sets
    // the X limit and the list of heights.
    {EXP_SPECIAL_FAST_RDOUT, Kind::Long, 0, 1, 0, 1, RW, kAll},
    {EXP_SPCL_FAST_X_DIM, Kind::Long, 1, 4096, 0, 1, RW, kAll},
    {EXP_SPCL_FAST_Y_DIM, Kind::Enum, 0, 4096, 0, 1, RO, kAll},
    {EXP_SPCL_FAST_Y_INDEX, Kind::Long, 0, 15, 0, 1, RW, kAll},
};

// id, columns, rows, pre/post strips, pre/post lines, frame-transfer extra.
constexpr ChipDef kChips[] = {
    {1, 512, 512, 4, 4, 2, 2, 0},        {2, 1024, 1024, 8, 8, 4, 4, 0},   {3, 1340, 100, 12, 4, 2, 2, 0},
    {4, 1340, 400, 12, 4, 2, 2, 0},      {5, 1024, 256, 8, 8, 2, 2, 0},    {6, 2048, 512, 16, 8, 4, 4, 0},
    {7, 576, 384, 6, 6, 4, 4, 384},     {68, 1024, 1024, 8, 8, 4, 4, 0},   {8, 2048, 2048, 16, 8, 4, 4, 0},
};

} // namespace

const ParamDef* ParamTable(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kParams));
  return kParams;
}

const ParamDef* FindParam(int32_t id) {
  for (const ParamDef& p : kParams)
    if (p.id == id)
      return &p;
  return nullptr;
}

// A parameter may have several rows, one per group of types: the first that names the type.
const ParamDef* FindParamFor(int32_t id, int32_t controllerType) {
  if (controllerType < 1 || controllerType > 31)
    return nullptr;
  for (const ParamDef& p : kParams)
    if (p.id == id && (p.types & T(controllerType)))
      return &p;
  return nullptr;
}

const ChipDef* FindChip(int32_t id) {
  for (const ChipDef& c : kChips)
    if (c.id == id)
      return &c;
  return nullptr;
}

int32_t DefaultChipFor(int32_t controllerType) {
  switch (controllerType) {
  case 1: case 4: case 11: return 7;   // video and slow-scan boxes: small interline chip
  case 2: case 8: case 18: case 19: return 5;  // spectroscopy
  case 6: case 14: return 6;
  case 15: case 20: return 68; // gated heads
  default: return 2;
  }
}

int32_t EnumCount(int32_t id) { return QVXCMTXT_GetEnumCount(id); }

bool EnumValue(int32_t id, int32_t index, int32_t* value) { return QVXCMTXT_GetEnumValue(id, index, value) != 0; }

bool IsEnumValue(int32_t id, int32_t value) {
  int32_t v = 0;
  for (int32_t i = 0; EnumValue(id, i, &v); ++i)
    if (v == value)
      return true;
  return false;
}

double AdcPixelsPerSecond(int32_t adcRate) {
  switch (adcRate) {
  case 1: return 100e3;
  case 3: return 5e6;
  case 4: return 10e6;
  default: return 1e6;
  }
}

} // namespace ostrel

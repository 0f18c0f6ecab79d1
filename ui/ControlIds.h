// Control ids that more than one dialog, page or sheet gives the same control, each
// named once here; an id only one dialog uses stays with that dialog. The dialogs keep
// their own names for them (IDC_CLOSE = ctl::IDC_CLOSE), so tests and scripts read as before.
#pragma once

#include "platform/framework/base/Types.h"

namespace ctl {

// The Close button of the focus, exposure, macro-button and image-processing dialogs.
inline constexpr fw::UINT IDC_CLOSE = 138;

// The focus and exposure dialogs of the acquisition floor; the experiment set-up's main page
// has the same exposure slider.
namespace focus {
inline constexpr fw::UINT IDC_EXPOSURE = 492;
inline constexpr fw::UINT IDC_EXPOSURE_SLIDER = 490;
inline constexpr fw::UINT IDC_UNITS = 493;
inline constexpr fw::UINT IDC_SCALING = 556;
inline constexpr fw::UINT IDC_SCALING_COUNT = 559;
inline constexpr fw::UINT IDC_SCALING_GROUP = 555;
inline constexpr fw::UINT IDC_SCALING_FROM_LABEL = 553;
inline constexpr fw::UINT IDC_SCALING_COUNTS_LABEL = 554;
inline constexpr fw::UINT IDC_OFFSET = 627;
inline constexpr fw::UINT IDC_OFFSET_COUNT = 626;
inline constexpr fw::UINT IDC_OFFSET_GROUP = 625;
inline constexpr fw::UINT IDC_OFFSET_COUNTS_LABEL = 624;
inline constexpr fw::UINT IDC_LUT_GROUP = 1139;
inline constexpr fw::UINT IDC_LUT = 1134;
inline constexpr fw::UINT IDC_SET_LUT = 1137;
inline constexpr fw::UINT IDC_RUN = 708;
inline constexpr fw::UINT IDC_STOP = 775;
} // namespace focus

// The intensifier and avalanche gain controls: their dialogs and the experiment set-up's pages.
namespace gain {
inline constexpr fw::UINT IDC_GAIN_LABEL = 1944;
inline constexpr fw::UINT IDC_AVALANCHE_GAIN = 5822;
inline constexpr fw::UINT IDC_AVALANCHE_GAIN_SPIN = 734;
inline constexpr fw::UINT IDC_FAST_PULSE = 326;
} // namespace gain

// Brightness and contrast (their dialog and the Display Layout's image page), the default
// button, and the calibration units of the Peak Find dialog and the range page.
namespace display {
inline constexpr fw::UINT IDC_BRIGHTNESS = 1267;
inline constexpr fw::UINT IDC_BRIGHTNESS_MID = 268;
inline constexpr fw::UINT IDC_BRIGHTNESS_TEXT = 1590;
inline constexpr fw::UINT IDC_CONTRAST = 1271;
inline constexpr fw::UINT IDC_CONTRAST_MID = 281;
inline constexpr fw::UINT IDC_CONTRAST_TEXT = 1596;
inline constexpr fw::UINT IDC_SAVE_AS_DEFAULT = 1093;
inline constexpr fw::UINT IDC_CALIBRATION_UNITS = 1114;
} // namespace display

// The data-file controls of the experiment set-up's Data File page and the process defaults.
namespace datafile {
inline constexpr fw::UINT IDC_INCREMENT = 498;
inline constexpr fw::UINT IDC_INCREMENT_LABEL = 194;
inline constexpr fw::UINT IDC_INCREMENT_VALUE = 395;
inline constexpr fw::UINT IDC_EXISTING = 495;
inline constexpr fw::UINT IDC_CONFIRM = 629;
inline constexpr fw::UINT IDC_NEW_WINDOW = 2273;
inline constexpr fw::UINT IDC_DATA_TYPE = 400;
inline constexpr fw::UINT IDC_BROWSE = 196;
} // namespace datafile

// The exposure and virtual-chip controls of the experiment set-up's main and ROI pages and
// the Strobix preferences.
namespace exposure {
inline constexpr fw::UINT IDC_EXPOSURE_GROUP = 1082;
inline constexpr fw::UINT IDC_EXPOSURE = 474;
inline constexpr fw::UINT IDC_UNITS = 486;
inline constexpr fw::UINT IDC_VIRTUAL_CHIP = 5812;
} // namespace exposure

// The shutter and timing controls of the experiment set-up's Timing page and the Strobix preferences.
namespace shutter {
inline constexpr fw::UINT IDC_TIMING_GROUP = 1052;
inline constexpr fw::UINT IDC_TIMING_MODE = 786;
inline constexpr fw::UINT IDC_TRIGGERED = 1444;
inline constexpr fw::UINT IDC_EXT_TRIGGER = 1451;
inline constexpr fw::UINT IDC_SHUTTER_GROUP = 1057;
inline constexpr fw::UINT IDC_SHUTTER = 725;
inline constexpr fw::UINT IDC_PRE_OPEN = 667;
inline constexpr fw::UINT IDC_CONT_CLEANS = 1456;
} // namespace shutter

// The parameter diagnostics of the controller and of the Strobix, and the TTL and pulse-counter reads.
namespace diag {
inline constexpr fw::UINT IDC_ID = 449;
inline constexpr fw::UINT IDC_VALUE = 1529;
inline constexpr fw::UINT IDC_NUMERIC = 1659;
inline constexpr fw::UINT IDC_TEXT = 1661;
inline constexpr fw::UINT IDC_GET = 1526;
inline constexpr fw::UINT IDC_SET = 266;
inline constexpr fw::UINT IDC_STATUS = 1532;
inline constexpr fw::UINT IDC_READ = 1665;
} // namespace diag

// The input, output and region controls of the processing dialogs and the image-processing pages.
namespace procfiles {
inline constexpr fw::UINT IDC_INPUT_NAME = 1358;
inline constexpr fw::UINT IDC_INPUT_FOLDER = 1369;
inline constexpr fw::UINT IDC_INPUT_BROWSE = 1363;
inline constexpr fw::UINT IDC_OUTPUT_FOLDER = 1458;
inline constexpr fw::UINT IDC_OUTPUT_BROWSE = 1453;
inline constexpr fw::UINT IDC_TYPE = 1440;
inline constexpr fw::UINT IDC_FRAME_START = 1375;
inline constexpr fw::UINT IDC_FRAME_END = 1386;
inline constexpr fw::UINT IDC_X_START = 1396;
inline constexpr fw::UINT IDC_X_END = 1410;
inline constexpr fw::UINT IDC_Y_START = 1423;
inline constexpr fw::UINT IDC_Y_END = 1431;
inline constexpr fw::UINT IDC_MOUSE = 267;
inline constexpr fw::UINT IDC_BROWSE = 1846;
inline constexpr fw::UINT IDC_REGION_X_END = 180;
inline constexpr fw::UINT IDC_REGION_Y_END = 183;
// The spin buttons of the range fields: frame, x and y, start and end each.
inline constexpr fw::UINT kRangeSpins[] = {1380, 1390, 1403, 1416, 1427, 1435};
} // namespace procfiles

// The gate pulse controls of the continuous-pulse and pulse-sequence set-ups and the interactive gate.
namespace pulses {
inline constexpr fw::UINT IDC_DELAY = 1534;
inline constexpr fw::UINT IDC_DELAY_SPIN = 1538;
inline constexpr fw::UINT IDC_WIDTH = 1349;
inline constexpr fw::UINT IDC_WIDTH_SPIN = 1355;
inline constexpr fw::UINT IDC_DELAY_FROM = 5539;
inline constexpr fw::UINT IDC_FAST_PULSE = 2513;
inline constexpr fw::UINT IDC_GATES_GROUP = 2496;
inline constexpr fw::UINT IDC_GATES_LABEL = 2498;
inline constexpr fw::UINT IDC_GATES = 2500;
inline constexpr fw::UINT IDC_GATES_SPIN = 2502;
inline constexpr fw::UINT IDC_DELAY_GROUP = 1518;
inline constexpr fw::UINT IDC_WIDTH_GROUP = 1523;
inline constexpr fw::UINT IDC_REPEAT_GROUP = 1946;
inline constexpr fw::UINT IDC_REPEAT = 1701;
inline constexpr fw::UINT IDC_REPEAT_SPIN = 1705;
} // namespace pulses

// The generator communication controls of the comm page and the DG535 diagnostics.
namespace gencomm {
inline constexpr fw::UINT IDC_PORT_TYPE = 1510;
inline constexpr fw::UINT IDC_INITIALIZE = 1504;
inline constexpr fw::UINT IDC_ADDRESS_LABEL = 1651;
inline constexpr fw::UINT IDC_ADDRESS = 1638;
inline constexpr fw::UINT IDC_ADDRESS_SPIN = 1644;
} // namespace gencomm

// The trigger source and frequency of the interactive trigger and the Vantor sheet.
namespace trigger {
inline constexpr fw::UINT IDC_INTERNAL = 1442;
inline constexpr fw::UINT IDC_EXTERNAL = 1447;
inline constexpr fw::UINT IDC_FREQ = 1308;
inline constexpr fw::UINT IDC_FREQ_SPIN = 1322;
} // namespace trigger

// The Download button of the DG535, Kestra and Strobix sheets.
namespace pulsers {
inline constexpr fw::UINT IDC_DOWNLOAD = 3;
} // namespace pulsers

// The hardware set-up: the controller pages (generic and Ivora), the add and remove page,
// the interface page and the wizard's pages build these controls under the same ids.
namespace hwsetup {
inline constexpr fw::UINT IDC_CONTROLLER_TYPE = 376;
inline constexpr fw::UINT IDC_CAMERA_TYPE = 402;
inline constexpr fw::UINT IDC_CONTROLLER_NUMBER_LABEL = 375;
inline constexpr fw::UINT IDC_CONTROLLER_NAME_LABEL = 379;
inline constexpr fw::UINT IDC_CONTROLLER_NAME = 378;
inline constexpr fw::UINT IDC_COMM_PORT_LABEL = 1757;
inline constexpr fw::UINT IDC_COMM_PORT = 192;
inline constexpr fw::UINT IDC_FRAME_GRABBER_LABEL = 1755;
inline constexpr fw::UINT IDC_FRAME_GRABBER = 190;
inline constexpr fw::UINT IDC_TRIGGER_GROUP = 1078;
inline constexpr fw::UINT IDC_TRIGGER_ENABLED = 1761;
inline constexpr fw::UINT IDC_POLARITY_LABEL = 1763;
inline constexpr fw::UINT IDC_POLARITY_POSITIVE = 1317;
inline constexpr fw::UINT IDC_POLARITY_NEGATIVE = 1325;
inline constexpr fw::UINT IDC_WAVEFORM_LABEL = 1069;
inline constexpr fw::UINT IDC_WAVEFORM_CW = 1759;
inline constexpr fw::UINT IDC_WAVEFORM_GATE = 1383;
inline constexpr fw::UINT IDC_READOUT_ODD = 1335;
inline constexpr fw::UINT IDC_READOUT_EVEN = 1329;
inline constexpr fw::UINT IDC_INTERFACE_TYPE = 564;
inline constexpr fw::UINT IDC_IO_ADDRESS = 574;
inline constexpr fw::UINT IDC_INTERRUPT = 565;
inline constexpr fw::UINT IDC_DMA_LABEL = 1743;
inline constexpr fw::UINT IDC_DMA = 451;
inline constexpr fw::UINT IDC_DMA_SPIN = 1745;
inline constexpr fw::UINT IDC_CARD_NUMBER = 5598;
inline constexpr fw::UINT IDC_LOAD_DEFAULTS = 280;
inline constexpr fw::UINT IDC_CLEANS_GROUP = 346;
inline constexpr fw::UINT IDC_LOAD_FROM_CONTROLLER = 252;
inline constexpr fw::UINT IDC_FIND_USB = 252;
} // namespace hwsetup

} // namespace ctl

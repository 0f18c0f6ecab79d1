// The one table of controller parameter value texts and the text-id table of the
// parameter-text library. Read-only data; every call is a bounded copy.
#include "libs/qvxcmtxt/QvxcmTxt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// One row of the value-text table: a parameter id, one of its values and the text shown for that
// pair. The pair is the lookup key, so a second row with the same pair would never be found, as
// the search stops at the first match. Two values of one parameter may share a text, as kSyncAsync
// 0 and 2 do, so a text cannot be turned back into one value.
struct EnumText {
  int32_t param;
  // Zero is an ordinary value here (kBitAdjust 0 is "No Shift"), so it cannot serve as a sign for
  // "no value".
  int32_t value;
  // A string literal that lives as long as the program; nothing has to free it, and it must not be
  // null, because CopyText measures it without a check.
  const char* text;
};

// Parameter ids as in the controller interface (libs/ostrel/OstrelApi.h).
constexpr int32_t kControllers = 150, kChip = 129, kReadout = 85, kShutterType = 86, kShutterControl = 107,
                  kAdcRate = 95, kAdcType = 96, kResolution = 93, kBitAdjust = 92, kGain = 94, kInterface = 99,
                  kTimingMode = 122, kLogicOutput = 66, kAmpMode = 219, kGateMode = 217, kUnits = 155,
                  kSyncAsync = 162, kEdgeTrigger = 106, kInterrupt = 486, kIoAddress = 487, kCoolType = 214,
                  kTtlLines = 91, kHdType = 215, kVideoType = 24, kGateVsCw = 153, kComPort = 154, kXyGrouping = 525,
                  kAnalogGain = 499, kHwLut = 110;

// Position matters twice: the row's index plus kEnumTextBase is its text id, and rows of one
// parameter are counted off in this order. The 17 kControllers rows take indexes 0 to 16, so kChip
// 1 sits at 17 and has the id 0x4011. A row inserted or removed ahead of others would shift their
// ids, while a change of wording leaves them alone. Rows of one parameter need not be adjacent,
// since each lookup scans the whole table.
constexpr EnumText kEnumTexts[] = {
    {kControllers, 1, "Tolvan"}, {kControllers, 2, "KX420"}, {kControllers, 3, "KX440"},
    {kControllers, 4, "Ivora Box"}, {kControllers, 5, "Brisa"}, {kControllers, 8, "KX410"},
    {kControllers, 10, "KX430"}, {kControllers, 11, "Ivora"}, {kControllers, 14, "RKT-700"},
    {kControllers, 15, "Dunlin"}, {kControllers, 16, "Lumivex"}, {kControllers, 17, "Esker"},
    {kControllers, 18, "Dunlin-5Mhz"}, {kControllers, 19, "Empty 5Mhz"}, {kControllers, 20, "Orvel"},
    {kControllers, 21, "Zenlux"}, {kControllers, 23, "Tarn CCD-900"},

    {kChip, 1, "CCD-512SB (512 x 512)"}, {kChip, 2, "CCD-1024SB (1024 x 1024)"},
    {kChip, 3, "CCD-1340F (1340 x 100)"}, {kChip, 4, "CCD-1340B (1340 x 400)"},
    {kChip, 5, "CCD-1024S (1024 x 256)"}, {kChip, 6, "CCD-2048S (2048 x 512)"},
    {kChip, 7, "CCD-576E (576 x 384)"}, {kChip, 68, "GCCD-1024 (1024 x 1024, gated)"},

    {kReadout, 1, "Full Frame"}, {kReadout, 2, "Frame Transfer"}, {kReadout, 3, "Kinetics"},
    {kReadout, 4, "Interline"}, {kReadout, 8, "DIF"},

    {kShutterType, 1, "Small Shutter"}, {kShutterType, 2, "Large Shutter"}, {kShutterType, 3, "No Shutter"},
    {kShutterType, 4, "Remote Shutter"}, {kShutterType, 5, "Gated Intensifier"},

    {kShutterControl, 1, "Normal"}, {kShutterControl, 2, "Disabled Open"}, {kShutterControl, 3, "Disabled Closed"},

    {kAdcRate, 1, "100 kHz"}, {kAdcRate, 2, "1 MHz"}, {kAdcRate, 3, "5 MHz"}, {kAdcRate, 4, "10 MHz"},

    {kAdcType, 1, "Slow ADC"}, {kAdcType, 2, "Fast ADC"},

    {kResolution, 1, "12 Bit"}, {kResolution, 2, "14 Bit"}, {kResolution, 3, "15 Bit"}, {kResolution, 4, "16 Bit"},
    {kResolution, 5, "18 Bit"},

    {kBitAdjust, 0, "No Shift"}, {kBitAdjust, 1, "Shift 1 Bit"}, {kBitAdjust, 2, "Shift 2 Bits"},

    {kGain, 1, "Low"}, {kGain, 2, "Medium"}, {kGain, 3, "High"},

    {kInterface, 2, "ISA Interface"}, {kInterface, 11, "PCI Interface"}, {kInterface, 15, "ECP Parallel Port"},
    {kInterface, 17, "ECP Parallel Port (Fast)"}, {kInterface, 18, "USB Interface"},
    {kInterface, 19, "PCI Interface (Timer)"}, {kInterface, 20, "PCI Interface (Taxi)"},
    {kInterface, 22, "Serial Interface"},

    {kTimingMode, 1, "Free Run"}, {kTimingMode, 3, "External Sync"}, {kTimingMode, 26, "Edge Trigger Sync"},
    {kTimingMode, 27, "Internal Trigger"},
    {kTimingMode, 28, "External Trigger"},

    {kLogicOutput, 0, "Not Scanning"}, {kLogicOutput, 1, "Shutter"}, {kLogicOutput, 2, "Not Ready"},
    {kLogicOutput, 3, "Logic 0"}, {kLogicOutput, 4, "Logic 1"},

    {kAmpMode, 1, "Low Noise"}, {kAmpMode, 2, "High Capacity"},

    {kGateMode, 0, "Safe"}, {kGateMode, 1, "Gated"}, {kGateMode, 2, "Shutter"},

    {kUnits, 1, "usec"}, {kUnits, 2, "msec"}, {kUnits, 3, "sec"}, {kUnits, 4, "min"}, {kUnits, 5, "hours"},

    {kSyncAsync, 0, "Fast Mode (Synchronous)"}, {kSyncAsync, 1, "Safe Mode (Asynchronous)"},
    {kSyncAsync, 2, "Fast Mode (Synchronous)"},

    {kAnalogGain, 1, "Low"}, {kAnalogGain, 2, "Medium"}, {kAnalogGain, 3, "High"},
    {kXyGrouping, 0, "1 x 1"}, {kXyGrouping, 1, "2 x 2"}, {kXyGrouping, 2, "4 x 4"}, {kXyGrouping, 3, "8 x 8"},
    {kEdgeTrigger, 1, "Positive Edge"}, {kEdgeTrigger, 2, "Negative Edge"}, {kEdgeTrigger, 3, "Level"},

    {kInterrupt, 3, "IRQ 3"}, {kInterrupt, 5, "IRQ 5"}, {kInterrupt, 7, "IRQ 7"}, {kInterrupt, 9, "IRQ 9"},
    {kInterrupt, 10, "IRQ 10"}, {kInterrupt, 11, "IRQ 11"}, {kInterrupt, 12, "IRQ 12"}, {kInterrupt, 15, "IRQ 15"},

    {kIoAddress, 0x100, "100 H"}, {kIoAddress, 0x200, "200 H"}, {kIoAddress, 0x280, "280 H"},
    {kIoAddress, 0x300, "300 H"}, {kIoAddress, 0x340, "340 H"},
    // The ISA card's own addresses, those a factory set-up file names.
    {kIoAddress, 0x700, "700 H"}, {kIoAddress, 0x900, "900 H"}, {kIoAddress, 0xA00, "A00 H"},
    {kIoAddress, 0xB00, "B00 H"},

    {kCoolType, 1, "Thermoelectric"}, {kCoolType, 2, "Cryogenic"},

    {kTtlLines, 0, "TTL Lines Off"}, {kTtlLines, 1, "TTL Lines On"},

    {kHdType, 0, "Standard Head"}, {kHdType, 1, "Gated Head"},

    // Added later: at the end, so the text ids of the entries above stay as they were.
    {kChip, 8, "CCD-2048F (2048 x 2048)"},

    {kVideoType, 1, "RS170 (EIA)"}, {kVideoType, 2, "CCIR"},

    {kGateVsCw, 1, "CW"}, {kGateVsCw, 2, "Gate"},

    {kComPort, 1, "COM1"}, {kComPort, 2, "COM2"}, {kComPort, 3, "COM3"}, {kComPort, 4, "COM4"},

    {kHwLut, 0, "Linear"}, {kHwLut, 1, "Logarithmic"}, {kHwLut, 2, "Inverse"}, {kHwLut, 3, "Gamma 0.45"},
};

// A fixed id with its text. Unlike the value texts, the id is written out, so a row may stand
// anywhere in its table. The rows are not sorted (1132 follows 1499), which rules out a binary
// search.
struct TextEntry {
  uint32_t id;
  const char* text;
};

// Registry value names of the hardware set-up: stored names, never to change.
constexpr TextEntry kTexts[] = {
    {743, "Ivora Box (Video Intensified)"},
    {744, "Ivora (Video Intensified)"},
    {1095, "AcqbackShutter"},
    {1101, "AcqflatShutter"},
    {1102, "ActiveStrips"},
    {1103, "ActiveLines"},
    {1105, "Resolution"},
    {1106, "AdcType"},
    {1116, "Rs170IntensityScaling"},
    {1121, "StripsPerCleanValue3"},
    {1122, "StripsPerCleanValue1"},
    {1123, "StripsPerCleanValue4"},
    {1124, "StripsPerCleanValue2"},
    {1125, "PostStrips"},
    {1126, "PreStrips"},
    {1133, "ControllerVersion"},
    {1143, "CurrentController"},
    {1145, "CustomVideoFstwidth"},
    {1146, "CustomVideoLstwidth"},
    {1147, "TtlLineValue"},
    {1148, "CustomVideoX"},
    {1149, "CustomVideoY"},
    {1151, "TargetTemperature"},
    {1163, "FocusPan"},
    {1164, "FocusType"},
    {1165, "FocusZoom"},
    {1166, "TransferExtra"},
    {1168, "HeadSelect"},
    {1169, "TimingStyle"},
    {1170, "HorizontalClockMaximum"},
    {1171, "HorizontalClockMinimum"},
    {1172, "HorizontalClockRate"},
    {1173, "HorizontalClockSpeed"},
    {1174, "HorizontalClockSelect"},
    {1175, "HorizontalPhase"},
    {1177, "HwAccumulationCount"},
    {1186, "LargeCcdMinexp"},
    {1188, "MinBlock"},
    {1191, "Rs170Complex3"},
    {1193, "NumMinBlocks"},
    {1194, "ControllerCount"},
    {1195, "RoiCount"},
    {1201, "PostLines"},
    {1202, "PreLines"},
    {1203, "Rs170"},
    {1204, "Rs170Offset"},
    {1205, "VideoType"},
    {1211, "SmallCcdMinexp"},
    {1213, "SequenceMode"},
    {1214, "SpecialSpeed"},
    {1216, "Rs170Complex2"},
    {1217, "StripsPerClean"},
    {1221, "TimingMode"},
    {1223, "SoftwareTrigger"},
    {1224, "TtlOutputs"},
    {1225, "VerticalClockMaximum"},
    {1226, "VerticalClockMinimum"},
    {1227, "VerticalClockRate"},
    {1228, "VerticalClockSpeed"},
    {1229, "VerticalClockSelect"},
    {1230, "VerticalPhase"},
    {1231, "Rs170Complex1"},
    {1232, "UseInterupts"},
    {1233, "AbsorbanceFlag"},
    {1234, "AbsorbanceMethod"},
    {1235, "AbsorbanceStripnum"},
    {1236, "ExpAbsorbfilename"},
    {1237, "LayoutVersion"},
    {1238, "ComPort"},
    {1241, "Param205"},
    {1242, "GatingMode"},
    {1243, "CoolType"},
    {1244, "NopAdc"},
    {1245, "ContClns"},
    {1246, "ShtPreopen"},
    {1247, "StoreStrobe"},
    {1249, "IntensiferGain"},
    {1250, "Param247"},
    {1251, "HdType"},
    {1252, "AnalogGain"},
    {1253, "OldLayout"},
    {1254, "PciCardNumber"},
    {1255, "UserDefinedChip"},
    {1256, "UserDefinedTiming"},
    {1257, "FastPulseEnable"},
    {1258, "AdcOffset"},
    {1259, "DelayTime"},
    {1260, "RetSrccmp"},
    {1261, "TtlLineToWait"},
    {1265, "DataCollectionMode"},
    {1266, "Param259"},
    {1267, "Param260"},
    {1268, "Param261"},
    {1269, "NumberframesIrq"},
    {1270, "Skipframes"},
    {1271, "Param298"},
    {1272, "AntiBloomingControl"},
    {1273, "PreHorzDelay"},
    {1470, "AntiBlooming"},
    {1473, "ExtTrigger"},
    {1474, "UseHeadcalib"},
    {1475, "Param228"},
    {1491, "Param300"},
    {1492, "LogicOutput"},
    {1493, "ShutterPreComp"},
    {1494, "Param224"},
    {1495, "AltTiming"},
    {1496, "HardwareFamily"},
    {1499, "CustomTimingDoubles"},
    {1132, "AdcRate"}, {1091, "Regions"}, {1093, "UseRoiY"}, {1107, "SyncAsyncOld"}, {1110, "ExpAutostore"}, {1137, "Controller"},
    {1139, "ControllerType"}, {1239, "SetupStatusFlag"}, {1240, "ExpYtName"}, {1248, "GateMode"},
    {1262, "SpecialFastReadout"}, {1263, "SpecialFastXDim"}, {1264, "SpecialFastYIndex"}, {1497, "DmaSizeZenlux"},
    {1498, "AvGainSetpoint"}, {1500, "AvGainEnabled"}, {1501, "ShutterPostComp"}, {1502, "EdgeTrigger"},
    {1503, "EcpDmaChannel"},
};

// Every other id of the hardware set-up range still names a value, stably.
constexpr uint32_t kHardwareNamesFirst = 1000, kHardwareNamesLast = 1999;

// Value texts are served as text ids kEnumTextBase + table index.
constexpr uint32_t kEnumTextBase = 0x4000;

// Shared by the lookups that hand out text. A cut text still counts as success, so the caller
// cannot tell from the result that characters were lost: "KX420" into a buffer of 4 gives "KX4"
// and true.
bool CopyText(const char* text, char* buffer, int32_t size) {
  // Must come before the subtraction below: a size of 0 would turn into -1 and, as size_t, into a
  // huge limit that lets the copy run past the buffer.
  if (!buffer || size <= 0)
    return false;
  // One byte is held back for the terminator. A size of 1 therefore copies nothing and leaves an
  // empty string, which is still a success.
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return true;
}

// Linear search for the exact pair of parameter and value. The pointer leads into the constant
// table and stays valid; the index is for callers that need the row's position to build a text id.
const EnumText* FindEnum(int32_t param, int32_t value, size_t* index = nullptr) {
  for (size_t i = 0; i < std::size(kEnumTexts); ++i)
    if (kEnumTexts[i].param == param && kEnumTexts[i].value == value) {
      // Written on a match only, so after a miss the caller's variable keeps what it held.
      if (index)
        *index = i;
      return &kEnumTexts[i];
    }
  return nullptr;
}

} // namespace

// Tries three sources in turn: the value texts by computed index, the fixed table by search, then
// a name made from the number. The id ranges of the first and last do not meet, as 0x4000 is 16384
// and the made-up names end at 1999.
extern "C" int32_t QVXCM_LoadString(uint32_t textId, char* buffer, int32_t bufferSize) {
  // The lower bound is tested first, so the unsigned subtraction that follows cannot wrap and the
  // index stays inside the table.
  if (textId >= kEnumTextBase && textId < kEnumTextBase + std::size(kEnumTexts))
    return CopyText(kEnumTexts[textId - kEnumTextBase].text, buffer, bufferSize) ? 1 : 0;
  // Has to run before the numbered fallback, whose range covers most of these ids: 1105 must give
  // "Resolution", not "HwValue1105". Ids 743 and 744 lie outside that range and are found only
  // here.
  for (const TextEntry& e : kTexts)
    if (e.id == textId)
      return CopyText(e.text, buffer, bufferSize) ? 1 : 0;
  // Reached by ids in the range that have no row, such as 1104, which becomes "HwValue1104". The
  // name depends on the number alone, so adding a row for such an id changes the name callers get
  // for it.
  if (textId >= kHardwareNamesFirst && textId <= kHardwareNamesLast) {
    // Ample room: seven letters, four digits and the terminator take 12 bytes.
    char name[24];
    std::snprintf(name, sizeof name, "HwValue%u", textId);
    return CopyText(name, buffer, bufferSize) ? 1 : 0;
  }
  // An unknown id empties the buffer, so a caller that ignores the result does not read old
  // contents as the text.
  if (buffer && bufferSize > 0)
    buffer[0] = '\0';
  return 0;
}

// Finds the row by its pair and copies its text. The answer is also 0 when the text exists but the
// buffer is null or has no size, so 0 alone does not prove that the value has no text.
extern "C" int32_t QVXCMTXT_GetEnumString(int32_t paramId, int32_t value, char* buffer, int32_t bufferSize) {
  const EnumText* e = FindEnum(paramId, value);
  if (!e) {
    if (buffer && bufferSize > 0)
      buffer[0] = '\0';
    return 0;
  }
  return CopyText(e->text, buffer, bufferSize) ? 1 : 0;
}

// Turns a pair into the id that QVXCM_LoadString maps back to the same row by subtracting the
// base. kChip 1 at index 17 gives 0x4011.
extern "C" int32_t QVXCMTXT_GetResID(int32_t paramId, int32_t value, int32_t kind) {
  size_t index = 0;
  if (kind != 0 || !FindEnum(paramId, value, &index))
    return 0;
  // Ids start at 0x4000, so a row that was found is not mistaken for the 0 of a miss. The mask
  // keeps the id within 16 bits.
  return static_cast<int32_t>((kEnumTextBase + index) & 0xFFFF);
}

// Goes through the whole table because a parameter's rows can be split: kChip has eight together
// and a ninth near the end. An unknown parameter gives 0. Valid indexes for QVXCMTXT_GetEnumValue
// run from 0 to one less than this count.
extern "C" int32_t QVXCMTXT_GetEnumCount(int32_t paramId) {
  int32_t n = 0;
  for (const EnumText& e : kEnumTexts)
    n += e.param == paramId;
  return n;
}

// The index counts only rows of the given parameter and is neither a table position nor the value
// itself: for kChip, index 7 gives 68 and index 8 gives 8, the row added later.
extern "C" int32_t QVXCMTXT_GetEnumValue(int32_t paramId, int32_t index, int32_t* value) {
  if (index < 0)
    return 0;
  // The index drops only on rows of this parameter, as the && skips the decrement for others. For
  // kGain with index 1, the "Low" row takes it to 0 and the "Medium" row then matches, giving 2.
  for (const EnumText& e : kEnumTexts)
    if (e.param == paramId && index-- == 0) {
      // A null pointer is allowed and turns the call into a test of whether the index exists.
      if (value)
        *value = e.value;
      return 1;
    }
  // Index past the last row, or a parameter without rows; *value is left untouched, so the caller
  // must look at the result first.
  return 0;
}

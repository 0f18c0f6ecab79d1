// Saving and loading the hardware set-up. The save collects the whole new tree
// in memory first and puts it in place in one hive save, so a failure never
// leaves half a set-up on disk; the load reads every value bounded.
#include "hardware/HardwareSetup.h"

#include "hardware/CardDetection.h"
#include "hardware/ControllerConfig.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ParamTextBinding.h"
#include "hardware/RegionFit.h"
#include "libs/qvtg/TgParams.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/RegKey.h"
#include "platform/win32/Registry.h"
#include "ui/CommandIds.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

namespace hw {

namespace {

using namespace ostrel;
using win32::DWORD;
using win32::HKEY;
using win32::LONG;
using win32::RegKey;

HardwareSetupServices g_setup;

// Text ids of the values the code handles by name.
enum Text : uint16_t
{
    kTxtRegions = 1091,
    kTxtUseRoiX = 1092,
    kTxtSyncAsyncOld = 1107,
    kTxtController = 1137,
    kTxtType = 1139,
    kTxtCurrent = 1143,
    kTxtRoiCount = 1195,
    kTxtVersion = 1237,
    kTxtStatusBit = 1239,
    kTxtYtName = 1240,
    kTxtGateMode = 1248,
    kTxtOldLayout = 1253,
    kTxtPciCard = 1254,
    kTxtCount = 1194,
    kTxtFamily = 1496,
    kTxtDmaSize = 1497,
    kTxtAvSetpoint = 1498,
    kTxtAvCoefficients = 1499,
    kTxtAvEnabled = 1500,
    // Values the pages set that the older list kept nowhere.
    kTxtShutterPostComp = 1501,
    kTxtEdgeTrigger = 1502,
    kTxtEcpDmaChannel = 1503,
    kTxtFastReadout = 1262,
    kTxtFastXDim = 1263,
    kTxtFastYIndex = 1264,
    kTxtCollectionMode = 1265,
    kTxtAnalogGain = 1252,
    kTxtGain = 1134,
    kTxtInterfaceCard = 1180,
    kTxtIoAddress = 1183,
};

constexpr uint32_t kCmdVideo = cmd::Video, kCmdStrobixGateMode = cmd::StrobixGateMode,
                   kCmdPulseWidthDelay = cmd::TgPulse;
constexpr uint32_t kCmdGateMode = cmd::LumagateToGate, kCmdShutterMode = cmd::LumagateToShutter,
                   kCmdSafeMode = cmd::LumagateToSafe;
constexpr uint32_t kAvCoefficientBytes = 48;
constexpr DWORD kTextBufferBytes = 260;

// ---- the value table ------------------------------------------------------------------------

using IntGet = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*);
using IntSet = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*, int32_t);
using DblGet = double (*ControllerFunctionTable::*)(ControllerFunctionTable*);
using DblSet = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*, double);
using SetupField = int32_t HardwareSetupValues::*;

enum class Group : uint8_t
{
    A,
    B,
    C,
    D,
    E,
    F,
    G
};
// Where a value comes from: a controller parameter, a dedicated controller entry,
// the experiment settings, or code of its own (Special).
enum class Src : uint8_t
{
    Param,
    DParam,
    Slot,
    DSlot,
    Exp,
    ExpD,
    ExpText,
    Special
};
// When the save writes it.
enum class When : uint8_t
{
    Always,
    Avail,
    CustomChip,
    CustomTiming,
    GainOnly,
    AvailEither
};
// The width quirks and side effects of the restore.
enum class Quirk : uint8_t
{
    None,
    LowByte,
    ReadLong,
    VideoToggle,
    GatingLaser
};

struct Row
{
    uint16_t text;
    StoredKind kind;
    Group group;
    Src src;
    When when;
    int32_t id;     // parameter or settings id
    int32_t condId; // the id the condition asks about (second one for AvailEither)
    int32_t condId2;
    IntGet get = nullptr;
    IntSet set = nullptr;
    DblGet dget = nullptr;
    DblSet dset = nullptr;
    Quirk quirk = Quirk::None;
    SetupField field = nullptr; // group A: the creation value it fills
    int32_t def = 0;            // group A: default when missing
};

constexpr StoredKind S = StoredKind::Short, L = StoredKind::Long, D = StoredKind::Double,
                     B = StoredKind::Byte, T = StoredKind::Text;
using CFT = ControllerFunctionTable;

constexpr Row P(uint16_t t, StoredKind k, Group g, When w, int32_t id, Quirk q = Quirk::None)
{
    return {t, k, g, Src::Param, w, id, id, 0, nullptr, nullptr, nullptr, nullptr, q};
}
constexpr Row PC(uint16_t t, StoredKind k, Group g, When w, int32_t id, int32_t cond, int32_t cond2 = 0)
{
    return {t, k, g, Src::Param, w, id, cond, cond2};
}
constexpr Row DP(uint16_t t, Group g, When w, int32_t id)
{
    return {t, D, g, Src::DParam, w, id, id, 0};
}
constexpr Row SL(uint16_t t, StoredKind k, Group g, When w, int32_t cond, IntGet get, IntSet set,
                 Quirk q = Quirk::None)
{
    return {t, k, g, Src::Slot, w, 0, cond, 0, get, set, nullptr, nullptr, q};
}
constexpr Row DS(uint16_t t, Group g, When w, int32_t cond, DblGet get, DblSet set)
{
    return {t, D, g, Src::DSlot, w, 0, cond, 0, nullptr, nullptr, get, set};
}
constexpr Row EX(uint16_t t, StoredKind k, Group g, int32_t id)
{
    return {t, k, g, Src::Exp, When::Always, id, 0, 0};
}
constexpr Row EXD(uint16_t t, Group g, int32_t id)
{
    return {t, D, g, Src::ExpD, When::Always, id, 0, 0};
}
constexpr Row EXT(uint16_t t, Group g, int32_t id)
{
    return {t, T, g, Src::ExpText, When::Always, id, 0, 0};
}
constexpr Row SP(uint16_t t, StoredKind k, Group g)
{
    return {t, k, g, Src::Special, When::Always, 0, 0, 0};
}
constexpr Row A(Row r, SetupField field, int32_t def)
{
    r.field = field;
    r.def = def;
    return r;
}

constexpr When W = When::Always, V = When::Avail, CC = When::CustomChip, CT = When::CustomTiming;
constexpr Group GA = Group::A, GB = Group::B, GC = Group::C, GD = Group::D, GE = Group::E, GF = Group::F,
                GG = Group::G;
using HSV = HardwareSetupValues;

// Every stored value of a controller key. Groups B and E are restored in this order.
const Row kRows[] = {
    // group A: creation values, in the order SetupControllerHardware takes them
    A(SL(1132, B, GA, V, EXP_ADC_RATE, &CFT::GetAdcRate, &CFT::SetAdcRate), &HSV::adcRate, 11),
    A(P(1106, B, GA, W, EXP_ADC_TYPE), &HSV::adcType, 8),
    A(SL(1117, B, GA, V, EXP_BIT_ADJUST, &CFT::GetBitAdjust, &CFT::SetBitAdjust), &HSV::bitAdjust, 0),
    A(SL(1134, B, GA, When::GainOnly, EXP_GAIN, &CFT::GetGain, &CFT::SetGain), &HSV::gain, 255),
    A(EX(1200, B, GA, EXP_ROTATE), &HSV::rotate, 0),
    A(EX(1199, B, GA, EXP_REVERSE), &HSV::reverse, 0),
    A(EX(1162, B, GA, EXP_FLIP), &HSV::flip, 0),
    A(SL(1153, S, GA, W, 0, &CFT::GetCcdChip, &CFT::SetCcdChip), &HSV::chip, 0),
    A(SL(1210, B, GA, V, EXP_SHUTTER_TYPE, &CFT::GetShutterType, &CFT::SetShutterType), &HSV::shutterType, 1),
    A(SL(1198, B, GA, V, EXP_READOUT_MODE, &CFT::GetReadoutMode, &CFT::SetReadoutMode), &HSV::readoutMode, 1),
    A(P(1184, S, GA, V, EXP_KINETICS_WINDOWSIZE), &HSV::kineticsWindow, 1),
    A(SL(1228, B, GA, V, EXP_VTCLK, &CFT::GetVerticalClockSpeed, &CFT::SetVerticalClockSpeed),
      &HSV::verticalClock, 0),
    A(SL(1180, B, GA, V, EXP_INTERFACE_CARD, &CFT::GetInterfaceCard, nullptr), &HSV::interfaceCard, 15),
    A(SL(1183, S, GA, V, EXP_IO_ADDRESS1, &CFT::GetIoAddress, &CFT::SetIoAddress), &HSV::ioAddress, 0),
    A(SL(1181, B, GA, V, EXP_INTERRUPT, &CFT::GetInterrupt, &CFT::SetInterrupt), &HSV::interruptLevel, 0),
    A(SL(1223, B, GA, W, 0, &CFT::GetSoftwareTrigger, &CFT::SetSoftwareTrigger), &HSV::softwareTrigger, 0),
    EX(kTxtDmaSize, L, GA, EXP_DMASIZE_ZENLUX),
    // group B: gain, custom chip, custom timing
    SP(kTxtAnalogGain, S, GB),
    P(1255, B, GB, W, EXP_USER_DEFINED_CHIP),
    P(1256, B, GB, W, EXP_USER_DEFINED_TIMING),
    SL(1102, S, GB, CC, EXP_ACTIVE_STRIPS, &CFT::GetActiveStrips, &CFT::SetActiveStrips),
    SL(1103, S, GB, CC, EXP_ACTIVE_LINES, &CFT::GetActiveLines, &CFT::SetActiveLines),
    SL(1126, S, GB, CC, EXP_PRE_STRIPS, &CFT::GetPreStrips, &CFT::SetPreStrips),
    SL(1202, S, GB, CC, EXP_PRE_LINES, &CFT::GetPreLines, &CFT::SetPreLines),
    SL(1125, S, GB, CC, EXP_POST_STRIPS, &CFT::GetPostStrips, &CFT::SetPostStrips),
    SL(1201, S, GB, CC, EXP_POST_LINES, &CFT::GetPostLines, &CFT::SetPostLines),
    SL(1166, S, GB, CC, EXP_XFER_EXTRA, &CFT::GetTransferExtra, &CFT::SetTransferExtra),
    SL(1168, S, GB, CT, EXP_HEADSELECT, &CFT::GetHeadSelect, &CFT::SetHeadSelect),
    SL(1169, B, GB, CT, EXP_TIMING_STYLE, &CFT::GetTimingStyle, &CFT::SetTimingStyle),
    SL(1175, B, GB, CT, EXP_HORZPHASE, &CFT::GetHorizontalPhase, &CFT::SetHorizontalPhase),
    DS(1172, GB, CT, EXP_HTCLK, &CFT::GetHorizontalClockRate, &CFT::SetHorizontalClockRate),
    SL(1173, B, GB, CT, EXP_HTCLK, &CFT::GetHorizontalClockSpeed, &CFT::SetHorizontalClockSpeed),
    SL(1174, B, GB, CT, EXP_HTCLK, &CFT::GetHorizontalClockSelect, &CFT::SetHorizontalClockSelect),
    SL(1230, B, GB, CT, EXP_VERTPHASE, &CFT::GetVerticalPhase, &CFT::SetVerticalPhase),
    DS(1227, GB, CT, EXP_VTCLK, &CFT::GetVerticalClockRate, &CFT::SetVerticalClockRate),
    SL(1228, B, GB, CT, EXP_VTCLK, &CFT::GetVerticalClockSpeed, &CFT::SetVerticalClockSpeed),
    SL(1229, B, GB, CT, EXP_VTCLK, &CFT::GetVerticalClockSelect, &CFT::SetVerticalClockSelect),
    DS(1171, GB, CT, EXP_HTCLK, &CFT::GetHorizontalClockMinimum, &CFT::SetHorizontalClockMinimum),
    DS(1170, GB, CT, EXP_HTCLK, &CFT::GetHorizontalClockMaximum, &CFT::SetHorizontalClockMaximum),
    DS(1226, GB, CT, EXP_VTCLK, &CFT::GetVerticalClockMinimum, &CFT::SetVerticalClockMinimum),
    DS(1225, GB, CT, EXP_VTCLK, &CFT::GetVerticalClockMaximum, &CFT::SetVerticalClockMaximum),
    SP(kTxtPciCard, B, GB),
    // group C: what ApplyControllerSetup takes
    DS(1155, GC, V, EXP_EXPOSURE, &CFT::GetExposureTime, nullptr),
    SL(1220, S, GC, V, EXP_EXPOSURE, &CFT::GetExposureUnits, nullptr),
    SL(1112, B, GC, V, EXP_EXPOSURE, &CFT::GetReadoutSetting, nullptr),
    P(1274, S, GC, W, EXP_SYNC_ASYNC),
    SL(1208, L, GC, W, 0, &CFT::GetSequentials, nullptr),
    SL(1094, L, GC, W, 0, &CFT::GetAccumulations, nullptr),
    SL(1192, S, GC, V, EXP_NUMBER_OF_CLEANS, &CFT::GetNumberOfCleans, nullptr),
    SL(1185, B, GC, V, EXP_KINETICS_WINDOWSIZE, &CFT::GetKineticsTriggerMode, nullptr),
    SL(1209, B, GC, V, EXP_SHUTTER_CONTROL, &CFT::GetShutterControl, nullptr),
    EX(1115, B, GC, EXP_BBACKSUBTRACT),
    EXT(1114, GC, EXP_DARKNAME),
    EX(1113, B, GC, EXP_BGTYPE),
    EX(1161, B, GC, EXP_BDOFLATFIELD),
    EXT(1160, GC, EXP_FLATFLDNAME),
    EX(1159, B, GC, EXP_FFTYPE),
    SL(kTxtUseRoiX, B, GC, W, 0, &CFT::GetUseRoiX, nullptr),
    SL(1176, B, GC, V, EXP_HW_ACCUM, &CFT::GetHwAccumulation, nullptr),
    EX(1119, B, GC, EXP_DOBLEMISH),
    EXT(1118, GC, EXP_BLEMISHFILENAME),
    EX(1215, B, GC, EXP_DOCOSMIC),
    EXD(1142, GC, EXP_COSMICSENS),
    EXD(1141, GC, EXP_COSGRASS),
    EX(1222, B, GC, EXP_DOCOSMIC),
    EX(1212, B, GC, EXP_SWBINNING),
    SL(1093, B, GC, W, 0, &CFT::GetUseRoiY, nullptr),
    EX(1110, B, GC, EXP_AUTOSTORE),
    // group D: what ApplyRunFileSetup takes
    EXT(1099, GD, EXP_DATFILENAME),
    EX(1100, B, GD, EXP_DATAFILETYPE),
    EX(1097, B, GD, EXP_DATATYPE),
    EX(1098, B, GD, EXP_RUNASRUNACCESS),
    EX(1096, B, GD, EXP_RUNASCONFIRM),
    EX(1111, B, GD, EXP_AUTOD),
    SP(1218, B, GD),
    // group E: restored one by one, each when present
    SL(1177, B, GE, V, EXP_HW_ACCUM, &CFT::GetHwAccumulationCount, &CFT::SetHwAccumulationCount),
    SL(1203, B, GE, V, EXP_RS170, &CFT::GetRs170, &CFT::SetRs170, Quirk::VideoToggle),
    SL(1213, B, GE, V, EXP_SW_TRIGGER, &CFT::GetSequenceMode, &CFT::SetSequenceMode),
    SL(1223, B, GE, W, 0, &CFT::GetSoftwareTrigger, &CFT::SetSoftwareTrigger),
    SL(1188, S, GE, V, EXP_MIN_BLOCK, &CFT::GetMinBlock, &CFT::SetMinBlock),
    SL(1193, S, GE, V, EXP_NUM_MIN_BLOCK, &CFT::GetNumMinBlocks, &CFT::SetNumMinBlocks),
    SL(1224, S, GE, V, EXP_TTL_LINES, &CFT::GetTtlOutputs, &CFT::SetTtlOutputs),
    SP(kTxtRoiCount, S, GE),
    DS(1147, GE, W, 0, &CFT::GetTtlLineValue, &CFT::SetTtlLineValue),
    SL(1214, B, GE, V, EXP_SPECIAL_SPEED, &CFT::GetSpecialSpeed, &CFT::SetSpecialSpeed),
    SL(1217, S, GE, V, EXP_NUM_OF_STRIPS_PER_CLN, &CFT::GetStripsPerClean, &CFT::SetStripsPerClean),
    DS(1122, GE, W, 0, &CFT::GetStripsPerCleanValue1, &CFT::SetStripsPerCleanValue1),
    DS(1124, GE, W, 0, &CFT::GetStripsPerCleanValue2, &CFT::SetStripsPerCleanValue2),
    DS(1121, GE, W, 0, &CFT::GetStripsPerCleanValue3, &CFT::SetStripsPerCleanValue3),
    DS(1123, GE, W, 0, &CFT::GetStripsPerCleanValue4, &CFT::SetStripsPerCleanValue4),
    DS(1151, GE, V, EXP_TEMPERATURE, &CFT::GetTargetTemperature, &CFT::SetTargetTemperature),
    SL(1116, B, GE, V, EXP_RS170_INTENSITY_SCALING, &CFT::GetRs170IntensityScaling,
       &CFT::SetRs170IntensityScaling),
    DS(1191, GE, V, EXP_RS170_COMPLEX, &CFT::GetRs170Complex3, &CFT::SetRs170Complex3),
    SL(1216, B, GE, V, EXP_RS170_COMPLEX, &CFT::GetRs170Complex2, &CFT::SetRs170Complex2),
    SL(1231, S, GE, V, EXP_RS170_COMPLEX, &CFT::GetRs170Complex1, &CFT::SetRs170Complex1),
    SL(1133, S, GE, V, EXP_CONTROLLER_VERSION, &CFT::GetControllerVersion, &CFT::SetControllerVersion),
    PC(1205, B, GE, V, EXP_VIDEO_TYPE, EXP_RS170),
    P(1148, L, GE, W, EXP_CUSTOM_VIDEO_X),
    P(1149, L, GE, W, EXP_CUSTOM_VIDEO_Y),
    P(1145, L, GE, W, EXP_CUSTOM_VIDEO_FSTWIDTH),
    P(1146, L, GE, W, EXP_CUSTOM_VIDEO_LSTWIDTH),
    P(1095, B, GE, W, EXP_ACQBACK_SHUTTER),
    P(1101, B, GE, W, EXP_ACQFLAT_SHUTTER),
    DP(1211, GE, W, EXP_SMALL_CCD_MINEXP),
    DP(1186, GE, W, EXP_LARGE_CCD_MINEXP),
    P(1242, B, GE, W, EXP_GATING_MODE, Quirk::GatingLaser),
    P(1106, B, GE, W, EXP_ADC_TYPE),
    PC(1163, B, GE, V, EXP_FOCUS_PAN, EXP_RS170_PAN),
    PC(1164, B, GE, When::AvailEither, EXP_FOCUS_TYPE, EXP_RS170_BINNING, EXP_RS170_DECIMATION),
    PC(1165, B, GE, When::AvailEither, EXP_FOCUS_ZOOM, EXP_RS170_BINNING, EXP_RS170_DECIMATION),
    SL(1204, S, GE, V, EXP_RS170_OFFSET, &CFT::GetRs170Offset, &CFT::SetRs170Offset),
    P(1232, B, GE, V, EXP_USE_INTERUPTS),
    P(1233, B, GE, W, EXP_ABSORBANCE_FLAG),
    P(1234, B, GE, W, EXP_ABSORBANCE_METHOD),
    P(1235, S, GE, W, EXP_ABSORBANCE_STRIPNUM),
    EXT(1236, GE, EXP_ABSORBFILENAME),
    P(1238, B, GE, V, EXP_COM_PORT),
    P(1243, B, GE, W, EXP_COOL_TYPE),
    P(1241, B, GE, W, 205),
    P(1244, L, GE, W, EXP_NOP_ADC),
    P(1221, B, GE, V, EXP_TIMING_MODE),
    P(1245, B, GE, V, EXP_CONT_CLNS),
    P(1246, B, GE, V, EXP_SHT_PREOPEN),
    P(1247, B, GE, V, EXP_STORE_STROBE),
    SL(1105, B, GE, V, EXP_RESOLUTION, &CFT::GetResolution, &CFT::SetResolution),
    P(1251, S, GE, V, EXP_HD_TYPE),
    P(1249, S, GE, V, EXP_INTENSIFER_GAIN),
    P(1257, B, GE, V, EXP_FAST_PULSE_ENABLE),
    P(1475, B, GE, V, OSTREL_PARAM_REVERSE_MODE),
    P(1250, S, GE, V, OSTREL_PARAM_READOUT_AMP, Quirk::LowByte),
    SP(kTxtOldLayout, L, GE),
    DP(1259, GE, V, EXP_DELAY_TIME),
    P(1260, B, GE, V, EXP_RET_SRCCMP),
    P(1261, B, GE, V, EXP_TTL_LINE_TO_WAIT),
    SP(kTxtFastReadout, B, GE),
    SP(kTxtCollectionMode, S, GE),
    P(1266, L, GE, W, OSTREL_PARAM_AUTO_INTERRUPT),
    P(1269, L, GE, W, EXP_NUMBERFRAMES_IRQ),
    P(1267, L, GE, W, OSTREL_PARAM_REPEAT_COUNT1),
    P(1268, L, GE, W, OSTREL_PARAM_REPEAT_COUNT2),
    P(1258, L, GE, W, EXP_ADC_OFFSET),
    P(1270, L, GE, V, EXP_SKIPFRAMES),
    P(1470, L, GE, V, EXP_ANTI_BLOOMING),
    P(1473, L, GE, V, EXP_EXT_TRIGGER),
    P(1474, B, GE, V, EXP_USE_HEADCALIB, Quirk::ReadLong),
    P(1491, B, GE, V, 300),
    P(1492, S, GE, V, EXP_LOGIC_OUTPUT),
    P(1493, S, GE, V, EXP_SHUTTER_PRE_COMP),
    P(kTxtShutterPostComp, S, GE, V, EXP_CUSTOM_SHUTTER),
    P(kTxtEdgeTrigger, S, GE, V, EXP_EDGE_TRIGGER),
    P(kTxtEcpDmaChannel, S, GE, V, EXP_ECPDMA_CHANNEL),
    P(1494, B, GE, V, 224),
    P(1495, B, GE, V, EXP_ALT_TIMING),
    P(1271, L, GE, W, 298),
    P(1272, L, GE, V, EXP_ANTI_BLOOMING_CONTROL),
    DP(1273, GE, W, EXP_PRE_HORZ_DELAY),
    // group F: status, names, avalanche gain
    SP(kTxtStatusBit, B, GF),
    EXT(kTxtYtName, GF, EXP_YTNAME),
    SP(kTxtAvSetpoint, S, GF),
    // group G: the gate mode before the save put the camera in safe mode
    P(kTxtGateMode, B, GG, V, EXP_SHT_GATE_MODE),
};

constexpr int32_t kAvIds[] = {EXP_AVGAIN_CALIB_COEFF1, EXP_AVGAIN_CALIB_COEFF2, EXP_AVGAIN_CALIB_COEFF3,
                              EXP_AVGAIN_CALIB_COEFF4, EXP_AVGAIN_CALIB_COEFF5, EXP_AVGAIN_CALIB_TEMP};
// One little-endian double each in the saved value.
static_assert(kAvCoefficientBytes == 8 * std::size(kAvIds));

// ---- helpers over the controller and the settings -----------------------------------------------

bool Avail(CFT* c, int32_t id)
{
    ParamInfo info{};
    return c->GetParamInfo(c, id, &info) != 0;
}

int32_t GetLong(CFT* c, int32_t id)
{
    int32_t v = 0;
    c->GetParam(c, id, &v);
    return v;
}

double GetDouble(CFT* c, int32_t id)
{
    double v = 0;
    c->GetDoubleParam(c, id, &v);
    return v;
}

bool SaveCondition(CFT* c, const Row& r)
{
    switch (r.when) {
    case When::Always:
        return true;
    case When::Avail:
        return Avail(c, r.condId);
    case When::AvailEither:
        return Avail(c, r.condId) || Avail(c, r.condId2);
    case When::CustomChip:
        return Avail(c, EXP_USER_DEFINED_CHIP) && GetLong(c, EXP_USER_DEFINED_CHIP) && Avail(c, r.condId);
    case When::CustomTiming:
        return Avail(c, EXP_USER_DEFINED_TIMING) && GetLong(c, EXP_USER_DEFINED_TIMING) && Avail(c, r.condId);
    case When::GainOnly:
        return !Avail(c, EXP_ANALOG_GAIN) && Avail(c, EXP_GAIN);
    }
    return false;
}

IExperimentSettings* Settings()
{
    return Services().settings;
}

int32_t GetExp(int32_t id)
{
    int32_t v = 0;
    if (IExperimentSettings* s = Settings()) s->GetParam(id, &v);
    return v;
}

void SetExp(int32_t id, int32_t value)
{
    if (IExperimentSettings* s = Settings()) s->SetParam(id, value);
}

void SetExpText(int32_t id, const std::string& text)
{
    if (IExperimentSettings* s = Settings()) s->SetStringParamFromText(id, text.c_str());
}

void Report(const char* operation, LONG rc)
{
    char text[300];
    std::snprintf(text, sizeof text, "%s returned ERROR #%d: %s", operation, int(rc),
                  win32::SystemErrorText(DWORD(rc)).c_str());
    ShowHardwareMessage(kMsgRegistryError, text);
}

// ---- the staged tree of a save ----------------------------------------------------------------

struct StagedValue
{
    std::string name;
    DWORD type;
    std::vector<uint8_t> data;
};

struct StagedKey
{
    std::string name;
    std::vector<StagedValue> values;
    std::vector<StagedKey> keys;
};

// The stored controllers the start did not bring up (their card missing, or one card
// for several controllers), kept as read for the next save.
struct SetAside
{
    bool zenlux = false;
    std::map<int32_t, StagedKey> keys;
    // The stored current controller, when the start left it aside and made another current.
    int32_t current = 0;
    int32_t standIn = 0;
};
SetAside g_setAside;

void PutBytes(StagedKey& k, const std::string& name, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    k.values.push_back({name, win32::REG_BINARY, std::vector<uint8_t>(p, p + size)});
}

void PutBytes(StagedKey& k, uint32_t text, const void* data, size_t size)
{
    PutBytes(k, HardwareValueName(text), data, size);
}

void PutInt(StagedKey& k, const std::string& name, StoredKind kind, int32_t value)
{
    const uint32_t u = uint32_t(value);
    const uint8_t le[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    // A 16-bit row keeps its two bytes for every value they hold; one past them (Number of
    // Blocks reaches 100000) is written whole, and read back by its size.
    const bool fitsShort = value >= INT16_MIN && value <= INT16_MAX;
    PutBytes(k, name, le, kind == StoredKind::Byte ? 1 : kind == StoredKind::Short && fitsShort ? 2 : 4);
}

void PutInt(StagedKey& k, uint32_t text, StoredKind kind, int32_t value)
{
    PutInt(k, HardwareValueName(text), kind, value);
}

void PutDouble(StagedKey& k, const std::string& name, double value)
{
    const uint64_t u = std::bit_cast<uint64_t>(value);
    uint8_t le[8];
    for (int i = 0; i < 8; ++i)
        le[i] = uint8_t(u >> (8 * i));
    PutBytes(k, name, le, 8);
}

void PutDouble(StagedKey& k, uint32_t text, double value)
{
    PutDouble(k, HardwareValueName(text), value);
}

void PutText(StagedKey& k, uint32_t text, const std::string& value)
{
    std::vector<uint8_t> data(value.begin(), value.end());
    data.push_back(0);
    k.values.push_back({HardwareValueName(text), win32::REG_SZ, std::move(data)});
}

// ---- the save ----------------------------------------------------------------------------------

void SaveRow(CFT* c, const Row& r, StagedKey& k)
{
    switch (r.src) {
    case Src::Param:
        PutInt(k, r.text, r.kind, GetLong(c, r.id));
        break;
    case Src::DParam:
        PutDouble(k, r.text, GetDouble(c, r.id));
        break;
    case Src::Slot:
        PutInt(k, r.text, r.kind, (c->*r.get)(c));
        break;
    case Src::DSlot:
        PutDouble(k, r.text, (c->*r.dget)(c));
        break;
    case Src::Exp:
        PutInt(k, r.text, r.kind, GetExp(r.id));
        break;
    case Src::ExpD: {
        double v = 0;
        if (g_setup.settings) g_setup.settings->GetDoubleParam(r.id, &v);
        PutDouble(k, r.text, v);
        break;
    }
    case Src::ExpText: {
        std::string v;
        if (g_setup.settings) g_setup.settings->GetStringParam(r.id, v);
        PutText(k, r.text, v);
        break;
    }
    case Src::Special:
        break;
    }
}

// The experiment's regions as the current controller keeps them: fitted to its sensor, so
// that a controller stored beside one with another sensor starts quietly.
std::vector<Region> SavedRegions()
{
    std::vector<Region> regions;
    for (int32_t i = 1, count = GetStoredRoiCount(); i <= count && g_setup.settings; ++i) {
        Region r{};
        if (g_setup.settings->GetRoi(i, r.data())) regions.push_back(r);
    }
    const int32_t columns = GetExp(EXP_XDIMDET), rows = GetExp(EXP_YDIMDET);
    if (regions.empty() || columns <= 0 || rows <= 0) return regions;
    return FitRegions(regions, columns, rows).regions;
}

void SaveSpecials(CFT* c, StagedKey& k)
{
    if (Avail(c, EXP_ANALOG_GAIN)) PutInt(k, kTxtAnalogGain, S, GetLong(c, EXP_ANALOG_GAIN));
    ParamInfo info{};
    if (c->GetParamInfo(c, EXP_PCI_CARDS, &info)) PutInt(k, kTxtPciCard, B, int32_t(info.current));
    PutInt(k, 1218, B, c->GetAcquireMode(c) == 0 ? 1 : 0);
    PutInt(k, kTxtRoiCount, S, int32_t(SavedRegions().size()));
    PutInt(k, kTxtStatusBit, B, (GetLong(c, EXP_SETUP_STATUS) & 0x80) ? 1 : 0);
    if (Avail(c, EXP_DATA_COLLECTION_MODE)) {
        const int32_t mode = GetLong(c, EXP_DATA_COLLECTION_MODE);
        PutInt(k, kTxtCollectionMode, S, mode == 0 || mode == 1 || mode == 4 ? mode : 0);
    }
    // The fast-readout dimensions exist only while the mode is on; the mode itself is stored as
    // the user left it, not as switched on to read them.
    const int32_t fast = GetLong(c, EXP_SPECIAL_FAST_RDOUT);
    c->SetParam(c, EXP_SPECIAL_FAST_RDOUT, 1);
    if (Avail(c, EXP_SPCL_FAST_X_DIM)) {
        PutInt(k, kTxtFastReadout, B, fast);
        PutInt(k, kTxtFastYIndex, S, GetLong(c, EXP_SPCL_FAST_Y_INDEX));
        PutInt(k, kTxtFastXDim, L, GetLong(c, EXP_SPCL_FAST_X_DIM));
    }
    c->SetParam(c, EXP_SPECIAL_FAST_RDOUT, fast);
    if (Avail(c, EXP_AVGAIN)) {
        PutInt(k, kTxtAvSetpoint, S, GetLong(c, EXP_AVGAIN_SETPOINT));
        PutInt(k, kTxtAvEnabled, S, GetLong(c, EXP_AVGAIN_ENABLED));
        uint8_t bytes[kAvCoefficientBytes] = {};
        for (int i = 0; i < int(std::size(kAvIds)); ++i) {
            const uint64_t u = std::bit_cast<uint64_t>(GetDouble(c, kAvIds[i]));
            for (int b = 0; b < 8; ++b)
                bytes[i * 8 + b] = uint8_t(u >> (8 * b));
        }
        PutBytes(k, kTxtAvCoefficients, bytes, sizeof bytes);
    }
}

// The declared settings the list leaves out, each under its own name while the
// controller offers it.
void SaveDeclared(CFT* c, StagedKey& k)
{
    for (const DeclaredSetting& d : g_setup.declared) {
        if (!d.name || HardwareRowsKeep(d.id) || !Avail(c, d.id)) continue;
        if (d.real)
            PutDouble(k, d.name, GetDouble(c, d.id));
        else
            PutInt(k, d.name, L, GetLong(c, d.id));
    }
}

void SaveController(CFT* c, StagedKey& k)
{
    PutInt(k, kTxtType, B, c->GetControllerType(c));
    for (const Row& r : kRows)
        if (r.src != Src::Special && SaveCondition(c, r)) SaveRow(c, r, k);
    SaveSpecials(c, k);
    SaveDeclared(c, k);
    if (GetLong(c, EXP_HD_TYPE) == 1) {
        // The gated camera is left in safe mode; 1248 keeps the mode it had.
        c->SetParam(c, EXP_SHT_GATE_MODE, 0);
        c->SetupExperiment(c);
    }
    const std::vector<Region> regions = SavedRegions();
    StagedKey* list = nullptr;
    for (int32_t i = 1; i <= int32_t(regions.size()); ++i) {
        const Region& r = regions[size_t(i - 1)];
        if (!list) list = &k.keys.emplace_back(StagedKey{HardwareValueName(kTxtRegions), {}, {}});
        const int16_t rec[6] = {int16_t(r[3]), int16_t(r[0]), int16_t(r[4]),
                                int16_t(r[1]), int16_t(r[2]), int16_t(r[5])};
        uint8_t le[kStoredRoiBytes];
        for (int j = 0; j < 6; ++j) {
            le[2 * j] = uint8_t(uint16_t(rec[j]));
            le[2 * j + 1] = uint8_t(uint16_t(rec[j]) >> 8);
        }
        list->values.push_back(
            {std::to_string(i), win32::REG_BINARY, std::vector<uint8_t>(le, le + sizeof le)});
    }
}

// A key and everything below it, as read back for the undo of a failed write.
StagedKey ReadTree(HKEY key, const std::string& name)
{
    StagedKey out{name, {}, {}};
    for (DWORD i = 0;; ++i) {
        char valueName[win32::MAX_KEY_NAME + 1];
        DWORD nameSize = sizeof valueName, type = 0, size = 0;
        if (win32::RegEnumValue(key, i, valueName, &nameSize, nullptr, &type, nullptr, &size) !=
            win32::ERROR_SUCCESS)
            break;
        std::vector<uint8_t> data(size);
        win32::RegQueryValueEx(key, valueName, nullptr, &type, data.data(), &size);
        data.resize(size);
        out.values.push_back({valueName, type, std::move(data)});
    }
    RegKey view(key);
    const std::vector<std::string> subKeys = view.SubKeyNames();
    view.Release(); // borrowed: the caller closes it
    for (const std::string& sub : subKeys) {
        RegKey k;
        if (k.Open(key, sub) == win32::ERROR_SUCCESS) out.keys.push_back(ReadTree(k.Get(), sub));
    }
    return out;
}

// Deletes every subkey (emptied first) and every value of the key. With keep,
// the handles it opens stay open there, so that no close saves the hive half-way.
void DeleteRegistryKeyContents(HKEY key, std::vector<RegKey>* keep = nullptr)
{
    RegKey view(key);
    const std::vector<std::string> subKeys = view.SubKeyNames(), values = view.ValueNames();
    view.Release(); // borrowed: the caller closes it
    for (const std::string& sub : subKeys) {
        RegKey k;
        if (k.Open(key, sub) == win32::ERROR_SUCCESS) {
            DeleteRegistryKeyContents(k.Get(), keep);
            if (keep)
                keep->push_back(std::move(k));
            else
                k.Close();
        }
        win32::RegDeleteKey(key, sub.c_str());
    }
    for (const std::string& value : values)
        win32::RegDeleteValue(key, value.c_str());
}

// Writes a staged key's values and subkeys. The handles stay open in `open`
// until the caller has saved the hive, so no close saves half a tree.
LONG WriteTree(HKEY key, const StagedKey& staged, std::vector<RegKey>& open)
{
    for (const StagedValue& v : staged.values)
        if (LONG rc =
                win32::RegSetValueEx(key, v.name.c_str(), 0, v.type, v.data.data(), DWORD(v.data.size())))
            return rc;
    for (const StagedKey& sub : staged.keys) {
        RegKey& k = open.emplace_back();
        if (LONG rc = k.Create(key, sub.name, "Hardware")) return rc;
        if (LONG rc = WriteTree(k.Get(), sub, open)) return rc;
    }
    return win32::ERROR_SUCCESS;
}

// Puts the staged set-up in place of the stored one and saves the hive once.
// Every handle that changed the hive stays open until RegFlushKey, since a close
// saves the hive: a crash between two saves would leave a set-up without controllers.
bool CommitSetup(const StagedKey& setup)
{
    StagedKey previous;
    {
        RegKey stored; // read before anything changes, so closing these saves nothing
        if (stored.Open(win32::HKEY_CURRENT_USER, kHardwareKeyPath) == win32::ERROR_SUCCESS)
            previous = ReadTree(stored.Get(), {});
    }
    std::vector<RegKey> open;
    RegKey root;
    if (LONG rc = root.Create(win32::HKEY_CURRENT_USER, kHardwareKeyPath, "Hardware")) {
        Report("RegCreateKeyEx", rc);
        return false;
    }
    for (int32_t n = 1; n <= 16; ++n) {
        RegKey k;
        if (k.Open(root.Get(), HardwareControllerKeyName(n)) != win32::ERROR_SUCCESS) continue;
        DeleteRegistryKeyContents(k.Get(), &open);
        open.push_back(std::move(k));
        win32::RegDeleteKey(root.Get(), HardwareControllerKeyName(n).c_str());
    }
    if (LONG rc = WriteTree(root.Get(), setup, open)) {
        DeleteRegistryKeyContents(root.Get(), &open);
        WriteTree(root.Get(), previous, open);
        Report("RegSetValueEx", rc);
        return false;
    }
    if (LONG rc = win32::RegFlushKey(root.Get())) {
        Report("RegFlushKey", rc);
        return false;
    }
    return true;
}

// ---- reading ------------------------------------------------------------------------------------

// Reads a binary value into a zeroed buffer of `capacity` bytes; a missing value,
// one of another type or one longer than the buffer counts as missing.
bool ReadRaw(HKEY key, const std::string& name, uint8_t* buffer, DWORD capacity, DWORD* size = nullptr)
{
    std::memset(buffer, 0, capacity);
    if (!key) return false;
    DWORD type = 0, n = capacity;
    if (win32::RegQueryValueEx(key, name.c_str(), nullptr, &type, buffer, &n) != win32::ERROR_SUCCESS ||
        type != win32::REG_BINARY) {
        std::memset(buffer, 0, capacity);
        return false;
    }
    if (size) *size = n;
    return true;
}

bool ReadRaw(HKEY key, uint32_t text, uint8_t* buffer, DWORD capacity, DWORD* size = nullptr)
{
    return ReadRaw(key, HardwareValueName(text), buffer, capacity, size);
}

// A stored value at the width asked for: narrower ones zero-extended, wider ones cut, but
// a 16-bit row written whole (a value past 16 bits) read whole.
std::optional<int32_t> ReadInt(HKEY key, const std::string& name, StoredKind kind)
{
    uint8_t b[8];
    DWORD size = 0;
    if (!ReadRaw(key, name, b, sizeof b, &size)) return std::nullopt;
    switch (kind) {
    case StoredKind::Byte:
        return int32_t(b[0]);
    case StoredKind::Short:
        if (size != 4) return int32_t(int16_t(uint16_t(b[0] | b[1] << 8)));
        [[fallthrough]];
    default:
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
}

std::optional<int32_t> ReadInt(HKEY key, uint32_t text, StoredKind kind)
{
    return ReadInt(key, HardwareValueName(text), kind);
}

double DoubleAt(const uint8_t* b)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= uint64_t(b[i]) << (8 * i);
    return std::bit_cast<double>(u);
}

std::optional<double> ReadDouble(HKEY key, const std::string& name)
{
    uint8_t b[8];
    if (!ReadRaw(key, name, b, sizeof b)) return std::nullopt;
    return DoubleAt(b);
}

std::optional<double> ReadDouble(HKEY key, uint32_t text)
{
    return ReadDouble(key, HardwareValueName(text));
}

// Texts are read into 260 bytes; a longer or unterminated text is not trusted
// beyond the buffer.
std::optional<std::string> ReadText(HKEY key, uint32_t text)
{
    char buffer[kTextBufferBytes] = {};
    DWORD type = 0, n = sizeof buffer;
    const std::string name = HardwareValueName(text);
    if (!key ||
        win32::RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &n) !=
            win32::ERROR_SUCCESS ||
        type != win32::REG_SZ)
        return std::nullopt;
    return std::string(buffer, strnlen(buffer, std::min<size_t>(n, sizeof buffer)));
}

int32_t ReadIntDefault(HKEY key, uint32_t text, StoredKind kind, int32_t def)
{
    return ReadInt(key, text, kind).value_or(def);
}

// ---- the load -----------------------------------------------------------------------------------

void RestoreRow(CFT* c, HKEY key, const Row& r)
{
    if (r.src == Src::DParam || r.src == Src::DSlot) {
        if (const auto v = ReadDouble(key, r.text))
            r.src == Src::DParam ? c->SetDoubleParam(c, r.id, *v) : (c->*r.dset)(c, *v);
        return;
    }
    if (r.src == Src::ExpText) {
        if (const auto v = ReadText(key, r.text)) SetExpText(r.id, *v);
        return;
    }
    const StoredKind width = r.quirk == Quirk::ReadLong ? L : r.kind;
    auto v = ReadInt(key, r.text, width);
    if (!v) return;
    if (r.quirk == Quirk::LowByte) *v &= 0xFF;
    if (r.src == Src::Param)
        c->SetParam(c, r.id, *v);
    else if (r.src == Src::Slot && r.set)
        (c->*r.set)(c, *v);
    if (r.quirk == Quirk::VideoToggle && g_setup.host) g_setup.host->SetToggleState(kCmdVideo, *v != 0);
    if (r.quirk == Quirk::GatingLaser && *v == 1) c->SetParam(c, EXP_DISABLE_LASER, 0);
}

void RestoreGroupB(CFT* c, HKEY key)
{
    for (const Row& r : kRows) {
        if (r.group != Group::B || r.text == kTxtPciCard) continue;
        if (r.text == kTxtAnalogGain) {
            if (const auto v = ReadInt(key, kTxtAnalogGain, S))
                c->SetParam(c, EXP_ANALOG_GAIN, *v);
            else
                c->SetGain(c, ReadIntDefault(key, kTxtGain, B, 255));
            continue;
        }
        RestoreRow(c, key, r);
    }
}

// The card the controller was matched to at start (its number as the machine found it).
void RestorePciCard(CFT* c, int32_t number)
{
    const int32_t card = c->GetInterfaceCard(c);
    if (card != 11 && card != 20) return;
    if (number == 0) number = 1;
    if (!Avail(c, EXP_PCI_CARDS)) {
        char text[120];
        std::snprintf(text, sizeof text, "Error Setting Up PCI Card %d.  Defaulting To Card 1.", int(number));
        ShowHardwareMessage(kMsgPciCardSetup, text);
        return;
    }
    c->SetInterfaceCard(c, card, number);
    c->SetIoAddress(c, number);
    c->ApplyInterface(c);
}

ControllerFunctionTable* RestoreGroupC(HKEY key)
{
    std::string dark = ReadText(key, 1114).value_or(""), flat = ReadText(key, 1160).value_or(""),
                blemish = ReadText(key, 1118).value_or("");
    ControllerSetupValues v{};
    v.exposureTime = ReadDouble(key, 1155).value_or(0.0);
    v.exposureUnits = ReadIntDefault(key, 1220, S, 3);
    v.readoutSetting = ReadIntDefault(key, 1112, B, 0);
    if (const auto sync = ReadInt(key, 1274, S))
        v.syncAsync = *sync;
    else
        v.syncAsync = ReadIntDefault(key, kTxtSyncAsyncOld, B, 0) == 0 ? 1 : 0;
    v.sequentials = ReadIntDefault(key, 1208, L, 1);
    v.accumulations = ReadIntDefault(key, 1094, L, 1);
    v.cleans = ReadIntDefault(key, 1192, S, 0);
    v.acquisitionMode = 1;
    v.readoutOption = ReadIntDefault(key, 1185, B, 0);
    v.shutterControl = ReadIntDefault(key, 1209, B, 0);
    v.backgroundFlag = ReadIntDefault(key, 1115, B, 0);
    v.backgroundName = dark.c_str();
    v.backgroundType = ReadIntDefault(key, 1113, B, 0);
    v.flatFieldFlag = ReadIntDefault(key, 1161, B, 0);
    v.flatFieldName = flat.c_str();
    v.flatFieldType = ReadIntDefault(key, 1159, B, 0);
    v.useRegions = ReadIntDefault(key, kTxtUseRoiX, B, 0);
    v.hwAccumulation = ReadIntDefault(key, 1176, B, 0);
    v.blemishFlag = ReadIntDefault(key, 1119, B, 0);
    v.blemishName = blemish.c_str();
    v.cosmicMode = ReadIntDefault(key, 1215, B, 0);
    // Kept whole: a float would bring a typed 52.3 back as another number. A key without
    // them keeps the settings' own.
    auto setting = [](int32_t id) {
        double d = 0;
        if (Settings()) Settings()->GetDoubleParam(id, &d);
        return d;
    };
    v.cosmicSensitivity = ReadDouble(key, 1142).value_or(setting(EXP_COSMICSENS));
    v.cosmicGrass = ReadDouble(key, 1141).value_or(setting(EXP_COSGRASS));
    v.cosmicSecond = ReadIntDefault(key, 1222, B, 0);
    v.softwareBinning = ReadIntDefault(key, 1212, B, 0);
    v.force = 0;
    return ApplyControllerSetup(v);
}

ControllerFunctionTable* RestoreGroupD(HKEY key)
{
    const std::string name = ReadText(key, 1099).value_or("");
    RunFileSetupValues v{};
    v.dataFileName = name.c_str();
    v.dataFileType = ReadIntDefault(key, 1100, B, 0);
    v.dataType = ReadIntDefault(key, 1097, B, 0);
    v.runAccess = ReadIntDefault(key, 1098, B, 0);
    v.runConfirm = ReadIntDefault(key, 1096, B, 0);
    v.autoD = ReadIntDefault(key, 1111, B, 0);
    v.asyncStore = ReadIntDefault(key, 1218, B, 0);
    // Values of an older layout, passed on as read and not used.
    v.unused[0] = ReadIntDefault(key, 1109, B, 0);
    v.unused[1] = ReadIntDefault(key, 1108, B, 0);
    const uint64_t d1 = std::bit_cast<uint64_t>(ReadDouble(key, 1189).value_or(0.0));
    const uint64_t d2 = std::bit_cast<uint64_t>(ReadDouble(key, 1187).value_or(0.0));
    v.unused[2] = int32_t(uint32_t(d1));
    v.unused[3] = int32_t(uint32_t(d1 >> 32));
    v.unused[4] = int32_t(uint32_t(d2));
    v.unused[5] = int32_t(uint32_t(d2 >> 32));
    v.force = 0;
    return ApplyRunFileSetup(v);
}

void RestoreGroupE(CFT* c, HKEY key, int32_t* regionCount)
{
    for (const Row& r : kRows) {
        if (r.group != Group::E) continue;
        switch (r.text) {
        case kTxtRoiCount:
            *regionCount = ReadIntDefault(key, kTxtRoiCount, S, 0);
            break;
        case kTxtOldLayout:
            if (ReadInt(key, kTxtOldLayout, L)) {
                // An older layout kept a subkey of this name; the value itself stays.
                RegKey k;
                const std::string name = HardwareValueName(kTxtOldLayout);
                if (!name.empty() && k.Open(key, name) == win32::ERROR_SUCCESS) {
                    DeleteRegistryKeyContents(k.Get());
                    k.Close();
                    win32::RegDeleteKey(key, name.c_str());
                }
            }
            break;
        case kTxtFastReadout:
            c->SetParam(c, EXP_SPECIAL_FAST_RDOUT, 1);
            if (!Avail(c, EXP_SPCL_FAST_X_DIM)) {
                c->SetParam(c, EXP_SPECIAL_FAST_RDOUT, 0);
            } else {
                if (const auto v = ReadInt(key, kTxtFastReadout, B))
                    c->SetParam(c, EXP_SPECIAL_FAST_RDOUT, *v);
                if (const auto v = ReadInt(key, kTxtFastXDim, L)) c->SetParam(c, EXP_SPCL_FAST_X_DIM, *v);
                if (const auto v = ReadInt(key, kTxtFastYIndex, S)) c->SetParam(c, EXP_SPCL_FAST_Y_INDEX, *v);
            }
            break;
        case kTxtCollectionMode:
            if (auto v = ReadInt(key, kTxtCollectionMode, S))
                c->SetParam(c, EXP_DATA_COLLECTION_MODE, *v == 0 || *v == 1 || *v == 4 ? *v : 0);
            break;
        default:
            RestoreRow(c, key, r);
        }
    }
}

// The declared settings the list leaves out, each when stored and offered.
void RestoreDeclared(CFT* c, HKEY key)
{
    for (const DeclaredSetting& d : g_setup.declared) {
        if (!d.name || HardwareRowsKeep(d.id) || !Avail(c, d.id)) continue;
        if (d.real) {
            if (const auto v = ReadDouble(key, d.name)) c->SetDoubleParam(c, d.id, *v);
        } else if (const auto v = ReadInt(key, d.name, L)) {
            c->SetParam(c, d.id, *v);
        }
    }
}

// The region list of the controller key, regions in the order of their numbers.
void RestoreRegions(CFT* c, HKEY key, int32_t count, bool tell)
{
    c->BeginRoiDownload(c);
    c->PrepareRoiDownload(c);
    if (g_setup.settings) g_setup.settings->ClearRois();
    const int32_t use = ReadIntDefault(key, kTxtUseRoiX, B, 0);
    RegKey list;
    if (count > 0) list.Open(key, HardwareValueName(kTxtRegions));
    std::vector<Region> stored;
    for (int32_t i = 1; i <= count && list; ++i) {
        uint8_t b[kStoredRoiBytes];
        DWORD type = 0, n = sizeof b;
        if (win32::RegQueryValueEx(list.Get(), std::to_string(i).c_str(), nullptr, &type, b, &n) !=
                win32::ERROR_SUCCESS ||
            n != kStoredRoiBytes)
            continue;
        int16_t r[6];
        for (int j = 0; j < 6; ++j)
            r[j] = int16_t(uint16_t(b[2 * j] | b[2 * j + 1] << 8));
        stored.push_back(Region{r[1], r[3], r[4], r[0], r[2], r[5]});
    }
    // A set-up stored for another sensor keeps what lies on this one, and says so once.
    const int32_t columns = GetExp(EXP_XDIMDET), rows = GetExp(EXP_YDIMDET);
    const FittedRegions fitted = FitRegions(stored, columns, rows);
    for (std::size_t i = 0; i < fitted.regions.size(); ++i) {
        const Region& r = fitted.regions[i];
        StoreSetupRoi(c, use, r[3], r[0], r[4], r[1], r[2], r[5], int32_t(i + 1));
    }
    c->EndRoiDownload(c);
    if (tell && !fitted.changes.empty())
        ShowHardwareNotice(RegionFitNotice(c, columns, rows, fitted.changes).c_str());
}

void RestoreGroupF(CFT* c, HKEY key)
{
    const int32_t bit = ReadIntDefault(key, kTxtStatusBit, B, 0);
    const std::string yt = ReadText(key, kTxtYtName).value_or("");
    int32_t status = GetLong(c, EXP_SETUP_STATUS);
    status = bit ? status | 0x80 : status & ~0x80;
    c->SetParam(c, EXP_SETUP_STATUS, status);
    SetExpText(EXP_YTNAME, yt);
    // A gated camera always comes up in safe mode.
    c->SetParam(c, EXP_SHT_GATE_MODE, 0);
    CheckHeadType(true);
    if (const auto setpoint = ReadInt(key, kTxtAvSetpoint, S)) {
        c->SetParam(c, EXP_AVGAIN, *setpoint);
        if (const auto enabled = ReadInt(key, kTxtAvEnabled, S)) c->SetParam(c, EXP_AVGAIN_ENABLED, *enabled);
        uint8_t b[kAvCoefficientBytes];
        DWORD size = 0;
        if (ReadRaw(key, kTxtAvCoefficients, b, sizeof b, &size) && size == kAvCoefficientBytes)
            for (int i = 0; i < int(std::size(kAvIds)); ++i)
                c->SetDoubleParam(c, kAvIds[i], DoubleAt(b + 8 * i));
    }
    c->SetupExperiment(c);
}

// The active timing generator and the state a gated camera comes up in.
void RestoreGroupG(CFT* c, HKEY key)
{
    PulserRecord record;
    IPulserServices* p = g_setup.pulser;
    int32_t type = 0;
    intptr_t handle = 0;
    int32_t kind = 0;
    if (p && p->IsTimingLibraryLoaded() && p->ReadActivePulserType(&type) && type != 0) {
        handle = p->GetActiveGenerator();
        if (!handle) {
            handle = p->CreateTimingGenerator(type);
            p->SetActiveGenerator(handle);
            if (handle) p->Process(handle, TGP_CREATE_PORT);
        }
        if (handle) {
            record.generator = handle;
            kind = p->GetType(handle);
            record.kind = int16_t(kind);
            if (kind == QV_STROBIX || kind == QV_KESTRA) c->SetParam(c, EXP_STROBIX_PRESENT, 1);
            EnableCommand(kCmdStrobixGateMode, kind == QV_STROBIX);
        }
        record.instance = int16_t(p->GetPulserInstanceCount(type));
        if (record.instance == 0)
            p->AssignPulserInstance(record, type, true);
        else if (!p->LoadPulserSettings(type, record, kMsgPulserDefaults))
            p->SavePulserSettings(type, record);
        p->WritePulserSettingsToGenerator(record);
        EnableCommand(kCmdPulseWidthDelay, record.pulsingMode == CONTINUOUS_PULSE);
        if (kind == QV_STROBIX || kind == QV_KESTRA)
            p->DownloadSheetSettings(kind, record);
        else if (kind == QV_VANTOR)
            p->ClearSettingsDownloaded();
    } else {
        type = 0;
    }
    if (GetLong(c, EXP_HD_TYPE) != 1) return;
    if (p && type == SRS_DG535 && handle) {
        p->SetULongParam(handle, TGC_TRIGGER_MODE, USE_SINGLESHOT);
        p->Process(handle, TGP_SET_TRIGGER_MODE);
    }
    if (p && record.generator) p->SetPulserNvramCalibration(GetLong(c, EXP_USE_HEADCALIB) != 0, true);
    int32_t generation = 0;
    int32_t bracket = 0;
    if (c->GetParam(c, OSTREL_PARAM_GATED_GENERATION, &generation))
        bracket = generation == 2 ? GEN4_BRACKET : ORIGINAL_BRACKET;
    else if (p && record.generator) {
        double def = 0;
        bracket = p->GetParamDefault(record.generator, TGC_BRACKET_TYPE, &def) ? int32_t(def) : 0;
    }
    record.bracketType = int16_t(bracket);
    if (p && record.generator) p->SetULongParam(record.generator, TGC_BRACKET_TYPE, uint32_t(bracket));
    // Hidden under automation, or with no dialog to ask, the camera stays safe.
    ISetupHost* host = g_setup.host;
    const CameraStateChoice choice = host && !host->IsHidden() ? host->AskCameraState() : kKeepInSafeMode;
    if (choice == kRestoreLastSettings) {
        const int32_t gate = ReadIntDefault(key, kTxtGateMode, B, 0);
        c->SetParam(c, EXP_SHT_GATE_MODE, gate);
        if (p && record.generator && kind == QV_STROBIX && gate == 1)
            p->ApplyNonGatedExposureOfActivePulser();
        c->SetupExperiment(c);
        if (p && GetLong(c, EXP_HD_CHECK) != 0 && type == SRS_DG535 && gate == 1)
            p->DownloadPulserByType(SRS_DG535, record);
    } else if (choice == kRestoreDefaults) {
        c->SetExposureUnits(c, 2);
        c->SetExposureTime(c, 10.0);
        c->SetParam(c, EXP_INTENSIFER_GAIN, 128);
        c->SetupExperiment(c);
    }
    for (uint32_t cmd : {kCmdGateMode, kCmdShutterMode, kCmdSafeMode})
        EnableCommand(cmd, true);
}

// A stored controller as the start finds it: its creation values, the PCI card it sits on
// when that card is not in the machine (0 when it is, or on another interface), and the
// number the machine gives its card now.
struct StoredController
{
    int32_t number = 0;
    int32_t type = 0;
    int32_t card = 0;
    int32_t pciCard = 1;
    HardwareSetupValues values{};
};

// The base address of each first-line card the machine found, as a controller of the type
// on that card's interface shows it; empty when no controller can be asked.
std::vector<int32_t> CardAddresses(int32_t type, int32_t interfaceCard, int32_t cards)
{
    std::vector<int32_t> addresses;
    ControllerFunctionTable* probe = CreateDetachedController(type);
    if (!probe) return addresses;
    for (int32_t n = 1; n <= cards; ++n) {
        int32_t address = 0;
        if (!probe->SetInterfaceCard(probe, interfaceCard, n) ||
            probe->GetParam(probe, EXP_IO_ADDRESS1, &address) != 1 || address == 0) {
            addresses.clear();
            break;
        }
        addresses.push_back(address);
    }
    probe->Close(probe);
    return addresses;
}

std::vector<StoredController> StoredControllers(HKEY root, int32_t count, int32_t cards)
{
    std::vector<StoredController> out(size_t(std::max(count, 0)));
    std::vector<int32_t> addresses;
    bool probed = false;
    for (int32_t n = 1; n <= count; ++n) {
        StoredController& s = out[size_t(n - 1)];
        s.number = n;
        RegKey key;
        if (key.Open(root, HardwareControllerKeyName(n)) != win32::ERROR_SUCCESS) continue;
        s.type = ReadIntDefault(key.Get(), kTxtType, B, 0);
        if (s.type >= 24 && !IsZenluxMode()) s.type = 0;
        if (s.type == 0) continue;
        s.values.controllerType = s.type;
        for (const Row& r : kRows)
            if (r.group == Group::A && r.field)
                s.values.*r.field = ReadIntDefault(key.Get(), r.text, r.kind, r.def);
        // A first-line PCI card is numbered from 1 in the order the cards are found, so a card
        // taken out renumbers the later ones: a controller finds its own card by the card's
        // address, which it stored, and only without one by the number.
        if (!IsZenluxMode() && (s.values.interfaceCard == 11 || s.values.interfaceCard == 20)) {
            const int32_t card = std::max(ReadIntDefault(key.Get(), kTxtPciCard, B, 1), 1);
            const int32_t address = ReadIntDefault(key.Get(), kTxtIoAddress, S, 0) & 0xFFFF;
            if (address != 0 && !probed) {
                addresses = CardAddresses(s.type, s.values.interfaceCard, cards);
                probed = true;
            }
            const auto at = std::find_if(addresses.begin(), addresses.end(),
                                         [address](int32_t a) { return (a & 0xFFFF) == address; });
            if (address != 0 && !addresses.empty() && at != addresses.end())
                s.pciCard = int32_t(at - addresses.begin()) + 1;
            else if (address != 0 && !addresses.empty())
                s.card = card;
            else if (card > cards)
                s.card = card;
            else
                s.pciCard = card;
        }
    }
    return out;
}

// One notice for every stored controller whose card is not there.
std::string UnansweredNotice(const std::vector<const StoredController*>& unanswered)
{
    std::string list;
    for (std::size_t i = 0; i < unanswered.size(); ++i) {
        const StoredController& s = *unanswered[i];
        const char* name = ControllerTypeName(s.type);
        if (i > 0) list += i + 1 == unanswered.size() ? " and " : ", ";
        list += std::to_string(s.number) + " (" + (name ? name : "type " + std::to_string(s.type)) +
                " on PCI card " + std::to_string(s.card) + ")";
    }
    const bool one = unanswered.size() == 1;
    std::string text =
        std::string(one ? "Controller " : "Controllers ") + list +
        (one ? " did not answer: its card was not found. It is left out of runs; its set-up is kept "
               "for when the card is back."
             : " did not answer: their cards were not found. They are left out of runs; their "
               "set-ups are kept for when the cards are back.");
    // The message reporter shows at most 199 characters.
    if (text.size() > 199) text = text.substr(0, 195) + "...";
    return text;
}

} // namespace

void SetHardwareSetupServices(const HardwareSetupServices& services)
{
    g_setup = services;
}

const HardwareSetupServices& GetHardwareSetupServices()
{
    return g_setup;
}

bool HardwareRowsKeep(int32_t id)
{
    // The parameters the code of its own keeps.
    for (int32_t own :
         {EXP_ANALOG_GAIN, EXP_PCI_CARDS, EXP_SETUP_STATUS, EXP_DATA_COLLECTION_MODE, EXP_SPECIAL_FAST_RDOUT,
          EXP_SPCL_FAST_X_DIM, EXP_SPCL_FAST_Y_INDEX, EXP_AVGAIN, EXP_AVGAIN_SETPOINT, EXP_AVGAIN_ENABLED})
        if (own == id) return true;
    for (int32_t av : kAvIds)
        if (av == id) return true;
    // A row through a controller entry keeps the parameter its condition asks about.
    for (const Row& r : kRows) {
        const bool controller =
            r.src == Src::Param || r.src == Src::DParam || r.src == Src::Slot || r.src == Src::DSlot;
        if (controller && id != 0 && (r.id == id || r.condId == id || r.condId2 == id)) return true;
    }
    return false;
}

std::string HardwareValueName(uint32_t textId)
{
    return GetTextDllString(textId);
}

std::string HardwareControllerKeyName(int32_t number)
{
    return HardwareValueName(kTxtController) + " " + std::to_string(number);
}

int32_t GetStoredRoiCount()
{
    if (!Settings()) return 0;
    return GetExp(EXP_NUMPATTERNS);
}

int16_t GetChipNameText(int32_t value, char* buffer)
{
    return int16_t(GetParamEnumText(EXP_CCD_CHIP_NAME, value, buffer, 100) & 0xFFFF);
}

int16_t GetAdcRateText(int32_t value, char* buffer)
{
    return int16_t(GetParamEnumText(EXP_ADC_RATE, value, buffer, 100) & 0xFFFF);
}

int32_t SaveHardwareRegistry()
{
    if (!GetCurrentController()) return 1;
    int32_t count = GetInterfaceCardCount() & 0xFF;
    if (count == 0 || count > 16) count = 1;
    count = std::min(count, kMaxStoredControllers);
    // Controllers the start left aside stay stored as they were, unless the session put
    // another controller at their number or switched the camera line.
    std::map<int32_t, StagedKey> kept;
    if (g_setAside.zenlux == IsZenluxMode())
        for (const auto& [n, key] : g_setAside.keys)
            if (!ControllerAt(n)) kept.emplace(n, key);
    if (!kept.empty()) count = std::max(count, kept.rbegin()->first);
    // A controller whose number is beyond the cards found (a card before its own is out) is
    // stored all the same.
    for (int32_t n = count + 1; n <= kMaxStoredControllers; ++n)
        if (ControllerAt(n)) count = n;
    StagedKey setup;
    PutInt(setup, kTxtVersion, S, kHardwareLayoutWritten);
    PutInt(setup, kTxtFamily, B, IsZenluxMode() ? 1 : 0);
    PutInt(setup, kTxtCount, B, count);
    // A controller standing in for one whose card was missing at start is not the user's
    // choice: the stored one stays current while it is kept.
    const int32_t current = GetCurrentControllerNumber();
    PutInt(setup, kTxtCurrent, B,
           g_setAside.standIn == current && kept.count(g_setAside.current) ? g_setAside.current : current);
    for (int32_t n = 1; n <= count; ++n) {
        if (const auto aside = kept.find(n); aside != kept.end()) {
            setup.keys.push_back(aside->second);
            continue;
        }
        StagedKey& k = setup.keys.emplace_back(StagedKey{HardwareControllerKeyName(n), {}, {}});
        SetCurrentController(n);
        if (CFT* c = GetCurrentController())
            SaveController(c, k);
        else
            PutInt(k, kTxtType, B, 0);
    }
    return CommitSetup(setup) ? 1 : 0;
}

int32_t LoadHardwareRegistry()
{
    g_setAside = {};
    g_setAside.zenlux = IsZenluxMode();
    RegKey root;
    if (root.Open(win32::HKEY_CURRENT_USER, kHardwareKeyPath) != win32::ERROR_SUCCESS) return 0;
    if (ReadIntDefault(root.Get(), kTxtVersion, S, 0) < kHardwareLayoutOldest) return 0;
    const int32_t cards = std::max(GetInterfaceCardCount(), 1);
    const bool severalCards = cards > 1;
    // Numbers beyond the controller table's ten are never selected.
    const int32_t count = std::clamp(ReadIntDefault(root.Get(), kTxtCount, B, 1), 0, kMaxStoredControllers);
    const std::vector<StoredController> stored = StoredControllers(root.Get(), count, cards);
    int32_t current = ReadIntDefault(root.Get(), kTxtCurrent, B, 1);
    if (count < current) current = 1;
    // A current controller that cannot come up hands over to the next that can, else the first.
    auto loadable = [&](int32_t n) {
        return n >= 1 && n <= count && stored[size_t(n - 1)].type != 0 && stored[size_t(n - 1)].card == 0;
    };
    if (!loadable(current)) {
        int32_t next = 0;
        for (int32_t n = current + 1; n <= count && !next; ++n)
            if (loadable(n)) next = n;
        for (int32_t n = 1; n <= count && !next; ++n)
            if (loadable(n)) next = n;
        if (next) {
            // The user's controller stays the stored one for when its card is back.
            if (current >= 1 && current <= count && stored[size_t(current - 1)].card != 0) {
                g_setAside.current = current;
                g_setAside.standIn = next;
            }
            current = next;
        }
    }
    std::vector<const StoredController*> unanswered;
    int32_t firstCreated = 0, lastRestored = 0;
    for (int32_t n = 1; n <= count; ++n) {
        const StoredController& s = stored[size_t(n - 1)];
        if (s.type == 0) {
            if (current == n) current = firstCreated;
            continue;
        }
        RegKey key;
        key.Open(root.Get(), HardwareControllerKeyName(n));
        if (s.card != 0 || (!severalCards && n != current)) {
            // Kept as stored for the start that finds it again.
            g_setAside.keys[n] = ReadTree(key.Get(), HardwareControllerKeyName(n));
            if (s.card != 0) unanswered.push_back(&s);
            continue;
        }
        HKEY k = key.Get();
        HardwareSetupValues a = s.values;
        if (a.interfaceCard == 11 || a.interfaceCard == 20) a.ioAddress = 1;
        a.force = 0;
        SetCurrentController(n);
        if (const auto dma = ReadInt(k, kTxtDmaSize, L)) SetExp(EXP_DMASIZE_ZENLUX, *dma);
        CFT* c = SetupControllerHardware(a);
        if (!c) return 0; // controllers created for smaller numbers stay
        if (firstCreated == 0) firstCreated = n;
        RestoreGroupB(c, k);
        RestorePciCard(c, s.pciCard);
        SetCurrentController(n);
        RestoreGroupC(k);
        if (!RestoreGroupD(k)) continue;
        int32_t regions = 0;
        RestoreGroupE(c, k, &regions);
        RestoreDeclared(c, k);
        RestoreRegions(c, k, regions, true);
        RestoreGroupF(c, k);
        RestoreGroupG(c, k);
        lastRestored = n;
    }
    // The experiment's one region list is the current controller's, not the last one read.
    if (current != 0 && lastRestored != 0 && current != lastRestored) {
        if (CFT* c = ControllerAt(current); c) {
            RegKey key;
            if (key.Open(root.Get(), HardwareControllerKeyName(current)) == win32::ERROR_SUCCESS) {
                SetCurrentController(current);
                RestoreRegions(c, key.Get(), ReadIntDefault(key.Get(), kTxtRoiCount, S, 0), false);
            }
        }
    }
    if (firstCreated == 0) {
        // The factory set-up that follows makes its controller at the current number: one
        // that no kept controller holds.
        current = 1;
        while (g_setAside.keys.count(current) && current < kMaxStoredControllers)
            ++current;
    }
    if (current != 0) SetCurrentController(current);
    if (!unanswered.empty()) ShowHardwareNotice(UnansweredNotice(unanswered).c_str());
    // A set-up without a single controller is as good as none: the caller falls
    // back to the factory defaults.
    return firstCreated != 0 ? 1 : 0;
}

int32_t LoadHardwareSetup()
{
    return LoadHardwareRegistry();
}

int32_t SaveHardwareSetup()
{
    return SaveHardwareRegistry();
}

} // namespace hw

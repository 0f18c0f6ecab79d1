// The camera settings the program keeps by controller parameter id, one descriptor
// each: where the experiment setup file (".EXS") and the native header store it, how
// the run header takes it, how the setup file's preview, File Information and the
// experiment setup's ADC page show it, and its script and recorded name. The value's
// range, default and choices are the controller's own, asked through GetParamInfo
// where the value is shown. Constant data, any thread.
#pragma once

#include "documents/DmCmd.h"
#include "documents/HeaderParams.h"
#include "libs/common/IdClash.h"
#include "libs/ostrel/OstrelApi.h"

#include <cstdint>
#include <iterator>
#include <type_traits>

struct CameraParam
{
    // The setup record's field.
    enum class Stored : uint8_t
    {
        None,
        Long,   // 32-bit signed
        Short,  // 16-bit signed
        Byte,   // 8-bit unsigned
        Double, // IEEE 754 64-bit
    };
    // How the end of a run fills the header field.
    enum class Fill : uint8_t
    {
        IfRead, // stored only when the controller answers
        Always, // 0 stored when it cannot
        Rule,   // a rule of the run header's own, with other fields
    };
    // The value's text in the preview and File Information.
    enum class Shown : uint8_t
    {
        Rule,   // a text of the reader's own
        Enum,   // the controller's name of the value
        Number, // the integer
        YesNo,
        Real,
    };

    struct Exs
    {
        uint16_t offset = 0;
        Stored format = Stored::None;
        uint8_t since = 0; // the record version that brought it
    };
    struct Header
    {
        int32_t dm = 0; // 0: not in the header
        uint16_t offset = 0;
        HeaderParams::FieldType type = HeaderParams::FieldType::Int16;
        Fill fill = Fill::IfRead;
        bool copied = true; // a processing result takes it over from its source
    };
    // A label and a value control (label 0: the line is always shown).
    struct View
    {
        uint16_t label = 0;
        uint16_t value = 0; // 0: not shown
        const char* text = nullptr;
        Shown shown = Shown::Rule;
        int32_t enumId = 0; // the parameter whose names are shown; 0: the setting's own
    };
    // The experiment setup's ADC page: a list of the controller's values.
    struct Page
    {
        uint16_t label = 0;
        uint16_t control = 0; // 0: not on the page
        const char* text = nullptr;
        const char* script = nullptr; // the page object's method and the recorded line's
    };

    int32_t id = 0;
    bool real = false; // read and written through the controller's double operations
    Exs exs;
    Header header;
    View preview;
    View info;
    Page page;

    constexpr int32_t EnumId(const View& v) const { return v.enumId ? v.enumId : id; }
};

namespace camera {

using FT = HeaderParams::FieldType;
using S = CameraParam::Stored;
using F = CameraParam::Fill;
using K = CameraParam::Shown;

// In the order of the setup record's fields where they have one. A row names only
// what the setting has; the rest keeps its "none".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
inline constexpr CameraParam kParams[] = {
    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},
     .header = {DM_AMPHICAPLOWNOISE, 4, FT::UInt16},
     .preview = {5609, 5610, "Amplifier:"},
     .info = {2361, 5701, "Amp Mode:", K::Enum, ostrel::EXP_AMP_MODE}},
    {.id = ostrel::EXP_INTENSIFER_GAIN, .exs = {1488, S::Short, 2},
     .header = {DM_LUMAGATEGAIN, 148, FT::Int16, F::Rule, false},
     .preview = {5616, 5613, "Gain:", K::Number},
     .info = {5744, 5698, "Gain:", K::Number}},
    {.id = ostrel::EXP_SHT_GATE_MODE, .exs = {1490, S::Short, 2},
     .header = {DM_LUMAGATEMODE, 146, FT::Int16, F::Rule},
     .preview = {5614, 5637, "Mode:"},
     .info = {5742, 5697, "Mode:", K::Enum}},
    {.id = ostrel::EXP_FAST_PULSE_ENABLE, .exs = {1492, S::Byte, 2},
     .header = {DM_LUMAGATE2NSBRDUSED, 152, FT::Int16, F::Rule, false},
     .preview = {5617, 5618, "Fast Pulse:", K::YesNo},
     .info = {1456, 5699, "2ns Board Used:"}},
    {.id = ostrel::EXP_ADC_TYPE, .exs = {856, S::Long},
     .header = {DM_ADCTYPE, 192, FT::UInt16, F::Always},
     .preview = {0, 1224, "ADC Type:", K::Enum},
     .info = {21, 22, "Type:"},
     .page = {1434, 1042, "Type:", "ADCType"}},
    {.id = ostrel::EXP_ADC_OFFSET, .exs = {1496, S::Short, 2},
     .header = {DM_ADCOFFSET, 188, FT::UInt16},
     .preview = {1772, 1227, "ADC Offset:", K::Enum},
     .info = {1772, 1227, "Offset:", K::Number},
     .page = {1772, 454, "ADC Offset:", "ADCOffset"}},
    {.id = ostrel::EXP_ANALOG_GAIN, .exs = {1498, S::Short, 2},
     .preview = {5622, 1229, "Analog Gain:", K::Enum},
     .page = {1481, 1485, "Analog Gain:", "AnalogGain"}},
    {.id = ostrel::EXP_TIMING_MODE, .exs = {876, S::Long},
     .header = {DM_TIMINGMODE, 8, FT::Int16, F::Always},
     .preview = {0, 649, "Timing Mode:", K::Enum},
     .info = {27, 28, "Mode:", K::Enum}},
    {.id = ostrel::EXP_STORE_STROBE, .exs = {880, S::Long},
     .header = {DM_TRIGGEREDMODEFLAG, 676, FT::Int16},
     .preview = {0, 1208, "Triggered Mode:", K::YesNo},
     .info = {5755, 5704, "Triggered Mode:", K::YesNo}},
    {.id = ostrel::EXP_SHT_PREOPEN, .exs = {884, S::Long},
     .preview = {0, 1220, "Shutter Pre-open:", K::YesNo}},
    {.id = ostrel::EXP_CONT_CLNS, .exs = {888, S::Long},
     .header = {DM_CONTINUOUSCLEANSFLAG, 660, FT::Int16},
     .preview = {0, 1212, "Continuous Cleans:", K::YesNo},
     .info = {5756, 5705, "Continuous Cleans:", K::YesNo}},
    {.id = ostrel::EXP_EXT_TRIGGER, .exs = {892, S::Long},
     .header = {DM_EXTERNALTRIGGERFLAG, 662, FT::Int16},
     .preview = {0, 1216, "External Trigger:", K::YesNo},
     .info = {5757, 5706, "External Trigger:", K::YesNo}},
    {.id = ostrel::EXP_SHUTTER_CONTROL, .exs = {896, S::Long},
     .header = {DM_SHUTTERCONTROL, 50, FT::UInt16},
     .preview = {0, 651, "Shutter Control:", K::Enum}},
    {.id = ostrel::EXP_EDGE_TRIGGER, .exs = {908, S::Long},
     .preview = {0, 1199, "Edge Trigger:", K::Enum}},
    {.id = ostrel::EXP_USE_INTERUPTS, .exs = {912, S::Long},
     .preview = {0, 1234, "Use Interrupts:", K::YesNo}},
    {.id = ostrel::EXP_DELAY_TIME, .real = true, .exs = {1504, S::Double, 2},
     .header = {DM_DELAYTIME, 46, FT::Float32},
     .preview = {5638, 5621, "Delay Time:"},
     .info = {2360, 5700, "Delay Time (sec.):", K::Real}},
    {.id = ostrel::EXP_SW_TRIGGER, .exs = {1512, S::Short, 2},
     .preview = {5624, 5625, "Wait for TTL:", K::YesNo}},
    {.id = ostrel::EXP_TTL_LINE_TO_WAIT, .exs = {1514, S::Short, 2},
     .preview = {2361, 5626, "TTL Line:", K::Number}},
    // Kept in the header only. The flags of cleans and of user-defined chips and
    // timing were never taken over by a processing result.
    {.id = ostrel::EXP_CONTROLLER_VERSION, .header = {DM_CONTROLLERVERSION, 0, FT::Int16}},
    {.id = ostrel::EXP_LOGIC_OUTPUT, .header = {DM_LOGICOUTPUT, 2, FT::Int16}},
    {.id = ostrel::EXP_READOUT_TIME, .real = true,
     .header = {DM_READOUTTIME, 672, FT::Float32},
     .info = {1285, 650, "Readout Time:", K::Real}},
    {.id = OSTREL_PARAM_AUTO_CLEAN, .header = {DM_AUTOCLEANSACTIVE, 642, FT::Int16, F::IfRead, false}},
    {.id = OSTREL_PARAM_CONT_CLEANS, .header = {DM_USECONTCLEANSINST, 644, FT::Int16, F::IfRead, false}},
    {.id = ostrel::EXP_USER_DEFINED_CHIP, .header = {DM_CUSTOMCHIPFLAG, 96, FT::Int16, F::IfRead, false}},
    {.id = ostrel::EXP_PRE_STRIPS, .header = {DM_XPREPIXELS, 98, FT::Int16, F::IfRead, false}},
    {.id = ostrel::EXP_POST_STRIPS, .header = {DM_XPOSTPIXELS, 100, FT::Int16, F::IfRead, false}},
    {.id = ostrel::EXP_PRE_LINES, .header = {DM_YPREPIXELS, 102, FT::Int16, F::IfRead, false}},
    {.id = ostrel::EXP_POST_LINES, .header = {DM_YPOSTPIXELS, 104, FT::Int16, F::IfRead, false}},
    {.id = ostrel::EXP_USER_DEFINED_TIMING, .header = {DM_CUSTOMTIMINGFLAG, 170, FT::Int16, F::IfRead, false}},
};
// clang-format on
#pragma GCC diagnostic pop

// The descriptor of a controller parameter id; naming one that has none fails to compile.
constexpr const CameraParam& Param(int32_t id)
{
    for (const CameraParam& p : kParams)
        if (p.id == id) return p;
    throw "no camera parameter of this id";
}

// The descriptor whose header field is dm; naming one that has none fails to compile.
constexpr const CameraParam& ParamOfField(int32_t dm)
{
    for (const CameraParam& p : kParams)
        if (p.header.dm == dm) return p;
    throw "no camera parameter of this header field";
}

// Whether a reader's own list names the value in the member of one of its rows. A
// reader walks the descriptors its list leaves out after the list, so a new setting
// needs no edit there.
template <class Row, class Member, std::size_t N>
constexpr bool Lists(const Row (&list)[N], Member Row::*member, std::type_identity_t<Member> value)
{
    for (const Row& row : list)
        if (row.*member == value) return true;
    return false;
}

// Every setting and every header field described once: a second row of either fails the
// build of every file that includes this, naming the setting or field of both rows.
constexpr ids::Clash RowsTwice()
{
    auto dmName = [](int32_t dm) {
        for (const DmCmdName& entry : kDmCmdNames)
            if (entry.value == dm) return entry.name;
        return "(an unnamed DM id)";
    };
    for (std::size_t i = 0; i < std::size(kParams); ++i)
        for (std::size_t k = i + 1; k < std::size(kParams); ++k) {
            const CameraParam& a = kParams[i];
            const CameraParam& b = kParams[k];
            if (a.id == b.id)
                return ids::Between({ostrel::NameOfParam(a.id), a.id}, {ostrel::NameOfParam(b.id), b.id});
            if (a.header.dm && a.header.dm == b.header.dm)
                return ids::Between(ids::Row(dmName(a.header.dm), a.header.dm)
                                        .Append(" of ")
                                        .Append(ostrel::NameOfParam(a.id)),
                                    ids::Row(dmName(b.header.dm), b.header.dm)
                                        .Append(" of ")
                                        .Append(ostrel::NameOfParam(b.id)));
        }
    return {};
}
struct a_camera_parameter_or_header_field_is_described_twice;
static_assert(ids::Check<a_camera_parameter_or_header_field_is_described_twice, RowsTwice()>::ok);

} // namespace camera

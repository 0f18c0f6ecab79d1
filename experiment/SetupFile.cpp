// Saving and loading the experiment setup file (".EXS") of CExpSettings: one
// table of the main record's fields, walked to fill the record and, in the
// table's order, to apply it. User-interface thread.
#include "experiment/SetupFile.h"

#include "documents/CameraParam.h"
#include "documents/LittleEndian.h"
#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/QVFileException.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "hardware/RegionFit.h"
#include "libs/common/IdClash.h"
#include "platform/win32/File.h"
#include "platform/win32/SafeFileWriter.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

using namespace setupfile;

namespace {

// How a value lies in the record's bytes. In memory there are just three carriers: the integer
// formats all travel as int32_t, Double as double and Text as QString.
enum class Format : uint8_t
{
    Long,   // 32-bit signed
    Short,  // 16-bit signed
    Byte,   // 8-bit unsigned
    Double, // IEEE 754 64-bit
    Text,   // zero-padded, no terminating zero when full
};

// Where a field's value comes from on saving and goes to on loading. Store and Apply switch over
// it without a default, while Refusal and Taken let a route they do not list through, so a new
// route needs a look at all four.
enum class Route : uint8_t
{
    Controller,            // the controller's own get/set operations
    ControllerDouble,      // the same, double-valued
    ControllerParam,       // the controller's GetParam/SetParam by id
    ControllerDoubleParam, // the controller's GetDoubleParam/SetDoubleParam by id
    RoiInUse,              // either ROI flag when saving, both flags when loading
    Setting,               // the settings' GetParam/SetParam by id
    SettingDouble,
    SettingText,
    Member, // the settings' own field, stored without the side effects of SetParam
    MemberDouble,
    MemberText,
};

using ControllerGet = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*);
using ControllerSet = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*, int32_t);
using ControllerGetDouble = double (*ControllerFunctionTable::*)(ControllerFunctionTable*);
using ControllerSetDouble = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*, double);

// One row of the table. The route decides which of the pointers below are used; the others stay
// null, so a row must carry the pointer its route calls through. The helper functions fill the
// first members by position, which makes the order of declaration matter.
struct SetupField
{
    uint16_t offset;
    uint16_t size;
    Format format;
    // With 0 the field is read from any file ReadSetupFile accepts, since that refuses negative
    // versions.
    uint8_t sinceVersion; // read only from files of this version or later
    Route route;
    int32_t id = 0;
    ControllerGet get = nullptr;
    ControllerSet set = nullptr;
    ControllerGetDouble getDouble = nullptr;
    ControllerSetDouble setDouble = nullptr;
    int32_t CExpSettings::*member = nullptr;
    double CExpSettings::*doubleMember = nullptr;
    QString CExpSettings::*textMember = nullptr;
    // The parameter whose range the value is checked against on loading (a controller
    // parameter for the controller's routes, else a settings id); 0: none of its own.
    int32_t check = 0;
    // May be null: Refusal and LoadSetupFile then say "Setting", and a settings range brings its
    // own name.
    const char* name = nullptr; // as a refusal names it
};

// Text gives 0 because its width belongs to the single field, not to the format. A row that kept
// this 0 would stop the build in FieldsOverlap.
constexpr uint16_t SizeOf(Format f)
{
    switch (f) {
    case Format::Long:
        return 4;
    case Format::Short:
        return 2;
    case Format::Byte:
        return 1;
    case Format::Double:
        return 8;
    case Format::Text:
        break;
    }
    return 0;
}

// With check left at 0, ControllerTakes passes any value, and the setter's own answer is judged
// afterwards in Taken.
constexpr SetupField Ctl(uint16_t offset, ControllerGet get, ControllerSet set, const char* name,
                         int32_t check = 0)
{
    SetupField f{offset, 4, Format::Long, 0, Route::Controller, 0, get, set};
    f.check = check;
    f.name = name;
    return f;
}
// No check id is set: Refusal measures this route against the range of the time unit stored in the
// same file, not against a parameter of its own.
constexpr SetupField CtlDouble(uint16_t offset, ControllerGetDouble get, ControllerSetDouble set,
                               const char* name)
{
    SetupField f{offset, 8, Format::Double, 0, Route::ControllerDouble, 0, nullptr, nullptr, get, set};
    f.name = name;
    return f;
}
// A camera setting's field, as its descriptor has it.
constexpr SetupField CameraSlot(const CameraParam& p)
{
    using S = CameraParam::Stored;
    // Whatever is not Double, Short or Byte becomes Long, a descriptor without a place in the file
    // included. InRecord therefore has to screen the descriptors taken from camera::kParams before
    // they come here.
    const Format f = p.exs.format == S::Double  ? Format::Double
                     : p.exs.format == S::Short ? Format::Short
                     : p.exs.format == S::Byte  ? Format::Byte
                                                : Format::Long;
    // The route follows p.real and the format follows the stored width, so the two must agree: for
    // a real parameter Store and Apply use the double carrier, which is read from or written to
    // the record just for Format::Double.
    SetupField field{p.exs.offset,
                     SizeOf(f),
                     f,
                     p.exs.since,
                     p.real ? Route::ControllerDoubleParam : Route::ControllerParam,
                     p.id};
    field.check = p.id;
    // The first text found among page, info and preview names the field in a refusal.
    field.name = p.page.text ? p.page.text : p.info.text ? p.info.text : p.preview.text;
    return field;
}
// Lets the list place a camera parameter by id. Its position there sets just when it is applied;
// offset, width and version still come from the descriptor.
constexpr SetupField CameraSlot(int32_t id)
{
    return CameraSlot(camera::Param(id));
}
// The id serves twice, for getting and setting the value and for finding its range in Refusal. Do
// not use this for text, whose size SizeOf cannot tell.
constexpr SetupField Setting(uint16_t offset, Format f, int32_t id, uint8_t since = 0)
{
    SetupField field{offset, SizeOf(f), f, since, f == Format::Double ? Route::SettingDouble : Route::Setting,
                     id};
    field.check = id;
    return field;
}
// No range is attached, as Refusal lets text through before it looks at the route.
constexpr SetupField SettingText(uint16_t offset, uint16_t size, int32_t id, uint8_t since = 0)
{
    return {offset, size, Format::Text, since, Route::SettingText, id};
}

// Loading assigns the member itself, so whatever SetParam would do besides is skipped. A check id
// still has the value held against that setting's range.
constexpr SetupField Direct(uint16_t offset, int32_t CExpSettings::*member, int32_t check = 0)
{
    SetupField f{offset, 4, Format::Long, 0, Route::Member};
    f.member = member;
    f.check = check;
    return f;
}
constexpr SetupField DirectDouble(uint16_t offset, double CExpSettings::*member, int32_t check = 0)
{
    SetupField f{offset, 8, Format::Double, 0, Route::MemberDouble};
    f.doubleMember = member;
    f.check = check;
    return f;
}
// The size is the full width of the field in bytes, not characters, and a text that fills it has
// no terminating zero.
constexpr SetupField DirectText(uint16_t offset, uint16_t size, QString CExpSettings::*member)
{
    SetupField f{offset, size, Format::Text, 0, Route::MemberText};
    f.textMember = member;
    return f;
}

// Text as the file holds it: UTF-8, or 8-bit text from older writers.
QString DecodeText(const uint8_t* p, std::size_t size)
{
    // When no zero is found the search ends at p + size, so a completely filled field is read
    // whole and not beyond.
    const std::size_t n = std::find(p, p + size, uint8_t{0}) - p;
    const QByteArray bytes(reinterpret_cast<const char*>(p), qsizetype(n));
    // Stateless makes a sequence broken off at the end of the bytes count as an error instead of
    // being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The choice is made for the whole text: one invalid sequence has all of it read as Latin-1. A
    // lone byte E9, for example, is no valid UTF-8 and comes out as é.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Cut to the field, never inside a character.
void EncodeText(uint8_t* p, std::size_t size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::size_t n = std::min(size, std::size_t(bytes.size()));
    // Steps back while the first byte left out is a continuation byte. For "aé" (61 C3 A9) in a
    // field of 2, n starts at 2, byte 2 is A9, so n becomes 1; byte 1 is C3, a lead byte, and "a"
    // alone is stored. The condition above keeps n a valid index.
    if (n < std::size_t(bytes.size()))
        while (n > 0 && (uint8_t(bytes[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    // The rest of the field is not written, so the padding zeros must already be there;
    // SaveSetupFile starts from a zeroed buffer.
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes.constData()), n, p);
}

// Short keeps its sign and Byte does not: FF FF as Short is -1, FF as Byte is 255. Double and Text
// give 0, which Apply relies on, as it calls this before it looks at the route.
int32_t LoadInteger(Format f, const uint8_t* p)
{
    switch (f) {
    case Format::Long:
        return LoadLE<int32_t>(p);
    case Format::Short:
        return LoadLE<int16_t>(p);
    case Format::Byte:
        return p[0];
    default:
        return 0;
    }
}

// The value is cut to the width of the field without a check, so 300 in a Byte field would be
// stored as 44. Settings kept in narrow fields must have ranges that fit them.
void StoreInteger(Format f, uint8_t* p, int32_t value)
{
    switch (f) {
    case Format::Long:
        StoreLE<int32_t>(p, value);
        break;
    case Format::Short:
        StoreLE<int16_t>(p, int16_t(value));
        break;
    case Format::Byte:
        p[0] = uint8_t(value);
        break;
    default:
        break;
    }
}

// Returns false, as the other reporting functions here do, so that a caller can report and fail in
// one return statement.
bool ReportNoController(const QString& path)
{
    ReportExpMessage(
        fw::SEV_INFORMATION,
        QStringLiteral("No controller is set up: the experiment setup file\n%1\ncannot be used.").arg(path));
    return false;
}

// The error code is passed in, not fetched here, because calls made on the way could replace the
// thread's last error.
bool ReportFileError(win32::DWORD error, const QString& path)
{
    CQVFileException e(CQVFileException::none, -1, QString());
    e.Fill(error, path);
    ReportExpMessage(fw::SEV_INFORMATION, e.ErrorText());
    return false;
}

// A region no sensor could have (a start before the first pixel or after its end, a
// group below 1) makes the file unusable; one made for a larger sensor is fitted later.
bool CheckSetupRegions(const std::vector<ExpRoi>& rois, const QString& path)
{
    // Stops at the first bad region, so the user sees one message even when several are wrong.
    for (std::size_t i = 0; i < rois.size(); ++i) {
        const ExpRoi& r = rois[i];
        // Pixels count from 1 and the end is inclusive: x 1 to 1024 passes, 0 to 1023 does not,
        // and 5 to 5 is a region one pixel wide. Since the start is at least 1 and not after the
        // end, the end is positive too.
        if (r.xStart >= 1 && r.xStart <= r.xEnd && r.yStart >= 1 && r.yStart <= r.yEnd && r.xGroup >= 1 &&
            r.yGroup >= 1)
            continue;
        ReportExpMessage(
            fw::SEV_INFORMATION,
            QStringLiteral("%1\nRegion %2 (x %3 to %4 in groups of %5, y %6 to %7 in groups of %8) "
                           "is no region of any chip. Nothing was loaded.")
                .arg(path)
                .arg(i + 1)
                .arg(r.xStart)
                .arg(r.xEnd)
                .arg(r.xGroup)
                .arg(r.yStart)
                .arg(r.yEnd)
                .arg(r.yGroup));
        return false;
    }
    return true;
}

// Ten significant digits without trailing zeros: 5.0 shows as 5 and 0.25 as 0.25.
QString Number(double value)
{
    return QString::number(value, 'g', 10);
}

// All four texts go in with one call of arg, so a percent sign in a name is not taken for a
// further place marker.
QString OutOfRange(const char* name, double value, double minimum, double maximum)
{
    return QStringLiteral("%1 of %2 is Out of Range (%3 - %4)")
        .arg(QLatin1String(name), Number(value), Number(minimum), Number(maximum));
}

// Whether the controller takes value for its parameter id, as its page offers it: within
// the range, one of the choices of a list. A parameter the controller does not have is left
// to it (a file made on another camera). Fills why it does not.
bool ControllerTakes(ControllerFunctionTable* c, const char* name, int32_t id, double value, QString& why)
{
    ParamInfo info{};
    // Id 0 stands for a field without a parameter. Both cases answer true, which means "nothing
    // known against it", not that the controller will accept the value.
    if (!id || !GetControllerParamInfo(c, id, &info)) return true;
    if (info.dataType == OSTREL_TYPE_ENUM) {
        // A list is checked choice by choice, as its values may have gaps that a test of minimum
        // and maximum would let through.
        if (IsControllerChoice(c, id, info.count, value)) return true;
        why = QStringLiteral("%1 of %2 is none of the controller's choices")
                  .arg(QLatin1String(name), Number(value));
        return false;
    }
    // A minimum above the maximum is treated as no range at all; otherwise no value could pass.
    if (info.dataType == OSTREL_TYPE_NODATA || info.minimum > info.maximum) return true;
    // A NaN from the file fails both comparisons and so falls through to the refusal below.
    if (value >= info.minimum && value <= info.maximum) return true;
    why = OutOfRange(name, value, info.minimum, info.maximum);
    return false;
}

// Serves for each sign that the bytes are not a whole setup file: too short, a negative version or
// region count, or fewer regions than the count promises.
bool ReportNotASetupFile(const QString& path)
{
    ReportExpMessage(
        fw::SEV_INFORMATION,
        QStringLiteral("%1\nis not an experiment setup file, or it is cut short. Nothing was loaded.")
            .arg(path));
    return false;
}

} // namespace

// The main record, in the order loading applies it (saving fills every field); the
// camera settings this list leaves to their descriptors come last.
struct SetupFileTable
{
    // The order matters for loading: the exposure unit stands before the exposure time, whose
    // number is meant in that unit. For saving it does not, since each field has its own bytes. A
    // camera parameter named here through CameraSlot is left out of the part kFields appends.
    static constexpr SetupField kListed[] = {
        Ctl(at::kExposureUnits, &ControllerFunctionTable::GetExposureUnits,
            &ControllerFunctionTable::SetExposureUnits, "Exposure Time Unit", OSTREL_PARAM_EXPOSURE_UNITS),
        CtlDouble(at::kExposureTime, &ControllerFunctionTable::GetExposureTime,
                  &ControllerFunctionTable::SetExposureTime, "Exposure Time"),
        Ctl(at::kFrames, ostrel::alias::GetFrameCount, ostrel::alias::SetFrameCount, "Number of Frames",
            ostrel::EXP_SEQUENTS),
        {at::kRoiInUse, 4, Format::Long, 0, Route::RoiInUse},
        Ctl(at::kAccumulations, &ControllerFunctionTable::GetAccumulations,
            &ControllerFunctionTable::SetAccumulations, "Accumulations"),
        Ctl(at::kHardwareAccumulation, &ControllerFunctionTable::GetHwAccumulation,
            &ControllerFunctionTable::SetHwAccumulation, "Hardware Accumulation", ostrel::EXP_HW_ACCUM),
        Setting(at::kRoiMode, Format::Long, EXP_ROIMODE),
        CameraSlot(OSTREL_PARAM_READOUT_AMP),
        CameraSlot(ostrel::EXP_INTENSIFER_GAIN),
        CameraSlot(ostrel::EXP_SHT_GATE_MODE),
        CameraSlot(ostrel::EXP_FAST_PULSE_ENABLE),
        Direct(at::kBackSubtract, &CExpSettings::m_backSubtract),
        DirectText(at::kDarkName, at::kNameSize, &CExpSettings::m_darkName),
        Setting(at::kFlatField, Format::Long, EXP_BDOFLATFIELD),
        DirectText(at::kFlatName, at::kNameSize, &CExpSettings::m_flatName),
        Setting(at::kBlemish, Format::Long, EXP_DOBLEMISH),
        DirectText(at::kBlemishName, at::kNameSize, &CExpSettings::m_blemishName),
        // The method alone: the chosen-method flags stay as they are.
        Direct(at::kCosmic, &CExpSettings::m_doCosmic, EXP_DOCOSMIC),
        DirectDouble(at::kCosmicSensitivity, &CExpSettings::m_cosmicSens, EXP_COSMICSENS),
        CameraSlot(ostrel::EXP_ADC_TYPE),
        Ctl(at::kAdcRate, &ControllerFunctionTable::GetAdcRate, &ControllerFunctionTable::SetAdcRate,
            "ADC Rate", ostrel::EXP_ADC_RATE),
        Ctl(at::kGain, &ControllerFunctionTable::GetGain, &ControllerFunctionTable::SetGain, "Gain",
            ostrel::EXP_GAIN),
        Ctl(at::kBitAdjust, &ControllerFunctionTable::GetBitAdjust, &ControllerFunctionTable::SetBitAdjust,
            "Bit Adjust", ostrel::EXP_BIT_ADJUST),
        Ctl(at::kResolution, &ControllerFunctionTable::GetResolution, &ControllerFunctionTable::SetResolution,
            "Resolution", ostrel::EXP_RESOLUTION),
        CameraSlot(ostrel::EXP_ADC_OFFSET),
        CameraSlot(ostrel::EXP_ANALOG_GAIN),
        CameraSlot(ostrel::EXP_TIMING_MODE),
        CameraSlot(ostrel::EXP_STORE_STROBE),
        CameraSlot(ostrel::EXP_SHT_PREOPEN),
        CameraSlot(ostrel::EXP_CONT_CLNS),
        CameraSlot(ostrel::EXP_EXT_TRIGGER),
        CameraSlot(ostrel::EXP_SHUTTER_CONTROL),
        Ctl(at::kCollectionMode, ostrel::alias::GetCollectionMode, ostrel::alias::SetCollectionMode,
            "Collection Mode"),
        CameraSlot(ostrel::EXP_EDGE_TRIGGER),
        CameraSlot(ostrel::EXP_USE_INTERUPTS),
        CameraSlot(ostrel::EXP_DELAY_TIME),
        CameraSlot(ostrel::EXP_SW_TRIGGER),
        CameraSlot(ostrel::EXP_TTL_LINE_TO_WAIT),
        SettingText(at::kDataFileName, at::kDataFileNameSize, EXP_DATFILENAME),
        Setting(at::kFileAccess, Format::Long, EXP_FILEACCESS),
        Setting(at::kOverwriteConfirm, Format::Long, EXP_OVERWRITECONFIRM),
        Setting(at::kAutoSave, Format::Long, EXP_AUTOSAVE, 1),
        Setting(at::kNewWindow, Format::Long, EXP_NEWWINDOW, 1),
        Setting(at::kIncrementEnable, Format::Long, EXP_FILEINCENABLE),
        Setting(at::kIncrementCount, Format::Long, EXP_FILEINCCOUNT),
        Setting(at::kAutoDataType, Format::Long, EXP_AUTOD),
        Setting(at::kDataType, Format::Long, EXP_DATATYPE),
        Setting(1516, Format::Byte, EXP_USEMINTHRESHOLDING, 2),
        Setting(1520, Format::Double, EXP_MINTHRESHOLDVALUE, 2),
        Setting(1528, Format::Byte, EXP_USEMAXTHRESHOLDING, 2),
        Setting(1536, Format::Double, EXP_MAXTHRESHOLDVALUE, 2),
        Setting(1813, Format::Byte, EXP_ASCIIOUTPUTFILE, 2),
        SettingText(1814, 2, EXP_ASCIIOUTPUT_DELIMITER, 2),
        SettingText(1816, 3, EXP_ASCIIOUTPUT_TERMINATOR, 2),
        // The stored value, whether or not ROIs are in use now.
        Direct(at::kSoftwareBinning, &CExpSettings::m_swBinning),
    };

    // The route fills one of the three carriers and the format picks the one written, so a row
    // whose route and format disagree would store a zero or an empty text.
    static void Store(const SetupField& f, CExpSettings& s, ControllerFunctionTable* c, uint8_t* record)
    {
        uint8_t* p = record + f.offset;
        // Zero to begin with, so that a getter that writes nothing leaves a defined value in the
        // file.
        int32_t value = 0;
        double number = 0;
        QString text;
        switch (f.route) {
        case Route::Controller:
            // The row holds a pointer to a member of the function table. The expression first
            // picks the controller's function from the table and then calls it with the table
            // itself.
            value = (c->*f.get)(c);
            break;
        case Route::ControllerDouble:
            number = (c->*f.getDouble)(c);
            break;
        case Route::ControllerParam:
            c->GetParam(c, f.id, &value);
            break;
        case Route::ControllerDoubleParam:
            c->GetDoubleParam(c, f.id, &number);
            break;
        case Route::RoiInUse:
            // The file has one flag for both axes. ROI in use on x alone is saved as 1, and
            // loading that file turns it on for x and y.
            value = (c->GetUseRoiX(c) || c->GetUseRoiY(c)) ? 1 : 0;
            break;
        case Route::Setting:
            s.GetParam(f.id, &value);
            break;
        case Route::SettingDouble:
            s.GetDoubleParam(f.id, &number);
            break;
        case Route::SettingText:
            s.GetStringParam(f.id, text);
            break;
        case Route::Member:
            value = s.*f.member;
            break;
        case Route::MemberDouble:
            number = s.*f.doubleMember;
            break;
        case Route::MemberText:
            text = s.*f.textMember;
            break;
        }
        if (f.format == Format::Double)
            StoreLE<double>(p, number);
        else if (f.format == Format::Text)
            EncodeText(p, f.size, text);
        else
            StoreInteger(f.format, p, value);
    }

    // Why the file's value of the field is not loaded; empty when it is. The same checks as
    // the pages' and a script's: the settings' own ranges, the controller's for its values,
    // the exposure within its unit's range.
    static QString Refusal(const SetupField& f, ControllerFunctionTable* c, const uint8_t* record)
    {
        // Text has no range, and the ROI flag is applied as it stands.
        if (f.format == Format::Text || f.route == Route::RoiInUse) return {};
        const uint8_t* p = record + f.offset;
        // Integers are widened to double so that one comparison serves all formats; a double holds
        // each 32-bit integer exactly.
        const double value =
            f.format == Format::Double ? LoadLE<double>(p) : double(LoadInteger(f.format, p));
        const char* name = f.name ? f.name : "Setting";
        QString why;
        switch (f.route) {
        case Route::Setting:
        case Route::SettingDouble:
        case Route::Member:
        case Route::MemberDouble:
            // A setting without an entry in the range table is accepted whatever its value. The
            // message takes the name from the range, not from the row.
            if (const ExpValueRange* r = FindExpValueRange(f.check); r && !InExpValueRange(f.check, value))
                return OutOfRange(r->name, value, r->minimum, r->maximum);
            return {};
        case Route::ControllerDouble: {
            // The exposure, in the file's unit: applied after it, in it.
            const int32_t unit = LoadLE<int32_t>(record + at::kExposureUnits);
            QString unitWhy;
            if (!ControllerTakes(c, "Exposure Time Unit", OSTREL_PARAM_EXPOSURE_UNITS, unit, unitWhy))
                return QStringLiteral("%1 of %2 has no unit the controller knows")
                    .arg(QLatin1String(name), Number(value));
            ParamInfo range{};
            if (GetExposureUnitRange(c, int16_t(unit), range)) {
                // Written as a negated "inside" test so that NaN, for which each comparison is
                // false, is refused as well.
                if (!(value >= range.minimum && value <= range.maximum))
                    return OutOfRange(name, value, range.minimum, range.maximum);
            } else if (!(value >= 0 && std::isfinite(value))) {
                // No range is known for this unit, so just negative, infinite and NaN times are
                // refused. HUGE_VAL stands for "no upper limit" in the message.
                return OutOfRange(name, value, 0, HUGE_VAL);
            }
            return {};
        }
        case Route::Controller:
        case Route::ControllerParam:
        case Route::ControllerDoubleParam:
            // A row with check 0, such as the accumulations, passes here and is judged by Taken
            // once its setter has answered.
            if (!ControllerTakes(c, name, f.check, value, why)) return why;
            return {};
        default:
            return {};
        }
    }

    // Whether the controller took a value it was handed, where the checks before could not
    // tell: a parameter's 2 is "outside my range" (0 is a parameter it does not have); a
    // setter with no parameter of its own (the accumulations) answers no for a value it refuses.
    static bool Taken(const SetupField& f, int32_t answer)
    {
        switch (f.route) {
        case Route::ControllerParam:
        case Route::ControllerDoubleParam:
            return answer != 2;
        case Route::Controller:
            // A row with a check id has been through ControllerTakes, so its setter's answer is
            // not looked at. Without one, 0 means refused: for the accumulations, check 0 with
            // answer 0 gives false and with answer 1 gives true.
            return f.check != 0 || answer != 0;
        default:
            // The exposure time ends here too, having been held against its unit's range in
            // Refusal.
            return true;
        }
    }

    // Applies the field; answers the controller's answer (1 where no controller is asked).
    static int32_t Apply(const SetupField& f, CExpSettings& s, ControllerFunctionTable* c,
                         const uint8_t* record)
    {
        const uint8_t* p = record + f.offset;
        // Both numbers are decoded before the route is known; the one that does not suit the
        // format is simply 0 and goes unused when route and format agree.
        const int32_t value = LoadInteger(f.format, p);
        const double number = f.format == Format::Double ? LoadLE<double>(p) : 0.0;
        switch (f.route) {
        case Route::Controller:
            return (c->*f.set)(c, value);
        case Route::ControllerDouble:
            return (c->*f.setDouble)(c, number);
        case Route::ControllerParam:
            return c->SetParam(c, f.id, value);
        case Route::ControllerDoubleParam:
            return c->SetDoubleParam(c, f.id, number);
        case Route::RoiInUse:
            // Both axes get the same stored value, matching the single flag Store writes.
            c->SetUseRoiX(c, value);
            c->SetUseRoiY(c, value);
            break;
        case Route::Setting:
            s.SetParam(f.id, value);
            break;
        case Route::SettingDouble:
            s.SetDoubleParam(f.id, number);
            break;
        case Route::SettingText:
            s.SetStringParam(f.id, DecodeText(p, f.size));
            break;
        case Route::Member:
            // Assigned past SetParam, so anything derived from this member is not brought up to
            // date here.
            s.*f.member = value;
            break;
        case Route::MemberDouble:
            s.*f.doubleMember = number;
            break;
        case Route::MemberText:
            s.*f.textMember = DecodeText(p, f.size);
            break;
        }
        // Routes that ask no controller report success, which Taken accepts for them in any case.
        return 1;
    }
};

namespace {

constexpr bool ListedInRecord(const CameraParam& p)
{
    // Ids are compared just for the two parameter routes, because the id of a settings row belongs
    // to another numbering and that of a Ctl row is 0. A parameter listed through Ctl whose
    // descriptor also has a place in the record would be appended a second time; if both use the
    // same bytes, FieldsOverlap stops the build.
    for (const SetupField& f : SetupFileTable::kListed)
        if ((f.route == Route::ControllerParam || f.route == Route::ControllerDoubleParam) && f.id == p.id)
            return true;
    return false;
}
constexpr bool InRecord(const CameraParam& p)
{
    return p.exs.format != CameraParam::Stored::None;
}
// Sizes the array of kFields, so its condition must stay the same as in the loop that fills it. A
// count too small would write past the array, which a constant expression does not allow; one too
// large would leave a row of size 0, which FieldsOverlap rejects.
constexpr std::size_t CountUnlisted()
{
    std::size_t n = 0;
    for (const CameraParam& p : camera::kParams)
        if (InRecord(p) && !ListedInRecord(p)) ++n;
    return n;
}
// The complete table that saving, loading and the build checks walk: the listed rows in their
// order, then the remaining camera parameters in the order of camera::kParams. It is built at
// compile time.
constexpr auto kFields = [] {
    std::array<SetupField, std::size(SetupFileTable::kListed) + CountUnlisted()> all{};
    std::size_t n = 0;
    for (const SetupField& f : SetupFileTable::kListed)
        all[n++] = f;
    for (const CameraParam& p : camera::kParams)
        if (InRecord(p) && !ListedInRecord(p)) all[n++] = CameraSlot(p);
    return all;
}();

// No field newer than the version written.
consteval bool VersionsKnown()
{
    // Such a field would be written on saving but skipped on loading the very same file, because
    // LoadSetupFile compares sinceVersion with the version stored there.
    for (const SetupField& f : kFields)
        if (f.sinceVersion > kVersion) return false;
    return true;
}

// A field as the build's message names it: its bytes and the parameter it keeps.
constexpr ids::Row FieldRow(const SetupField& f)
{
    // For the row at 1520 the text reads "field at byte 1520, 8 bytes, parameter id", with the id
    // kept beside it. Controller rows made by Ctl show 0.
    return ids::Row("field at byte ", f.id)
        .Append(f.offset)
        .Append(", ")
        .Append(f.size)
        .Append(" bytes, parameter id");
}

// Every field inside the record, none over another or over the count and version.
consteval ids::Clash FieldsOverlap()
{
    constexpr std::size_t kCount = std::size(kFields);
    // A map with one entry for each byte of the record. Fields claim their bytes in turn, and a
    // byte already claimed shows who holds it.
    std::array<std::size_t, kRecordSize> owner{}; // 0 free, 1 the ROI count, 2 the version, 3 + n field n
    for (std::size_t at : {kRoiCountOffset, kRoiCountOffset + 1})
        owner[at] = 1;
    for (std::size_t at : {kVersionOffset, kVersionOffset + 1})
        owner[at] = 2;
    for (std::size_t n = 0; n < kCount; ++n) {
        const SetupField& f = kFields[n];
        // Size 0 catches a text row without a width and a row left unfilled. The sum is made in
        // int or wider, so two 16-bit values cannot wrap round and pass.
        if (f.size == 0 || f.offset + f.size > kRecordSize)
            return ids::Between(FieldRow(f), ids::Row("the record's end", std::int64_t(kRecordSize)));
        for (std::size_t at = f.offset; at < std::size_t(f.offset + f.size); ++at) {
            if (owner[at] == 1)
                return ids::Between(FieldRow(f), ids::Row("the ROI count", std::int64_t(kRoiCountOffset)));
            if (owner[at] == 2)
                return ids::Between(FieldRow(f), ids::Row("the version", std::int64_t(kVersionOffset)));
            // Taking off the 3 gives back the index of the field that came first: field 4 marks
            // its bytes with 7, and 7 - 3 is 4.
            if (owner[at]) return ids::Between(FieldRow(kFields[owner[at] - 3]), FieldRow(f));
            owner[at] = 3 + n;
        }
    }
    return {};
}

// Declared without a body, as it serves just as a template argument whose long name shows up in
// the compiler's message when the check fails.
struct a_setup_file_field_lies_over_another_or_outside_the_record;

} // namespace

static_assert(ids::Check<a_setup_file_field_lies_over_another_or_outside_the_record, FieldsOverlap()>::ok);
static_assert(VersionsKnown(), "a field newer than the version written");

bool CExpSettings::SaveSetupFile(ControllerFunctionTable* controller, const QString& path)
{
    if (!controller) return ReportNoController(path);
    // Takes the smaller of the count and the list's size, with a negative count as 0: a count of 3
    // over 2 regions writes 2, and -1 writes none. The header and the loop below thus agree and
    // m_rois is not read past its end.
    const std::size_t roiCount = std::min(std::size_t(std::max<int16_t>(m_roiCount, 0)), m_rois.size());
    // The zeros are part of the format: they fill the gaps between fields and pad the texts, since
    // EncodeText writes no terminator.
    std::vector<uint8_t> bytes(kRecordSize + roiCount * kRoiRecordSize, 0);
    for (const SetupField& f : kFields)
        SetupFileTable::Store(f, *this, controller, bytes.data());
    // Count and version are no rows of the table; the build check keeps the fields off their
    // bytes.
    StoreLE<int16_t>(bytes.data() + kRoiCountOffset, int16_t(roiCount));
    StoreLE<int16_t>(bytes.data() + kVersionOffset, kVersion);
    for (std::size_t i = 0; i < roiCount; ++i) {
        const ExpRoi& r = m_rois[i];
        uint8_t* p = bytes.data() + kRecordSize + i * kRoiRecordSize;
        // This order of six is the file's layout and must match the offsets 0 to 20 that
        // ReadSetupFile uses.
        const int32_t values[] = {r.xStart, r.xEnd, r.xGroup, r.yStart, r.yEnd, r.yGroup};
        static_assert(sizeof values == kRoiRecordSize);
        for (std::size_t k = 0; k < std::size(values); ++k)
            StoreLE<int32_t>(p + 4 * k, values[k]);
    }

    // Written beside the target and renamed over it, so a failed write keeps the old file.
    win32::SafeFileWriter writer;
    // The chain stops at the first step that fails. The target is replaced by Commit, so leaving
    // before it keeps what was there.
    if (!writer.Open(path.toStdString()) || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) {
        // Fetched before Abandon, whose own system calls could overwrite it.
        win32::DWORD error = win32::GetLastError();
        writer.Abandon();
        // Should no error code be set, a write fault is reported, so that the user is not shown
        // the text for success.
        return ReportFileError(error ? error : win32::ERROR_WRITE_FAULT, path);
    }
    return true;
}

bool CExpSettings::LoadSetupFile(ControllerFunctionTable* controller, const QString& path)
{
    if (!controller) return ReportNoController(path);

    // The whole file is read and checked before anything is applied.
    Contents file;
    // On failure the reason has already been shown and neither the settings nor the controller has
    // been touched.
    if (!ReadSetupFile(path, file)) return false;

    // Comes before the first field is applied, which is what makes the message "Nothing was
    // loaded" true.
    if (!CheckSetupRegions(file.rois, path)) return false;

    // A value outside what the page or a script could set is left as it is and named; the
    // rest of the file is loaded.
    const int16_t version = file.Version();
    QStringList refused;
    for (const SetupField& f : kFields) {
        // The setting keeps its present value: in a file of version 1 the bytes of the version 2
        // fields are not looked at.
        if (version < f.sinceVersion) continue;
        // Each field is checked right before it is applied, not all of them in advance, so the
        // controller is asked about a value with the earlier fields of the table already in force.
        if (const QString why = SetupFileTable::Refusal(f, controller, file.record.data()); !why.isEmpty()) {
            refused << why;
            continue;
        }
        const int32_t answer = SetupFileTable::Apply(f, *this, controller, file.record.data());
        // Here the value was already handed over and turned down, unlike above where it was held
        // back. It joins the same list, and loading goes on with the next field.
        if (!SetupFileTable::Taken(f, answer))
            refused << QStringLiteral("%1 of %2 was not taken by the controller")
                           .arg(QLatin1String(f.name ? f.name : "Setting"),
                                Number(f.format == Format::Double
                                           ? LoadLE<double>(file.record.data() + f.offset)
                                           : double(LoadInteger(f.format, file.record.data() + f.offset))));
    }
    if (!refused.isEmpty())
        ReportExpMessage(fw::SEV_INFORMATION,
                         QStringLiteral("%1\nThese values were not loaded; the ones in use are kept:\n%2")
                             .arg(path, refused.join(QLatin1Char('\n'))));

    // Regions of another camera's sensor keep what lies on this one, as the run shows it.
    const bool rotated = Rotated(controller);
    // On a rotated image the region's x runs along the detector's y, so the two sizes change
    // places before the regions are fitted to them.
    const int32_t width =
        rotated ? controller->GetDetectorYDim(controller) : controller->GetDetectorXDim(controller);
    const int32_t height =
        rotated ? controller->GetDetectorXDim(controller) : controller->GetDetectorYDim(controller);
    std::vector<hw::Region> regions;
    for (const ExpRoi& r : file.rois)
        regions.push_back({r.xStart, r.xEnd, r.xGroup, r.yStart, r.yEnd, r.yGroup});
    // Works on the file's regions, not those in use, and reports in changes what it had to alter
    // for the notice below.
    const hw::FittedRegions fitted = hw::FitRegions(regions, width, height);
    // The old regions go once the new ones are ready. From here m_roiCount has to rise with each
    // region pushed, as SaveSetupFile writes no more than the count says.
    ClearRois();
    for (const hw::Region& r : fitted.regions) {
        m_rois.push_back(ExpRoi{r[0], r[1], r[2], r[3], r[4], r[5]});
        ++m_roiCount;
    }
    if (!fitted.changes.empty())
        ReportExpMessage(fw::SEV_INFORMATION, path + QLatin1Char('\n') +
                                                  QString::fromStdString(hw::RegionFitNotice(
                                                      controller, width, height, fitted.changes)));
    // True means that the file was readable and its regions possible. Refused values and altered
    // regions have been reported but do not make the load fail.
    return true;
}

namespace setupfile {

// These readers do not test the offset: the record must have been filled by ReadSetupFile, and the
// offset plus the width of the value must lie within kRecordSize.
int32_t Contents::Long(std::size_t offset) const { return LoadLE<int32_t>(record.data() + offset); }
int16_t Contents::Short(std::size_t offset) const { return LoadLE<int16_t>(record.data() + offset); }
double Contents::Double(std::size_t offset) const { return LoadLE<double>(record.data() + offset); }
QString Contents::Text(std::size_t offset, std::size_t size) const { return DecodeText(record.data() + offset, size); }
int32_t Contents::Integer(const CameraParam& p) const
{
    // The width comes from the same CameraSlot rule the table uses, so both read the parameter
    // alike. One stored as Double gives 0 here and has to be read with Double.
    return LoadInteger(CameraSlot(p).format, record.data() + p.exs.offset);
}

bool ReadSetupFile(const QString& path, Contents& out)
{
    // Everything is read into local buffers, so that out stays as it was when any step below
    // fails.
    std::vector<uint8_t> record(kRecordSize);
    std::vector<uint8_t> roiBytes;
    win32::File file;
    // Opened without sharing, so nobody can change the file between the size check and the reads;
    // a file another program holds open fails here.
    if (!file.Open(path.toStdString(), win32::GENERIC_READ, win32::FILE_SHARE_NONE, win32::OPEN_EXISTING))
        return ReportFileError(win32::GetLastError(), path);
    std::uint64_t size = 0;
    if (!file.GetSize(&size)) return ReportFileError(win32::GetLastError(), path);
    // Checked before reading, so a file that is too short is reported as no setup file and not as
    // a read error.
    if (size < kRecordSize) return ReportNotASetupFile(path);
    std::size_t got = 0;
    if (!file.ReadAt(0, record.data(), kRecordSize, &got)) return ReportFileError(win32::GetLastError(), path);
    if (got != kRecordSize) return ReportNotASetupFile(path);
    const int16_t version = LoadLE<int16_t>(record.data() + kVersionOffset);
    const int16_t count = LoadLE<int16_t>(record.data() + kRoiCountOffset);
    // The signs are tested first, since a negative count cast to size_t would become huge. A
    // region takes 24 bytes, so a count of 2 needs 48 bytes after the main record. Extra bytes at
    // the end are accepted and ignored.
    if (version < 0 || count < 0 || size < kRecordSize + std::size_t(count) * kRoiRecordSize)
        return ReportNotASetupFile(path);
    roiBytes.resize(std::size_t(count) * kRoiRecordSize);
    // A file without regions ends with the main record, and there is nothing more to read.
    if (!roiBytes.empty()) {
        if (!file.ReadAt(kRecordSize, roiBytes.data(), roiBytes.size(), &got))
            return ReportFileError(win32::GetLastError(), path);
        // The size was enough a moment ago, but a read may still deliver less, and the missing
        // regions would then pass as zeros.
        if (got != roiBytes.size()) return ReportNotASetupFile(path);
    }
    // From here nothing can be refused any more, so the result is handed over, replacing any
    // regions out held before.
    out.record = std::move(record);
    out.rois.clear();
    for (std::size_t at = 0; at < roiBytes.size(); at += kRoiRecordSize) {
        const uint8_t* p = roiBytes.data() + at;
        // Six 32-bit values in the order SaveSetupFile writes them: start, end and group for x,
        // then the same for y. Whether they make sense is left to CheckSetupRegions.
        out.rois.push_back(ExpRoi{LoadLE<int32_t>(p), LoadLE<int32_t>(p + 4), LoadLE<int32_t>(p + 8),
                                  LoadLE<int32_t>(p + 12), LoadLE<int32_t>(p + 16), LoadLE<int32_t>(p + 20)});
    }
    return true;
}

} // namespace setupfile

// Factory-defaults INI file; see FactoryIni.h.
#include "experiment/FactoryIni.h"

#include "experiment/ExpReport.h"
#include "experiment/NonGatedExposure.h"
#include "hardware/ControllerConfig.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Paths.h"
#include "platform/win32/PrivateProfile.h"
#include "platform/win32/RegKey.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Record = FactoryDefaultsRecord;
// Section of the file-wide values, used by the reader and the writer alike; what belongs to one
// controller stands in "Controller n" sections instead.
const char kInformation[] = "Information";
const char kRegistrySubKey[] = "Factory INI Settings";
// Passed as the default of a profile read, so getting it back tells that the key is absent. A key
// that is present with an empty value reads as an empty text and therefore counts as found.
const char kMissing[] = "\x01";

std::string Std(const QString& s)
{
    // Gives UTF-8, the encoding in which paths, values and registry texts leave Qt here.
    return s.toStdString();
}

// ---- values as the loader reads them --------------------------------------------------------

std::string Trim(std::string s)
{
    // The parameter is unsigned char because std::isspace is undefined for negative values, which
    // a plain char holding a UTF-8 byte can have.
    const auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    // A text of blanks alone is already empty after the erase above, so the test for empty must
    // come before back().
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    return s;
}

// The leading number of a value as "%d" / "%g" read it (a comment may follow).
std::optional<double> LeadingNumber(const std::string& value, bool integer)
{
    std::string s = Trim(value);
    std::size_t n = 0;
    // The number ends at the first blank or semicolon, so "5;PCI" and "5   ;PCI" both leave "5".
    while (n < s.size() && !std::isspace(static_cast<unsigned char>(s[n])) && s[n] != ';')
        ++n;
    s.resize(n);
    if (integer) {
        // "%d" stops at the first character that is not a digit.
        std::size_t digits = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
        // Accepts "12abc" as 12 and "3.7" as 3. A hexadecimal "0x700" gives 0, so addresses must
        // stand in the file in decimal (0x700 as 1792).
        std::size_t end = digits;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
            ++end;
        // A lone sign or a text without leading digits is no number at all, which the caller must
        // tell from a real 0.
        if (end == digits) return std::nullopt;
        const auto v = win32::ParseIntC(s.substr(0, end));
        return v ? std::optional<double>(double(*v)) : std::nullopt;
    }
    // Tries the whole word first and drops one character at a time from its end, so the longest
    // prefix that parses wins: "0.1s" fails, then "0.1" is taken.
    for (std::size_t len = s.size(); len > 0; --len)
        if (const auto v = win32::ParseDoubleC(s.substr(0, len))) return *v;
    return std::nullopt;
}

// Both bounds belong to the range.
bool In(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// ---- the load table -------------------------------------------------------------------------

enum class Type : uint8_t
{
    // Integer and Long take the same path in the reader; both keep whole digits only, and the
    // int32_t range is checked afterwards.
    Integer,
    Long,
    // The one type whose fraction is read; it goes with the float fields.
    Number,
    // Taken whole after trimming. A semicolon does not end it, so a text line cannot carry a
    // comment.
    Text
};

// One row describes how a key of a controller section is read, checked and stored. One of the
// three destination members is set per row, and the reader picks the conversion by which one is
// not null. Rows are handled in table order, and the conditions and missing values look at the
// record as filled so far, so a row must stand below the rows it depends on.
struct LoadKey
{
    const char* key;
    Type type;
    int32_t Record::*intField;
    float Record::*floatField;
    // A function rather than a pointer to member, because the comment texts are elements of an
    // array, which a pointer to member cannot name.
    QString* (*textField)(Record&);
    // Name under which the text is also kept in the registry; null leaves it in the record only.
    const char* registryName;
    // Tested for integer fields after the bounds below, on a missing key's substitute value as
    // well.
    bool (*accepted)(int32_t value);        // null: any value
    // When this answers false the key is not looked up, its absence is no failure, and the field
    // keeps the value of a fresh record.
    bool (*readWhen)(const Record& record); // null: always
    // Value when the key is missing; null: the key is required.
    std::optional<double> (*missingValue)(const Record& record);
    // Longest text kept, counted in QString characters; the numeric rows leave it 0.
    int textLength;
    // Numbers outside these bounds are refused (integers also outside 32 bits).
    double lowest = -std::numeric_limits<double>::max();
    // Left out in most rows. The limits of double then mean no bound of the row's own, and the
    // limits of the destination type still apply.
    double highest = std::numeric_limits<double>::max();
};

// Depends on the ControllerType and InterfaceType rows having been read. Controller types 9, 12
// and 13 are left out here because ApplyRecord gives them the GPIB address instead.
bool IsIoAddressRead(const Record& r)
{
    const int32_t i = r.interfaceType, t = r.controllerType;
    return !(i == 3 || i == 11 || i == 15 || i == 18 || i == 20 || t == 9 || t == 12 || t == 13);
}
// Differs from the I/O address test for interfaces 3 and 18: with interface 18 and controller type
// 5 the address is skipped, but InterruptLevel is still required.
bool IsInterruptRead(const Record& r)
{
    const int32_t i = r.interfaceType, t = r.controllerType;
    return !(i == 11 || i == 15 || i == 20 || t == 9 || t == 12 || t == 13);
}
// Makes files without the UserDefined keys readable. A DetectorType of -1 then counts as
// user-defined, which in turn makes the rows for active rows, dummies, head select and clocks
// apply; another detector type switches them off.
std::optional<double> UserDefinedDefault(const Record& r)
{
    return r.detectorType == -1 ? 1.0 : 0.0;
}

// Each of these three macros fills the three destination columns at once, so that a row cannot set
// two of them by mistake.
#define INT(field) &Record::field, nullptr, nullptr
#define FLT(field) nullptr, &Record::field, nullptr
// The lambda captures nothing, which is what lets it convert to the plain function pointer of the
// column.
#define TXT(expr) nullptr, nullptr, [](Record& r) -> QString* { return &r.expr; }
// Applied to the value after its conversion to int32_t.
#define RANGE(lo, hi) [](int32_t v) { return In(v, lo, hi); }
// A substitute that does not depend on the record, such as 0.1 seconds for a missing ExposureTime.
#define CONST(x) [](const Record&) -> std::optional<double> { return x; }

// The order is part of the meaning: ControllerType, DetectorType and InterfaceType stand before
// the rows that test them, and both UserDefined rows before the geometry and timing rows. A
// missing DefaultHorzDefClk or DefaultVertDefClk takes the current clock read just above it; the
// writer's table has neither key, so a newly created file relies on this.
const LoadKey kLoadKeys[] = {
    {"ExposureTime", Type::Number, FLT(exposureSeconds), nullptr, nullptr, nullptr, CONST(0.1), 0, 0.0,
     100000.0},
    {"ControllerType", Type::Integer, INT(controllerType), nullptr, RANGE(0, 22), nullptr, nullptr, 0},
    {"ControllerVersion", Type::Integer, INT(controllerVersion), nullptr, nullptr, nullptr, nullptr, 0},
    {"DetectorType", Type::Integer, INT(detectorType), nullptr, nullptr, nullptr, nullptr, 0},
    {"InterfaceType", Type::Integer, INT(interfaceType), nullptr,
     [](int32_t v) { return v == 0 || In(v, 2, 11) || In(v, 15, 21) || v == 100; }, nullptr, nullptr, 0},
    {"IOaddress", Type::Integer, INT(ioAddress), nullptr,
     [](int32_t v) { return v == 0x700 || v == 0x900 || v == 0xA00 || v == 0xB00; }, IsIoAddressRead, nullptr,
     0},
    {"InterruptLevel", Type::Integer, INT(interruptLevel), nullptr,
     [](int32_t v) { return In(v, 1, 15) || v == 31000 || v == 30000; }, IsInterruptRead, nullptr, 0},
    {"DefaultADCtype", Type::Integer, INT(adcType), nullptr, RANGE(0, 9), nullptr, nullptr, 0},
    {"DefaultADCrate", Type::Integer, INT(adcRate), nullptr, RANGE(0, 13), nullptr, nullptr, 0},
    {"DefaultADCresolution", Type::Integer, INT(adcResolution), nullptr, RANGE(0, 5), nullptr, nullptr, 0},
    {"ComputerBus", Type::Integer, INT(computerBus), nullptr, RANGE(0, 4), nullptr, nullptr, 0},
    {"DefaultControllerGain", Type::Integer, INT(gain), nullptr, RANGE(0, 8), nullptr, nullptr, 0},
    {"DefaultEdgeTrigger", Type::Integer, INT(edgeTrigger), nullptr, RANGE(1, 3), nullptr, nullptr, 0},
    {"DefaultBitAdjust", Type::Integer, INT(bitAdjust), nullptr, RANGE(0, 5), nullptr, nullptr, 0},
    {"DefaultShutterType", Type::Integer, INT(shutterType), nullptr, RANGE(1, 6), nullptr, nullptr, 0},
    {"DefaultReadoutMode", Type::Integer, INT(readoutMode), nullptr, RANGE(0, 7), nullptr, nullptr, 0},
    {"UserDefinedChip", Type::Integer, INT(userDefinedChip), nullptr, nullptr, nullptr, UserDefinedDefault,
     0},
    {"UserDefinedTiming", Type::Integer, INT(userDefinedTiming), nullptr, nullptr, nullptr,
     UserDefinedDefault, 0},
    {"DefaultActiveRows", Type::Integer, INT(activeRows), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedChip == 1; }, nullptr, 0},
    {"DefaultActiveColumns", Type::Integer, INT(activeColumns), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedChip == 1; }, nullptr, 0},
    {"DefaultRowPreDummies", Type::Integer, INT(rowPreDummies), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedChip == 1; }, nullptr, 0},
    {"DefaultRowPostDummies", Type::Integer, INT(rowPostDummies), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedChip == 1; }, nullptr, 0},
    {"DefaultColumnPreDummies", Type::Integer, INT(columnPreDummies), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedChip == 1; }, nullptr, 0},
    {"DefaultColumnPostDummies", Type::Integer, INT(columnPostDummies), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedChip == 1; }, nullptr, 0},
    {"DefaultHeadSelect", Type::Integer, INT(headSelect), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultHeadStyle", Type::Integer, INT(headStyle), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultSpecial1Mhz", Type::Integer, INT(special1Mhz), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultHorzPhase", Type::Integer, INT(horzPhase), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultHorzCurrentClk", Type::Integer, INT(horzCurrentClock), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultHorzDefClk", Type::Integer, INT(horzDefaultClock), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; },
     [](const Record& r) -> std::optional<double> { return r.horzCurrentClock; }, 0},
    {"DefaultVertPhase", Type::Integer, INT(vertPhase), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultVertCurrentClk", Type::Integer, INT(vertCurrentClock), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; }, nullptr, 0},
    {"DefaultVertDefClk", Type::Integer, INT(vertDefaultClock), nullptr, nullptr,
     [](const Record& r) { return r.userDefinedTiming == 1; },
     [](const Record& r) -> std::optional<double> { return r.vertCurrentClock; }, 0},
    {"DefaultMinBlkSize", Type::Long, INT(minBlockSize), nullptr, nullptr, nullptr, nullptr, 0, 0.0},
    {"DefaultNumberMinBlocks", Type::Long, INT(numberMinBlocks), nullptr, nullptr, nullptr, nullptr, 0, 0.0},
    {"DefaultNumberOfStripsPerClean", Type::Integer, INT(stripsPerClean), nullptr, nullptr, nullptr, nullptr,
     0, 0.0},
    {"DefaultRotateFlag", Type::Integer, INT(rotate), nullptr, RANGE(0, 1), nullptr, nullptr, 0},
    {"DefaultReverseFlag", Type::Integer, INT(reverse), nullptr, RANGE(0, 1), nullptr, nullptr, 0},
    {"DefaultFlipFlag", Type::Integer, INT(flip), nullptr, RANGE(0, 1), nullptr, nullptr, 0},
    {"GPIBaddress", Type::Long, INT(gpibAddress), nullptr, nullptr, nullptr, CONST(0.0), 0},
    {"ControllerGPIBaddress", Type::Long, INT(controllerGpibAddress), nullptr, nullptr, nullptr, CONST(1.0),
     0},
    {"DefaultImageDisplay", Type::Integer, INT(imageDisplay), nullptr, nullptr, nullptr, CONST(1.0), 0},
    {"DefaultDetectorTemperature", Type::Number, FLT(detectorTemperature), nullptr, nullptr,
     [](const Record& r) { return r.controllerType == 10; }, CONST(0.0), 0, -273.15, 1000.0},
    {"DefaultHWLUTtype", Type::Integer, INT(hwLutType), nullptr, RANGE(0, 17),
     [](const Record& r) { return r.controllerType == 5; }, nullptr, 0},
    {"ControllerName", Type::Text, TXT(controllerName), nullptr, nullptr, nullptr, nullptr,
     kFactoryTextLength},
    {"QVInvoiceNumber", Type::Text, TXT(invoiceNumber), "InvoiceNumber", nullptr, nullptr, nullptr,
     kFactoryTextLength},
    {"SystemCreationDate", Type::Text, TXT(creationDate), "CreationDate", nullptr, nullptr, nullptr,
     kFactoryTextLength},
    {"DetectorSerialNumber", Type::Text, TXT(detectorSerialNumber), "DetectorSerialNumber", nullptr, nullptr,
     nullptr, kFactoryTextLength},
    {"ControllerSerialNumber", Type::Text, TXT(controllerSerialNumber), "ControllerSerialNumber", nullptr,
     nullptr, nullptr, kFactoryTextLength},
    {"TypeOfPulser", Type::Text, TXT(pulserType), "PulserType", nullptr, nullptr, nullptr,
     kFactoryTextLength},
    {"COMMENT1", Type::Text, TXT(comments[0]), "Comment1", nullptr, nullptr, nullptr, kFactoryCommentLength},
    {"COMMENT2", Type::Text, TXT(comments[1]), "Comment2", nullptr, nullptr, nullptr, kFactoryCommentLength},
    {"COMMENT3", Type::Text, TXT(comments[2]), "Comment3", nullptr, nullptr, nullptr, kFactoryCommentLength},
    {"COMMENT4", Type::Text, TXT(comments[3]), "Comment4", nullptr, nullptr, nullptr, kFactoryCommentLength},
    {"COMMENT5", Type::Text, TXT(comments[4]), "Comment5", nullptr, nullptr, nullptr, kFactoryCommentLength},
};

#undef INT
#undef FLT
#undef TXT
#undef RANGE
#undef CONST

// The "Factory INI Settings" key, created at its first value so that a refused file writes nothing.
class FactoryRegistry
{
public:
    // Leaves the value out when the key cannot be created; the next call tries the creation again.
    void Write(const char* name, const QString& value)
    {
        // The left side spares the creation once the key is open. Create answers 0 on success.
        if (!m_key &&
            m_key.Create(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\" + kRegistrySubKey) != 0)
            return;
        m_key.SetString(name, Std(value));
    }

private:
    // Stays unopened until the first Write, so an instance that is never written to leaves no
    // trace in the registry.
    win32::RegKey m_key;
};

// Raw key scan for "INI_Version", whatever section it stands in.
std::optional<double> ScanVersion(std::ifstream& file)
{
    std::string line;
    while (std::getline(file, line)) {
        // Only the first 159 characters of a line take part in the scan.
        if (line.size() > 159) line.resize(159);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Upper case throughout, so the two key names below match in any case. This changes a copy
        // of the line, not what the profile functions read later.
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char ch) { return char(std::toupper(ch)); });
        const std::string body = Trim(line);
        const std::size_t eq = body.find('=');
        // Passes over blank lines, comments, section headers and keys with nothing after the
        // equals sign. The body is already trimmed, so "INI_Version=   " counts as having no
        // value.
        if (body.empty() || body[0] == ';' || eq == std::string::npos || eq + 1 >= body.size()) continue;
        const std::string key = Trim(body.substr(0, eq));
        const std::string value = Trim(body.substr(eq + 1));
        // Ends the search, so a version further down is not found.
        if (key == "END_CONTROLLER") break;
        // A version line without a readable number does not end the scan; a later one may still
        // serve.
        if (key == "INI_VERSION")
            if (const auto v = LeadingNumber(value, false)) return v;
    }
    return std::nullopt;
}

// A path as the user or the start-up named it: a bare name is looked up in the
// data folder, then the share folders; the file part of a path matches in any case.
std::string ResolveIniPath(const QString& path)
{
    const std::string p = Std(path);
    // Only a forward slash makes it a path; a name without one goes through the folder search.
    if (p.find('/') == std::string::npos) {
        const std::string found = win32::FindDataFile(p);
        // A name found nowhere is handed back as it came. Opening it then decides, and
        // ReadFactorySection answers "-" when that fails.
        return found.empty() ? p : found;
    }
    return win32::ResolvePathNoCase(p);
}

// Brings a read record onto controller n in a fixed order: user-defined chip and timing first,
// then the general hardware set-up, then the values that need the controller this set-up returns,
// and the commit last. Keep the order when adding a value.
bool ApplyRecord(int32_t n, const Record& r)
{
    // Selected first, because neither CreateController nor SetupControllerHardware is given the
    // controller number.
    SetCurrentController(n);
    ControllerFunctionTable* c = nullptr;
    // These values are written separately since HardwareSetupValues has no place for the geometry
    // and carries only the vertical current clock of the timing.
    if (r.userDefinedChip == 1 || r.userDefinedTiming == 1) {
        c = CreateController(r.controllerType);
        if (c) {
            c->SetCcdChip(c, r.detectorType);
            if (r.userDefinedChip == 1) {
                // The file speaks of rows and columns, the controller of lines and strips: rows
                // become lines, columns become strips.
                const std::pair<int32_t, int32_t> chip[] = {
                    {ostrel::EXP_ACTIVE_LINES, r.activeRows},
                    {ostrel::EXP_ACTIVE_STRIPS, r.activeColumns},
                    {ostrel::EXP_PRE_LINES, r.rowPreDummies},
                    {ostrel::EXP_POST_LINES, r.rowPostDummies},
                    {ostrel::EXP_PRE_STRIPS, r.columnPreDummies},
                    {ostrel::EXP_POST_STRIPS, r.columnPostDummies},
                };
                for (const auto& [id, value] : chip) {
                    ParamInfo info{};
                    // A size the controller does not offer is passed over without failing the
                    // load.
                    if (GetControllerParamInfo(c, id, &info)) c->SetParam(c, id, value);
                }
            }
            if (r.userDefinedTiming == 1) {
                c->SetHeadSelect(c, r.headSelect);
                c->SetTimingStyle(c, r.headStyle);
                c->SetSpecialSpeed(c, r.special1Mhz);
                // Phases and clocks are kept to their low byte, as CollectFactoryDefaults reads
                // them: 300 becomes 44 and -1 becomes 255.
                c->SetHorizontalPhase(c, r.horzPhase & 0xFF);
                (c->*ostrel::alias::SetHorizontalCurrentClock)(c, r.horzCurrentClock & 0xFF);
                (c->*ostrel::alias::SetHorizontalDefaultClock)(c, r.horzDefaultClock & 0xFF);
                (c->*ostrel::alias::SetVerticalDefaultClock)(c, r.vertDefaultClock & 0xFF);
                c->SetVerticalPhase(c, r.vertPhase & 0xFF);
                // Sent only with user-defined timing, although the loader requires the key for
                // every controller.
                c->SetStripsPerClean(c, r.stripsPerClean);
            }
        }
    }
    // Filled by position, so the order must match the members of HardwareSetupValues; two
    // neighbouring integers swapped would still compile.
    const hw::HardwareSetupValues values{
        r.controllerType,   r.adcRate,       r.adcType,      r.bitAdjust,      r.gain,        r.rotate,
        r.reverse,          r.flip,          r.detectorType, r.shutterType,    r.readoutMode, 1,
        r.vertCurrentClock, r.interfaceType, r.ioAddress,    r.interruptLevel, r.edgeTrigger, 1};
    // From here on c is the controller the set-up returned, which replaces the one the
    // user-defined values were written to above.
    c = hw::SetupControllerHardware(values);
    if (!c) return true;
    c->SetParam(c, ostrel::EXP_ADC_TYPE, r.adcType);
    c->SetControllerVersion(c, r.controllerVersion);
    (c->*ostrel::alias::InitializeHardware)(c);
    // The same type tests as in the load table. For other controller types the temperature and the
    // lookup table type were never read, and the record holds only its initial values.
    if (r.controllerType == 10) c->SetTargetTemperature(c, r.detectorTemperature);
    if (r.controllerType == 5) c->SetRs170Lut(c, r.hwLutType);
    (c->*ostrel::alias::SetVerticalDefaultClock)(c, r.vertDefaultClock & 0xFF);
    c->SetParam(c, ostrel::EXP_RESOLUTION, r.adcResolution);
    // For these types IOaddress was not read, so the address comes from GPIBaddress, which is 0
    // when the file has none.
    if (r.controllerType == 9 || r.controllerType == 12 || r.controllerType == 13)
        c->SetIoAddress(c, r.gpibAddress);
    // Runs before the block sizes and the exposure are set, so the file's values are the later
    // ones.
    hw::InitNewControllerDefaults(c);
    c->SetMinBlock(c, r.minBlockSize);
    c->SetNumMinBlocks(c, r.numberMinBlocks);
    // Unit 3 is seconds, the unit of exposureSeconds; CollectFactoryDefaults takes a time in this
    // unit over without scaling. The unit and the time must be changed together, or 0.1 would mean
    // another duration.
    c->SetExposureUnits(c, 3);
    c->SetExposureTime(c, r.exposureSeconds);
    (c->*ostrel::alias::CommitSettings)(c);
    return true;
}

} // namespace

// Reading takes the first match of the data file search. Writing skips that search and names a
// file in the data folder, so a copy found elsewhere is not overwritten. When nothing exists yet,
// both answer the path in the data folder.
QString GetFactoryIniFileName(bool forWriting)
{
    const std::string name = "vizozer.ini";
    if (!forWriting) {
        const std::string found = win32::FindDataFile(name);
        if (!found.empty()) return QString::fromStdString(found);
    }
    // Reuses a file whose name differs only in case, such as "VIZOZER.INI", so that no second one
    // appears beside it.
    const std::string existing = win32::FindFileNoCase(win32::DataFolder(), name);
    return QString::fromStdString(existing.empty() ? win32::DataFolder() + name : existing);
}

namespace {

// Reads controller section n of a file into the record, writing the registry
// values as they are read when a registry is given. Answers an empty text on
// success, "-" for a file refused without a message, else the failure message.
QString ReadFactorySection(int32_t controllerNumber, const std::string& path, Record& record,
                           FactoryRegistry* registry)
{
    {
        // The enclosing block closes this stream before the profile functions work on the same
        // path.
        std::ifstream file(path);
        // A file that cannot be read loads nothing, so the load has failed.
        if (!file) return QStringLiteral("-");
        const auto version = ScanVersion(file);
        // A missing version and one below 2.0 are treated alike; 1.9 is refused here with no
        // message to the user.
        if (!version || *version < 2.0) return QStringLiteral("-");
    }
    // Answers whether the key exists, not whether it holds anything. The buffer limits a value,
    // with its padding and comment, to 99 characters.
    const auto read = [&](const char* section, const char* key, std::string& out) {
        char buffer[100];
        win32::GetPrivateProfileString(section, key, kMissing, buffer, sizeof buffer, path.c_str());
        out = buffer;
        return out != kMissing;
    };
    // The registry's copies are written only once the whole section was read.
    std::vector<std::pair<const char*, QString>> kept;
    // Only the pointer to the name is stored, so names must be string literals or come from the
    // load table.
    const auto keep = [&](const char* name, const QString& value) { kept.emplace_back(name, value); };

    std::string value;
    const QString commonFailure =
        QStringLiteral("Can Not Read Common Data From %1").arg(QString::fromStdString(path));
    // The scan accepted the version in whatever section it stood; here it must also be in
    // "Information". The value itself is not looked at again.
    if (!read(kInformation, "INI_Version", value)) return commonFailure;
    // The customer name is optional, unlike the two keys around it.
    if (read(kInformation, "OriginalCustomerName", value))
        keep("CustomerName", QString::fromStdString(Trim(value)).left(kFactoryTextLength));
    if (!read(kInformation, "NumberOfControllers", value)) return commonFailure;
    const auto count = LeadingNumber(value, true);
    // Compared as read: a count no int holds must not be converted first.
    if (!count || !(*count >= 1 && *count <= 16)) return commonFailure;

    // Controller 0 stands for the first one, and the record then carries 1.
    const int32_t n = controllerNumber == 0 ? 1 : controllerNumber;
    // Negative numbers and numbers above the file's own count are refused: with
    // NumberOfControllers=2, a request for 3 ends here.
    if (n < 1 || n > int32_t(*count)) return commonFailure;
    const std::string section = "Controller " + std::to_string(n);

    // The caller's record is untouched by the failures above. From here on it is cleared and
    // filled row by row, so after a later failure it holds the rows read up to that point and must
    // not be used.
    record = Record{};
    record.controllerNumber = n;
    for (const LoadKey& k : kLoadKeys) {
        // Looks at the fields stored by earlier rows in this same loop.
        if (k.readWhen && !k.readWhen(record)) continue;
        const QString refused = QStringLiteral("No Entry In %1 For Controller #%2 : %3")
                                    .arg(QString::fromStdString(path))
                                    .arg(n)
                                    .arg(QLatin1String(k.key));
        std::optional<double> number;
        if (!read(section.c_str(), k.key, value)) {
            // Without a substitute the key is required, and the first one absent ends the reading.
            if (!k.missingValue) return refused;
            // The substitute takes the same bounds and acceptance checks below as a number from
            // the file.
            number = k.missingValue(record);
        } else if (k.type == Type::Text) {
            // Leading blanks, which the writer uses to align the values, go away here, before the
            // length is cut.
            const QString text = QString::fromStdString(Trim(value)).left(k.textLength);
            *k.textField(record) = text;
            // Only noted for the registry; a failure in a later row still discards it.
            if (k.registryName) keep(k.registryName, text);
            continue;
        } else {
            // An Integer or Long key stops at a decimal point, so "2.9" is read as 2 and not
            // refused.
            number = LeadingNumber(value, k.type != Type::Number);
            if (!number) return refused;
        }
        // A value no controller takes is refused here, not clamped later with the
        // file reported as loaded.
        const QString outOfRange = QStringLiteral("Value Out Of Range In %1 For Controller #%2 : %3 = %4")
                                       .arg(QString::fromStdString(path))
                                       .arg(n)
                                       .arg(QLatin1String(k.key))
                                       .arg(QString::fromStdString(Trim(value)));
        if (k.floatField) {
            // Checked while still a double: the row's bounds are followed by the largest float,
            // beyond which the conversion below would have no defined result.
            if (!std::isfinite(*number) || *number < k.lowest || *number > k.highest ||
                std::fabs(*number) > std::numeric_limits<float>::max())
                return outOfRange;
            record.*k.floatField = float(*number);
            continue;
        }
        if (k.textField) {
            *k.textField(record) = QString();
            continue;
        }
        // Must come before the cast, since converting a double outside the range of int32_t is
        // undefined. A row's own bounds can narrow the range but not widen it: with a lowest of 0,
        // -1 is refused.
        if (!std::isfinite(*number) || *number < std::max(k.lowest, double(INT32_MIN)) ||
            *number > std::min(k.highest, double(INT32_MAX)))
            return outOfRange;
        int32_t v = int32_t(*number);
        // The else matters: the renumbered value skips the row's acceptance test, whose list does
        // not hold 1.
        if (k.intField == &Record::interfaceType && v == 5)
            v = 1; // the old number of interface 1
        else if (k.accepted && !k.accepted(v))
            return refused;
        // Stored at once, because the conditions of the following rows may ask for it.
        record.*k.intField = v;
    }
    // Reached only when every row was accepted, so a refused file leaves the registry as it was.
    // ReadFactoryIniRecord passes null and never writes there.
    if (registry)
        for (const auto& [name, text] : kept)
            registry->Write(name, text);
    // The empty text is the sign of success that both callers test for.
    return QString();
}

} // namespace

// Reads without side effects on the controller or the registry. The reason for a failure is
// dropped: a silent "-" and a full message both become false, and the record may then be partly
// filled.
bool ReadFactoryIniRecord(int32_t controllerNumber, const QString& path, FactoryDefaultsRecord& record)
{
    return ReadFactorySection(controllerNumber, ResolveIniPath(path), record, nullptr).isEmpty();
}

// Reads the whole section first and touches the controller only when that succeeded, so a refused
// file changes neither controller nor registry. The success message comes after the values were
// applied.
bool LoadFactoryIniFile(int32_t controllerNumber, const QString& requestedPath)
{
    const std::string path = ResolveIniPath(requestedPath);
    // Creating this object opens nothing; the registry key appears with the first kept text.
    FactoryRegistry registry;
    Record record;
    const QString failure = ReadFactorySection(controllerNumber, path, record, &registry);
    // Must be tested before the general failure case, or the user would be shown a bare dash.
    if (failure == QLatin1String("-")) return false;
    if (!failure.isEmpty()) {
        ReportExpMessage(fw::SEV_ERROR, failure);
        return false;
    }
    // Takes the number from the record, not from the request, which may have been 0.
    ApplyRecord(record.controllerNumber, record);
    ReportExpMessage(fw::SEV_INFORMATION,
                     QStringLiteral("Factory Defaults Loaded From %1").arg(QString::fromStdString(path)));
    return true;
}

// ---- collecting and writing -------------------------------------------------------------------

bool CollectFactoryDefaults(Record& r)
{
    ControllerFunctionTable* c = GetCurrentController();
    // The record is unchanged in this case. On success its texts and createdByTextId are still the
    // caller's, as nothing below sets them.
    if (!c) return false;
    // The result of GetParam is not looked at: a parameter whose call fails without storing a
    // value reads as 0.
    const auto param = [c](int32_t id) {
        int32_t v = 0;
        c->GetParam(c, id, &v);
        return v;
    };
    const double exposure = (c->*ostrel::alias::GetExposureTimeFloat)(c);
    // An exposure of zero is recorded as 0.1 seconds, the value the loader also uses for a missing
    // key.
    if (exposure == 0.0) {
        r.exposureSeconds = 0.1f;
    } else {
        double seconds = exposure;
        // Turns the controller's unit into seconds: 1 is microseconds, 2 milliseconds, 4 minutes
        // and 5 hours. So 250 in unit 2 becomes 0.25, and 1.5 in unit 5 becomes 5400. Unit 3 and
        // unknown units pass through unscaled.
        switch (c->GetExposureUnits(c)) {
        case 1:
            seconds = exposure / 1000000.0;
            break;
        case 2:
            seconds = exposure / 1000.0;
            break;
        case 4:
            seconds = exposure * 60.0;
            break;
        case 5:
            seconds = exposure * 3600.0;
            break;
        default:
            break;
        }
        r.exposureSeconds = float(seconds);
    }
    r.controllerType = c->GetControllerType(c);
    r.controllerVersion = c->GetControllerVersion(c);
    // Writes the version straight back to learn whether the controller accepts it; when it does
    // not, -1 is recorded.
    if (!c->SetControllerVersion(c, r.controllerVersion)) r.controllerVersion = -1;
    r.detectorType = c->GetCcdChip(c);
    r.interfaceType = c->GetInterfaceCard(c);
    r.ioAddress = c->GetIoAddress(c);
    r.interruptLevel = param(ostrel::EXP_INTERRUPT);
    r.adcType = param(ostrel::EXP_ADC_TYPE);
    r.adcRate = c->GetAdcRate(c);
    r.adcResolution = param(ostrel::EXP_RESOLUTION);
    // Not asked from the controller: the record gets bus 0, which the writer names "ISA".
    r.computerBus = 0;
    r.gain = c->GetGain(c);
    r.edgeTrigger = (c->*ostrel::alias::GetEdgeTrigger)(c);
    // A software trigger left off reads 0, which names no edge: the edge parameter holds it.
    if (r.edgeTrigger < 1 || r.edgeTrigger > 3) r.edgeTrigger = param(ostrel::EXP_EDGE_TRIGGER);
    r.bitAdjust = c->GetBitAdjust(c);
    r.shutterType = c->GetShutterType(c);
    r.readoutMode = c->GetReadoutMode(c);
    r.userDefinedChip = param(ostrel::EXP_USER_DEFINED_CHIP);
    r.userDefinedTiming = param(ostrel::EXP_USER_DEFINED_TIMING);
    r.activeRows = param(ostrel::EXP_ACTIVE_LINES);
    r.activeColumns = param(ostrel::EXP_ACTIVE_STRIPS);
    r.rowPreDummies = param(ostrel::EXP_PRE_LINES);
    r.rowPostDummies = param(ostrel::EXP_POST_LINES);
    r.columnPreDummies = param(ostrel::EXP_PRE_STRIPS);
    r.columnPostDummies = param(ostrel::EXP_POST_STRIPS);
    r.headSelect = c->GetHeadSelect(c);
    r.headStyle = c->GetTimingStyle(c);
    r.special1Mhz = c->GetSpecialSpeed(c);
    // Masked like the values ApplyRecord sends, so a collected record and an applied one agree.
    r.horzPhase = c->GetHorizontalPhase(c) & 0xFF;
    r.horzCurrentClock = (c->*ostrel::alias::GetHorizontalCurrentClock)(c)&0xFF;
    r.horzDefaultClock = (c->*ostrel::alias::GetHorizontalDefaultClock)(c)&0xFF;
    r.vertPhase = c->GetVerticalPhase(c) & 0xFF;
    r.vertCurrentClock = (c->*ostrel::alias::GetVerticalCurrentClock)(c)&0xFF;
    r.vertDefaultClock = (c->*ostrel::alias::GetVerticalDefaultClock)(c)&0xFF;
    r.minBlockSize = c->GetMinBlock(c);
    r.numberMinBlocks = c->GetNumMinBlocks(c);
    r.stripsPerClean = c->GetStripsPerClean(c);
    // Orientation belongs to the experiment settings, not the controller. The zeros stand when no
    // settings service is registered.
    r.rotate = r.reverse = r.flip = 0;
    if (hw::IExperimentSettings* s = hw::Services().settings) {
        s->GetParam(EXP_ROTATE, &r.rotate);
        s->GetParam(EXP_REVERSE, &r.reverse);
        s->GetParam(EXP_FLIP, &r.flip);
    }
    // The same call that filled ioAddress. Which of the two is applied on loading depends on the
    // controller type.
    r.gpibAddress = c->GetIoAddress(c);
    r.controllerGpibAddress = 1;
    r.imageDisplay = 0;
    r.detectorTemperature = float(c->GetTargetTemperature(c));
    r.hwLutType = c->GetRs170Lut(c);
    return true;
}

// For an id without a text the writer still puts out the INI_FileCreatedBy key, with an empty
// value.
QString FactoryCreatedByText(int32_t textId)
{
    // The one origin the saver writes; other ids have no text.
    return textId == kFactoryOriginTextId ? QStringLiteral("Factory") : QString();
}

namespace {

// What the comment of a written key names.
enum class Comment : uint8_t
{
    // The one kind that may be written without a comment; for the others an empty comment stops
    // the writing.
    None,
    // Takes the name from the controller type table, which needs no current controller.
    Model,
    // Looks the value up among the value texts of parameter textId.
    ControllerText,
    // Like ControllerText, but with a hexadecimal fallback, so an address without a text does not
    // stop the writing.
    IoAddress,
    // Indexes the fixed bus names; a value outside them has no comment.
    Bus,
    // "On" for 1, "Off" for 0, nothing for other values.
    Flag
};

// One row per line of the written section. The value is not part of the row: ValueText finds it by
// the key, so a new key needs an entry there too, or its value comes out empty.
struct WriteKey
{
    const char* key;
    int32_t paramId; // written only when the controller offers it; 0: always
    Comment comment;
    // Used by ControllerText and IoAddress; 0 in the other rows.
    int32_t textId; // controller parameter whose value texts give the comment
};

// The controller section in the order it is written.
const WriteKey kWriteKeys[] = {
    {"ExposureTime", ostrel::EXP_EXPOSURE, Comment::None, 0},
    {"ControllerType", 0, Comment::Model, 0},
    {"ControllerVersion", ostrel::EXP_CONTROLLER_VERSION, Comment::None, 0},
    {"DetectorType", ostrel::EXP_CCD_CHIP_NAME, Comment::ControllerText, ostrel::EXP_CCD_CHIP_NAME},
    {"InterfaceType", ostrel::EXP_INTERFACE_CARD, Comment::ControllerText, ostrel::EXP_INTERFACE_CARD},
    {"ControllerSpeed", ostrel::EXP_ADC_TYPE, Comment::ControllerText, ostrel::EXP_ADC_TYPE},
    {"ControllerName", 0, Comment::None, 0},
    {"QVInvoiceNumber", 0, Comment::None, 0},
    {"ControllerSerialNumber", 0, Comment::None, 0},
    {"DetectorSerialNumber", 0, Comment::None, 0},
    {"SystemCreationDate", 0, Comment::None, 0},
    {"DefaultDetectorTemperature", ostrel::EXP_TEMPERATURE, Comment::None, 0},
    {"DefaultHWLUTtype", ostrel::EXP_HW_RS170_LUT, Comment::ControllerText, ostrel::EXP_HW_RS170_LUT},
    {"IOaddress", ostrel::EXP_IO_ADDRESS1, Comment::IoAddress, ostrel::EXP_IO_ADDRESS1},
    {"InterruptLevel", ostrel::EXP_INTERRUPT, Comment::None, 0},
    {"DefaultADCtype", ostrel::EXP_ADC_TYPE, Comment::None, 0},
    {"DefaultADCrate", ostrel::EXP_ADC_RATE, Comment::None, 0},
    {"DefaultADCresolution", ostrel::EXP_RESOLUTION, Comment::None, 0},
    {"ComputerBus", 0, Comment::Bus, 0},
    {"DefaultControllerGain", ostrel::EXP_GAIN, Comment::ControllerText, ostrel::EXP_GAIN},
    {"DefaultEdgeTrigger", ostrel::EXP_EDGE_TRIGGER, Comment::ControllerText, ostrel::EXP_EDGE_TRIGGER},
    {"DefaultBitAdjust", ostrel::EXP_BIT_ADJUST, Comment::ControllerText, ostrel::EXP_BIT_ADJUST},
    {"DefaultShutterType", ostrel::EXP_SHUTTER_TYPE, Comment::ControllerText, ostrel::EXP_SHUTTER_TYPE},
    {"DefaultReadoutMode", ostrel::EXP_READOUT_MODE, Comment::ControllerText, ostrel::EXP_READOUT_MODE},
    {"UserDefinedChip", 0, Comment::None, 0},
    {"UserDefinedTiming", 0, Comment::None, 0},
    {"DefaultActiveRows", ostrel::EXP_ACTIVE_LINES, Comment::None, 0},
    {"DefaultActiveColumns", ostrel::EXP_ACTIVE_STRIPS, Comment::None, 0},
    {"DefaultRowPreDummies", ostrel::EXP_PRE_LINES, Comment::None, 0},
    {"DefaultRowPostDummies", ostrel::EXP_POST_LINES, Comment::None, 0},
    {"DefaultColumnPreDummies", ostrel::EXP_PRE_STRIPS, Comment::None, 0},
    {"DefaultColumnPostDummies", ostrel::EXP_POST_STRIPS, Comment::None, 0},
    {"DefaultHeadSelect", ostrel::EXP_HEADSELECT, Comment::None, 0},
    {"DefaultHeadStyle", ostrel::EXP_TIMING_STYLE, Comment::None, 0},
    {"DefaultSpecial1Mhz", ostrel::EXP_SPECIAL_SPEED, Comment::None, 0},
    {"DefaultHorzPhase", ostrel::EXP_HORZPHASE, Comment::None, 0},
    {"DefaultHorzCurrentClk", ostrel::EXP_HTCLK, Comment::None, 0},
    {"DefaultVertPhase", ostrel::EXP_VERTPHASE, Comment::None, 0},
    {"DefaultVertCurrentClk", ostrel::EXP_VTCLK, Comment::None, 0},
    {"DefaultMinBlkSize", ostrel::EXP_MIN_BLOCK, Comment::None, 0},
    {"DefaultNumberMinBlocks", ostrel::EXP_NUM_MIN_BLOCK, Comment::None, 0},
    {"DefaultNumberOfStripsPerClean", ostrel::EXP_NUMBER_OF_CLEANS, Comment::None, 0},
    {"DefaultRotateFlag", 0, Comment::Flag, 0},
    {"DefaultReverseFlag", 0, Comment::Flag, 0},
    {"DefaultFlipFlag", 0, Comment::Flag, 0},
    {"GPIBaddress", 0, Comment::None, 0},
    {"ControllerGPIBaddress", 0, Comment::None, 0},
    {"DefaultImageDisplay", 0, Comment::None, 0},
    {"TypeOfPulser", 0, Comment::None, 0},
    {"COMMENT1", 0, Comment::None, 0},
    {"COMMENT2", 0, Comment::None, 0},
    {"COMMENT3", 0, Comment::None, 0},
    {"COMMENT4", 0, Comment::None, 0},
    {"COMMENT5", 0, Comment::None, 0},
};

// The index is the ComputerBus value; the five names match the range 0 to 4 the loader accepts.
const char* const kBusNames[] = {"ISA", "EISA", "PCI", "VL", "ECP"};

// The value text of one written key, as "%d", "%ld" or "%f" give it.
QString ValueText(const char* key, const Record& r)
{
    const std::string k = key;
    const auto num = [](int32_t v) { return QString::fromStdString(win32::FormatC("%d", v)); };
    // Six decimals, so 0.1 is written as "0.100000".
    const auto flt = [](float v) { return QString::fromStdString(win32::FormatC("%f", double(v))); };
    if (k == "ExposureTime") return flt(r.exposureSeconds);
    if (k == "DefaultDetectorTemperature") return flt(r.detectorTemperature);
    if (k == "ControllerName") return r.controllerName.left(kFactoryTextLength);
    if (k == "QVInvoiceNumber") return r.invoiceNumber.left(kFactoryTextLength);
    if (k == "ControllerSerialNumber") return r.controllerSerialNumber.left(kFactoryTextLength);
    if (k == "DetectorSerialNumber") return r.detectorSerialNumber.left(kFactoryTextLength);
    if (k == "SystemCreationDate") return r.creationDate.left(kFactoryTextLength);
    if (k == "TypeOfPulser") return r.pulserType.left(kFactoryTextLength);
    // The last digit picks the text: "COMMENT3" gives '3' - '1' = 2, the third element. This holds
    // for single-digit numbers from 1 up to the size of the array.
    if (k.rfind("COMMENT", 0) == 0) return r.comments[k.back() - '1'].left(kFactoryCommentLength);
    struct Field
    {
        const char* key;
        int32_t Record::*field;
    };
    // Two keys may share a field: ControllerSpeed and DefaultADCtype both write adcType, the first
    // with a comment naming it. The loader reads only DefaultADCtype.
    static const Field fields[] = {
        {"ControllerType", &Record::controllerType},
        {"ControllerVersion", &Record::controllerVersion},
        {"DetectorType", &Record::detectorType},
        {"InterfaceType", &Record::interfaceType},
        {"ControllerSpeed", &Record::adcType},
        {"DefaultHWLUTtype", &Record::hwLutType},
        {"IOaddress", &Record::ioAddress},
        {"InterruptLevel", &Record::interruptLevel},
        {"DefaultADCtype", &Record::adcType},
        {"DefaultADCrate", &Record::adcRate},
        {"DefaultADCresolution", &Record::adcResolution},
        {"ComputerBus", &Record::computerBus},
        {"DefaultControllerGain", &Record::gain},
        {"DefaultEdgeTrigger", &Record::edgeTrigger},
        {"DefaultBitAdjust", &Record::bitAdjust},
        {"DefaultShutterType", &Record::shutterType},
        {"DefaultReadoutMode", &Record::readoutMode},
        {"UserDefinedChip", &Record::userDefinedChip},
        {"UserDefinedTiming", &Record::userDefinedTiming},
        {"DefaultActiveRows", &Record::activeRows},
        {"DefaultActiveColumns", &Record::activeColumns},
        {"DefaultRowPreDummies", &Record::rowPreDummies},
        {"DefaultRowPostDummies", &Record::rowPostDummies},
        {"DefaultColumnPreDummies", &Record::columnPreDummies},
        {"DefaultColumnPostDummies", &Record::columnPostDummies},
        {"DefaultHeadSelect", &Record::headSelect},
        {"DefaultHeadStyle", &Record::headStyle},
        {"DefaultSpecial1Mhz", &Record::special1Mhz},
        {"DefaultHorzPhase", &Record::horzPhase},
        {"DefaultHorzCurrentClk", &Record::horzCurrentClock},
        {"DefaultVertPhase", &Record::vertPhase},
        {"DefaultVertCurrentClk", &Record::vertCurrentClock},
        {"DefaultMinBlkSize", &Record::minBlockSize},
        {"DefaultNumberMinBlocks", &Record::numberMinBlocks},
        {"DefaultNumberOfStripsPerClean", &Record::stripsPerClean},
        {"DefaultRotateFlag", &Record::rotate},
        {"DefaultReverseFlag", &Record::reverse},
        {"DefaultFlipFlag", &Record::flip},
        {"GPIBaddress", &Record::gpibAddress},
        {"ControllerGPIBaddress", &Record::controllerGpibAddress},
        {"DefaultImageDisplay", &Record::imageDisplay},
    };
    for (const Field& f : fields)
        if (k == f.key) return num(r.*f.field);
    // A key found nowhere gives an empty value, not an error.
    return QString();
}

int32_t IntValue(const char* key, const Record& r)
{
    // Goes through the written text, so the comment is chosen for exactly the value in the file.
    // Texts and "%f" numbers such as "0.100000" give 0, which does not matter because their rows
    // ask for no comment.
    return int32_t(ValueText(key, r).toLong());
}

// All values start in one column: one past the longest key of the file.
int ValueColumn()
{
    // Starts with a key of the "Information" section that neither table holds, then takes both
    // tables, so a key that is only read widens the column as well.
    std::size_t longest = std::strlen("OriginalCustomerName");
    for (const WriteKey& k : kWriteKeys)
        longest = std::max(longest, std::strlen(k.key));
    for (const LoadKey& k : kLoadKeys)
        longest = std::max(longest, std::strlen(k.key));
    // With "DefaultNumberOfStripsPerClean" as the longest key, 29 characters, the column is 30.
    return int(longest) + 1;
}

// "%*s%-*s%s%s": the padding after "key=", the value in its field, then ";" and the comment.
std::string AlignedLine(int column, const char* key, const QString& value, const QString& comment)
{
    // At column 30, "GPIBaddress" (11 characters) gets 19 blanks and "ExposureTime" (12) gets 18,
    // so both values start at the same place. A key too long for the column still gets one blank.
    const int pad = std::max(1, column - int(std::strlen(key)));
    const std::string v = Std(value);
    if (comment.isEmpty()) return win32::FormatC("%*s%s", pad, "", v.c_str());
    // Comments line up after a field of 15. A longer value gets two blanks of its own: 20 bytes
    // make a field of 22. A value of exactly 15 is followed directly by the semicolon, which
    // LeadingNumber also stops at.
    const int width = v.size() > 15 ? int(v.size()) + 2 : 15;
    return win32::FormatC("%*s%-*s%s%s", pad, "", width, v.c_str(), ";", Std(comment).c_str());
}

} // namespace

// Writes a file with a single controller section, one key at a time. It ends at the first failure,
// and the lines written before that stay in the file. Answers false also when the user declines to
// overwrite.
bool WriteFactoryIniFile(const QString& requestedPath, const QString* customer, const Record& record)
{
    std::string path = requestedPath.isEmpty() ? Std(GetFactoryIniFileName(true)) : Std(requestedPath);
    if (path.empty()) return false;
    // A bare name goes to the data folder without a search, unlike in ResolveIniPath.
    if (path.find('/') == std::string::npos) path = win32::DataFolder() + path;
    const QString qpath = QString::fromStdString(path);
    // The warning is a question, and its answer decides. After a yes the file is not emptied; keys
    // are replaced one by one, so keys that are not written now keep their old values.
    if (win32::FileExists(path) &&
        !ReportExpMessage(fw::SEV_WARNING, QStringLiteral("File %1 already exists! Overwrite ?").arg(qpath)))
        return false;
    // May be null. The rows tied to a controller parameter are then skipped, and the rest is
    // written from the record.
    ControllerFunctionTable* c = GetCurrentController();
    const int column = ValueColumn();
    // Reports the failing key itself, so callers only have to return.
    const auto writeLine = [&](const char* section, const char* key, const QString& value,
                               const QString& comment) {
        if (win32::WritePrivateProfileString(section, key, AlignedLine(column, key, value, comment).c_str(),
                                             path.c_str()))
            return true;
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Error Writing %1").arg(QLatin1String(key)));
        return false;
    };

    // The lowest version ReadFactorySection accepts; a smaller number would make the file
    // unreadable for it.
    if (!writeLine(kInformation, "INI_Version", QStringLiteral("2.0"), {})) return false;
    if (!writeLine(kInformation, "INI_FileCreatedBy", FactoryCreatedByText(record.createdByTextId), {}))
        return false;
    // A null customer leaves the key out, which the loader allows; an empty text writes the key
    // without a value.
    if (customer && !writeLine(kInformation, "OriginalCustomerName", customer->left(kFactoryTextLength), {}))
        return false;
    // Goes with the fixed section name below: the loader refuses a controller number above this
    // count, so such a file is loaded with 0 or 1.
    if (!writeLine(kInformation, "NumberOfControllers", QStringLiteral("1"), {})) return false;
    const std::string section = "Controller 1";
    // Records which controller the values came from, although the section is numbered 1. The load
    // table does not read this key.
    if (!writeLine(section.c_str(), "Controller", QString::number(record.controllerNumber), {})) return false;

    for (const WriteKey& k : kWriteKeys) {
        if (k.paramId) {
            ParamInfo info{};
            // Leaves out what the current controller does not offer, so the written keys vary with
            // the controller.
            if (!c || !GetControllerParamInfo(c, k.paramId, &info)) continue;
        }
        const QString value = ValueText(k.key, record);
        QString comment;
        char text[512] = {0};
        const int32_t v = IntValue(k.key, record);
        switch (k.comment) {
        case Comment::None:
            break;
        case Comment::Model:
            // An unknown type gives a null name and so an empty comment, which ends the writing
            // below.
            if (const char* name = hw::ControllerTypeName(v)) comment = QString::fromLatin1(name);
            break;
        case Comment::ControllerText:
            if (GetControllerEnumString(k.textId, v, text, sizeof text)) comment = QString::fromLatin1(text);
            break;
        case Comment::IoAddress:
            // Without a text for the address it is shown in hexadecimal: 1792 becomes "700H".
            comment = GetControllerEnumString(k.textId, v, text, sizeof text)
                          ? QString::fromLatin1(text)
                          : QString::fromStdString(win32::FormatC("%xH", unsigned(v)));
            break;
        case Comment::Bus:
            // The range is checked first, as the record may come from a caller with any number in
            // it.
            if (v >= 0 && v < int32_t(std::size(kBusNames))) comment = QString::fromLatin1(kBusNames[v]);
            break;
        case Comment::Flag:
            if (v == 0 || v == 1) comment = QString::fromLatin1(v ? "On" : "Off");
            break;
        }
        // A coded value that cannot be explained is treated as an error and not written without
        // its comment. This is checked before the line goes out, so the offending key is not in
        // the file unless it was there before.
        if (k.comment != Comment::None && comment.isEmpty()) {
            ReportExpMessage(fw::SEV_ERROR,
                             QStringLiteral("Can't Find Value String For %1").arg(QLatin1String(k.key)));
            return false;
        }
        if (!writeLine(section.c_str(), k.key, value, comment)) return false;
    }
    return true;
}

/*
 * Moves a pulser's settings between its record and a numbered registry key by walking one table,
 * kEntries, whose rows tie a value name to a field, a form and a default. Loading reads each row,
 * checks it and falls back to SetDefault; saving writes the same rows back. The calibration
 * travels separately, straight between the key and the generator. Value and key names are texts
 * looked up by number from the timing library, so instance keys can be reached only while the
 * library is bound. Instance numbers start at 1, and 0 means none. The bracket source and the
 * active pulser record are shared state, and loading works without either.
 */
#include "timing/PulserSettings.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "timing/PulserRegistry.h"
#include "timing/PulserValueTable.h"
#include "libs/qvtg/TgParams.h"
#include "timing/TimingGenerator.h"
#include "ui/RegistryHelpers.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace timing {
namespace {

// Asks the current camera for its bracket. While it is null, loading treats the program as having
// no camera.
bool (*g_bracketSource)(bool*, int32_t*) = nullptr;

// Can be null, so both loading and saving test the result before they touch the options.
ActivePulserRecord* ActiveRecord()
{
    return GetActivePulserRecord();
}

using pulser_values::Default;
using pulser_values::Form;

using FieldRef = void* (*)(PulserInstance&);

// One row of the table. The form must match the real type of the field, because the accessor
// returns an untyped pointer and Store, ReadEntry and WriteEntry cast it by form alone. A wrong
// form would read or write the wrong number of bytes.
struct Entry
{
    // Number of the library text that names the registry value. Changing it makes settings already
    // stored under the other name count as missing.
    int16_t text;
    Form form;
    FieldRef field;
    Default kind;
    // Used for rows of the Library kind: the parameter whose default fills a missing value and
    // whose range Usable checks for counts.
    int32_t libraryId;
    // Used by Constant rows only, and ignored there for text 173, which takes the type being
    // loaded.
    double constant;
    bool whole;     // the library default cut to a 16-bit whole number
    // Null when the row has no units. Otherwise it must point to a 16-bit field, since SetDefault
    // writes it as int16_t.
    FieldRef units; // a second field set with it
    int16_t unitsValue;
    bool counted; // a missing value marks the load incomplete
};

// Makes a captureless lambda, which converts to the plain function pointer FieldRef. Rows can then
// name a field without depending on its offset or type.
#define FIELD(member) [](PulserInstance& r) -> void* { return &r.member; }

// The values of an instance key in the order the load reads them.
const Entry kEntries[] = {
#include "timing/PulserValueTable.inc"
};

#undef FIELD

// The seven options of the active pulser record, by their own names.
struct OptionValue
{
    const char* name;
    int32_t ActivePulserRecord::*flag;
};
// The names are the registry value names themselves, not library texts. The last one is also read
// and written by the calibration functions at the end, so the two spellings must stay equal.
const OptionValue kOptionFlags[] = {
    {"Check Pulse Width Delay Flag", &ActivePulserRecord::checkWidthAndDelay},
    {"Save Seq Values To File Flag", &ActivePulserRecord::saveSequenceValues},
    {"Use Default Seq File Name Flag", &ActivePulserRecord::useDefaultFileName},
    {"Seq File Disp Overwrite Msg Flag", &ActivePulserRecord::showOverwriteMessage},
    {"Seq File Disp File Saved Msg Flag", &ActivePulserRecord::showFileSavedMessage},
    {"Use NVRAM Calibration", &ActivePulserRecord::useNvramCalibration},
};
constexpr const char* kSequenceFileNameValue = "Sequence Values File Name";

// Returns the bytes by value. A caller that needs the pointer beyond one call has to keep the
// array in a variable, as ReadEntry does.
QByteArray Name(int16_t textId)
{
    return PulserValueName(textId).toLatin1();
}

// Leaves *value alone when the library is not bound or the parameter is not available.
// LibraryDefaultOr relies on this: it presets the fallback and ignores the result.
bool LibraryDefault(intptr_t generator, int32_t id, double* value)
{
    QvtgRange range{};
    if (!IsTimingGeneratorBound() || !TG().QVTG_IsAvail(uint32_t(generator), id, &range)) return false;
    *value = range.defaultValue;
    return true;
}

double LibraryDefaultOr(intptr_t generator, int32_t id, double fallback)
{
    double value = fallback;
    LibraryDefault(generator, id, &value);
    return value;
}

// Stores a number into a field of the entry's form.
void Store(const Entry& e, PulserInstance& r, double value)
{
    // Whole-number forms drop the fraction, so 2.7 is stored as 2. Text fields are left as they
    // are, because no number can fill them.
    void* p = e.field(r);
    switch (e.form) {
    case Form::I16:
        *static_cast<int16_t*>(p) = int16_t(value);
        break;
    case Form::I32:
        *static_cast<int32_t*>(p) = int32_t(value);
        break;
    case Form::U32:
        *static_cast<uint32_t*>(p) = uint32_t(value);
        break;
    case Form::F64:
        *static_cast<double*>(p) = value;
        break;
    case Form::Text:
        break;
    }
}

// Reads straight into the record's field, so a value that Usable then rejects is already in place.
// The caller must follow a rejection with SetDefault to replace it.
bool ReadEntry(win32::HKEY key, const Entry& e, PulserInstance& r)
{
    const QByteArray name = Name(e.text);
    void* p = e.field(r);
    switch (e.form) {
    case Form::I16:
        return ReadRegistryData(key, name.constData(), static_cast<int16_t*>(p), true);
    case Form::I32:
        return ReadRegistryData(key, name.constData(), static_cast<int32_t*>(p), true);
    case Form::U32:
        return ReadRegistryData(key, name.constData(), static_cast<uint32_t*>(p), true);
    case Form::F64:
        return ReadRegistryData(key, name.constData(), static_cast<double*>(p), true);
    case Form::Text:
        return ReadRegistryString(key, name.constData(), *static_cast<QString*>(p), true);
    }
    return false;
}

void WriteEntry(win32::HKEY key, const Entry& e, const PulserInstance& record)
{
    const QByteArray name = Name(e.text);
    auto& r = const_cast<PulserInstance&>(record); // the accessor only reads here
    void* p = e.field(r);
    switch (e.form) {
    case Form::I16:
        WriteRegistryData(key, name.constData(), *static_cast<int16_t*>(p), true);
        break;
    case Form::I32:
        WriteRegistryData(key, name.constData(), *static_cast<int32_t*>(p), true);
        break;
    case Form::U32:
        WriteRegistryData(key, name.constData(), *static_cast<uint32_t*>(p), true);
        break;
    case Form::F64:
        WriteRegistryData(key, name.constData(), *static_cast<double*>(p), true);
        break;
    case Form::Text:
        WriteRegistryString(key, name.constData(), static_cast<QString*>(p)->toLatin1().constData(), true);
        break;
    }
}

// The bracket type from the current camera: 1 for a GenIV bracket (2), else 0;
// the library default when the camera cannot say. False without a camera.
bool BracketFromCamera(intptr_t generator, int16_t* bracket)
{
    bool readable = false;
    int32_t value = 0;
    if (!g_bracketSource || !g_bracketSource(&readable, &value)) return false;
    *bracket = readable ? int16_t(value == 2 ? GEN4_BRACKET : ORIGINAL_BRACKET)
                        : int16_t(LibraryDefaultOr(generator, TGC_BRACKET_TYPE, 0));
    return true;
}

const Entry* FindEntry(int16_t text)
{
    for (const Entry& e : kEntries)
        if (e.text == text) return &e;
    return nullptr;
}

// Fills one field when no usable stored value exists. keyOpen tells a single missing value (true)
// from a key that could not be opened at all (false), and the two cases treat fractions and units
// differently.
void SetDefault(const Entry& e, PulserInstance& r, int32_t type, bool keyOpen)
{
    switch (e.kind) {
    case Default::Constant:
        // A record without a stored type is of the type being loaded.
        Store(e, r, e.text == 173 ? double(type) : e.constant);
        return;
    case Default::Name:
        r.name = DefaultPulserName(type);
        return;
    case Default::Bracket:
        Store(e, r, LibraryDefaultOr(r.generator, TGC_BRACKET_TYPE, 0));
        return;
    case Default::PortAddress:
        // The port type goes to the generator first, so that the default address is asked for with
        // that port type in force. r.portType must therefore be settled before this row is
        // reached, which makes the row order matter.
        if (IsTimingGeneratorBound())
            TG().QVTG_SetULongParam(uint32_t(r.generator), TGC_PORT_TYPE, uint32_t(r.portType), 0);
        Store(e, r, LibraryDefaultOr(r.generator, TGC_PORT_ADDRESS, 0));
        return;
    case Default::Library: {
        double value = LibraryDefaultOr(r.generator, e.libraryId, 0);
        // A missing stored value: a whole number, with its units set alongside.
        // An unopenable key keeps the fraction and the library's units (the four
        // Vantor delays, which have no units field here, are still cut).
        const bool vantorDelay = e.units == nullptr;
        // Example for a row marked whole with a library default of 2.7: with the key open it
        // becomes 2 and the units are set. Without the key it stays 2.7 and the units field is not
        // touched. A row without units becomes 2 in both cases.
        if (e.whole && (keyOpen || vantorDelay)) value = double(int16_t(std::trunc(value)));
        Store(e, r, value);
        if (e.units && keyOpen) *static_cast<int16_t*>(e.units(r)) = e.unitsValue;
        return;
    }
    }
}

// A stored value the settings may use: a number, not NaN or infinite, and a count
// (shots, repeats, accumulations: they size the sequence's arrays and loops)
// inside the generator's range. Others are read as missing.
bool Usable(const Entry& e, PulserInstance& r)
{
    // Only floating-point values and library-backed U32 counts are checked; every other row passes
    // as read.
    if (e.form == Form::F64) return std::isfinite(*static_cast<double*>(e.field(r)));
    if (e.form != Form::U32 || e.kind != Default::Library || !IsTimingGeneratorBound()) return true;
    QvtgRange range{};
    // Without a range there is nothing to compare with, so the stored count is accepted.
    if (!TG().QVTG_IsAvail(uint32_t(r.generator), e.libraryId, &range)) return true;
    const double v = *static_cast<uint32_t*>(e.field(r));
    // Both ends are allowed. If the range were 1 to 100, a stored 100 would be kept, while 0 or
    // 500 would be replaced by the library default.
    return v >= range.minimum && v <= range.maximum;
}

} // namespace

// Passing null removes the source, after which loads take the stored bracket again.
void SetBracketSource(bool (*source)(bool*, int32_t*))
{
    g_bracketSource = source;
}

QString PulserValueName(int16_t textId)
{
    QString text;
    GetTGResourceString(text, textId);
    return text;
}

// Falls back to "Unknown" for a type outside the four and also when the library has no text for a
// known one, so the name is never empty.
QString DefaultPulserName(int32_t type)
{
    const int16_t id = type == SRS_DG535    ? 169
                       : type == QV_VANTOR  ? 168
                       : type == QV_STROBIX ? 170
                       : type == QV_KESTRA  ? 216
                                            : 0;
    QString text;
    if (id && GetTGResourceString(text, id) && !text.isEmpty()) return text;
    return QStringLiteral("Unknown");
}

// Numbers below 1 are treated as 1, so a record with instance 0 shares the key of pulser 1.
QString PulserInstanceKeyName(int16_t number)
{
    if (number < 1) number = 1;
    QString format;
    GetTGResourceString(format, 171);
    // The library's format has one integer placeholder; filled here, never handed to printf.
    QString name = format;
    // Only the first placeholder is replaced. A format without one gets the number appended, so
    // that different pulsers still get different keys: an empty format and number 3 give
    // "Pulsers\3".
    const qsizetype at = name.indexOf(QLatin1String("%d"));
    if (at >= 0)
        name.replace(at, 2, QString::number(number));
    else
        name += QString::number(number);
    return QLatin1String(kPulsersKey) + QLatin1Char('\\') + name;
}

bool OpenPulserInstanceKey(win32::HKEY& key, int16_t number)
{
    key = nullptr;
    // The key's name is built from a library text, so without the library no name is tried. On
    // every failure the caller gets a null key and has nothing to close.
    if (!IsTimingGeneratorBound()) return false;
    if (OpenPellamRegistryKey(&key, PulserInstanceKeyName(number).toLatin1().constData())) return true;
    key = nullptr;
    return false;
}

bool CreatePulserInstanceKey(win32::HKEY& key, int16_t number)
{
    key = nullptr;
    if (!IsTimingGeneratorBound()) return false;
    if (CreatePellamRegistryKey(&key, PulserInstanceKeyName(number).toLatin1().constData())) return true;
    key = nullptr;
    return false;
}

namespace {

// Opens and closes the key for each value, which suits single reads. LoadPulserSettings keeps one
// handle open for the whole table instead.
template <class T> bool ReadOne(int16_t number, int16_t textId, T* value)
{
    win32::HKEY key = nullptr;
    if (!value || !OpenPulserInstanceKey(key, number)) return false;
    const bool ok = ReadRegistryData(key, Name(textId).constData(), value, true);
    win32::RegCloseKey(key);
    return ok;
}

// Creates the key when it is missing, and from then on the number counts as taken for
// AssignPulserInstance. True says that the key was opened, not that the value was written.
template <class T> bool WriteOne(int16_t number, int16_t textId, T value)
{
    win32::HKEY key = nullptr;
    if (!CreatePulserInstanceKey(key, number)) return false;
    WriteRegistryData(key, Name(textId).constData(), value, true);
    win32::RegCloseKey(key);
    return true;
}

} // namespace

bool ReadPulserInstanceValue(int16_t n, int16_t id, double* v)
{
    return ReadOne(n, id, v);
}
bool ReadPulserInstanceValue(int16_t n, int16_t id, int16_t* v)
{
    return ReadOne(n, id, v);
}
bool ReadPulserInstanceValue(int16_t n, int16_t id, uint16_t* v)
{
    return ReadOne(n, id, v);
}
bool ReadPulserInstanceValue(int16_t n, int16_t id, int32_t* v)
{
    return ReadOne(n, id, v);
}
bool ReadPulserInstanceValue(int16_t n, int16_t id, uint32_t* v)
{
    return ReadOne(n, id, v);
}
bool WritePulserInstanceValue(int16_t n, int16_t id, double v)
{
    return WriteOne(n, id, v);
}
bool WritePulserInstanceValue(int16_t n, int16_t id, int16_t v)
{
    return WriteOne(n, id, v);
}
bool WritePulserInstanceValue(int16_t n, int16_t id, uint16_t v)
{
    return WriteOne(n, id, v);
}
bool WritePulserInstanceValue(int16_t n, int16_t id, int32_t v)
{
    return WriteOne(n, id, v);
}
bool WritePulserInstanceValue(int16_t n, int16_t id, uint32_t v)
{
    return WriteOne(n, id, v);
}

// Returns true only when the key was opened and no counted row had to fall back to a default. The
// record is filled in either case, so false does not mean it is unusable, except when there is no
// generator or library and nothing was done.
bool LoadPulserSettings(int32_t type, PulserInstance& r, const char* message)
{
    if (!r.generator || !IsTimingGeneratorBound()) return false;
    bool complete = true;
    win32::HKEY key = nullptr;
    if (OpenPulserInstanceKey(key, r.instance)) {
        for (const Entry& e : kEntries) {
            // A bracket reported by the camera skips the stored value and the default alike, so a
            // missing stored bracket does not make the load incomplete then.
            if (e.kind == Default::Bracket) {
                int16_t bracket = 0;
                if (BracketFromCamera(r.generator, &bracket)) {
                    // With a camera its bracket holds, not the stored one, and goes to the generator now.
                    r.bracketType = bracket;
                    TG().QVTG_SetULongParam(uint32_t(r.generator), TGC_BRACKET_TYPE,
                                            uint32_t(int32_t(bracket)), 0);
                    continue;
                }
            }
            if (e.kind == Default::PortAddress)
                TG().QVTG_SetULongParam(uint32_t(r.generator), TGC_PORT_TYPE, uint32_t(r.portType), 0);
            // Missing and unusable values take the same path. Only rows marked counted turn the
            // result to false; the others are defaulted silently.
            if (ReadEntry(key, e, r) && Usable(e, r)) continue;
            SetDefault(e, r, type, true);
            if (e.counted) complete = false;
        }
        if (ActivePulserRecord* a = ActiveRecord()) {
            for (const OptionValue& o : kOptionFlags) {
                int32_t value = 0;
                // A missing option counts as on (1), except the NVRAM calibration, which has to be
                // switched on explicitly and so starts at 0.
                a->*o.flag = ReadRegistryData(key, o.name, &value, true)
                                 ? value
                                 : (o.flag == &ActivePulserRecord::useNvramCalibration ? 0 : 1);
            }
            QString file;
            a->sequenceFileName =
                ReadRegistryString(key, kSequenceFileNameValue, file, true) ? file : QString();
        }
        // Needs the key still open. It sets the generator rather than the record, so when the key
        // cannot be opened the generator keeps the calibration it has.
        ReadGeneratorCalibration(key, r.generator);
        win32::RegCloseKey(key);
    } else {
        // With no key every row takes its default, and the camera is not asked: the bracket comes
        // from the library here.
        for (const Entry& e : kEntries)
            SetDefault(e, r, type, false);
        // These assignments follow the loop so that they hold over anything a row put into the
        // same fields.
        r.activeInstance = 0;
        for (int i = 0; i < 4; ++i) {
            r.channelDelay[i] = LibraryDefaultOr(r.generator, TGC_PULSE_DELAY, 0);
            r.channelWidth[i] = LibraryDefaultOr(r.generator, TGC_PULSE_WIDTH, 0);
            r.channelSwitch[i] = 1;
        }
        r.errorChecking = 1;
        r.commandRepeats = 0;
        r.storedValue200 = 50;
        if (ActivePulserRecord* a = ActiveRecord()) a->ResetOptions();
        complete = false;
    }
    if (!complete && message && *message) fw::MessageBox(QString::fromLatin1(message), QString(), fw::MB_OK);
    return complete;
}

// Writes every row without checking it; bad values are filtered on the next load. The key is
// created when missing, which is how a newly assigned number becomes taken.
void SavePulserSettings(int32_t type, const PulserInstance& record)
{
    if (!record.generator || !IsTimingGeneratorBound()) return;
    win32::HKEY key = nullptr;
    if (!CreatePulserInstanceKey(key, record.instance)) return;
    for (const Entry& e : kEntries)
        WriteEntry(key, e, record);
    // The type's standard name is derived from the type argument and not from the record, whose
    // own name may differ.
    WriteRegistryString(key, Name(174).constData(), DefaultPulserName(type).toLatin1().constData(), true);
    if (const ActivePulserRecord* a = ActiveRecord()) {
        for (const OptionValue& o : kOptionFlags)
            WriteRegistryData(key, o.name, a->*o.flag, true);
        WriteRegistryString(key, kSequenceFileNameValue, a->sequenceFileName.toLatin1().constData(), true);
    }
    // Has to come after the options. It writes the same "Use NVRAM Calibration" value, so the
    // generator's actual state replaces the option's when the generator answers.
    WriteGeneratorCalibration(key, record.generator);
    win32::RegCloseKey(key);
}

// Counts all direct subkeys whatever their names, so the result helps to bound a search but is not
// a count of valid pulsers. Any failure gives 0.
int32_t CountPulserKeys()
{
    win32::HKEY key = nullptr;
    if (!OpenPellamRegistryKey(&key, kPulsersKey)) return 0;
    win32::DWORD subKeys = 0;
    if (win32::RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr) != win32::ERROR_SUCCESS)
        subKeys = 0;
    win32::RegCloseKey(key);
    return int32_t(subKeys);
}

namespace {

bool InstanceKeyExists(int16_t number)
{
    win32::HKEY key = nullptr;
    if (!OpenPulserInstanceKey(key, number)) return false;
    win32::RegCloseKey(key);
    return true;
}

// Every number the program can have handed out: the counter, or the key count
// when that is larger.
int32_t ScanLimit()
{
    int32_t counter = 0;
    // A missing or zero counter means that no number was handed out, and the scan is skipped even
    // if keys exist.
    if (!ReadPulserRegValue(kNumberOfPulsersValue, &counter) || counter <= 0) return 0;
    // A counter of 2 with five keys gives 5. The cap keeps each scanned number within int16_t, the
    // type of an instance number.
    return std::min<int32_t>(std::max(counter, CountPulserKeys()), INT16_MAX);
}

} // namespace

// Returns the lowest number whose key holds the type, or 0. Gaps in the numbering are passed over,
// so a removed pulser does not end the search.
int16_t FindPulserInstance(int32_t type)
{
    const int32_t limit = ScanLimit();
    const QByteArray typeName = Name(173);
    for (int32_t n = 1; n <= limit; ++n) {
        win32::HKEY key = nullptr;
        if (!OpenPulserInstanceKey(key, int16_t(n))) continue;
        int32_t stored = 0;
        const bool read = ReadRegistryData(key, typeName.constData(), &stored, false);
        win32::RegCloseKey(key);
        // Stored as two bytes: only the low half carries the type.
        if (read && int16_t(stored) == type) return int16_t(n);
    }
    return 0;
}

// Without loadAndSave the number is only proposed: no key is made and record.instance is not set.
// A second call returns the same number until something creates its key.
int16_t AssignPulserInstance(PulserInstance& record, int32_t type, bool loadAndSave)
{
    if (!record.generator) return 0;
    int32_t counter = 0;
    if (!ReadPulserRegValue(kNumberOfPulsersValue, &counter) || counter < 0) counter = 0;
    // The lowest free number: a number already used would overwrite that pulser.
    int16_t number = 1;
    while (number < INT16_MAX && InstanceKeyExists(number))
        ++number;
    // The counter never goes down here. With keys 1 and 3 and a counter of 3, the new pulser gets
    // 2 and the counter stays 3, so pulser 3 is still found by the scan.
    WritePulserRegValue(kNumberOfPulsersValue, std::max<int32_t>(counter, number));
    if (loadAndSave) {
        record.instance = number;
        // The number was chosen because its key does not open, so this load fills the record with
        // defaults. The null message keeps it from reporting that as a problem; the save then
        // creates the key.
        LoadPulserSettings(type, record, nullptr);
        SavePulserSettings(type, record);
    }
    return number;
}

void CleanPulserKeys()
{
    int32_t counter = 0;
    // The counter serves as the mark that numbered keys are in use. Once it can be read, the
    // conversion does not run again.
    if (ReadPulserRegValue(kNumberOfPulsersValue, &counter)) return;
    struct Older
    {
        int16_t text;
        int16_t type;
    };
    for (const Older older : {Older{107, QV_VANTOR}, Older{129, SRS_DG535}}) {
        int32_t active = 0;
        if (!ReadPulserRegValue(kActivePulserValue, &active)) active = 0;
        const QByteArray olderName = QByteArray(kPulsersKey) + '\\' + Name(older.text);
        win32::HKEY source = nullptr;
        if (!OpenPellamRegistryKey(&source, olderName.constData())) continue;
        int32_t number = 0;
        // Read afresh on each pass, because the previous pass may have raised the counter. If both
        // older keys exist, the Vantor gets 1 and the DG535 gets 2; if only one exists, it gets 1.
        number = ReadPulserRegValue(kNumberOfPulsersValue, &number) ? number + 1 : 1;
        win32::HKEY target = nullptr;
        if (CreatePulserInstanceKey(target, int16_t(number))) {
            // Each value keeps its own type: a text copied as binary would never load again.
            for (win32::DWORD i = 0;; ++i) {
                char name[256];
                win32::DWORD nameSize = sizeof name, valueType = 0, size = 0;
                if (win32::RegEnumValue(source, i, name, &nameSize, nullptr, &valueType, nullptr, &size) !=
                    win32::ERROR_SUCCESS)
                    break;
                std::vector<win32::BYTE> data(size);
                win32::DWORD got = size;
                // The enumeration passed no data buffer and so delivered only name, type and size;
                // the bytes are fetched here into a buffer of that size. A value that cannot be
                // read is skipped and the rest are still copied.
                if (win32::RegQueryValueEx(source, name, nullptr, &valueType, data.data(), &got) !=
                    win32::ERROR_SUCCESS)
                    continue;
                win32::RegSetValueEx(target, name, 0, valueType, data.data(), got);
            }
            // Written after the copy, so that the type, the names and the active mark win over
            // values of the same name taken from the older key.
            WriteRegistryData(target, Name(173).constData(), int16_t(older.type), true);
            const QByteArray defaultName = DefaultPulserName(older.type).toLatin1();
            WriteRegistryString(target, Name(174).constData(), defaultName.constData(), true);
            WriteRegistryString(target, Name(175).constData(), defaultName.constData(), true);
            WriteRegistryData(target, Name(176).constData(), int32_t(active == older.type ? 1 : 0), true);
            win32::RegCloseKey(target);
            WritePulserRegValue(kNumberOfPulsersValue, number);
        }
        // Closed before the delete, since Windows keeps a deleted key until its last handle is
        // closed.
        win32::RegCloseKey(source);
        DeletePellamRegistryKey(olderName.constData());
    }
}

namespace {

// The fine-delay resolutions of a generator and the texts naming them in the registry.
constexpr std::pair<int16_t, int32_t> kFineResolutions[] = {
    {196, TGC_FINE_DEL_RES_GATE_START}, {197, TGC_FINE_DEL_RES_GATE_END}, {198, TGC_FINE_DEL_RES_AUX}};

} // namespace

// Hands stored values to the generator one by one. A value that is missing leaves the generator's
// current setting in place, and a refused one does not stop the others.
void ReadGeneratorCalibration(win32::HKEY key, intptr_t generator)
{
    if (!key || !generator || !IsTimingGeneratorBound()) return;
    const uint32_t g = uint32_t(generator);
    ReadTGErrorCode(g);
    for (auto [text, id] : kFineResolutions) {
        double value = 0;
        if (!ReadRegistryData(key, Name(text).constData(), &value, false)) continue;
        TG().QVTG_SetDoubleParam(g, id, value, 0);
        ReadTGErrorCode(g);
    }
    int32_t calibration = 0;
    if (ReadRegistryData(key, "Use NVRAM Calibration", &calibration, false)) {
        TG().QVTG_SetULongParam(g, TGC_CLB_ACTIVE, uint32_t(calibration), 0);
        ReadTGErrorCode(g);
    }
}

void WriteGeneratorCalibration(win32::HKEY key, intptr_t generator)
{
    if (!key || !generator || !IsTimingGeneratorBound()) return;
    const uint32_t g = uint32_t(generator);
    ReadTGErrorCode(g);
    for (auto [text, id] : kFineResolutions) {
        double value = 0;
        const bool read = TG().QVTG_GetDoubleParam(g, id, &value, 0);
        // Written only if the call succeeded and the error code after it is 0. Otherwise the value
        // already in the registry stays, instead of being replaced by the initial 0.
        if (ReadTGErrorCode(g) == 0 && read) WriteRegistryData(key, Name(text).constData(), value, true);
    }
    uint32_t active = 0;
    const bool read = TG().QVTG_GetULongParam(g, TGC_CLB_ACTIVE, &active, 0);
    if (ReadTGErrorCode(g) == 0 && read)
        WriteRegistryData(key, "Use NVRAM Calibration", int32_t(active), true);
}

} // namespace timing

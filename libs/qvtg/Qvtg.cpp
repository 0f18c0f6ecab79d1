// The simulated timing-generator library: per model a parameter table, the
// generators' stored values, the process steps over a Port, sequence arrays,
// the Strobix NVRAM image and trigger count, and a call log. One mutex guards
// everything, so the run thread's QVTG_SetGateLive may meet the user interface.
#include "libs/nvram/Nvram.h"
#include "libs/qvtg/QvtgApi.h"
#include "libs/qvtg/ResourceTexts.h"
#include "libs/qvtg/SimPort.h"
#include "libs/qvtg/TgParams.h"
#include "libs/qvtg/TimeUnits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using qvtg::Port;
using qvtg::SimInstrument;

// One row of a model's parameter table. The kind decides which getters and setters accept the id;
// the setters check the limits or the member list, while the increment is only reported by
// QVTG_IsAvail.
struct ParamDef
{
    int32_t id;
    int32_t kind;
    double minimum;
    double maximum;
    double defaultValue;
    double increment;
    std::vector<int32_t> members; // enumerations
    // Refused by the public setters. The library itself still changes such values by writing
    // Generator::numbers directly, as GenerateSequence does for TGC_CIRCUIT_IN_USE.
    bool readOnly;
};

// Also serves as a marker: UnitsOf and QVTG_GetEnumString recognise a units parameter by comparing
// its members with this list, so an unrelated enumeration must not use the same members in the
// same order.
const std::vector<int32_t> kUnits{1, 2, 3, 4, 5, 7, 8};

ParamDef U(int32_t id, double lo, double hi, double def, bool ro = false)
{
    return {id, QVTG_DATA_ULONG, lo, hi, def, 1, {}, ro};
}
ParamDef D(int32_t id, double lo, double hi, double def, double inc, bool ro = false)
{
    return {id, QVTG_DATA_DOUBLE, lo, hi, def, inc, {}, ro};
}
// The range is taken from the members, so the list must not be empty. It is only descriptive: {-1,
// 0, 1} reports -1 to 1, but QVTG_SetULongParam tests membership, not the range.
ParamDef E(int32_t id, std::vector<int32_t> members, double def)
{
    const double lo = *std::min_element(members.begin(), members.end());
    const double hi = *std::max_element(members.begin(), members.end());
    return {id, QVTG_DATA_ENUM, lo, hi, def, 1, std::move(members), false};
}
ParamDef T(int32_t id)
{
    return {id, QVTG_DATA_TEXT, 0, 0, 0, 0, {}, false};
}
// The value is the address of a caller's array, so the zero limits mean nothing;
// QVTG_SetULongParam handles this kind before it reaches the range check.
ParamDef A(int32_t id)
{
    return {id, QVTG_DATA_ARRAY, 0, 0, 0, 0, {}, false};
}
// A units id: its default is the unit the limits of the value before it are stated in.
ParamDef Units(int32_t id, double def)
{
    return E(id, kUnits, def);
}

// Parameters every model has.
void AddCommon(std::vector<ParamDef>& t, int32_t defaultPort, bool sequences)
{
    t.push_back(E(TGC_TRIGGER_MODE, {0, 1}, 0));
    t.push_back(D(TGC_TRIG_FREQUENCY, 1, 100000, 1000, 1));
    t.push_back(D(TGC_EXT_TRIG_THRESHOLD, -2.5, 2.5, 0.5, 0.1));
    t.push_back(E(TGC_SLOPE, {0, 1}, 1));
    t.push_back(E(TGC_TERMINATION, {0, 1}, 1));
    t.push_back(E(TGC_COUPLING, {0, 1}, 1));
    t.push_back(D(TGC_PULSE_WIDTH, 1, 1e9, 100, 1));
    // UnitsOf finds the units at the value's id + 1, so a units id must directly follow the id of
    // the value it belongs to.
    t.push_back(Units(TGC_PULSE_WIDTH_UNITS, 7));
    t.push_back(D(TGC_PULSE_DELAY, 0, 1e9, 0, 1));
    t.push_back(Units(TGC_PULSE_DELAY_UNITS, 7));
    t.push_back(E(TGC_PULSING_MODE, {0, 1}, 0));
    t.push_back(E(TGC_PORT_TYPE, {QVTG_PORT_GPIB, QVTG_PORT_SERIAL, QVTG_PORT_OFFLINE}, defaultPort));
    t.push_back(T(TGC_PORT_NAME));
    t.push_back(U(TGC_PORT_ADDRESS, 0, 30, defaultPort == QVTG_PORT_GPIB ? 15 : 1));
    t.push_back(U(TGC_CHECK_ERROR, 0, 1, 1));
    t.push_back(U(TGC_ERROR_CODE, 0, 4294967295.0, 0, true));
    t.push_back(U(TGC_NUM_COMMAND_REPEATS, 0, 10, 0));
    t.push_back(E(TGC_BRACKET_TYPE, {-1, 0, 1}, 0));
    t.push_back(U(TGC_BRACKET_PULSE, 0, 1, 0));
    // A model without sequences stops here. Value answers 0 for an id that has no row, and
    // HasProcess must refuse the sequence steps for the same model.
    if (!sequences) return;
    t.push_back(U(TGC_SEQ_METHOD, 0, 1, 1));
    t.push_back(U(TGC_SEQ_NUM_SHOTS, 1, 1000000, 10));
    t.push_back(E(TGC_SEQ_INC_TYPE, {1, 2}, 1));
    for (int32_t id : {TGC_SEQ_WIDTH_START, TGC_SEQ_WIDTH_END, TGC_SEQ_DELAY_START, TGC_SEQ_DELAY_END}) {
        // Widths start at 100 and delays at 0, both in the unit of the row added next under id +
        // 1.
        t.push_back(D(id, 0, 1e9, id == TGC_SEQ_WIDTH_START || id == TGC_SEQ_WIDTH_END ? 100 : 0, 1));
        t.push_back(Units(id + 1, 7));
    }
    t.push_back(D(TGC_SEQ_FX_WIDTH_INC, 0, 1e9, 0, 1));
    t.push_back(Units(TGC_SEQ_FX_WIDTH_INC_UNITS, 7));
    t.push_back(D(TGC_SEQ_FX_DELAY_INC, 0, 1e9, 0, 1));
    t.push_back(Units(TGC_SEQ_FX_DELAY_INC_UNITS, 7));
    t.push_back(U(TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, 1, 65535, 1));
    t.push_back(U(TGC_SEQ_ACCUM_REPEAT_SEQUENCE, 1, 65535, 1));
    t.push_back(D(TGC_SEQ_FAST_TIMECONSTANT, 0, 1e6, 1, 0.1));
    t.push_back(Units(TGC_SEQ_FAST_TIMECONSTANTUNITS, 1));
    t.push_back(D(TGC_SEQ_FAST_AMPLITUDE, 0, 1, 1, 0.01));
    t.push_back(D(TGC_SEQ_SLOW_TIMECONSTANT, 0, 1e6, 10, 0.1));
    t.push_back(Units(TGC_SEQ_SLOW_TIMECONSTANTUNITS, 1));
    t.push_back(D(TGC_SEQ_SLOW_AMPLITUDE, 0, 1, 0, 0.01));
    t.push_back(A(TGC_SEQ_DELAY_ARRAY_HANDLE));
    t.push_back(A(TGC_SEQ_WIDTH_ARRAY_HANDLE));
    t.push_back(A(TGC_SEQ_AUX_ARRAY_HANDLE));          // doubles
    t.push_back(A(TGC_SEQ_ONCHIP_ACCUM_ARRAY_HANDLE)); // 32-bit integers
    t.push_back(A(TGC_SEQ_CIRCUIT_ARRAY_HANDLE));
    t.push_back(Units(TGC_SEQ_ARRAY_UNITS, 2));
    t.push_back(U(TGC_CIRCUIT_IN_USE, 0, 3, 0, true));
}

std::vector<ParamDef> BuildTable(int32_t type)
{
    std::vector<ParamDef> t;
    switch (type) {
    case QV_VANTOR:
        AddCommon(t, QVTG_PORT_SERIAL, true);
        t.push_back(E(TGC_GATINGMODE, {0, 1}, 1));
        t.push_back(E(TGC_DELTRIGSYNC_MODE, {0, 1}, 0));
        t.push_back(E(TGC_AUXTRIGSYNC_MODE, {0, 1}, 0));
        for (int32_t id : {TGC_DEL_TRIGTOTRIG, TGC_DEL_TRIGTOGATE, TGC_AUX_TRIGTOTRIG, TGC_AUX_TRIGTOGATE}) {
            t.push_back(D(id, 0, 1e6, 25, 1));
            t.push_back(Units(id + 1, 7));
        }
        t.push_back(D(TGC_FRONTPANEL_VIEWRATE, 0, 100, 10, 1));
        break;
    case QV_STROBIX:
        AddCommon(t, QVTG_PORT_SERIAL, true);
        t.push_back(E(TGC_PULSE_DELAY_FROM, {STROBIX_EXT_TRIG_IN, STROBIX_T0_OUT}, STROBIX_EXT_TRIG_IN));
        t.push_back(U(TGC_BURST_COUNTS, 1, 32767, 1));
        t.push_back(U(TGC_BURST_ACTIVE, 0, 1, 0));
        t.push_back(D(TGC_BURST_PERIOD, 0.01, 1e6, 1, 0.01));
        t.push_back(D(TGC_AUX_DELAY, 0, 1e9, 0, 1));
        t.push_back(Units(TGC_AUX_DELAY_UNITS, 7));
        t.push_back(U(TGC_TRIGGER_COUNT, 0, 4294967295.0, 0, true));
        t.push_back(E(TGC_TRIGGER_COUNT_TYPE, {1, 2}, 1));
        t.push_back(E(TGC_BRACKET_START_TYPE, {0, 1}, 0));
        t.push_back(D(TGC_ANTICIPATE_TIME, 0, 10000, 0, 1));
        t.push_back(U(TGC_ANTICIPATE_ACTIVE, 0, 1, 0));
        t.push_back(U(TGC_ON_CHIP_ACCUM, 1, 65535, 1));
        t.push_back(D(TGC_TEMPERATURE, -40, 125, 25, 0.1, true));
        t.push_back(T(TGC_NVRAM));
        for (int32_t id : {TGC_FINE_DEL_RES_GATE_START, TGC_FINE_DEL_RES_GATE_END, TGC_FINE_DEL_RES_AUX})
            t.push_back(D(id, 0, 1000, 10, 0.001));
        t.push_back(A(TGC_RAMCNTR_ARRAY));
        t.push_back(U(TGC_CLB_ACTIVE, 0, 1, 0));
        t.push_back(A(TGC_CLB_SET_WIDTH_ARRAY_HANDLE));
        t.push_back(A(TGC_CLB_FWHM_ARRAY_HANDLE));
        t.push_back(A(TGC_CLB_MIN_PROP_ARRAY_HANDLE));
        t.push_back(U(TGC_CLB_ARRAY_SIZE, 0, 256, 0));
        t.push_back(U(TGC_MAX_CLB_ARRAY_SIZE, 256, 256, 256, true));
        t.push_back(D(TGC_CLB_2NS_BD_PROP_DEL, 0, 1000, 0, 0.001));
        t.push_back(U(TGC_CONNECTED_TO, 0, 1, 0));
        t.push_back(U(TGC_INSTR_CLB_ACTIVE, 0, 1, 0));
        t.push_back(U(TGC_USE_FIXED_GATE, 0, 1, 0));
        t.push_back(U(TGC_INTERNAL_SYNC_TO_BP, 0, 1, 0));
        // The Strobix states its gate width in microseconds, with a fraction.
        for (ParamDef& p : t) {
            // TimeInRange reads the unit of the limits from the units row's default, so this
            // change also moves the width limits: 1 to 1e9 now means microseconds, and a width of
            // 500 ns falls below the minimum on this model.
            if (p.id == TGC_PULSE_WIDTH) p.defaultValue = 10.5;
            if (p.id == TGC_PULSE_WIDTH_UNITS) p.defaultValue = TG_UNITS_MICROSECONDS;
        }
        break;
    case SRS_DG535:
        AddCommon(t, QVTG_PORT_GPIB, true);
        t.push_back(T(TGC_LL_STRING));
        break;
    case QV_KESTRA:
        AddCommon(t, QVTG_PORT_SERIAL, false);
        t.push_back(U(TGC_REGISTER_ADDRESS, 0, 255, 0));
        t.push_back(U(TGC_REGISTER_VALUE, 0, 4294967295.0, 0));
        for (int32_t id : {TGC_KESTRA_USE_DELAY, TGC_KESTRA_USE_WIDTH})
            t.push_back(U(id, 0, 1, 1));
        t.push_back(U(TGC_KESTRA_TRIG_SPEC, 0, 1, 0));  // which main trigger the trigger values go to
        t.push_back(U(TGC_KESTRA_CHNNL_SPEC, 0, 3, 0)); // which channel the gate values go to
        break;
    default:
        break; // QVTG_NONE: a generator with nothing to set
    }
    return t;
}

// All tables are built on the first call and stay unchanged, so the row pointers that Find returns
// remain valid for the rest of the program. An unknown type gets the empty table.
const std::vector<ParamDef>& Table(int32_t type)
{
    static const std::map<int32_t, std::vector<ParamDef>> tables = [] {
        std::map<int32_t, std::vector<ParamDef>> m;
        for (int32_t type : {QVTG_NONE, QV_VANTOR, QV_STROBIX, SRS_DG535, QV_KESTRA})
            m[type] = BuildTable(type);
        return m;
    }();
    static const std::vector<ParamDef> none;
    auto it = tables.find(type);
    return it == tables.end() ? none : it->second;
}

// Searches row by row and returns the first match, so a second row with the same id would have no
// effect. Null means that the model lacks the parameter.
const ParamDef* Find(int32_t type, int32_t id)
{
    for (const ParamDef& p : Table(type))
        if (p.id == id) return &p;
    return nullptr;
}

// Process steps each model carries out.
bool HasProcess(int32_t type, int32_t step)
{
    static const std::set<int32_t> common{
        TGP_SET_TRIGGER_MODE,      TGP_SET_TRIGGER_FREQ,  TGP_SET_TRIG_THRESHOLD, TGP_SET_TRIG_SLOPE,
        TGP_SET_TRIG_TERM,         TGP_SET_TRIG_COUPLING, TGP_SET_PULSE_WIDTH,    TGP_SET_PULSE_DELAY,
        TGP_SET_GATE_PULSE,        TGP_CREATE_PORT,       TGP_DESTROY_PORT,       TGP_RESET_PORT,
        TGP_RESET_TIMING_GENERATOR};
    static const std::set<int32_t> sequence{TGP_GEN_SEQUENCE_ARRAY, TGP_PRELOAD_SEQUENCE, TGP_SEQ_CLEAR};
    if (type == QVTG_NONE) return false;
    if (common.count(step)) return true;
    // The Kestra's table is built without sequence parameters, so it is kept out of the sequence
    // steps as well.
    if (type != QV_KESTRA && sequence.count(step)) return true;
    switch (type) {
    case QV_VANTOR:
        // The range test depends on the numbering of the step ids: any id placed between these two
        // ends is accepted for this model.
        return step == TGP_SET_GATING_MODE || step == TGP_SET_FRONTPANEL_VIEWRATE ||
               (step >= TGP_SET_DEL_TRIGTOTRIG && step <= TGP_SET_AUX_TRIGTOGATE) ||
               step == TGP_SET_MAIN_TRIGGER;
    case QV_STROBIX:
        return step == TGP_SET_BURST || step == TGP_SET_TIMING_PATTERN || step == TGP_RESET_TRIGGER_COUNT ||
               step == TGP_BRACKET_TYPE || step == TGP_BRACKET_START || step == TGP_BRACKET_STOP ||
               step == TGP_ANTICIPATE_TIME || step == TGP_AUX_DELAY || step == TGP_SET_MAIN_TRIGGER ||
               (step >= TGP_WRITE_COUNTER_RAM && step <= TGP_WRITE_COUNTER_RAM_ARRAY);
    case QV_KESTRA:
        return step == TGP_WRITE_TG || step == TGP_READ_TG || step == TGP_SET_TIMING_PATTERN;
    case SRS_DG535:
        return step == TGP_SET_MAIN_TRIGGER || step == TGP_WRITE_TG || step == TGP_READ_TG;
    default:
        return false;
    }
}

// The units parameter of a time value: the one after it, whose default names the unit the
// value's limits are stated in.
const ParamDef* UnitsOf(int32_t type, int32_t valueId)
{
    // Null means that valueId is not a time with units. The value must be a double and the next id
    // an enumeration with exactly the kUnits members. QVTG_SetULongParam calls this with id - 1 to
    // learn whether the id being set is itself a units parameter.
    const ParamDef* value = Find(type, valueId);
    const ParamDef* units = Find(type, valueId + 1);
    if (!value || value->kind != QVTG_DATA_DOUBLE || !units || units->kind != QVTG_DATA_ENUM ||
        units->members != kUnits)
        return nullptr;
    return units;
}

// An unknown code counts as nanoseconds here.
double UnitSeconds(int32_t units)
{
    const double seconds = timing::SecondsPerUnit(units);
    // The fallback also keeps the result above 0, which matters because GenerateSequence divides
    // by it.
    return seconds > 0 ? seconds : 1e-9;
}

// Size in bytes of the NVRAM image. QVTG_GetStrParam requires a buffer at least this long, and
// QvtgSim_SetImage cuts or pads to it.
constexpr int kImageSize = 2048;

// The state behind one handle. It is created by Create, found through Get and erased by
// QVTG_DestroyTimingGenerator, with g_mutex held each time.
struct Generator
{
    int32_t type = 0;
    // Holds values that were set or computed; an absent id means the table default, which is why
    // QVTG_Reset can restore the defaults by clearing the map.
    std::map<int32_t, double> numbers;
    std::map<int32_t, std::string> texts;
    // Addresses of the callers' QvtgArray structures, neither copied nor owned. The process steps
    // follow them when they run, so an array must stay alive until its id is set to another array
    // or to 0.
    std::map<int32_t, uintptr_t> arrays;
    std::map<int32_t, std::vector<double>> copies; // calibration arrays, copied when set
    // Empty until a port is created, and again after TGP_DESTROY_PORT. Steps that send a line are
    // refused while it is empty.
    std::unique_ptr<Port> port;
    int32_t portType = 0;
    bool running = false;
    // Seconds gathered so far, not counting the clock time since the last start or count reset;
    // RunSeconds adds that part while the generator runs.
    double runSeconds = 0;
    // Run time comes from the clock unless a test steps it (QvtgSim_AdvanceSeconds).
    std::chrono::steady_clock::time_point since{};
    // Once set it stays set for the generator's life, so a new start does not bring the clock
    // back.
    bool stepped = false;
    // Stays set once the count has passed 32 bits, until QVTG_Start or TGP_RESET_TRIGGER_COUNT
    // clears it.
    bool overflow = false;
    // Filled at creation for the Strobix, the one model whose table has TGC_NVRAM.
    std::vector<uint8_t> image;
    std::map<uint32_t, uint32_t> registers;
    std::vector<uint32_t> counterRam;
    std::string llAnswer;
    // Separate from the text so that an empty reply still counts as an answer waiting to be
    // collected.
    bool hasAnswer = false;
    // It starts as a failure, so TGP_WRITE_TG is refused on a DG535 that has not been given a raw
    // line yet.
    uint32_t lineError = EC_QVTG_SEND_TO_TG_FAILED; // of the last raw line, 0 when it went
};

// The helpers below expect this to be held already and do not lock. It is not recursive, so an
// exported function that holds it must not call another one that locks.
std::mutex g_mutex;
std::map<QVTG_HANDLE, Generator> g_generators;
// Handles start at 1, which leaves 0 to report a failed creation. QvtgSim_Reset does not set the
// counter back, so a handle from before it is not given out again.
QVTG_HANDLE g_nextHandle = 1;
// Shared by all generators: a later failure on any handle overwrites it. Reading TGC_ERROR_CODE
// clears it, while a successful call leaves it as it was.
uint32_t g_lastError = 0;
std::string g_log;
bool g_createFails = false;
bool g_portFails = false;
int32_t g_failingProcess = 0;

// Adds one line made of the call's name, the handle, an id and, when there is one, the value.
// Setting parameter 12 of handle 1 to 2.5 is logged as "SetDouble 1 12 2.5".
void Log(const char* name, QVTG_HANDLE h, long long id, const std::string& value = {})
{
    char line[160];
    std::snprintf(line, sizeof line, "%s %u %lld%s%s\n", name, h, id, value.empty() ? "" : " ",
                  value.c_str());
    g_log += line;
}

// Ten significant digits without trailing zeros, so 100.0 reads "100" and small rounding noise
// from unit conversion stays out of the log.
std::string Num(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Records the error and returns 0 so that callers can refuse in one statement. An unknown handle
// is answered with a plain 0 instead and leaves the last error untouched.
uint8_t Fail(uint32_t code)
{
    g_lastError = code;
    return 0;
}

// The pointer is good only while the mutex is held, since another thread could destroy the
// generator afterwards.
Generator* Get(QVTG_HANDLE h)
{
    auto it = g_generators.find(h);
    return it == g_generators.end() ? nullptr : &it->second;
}

// Looks for a stored value first, then the table default, and answers 0 when the model has no such
// parameter.
double Value(const Generator& g, int32_t id)
{
    auto it = g.numbers.find(id);
    if (it != g.numbers.end()) return it->second;
    const ParamDef* p = Find(g.type, id);
    return p ? p->defaultValue : 0;
}

// A time value in the units it is held in, against its limits in the unit they are stated
// in: 0.5 ms is inside a range of 1 ns up, though 0.5 is below 1.
bool TimeInRange(const Generator& g, int32_t valueId)
{
    const ParamDef* value = Find(g.type, valueId);
    const ParamDef* units = UnitsOf(g.type, valueId);
    // A value without a units parameter passes here; its own setter has already compared it with
    // its limits.
    if (!value || !units) return true;
    return timing::WithinUnitRange(Value(g, valueId), int32_t(Value(g, valueId + 1)), value->minimum,
                                   value->maximum, int32_t(units->defaultValue));
}

// The time values a process step loads into the instrument; each must be in range then.
bool StepTimesInRange(const Generator& g, int32_t step)
{
    // Steps that are not listed leave the list empty and pass. RunProcess asks this before it
    // changes or sends anything, so a pair that was held although out of range is stopped here.
    std::vector<int32_t> ids;
    switch (step) {
    case TGP_SET_PULSE_WIDTH:
        ids = {TGC_PULSE_WIDTH};
        break;
    case TGP_SET_PULSE_DELAY:
        ids = {TGC_PULSE_DELAY};
        break;
    case TGP_SET_GATE_PULSE:
    case TGP_SET_TIMING_PATTERN:
        ids = {TGC_PULSE_WIDTH, TGC_PULSE_DELAY};
        break;
    case TGP_AUX_DELAY:
        ids = {TGC_AUX_DELAY};
        break;
    case TGP_SET_DEL_TRIGTOTRIG:
        ids = {TGC_DEL_TRIGTOTRIG};
        break;
    case TGP_SET_DEL_TRIGTOGATE:
        ids = {TGC_DEL_TRIGTOGATE};
        break;
    case TGP_SET_AUX_TRIGTOTRIG:
        ids = {TGC_AUX_TRIGTOTRIG};
        break;
    case TGP_SET_AUX_TRIGTOGATE:
        ids = {TGC_AUX_TRIGTOGATE};
        break;
    case TGP_GEN_SEQUENCE_ARRAY:
        ids = {TGC_SEQ_WIDTH_START, TGC_SEQ_WIDTH_END, TGC_SEQ_DELAY_START, TGC_SEQ_DELAY_END};
        break;
    default:
        break;
    }
    for (int32_t id : ids)
        if (!TimeInRange(g, id)) return false;
    return true;
}

// The generator's calibration block: marker, layout, serial number, used length, a
// date, the valid flag and the eight calibration doubles, sealed over the used length.
std::vector<uint8_t> MakeImage()
{
    std::vector<uint8_t> image(kImageSize, 0);
    constexpr int32_t kUsed = 512;
    int32_t at = 0;
    // Each call returns the offset for the next entry, so the order of these calls fixes the
    // layout of the block.
    at = NVRAM_PutLong(image.data(), kImageSize, at, 0x5000, 0x5A5A);
    at = NVRAM_PutLong(image.data(), kImageSize, at, 0x5001, 3001);
    at = NVRAM_PutLong(image.data(), kImageSize, at, 0x5002, 10417);
    at = NVRAM_PutLong(image.data(), kImageSize, at, 0x5003, kUsed);
    at = NVRAM_PutLong(image.data(), kImageSize, at, 0x5004, 20260101);
    at = NVRAM_PutLong(image.data(), kImageSize, at, 0x4053, 1);
    const std::pair<uint16_t, double> values[] = {{0x2054, 1.0},   {0x2055, 0.025}, {0x2056, 0.026},
                                                  {0x2086, 0.027}, {0x2087, 12.5},  {0x2088, 13.5},
                                                  {0x2089, 14.5},  {0x208F, 3.25}};
    for (auto [id, v] : values)
        at = NVRAM_PutDouble(image.data(), kImageSize, at, id, v);
    // The seal has to come last because it covers the first 512 bytes, entries included; a byte
    // changed there afterwards no longer matches it.
    NVRAM_Seal(image.data(), kUsed);
    return image;
}

QVTG_HANDLE Create(int32_t type, int32_t portType, bool openPort)
{
    // The test relies on QVTG_NONE being the lowest and QV_KESTRA the highest model id. A refusal
    // comes before a handle is used up.
    if (g_createFails || type < QVTG_NONE || type > QV_KESTRA) return 0;
    const QVTG_HANDLE h = g_nextHandle++;
    Generator& g = g_generators[h];
    g.type = type;
    if (type == QV_STROBIX) g.image = MakeImage();
    g.numbers[TGC_TEMPERATURE] = 25;
    // Gives TGP_CREATE_PORT a port type to use when the caller has not chosen one.
    if (const ParamDef* p = Find(type, TGC_PORT_TYPE)) g.portType = int32_t(p->defaultValue);
    if (openPort) {
        // The type is kept twice and both must agree: RunProcess reads the field, while the
        // parameter getters read the stored number.
        g.portType = portType;
        g.numbers[TGC_PORT_TYPE] = portType;
        g.port = qvtg::MakePort(type, portType);
        g.port->Open();
    }
    Log("Create", h, type);
    return h;
}

bool SendLine(Generator& g, const std::string& line)
{
    if (!g.port) return false;
    return g.port->WriteLine(line);
}

// Fills the handed arrays with the sequence; nothing is written when one is too short.
uint8_t GenerateSequence(Generator& g)
{
    // Computes in seconds and converts at the end, so start, end and arrays may each have their
    // own units. The arrays are optional: one set to 0 is skipped, while one that is present must
    // have the right element size and room for each shot.
    const double n = Value(g, TGC_SEQ_NUM_SHOTS);
    if (n < 1) return Fail(EC_QVTG_UNINIT_VAR_AT_PROCESS);
    const uint32_t count = uint32_t(n);
    const QvtgArray* delays = reinterpret_cast<const QvtgArray*>(g.arrays[TGC_SEQ_DELAY_ARRAY_HANDLE]);
    const QvtgArray* widths = reinterpret_cast<const QvtgArray*>(g.arrays[TGC_SEQ_WIDTH_ARRAY_HANDLE]);
    const QvtgArray* circuits = reinterpret_cast<const QvtgArray*>(g.arrays[TGC_SEQ_CIRCUIT_ARRAY_HANDLE]);
    for (const QvtgArray* a : {delays, widths})
        if (a && (a->count < count || a->elementSize != sizeof(double) || !a->data))
            return Fail(EC_QVTG_ILLEGAL_VALUE);
    if (circuits && (circuits->count < count || circuits->elementSize != sizeof(int16_t) || !circuits->data))
        return Fail(EC_QVTG_ILLEGAL_VALUE);
    // With the default units code 2, shown as "ms", a width of 100 ns is stored as 0.0001.
    const double arrayUnit = UnitSeconds(int32_t(Value(g, TGC_SEQ_ARRAY_UNITS)));
    // Reads a value together with the units under the next id, so it fits only parameters that are
    // paired that way.
    auto seconds = [&](int32_t id) { return Value(g, id) * UnitSeconds(int32_t(Value(g, id + 1))); };
    const bool exponential = int32_t(Value(g, TGC_SEQ_INC_TYPE)) == INC_EXPONENTIAL;
    auto point = [&](double start, double end, uint32_t i) {
        // A single shot takes the start value; without this the fraction below would be 0 divided
        // by 0.
        if (count == 1) return start;
        // Runs from 0 at the first shot to 1 at the last. From 100 to 10000 in three shots the
        // middle fraction is 0.5, which gives 5050 in linear steps and 100 * 100^0.5 = 1000 in
        // exponential ones.
        const double f = double(i) / double(count - 1);
        // Exponential: equal ratios between neighbours where both ends are above 0.
        if (exponential && start > 0 && end > 0) return start * std::pow(end / start, f);
        return start + f * (end - start);
    };
    const double d0 = seconds(TGC_SEQ_DELAY_START), d1 = seconds(TGC_SEQ_DELAY_END);
    const double w0 = seconds(TGC_SEQ_WIDTH_START), w1 = seconds(TGC_SEQ_WIDTH_END);
    for (uint32_t i = 0; i < count; ++i) {
        const double d = point(d0, d1, i), w = point(w0, w1, i);
        if (delays) static_cast<double*>(delays->data)[i] = d / arrayUnit;
        if (widths) static_cast<double*>(widths->data)[i] = w / arrayUnit;
        // Delay circuit bands: below 1 µs, below 1 ms, below 1 s, above.
        if (circuits)
            static_cast<int16_t*>(circuits->data)[i] = int16_t(d < 1e-6 ? 0 : d < 1e-3 ? 1 : d < 1 ? 2 : 3);
    }
    const double d = point(d0, d1, 0);
    // The circuit in use is the band of the first shot's delay, set even when no arrays were
    // handed over. A start of 5 µs is not below 1e-6 but is below 1e-3, so it gives 1.
    g.numbers[TGC_CIRCUIT_IN_USE] = d < 1e-6 ? 0 : d < 1e-3 ? 1 : d < 1 ? 2 : 3;
    return 1;
}

// A generator stepping itself takes each point of the handed arrays for its repeats; the
// log names them, as it names each gate set live.
void LogPreload(QVTG_HANDLE h, Generator& g)
{
    const uint32_t count = uint32_t(Value(g, TGC_SEQ_NUM_SHOTS));
    const auto repeats = uint32_t(std::max(1.0, Value(g, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY)));
    const QvtgArray* delays = reinterpret_cast<const QvtgArray*>(g.arrays[TGC_SEQ_DELAY_ARRAY_HANDLE]);
    const QvtgArray* widths = reinterpret_cast<const QvtgArray*>(g.arrays[TGC_SEQ_WIDTH_ARRAY_HANDLE]);
    // Logs nothing unless both arrays are present, hold doubles and are long enough for the shots.
    // The preload step itself still goes on to send its line.
    for (const QvtgArray* a : {delays, widths})
        if (!a || !a->data || a->count < count || a->elementSize != sizeof(double)) return;
    for (uint32_t i = 0; i < count; ++i)
        Log("Preload", h, i,
            Num(static_cast<const double*>(widths->data)[i]) + " " +
                Num(static_cast<const double*>(delays->data)[i]) + " " + std::to_string(repeats));
}

// The line a step sends: the DG535 is told in its own command words, the other models
// take a numbered step line.
std::string StepLine(int32_t type, int32_t step)
{
    // Step 5 on another model is sent as "P 5".
    if (type != SRS_DG535) return "P " + std::to_string(step);
    switch (step) {
    case TGP_SET_TRIGGER_MODE:
        return "TM";
    case TGP_SET_TRIGGER_FREQ:
        return "TR";
    case TGP_SET_TRIG_THRESHOLD:
        return "TL";
    case TGP_SET_TRIG_SLOPE:
        return "TS";
    case TGP_SET_TRIG_TERM:
        return "TZ";
    case TGP_RESET_TIMING_GENERATOR:
        return "CL";
    default:
        return "DT"; // widths and delays are delay-time settings
    }
}

uint8_t RunProcess(QVTG_HANDLE h, Generator& g, int32_t step)
{
    // The refusals come in a fixed order, unsupported step, forced failure, then time out of
    // range, and all three come before any state changes or anything is sent.
    if (!HasProcess(g.type, step)) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    if (g_failingProcess == step) return Fail(EC_QVTG_SEND_TO_TG_FAILED);
    if (!StepTimesInRange(g, step)) return Fail(EC_QVTG_ILLEGAL_VALUE);
    // The DG535's raw lines: the write answers for the line set last, the read takes the
    // instrument's reply into the raw-line text.
    if (g.type == SRS_DG535 && step == TGP_WRITE_TG) return g.lineError == 0 ? 1 : Fail(g.lineError);
    if (g.type == SRS_DG535 && step == TGP_READ_TG) {
        std::string line;
        if (!g.port || !g.port->ReadLine(line)) return Fail(EC_QVTG_READ_FR_TG_FAILED);
        g.llAnswer = line;
        // The reply waits for the next QVTG_GetStrParam of TGC_LL_STRING, which hands it out once.
        g.hasAnswer = true;
        return 1;
    }
    // Cases that return are complete in themselves. Those that break go on to the end of the
    // function, where they need a port and send a step line.
    switch (step) {
    case TGP_CREATE_PORT:
        if (g_portFails) return Fail(EC_QVTG_COMM_PORT);
        // Uses the port type in force at this moment, so TGC_PORT_TYPE must be set before this
        // step. A port that already exists is replaced.
        g.port = qvtg::MakePort(g.type, g.portType);
        if (!g.port->Open()) return Fail(EC_QVTG_COMM_PORT);
        return 1;
    case TGP_DESTROY_PORT:
        if (g.port) g.port->Close();
        // Destroying a port that does not exist also counts as done.
        g.port.reset();
        return 1;
    case TGP_RESET_PORT:
        return g.port && g.port->Reset() ? 1 : Fail(EC_QVTG_COMM_PORT);
    case TGP_GEN_SEQUENCE_ARRAY:
        // Works on memory only, so a sequence can be generated before any port exists.
        return GenerateSequence(g);
    case TGP_PRELOAD_SEQUENCE:
        LogPreload(h, g);
        break;
    case TGP_RESET_TRIGGER_COUNT:
        g.runSeconds = 0;
        // The time base moves together with the sum; otherwise RunSeconds would add the time since
        // the old start to a running generator's count.
        g.since = std::chrono::steady_clock::now();
        g.overflow = false;
        break;
    case TGP_WRITE_TG:
        // Only the Kestra gets here, because the DG535 returned further up.
        g.registers[uint32_t(Value(g, TGC_REGISTER_ADDRESS))] = uint32_t(Value(g, TGC_REGISTER_VALUE));
        break;
    case TGP_READ_TG:
        // A register that was never written reads as 0. The result is stored as
        // TGC_REGISTER_VALUE, where the caller fetches it with QVTG_GetULongParam.
        g.numbers[TGC_REGISTER_VALUE] = g.registers[uint32_t(Value(g, TGC_REGISTER_ADDRESS))];
        return 1;
    case TGP_RESET_COUNTER_RAM:
        g.counterRam.clear();
        break;
    case TGP_WRITE_COUNTER_RAM_ARRAY: {
        const QvtgArray* a = reinterpret_cast<const QvtgArray*>(g.arrays[TGC_RAMCNTR_ARRAY]);
        // The array may hold 32-bit values or single bytes, which are widened below. It is read
        // when the step runs, not when its address was set.
        if (!a || !a->data || (a->elementSize != sizeof(uint32_t) && a->elementSize != 1))
            return Fail(EC_QVTG_UNINIT_VAR_AT_PROCESS);
        g.counterRam.clear();
        for (uint32_t i = 0; i < a->count; ++i)
            g.counterRam.push_back(a->elementSize == 1 ? static_cast<const uint8_t*>(a->data)[i]
                                                       : static_cast<const uint32_t*>(a->data)[i]);
        break;
    }
    default:
        break;
    }
    (void)h;
    if (!g.port) return Fail(EC_QVTG_COMM_PORT);
    // An offline port has to exist, but nothing is written to it and the step counts as done.
    if (g.portType == QVTG_PORT_OFFLINE) return 1;
    return SendLine(g, StepLine(g.type, step)) ? 1 : Fail(EC_QVTG_SEND_TO_TG_FAILED);
}

double RunSeconds(const Generator& g)
{
    // A stopped or hand-stepped generator has its whole run time in runSeconds; only one running
    // on the clock adds the time since the base.
    if (g.stepped || !g.running) return g.runSeconds;
    return g.runSeconds + std::chrono::duration<double>(std::chrono::steady_clock::now() - g.since).count();
}

uint32_t TriggerCount(Generator& g)
{
    // Applies the present frequency to the whole run time, so 2.5 seconds at 1000 give 2500, and
    // changing the frequency during a run rescales the count.
    const double count = std::floor(RunSeconds(g) * Value(g, TGC_TRIG_FREQUENCY));
    // This must look at the count before it is wrapped.
    if (count > 4294967295.0) g.overflow = true;
    // Wraps at 2^32, so a count of 4294967301 is returned as 5. Converting such a double directly
    // would be undefined.
    return uint32_t(std::fmod(count, 4294967296.0));
}

uint8_t CopyText(const std::string& text, char* buffer, int32_t length)
{
    if (!buffer || length <= 0) return Fail(EC_QVTG_ILLEGAL_VALUE);
    // Leaves room for the terminator and cuts longer text without reporting it: "Offline" in a
    // buffer of 5 becomes "Offl" and the answer is still 1.
    const size_t n = std::min<size_t>(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return 1;
}

} // namespace

extern "C" {

QVTG_HANDLE QVTG_CreateTimingGenerator(int32_t type)
{
    std::lock_guard lock(g_mutex);
    // No port is opened, so TGP_CREATE_PORT has to run before the steps that send a line.
    return Create(type, 0, false);
}

QVTG_HANDLE QVTG_CreateTimingGeneratorAndPort(int32_t type, int32_t portType, int32_t)
{
    std::lock_guard lock(g_mutex);
    // Checked here because Create takes the port type as it is given.
    if (portType != QVTG_PORT_GPIB && portType != QVTG_PORT_SERIAL && portType != QVTG_PORT_OFFLINE) return 0;
    return Create(type, portType, true);
}

uint8_t QVTG_DestroyTimingGenerator(QVTG_HANDLE h)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g) return 0;
    Log("Destroy", h, 0);
    // The port is closed while the generator still owns it; the erase then frees both, and the
    // handle is unknown from there on.
    if (g->port) g->port->Close();
    g_generators.erase(h);
    return 1;
}

int32_t QVTG_GetType(QVTG_HANDLE h)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    return g ? g->type : 0;
}

uint8_t QVTG_Process(QVTG_HANDLE h, int32_t step)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g) return 0;
    // Logged before the step runs, so refused and failing steps appear in the log too.
    Log("Process", h, step);
    return RunProcess(h, *g, step);
}

uint8_t QVTG_GetULongParam(QVTG_HANDLE h, int32_t id, uint32_t* value, int32_t)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !value) return 0;
    // Answered before the table lookup, so it also works for a QVTG_NONE generator, whose table is
    // empty. Reading clears the code, so a second read gives 0.
    if (id == TGC_ERROR_CODE) {
        *value = g_lastError;
        g_lastError = 0;
        return 1;
    }
    const ParamDef* p = Find(g->type, id);
    // Enumerations are read through this call as well; a negative member comes back as its 32-bit
    // pattern, -1 as 4294967295.
    if (!p || (p->kind != QVTG_DATA_ULONG && p->kind != QVTG_DATA_ENUM && p->kind != QVTG_DATA_ARRAY))
        return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    if (id == TGC_TRIGGER_COUNT) {
        // Past 32 bits the count goes on wrapped and the error code says so.
        *value = TriggerCount(*g);
        // The call still succeeds here. A caller learns of the overflow by reading TGC_ERROR_CODE
        // afterwards.
        if (g->overflow) g_lastError = EC_QVTG_STROBIX_TRIGGER_COUNT_OVERFLOW;
        return 1;
    }
    if (p->kind == QVTG_DATA_ARRAY) {
        *value = uint32_t(g->arrays[id]);
        return 1;
    }
    *value = uint32_t(int64_t(Value(*g, id)));
    return 1;
}

uint8_t QVTG_SetULongParam(QVTG_HANDLE h, int32_t id, uintptr_t value, int32_t)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g) return 0;
    const ParamDef* p = Find(g->type, id);
    if (!p || p->readOnly) {
        Log("SetULong", h, id, std::to_string(uint32_t(value)));
        return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    }
    if (p->kind == QVTG_DATA_ARRAY) {
        // The log says only that an array was set, since its address would differ from run to run.
        Log("SetULong", h, id, value ? "array" : "0");
        const QvtgArray* a = reinterpret_cast<const QvtgArray*>(value);
        // The test relies on the three calibration ids being numbered in a row, from the set
        // widths to the minimum propagation array.
        if (id >= TGC_CLB_SET_WIDTH_ARRAY_HANDLE && id <= TGC_CLB_MIN_PROP_ARRAY_HANDLE) {
            // Calibration arrays are freed by the caller at once: keep a copy.
            const uint32_t size = uint32_t(Value(*g, TGC_CLB_ARRAY_SIZE));
            if (!a) {
                g->copies.erase(id);
                return 1;
            }
            if (!a->data || a->elementSize != sizeof(double) || a->count < size)
                return Fail(EC_QVTG_ILLEGAL_VALUE);
            const double* d = static_cast<const double*>(a->data);
            g->copies[id].assign(d, d + size);
            return 1;
        }
        g->arrays[id] = value;
        return 1;
    }
    // Other ids take the value's low 32 bits; 16-bit settings come sign-extended.
    const uint32_t low = uint32_t(value);
    Log("SetULong", h, id, std::to_string(low));
    if (p->kind != QVTG_DATA_ULONG && p->kind != QVTG_DATA_ENUM) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    // A row with a negative minimum reads the 32 bits as signed, the others as unsigned.
    double v = p->minimum < 0 ? double(int32_t(low)) : double(low);
    if (p->kind == QVTG_DATA_ENUM) {
        // Members are compared as signed numbers, so the -1 of TGC_BRACKET_TYPE may arrive as
        // 0xFFFFFFFF.
        if (std::find(p->members.begin(), p->members.end(), int32_t(low)) == p->members.end())
            return Fail(EC_QVTG_ILLEGAL_VALUE);
        v = int32_t(low);
    } else if (v < p->minimum || v > p->maximum) {
        return Fail(EC_QVTG_ILLEGAL_VALUE);
    }
    g->numbers[id] = v;
    // Keeps the field that RunProcess uses in step with the stored number. A port that is already
    // open is not exchanged until TGP_CREATE_PORT runs again.
    if (id == TGC_PORT_TYPE) g->portType = int32_t(v);
    // A time's units complete the pair set before them: a pair outside its range is held
    // but refused, here and by every step that would load it.
    if (UnitsOf(g->type, id - 1) == p && g->numbers.count(id - 1) && !TimeInRange(*g, id - 1))
        return Fail(EC_QVTG_ILLEGAL_VALUE);
    return 1;
}

uint8_t QVTG_GetDoubleParam(QVTG_HANDLE h, int32_t id, double* value, int32_t)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !value) return 0;
    const ParamDef* p = Find(g->type, id);
    if (!p || p->kind != QVTG_DATA_DOUBLE) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    *value = Value(*g, id);
    return 1;
}

uint8_t QVTG_SetDoubleParam(QVTG_HANDLE h, int32_t id, double value, int32_t)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g) return 0;
    // Logged before the checks, so a refused value can be seen in the log.
    Log("SetDouble", h, id, Num(value));
    const ParamDef* p = Find(g->type, id);
    if (!p || p->kind != QVTG_DATA_DOUBLE || p->readOnly) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    // A time's limits are stated in one unit and the value comes before its own units: it is
    // judged when its units come and when a step loads it.
    if (UnitsOf(g->type, id)) {
        // The condition is written as a negation so that NaN, which fails every comparison, is
        // refused; the branch below does the same. A width of 0.5 is accepted here, because it may
        // turn out to be 0.5 ms.
        if (!(std::isfinite(value) && value >= 0)) return Fail(EC_QVTG_ILLEGAL_VALUE);
    } else if (!(value >= p->minimum && value <= p->maximum)) {
        return Fail(EC_QVTG_ILLEGAL_VALUE);
    }
    g->numbers[id] = value;
    return 1;
}

uint8_t QVTG_SetStrParam(QVTG_HANDLE h, int32_t id, const char* text)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !text) return 0;
    Log("SetStr", h, id, text);
    const ParamDef* p = Find(g->type, id);
    // The NVRAM image is a text parameter for reading only; QVTG_GetStrParam hands it out.
    if (!p || p->kind != QVTG_DATA_TEXT || id == TGC_NVRAM) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    if (id != TGC_LL_STRING) {
        g->texts[id] = text;
        return 1;
    }
    // A raw line goes out at once; TGP_WRITE_TG then answers how it went.
    g->lineError = EC_QVTG_COMM_PORT;
    if (!g->port) return Fail(g->lineError);
    g->lineError = 0;
    // An offline line counts as sent, with lineError already at 0.
    if (g->portType == QVTG_PORT_OFFLINE) return 1;
    if (SendLine(*g, text)) return 1;
    // Only a SimInstrument can tell that it did not know the command; for any other port the cast
    // gives null and the general send error is reported.
    auto* instrument = dynamic_cast<SimInstrument*>(g->port.get());
    g->lineError = instrument && instrument->lastUnknown ? EC_DG535_UNRECOGNIZED_COMMAND : EC_QVTG_SEND_TO_TG_FAILED;
    return Fail(g->lineError);
}

uint8_t QVTG_IsAvail(QVTG_HANDLE h, int32_t id, QvtgRange* range)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !range) return 0;
    const ParamDef* p = Find(g->type, id);
    if (!p) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    // For an enumeration this is the number of indexes that QVTG_GetEnumParam accepts; the other
    // kinds report 1. The limits of a time are in its default units, while the current value is in
    // the units it is held in.
    range->count = p->kind == QVTG_DATA_ENUM ? int32_t(p->members.size()) : 1;
    range->dataType = p->kind;
    range->minimum = p->minimum;
    range->maximum = p->maximum;
    range->defaultValue = p->defaultValue;
    range->current = Value(*g, id);
    range->increment = p->increment;
    return 1;
}

uint8_t QVTG_GetEnumParam(QVTG_HANDLE h, int32_t id, int32_t index, int32_t* value)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !value) return 0;
    const ParamDef* p = Find(g->type, id);
    if (!p || p->kind != QVTG_DATA_ENUM) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    // The index counts from 0 in table order, so index 0 of TGC_BRACKET_TYPE gives -1. It is a
    // position, not a member value.
    if (index < 0 || size_t(index) >= p->members.size()) return Fail(EC_QVTG_ILLEGAL_VALUE);
    *value = p->members[size_t(index)];
    return 1;
}

uint8_t QVTG_GetResource(char* buffer, int32_t resourceId, int32_t length)
{
    for (const qvtg::ResourceText& r : qvtg::kResourceTexts)
        if (r.id == resourceId) return CopyText(r.text, buffer, length);
    // An unknown id leaves an empty string, so the caller's buffer is terminated even when the
    // answer is 0.
    if (buffer && length > 0) buffer[0] = 0;
    return 0;
}

uint8_t QVTG_Get_DLLVersion(int32_t, uint32_t* version)
{
    if (!version) return 0;
    *version = 0x00030001;
    return 1;
}

uint8_t QVTG_SetGateLive(QVTG_HANDLE h, double width, double delay)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g) return 0;
    Log("SetGateLive", h, 0, Num(width) + " " + Num(delay));
    const ParamDef* w = Find(g->type, TGC_PULSE_WIDTH);
    const ParamDef* d = Find(g->type, TGC_PULSE_DELAY);
    if (!w || !d) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    // The values come in the sequence array units, as the sequence arrays hold them; the
    // limits are stated in the units parameters' defaults.
    const auto from = int32_t(Value(*g, TGC_SEQ_ARRAY_UNITS));
    const auto widthUnits = int32_t(Value(*g, TGC_PULSE_WIDTH_UNITS));
    const auto delayUnits = int32_t(Value(*g, TGC_PULSE_DELAY_UNITS));
    // The stored width must match the width units in force, not those of the sequence: 0.0001 ms
    // becomes 100 when the width is held in ns.
    const double widthValue = timing::ConvertUnitsExactly(width, from, widthUnits);
    const double delayValue = timing::ConvertUnitsExactly(delay, from, delayUnits);
    const ParamDef* wu = UnitsOf(g->type, TGC_PULSE_WIDTH);
    const ParamDef* du = UnitsOf(g->type, TGC_PULSE_DELAY);
    if (!wu || !du ||
        !timing::WithinUnitRange(width, from, w->minimum, w->maximum, int32_t(wu->defaultValue)) ||
        !timing::WithinUnitRange(delay, from, d->minimum, d->maximum, int32_t(du->defaultValue)))
        return Fail(EC_QVTG_ILLEGAL_VALUE);
    // Stored only after both values have passed, so a refused call leaves the previous gate
    // complete. No step line is sent.
    g->numbers[TGC_PULSE_WIDTH] = widthValue;
    g->numbers[TGC_PULSE_DELAY] = delayValue;
    return 1;
}

uint8_t QVTG_Reset(QVTG_HANDLE h)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || g->type == QVTG_NONE) return 0;
    Log("Reset", h, 0);
    // Drops the stored numbers so that Value falls back to the table defaults. Texts, array
    // addresses, calibration copies and the port are kept.
    g->numbers.clear();
    g->numbers[TGC_TEMPERATURE] = 25;
    g->running = false;
    return 1;
}

uint8_t QVTG_Start(QVTG_HANDLE h)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || g->type == QVTG_NONE) return 0;
    Log("Start", h, 0);
    g->running = true;
    // Each start counts from zero; the time of an earlier run is not carried over.
    g->runSeconds = 0;
    g->since = std::chrono::steady_clock::now();
    g->overflow = false;
    return 1;
}

uint8_t QVTG_Stop(QVTG_HANDLE h)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || g->type == QVTG_NONE) return 0;
    Log("Stop", h, 0);
    // Must come before running is cleared, because RunSeconds adds the clock time only while the
    // generator runs. The trigger count then stands still at this value.
    g->runSeconds = RunSeconds(*g);
    g->running = false;
    return 1;
}

uint8_t QVTG_GetStrParam(QVTG_HANDLE h, int32_t id, char* buffer, int16_t length)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !buffer || length <= 0) return 0;
    const ParamDef* p = Find(g->type, id);
    if (!p || p->kind != QVTG_DATA_TEXT) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    if (id == TGC_NVRAM) {
        // The whole image, zeros included; a short buffer is refused.
        if (length < kImageSize) return Fail(EC_QVTG_ILLEGAL_VALUE);
        // Copied as raw bytes with no terminator added, so the caller must treat the buffer as
        // 2048 bytes of data, not as a string.
        std::memcpy(buffer, g->image.data(), kImageSize);
        return 1;
    }
    if (id == TGC_LL_STRING) {
        // A reply already fetched by TGP_READ_TG goes out first and only once. With none waiting,
        // the line is read directly from the port.
        if (g->hasAnswer) {
            g->hasAnswer = false;
            return CopyText(g->llAnswer, buffer, length);
        }
        std::string line;
        if (!g->port || !g->port->ReadLine(line)) return Fail(EC_QVTG_READ_FR_TG_FAILED);
        return CopyText(line, buffer, length);
    }
    // A text that was never set is returned as an empty string.
    return CopyText(g->texts[id], buffer, length);
}

uint8_t QVTG_GetEnumString(QVTG_HANDLE h, int32_t id, int32_t member, char* buffer, int32_t length)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g || !buffer) return 0;
    const ParamDef* p = Find(g->type, id);
    if (!p || p->kind != QVTG_DATA_ENUM) return Fail(EC_QVTG_UNSUPPORTED_PARM_ERROR);
    if (std::find(p->members.begin(), p->members.end(), member) == p->members.end())
        return Fail(EC_QVTG_ILLEGAL_VALUE);
    std::string text;
    if (id == TGC_PORT_TYPE) {
        // The offline port has no resource number here, so it keeps the built-in text unless an
        // entry with id 0 exists.
        const int resource = member == QVTG_PORT_GPIB ? 136 : member == QVTG_PORT_SERIAL ? 137 : 0;
        text = "Offline";
        for (const qvtg::ResourceText& r : qvtg::kResourceTexts)
            if (r.id == resource) text = r.text;
    } else if (p->members == kUnits) {
        // This must have an entry for each member of kUnits, since at() throws on a missing key.
        static const std::map<int32_t, const char*> units{{1, "us"}, {2, "ms"}, {3, "s"}, {4, "min"},
                                                          {5, "h"},  {7, "ns"}, {8, "ps"}};
        text = units.at(member);
    } else {
        // The number is the fallback; the lists below replace it when the member has a help text.
        text = std::to_string(member);
// Each list macro applies this to its entries, giving one test per entry; an entry with an empty
// help text leaves the number in place.
#define LUMETRA_QVTG_ENUM_TEXT(name, value, help)                                                            \
    if (member == value && *help) text = help;
        switch (id) {
        case TGC_TRIGGER_MODE: {
            LUMETRA_QVTG_TRIGMODES_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_SLOPE: {
            LUMETRA_QVTG_SLOPE_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_TERMINATION: {
            LUMETRA_QVTG_TERMINATION_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_COUPLING: {
            LUMETRA_QVTG_COUPLING_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_PULSE_DELAY_FROM: {
            LUMETRA_QVTG_DELAY_FROM_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_PULSING_MODE: {
            LUMETRA_QVTG_PULSING_MODE_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_SEQ_INC_TYPE: {
            LUMETRA_QVTG_INCREMENT_TYPES_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        case TGC_BRACKET_TYPE: {
            LUMETRA_QVTG_BRACKET_TYPE_LIST(LUMETRA_QVTG_ENUM_TEXT) break;
        }
        default:
            break;
        }
#undef LUMETRA_QVTG_ENUM_TEXT
    }
    return CopyText(text, buffer, length);
}

#ifndef QVTG_WITHOUT_VERSION_STRING
int32_t QVTG_Get_DLLVersionString(int32_t, char* buffer, int32_t length)
{
    // The copy is limited to 20 bytes even if the caller states more; the 18 characters and their
    // terminator fit.
    return CopyText("QVTG 3.1 simulated", buffer, std::min(length, 20));
}
#endif

void QvtgSim_Reset(void)
{
    std::lock_guard lock(g_mutex);
    // Frees the generators and their ports, so handles held from before are refused afterwards.
    g_generators.clear();
    g_log.clear();
    g_lastError = 0;
    g_createFails = g_portFails = false;
    g_failingProcess = 0;
}

void QvtgSim_SetCreateFails(int32_t fails)
{
    std::lock_guard lock(g_mutex);
    // Stays in force for later creations until it is set to 0 or QvtgSim_Reset runs.
    g_createFails = fails != 0;
}

void QvtgSim_SetPortFails(int32_t fails)
{
    std::lock_guard lock(g_mutex);
    // Affects only the TGP_CREATE_PORT step; QVTG_CreateTimingGeneratorAndPort does not look at
    // it.
    g_portFails = fails != 0;
}

void QvtgSim_SetProcessFails(int32_t processId)
{
    std::lock_guard lock(g_mutex);
    // One step can be made to fail at a time, for all generators; a new id replaces the previous
    // one.
    g_failingProcess = processId;
}

void QvtgSim_SetStatusBytes(QVTG_HANDLE h, int32_t es, int32_t is)
{
    std::lock_guard lock(g_mutex);
    Generator* g = Get(h);
    if (!g) return;
    // Without a port, or with one of another kind, the cast gives null and the call does nothing.
    if (auto* instrument = dynamic_cast<SimInstrument*>(g->port.get())) {
        instrument->es = es;
        instrument->is = is;
    }
}

void QvtgSim_SetTemperature(QVTG_HANDLE h, double celsius)
{
    std::lock_guard lock(g_mutex);
    // Writes the stored number directly, because the parameter is read-only to
    // QVTG_SetDoubleParam.
    if (Generator* g = Get(h)) g->numbers[TGC_TEMPERATURE] = celsius;
}

void QvtgSim_AdvanceSeconds(QVTG_HANDLE h, double seconds)
{
    std::lock_guard lock(g_mutex);
    // Has no effect on a stopped generator. The first call switches to stepped time, so clock time
    // since the start no longer counts: advancing by 2 straight after a start gives exactly 2
    // seconds.
    if (Generator* g = Get(h); g && g->running) {
        g->stepped = true;
        g->runSeconds += seconds;
    }
}

void QvtgSim_SetCountOverflow(QVTG_HANDLE h, int32_t overflow)
{
    std::lock_guard lock(g_mutex);
    // Sets the flag that the next read of the trigger count reports, without needing a count above
    // 32 bits.
    if (Generator* g = Get(h)) g->overflow = overflow != 0;
}

void QvtgSim_SetImage(QVTG_HANDLE h, const uint8_t* image, int32_t length)
{
    std::lock_guard lock(g_mutex);
    if (Generator* g = Get(h); g && image && length > 0) {
        // Starts from zeros at full size, so a short image is padded and a long one is cut at 2048
        // bytes.
        g->image.assign(kImageSize, 0);
        std::memcpy(g->image.data(), image, size_t(std::min<int32_t>(length, kImageSize)));
    }
}

void QvtgSim_CorruptImage(QVTG_HANDLE h)
{
    std::lock_guard lock(g_mutex);
    // Byte 100 lies in the sealed 512 bytes, so the seal no longer matches. A second call flips
    // the same bits back and restores the image.
    if (Generator* g = Get(h); g && !g->image.empty()) g->image[100] ^= 0x5A;
}

int32_t QvtgSim_GetLog(char* buffer, int32_t length)
{
    std::lock_guard lock(g_mutex);
    if (buffer && length > 0) CopyText(g_log, buffer, length);
    // Gives the full length even when the copy was cut or no buffer was handed over, so a caller
    // can ask first and then allocate one byte more for the terminator.
    return int32_t(g_log.size());
}

void QvtgSim_ClearLog(void)
{
    std::lock_guard lock(g_mutex);
    g_log.clear();
}

} // extern "C"

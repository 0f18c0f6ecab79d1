// The fill of a run document's header from the experiment settings, the current
// controller and the active pulser, walked from one table into a record that the
// run writes at its end; the path and exposure helpers. User-interface thread.
#include "documents/RunHeader.h"

#include "documents/CameraParam.h"
#include "documents/DmCmd.h"
#include "documents/DocReport.h"
#include "documents/PellamDoc.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "libs/qvtg/TgParams.h"
#include "libs/qvtg/TimeUnits.h"
#include "platform/win32/Paths.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// Collects the header values of a run into a record and writes them into the document afterwards.
// CaptureRunHeader walks kRows, then the camera settings that table does not list, and HeaderFill
// turns each row into appended fields according to its Source. Settings and pulser come from a
// registered lookup and may be null; a null controller gives an empty record. ApplyTo replays the
// fields in the order they were appended, so the table order is also the write order.
// FillHeaderFromExperiment does the capture and the write in one call.
std::mutex g_sourcesLock;
// Guarded by g_sourcesLock; empty until a lookup is registered.
std::function<RunHeaderSources()> g_sources;

// Cosmic-ray modes of EXP_DOCOSMIC.
constexpr int32_t kCosmicTemporal = 1;
// These are the setting's numbers; DM_COSMICTYPE stores the same two modes with the numbers
// exchanged.
constexpr int32_t kCosmicSpatial = 2;
// Length of a header text written from a file name, and of the hhmmss texts.
constexpr uint16_t kNameLength = 120;
// Six digits and the terminating zero.
constexpr uint16_t kTimeTextLength = 7;

using IntGetter = int32_t (*ControllerFunctionTable::*)(ControllerFunctionTable*);
using DoubleGetter = double (*ControllerFunctionTable::*)(ControllerFunctionTable*);

// Tells HeaderFill::Row where a value comes from and what a failed read leaves: some kinds store a
// default, the IfRead kinds append nothing. The switch there has no default branch, so a new kind
// without its own case would drop its rows silently.
enum class Source : uint8_t
{
    SettingsLong,     // settings GetParam, stored whatever it answered
    SettingsDouble,   // settings GetDoubleParam
    SettingsText,     // settings GetStringParam, with the row's length
    SettingsDetector, // settings GetParam, 1 without settings
    ControllerInt,    // a controller getter
    ControllerDouble, // a controller getter answering a double
    ParamAlways,      // controller GetParam, 0 stored when it cannot read
    ParamIfRead,      // controller GetParam, stored only when read
    DoubleIfRead,     // controller GetDoubleParam, stored only when read
    Special,          // a rule of its own, by DM id
};

// Which members count depends on source: a getter kind needs its getter pointer, a settings or
// parameter kind needs id. Row calls the getter without a null test, so build rows with the
// helpers below, which keep source and members matched.
struct HeaderRow
{
    int32_t dm;
    Source source;
    int32_t id = 0; // EXP_CMD id of the settings or controller
    IntGetter intGetter = nullptr;
    DoubleGetter doubleGetter = nullptr;
    uint16_t length = 0;
};

constexpr HeaderRow Settings(int32_t dm, int32_t id)
{
    return {dm, Source::SettingsLong, id};
}
constexpr HeaderRow SettingsD(int32_t dm, int32_t id)
{
    return {dm, Source::SettingsDouble, id};
}
constexpr HeaderRow SettingsT(int32_t dm, int32_t id)
{
    return {dm, Source::SettingsText, id, nullptr, nullptr, kNameLength};
}
constexpr HeaderRow Getter(int32_t dm, IntGetter g)
{
    return {dm, Source::ControllerInt, 0, g};
}
constexpr HeaderRow GetterD(int32_t dm, DoubleGetter g)
{
    return {dm, Source::ControllerDouble, 0, nullptr, g};
}
constexpr HeaderRow Rule(int32_t dm)
{
    return {dm, Source::Special};
}
// A camera setting's field, read as its descriptor says.
constexpr HeaderRow CameraRow(const CameraParam& p)
{
    // Tested before p.real, so an Always setting is read as a whole number even if it is marked
    // real.
    if (p.header.fill == CameraParam::Fill::Always) return {p.header.dm, Source::ParamAlways, p.id};
    return {p.header.dm, p.real ? Source::DoubleIfRead : Source::ParamIfRead, p.id};
}
constexpr HeaderRow CameraRow(int32_t dm)
{
    return CameraRow(camera::ParamOfField(dm));
}

using CFT = ControllerFunctionTable;

// The header's fields in the order they are written.
constexpr HeaderRow kRows[] = {
    {DM_XDIMDET, Source::SettingsDetector, EXP_XDIMDET},
    {DM_YDIMDET, Source::SettingsDetector, EXP_YDIMDET},
    CameraRow(DM_TIMINGMODE),
    Getter(DM_DETTYPE, &CFT::GetCcdChip),
    Settings(DM_XDIM, EXP_XBINNED),
    Settings(DM_YDIM, EXP_YBINNED),
    Getter(DM_ASYNEN, &CFT::GetAsynchronous),
    Getter(DM_MINBLK, &CFT::GetMinBlock),
    Getter(DM_NUMMINBLK, &CFT::GetNumMinBlocks),
    Getter(DM_ADCRATE, &CFT::GetAdcRate),
    CameraRow(DM_ADCTYPE),
    Getter(DM_ADCRESOLUTION, &CFT::GetResolution),
    Getter(DM_ADCBITADJUST, &CFT::GetBitAdjust),
    Getter(DM_GAIN, &CFT::GetGain),
    Rule(DM_GEOMETRIC),
    Getter(DM_CLEANS, &CFT::GetNumberOfCleans),
    Getter(DM_NUMSKPPERCLN, &CFT::GetStripsPerClean),
    Getter(DM_CONTROLLERTYPE, &CFT::GetControllerType), // the document stores the file code
    Getter(DM_SHUTTERTYPE, &CFT::GetShutterType),
    Getter(DM_READOUTMODE, &CFT::GetReadoutMode),
    Getter(DM_WINDOWSIZE, &CFT::GetKineticsWindow),
    Rule(DM_CLKSPD),
    Getter(DM_KINTRIGMODE, ostrel::alias::GetKineticsWindowSize),
    GetterD(DM_CLKSPD_us, &CFT::GetVerticalClockMicroseconds),
    Getter(DM_INTERFACETYPE, &CFT::GetInterfaceCard),
    Rule(DM_COSMICAPPLIED), // with DM_COSMICTYPE
    SettingsD(DM_COSMICTHRESHOLD, EXP_COSMICSENS),
    Settings(DM_BLEMISHAPPLIED, EXP_DOBLEMISH),
    Settings(DM_FLATFIELDAPPLIED, EXP_BDOFLATFIELD),
    Settings(DM_BACKGROUNDAPPLIED, EXP_BBACKSUBTRACT),
    Getter(DM_ACCUMS, &CFT::GetAccumulations),
    Getter(DM_HWACCUMS, &CFT::GetHwAccumulation),
    Rule(DM_STORESYNC),
    Rule(DM_CONTROLLERNUM),
    Rule(DM_EXPOSEC),
    Getter(DM_EXPOSUNITS, &CFT::GetExposureUnits),
    SettingsT(DM_FLATFIELDNAME, EXP_FLATFLDNAME),
    SettingsT(DM_BACKSUBNAME, EXP_DARKNAME),
    SettingsT(DM_BLEMISHFILE, EXP_BLEMISHFILENAME),
    Rule(DM_XLABEL), // with DM_YLABEL and DM_DLABEL
    CameraRow(DM_CONTROLLERVERSION),
    CameraRow(DM_LOGICOUTPUT),
    Rule(DM_VIRTUALCHIPFLAG),
    CameraRow(DM_AMPHICAPLOWNOISE),
    Rule(DM_LUMAGATEUSED),
    CameraRow(DM_SHUTTERCONTROL),
    CameraRow(DM_ADCOFFSET),
    CameraRow(DM_TRIGGEREDMODEFLAG),
    CameraRow(DM_CONTINUOUSCLEANSFLAG),
    CameraRow(DM_EXTERNALTRIGGERFLAG),
    CameraRow(DM_READOUTTIME),
    GetterD(DM_DETTEMPERATURE, &CFT::GetTargetTemperature),
    CameraRow(DM_DELAYTIME),
    Rule(DM_ABSORBLIVE),
    Settings(DM_THRESHOLDMINLIVE, EXP_USEMINTHRESHOLDING),
    SettingsD(DM_THRESHOLDMINVAL, EXP_MINTHRESHOLDVALUE),
    Settings(DM_THRESHOLDMAXLIVE, EXP_USEMAXTHRESHOLDING),
    SettingsD(DM_THRESHOLDMAXVAL, EXP_MAXTHRESHOLDVALUE),
    CameraRow(DM_AUTOCLEANSACTIVE),
    CameraRow(DM_USECONTCLEANSINST),
    CameraRow(DM_CUSTOMCHIPFLAG),
    CameraRow(DM_XPREPIXELS),
    CameraRow(DM_XPOSTPIXELS),
    CameraRow(DM_YPREPIXELS),
    CameraRow(DM_YPOSTPIXELS),
    CameraRow(DM_CUSTOMTIMINGFLAG),
    Rule(DM_EXPERIMENTTIMELOCAL), // with DM_EXPERIMENTTIMEUTC
    Rule(DM_PULSERTYPE),          // and the pulser's sequence fields
};

// One generator time with the id of its unit parameter, and its header field.
struct PulserTime
{
    // Counted in the unit that the parameter beside it answers; Pulser converts it to microseconds
    // before storing.
    int32_t time;
    int32_t unit;
    int32_t dm;
};
constexpr PulserTime kPulserTimes[] = {
    {TGC_SEQ_WIDTH_START, TGC_SEQ_WIDTH_START_UNITS, DM_PULSESEQSTARTWIDTH},
    {TGC_SEQ_WIDTH_END, TGC_SEQ_WIDTH_END_UNITS, DM_PULSESEQENDWIDTH},
    {TGC_SEQ_DELAY_START, TGC_SEQ_DELAY_START_UNITS, DM_PULSESEQSTARTDELAY},
    {TGC_SEQ_DELAY_END, TGC_SEQ_DELAY_END_UNITS, DM_PULSESEQENDDELAY},
};
// Read from the generator as an unsigned long and stored as a signed one; a value that cannot be
// read is left out of the record.
struct PulserValue
{
    int32_t id;
    int32_t dm;
};
// The pulsing mode is read and stored twice, as the stored files have always had it.
constexpr PulserValue kPulserValues[] = {
    {TGC_PULSING_MODE, DM_PULSERMODE},          {TGC_PULSING_MODE, DM_PULSERMODE},
    {TGC_ON_CHIP_ACCUM, DM_PULSERONCHIPACCUMS}, {TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, DM_PULSERREPEATEXP},
    {TGC_SEQ_INC_TYPE, DM_PULSESEQINCMODE},
};

// Zero padding keeps the text at six digits: 9:05:07 becomes "090507".
QString TimeText(const std::tm& t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return QString::fromLatin1(text);
}

// Carries out one row at a time against the record. It owns nothing: the record, controller,
// labels and sources must outlive it. The controller is used without a null test, which
// CaptureRunHeader makes before building this object, while labels, settings and pulser are tested
// where they are used.
class HeaderFill
{
public:
    HeaderFill(RunHeaderRecord& doc, const IHeaderLabels* labels, ControllerFunctionTable* c,
               const RunHeaderSources& s)
        : m_doc(doc), m_labels(labels), m_c(c), m_settings(s.settings), m_pulser(s.pulser)
    {
    }

    void Row(const HeaderRow& row)
    {
        switch (row.source) {
        case Source::SettingsLong:
            Set(row.dm, SettingsLong(row.id));
            break;
        case Source::SettingsDouble: {
            double v = 0.0;
            // The answer is not looked at; v starts at 0.0, which is what gets stored without
            // settings.
            if (m_settings) m_settings->GetDoubleParam(row.id, &v);
            m_doc.SetParamDouble(row.dm, v);
            break;
        }
        case Source::SettingsText: {
            QString text;
            if (m_settings) m_settings->GetStringParam(row.id, text);
            // Stored even when empty, so without settings the field is written as an empty text
            // rather than left alone.
            SetText(row.dm, text, row.length);
            break;
        }
        case Source::SettingsDetector:
            // The 1 stands in only when there are no settings at all; settings that fail to answer
            // give 0.
            Set(row.dm, m_settings ? SettingsLong(row.id) : 1);
            break;
        case Source::ControllerInt:
            // The getter is a member of the table that holds a function pointer, so it is first
            // picked out of m_c and then called with the table itself as argument.
            Set(row.dm, (m_c->*row.intGetter)(m_c));
            break;
        case Source::ControllerDouble:
            m_doc.SetParamDouble(row.dm, (m_c->*row.doubleGetter)(m_c));
            break;
        case Source::ParamAlways: {
            int32_t v = 0;
            // Cleared again because a failed call may have written to v; the field is stored
            // either way.
            if (!m_c->GetParam(m_c, row.id, &v)) v = 0;
            Set(row.dm, v);
            break;
        }
        case Source::ParamIfRead: {
            int32_t v = 0;
            // A failed read appends nothing, so ApplyTo does not touch the document's field.
            if (Read(row.id, v)) Set(row.dm, v);
            break;
        }
        case Source::DoubleIfRead: {
            double v = 0.0;
            if (m_c->GetDoubleParam(m_c, row.id, &v)) m_doc.SetParamDouble(row.dm, v);
            break;
        }
        case Source::Special:
            Special(row.dm);
            break;
        }
    }

private:
    // Gives 0 without settings and on an error answer, so callers cannot tell a failed read from a
    // stored 0. Where that difference matters, as in ExperimentTime, the settings are asked
    // directly.
    int32_t SettingsLong(int32_t id)
    {
        int32_t v = 0;
        if (m_settings && m_settings->GetParam(id, &v) != EXP_ERR_NONE) v = 0;
        return v;
    }
    bool Read(int32_t id, int32_t& v) { return m_c->GetParam(m_c, id, &v) != 0; }
    void Set(int32_t dm, int32_t v) { m_doc.SetParam(dm, v); }
    // The length counts UTF-8 bytes, not characters. The byte array ends with this call, so the
    // record has to take its own copy of the text, which SetParamString does.
    void SetText(int32_t dm, const QString& text, uint16_t length)
    {
        const QByteArray bytes = text.toUtf8();
        m_doc.SetParamString(dm, bytes.constData(), length);
    }

    // Handles fields that need several reads, a conversion or a condition. Some cases write more
    // than the field that names them, so their companion fields have no row of their own in kRows.
    // An id without a case here writes nothing.
    void Special(int32_t dm)
    {
        switch (dm) {
        case DM_GEOMETRIC:
            // A bit sum: rotate 1, reverse 2, flip 4. Rotate and flip on with reverse off give 5.
            // Only a setting of exactly 1 counts as on.
            Set(dm, (SettingsLong(EXP_ROTATE) == 1 ? 1 : 0) + (SettingsLong(EXP_REVERSE) == 1 ? 2 : 0) +
                        (SettingsLong(EXP_FLIP) == 1 ? 4 : 0));
            break;
        case DM_CLKSPD:
            // Keeps the low eight bits, so an answer of -1 is stored as 255.
            Set(dm, static_cast<uint8_t>(m_c->GetVerticalClockSpeed(m_c)));
            break;
        case DM_COSMICAPPLIED: {
            const int32_t mode = SettingsLong(EXP_DOCOSMIC);
            const bool on = mode == kCosmicTemporal || mode == kCosmicSpatial;
            Set(DM_COSMICAPPLIED, on ? 1 : 0);
            // Temporal mode 1 is stored as type 2 and spatial mode 2 as type 1; other modes store
            // 0 for both fields.
            Set(DM_COSMICTYPE, mode == kCosmicTemporal ? 2 : mode == kCosmicSpatial ? 1 : 0);
            break;
        }
        case DM_STORESYNC:
            // Inverts the test: acquire mode 0 stores 1, any other mode stores 0.
            Set(dm, m_c->GetAcquireMode(m_c) == 0 ? 1 : 0);
            break;
        case DM_CONTROLLERNUM:
            Set(dm, GetCurrentControllerNumber());
            break;
        case DM_EXPOSEC:
            // The time is meaningless without its unit, so both are read here: 250 with unit 2
            // gives 0.25. The raw unit has its own row in kRows.
            m_doc.SetParamDouble(dm,
                                 ExposureToSeconds(m_c->GetExposureTime(m_c), m_c->GetExposureUnits(m_c)));
            break;
        case DM_XLABEL:
            Labels();
            break;
        case DM_VIRTUALCHIPFLAG:
            VirtualChip();
            break;
        case DM_LUMAGATEUSED:
            GatedIntensifier();
            break;
        case DM_ABSORBLIVE:
            Absorbance();
            break;
        case DM_EXPERIMENTTIMELOCAL:
            ExperimentTime();
            break;
        case DM_PULSERTYPE:
            Pulser();
            break;
        default:
            break;
        }
    }

    void Labels()
    {
        // Without a window to ask, all three label fields stay absent and the document keeps what
        // it has.
        if (!m_labels) return;
        constexpr std::pair<IHeaderLabels::Label, int32_t> labels[] = {{IHeaderLabels::XAxis, DM_XLABEL},
                                                                       {IHeaderLabels::YAxis, DM_YLABEL},
                                                                       {IHeaderLabels::Data, DM_DLABEL}};
        for (const auto& [label, dm] : labels) {
            // One byte more than the label length, and zero filled, so the text is terminated even
            // if the label source writes nothing.
            char text[IHeaderLabels::kLabelLength + 1] = {};
            m_labels->GetHeaderLabel(label, text, sizeof text);
            m_doc.SetParamString(dm, text, IHeaderLabels::kLabelLength);
        }
    }

    // Probes the fast readout mode by switching it on, asking for its dimensions and then putting
    // the old value back. If the mode cannot be read at all, the controller is not touched and
    // only DM_CANDOVIRTUALCHIPFLAG is written, as 0.
    void VirtualChip()
    {
        int32_t can = 0;
        int32_t saved = 0;
        if (Read(ostrel::EXP_SPECIAL_FAST_RDOUT, saved)) {
            m_c->SetParam(m_c, ostrel::EXP_SPECIAL_FAST_RDOUT, 1);
            ParamInfo info{};
            // Asked after the switch above, so the answer is for the mode being on; only success
            // matters, the contents of info are not used.
            if (m_c->GetParamInfo(m_c, ostrel::EXP_SPCL_FAST_X_DIM, &info)) can = 1;
            int32_t flag = 0;
            if (!Read(ostrel::EXP_SPECIAL_FAST_RDOUT, flag)) flag = 0;
            Set(DM_VIRTUALCHIPFLAG, flag);
            if (flag != 0) {
                int32_t v = 0;
                if (Read(ostrel::EXP_SPCL_FAST_X_DIM, v)) Set(DM_VCHIPXDIM, v);
                if (Read(ostrel::EXP_SPCL_FAST_Y_DIM, v)) Set(DM_VCHIPYDIM, v);
            }
            // Every path through this block must come here; a return added above would leave the
            // controller in the probed mode.
            m_c->SetParam(m_c, ostrel::EXP_SPECIAL_FAST_RDOUT, saved);
        }
        Set(DM_CANDOVIRTUALCHIPFLAG, can);
    }

    // Head type 1 alone marks a gated intensifier. Any other type, or one that cannot be read,
    // writes a single 0 and leaves the mode, gain and board fields absent.
    void GatedIntensifier()
    {
        int32_t head = 0;
        if (!Read(ostrel::EXP_HD_TYPE, head)) head = 0;
        if (head != 1) {
            Set(DM_LUMAGATEUSED, 0);
            return;
        }
        Set(DM_LUMAGATEUSED, 1);
        int32_t mode = 0;
        const bool modeRead = Read(ostrel::EXP_SHT_GATE_MODE, mode);
        if (modeRead) Set(DM_LUMAGATEMODE, mode);
        int32_t v = 0;
        if (Read(ostrel::EXP_INTENSIFER_GAIN, v)) Set(DM_LUMAGATEGAIN, v);
        // Needs a gate mode that was really read and equals 1. modeRead is kept for this, since
        // mode alone does not show whether the read succeeded.
        if (modeRead && mode == 1 && Read(ostrel::EXP_FAST_PULSE_ENABLE, v)) Set(DM_LUMAGATE2NSBRDUSED, v);
    }

    // The live flag decides first: when it is 0 or unreadable, only a 0 is written. Otherwise the
    // method picks one further field, the strip number for 2 or the file name for 1; other methods
    // add none.
    void Absorbance()
    {
        int32_t flag = 0;
        if (!Read(ostrel::EXP_ABSORBANCE_FLAG, flag) || flag == 0) {
            Set(DM_ABSORBLIVE, 0);
            return;
        }
        Set(DM_ABSORBLIVE, flag);
        int32_t method = 0;
        if (Read(ostrel::EXP_ABSORBANCE_METHOD, method))
            Set(DM_ABSORBMODE, method);
        else
            method = 0;
        if (method == 2) {
            int32_t strip = 0;
            if (Read(ostrel::EXP_ABSORBANCE_STRIPNUM, strip)) Set(DM_ABSORBSTRIPNUM, strip);
        } else if (method == 1) {
            QString name;
            if (m_settings) m_settings->GetStringParam(EXP_ABSORBFILENAME, name);
            // Written for method 1 even when no name could be had, then as an empty text.
            SetText(DM_ABSORBFILENAME, name, kNameLength);
        }
    }

    // Writes the local and the UTC text from one count of seconds: 3661 gives "010101" for UTC,
    // while the local text follows the time zone of the machine.
    void ExperimentTime()
    {
        int32_t seconds = 0;
        // Returns instead of falling back to 0, which would put the time of the epoch into the
        // header as if it had been measured.
        if (!m_settings || m_settings->GetParam(EXP_EXPERIMENTTIME, &seconds) != EXP_ERR_NONE) return;
        const std::time_t when = static_cast<std::time_t>(seconds);
        std::tm local{};
        std::tm utc{};
        if (localtime_r(&when, &local)) SetText(DM_EXPERIMENTTIMELOCAL, TimeText(local), kTimeTextLength);
        if (gmtime_r(&when, &utc)) SetText(DM_EXPERIMENTTIMEUTC, TimeText(utc), kTimeTextLength);
    }

    // Appends nothing without a pulser source or with generator type 0, so the document's pulser
    // fields keep their values. Each remaining value is then read on its own, and a failed one
    // does not stop the others.
    void Pulser()
    {
        if (!m_pulser) return;
        const int32_t type = m_pulser->ActiveGeneratorType();
        if (type == 0) return;
        Set(DM_PULSERTYPE, type);
        for (const PulserValue& p : kPulserValues) {
            uint32_t v = 0;
            if (m_pulser->GetULongParam(p.id, &v)) Set(p.dm, static_cast<int32_t>(v));
        }
        for (const PulserTime& p : kPulserTimes) {
            uint32_t unit = 1;
            // Set again after a failed read, so nothing the call left in unit reaches the
            // conversion; the time is still stored, taken as unit 1.
            if (!m_pulser->GetULongParam(p.unit, &unit)) unit = 1;
            double time = 0.0;
            if (m_pulser->GetDoubleParam(p.time, &time))
                m_doc.SetParamDouble(p.dm, timing::ConvertUnits(time, int32_t(unit), TG_UNITS_MICROSECONDS));
        }
    }

    RunHeaderRecord& m_doc;
    const IHeaderLabels* m_labels;
    ControllerFunctionTable* m_c;
    IHeaderSettings* m_settings;
    IHeaderPulser* m_pulser;
};

} // namespace

// Replaces an earlier lookup; an empty function takes the sources away again.
void SetRunHeaderSources(std::function<RunHeaderSources()> lookup)
{
    std::lock_guard lock(g_sourcesLock);
    g_sources = std::move(lookup);
}

// The lookup runs on each call, so the answer follows the present state. The pointers in it are
// not owned and must stay valid until the capture is done.
RunHeaderSources GetRunHeaderSources()
{
    std::function<RunHeaderSources()> lookup;
    {
        std::lock_guard lock(g_sourcesLock);
        // Copied so that the lookup runs after the lock is released. The mutex is not recursive,
        // and a lookup that came back to these functions would otherwise block itself.
        lookup = g_sources;
    }
    return lookup ? lookup() : RunHeaderSources{};
}

fw::BOOL CPellamDoc::FillHeaderFromExperiment(CPellamDoc* document, const IHeaderLabels* labels,
                                              ControllerFunctionTable* controller)
{
    return FillHeaderFromExperiment(document, labels, controller, GetRunHeaderSources());
}

// Null labels or sources are accepted, a null document or controller is not: it is reported, FALSE
// is returned and nothing is written. TRUE means the record was applied, not that each value could
// be read.
fw::BOOL CPellamDoc::FillHeaderFromExperiment(CPellamDoc* document, const IHeaderLabels* labels,
                                              ControllerFunctionTable* controller,
                                              const RunHeaderSources& sources)
{
    if (!controller || !document) {
        DocReport::Show(DocReport::Kind::Error, "save_cdataheader: zero pointer");
        return FALSE;
    }
    CaptureRunHeader(labels, controller, sources).ApplyTo(*document);
    return TRUE;
}

// Reads everything now and touches no document, which lets a run keep its starting values until
// its end. The record holds copies only, so the controller and sources are not needed after this
// returns.
RunHeaderRecord CaptureRunHeader(const IHeaderLabels* labels, ControllerFunctionTable* controller,
                                 const RunHeaderSources& sources)
{
    RunHeaderRecord record;
    if (!controller) return record;
    HeaderFill fill(record, labels, controller, sources);
    for (const HeaderRow& row : kRows)
        fill.Row(row);
    // Adds camera settings that kRows does not name, after its rows. Skipped are those without a
    // header field, those filled by a rule, and those already listed, which would otherwise be
    // stored twice.
    for (const CameraParam& p : camera::kParams)
        if (p.header.dm && p.header.fill != CameraParam::Fill::Rule &&
            !camera::Lists(kRows, &HeaderRow::dm, p.header.dm))
            fill.Row(CameraRow(p));
    return record;
}

RunHeaderRecord CaptureRunHeader(const IHeaderLabels* labels, ControllerFunctionTable* controller)
{
    return CaptureRunHeader(labels, controller, GetRunHeaderSources());
}

// Appends without looking for an earlier entry, so an id set twice is written twice, in that
// order. Use ReplaceLong to change a value already held.
void RunHeaderRecord::SetParam(int32_t dm, int32_t value)
{
    m_fields.push_back({dm, Kind::Long, value, 0.0, {}, 0});
}

void RunHeaderRecord::SetParamDouble(int32_t dm, double value)
{
    m_fields.push_back({dm, Kind::Double, 0, value, {}, 0});
}

void RunHeaderRecord::SetParamString(int32_t dm, const char* text, uint16_t length)
{
    // Kept as long as the document may read it, with the terminating zero.
    QByteArray kept(text ? text : "");
    // With length 16 a text of 6 bytes grows to 17, filled with zeros, so reading the full length
    // stays inside the buffer. A longer text keeps all its bytes, and a null one becomes all
    // zeros.
    if (kept.size() <= length) kept.resize(length + 1, '\0');
    m_fields.push_back({dm, Kind::Text, 0, 0.0, kept, length});
}

// Changes every entry with this id that was stored as a double and keeps its place in the order.
// An id held as another kind is passed over without notice.
void RunHeaderRecord::ReplaceDouble(int32_t dm, double value)
{
    for (Field& f : m_fields)
        if (f.dm == dm && f.kind == Kind::Double) f.real = value;
}

void RunHeaderRecord::ReplaceLong(int32_t dm, int32_t value)
{
    for (Field& f : m_fields)
        if (f.dm == dm && f.kind == Kind::Long) f.whole = value;
}

// Can be repeated, as the record is not changed. Fields that were never appended are not mentioned
// to the document at all.
void RunHeaderRecord::ApplyTo(CPellamDoc& document) const
{
    for (const Field& f : m_fields) {
        switch (f.kind) {
        case Kind::Long:
            document.SetParam(f.dm, f.whole);
            break;
        case Kind::Double:
            document.SetParamDouble(f.dm, f.real);
            break;
        case Kind::Text:
            // The pointer leads into the record's own buffer, and the length is the one given at
            // capture, not the size of that buffer.
            document.SetParamString(f.dm, f.text.constData(), f.length);
            break;
        }
    }
}

// Scales by the unit number alone: 90 with unit 4 gives 5400, and 1500 with unit 1 gives 0.0015.
double ExposureToSeconds(double time, int32_t unit)
{
    switch (unit) {
    case 1:
        return time / 1000000.0;
    case 2:
        return time / 1000.0;
    case 3:
        return time;
    case 4:
        return time * 60.0;
    case 5:
        return time * 3600.0;
    default:
        return time / 1000.0;
    }
}

void SplitPath(const QString& path, QString* drive, QString* directory, QString* name, QString* extension)
{
    // Goes out as UTF-8 and comes back as UTF-8, so names beyond ASCII survive the round trip.
    const win32::PathParts parts = win32::SplitPath(path.toStdString());
    if (drive) drive->clear(); // no drive letters here
    if (directory) *directory = QString::fromStdString(parts.folder);
    if (name) *name = QString::fromStdString(parts.name);
    if (extension) *extension = QString::fromStdString(parts.extension);
}

// Passes all four addresses on, so each string is overwritten, the drive with an empty text.
void SplitPathToStrings(const QString& path, QString& drive, QString& directory, QString& name,
                        QString& extension)
{
    SplitPath(path, &drive, &directory, &name, &extension);
}

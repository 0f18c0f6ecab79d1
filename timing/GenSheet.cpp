/*
 * Holds the settings of one timing generator in m_pulser, lets scripts write them one by one, and
 * turns them back into recorded macro lines. Three static tables work together by method name:
 * kEntries describes the recorded lines, kSetters calls the setters, and kBounds limits their
 * numbers. A script call passes through Invoke, then InvokeModelMember, which checks the value
 * with RefusedSetterValue before InvokeSetter stores it. The rest binds the sheet to a generator,
 * lines up its port, and exchanges sequence counts with the controller and the experiment
 * settings. TakeGenerator has to succeed before BringPortInLine has anything to work on. The
 * comment buffer g_comment is shared by all sheets, so a text in it is good only until the next
 * getter rewrites it.
 */
#include "timing/GenSheet.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/ActivePulser.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"
#include "ui/MacroRecorder.h"
#include "ui/MessageReporter.h"
#include "ui/QVPropPage.h"
#include "ui/RegistryHelpers.h"
#include "ui/TypeLibIds.h"
#include "ui/WindowPlacement.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace timing {

IMPLEMENT_DYNAMIC(CTGGenSheet, CQVPropSheet)

CTGGenSheet::CTGGenSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage,
                         const com::InterfaceInfo* typeInfo)
    : CQVPropSheet(caption, parent, firstPage, typeInfo)
{
}

CTGGenSheet::~CTGGenSheet() = default;

// ---------------------------------------------------------------------------
// Limit checks

template <typename T>
void CTGGenSheet::CheckLimitT(fw::CWnd* dialog, T* value, T minimum, T maximum, const char* format,
                              const QString& label, fw::UINT controlId)
{
    // A null value pointer means there is nothing to check, so no question is asked.
    if (!value) return;
    bool below = false;
    T limit;
    // Both bounds are inclusive: with a range of 1 to 10, the values 1 and 10 pass silently, 11
    // asks about 10 and 0 asks about 1. A floating-point NaN fails both comparisons and is left as
    // it is.
    if (*value > maximum) {
        limit = maximum;
    } else if (*value < minimum) {
        limit = minimum;
        below = true;
    } else {
        return;
    }
    // Value and limit go through the same formatter, so the question shows both with the same
    // precision. The caller's format applies to floating-point types; a null or empty one falls
    // back to %g.
    auto text = [format](T v) {
        if constexpr (std::is_floating_point_v<T>)
            return QString::asprintf(format && *format ? format : "%g", v);
        else
            return QString::number(v); // an integer format never sees an unsigned value as signed
    };
    // The value takes the limit itself and not its formatted text, so rounding in the display does
    // not reach the record. If the user declines, the out-of-range value stays.
    if (AskResetToLimit(dialog, text(*value), text(limit), label, controlId, below)) *value = limit;
}

void CTGGenSheet::CheckLimit(fw::CWnd* dialog, double* value, double minimum, double maximum, const char* format,
                             const QString& label, fw::UINT controlId)
{
    // The overloads exist because the template is defined in this source file; each one fixes T
    // for callers elsewhere.
    CheckLimitT(dialog, value, minimum, maximum, format, label, controlId);
}

void CTGGenSheet::CheckLimit(fw::CWnd* dialog, std::uint32_t* value, std::uint32_t minimum, std::uint32_t maximum,
                             const char* format, const QString& label, fw::UINT controlId)
{
    CheckLimitT(dialog, value, minimum, maximum, format, label, controlId);
}

void CTGGenSheet::CheckLimit(fw::CWnd* dialog, std::int32_t* value, std::int32_t minimum, std::int32_t maximum,
                             const char* format, const QString& label, fw::UINT controlId)
{
    CheckLimitT(dialog, value, minimum, maximum, format, label, controlId);
}

void CTGGenSheet::CheckLimit(fw::CWnd* dialog, std::int16_t* value, std::int16_t minimum, std::int16_t maximum,
                             const char* format, const QString& label, fw::UINT controlId)
{
    CheckLimitT(dialog, value, minimum, maximum, format, label, controlId);
}

void CTGGenSheet::CheckLimit(fw::CWnd* dialog, std::uint16_t* value, std::uint16_t minimum, std::uint16_t maximum,
                             const char* format, const QString& label, fw::UINT controlId)
{
    // Works on a wider copy because CheckLimitT needs a pointer to the type it is instantiated
    // for. T is named explicitly, since the 32-bit pointer and the 16-bit bounds would deduce
    // different types. Narrowing back loses nothing: the copy holds either the old 16-bit value or
    // one of the 16-bit limits.
    std::uint32_t wide = *value;
    CheckLimitT<std::uint32_t>(dialog, &wide, minimum, maximum, format, label, controlId);
    *value = std::uint16_t(wide);
}

bool CTGGenSheet::AskResetToLimit(fw::CWnd* dialog, const QString& valueText, const QString& limitText,
                                  const QString& label, fw::UINT controlId, bool belowMinimum)
{
    // The bound word fills two places of the message. A value of 5 under a limit of 10 reads "...
    // Of 5 Is Less Than The Minimum Of 10 ! ... To The Minimum?".
    const QString bound = belowMinimum ? QStringLiteral("Minimum") : QStringLiteral("Maximum");
    // All six texts go into a single arg call, which replaces the markers in one pass. With
    // chained calls, a label that contains a percent sign and a digit could be taken for a marker.
    const QString message = QStringLiteral("The %1 Of %2 Is %3 Than The %4 Of %5 !  Do You Want To Reset This "
                                           "Value To The %6?")
                                .arg(label, valueText, belowMinimum ? QStringLiteral("Less") : QStringLiteral("Greater"),
                                     bound, limitText, bound);
    // Any answer but Yes returns false, and CheckLimitT then leaves both the value and the edit
    // control alone.
    if (fw::MessageBox(message, QString(), fw::MB_YESNO | fw::MB_ICONQUESTION) != fw::IDYES) return false;
    // The dialog and the control are optional. Without them the answer is still true, so the
    // caller's value is reset even though no text is updated.
    if (dialog)
        if (fw::CWnd* control = dialog->GetDlgItem(controlId)) control->SetWindowText(limitText);
    return true;
}

// ---------------------------------------------------------------------------
// Automation setters

namespace {
// The unit code that the automation setters store beside a time, and the target unit when a time
// is recorded.
constexpr std::int16_t kMicroseconds = 1;

// The flags and the file name of a sequence live in this shared record and not in the sheet's
// m_pulser. It can be null, so each user tests it first.
ActivePulserRecord* FrameRecord()
{
    return GetActivePulserRecord();
}
} // namespace

// Keeps the low 16 bits of the argument: 65537 (0x10001) is stored as 1.
void CTGGenSheet::SelectPort(std::int32_t type) { m_pulser.portType = std::int16_t(type & 0xFFFF); }
void CTGGenSheet::SetPortAddress(std::int32_t address) { m_pulser.portAddress = address; }
// Scripts give times in microseconds, so value and unit are written as a pair. If the unit were
// left as a page had set it, InMicroseconds would later scale the new number by the old unit.
void CTGGenSheet::SetAuxDelayTime(double us)
{
    m_pulser.auxDelay = us;
    m_pulser.auxDelayUnits = kMicroseconds;
}
void CTGGenSheet::SetBracketStartType(std::int16_t type) { m_pulser.bracketStartType = type; }
void CTGGenSheet::SetAnticipator(std::int16_t on) { m_pulser.anticipatorActive = on; }
// This time has no unit field written beside it; its getter records the number unconverted.
void CTGGenSheet::SetAnticipatorTime(double time) { m_pulser.anticipatorTime = time; }
void CTGGenSheet::SetBracketPulse(std::int16_t on) { m_pulser.bracketPulse = on; }
void CTGGenSheet::SetGatingMode(std::int16_t mode) { m_pulser.gatingMode = mode; }
void CTGGenSheet::SetPulsingMode(std::int16_t mode) { m_pulser.pulsingMode = mode; }
// The count is sign-extended to 32 bits before it becomes unsigned, so a direct call with -1 would
// store 4294967295. The script path tests the number against the parameter's range before it gets
// here.
void CTGGenSheet::SetPulsesPerExposure(std::int16_t count)
{
    m_pulser.onChipAccumulations = std::uint32_t(std::int32_t(count));
}
void CTGGenSheet::SetBurstMode(std::int16_t on) { m_pulser.burstActive = on; }
// Stored without a unit, like the anticipator time, and recorded back without conversion.
void CTGGenSheet::SetBurstPeriod(double period) { m_pulser.burstPeriod = period; }
void CTGGenSheet::SetBurstNumPulses(std::int16_t count) { m_pulser.burstCount = count; }
void CTGGenSheet::SetContPulseDelay(double us)
{
    m_pulser.gateDelay = us;
    m_pulser.gateDelayUnits = kMicroseconds;
}
void CTGGenSheet::SetContPulseWidth(double us)
{
    m_pulser.gateWidth = us;
    m_pulser.gateWidthUnits = kMicroseconds;
}
// The signed script value is reinterpreted as unsigned; the range test for scripts happens
// earlier, in InvokeModelMember.
void CTGGenSheet::SetNumShots(std::int32_t shots) { m_pulser.numberOfShots = std::uint32_t(shots); }
void CTGGenSheet::SetSeqPulseDelayStart(double us)
{
    m_pulser.seqDelayStart = us;
    m_pulser.seqDelayStartUnits = kMicroseconds;
}
void CTGGenSheet::SetSeqPulseDelayEnd(double us)
{
    m_pulser.seqDelayEnd = us;
    m_pulser.seqDelayEndUnits = kMicroseconds;
}
void CTGGenSheet::SetSeqPulseWidthStart(double us)
{
    m_pulser.seqWidthStart = us;
    m_pulser.seqWidthStartUnits = kMicroseconds;
}
void CTGGenSheet::SetSeqPulseWidthEnd(double us)
{
    m_pulser.seqWidthEnd = us;
    m_pulser.seqWidthEndUnits = kMicroseconds;
}
void CTGGenSheet::SetIncrementType(std::int16_t type) { m_pulser.incrementType = type; }
void CTGGenSheet::SetExpFastTimeConst(double us)
{
    m_pulser.fastTimeConstant = us;
    m_pulser.fastTimeConstantUnits = kMicroseconds;
}
void CTGGenSheet::SetExpFastAmplitude(double amplitude) { m_pulser.fastAmplitude = amplitude; }
void CTGGenSheet::SetExpSlowTimeConst(double us)
{
    m_pulser.slowTimeConstant = us;
    m_pulser.slowTimeConstantUnits = kMicroseconds;
}
void CTGGenSheet::SetExpSlowAmplitude(double amplitude) { m_pulser.slowAmplitude = amplitude; }
void CTGGenSheet::SetAccumRepWidthDelay(std::int32_t repeats) { m_pulser.repeatPerWidthDelay = std::uint32_t(repeats); }
// Writes to the active pulser record, so the change is seen by everything that uses that record.
// With no active record the call does nothing.
void CTGGenSheet::SetCheckWidthDelay(std::int16_t on)
{
    if (auto* r = FrameRecord()) r->checkWidthAndDelay = on;
}
void CTGGenSheet::SetSaveSeqToFile(std::int16_t on)
{
    if (auto* r = FrameRecord()) r->saveSequenceValues = on;
}
void CTGGenSheet::SetUseDefaultSeqFileName(std::int16_t on)
{
    if (auto* r = FrameRecord()) r->useDefaultFileName = on;
}
// The two parts are simply joined, so the folder must bring its own closing separator: "C:/data/"
// and "run.txt" give "C:/data/run.txt". SplitFileName keeps that separator on the folder, so a
// recorded line plays back to the same name.
void CTGGenSheet::SetSequenceFileName(const QString& folder, const QString& name)
{
    if (auto* r = FrameRecord()) r->sequenceFileName = folder + name;
}
void CTGGenSheet::SetDisplayOverwriteMsg(std::int16_t on)
{
    if (auto* r = FrameRecord()) r->showOverwriteMessage = on;
}
void CTGGenSheet::SetDisplayFileSavedMsg(std::int16_t on)
{
    if (auto* r = FrameRecord()) r->showFileSavedMessage = on;
}
void CTGGenSheet::SetTriggerMode(std::int16_t mode) { m_pulser.triggerMode = mode; }
void CTGGenSheet::SetExtTrigSlope(std::int16_t slope) { m_pulser.slope = slope; }
void CTGGenSheet::SetExtTrigTerm(std::int16_t termination) { m_pulser.termination = termination; }
void CTGGenSheet::SetExtTrigCoupling(std::int16_t coupling) { m_pulser.coupling = coupling; }
void CTGGenSheet::SetPulseDelayFrom(std::int16_t from) { m_pulser.delayFrom = from; }
void CTGGenSheet::SetExtTrigThreshold(double volts) { m_pulser.threshold = volts; }
void CTGGenSheet::SetIntTrigFrequency(double hertz) { m_pulser.triggerFrequency = hertz; }
void CTGGenSheet::SetDelTrigSyncMode(std::int16_t mode) { m_pulser.delayTriggerSync = mode; }
void CTGGenSheet::SetDelTrigToTrigVal(double us)
{
    m_pulser.trigToTrigDelay = us;
    m_pulser.trigToTrigUnits = kMicroseconds;
}
void CTGGenSheet::SetDelTrigToGateVal(double us)
{
    m_pulser.trigToGateDelay = us;
    m_pulser.trigToGateUnits = kMicroseconds;
}
void CTGGenSheet::SetAuxTrigSyncMode(std::int16_t mode) { m_pulser.auxTriggerSync = mode; }
void CTGGenSheet::SetAuxTrigToTrigVal(double us)
{
    m_pulser.auxTrigToTrigDelay = us;
    m_pulser.auxTrigToTrigUnits = kMicroseconds;
}
void CTGGenSheet::SetAuxTrigToGateVal(double us)
{
    m_pulser.auxTrigToGateDelay = us;
    m_pulser.auxTrigToGateUnits = kMicroseconds;
}

// ---------------------------------------------------------------------------
// Macro value getters

namespace {

using ui::MacroFetch;
using ui::MacroRecorder;
using ui::MacroValue;

// The comment of the entries whose text depends on the value; rewritten by their getter
// just before the recorder formats it.
char g_comment[128] = "";

// Copies into the fixed buffer because the table entries hold its address; the text can change but
// the pointer must not. The cut at 120 bytes leaves room for the closing zero in the 128-byte
// array.
void SetComment(const QString& text)
{
    // The recorder reads the comment as a printf format.
    const QByteArray bytes = QString(text).replace(QLatin1Char('%'), QStringLiteral("%%")).toLatin1().left(120);
    std::memcpy(g_comment, bytes.constData(), size_t(bytes.size()));
    g_comment[bytes.size()] = 0;
}

// For comments with two outcomes: the head and one of the two words are joined, then escaped and
// cut by the other overload.
void SetComment(const char* head, bool on, const char* yes, const char* no)
{
    SetComment(QString::fromLatin1(head) + QString::fromLatin1(on ? yes : no));
}

// "Set to <text>" from the generator, cut to 80 characters, or the fixed fallback.
void SetEnumComment(const PulserInstance& p, std::int16_t id, std::int32_t value, const char* fallback)
{
    char buffer[128] = "";
    if (FormatEnumForMacro(p.generator, id, value, buffer))
        SetComment(QString::fromLatin1(buffer).left(80));
    else
        SetComment(QString::fromLatin1(fallback));
}

// Recorded lines call setters that take microseconds, so a time entered on a page in another unit
// has to be converted first: 2 milliseconds must be recorded as 2000.
double InMicroseconds(double value, std::int16_t units)
{
    return ::ConvertTimeUnits(value, units, kMicroseconds);
}

// Null when the recorder is not a timing generator sheet. The getters then answer true, meaning
// that no value was supplied.
CTGGenSheet* SheetOf(MacroRecorder& owner)
{
    return dynamic_cast<CTGGenSheet*>(&owner);
}

// Splits "folder/name.ext" after its last separator.
void SplitFileName(const QString& full, QString* folder, QString* name)
{
    // Both kinds of slash count, and the later one wins. For "C:/data/run.txt" the cut is 7, which
    // gives "C:/data/" and "run.txt". Without a separator the cut is -1, so the folder is empty
    // and the name is the whole text.
    const int cut = int(std::max(full.lastIndexOf(QLatin1Char('/')), full.lastIndexOf(QLatin1Char('\\'))));
    *folder = full.left(cut + 1);
    *name = full.mid(cut + 1);
}

// One getter per setter. Each answers false (value supplied).
#define LUM_GETTER(fn, ...)                                                                                           \
    bool fn(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)                                                  \
    {                                                                                                                  \
        (void)fetch;                                                                                                   \
        CTGGenSheet* sheet = SheetOf(owner);                                                                           \
        if (!sheet) return true;                                                                                       \
        const PulserInstance& p = sheet->Record();                                                                     \
        (void)p;                                                                                                       \
        __VA_ARGS__ return false;                                                                                           \
    }

// A getter body that falls through ends in the macro's "return false"; a body can also return by
// itself. If an entry's help text in kEntries is g_comment, its getter has to call SetComment or
// SetEnumComment every time it supplies a value, or the line would carry the comment of the getter
// that ran before it.
LUM_GETTER(GetPort, {
    out = MacroValue::Int(p.portType);
    SetEnumComment(p, TGC_PORT_TYPE, p.portType, "Unknown Port");
})
LUM_GETTER(GetPortAddress, { out = MacroValue::Int(p.portAddress); })
LUM_GETTER(GetAuxDelay, { out = MacroValue::Real(InMicroseconds(p.auxDelay, p.auxDelayUnits)); })
LUM_GETTER(GetBracketStartType, {
    out = MacroValue::Int(p.bracketStartType);
    fetch.enumName = "QVTG_STROBIX_BRACKET_START";
    SetEnumComment(p, TGC_BRACKET_START_TYPE, p.bracketStartType, "Unknown Start Type");
})
LUM_GETTER(GetAnticipator, {
    out = MacroValue::Int(std::int16_t(p.anticipatorActive));
    SetComment("Set Anticipator ", std::int16_t(p.anticipatorActive) == 1, "ON", "OFF");
})
LUM_GETTER(GetAnticipatorTime, { out = MacroValue::Real(p.anticipatorTime); })
LUM_GETTER(GetBracketPulse, {
    out = MacroValue::Int(p.bracketPulse);
    SetComment("Set Bracket Pulsing ", p.bracketPulse == 1, "ON", "OFF");
})
LUM_GETTER(GetGatingMode, {
    out = MacroValue::Int(p.gatingMode);
    fetch.enumName = "QVTG_GATINGMODE";
    SetComment(p.gatingMode == 1 ? "Enable Gating Mode" : "Disable Gating Mode");
})
LUM_GETTER(GetPulsingMode, {
    out = MacroValue::Int(p.pulsingMode);
    fetch.enumName = "QVTG_PULSING_MODE";
    SetComment("Set Pulsing Mode To ", p.pulsingMode == 1, "Sequential", "Continuous");
})
LUM_GETTER(GetPulsesPerExposure, { out = MacroValue::Int(p.onChipAccumulations); })
LUM_GETTER(GetBurstMode, {
    out = MacroValue::Int(std::int16_t(p.burstActive));
    SetComment("Set Burst Mode ", std::int16_t(p.burstActive) == 1, "ON", "OFF");
})
LUM_GETTER(GetBurstPeriod, { out = MacroValue::Real(p.burstPeriod); })
LUM_GETTER(GetBurstNumPulses, { out = MacroValue::Int(p.burstCount); })
LUM_GETTER(GetContPulseDelay, { out = MacroValue::Real(InMicroseconds(p.gateDelay, p.gateDelayUnits)); })
LUM_GETTER(GetContPulseWidth, { out = MacroValue::Real(InMicroseconds(p.gateWidth, p.gateWidthUnits)); })
LUM_GETTER(GetNumShots, { out = MacroValue::Int(p.numberOfShots); })
LUM_GETTER(GetSeqDelayStart, { out = MacroValue::Real(InMicroseconds(p.seqDelayStart, p.seqDelayStartUnits)); })
LUM_GETTER(GetSeqDelayEnd, { out = MacroValue::Real(InMicroseconds(p.seqDelayEnd, p.seqDelayEndUnits)); })
LUM_GETTER(GetSeqWidthStart, { out = MacroValue::Real(InMicroseconds(p.seqWidthStart, p.seqWidthStartUnits)); })
LUM_GETTER(GetSeqWidthEnd, { out = MacroValue::Real(InMicroseconds(p.seqWidthEnd, p.seqWidthEndUnits)); })
LUM_GETTER(GetIncrementType, {
    out = MacroValue::Int(p.incrementType);
    fetch.enumName = "QVTG_INCREMENT_TYPES";
    SetComment("Set Increment Type To ", p.incrementType == 1, "Fixed", "Exponential");
})
LUM_GETTER(GetFastTimeConst,
           { out = MacroValue::Real(InMicroseconds(p.fastTimeConstant, p.fastTimeConstantUnits)); })
LUM_GETTER(GetFastAmplitude, { out = MacroValue::Real(p.fastAmplitude); })
LUM_GETTER(GetSlowTimeConst,
           { out = MacroValue::Real(InMicroseconds(p.slowTimeConstant, p.slowTimeConstantUnits)); })
LUM_GETTER(GetSlowAmplitude, { out = MacroValue::Real(p.slowAmplitude); })
LUM_GETTER(GetRepeats, { out = MacroValue::Int(p.repeatPerWidthDelay); })

// The main-frame flags; no record: nothing to record.
bool FrameFlag(MacroValue& out, std::int32_t ActivePulserRecord::*field, const char* head)
{
    // Takes a pointer to the member so that the five flag getters share one body. The answer true
    // tells the recorder that there is no value, which is different from a flag that is off.
    const ActivePulserRecord* r = FrameRecord();
    if (!r) return true;
    // The record keeps 32-bit flags while the setters take 16 bits, so the value is narrowed to
    // what the recorded call will pass.
    const std::int16_t flag = std::int16_t(r->*field);
    out = MacroValue::Int(flag);
    // Exactly 1 is described as TRUE; another non-zero flag is recorded with its own number but
    // described as FALSE.
    SetComment(head, flag == 1, "TRUE", "FALSE");
    return false;
}
// The body returns FrameFlag's own answer, so a missing record is reported as true and does not
// end in the macro's closing "return false".
LUM_GETTER(GetCheckWidthDelay,
           { return FrameFlag(out, &ActivePulserRecord::checkWidthAndDelay, "Check Width/Delay Limits Flag = "); })
LUM_GETTER(GetSaveSeqToFile, {
    return FrameFlag(out, &ActivePulserRecord::saveSequenceValues, "Save Width/Delay Values To File Flag = ");
})
LUM_GETTER(GetUseDefaultName, {
    return FrameFlag(out, &ActivePulserRecord::useDefaultFileName, "Use Default Sequential File Name Flag = ");
})
LUM_GETTER(GetOverwriteMsg, {
    return FrameFlag(out, &ActivePulserRecord::showOverwriteMessage,
                     "Display Overwrite Message For Sequential File Flag = ");
})
LUM_GETTER(GetFileSavedMsg, {
    return FrameFlag(out, &ActivePulserRecord::showFileSavedMessage,
                     "Display 'File Saved' Message For Sequential File Flag = ");
})
LUM_GETTER(GetSequenceFileName, {
    const ActivePulserRecord* r = FrameRecord();
    if (!r) return true;
    QString folder, name;
    SplitFileName(r->sequenceFileName, &folder, &name);
    out = MacroValue::Text(fetch.argNumber == 0 ? folder : name);
})
LUM_GETTER(GetTriggerMode, {
    out = MacroValue::Int(p.triggerMode);
    fetch.enumName = "QVTG_TRIGMODES";
    SetComment("Set Trigger Mode To ", p.triggerMode == 1, "External", "Internal");
})
LUM_GETTER(GetSlope, {
    out = MacroValue::Int(p.slope);
    fetch.enumName = "QVTG_SLOPE";
    SetComment("Set External Trigger Slope To ", p.slope != 0, "Positive", "Negative");
})
LUM_GETTER(GetTermination, {
    out = MacroValue::Int(p.termination);
    fetch.enumName = "QVTG_TERMINATION";
    SetComment("Set External Trigger Termination To ", p.termination != 0, "High", "50 Ohms");
})
LUM_GETTER(GetCoupling, {
    out = MacroValue::Int(p.coupling);
    fetch.enumName = "QVTG_COUPLING";
    SetComment("Set External Trigger Coupling To ", p.coupling != 0, "DC", "AC");
})
LUM_GETTER(GetDelayFrom, {
    out = MacroValue::Int(p.delayFrom);
    fetch.enumName = "QVTG_DELAY_FROM";
    SetEnumComment(p, TGC_PULSE_DELAY_FROM, p.delayFrom, "Pulse Delay From Unknown");
})
LUM_GETTER(GetThreshold, { out = MacroValue::Real(p.threshold); })
LUM_GETTER(GetFrequency, { out = MacroValue::Real(p.triggerFrequency); })
LUM_GETTER(GetDelTrigSync, {
    out = MacroValue::Int(p.delayTriggerSync);
    fetch.enumName = "QVTG_TRIGSYNCMODES";
    SetComment("Set Delay Trigger Mode To ", p.delayTriggerSync != 0, "Sync To Gate", "Sync To Trigger");
})
LUM_GETTER(GetDelTrigToTrig, { out = MacroValue::Real(InMicroseconds(p.trigToTrigDelay, p.trigToTrigUnits)); })
LUM_GETTER(GetDelTrigToGate, { out = MacroValue::Real(InMicroseconds(p.trigToGateDelay, p.trigToGateUnits)); })
LUM_GETTER(GetAuxTrigSync, {
    out = MacroValue::Int(p.auxTriggerSync);
    fetch.enumName = "QVTG_TRIGSYNCMODES";
    SetComment("Set Aux Trigger Mode To ", p.auxTriggerSync != 0, "Sync To Gate", "Sync To Trigger");
})
LUM_GETTER(GetAuxTrigToTrig,
           { out = MacroValue::Real(InMicroseconds(p.auxTrigToTrigDelay, p.auxTrigToTrigUnits)); })
LUM_GETTER(GetAuxTrigToGate,
           { out = MacroValue::Real(InMicroseconds(p.auxTrigToGateDelay, p.auxTrigToGateUnits)); })

#undef LUM_GETTER

ui::MacroMapEntry Entry(const char* method, std::uint32_t type, ui::MacroArgProvider getter, const char* help,
                        const char* enumName = nullptr, int args = 1)
{
    // Sets the parts that do not depend on a model. The command ids and flags are left at their
    // defaults here and are filled in by BuildModelMacroEntries on a copy.
    ui::MacroMapEntry e;
    e.methodName = method;
    e.valueType = type;
    e.argumentProvider = getter;
    e.helpText = help;
    e.enumName = enumName;
    // The provider is written for one argument unless told otherwise. The sequence file name asks
    // for two, and its getter uses argNumber to choose: 0 gives the folder, any other number the
    // name.
    e.argCount = args;
    return e;
}

using namespace ui;

// The method names are the keys that tie this table to kSetters and to the name lists of the model
// sheets, so a renamed setter has to be changed in each place. An entry's value type should suit
// the parameter of its setter, because the recorded line is played back through it. Entries with
// g_comment get their comment from the getter, the others have a fixed one.
const MacroMapEntry kEntries[] = {
    Entry("SelectPort", MMT_I32, GetPort, g_comment),
    Entry("SetPortAddress", MMT_I32, GetPortAddress, "Set Comm Port Address"),
    Entry("SetAuxDelayTime", MMT_F64, GetAuxDelay, "Aux Delay Time (usec)"),
    Entry("SetBracketStartType", MMT_ENUM, GetBracketStartType, g_comment, "QVTG_STROBIX_BRACKET_START"),
    Entry("SetAnticipator", MMT_I16, GetAnticipator, g_comment),
    Entry("SetAnticipatorTime", MMT_F64, GetAnticipatorTime, "Set Anticipator Time (usec)"),
    Entry("SetBracketPulse", MMT_I16, GetBracketPulse, g_comment),
    Entry("SetGatingMode", MMT_ENUM, GetGatingMode, g_comment, "QVTG_GATINGMODE"),
    Entry("SetPulsingMode", MMT_ENUM, GetPulsingMode, g_comment, "QVTG_PULSING_MODE"),
    Entry("SetPulsesPerExposure", MMT_I32, GetPulsesPerExposure, "Set 'On Chip' Accumulation"),
    Entry("SetBurstMode", MMT_I16, GetBurstMode, g_comment),
    Entry("SetBurstPeriod", MMT_F64, GetBurstPeriod, "Set Burst Period (usec)"),
    Entry("SetBurstNumPulses", MMT_I16, GetBurstNumPulses, "Set Burst Number of Pulses"),
    Entry("SetContPulseDelay", MMT_F64, GetContPulseDelay, "Continuous Pulse Delay Time (usec)"),
    Entry("SetContPulseWidth", MMT_F64, GetContPulseWidth, "Continuous Pulse Width Time (usec)"),
    Entry("SetNumShots", MMT_I32, GetNumShots, "Set Number Of 'Shots'"),
    Entry("SetSeqPulseDelayStart", MMT_F64, GetSeqDelayStart, "Sequential Pulse Delay Start Time (usec)"),
    Entry("SetSeqPulseDelayEnd", MMT_F64, GetSeqDelayEnd, "Sequential Pulse Delay End Time (usec)"),
    Entry("SetSeqPulseWidthStart", MMT_F64, GetSeqWidthStart, "Sequential Pulse Width Start Time (usec)"),
    Entry("SetSeqPulseWidthEnd", MMT_F64, GetSeqWidthEnd, "Sequential Pulse Width End Time (usec)"),
    Entry("SetIncrementType", MMT_ENUM, GetIncrementType, g_comment, "QVTG_INCREMENT_TYPES"),
    Entry("SetExpFastTimeConst", MMT_F64, GetFastTimeConst, "Set Exponential Fast Time Constant (usec)"),
    Entry("SetExpFastAmplitude", MMT_F64, GetFastAmplitude, "Set Exponential Fast Amplitude"),
    Entry("SetExpSlowTimeConst", MMT_F64, GetSlowTimeConst, "Set Exponential Slow Time Constant (usec)"),
    Entry("SetExpSlowAmplitude", MMT_F64, GetSlowAmplitude, "Set Exponential Slow Amplitude"),
    Entry("SetAccumRepWidthDelay", MMT_I32, GetRepeats, "Set Number Of Repeats Of Each Width/Delay"),
    Entry("SetCheckWidthDelay", MMT_I16, GetCheckWidthDelay, g_comment),
    Entry("SetSaveSeqToFile", MMT_I16, GetSaveSeqToFile, g_comment),
    Entry("SetUseDefaultSeqFileName", MMT_I16, GetUseDefaultName, g_comment),
    Entry("SetSequenceFileName", MMT_PTEXT, GetSequenceFileName, "Sequential Width/Delay File Name", nullptr, 2),
    Entry("SetDisplayOverwriteMsg", MMT_I16, GetOverwriteMsg, g_comment),
    Entry("SetDisplayFileSavedMsg", MMT_I16, GetFileSavedMsg, g_comment),
    Entry("SetTriggerMode", MMT_ENUM, GetTriggerMode, g_comment, "QVTG_TRIGMODES"),
    Entry("SetExtTrigSlope", MMT_ENUM, GetSlope, g_comment, "QVTG_SLOPE"),
    Entry("SetExtTrigTerm", MMT_ENUM, GetTermination, g_comment, "QVTG_TERMINATION"),
    Entry("SetExtTrigCoupling", MMT_ENUM, GetCoupling, g_comment, "QVTG_COUPLING"),
    Entry("SetPulseDelayFrom", MMT_ENUM, GetDelayFrom, g_comment, "QVTG_DELAY_FROM"),
    Entry("SetExtTrigThreshold", MMT_F64, GetThreshold, "Set External Trigger Threshold Value (volts)"),
    Entry("SetIntTrigFrequency", MMT_F64, GetFrequency, "Set Internal Trigger Frequency Value (Hz)"),
    Entry("SetDelTrigSyncMode", MMT_ENUM, GetDelTrigSync, g_comment, "QVTG_TRIGSYNCMODES"),
    Entry("SetDelTrigToTrigVal", MMT_F64, GetDelTrigToTrig, "Set Delay Trigger Sync To Trig Time (usec)"),
    Entry("SetDelTrigToGateVal", MMT_F64, GetDelTrigToGate, "Set Delay Trigger Sync To Gate Time (usec)"),
    Entry("SetAuxTrigSyncMode", MMT_ENUM, GetAuxTrigSync, g_comment, "QVTG_TRIGSYNCMODES"),
    Entry("SetAuxTrigToTrigVal", MMT_F64, GetAuxTrigToTrig, "Set Aux Trigger Sync To Trig Time (usec)"),
    Entry("SetAuxTrigToGateVal", MMT_F64, GetAuxTrigToGate, "Set Aux Trigger Sync To Gate Time (usec)"),
};

} // namespace

// The array has no end marker, so a caller that walks it needs the count. The count pointer may be
// null when only the address is wanted.
const ui::MacroMapEntry* CTGGenSheet::GenSheetMacroEntries(int* count)
{
    if (count) *count = int(std::size(kEntries));
    return kEntries;
}

// Exact, case-sensitive search that gives the first match. The result points into the static
// table, so it stays valid and must not be freed; an unknown or null name gives null.
const ui::MacroMapEntry* CTGGenSheet::GenSheetMacroEntry(const char* methodName)
{
    if (!methodName) return nullptr;
    for (const auto& e : kEntries)
        if (std::strcmp(e.methodName, methodName) == 0) return &e;
    return nullptr;
}

// Gives out the address of the shared buffer, not a copy. Its text changes whenever a getter
// builds a comment, whichever sheet is being recorded.
const char* CTGGenSheet::CommentBuffer() { return g_comment; }

} // namespace timing

// ---------------------------------------------------------------------------
// What the model sheets share

namespace timing {

// Builds one model's recording table: for each command a block with the setters first and the
// command's own method last, so that playback fills the record before it runs the command. Two
// commands with three known setters give 2 x (3 + 1) entries plus the end marker, 9 in all.
std::vector<ui::MacroMapEntry> CTGGenSheet::BuildModelMacroEntries(const std::vector<const char*>& setters,
                                                                   const std::vector<std::uint32_t>& typeCodes,
                                                                   const std::vector<ModelCommand>& commands)
{
    std::vector<ui::MacroMapEntry> entries;
    for (const ModelCommand& c : commands) {
        for (size_t i = 0; i < setters.size(); ++i) {
            // Names without a general entry are skipped and leave no gap in the result. The index
            // still counts them, so typeCodes has to be laid out parallel to setters and not to
            // the entries produced.
            const ui::MacroMapEntry* base = GenSheetMacroEntry(setters[i]);
            if (!base) continue;
            ui::MacroMapEntry e = *base;
            // A model can override the recorded type of a setter. A code of 0, or a list that ends
            // early, keeps the general type.
            if (i < typeCodes.size() && typeCodes[i]) e.valueType = typeCodes[i];
            // Each copy answers to a single command id, which is why the setters are repeated for
            // every command.
            e.firstId = e.lastId = c.id;
            e.flags = ui::MMF_BEFORE | ui::MMF_REPLACE_SAME_HEAD;
            entries.push_back(e);
        }
        // The command's own line has no argument provider; it records just the method call and the
        // command's comment.
        ui::MacroMapEntry own;
        own.firstId = own.lastId = c.id;
        own.methodName = c.method;
        own.helpText = c.comment;
        own.flags = ui::MMF_BEFORE | ui::MMF_REPLACE_SAME_HEAD;
        entries.push_back(own);
    }
    // The end marker closes the table for code that walks it without a count, so entries have to
    // be added before this line.
    entries.push_back(ui::MacroMapEnd());
    return entries;
}

namespace {

// Tells BuildMembers which parameter list to publish, and the value checks which accessor reads
// the argument.
enum class ArgKind { None, I2, I4, R8, Texts };

// BuildMembers points spans at these arrays, so they are static and not built on the fly.
constexpr com::ParamInfo kArgI2[] = {{"value", com::VT_I2}};
constexpr com::ParamInfo kArgI4[] = {{"value", com::VT_I4}};
constexpr com::ParamInfo kArgR8[] = {{"value", com::VT_R8}};
constexpr com::ParamInfo kArgTexts[] = {{"folder", com::VT_BSTR}, {"name", com::VT_BSTR}};

// One callable setter. The lambdas capture nothing, which is what lets them convert to a plain
// function pointer and keeps the table free of allocations.
struct SetterRow
{
    const char* name;
    ArgKind kind;
    void (*call)(CTGGenSheet&, com::CallArgs&);
};

// The method name is both turned into text and called, so the published name and the method behind
// it cannot drift apart. The suffix has to suit the parameter of the method, because it decides
// how the script's argument is read.
#define LUM_I2(fn) {#fn, ArgKind::I2, [](CTGGenSheet& s, com::CallArgs& a) { s.fn(a.I2(0)); }}
#define LUM_I4(fn) {#fn, ArgKind::I4, [](CTGGenSheet& s, com::CallArgs& a) { s.fn(a.I4(0)); }}
#define LUM_R8(fn) {#fn, ArgKind::R8, [](CTGGenSheet& s, com::CallArgs& a) { s.fn(a.R8(0)); }}
// The lookup goes by name, so the order here has no meaning; the published member ids come from
// the list given to BuildMembers. A setter left out of this table would be published without
// parameters, and InvokeSetter would not call it.
const SetterRow kSetters[] = {
    LUM_I4(SelectPort), LUM_I4(SetPortAddress), LUM_R8(SetAuxDelayTime), LUM_I2(SetBracketStartType),
    LUM_I2(SetAnticipator), LUM_R8(SetAnticipatorTime), LUM_I2(SetBracketPulse), LUM_I2(SetGatingMode),
    LUM_I2(SetPulsingMode), LUM_I2(SetPulsesPerExposure), LUM_I2(SetBurstMode), LUM_R8(SetBurstPeriod),
    LUM_I2(SetBurstNumPulses), LUM_R8(SetContPulseDelay), LUM_R8(SetContPulseWidth), LUM_I4(SetNumShots),
    LUM_R8(SetSeqPulseDelayStart), LUM_R8(SetSeqPulseDelayEnd), LUM_R8(SetSeqPulseWidthStart),
    LUM_R8(SetSeqPulseWidthEnd), LUM_I2(SetIncrementType), LUM_R8(SetExpFastTimeConst),
    LUM_R8(SetExpFastAmplitude), LUM_R8(SetExpSlowTimeConst), LUM_R8(SetExpSlowAmplitude),
    LUM_I4(SetAccumRepWidthDelay), LUM_I2(SetCheckWidthDelay), LUM_I2(SetSaveSeqToFile),
    LUM_I2(SetUseDefaultSeqFileName),
    {"SetSequenceFileName", ArgKind::Texts,
     [](CTGGenSheet& s, com::CallArgs& a) { s.SetSequenceFileName(a.Str(0), a.Str(1)); }},
    LUM_I2(SetDisplayOverwriteMsg), LUM_I2(SetDisplayFileSavedMsg), LUM_I2(SetTriggerMode),
    LUM_I2(SetExtTrigSlope), LUM_I2(SetExtTrigTerm), LUM_I2(SetExtTrigCoupling), LUM_I2(SetPulseDelayFrom),
    LUM_R8(SetExtTrigThreshold), LUM_R8(SetIntTrigFrequency), LUM_I2(SetDelTrigSyncMode),
    LUM_R8(SetDelTrigToTrigVal), LUM_R8(SetDelTrigToGateVal), LUM_I2(SetAuxTrigSyncMode),
    LUM_R8(SetAuxTrigToTrigVal), LUM_R8(SetAuxTrigToGateVal),
};
#undef LUM_I2
#undef LUM_I4
#undef LUM_R8

// The name must not be null, as strcmp would read through it; RefusedSetterValue and InvokeSetter
// test for that first.
const SetterRow* FindSetter(const char* name)
{
    for (const SetterRow& r : kSetters)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// Where a setter's value must lie: the generator's range of the parameter, stated in the
// unit of its units parameter (unitsId 0: no time); the bounds the sheet's pages use when the
// generator names no range.
struct SetterBound
{
    const char* name;
    std::int32_t valueId;
    std::int32_t unitsId;
    double fallbackMinimum;
    double fallbackMaximum;
};
// Infinity stands for "no limit" and keeps the range test to plain comparisons. RefusedSetterValue
// also looks for it to choose the wording of its message.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// The largest value of an unsigned 32-bit number, 2^32 - 1. It is exact in a double.
constexpr double kMaxCount = 4294967295.0;
// A setter without a row here, such as the modes, the flags, the port and the file name, is
// accepted without a range test. The fallback minimum is 1 for counts and 0 for times, while the
// trigger threshold may be negative.
const SetterBound kBounds[] = {
    {"SetAuxDelayTime", TGC_AUX_DELAY, TGC_AUX_DELAY_UNITS, 0, kUnbounded},
    {"SetAnticipatorTime", TGC_ANTICIPATE_TIME, 0, 0, kUnbounded},
    {"SetPulsesPerExposure", TGC_ON_CHIP_ACCUM, 0, 1, kMaxCount},
    {"SetBurstPeriod", TGC_BURST_PERIOD, 0, 0, kUnbounded},
    {"SetBurstNumPulses", TGC_BURST_COUNTS, 0, 1, kMaxCount},
    {"SetContPulseDelay", TGC_PULSE_DELAY, TGC_PULSE_DELAY_UNITS, 0, kUnbounded},
    {"SetContPulseWidth", TGC_PULSE_WIDTH, TGC_PULSE_WIDTH_UNITS, 0, kUnbounded},
    {"SetNumShots", TGC_SEQ_NUM_SHOTS, 0, 1, kMaxCount},
    {"SetSeqPulseDelayStart", TGC_SEQ_DELAY_START, TGC_SEQ_DELAY_START_UNITS, 0, kUnbounded},
    {"SetSeqPulseDelayEnd", TGC_SEQ_DELAY_END, TGC_SEQ_DELAY_END_UNITS, 0, kUnbounded},
    {"SetSeqPulseWidthStart", TGC_SEQ_WIDTH_START, TGC_SEQ_WIDTH_START_UNITS, 0, kUnbounded},
    {"SetSeqPulseWidthEnd", TGC_SEQ_WIDTH_END, TGC_SEQ_WIDTH_END_UNITS, 0, kUnbounded},
    {"SetExpFastTimeConst", TGC_SEQ_FAST_TIMECONSTANT, TGC_SEQ_FAST_TIMECONSTANTUNITS, 0, kUnbounded},
    {"SetExpFastAmplitude", TGC_SEQ_FAST_AMPLITUDE, 0, 0, kUnbounded},
    {"SetExpSlowTimeConst", TGC_SEQ_SLOW_TIMECONSTANT, TGC_SEQ_SLOW_TIMECONSTANTUNITS, 0, kUnbounded},
    {"SetExpSlowAmplitude", TGC_SEQ_SLOW_AMPLITUDE, 0, 0, kUnbounded},
    {"SetAccumRepWidthDelay", TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, 0, 1, kMaxCount},
    {"SetExtTrigThreshold", TGC_EXT_TRIG_THRESHOLD, 0, -kUnbounded, kUnbounded},
    {"SetIntTrigFrequency", TGC_TRIG_FREQUENCY, 0, 0, kUnbounded},
    {"SetDelTrigToTrigVal", TGC_DEL_TRIGTOTRIG, TGC_DEL_TRIGTOTRIG_UNITS, 0, kUnbounded},
    {"SetDelTrigToGateVal", TGC_DEL_TRIGTOGATE, TGC_DEL_TRIGTOGATE_UNITS, 0, kUnbounded},
    {"SetAuxTrigToTrigVal", TGC_AUX_TRIGTOTRIG, TGC_AUX_TRIGTOTRIG_UNITS, 0, kUnbounded},
    {"SetAuxTrigToGateVal", TGC_AUX_TRIGTOGATE, TGC_AUX_TRIGTOGATE_UNITS, 0, kUnbounded},
};

// Null means that the setter has no numeric limits, which callers treat as accepted.
const SetterBound* FindBound(const char* name)
{
    for (const SetterBound& b : kBounds)
        if (std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

// Ten significant digits are enough to print the largest count, 4294967295, in full and not in
// exponent form.
QString Number(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

// Publishes the model's own methods first and then the setters, with ids counted from 1. Two own
// methods and three setters get the ids 1 to 2 and 3 to 5. InvokeModelMember relies on this order
// to tell the groups apart, and inserting a name shifts the ids of those after it.
std::vector<com::MemberInfo> CTGGenSheet::BuildMembers(std::initializer_list<const char*> own,
                                                       const std::vector<const char*>& setters)
{
    std::vector<com::MemberInfo> members;
    int id = 1;
    for (const char* name : own)
        members.push_back({name, id++, com::INVOKE_FUNC, com::VT_EMPTY, {}});
    for (const char* name : setters) {
        // Stays empty for a name that FindSetter does not know, so that member is published as
        // taking no arguments.
        std::span<const com::ParamInfo> params;
        if (const SetterRow* r = FindSetter(name)) {
            switch (r->kind) {
            case ArgKind::I2: params = kArgI2; break;
            case ArgKind::I4: params = kArgI4; break;
            case ArgKind::R8: params = kArgR8; break;
            case ArgKind::Texts: params = kArgTexts; break;
            case ArgKind::None: break;
            }
        }
        members.push_back({name, id++, com::INVOKE_FUNC, com::VT_EMPTY, params});
    }
    return members;
}

// The setter's value as its recorded line's comment names it ("Continuous Pulse Width").
QString CTGGenSheet::SetterWhat(const char* name)
{
    // The help text is compared by address, not content: an entry that points to g_comment has no
    // text of its own, and the buffer may still describe another setter. Such names lose their
    // first three letters instead, so "SetPulsingMode" becomes "PulsingMode".
    const ui::MacroMapEntry* entry = GenSheetMacroEntry(name);
    return entry && entry->helpText && entry->helpText != g_comment ? QString::fromLatin1(entry->helpText)
                                                                    : QString::fromLatin1(name + 3);
}

// Returns the reason for refusing the value, or an empty string when it may be stored. It changes
// nothing in the record, so it can be called ahead of the setter.
QString CTGGenSheet::RefusedSetterValue(const char* name, com::CallArgs& args) const
{
    const SetterRow* r = name ? FindSetter(name) : nullptr;
    const SetterBound* b = name ? FindBound(name) : nullptr;
    if (!r || !b) return {};
    // Reads the argument with the same accessor as the setter will, so the number tested is the
    // number that would be stored.
    const double value =
        r->kind == ArgKind::R8 ? args.R8(0) : double(r->kind == ArgKind::I2 ? args.I2(0) : args.I4(0));
    const QString what = SetterWhat(name);
    // Has to come before the range test: infinity would pass against an unbounded maximum, and NaN
    // would be reported as lying outside a range.
    if (!std::isfinite(value))
        return QStringLiteral("%1: %2 is not a number it can take").arg(what, Number(value));
    double minimum = b->fallbackMinimum, maximum = b->fallbackMaximum;
    // Only parameters with a units id show a unit, so counts, amplitudes and the anticipator time
    // are printed as bare numbers.
    QString unit = b->unitsId ? QStringLiteral(" us") : QString();
    QvtgRange range{};
    // The generator's own range takes the place of both fallback bounds. Without a generator, or
    // for a parameter it does not offer, the fallbacks stay.
    if (m_pulser.generator && IsParamAvailable(m_pulser.generator, b->valueId, &range)) {
        minimum = range.minimum;
        maximum = range.maximum;
        if (b->unitsId) {
            // The setter takes microseconds; the range stands in the unit the generator names.
            QvtgRange units{};
            // The unit is taken from the default of the units parameter; if the generator has no
            // such parameter, the range is taken to be in microseconds already.
            const std::int16_t from = IsParamAvailable(m_pulser.generator, b->unitsId, &units)
                                          ? std::int16_t(units.defaultValue)
                                          : std::int16_t(TU_MICROSECONDS);
            // Both bounds are converted before the comparison. A range of 0 to 2 milliseconds
            // becomes 0 to 2000, so a script value of 1500 passes.
            minimum = ::ConvertTimeUnits(minimum, from, TU_MICROSECONDS);
            maximum = ::ConvertTimeUnits(maximum, from, TU_MICROSECONDS);
        }
    }
    // The bounds themselves are allowed.
    if (value >= minimum && value <= maximum) return {};
    // With no upper limit, a "from - to" message would print infinity, so just the minimum is
    // named: a delay of -1 reads "-1 us is refused; it must be 0 us or more".
    if (std::isinf(maximum))
        return QStringLiteral("%1: %2%3 is refused; it must be %4%3 or more")
            .arg(what, Number(value), unit, Number(minimum));
    return QStringLiteral("%1: %2%3 lies outside the generator's range, %4%3 to %5%3")
        .arg(what, Number(value), unit, Number(minimum), Number(maximum));
}

// Stores the value without testing its range, so a caller that takes script input has to ask
// RefusedSetterValue first. False means that the name is null or unknown and nothing was called.
bool CTGGenSheet::InvokeSetter(const char* name, com::CallArgs& args)
{
    const SetterRow* r = name ? FindSetter(name) : nullptr;
    if (!r) return false;
    r->call(*this, args);
    return true;
}

// Steps in for one case before the base class runs: a single numeric argument given as text that
// cannot be read as a number. The script then gets an error that names the setting and the text.
com::HRESULT CTGGenSheet::Invoke(com::DISPID memid, std::uint16_t flags, std::span<com::Variant> args,
                                 com::Variant* result, com::ExcepInfo* excep, std::uint32_t* argErr)
{
    const com::InterfaceInfo* info = TypeInfo();
    // The count of arguments is tested before the lookup, so calls with none or several go
    // straight to the base class.
    const com::MemberInfo* m = info && args.size() == 1 ? info->Find(memid, com::INVOKE_FUNC) : nullptr;
    const SetterRow* r = m && m->params.size() == 1 ? FindSetter(m->name) : nullptr;
    // Methods that take text are left out, as any string is a proper argument for them.
    if (r && (r->kind == ArgKind::I2 || r->kind == ArgKind::I4 || r->kind == ArgKind::R8)) {
        // Scripts may pass a variable by reference, so the value behind it is examined.
        const com::Variant given = args[0].Deref();
        double number = 0;
        // Text that does convert, such as "12.5", is not stopped here; the base class handles it
        // like any other argument.
        if (given.Type() == com::VT_BSTR && com::FAILED(given.ToR8(number))) {
            // Both output pointers are optional. The argument index is 0 because there is just one
            // argument.
            if (argErr) *argErr = 0;
            if (excep) {
                excep->scode = com::E_INVALIDARG;
                excep->source = QLatin1String(m->name);
                excep->description =
                    QStringLiteral("%1: \"%2\" is no number").arg(SetterWhat(m->name), given.StrVal());
            }
            return com::DISP_E_EXCEPTION;
        }
    }
    return CQVPropSheet::Invoke(memid, flags, args, result, excep, argErr);
}

// Runs one member of a model sheet. The first ownCount members are the model's own methods and go
// to runOwn by index; the rest are setters and go through the range test and the table.
com::HRESULT CTGGenSheet::InvokeModelMember(const com::MemberInfo& member, com::InvokeKind kind,
                                            com::CallArgs& args, const std::vector<com::MemberInfo>& members,
                                            int ownCount, const std::function<bool(int)>& runOwn,
                                            const QString& failedText)
{
    // The index comes from the member's address, so member has to be an element of this very
    // vector. A copy with the same name would be passed on to the base class.
    const com::MemberInfo* first = members.data();
    if (&member < first || &member >= first + members.size()) return CQVPropSheet::InvokeMember(member, kind, args);
    const int index = int(&member - first);
    if (index >= ownCount) {
        // Tested before the setter runs, so a refused value leaves the old setting in the record.
        const QString refused = RefusedSetterValue(member.name, args);
        if (!refused.isEmpty()) return args.Fail(com::E_INVALIDARG, refused);
        InvokeSetter(member.name, args);
        return com::S_OK;
    }
    // Both counters are read before the method runs, so that the error text collects the messages
    // of this call and not those of earlier ones.
    const std::uint64_t boxesBefore = fw::MessageBoxService::AskedCount();
    const std::uint64_t maskedBefore = MaskedMessageCount();
    if (runOwn(index)) return com::S_OK;
    // The caller reads what the user would have read: the boxes of the call, shown or kept
    // off the screen by the script's mask.
    const QStringList said = MessagesSaidSince(boxesBefore, maskedBefore);
    // Several messages are joined with spaces into one description. If the method failed without a
    // message, the model's general text is used.
    return args.Fail(com::E_FAIL, said.isEmpty() ? failedText : said.join(QLatin1Char(' ')));
}

// The name is the key under which SavePlacement stored the data, so both calls need the same one.
void CTGGenSheet::RestorePlacement(const char* name)
{
    CWindowPlacement().Restore(QString::fromLatin1(name), this, true, false,
                               GetSafeHwnd() && GetSafeHwnd()->isVisible());
    const int page = LoadLastActivePage(QString::fromLatin1(name));
    // The saved page number may not fit the pages this sheet has, as in a sheet with fewer pages
    // than before; the current page then stays active.
    if (page >= 0 && page < GetPageCount()) SetActivePage(page);
}

// The page is saved on request, apart from the window's position. With no active page the index is
// negative and 0 is saved in its place.
void CTGGenSheet::SavePlacement(const char* name, bool withPage)
{
    CWindowPlacement().Save(QString::fromLatin1(name), this);
    if (withPage) SaveLastActivePage(QString::fromLatin1(name), std::int16_t(std::max(0, GetActiveIndex())));
}

// Null pointers and pages that are not in the sheet are skipped, so a model can pass all its
// optional pages without knowing which were added.
void CTGGenSheet::RemoveOwnedPages(std::initializer_list<ui::CQVPropPage*> pages)
{
    for (ui::CQVPropPage* p : pages)
        if (p && GetPageIndex(p) >= 0) RemovePage(p);
}

// Binds the sheet to a generator of the given model: it reuses the active one if the type agrees,
// or creates one, and then loads or assigns the pulser settings. False leaves the sheet without a
// generator.
bool CTGGenSheet::TakeGenerator(std::int16_t type)
{
    PulserInstance& r = m_pulser;
    // Cleared first, so each early return leaves 0 and BringPortInLine and RefusedSetterValue see
    // that there is no generator.
    r.generator = 0;
    if (!IsTimingGeneratorBound()) return false;
    ActivePulserRecord* active = GetActivePulserRecord();
    if (active && active->generator) {
        // Another model's generator is never programmed with this model's settings.
        if (TG().QVTG_GetType(uint32_t(active->generator)) != type) {
            hw::ShowHardwareMessage(0, "Active Pulser Not Found");
            return false;
        }
        // The handle is shared with the active record and its port is not created again here.
        r.generator = active->generator;
    } else {
        // A new generator is also entered in the active record, so the next sheet that asks finds
        // and reuses it. The port is created only after the handle is known to be valid.
        r.generator = intptr_t(TG().QVTG_CreateTimingGenerator(type));
        if (active) active->generator = r.generator;
        if (r.generator) TG().QVTG_Process(uint32_t(r.generator), TGP_CREATE_PORT);
    }
    if (!r.generator) return false;
    // The type is read back from the library, so the record states what the handle really is.
    r.type = std::int16_t(TG().QVTG_GetType(uint32_t(r.generator)));
    // A known instance has its saved settings loaded; 0 means there is none yet, and the record is
    // given a new one.
    r.instance = FindPulserInstance(type);
    if (r.instance == 0)
        AssignPulserInstance(r, r.type, true);
    else
        LoadPulserSettings(type, r, kMissingValuesMessage);
    return true;
}

// Fills the counts the sheet starts with; HandOnSequence writes the same three back.
void CTGGenSheet::SeedSequence(bool askController)
{
    // Without a controller, or when the caller does not want to ask it, both counts start at 1,
    // the smallest count that makes a run.
    ControllerFunctionTable* c = askController ? GetCurrentController() : nullptr;
    m_pulser.numberOfShots = c ? std::uint32_t((c->*ostrel::alias::GetSequentialFrames)(c)) : 1;
    m_pulser.repeatPerWidthDelay = c ? std::uint32_t(c->GetAccumulations(c)) : 1;
    std::int32_t repeats = 0;
    // A return of 0 from GetParam means success. If the settings are missing or the call fails,
    // repeatSequence keeps its value.
    if (hw::IExperimentSettings* s = hw::Services().settings; s && s->GetParam(EXP_NUMREPEATSEXP, &repeats) == 0)
        m_pulser.repeatSequence = std::uint32_t(repeats);
}

// Compares the port in the record with the one the generator uses and reopens it only when they
// differ. The outcome is left in portFailed and is not returned.
void CTGGenSheet::BringPortInLine(bool vantorPortName)
{
    PulserInstance& r = m_pulser;
    if (!r.generator) return;
    const uint32_t g = uint32_t(r.generator);
    // Start at 0 so that the comparison has defined values even if a query fills in nothing.
    uint32_t type = 0, address = 0;
    TG().QVTG_GetULongParam(g, TGC_PORT_TYPE, &type, 0);
    TG().QVTG_GetULongParam(g, TGC_PORT_ADDRESS, &address, 0);
    // Cleared before the comparison, so an earlier failure does not linger when the port already
    // matches.
    r.portFailed = 0;
    // Type and address are compared as 16-bit values. Returning here keeps a working port open.
    if (r.portType == std::int16_t(type) && std::int16_t(r.portAddress) == std::int16_t(address)) return;
    QString name;
    // The two branches differ in order as well as in the name: this one sets type and address and
    // then closes the port, the other closes the port first. Keep each order when changing them.
    if (vantorPortName) {
        TG().QVTG_SetULongParam(g, TGC_PORT_TYPE, uintptr_t(std::uint16_t(r.portType)), 0);
        TG().QVTG_SetULongParam(g, TGC_PORT_ADDRESS, uintptr_t(std::uint32_t(r.portAddress)), 0);
        TG().QVTG_Process(g, TGP_DESTROY_PORT);
        // The name is looked up by a combined key with the type above the low byte and the address
        // in it: type 2 with address 3 gives 2 x 256 + 3 = 515. The other branch looks it up by
        // type alone.
        GetTGEnumString(g, TGC_PORT_ADDRESS, std::int32_t(r.portType) * 256 + r.portAddress, name);
    } else {
        TG().QVTG_Process(g, TGP_DESTROY_PORT);
        TG().QVTG_SetULongParam(g, TGC_PORT_TYPE, uintptr_t(std::uint16_t(r.portType)), 0);
        TG().QVTG_SetULongParam(g, TGC_PORT_ADDRESS, uintptr_t(std::uint32_t(r.portAddress)), 0);
        GetTGEnumString(g, TGC_PORT_TYPE, r.portType, name);
    }
    // The name must be in place before the port is created on the next step.
    TG().QVTG_SetStrParam(g, TGC_PORT_NAME, name.toLatin1().constData());
    // On failure the user is told which port it was, and the flag stays in the record for later
    // code to read.
    if (!TG().QVTG_Process(g, TGP_CREATE_PORT)) {
        fw::MessageBox(QStringLiteral("Unable To Create %1 Port").arg(name), QString(),
                       fw::MB_OK | fw::MB_ICONEXCLAMATION);
        r.portFailed = 1;
    }
}

// Passes the sheet's counts to the controller and the repeats to the experiment settings; each
// target is skipped if it is absent. The interactive gate command is enabled for pulsing mode 0
// and disabled for the others, so it is set with or without a controller.
void CTGGenSheet::HandOnSequence()
{
    if (ControllerFunctionTable* c = GetCurrentController()) {
        (c->*ostrel::alias::SetSequentialFrames)(c, std::int32_t(m_pulser.numberOfShots));
        c->SetAccumulations(c, std::int32_t(m_pulser.repeatPerWidthDelay));
    }
    ::SetCommandEnable(kInteractiveGateCommand, m_pulser.pulsingMode == 0 ? TRUE : FALSE);
    if (hw::IExperimentSettings* s = hw::Services().settings)
        s->SetParam(EXP_NUMREPEATSEXP, std::int32_t(m_pulser.repeatSequence));
}

// The sheet follows the main window: if that is hidden or missing, the sheet is created hidden, so
// a script that runs in the background shows no window.
void CTGGenSheet::CreateForAutomation()
{
    fw::CWnd* main = fw::AfxGetMainWnd();
    const bool visible = main && main->GetSafeHwnd() && main->GetSafeHwnd()->isVisible();
    Create(main, visible);
    // Lets the new window handle its waiting messages before the script's next call arrives.
    PumpPendingMessages();
}

void CTGGenSheet::DeclareWhileRecording(std::uint16_t classIndex)
{
    // Outside a recording there is no macro to declare the sheet in.
    if (!ui::IsMacroRecording()) return;
    const com::Guid clsid = automation::UiClassGuid(classIndex);
    RecordDeclaration(&clsid);
}

// Handles the waiting messages and then runs one idle step. Message handlers can run inside this
// call, so callers should have their state in order before making it.
void CTGGenSheet::PumpPendingMessages()
{
    if (fw::CWinApp* app = fw::AfxGetApp()) {
        app->PumpWaitingMessages();
        app->RunIdle();
    }
}

} // namespace timing

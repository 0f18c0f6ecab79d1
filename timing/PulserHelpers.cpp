/*
 * Carries the settings of a PulserInstance record to the timing generator library, and brings
 * limits, calibration and stored gated exposure preferences back from the library, the camera and
 * the preference store. A full download writes the record parameter by parameter, hands the
 * sequence values to SetSequenceParams and ends with the calibration step. That step depends on
 * the camera callbacks installed through SetCameraAccess; until they are set, camera parameters
 * and NVRAM blocks count as unreadable and the head calibration is switched off. Functions that
 * reach the library first test that it is bound or rely on a caller that has done so.
 */
#include "timing/PulserHelpers.h"

#include "libs/nvram/Nvram.h"
#include "libs/qvtg/TgParams.h"
#include "libs/qvtg/TimeUnits.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/Dg535Sheet.h"
#include "timing/KestraSheet.h"
#include "timing/PulserSettings.h"
#include "timing/PulsersDlg.h"
#include "timing/StrobixSheet.h"
#include "timing/TimingGenerator.h"
#include "timing/VantorSheet.h"

#include <QApplication>
#include <QGuiApplication>
#include <cfloat>
#include <cstring>
#include <new>

namespace timing {
namespace {

// Shared by every camera query below. The callbacks may be empty, so each one is tested before it
// is called.
CameraAccess g_camera;

constexpr int32_t kExpHdType = 215;
constexpr int32_t kExpUseHeadCalib = 296;
constexpr int32_t kExpBracketKind = 271;

// False without a camera; readable tells whether the parameter answered.
bool CameraParam(int32_t id, bool* readable, int32_t* value)
{
    *readable = false;
    *value = 0;
    // Both outputs are already reset here, so a caller that ignores the result still sees an
    // unreadable parameter with value 0.
    return g_camera.getParam && g_camera.getParam(id, readable, value);
}

// The value is cut to 32 bits before it is widened to pointer size, so a 16-bit -1 arrives as
// 0xFFFFFFFF and not as 64 set bits. The library's answer is dropped, which lets a long run of
// writes continue past a parameter that is refused.
void SetU(uint32_t g, int32_t id, int64_t value)
{
    TG().QVTG_SetULongParam(g, id, uintptr_t(uint32_t(value)), 0);
}
void SetD(uint32_t g, int32_t id, double value)
{
    TG().QVTG_SetDoubleParam(g, id, value, 0);
}


// A block whose head names it and whose checksum holds over the length it states.
bool ReadBlock(int32_t location, std::vector<uint8_t>& buffer)
{
    // The buffer's size is both the amount requested and the bound for each lookup that follows,
    // so the caller must size it beforehand.
    if (!g_camera.readNvramBlock || !g_camera.readNvramBlock(location, buffer.data(), int32_t(buffer.size())))
        return false;
    const int32_t size = int32_t(buffer.size());
    int32_t head = 0, where = 0, covered = 0;
    if (!_Get_IDLongParam(0x5000, &head, 0, buffer.data(), size, nullptr) || head != 0x5A5A) return false;
    // The location is compared only when the block states one; a block without that entry passes.
    if (_Get_IDLongParam(0x408D, &where, 0, buffer.data(), size, nullptr) && where != location) return false;
    // The stated length is bounded on both sides before it is used, so the checksum cannot run
    // past the buffer.
    if (!_Get_IDLongParam(0x5003, &covered, 0, buffer.data(), size, nullptr) || covered < 8 || covered > size)
        return false;
    return _Verify_CheckSum(buffer.data(), covered) != 0;
}

} // namespace

// Succeeds only when the camera answered and the parameter is readable. On failure the old content
// of value is gone, since CameraParam zeroes it first.
bool ReadCameraParam(int32_t id, int32_t* value)
{
    bool readable = false;
    return CameraParam(id, &readable, value) && readable;
}

void SetCameraAccess(CameraAccess access)
{
    g_camera = access;
}

// Sends the whole record and returns true once a bound generator was there to receive it; single
// refused parameters do not change the result. The record is not just read: its bracketType is
// replaced by what the camera or the generator reports.
bool WritePulserSettingsToGenerator(PulserInstance& r, bool waitCursor, bool report, const char* message)
{
    bool result = false;
    if (r.generator && IsTimingGeneratorBound()) {
        WaitCursor cursor(waitCursor);
        const uint32_t g = uint32_t(r.generator);
        bool readable = false;
        int32_t kind = 0;
        // The camera's answer has priority: kind 2 gives GEN4_BRACKET, any other readable kind
        // ORIGINAL_BRACKET. Without it the generator's own default is taken, or 0 if the generator
        // has no such parameter.
        if (CameraParam(kExpBracketKind, &readable, &kind) && readable) {
            r.bracketType = int16_t(kind == 2 ? GEN4_BRACKET : ORIGINAL_BRACKET);
        } else {
            QvtgRange range{};
            r.bracketType = TG().QVTG_IsAvail(g, TGC_BRACKET_TYPE, &range) ? int16_t(range.defaultValue) : 0;
        }
        // 16-bit fields go sign-extended; a parameter the type lacks fails without effect.
        SetU(g, TGC_ON_CHIP_ACCUM, r.onChipAccumulations);
        SetU(g, TGC_BRACKET_TYPE, r.bracketType);
        SetU(g, TGC_TRIGGER_MODE, r.triggerMode);
        SetD(g, TGC_EXT_TRIG_THRESHOLD, r.threshold);
        SetU(g, TGC_SLOPE, r.slope);
        SetU(g, TGC_TERMINATION, r.termination);
        SetU(g, TGC_COUPLING, r.coupling);
        SetU(g, TGC_PULSE_DELAY_FROM, r.delayFrom);
        SetD(g, TGC_TRIG_FREQUENCY, r.triggerFrequency);
        SetU(g, TGC_PULSING_MODE, r.pulsingMode);
        SetD(g, TGC_PULSE_DELAY, r.gateDelay);
        SetU(g, TGC_PULSE_DELAY_UNITS, r.gateDelayUnits);
        SetD(g, TGC_PULSE_WIDTH, r.gateWidth);
        SetU(g, TGC_PULSE_WIDTH_UNITS, r.gateWidthUnits);
        SetU(g, TGC_BRACKET_PULSE, r.bracketPulse);
        SetSequenceParams(g, r);
        SetU(g, TGC_GATINGMODE, r.gatingMode);
        SetD(g, TGC_DEL_TRIGTOTRIG, r.trigToTrigDelay);
        SetU(g, TGC_DEL_TRIGTOTRIG_UNITS, r.trigToTrigUnits);
        SetD(g, TGC_DEL_TRIGTOGATE, r.trigToGateDelay);
        SetU(g, TGC_DEL_TRIGTOGATE_UNITS, r.trigToGateUnits);
        SetU(g, TGC_DELTRIGSYNC_MODE, r.delayTriggerSync);
        SetD(g, TGC_AUX_TRIGTOTRIG, r.auxTrigToTrigDelay);
        SetU(g, TGC_AUX_TRIGTOTRIG_UNITS, r.auxTrigToTrigUnits);
        SetD(g, TGC_AUX_TRIGTOGATE, r.auxTrigToGateDelay);
        SetU(g, TGC_AUX_TRIGTOGATE_UNITS, r.auxTrigToGateUnits);
        SetU(g, TGC_AUXTRIGSYNC_MODE, r.auxTriggerSync);
        SetD(g, TGC_AUX_DELAY, r.auxDelay);
        SetU(g, TGC_AUX_DELAY_UNITS, r.auxDelayUnits);
        SetU(g, TGC_BRACKET_START_TYPE, r.bracketStartType);
        SetU(g, TGC_ANTICIPATE_ACTIVE, r.anticipatorActive);
        SetD(g, TGC_ANTICIPATE_TIME, r.anticipatorTime);
        SetU(g, TGC_BURST_ACTIVE, r.burstActive);
        SetD(g, TGC_BURST_PERIOD, r.burstPeriod);
        SetU(g, TGC_BURST_COUNTS, r.burstCount);
        SetU(g, TGC_CHECK_ERROR, r.errorChecking);
        SetU(g, TGC_NUM_COMMAND_REPEATS, r.commandRepeats);
        // Part of each download, so the calibration is read again from the camera whenever the
        // settings are sent.
        ApplyPulserCalibration(r.generator);
        result = true;
    }
    // A null message keeps the failure silent even when report is set. The caption for the
    // record's type replaces each %s in the text.
    if (!result && report && message)
        fw::MessageBox(QString::fromLatin1(message).replace(QLatin1String("%s"),
                                                            QString::fromLatin1(PulserCaption(r.type))),
                       QString(), fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return result;
}

// Chooses the download routine by the type passed in, not by the record's own type field. A type
// not listed returns false and leaves the record alone.
bool DownloadPulserByType(int16_t type, PulserInstance& record)
{
    switch (type) {
    case SRS_DG535:
        return DownloadDG535(record);
    case QV_VANTOR:
        return CVantorSheet::DownloadSettings(record, true, true);
    case QV_STROBIX:
        return CStrobixSheet::DownloadSettings(record, true, true);
    case QV_KESTRA:
        return CKestraSheet::DownloadSettings(record, true, true);
    default:
        return false;
    }
}

// Without a generator the record keeps the limits it already has.
void LoadPulserLimits(PulserInstance& r)
{
    if (!r.generator || !IsTimingGeneratorBound()) return;
    // One row ties a library parameter to the three record fields it fills, through member
    // pointers, so another limited value needs only another row.
    struct Limit
    {
        int32_t id;
        double PulserInstance::*minimum;
        double PulserInstance::*maximum;
        double PulserInstance::*increment;
    };
    const Limit limits[] = {
        {TGC_TRIG_FREQUENCY, &PulserInstance::frequencyMin, &PulserInstance::frequencyMax,
         &PulserInstance::frequencyIncrement},
        {TGC_EXT_TRIG_THRESHOLD, &PulserInstance::thresholdMin, &PulserInstance::thresholdMax,
         &PulserInstance::thresholdIncrement},
        {TGC_PULSE_WIDTH, &PulserInstance::gateWidthMin, &PulserInstance::gateWidthMax,
         &PulserInstance::gateWidthIncrement},
        {TGC_PULSE_DELAY, &PulserInstance::gateDelayMin, &PulserInstance::gateDelayMax,
         &PulserInstance::gateDelayIncrement},
    };
    for (const Limit& l : limits) {
        QvtgRange range{};
        if (TG().QVTG_IsAvail(uint32_t(r.generator), l.id, &range)) {
            r.*l.minimum = range.minimum;
            r.*l.maximum = range.maximum;
            r.*l.increment = range.increment;
        } else {
            // A parameter the generator lacks gets a range from 0 to DBL_MAX with step 1, which in
            // practice leaves it without an upper limit.
            r.*l.minimum = 0;
            r.*l.maximum = DBL_MAX;
            r.*l.increment = 1.0;
        }
    }
}

void ApplyPulserCalibration(intptr_t generator)
{
    ApplyHeadCalibration(generator);
    ReadStrobixNvramCalibration(generator);
}

// Only a readable head type of exactly 1 leads to the NVRAM tables. No camera, an unreadable
// parameter or any other type disconnects instead, so values from an earlier head do not stay
// active.
void ApplyHeadCalibration(intptr_t generator)
{
    bool readable = false;
    int32_t head = 0;
    if (CameraParam(kExpHdType, &readable, &head) && readable && head == 1)
        ReadPulserNvramCalibration(generator);
    else
        DisconnectGatedCamera(generator);
}

// Also returns true when the library is not bound, as there is then nothing to disconnect.
bool DisconnectGatedCamera(intptr_t generator)
{
    if (!IsTimingGeneratorBound()) return true;
    SetU(uint32_t(generator), TGC_CONNECTED_TO, 0);
    SetU(uint32_t(generator), TGC_INSTR_CLB_ACTIVE, 0);
    return true;
}

// Reads the head's calibration tables from two camera NVRAM blocks and gives them to the
// generator. True means the tables were handed over; the switch that activates calibration is
// written on either outcome.
bool ReadPulserNvramCalibration(intptr_t generator)
{
    if (!generator || !IsTimingGeneratorBound()) return false;
    const uint32_t g = uint32_t(generator);
    bool readable = false;
    int32_t unused = 0;
    // Only whether the camera answered counts here; the head type itself was already judged by
    // ApplyHeadCalibration.
    const bool camera = CameraParam(kExpHdType, &readable, &unused);
    bool handed = false;
    uint32_t m = 0;
    // Without a camera, or a library offering no calibration room, nothing to read.
    if (camera && TG().QVTG_GetULongParam(g, TGC_MAX_CLB_ARRAY_SIZE, &m, 0) && m > 0) {
        try {
            // Sized to the most entries the library takes, not to the count in the block, which is
            // not known yet.
            std::vector<double> fwhm(m), setWidth(m), minProp(m);
            std::vector<uint8_t> block(2048, 0);
            int32_t n = 0;
            bool ok = ReadBlock(1007, block) &&
                      _Get_IDLongParam(16467, &n, 0, block.data(), int32_t(block.size()), nullptr) && n > 0;
            // Keeps the indexes inside the vectors: with room for 10 and a stated count of 14, the
            // first 10 entries are used.
            if (ok && uint32_t(n) > m) n = int32_t(m);
            // Having ok in the condition ends the loop at the first entry that cannot be read, and
            // a partly read table is never handed over.
            for (int32_t i = 0; ok && i < n; ++i)
                ok = _Get_IDDbleParam(8276, &fwhm[size_t(i)], i, block.data(), int32_t(block.size()),
                                      nullptr) &&
                     _Get_IDDbleParam(8277, &setWidth[size_t(i)], i, block.data(), int32_t(block.size()),
                                      nullptr) &&
                     _Get_IDDbleParam(8278, &minProp[size_t(i)], i, block.data(), int32_t(block.size()),
                                      nullptr);
            // A negative value marks the propagation delay as not found; it is sent further down
            // only when above zero.
            double propagation = -1.0;
            if (ok) {
                // Cleared so that nothing of the first block can be taken for content of the
                // second.
                std::fill(block.begin(), block.end(), 0);
                // The second block is optional: if it does not verify, ok stays true and the
                // tables still go out. If it verifies but lacks one of the three values, ok turns
                // false and nothing is handed over. Two of the values are read only to establish
                // that they exist.
                if (ReadBlock(1008, block)) {
                    double a = 0, c = 0;
                    ok = _Get_IDDbleParam(8276, &a, 0, block.data(), int32_t(block.size()), nullptr) &&
                         _Get_IDDbleParam(8277, &propagation, 0, block.data(), int32_t(block.size()),
                                          nullptr) &&
                         _Get_IDDbleParam(8278, &c, 0, block.data(), int32_t(block.size()), nullptr);
                }
            }
            if (ok) {
                SetU(g, TGC_CONNECTED_TO, 1);
                SetU(g, TGC_CLB_ARRAY_SIZE, n);
                // The library copies the arrays when their handles are set.
                QvtgArray setRecord{setWidth.data(), uint32_t(n), sizeof(double)};
                QvtgArray fwhmRecord{fwhm.data(), uint32_t(n), sizeof(double)};
                QvtgArray propRecord{minProp.data(), uint32_t(n), sizeof(double)};
                TG().QVTG_SetULongParam(g, TGC_CLB_SET_WIDTH_ARRAY_HANDLE,
                                        reinterpret_cast<uintptr_t>(&setRecord), 0);
                TG().QVTG_SetULongParam(g, TGC_CLB_FWHM_ARRAY_HANDLE,
                                        reinterpret_cast<uintptr_t>(&fwhmRecord), 0);
                TG().QVTG_SetULongParam(g, TGC_CLB_MIN_PROP_ARRAY_HANDLE,
                                        reinterpret_cast<uintptr_t>(&propRecord), 0);
                if (propagation > 0) SetD(g, TGC_CLB_2NS_BD_PROP_DEL, propagation);
                handed = true;
            }
        } catch (const std::bad_alloc&) {
            handed = false;
        }
    }
    int32_t use = 0;
    // The whole && chain is the condition of the ?:, so 1 is sent only when the camera answers,
    // the parameter is readable and its value is not zero.
    SetU(g, TGC_INSTR_CLB_ACTIVE,
         CameraParam(kExpUseHeadCalib, &readable, &use) && readable && use != 0 ? 1 : 0);
    return handed;
}

// With both on and apply set, ApplyHeadCalibration runs after the switch is written and writes it
// again from the camera's state, so the final setting can differ from on.
bool SetPulserNvramCalibration(intptr_t activeGenerator, bool on, bool apply)
{
    if (!activeGenerator || !IsTimingGeneratorBound()) return false;
    SetU(uint32_t(activeGenerator), TGC_INSTR_CLB_ACTIVE, on ? 1 : 0);
    if (on && apply) ApplyHeadCalibration(activeGenerator);
    return true;
}

// Has the library compute the sequence and reports whether the circuit changes anywhere in it.
// False covers both no change and a check that could not be made. The flags, one per shot, are
// written only when the check ran to its end. The sequence parameters must already be in the
// generator, because the record supplies only the count and the handle.
bool CheckSequenceCircuits(PulserInstance& r, bool warn, std::vector<uint8_t>* flags)
{
    const uint32_t n = r.numberOfShots;
    if (!n || !r.generator || !IsTimingGeneratorBound()) return false;
    const uint32_t g = uint32_t(r.generator);
    // A count the generator refuses was never sent: nothing to check, nothing to fill.
    if (!GeneratorTakesShots(g, n)) return false;
    bool result = false;
    try {
        std::vector<int16_t> circuits(n);
        std::vector<uint8_t> changed(n, 0);
        std::vector<double> delays(n), widths(n);
        QvtgArray c{circuits.data(), n, sizeof(int16_t)}, d{delays.data(), n, sizeof(double)},
            w{widths.data(), n, sizeof(double)};
        // The library fills these local arrays during the process call. Only the circuits are
        // evaluated afterwards.
        TG().QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, reinterpret_cast<uintptr_t>(&c), 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, reinterpret_cast<uintptr_t>(&w), 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, reinterpret_cast<uintptr_t>(&d), 0);
        const bool filled = TG().QVTG_Process(g, TGP_GEN_SEQUENCE_ARRAY);
        uint32_t current = 0;
        TG().QVTG_GetULongParam(g, TGC_CIRCUIT_IN_USE, &current, 0);
        QString numbers;
        // Each shot is compared with the one before it, and the first with the circuit in use now.
        // With circuit 1 in use and a sequence of 1, 2, 2, 1, shots 2 and 4 are flagged and the
        // text reads "2, 4". If the process call failed, the loop is skipped and no shot is
        // flagged.
        for (uint32_t i = 0; filled && i < n; ++i) {
            if (uint32_t(circuits[i]) != current) {
                changed[i] = 1;
                result = true;
                if (!numbers.isEmpty()) numbers += QLatin1String(", ");
                numbers += QString::number(i + 1);
            }
            current = uint32_t(circuits[i]);
        }
        // The handles are cleared while the arrays still exist, so the library is not left
        // pointing at freed memory.
        TG().QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, 0, 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, 0, 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0);
        if (flags) *flags = changed;
        if (result && warn)
            fw::MessageBox(
                QStringLiteral("Pulse Width Change Will Require An 8 Second Delay To Allow HV Settling At "
                               "Width Numbers:  ") +
                    numbers,
                fw::MessageBoxService::SeverityCaption(fw::SEV_ERROR), fw::MB_OK | fw::MB_ICONERROR);
    } catch (const std::bad_alloc&) {
        // Memory can also run out after the handles were set, so they are cleared on this path
        // too.
        TG().QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, 0, 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, 0, 0);
        TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0);
        return false;
    }
    return result;
}

// The cast selects the 32-bit overload; without it the call would resolve to this same function
// and recurse without end.
double ScaleToSeconds(double value, int16_t code)
{
    return timing::ScaleToSeconds(value, int32_t(code));
}

// The buffer must hold 80 bytes. When the value has no text it becomes an empty string and the
// result is false.
bool FormatEnumForMacro(intptr_t generator, int16_t id, int32_t value, char* buffer)
{
    if (!buffer) return false;
    QString text;
    if (!GetTGEnumString(uint32_t(generator), id, value, text)) {
        buffer[0] = 0;
        return false;
    }
    // At most 79 characters are kept, leaving room for the terminating zero; the prefix takes 7 of
    // them, so up to 72 remain for the enum text.
    const QByteArray line = (QStringLiteral("Set to ") + text).toLatin1().left(79);
    std::memcpy(buffer, line.constData(), size_t(line.size()));
    buffer[line.size()] = 0;
    return true;
}

// The generator's type selects the stored set. On failure the caller's record is left as it was.
bool ReadGatedExposurePreferences(intptr_t activeGenerator, GatedExposurePreferences* record)
{
    if (!activeGenerator || !record || !IsTimingGeneratorBound()) return false;
    const int32_t type = TG().QVTG_GetType(uint32_t(activeGenerator));
    if (!type) return false;
    *record = ReadStoredGatedExposure(type);
    return true;
}

GatedExposurePreferences ReadStoredGatedExposure(int32_t pulserType)
{
    GatedExposurePreferences r;
    const auto key = int16_t(pulserType); // the preferences live on the key numbered by the type
    ReadPulserInstanceValue(key, 208, &r.exposure);
    // The position in this array decides the value's number: units is 209 and shutterPreOpen 215.
    // WriteStoredGatedExposure must list the fields in the same order, or stored values come back
    // in the wrong fields.
    int16_t* fields[] = {&r.units,           &r.timingMode,     &r.triggeredMode, &r.continuousCleans,
                         &r.externalTrigger, &r.shutterControl, &r.shutterPreOpen};
    for (int i = 0; i < 7; ++i)
        ReadPulserInstanceValue(key, int16_t(209 + i), fields[i]);
    return r;
}

void WriteStoredGatedExposure(int32_t pulserType, const GatedExposurePreferences& r)
{
    const auto key = int16_t(pulserType);
    WritePulserInstanceValue(key, 208, r.exposure);
    const int16_t fields[] = {r.units,           r.timingMode,     r.triggeredMode, r.continuousCleans,
                              r.externalTrigger, r.shutterControl, r.shutterPreOpen};
    for (int i = 0; i < 7; ++i)
        WritePulserInstanceValue(key, int16_t(209 + i), fields[i]);
}

} // namespace timing

namespace timing {

// The cursor is set only when a GUI application is running; m_on keeps that decision, so the
// destructor restores only what this object set. Qt stacks override cursors, so nested objects
// work.
WaitCursor::WaitCursor(bool on) : m_on(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
{
    if (m_on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    if (m_on) QGuiApplication::restoreOverrideCursor();
}

} // namespace timing

namespace timing {

// A generator without a shot parameter sets no limit and accepts the count. Otherwise only the
// maximum is tested: with a maximum of 100, 100 passes and 101 does not.
bool GeneratorTakesShots(uint32_t g, uint32_t shots)
{
    QvtgRange range{};
    return !TG().QVTG_IsAvail(g, TGC_SEQ_NUM_SHOTS, &range) || double(shots) <= range.maximum;
}

// Sends only the sequence part of the record and, unlike the full download, returns true only if
// each parameter was accepted. The caller must make sure the library is bound.
bool SetSequenceParams(uint32_t g, const PulserInstance& r)
{
    bool ok = true;
    // The library call stands left of &&, so later parameters are still sent after one has failed.
    auto u = [&](int32_t id, int64_t v) { ok = TG().QVTG_SetULongParam(g, id, uintptr_t(uint32_t(v)), 0) && ok; };
    auto d = [&](int32_t id, double v) { ok = TG().QVTG_SetDoubleParam(g, id, v, 0) && ok; };
    u(TGC_SEQ_NUM_SHOTS, r.numberOfShots);
    d(TGC_SEQ_WIDTH_START, r.seqWidthStart);
    u(TGC_SEQ_WIDTH_START_UNITS, r.seqWidthStartUnits);
    d(TGC_SEQ_WIDTH_END, r.seqWidthEnd);
    u(TGC_SEQ_WIDTH_END_UNITS, r.seqWidthEndUnits);
    d(TGC_SEQ_DELAY_START, r.seqDelayStart);
    u(TGC_SEQ_DELAY_START_UNITS, r.seqDelayStartUnits);
    d(TGC_SEQ_DELAY_END, r.seqDelayEnd);
    u(TGC_SEQ_DELAY_END_UNITS, r.seqDelayEndUnits);
    u(TGC_SEQ_INC_TYPE, r.incrementType);
    d(TGC_SEQ_FX_WIDTH_INC, r.fixedWidthIncrement);
    u(TGC_SEQ_FX_WIDTH_INC_UNITS, r.fixedWidthIncrementUnits);
    d(TGC_SEQ_FX_DELAY_INC, r.fixedDelayIncrement);
    u(TGC_SEQ_FX_DELAY_INC_UNITS, r.fixedDelayIncrementUnits);
    d(TGC_SEQ_FAST_TIMECONSTANT, r.fastTimeConstant);
    u(TGC_SEQ_FAST_TIMECONSTANTUNITS, r.fastTimeConstantUnits);
    d(TGC_SEQ_FAST_AMPLITUDE, r.fastAmplitude);
    d(TGC_SEQ_SLOW_TIMECONSTANT, r.slowTimeConstant);
    u(TGC_SEQ_SLOW_TIMECONSTANTUNITS, r.slowTimeConstantUnits);
    d(TGC_SEQ_SLOW_AMPLITUDE, r.slowAmplitude);
    u(TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, r.repeatPerWidthDelay);
    u(TGC_SEQ_ACCUM_REPEAT_SEQUENCE, r.repeatSequence);
    return ok;
}

} // namespace timing

/*
 * Lets the user set trigger and gate values for a Kestra generator and sends them to the hardware.
 * The Gating page writes straight into the sheet's record, keeps one time unit for delays and
 * widths, and refuses to be left while a switched-on channel is out of range. The sheet's OK
 * checks the active page, downloads, stores, and then hands over to the base class; the download
 * command sends without closing. DownloadSettings is static, so it needs a record but no open
 * sheet, and on success it notes the gate that DownloadedGate later returns by generator handle.
 */
#include "timing/KestraSheet.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "libs/qvtg/TimeUnits.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/ActivePulser.h"
#include "timing/GenTriggers.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"
#include "ui/RegistryHelpers.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>
#include <map>

namespace timing {

IMPLEMENT_DYNAMIC(CKestra_GATING, CQVPropPage)
IMPLEMENT_DYNAMIC(CKestraSheet, CTGGenSheet)

namespace {
const char* const kSheetName = "Kestra";
constexpr std::int16_t kMicroseconds = 1;
constexpr std::int16_t kNanoseconds = 7;

// The shortest text that reads back the same: a unit change shows the gate exactly, and
// leaving the page reads back what was shown.
QString Fixed(double v)
{
    return FormatValue(v);
}

// The instrument adds its own 10 ns to every width: the download sends 10 ns less.
constexpr double kWidthOffsetNs = 10.0;

struct Gate
{
    // Both are in microseconds whatever unit the page used, so a reader needs no unit code.
    double widthUs = 0, delayUs = 0;
};
// By generator handle; user-interface thread only.
std::map<std::uint32_t, Gate>& DownloadedGates()
{
    static std::map<std::uint32_t, Gate> gates;
    return gates;
}
} // namespace

// ---------------------------------------------------------------------------
// Gating page

CKestra_GATING::CKestra_GATING() : CQVPropPage(IDD, QStringLiteral("Gating"))
{
    // The handlers capture n by value, since the loop variable is gone when they run. The edit ids
    // do not run evenly: DelayId gives 1006, 1008, 1010 and then 1014, because 1012 is the units
    // box; each width id is one higher than its delay id.
    for (int n = 0; n < 4; ++n) {
        MapNotify(IDC_CH0 + fw::UINT(n), fw::BN_CLICKED, [this, n] { OnChannelCheck(n); });
        // An edit goes to the record unless the page itself is writing the text. m_record is null
        // until OnInitDialog finds the sheet, so earlier notifications are dropped.
        MapNotify(DelayId(n), fw::EN_CHANGE, [this, n] {
            if (m_record && !m_writing) ::GetDlgItemDouble(this, DelayId(n), m_record->channelDelay[n], false);
        });
        MapNotify(WidthId(n), fw::EN_CHANGE, [this, n] {
            if (m_record && !m_writing) ::GetDlgItemDouble(this, WidthId(n), m_record->channelWidth[n], false);
        });
    }
    MapNotify(IDC_UNITS, fw::CBN_SELCHANGE, [this] { OnUnitsChange(); });
}

void CKestra_GATING::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Delay"), area), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Width"), area), 0, 2);
    for (int n = 0; n < 4; ++n) {
        grid->addWidget(AddControl(IDC_CH0 + fw::UINT(n), new QCheckBox(QStringLiteral("Ch. %1").arg(n), area)), n + 1, 0);
        grid->addWidget(AddControl(DelayId(n), new QLineEdit(area)), n + 1, 1);
        grid->addWidget(AddControl(WidthId(n), new QLineEdit(area)), n + 1, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("Units:"), area), 5, 0);
    grid->addWidget(AddControl(IDC_UNITS, new QComboBox(area)), 5, 1, 1, 2);
    page->addLayout(grid);
    page->addStretch(1);
}

void CKestra_GATING::Enable(int channel, bool on)
{
    for (fw::UINT id : {DelayId(channel), WidthId(channel)})
        EnableControl(id, on);
}

fw::BOOL CKestra_GATING::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    auto* sheet = dynamic_cast<CTGGenSheet*>(GetOwnerSheet());
    if (!sheet) return TRUE;
    // The page edits the sheet's own record, not a copy, so that record must stay in place while
    // the page is in use.
    m_record = &sheet->Record();
    PulserInstance& r = *m_record;
    // One units box serves both columns, so the delay unit is tied to the width unit here, after a
    // unit change and again in the download.
    r.gateDelayUnits = r.gateWidthUnits;
    // Filling the edits raises change notifications; the flag keeps the handlers from reading the
    // text back into the record meanwhile.
    m_writing = true;
    for (int n = 0; n < 4; ++n) {
        Control<QCheckBox>(IDC_CH0 + fw::UINT(n))->setChecked(r.channelSwitch[n] != 0);
        Enable(n, r.channelSwitch[n] != 0);
        SetDlgItemText(DelayId(n), Fixed(r.channelDelay[n]));
        SetDlgItemText(WidthId(n), Fixed(r.channelWidth[n]));
    }
    m_writing = false;
    m_units = r.gateWidthUnits;
    if (FillEnumCombo(r.generator, TGC_PULSE_WIDTH_UNITS, this, IDC_UNITS)) {
        fw::CComboBox combo = ComboBox(IDC_UNITS);
        if (!::SelectComboItemByData(combo, r.gateWidthUnits)) {
            QvtgRange range{};
            IsParamAvailable(r.generator, TGC_PULSE_WIDTH_UNITS, &range);
            m_units = std::int16_t(range.defaultValue);
            if (::SelectComboItemByData(combo, m_units))
                TG().QVTG_SetULongParam(uint32_t(r.generator), TGC_PULSE_WIDTH_UNITS, uintptr_t(uint32_t(m_units)), 0);
        }
    }
    return TRUE;
}

// Stores exactly 1 or 0. OnKillActive and DownloadSettings test for 1, so another non-zero value
// would show as ticked in OnInitDialog yet be neither checked nor sent.
void CKestra_GATING::OnChannelCheck(int channel)
{
    if (!m_record) return;
    const bool on = Control<QCheckBox>(IDC_CH0 + fw::UINT(channel))->isChecked();
    Enable(channel, on);
    m_record->channelSwitch[channel] = on ? 1 : 0;
}

void CKestra_GATING::OnUnitsChange()
{
    if (!m_record) return;
    fw::CComboBox combo = ComboBox(IDC_UNITS);
    const int sel = combo.GetCurSel();
    if (sel < 0 || std::int32_t(combo.GetItemData(sel)) == -1) return;
    PulserInstance& r = *m_record;
    // The old unit has to be taken before the record is overwritten, since both conversions below
    // start from it. With 500 in nanoseconds and microseconds chosen, the record and the edit both
    // go to 0.5, so the duration stays the same.
    const std::int16_t old = r.gateWidthUnits;
    m_units = std::int16_t(combo.GetItemData(sel));
    r.gateWidthUnits = m_units;
    for (int n = 0; n < 4; ++n) {
        r.channelDelay[n] = ConvertUnitsExactly(r.channelDelay[n], old, m_units);
        r.channelWidth[n] = ConvertUnitsExactly(r.channelWidth[n], old, m_units);
        m_writing = true;
        SetDlgItemText(DelayId(n), Fixed(r.channelDelay[n]));
        SetDlgItemText(WidthId(n), Fixed(r.channelWidth[n]));
        m_writing = false;
    }
    r.gateDelayUnits = r.gateWidthUnits;
}

// Answers FALSE at the first value out of range, which keeps the page active. For each switched-on
// channel the delay is checked before the width, and the short circuit means that at most one
// refusal is shown. OnSheetOK runs the same check.
fw::BOOL CKestra_GATING::OnKillActive()
{
    if (m_record) {
        PulserInstance& r = *m_record;
        // Each switched-on channel against the generator's range in the page's unit (the
        // library states it in its units parameter's default, converted exactly); a width
        // also carries the 10 ns the download takes off, so the page and the download agree.
        // A channel switched off is never sent, and its edits cannot be corrected.
        auto refused = [&](fw::UINT id, double& value, int32_t param, int32_t unitsParam,
                           const QString& label, double offsetNs) {
            ::GetDlgItemDouble(this, id, value, false);
            double minimum = 0, maximum = 0;
            if (!TimeLimits(r.generator, param, unitsParam, r.gateWidthUnits, minimum, maximum)) return false;
            // With microseconds on the page the width offset is 0.01, so a generator minimum of
            // 0.02 becomes 0.03 here; the download later takes 0.01 off and sends 0.02. Delays
            // pass an offset of 0 and keep the plain limits.
            const double offset = ConvertUnitsExactly(offsetNs, kNanoseconds, r.gateWidthUnits);
            minimum += offset;
            maximum += offset;
            if (WithinTimeLimits(value, minimum, maximum)) return false;
            RefuseTime(this, id, label, value, minimum, maximum,
                       UnitText(r.generator, TGC_PULSE_WIDTH_UNITS, r.gateWidthUnits));
            return true;
        };
        for (int n = 0; n < 4; ++n) {
            if (r.channelSwitch[n] != 1) continue;
            const QString channel = QStringLiteral("Ch. %1 ").arg(n);
            if (refused(DelayId(n), r.channelDelay[n], TGC_PULSE_DELAY, TGC_PULSE_DELAY_UNITS,
                        channel + QStringLiteral("Delay"), 0.0) ||
                refused(WidthId(n), r.channelWidth[n], TGC_PULSE_WIDTH, TGC_PULSE_WIDTH_UNITS,
                        channel + QStringLiteral("Width"), kWidthOffsetNs))
                return FALSE;
        }
    }
    return CQVPropPage::OnKillActive();
}

// ---------------------------------------------------------------------------
// Sheet

CKestraSheet::CKestraSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage)
    : CTGGenSheet(caption, parent, firstPage)
{
    m_triggers = std::make_unique<CTGGenTriggers>(0);
    m_gating = std::make_unique<CKestra_GATING>();
    RemoveApplyButton();
    AddPage(m_triggers.get());
    AddPage(m_gating.get());
    if (!TakeGenerator(QV_KESTRA)) return;
    SeedSequence(false);
    LoadPulserLimits(m_pulser);
    BringPortInLine(false);
}

CKestraSheet::~CKestraSheet()
{
    // Runs before the unique_ptr members are destroyed, so the sheet is not left with pointers to
    // deleted pages.
    RemoveOwnedPages({m_triggers.get(), m_gating.get()});
}

fw::BOOL CKestraSheet::OnInitDialog()
{
    CTGGenSheet::OnInitDialog();
    MapCommand(IDC_DOWNLOAD, [this] { Download(); });
    RestorePlacement(kSheetName);
    return TRUE;
}

void CKestraSheet::Download()
{
    WaitCursor wait(true);
    DownloadSettings(m_pulser, true, true);
    SetCancelText(QStringLiteral("Close"));
}

// Stores the record for this generator type and brings the rest of the program in line with it. A
// missing controller or experiment settings service is skipped. The interactive gate command is
// enabled only for pulsing mode 0.
void CKestraSheet::ApplySettings()
{
    SavePulserSettings(QV_KESTRA, m_pulser);
    // The Kestra has no sequence: one shot, each width and delay once.
    if (ControllerFunctionTable* c = GetCurrentController()) {
        (c->*ostrel::alias::SetSequentialFrames)(c, 1);
        c->SetAccumulations(c, 1);
    }
    ::SetCommandEnable(kInteractiveGateCommand, m_pulser.pulsingMode == 0 ? TRUE : FALSE);
    if (hw::IExperimentSettings* s = hw::Services().settings)
        s->SetParam(EXP_NUMREPEATSEXP, std::int32_t(m_pulser.repeatSequence));
}

void CKestraSheet::OnSheetOK()
{
    // The page's refusal comes before anything is sent.
    if (fw::CPropertyPage* page = GetActivePage(); page && page->IsWindow() && !page->OnKillActive()) return;
    Download();
    ApplySettings();
    SavePlacement(kSheetName, true);
    CTGGenSheet::OnSheetOK();
}

void CKestraSheet::OnSheetCancel()
{
    SavePlacement(kSheetName, false);
    CTGGenSheet::OnSheetCancel();
}

bool CKestraSheet::DownloadSettings(PulserInstance& r, bool showErrors, bool useWaitCursor)
{
    bool ok = false;
    const uint32_t g = uint32_t(r.generator);
    // Without a handle, a bound library or a generator of this type nothing is sent and ok stays
    // false; the error message can still appear, but NoteDownload is not called.
    if (g && IsTimingGeneratorBound() && TG().QVTG_GetType(g) == QV_KESTRA) {
        WaitCursor wait(useWaitCursor);
        auto setU = [&](int32_t id, int64_t v) { return TG().QVTG_SetULongParam(g, id, uintptr_t(uint32_t(v)), 0) != 0; };
        auto setD = [&](int32_t id, double v) { return TG().QVTG_SetDoubleParam(g, id, v, 0) != 0; };
        // A register write takes three steps in this order: address, value, then the process call
        // that carries them out. A failed step stops the rest.
        auto writeRegister = [&](uint32_t address, uint32_t value) {
            bool done = setU(TGC_REGISTER_ADDRESS, address);
            done = done && setU(TGC_REGISTER_VALUE, value);
            return done && TG().QVTG_Process(g, TGP_WRITE_TG) != 0;
        };
        ok = writeRegister(128, 15);
        // The trigger is selected first in each pass, and the settings after it are meant for that
        // trigger. With termination 0 and coupling 1, trigger 0 gets 0 and 1, and trigger 1 gets 1
        // and 0.
        for (int trigger = 0; trigger < 2; ++trigger) {
            ok = setU(TGC_KESTRA_TRIG_SPEC, trigger);
            // The second main trigger takes the termination and coupling inverted.
            const int16_t termination = trigger == 0 ? r.termination : (r.termination == 0 ? 1 : 0);
            const int16_t coupling = trigger == 0 ? r.coupling : (r.coupling == 0 ? 1 : 0);
            ok = ok && setU(TGC_TRIGGER_MODE, r.triggerMode);
            ok = ok && setD(TGC_EXT_TRIG_THRESHOLD, r.threshold);
            ok = ok && setU(TGC_TERMINATION, termination);
            ok = ok && setD(TGC_TRIG_FREQUENCY, r.triggerFrequency);
            ok = ok && setU(TGC_COUPLING, coupling);
        }
        // Addresses 130 and 132 recur with different values, so the list is a sequence: sorting it
        // or merging equal addresses would change what is written.
        const std::pair<uint32_t, uint32_t> registers[] = {{130, 68}, {132, 1}, {130, 69}, {132, 0},
                                                           {130, 70}, {132, 1}, {130, 71}, {132, 1}};
        for (auto [address, value] : registers)
            writeRegister(address, value);
        for (int n = 0; ok && n < 4; ++n) {
            r.gateDelayUnits = r.gateWidthUnits;
            if (r.channelSwitch[n] != 1) continue;
            // The delay goes out as set and only the width is reduced: 50 ns is sent as 40, and 1
            // microsecond as 0.99. The record itself keeps the full width.
            const double width =
                r.channelWidth[n] - ConvertUnitsExactly(kWidthOffsetNs, kNanoseconds, r.gateWidthUnits);
            ok = setU(TGC_KESTRA_CHNNL_SPEC, n);
            ok = ok && setU(TGC_PULSING_MODE, r.pulsingMode);
            ok = ok && setU(TGC_KESTRA_USE_DELAY, r.channelSwitch[n]);
            ok = ok && setD(TGC_PULSE_DELAY, r.channelDelay[n]);
            ok = ok && setU(TGC_PULSE_DELAY_UNITS, r.gateDelayUnits);
            ok = ok && setU(TGC_KESTRA_USE_WIDTH, r.channelSwitch[n]);
            ok = ok && setD(TGC_PULSE_WIDTH, width);
            ok = ok && setU(TGC_PULSE_WIDTH_UNITS, r.gateWidthUnits);
        }
        if (ok) ok = TG().QVTG_Process(g, TGP_SET_TIMING_PATTERN) != 0;
        if (ok) ok = setU(TGC_REGISTER_ADDRESS, 128);
        if (ok) ok = setU(TGC_REGISTER_VALUE, 15);
        if (ok) {
            // The generator keeps only the last channel it was sent, less the instrument's
            // 10 ns: the gate the user set is kept here.
            Gate gate;
            // The lowest channel switched on wins: with channels 1 and 3 on, channel 1's values
            // are kept. The full width is noted, so 500 ns gives 0.5 microseconds, not 0.49. A
            // failed download does not get here and leaves the previous entry in place.
            for (int n = 0; n < 4; ++n)
                if (r.channelSwitch[n] == 1) {
                    gate = {ConvertUnitsExactly(r.channelWidth[n], r.gateWidthUnits, kMicroseconds),
                            ConvertUnitsExactly(r.channelDelay[n], r.gateDelayUnits, kMicroseconds)};
                    break;
                }
            DownloadedGates()[g] = gate;
        }
    }
    if (g && IsTimingGeneratorBound() && TG().QVTG_GetType(g) == QV_KESTRA)
        NoteDownload(r.generator, ok, QStringLiteral("Error Downloading To %1").arg(r.name));
    if (!ok && showErrors) {
        const QString text = QStringLiteral("Error Downloading To %1").arg(r.name);
        hw::ShowHardwareMessage(0, text.toLocal8Bit().constData());
    }
    return ok;
}

bool CKestraSheet::DownloadedGate(std::uint32_t generator, double* widthUs, double* delayUs)
{
    // Either pointer may be null when the caller wants just one value; on false neither target is
    // written.
    const auto it = DownloadedGates().find(generator);
    if (it == DownloadedGates().end()) return false;
    if (widthUs) *widthUs = it->second.widthUs;
    if (delayUs) *delayUs = it->second.delayUs;
    return true;
}

} // namespace timing

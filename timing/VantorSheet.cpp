/*
 * Runs the Vantor set-up sheet, which edits one pulser record on three pages and programs a Vantor
 * timing generator from it. The Triggers page writes edits straight into the sheet's m_pulser,
 * then calls HasChangedSettings, which compares that record with m_copy, the values last
 * downloaded. A download first writes the record's parameters to the QVTG library and then runs
 * process calls, one per setting. DownloadChangedSettings updates m_copy as the settings go
 * through, DownloadAllSettings in one go at the end. InitGenerator has to obtain a generator
 * first: without one, IsVantor stops both downloads before they send anything.
 */
#include "timing/VantorSheet.h"

#include "hardware/HardwareServices.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/ActivePulser.h"
#include "timing/GenComm.h"
#include "timing/GenPulsing.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"
#include "ui/RegistryHelpers.h"
#include "ui/WindowPlacement.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace timing {

IMPLEMENT_DYNAMIC(CVantorTriggers, CTGGenBaseTriggers)
IMPLEMENT_DYNAMIC(CVantorSheet, CTGGenSheet)

namespace {

// Serves as the default caption and as the name under which the window placement is kept, so a
// changed name would not find the placement stored before.
const char* const kSheetName = "Vantor";
// Null means that nobody is to be called. DownloadSettings calls it last, after success and
// failure alike.
void (*g_downloadMarker)() = nullptr;

// A frequency cut to a whole number (NaN as 0); the record's double keeps any of them.
double WholeFrequency(double v)
{
    // Cuts toward zero, so 999.9 gives 999. NaN has to be caught here because it compares false
    // with both limits and would slip through range tests written as "below or above".
    return std::isnan(v) ? 0 : std::trunc(v);
}

// --- the last-downloaded copy, group by group ---
void CopyPort(PulserInstance& to, const PulserInstance& from)
{
    to.portAddress = from.portAddress;
    to.portType = from.portType;
}
// A value and its unit are copied together in these groups, since the number alone says nothing
// about the time and the comparisons look at both.
void CopyGate(PulserInstance& to, const PulserInstance& from)
{
    to.gateWidth = from.gateWidth;
    to.gateWidthUnits = from.gateWidthUnits;
    to.gateDelay = from.gateDelay;
    to.gateDelayUnits = from.gateDelayUnits;
}
// Copies the trigger-to-trigger and the trigger-to-gate side, whichever is in use. A later switch
// of the sync mode still gets sent, because DownloadChangedSettings also compares the mode itself.
void CopyDelay(PulserInstance& to, const PulserInstance& from)
{
    to.delayTriggerSync = from.delayTriggerSync;
    to.trigToTrigDelay = from.trigToTrigDelay;
    to.trigToTrigUnits = from.trigToTrigUnits;
    to.trigToGateDelay = from.trigToGateDelay;
    to.trigToGateUnits = from.trigToGateUnits;
}
void CopyAux(PulserInstance& to, const PulserInstance& from)
{
    to.auxTriggerSync = from.auxTriggerSync;
    to.auxTrigToTrigDelay = from.auxTrigToTrigDelay;
    to.auxTrigToTrigUnits = from.auxTrigToTrigUnits;
    to.auxTrigToGateDelay = from.auxTrigToGateDelay;
    to.auxTrigToGateUnits = from.auxTrigToGateUnits;
}
// The pulsing mode belongs to this group. Remembering the sequence therefore also remembers
// whether the generator runs on the gate values (0) or on a sequence (1).
void CopySequence(PulserInstance& to, const PulserInstance& from)
{
    to.pulsingMode = from.pulsingMode;
    to.numberOfShots = from.numberOfShots;
    to.seqWidthStart = from.seqWidthStart;
    to.seqWidthStartUnits = from.seqWidthStartUnits;
    to.seqWidthEnd = from.seqWidthEnd;
    to.seqWidthEndUnits = from.seqWidthEndUnits;
    to.seqDelayStart = from.seqDelayStart;
    to.seqDelayStartUnits = from.seqDelayStartUnits;
    to.seqDelayEnd = from.seqDelayEnd;
    to.seqDelayEndUnits = from.seqDelayEndUnits;
    to.incrementType = from.incrementType;
    to.fixedWidthIncrement = from.fixedWidthIncrement;
    to.fixedWidthIncrementUnits = from.fixedWidthIncrementUnits;
    to.fixedDelayIncrement = from.fixedDelayIncrement;
    to.fixedDelayIncrementUnits = from.fixedDelayIncrementUnits;
    to.fastTimeConstant = from.fastTimeConstant;
    to.fastTimeConstantUnits = from.fastTimeConstantUnits;
    to.fastAmplitude = from.fastAmplitude;
    to.slowTimeConstant = from.slowTimeConstant;
    to.slowTimeConstantUnits = from.slowTimeConstantUnits;
    to.slowAmplitude = from.slowAmplitude;
    to.repeatPerWidthDelay = from.repeatPerWidthDelay;
    to.repeatSequence = from.repeatSequence;
}
// The generator handle is in none of the groups, so copying in either direction leaves a record
// attached to its own generator. The sheet copies forward after a full download and back on
// Cancel.
void CopyAll(PulserInstance& to, const PulserInstance& from)
{
    CopyPort(to, from);
    CopyGate(to, from);
    to.gatingMode = from.gatingMode;
    to.triggerMode = from.triggerMode;
    to.triggerFrequency = from.triggerFrequency;
    CopyDelay(to, from);
    CopyAux(to, from);
    CopySequence(to, from);
}

// Leaves the pulsing mode out of the result; callers compare it themselves.
bool SequenceEqual(const PulserInstance& a, const PulserInstance& b)
{
    PulserInstance x = a;
    CopySequence(x, b);
    x.pulsingMode = a.pulsingMode;
    // Exact comparison suits this use: the remembered values are plain copies, not results of
    // arithmetic. A NaN would count as changed even against its own copy.
    auto same = [](double p, double q) { return p == q; };
    return a.numberOfShots == x.numberOfShots && same(a.seqWidthStart, b.seqWidthStart) &&
           a.seqWidthStartUnits == b.seqWidthStartUnits && same(a.seqWidthEnd, b.seqWidthEnd) &&
           a.seqWidthEndUnits == b.seqWidthEndUnits && same(a.seqDelayStart, b.seqDelayStart) &&
           a.seqDelayStartUnits == b.seqDelayStartUnits && same(a.seqDelayEnd, b.seqDelayEnd) &&
           a.seqDelayEndUnits == b.seqDelayEndUnits && a.incrementType == b.incrementType &&
           same(a.fixedWidthIncrement, b.fixedWidthIncrement) &&
           a.fixedWidthIncrementUnits == b.fixedWidthIncrementUnits &&
           same(a.fixedDelayIncrement, b.fixedDelayIncrement) &&
           a.fixedDelayIncrementUnits == b.fixedDelayIncrementUnits && same(a.fastTimeConstant, b.fastTimeConstant) &&
           a.fastTimeConstantUnits == b.fastTimeConstantUnits && same(a.fastAmplitude, b.fastAmplitude) &&
           same(a.slowTimeConstant, b.slowTimeConstant) && a.slowTimeConstantUnits == b.slowTimeConstantUnits &&
           same(a.slowAmplitude, b.slowAmplitude) && a.numberOfShots == b.numberOfShots &&
           a.repeatPerWidthDelay == b.repeatPerWidthDelay && a.repeatSequence == b.repeatSequence;
}

// Compares the numbers as entered, without converting units, so the same time written in another
// unit counts as a change and is sent again.
bool GateEqual(const PulserInstance& a, const PulserInstance& b, bool width)
{
    return width ? a.gateWidth == b.gateWidth && a.gateWidthUnits == b.gateWidthUnits
                 : a.gateDelay == b.gateDelay && a.gateDelayUnits == b.gateDelayUnits;
}

// Which of the sequence's times the generator cannot take: the library text that names it
// (139, 141, 143, 145), else -1 for the sequence as a whole.
int16_t RefusedSequenceTime(uint32_t g, const PulserInstance& r)
{
    const struct
    {
        double value;
        int16_t units;
        int32_t valueId;
        int16_t text;
    } times[] = {{r.seqWidthStart, r.seqWidthStartUnits, TGC_SEQ_WIDTH_START, 139},
                 {r.seqWidthEnd, r.seqWidthEndUnits, TGC_SEQ_WIDTH_END, 141},
                 {r.seqDelayStart, r.seqDelayStartUnits, TGC_SEQ_DELAY_START, 143},
                 {r.seqDelayEnd, r.seqDelayEndUnits, TGC_SEQ_DELAY_END, 145}};
    // The first time out of its range decides the message. If the start width fits and the end
    // width exceeds its maximum, the result is 141, whatever the delays are. A time whose limits
    // cannot be read is passed over.
    for (const auto& t : times) {
        // The call below takes valueId + 1 as the id of the matching units parameter, so a row
        // added to the table must have its units id directly after its value id.
        double minimum = 0, maximum = 0;
        if (TimeLimits(g, t.valueId, t.valueId + 1, t.units, minimum, maximum) &&
            !WithinTimeLimits(t.value, minimum, maximum))
            return t.text;
    }
    return -1;
}

// Generates the sequence into three arrays and sets the first gate live. Fails (failed set)
// with no shots or more than the generator holds, arrays that cannot be allocated, a
// sequence the library did not generate or a refused live gate.
bool SendSequence(uint32_t g, const PulserInstance& r, bool clearAfterGenerating, int16_t* failed)
{
    const uint32_t n = r.numberOfShots;
    // Zero has to be refused before anything is allocated, because the first element of the widths
    // and delays is read further down.
    if (n == 0 || !GeneratorTakesShots(g, n)) {
        *failed = 138;
        return false;
    }
    // The non-throwing form turns a failed allocation into a null pointer, which ends as an
    // ordinary programming error instead of an exception passing through the dialog code.
    std::unique_ptr<int16_t[]> circuits(new (std::nothrow) int16_t[n]);
    std::unique_ptr<double[]> delays(new (std::nothrow) double[n]);
    std::unique_ptr<double[]> widths(new (std::nothrow) double[n]);
    if (!circuits || !delays || !widths) {
        *failed = 138;
        return false;
    }
    // The descriptors are locals that point into the three arrays, and the library is handed their
    // addresses. Arrays and descriptors must therefore stay alive until the handles are set back
    // to 0 below.
    QvtgArray c{circuits.get(), n, sizeof(int16_t)};
    QvtgArray d{delays.get(), n, sizeof(double)};
    QvtgArray w{widths.get(), n, sizeof(double)};
    TG().QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, uintptr_t(&c), 0);
    TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, uintptr_t(&d), 0);
    TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, uintptr_t(&w), 0);
    bool ok = TG().QVTG_Process(g, TGP_GEN_SEQUENCE_ARRAY) != 0;
    // A changed-settings download clears here, after generating. A full download passes false,
    // since it has already cleared before calling. The result of the clear does not affect
    // success.
    if (ok && clearAfterGenerating) TG().QVTG_Process(g, TGP_SEQ_CLEAR);
    // Arrays the library never filled are not sent live.
    if (ok) ok = TG().QVTG_SetGateLive(g, widths[0], delays[0]) != 0;
    // The library's refusal carries no reason here, so the likely culprit is looked up afterwards
    // by checking the sequence's times against their limits.
    if (!ok) *failed = RefusedSequenceTime(g, r);
    // Runs after success and failure alike. Otherwise the library would keep addresses of locals
    // that end with this function. The early returns above need no such step, as no handle was set
    // by then.
    TG().QVTG_SetULongParam(g, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, 0, 0);
    TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0);
    TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, 0, 0);
    return ok;
}

// The message names what the Vantor did not take: a setting by its library text, else the
// sequence (never an empty name).
QString ProgrammingErrorText(int16_t failed)
{
    // A positive code such as 112 is looked up as library text, and -1 means the sequence. Code 0
    // remains when a download failed before any process step did, and it reads "Settings", as does
    // a positive code without text.
    QString name;
    if (failed > 0) GetTGResourceString(name, failed);
    if (name.isEmpty()) name = failed == -1 ? QStringLiteral("Sequence") : QStringLiteral("Settings");
    return QStringLiteral("Error Programming %1 On Vantor").arg(name);
}

// The converted bytes are a temporary that lives until the end of the whole call, so the pointer
// passed on is valid while the message is shown but must not be kept.
void ReportProgrammingError(int16_t failed)
{
    hw::ShowHardwareMessage(0, ProgrammingErrorText(failed).toLocal8Bit().constData());
}

// The order of the tests matters: the function table holds null pointers while no library is
// bound, so the type may be asked for only after the binding check. Both downloads rely on this
// test before they use the table.
bool IsVantor(uint32_t g)
{
    return g && IsTimingGeneratorBound() && TG().QVTG_GetType(g) == QV_VANTOR;
}

// Both the macro entries and the automation members are built from this list, so a setter added
// here reaches both.
const std::vector<const char*> kSetters = {
    "SelectPort",          "SetPortAddress",        "SetGatingMode",         "SetPulsingMode",
    "SetContPulseDelay",   "SetContPulseWidth",     "SetNumShots",           "SetSeqPulseDelayStart",
    "SetSeqPulseDelayEnd", "SetSeqPulseWidthStart", "SetSeqPulseWidthEnd",   "SetIncrementType",
    "SetExpFastTimeConst", "SetExpFastAmplitude",   "SetExpSlowTimeConst",   "SetExpSlowAmplitude",
    "SetAccumRepWidthDelay", "SetCheckWidthDelay",  "SetSaveSeqToFile",      "SetUseDefaultSeqFileName",
    "SetSequenceFileName", "SetDisplayOverwriteMsg", "SetDisplayFileSavedMsg", "SetTriggerMode",
    "SetIntTrigFrequency", "SetDelTrigSyncMode",    "SetDelTrigToTrigVal",   "SetDelTrigToGateVal",
    "SetAuxTrigSyncMode",  "SetAuxTrigToTrigVal",   "SetAuxTrigToGateVal",
};

// MacroMapOf keeps a pointer to the data of this vector, so it must be a static that is built once
// and not changed afterwards.
const std::vector<ui::MacroMapEntry>& Entries()
{
    static const std::vector<ui::MacroMapEntry> entries = CTGGenSheet::BuildModelMacroEntries(
    kSetters, {},
    {{CVantorSheet::IDC_APPLY_CHANGED, "DownloadChangedSettings", "Send Changed Settings To Vantor"},
     {CVantorSheet::IDC_APPLY_ALL, "DownloadAllSettings", "Send All Settings To Vantor"}});
    return entries;
}

// The two download methods are listed first and in this order because InvokeMember tells them
// apart by index: 0 sends the changes, 1 sends everything.
const std::vector<com::MemberInfo>& MemberList()
{
    static const std::vector<com::MemberInfo> members = CTGGenSheet::BuildMembers({"DownloadChangedSettings", "DownloadAllSettings"}, kSetters);
    return members;
}
// Static because the sheet's constructor passes its address to the base class, which needs it to
// outlive the call.
const com::InterfaceInfo& InterfaceOf()
{
    static const com::InterfaceInfo info{"IVantorSetupUI", automation::UiClassGuid(CVantorSheet::kClassIndex),
                                     "Vantor set-up sheet", MemberList(), &ui::QVPropSheetInterface(), false};
    return info;
}

} // namespace

// Replaces any marker set before; null switches the call off.
void SetVantorDownloadMarker(void (*marker)())
{
    g_downloadMarker = marker;
}

// ---------------------------------------------------------------------------
// Triggers page

CVantorTriggers::CVantorTriggers(CVantorSheet*) : CTGGenBaseTriggers(IDD, 0, QStringLiteral("Triggers"))
{
    // The delayed and the auxiliary block share their handlers, with true choosing the auxiliary
    // one. The numbers passed are the values stored in the record: 0 internal and 1 external for
    // the mode, 0 trigger and 1 gate for the sync.
    MapNotify(IDC_FREQ, fw::EN_CHANGE, [this] { OnFrequencyChange(); });
    // The result is dropped here: leaving the edit can warn and bring the focus back, but holding
    // the page is up to OnKillActive.
    MapNotify(IDC_FREQ, fw::EN_KILLFOCUS, [this] { RefusedFrequency(); });
    MapNotify(IDC_DELAY, fw::EN_CHANGE, [this] { OnTimeChange(false); });
    MapNotify(IDC_AUX, fw::EN_CHANGE, [this] { OnTimeChange(true); });
    MapNotify(IDC_DELAY_UNITS, fw::CBN_SELCHANGE, [this] { OnUnitsChange(false); });
    MapNotify(IDC_AUX_UNITS, fw::CBN_SELCHANGE, [this] { OnUnitsChange(true); });
    MapNotify(IDC_INTERNAL, fw::BN_CLICKED, [this] { OnTriggerMode(0); });
    MapNotify(IDC_EXTERNAL, fw::BN_CLICKED, [this] { OnTriggerMode(1); });
    MapNotify(IDC_DELAY_SYNC_TRIGGER, fw::BN_CLICKED, [this] { OnSync(false, 0); });
    MapNotify(IDC_DELAY_SYNC_GATE, fw::BN_CLICKED, [this] { OnSync(false, 1); });
    MapNotify(IDC_AUX_SYNC_TRIGGER, fw::BN_CLICKED, [this] { OnSync(true, 0); });
    MapNotify(IDC_AUX_SYNC_GATE, fw::BN_CLICKED, [this] { OnSync(true, 1); });
}

// Null when the page has no owner or an owner of another class, so callers have to test it.
CVantorSheet* CVantorTriggers::Sheet() const
{
    return dynamic_cast<CVantorSheet*>(GetOwnerSheet());
}

void CVantorTriggers::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* mode = new QGroupBox(QStringLiteral("Trigger Mode"), area);
    AddControl(IDC_MODE_GROUP, mode);
    auto* modeRow = new QGridLayout(mode);
    modeRow->addWidget(AddControl(IDC_INTERNAL, new QRadioButton(QStringLiteral("Internal"), mode)), 0, 0);
    modeRow->addWidget(AddControl(IDC_EXTERNAL, new QRadioButton(QStringLiteral("External"), mode)), 1, 0);
    modeRow->addWidget(AddControl(IDC_FREQ_LABEL, new QLabel(QStringLiteral("Frequency:"), mode)), 0, 1);
    modeRow->addWidget(AddControl(IDC_FREQ, new QLineEdit(mode)), 0, 2);
    modeRow->addWidget(AddControl(IDC_FREQ_SPIN, new fw::CSpinStepper(mode)), 0, 3);
    modeRow->addWidget(AddControl(IDC_FREQ_UNITS, new QLabel(QStringLiteral("Hz"), mode)), 0, 4);
    page->addWidget(mode);
    // One table row describes one block of controls, so the delayed and the auxiliary trigger get
    // the same layout from the loop below. The units lists are created empty and filled later by
    // ShowSync.
    struct Block
    {
        fw::UINT syncGroup, onTrigger, onGate, group, edit, spin, units;
        const char* syncTitle;
        const char* title;
    };
    const Block blocks[] = {
        {IDC_DELAY_SYNC_GROUP, IDC_DELAY_SYNC_TRIGGER, IDC_DELAY_SYNC_GATE, IDC_DELAY_GROUP, IDC_DELAY,
         IDC_DELAY_SPIN, IDC_DELAY_UNITS, "Delayed Trigger Sync Mode", "Delay Trigger"},
        {IDC_AUX_SYNC_GROUP, IDC_AUX_SYNC_TRIGGER, IDC_AUX_SYNC_GATE, IDC_AUX_GROUP, IDC_AUX, IDC_AUX_SPIN,
         IDC_AUX_UNITS, "Auxilliary Trigger Sync Mode", "Auxilliary Trigger"},
    };
    for (const Block& b : blocks) {
        auto* row = new QHBoxLayout;
        auto* sync = new QGroupBox(QString::fromLatin1(b.syncTitle), area);
        AddControl(b.syncGroup, sync);
        auto* syncRow = new QHBoxLayout(sync);
        syncRow->addWidget(AddControl(b.onTrigger, new QRadioButton(QStringLiteral("Trigger"), sync)));
        syncRow->addWidget(AddControl(b.onGate, new QRadioButton(QStringLiteral("Gate"), sync)));
        row->addWidget(sync);
        auto* time = new QGroupBox(QString::fromLatin1(b.title), area);
        AddControl(b.group, time);
        auto* timeRow = new QHBoxLayout(time);
        timeRow->addWidget(AddControl(b.edit, new QLineEdit(time)));
        timeRow->addWidget(AddControl(b.spin, new fw::CSpinStepper(time)));
        timeRow->addWidget(AddControl(b.units, new QComboBox(time)));
        row->addWidget(time);
        page->addLayout(row);
    }
    page->addStretch(1);
}

// The flag marks text written by the program. Setting an edit raises the same change notification
// as typing, and without the flag the handlers would read the formatted text back into the record.
void CVantorTriggers::SetText(fw::UINT id, const QString& text)
{
    m_writing = true;
    SetDlgItemText(id, text);
    m_writing = false;
}

// Returns a reference into the sheet's record, chosen by the current sync mode, so that reading
// and writing hit the same field. With auxiliary sync on gate it is auxTrigToGateDelay. m_record
// must not be null.
double& CVantorTriggers::Time(bool aux)
{
    PulserInstance& r = *m_record;
    if (aux) return r.auxTriggerSync == 0 ? r.auxTrigToTrigDelay : r.auxTrigToGateDelay;
    return r.delayTriggerSync == 0 ? r.trigToTrigDelay : r.trigToGateDelay;
}

// Makes the same choice as Time, so a value and its unit come from the same side as long as the
// sync mode is not changed between the two calls.
std::int16_t& CVantorTriggers::Units(bool aux)
{
    PulserInstance& r = *m_record;
    if (aux) return r.auxTriggerSync == 0 ? r.auxTrigToTrigUnits : r.auxTrigToGateUnits;
    return r.delayTriggerSync == 0 ? r.trigToTrigUnits : r.trigToGateUnits;
}

// Brings one block in line with the record: buttons, time and unit. With fill set it also loads
// the units list and may correct the record's unit; without it the list stays as it is and the
// record is not written.
void CVantorTriggers::ShowSync(bool aux, bool fill)
{
    const std::int16_t sync = aux ? m_record->auxTriggerSync : m_record->delayTriggerSync;
    const fw::UINT onTrigger = aux ? IDC_AUX_SYNC_TRIGGER : IDC_DELAY_SYNC_TRIGGER;
    const fw::UINT onGate = aux ? IDC_AUX_SYNC_GATE : IDC_DELAY_SYNC_GATE;
    Control<QRadioButton>(onTrigger)->setChecked(sync == 0);
    Control<QRadioButton>(onGate)->setChecked(sync != 0);
    SetText(aux ? IDC_AUX : IDC_DELAY, FormatValue(Time(aux)));
    const fw::UINT comboId = aux ? IDC_AUX_UNITS : IDC_DELAY_UNITS;
    std::int32_t unitsId = 0;
    if (aux)
        unitsId = sync == 0 ? TGC_AUX_TRIGTOTRIG_UNITS : TGC_AUX_TRIGTOGATE_UNITS;
    else
        unitsId = sync == 0 ? TGC_DEL_TRIGTOTRIG_UNITS : TGC_DEL_TRIGTOGATE_UNITS;
    if (fill && !FillEnumCombo(m_generator, unitsId, this, comboId)) return;
    fw::CComboBox combo = ComboBox(comboId);
    // Done if the record's unit is in the list. A missing unit is replaced only while filling, so
    // a mere switch of the sync mode does not alter the record.
    if (combo.SelectItemData(Units(aux)) || !fill) return;
    // Falls back to the generator's default unit, and the record takes it only if the list really
    // offers it. The range starts zeroed, so the default is 0 if the library fills in nothing.
    QvtgRange range{};
    IsParamAvailable(m_generator, unitsId, &range);
    const auto def = std::int16_t(std::trunc(range.defaultValue));
    if (combo.SelectItemData(def)) Units(aux) = def;
}

fw::BOOL CVantorTriggers::OnInitDialog()
{
    CVantorSheet* sheet = Sheet();
    // Points into the sheet's own record rather than to a copy, so edits count at once. It stays
    // null without a Vantor sheet, and the handlers then return without doing anything.
    m_record = sheet ? &sheet->Record() : nullptr;
    CTGGenBaseTriggers::OnInitDialog();
    if (!m_record) return TRUE;
    PulserInstance& r = *m_record;
    m_generator = r.generator;
    for (fw::UINT spin : {IDC_FREQ_SPIN, IDC_DELAY_SPIN, IDC_AUX_SPIN})
        SetRelativeSpin(Stepper(spin), {{0, 1}, {3, 10}, {6, 100}});
    SetText(IDC_FREQ, FormatValue(r.triggerFrequency));
    QvtgRange range{};
    // The minimum is rounded up and the maximum cut down, so both ends are whole numbers inside
    // the generator's range: 0.5 to 20000.7 becomes 1 to 20000.
    if (IsParamAvailable(m_generator, TGC_TRIG_FREQUENCY, &range)) {
        // The record keeps a double: the generator's whole range, in whole numbers (cut to
        // 16 bits, 40000 Hz was stored as 32767 without a word).
        sheet->m_limits[0] = WholeFrequency(std::ceil(range.minimum));
        sheet->m_limits[1] = WholeFrequency(range.maximum);
    } else {
        // Stand-by range for when the library gives none for the frequency.
        sheet->m_limits[0] = 0;
        sheet->m_limits[1] = 32767;
    }
    Control<QRadioButton>(IDC_EXTERNAL)->setChecked(r.triggerMode == 1);
    Control<QRadioButton>(IDC_INTERNAL)->setChecked(r.triggerMode != 1);
    for (fw::UINT id : {IDC_FREQ_LABEL, IDC_FREQ, IDC_FREQ_SPIN, IDC_FREQ_UNITS})
        EnableControl(id, r.triggerMode != 1);
    ShowSync(false, true);
    // This order fixes the layout of m_limits: 0 and 1 hold the frequency range, then come pairs
    // for delayed trigger, delayed gate, auxiliary trigger and auxiliary gate. For i = 3 the pair
    // lands at 8 and 9. OnWndMsg computes the same indexes.
    const std::int32_t limitIds[4] = {TGC_DEL_TRIGTOTRIG, TGC_DEL_TRIGTOGATE, TGC_AUX_TRIGTOTRIG, TGC_AUX_TRIGTOGATE};
    for (int i = 0; i < 4; ++i) {
        QvtgRange limit{};
        const bool available = IsParamAvailable(m_generator, limitIds[i], &limit);
        sheet->m_limits[2 + 2 * i] = available ? limit.minimum : 0;
        sheet->m_limits[3 + 2 * i] = available ? limit.maximum : 1e9;
    }
    ShowSync(true, true);
    return TRUE;
}

// Called for its side effect: the comparison switches the sheet's "Apply Changed Settings" button
// on or off.
void CVantorTriggers::Changed()
{
    if (CVantorSheet* sheet = Sheet()) sheet->HasChangedSettings();
}

void CVantorTriggers::OnFrequencyChange()
{
    if (!m_record || m_writing) return;
    const QString text = GetDlgItemText(IDC_FREQ);
    // An empty edit is an intermediate state while typing, so it brings no message and leaves the
    // record alone.
    if (!text.isEmpty()) {
        // Minus signs, exponents and blanks are turned down as well as letters.
        const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) {
            return QStringLiteral(".0123456789+").contains(c);
        });
        const double typed = WholeFrequency(std::strtod(text.toLatin1().constData(), nullptr));
        CVantorSheet* sheet = Sheet();
        // Only a frequency the generator takes reaches the record; leaving the edit tells.
        if (digits && (!sheet || (typed >= sheet->m_limits[0] && typed <= sheet->m_limits[1])))
            m_record->triggerFrequency = typed;
        else if (!digits)
            fw::MessageBox(QStringLiteral("INVALID INPUT !"), QString(), fw::MB_OK | fw::MB_ICONSTOP);
    }
    Changed();
}

// Returns true only for a readable frequency outside the limits, after telling the user. With
// external triggering the frequency is not used and nothing is checked.
bool CVantorTriggers::RefusedFrequency()
{
    CVantorSheet* sheet = Sheet();
    if (!m_record || !sheet || m_record->triggerMode == 1) return false;
    const QString text = GetDlgItemText(IDC_FREQ).trimmed();
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return QStringLiteral(".0123456789+").contains(c);
    });
    const double typed = digits ? WholeFrequency(std::strtod(text.toLatin1().constData(), nullptr)) : 0;
    if (digits && (typed < sheet->m_limits[0] || typed > sheet->m_limits[1])) {
        fw::MessageBox(
            QStringLiteral("Frequency %1 Hz Is Out Of Range (%2 - %3 Hz)")
                .arg(FormatValue(typed), FormatValue(sheet->m_limits[0]), FormatValue(sheet->m_limits[1])),
            QString(), fw::MB_OK | fw::MB_ICONEXCLAMATION);
        // An edit on a hidden page cannot usefully take the focus, so it is given only to a
        // visible one.
        if (QWidget* edit = GetControl(IDC_FREQ); edit && edit->isVisible()) edit->setFocus();
        return true;
    }
    // Shows what the record really holds. Typing 12.7 stored 12, so the edit now reads 12; empty
    // or unreadable text gives way to the last accepted frequency.
    SetText(IDC_FREQ, FormatValue(m_record->triggerFrequency));
    return false;
}

// FALSE keeps the page active, so the user cannot leave it while the edit shows a frequency that
// the record did not take.
fw::BOOL CVantorTriggers::OnKillActive()
{
    if (RefusedFrequency()) return FALSE;
    return CTGGenBaseTriggers::OnKillActive();
}

// Text set by the program is skipped. The typed time goes to the field that the sync mode selects
// at this moment.
void CVantorTriggers::OnTimeChange(bool aux)
{
    if (!m_record || m_writing) return;
    ::GetDlgItemDouble(this, aux ? IDC_AUX : IDC_DELAY, Time(aux), false);
    Changed();
}

void CVantorTriggers::OnUnitsChange(bool aux)
{
    if (!m_record) return;
    fw::CComboBox combo = ComboBox(aux ? IDC_AUX_UNITS : IDC_DELAY_UNITS);
    const int sel = combo.GetCurSel();
    // No selection, or an item whose data is -1, leaves the record's unit untouched.
    if (sel >= 0 && std::int32_t(combo.GetItemData(sel)) != -1) Units(aux) = std::int16_t(combo.GetItemData(sel));
    Changed();
}

void CVantorTriggers::OnTriggerMode(std::int16_t mode)
{
    if (!m_record) return;
    m_record->triggerMode = mode;
    // The frequency applies to internal triggering only, so its controls are greyed out for
    // external.
    for (fw::UINT id : {IDC_FREQ_LABEL, IDC_FREQ, IDC_FREQ_SPIN, IDC_FREQ_UNITS})
        EnableControl(id, mode == 0);
    Changed();
}

void CVantorTriggers::OnSync(bool aux, std::int16_t mode)
{
    if (!m_record) return;
    (aux ? m_record->auxTriggerSync : m_record->delayTriggerSync) = mode;
    // The mode has to be stored first, because ShowSync picks the time and unit to display by it.
    ShowSync(aux, false);
    Changed();
}

// Turns scroll messages of the three steppers into changes of the record. The sending control is
// identified by the widget pointer in lParam; other messages go on to the base class.
fw::BOOL CVantorTriggers::OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult)
{
    CVantorSheet* sheet = Sheet();
    if (message == fw::WM_VSCROLL && m_record && sheet) {
        for (fw::UINT spinId : {IDC_FREQ_SPIN, IDC_DELAY_SPIN, IDC_AUX_SPIN}) {
            fw::CSpinStepper* spin = Stepper(spinId);
            if (!spin || reinterpret_cast<QWidget*>(lParam) != static_cast<QWidget*>(spin)) continue;
            const int steps = spin->GetPos32();
            // Back to zero so that the next message again reports steps relative to this one.
            // Without the reset, earlier steps would be counted twice.
            spin->SetPos32(0);
            double* value = nullptr;
            int limit = 0;
            fw::UINT edit = 0;
            if (spinId == IDC_FREQ_SPIN) {
                value = &m_record->triggerFrequency;
                edit = IDC_FREQ;
            } else {
                const bool aux = spinId == IDC_AUX_SPIN;
                value = &Time(aux);
                // Index of the lower limit, with the upper one right after it. Auxiliary with gate
                // sync gives 2 + 4 + 2 = 8, the pair OnInitDialog stored last.
                limit = 2 + (aux ? 4 : 0) + 2 * ((aux ? m_record->auxTriggerSync : m_record->delayTriggerSync) != 0);
                edit = aux ? IDC_AUX : IDC_DELAY;
            }
            double next = double(steps) + *value;
            // std::clamp requires an upper bound that is not below the lower one, which std::max
            // ensures even for a reversed range. With limits 0 and 12, ten steps up from 5 stop at
            // 12.
            next = std::clamp(next, sheet->m_limits[limit], std::max(sheet->m_limits[limit], sheet->m_limits[limit + 1]));
            *value = RoundSpinValue(next);
            // SetText suppresses the change handler, so the comparison has to be asked for
            // explicitly in the next line.
            SetText(edit, FormatValue(*value));
            Changed();
            if (pResult) *pResult = 0;
            return TRUE;
        }
        Changed();
    }
    return CTGGenBaseTriggers::OnWndMsg(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------
// Sheet

const ui::MacroMap& CVantorSheet::MacroMapOf()
{
    // Chains to the property sheet's own map.
    static const ui::MacroMap map{Entries().data(), &ui::CQVPropSheet::kMacroMap};
    return map;
}

const com::InterfaceInfo& CVantorSheet::Interface() { return InterfaceOf(); }

CVantorSheet::CVantorSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage)
    : CTGGenSheet(caption, parent, firstPage, &InterfaceOf())
{
    // The sheet owns its pages through these pointers, while AddPage is given plain ones. The
    // generator is taken last, when all pages have been added.
    m_triggers = std::make_unique<CVantorTriggers>(this);
    m_gating = std::make_unique<CTGGenPulsing>(0);
    m_comm = std::make_unique<CTGGenComm>(0);
    RemoveApplyButton();
    AddPage(m_triggers.get());
    AddPage(m_gating.get());
    AddPage(m_comm.get());
    WaitCursor wait(true);
    InitGenerator();
}

// The delegated constructor runs to its end first, so pages and generator are in place before the
// automation start creates the sheet.
CVantorSheet::CVantorSheet() : CVantorSheet(QString::fromLatin1(kSheetName), fw::AfxGetMainWnd(), 0)
{
    CreateForAutomation();
}

CVantorSheet::~CVantorSheet()
{
    // The members are destroyed after this body, so the pages are taken out of the sheet while
    // they still exist.
    RemoveOwnedPages({m_triggers.get(), m_gating.get(), m_comm.get()});
}

// Without a generator it stops early: no sequence is seeded, no copy taken and no limits loaded.
void CVantorSheet::InitGenerator()
{
    TakeGenerator(QV_VANTOR);
    m_generator = m_pulser.generator;
    if (!m_generator) return;
    SeedSequence(true);
    // Taken after the sequence is seeded, so that the seeded values do not show up as changes made
    // by the user.
    CopyAll(m_copy, m_pulser);
    LoadPulserLimits(m_pulser);
    BringPortInLine(true);
    const uint32_t g = uint32_t(m_generator);
    // The rate takes two steps, storing the parameter and then having it processed; the second is
    // skipped if the first was refused.
    if (TG().QVTG_SetDoubleParam(g, TGC_FRONTPANEL_VIEWRATE, 0.5, 0)) TG().QVTG_Process(g, TGP_SET_FRONTPANEL_VIEWRATE);
}

fw::BOOL CVantorSheet::OnInitDialog()
{
    CTGGenSheet::OnInitDialog();
    DeclareWhileRecording(kClassIndex);
    QPushButton* changed = AddButton(IDC_APPLY_CHANGED, QStringLiteral("Apply Changed Settings"));
    QPushButton* all = AddButton(IDC_APPLY_ALL, QStringLiteral("Apply All Settings"));
    // The two download buttons get a row of their own above OK, Cancel and Help.
    if (auto* column = GetSafeHwnd() ? qobject_cast<QBoxLayout*>(GetSafeHwnd()->layout()) : nullptr) {
        auto* row = new QHBoxLayout;
        // A button may already sit in one of the column's nested layouts, so it is taken out of
        // each before it joins the new row.
        for (QPushButton* b : {changed, all}) {
            if (!b) continue;
            for (int i = 0; i < column->count(); ++i)
                if (QLayout* l = column->itemAt(i)->layout()) l->removeWidget(b);
            row->addWidget(b);
        }
        // Inserting at count - 1 puts the row just before the column's last item.
        column->insertLayout(column->count() - 1, row);
    }
    // Starts disabled; HasChangedSettings enables it once the record and the last-downloaded copy
    // differ.
    if (changed) changed->setEnabled(false);
    MapCommand(IDC_APPLY_CHANGED, [this] {
        DownloadChangedSettings();
        KeepRecordedSession();
    });
    MapCommand(IDC_APPLY_ALL, [this] {
        DownloadAllSettings();
        KeepRecordedSession();
    });
    RestorePlacement(kSheetName);
    return TRUE;
}

// Compares only what the chosen modes use, so an edit to an idle setting does not ask for a
// download. Besides returning true for a difference, it switches the "Apply Changed Settings"
// button accordingly.
bool CVantorSheet::HasChangedSettings()
{
    const PulserInstance& r = m_pulser;
    const PulserInstance& c = m_copy;
    // The frequency counts for internal triggering only. With external triggering, a record at
    // 1000 Hz and a copy at 500 Hz are still the same.
    bool same = r.gatingMode == c.gatingMode && r.delayTriggerSync == c.delayTriggerSync &&
                r.pulsingMode == c.pulsingMode && r.triggerMode == c.triggerMode &&
                (r.triggerMode != 0 || r.triggerFrequency == c.triggerFrequency);
    if (same && r.delayTriggerSync == 0)
        same = r.trigToTrigDelay == c.trigToTrigDelay && r.trigToTrigUnits == c.trigToTrigUnits;
    if (same && r.delayTriggerSync == 1)
        same = r.trigToGateDelay == c.trigToGateDelay && r.trigToGateUnits == c.trigToGateUnits;
    same = same && r.auxTriggerSync == c.auxTriggerSync;
    if (same && r.auxTriggerSync == 0)
        same = r.auxTrigToTrigDelay == c.auxTrigToTrigDelay && r.auxTrigToTrigUnits == c.auxTrigToTrigUnits;
    if (same && r.auxTriggerSync == 1)
        same = r.auxTrigToGateDelay == c.auxTrigToGateDelay && r.auxTrigToGateUnits == c.auxTrigToGateUnits;
    // Mode 0 compares gate width and delay, mode 1 the sequence; a change of the mode itself was
    // caught above.
    if (same && r.pulsingMode == 0) same = GateEqual(r, c, true) && GateEqual(r, c, false);
    if (same && r.pulsingMode == 1) same = SequenceEqual(r, c);
    if (QPushButton* b = GetButton(IDC_APPLY_CHANGED)) b->setEnabled(!same);
    return !same;
}

void CVantorSheet::RememberSequenceSettings()
{
    CopySequence(m_copy, m_pulser);
}

// Writes the whole record to the library, then processes only the settings that differ from
// m_copy. The first failure stops the chain, and settings that went through before it are already
// remembered, so a second try does not repeat them.
bool CVantorSheet::DownloadChangedSettings()
{
    PulserInstance& r = m_pulser;
    PulserInstance& c = m_copy;
    const uint32_t g = uint32_t(r.generator);
    int16_t failed = 0;
    bool sent = false;
    // IsVantor comes first, so an unbound library or a foreign generator is not touched. If this
    // line fails, none of the steps below runs.
    bool ok = IsVantor(g) && WritePulserSettingsToGenerator(r, true, false, nullptr);
    // The pulsing mode and the sequence are remembered only when they reached the generator.
    const bool groupChanged = r.pulsingMode != c.pulsingMode ||
                              (r.pulsingMode == 0 ? !(GateEqual(r, c, true) && GateEqual(r, c, false))
                                                  : !SequenceEqual(r, c));
    bool groupSent = false;
    {
        WaitCursor wait(true);
        // Records that something reached the generator, or which library text names the failure.
        // The copy is updated by the lines that call it, after success.
        auto step = [&](int32_t process, int16_t failId) {
            if (TG().QVTG_Process(g, process)) {
                sent = true;
                return true;
            }
            failed = failId;
            return false;
        };
        if (ok && r.gatingMode != c.gatingMode && (ok = step(TGP_SET_GATING_MODE, 112))) c.gatingMode = r.gatingMode;
        // A switch to internal sends the frequency even if it is unchanged, and before the mode
        // step, so the generator has its rate when the mode is processed.
        if (ok && r.triggerMode == 0 && (r.triggerFrequency != c.triggerFrequency || r.triggerMode != c.triggerMode) &&
            (ok = step(TGP_SET_TRIGGER_FREQ, 113)))
            c.triggerFrequency = r.triggerFrequency;
        if (ok && r.triggerMode != c.triggerMode && (ok = step(TGP_SET_TRIGGER_MODE, 114))) c.triggerMode = r.triggerMode;
        if (ok) {
            // The side in use is also sent when the sync mode has just switched to it, although
            // its own values may be equal.
            if (r.delayTriggerSync == 0 && (c.delayTriggerSync != 0 || r.trigToTrigDelay != c.trigToTrigDelay ||
                                            r.trigToTrigUnits != c.trigToTrigUnits)) {
                if ((ok = step(TGP_SET_DEL_TRIGTOTRIG, 118))) CopyDelay(c, r);
            } else if (r.delayTriggerSync == 1 && (c.delayTriggerSync != 1 || r.trigToGateDelay != c.trigToGateDelay ||
                                                   r.trigToGateUnits != c.trigToGateUnits)) {
                if ((ok = step(TGP_SET_DEL_TRIGTOGATE, 120))) CopyDelay(c, r);
            }
        }
        if (ok) {
            if (r.auxTriggerSync == 0 && (c.auxTriggerSync != 0 || r.auxTrigToTrigDelay != c.auxTrigToTrigDelay ||
                                          r.auxTrigToTrigUnits != c.auxTrigToTrigUnits)) {
                if ((ok = step(TGP_SET_AUX_TRIGTOTRIG, 123))) CopyAux(c, r);
            } else if (r.auxTriggerSync == 1 && (c.auxTriggerSync != 1 || r.auxTrigToGateDelay != c.auxTrigToGateDelay ||
                                                 r.auxTrigToGateUnits != c.auxTrigToGateUnits)) {
                if ((ok = step(TGP_SET_AUX_TRIGTOGATE, 125))) CopyAux(c, r);
            }
        }
        // Coming back from a sequence, the old one is cleared before the gate values are set.
        if (ok && r.pulsingMode == 0 && c.pulsingMode != 0) TG().QVTG_Process(g, TGP_SEQ_CLEAR);
        if (ok && r.pulsingMode == 0) {
            // After a change of mode both gate values are sent, even if they equal the remembered
            // ones, since the generator was last running a sequence.
            const bool modeChanged = r.pulsingMode != c.pulsingMode;
            if (!GateEqual(r, c, true) || modeChanged) {
                if ((ok = step(TGP_SET_PULSE_WIDTH, 108))) {
                    c.gateWidth = r.gateWidth;
                    c.gateWidthUnits = r.gateWidthUnits;
                }
            }
            if (ok && (!GateEqual(r, c, false) || modeChanged)) {
                if ((ok = step(TGP_SET_PULSE_DELAY, 110))) {
                    c.gateDelay = r.gateDelay;
                    c.gateDelayUnits = r.gateDelayUnits;
                }
            }
            // False if either gate step failed. The pulsing mode then stays unremembered, and a
            // retry after a mode change sends width and delay once more.
            groupSent = ok;
        }
        if (ok && r.pulsingMode == 1 && (r.pulsingMode != c.pulsingMode || !SequenceEqual(r, c))) {
            ok = SendSequence(g, r, true, &failed);
            sent = sent || ok;
            groupSent = ok;
        }
    }
    // A call that found nothing to send does not count as a download, which matters to
    // OnSheetCancel.
    if (ok && sent) m_downloaded = true;
    NoteDownload(r.generator, ok, ok ? QString() : ProgrammingErrorText(failed));
    // An unchanged group may be remembered as well: it refreshes the fields of the mode not in
    // use, which the comparison left out.
    if (groupSent || !groupChanged) RememberSequenceSettings();
    // Stays enabled after a failure so that the user can try again.
    if (QPushButton* b = GetButton(IDC_APPLY_CHANGED)) b->setEnabled(!ok);
    // The user is told: silence would leave the Vantor believed programmed.
    if (!ok) ReportProgrammingError(failed);
    return ok;
}

// The copy is replaced as a whole, and only when the entire chain succeeded.
bool CVantorSheet::DownloadAllSettings()
{
    const bool ok = DownloadSettings(m_pulser, true, true);
    if (ok) {
        CopyAll(m_copy, m_pulser);
        m_downloaded = true;
    }
    if (QPushButton* b = GetButton(IDC_APPLY_CHANGED)) b->setEnabled(false);
    return ok;
}

// Sends everything in the given record without comparing. It leaves m_copy and m_downloaded alone,
// so a caller that wants the values remembered does that itself, as DownloadAllSettings does.
bool CVantorSheet::DownloadSettings(PulserInstance& r, bool waitCursor, bool reportErrors)
{
    const uint32_t g = uint32_t(r.generator);
    int16_t failed = 0;
    bool ok = false;
    {
        WaitCursor wait(waitCursor);
        ok = IsVantor(g) &&
             WritePulserSettingsToGenerator(r, true, reportErrors, "Error Downloading %s Parameters To QVTG DLL");
        // The id of the failed setting is kept for the message; the "if (ok)" tests below then
        // skip the remaining steps.
        auto step = [&](int32_t process, int16_t failId) {
            if (TG().QVTG_Process(g, process)) return true;
            failed = failId;
            return false;
        };
        if (ok) ok = step(TGP_SET_GATING_MODE, 112);
        if (ok && r.triggerMode == 0) ok = step(TGP_SET_TRIGGER_FREQ, 113);
        if (ok) ok = step(TGP_SET_TRIGGER_MODE, 114);
        if (ok)
            ok = r.delayTriggerSync == 0 ? step(TGP_SET_DEL_TRIGTOTRIG, 118) : step(TGP_SET_DEL_TRIGTOGATE, 120);
        if (ok)
            ok = r.auxTriggerSync == 0 ? step(TGP_SET_AUX_TRIGTOTRIG, 123) : step(TGP_SET_AUX_TRIGTOGATE, 125);
        // Clears in either pulsing mode, so no earlier sequence is left behind. This is why
        // SendSequence is told not to clear again.
        if (ok) TG().QVTG_Process(g, TGP_SEQ_CLEAR);
        if (ok && r.pulsingMode == 0) {
            ok = step(TGP_SET_PULSE_WIDTH, 108);
            if (ok) ok = step(TGP_SET_PULSE_DELAY, 110);
        }
        if (ok && r.pulsingMode == 1) ok = SendSequence(g, r, false, &failed);
    }
    if (!ok && reportErrors) ReportProgrammingError(failed);
    // Tested again because ok is also false when there is no Vantor at all, and then there is no
    // download to note.
    if (IsVantor(g)) NoteDownload(r.generator, ok, ok ? QString() : ProgrammingErrorText(failed));
    if (g_downloadMarker) g_downloadMarker();
    return ok;
}

void CVantorSheet::SaveSettings()
{
    SavePulserSettings(QV_VANTOR, m_pulser);
    CheckSequenceCircuits(m_pulser, true, nullptr);
    HandOnSequence();
}

void CVantorSheet::OnSheetOK()
{
    // A hidden start asks nothing: the script downloads when it wants to.
    if (HasChangedSettings() && !fw::MessageBoxService::IsHiddenMode() &&
        fw::MessageBox(QStringLiteral("Changes Made Were Not Applied! Do You Want To Apply Them Now?"), QString(),
                       fw::MB_YESNO | fw::MB_ICONEXCLAMATION) == fw::IDYES)
        DownloadChangedSettings();
    // Reached whatever the answer was and even if the download failed, so the edited settings are
    // saved in any case.
    SaveSettings();
    SavePlacement(kSheetName, true);
    CTGGenSheet::OnSheetOK();
}

void CVantorSheet::OnSheetCancel()
{
    // After a download the record goes back to the last values that reached the generator, which
    // drops edits made since. Without a download the copy holds only the starting values and is
    // not used.
    if (m_downloaded) CopyAll(m_pulser, m_copy);
    SavePlacement(kSheetName, false);
    CTGGenSheet::OnSheetCancel();
}

// The 2 is the number of methods at the head of MemberList, and the lambda receives the index
// among them. A further method has to be added in both places.
com::HRESULT CVantorSheet::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    return InvokeModelMember(
        member, kind, args, MemberList(), 2,
        [this](int n) { return n == 0 ? DownloadChangedSettings() : DownloadAllSettings(); },
        QStringLiteral("The settings did not reach the Vantor"));
}

} // namespace timing

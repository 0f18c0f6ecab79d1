/*
 * Edits the settings of a gating sequence, in which width and delay move from a start to an end
 * value over a number of shots, and previews the resulting list. OnInitDialog copies the sheet's
 * record into members, and a table of Field entries ties each number to its edit, spin, units and
 * limits, so typing, spinning and unit changes share the same handlers. ComputeIncrements follows
 * changes to the shots, starts, ends and their units. ViewSequence lets a scratch generator work
 * the list out from a copy of the record. The sheet's record is written in OnOK, after its checks
 * pass.
 */
#include "timing/PulseSeqSetup.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/GenSheet.h"
#include "timing/PulserHelpers.h"
#include "timing/SeqFileSetupDlg.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>

using namespace fw;

namespace timing {

IMPLEMENT_DYNAMIC(CTwoColumnListDlg, CDialog)
IMPLEMENT_DYNAMIC(CTGGenPulseSeqSetup, CDialog)

namespace {
using S = CTGGenPulseSeqSetup;
// Both numbers are parameter ids for ReadCameraParam.
constexpr std::int32_t kFastPulseEnable = 233, kSyncAsync = 162;
// The largest 32-bit unsigned value, which a double holds exactly. Counts are kept as doubles and
// capped here, because converting a larger double to uint32 is undefined.
constexpr double kMaxUnsigned = 4294967295.0;

// These spins report movement, not a value: OnWndMsg takes the position as a number of steps and
// puts it back to 0.
void SetSpin(CSpinStepper* spin)
{
    SetRelativeSpin(spin, {{0, 1}, {3, 10}, {6, 100}});
}

// The text stays empty when the lookup supplies none; the caller that shows the delay's origin
// turns that into "Unknown".
QString EnumText(intptr_t generator, std::int32_t id, std::int32_t value)
{
    QString text;
    GetTGEnumString(uint32_t(generator), int16_t(id), value, text);
    return text;
}
} // namespace

// ---------------------------------------------------------------------------

CTwoColumnListDlg::CTwoColumnListDlg(const QString& title, std::uint32_t rows, const QString& firstHeader,
                                     const double* first, const QString& secondHeader, const double* second,
                                     CWnd* parent)
    : CDialog(IDD, parent), m_title(title), m_firstHeader(firstHeader), m_secondHeader(secondHeader), m_rows(rows),
      m_first(first), m_second(second)
{
}

// The Close button carries IDOK, so it ends the dialog through the ordinary OK path.
void CTwoColumnListDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* layout = new QVBoxLayout(area);
    layout->addWidget(AddControl(IDC_LIST, new QTreeWidget(area)));
    auto* close = new QPushButton(QStringLiteral("Close"), area);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(AddControl(IDOK, close));
    layout->addLayout(row);
}

BOOL CTwoColumnListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_title);
    CListCtrl list = ListCtrl(IDC_LIST);
    list.InsertColumn(0, m_firstHeader, 150);
    list.InsertColumn(1, m_secondHeader, 150);
    // The arrays belong to the caller and are read here by pointer, so both must hold m_rows
    // values until this has run. A null array fills its column with zeros.
    for (std::uint32_t i = 0; i < m_rows; ++i) {
        const int item = list.InsertItem(int(i), QString::asprintf("%15.12f", m_first ? m_first[i] : 0.0));
        list.SetItemText(item, 1, QString::asprintf("%15.12f", m_second ? m_second[i] : 0.0));
    }
    PlaceByName(QStringLiteral("Two Column List"));
    return TRUE;
}

// ---------------------------------------------------------------------------

CTGGenPulseSeqSetup::CTGGenPulseSeqSetup(CTGGenSheet* sheet, CWnd* parent)
    : CDialog(IDD, parent ? parent : sheet), m_sheet(sheet)
{
    // Adds one entry to the table and returns it so that the caller can set its flags. The entry
    // points at the dialog's own members, so a handler that writes through it changes the member
    // directly.
    auto f = [this](UINT edit, UINT spin, UINT combo, double* value, std::int16_t* units, const char* label) {
        Field field;
        field.edit = edit;
        field.spin = spin;
        field.combo = combo;
        field.value = value;
        field.units = units;
        field.label = label;
        m_fields.push_back(field);
        return &m_fields.back();
    };
    // Room for 16 is reserved and 12 entries are added, so the vector does not move while returned
    // pointers are in use. Adding more than 16 would need a larger reserve.
    m_fields.reserve(16);
    Field* x = f(IDC_SHOTS, IDC_SHOTS_SPIN, 0, &m_shots, nullptr, "Number Of Shots");
    // "whole" marks a count without a fraction, and "increments" marks a value that
    // ComputeIncrements depends on.
    x->whole = x->increments = true;
    for (auto [edit, spin, combo, value, units, label] :
         {std::tuple{IDC_WSTART, IDC_WSTART_SPIN, IDC_WSTART_UNITS, &m_widthStart, &m_widthStartUnits,
                     "Starting Pulse Width"},
          std::tuple{IDC_WEND, IDC_WEND_SPIN, IDC_WEND_UNITS, &m_widthEnd, &m_widthEndUnits, "Ending Pulse Width"},
          std::tuple{IDC_DSTART, IDC_DSTART_SPIN, IDC_DSTART_UNITS, &m_delayStart, &m_delayStartUnits,
                     "Starting Pulse Delay"},
          std::tuple{IDC_DEND, IDC_DEND_SPIN, IDC_DEND_UNITS, &m_delayEnd, &m_delayEndUnits,
                     "Ending Pulse Delay"}}) {
        x = f(UINT(edit), UINT(spin), UINT(combo), value, units, label);
        // Starts and ends are checked against their limits on leaving the edit only while the
        // limits box is ticked; the other fields are checked regardless.
        x->onlyWhenChecking = x->increments = true;
    }
    f(IDC_FTC, IDC_FTC_SPIN, IDC_FTC_UNITS, &m_fastTC, &m_fastTCUnits, "Fast Time Constant");
    f(IDC_FAMP, IDC_FAMP_SPIN, 0, &m_fastAmp, nullptr, "Fast Amplitude");
    f(IDC_STC, IDC_STC_SPIN, IDC_STC_UNITS, &m_slowTC, &m_slowTCUnits, "Slow Time Constant");
    f(IDC_SAMP, IDC_SAMP_SPIN, 0, &m_slowAmp, nullptr, "Slow Amplitude");
    x = f(IDC_REPEAT, IDC_REPEAT_SPIN, 0, &m_repeat, nullptr, "Repeat Width/Delay");
    x->whole = true;
    // Kind 1 makes the spin stop at 1 and the 32-bit maximum, and kind 2 at 0 and that maximum.
    // The default kind uses the field's own limits.
    x->spinKind = 1;
    x = f(IDC_REPEAT_SEQ, IDC_REPEAT_SEQ_SPIN, 0, &m_repeatSeq, nullptr, "Repeat Sequence");
    x->whole = true;
    x->spinKind = 2;
    x = f(IDC_GATES, IDC_GATES_SPIN, 0, &m_gates, nullptr, "Gates Per Exposure");
    x->whole = true;

    // The handlers capture the control's id and look the entry up when they fire, rather than
    // holding a reference into the vector.
    for (Field& field : m_fields) {
        const UINT edit = field.edit;
        // Runs as the user types, so a value may be outside its limits here; those are tested when
        // the edit loses focus. Text written by SetText is ignored through m_writing, which keeps
        // a formatted number from replacing the fuller one in the member.
        MapNotify(edit, EN_CHANGE, [this, edit] {
            Field* fl = FindField(edit);
            if (m_writing || !fl) return;
            double read = 0;
            const bool ok = ::GetDlgItemDouble(this, edit, read, false);
            // A failed read that leaves 0 is stored as 0, while one that yields another number is
            // dropped. For a count, -5 becomes 0 and 12.7 becomes 12.
            if (!ok && read != 0) return; // refused: the value stays
            // Counts are clamped into their field before the conversion.
            *fl->value = fl->whole ? std::trunc(std::clamp(read, 0.0, kMaxUnsigned)) : read;
            if (fl->increments) ComputeIncrements();
        });
        // Hands the value to the sheet's limit check by pointer and keeps whatever comes back.
        // Without a sheet nothing is checked.
        MapNotify(edit, EN_KILLFOCUS, [this, edit] {
            Field* fl = FindField(edit);
            if (!fl || !m_sheet || (fl->onlyWhenChecking && !m_checkLimits)) return;
            const QString label = QString::fromLatin1(fl->label);
            if (fl->whole) {
                // The check for counts works on a uint32, so the double goes through a local copy
                // and is stored back afterwards.
                auto v = std::uint32_t(*fl->value);
                m_sheet->CheckLimit(this, &v, std::uint32_t(fl->minimum), std::uint32_t(fl->maximum), "%d", label,
                                    edit);
                *fl->value = v;
            } else {
                m_sheet->CheckLimit(this, fl->value, fl->minimum, fl->maximum, "%g", label, edit);
            }
            // The check may have changed the value, so the increments are worked out again.
            if (fl->increments) ComputeIncrements();
        });
        if (field.combo) {
            const UINT combo = field.combo;
            MapNotify(combo, CBN_SELCHANGE, [this, edit] {
                if (Field* fl = FindField(edit)) OnUnits(*fl);
            });
        }
    }
    MapNotify(IDC_FIXED, BN_CLICKED, [this] { OnIncrementType(1); });
    MapNotify(IDC_EXPONENTIAL, BN_CLICKED, [this] { OnIncrementType(2); });
    MapNotify(IDC_CHECK_LIMITS, BN_CLICKED, [this] { m_checkLimits = IsDlgButtonChecked(IDC_CHECK_LIMITS) ? 1 : 0; });
    MapNotify(IDC_SAVE_TO_FILE, BN_CLICKED, [this] {
        m_saveToFile = IsDlgButtonChecked(IDC_SAVE_TO_FILE) ? 1 : 0;
        // The file setup button is usable only while saving is ticked; OnInitDialog applies the
        // same rule to the stored setting.
        EnableControl(IDC_SETUP_FILE, m_saveToFile != 0);
    });
    MapNotify(IDC_SETUP_FILE, BN_CLICKED, [this] { OnSetupFile(); });
    MapNotify(IDC_VIEW, BN_CLICKED, [this] { ViewSequence(true); });
}

// Accepts the id of the edit, the spin or the units combo of a field, and returns null for an id
// that belongs to none. Combo 0 means the field has no units, so it is tested first and a search
// for 0 cannot match through it.
CTGGenPulseSeqSetup::Field* CTGGenPulseSeqSetup::FindField(UINT id)
{
    for (Field& f : m_fields)
        if (f.edit == id || f.spin == id || (f.combo && f.combo == id)) return &f;
    return nullptr;
}

// The cast lets both overloads share one matching rule; the other overload modifies nothing.
const CTGGenPulseSeqSetup::Field* CTGGenPulseSeqSetup::FindField(UINT id) const
{
    return const_cast<CTGGenPulseSeqSetup*>(this)->FindField(id);
}

// The result is in the units now chosen for that field, and an unknown id gives 0, which cannot be
// told apart from a stored 0.
double CTGGenPulseSeqSetup::Value(UINT editId) const
{
    const Field* f = FindField(editId);
    return f ? *f->value : 0.0;
}
// Limits follow the chosen units too, because OnUnits converts them whenever the units change.
double CTGGenPulseSeqSetup::Minimum(UINT editId) const
{
    const Field* f = FindField(editId);
    return f ? f->minimum : 0.0;
}
double CTGGenPulseSeqSetup::Maximum(UINT editId) const
{
    const Field* f = FindField(editId);
    return f ? f->maximum : 0.0;
}

// Builds the controls with fixed texts and no values; OnInitDialog fills them afterwards and hides
// or disables what the generator or camera does not offer. The ids registered here are the ones
// the field table uses.
void CTGGenPulseSeqSetup::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Sequential Gating Setup"));
    auto* layout = new QGridLayout(area);
    // A label with id 0 is not registered, so later code cannot reach it to change, hide or
    // disable it.
    auto label = [&](UINT id, const char* text, QWidget* parent) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        return id ? AddControl(id, l) : l;
    };
    // Lays one field out in columns 0 to 3 as label, edit, spin and units. Combo 0 leaves the last
    // column empty.
    auto row = [&](QGridLayout* grid, int r, UINT labelId, const char* text, UINT edit, UINT spin, UINT combo,
                   QWidget* parent) {
        grid->addWidget(label(labelId, text, parent), r, 0);
        grid->addWidget(AddControl(edit, new QLineEdit(parent)), r, 1);
        grid->addWidget(AddControl(spin, new CSpinStepper(parent)), r, 2);
        if (combo) grid->addWidget(AddControl(combo, new QComboBox(parent)), r, 3);
    };
    auto group = [&](UINT id, const char* title) {
        auto* g = new QGroupBox(QString::fromLatin1(title), area);
        if (id) AddControl(id, g);
        return g;
    };

    auto* shots = new QGridLayout;
    row(shots, 0, IDC_SHOTS_LABEL, "Number of Images", IDC_SHOTS, IDC_SHOTS_SPIN, 0, area);
    layout->addLayout(shots, 0, 0);

    QGroupBox* width = group(IDC_WIDTH_GROUP, "Gate Width");
    auto* wg = new QGridLayout(width);
    row(wg, 0, IDC_WSTART_LABEL, "Start :", IDC_WSTART, IDC_WSTART_SPIN, IDC_WSTART_UNITS, width);
    row(wg, 1, IDC_WEND_LABEL, "End :", IDC_WEND, IDC_WEND_SPIN, IDC_WEND_UNITS, width);
    // Starts hidden; OnInitDialog shows it when the camera reports the fast pulse setting, and
    // disables the width fields along with it.
    QWidget* fast = label(IDC_FAST_PULSE, "2 ns Board Is Enabled", width);
    fast->hide();
    wg->addWidget(fast, 2, 0, 1, 4);
    layout->addWidget(width, 1, 0);

    QGroupBox* delay = group(IDC_DELAY_GROUP, "Gate Delay");
    auto* dg = new QGridLayout(delay);
    row(dg, 0, 0, "Start :", IDC_DSTART, IDC_DSTART_SPIN, IDC_DSTART_UNITS, delay);
    row(dg, 1, 0, "End :", IDC_DEND, IDC_DEND_SPIN, IDC_DEND_UNITS, delay);
    dg->addWidget(label(IDC_DELAY_FROM, "From External Trigger-In", delay), 2, 0, 1, 4);
    layout->addWidget(delay, 2, 0);

    QGroupBox* inc = group(0, "Increment Type");
    auto* ig = new QGridLayout(inc);
    // The two radio buttons sit in rows 0 and 3, so the increments in rows 1 and 2 fall under
    // Fixed and the decay groups in rows 4 and 5 under Exponential.
    ig->addWidget(AddControl(IDC_FIXED, new QRadioButton(QStringLiteral("Fixed"), inc)), 0, 0);
    ig->addWidget(AddControl(IDC_EXPONENTIAL, new QRadioButton(QStringLiteral("Exponential"), inc)), 3, 0);
    ig->addWidget(label(IDC_WINC_LABEL, "Width Increment :", inc), 1, 0);
    // The increments are labels, not edits: they are derived values, written by ComputeIncrements.
    ig->addWidget(label(IDC_WINC, "", inc), 1, 1);
    ig->addWidget(label(IDC_WINC_UNITS, "<Units>", inc), 1, 2);
    ig->addWidget(label(IDC_DINC_LABEL, "Delay Increment :", inc), 2, 0);
    ig->addWidget(label(IDC_DINC, "", inc), 2, 1);
    ig->addWidget(label(IDC_DINC_UNITS, "<Units>", inc), 2, 2);
    QGroupBox* fastDecay = group(IDC_FAST_GROUP, "Fast Decay");
    auto* fg = new QGridLayout(fastDecay);
    row(fg, 0, IDC_FTC_LABEL, "Time Constant :", IDC_FTC, IDC_FTC_SPIN, IDC_FTC_UNITS, fastDecay);
    row(fg, 1, IDC_FAMP_LABEL, "Amplitude :", IDC_FAMP, IDC_FAMP_SPIN, 0, fastDecay);
    ig->addWidget(fastDecay, 4, 0, 1, 3);
    QGroupBox* slowDecay = group(IDC_SLOW_GROUP, "Slow Decay");
    auto* sg = new QGridLayout(slowDecay);
    row(sg, 0, IDC_STC_LABEL, "Time Constant :", IDC_STC, IDC_STC_SPIN, IDC_STC_UNITS, slowDecay);
    row(sg, 1, IDC_SAMP_LABEL, "Amplitude :", IDC_SAMP, IDC_SAMP_SPIN, 0, slowDecay);
    ig->addWidget(slowDecay, 5, 0, 1, 3);
    layout->addWidget(inc, 0, 1, 3, 1);

    auto* options = new QVBoxLayout;
    options->addWidget(AddControl(IDC_VIEW, new QPushButton(QStringLiteral("View Width / Delay Sequence..."), area)));
    options->addWidget(AddControl(
        IDC_CHECK_LIMITS, new QCheckBox(QStringLiteral("Check Gate  Width and Delay Min/Max ( Message Displayed )"), area)));
    options->addWidget(AddControl(IDC_SAVE_TO_FILE, new QCheckBox(QStringLiteral("Save Sequence Values To File"), area)));
    options->addWidget(AddControl(IDC_SETUP_FILE, new QPushButton(QStringLiteral("Setup File..."), area)));
    layout->addLayout(options, 3, 0);

    QGroupBox* repeat = group(IDC_REPEAT_GROUP, "Software Accumulations");
    auto* rg = new QGridLayout(repeat);
    // Built by hand because the fourth column holds a plain text here, where the row helper would
    // put a units combo.
    rg->addWidget(label(IDC_REPEAT_LABEL, "Repeat Width/Delay for :", repeat), 0, 0);
    rg->addWidget(AddControl(IDC_REPEAT, new QLineEdit(repeat)), 0, 1);
    rg->addWidget(AddControl(IDC_REPEAT_SPIN, new CSpinStepper(repeat)), 0, 2);
    rg->addWidget(label(IDC_REPEAT_UNITS, "Exposure(s)", repeat), 0, 3);
    rg->addWidget(label(0, "Repeat Sequence :", repeat), 1, 0);
    rg->addWidget(AddControl(IDC_REPEAT_SEQ, new QLineEdit(repeat)), 1, 1);
    rg->addWidget(AddControl(IDC_REPEAT_SEQ_SPIN, new CSpinStepper(repeat)), 1, 2);
    rg->addWidget(label(0, "Times", repeat), 1, 3);
    layout->addWidget(repeat, 3, 1);

    QGroupBox* gates = group(IDC_GATES_GROUP, "On-CCD Accumulations");
    auto* gg = new QGridLayout(gates);
    row(gg, 0, IDC_GATES_LABEL, "Gates Per Exposure :", IDC_GATES, IDC_GATES_SPIN, 0, gates);
    layout->addWidget(gates, 4, 1);

    auto* buttons = new QVBoxLayout;
    layout->addLayout(buttons, 5, 0, 1, 2);
    AddOkCancelButtons(this, buttons);
}

// The flag is up just for the length of the call, so a change notice sent from within it is not
// taken for typing.
void CTGGenPulseSeqSetup::SetText(UINT id, const QString& text)
{
    m_writing = true;
    SetDlgItemText(id, text);
    m_writing = false;
}

// Counts pass through a 64-bit integer, which holds the full range up to 4294967295; given the
// double itself, QString::number would write 4.29497e+09.
void CTGGenPulseSeqSetup::ShowField(const Field& f)
{
    SetText(f.edit, f.whole ? QString::number(std::int64_t(*f.value)) : FormatValue(*f.value));
}

BOOL CTGGenPulseSeqSetup::OnInitDialog()
{
    if (m_sheet) m_record = &m_sheet->Record();
    CDialog::OnInitDialog();
    // Without a record the controls stay unfilled, and OnOK simply closes the dialog.
    if (!m_record) return TRUE;
    // Everything editable is copied into members, so Cancel leaves the sheet's record as it was.
    const PulserInstance& r = *m_record;
    m_generator = r.generator;
    m_shots = r.numberOfShots;
    m_widthStart = r.seqWidthStart;
    m_widthStartUnits = r.seqWidthStartUnits;
    m_widthEnd = r.seqWidthEnd;
    m_widthEndUnits = r.seqWidthEndUnits;
    m_delayStart = r.seqDelayStart;
    m_delayStartUnits = r.seqDelayStartUnits;
    m_delayEnd = r.seqDelayEnd;
    m_delayEndUnits = r.seqDelayEndUnits;
    m_incrementType = r.incrementType;
    m_widthIncrement = r.fixedWidthIncrement;
    m_widthIncrementUnits = r.fixedWidthIncrementUnits;
    m_delayIncrement = r.fixedDelayIncrement;
    m_delayIncrementUnits = r.fixedDelayIncrementUnits;
    m_fastTC = r.fastTimeConstant;
    m_fastTCUnits = r.fastTimeConstantUnits;
    m_fastAmp = r.fastAmplitude;
    m_slowTC = r.slowTimeConstant;
    m_slowTCUnits = r.slowTimeConstantUnits;
    m_slowAmp = r.slowAmplitude;
    m_repeat = r.repeatPerWidthDelay;
    m_repeatSeq = r.repeatSequence;
    m_gates = r.onChipAccumulations;
    // The limit check and the sequence file options live in the active pulser's record, not in the
    // sheet's. With no active pulser the members keep the values they already have.
    if (const ActivePulserRecord* a = GetActivePulserRecord()) {
        m_checkLimits = a->checkWidthAndDelay;
        m_saveToFile = a->saveSequenceValues;
        m_useDefaultName = a->useDefaultFileName;
        m_fileName = a->sequenceFileName;
        m_showOverwrite = a->showOverwriteMessage;
        m_showSaved = a->showFileSavedMessage;
    }
    for (Field& f : m_fields) SetSpin(Stepper(f.spin));
    // The steps point into the record instead of being copied, so start and end share the
    // increment held there for the gate width, and likewise for the delay below.
    FindField(IDC_WSTART)->step = FindField(IDC_WEND)->step = &m_record->gateWidthIncrement;
    FindField(IDC_DSTART)->step = FindField(IDC_DEND)->step = &m_record->gateDelayIncrement;

    // Takes a count's limits from the generator if it knows the parameter, otherwise from the
    // fallbacks. Reported limits are cut to what a uint32 can hold, since the checks and the
    // record use that type: a minimum of -1 becomes 0.
    auto wholeLimits = [&](UINT edit, std::int32_t id, double fallbackMin, double fallbackMax) {
        Field* f = FindField(edit);
        QvtgRange range{};
        if (IsParamAvailable(m_generator, id, &range)) {
            f->minimum = std::trunc(std::clamp(range.minimum, 0.0, kMaxUnsigned));
            f->maximum = std::trunc(std::clamp(range.maximum, 0.0, kMaxUnsigned));
        } else {
            f->minimum = fallbackMin;
            f->maximum = fallbackMax;
        }
        ShowField(*f);
    };
    wholeLimits(IDC_SHOTS, TGC_SEQ_NUM_SHOTS, 1, kMaxUnsigned);
    SetDlgItemText(IDC_SHOTS_LABEL, QStringLiteral("Number of Images"));

    // Start and end values: units, limits in the dialog's units, text.
    auto timeValue = [&](UINT edit, std::int32_t valueId, double fallbackMinNs) {
        // The units must be settled first, because the limits are converted into them. The code
        // counts on the id of a value's units being the id of the value plus one.
        Field* f = FindField(edit);
        SelectUnitsOrDefault(m_generator, valueId + 1, this, f->combo, *f->units);
        QvtgRange value{}, units{};
        if (IsParamAvailable(m_generator, valueId, &value)) {
            // The generator's limits are taken to be in the default units of the units parameter,
            // not in the units chosen here. A minimum of 85 with a nanosecond default becomes
            // 0.085 when the field is set to microseconds.
            IsParamAvailable(m_generator, valueId + 1, &units);
            const auto from = std::int16_t(std::trunc(units.defaultValue));
            f->minimum = ::ConvertTimeUnits(value.minimum, from, *f->units);
            f->maximum = ::ConvertTimeUnits(value.maximum, from, *f->units);
        } else {
            // The fallback maximum of 9.99e11 ns is 999 seconds.
            f->minimum = ::ConvertTimeUnits(fallbackMinNs, TU_NANOSECONDS, *f->units);
            f->maximum = ::ConvertTimeUnits(9.99e11, TU_NANOSECONDS, *f->units);
        }
        ShowField(*f);
    };
    timeValue(IDC_WSTART, TGC_SEQ_WIDTH_START, 0.1);
    timeValue(IDC_WEND, TGC_SEQ_WIDTH_END, 0.1);
    std::int32_t flag = 0;
    // The width fields keep their values and limits while disabled, so the increments and OK still
    // use the stored widths.
    if (ReadCameraParam(kFastPulseEnable, &flag) && flag) {
        for (UINT id : {IDC_WSTART_LABEL, IDC_WSTART, IDC_WSTART_SPIN, IDC_WSTART_UNITS, IDC_WEND_LABEL, IDC_WEND,
                        IDC_WEND_SPIN, IDC_WEND_UNITS})
            EnableControl(id, false);
        ShowControl(IDC_FAST_PULSE, true);
    }
    timeValue(IDC_DSTART, TGC_SEQ_DELAY_START, 85.0);
    timeValue(IDC_DEND, TGC_SEQ_DELAY_END, 85.0);

    // The origin of the delay is named only for trigger mode 1 on a generator that has the
    // parameter; otherwise the line is hidden.
    if (r.triggerMode == 1 && IsParamAvailable(m_generator, TGC_PULSE_DELAY_FROM)) {
        QString text = EnumText(m_generator, TGC_PULSE_DELAY_FROM, r.delayFrom);
        SetDlgItemText(IDC_DELAY_FROM, QStringLiteral("From %1").arg(text.isEmpty() ? QStringLiteral("Unknown") : text));
    } else {
        ShowControl(IDC_DELAY_FROM, false);
    }
    // Has to follow the four time fields, since it uses their values and the units selected for
    // them.
    ComputeIncrements();

    // Both units are selected before the limits are read, because ReadTimeConstantLimits converts
    // into them.
    SelectUnitsOrDefault(m_generator, TGC_SEQ_FAST_TIMECONSTANTUNITS, this, IDC_FTC_UNITS, m_fastTCUnits);
    SelectUnitsOrDefault(m_generator, TGC_SEQ_SLOW_TIMECONSTANTUNITS, this, IDC_STC_UNITS, m_slowTCUnits);
    ReadTimeConstantLimits();
    // The counterpart of wholeLimits for amplitudes: limits may have fractions and are taken as
    // reported.
    auto plainLimits = [&](UINT edit, std::int32_t id, double fallbackMin, double fallbackMax) {
        Field* f = FindField(edit);
        QvtgRange range{};
        if (IsParamAvailable(m_generator, id, &range)) {
            f->minimum = range.minimum;
            f->maximum = range.maximum;
        } else {
            f->minimum = fallbackMin;
            f->maximum = fallbackMax;
        }
        ShowField(*f);
    };
    plainLimits(IDC_FAMP, TGC_SEQ_FAST_AMPLITUDE, 0.0, 10000.0);
    plainLimits(IDC_SAMP, TGC_SEQ_SLOW_AMPLITUDE, 1.0, 10000.0);
    ShowField(*FindField(IDC_FTC));
    ShowField(*FindField(IDC_STC));

    CheckDlgButton(m_incrementType == 2 ? IDC_EXPONENTIAL : IDC_FIXED, 1);
    // Sets the enabled state that a click would have set. A stored type other than 2 is treated as
    // fixed and becomes 1 in the member, which OK then writes to the record.
    OnIncrementType(m_incrementType == 2 ? 2 : 1);

    wholeLimits(IDC_REPEAT, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, 1, kMaxUnsigned);
    std::int32_t sync = 0;
    // Applies to this generator type only, and only when the camera parameter can be read and is
    // not 1. The repeat count stays in its member, so OK still stores it.
    if (IsTimingGeneratorBound() && TG().QVTG_GetType(uint32_t(m_generator)) == QV_VANTOR &&
        ReadCameraParam(kSyncAsync, &sync) && sync != 1) {
        for (UINT id : {IDC_REPEAT, IDC_REPEAT_SPIN, IDC_REPEAT_UNITS}) ShowControl(id, false);
        SetDlgItemText(IDC_REPEAT_LABEL, QStringLiteral("Not supported with full speed (sync) data collection."));
        // The notice fills the row the hidden controls leave.
        if (auto* label = Control<QLabel>(IDC_REPEAT_LABEL)) {
            label->setWordWrap(true);
            if (auto* grid = qobject_cast<QGridLayout*>(GetControl(IDC_REPEAT_GROUP)->layout())) {
                grid->removeWidget(label);
                grid->addWidget(label, 0, 0, 1, 4);
            }
        }
    }
    wholeLimits(IDC_REPEAT_SEQ, TGC_SEQ_ACCUM_REPEAT_SEQUENCE, 1, kMaxUnsigned);

    CheckDlgButton(IDC_CHECK_LIMITS, m_checkLimits ? 1 : 0);
    CheckDlgButton(IDC_SAVE_TO_FILE, m_saveToFile ? 1 : 0);
    EnableControl(IDC_SETUP_FILE, m_saveToFile != 0);

    // Without on-chip accumulation the group disappears and the limits close on 1. The stored
    // number of gates is not touched and goes back to the record on OK.
    if (!IsParamAvailable(m_generator, TGC_ON_CHIP_ACCUM)) {
        Field* f = FindField(IDC_GATES);
        f->minimum = f->maximum = 1;
        for (UINT id : {IDC_GATES_GROUP, IDC_GATES_LABEL, IDC_GATES, IDC_GATES_SPIN}) ShowControl(id, false);
    } else {
        wholeLimits(IDC_GATES, TGC_ON_CHIP_ACCUM, 1, 1);
    }
    PlaceByName(QStringLiteral("Seq Pulse"));
    return TRUE;
}

// Both time constants' limits in their chosen units, so a limit is never compared across units.
void CTGGenPulseSeqSetup::ReadTimeConstantLimits()
{
    for (auto [edit, id] : {std::pair{IDC_FTC, TGC_SEQ_FAST_TIMECONSTANT}, std::pair{IDC_STC, TGC_SEQ_SLOW_TIMECONSTANT}}) {
        Field* f = FindField(UINT(edit));
        QvtgRange range{};
        // Limits are in microseconds, whether reported or fallback, and are converted afresh from
        // there at each call. With milliseconds chosen, 1 to 2000 becomes 0.001 to 2.
        double minimum = 1.0, maximum = 2000.0;
        if (IsParamAvailable(m_generator, id, &range)) {
            minimum = range.minimum;
            maximum = range.maximum;
        }
        f->minimum = ::ConvertTimeUnitsClamped(minimum, TU_MICROSECONDS, *f->units, 0, DBL_MAX);
        f->maximum = ::ConvertTimeUnitsClamped(maximum, TU_MICROSECONDS, *f->units, 0, DBL_MAX);
    }
}

// Changes the units but not the number: 50 typed as nanoseconds stays 50 and then means 50
// microseconds. Only the limits are converted, so a maximum of 1000 ns becomes 1.
void CTGGenPulseSeqSetup::OnUnits(Field& f)
{
    CComboBox combo = ComboBox(f.combo);
    const int sel = combo.GetCurSel();
    if (sel < 0 || !f.units) return;
    const auto next = std::int16_t(combo.GetItemData(sel));
    // The time constants fetch their limits again from the source instead of converting the
    // current ones, and have no part in the increments.
    if (f.edit == IDC_FTC || f.edit == IDC_STC) {
        *f.units = next;
        ReadTimeConstantLimits();
        return;
    }
    // Both conversions need the old units, so they come before the new ones are stored.
    f.minimum = ::ConvertTimeUnits(f.minimum, *f.units, next);
    f.maximum = ::ConvertTimeUnits(f.maximum, *f.units, next);
    *f.units = next;
    ComputeIncrements();
}

// Derives the fixed step between neighbouring shots from start, end and number of shots. It runs
// for the exponential type as well, where the result is merely shown disabled. An end below the
// start gives a negative step.
void CTGGenPulseSeqSetup::ComputeIncrements()
{
    if (!m_record) return;
    // Start and end may be in different units, so all four values are brought to the generator's
    // array units before subtracting. Without a generator the units number stays 0.
    uint32_t arrayUnits = 0;
    if (IsTimingGeneratorBound() && m_generator)
        TG().QVTG_GetULongParam(uint32_t(m_generator), TGC_SEQ_ARRAY_UNITS, &arrayUnits, 0);
    const auto au = std::int16_t(arrayUnits);
    const double ws = ::ConvertTimeUnits(m_widthStart, m_widthStartUnits, au);
    const double we = ::ConvertTimeUnits(m_widthEnd, m_widthEndUnits, au);
    const double ds = ::ConvertTimeUnits(m_delayStart, m_delayStartUnits, au);
    const double de = ::ConvertTimeUnits(m_delayEnd, m_delayEndUnits, au);
    const auto shots = std::uint32_t(m_shots);
    // The step divides by the shots less one, so one shot has no step, and 0 would wrap round to
    // 4294967295. For 10 shots from 100 ns to 1 us there are 9 intervals: (1000 - 100) / 9 is 100
    // ns.
    if (shots == 0 || shots == 1 || ws < 0 || we < 0 || ds < 0 || de < 0) {
        m_delayIncrement = m_widthIncrement = 0;
    } else {
        // Kept to 15 digits: the unit conversions leave noise (50 ns must not read 49.99999999999999).
        m_delayIncrement = RoundSpinValue(::ConvertTimeUnits((de - ds) / double(shots - 1), au, m_delayStartUnits));
        m_widthIncrement = RoundSpinValue(::ConvertTimeUnits((we - ws) / double(shots - 1), au, m_widthStartUnits));
    }
    // A step is expressed in the units of its start value, so changing the start's units also
    // changes how the step reads.
    m_delayIncrementUnits = m_delayStartUnits;
    m_widthIncrementUnits = m_widthStartUnits;
    SetDlgItemText(IDC_DINC, FormatValue(m_delayIncrement));
    SetDlgItemText(IDC_DINC_UNITS, EnumText(m_generator, TGC_SEQ_FX_DELAY_INC_UNITS, m_delayIncrementUnits));
    SetDlgItemText(IDC_WINC, FormatValue(m_widthIncrement));
    SetDlgItemText(IDC_WINC_UNITS, EnumText(m_generator, TGC_SEQ_FX_WIDTH_INC_UNITS, m_widthIncrementUnits));
}

// Type 1 is fixed and 2 exponential. The two sets of controls are enabled in opposition, and the
// disabled set keeps its values, which OK stores all the same.
void CTGGenPulseSeqSetup::OnIncrementType(std::int16_t type)
{
    m_incrementType = type;
    const bool fixed = type == 1;
    for (UINT id : {IDC_WINC_LABEL, IDC_WINC, IDC_WINC_UNITS, IDC_DINC_LABEL, IDC_DINC, IDC_DINC_UNITS})
        EnableControl(id, fixed);
    for (UINT id : {IDC_FAST_GROUP, IDC_FTC_LABEL, IDC_FTC, IDC_FTC_SPIN, IDC_FTC_UNITS, IDC_FAMP_LABEL, IDC_FAMP,
                    IDC_FAMP_SPIN, IDC_SLOW_GROUP, IDC_STC_LABEL, IDC_STC, IDC_STC_SPIN, IDC_STC_UNITS, IDC_SAMP_LABEL,
                    IDC_SAMP, IDC_SAMP_SPIN})
        EnableControl(id, !fixed);
}

void CTGGenPulseSeqSetup::OnSetupFile()
{
    QString name = m_fileName;
    // The setup dialog works on local copies, and only its OK brings them into the members. They
    // reach the active pulser's record when this dialog is confirmed too.
    std::int32_t useDefault = m_useDefaultName, overwrite = m_showOverwrite, saved = m_showSaved;
    CSeqFileSetupDlg dialog(name, useDefault, overwrite, saved, this);
    if (dialog.DoModal() != IDOK) return;
    m_fileName = name;
    m_useDefaultName = useDefault;
    m_showOverwrite = overwrite;
    m_showSaved = saved;
}

// Turns spin movement into a new field value. Scroll messages from other widgets, and those that
// arrive before there is a record, go on to the base class.
BOOL CTGGenPulseSeqSetup::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && m_record) {
        auto* source = reinterpret_cast<QWidget*>(lParam);
        for (Field& f : m_fields) {
            CSpinStepper* spin = Stepper(f.spin);
            if (!spin || static_cast<QWidget*>(spin) != source) continue;
            // The end of a scroll carries no movement to apply, so it leaves the loop and is
            // handled by the base class.
            if (LOWORD(wParam) == SB_ENDSCROLL) break;
            const int p = spin->GetPos32();
            // The position is the number of steps since the last message; resetting it makes the
            // next message relative again. With a step of 5, a position of 10 takes 100 to 150.
            spin->SetPos32(0);
            const double step = f.step ? *f.step : 1.0;
            double next = *f.value + p * step; // wide: a count stepped below 0 never wraps
            switch (f.spinKind) {
            case 1: next = std::clamp(next, 1.0, kMaxUnsigned); break;
            case 2: next = std::clamp(next, 0.0, kMaxUnsigned); break;
            // std::clamp is undefined when the upper bound is below the lower, so the upper bound
            // is raised to at least the minimum.
            default: next = std::clamp(next, f.minimum, std::max(f.minimum, f.maximum)); break;
            }
            *f.value = f.whole ? std::trunc(next) : RoundSpinValue(next);
            ShowField(f);
            // ShowField suppresses the change notice, so the edit's handler will not do this.
            if (f.increments) ComputeIncrements();
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// Shared by the preview, which fills a temporary copy, and by OK, which fills the sheet's record.
// The number of gates is left out, and OnOK stores it separately. The casts rely on the handlers
// having kept the counts between 0 and the 32-bit maximum.
void CTGGenPulseSeqSetup::CopyValuesTo(PulserInstance& r) const
{
    r.numberOfShots = std::uint32_t(m_shots);
    r.seqWidthStart = m_widthStart;
    r.seqWidthStartUnits = m_widthStartUnits;
    r.seqWidthEnd = m_widthEnd;
    r.seqWidthEndUnits = m_widthEndUnits;
    r.seqDelayStart = m_delayStart;
    r.seqDelayStartUnits = m_delayStartUnits;
    r.seqDelayEnd = m_delayEnd;
    r.seqDelayEndUnits = m_delayEndUnits;
    r.incrementType = m_incrementType;
    r.fixedWidthIncrement = m_widthIncrement;
    r.fixedWidthIncrementUnits = m_widthIncrementUnits;
    r.fixedDelayIncrement = m_delayIncrement;
    r.fixedDelayIncrementUnits = m_delayIncrementUnits;
    r.fastTimeConstant = m_fastTC;
    r.fastTimeConstantUnits = m_fastTCUnits;
    r.fastAmplitude = m_fastAmp;
    r.slowTimeConstant = m_slowTC;
    r.slowTimeConstantUnits = m_slowTCUnits;
    r.slowAmplitude = m_slowAmp;
    r.repeatPerWidthDelay = std::uint32_t(m_repeat);
    r.repeatSequence = std::uint32_t(m_repeatSeq);
}

// Has a scratch generator of the same type compute the sequence, so the preview uses the
// generator's own arithmetic and the live one keeps its settings. Widths and delays come back in
// microseconds, through the optional vectors, the list dialog or both. False means there was no
// record or generator, or that creating the generator or the arrays failed.
bool CTGGenPulseSeqSetup::ViewSequence(bool show, std::vector<double>* widthsOut, std::vector<double>* delaysOut)
{
    if (!m_record || !IsTimingGeneratorBound()) return false;
    const auto type = TG().QVTG_GetType(uint32_t(m_generator));
    const uint32_t temp = TG().QVTG_CreateTimingGeneratorAndPort(type, 15, 0);
    if (!temp) {
        fw::MessageBox(QStringLiteral("Error Creating List"), QString(), MB_OK);
        return false;
    }
    // The sheet's settings with this dialog's sequence values over them.
    PulserInstance list = *m_record;
    // The handle must be replaced before the settings are written, or the copy would still name
    // the live generator.
    list.generator = intptr_t(temp);
    CopyValuesTo(list);
    WritePulserSettingsToGenerator(list, false, false, nullptr);

    const std::uint32_t shots = list.numberOfShots;
    // The non-throwing new returns null on failure, so control still reaches the calls at the end
    // that destroy the scratch generator. At least one element is requested, even for 0 shots.
    std::unique_ptr<std::int16_t[]> circuits(new (std::nothrow) std::int16_t[std::max<std::uint32_t>(shots, 1)]);
    std::unique_ptr<double[]> delays(new (std::nothrow) double[std::max<std::uint32_t>(shots, 1)]);
    std::unique_ptr<double[]> widths(new (std::nothrow) double[std::max<std::uint32_t>(shots, 1)]);
    bool ok = circuits && delays && widths;
    if (!ok) {
        fw::MessageBox(QStringLiteral("Error Creating List"), QString(), MB_OK);
    } else {
        // The last number is the size of an element in bytes, 2 for the int16 circuits and 8 for
        // the doubles. The generator receives the addresses of these local descriptors, so they
        // must stay in scope until the handles are cleared.
        QvtgArray circuitArray{circuits.get(), shots, 2}, delayArray{delays.get(), shots, 8},
            widthArray{widths.get(), shots, 8};
        TG().QVTG_SetULongParam(temp, TGC_SEQ_CIRCUIT_ARRAY_HANDLE, uintptr_t(&circuitArray), 0);
        TG().QVTG_SetULongParam(temp, TGC_SEQ_DELAY_ARRAY_HANDLE, uintptr_t(&delayArray), 0);
        TG().QVTG_SetULongParam(temp, TGC_SEQ_WIDTH_ARRAY_HANDLE, uintptr_t(&widthArray), 0);
        // Entries that the generator does not write will read as 0 instead of leftover memory.
        std::fill_n(delays.get(), shots, 0.0);
        std::fill_n(widths.get(), shots, 0.0);
        TG().QVTG_Process(temp, TGP_GEN_SEQUENCE_ARRAY);
        // The units are asked of the scratch generator, since it filled the arrays, and both
        // columns are converted from them.
        uint32_t units = 0;
        TG().QVTG_GetULongParam(temp, TGC_SEQ_ARRAY_UNITS, &units, 0);
        for (std::uint32_t i = 0; i < shots; ++i) {
            delays[i] = ::ConvertTimeUnits(delays[i], std::int16_t(units), TU_MICROSECONDS);
            widths[i] = ::ConvertTimeUnits(widths[i], std::int16_t(units), TU_MICROSECONDS);
        }
        // The generator lets go of the arrays before they are freed.
        for (std::int32_t id : {TGC_SEQ_CIRCUIT_ARRAY_HANDLE, TGC_SEQ_DELAY_ARRAY_HANDLE, TGC_SEQ_WIDTH_ARRAY_HANDLE})
            TG().QVTG_SetULongParam(temp, id, 0, 0);
        // The vectors get copies, because the arrays are freed at the end of this block.
        if (widthsOut) widthsOut->assign(widths.get(), widths.get() + shots);
        if (delaysOut) delaysOut->assign(delays.get(), delays.get() + shots);
        if (show) {
            const QString unitsText = EnumText(m_generator, TGC_SEQ_FX_DELAY_INC_UNITS, TU_MICROSECONDS);
            CTwoColumnListDlg listDialog(QStringLiteral("Width / Delay Sequence"), shots,
                                         QStringLiteral("Width ( %1 )").arg(unitsText), widths.get(),
                                         QStringLiteral("Delay ( %1 )").arg(unitsText), delays.get(), this);
            // The list dialog reads the arrays by pointer; being modal, it is finished before they
            // are freed.
            listDialog.DoModal();
        }
    }
    // Reached on an allocation failure as well. The port is destroyed through the generator, so it
    // has to go first.
    TG().QVTG_Process(temp, TGP_DESTROY_PORT);
    TG().QVTG_DestroyTimingGenerator(temp);
    return ok;
}

// Both checks come before the first write, so a refused OK leaves the dialog open and the records
// unchanged.
void CTGGenPulseSeqSetup::OnOK()
{
    if (!m_record) {
        CDialog::OnOK();
        return;
    }
    const auto shots = std::uint32_t(m_shots);
    // Matters only when the sequence is saved to a file: 65535 shots pass and 65536 are refused.
    if (m_saveToFile && shots >= 65536) {
        fw::MessageBox(QString::asprintf("The Number of Output Points (%u) in the Sequence File Will Exceed the "
                                         "Maximum (%u).\nLower the %s or Uncheck the 'Save Sequence Values To "
                                         "File' Checkbox.",
                                         shots, 65535u, "Number of Images"),
                       QString(), MB_OK | MB_ICONERROR);
        return;
    }
    if (IsTimingGeneratorBound() && TG().QVTG_GetType(uint32_t(m_generator)) == QV_VANTOR) {
        // Takes the larger of start and end for each quantity, even if they fall on different
        // shots. Widths of 100 and 500 ns with delays of 800 and 200 ns are judged as 500 + 800 =
        // 1300 ns.
        const double width = std::max(::ConvertTimeUnits(m_widthStart, m_widthStartUnits, TU_NANOSECONDS),
                                      ::ConvertTimeUnits(m_widthEnd, m_widthEndUnits, TU_NANOSECONDS));
        const double delay = std::max(::ConvertTimeUnits(m_delayStart, m_delayStartUnits, TU_NANOSECONDS),
                                      ::ConvertTimeUnits(m_delayEnd, m_delayEndUnits, TU_NANOSECONDS));
        const Field* ws = FindField(IDC_WSTART);
        // The limit is kept in the units of the starting width, so it is converted to nanoseconds
        // for the comparison and shown unconverted beside the text of that combo.
        if (width + delay > ::ConvertTimeUnits(ws->maximum, m_widthStartUnits, TU_NANOSECONDS)) {
            CComboBox combo = ComboBox(IDC_WSTART_UNITS);
            const QString units = combo.GetCurSel() >= 0 ? Control<QComboBox>(IDC_WSTART_UNITS)->currentText() : QString();
            fw::MessageBox(QString::asprintf("Maximum width and delay cannot sum to a value greater than %.1f %s.",
                                             ws->maximum, units.toLatin1().constData()),
                           QString(), MB_OK | MB_ICONERROR);
            return;
        }
    }
    // m_record points at the sheet's own record, so the sheet sees the new values at once.
    CopyValuesTo(*m_record);
    m_record->onChipAccumulations = std::uint32_t(m_gates);
    // With no active pulser, the limit check and file options chosen here are not stored.
    if (ActivePulserRecord* a = GetActivePulserRecord()) {
        a->checkWidthAndDelay = m_checkLimits;
        a->saveSequenceValues = m_saveToFile;
        a->useDefaultFileName = m_useDefaultName;
        a->sequenceFileName = m_fileName;
        a->showOverwriteMessage = m_showOverwrite;
        a->showFileSavedMessage = m_showSaved;
    }
    CDialog::OnOK();
}

} // namespace timing

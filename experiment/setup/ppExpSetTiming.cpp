// The Timing page of the experiment setup sheet.
#include "experiment/setup/ppExpSetTiming.h"

#include "experiment/ExpReport.h"
#include "experiment/NonGatedExposure.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace fw;
using namespace ui;

// Shows the controller's timing parameters and writes each change back as soon as it is made.
// Control notifications, wired by id in the constructor, run handlers that call SetParam or
// SetDoubleParam; Refresh and OnSetActive go the other way and load the controls from the
// controller. Automation calls set the same controls and end in the same handlers, so a script and
// a user take one path. While gating is off, the timing and shutter choices are also copied into
// the sheet's m_nonGated record. The list handlers share one text buffer with the recording table,
// so it has to hold the latest choice's text when they return.
IMPLEMENT_DYNAMIC(CppExpSetTiming, CQVPropPage)

namespace {

// The value text a recorded list choice carries ("Set to <value>"), refilled on each choice.
char g_valueText[81] = {};

// Every list entry in the recording table points at this one buffer, so the last call decides the
// text. It is emptied first so that a lookup that writes nothing cannot leave the previous
// choice's text behind.
void FillValueText(int32_t id, int32_t value)
{
    g_valueText[0] = 0;
    GetParamValueText(id, value, g_valueText, sizeof g_valueText);
}

// Falls back to the plain number when the controller has no name for the value or gives an empty
// one: an unnamed 2 becomes "2", so a button is never left without a caption.
QString EnumText(int32_t id, int32_t value)
{
    char text[513] = {};
    if (GetParamEnumText(id, value, text, sizeof text) && text[0]) return QString::fromLatin1(text);
    return QString::number(value);
}

// Shared by DelayText and the spin handler, so the box keeps one format: 0.1 shows as "0.100" from
// either.
constexpr int kDelayDecimals = 3; // the decimals of seconds

// The stored delay as the box shows it.
QString DelayText(ControllerFunctionTable* c)
{
    // The caller must have checked the controller pointer; it is used here without a test.
    // Starting from 0.0 gives the box a defined text even if the call writes nothing.
    double stored = 0.0;
    c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &stored);
    return QString::fromStdString(win32::FormatC("%.*f", kDelayDecimals, stored));
}

// --- automation ---
enum Member : com::DISPID
{
    // The values run on from 101 to 114 in this order. Inserting a name in the middle renumbers
    // all that follow and breaks clients that stored the old ids, so add new ones at the end.
    kSetTimingMode = 101,
    kUseTriggerMode,
    kUseContinuousCleans,
    kUseExternalTrigger,
    kSetShutterControl,
    kUsePreOpen,
    kSelectFullSpeedMode,
    kSelectSafeMode,
    kDelayTimeValue,
    kDelayTimeUnits,
    kSetEdgeTrigger,
    kUseInterrupts,
    kUseWaitForTTL,
    kTTLLineNumber,
};
// The declared argument types have to agree with how InvokeMember reads them: I4 for the lists and
// the TTL line, Bool for the check boxes, R8 for the delay.
constexpr com::ParamInfo kLong[] = {{"Value", com::VT_I4}};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
constexpr com::ParamInfo kDouble[] = {{"Value", com::VT_R8}};
// The names match the method names in the recording table below, which is what lets a recorded
// line be played back. A new member needs its id, a row here, a case in InvokeMember and, if it is
// to be recorded, an entry there.
constexpr com::MemberInfo kMembers[] = {
    {"SetTimingMode", kSetTimingMode, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"UseTriggerMode", kUseTriggerMode, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"UseContinuousCleans", kUseContinuousCleans, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"UseExternalTrigger", kUseExternalTrigger, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"SetShutterControl", kSetShutterControl, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"UsePreOpen", kUsePreOpen, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"SelectFullSpeedMode", kSelectFullSpeedMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectSafeMode", kSelectSafeMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"DelayTimeValue", kDelayTimeValue, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
    {"DelayTimeUnits", kDelayTimeUnits, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SetEdgeTrigger", kSetEdgeTrigger, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"UseInterrupts", kUseInterrupts, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"UseWaitForTTL", kUseWaitForTTL, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"TTLLineNumber", kTTLLineNumber, com::INVOKE_FUNC, com::VT_BOOL, kLong},
};
const com::InterfaceInfo kInterface{"IppExpSetTiming",
                                    automation::LumetraGuid(0x0041, 7),
                                    "Experiment setup Timing page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// --- recording ---
constexpr MacroMapEntry Check(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{
        .firstId = id, .valueType = MMT_CHECK, .argCount = 1, .methodName = method, .helpText = help};
}
// The help text is the address of g_valueText, not a copy of its contents. The entry can therefore
// be constant while its text changes, provided the handler has filled the buffer before the text
// is read.
constexpr MacroMapEntry List(UINT id, const char* method)
{
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_COMBO_DATA,
                         .argCount = 1,
                         .methodName = method,
                         .helpText = g_valueText};
}
// Ties control ids to the automation methods that replay them. The two mode buttons carry no
// argument because each has a method of its own. MacroMapEnd has to stay last.
constexpr MacroMapEntry kEntries[] = {
    List(CppExpSetTiming::IDC_TIMING_MODE, "SetTimingMode"),
    Check(CppExpSetTiming::IDC_TRIGGERED, "UseTriggerMode", "Trigger mode enabled = %s"),
    Check(CppExpSetTiming::IDC_CONT_CLEANS, "UseContinuousCleans", "Continuous cleans enabled = %s"),
    Check(CppExpSetTiming::IDC_EXT_TRIGGER, "UseExternalTrigger", "External trigger enabled = %s"),
    List(CppExpSetTiming::IDC_SHUTTER, "SetShutterControl"),
    Check(CppExpSetTiming::IDC_PRE_OPEN, "UsePreOpen", "Preopen shutter = %s"),
    MacroMapEntry{.firstId = CppExpSetTiming::IDC_FULL_SPEED,
                  .methodName = "SelectFullSpeedMode",
                  .helpText = "Select Full Speed / Sync mode"},
    MacroMapEntry{
        .firstId = CppExpSetTiming::IDC_SAFE, .methodName = "SelectSafeMode", .helpText = "Select Safe / ASync mode "},
    MacroMapEntry{.firstId = CppExpSetTiming::IDC_DELAY,
                  .valueType = MMT_EDIT_DOUBLE,
                  .argCount = 1,
                  .methodName = "DelayTimeValue",
                  .helpText = "Delay Time Value",
                  .flags = MMF_REPLACE_SAME_HEAD},
    List(CppExpSetTiming::IDC_DELAY_UNITS, "DelayTimeUnits"),
    List(CppExpSetTiming::IDC_EDGE, "SetEdgeTrigger"),
    Check(CppExpSetTiming::IDC_INTERRUPTS, "UseInterrupts", "Use interrupts = %s"),
    Check(CppExpSetTiming::IDC_WAIT_TTL, "UseWaitForTTL", "Wait for TTL signal = %s"),
    MacroMapEntry{.firstId = CppExpSetTiming::IDC_TTL,
                  .valueType = MMT_EDIT_UINT,
                  .argCount = 1,
                  .methodName = "TTLLineNumber",
                  .helpText = "TTL Line Number is %d",
                  .flags = MMF_REPLACE_SAME_HEAD},
    MacroMapEnd()};

// The unit list IDC_DELAY_UNITS is left out on purpose: CreateControls hides and disables it, and
// listing it here would let EnableDelay(true) enable it again.
constexpr UINT kDelayControls[] = {CppExpSetTiming::IDC_DELAY_GROUP, CppExpSetTiming::IDC_DELAY_LABEL,
                                   CppExpSetTiming::IDC_DELAY, CppExpSetTiming::IDC_DELAY_SPIN,
                                   CppExpSetTiming::IDC_DELAY_UNIT_LABEL};
// The six controls locked while gating is on. They are the same six whose values OnList and
// OnCheck copy into m_nonGated, so a control added to one side belongs in the other too.
constexpr UINT kTimingControls[] = {CppExpSetTiming::IDC_TIMING_MODE, CppExpSetTiming::IDC_TRIGGERED,
                                    CppExpSetTiming::IDC_CONT_CLEANS,  CppExpSetTiming::IDC_EXT_TRIGGER,
                                    CppExpSetTiming::IDC_SHUTTER,      CppExpSetTiming::IDC_PRE_OPEN};

} // namespace

const MacroMap CppExpSetTiming::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

// Only registers handlers; the controls do not exist yet. Each handler therefore looks up its
// control and the controller when it runs, not here.
CppExpSetTiming::CppExpSetTiming() : CExpSetPage(806, QStringLiteral("Timing"), &kInterface)
{
    MapNotify(IDC_TIMING_MODE, CBN_SELCHANGE, [this] { OnList(IDC_TIMING_MODE, ostrel::EXP_TIMING_MODE); });
    MapNotify(IDC_SHUTTER, CBN_SELCHANGE, [this] { OnList(IDC_SHUTTER, ostrel::EXP_SHUTTER_CONTROL); });
    MapNotify(IDC_EDGE, CBN_SELCHANGE, [this] { OnList(IDC_EDGE, ostrel::EXP_EDGE_TRIGGER); });
    MapNotify(IDC_DELAY_UNITS, CBN_SELCHANGE, [this] { OnDelayUnits(); });
    // Pairs each check box with the parameter it mirrors, so one handler serves them all. A new
    // box also needs its state loaded in Refresh, and a case in OnCheck if its value belongs in
    // m_nonGated.
    const std::pair<UINT, int32_t> checks[] = {
        {IDC_TRIGGERED, ostrel::EXP_STORE_STROBE},   {IDC_CONT_CLEANS, ostrel::EXP_CONT_CLNS},
        {IDC_EXT_TRIGGER, ostrel::EXP_EXT_TRIGGER},  {IDC_PRE_OPEN, ostrel::EXP_SHT_PREOPEN},
        {IDC_INTERRUPTS, ostrel::EXP_USE_INTERUPTS}, {IDC_WAIT_TTL, ostrel::EXP_SW_TRIGGER}};
    // The id pair is captured by value because the handlers outlive both the loop and the local
    // array.
    for (auto [check, id] : checks)
        MapNotify(check, BN_CLICKED, [this, check = check, id = id] { OnCheck(check, id); });
    MapNotify(IDC_FULL_SPEED, BN_CLICKED, [this] { OnFullSpeed(); });
    MapNotify(IDC_SAFE, BN_CLICKED, [this] { OnSafe(); });
    MapNotify(IDC_DELAY, EN_CHANGE, [this] { OnDelayText(); });
    MapNotify(IDC_TTL, EN_CHANGE, [this] { OnTtlText(); });
    // OnDelayText may store a value different from the typed one, having kept it to the range, and
    // does not rewrite the box while the user types. Leaving the box is the moment to bring it in
    // line with the stored delay.
    MapNotify(IDC_DELAY, EN_KILLFOCUS, [this] {
        double stored = 0.0;
        if (ControllerFunctionTable* c = Controller(); c && Offers(ostrel::EXP_DELAY_TIME)) {
            c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &stored);
            ::ShowStoredDecimal(this, IDC_DELAY, stored, DelayText(c));
        }
    });
    // Same idea as for the delay: once the focus leaves, the box is brought in line with the line
    // number the controller holds.
    MapNotify(IDC_TTL, EN_KILLFOCUS, [this] {
        if (Controller()) ::ShowStoredNumber(this, IDC_TTL, Read(ostrel::EXP_TTL_LINE_TO_WAIT));
    });
    // The high word is cast to a signed 16-bit number so that downward steps keep their sign:
    // 0xFFFF arrives as -1, not 65535. The lParam identifies the spin control.
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

// Null when the page has no sheet or the sheet has no controller. It is fetched anew on each use
// and not kept, and the handlers test it before they touch a parameter.
ControllerFunctionTable* CppExpSetTiming::Controller() const
{
    CpsExpSet* sheet = Sheet();
    return sheet ? sheet->Controller() : nullptr;
}

// Answers whether the controller knows the parameter and, on the way, fills the caller's info with
// its range, default and current value. Callers that only want the yes or no pass nothing and the
// scratch record takes the data. Do not rely on the info when the answer is false.
bool CppExpSetTiming::Offers(int32_t id, ParamInfo* info) const
{
    ControllerFunctionTable* c = Controller();
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

// Only a return of exactly 1 counts as success. On any other result the fallback is returned, even
// if the call has already written something into value.
int32_t CppExpSetTiming::Read(int32_t id, int32_t fallback) const
{
    ControllerFunctionTable* c = Controller();
    int32_t value = fallback;
    if (!c || c->GetParam(c, id, &value) != 1) return fallback;
    return value;
}

// False without a sheet. When true, the timing controls are disabled on activation and choices are
// not copied into m_nonGated.
bool CppExpSetTiming::Gating() const
{
    CpsExpSet* sheet = Sheet();
    return sheet && sheet->m_gatingAvailable;
}

// Decides which value stands for full speed in EXP_SYNC_ASYNC: 2 when the host reports this mode,
// 0 otherwise or when there is no host.
bool CppExpSetTiming::SecondLine() const
{
    IExpSetupHost* host = GetExpSetupHost();
    return host && host->IsZenluxMode();
}

// Builds the full set of controls whatever the controller supports; Refresh then hides those it
// does not offer. AddControl ties each widget to its id, which the handlers, the recording table
// and the enable lists all depend on.
void CppExpSetTiming::CreateControls()
{
    auto* page = new QVBoxLayout(GetClientArea());
    page->addWidget(AddControl(IDC_GATE_NOTE, new QLabel(QStringLiteral("** Using Strobix Gate Preferences **"))));

    auto* top = new QHBoxLayout;
    auto* timing = new QGroupBox(QStringLiteral("Timing Mode"));
    AddControl(IDC_TIMING_GROUP, timing);
    auto* timingRow = new QVBoxLayout(timing);
    timingRow->addWidget(AddControl(IDC_TIMING_MODE, new QComboBox));
    timingRow->addWidget(AddControl(IDC_TRIGGERED, new QCheckBox(QStringLiteral("Triggered Mode"))));
    timingRow->addWidget(AddControl(IDC_CONT_CLEANS, new QCheckBox(QStringLiteral("Continuous Cleans"))));
    timingRow->addWidget(AddControl(IDC_EXT_TRIGGER, new QCheckBox(QStringLiteral("External Trigger"))));
    top->addWidget(timing);
    auto* shutter = new QGroupBox(QStringLiteral("Shutter Control"));
    AddControl(IDC_SHUTTER_GROUP, shutter);
    auto* shutterRow = new QVBoxLayout(shutter);
    shutterRow->addWidget(AddControl(IDC_SHUTTER, new QComboBox));
    shutterRow->addWidget(AddControl(IDC_PRE_OPEN, new QCheckBox(QStringLiteral("Pre Open"))));
    top->addWidget(shutter);
    page->addLayout(top);

    auto* sync = new QGroupBox;
    AddControl(IDC_SYNC_GROUP, sync);
    auto* syncRow = new QHBoxLayout(sync);
    // Both buttons start without a caption. Refresh takes the wording from the controller's own
    // names for the mode values.
    syncRow->addWidget(AddControl(IDC_FULL_SPEED, new QRadioButton));
    syncRow->addWidget(AddControl(IDC_SAFE, new QRadioButton));
    page->addWidget(sync);

    auto* delay = new QGroupBox;
    AddControl(IDC_DELAY_GROUP, delay);
    auto* delayRow = new QHBoxLayout(delay);
    delayRow->addWidget(AddControl(IDC_DELAY_LABEL, new QLabel(QStringLiteral("Delay Time:"))));
    delayRow->addWidget(AddControl(IDC_DELAY, new QLineEdit));
    delayRow->addWidget(AddControl(IDC_DELAY_SPIN, new CSpinStepper));
    delayRow->addWidget(AddControl(IDC_DELAY_UNIT_LABEL, new QLabel(QStringLiteral("Seconds"))));
    delayRow->addWidget(AddControl(IDC_DELAY_UNITS, new QComboBox));
    page->addWidget(delay);

    auto* edge = new QHBoxLayout;
    edge->addWidget(AddControl(IDC_EDGE_LABEL, new QLabel(QStringLiteral("Edge Trigger:"))));
    edge->addWidget(AddControl(IDC_EDGE, new QComboBox));
    edge->addWidget(AddControl(IDC_INTERRUPTS, new QCheckBox(QStringLiteral("Use Interrupts"))));
    page->addLayout(edge);

    auto* ttl = new QGroupBox;
    AddControl(IDC_TTL_GROUP, ttl);
    auto* ttlRow = new QHBoxLayout(ttl);
    ttlRow->addWidget(AddControl(IDC_WAIT_TTL, new QCheckBox(QStringLiteral("Wait For TTL"))));
    ttlRow->addWidget(AddControl(IDC_TTL_LABEL, new QLabel(QStringLiteral("TTL Line:"))));
    ttlRow->addWidget(AddControl(IDC_TTL, new QLineEdit));
    ttlRow->addWidget(AddControl(IDC_TTL_SPIN, new CSpinStepper));
    page->addWidget(ttl);
    page->addStretch(1);

    // The delay's unit list stays hidden: the page works in seconds.
    CComboBox units = ComboBox(IDC_DELAY_UNITS);
    // The unit value travels as item data, so selection and handlers go by the TU_ value and do
    // not depend on the order of the rows.
    const std::pair<int, const char*> kUnits[] = {{TU_MICROSECONDS, "uSeconds"}, {TU_MILLISECONDS, "mSeconds"},
                                                  {TU_SECONDS, "Seconds"},       {TU_MINUTES, "Minutes"},
                                                  {TU_HOURS, "Hours"}};
    for (auto [value, text] : kUnits)
        units.SetItemData(units.AddString(QString::fromLatin1(text)), value);
    SelectComboItemByData(units, TU_SECONDS);
    // The list is hidden rather than left out because the DelayTimeUnits automation member still
    // selects in it.
    ShowControl(IDC_DELAY_UNITS, false);
    EnableControl(IDC_DELAY_UNITS, false);
}

BOOL CppExpSetTiming::OnInitDialog()
{
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    if (CSpinStepper* spin = Stepper(IDC_DELAY_SPIN)) {
        // The range is centred on zero because the number this spin delivers is used as a signed
        // step added to the stored delay, not as the delay itself.
        spin->SetRange32(-100, 100);
        // Pairs of seconds held and step size: 1 at first, 10 after three seconds, 100 after six.
        // With an increment of 0.1 that moves the delay by 0.1, 1 and 10.
        spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        spin->SetPos32(0);
    }
    if (CSpinStepper* spin = Stepper(IDC_TTL_SPIN)) {
        // Stays inside the signed 16-bit range that the WM_VSCROLL handler cuts the position down
        // to.
        spin->SetRange32(-32000, 32000);
        spin->SetPos32(0);
    }
    FillControls();
    return TRUE;
}

// False means the list could not be set up for this parameter; Refresh then hides the list's group
// or label instead of selecting a value.
bool CppExpSetTiming::SetupList(UINT list, int32_t id)
{
    return SetupParamControl(GetControl(list), Controller(), id);
}

// Makes the list and the controller agree when the stored value is not among the choices. With 7
// stored, choices 1 and 3 and a default of 3, it selects 3 and writes 3 back. If the default is
// not in the list either, the controller is left as it is.
void CppExpSetTiming::SelectWithDefault(UINT list, int32_t id)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    if (SelectComboItemByData(ComboBox(list), Read(id))) return;
    ParamInfo info{};
    c->GetParamInfo(c, id, &info);
    const int32_t fallback = int32_t(info.defaultValue);
    // The write depends on the selection having worked, so the controller is never given a default
    // the list cannot show.
    if (SelectComboItemByData(ComboBox(list), fallback)) c->SetParam(c, id, fallback);
}

// Loads the whole page from the controller, hiding what it does not offer. It can also write:
// SelectWithDefault may store a default, and DependentControls may force the edge trigger.
void CppExpSetTiming::Refresh()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    ShowControl(IDC_GATE_NOTE, Gating());
    if (!SetupList(IDC_TIMING_MODE, ostrel::EXP_TIMING_MODE)) {
        ShowControl(IDC_TIMING_GROUP, false);
    } else {
        SelectWithDefault(IDC_TIMING_MODE, ostrel::EXP_TIMING_MODE);
        // Read after SelectWithDefault, which may just have changed the stored mode, so that the
        // recording text names the mode in force.
        FillValueText(ostrel::EXP_TIMING_MODE, Read(ostrel::EXP_TIMING_MODE));
    }
    if (Offers(ostrel::EXP_STORE_STROBE))
        CheckDlgButton(IDC_TRIGGERED, Read(ostrel::EXP_STORE_STROBE) ? 1 : 0);
    else
        ShowControl(IDC_TRIGGERED, false);
    if (!SetupList(IDC_EDGE, ostrel::EXP_EDGE_TRIGGER))
        ShowControl(IDC_EDGE_LABEL, false);
    else
        SelectWithDefault(IDC_EDGE, ostrel::EXP_EDGE_TRIGGER);
    // Has to come after the edge list is set up: in timing mode 26 it overrides the edge just
    // selected, and it needs the list's rows to do so.
    DependentControls();
    if (Offers(ostrel::EXP_EXT_TRIGGER))
        CheckDlgButton(IDC_EXT_TRIGGER, Read(ostrel::EXP_EXT_TRIGGER) ? 1 : 0);
    else
        ShowControl(IDC_EXT_TRIGGER, false);
    if (!SetupList(IDC_SHUTTER, ostrel::EXP_SHUTTER_CONTROL))
        ShowControl(IDC_SHUTTER_GROUP, false);
    else
        SelectWithDefault(IDC_SHUTTER, ostrel::EXP_SHUTTER_CONTROL);

    ParamInfo sync{};
    if (!Offers(ostrel::EXP_SYNC_ASYNC, &sync)) {
        for (UINT id : {UINT(IDC_SYNC_GROUP), UINT(IDC_FULL_SPEED), UINT(IDC_SAFE)})
            ShowControl(id, false);
    } else {
        const int32_t fast = SecondLine() ? 2 : 0;
        // With a single mode on offer only one button is kept. A current value of 0 or 2 keeps the
        // full speed button and any other keeps the safe one, captioned with the controller's name
        // for that value.
        if (sync.count <= 1) {
            const int32_t v = int32_t(sync.current);
            const bool fullSpeed = v == 0 || v == 2;
            SetDlgItemText(fullSpeed ? IDC_FULL_SPEED : IDC_SAFE, EnumText(ostrel::EXP_SYNC_ASYNC, v));
            ShowControl(fullSpeed ? IDC_SAFE : IDC_FULL_SPEED, false);
        } else {
            SetDlgItemText(IDC_FULL_SPEED, EnumText(ostrel::EXP_SYNC_ASYNC, fast));
            SetDlgItemText(IDC_SAFE, EnumText(ostrel::EXP_SYNC_ASYNC, 1));
        }
        // Only 1 counts as safe; 0 and 2 both check the full speed button, so this holds whichever
        // value SecondLine selects.
        CheckRadioButton(IDC_FULL_SPEED, IDC_SAFE,
                         Read(ostrel::EXP_SYNC_ASYNC) == 1 ? IDC_SAFE : IDC_FULL_SPEED);
        UpdateSyncControls();
    }
    if (!Offers(ostrel::EXP_DELAY_TIME)) {
        for (UINT id : kDelayControls)
            ShowControl(id, false);
    } else {
        ParamInfo info{};
        c->GetParamInfo(c, ostrel::EXP_DELAY_TIME, &info);
        SetDlgItemText(IDC_DELAY, DelayText(c));
        // The delay can be edited only in safe mode, value 1. OnFullSpeed and OnSafe keep the same
        // rule when the user switches.
        EnableDelay(Read(ostrel::EXP_SYNC_ASYNC) == 1);
    }
    if (Offers(ostrel::EXP_USE_INTERUPTS))
        CheckDlgButton(IDC_INTERRUPTS, Read(ostrel::EXP_USE_INTERUPTS) ? 1 : 0);
    else
        ShowControl(IDC_INTERRUPTS, false);
    const bool waitTtl = Offers(ostrel::EXP_SW_TRIGGER);
    if (waitTtl)
        CheckDlgButton(IDC_WAIT_TTL, Read(ostrel::EXP_SW_TRIGGER) ? 1 : 0);
    else
        ShowControl(IDC_WAIT_TTL, false);
    const bool ttlLine = Offers(ostrel::EXP_TTL_LINE_TO_WAIT);
    if (ttlLine) {
        SetDlgItemInt(IDC_TTL, Read(ostrel::EXP_TTL_LINE_TO_WAIT));
    } else {
        for (UINT id : {UINT(IDC_TTL_LABEL), UINT(IDC_TTL), UINT(IDC_TTL_SPIN)})
            ShowControl(id, false);
    }
    // The frame goes only when both of its parts are missing; either one alone still needs it.
    if (!waitTtl && !ttlLine) ShowControl(IDC_TTL_GROUP, false);
}

// Brings the controls that hang on the timing mode up to date: asks again whether pre-open and
// continuous cleans are offered, then locks or frees the edge list. Called after a mode change, on
// refresh and on activation.
void CppExpSetTiming::DependentControls()
{
    const std::pair<UINT, int32_t> checks[] = {{IDC_PRE_OPEN, ostrel::EXP_SHT_PREOPEN},
                                               {IDC_CONT_CLEANS, ostrel::EXP_CONT_CLNS}};
    for (auto [check, id] : checks) {
        const bool offered = Offers(id);
        if (offered) CheckDlgButton(check, Read(id) ? 1 : 0);
        ShowControl(check, offered);
    }
    // Timing mode 26 works with edge value 3 alone here: the list is locked on it and the
    // controller is set to match. This also puts the edge's text into the shared buffer, which
    // OnList has to undo.
    if (Read(ostrel::EXP_TIMING_MODE) == 26) {
        EnableControl(IDC_EDGE, false);
        SelectComboItemByData(ComboBox(IDC_EDGE), 3);
        if (ControllerFunctionTable* c = Controller()) c->SetParam(c, ostrel::EXP_EDGE_TRIGGER, 3);
        FillValueText(ostrel::EXP_EDGE_TRIGGER, 3);
    } else {
        // Leaving mode 26 only unlocks the list. The edge stays at 3 until another is chosen.
        EnableControl(IDC_EDGE, true);
    }
}

void CppExpSetTiming::EnableDelay(bool on)
{
    for (UINT id : kDelayControls)
        EnableControl(id, on);
}

void CppExpSetTiming::EnableTimingControls(bool on)
{
    for (UINT id : kTimingControls)
        EnableControl(id, on);
}

// The sheet's focus button follows the collection mode, so call this after the parameter has been
// written, not before.
void CppExpSetTiming::UpdateSyncControls()
{
    if (CpsExpSet* sheet = Sheet()) sheet->UpdateFocusButton();
}

// Reloads the page when the sheet has flagged it, and in any case reads the timing and shutter
// values again, since they may have changed while another page was in front.
BOOL CppExpSetTiming::OnSetActive()
{
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    if (sheet && sheet->TakeRefresh(CpsExpSet::kRefreshTiming)) FillControls();
    ShowControl(IDC_GATE_NOTE, Gating());
    EnableTimingControls(!Gating());
    SelectComboItemByData(ComboBox(IDC_TIMING_MODE), Read(ostrel::EXP_TIMING_MODE));
    // The edge list is not among the controls locked for gating, so its state comes from the
    // timing mode alone, also while gating is on.
    DependentControls();
    CheckDlgButton(IDC_TRIGGERED, Read(ostrel::EXP_STORE_STROBE) ? 1 : 0);
    CheckDlgButton(IDC_EXT_TRIGGER, Read(ostrel::EXP_EXT_TRIGGER) ? 1 : 0);
    CheckDlgButton(IDC_CONT_CLEANS, Read(ostrel::EXP_CONT_CLNS) ? 1 : 0);
    SelectComboItemByData(ComboBox(IDC_SHUTTER), Read(ostrel::EXP_SHUTTER_CONTROL));
    CheckDlgButton(IDC_PRE_OPEN, Read(ostrel::EXP_SHT_PREOPEN) ? 1 : 0);
    return TRUE;
}

// Common handler for the three parameter lists. The value goes to the controller first because the
// follow-up steps ask the controller again what it now holds and offers.
void CppExpSetTiming::OnList(UINT list, int32_t id)
{
    ControllerFunctionTable* c = Controller();
    CComboBox combo = ComboBox(list);
    const int index = combo.GetCurSel();
    // An index below zero means nothing is selected, so there is no item data to send.
    if (!c || index < 0) return;
    const int32_t value = int32_t(combo.GetItemData(index));
    c->SetParam(c, id, value);
    FillValueText(id, value);
    CpsExpSet* sheet = Sheet();
    // While gating is on, the choice still reaches the controller but must not replace the
    // settings kept for non-gated exposure.
    const bool keep = sheet && !Gating();
    if (id == ostrel::EXP_TIMING_MODE) {
        if (keep) sheet->m_nonGated.timingMode = int16_t(value);
        DependentControls();
        // Filled a second time because DependentControls may have put the edge trigger's text into
        // the buffer. Without this, choosing mode 26 would be recorded with the edge's wording.
        FillValueText(id, value);
    } else if (id == ostrel::EXP_SHUTTER_CONTROL) {
        if (keep) sheet->m_nonGated.shutterControl = int16_t(value);
        // Whether pre-open is offered can depend on the shutter choice just stored, so it is asked
        // again and the box is shown or hidden to match.
        const bool offered = Offers(ostrel::EXP_SHT_PREOPEN);
        if (offered) CheckDlgButton(IDC_PRE_OPEN, Read(ostrel::EXP_SHT_PREOPEN) ? 1 : 0);
        ShowControl(IDC_PRE_OPEN, offered);
    }
}

// Reads the box's present state and stores it as 1 or 0. Automation reaches the same parameters by
// way of ClickCheckTo.
void CppExpSetTiming::OnCheck(UINT check, int32_t id)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    const int16_t on = IsDlgButtonChecked(check) ? 1 : 0;
    c->SetParam(c, id, on);
    CpsExpSet* sheet = Sheet();
    if (!sheet || Gating()) return;
    NonGatedExposure& r = sheet->m_nonGated;
    // Interrupts and the TTL wait fall to the default: they are set in the controller but have no
    // place in the non-gated record.
    switch (check) {
    case IDC_TRIGGERED: r.triggeredMode = on; break;
    case IDC_CONT_CLEANS: r.continuousCleans = on; break;
    case IDC_EXT_TRIGGER: r.externalTrigger = on; break;
    case IDC_PRE_OPEN: r.shutterPreOpen = on; break;
    default: break;
    }
}

// Stores the full speed value that fits the host's mode, then updates the sheet, which reads the
// mode back. The delay is locked because it belongs to safe mode.
void CppExpSetTiming::OnFullSpeed()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    c->SetParam(c, ostrel::EXP_SYNC_ASYNC, SecondLine() ? 2 : 0);
    UpdateSyncControls();
    EnableDelay(false);
}

// The counterpart of OnFullSpeed: sets the mode by the collection call and by the parameter before
// the sheet's button is updated, then frees the delay controls.
void CppExpSetTiming::OnSafe()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    (c->*ostrel::alias::SetCollectionMode)(c, 1);
    // The parameter too: the page and the sheet read the mode from it.
    c->SetParam(c, ostrel::EXP_SYNC_ASYNC, 1);
    UpdateSyncControls();
    EnableDelay(true);
}

// Runs on every change of the text, so it has to cope with half-typed numbers. Outcomes are: empty
// stores 0, unfinished text is left alone, malformed text is reported and replaced, and a number
// is kept to the range and stored.
void CppExpSetTiming::OnDelayText()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    const QString text = GetDlgItemText(IDC_DELAY).trimmed();
    if (text.isEmpty()) {
        c->SetDoubleParam(c, ostrel::EXP_DELAY_TIME, 0.0);
        return;
    }
    // Returns without storing or complaining, so the user can go on typing and the previous delay
    // stays in force meanwhile.
    if (IsUnfinishedNumber(text, true)) return;
    // A number, optionally followed by nothing but a decimal point ("2." is 2).
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    // The match is anchored at the start only, so what follows it is examined separately. "1.5x"
    // leaves "x" and is refused, while "2.5." leaves just the point and is taken as 2.5.
    const QRegularExpressionMatch m = number.match(text);
    const QString rest = m.hasMatch() ? text.mid(m.capturedEnd()) : text;
    if (!m.hasMatch() || (!rest.isEmpty() && rest != QStringLiteral("."))) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("INVALID INPUT !"));
        double stored = 0.0;
        c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &stored);
        // Puts the stored delay back in place of the bad text, in short form: 0.1 appears as "0.1"
        // here, not as "0.100".
        SetDlgItemText(IDC_DELAY, QString::fromStdString(win32::FormatC("%g", stored)));
        return;
    }
    // Converts only the matched part, and by C locale rules, so the decimal point means the same
    // whatever the user's regional settings.
    double value = win32::AtofC(m.captured(0).toStdString());
    ParamInfo info{};
    // Every change goes out at once: a value past the range is kept to it, as the TTL line
    // is, so that no prefix of the typed text stays behind.
    if (Offers(ostrel::EXP_DELAY_TIME, &info) && info.minimum <= info.maximum)
        value = std::clamp(value, info.minimum, info.maximum);
    // The box is not rewritten here, which would disturb the typing; the focus handler does that
    // later.
    c->SetDoubleParam(c, ostrel::EXP_DELAY_TIME, value);
}

void CppExpSetTiming::OnTtlText()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    ParamInfo info{};
    int32_t value = 0, stored = 0;
    // Without a known range there is nothing to check the number against, so nothing is stored.
    if (!Offers(ostrel::EXP_TTL_LINE_TO_WAIT, &info)) return;
    // The line now in force is passed along to the range check; the controller is written only if
    // that check yields a usable number.
    c->GetParam(c, ostrel::EXP_TTL_LINE_TO_WAIT, &stored);
    if (::GetDlgItemLongInRange(this, IDC_TTL, value, int64_t(info.minimum), int64_t(info.maximum), stored))
        c->SetParam(c, ostrel::EXP_TTL_LINE_TO_WAIT, value);
}

// One handler for both spins, told apart by comparing widget pointers. The step is added to the
// value the controller holds, not to the text in the box.
void CppExpSetTiming::OnSpin(LPARAM control, int step)
{
    ControllerFunctionTable* c = Controller();
    auto* widget = reinterpret_cast<QWidget*>(control);
    if (!c) return;
    if (widget == GetControl(IDC_DELAY_SPIN)) {
        ParamInfo info{};
        const bool known = Offers(ostrel::EXP_DELAY_TIME, &info);
        // Uses 0.1 when the controller reports no positive increment, since a zero increment would
        // make the spin do nothing.
        const double increment = known && info.increment > 0 ? info.increment : 0.1;
        const double value = info.current + step * increment;
        // A step that would leave the range is dropped, not shortened: at 0.5 with a maximum of 1
        // and an increment of 0.1, a step of 10 gives 1.5 and the delay stays 0.5. The TTL line
        // below is held at the limit instead.
        if (known && value >= info.minimum && value <= info.maximum) {
            c->SetDoubleParam(c, ostrel::EXP_DELAY_TIME, value);
            SetDlgItemText(IDC_DELAY, QString::fromStdString(win32::FormatC("%.*f", kDelayDecimals, value)));
        }
    } else if (widget == GetControl(IDC_TTL_SPIN)) {
        ParamInfo info{};
        if (!Offers(ostrel::EXP_TTL_LINE_TO_WAIT, &info)) return;
        // The ends of the controller's own range, not fixed lines it may lack.
        int32_t line = Read(ostrel::EXP_TTL_LINE_TO_WAIT) + step;
        if (line < info.minimum) line = int32_t(info.minimum);
        if (line > info.maximum) line = int32_t(info.maximum);
        c->SetParam(c, ostrel::EXP_TTL_LINE_TO_WAIT, line);
        SetDlgItemInt(IDC_TTL, line);
    }
}

void CppExpSetTiming::OnDelayUnits()
{
    CComboBox units = ComboBox(IDC_DELAY_UNITS);
    const int index = units.GetCurSel();
    if (index < 0) return;
    // The page works in seconds: the choice renames the value's unit text, converting nothing.
    SetDlgItemText(IDC_DELAY_UNIT_LABEL, units.GetLBText(index));
    // Gives the recorder the unit's wording, looked up under the exposure units parameter. No
    // parameter is written.
    FillValueText(OSTREL_PARAM_EXPOSURE_UNITS, int32_t(units.GetItemData(index)));
}

// Plays a call back through the page's own controls, so it has the same effects as a user's
// action, including the copy into m_nonGated. Members not handled here go to the base page.
com::HRESULT CppExpSetTiming::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                           com::CallArgs& args)
{
    // Selecting from code raises no notification in Win32, so the selection message is sent by
    // hand; it leads to OnList or OnDelayUnits just as a user's choice would.
    auto select = [&](UINT list) {
        SelectComboItemByData(ComboBox(list), args.I4(0));
        SendMessage(WM_COMMAND, MAKEWPARAM(WORD(list), CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(GetControl(list)));
    };
    switch (member.memid) {
    case kSetTimingMode: select(IDC_TIMING_MODE); break;
    case kUseTriggerMode: ClickCheckTo(IDC_TRIGGERED, args.Bool(0)); break;
    case kUseContinuousCleans: ClickCheckTo(IDC_CONT_CLEANS, args.Bool(0)); break;
    case kUseExternalTrigger: ClickCheckTo(IDC_EXT_TRIGGER, args.Bool(0)); break;
    case kSetShutterControl: select(IDC_SHUTTER); break;
    case kUsePreOpen: ClickCheckTo(IDC_PRE_OPEN, args.Bool(0)); break;
    case kSelectFullSpeedMode:
        // Setting the radio button does not run its click handler, so the handler is called
        // directly after it.
        CheckRadioButton(IDC_FULL_SPEED, IDC_SAFE, IDC_FULL_SPEED);
        OnFullSpeed();
        break;
    case kSelectSafeMode:
        CheckRadioButton(IDC_FULL_SPEED, IDC_SAFE, IDC_SAFE);
        OnSafe();
        break;
    case kDelayTimeValue:
        // The number goes through the box as text and is then parsed and kept to the range like
        // typed input. The "%g" format keeps six significant digits, so 1.2345678 is stored as
        // 1.23457.
        SetDlgItemText(IDC_DELAY, QString::fromStdString(win32::FormatC("%g", args.R8(0))));
        OnDelayText();
        break;
    case kDelayTimeUnits: select(IDC_DELAY_UNITS); break;
    case kSetEdgeTrigger: select(IDC_EDGE); break;
    case kUseInterrupts: ClickCheckTo(IDC_INTERRUPTS, args.Bool(0)); break;
    case kUseWaitForTTL: ClickCheckTo(IDC_WAIT_TTL, args.Bool(0)); break;
    case kTTLLineNumber:
        SetDlgItemText(IDC_TTL, QString::number(args.I4(0)));
        OnTtlText();
        break;
    default: return CExpSetPage::InvokeMember(member, kind, args);
    }
    // The answer is true for every member handled above, whether or not the controller took the
    // value; a script has to read the setting back to be sure.
    return AnswerTrue(args);
}

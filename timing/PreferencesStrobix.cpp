/*
 * Edits the gated exposure settings stored for the active pulser's type. OnInitDialog reads the
 * stored record, brings it in line with what the current controller offers and hides controls it
 * does not support; later changes land in m_record, and OnOK writes that record back. Scripts work
 * on the same dialog: CreateForClient builds it, and InvokeMember calls setters that bring both
 * the control and the record up to date. The macro entries, the member table and the switch in
 * InvokeMember have to agree on members and argument types.
 */
#include "timing/PreferencesStrobix.h"

#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "timing/ActivePulser.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/MessageReporter.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <clocale>
#include <cstdlib>
#include <locale.h>

using namespace fw;

namespace timing {

namespace {

const QString kPlacement = QStringLiteral("Strobix Gate Preferences");

// True when the controller reports the parameter in its present state. A null controller or an
// empty function slot counts as not offered, so callers need no check of their own. Callers that
// want the default or the range pass info.
bool Offers(ControllerFunctionTable* c, std::int32_t id, ParamInfo* info = nullptr)
{
    ParamInfo scratch{};
    return c && c->GetParamInfo && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

// Shared by the three combo entries: "Set to <value text>", at most 50 characters.
char g_setTo[51] = "";

// Two casts down the class chain, neither checked at run time: the entries that use this must be
// run for this dialog alone.
CPreferencesStrobix& Owner(ui::MacroRecorder& owner)
{
    return static_cast<CPreferencesStrobix&>(static_cast<ui::CQVDialog&>(owner));
}

// The combo entries point their help text at the shared buffer, and their skip test serves to
// refill it with that entry's value; otherwise the text of another combo could remain there. A
// value without a text gives an empty string. The result is false because the line itself is not
// to be skipped.
bool SetToText(std::int32_t param, std::int32_t value)
{
    if (!GetParamValueText(param, value, g_setTo, sizeof g_setTo)) g_setTo[0] = '\0';
    return false;
}
bool UnitsText(ui::MacroRecorder& o, const ui::MacroMapEntry&, std::uint32_t, int)
{
    return SetToText(OSTREL_PARAM_EXPOSURE_UNITS, Owner(o).Record().units);
}
bool TimingModeText(ui::MacroRecorder& o, const ui::MacroMapEntry&, std::uint32_t, int)
{
    return SetToText(ostrel::EXP_TIMING_MODE, Owner(o).Record().timingMode);
}
bool ShutterText(ui::MacroRecorder& o, const ui::MacroMapEntry&, std::uint32_t, int)
{
    return SetToText(ostrel::EXP_SHUTTER_CONTROL, Owner(o).Record().shutterControl);
}

using C = CPreferencesStrobix;
constexpr ui::MacroMapEntry Control(const char* method, std::uint32_t type, std::uint32_t control,
                                    const char* help = "", ui::MacroSkipTest text = nullptr)
{
    return ui::MacroMapEntry{.firstId = IDOK, .valueType = type, .argCount = 1, .source = control,
                             .methodName = method, .helpText = help, .skipTest = text};
}
// Every box is recorded, ticked or not, so that a replay sets it whatever is stored then.
constexpr ui::MacroMapEntry kEntries[] = {
    Control("SetExposure", ui::MMT_EDIT_DOUBLE, C::IDC_EXPOSURE, "Set using selected units"),
    Control("SetExpUnits", ui::MMT_COMBO_DATA, C::IDC_UNITS, g_setTo, &UnitsText),
    Control("SetTimingMode", ui::MMT_COMBO_DATA, C::IDC_TIMING_MODE, g_setTo, &TimingModeText),
    Control("EnableTrigMode", ui::MMT_CHECK, C::IDC_TRIGGERED),
    Control("EnableContCleans", ui::MMT_CHECK, C::IDC_CONT_CLEANS),
    Control("EnableExtTrig", ui::MMT_CHECK, C::IDC_EXT_TRIGGER),
    Control("SetShutterCtrl", ui::MMT_COMBO_DATA, C::IDC_SHUTTER, g_setTo, &ShutterText),
    Control("EnablePreOpen", ui::MMT_CHECK, C::IDC_PRE_OPEN),
    ui::MacroMapEnd()};

constexpr com::ParamInfo kDoubleParam[] = {{"value", com::VT_R8}};
constexpr com::ParamInfo kLongParam[] = {{"value", com::VT_I4}};
constexpr com::ParamInfo kBoolParam[] = {{"bEnable", com::VT_BOOL}};
// The ids 101 to 108 are the cases in InvokeMember, and the names equal those in kEntries, so that
// a recorded line finds its member on replay. Each argument type must match the accessor used
// there: R8, I4 or Bool.
constexpr com::MemberInfo kMembers[] = {
    {"SetExposure", 101, com::INVOKE_FUNC, com::VT_EMPTY, kDoubleParam, "Set using selected units"},
    {"SetExpUnits", 102, com::INVOKE_FUNC, com::VT_EMPTY, kLongParam, "Exposure units"},
    {"SetTimingMode", 103, com::INVOKE_FUNC, com::VT_EMPTY, kLongParam, "Timing mode"},
    {"EnableTrigMode", 104, com::INVOKE_FUNC, com::VT_EMPTY, kBoolParam, "Triggered mode"},
    {"EnableContCleans", 105, com::INVOKE_FUNC, com::VT_EMPTY, kBoolParam, "Continuous cleans"},
    {"EnableExtTrig", 106, com::INVOKE_FUNC, com::VT_EMPTY, kBoolParam, "External trigger"},
    {"SetShutterCtrl", 107, com::INVOKE_FUNC, com::VT_EMPTY, kLongParam, "Shutter control"},
    {"EnablePreOpen", 108, com::INVOKE_FUNC, com::VT_EMPTY, kBoolParam, "Shutter pre-open"},
};
const com::InterfaceInfo kInterface{"IPreferencesStrobixUI", automation::LumetraGuid(0x0040, 18),
                                    "Strobix gate-mode preferences", kMembers, &ui::QVDialogInterface(), false};

// The selected item's data; false without a selection or for the "none" item (-1).
bool SelectedData(CComboBox combo, std::int32_t* value)
{
    const int item = combo.GetCurSel();
    if (item < 0 || combo.GetItemData(item) == -1) return false;
    *value = std::int32_t(combo.GetItemData(item));
    return true;
}

} // namespace

const ui::MacroMap CPreferencesStrobix::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CPreferencesStrobix::CPreferencesStrobix() : CQVDialog(&kInterface) {}

CPreferencesStrobix::CPreferencesStrobix(CWnd* parent) : CQVDialog(IDD, parent, &kInterface) {}

void CPreferencesStrobix::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Strobix Gate Mode Preferences"));
    auto* layout = new QVBoxLayout(w);
    auto* exposure = new QGroupBox(QStringLiteral("Exposure Time"), w);
    // The group boxes get ids of their own so that OnInitDialog can hide a group through its box
    // when the controller has nothing to offer for it.
    AddControl(IDC_EXPOSURE_GROUP, exposure);
    auto* exposureRow = new QHBoxLayout(exposure);
    exposureRow->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit(exposure)));
    exposureRow->addWidget(AddControl(IDC_UNITS, new QComboBox(exposure)));
    layout->addWidget(exposure);

    auto* timing = new QGroupBox(QStringLiteral("Timing Mode"), w);
    AddControl(IDC_TIMING_GROUP, timing);
    auto* timingGrid = new QGridLayout(timing);
    timingGrid->addWidget(AddControl(IDC_TIMING_MODE, new QComboBox(timing)), 0, 0, 1, 2);
    timingGrid->addWidget(AddControl(IDC_TRIGGERED, new QCheckBox(QStringLiteral("Triggered Mode"), timing)), 1, 0);
    timingGrid->addWidget(AddControl(IDC_CONT_CLEANS, new QCheckBox(QStringLiteral("Continuous Cleans"), timing)), 1, 1);
    timingGrid->addWidget(AddControl(IDC_EXT_TRIGGER, new QCheckBox(QStringLiteral("External Trigger"), timing)), 2, 0);
    layout->addWidget(timing);

    auto* shutter = new QGroupBox(QStringLiteral("Shutter Control"), w);
    AddControl(IDC_SHUTTER_GROUP, shutter);
    auto* shutterRow = new QHBoxLayout(shutter);
    shutterRow->addWidget(AddControl(IDC_SHUTTER, new QComboBox(shutter)));
    shutterRow->addWidget(AddControl(IDC_PRE_OPEN, new QCheckBox(QStringLiteral("Pre Open"), shutter)));
    layout->addWidget(shutter);
    AddOkCancelRow(layout);

    // The window exists now: a recording macro declares the object before its lines.
    if (ui::IsMacroRecording()) {
        const com::Guid clsid = automation::UiClassGuid(18);
        RecordDeclaration(&clsid);
    }
}

// Shows the value with the number of decimals that belongs to the unit. The flag keeps
// OnExposureChange from reading the rounded text back: with three decimals 1.23456 shows as 1.235,
// while the record keeps 1.23456.
void CPreferencesStrobix::ShowExposure(double value, std::int16_t units)
{
    m_writing = true;
    SetDlgItemText(IDC_EXPOSURE,
                   QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(units), value)));
    m_writing = false;
}

BOOL CPreferencesStrobix::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    const ActivePulserRecord* active = GetActivePulserRecord();
    const intptr_t generator = active && IsTimingGeneratorBound() ? active->generator : 0;
    if (!generator) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("Active Pulser Not Found"));
        // Posted rather than closed on the spot, because initialisation is still running and the
        // rest of this method completes first. CreateForClient pumps waiting messages, so for a
        // script the close is handled before the dialog is handed out.
        PostMessage(WM_CLOSE);
    } else {
        m_pulserType = TG().QVTG_GetType(std::uint32_t(generator));
        m_record = ReadStoredGatedExposure(m_pulserType);
    }

    ControllerFunctionTable* c = GetCurrentController();
    if (!c) {
        // Nothing to offer: the stored values are kept as they are and stored again on OK.
        for (UINT id : {IDC_EXPOSURE_GROUP, IDC_TIMING_GROUP, IDC_SHUTTER_GROUP}) ShowControl(id, false);
        PlaceByName(kPlacement);
        return TRUE;
    }

    CComboBox units = ComboBox(IDC_UNITS);
    if (SetupParamControl(GetControl(IDC_UNITS), c, OSTREL_PARAM_EXPOSURE_UNITS)) {
        const auto current = std::int16_t(c->GetExposureUnits(c));
        // The controller's present unit wins over the stored one. If the box does not list it, the
        // parameter's default is tried, and if that is missing too, the stored unit stays.
        if (units.SelectItemData(current)) {
            m_record.units = current;
        } else {
            ParamInfo info{};
            Offers(c, OSTREL_PARAM_EXPOSURE_UNITS, &info);
            if (units.SelectItemData(std::intptr_t(info.defaultValue))) m_record.units = std::int16_t(info.defaultValue);
        }
    }
    if (!Offers(c, ostrel::EXP_EXPOSURE)) {
        ShowControl(IDC_EXPOSURE, false);
        ShowControl(IDC_UNITS, false);
    } else {
        // Comes after the unit is settled, because the unit decides the number of decimals.
        ShowExposure(m_record.exposure, m_record.units);
    }

    CComboBox modes = ComboBox(IDC_TIMING_MODE);
    if (!SetupParamControl(GetControl(IDC_TIMING_MODE), c, ostrel::EXP_TIMING_MODE)) {
        ShowControl(IDC_TIMING_GROUP, false);
    } else if (!modes.SelectItemData(m_record.timingMode)) {
        // A stored mode that this controller does not offer is replaced by the default, in the
        // record as well, because UpdateModeDependentControls below works from the record and not
        // from the box.
        ParamInfo info{};
        Offers(c, ostrel::EXP_TIMING_MODE, &info);
        m_record.timingMode = std::int16_t(info.defaultValue);
        modes.SelectItemData(m_record.timingMode);
    }
    const std::pair<UINT, std::int32_t> plain[] = {{IDC_TRIGGERED, ostrel::EXP_STORE_STROBE},
                                                   {IDC_EXT_TRIGGER, ostrel::EXP_EXT_TRIGGER}};
    // A hidden box keeps its stored value in m_record, and OnOK writes it back unchanged.
    for (auto [id, param] : plain) {
        const bool offered = Offers(c, param);
        ShowControl(id, offered);
        if (offered)
            CheckDlgButton(id, (id == IDC_TRIGGERED ? m_record.triggeredMode : m_record.externalTrigger) ? 1 : 0);
    }
    UpdateModeDependentControls();

    CComboBox shutter = ComboBox(IDC_SHUTTER);
    if (!SetupParamControl(GetControl(IDC_SHUTTER), c, ostrel::EXP_SHUTTER_CONTROL)) {
        ShowControl(IDC_SHUTTER_GROUP, false);
    } else if (!shutter.SelectItemData(m_record.shutterControl)) {
        ParamInfo info{};
        Offers(c, ostrel::EXP_SHUTTER_CONTROL, &info);
        if (shutter.SelectItemData(std::intptr_t(info.defaultValue)))
            m_record.shutterControl = std::int16_t(info.defaultValue);
    }
    PlaceByName(kPlacement);
    return TRUE;
}

// Decides whether Pre Open and Continuous Cleans are shown for the timing mode in m_record, so the
// record must hold the new mode before the call. Either box can come and go as the mode changes;
// its value stays in the record while it is hidden and is ticked again from there.
void CPreferencesStrobix::UpdateModeDependentControls()
{
    // Asked on a scratch controller of the live one's type: switching the live
    // controller's timing mode could hit a running acquisition and leave a change pending.
    ControllerFunctionTable* live = GetCurrentController();
    if (!live) return;
    ControllerFunctionTable* probe = CreateDetachedController(live->GetControllerType(live));
    bool preOpen = false, cleans = false;
    if (probe) {
        probe->SetParam(probe, ostrel::EXP_TIMING_MODE, m_record.timingMode);
        preOpen = Offers(probe, ostrel::EXP_SHT_PREOPEN);
        cleans = Offers(probe, ostrel::EXP_CONT_CLNS);
        DestroyController(probe);
    } else {
        // Without a probe the live controller answers for the mode it is in, which may differ from
        // the one chosen here.
        preOpen = Offers(live, ostrel::EXP_SHT_PREOPEN);
        cleans = Offers(live, ostrel::EXP_CONT_CLNS);
    }
    if (preOpen) CheckDlgButton(IDC_PRE_OPEN, m_record.shutterPreOpen ? 1 : 0);
    ShowControl(IDC_PRE_OPEN, preOpen);
    if (cleans) CheckDlgButton(IDC_CONT_CLEANS, m_record.continuousCleans ? 1 : 0);
    ShowControl(IDC_CONT_CLEANS, cleans);
}

// Runs when the text in the box is edited. An empty box counts as 0 and gives no message, since it
// is a normal stage of retyping. On input that does not parse, the record keeps its last value.
void CPreferencesStrobix::OnExposureChange()
{
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    if (text.isEmpty()) {
        m_record.exposure = 0.0;
        return;
    }
    // The number as the C locale reads it, whatever the user's locale.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    char* end = nullptr;
    // The parse stops at the first character it cannot use. 2.5 is read to the end and stored; 2,5
    // stops at the comma and is refused whatever the user's locale. Text without a leading number
    // leaves end at the start and is refused too.
    const double value = strtod_l(text.constData(), &end, cLocale);
    if (end != text.constData() && (*end == '\0' || *end == '.')) {
        m_record.exposure = value;
        return;
    }
    ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("INVALID INPUT !"));
}

// Changes the unit but keeps the time. The number shown in the box is converted from the old unit,
// which m_record.units still holds, so the record may be updated only after the conversion.
void CPreferencesStrobix::OnUnitsChange()
{
    std::int32_t unit = 0;
    if (!SelectedData(ComboBox(IDC_UNITS), &unit)) return;
    ControllerFunctionTable* c = GetCurrentController();
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    if (text.isEmpty() || !Offers(c, ostrel::EXP_EXPOSURE)) return;
    ParamInfo range{};
    // The limits depend on the unit, so they are looked up under the new unit's own id; 0 means
    // that there is none.
    const std::int32_t rangeId = GetSpeedControlId(std::int16_t(unit));
    if (!rangeId || !Offers(c, rangeId, &range)) {
        // No range for the new unit: converted, not clamped.
        range.minimum = -1e300;
        range.maximum = 1e300;
    }
    // 1500 in milliseconds changed to seconds gives 1.5; were the range to end at 1, the result
    // would be 1.
    const double value = ConvertTimeUnitsClamped(win32::AtofC(text.toStdString()), m_record.units,
                                                 std::int16_t(unit), range.minimum, range.maximum);
    ShowExposure(value, std::int16_t(unit));
    m_record.exposure = value;
    m_record.units = std::int16_t(unit);
}

void CPreferencesStrobix::OnTimingModeChange()
{
    std::int32_t mode = 0;
    if (!SelectedData(ComboBox(IDC_TIMING_MODE), &mode)) return;
    m_record.timingMode = std::int16_t(mode);
    UpdateModeDependentControls();
}

void CPreferencesStrobix::OnShutterChange()
{
    std::int32_t value = 0;
    if (SelectedData(ComboBox(IDC_SHUTTER), &value)) m_record.shutterControl = std::int16_t(value);
}

BOOL CPreferencesStrobix::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means that the framework is only asking whether a handler exists, so
    // nothing may be changed then. The base class still gets the message at the end, even when it
    // was acted on here.
    if (!pHandlerInfo && IsWindow()) {
        if (nCode == EN_CHANGE && nID == IDC_EXPOSURE && !m_writing) {
            OnExposureChange();
        } else if (nCode == CBN_SELCHANGE) {
            if (nID == IDC_UNITS) OnUnitsChange();
            else if (nID == IDC_TIMING_MODE) OnTimingModeChange();
            else if (nID == IDC_SHUTTER) OnShutterChange();
        } else if (nCode == BN_CLICKED) {
            const std::int16_t on = IsDlgButtonChecked(nID) ? 1 : 0;
            switch (nID) {
            case IDC_TRIGGERED:
                m_record.triggeredMode = on;
                break;
            case IDC_CONT_CLEANS:
                m_record.continuousCleans = on;
                break;
            case IDC_EXT_TRIGGER:
                m_record.externalTrigger = on;
                break;
            case IDC_PRE_OPEN:
                m_record.shutterPreOpen = on;
                break;
            default:
                break;
            }
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Stores under the pulser type found in OnInitDialog; with type 0 nothing is written. Values
// behind hidden controls go along with the rest.
void CPreferencesStrobix::OnOK()
{
    if (m_pulserType) WriteStoredGatedExposure(m_pulserType, m_record);
    CQVDialog::OnOK();
}

void CPreferencesStrobix::OnCancel() { CQVDialog::OnCancel(); }

// Sets only the text and leaves the record to OnExposureChange, which the change notification
// reaches because m_writing is false. A value of 1.5 is written as 1.500000, with the decimal
// point that the handler expects.
void CPreferencesStrobix::SetExposure(double value)
{
    SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(win32::FormatC("%lf", value)));
}

void CPreferencesStrobix::SetExpUnits(std::int32_t units)
{
    // As a chosen unit: the exposure is converted into it.
    if (ComboBox(IDC_UNITS).SelectItemData(units)) OnUnitsChange();
}

// A value that the box does not list is ignored. Otherwise the handler is called directly, so the
// record and the dependent boxes follow as they do for a user's choice.
void CPreferencesStrobix::SetTimingMode(std::int32_t mode)
{
    if (ComboBox(IDC_TIMING_MODE).SelectItemData(mode)) OnTimingModeChange();
}

void CPreferencesStrobix::SetShutterCtrl(std::int32_t control)
{
    if (ComboBox(IDC_SHUTTER).SelectItemData(control)) OnShutterChange();
}

// Writes the record itself rather than counting on CheckDlgButton to raise a click notification;
// the other three Enable methods do the same.
void CPreferencesStrobix::EnableTrigMode(bool on)
{
    CheckDlgButton(IDC_TRIGGERED, on ? 1 : 0);
    m_record.triggeredMode = on ? 1 : 0;
}

void CPreferencesStrobix::EnableContCleans(bool on)
{
    CheckDlgButton(IDC_CONT_CLEANS, on ? 1 : 0);
    m_record.continuousCleans = on ? 1 : 0;
}

void CPreferencesStrobix::EnableExtTrig(bool on)
{
    CheckDlgButton(IDC_EXT_TRIGGER, on ? 1 : 0);
    m_record.externalTrigger = on ? 1 : 0;
}

void CPreferencesStrobix::EnablePreOpen(bool on)
{
    CheckDlgButton(IDC_PRE_OPEN, on ? 1 : 0);
    m_record.shutterPreOpen = on ? 1 : 0;
}

com::HRESULT CPreferencesStrobix::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                               com::CallArgs& args)
{
    // A dialog that closed itself ("Active Pulser Not Found") has no controls left to set.
    if (member.memid >= 101 && member.memid <= 108 && !IsWindow()) return com::S_OK;
    switch (member.memid) {
    case 101:
        SetExposure(args.R8(0));
        return com::S_OK;
    case 102:
        SetExpUnits(args.I4(0));
        return com::S_OK;
    case 103:
        SetTimingMode(args.I4(0));
        return com::S_OK;
    case 104:
        EnableTrigMode(args.Bool(0));
        return com::S_OK;
    case 105:
        EnableContCleans(args.Bool(0));
        return com::S_OK;
    case 106:
        EnableExtTrig(args.Bool(0));
        return com::S_OK;
    case 107:
        SetShutterCtrl(args.I4(0));
        return com::S_OK;
    case 108:
        EnablePreOpen(args.Bool(0));
        return com::S_OK;
    default:
        return CQVDialog::InvokeMember(member, kind, args);
    }
}

com::HRESULT CPreferencesStrobix::CreateForClient(com::ComPtr<com::Dispatch>& out)
{
    // The pointer holds the dialog during creation; on failure its reference is dropped on return
    // and out is left as it was.
    com::ComPtr<CPreferencesStrobix> dialog(new CPreferencesStrobix);
    CWnd* main = AfxGetMainWnd();
    const bool visible = main && main->GetSafeHwnd() && main->GetSafeHwnd()->isVisible();
    if (!dialog->Create(main, visible)) return com::E_FAIL;
    // Messages the creation posted run before the script goes on.
    if (CWinApp* app = AfxGetApp()) {
        app->PumpWaitingMessages();
        app->RunIdle();
    }
    // The dialog may already have closed itself by now. It is still handed out, and InvokeMember
    // then answers its own members with S_OK and leaves the controls alone.
    out = dialog;
    return com::S_OK;
}

} // namespace timing

// The photon-estimation sheet, its Setup page and the script classes of the sheet and pages.
#include "processing/improc/psPhotonEstimation.h"

#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ParamControls.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/ppImProcOps.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

using namespace fw;
using namespace ui;

// The Setup page edits a maximum total time and an exposure time, each with its unit, and two
// processing switches, and the rest puts that page in a sheet or hands it to scripts. The maximum
// time, its unit and the switches are kept in the experiment settings, while the exposure goes
// straight to the current controller. Changes by unit, spin button or script end in ShowMaxTime or
// ShowExposure, which limit and format the value, and then in Changed, which commits at once for a
// page standing alone and otherwise leaves the settings to Apply. The factories at the end create
// the sheet or single pages as automation objects.
IMPLEMENT_DYNAMIC(CppPESetup, CQVPropPage)
IMPLEMENT_DYNAMIC(CpsPhotonEstimation, CQVPropSheet)

namespace {

// Both unit lists are filled from this one controller parameter, the maximum time's as well as the
// exposure's.
constexpr int32_t kExposureUnitsParam = 155;

// Null when there are no settings or they are of another class; callers test for it.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// The unit decides the number of decimals: with two, 12.5 is shown as 12.50. ReadEdit reads this
// text back, so the two must agree on the number format.
QString FormatTime(double value, int32_t unit)
{
    return QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(int16_t(unit)), value));
}

// 0 stands for no selection, and OnUnit ignores it.
int32_t SelectedUnit(CComboBox combo)
{
    return combo.GetCurSel() >= 0 ? int32_t(combo.GetItemData(combo.GetCurSel())) : 0;
}

double ReadEdit(const CDialog* page, UINT id)
{
    // The bytes need a named variable, because the string_view below only points into them.
    const QByteArray text = page->GetDlgItemText(id).toLatin1();
    return win32::AtofC(std::string_view(text.constData(), size_t(text.size())));
}

// The limits and step of the exposure in a time unit, as the controller gives them; false
// without a controller or without that information.
bool UnitInfo(int32_t unit, ParamInfo& info)
{
    ControllerFunctionTable* c = GetCurrentController();
    // An id of 0 means the unit has no control on the controller, and so no limits.
    const int32_t id = GetSpeedControlId(int16_t(unit));
    return c && id && c->GetParamInfo(c, id, &info);
}

bool HasExposureInfo()
{
    ControllerFunctionTable* c = GetCurrentController();
    ParamInfo info{};
    return c && c->GetParamInfo(c, ostrel::EXP_EXPOSURE, &info);
}

double Clamped(double value, int32_t unit)
{
    ParamInfo info{};
    // std::clamp would let a NaN through, since its comparisons are all false. It becomes 0 first
    // and is then raised to the minimum if that is higher.
    if (!std::isfinite(value)) value = 0.0;
    // Without known limits the finite value passes unchanged.
    return UnitInfo(unit, info) ? std::clamp(value, info.minimum, info.maximum) : value;
}

// ---- automation ----

enum Member : com::DISPID
{
    // The ids run on from 101 to 104; kMembers publishes them and InvokeMember switches on them.
    kSetPEMaxTime = 101,
    kSetPEMaxTimeUnits,
    kSetET,
    kSetETUnits,
};
constexpr com::ParamInfo kDouble[] = {{"Value", com::VT_R8}};
constexpr com::ParamInfo kText[] = {{"Units", com::VT_BSTR}};
constexpr com::MemberInfo kMembers[] = {
    {"SetPEMaxTime", kSetPEMaxTime, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
    {"SetPEMaxTimeUnits", kSetPEMaxTimeUnits, com::INVOKE_FUNC, com::VT_BOOL, kText},
    {"SetET", kSetET, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
    {"SetETUnits", kSetETUnits, com::INVOKE_FUNC, com::VT_BOOL, kText},
};
// Index 32 of the creatable dialog classes.
const com::InterfaceInfo kInterface{"IppPESetup",
                                    automation::LumetraGuid(0x0040, 32),
                                    "Photon estimation setup page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// ---- the Apply lines: units before values, so each value replays in its own unit ----

CppPESetup* Page(MacroRecorder& owner)
{
    return dynamic_cast<CppPESetup*>(&owner);
}

// The template flag picks exposure or maximum time at compile time, so the table can hold plain
// function pointers.
template <bool Exposure> bool UnitArg(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    CppPESetup* page = Page(owner);
    if (!page) return true;
    out = MacroValue::Text(page->UnitText(Exposure));
    return false;
}

template <bool Exposure> bool TimeArg(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    CppPESetup* page = Page(owner);
    if (!page) return true;
    // The exposure is asked of the controller and the maximum time is read from the page, so
    // Commit must have run before these lines are recorded, as OnApply sees to.
    out = MacroValue::Real(Exposure ? page->ExposureTime() : page->maxTime);
    return false;
}

// A unit without a selected item (no controller) and the exposure without a controller
// have nothing to replay.
template <bool Exposure> bool SkipUnit(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    CppPESetup* page = Page(owner);
    return !page || page->UnitText(Exposure).isEmpty();
}

bool SkipExposure(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    CppPESetup* page = Page(owner);
    // The edit is enabled in OnInitDialog only when there is a controller, so its state stands for
    // one here.
    return !page || !page->GetControl(CppPESetup::IDC_EXPOSURE) ||
           !page->GetControl(CppPESetup::IDC_EXPOSURE)->isEnabled();
}

constexpr MacroMapEntry ApplyEntry(uint32_t type, MacroArgProvider provider, const char* method,
                                   const char* help, MacroSkipTest skip)
{
    return MacroMapEntry{.firstId = CppPESetup::kApply,
                         .valueType = type,
                         .argCount = 1,
                         .argumentProvider = provider,
                         .methodName = method,
                         .helpText = help,
                         .skipTest = skip};
}

// The maximum time has no skip test, as it lives in the page and can be replayed without a
// controller.
constexpr MacroMapEntry kEntries[] = {
    ApplyEntry(MMT_PTEXT, UnitArg<false>, "SetPEMaxTimeUnits", "Max Total Time Unit", SkipUnit<false>),
    ApplyEntry(MMT_F64, TimeArg<false>, "SetPEMaxTime", "Set Max Total Time to %f", nullptr),
    ApplyEntry(MMT_PTEXT, UnitArg<true>, "SetETUnits", "Exposure Time Unit", SkipUnit<true>),
    ApplyEntry(MMT_F64, TimeArg<true>, "SetET", "Set Exposure Time to %f", SkipExposure),
    MacroMapEnd(0xFFFF)};

} // namespace

const MacroMap CppPESetup::kMacroMap{kEntries, &CppPESetup::kMacroMap};

CppPESetup::CppPESetup() : CQVPropPage(IDD, QStringLiteral("Setup"), &kInterface)
{
    MapNotify(IDC_MAX_UNIT, CBN_SELCHANGE, [this] { OnUnit(false); });
    MapNotify(IDC_EXPOSURE_UNIT, CBN_SELCHANGE, [this] { OnUnit(true); });
    // In a sheet the edits and switches are read on Apply; alone the page keeps them at once.
    // In a sheet a change the user made lights Apply.
    for (UINT id : {UINT(IDC_MAX_TIME), UINT(IDC_EXPOSURE)})
        MapNotify(id, EN_KILLFOCUS, [this] {
            if (m_standalone)
                Commit();
            else
                SetModified(true);
        });
    for (UINT id : {UINT(IDC_CUSTOM_FILTER), UINT(IDC_LOOKUP_TABLE)})
        MapNotify(id, BN_CLICKED, [this] {
            if (m_standalone)
                Commit();
            else
                SetModified(true);
        });
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The position is the high word read as signed: 0xFFFF is -1, one step down.
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

void CppPESetup::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(AddControl(IDC_CUSTOM_FILTER, new QCheckBox(QStringLiteral("Perform Custom Filter"))), 0,
                    0, 1, 4);
    grid->addWidget(AddControl(IDC_LOOKUP_TABLE, new QCheckBox(QStringLiteral("Perform Look Up Table"))), 1,
                    0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Max Total Time")), 2, 0);
    grid->addWidget(AddControl(IDC_MAX_TIME, new QLineEdit), 2, 1);
    // The steppers are not bound to the edits; OnSpin reads the edit, adds the step and writes it
    // back.
    grid->addWidget(AddControl(IDC_MAX_SPIN, new CSpinStepper), 2, 2);
    grid->addWidget(AddControl(IDC_MAX_UNIT, new QComboBox), 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Exposure Time")), 3, 0);
    grid->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit), 3, 1);
    grid->addWidget(AddControl(IDC_EXPOSURE_SPIN, new CSpinStepper), 3, 2);
    grid->addWidget(AddControl(IDC_EXPOSURE_UNIT, new QComboBox), 3, 3);
    grid->setRowStretch(4, 1);
}

BOOL CppPESetup::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    for (UINT id : {UINT(IDC_MAX_SPIN), UINT(IDC_EXPOSURE_SPIN)})
        if (CSpinStepper* spin = Stepper(id)) {
            // Each pair is seconds held and step: 1 at first, 10 after three seconds, 100 after
            // six.
            spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
            // The range is centred on 0 because the position is used as a relative step, not as a
            // value. Its ends also fit the 16 bits in which the scroll message carries the
            // position.
            spin->SetRange32(-32000, 32000);
            spin->SetPos32(0);
        }
    CExpSettings* s = Settings();
    int32_t custom = 0, table = 0;
    // Without settings the page keeps its initial time and unit, and both switches start off.
    if (s) {
        s->GetDoubleParam(EXP_PHOTON_MAXTIME, &maxTime);
        s->GetParam(EXP_PHOTON_MAXTIMEUNIT, &maxUnit);
        s->GetParam(EXP_CUSTOMFILTER_ENABLE, &custom);
        s->GetParam(EXP_LOOKUPTABLE_ENABLE, &table);
    }
    CheckDlgButton(IDC_CUSTOM_FILTER, custom ? 1 : 0);
    CheckDlgButton(IDC_LOOKUP_TABLE, table ? 1 : 0);
    // The units the controller offers; without a controller the exposure stays out of reach.
    ControllerFunctionTable* c = GetCurrentController();
    const bool units = c && SetupParamControl(GetControl(IDC_MAX_UNIT), c, kExposureUnitsParam) &&
                       SetupParamControl(GetControl(IDC_EXPOSURE_UNIT), c, kExposureUnitsParam);
    if (units) {
        // A stored unit the controller does not offer gives way to the one selected in the list.
        if (!SelectComboItemByData(ComboBox(IDC_MAX_UNIT), maxUnit))
            maxUnit = SelectedUnit(ComboBox(IDC_MAX_UNIT));
        m_exposureUnit = c->GetExposureUnits(c);
        if (!SelectComboItemByData(ComboBox(IDC_EXPOSURE_UNIT), m_exposureUnit)) {
            m_exposureUnit = SelectedUnit(ComboBox(IDC_EXPOSURE_UNIT));
            // The controller is switched to the unit the list shows, so that page and controller
            // count in the same one.
            c->SetExposureUnits(c, m_exposureUnit);
        }
    }
    for (UINT id : {UINT(IDC_EXPOSURE), UINT(IDC_EXPOSURE_SPIN), UINT(IDC_EXPOSURE_UNIT)})
        EnableControl(id, c != nullptr);
    // The units must be settled by now, because both the limits and the decimals depend on them.
    ShowMaxTime(maxTime);
    // ShowExposure also writes back, so an exposure outside the limits is corrected on the
    // controller as soon as the page opens.
    if (c) ShowExposure(c->GetExposureTime(c));
    return TRUE;
}

// The unit is recorded as its list text, which is what SelectUnit searches for on replay. Empty
// when nothing is selected.
QString CppPESetup::UnitText(bool exposure) const
{
    QWidget* control = GetControl(exposure ? IDC_EXPOSURE_UNIT : IDC_MAX_UNIT);
    auto* combo = qobject_cast<QComboBox*>(control);
    return combo && combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

double CppPESetup::ExposureTime() const
{
    ControllerFunctionTable* c = GetCurrentController();
    return c ? c->GetExposureTime(c) : 0.0;
}

void CppPESetup::ShowMaxTime(double value)
{
    // The member keeps the full value while the edit shows it rounded; a later Commit reads the
    // edit, so 1.239 in a unit with two decimals is stored as 1.24.
    maxTime = Clamped(value, maxUnit);
    SetDlgItemText(IDC_MAX_TIME, FormatTime(maxTime, maxUnit));
}

// Shows and sends in one step, so the edit and the controller get the same limited value. Does
// nothing without a controller.
void CppPESetup::ShowExposure(double value)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return;
    value = Clamped(value, m_exposureUnit);
    SetDlgItemText(IDC_EXPOSURE, FormatTime(value, m_exposureUnit));
    c->SetExposureTime(c, value);
}

void CppPESetup::OnUnit(bool exposure)
{
    const int32_t unit = SelectedUnit(ComboBox(exposure ? IDC_EXPOSURE_UNIT : IDC_MAX_UNIT));
    if (unit <= 0 || !HasExposureInfo()) return;
    // A reference to the member, so the assignment below changes the page's unit; the conversion
    // has to read the old one first.
    int32_t& old = exposure ? m_exposureUnit : maxUnit;
    ParamInfo info{};
    const double typed = ReadEdit(this, exposure ? IDC_EXPOSURE : IDC_MAX_TIME);
    // The typed time is kept and only its number changes: 1500 going from milliseconds to seconds
    // becomes 1.5, then is held within the new unit's limits if they are known.
    const double value = UnitInfo(unit, info) ? ConvertTimeUnitsClamped(typed, int16_t(old), int16_t(unit),
                                                                        info.minimum, info.maximum)
                                              : ConvertTimeUnits(typed, int16_t(old), int16_t(unit));
    old = unit;
    if (exposure) {
        ControllerFunctionTable* c = GetCurrentController();
        // The unit goes to the controller before the value, which would otherwise be taken in the
        // old unit. HasExposureInfo has already required a controller.
        c->SetExposureUnits(c, unit);
        ShowExposure(value);
    } else {
        ShowMaxTime(value);
    }
    Changed();
}

void CppPESetup::OnSpin(LPARAM control, int position)
{
    auto* widget = reinterpret_cast<QWidget*>(control);
    const bool exposure = widget == GetControl(IDC_EXPOSURE_SPIN);
    // Scroll messages from other controls are ignored, and so is position 0, which carries no
    // step.
    if ((!exposure && widget != GetControl(IDC_MAX_SPIN)) || position == 0) return;
    ParamInfo info{};
    const bool known = UnitInfo(exposure ? m_exposureUnit : maxUnit, info);
    // With 2.5 in the edit and an increment of 0.1, position -1 gives 2.4 and an accelerated 10
    // gives 3.5. Without limits from the controller the step is 0.1.
    double value =
        ReadEdit(this, exposure ? IDC_EXPOSURE : IDC_MAX_TIME) + position * (known ? info.increment : 0.1);
    if (known) value = std::clamp(value, info.minimum, info.maximum);
    if (exposure)
        ShowExposure(value);
    else
        ShowMaxTime(value);
    // Back to 0 so that the next position is a relative step again; left at 1, a second click
    // would arrive as 2 and count double.
    if (CSpinStepper* spin = Stepper(exposure ? IDC_EXPOSURE_SPIN : IDC_MAX_SPIN)) spin->SetPos32(0);
    Changed();
}

bool CppPESetup::SelectUnit(bool exposure, const QString& text)
{
    const UINT id = exposure ? IDC_EXPOSURE_UNIT : IDC_MAX_UNIT;
    auto* combo = qobject_cast<QComboBox*>(GetControl(id));
    if (!combo) return false;
    int index = combo->findText(text, Qt::MatchFixedString); // case-insensitive
    // The text is tried as given first, then without surrounding blanks, so " ms " still finds
    // "ms".
    if (index < 0) index = combo->findText(text.trimmed(), Qt::MatchFixedString);
    if (index < 0) return false;
    ComboBox(id).SetCurSel(index);
    // Goes through the same handler as a choice by the user, so the time in the edit is converted
    // to the new unit.
    OnUnit(exposure);
    return true;
}

// A value outside the limits is clamped and still answers true; false means only that the page has
// no window to hold it.
bool CppPESetup::SetPEMaxTime(double value)
{
    if (!IsWindow()) return false;
    ShowMaxTime(value);
    Changed();
    return true;
}

bool CppPESetup::SetPEMaxTimeUnits(const QString& unit)
{
    return IsWindow() && SelectUnit(false, unit);
}

bool CppPESetup::SetET(double value)
{
    // Refused without a controller, because ShowExposure would drop the value silently.
    if (!IsWindow() || !GetCurrentController()) return false;
    ShowExposure(value);
    Changed();
    return true;
}

bool CppPESetup::SetETUnits(const QString& unit)
{
    return IsWindow() && GetCurrentController() && SelectUnit(true, unit);
}

// A page standing alone has no sheet whose Apply could save the change later, so it is written
// now.
void CppPESetup::Changed()
{
    SetModified(true);
    if (m_standalone) Commit();
}

void CppPESetup::Commit()
{
    // Read from the edit again, since a typed value reaches the member only here.
    maxTime = Clamped(ReadEdit(this, IDC_MAX_TIME), maxUnit);
    if (CExpSettings* s = Settings()) {
        s->SetDoubleParam(EXP_PHOTON_MAXTIME, maxTime);
        s->SetParam(EXP_PHOTON_MAXTIMEUNIT, maxUnit);
        s->SetParam(EXP_CUSTOMFILTER_ENABLE, IsDlgButtonChecked(IDC_CUSTOM_FILTER) ? 1 : 0);
        s->SetParam(EXP_LOOKUPTABLE_ENABLE, IsDlgButtonChecked(IDC_LOOKUP_TABLE) ? 1 : 0);
    }
    // A typed exposure reaches the controller too, not only one set by unit or spin.
    QWidget* exposure = GetControl(IDC_EXPOSURE);
    if (ControllerFunctionTable* c = GetCurrentController(); c && exposure && exposure->isEnabled())
        c->SetExposureTime(c, Clamped(ReadEdit(this, IDC_EXPOSURE), m_exposureUnit));
}

BOOL CppPESetup::OnApply()
{
    // Must come before recording: the recorded values are taken from maxTime and from the
    // controller, which Commit has just updated.
    Commit();
    if (IsMacroRecording() && !m_standalone) {
        // The object is declared once, ahead of its first lines; later Applies reuse the name.
        if (!IsDeclared()) RecordDeclaration(nullptr);
        MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), kApply, 0, true);
    }
    return CQVPropPage::OnApply();
}

void CppPESetup::RecordDeclaration(const com::Guid*)
{
    if (!IsMacroRecording()) return;
    // Declared as the page alone: its lines then replay to the settings without a sheet.
    SetObjectName(MakeMacroObjectName(nullptr));
    // Both %1 places take the same name, so the line declares the variable and creates the object
    // in it.
    RecordMacroLine(
        QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.ppPESetup\")").arg(GetObjectName()));
    SetDeclared(true);
}

com::HRESULT CppPESetup::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                      com::CallArgs& args)
{
    bool done = false;
    switch (member.memid) {
    case kSetPEMaxTime:
        done = SetPEMaxTime(args.R8(0));
        break;
    case kSetPEMaxTimeUnits:
        done = SetPEMaxTimeUnits(args.Str(0));
        break;
    case kSetET:
        done = SetET(args.R8(0));
        break;
    case kSetETUnits:
        done = SetETUnits(args.Str(0));
        break;
    default:
        return CQVPropPage::InvokeMember(member, kind, args);
    }
    // A refused value is an ordinary False result; the call itself still succeeds, so the script
    // does not stop with an error.
    args.Result() = com::Variant::Bool(done);
    return com::S_OK;
}

// ---- the sheet ----

CpsPhotonEstimation::CpsPhotonEstimation(const QString& caption, CWnd* parent, UINT firstPage)
    : CQVPropSheet(caption, parent, firstPage), m_setup(std::make_unique<CppPESetup>()),
      m_filter(std::make_unique<CppPEFilterMatrix>()), m_table(std::make_unique<CppLookUpTable>())
{
    // The page order is Setup, filter, look-up table. The members own the pages.
    AddPage(m_setup.get());
    AddPage(m_filter.get());
    AddPage(m_table.get());
}

CpsPhotonEstimation::~CpsPhotonEstimation() = default;

// ---- script classes ----

namespace {

// A page a script created alone: a hidden window of its own, its close box hides it, and the
// last reference destroys it. It leaves the menu command of its sheet alone.
template <class Base> class StandalonePage final : public Base
{
public:
    StandalonePage()
    {
        // Compiled only for operation pages, which carry the menu command id.
        if constexpr (std::is_base_of_v<CppImProcBase, Base>) this->m_commandId = UINT(-1);
    }
    bool Open()
    {
        IImProcHost* host = GetImProcHost();
        if (!this->Create(host ? host->MainWindow() : nullptr, false)) return false;
        this->GetSafeHwnd()->setWindowTitle(this->GetCaption());
        return true;
    }

protected:
    // Hidden rather than destroyed, because a script may still hold the page and its setters need
    // the window.
    void OnClose() override { this->ShowWindow(SW_HIDE); }
    void OnFinalRelease() override
    {
        // The window goes before the object it belongs to. The object then deletes itself, so it
        // must have been made with new, as CreatePage does.
        if (this->IsWindow()) this->DestroyWindow();
        delete this;
    }
};

template <class Page> com::HRESULT CreatePage(com::ComPtr<com::Dispatch>& out, bool standaloneSetup)
{
    auto* page = new StandalonePage<Page>;
    if constexpr (std::is_same_v<Page, CppPESetup>) page->SetStandalone(standaloneSetup);
    if (!page->Open()) {
        // No reference has been handed out yet, so the page is deleted directly instead of through
        // OnFinalRelease.
        delete page;
        return com::E_FAIL;
    }
    out = com::ComPtr<com::Dispatch>(page);
    return com::S_OK;
}

} // namespace

com::HRESULT CreatePhotonEstimationObject(com::ComPtr<com::Dispatch>& out)
{
    IImProcHost* host = GetImProcHost();
    CWnd* parent = host ? host->MainWindow() : nullptr;
    auto* sheet = new CpsPhotonEstimation(QStringLiteral("Custom Filter"), parent, 0);
    // Unlike the single pages, the sheet is visible unless the program itself runs hidden.
    if (!sheet->Create(parent, !(host && host->IsHidden()))) {
        delete sheet;
        return com::E_FAIL;
    }
    sheet->SetOwnedByClient();
    out = com::ComPtr<com::Dispatch>(sheet);
    return com::S_OK;
}

com::HRESULT CreatePESetupObject(com::ComPtr<com::Dispatch>& out)
{
    // True makes the page write each change at once, as no sheet will apply it.
    return CreatePage<CppPESetup>(out, true);
}

com::HRESULT CreateLookUpTableObject(com::ComPtr<com::Dispatch>& out)
{
    // The flag has no effect here, since CreatePage uses it for the Setup page alone.
    return CreatePage<CppLookUpTable>(out, false);
}

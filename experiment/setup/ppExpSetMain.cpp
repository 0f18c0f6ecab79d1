// The Main page of the experiment setup sheet.
#include "experiment/setup/ppExpSetMain.h"

#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/NonGatedExposure.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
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
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

using namespace fw;
using namespace ui;

// Links the page's controls to the camera controller: change handlers check what is typed, clicked
// or dragged and write it to the controller, and refresh methods read the controller back into the
// controls. The controller, found through the owning sheet at each use, holds the settings, while
// the page keeps only the gain parameter ids and range, the last parsed exposure and a slider
// guard flag. Writing text to a box runs the same handler as typing, so several methods depend on
// the order of their writes. Automation calls work the controls too, and the macro tables name
// those same calls for recording.
IMPLEMENT_DYNAMIC(CppExpSetMain, CQVPropPage)

namespace {

// The cast gives null when the service is absent or is not a CExpSettings, so callers test the
// result before use.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// These steppers serve only as sources of up and down steps; the real numbers stay in the
// controller. OnInitDialog sets them all up alike.
constexpr UINT kSpinIds[] = {CppExpSetMain::IDC_IMAGES_SPIN, CppExpSetMain::IDC_ACCUMS_SPIN,
                             CppExpSetMain::IDC_GAIN_SPIN};

// --- automation ---
enum Member : com::DISPID
{
    // The ids run on from 101, so kEnableAvalancheGain is 117. Inserting a member in the middle
    // renumbers those after it and breaks clients that hold on to an id; add new ones at the end.
    kSetUseROI = 101,
    kSetUseFull,
    kSetET,
    kSetETUnits,
    kNumberOfShots,
    kNumberOfAccums,
    kSelectSoftwareAccum,
    kSelectHardwareAccum,
    kSelectAmplifierHighCapacity,
    kSelectAmplifierLowNoise,
    kIntensifierGain,
    kAvalancheGain,
    kSelectIntensifierShutterMode,
    kSelectIntensifierGateMode,
    kSelectIntensifierSafeMode,
    kSetFastPulseOpt,
    kEnableAvalancheGain,
};
constexpr com::ParamInfo kDouble[] = {{"Value", com::VT_R8}};
constexpr com::ParamInfo kLong[] = {{"Value", com::VT_I4}};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
// The names must match the method names in kEntries, because a recorded macro is played back
// through this table. The ids lead to the cases in InvokeMember, so a new member needs a row here
// and a case there.
constexpr com::MemberInfo kMembers[] = {
    {"SetUseROI", kSetUseROI, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SetUseFull", kSetUseFull, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SetET", kSetET, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
    {"SetETUnits", kSetETUnits, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"NumberOfShots", kNumberOfShots, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"NumberOfAccums", kNumberOfAccums, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SelectSoftwareAccum", kSelectSoftwareAccum, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectHardwareAccum", kSelectHardwareAccum, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectAmplifierHighCapacity", kSelectAmplifierHighCapacity, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectAmplifierLowNoise", kSelectAmplifierLowNoise, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"IntensifierGain", kIntensifierGain, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"AvalancheGain", kAvalancheGain, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"SelectIntensifierShutterMode", kSelectIntensifierShutterMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectIntensifierGateMode", kSelectIntensifierGateMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectIntensifierSafeMode", kSelectIntensifierSafeMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SetFastPulseOpt", kSetFastPulseOpt, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"EnableAvalancheGain", kEnableAvalancheGain, com::INVOKE_FUNC, com::VT_BOOL, kBool},
};
// Chains to the base page's interface, in the same way that InvokeMember hands ids it does not
// know to the base class.
const com::InterfaceInfo kInterface{"IppExpSetMain",
                                    automation::LumetraGuid(0x0041, 2),
                                    "Experiment setup Main page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// --- recording ---
bool LastExposureArg(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    // Returns true and leaves the output unset when the recorder is not this page, and false once
    // the value has been filled in.
    auto* page = dynamic_cast<CppExpSetMain*>(&owner);
    if (!page) return true;
    out = MacroValue::Real(page->LastExposure());
    return false;
}

ControllerFunctionTable* PageController(MacroRecorder& owner)
{
    // Repeats the page's own lookup for the skip tests, which are free functions given only a
    // MacroRecorder. The result is null if the owner is not this page, has no sheet, or the sheet
    // is of another type.
    auto* page = dynamic_cast<CppExpSetMain*>(&owner);
    auto* sheet = page ? dynamic_cast<CpsExpSet*>(page->GetOwnerSheet()) : nullptr;
    return sheet ? sheet->Controller() : nullptr;
}

bool SkipUnlessIntensifierGain(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t, int)
{
    // True means the entry is skipped. The entry stands only when the controller reports head type
    // 1 and describes an intensifier gain. The null test comes first because the later terms call
    // through the pointer.
    ControllerFunctionTable* c = PageController(owner);
    int32_t head = 0;
    ParamInfo info{};
    return !c || c->GetParam(c, ostrel::EXP_HD_TYPE, &head) != 1 || head != 1 ||
           !c->GetParamInfo(c, ostrel::EXP_INTENSIFER_GAIN, &info);
}

bool SkipUnlessAvalancheGain(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t, int)
{
    // Looks only at whether the controller describes the avalanche gain parameter. Together with
    // the test above it decides under which name a change in the shared gain box is recorded.
    ControllerFunctionTable* c = PageController(owner);
    ParamInfo info{};
    return !c || !c->GetParamInfo(c, ostrel::EXP_AVGAIN, &info);
}

constexpr MacroMapEntry Plain(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{.firstId = id, .methodName = method, .helpText = help};
}
constexpr MacroMapEntry Edit(UINT id, const char* method, const char* help, MacroSkipTest skip = nullptr)
{
    // The skip test defaults to null, so a plain count box needs no condition; only the two gain
    // entries pass one.
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_EDIT_UINT,
                         .argCount = 1,
                         .methodName = method,
                         .helpText = help,
                         .flags = MMF_REPLACE_SAME_HEAD,
                         .skipTest = skip};
}
constexpr MacroMapEntry Check(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{
        .firstId = id, .valueType = MMT_CHECK, .argCount = 1, .methodName = method, .helpText = help};
}

// IDC_GAIN has two entries because one box serves both kinds of gain, and their skip tests tell
// them apart. The exposure entry takes its argument from LastExposureArg instead of from the box.
// MacroMapEnd must stay last, as it closes the table.
constexpr MacroMapEntry kEntries[] = {
    Edit(CppExpSetMain::IDC_IMAGES, "NumberOfShots", "Number of Images/Spectra to collect is %d"),
    Plain(CppExpSetMain::IDC_USE_ROI, "SetUseROI", "Use ROI setup for readout"),
    Plain(CppExpSetMain::IDC_USE_FULL, "SetUseFull", "Use full chip for readout"),
    MacroMapEntry{.firstId = CppExpSetMain::IDC_EXPOSURE,
                  .valueType = MMT_F64,
                  .argCount = 1,
                  .argumentProvider = LastExposureArg,
                  .methodName = "SetET",
                  .helpText = "Set Exposure Time to %f",
                  .flags = MMF_REPLACE_SAME_HEAD},
    MacroMapEntry{.firstId = CppExpSetMain::IDC_UNITS,
                  .valueType = MMT_COMBO_DATA,
                  .argCount = 1,
                  .methodName = "SetETUnits",
                  .helpText = "Set ET Units"},
    Edit(CppExpSetMain::IDC_ACCUMS, "NumberOfAccums", "Number of Accumulations is %d"),
    Plain(CppExpSetMain::IDC_SOFTWARE, "SelectSoftwareAccum", "Use Software Accumulation"),
    Plain(CppExpSetMain::IDC_HARDWARE, "SelectHardwareAccum", "Use Hardware Accumulation"),
    Plain(CppExpSetMain::IDC_HIGH_CAPACITY, "SelectAmplifierHighCapacity",
          "Use Amplifier High Capacity mode"),
    Plain(CppExpSetMain::IDC_LOW_NOISE, "SelectAmplifierLowNoise", "Use Amplifier Low Noise mode"),
    Edit(CppExpSetMain::IDC_GAIN, "IntensifierGain", "Intensifier Gain set to %d", SkipUnlessIntensifierGain),
    Edit(CppExpSetMain::IDC_GAIN, "AvalancheGain", "Avalanche Gain set to %d", SkipUnlessAvalancheGain),
    Plain(CppExpSetMain::IDC_SHUTTER_MODE, "SelectIntensifierShutterMode",
          "Use Intensifier Shutter(CW) mode"),
    Plain(CppExpSetMain::IDC_GATE_MODE, "SelectIntensifierGateMode", "Use Intensifier Gate Mode"),
    Plain(CppExpSetMain::IDC_SAFE_MODE, "SelectIntensifierSafeMode", "Use Intensifier Safe Mode"),
    Check(CppExpSetMain::IDC_FAST_PULSE, "SetFastPulseOpt", "Fast pulser enabled = %s"),
    Check(CppExpSetMain::IDC_AVALANCHE_ENABLE, "EnableAvalancheGain", "Avalanche Gain enabled = %s"),
    MacroMapEnd()};

QString FormatTime(double value, int16_t unit)
{
    // The unit sets the number of decimals: with three, 0.5 becomes 0.500. The text goes into the
    // exposure box and is read back by ParseExposure, so it has to stay in a form that the pattern
    // there accepts.
    return QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(unit), value));
}

// A decimal number, optionally followed by nothing but a decimal point ("2." is 2).
bool ParseExposure(const QString& text, double& value)
{
    // Static, so the pattern is compiled once and not at every keystroke. It is anchored at the
    // start only; what follows the number is judged separately below.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return false;
    // For "1.5." the pattern takes "1.5" and leaves ".", which is allowed. For "2 ms" it leaves "
    // ms", so the text is refused and value stays as the caller set it.
    const QString rest = text.mid(m.capturedEnd());
    if (!rest.isEmpty() && rest != QStringLiteral(".")) return false;
    // Only the matched part is converted, with leading blanks removed, so a stray final point
    // never reaches the conversion.
    value = win32::AtofC(m.captured(0).trimmed().toStdString());
    return true;
}

} // namespace

const MacroMap CppExpSetMain::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

// Handlers are bound by control id here, before CreateControls has made the controls. They look up
// the controller when they run, so the page can be constructed before it belongs to a sheet.
CppExpSetMain::CppExpSetMain() : CExpSetPage(863, QStringLiteral("Main"), &kInterface)
{
    MapNotify(IDC_EXPOSURE, EN_CHANGE, [this] { OnExposureChange(); });
    // While typing, OnExposureChange limits the stored value but leaves the text alone. Leaving
    // the box brings the two together: if 5000 was typed against a maximum of 1000, the controller
    // holds 1000 and that is what is offered for display.
    MapNotify(IDC_EXPOSURE, EN_KILLFOCUS, [this] {
        if (ControllerFunctionTable* c = Controller())
            ::ShowStoredDecimal(this, IDC_EXPOSURE, c->GetExposureTime(c),
                                FormatTime(c->GetExposureTime(c), int16_t(c->GetExposureUnits(c))));
    });
    MapNotify(IDC_UNITS, CBN_SELCHANGE, [this] { OnUnitsChange(); });
    MapNotify(IDC_IMAGES, EN_CHANGE, [this] { OnImagesChange(); });
    MapNotify(IDC_ACCUMS, EN_CHANGE, [this] { OnAccumsChange(); });
    MapNotify(IDC_GAIN, EN_CHANGE, [this] { OnGainChange(); });
    // Leaving a count shows what the controller holds.
    for (UINT id : {UINT(IDC_IMAGES), UINT(IDC_ACCUMS), UINT(IDC_GAIN)})
        MapNotify(id, EN_KILLFOCUS, [this, id] { ShowStoredCount(id); });
    MapNotify(IDC_USE_FULL, BN_CLICKED, [this] { OnUseFull(); });
    MapNotify(IDC_USE_ROI, BN_CLICKED, [this] { OnUseRoi(); });
    MapNotify(IDC_HARDWARE, BN_CLICKED, [this] { OnAccumKind(true); });
    MapNotify(IDC_SOFTWARE, BN_CLICKED, [this] { OnAccumKind(false); });
    // The values 2 for high capacity and 1 for low noise are the ones FillAll tests when it sets
    // these buttons, so both places must change together.
    MapNotify(IDC_HIGH_CAPACITY, BN_CLICKED, [this] { OnAmplifier(2); });
    MapNotify(IDC_LOW_NOISE, BN_CLICKED, [this] { OnAmplifier(1); });
    // Shutter is 2, gate is 1 and safe is 0. FillAll decodes the same numbers and treats any value
    // other than 1 or 2 as safe mode.
    MapNotify(IDC_SHUTTER_MODE, BN_CLICKED, [this] { OnIntensifierMode(2); });
    MapNotify(IDC_GATE_MODE, BN_CLICKED, [this] { OnIntensifierMode(1); });
    MapNotify(IDC_SAFE_MODE, BN_CLICKED, [this] { OnIntensifierMode(0); });
    MapNotify(IDC_FAST_PULSE, BN_CLICKED, [this] {
        if (ControllerFunctionTable* c = Controller())
            c->SetParam(c, ostrel::EXP_FAST_PULSE_ENABLE, IsDlgButtonChecked(IDC_FAST_PULSE) ? 1 : 0);
    });
    // This parameter uses 2 for on and 1 for off, unlike the fast pulse option with its 1 and 0.
    // FillAll accordingly ticks the box only when it reads 2.
    MapNotify(IDC_AVALANCHE_ENABLE, BN_CLICKED, [this] {
        if (ControllerFunctionTable* c = Controller())
            c->SetParam(c, ostrel::EXP_AVGAIN_ENABLED, IsDlgButtonChecked(IDC_AVALANCHE_ENABLE) ? 2 : 1);
    });
    // The message carries the sending widget in lParam, so other scroll sources are ignored. The
    // flag shuts out moves made by the page itself; without it, placing the slider for a typed
    // value would replace that value with the nearest slider step.
    MapMessage(WM_HSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (reinterpret_cast<QWidget*>(lParam) == GetControl(IDC_EXPOSURE_SLIDER) && !m_settingSlider)
            OnSlider(HIWORD(wParam));
        return 0;
    });
    // The high word is a signed step, so the cast matters: 0xFFFF must arrive as -1 and not as
    // 65535. OnSpin works out from lParam which stepper sent it.
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

ControllerFunctionTable* CppExpSetMain::Controller() const
{
    // Looked up afresh at each call and not cached, so the page follows whatever controller the
    // sheet has. Null is a normal answer, and callers have to allow for it.
    CpsExpSet* sheet = Sheet();
    return sheet ? sheet->Controller() : nullptr;
}

bool CppExpSetMain::Offers(int32_t id, ParamInfo* info) const
{
    ControllerFunctionTable* c = Controller();
    // The controller call needs somewhere to write, so the scratch record serves callers that only
    // want a yes or no.
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

int32_t CppExpSetMain::ReadParam(int32_t id, int32_t fallback) const
{
    ControllerFunctionTable* c = Controller();
    int32_t value = fallback;
    // Returns the fallback itself and not value, since a failed read might have altered value.
    // Only a result of 1 counts as success.
    if (!c || c->GetParam(c, id, &value) != 1) return fallback;
    return value;
}

bool CppExpSetMain::Zenlux() const
{
    IExpSetupHost* host = GetExpSetupHost();
    return host && host->IsZenluxMode();
}

void CppExpSetMain::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);

    auto* exposure = new QGroupBox(QStringLiteral("Exposure Time"));
    AddControl(IDC_EXPOSURE_GROUP, exposure);
    auto* exposureRow = new QGridLayout(exposure);
    exposureRow->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit), 0, 0);
    exposureRow->addWidget(AddControl(IDC_UNITS, new QComboBox), 0, 1);
    auto* slider = new QSlider(Qt::Horizontal);
    exposureRow->addWidget(AddControl(IDC_EXPOSURE_SLIDER, slider), 1, 0, 1, 2);
    page->addWidget(exposure);

    auto* images = new QHBoxLayout;
    images->addWidget(AddControl(IDC_IMAGES_LABEL, new QLabel(QStringLiteral("Number of Images"))));
    images->addWidget(AddControl(IDC_IMAGES, new QLineEdit));
    images->addWidget(AddControl(IDC_IMAGES_SPIN, new CSpinStepper));
    page->addLayout(images);

    // The two readout buttons get a container of their own. Qt makes radio buttons with the same
    // parent exclude each other, so each pair or set on this page needs a separate parent;
    // otherwise choosing the full chip could clear a button of another set.
    auto* readout = new QWidget;
    auto* readoutRow = new QGridLayout(readout);
    readoutRow->setContentsMargins(0, 0, 0, 0);
    readoutRow->addWidget(AddControl(IDC_USE_FULL, new QRadioButton(QStringLiteral("Use Full Chip"))), 0, 0);
    readoutRow->addWidget(AddControl(IDC_USE_ROI, new QRadioButton(QStringLiteral("Use Region Of Interest"))),
                          1, 0);
    readoutRow->addWidget(AddControl(IDC_READOUT_SIZE, new QLabel), 0, 1);
    readoutRow->addWidget(
        AddControl(IDC_VIRTUAL_CHIP, new QLabel(QStringLiteral("Virtual Chip Mode Will Only"))), 1, 1);
    page->addWidget(readout);

    auto* accums = new QGroupBox(QStringLiteral("Accumulations"));
    AddControl(IDC_ACCUM_GROUP, accums);
    auto* accumRow = new QGridLayout(accums);
    accumRow->addWidget(AddControl(IDC_ACCUMS, new QLineEdit), 0, 0);
    accumRow->addWidget(AddControl(IDC_ACCUMS_SPIN, new CSpinStepper), 0, 1);
    accumRow->addWidget(AddControl(IDC_HARDWARE, new QRadioButton(QStringLiteral("Hardware "))), 0, 2);
    accumRow->addWidget(AddControl(IDC_SOFTWARE, new QRadioButton(QStringLiteral("Software "))), 0, 3);
    page->addWidget(accums);

    auto* amplifier = new QGroupBox(QStringLiteral("Amplifier"));
    AddControl(IDC_AMP_GROUP, amplifier);
    auto* ampRow = new QHBoxLayout(amplifier);
    ampRow->addWidget(AddControl(IDC_HIGH_CAPACITY, new QRadioButton(QStringLiteral("High Capacity"))));
    ampRow->addWidget(AddControl(IDC_LOW_NOISE, new QRadioButton(QStringLiteral("Low Noise"))));
    page->addWidget(amplifier);

    auto* intensifier = new QGroupBox(QStringLiteral("Intensifier"));
    AddControl(IDC_INTENSIFIER_GROUP, intensifier);
    auto* modeRow = new QGridLayout(intensifier);
    modeRow->addWidget(AddControl(IDC_SHUTTER_MODE, new QRadioButton(QStringLiteral("Shutter Mode"))), 0, 0);
    modeRow->addWidget(AddControl(IDC_GATE_MODE, new QRadioButton(QStringLiteral("Gate Mode"))), 0, 1);
    modeRow->addWidget(AddControl(IDC_SAFE_MODE, new QRadioButton(QStringLiteral("Safe Mode"))), 0, 2);
    modeRow->addWidget(AddControl(IDC_FAST_PULSE, new QCheckBox(QStringLiteral("Enable Fast Pulse Option"))),
                       1, 0, 1, 3);
    page->addWidget(intensifier);

    auto* avalanche = new QGroupBox(QStringLiteral("Avalanche Gain"));
    AddControl(IDC_AVALANCHE_GROUP, avalanche);
    auto* avRow = new QHBoxLayout(avalanche);
    avRow->addWidget(AddControl(IDC_AVALANCHE_ENABLE, new QCheckBox(QStringLiteral("Enable"))));
    page->addWidget(avalanche);

    auto* gain = new QHBoxLayout;
    gain->addWidget(AddControl(IDC_GAIN_LABEL, new QLabel(QStringLiteral("Gain:"))));
    gain->addWidget(AddControl(IDC_GAIN, new QLineEdit));
    gain->addWidget(AddControl(IDC_GAIN_SPIN, new CSpinStepper));
    gain->addStretch(1);
    page->addLayout(gain);

    page->addWidget(
        AddControl(IDC_STROBIX_NOTE, new QLabel(QStringLiteral("** Using Strobix Gate Preferences **"))));
    page->addStretch(1);

    // Parts that depend on the hardware start hidden, and FillAll shows the ones the controller
    // offers. A new optional control belongs in this list as well, or it would show on systems
    // that lack the feature.
    for (UINT id :
         {UINT(IDC_AMP_GROUP), UINT(IDC_INTENSIFIER_GROUP), UINT(IDC_AVALANCHE_GROUP), UINT(IDC_GAIN_LABEL),
          UINT(IDC_GAIN), UINT(IDC_GAIN_SPIN), UINT(IDC_STROBIX_NOTE), UINT(IDC_VIRTUAL_CHIP)})
        ShowControl(id, false);
}

BOOL CppExpSetMain::OnInitDialog()
{
    // The declaration is recorded before the base class and the filling of the controls run, so
    // that it stands ahead of anything they might record.
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    CpsExpSet* sheet = Sheet();
    ShowControl(IDC_STROBIX_NOTE, sheet && sheet->m_gatingAvailable);
    for (UINT id : kSpinIds) {
        if (CSpinStepper* spin = Stepper(id)) {
            // The position has no link to the count shown beside it; a wide range centred on zero
            // just leaves room to step both ways. Holding the button speeds the steps up from 1 to
            // 10 and then to 100.
            spin->SetRange32(-32000, 32000);
            spin->SetPos32(0);
            spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        }
    }
    FillControls();
    return TRUE;
}

BOOL CppExpSetMain::OnSetActive()
{
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    if (!sheet) return TRUE;
    ShowControl(IDC_STROBIX_NOTE, sheet->m_gatingAvailable);
    // A full refill happens only when the sheet has flagged this page, for instance after a set-up
    // was loaded. The lines below run at each activation, because other pages can change what they
    // show.
    if (sheet->TakeRefresh(CpsExpSet::kRefreshMain)) FillControls();
    // Stays 0 when there are no settings or the read fails, which gives the label for images.
    int32_t roiMode = 0;
    if (CExpSettings* s = Settings()) s->GetParam(EXP_ROIMODE, &roiMode);
    SetDlgItemText(IDC_IMAGES_LABEL,
                   roiMode == 0 ? QStringLiteral("Number of Images") : QStringLiteral("Number of Spectra"));
    sheet->GetPointCounts(&sheet->m_xPoints, &sheet->m_yPoints);
    ShowReadoutChoice();
    // In this mode the full chip button is disabled and the note beside the ROI button appears.
    // OnUseRoi tests the same parameter.
    const bool virtualChip = ReadParam(ostrel::EXP_SPECIAL_FAST_RDOUT) == 1;
    EnableControl(IDC_USE_FULL, !virtualChip);
    ShowControl(IDC_VIRTUAL_CHIP, virtualChip);
    return TRUE;
}

bool CppExpSetMain::UnitRange(double& minimum, double& maximum, double& increment) const
{
    // The defaults are set before anything can fail. OnExposureChange and OnSlider ignore the
    // result and work with whatever is here, so on false they still get a range of 0 to 1000 in
    // steps of 0.1.
    minimum = 0.0;
    maximum = 1000.0;
    increment = 0.1;
    ControllerFunctionTable* c = Controller();
    if (!c || !Offers(ostrel::EXP_EXPOSURE)) return false;
    ParamInfo info{};
    // The range is asked for in the controller's current unit, so a caller that changes the unit
    // must do so before calling this.
    if (!GetExposureUnitRange(c, int16_t(c->GetExposureUnits(c)), info)) return false;
    minimum = info.minimum;
    maximum = info.maximum;
    increment = info.increment;
    return true;
}

void CppExpSetMain::SetSlider(int position)
{
    // The flag is raised around the move so that the WM_HSCROLL handler ignores it. With a step of
    // 0.1, a typed 0.26 puts the slider at 3; unguarded, that would come back as an exposure of
    // 0.3.
    m_settingSlider = true;
    Slider(IDC_EXPOSURE_SLIDER).SetPos(position);
    m_settingSlider = false;
}

void CppExpSetMain::FillAll()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // Units.
    if (SetupParamControl(GetControl(IDC_UNITS), c, OSTREL_PARAM_EXPOSURE_UNITS)) {
        CComboBox units = ComboBox(IDC_UNITS);
        if (!units.SelectItemData(c->GetExposureUnits(c))) {
            ParamInfo info{};
            c->GetParamInfo(c, OSTREL_PARAM_EXPOSURE_UNITS, &info);
            if (units.SelectItemData(std::intptr_t(info.defaultValue)))
                c->SetExposureUnits(c, int32_t(info.defaultValue));
        }
    }
    SetDlgItemInt(IDC_IMAGES, (c->*ostrel::alias::GetFrameCount)(c));
    // The ordinary count is read first and stays as the fallback; in Zenlux mode it is replaced by
    // the separate Zenlux count. StoredAccumulations and OnSpin read it the same way.
    int32_t accums = c->GetAccumulations(c);
    if (Zenlux()) c->GetParam(c, kZenluxAccumCount, &accums);
    SetDlgItemInt(IDC_ACCUMS, accums);
    if (Offers(ostrel::EXP_EXPOSURE)) {
        ShowExposure();
    } else {
        for (UINT id :
             {UINT(IDC_EXPOSURE_GROUP), UINT(IDC_EXPOSURE), UINT(IDC_EXPOSURE_SLIDER), UINT(IDC_UNITS)})
            ShowControl(id, false);
    }
    ShowReadoutChoice();

    // Accumulation kind.
    const int32_t kindId = Zenlux() ? kZenluxAccumKind : int32_t(ostrel::EXP_HW_ACCUM);
    const bool kindShown = Offers(kindId);
    if (kindShown) {
        const bool hardware = Zenlux() ? ReadParam(kZenluxAccumKind) == 1 : c->GetHwAccumulation(c) == 1;
        CheckRadioButton(IDC_HARDWARE, IDC_SOFTWARE, hardware ? IDC_HARDWARE : IDC_SOFTWARE);
    }
    ShowControl(IDC_HARDWARE, kindShown);
    ShowControl(IDC_SOFTWARE, kindShown);

    if (ReadParam(ostrel::EXP_HD_TYPE) == 1) {
        for (UINT id :
             {UINT(IDC_INTENSIFIER_GROUP), UINT(IDC_SHUTTER_MODE), UINT(IDC_GATE_MODE), UINT(IDC_SAFE_MODE)})
            ShowControl(id, true);
        const int32_t mode = ReadParam(ostrel::EXP_SHT_GATE_MODE);
        CheckRadioButton(IDC_SHUTTER_MODE, IDC_SAFE_MODE,
                         mode == 1   ? IDC_GATE_MODE
                         : mode == 2 ? IDC_SHUTTER_MODE
                                     : IDC_SAFE_MODE);
        // Called once the mode button is set. It may change the exposure and unit that were shown
        // above, and it also decides whether those controls are enabled.
        UpdateGatePreferences();
        ParamInfo info{};
        if (Offers(ostrel::EXP_INTENSIFER_GAIN, &info)) {
            // The intensifier gain is written and read through one parameter, whereas the
            // avalanche gain below uses two. The ids and the range must be set before the box is
            // filled, since filling it runs OnGainChange, which uses them all.
            m_gainParam = m_gainReadBack = ostrel::EXP_INTENSIFER_GAIN;
            for (UINT id : {UINT(IDC_GAIN_LABEL), UINT(IDC_GAIN), UINT(IDC_GAIN_SPIN)})
                ShowControl(id, true);
            m_gainMin = int16_t(info.minimum);
            m_gainMax = int16_t(info.maximum);
            SetDlgItemInt(IDC_GAIN, ReadParam(m_gainReadBack));
        }
        // The option can be used only in gate mode, and its stored state is read only then.
        // Otherwise the box is still shown, but disabled.
        const bool fast = Offers(ostrel::EXP_FAST_PULSE_ENABLE) && mode == 1;
        if (fast) CheckDlgButton(IDC_FAST_PULSE, ReadParam(ostrel::EXP_FAST_PULSE_ENABLE) ? 1 : 0);
        EnableControl(IDC_FAST_PULSE, fast);
        ShowControl(IDC_FAST_PULSE, true);
    } else {
        ShowControl(IDC_INTENSIFIER_GROUP, false);
        ParamInfo info{};
        if (Offers(ostrel::EXP_AVGAIN, &info)) {
            m_gainParam = ostrel::EXP_AVGAIN;
            // The gain is written to one parameter and read back from another, the set point. Code
            // that shows or steps the gain must read m_gainReadBack, not m_gainParam.
            m_gainReadBack = ostrel::EXP_AVGAIN_SETPOINT;
            for (UINT id : {UINT(IDC_AVALANCHE_GROUP), UINT(IDC_GAIN_LABEL), UINT(IDC_GAIN),
                            UINT(IDC_GAIN_SPIN), UINT(IDC_AVALANCHE_ENABLE)})
                ShowControl(id, true);
            m_gainMin = int16_t(info.minimum);
            m_gainMax = int16_t(info.maximum);
            SetDlgItemInt(IDC_GAIN, ReadParam(m_gainReadBack));
            CheckDlgButton(IDC_AVALANCHE_ENABLE, ReadParam(ostrel::EXP_AVGAIN_ENABLED) == 2 ? 1 : 0);
        }
    }

    ParamInfo amp{};
    if (Offers(OSTREL_PARAM_READOUT_AMP, &amp)) {
        for (UINT id : {UINT(IDC_AMP_GROUP), UINT(IDC_HIGH_CAPACITY), UINT(IDC_LOW_NOISE)}) {
            ShowControl(id, true);
            // A controller that only reports its amplifier still gets the group shown, with the
            // buttons disabled, so the current choice can be seen.
            EnableControl(id, amp.readWrite != OSTREL_RDWR_READ_ONLY);
        }
        CheckRadioButton(IDC_HIGH_CAPACITY, IDC_LOW_NOISE,
                         ReadParam(OSTREL_PARAM_READOUT_AMP) == 2 ? IDC_HIGH_CAPACITY : IDC_LOW_NOISE);
    }
}

void CppExpSetMain::ShowExposure()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // The value is taken before the box is touched, because writing the box changes what the
    // controller holds.
    double value = c->GetExposureTime(c);
    const int16_t unit = int16_t(c->GetExposureUnits(c));
    double minimum = 0, maximum = 0, increment = 0;
    if (UnitRange(minimum, maximum, increment)) {
        // The range goes in before the position, because a position is only meaningful within the
        // new range.
        SetSliderRange(increment, maximum, minimum, Slider(IDC_EXPOSURE_SLIDER));
        m_settingSlider = true;
        SetSliderFromValue(value, increment, maximum, minimum, Slider(IDC_EXPOSURE_SLIDER));
        m_settingSlider = false;
    }
    SetDlgItemText(IDC_EXPOSURE, FormatTime(value, unit));
    // Writing the box ran OnExposureChange, which stored the rounded text. This puts the exact
    // value back: with three decimals, 0.12345 shows as 0.123 and the controller would otherwise
    // be left with 0.123.
    c->SetExposureTime(c, value);
}

void CppExpSetMain::ShowReadoutChoice()
{
    ControllerFunctionTable* c = Controller();
    CExpSettings* s = Settings();
    // A region on either axis counts as ROI use. The size shown then comes from the binned
    // dimensions, otherwise from the detector's; without settings both stay at 1.
    const bool roi = c && (c->GetUseRoiX(c) || c->GetUseRoiY(c));
    CheckRadioButton(IDC_USE_FULL, IDC_USE_ROI, roi ? IDC_USE_ROI : IDC_USE_FULL);
    int32_t x = 1, y = 1;
    if (s) {
        s->GetParam(roi ? EXP_XBINNED : EXP_XDIMDET, &x);
        s->GetParam(roi ? EXP_YBINNED : EXP_YDIMDET, &y);
    }
    SetDlgItemText(IDC_READOUT_SIZE, QStringLiteral("X: %1  Y: %2").arg(x).arg(y));
}

void CppExpSetMain::UpdateGatePreferences()
{
    CpsExpSet* sheet = Sheet();
    ControllerFunctionTable* c = Controller();
    if (!sheet || !c) return;
    // The result is kept on the sheet because the exposure handlers consult it: while gating is
    // available they leave m_nonGated alone, so the user's own exposure is not overwritten.
    sheet->m_gatingAvailable = IsGatingAvailable(c);
    // Chooses between the two exposure records: the pulser's when gating is available, the user's
    // otherwise. The exposure controls are disabled in the first case.
    ApplyNonGatedExposure(sheet->m_gatingAvailable ? sheet->m_pulserRecord : sheet->m_nonGated, c);
    ShowControl(IDC_STROBIX_NOTE, sheet->m_gatingAvailable);
    for (UINT id : {UINT(IDC_EXPOSURE), UINT(IDC_UNITS), UINT(IDC_EXPOSURE_SLIDER)})
        EnableControl(id, !sheet->m_gatingAvailable);
    // Read before OnUnitsChange, which works from the text in the box. That text still shows the
    // earlier exposure and would be stored over the one just applied, so the time is put back
    // afterwards and then shown.
    const double time = c->GetExposureTime(c);
    ComboBox(IDC_UNITS).SelectItemData(c->GetExposureUnits(c));
    OnUnitsChange();
    c->SetExposureTime(c, time);
    ShowExposure();
}

void CppExpSetMain::OnExposureChange()
{
    ControllerFunctionTable* c = Controller();
    CpsExpSet* sheet = Sheet();
    if (!c) return;
    const QString text = GetDlgItemText(IDC_EXPOSURE);
    // A number still being typed is left alone: no message appears and the controller keeps its
    // value until the text is complete.
    if (!text.trimmed().isEmpty() && IsUnfinishedNumber(text, true)) return;
    double value = 0.0;
    // An empty box passes as 0 and is then raised to the minimum. A box holding only blanks is not
    // empty, fails to parse and brings up the message.
    if (!text.isEmpty() && !ParseExposure(text, value)) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("INVALID INPUT !"));
        return;
    }
    // Kept as parsed, before the clamp, so it can differ from what the controller receives.
    m_lastExposure = value;
    double minimum = 0, maximum = 0, increment = 0;
    UnitRange(minimum, maximum, increment);
    value = std::clamp(value, minimum, maximum);
    // The position counts steps from zero, not from the minimum: 12.34 with a step of 0.1 gives
    // 123. A zero step would divide by zero, and the clamp comes before the cast because
    // converting a double beyond the range of int is undefined.
    if (increment > 0.0) SetSlider(int(std::clamp(std::round(value / increment), 0.0, double(INT32_MAX))));
    c->SetExposureTime(c, value);
    if (sheet && !sheet->m_gatingAvailable) sheet->m_nonGated.exposureTime = value;
}

void CppExpSetMain::OnSlider(int position)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    double minimum = 0, maximum = 0, increment = 0;
    UnitRange(minimum, maximum, increment);
    // The reverse of the position worked out in OnExposureChange: position 37 with a step of 0.1
    // is 3.7. Writing the text afterwards runs that handler, which applies the minimum and
    // maximum.
    const double value = position * increment;
    c->SetExposureTime(c, value);
    SetDlgItemText(IDC_EXPOSURE, FormatTime(value, int16_t(c->GetExposureUnits(c))));
}

void CppExpSetMain::OnUnitsChange()
{
    ControllerFunctionTable* c = Controller();
    CpsExpSet* sheet = Sheet();
    CComboBox units = ComboBox(IDC_UNITS);
    if (!c || units.GetCurSel() < 0) return;
    const int16_t unit = int16_t(units.GetItemData(units.GetCurSel()));
    // With an empty box or no exposure parameter there is nothing to convert, so the controller
    // keeps its old unit.
    if (GetDlgItemText(IDC_EXPOSURE).isEmpty() || !Offers(ostrel::EXP_EXPOSURE)) return;
    // The old unit has to be read before SetExposureUnits replaces it, as the conversion needs
    // both.
    const int16_t from = int16_t(c->GetExposureUnits(c));
    ParamInfo range{};
    if (!GetExposureUnitRange(c, unit, range)) return;
    // Text that does not parse leaves this at 0, which the conversion then brings into the new
    // range.
    double value = 0.0;
    ParseExposure(GetDlgItemText(IDC_EXPOSURE), value);
    // Going from seconds to milliseconds, 0.5 becomes 500, limited to what the new unit allows.
    value = ConvertTimeUnitsClamped(value, from, unit, range.minimum, range.maximum);
    // The controller takes the new unit first, so the box's handler reads the new range.
    c->SetExposureUnits(c, unit);
    SetDlgItemText(IDC_EXPOSURE, FormatTime(value, unit));
    SetSliderRange(range.increment, range.maximum, range.minimum, Slider(IDC_EXPOSURE_SLIDER));
    m_settingSlider = true;
    SetSliderFromValue(value, range.increment, range.maximum, range.minimum, Slider(IDC_EXPOSURE_SLIDER));
    m_settingSlider = false;
    // Set again after the text, whose handler stored only the decimals that are displayed. The
    // unit and time are then saved together for the return from gating.
    c->SetExposureTime(c, value);
    if (sheet && !sheet->m_gatingAvailable) {
        sheet->m_nonGated.exposureUnits = unit;
        sheet->m_nonGated.exposureTime = value;
    }
}

void CppExpSetMain::OnImagesChange()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    ParamInfo info{};
    // A description with its maximum below its minimum is not used; the limits are then 1 to
    // INT32_MAX.
    const bool ranged = c->GetParamInfo(c, ostrel::EXP_SEQUENTS, &info) != 0 && info.maximum >= info.minimum;
    int32_t frames = 0;
    // The frame count is written only when the helper accepts the text. It is also given the count
    // now stored.
    if (::GetDlgItemLongInRange(this, IDC_IMAGES, frames, ranged ? int64_t(info.minimum) : 1,
                                ranged ? int64_t(info.maximum) : INT32_MAX,
                                (c->*ostrel::alias::GetFrameCount)(c)))
        (c->*ostrel::alias::SetFrameCount)(c, frames);
}

void CppExpSetMain::SetAccumulations(int32_t count)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    if (Zenlux()) {
        // In Zenlux mode the count goes to the Zenlux parameter and the controller's ordinary
        // accumulation count is held at 1. Callers use this method so that the two stay in step.
        c->SetParam(c, kZenluxAccumCount, count);
        c->SetAccumulations(c, 1);
    } else {
        c->SetAccumulations(c, count);
    }
}

void CppExpSetMain::OnAccumsChange()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    int32_t count = 0;
    if (::GetDlgItemLongInRange(this, IDC_ACCUMS, count, 1, INT32_MAX, StoredAccumulations()))
        SetAccumulations(count);
}

int32_t CppExpSetMain::StoredAccumulations() const
{
    ControllerFunctionTable* c = Controller();
    // Answers 1, the lowest count the page accepts, when there is no controller.
    if (!c) return 1;
    int32_t current = c->GetAccumulations(c);
    if (Zenlux()) c->GetParam(c, kZenluxAccumCount, &current);
    return current;
}

void CppExpSetMain::ShowStoredCount(UINT id)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    int32_t stored = 0;
    // The gain has no branch of its own id: anything other than the two counts is taken as gain,
    // and is skipped when no gain range was set, as then there is no gain to read.
    if (id == IDC_IMAGES)
        stored = (c->*ostrel::alias::GetFrameCount)(c);
    else if (id == IDC_ACCUMS)
        stored = StoredAccumulations();
    else if (m_gainMax > m_gainMin)
        stored = ReadParam(m_gainReadBack);
    else
        return;
    // Writing the box runs its change handler, so it is written only if the text differs. A typed
    // "007" with 7 stored is rewritten as 7.
    if (GetDlgItemText(id) != QString::number(stored)) SetDlgItemInt(id, stored);
}

void CppExpSetMain::OnGainChange()
{
    ControllerFunctionTable* c = Controller();
    int32_t gain = 0;
    // A typed value is kept inside the range as the spin keeps it.
    const bool ranged = m_gainMax > m_gainMin;
    // Without a usable range the whole int32 span is allowed.
    if (!c || !::GetDlgItemLongInRange(this, IDC_GAIN, gain, ranged ? m_gainMin : INT32_MIN,
                                       ranged ? m_gainMax : INT32_MAX, ReadParam(m_gainReadBack)))
        return;
    c->SetParam(c, m_gainParam, gain);
}

void CppExpSetMain::OnSpin(LPARAM control, int step)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    auto* widget = reinterpret_cast<QWidget*>(control);
    // The sum is made in 64 bits, so a step up from INT32_MAX cannot overflow before it is
    // limited. Stepping down stops at 1.
    auto clampCount = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 1, INT32_MAX)); };
    if (widget == GetControl(IDC_IMAGES_SPIN)) {
        const int32_t frames = clampCount(int64_t((c->*ostrel::alias::GetFrameCount)(c)) + step);
        (c->*ostrel::alias::SetFrameCount)(c, frames);
        SetDlgItemInt(IDC_IMAGES, frames);
    } else if (widget == GetControl(IDC_ACCUMS_SPIN)) {
        int32_t current = c->GetAccumulations(c);
        if (Zenlux()) c->GetParam(c, kZenluxAccumCount, &current);
        const int32_t count = clampCount(int64_t(current) + step);
        SetAccumulations(count);
        SetDlgItemInt(IDC_ACCUMS, count);
    } else if (widget == GetControl(IDC_GAIN_SPIN)) {
        // Steps from the read-back value and holds to the range: with a range of 0 to 255, a
        // stored 250 and a step of 10 give 255.
        const int32_t gain = std::clamp<int32_t>(ReadParam(m_gainReadBack) + step, m_gainMin, m_gainMax);
        c->SetParam(c, m_gainParam, gain);
        SetDlgItemInt(IDC_GAIN, gain);
    }
}

void CppExpSetMain::OnUseFull()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // Both axes are cleared because ShowReadoutChoice takes either one as ROI use; one left set
    // would move the button back to ROI.
    c->SetUseRoiX(c, 0);
    c->SetUseRoiY(c, 0);
    ShowReadoutChoice();
}

void CppExpSetMain::OnUseRoi()
{
    ControllerFunctionTable* c = Controller();
    // ROI use is refused during the special fast readout. The click has already moved the button,
    // so the choice is redrawn from the controller's state.
    if (!c || ReadParam(ostrel::EXP_SPECIAL_FAST_RDOUT) != 0) {
        ShowReadoutChoice();
        return;
    }
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    // Turning the flags on does not supply the regions themselves; the settings send those to the
    // controller here.
    if (CExpSettings* s = Settings()) s->DownloadRois(c);
    ShowReadoutChoice();
}

void CppExpSetMain::OnAccumKind(bool hardware)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    if (Zenlux())
        c->SetParam(c, kZenluxAccumKind, hardware ? 1 : 0);
    else
        c->SetHwAccumulation(c, hardware ? 1 : 0);
}

void CppExpSetMain::OnAmplifier(int32_t value)
{
    if (ControllerFunctionTable* c = Controller()) c->SetParam(c, OSTREL_PARAM_READOUT_AMP, value);
}

void CppExpSetMain::OnIntensifierMode(int32_t mode)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // The mode is written first because UpdateGatePreferences then asks the controller whether
    // gating is available, and the answer must reflect the new mode.
    c->SetParam(c, ostrel::EXP_SHT_GATE_MODE, mode);
    EnableControl(IDC_FAST_PULSE, mode == 1);
    UpdateGatePreferences();
}

com::HRESULT CppExpSetMain::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                         com::CallArgs& args)
{
    // The members work the controls and do not call the controller, so a script passes through the
    // same checks and handlers as a user. TRUE means the control was operated; it does not say
    // that the controller took the value.
    auto done = [&] { return AnswerTrue(args); };
    auto setCheck = [&](UINT id) { ClickCheckTo(id, args.Bool(0)); };
    switch (member.memid) {
    case kSetUseROI:
        ClickControl(IDC_USE_ROI);
        return done();
    case kSetUseFull:
        ClickControl(IDC_USE_FULL);
        return done();
    case kSetET:
        // The text has six decimals whatever the unit, and the change handler parses it like typed
        // input.
        SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(win32::FormatC("%f", args.R8(0))));
        return done();
    case kSetETUnits:
        // The argument is matched with the unit code stored as item data, not with a position in
        // the list.
        SelectItemByData(IDC_UNITS, args.I4(0));
        return done();
    case kNumberOfShots:
        SetDlgItemText(IDC_IMAGES, QString::fromStdString(win32::FormatC("%ld", long(args.I4(0)))));
        return done();
    case kNumberOfAccums:
        SetDlgItemText(IDC_ACCUMS, QString::number(args.I4(0)));
        return done();
    case kSelectSoftwareAccum:
        ClickControl(IDC_SOFTWARE);
        return done();
    case kSelectHardwareAccum:
        ClickControl(IDC_HARDWARE);
        return done();
    case kSelectAmplifierHighCapacity:
        ClickControl(IDC_HIGH_CAPACITY);
        return done();
    case kSelectAmplifierLowNoise:
        ClickControl(IDC_LOW_NOISE);
        return done();
    case kIntensifierGain:
    // Both names fill the one gain box. Which parameter is written depends on m_gainParam, chosen
    // in FillAll, and not on the name the script used.
    case kAvalancheGain:
        SetDlgItemText(IDC_GAIN, QString::number(args.I4(0)));
        return done();
    case kSelectIntensifierShutterMode:
        ClickControl(IDC_SHUTTER_MODE);
        return done();
    case kSelectIntensifierGateMode:
        ClickControl(IDC_GATE_MODE);
        return done();
    case kSelectIntensifierSafeMode:
        ClickControl(IDC_SAFE_MODE);
        return done();
    case kSetFastPulseOpt:
        setCheck(IDC_FAST_PULSE);
        return done();
    case kEnableAvalancheGain:
        setCheck(IDC_AVALANCHE_ENABLE);
        return done();
    default:
        return CExpSetPage::InvokeMember(member, kind, args);
    }
}

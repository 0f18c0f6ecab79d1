// The online thresholding set-up dialog.
#include "experiment/setup/dlgThreshSetup.h"

#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;
using namespace ui;

namespace {

// Keeps two optional limits in step between the dialog's controls, the dialog's members and the
// experiment settings. Init copies the settings into the members at construction, so a caller can
// still change the members before OnInitDialog shows them. From then on a click, a text or a spin
// step writes to the settings at once, without waiting for OK; OK only triggers the macro lines.
// Limits that are typed, spun or set by a script all end in Store, which compares the two. A
// script's calls set the control first and then run the same handler as the user's action.
CExpSettings* Settings()
{
    // Null both when there is no settings service and when it is of another type, so callers test
    // the result.
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// %g keeps six significant digits and drops trailing zeros: 0.50 shows as 0.5, 1234567 as
// 1.23457e+06.
QString FormatG(double v)
{
    return QString::fromStdString(win32::FormatC("%g", v));
}

// The ids count on from 101, so a member inserted in the middle renumbers those after it.
// InvokeMember switches on them.
enum Member : com::DISPID
{
    kUseMinThresholding = 101,
    kMinThresholdValue,
    kUseMaxThresholding,
    kMaxThresholdValue,
};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
constexpr com::ParamInfo kDouble[] = {{"Value", com::VT_R8}};
constexpr com::MemberInfo kMembers[] = {
    {"UseMinThresholding", kUseMinThresholding, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"MinThresholdValue", kMinThresholdValue, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
    {"UseMaxThresholding", kUseMaxThresholding, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"MaxThresholdValue", kMaxThresholdValue, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
};
const com::InterfaceInfo kInterface{"IdlgThreshSetup", automation::LumetraGuid(0x0040, 14),
                                    "Online thresholding setup", kMembers, &QVDialogInterface(), false};

// A value is recorded only while its limit is used.
bool SkipUnlessChecked(MacroRecorder& owner, const MacroMapEntry& entry, std::uint32_t, int)
{
    // True leaves the line out. The entry's source tells which limit it belongs to, and so which
    // check box decides.
    auto* dialog = dynamic_cast<CdlgThreshSetup*>(&owner);
    const UINT check = entry.source == CdlgThreshSetup::IDC_MIN ? CdlgThreshSetup::IDC_USE_MIN
                                                                 : CdlgThreshSetup::IDC_USE_MAX;
    return !dialog || !dialog->IsDlgButtonChecked(check);
}

// The entries share IDOK, so one press can record up to four lines, each reading its value from
// the control named as source. A check comes before its value.
constexpr MacroMapEntry kEntries[] = {
    MacroMapEntry{.firstId = IDOK,
                  .valueType = MMT_CHECK,
                  .argCount = 1,
                  .source = CdlgThreshSetup::IDC_USE_MIN,
                  .methodName = "UseMinThresholding",
                  .helpText = ""},
    MacroMapEntry{.firstId = IDOK,
                  .valueType = MMT_EDIT_DOUBLE,
                  .argCount = 1,
                  .source = CdlgThreshSetup::IDC_MIN,
                  .methodName = "MinThresholdValue",
                  .helpText = "",
                  .skipTest = SkipUnlessChecked},
    MacroMapEntry{.firstId = IDOK,
                  .valueType = MMT_CHECK,
                  .argCount = 1,
                  .source = CdlgThreshSetup::IDC_USE_MAX,
                  .methodName = "UseMaxThresholding",
                  .helpText = ""},
    MacroMapEntry{.firstId = IDOK,
                  .valueType = MMT_EDIT_DOUBLE,
                  .argCount = 1,
                  .source = CdlgThreshSetup::IDC_MAX,
                  .methodName = "MaxThresholdValue",
                  .helpText = "",
                  .skipTest = SkipUnlessChecked},
    MacroMapEnd()};

} // namespace

const MacroMap CdlgThreshSetup::kMacroMap{kEntries, &CQVDialog::kMacroMap};

CdlgThreshSetup::CdlgThreshSetup() : CQVDialog(&kInterface)
{
    Init();
}

CdlgThreshSetup::CdlgThreshSetup(CWnd* parent) : CQVDialog(IDD, parent, &kInterface)
{
    Init();
}

void CdlgThreshSetup::Init()
{
    CExpSettings* s = Settings();
    // Without settings the members keep their zeros and no handler is mapped.
    if (!s) return;
    s->GetParam(EXP_USEMINTHRESHOLDING, &m_useMin);
    s->GetParam(EXP_USEMAXTHRESHOLDING, &m_useMax);
    s->GetDoubleParam(EXP_MINTHRESHOLDVALUE, &m_min);
    s->GetDoubleParam(EXP_MAXTHRESHOLDVALUE, &m_max);
    MapNotify(IDC_USE_MIN, BN_CLICKED, [this] { OnUse(true); });
    MapNotify(IDC_USE_MAX, BN_CLICKED, [this] { OnUse(false); });
    MapNotify(IDC_MIN, EN_KILLFOCUS, [this] { OnValue(true); });
    MapNotify(IDC_MAX, EN_KILLFOCUS, [this] { OnValue(false); });
    // The high word is a signed step: without the int16_t cast a step down, 0xFFFF, would arrive
    // as 65535 instead of -1.
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

void CdlgThreshSetup::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Online Thresholding Setup"));
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    grid->addWidget(AddControl(IDC_USE_MIN, new QCheckBox(QStringLiteral("Enable Minimum"))), 0, 0);
    grid->addWidget(AddControl(IDC_MIN, new QLineEdit), 0, 1);
    grid->addWidget(AddControl(IDC_MIN_SPIN, new CSpinStepper), 0, 2);
    grid->addWidget(AddControl(IDC_USE_MAX, new QCheckBox(QStringLiteral("Enable Maximum"))), 1, 0);
    grid->addWidget(AddControl(IDC_MAX, new QLineEdit), 1, 1);
    grid->addWidget(AddControl(IDC_MAX_SPIN, new CSpinStepper), 1, 2);
    layout->addLayout(grid);
    AddOkCancelRow(layout);
}

BOOL CdlgThreshSetup::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    if (!m_caption.isEmpty()) SetWindowText(m_caption);
    // The pairs are seconds held and step size: 1 at first, 10 after three seconds, 100 after six.
    // The position holds no limit, since OnSpin adds steps to the member.
    for (UINT id : {UINT(IDC_MIN_SPIN), UINT(IDC_MAX_SPIN)})
        if (CSpinStepper* spin = Stepper(id)) {
            spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
            spin->SetRange32(-32000, 32000);
            spin->SetPos32(0);
        }
    SetDlgItemText(IDC_MIN, FormatG(m_min));
    SetDlgItemText(IDC_MAX, FormatG(m_max));
    CheckDlgButton(IDC_USE_MIN, m_useMin ? 1 : 0);
    CheckDlgButton(IDC_USE_MAX, m_useMax ? 1 : 0);
    // OnUse reads the check boxes back, so it must follow CheckDlgButton. It enables or greys each
    // row and also writes the flags, including those a caller set, to the settings.
    OnUse(true);
    OnUse(false);
    if (IsMacroRecording() && IsModeless()) {
        const com::Guid clsid = automation::UiClassGuid(14);
        RecordDeclaration(&clsid);
    }
    return TRUE;
}

void CdlgThreshSetup::OnUse(bool minimum)
{
    const bool on = IsDlgButtonChecked(minimum ? IDC_USE_MIN : IDC_USE_MAX) != 0;
    (minimum ? m_useMin : m_useMax) = on ? 1 : 0;
    if (CExpSettings* s = Settings()) s->SetParam(minimum ? EXP_USEMINTHRESHOLDING : EXP_USEMAXTHRESHOLDING, on);
    // A limit out of use is only greyed; its value stays in the member and comes back with the
    // check.
    EnableControl(minimum ? IDC_MIN : IDC_MAX, on);
    EnableControl(minimum ? IDC_MIN_SPIN : IDC_MAX_SPIN, on);
}

// Stores a limit unless it would pass the other one in use; then the edit shows that one.
void CdlgThreshSetup::Store(bool minimum, double value, bool typed)
{
    const UINT edit = minimum ? IDC_MIN : IDC_MAX;
    // Equal limits pass. With both in use at 10 and 50, a typed minimum of 60 is reported and the
    // edit shows 50, while m_min and the settings stay at 10.
    if (m_useMin && m_useMax && (minimum ? value > m_max : value < m_min)) {
        // A typed limit refused is named with the one it passes, never put back silently.
        if (typed)
            ReportExpMessage(fw::SEV_ERROR, minimum ? QStringLiteral("Invalid Minimum Value: %1 (past the Maximum Value %2)")
                                                          .arg(FormatG(value), FormatG(m_max))
                                                    : QStringLiteral("Invalid Maximum Value: %1 (below the Minimum Value %2)")
                                                          .arg(FormatG(value), FormatG(m_min)));
        SetDlgItemText(edit, FormatG(minimum ? m_max : m_min));
        return;
    }
    (minimum ? m_min : m_max) = value;
    if (CExpSettings* s = Settings()) s->SetDoubleParam(minimum ? EXP_MINTHRESHOLDVALUE : EXP_MAXTHRESHOLDVALUE, value);
}

void CdlgThreshSetup::OnValue(bool minimum)
{
    const UINT edit = minimum ? IDC_MIN : IDC_MAX;
    double value = 0;
    // An empty edit counts as 0. A text that can't be read as a number changes neither the member
    // nor the settings.
    if (!GetDlgItemText(edit).isEmpty() && !GetDlgItemDouble(edit, value, true)) return;
    Store(minimum, value, true);
}

void CdlgThreshSetup::OnSpin(LPARAM control, int step)
{
    auto* widget = reinterpret_cast<QWidget*>(control);
    // The pointer is only compared with the two spins, not followed, and a scroll from another
    // control is ignored.
    const bool minimum = widget == GetControl(IDC_MIN_SPIN);
    if (!minimum && widget != GetControl(IDC_MAX_SPIN)) return;
    double value = (minimum ? m_min : m_max) + step;
    // A step stops at the other limit if that one is in use: minimum 45, maximum 50 and a step of
    // 10 give 50, not 55. Store therefore has nothing to refuse here.
    if (minimum && m_useMax) value = std::min(value, m_max);
    if (!minimum && m_useMin) value = std::max(value, m_min);
    SetDlgItemText(minimum ? IDC_MIN : IDC_MAX, FormatG(value));
    Store(minimum, value, false);
}

com::HRESULT CdlgThreshSetup::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                           com::CallArgs& args)
{
    switch (member.memid) {
    case kUseMinThresholding:
    case kUseMaxThresholding: {
        const bool minimum = member.memid == kUseMinThresholding;
        // The check is set first because OnUse takes the new state from the control.
        CheckDlgButton(minimum ? IDC_USE_MIN : IDC_USE_MAX, args.Bool(0) ? 1 : 0);
        OnUse(minimum);
        break;
    }
    case kMinThresholdValue:
    case kMaxThresholdValue: {
        const bool minimum = member.memid == kMinThresholdValue;
        // The number goes through the edit's text and OnValue, as if typed, so a minimum past the
        // maximum is reported by Store. The answer to the script is true either way.
        SetDlgItemText(minimum ? IDC_MIN : IDC_MAX, FormatG(args.R8(0)));
        OnValue(minimum);
        break;
    }
    default: return CQVDialog::InvokeMember(member, kind, args);
    }
    args.Result() = com::Variant::Bool(true);
    return com::S_OK;
}

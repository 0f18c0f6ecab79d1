// The Processes page of the experiment setup sheet.
#include "experiment/setup/ppExpSetProcess.h"

#include "documents/ASCIIOutputSetup.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/dlgThreshSetup.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace fw;
using namespace ui;

// Turns a set of tick boxes into stored experiment settings. Filling the page reads the settings
// object into the boxes and into the page's own copies of the threshold limits. From then on a
// click on thresholding, photon estimation or ASCII output runs a handler that stores the choice
// and enables or disables the matching set-up button. Automation calls tick the box first and then
// run the same handler, so both routes end alike. The two hidden repetition boxes bypass the
// settings object and write to the sheet's controller.
IMPLEMENT_DYNAMIC(CppExpSetProcess, CQVPropPage)

namespace {

// The cast gives null both when no settings object is registered and when it is of another class,
// so callers must test the result before use.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// A missing settings object, a refused read and a stored 0 all come back as 0, so a setting that
// cannot be read shows as switched off.
int32_t Param(int32_t id)
{
    int32_t v = 0;
    CExpSettings* s = Settings();
    return s && s->GetParam(id, &v) == EXP_ERR_NONE ? v : 0;
}

enum Member : com::DISPID
{
    // The members count up from here, so NumAccumsExperiment is 107. A new one belongs at the end:
    // inserted higher up, it would renumber those below it, and clients that bind by number would
    // call the wrong method.
    kOnlineThresholding = 101,
    kOnlineAbsorbance,
    kOnlineYT,
    kOnlinePhotonEstimation,
    kASCIIFileOutput,
    kNumRepeatsExperiment,
    kNumAccumsExperiment,
};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
constexpr com::ParamInfo kLong[] = {{"Value", com::VT_I4}};
constexpr com::MemberInfo kMembers[] = {
    {"OnlineThresholding", kOnlineThresholding, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"OnlineAbsorbance", kOnlineAbsorbance, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"OnlineYT", kOnlineYT, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"OnlinePhotonEstimation", kOnlinePhotonEstimation, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"ASCIIFileOutput", kASCIIFileOutput, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"NumRepeatsExperiment", kNumRepeatsExperiment, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"NumAccumsExperiment", kNumAccumsExperiment, com::INVOKE_FUNC, com::VT_BOOL, kLong},
};
const com::InterfaceInfo kInterface{"IppExpSetProcess",
                                    automation::LumetraGuid(0x0041, 10),
                                    "Experiment setup Processes page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

constexpr MacroMapEntry Check(UINT id, const char* method, const char* help)
{
    return MacroMapEntry{
        .firstId = id, .valueType = MMT_CHECK, .argCount = 1, .methodName = method, .helpText = help};
}
// Only tick boxes are listed for recording. The two repetition methods can be called by automation
// but have no entry here.
constexpr MacroMapEntry kEntries[] = {
    Check(CppExpSetProcess::IDC_THRESHOLDING, "OnlineThresholding", "Online thresholding enabled = %s"),
    Check(CppExpSetProcess::IDC_ABSORBANCE, "OnlineAbsorbance", "Online absorbance enabled = %s"),
    Check(CppExpSetProcess::IDC_YT, "OnlineYT", "Online YT enabled = %s"),
    Check(CppExpSetProcess::IDC_PHOTON, "OnlinePhotonEstimation", "Online Photon Estimation enabled = %s"),
    Check(CppExpSetProcess::IDC_ASCII, "ASCIIFileOutput", "Save Output To ASCII File = %s"),
    MacroMapEnd()};

} // namespace

const MacroMap CppExpSetProcess::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CppExpSetProcess::CppExpSetProcess() : CExpSetPage(1837, QStringLiteral("Processes"), &kInterface)
{
    MapNotify(IDC_THRESHOLDING, BN_CLICKED, [this] { OnThresholding(); });
    MapNotify(IDC_THRESHOLD_SETUP, BN_CLICKED, [this] { OnThresholdSetup(); });
    MapNotify(IDC_ABSORBANCE, BN_CLICKED, [] {});
    MapNotify(IDC_ABSORBANCE_SETUP, BN_CLICKED, [] {});
    MapNotify(IDC_PHOTON, BN_CLICKED, [this] { OnPhoton(); });
    MapNotify(IDC_PHOTON_SETUP, BN_CLICKED, [this] {
        if (IExpSetupHost* host = GetExpSetupHost()) host->OpenPhotonEstimationSetup(this);
    });
    MapNotify(IDC_ASCII, BN_CLICKED, [this] { OnAscii(); });
    MapNotify(IDC_ASCII_SETUP, BN_CLICKED, [this] { OnAsciiSetup(); });
    // Both repetition boxes share one handler and differ only in the controller parameter that
    // they pass to it.
    MapNotify(IDC_REPEATS, EN_CHANGE, [this] { OnRepeatText(IDC_REPEATS, kRepeatsParam); });
    MapNotify(IDC_ACCUMS, EN_CHANGE, [this] { OnRepeatText(IDC_ACCUMS, kAccumsParam); });
}

void CppExpSetProcess::CreateControls()
{
    auto* page = new QVBoxLayout(GetClientArea());
    // A zero group or set-up id means none: the frame is still built but cannot be looked up
    // later, and no button is added. Widgets are made without a parent because the Qt layouts hand
    // them to the page, which then deletes them.
    auto row = [&](UINT group, UINT check, UINT setup, const char* text) {
        auto* box = new QGroupBox;
        if (group) AddControl(group, box);
        auto* line = new QHBoxLayout(box);
        line->addWidget(AddControl(check, new QCheckBox(QString::fromLatin1(text))));
        line->addStretch(1);
        if (setup) line->addWidget(AddControl(setup, new QPushButton(QStringLiteral("Setup..."))));
        page->addWidget(box);
    };
    row(0, IDC_THRESHOLDING, IDC_THRESHOLD_SETUP, "On-Line Thresholding");
    row(IDC_ABSORBANCE_GROUP, IDC_ABSORBANCE, IDC_ABSORBANCE_SETUP, "On-Line Absorbance");
    row(IDC_YT_GROUP, IDC_YT, IDC_YT_SETUP, "On-Line YT");
    row(IDC_PHOTON_GROUP, IDC_PHOTON, IDC_PHOTON_SETUP, "Photon Estimation");
    row(0, IDC_ASCII, IDC_ASCII_SETUP, "ASCII Output File");
    // The expanded experiment sequence: never shown; its boxes still write the controller.
    auto* repeats = new QWidget;
    auto* repeatRow = new QHBoxLayout(repeats);
    repeatRow->addWidget(AddControl(IDC_REPEATS, new QLineEdit));
    repeatRow->addWidget(AddControl(IDC_ACCUMS, new QLineEdit));
    page->addWidget(repeats);
    repeats->hide();
    page->addStretch(1);
}

BOOL CppExpSetProcess::OnInitDialog()
{
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    // These controls are hidden rather than left out, since InvokeMember still ticks the
    // absorbance and YT boxes by id.
    for (UINT id : {UINT(IDC_ABSORBANCE_GROUP), UINT(IDC_ABSORBANCE), UINT(IDC_ABSORBANCE_SETUP),
                    UINT(IDC_YT_GROUP), UINT(IDC_YT), UINT(IDC_YT_SETUP)})
        ShowControl(id, false);
    FillControls();
    return TRUE;
}

BOOL CppExpSetProcess::OnSetActive()
{
    CQVPropPage::OnSetActive();
    FillControls();
    return TRUE;
}

BOOL CppExpSetProcess::OnKillActive()
{
    ApplyAutoDataType();
    CQVPropPage::OnKillActive();
    return TRUE;
}

void CppExpSetProcess::FillAll()
{
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    ControllerFunctionTable* c = sheet ? sheet->Controller() : nullptr;
    ParamInfo info{};
    // Photon estimation is offered only if the controller can describe its exposure parameter.
    // Without a sheet, a controller or that description, the whole group is greyed.
    if (c && c->GetParamInfo(c, ostrel::EXP_EXPOSURE, &info)) {
        CheckDlgButton(IDC_PHOTON, Param(EXP_PHOTON_ESTIMATION_ENABLE) ? 1 : 0);
        // Sets the button's state, but also writes the setting back as 0 or 1: a stored 5 ticks
        // the box and is then saved as 1.
        OnPhoton();
    } else {
        for (UINT id : {UINT(IDC_PHOTON_GROUP), UINT(IDC_PHOTON), UINT(IDC_PHOTON_SETUP)})
            EnableControl(id, false);
    }
    if (s) {
        // Without a settings object both limits keep the values that the page last held, at first
        // 0.
        s->GetDoubleParam(EXP_MINTHRESHOLDVALUE, &m_min);
        s->GetDoubleParam(EXP_MAXTHRESHOLDVALUE, &m_max);
    }
    m_useMin = Param(EXP_USEMINTHRESHOLDING);
    m_useMax = Param(EXP_USEMAXTHRESHOLDING);
    // One active limit is enough: minimum off and maximum on still ticks the box and opens the
    // set-up button.
    CheckDlgButton(IDC_THRESHOLDING, (m_useMin || m_useMax) ? 1 : 0);
    EnableControl(IDC_THRESHOLD_SETUP, m_useMin || m_useMax);
    const bool ascii = Param(EXP_ASCIIOUTPUTFILE) != 0;
    CheckDlgButton(IDC_ASCII, ascii ? 1 : 0);
    EnableControl(IDC_ASCII_SETUP, ascii);
}

void CppExpSetProcess::OnThresholding()
{
    const bool on = IsDlgButtonChecked(IDC_THRESHOLDING) != 0;
    EnableControl(IDC_THRESHOLD_SETUP, on);
    // Ticking stores nothing. If the set-up dialog is not used, the next filling reads both limits
    // as off and clears the tick again.
    if (on) return; // the limits are switched on in the set-up dialog
    // Only the two switches are cleared. The limit values stay in m_min and m_max, so the dialog
    // offers them again next time.
    m_useMin = m_useMax = 0;
    if (CExpSettings* s = Settings()) {
        s->SetParam(EXP_USEMINTHRESHOLDING, 0);
        s->SetParam(EXP_USEMAXTHRESHOLDING, 0);
    }
}

void CppExpSetProcess::OnThresholdSetup()
{
    // The dialog works on copies of the page's four values, and they come back only on OK. Cancel
    // leaves the page as it was.
    CdlgThreshSetup dialog(this);
    dialog.m_useMin = m_useMin;
    dialog.m_useMax = m_useMax;
    dialog.m_min = m_min;
    dialog.m_max = m_max;
    dialog.m_caption = QStringLiteral("Thresholding Setup");
    if (dialog.DoModal() != IDOK) return;
    m_useMin = dialog.m_useMin;
    m_useMax = dialog.m_useMax;
    m_min = dialog.m_min;
    m_max = dialog.m_max;
    // The tick follows what the dialog returned: OK with both limits off clears the box and
    // disables the button.
    CheckDlgButton(IDC_THRESHOLDING, (m_useMin || m_useMax) ? 1 : 0);
    EnableControl(IDC_THRESHOLD_SETUP, m_useMin || m_useMax);
}

void CppExpSetProcess::OnPhoton()
{
    const bool on = IsDlgButtonChecked(IDC_PHOTON) != 0;
    IExpSetupHost* host = GetExpSetupHost();
    // The button needs the tick, a host and a host that has such a set-up. The setting below is
    // stored whether or not the button can be used.
    EnableControl(IDC_PHOTON_SETUP, on && host && host->HasPhotonEstimationSetup());
    if (CExpSettings* s = Settings()) s->SetParam(EXP_PHOTON_ESTIMATION_ENABLE, on ? 1 : 0);
}

void CppExpSetProcess::OnAscii()
{
    const bool on = IsDlgButtonChecked(IDC_ASCII) != 0;
    if (CExpSettings* s = Settings()) s->SetParam(EXP_ASCIIOUTPUTFILE, on ? 1 : 0);
    EnableControl(IDC_ASCII_SETUP, on);
}

void CppExpSetProcess::OnAsciiSetup()
{
    ASCIIOutputSetup dialog(this);
    dialog.DoModal();
}

// Runs at each change of the text, so it must bear half-typed input. An empty box sends 0, "12"
// sends 12, and text that is unfinished or does not read as a number leaves the controller's value
// alone.
void CppExpSetProcess::OnRepeatText(UINT edit, int32_t param)
{
    CpsExpSet* sheet = Sheet();
    ControllerFunctionTable* c = sheet ? sheet->Controller() : nullptr;
    long value = 0;
    const QString text = GetDlgItemText(edit);
    if (!text.isEmpty() && IsUnfinishedNumber(text, false)) return;
    if (!text.isEmpty() && !GetDlgItemLong(edit, value, true)) return;
    if (c) c->SetParam(c, param, int32_t(value));
}

com::HRESULT CppExpSetProcess::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                            com::CallArgs& args)
{
    switch (member.memid) {
    case kOnlineThresholding:
        // Ticking a box from code sends no click notice, so the handler has to be called
        // explicitly. Without it the page would show the new state but store nothing.
        CheckDlgButton(IDC_THRESHOLDING, args.Bool(0) ? 1 : 0);
        OnThresholding();
        break;
    case kOnlineAbsorbance: CheckDlgButton(IDC_ABSORBANCE, args.Bool(0) ? 1 : 0); break;
    case kOnlineYT: CheckDlgButton(IDC_YT, args.Bool(0) ? 1 : 0); break;
    case kOnlinePhotonEstimation:
        CheckDlgButton(IDC_PHOTON, args.Bool(0) ? 1 : 0);
        OnPhoton();
        break;
    case kASCIIFileOutput:
        CheckDlgButton(IDC_ASCII, args.Bool(0) ? 1 : 0);
        OnAscii();
        break;
    // No handler call here: the new text raises the box's change notice, and OnRepeatText passes
    // the number on.
    case kNumRepeatsExperiment: SetDlgItemText(IDC_REPEATS, QString::number(args.I4(0))); break;
    case kNumAccumsExperiment: SetDlgItemText(IDC_ACCUMS, QString::number(args.I4(0))); break;
    default: return CExpSetPage::InvokeMember(member, kind, args);
    }
    return AnswerTrue(args);
}

// The "Detector Temperature" dialog and its automation object.
#include "acquisition/dialogs/DlgTemp430.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "ui/MacroMap.h"
#include "ui/SingleDialog.h"
#include "ui/TypeLibIds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using namespace fw;

namespace {

// Shows the detector temperature, refreshed by a timer, and sends a target temperature to the
// current controller, from the window or from a script. The set point to send lives in m_toSend;
// the edit text and the spin position, counted in half degrees, are kept in step with it by
// passing changes through the text and OnSetPointEdited. SendSetPoint checks the range, sends, and
// shows the value the controller kept. OnInitDialog begins a setup session and starts the timer
// once a controller is found, and the closing handlers call Leave before their base class to end
// both.
const QString kPlacement = QStringLiteral("Temperature");
const QString kCurrent = QStringLiteral("Current Temperature:");
const QString kOverheated = QStringLiteral(
    "Detector Overheated!  Consult operations manual or contact QV Technical Support if problem persists.");
// The detector kind that reports overheating by a reading below -100 degrees.
constexpr int32_t kOverheatReportingKind = 2;
constexpr double kOverheatReading = -100.0;

CDlgTemp430* g_programDialog = nullptr;

QString Signed(double v) { return QString::fromStdString(win32::FormatC("%+3.1f", v)); }

// Line is fixed at compile time, so each macro entry below gets a provider of its own for its
// text. It must stay within 0 to 2, the indexes of the array.
template <int Line>
bool CommentLine(ui::MacroRecorder&, ui::MacroFetch&, ui::MacroValue& out)
{
    static const char* const lines[] = {
        "' uncomment these lines to wait for the temperature to lock, but beware of an infinite loop",
        "' While Not CBool(ExpVB.GetParam(EXP_TEMP_STATUS))",
        "' Wend",
    };
    out = ui::MacroValue::Text(QString::fromLatin1(lines[Line]));
    return false;
}

constexpr ui::MacroMapEntry Comment(std::uint32_t id, ui::MacroArgProvider provider)
{
    ui::MacroMapEntry e;
    e.firstId = id;
    e.valueType = ui::MMT_PTEXT | ui::MMT_BARE;
    e.argCount = 1;
    e.argumentProvider = provider;
    e.flags = ui::MMF_RAW | ui::MMF_BEFORE;
    return e;
}

// The three comment lines form one loop and must stay in the order 0, 1, 2. They are listed for
// both IDOK and IDCANCEL, so either way of closing brings them into the macro.
constexpr ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = CDlgTemp430::IDC_SET_TEMP, .valueType = ui::MMT_EDIT_DOUBLE, .argCount = 1,
                      .source = CDlgTemp430::IDC_SETPOINT, .methodName = "SetTemp",
                      .helpText = "set detector temperature", .flags = ui::MMF_BEFORE},
    Comment(IDOK, &CommentLine<0>),
    Comment(IDOK, &CommentLine<1>),
    Comment(IDOK, &CommentLine<2>),
    Comment(IDCANCEL, &CommentLine<0>),
    Comment(IDCANCEL, &CommentLine<1>),
    Comment(IDCANCEL, &CommentLine<2>),
    ui::MacroMapEnd()};

constexpr com::ParamInfo kDoubleParam[] = {{"newVal", com::VT_R8}};
constexpr com::MemberInfo kMembers[] = {
    {"SetTemp", 101, com::INVOKE_FUNC, com::VT_EMPTY, kDoubleParam, "Set the detector temperature"},
};
const com::InterfaceInfo kInterface{"ITemperatureUI", automation::LumetraGuid(0x0040, 5), "Detector temperature",
                                    kMembers, &ui::QVDialogInterface(), false};

ControllerFunctionTable* Controller() { return GetCurrentController(); }

} // namespace

const ui::MacroMap CDlgTemp430::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CDlgTemp430::CDlgTemp430() : CQVDialog(&kInterface) {}

CDlgTemp430::CDlgTemp430(CWnd* parent) : CQVDialog(IDD, parent, &kInterface) {}

CDlgTemp430::~CDlgTemp430()
{
    // Dialogs made by a script are destroyed here too, so the pointer is cleared only when it
    // refers to this one.
    if (g_programDialog == this) g_programDialog = nullptr;
    // The menu command is given back only if OnInitDialog took it; an object that never got a
    // window leaves it alone.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CDlgTemp430* CDlgTemp430::ProgramDialog() { return g_programDialog; }

void CDlgTemp430::Open(CWnd* parent) { OpenSingleProgramDialog(g_programDialog, parent); }

// Reads the number at the start of the text and accepts a rest that begins with '.' or '-'. A lone
// "-" therefore counts as 0, which lets a negative number be typed without an error at its first
// key. "abc", an empty text, infinities and magnitudes above 1.0e6 are refused, and halfDegrees is
// then left unchanged.
bool CDlgTemp430::ParseHalfDegrees(const QString& text, int& halfDegrees)
{
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin && *end != '.' && *end != '-') return false;
    if (*end != '\0' && *end != '.' && *end != '-') return false;
    if (!std::isfinite(v) || std::fabs(v) > 1.0e6) return false;
    // The cast cuts toward zero, so half a unit is added away from zero first to round to the
    // nearest step: -40.3 gives -80.6 - 0.5 = -81.1, cut to -81, which is -40.5 degrees. The limit
    // on the magnitude above keeps the result within an int.
    halfDegrees = static_cast<int>(v >= 0.0 ? 2.0 * v + 0.5 : 2.0 * v - 0.5);
    return true;
}

void CDlgTemp430::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Detector Temperature"));
    auto* layout = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Target Temperature:"), w));
    auto* edit = new QLineEdit(w);
    row->addWidget(AddControl(IDC_SETPOINT, edit));
    auto* spin = new CSpinStepper(w);
    spin->SetBuddy(edit);
    row->addWidget(AddControl(IDC_SETPOINT_STEP, spin));
    row->addWidget(AddControl(IDC_SET_TEMP, new QPushButton(QStringLiteral("Set Temp."), w)));
    layout->addLayout(row);
    auto* current = new QHBoxLayout;
    current->addWidget(AddControl(IDC_CURRENT, new QLabel(kCurrent, w)), 1);
    current->addWidget(AddControl(IDC_READ_TEMP, new QPushButton(QStringLiteral("Read Temp."), w)));
    layout->addLayout(current);
    AddOkCancelRow(layout);
    // Help joins the OK and Cancel row, taken to be the last item of the layout, so nothing may be
    // added between AddOkCancelRow and this lookup. If the last item is not a box layout, no Help
    // button is made.
    if (auto* buttons = qobject_cast<QBoxLayout*>(layout->itemAt(layout->count() - 1)->layout()))
        buttons->addWidget(AddControl(ID_HELP, new QPushButton(QStringLiteral("Help"), w)));
}

BOOL CDlgTemp430::OnInitDialog()
{
    PlaceByName(kPlacement);
    CQVDialog::OnInitDialog();
    // Pairs of seconds held and step in half degrees: 0.5 degree at first, 1 degree after 3 s, 5
    // degrees after 6 s.
    if (CSpinStepper* spin = Stepper(IDC_SETPOINT_STEP)) spin->SetAccel({{0, 1}, {3, 2}, {6, 10}});
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    if (ui::IsMacroRecording() && !IsDeclared()) {
        const com::Guid clsid = automation::UiClassGuid(5);
        RecordDeclaration(&clsid);
    }
    ControllerFunctionTable* c = Controller();
    // Without a controller the close is posted, so the window is not torn down inside its own
    // initialization. Neither session nor timer exists yet, and Leave skips both.
    if (!c) {
        AfxMessageBox(QStringLiteral("No controller defined"), MB_ICONSTOP);
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    ParamInfo info{};
    c->GetParamInfo(c, ostrel::EXP_TEMPERATURE, &info);
    // Limits are doubled because the spin counts half degrees: -50 to 30 degrees becomes -100 to
    // 60.
    if (CSpinStepper* spin = Stepper(IDC_SETPOINT_STEP))
        spin->SetRange32(static_cast<int>(2.0 * info.minimum), static_cast<int>(2.0 * info.maximum));
    (c->*ostrel::alias::BeginSetupSession)(c);
    m_session = true;
    m_atOpening = c->GetTargetTemperature(c);
    if (CSpinStepper* spin = Stepper(IDC_SETPOINT_STEP)) spin->SetPos32(static_cast<int>(2.0 * m_atOpening));
    ShowSetPoint(m_atOpening);
    m_timerFlag = false;
    ReadTemperature(false);
    m_timer = SetTimer(kTimerId, 2000);
    return TRUE;
}

void CDlgTemp430::ShowSetPoint(double degrees)
{
    // The edit's change handler takes the set point from the text.
    SetDlgItemText(IDC_SETPOINT, Signed(degrees));
}

// Runs on each change of the text, whether typed or set by code. An empty box counts as 0; a
// refused text leaves m_toSend and the spin position as they were.
void CDlgTemp430::OnSetPointEdited()
{
    const QString text = GetDlgItemText(IDC_SETPOINT);
    CSpinStepper* spin = Stepper(IDC_SETPOINT_STEP);
    if (text.isEmpty()) {
        m_toSend = 0.0;
        if (spin) spin->SetPos32(0);
        return;
    }
    int half = 0;
    if (!ParseHalfDegrees(text, half)) {
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        return;
    }
    m_toSend = half / 2.0;
    if (spin) spin->SetPos32(half);
}

void CDlgTemp430::ReadTemperature(bool fromTimer)
{
    ControllerFunctionTable* c = Controller();
    if (!c || !IsWindow()) return;
    // A read on request forgets what was last displayed, so the label is written again even if
    // nothing changed. Timer reads keep these values and avoid rewriting the same text every 2 s.
    if (!fromTimer) {
        m_lastShown = 100.0;
        m_lastLock = -1;
    }
    const double reading = (c->*ostrel::alias::GetActualTemperature)(c);
    const int lock = (c->*ostrel::alias::GetTemperatureLockState)(c);
    int32_t kind = 0;
    // The cooling kind is asked for only after a reading below the limit, so ordinary reads skip
    // these two calls.
    if (reading < kOverheatReading && IsControllerParamAvailable(ostrel::EXP_COOL_TYPE) &&
        GetControllerParam(ostrel::EXP_COOL_TYPE, &kind) && kind == kOverheatReportingKind) {
        SetDlgItemText(IDC_CURRENT, kOverheated);
        return;
    }
    // State 0 means locked. The label then shows "Locked" in place of the number, and is written
    // once on entering the state.
    if (lock == 0) {
        if (m_lastLock != 0) {
            SetDlgItemText(IDC_CURRENT, kCurrent + QStringLiteral("  Locked"));
            m_lastLock = 0;
        }
        return;
    }
    if (reading != m_lastShown) {
        SetDlgItemText(IDC_CURRENT, kCurrent + QStringLiteral("  ") + Signed(reading));
        m_lastShown = reading;
    }
    m_lastLock = lock;
}

void CDlgTemp430::SendSetPoint()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // The controller refuses a set point outside its range without a word: the user is told.
    ParamInfo info{};
    // Both limits are allowed values. When the controller gives no record, or one with minimum
    // above maximum, the set point is sent unchecked.
    if (c->GetParamInfo(c, ostrel::EXP_TEMPERATURE, &info) && info.minimum <= info.maximum &&
        (m_toSend < info.minimum || m_toSend > info.maximum)) {
        AfxMessageBox(QStringLiteral("Temperature Out Of Range!  Valid Input Must Be Between %1 and %2")
                          .arg(Signed(info.minimum), Signed(info.maximum)),
                      MB_ICONSTOP);
        // The refused value stays in its box, selected, to be corrected.
        if (IsWindow()) GotoDlgCtrl(IDC_SETPOINT);
        return;
    }
    c->SetTargetTemperature(c, m_toSend);
    // The box shows the set point the controller keeps (a half degree step), not what was typed.
    if (IsWindow()) ShowSetPoint(c->GetTargetTemperature(c));
    ReadTemperature(false);
}

// With a window, the text passes through OnSetPointEdited, so -40.3 is sent as -40.5, and the
// click takes the same path as a user's. Without one, m_toSend goes out as given, which is why it
// is stored first.
void CDlgTemp430::SetTemp(double degrees)
{
    m_toSend = degrees;
    if (IsWindow()) {
        ShowSetPoint(degrees);
        ClickControl(IDC_SET_TEMP);
    } else {
        SendSetPoint();
    }
}

BOOL CDlgTemp430::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow()) {
        if (nID == IDC_SETPOINT && nCode == EN_CHANGE) OnSetPointEdited();
        if (nID == IDC_READ_TEMP && nCode == BN_CLICKED) ReadTemperature(false);
        if (nID == IDC_SET_TEMP && nCode == BN_CLICKED) {
            // The base class gets the click while the box still holds the entered value, which the
            // SetTemp macro entry names as its source; SendSetPoint may then replace that text.
            const BOOL result = CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
            SendSetPoint();
            return result;
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDlgTemp430::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL) {
        if (CSpinStepper* spin = Stepper(IDC_SETPOINT_STEP);
            spin && static_cast<QWidget*>(spin) == reinterpret_cast<QWidget*>(lParam)) {
            // Setting the text runs OnSetPointEdited once more, with the same result: position -81
            // gives "-40.5", which parses back to -81. One decimal is enough for half degrees.
            m_toSend = spin->GetPos32() / 2.0;
            SetDlgItemText(IDC_SETPOINT, Signed(m_toSend));
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CDlgTemp430::OnTimer(UINT_PTR id)
{
    if (id != kTimerId) {
        CQVDialog::OnTimer(id);
        return;
    }
    m_timerFlag = true;
    ReadTemperature(true);
    m_timerFlag = false;
}

void CDlgTemp430::Leave()
{
    if (m_left) return;
    m_left = true;
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    if (m_session) {
        // The controller is looked up again instead of being kept from opening, so a session whose
        // controller is gone is simply dropped.
        if (ControllerFunctionTable* c = Controller()) (c->*ostrel::alias::EndSetupSession)(c);
        m_session = false;
    }
}

void CDlgTemp430::OnOK()
{
    Leave();
    CQVDialog::OnOK();
}

void CDlgTemp430::OnCancel()
{
    Leave();
    CQVDialog::OnCancel();
}

void CDlgTemp430::OnClose()
{
    Leave();
    CQVDialog::OnClose();
}

void CDlgTemp430::OnDestroy()
{
    // After OK, Cancel or a close this finds m_left set and does nothing; it does the work when
    // the window is destroyed directly.
    Leave();
    CQVDialog::OnDestroy();
}

com::HRESULT CDlgTemp430::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // Must match the number given to SetTemp in kMembers; other members belong to the base class.
    if (member.memid == 101) {
        SetTemp(args.R8(0));
        return com::S_OK;
    }
    return CQVDialog::InvokeMember(member, kind, args);
}

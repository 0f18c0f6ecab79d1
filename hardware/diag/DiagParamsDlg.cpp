// The "Diagnostics: Get/Set Parameters" dialog.
#include "hardware/diag/DiagParamsDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ProgramHost.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/win32/CLocale.h"
#include "ui/MacroMap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

using namespace fw;

namespace {

// Lets a user read or write one parameter of the current controller by number. Button clicks reach
// OnCmdMsg, which runs OnGet or OnSet; these parse the edits, call the controller's function table
// and put the outcome in the status line. In numeric mode the integer call goes first, and an
// answer of 0 leads on to the double call. Parameter 213 is diverted to two free functions at the
// end. One shared pointer tracks the program's dialog, whose menu command stays disabled while it
// lives.
const QString kPlacement = QStringLiteral("GetSetParam");
// Set by Open and cleared by the destructor, so it doesn't outlive the dialog it points to.
CDiagParamsDlg* g_programDialog = nullptr;

struct StatusText {
    unsigned id;
    const char* text;
};
constexpr StatusText kStatusTexts[] = {
    {7467, "LONG Parameter Returned"},  {7468, "Parameter SET as Long"},
    {7469, "Error Setting Parameter"},  {7470, "Double Parameter Returned"},
    {7471, "Parameter SET as Double"},  {7472, "Invalid Parameter ID"},
    {7473, "Invalid Parameter Value"},  {7474, "ASCII String Returned"},
    {7475, "Parameter SET as ASCII String"}, {7476, "No Parameter ID Entered"},
    {7477, "No Parameter Value Entered"},    {7478, "No Controller Available"},
};

// A whole signed decimal integer (blanks around it allowed).
bool WholeLong(const QString& text, int32_t& out)
{
    const auto v = win32::ParseIntC(text.toStdString());
    // The range is checked before narrowing: 2147483648 is refused instead of wrapping to a
    // negative id or value.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
    out = static_cast<int32_t>(*v);
    return true;
}

bool WholeDouble(const QString& text, double& out)
{
    const auto v = win32::ParseDoubleC(text.toStdString());
    // Infinity and NaN are refused here, so OnSet never passes them to a controller.
    if (!v || !std::isfinite(*v)) return false;
    out = *v;
    return true;
}

// Supplies the arguments of a recorded macro line: argument 0 is the parameter id, any other the
// value edit. True means the id edit holds no valid number and nothing was stored; false means out
// is filled.
bool IdArg(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out)
{
    // The casts are unchecked, so this provider may serve only macro maps used by CDiagParamsDlg.
    const auto& dialog = static_cast<const CDiagParamsDlg&>(static_cast<ui::CQVDialog&>(owner));
    if (fetch.argNumber == 0) {
        int32_t id = 0;
        if (!dialog.ParameterId(id)) return true;
        fetch.outType = ui::MMT_ENUM;
        fetch.enumName = "EXP_CMD";
        out = ui::MacroValue::Int(id);
        return false;
    }
    // Numbers as typed; texts quoted.
    fetch.outType = dialog.IsNumeric() ? (ui::MMT_PTEXT | ui::MMT_BARE) : ui::MMT_PTEXT;
    out = ui::MacroValue::Text(dialog.GetDlgItemText(CDiagParamsDlg::IDC_VALUE));
    return false;
}

// The argument count decides what IdArg is asked for: SetParam records id and value, GetParam the
// id alone.
constexpr ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = CDiagParamsDlg::IDC_SET, .valueType = ui::MMT_I32, .argCount = 2,
                      .argumentProvider = &IdArg, .methodName = "SetParam", .helpText = "Set parameter",
                      .objectName = "ExpVB"},
    ui::MacroMapEntry{.firstId = CDiagParamsDlg::IDC_GET, .valueType = ui::MMT_I32, .argCount = 1,
                      .argumentProvider = &IdArg, .methodName = "GetParam", .helpText = "Get parameter",
                      .objectName = "ExpVB"},
    ui::MacroMapEnd()};

} // namespace

const ui::MacroMap CDiagParamsDlg::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CDiagParamsDlg::CDiagParamsDlg(CWnd* parent) : CQVDialog(IDD, parent) {}

CDiagParamsDlg::~CDiagParamsDlg()
{
    // A dialog created outside Open must not clear the pointer to the program's own one.
    if (g_programDialog == this) g_programDialog = nullptr;
    // Only the dialog that disabled the command in OnInitDialog enables it again.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CDiagParamsDlg* CDiagParamsDlg::ProgramDialog() { return g_programDialog; }

void CDiagParamsDlg::Open(CWnd* parent)
{
    if (g_programDialog) return;
    auto* dialog = new CDiagParamsDlg(parent);
    // Stored before Create because OnInitDialog compares this pointer with itself to decide
    // whether it takes over the command.
    g_programDialog = dialog;
    // The pointer is compared before the dialog is touched: if the dialog was deleted during
    // Create, its destructor has cleared the pointer and the test stops there, avoiding a second
    // delete.
    if (!dialog->Create(parent, true) && g_programDialog == dialog && !dialog->IsDestroyed()) {
        g_programDialog = nullptr;
        delete dialog;
    }
}

void CDiagParamsDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Diagnostics: Get/Set Parameters"));
    auto* layout = new QVBoxLayout(w);
    auto* mode = new QHBoxLayout;
    mode->addWidget(AddControl(IDC_NUMERIC, new QRadioButton(QStringLiteral("&Numeric"), w)));
    mode->addWidget(AddControl(IDC_TEXT, new QRadioButton(QStringLiteral("&ASCII Text"), w)));
    mode->addStretch(1);
    layout->addLayout(mode);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("&Parameter ID:"), w), 0, 0);
    grid->addWidget(AddControl(IDC_ID, new QLineEdit(w)), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Parameter &Value:"), w), 1, 0);
    grid->addWidget(AddControl(IDC_VALUE, new QLineEdit(w)), 1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_GET, new QPushButton(QStringLiteral("&GET"), w)));
    buttons->addWidget(AddControl(IDC_SET, new QPushButton(QStringLiteral("&SET"), w)));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(AddControl(IDC_STATUS, new QLabel(QString(), w)));
    layout->addWidget(AddControl(IDC_NVRAM, new QCheckBox(QStringLiteral("Use NVRAM Calibration ( if present )"), w)));
    AddOkCancelRow(layout);
}

BOOL CDiagParamsDlg::OnInitDialog()
{
    PlaceByName(kPlacement);
    CQVDialog::OnInitDialog();
    if (g_programDialog == this) {
        m_ownsCommand = true;
        SetCommandEnable(kCommand, FALSE);
    }
    // Keeps the flag in step with the radio button checked next; OnGet and OnSet read the flag,
    // not the button.
    m_numeric = true;
    CheckRadioButton(IDC_NUMERIC, IDC_TEXT, IDC_NUMERIC);
    ControllerFunctionTable* c = GetCurrentController();
    ParamInfo info{};
    // The check box is shown only when the controller reports information on this parameter;
    // without a controller it is hidden too.
    if (c && c->GetParamInfo(c, ostrel::EXP_USE_HEADCALIB, &info)) {
        int32_t on = 0;
        c->GetParam(c, ostrel::EXP_USE_HEADCALIB, &on);
        CheckDlgButton(IDC_NVRAM, on ? 1 : 0);
    } else {
        ShowControl(IDC_NVRAM, false);
    }
    return TRUE;
}

// An id missing from the table leaves the status line as it was.
void CDiagParamsDlg::Status(unsigned textId)
{
    for (const StatusText& s : kStatusTexts)
        if (s.id == textId) SetDlgItemText(IDC_STATUS, QString::fromLatin1(s.text));
}

bool CDiagParamsDlg::ParameterId(int32_t& id) const { return WholeLong(GetDlgItemText(IDC_ID), id); }

void CDiagParamsDlg::OnGet()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return Status(7478);
    int32_t id = 0;
    if (!ParameterId(id)) return Status(7476);
    // Id 213 is never read: the caution appears and OnGet ends, in numeric and text mode alike.
    if (QString caution; GetSpecialParamCaption(id, 0, &caution)) {
        SetDlgItemText(IDC_STATUS, caution);
        return;
    }
    if (m_numeric) {
        int32_t value = 0;
        // Answer 1 means value is filled, 0 moves on to the double call, and anything else is
        // reported as an error at once.
        const int32_t answer = c->GetParam(c, id, &value);
        if (answer == 1) {
            SetDlgItemText(IDC_VALUE, QString::fromStdString(win32::FormatC("%ld", long(value))));
            return Status(7467);
        }
        if (answer != 0) return Status(7469);
        double d = 0.0;
        const int32_t asDouble = c->GetDoubleParam(c, id, &d);
        if (asDouble == 1) {
            SetDlgItemText(IDC_VALUE, QString::fromStdString(win32::FormatC("%f", d)));
            return Status(7470);
        }
        // Reached only after the integer call gave 0. A second 0 means neither call knows the id
        // (7472); another answer blames the value (7473).
        return Status(asDouble != 0 ? 7473 : 7472);
    }
    const char* text = nullptr;
    const int32_t answer = c->GetStringParam(c, id, &text);
    if (answer == 1) {
        SetDlgItemText(IDC_VALUE, QString::fromLatin1(text ? text : ""));
        return Status(7474);
    }
    Status(answer != 0 ? 7473 : 7472);
}

void CDiagParamsDlg::OnSet()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return Status(7478);
    const QString valueText = GetDlgItemText(IDC_VALUE);
    // The value is checked before the id, so with both edits empty the user sees 7477, not 7476.
    if (valueText.isEmpty()) return Status(7477);
    int32_t id = 0;
    if (!ParameterId(id)) return Status(7476);
    if (!m_numeric) {
        // The Latin-1 bytes are a temporary that lives only until this call returns.
        const int32_t answer = c->SetStringParam(c, id, valueText.toLatin1().constData());
        return Status(answer == 1 ? 7475 : answer != 0 ? 7469 : 7472);
    }
    int32_t whole = 0;
    // "5" is tried as an integer first and, if SetParam answers 0, again as the double 5.0. "2.5"
    // skips this block and goes straight to SetDoubleParam.
    if (WholeLong(valueText, whole)) {
        // The typed number isn't passed on: with id 213, 0 and 7 start the same preset.
        if (QString outcome; ApplySpecialParam(id, 0, &outcome)) {
            SetDlgItemText(IDC_STATUS, outcome);
            return;
        }
        const int32_t answer = c->SetParam(c, id, whole);
        if (answer == 1) return Status(7468);
        if (answer != 0) return Status(7469);
    }
    double value = 0.0;
    if (!WholeDouble(valueText, value)) return Status(7473);
    const int32_t answer = c->SetDoubleParam(c, id, value);
    Status(answer == 1 ? 7471 : answer != 0 ? 7469 : 7472);
}

BOOL CDiagParamsDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo only asks whether a handler exists, so nothing may run then.
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        switch (nID) {
        case IDC_GET:
            OnGet();
            break;
        case IDC_SET:
            OnSet();
            break;
        case IDC_NUMERIC:
            m_numeric = true;
            break;
        case IDC_TEXT:
            m_numeric = false;
            break;
        default:
            break;
        }
    }
    // The base class gets every message, including those handled above.
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDiagParamsDlg::OnOK()
{
    if (ControllerFunctionTable* c = GetCurrentController()) {
        const bool on = IsDlgButtonChecked(IDC_NVRAM) != 0;
        c->SetParam(c, ostrel::EXP_USE_HEADCALIB, on ? 1 : 0);
        if (hw::IProgramHost* host = hw::ProgramHost()) host->SetActivePulserNvramCalibration(on);
    }
    CQVDialog::OnOK();
}

namespace {

constexpr int32_t kSpecialParam = 213;

} // namespace

int32_t GetSpecialParamCaption(int32_t id, int32_t, QString* text)
{
    // Zero tells the caller to carry on with its normal handling of the id.
    if (id != kSpecialParam) return 0;
    if (text) *text = QStringLiteral("Caution! Special SetParam");
    return 1;
}

int32_t ApplySpecialParam(int32_t id, int32_t, QString* text)
{
    if (id != kSpecialParam) return 0;
    ControllerFunctionTable* c = GetCurrentController();
    // Without a controller the type is 0, which matches neither accepted type, so the refusal text
    // stays and c is not dereferenced.
    const int32_t type = c ? c->GetControllerType(c) : 0;
    QString outcome = QStringLiteral("Invalid Controller for this Set Param");
    if (type == 10 || type == 15) {
        // The gated-camera preset, in this order.
        c->SetControllerVersion(c, 3);
        c->SetCcdChip(c, 68);
        c->SetShutterType(c, 5);
        c->SetReadoutMode(c, 4);
        c->SetNumberOfCleans(c, 0);
        c->SetStripsPerClean(c, 2);
        c->SetMinBlock(c, 20);
        c->SetNumMinBlocks(c, 50);
        c->SetParam(c, ostrel::EXP_TIMING_MODE, 1);
        c->SetParam(c, ostrel::EXP_SHUTTER_CONTROL, 1);
        (c->*ostrel::alias::SetCollectionMode)(c, 1);
        c->SetParam(c, ostrel::EXP_GATING_MODE, 1);
        c->SetParam(c, ostrel::EXP_DISABLE_LASER, 0);
        outcome = QStringLiteral("Special SetParam Successful!");
    }
    if (text) *text = outcome;
    // Returns 1 even when the controller type was refused, so OnSet shows the outcome and doesn't
    // send 213 as an ordinary parameter.
    return 1;
}

// The "Diagnostics: Controller Registers" dialog.
#include "hardware/diag/DiagRegistersDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/diag/RegisterScript.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/win32/CLocale.h"
#include "ui/RegistryHelpers.h"
#include "ui/SingleDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// Runs a modeless dialog that works on the current controller. A click reaches OnCmdMsg, which
// calls one method that reads the edits, checks them, calls the controller's function table and
// shows the result or an error text. The edits hold plain text, so m_format decides how Parse
// reads it and Print writes it, and it may change only together with that text. m_target decides
// what a read or write reaches and which controls are enabled. OnInitDialog must load the saved
// fields before it applies them, and OnCancel must save them while the controls still exist.
const QString kPlacement = QStringLiteral("Registers");
constexpr const char* kRegistryKey = "Diagnostic Data\\Controller Registers";
constexpr int kMaxFileName = 255;
// The open dialog or null. Open passes it to OpenSingleDialog, and the destructor clears it so
// that Current does not return a dead object.
CDiagRegistersDlg* g_current = nullptr;

QString StatusText(unsigned id)
{
    switch (id) {
    case 7461:
        return QStringLiteral("No Register Address Entered");
    case 7462:
        return QStringLiteral("No Register Value Entered");
    case 7463:
        return QStringLiteral("No Controller Available");
    case 7464:
        return QStringLiteral("Error Converting Register Address");
    case 7465:
        return QStringLiteral("Error Converting Register Value");
    case 7466:
        return QStringLiteral("Error Converting Byte Value");
    default:
        return {};
    }
}

// A null controller counts as having no parameters, so callers need no check of their own; the
// filled info is dropped.
bool ParamExists(ControllerFunctionTable* c, int32_t id)
{
    ParamInfo info{};
    return c && c->GetParamInfo(c, id, &info);
}

} // namespace

CDiagRegistersDlg::CDiagRegistersDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

CDiagRegistersDlg::~CDiagRegistersDlg()
{
    if (g_current == this) g_current = nullptr;
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CDiagRegistersDlg* CDiagRegistersDlg::Current() { return g_current; }

CDiagRegistersDlg* CDiagRegistersDlg::Open(CWnd* parent) { return OpenSingleDialog(g_current, parent, true); }

// Reads an unsigned 32-bit number and leaves value untouched on failure. Every format but kDecimal
// means base 16, where "0x1F" loses its prefix and gives 31; in decimal the prefix stays in the
// text.
bool CDiagRegistersDlg::Parse(const QString& text, int32_t format, uint32_t& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    std::string s = t.toStdString();
    const bool hex = format != kDecimal;
    if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
    const auto v = win32::ParseIntC(s, hex ? 16 : 10);
    // The range is checked before the cast, which would turn hexadecimal 100000000 into 0 and -1
    // into FFFFFFFF.
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return false;
    value = static_cast<uint32_t>(*v);
    return true;
}

// Undoes Parse: 255 gives "255" in decimal and "FF", without a prefix, in hexadecimal. The cast
// makes the argument match the l in both format strings.
QString CDiagRegistersDlg::Print(uint32_t value, int32_t format)
{
    return QString::fromStdString(win32::FormatC(format == kDecimal ? "%lu" : "%lX", static_cast<unsigned long>(value)));
}

void CDiagRegistersDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Diagnostics: Controller Registers"));
    auto* layout = new QVBoxLayout(w);

    // Qt makes radio buttons with the same parent exclude each other, so targets and formats need
    // separate group boxes; in a shared one, choosing Decimal would clear the target.
    auto* targets = new QGroupBox(w);
    auto* targetRow = new QHBoxLayout(targets);
    targetRow->addWidget(AddControl(IDC_CONTROL_BOARD, new QRadioButton(QStringLiteral("Control Board"), targets)));
    targetRow->addWidget(AddControl(IDC_I2C, new QRadioButton(QStringLiteral("I2C"), targets)));
    targetRow->addWidget(AddControl(IDC_PREAMP, new QRadioButton(QStringLiteral("PreAmp"), targets)));
    layout->addWidget(targets);

    auto* formats = new QGroupBox(w);
    auto* formatRow = new QHBoxLayout(formats);
    formatRow->addWidget(AddControl(IDC_HEX, new QRadioButton(QStringLiteral("Hexadecimal"), formats)));
    formatRow->addWidget(AddControl(IDC_DEC, new QRadioButton(QStringLiteral("Decimal"), formats)));
    layout->addWidget(formats);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Register:"), w), 0, 0);
    grid->addWidget(AddControl(IDC_REGISTER, new QLineEdit(w)), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Register Value:"), w), 1, 0);
    grid->addWidget(AddControl(IDC_VALUE, new QLineEdit(w)), 1, 1);
    grid->addWidget(AddControl(IDC_REG_READ, new QPushButton(QStringLiteral("REG. READ"), w)), 0, 2);
    grid->addWidget(AddControl(IDC_REG_WRITE, new QPushButton(QStringLiteral("REG. WRITE"), w)), 1, 2);
    grid->addWidget(AddControl(IDC_REG_STATUS, new QLabel(QString(), w)), 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Byte Value:"), w), 3, 0);
    grid->addWidget(AddControl(IDC_BYTE, new QLineEdit(w)), 3, 1);
    auto* byteButtons = new QHBoxLayout;
    byteButtons->addWidget(AddControl(IDC_BYTE_READ, new QPushButton(QStringLiteral("READ BYTE"), w)));
    byteButtons->addWidget(AddControl(IDC_BYTE_WRITE, new QPushButton(QStringLiteral("WRITE BYTE"), w)));
    grid->addLayout(byteButtons, 3, 2);
    grid->addWidget(AddControl(IDC_BYTE_STATUS, new QLabel(QString(), w)), 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("File In"), w), 5, 0);
    grid->addWidget(AddControl(IDC_FILE_IN, new QLineEdit(w)), 5, 1);
    grid->addWidget(AddControl(IDC_BROWSE_IN, new QPushButton(QStringLiteral("..."), w)), 5, 2);
    grid->addWidget(new QLabel(QStringLiteral("File Out"), w), 6, 0);
    grid->addWidget(AddControl(IDC_FILE_OUT, new QLineEdit(w)), 6, 1);
    grid->addWidget(AddControl(IDC_BROWSE_OUT, new QPushButton(QStringLiteral("..."), w)), 6, 2);
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(AddControl(IDC_INTRAPIXEL, new QCheckBox(QStringLiteral("Use manual intrapixel pattern"), w)));
    bottom->addStretch(1);
    bottom->addWidget(AddControl(IDC_RUN_FILE, new QPushButton(QStringLiteral("Run File"), w)));
    auto* close = new QPushButton(QStringLiteral("Close"), w);
    bottom->addWidget(AddControl(IDCANCEL, close));
    layout->addLayout(bottom);
}

// Without the registry key the initial values of the locals stand: control board, decimal and
// empty edits. The radio buttons are not touched here; OnInitDialog sets them from m_target and
// m_format.
void CDiagRegistersDlg::LoadSettings()
{
    int16_t target = 0;
    int32_t format = kDecimal;
    QString reg, value, byte, in, out;
    win32::HKEY key = nullptr;
    if (OpenPellamRegistryKey(&key, kRegistryKey)) {
        ReadRegistryData(key, "Protocol", &target, false);
        ReadRegistryData(key, "Hex or Dec", &format, false);
        ReadRegistryString(key, "Reg Address", reg, false);
        ReadRegistryString(key, "Reg Value", value, false);
        ReadRegistryString(key, "Byte Value", byte, false);
        ReadRegistryString(key, "File In", in, false);
        ReadRegistryString(key, "File Out", out, false);
        win32::RegCloseKey(key);
    }
    ControllerFunctionTable* c = GetCurrentController();
    const bool preamp = ParamExists(c, OSTREL_PARAM_PREAMP), i2c = ParamExists(c, OSTREL_PARAM_I2C);
    EnableControl(IDC_PREAMP, preamp);
    EnableControl(IDC_I2C, i2c);
    // A saved target that this controller lacks becomes the control board: a stored 1 without the
    // preamplifier parameter gives 0, and so does a number outside the enum. Without a controller
    // both tests fail.
    m_target = target == kPreAmp && preamp ? kPreAmp : target == kI2C && i2c ? kI2C : kControlBoard;
    // Set directly, not through SetFormat, which would convert the edits: the saved texts are
    // already in this format.
    m_format = format;
    SetDlgItemText(IDC_REGISTER, reg);
    SetDlgItemText(IDC_VALUE, value);
    SetDlgItemText(IDC_BYTE, byte);
    SetDlgItemText(IDC_FILE_IN, in);
    SetDlgItemText(IDC_FILE_OUT, out);
}

// Stores the edit texts as typed, unparsed, beside the format they are written in. The intrapixel
// choice is left out, because OnInitDialog asks the controller for it.
void CDiagRegistersDlg::SaveSettings()
{
    win32::HKEY key = nullptr;
    if (!CreatePellamRegistryKey(&key, kRegistryKey)) return;
    WriteRegistryData(key, "Protocol", m_target, false);
    WriteRegistryData(key, "Hex or Dec", m_format, false);
    WriteRegistryString(key, "Reg Address", GetDlgItemText(IDC_REGISTER).toLatin1().constData(), false);
    WriteRegistryString(key, "Reg Value", GetDlgItemText(IDC_VALUE).toLatin1().constData(), false);
    WriteRegistryString(key, "Byte Value", GetDlgItemText(IDC_BYTE).toLatin1().constData(), false);
    // A path may hold characters outside Latin-1, so file names use the local 8-bit encoding. The
    // temporary byte array lives to the end of the statement, which keeps the pointer valid during
    // the call.
    WriteRegistryString(key, "File In", GetDlgItemText(IDC_FILE_IN).toLocal8Bit().constData(), false);
    WriteRegistryString(key, "File Out", GetDlgItemText(IDC_FILE_OUT).toLocal8Bit().constData(), false);
    win32::RegCloseKey(key);
}

BOOL CDiagRegistersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    LoadSettings();
    SetTarget(m_target);
    if (ControllerFunctionTable* c = GetCurrentController()) c->GetParam(c, OSTREL_PARAM_INTRAPIXEL, &m_intrapixel);
    CheckDlgButton(IDC_INTRAPIXEL, m_intrapixel ? 1 : 0);
    // Works on the id range 1730 to 1731, so IDC_HEX and IDC_DEC must stay adjacent. The target
    // buttons have scattered ids, and SetTarget sets them one by one.
    CheckRadioButton(IDC_HEX, IDC_DEC, m_format == kDecimal ? IDC_DEC : IDC_HEX);
    PlaceByName(kPlacement);
    return TRUE;
}

void CDiagRegistersDlg::SetTarget(int16_t target)
{
    m_target = target;
    CheckDlgButton(IDC_CONTROL_BOARD, target == kControlBoard);
    CheckDlgButton(IDC_PREAMP, target == kPreAmp);
    CheckDlgButton(IDC_I2C, target == kI2C);
    if (target == kI2C) return; // the I2C bus changes no enabling
    // The preamplifier takes a value without an address, so the controls listed below are disabled
    // for it while the value edit and its write button stay usable, in step with RegisterWrite.
    const bool board = target == kControlBoard;
    for (UINT id : {IDC_REGISTER, IDC_REG_READ, IDC_BYTE, IDC_BYTE_READ, IDC_BYTE_WRITE, IDC_FILE_IN, IDC_FILE_OUT,
                    IDC_BROWSE_IN, IDC_BROWSE_OUT, IDC_RUN_FILE, IDC_INTRAPIXEL})
        EnableControl(id, board);
    EnableControl(IDC_VALUE, true);
    EnableControl(IDC_REG_WRITE, true);
}

void CDiagRegistersDlg::SetFormat(int32_t format)
{
    if (format == m_format) return;
    // Each filled edit is read in the old format and written in the new one.
    const struct {
        UINT edit, status;
        unsigned text;
    } edits[] = {{IDC_REGISTER, IDC_REG_STATUS, 7464}, {IDC_VALUE, IDC_REG_STATUS, 7465},
                 {IDC_BYTE, IDC_BYTE_STATUS, 7466}};
    for (const auto& e : edits) {
        const QString text = GetDlgItemText(e.edit);
        if (text.isEmpty()) continue;
        uint32_t v = 0;
        if (Parse(text, m_format, v))
            SetDlgItemText(e.edit, Print(v, format));
        else
            Fail(e.status, e.text);
    }
    // Changed only after the loop, since Parse needs the old format for all three edits. A decimal
    // 255 now reads FF; text that did not parse stays as it was.
    m_format = format;
}

// Returns void so that callers can write return Fail(...) and stop before they touch the
// controller.
void CDiagRegistersDlg::Fail(UINT status, unsigned textId)
{
    SetDlgItemText(status, StatusText(textId));
    QApplication::beep();
}

// The first failed check ends the call, so the status line shows one error at a time. With a
// target other than the control board, a good address leads to no access and the status text
// stays.
void CDiagRegistersDlg::RegisterRead()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return Fail(IDC_REG_STATUS, 7463);
    const QString text = GetDlgItemText(IDC_REGISTER);
    if (text.isEmpty()) return Fail(IDC_REG_STATUS, 7461);
    uint32_t address = 0;
    if (!Parse(text, m_format, address)) return Fail(IDC_REG_STATUS, 7464);
    if (m_target != kControlBoard) return;
    SetDlgItemText(IDC_VALUE, Print(static_cast<uint32_t>(c->ReadRegister(c, int32_t(address))), m_format));
    SetDlgItemText(IDC_REG_STATUS, QString());
}

// The value is checked before the address because the preamplifier needs the value alone; an empty
// register edit is no error there.
void CDiagRegistersDlg::RegisterWrite()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return Fail(IDC_REG_STATUS, 7463);
    const QString valueText = GetDlgItemText(IDC_VALUE);
    if (valueText.isEmpty()) return Fail(IDC_REG_STATUS, 7462);
    uint32_t value = 0;
    if (!Parse(valueText, m_format, value)) return Fail(IDC_REG_STATUS, 7465);
    if (m_target == kPreAmp) {
        c->SetParam(c, OSTREL_PARAM_PREAMP, int32_t(value));
        SetDlgItemText(IDC_REG_STATUS, QString());
        return;
    }
    if (m_target != kControlBoard) return;
    const QString text = GetDlgItemText(IDC_REGISTER);
    if (text.isEmpty()) return Fail(IDC_REG_STATUS, 7461);
    uint32_t address = 0;
    if (!Parse(text, m_format, address)) return Fail(IDC_REG_STATUS, 7464);
    // Values above 7FFFFFFF go out as negative numbers with the same bits, so FFFFFFFF is passed
    // as -1.
    c->WriteRegister(c, int32_t(address), int32_t(value));
    SetDlgItemText(IDC_REG_STATUS, QString());
}

void CDiagRegistersDlg::ByteRead()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return Fail(IDC_BYTE_STATUS, 7463);
    const QString text = GetDlgItemText(IDC_REGISTER);
    if (text.isEmpty()) return Fail(IDC_BYTE_STATUS, 7461);
    uint32_t address = 0;
    if (!Parse(text, m_format, address)) return Fail(IDC_BYTE_STATUS, 7464);
    if (m_target != kControlBoard) return;
    SetDlgItemText(IDC_BYTE, Print(static_cast<uint32_t>(c->ReadControllerByte(c, int32_t(address))), m_format));
    SetDlgItemText(IDC_BYTE_STATUS, QString());
}

void CDiagRegistersDlg::ByteWrite()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return Fail(IDC_BYTE_STATUS, 7463);
    const QString byteText = GetDlgItemText(IDC_BYTE);
    if (byteText.isEmpty()) return Fail(IDC_BYTE_STATUS, 7462);
    uint32_t value = 0;
    if (!Parse(byteText, m_format, value)) return Fail(IDC_BYTE_STATUS, 7465);
    if (m_target != kControlBoard) return;
    const QString text = GetDlgItemText(IDC_REGISTER);
    if (text.isEmpty()) return Fail(IDC_BYTE_STATUS, 7461);
    uint32_t address = 0;
    if (!Parse(text, m_format, address)) return Fail(IDC_BYTE_STATUS, 7464);
    c->WriteControllerByte(c, int32_t(address), int32_t(value));
    SetDlgItemText(IDC_BYTE_STATUS, QString());
}

void CDiagRegistersDlg::Browse(bool input)
{
    const UINT edit = input ? IDC_FILE_IN : IDC_FILE_OUT;
    // Choosing an existing output file asks first, because the interpreter empties the log when it
    // opens it.
    CFileDialog dialog(input, QString(), GetDlgItemText(edit),
                       input ? (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST) : (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
                       QStringLiteral("All Files (*.*)|*.*||"), this);
    if (dialog.DoModal() == IDOK) SetDlgItemText(edit, dialog.GetPathName());
}

// The whole script runs inside this call, sleeps included, and the interpreter shows its own
// message boxes. Names are cut to 255 characters first.
void CDiagRegistersDlg::RunFile()
{
    const QString in = GetDlgItemText(IDC_FILE_IN).left(kMaxFileName);
    const QString out = GetDlgItemText(IDC_FILE_OUT).left(kMaxFileName);
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return;
    hwdiag::RunRegisterScript(in, out, c);
}

BOOL CDiagRegistersDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Only a click on a live window with no pHandlerInfo is handled here; other messages go to the
    // base class. The ids listed below return TRUE, so their clicks do not reach it.
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        switch (nID) {
        case IDC_CONTROL_BOARD:
            SetTarget(kControlBoard);
            return TRUE;
        case IDC_PREAMP:
            SetTarget(kPreAmp);
            return TRUE;
        case IDC_I2C:
            SetTarget(kI2C);
            return TRUE;
        case IDC_HEX:
            SetFormat(0);
            return TRUE;
        case IDC_DEC:
            SetFormat(kDecimal);
            return TRUE;
        case IDC_REG_READ:
            RegisterRead();
            return TRUE;
        case IDC_REG_WRITE:
            RegisterWrite();
            return TRUE;
        case IDC_BYTE_READ:
            ByteRead();
            return TRUE;
        case IDC_BYTE_WRITE:
            ByteWrite();
            return TRUE;
        case IDC_BROWSE_IN:
            Browse(true);
            return TRUE;
        case IDC_BROWSE_OUT:
            Browse(false);
            return TRUE;
        case IDC_RUN_FILE:
            RunFile();
            return TRUE;
        case IDC_INTRAPIXEL:
            // The member is flipped first and then shown, so the box follows it whatever the click
            // did to the box. The controller gets the new setting at once, not on closing.
            m_intrapixel = m_intrapixel ? 0 : 1;
            CheckDlgButton(IDC_INTRAPIXEL, m_intrapixel);
            if (ControllerFunctionTable* c = GetCurrentController()) c->SetParam(c, OSTREL_PARAM_INTRAPIXEL, m_intrapixel);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDiagRegistersDlg::OnCancel()
{
    // Comes first because it reads the edits, and the object may be deleted together with its
    // window.
    SaveSettings();
    DestroyWindow();
}

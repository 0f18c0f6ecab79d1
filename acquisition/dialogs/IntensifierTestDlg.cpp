// The "Lumagate Test Procedures (Gen 2)" dialog.
#include "acquisition/dialogs/IntensifierTestDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/SingleDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;

namespace {

// Writes a DAC value to the high-voltage board and shows status bits of that board and of the
// pulser board as 1 or 0. Typing in the DAC box leads through OnCmdMsg to OnDacEdited, which
// checks the text, writes the value and reads the high-voltage status. The spin control only
// changes the box's text and so takes the same path. The two bit tables serve both to build the
// labels and to fill them. Nothing is read from the controller until the user acts.
const QString kPlacement = QStringLiteral("Diag Icorvo Gen2");
CIntensifierTestDlg* g_current = nullptr;

// Asked for again at each use and not kept, so every caller checks for null.
ControllerFunctionTable* Controller() { return GetCurrentController(); }

// Ties a label to its bit in a status word; the member bit holds a mask, not a bit number.
struct StatusBit {
    UINT id;
    int bit;
    const char* label;
};
// A status of 0xA0 shows 1 for PHOSVOK (0x80) and MCPCMP (0x20) and 0 for the other two.
constexpr StatusBit kHighVoltageBits[] = {
    {CIntensifierTestDlg::IDC_PHOSVOK, 0x80, "PHOSVOK :"},
    {CIntensifierTestDlg::IDC_MCPOFF, 0x40, "MCPOFF :"},
    {CIntensifierTestDlg::IDC_MCPCMP, 0x20, "MCPCMP :"},
    {CIntensifierTestDlg::IDC_REP_RATE, 0x10, "Rep Rate Violation :"},
};
// These masks partly equal those above but belong to a different status word, the one ReadPulser
// fetches.
constexpr StatusBit kPulserBits[] = {
    {CIntensifierTestDlg::IDC_EXCESS_RAW, 0x80, "Excess Rep Rate, Raw :"},
    {CIntensifierTestDlg::IDC_EXCESS_LATCHED, 0x40, "Excess Rep Rate, Latched :"},
    {CIntensifierTestDlg::IDC_VALID_ERROR, 0x20, "Valid Error :"},
    {CIntensifierTestDlg::IDC_FSTEJOK, 0x10, "FSTEJOK, Latched :"},
    {CIntensifierTestDlg::IDC_SHUTDOWN, 0x08, "Shutdown, Raw :"},
};

} // namespace

CIntensifierTestDlg::CIntensifierTestDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

CIntensifierTestDlg::~CIntensifierTestDlg()
{
    if (g_current == this) g_current = nullptr;
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CIntensifierTestDlg* CIntensifierTestDlg::Current() { return g_current; }

CIntensifierTestDlg* CIntensifierTestDlg::Open() { return OpenSingleDialog(g_current, nullptr, true); }

void CIntensifierTestDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Lumagate Test Procedures (Gen 2)"));
    auto* layout = new QVBoxLayout(w);
    // Adds one row for each table entry and returns the next free row. The bits parameter is
    // generic because the two arrays differ in length. The labels start with w as parent; adding
    // them to a group box's grid moves them into that box.
    const auto addBits = [this, w](QGridLayout* grid, int row, const auto& bits) {
        for (const StatusBit& b : bits) {
            grid->addWidget(new QLabel(QString::fromLatin1(b.label), w), row, 0);
            grid->addWidget(AddControl(b.id, new QLabel(QString(), w)), row++, 1);
        }
        return row;
    };

    auto* hv = new QGroupBox(QStringLiteral("HVPS (0364 Board)"), w);
    auto* hvGrid = new QGridLayout(hv);
    hvGrid->addWidget(new QLabel(QStringLiteral("DAC 1 :"), hv), 0, 0);
    auto* dacRow = new QHBoxLayout;
    dacRow->addWidget(AddControl(IDC_DAC, new QLineEdit(hv)));
    auto* spin = new CSpinStepper(hv);
    spin->SetRelative(true);
    dacRow->addWidget(AddControl(IDC_DAC_STEP, spin));
    hvGrid->addLayout(dacRow, 0, 1);
    // Row 0 holds the DAC, so the four bits take rows 1 to 4 and the button gets row 5.
    const int hvRow = addBits(hvGrid, 1, kHighVoltageBits);
    hvGrid->addWidget(AddControl(IDC_READ_HV, new QPushButton(QStringLiteral("READ Status Register"), hv)), hvRow, 0,
                      1, 2);
    layout->addWidget(hv);

    auto* pulser = new QGroupBox(QStringLiteral("Pulser (0361 Board)"), w);
    auto* pulserGrid = new QGridLayout(pulser);
    const int pulserRow = addBits(pulserGrid, 0, kPulserBits);
    pulserGrid->addWidget(
        AddControl(IDC_READ_PULSER, new QPushButton(QStringLiteral("READ Status Register"), pulser)), pulserRow, 0);
    pulserGrid->addWidget(
        AddControl(IDC_RESET_PULSER, new QPushButton(QStringLiteral("RESET and READ Status Register"), pulser)),
        pulserRow, 1);
    layout->addWidget(pulser);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    layout->addLayout(buttons);
}

BOOL CIntensifierTestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    if (CSpinStepper* spin = Stepper(IDC_DAC_STEP)) {
        spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        spin->SetRange32(-32000, 32000);
        spin->SetPos32(0);
    }
    m_dac = 0;
    // The 0 shown at opening is not read from the hardware. Without the flag this text would reach
    // OnDacEdited, and merely opening the dialog would write 0 to the DAC.
    m_updating = true;
    SetDlgItemText(IDC_DAC, QStringLiteral("0"));
    m_updating = false;
    PlaceByName(kPlacement);
    return TRUE;
}

void CIntensifierTestDlg::ReadHighVoltage()
{
    ControllerFunctionTable* c = Controller();
    int32_t status = 0;
    // When the read fails the labels keep their last text, which is empty until a first read
    // succeeds.
    if (!c || c->GetParam(c, OSTREL_PARAM_HV_STATUS, &status) != 1) return;
    for (const StatusBit& b : kHighVoltageBits) SetDlgItemText(b.id, (status & b.bit) ? QStringLiteral("1") : QStringLiteral("0"));
}

void CIntensifierTestDlg::ReadPulser()
{
    ControllerFunctionTable* c = Controller();
    int32_t status = 0;
    if (!c || c->GetParam(c, OSTREL_PARAM_PULSER_STATUS, &status) != 1) return;
    for (const StatusBit& b : kPulserBits) SetDlgItemText(b.id, (status & b.bit) ? QStringLiteral("1") : QStringLiteral("0"));
}

void CIntensifierTestDlg::OnDacEdited()
{
    const QString text = GetDlgItemText(IDC_DAC);
    // An empty box counts as 0 but is not written. Without this return the empty text would pass
    // the digit test and 0 would go to the hardware in the middle of retyping a value.
    if (text.isEmpty()) {
        m_dac = 0;
        return;
    }
    // A sign, a space or a decimal point is refused here, before any conversion.
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    if (!digits) {
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        GotoDlgCtrl(IDC_DAC);
        return;
    }
    // Many digits must not wrap round into range.
    const qulonglong value = text.size() > 10 ? 65536ULL : text.toULongLong();
    // Ten digits fit into 64 bits and longer text arrives as 65536, so 70000 and a twenty-digit
    // number both end here. m_dac and the hardware keep the previous value.
    if (value > 65535) {
        AfxMessageBox(QStringLiteral("Valid Input Must Be Between %1 and %2").arg(0).arg(65535), MB_ICONSTOP);
        GotoDlgCtrl(IDC_DAC);
        return;
    }
    m_dac = std::uint16_t(value);
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    c->SetParam(c, OSTREL_PARAM_HV_DAC, m_dac);
    // Read after the write, so the labels do not go on showing the status from before it.
    ReadHighVoltage();
}

BOOL CIntensifierTestDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo asks who would handle the command instead of running it, so that
    // case must not touch the hardware.
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        if (nID == IDC_DAC && nCode == EN_CHANGE) {
            OnDacEdited();
            return TRUE;
        }
        if (nCode == BN_CLICKED) {
            ControllerFunctionTable* c = Controller();
            if (nID == IDC_READ_HV) {
                ReadHighVoltage();
                return TRUE;
            }
            if (nID == IDC_READ_PULSER) {
                ReadPulser();
                return TRUE;
            }
            if (nID == IDC_RESET_PULSER) {
                // The reset goes first, so the status shown is the one read after it.
                if (c) c->SetParam(c, OSTREL_PARAM_PULSER_RESET, 1);
                ReadPulser();
                return TRUE;
            }
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CIntensifierTestDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL) {
        if (CSpinStepper* spin = Stepper(IDC_DAC_STEP);
            spin && static_cast<QWidget*>(spin) == reinterpret_cast<QWidget*>(lParam)) {
            const int step = spin->GetPos32();
            spin->SetPos32(0);
            // Steps start from the last accepted value, not from refused text still in the box.
            // From 65530 a step of 10 gives 65535. m_updating must be clear at this point, or the
            // new text would be shown but not written.
            const int dac = std::clamp(int(m_dac) + step, 0, 65535);
            // The edit's change handler writes the value.
            SetDlgItemText(IDC_DAC, QString::number(dac));
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CIntensifierTestDlg::OnOK() { DestroyWindow(); }

// Same as OK: no value is pending and no opening value was kept to go back to.
void CIntensifierTestDlg::OnCancel() { DestroyWindow(); }

// The "Intensifier" dialog.
#include "acquisition/dialogs/IntensifierDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/QVDialog.h"
#include "ui/SingleDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;

namespace {

// Sets an intensifier's gain and fast-pulse option on the current controller. OnInitDialog reads
// both and keeps the opening values. Typing and the spin control change only m_gain, which SetGain
// clamps and writes when Set Gain or OK asks for it, while the fast-pulse box writes at each
// click. Cancel and closing the window write the opening values back where the current ones
// differ. m_updating keeps the dialog's own text changes from being taken for typing.
const QString kPlacement = QStringLiteral("Intensifier Settings");
CIntensifierDlg* g_current = nullptr;

ControllerFunctionTable* Controller() { return GetCurrentController(); }

} // namespace

CIntensifierDlg::CIntensifierDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

CIntensifierDlg::~CIntensifierDlg()
{
    if (g_current == this) g_current = nullptr;
    // The flag is set once OnInitDialog has disabled the command, so a dialog destroyed before
    // that leaves the command's state alone.
    if (m_ownsCommand) SetCommandEnable(cmd::LumagateGainOptions, TRUE);
}

CIntensifierDlg* CIntensifierDlg::Current() { return g_current; }

CIntensifierDlg* CIntensifierDlg::Open() { return OpenSingleDialog(g_current, nullptr, true); }

void CIntensifierDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Intensifier"));
    auto* layout = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    row->addWidget(AddControl(IDC_GAIN_LABEL, new QLabel(QStringLiteral("Gain:"), w)));
    auto* edit = new QLineEdit(w);
    row->addWidget(AddControl(IDC_GAIN, edit));
    auto* spin = new CSpinStepper(w);
    // OnWndMsg reads the spin's position as a signed step and sets it back to zero, so the spin
    // holds no gain of its own.
    spin->SetRelative(true);
    row->addWidget(AddControl(IDC_GAIN_STEP, spin));
    row->addWidget(AddControl(IDC_SET_GAIN, new QPushButton(QStringLiteral("Set Gain"), w)));
    layout->addLayout(row);
    layout->addWidget(AddControl(IDC_FAST_PULSE, new QCheckBox(QStringLiteral("Enable Fast Pulse Option"), w)));
    layout->addWidget(AddControl(IDC_GATE_REQUIRED, new QLabel(QStringLiteral("( Gate Mode Required )"), w)));
    ui::AddOkCancelRow(*this, layout);
}

BOOL CIntensifierDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_ownsCommand = true;
    SetCommandEnable(cmd::LumagateGainOptions, FALSE);
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    // Without a controller or its gain parameter the gain controls are hidden below and SetGain
    // does nothing.
    m_hasGain = c && c->GetParamInfo(c, ostrel::EXP_INTENSIFER_GAIN, &info);
    m_updating = true;
    if (m_hasGain) {
        m_min = std::int16_t(info.minimum);
        m_max = std::int16_t(info.maximum);
        int32_t gain = 0;
        c->GetParam(c, ostrel::EXP_INTENSIFER_GAIN, &gain);
        m_gain = m_gainAtOpening = std::int16_t(gain);
        ShowGain();
        if (CSpinStepper* spin = Stepper(IDC_GAIN_STEP)) {
            spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
            spin->SetRange32(-32000, 32000);
            spin->SetPos32(0);
        }
    }
    for (UINT id : {IDC_GAIN_LABEL, IDC_GAIN, IDC_GAIN_STEP, IDC_SET_GAIN}) ShowControl(id, m_hasGain);
    m_applied = false;
    int32_t gateMode = 0;
    // The box is usable when the parameter exists, the gate mode can be read (GetParam returns 1)
    // and that mode is 1. Otherwise both fast-pulse fields stay 0, so Cancel finds no difference
    // and writes nothing.
    const bool fastPulse = c && c->GetParamInfo(c, ostrel::EXP_FAST_PULSE_ENABLE, &info) &&
                           c->GetParam(c, ostrel::EXP_SHT_GATE_MODE, &gateMode) == 1 && gateMode == 1;
    if (fastPulse) {
        c->GetParam(c, ostrel::EXP_FAST_PULSE_ENABLE, &m_fastPulse);
        m_fastPulseAtOpening = m_fastPulse;
        CheckDlgButton(IDC_FAST_PULSE, m_fastPulse ? 1 : 0);
    }
    EnableControl(IDC_FAST_PULSE, fastPulse);
    ShowControl(IDC_GATE_REQUIRED, !fastPulse);
    m_updating = false;
    PlaceByName(kPlacement);
    return TRUE;
}

void CIntensifierDlg::ShowGain()
{
    // Puts the previous flag back instead of clearing it, because OnInitDialog calls this with
    // m_updating already set and goes on filling controls.
    const bool updating = m_updating;
    m_updating = true;
    SetDlgItemText(IDC_GAIN, QString::number(m_gain));
    m_updating = updating;
}

void CIntensifierDlg::SetGain()
{
    ControllerFunctionTable* c = Controller();
    if (!c || !m_hasGain) return;
    // A typed gain may lie outside the intensifier's range: what is written is clamped
    // into it, and the box shows what was written.
    const std::int16_t written = std::clamp(m_gain, m_min, m_max);
    if (written != m_gain) {
        m_gain = written;
        ShowGain();
    }
    c->SetParam(c, ostrel::EXP_INTENSIFER_GAIN, m_gain);
    // Tells OnOK that no write is due; a later edit clears it.
    m_applied = true;
}

BOOL CIntensifierDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        if (nID == IDC_GAIN && nCode == EN_CHANGE) {
            bool ok = false;
            const int value = GetDlgItemText(IDC_GAIN).trimmed().toInt(&ok);
            // The range is checked before the cast to 16 bits, where 40000 would turn into -25536.
            // Refused text, an empty box included, leaves m_gain at its last valid value.
            if (!ok || value < INT16_MIN || value > INT16_MAX) {
                AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
            } else {
                m_gain = std::int16_t(value);
                m_applied = false;
            }
            return TRUE;
        }
        if (nID == IDC_SET_GAIN && nCode == BN_CLICKED) {
            SetGain();
            return TRUE;
        }
        if (nID == IDC_FAST_PULSE && nCode == BN_CLICKED) {
            m_fastPulse = IsDlgButtonChecked(IDC_FAST_PULSE) ? 1 : 0;
            // Takes effect at the click, without waiting for OK; OnCancel undoes it from
            // m_fastPulseAtOpening.
            if (ControllerFunctionTable* c = Controller()) c->SetParam(c, ostrel::EXP_FAST_PULSE_ENABLE, m_fastPulse);
            return TRUE;
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CIntensifierDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL) {
        if (CSpinStepper* spin = Stepper(IDC_GAIN_STEP);
            spin && static_cast<QWidget*>(spin) == reinterpret_cast<QWidget*>(lParam)) {
            const int step = spin->GetPos32();
            spin->SetPos32(0);
            // The sum is formed in int, so it cannot overflow 16 bits before the clamp. With a
            // gain of 95, a maximum of 100 and a step of 10, the result is 100.
            const auto gain = std::int16_t(std::clamp(int(m_gain) + step, int(m_min), int(m_max)));
            // A step against a limit changes nothing, so a gain already written stays marked as
            // applied.
            if (gain != m_gain) m_applied = false;
            m_gain = gain;
            ShowGain();
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CIntensifierDlg::OnOK()
{
    // m_applied is false at opening, so OK writes the gain even if nothing was edited.
    if (!m_applied) SetGain();
    DestroyWindow();
}

void CIntensifierDlg::OnCancel()
{
    if (ControllerFunctionTable* c = Controller()) {
        // This also holds for a gain that was typed but not sent; the write then goes out with the
        // opening gain all the same.
        if (m_hasGain && m_gain != m_gainAtOpening) {
            m_gain = m_gainAtOpening;
            SetGain();
        }
        if (m_fastPulse != m_fastPulseAtOpening) c->SetParam(c, ostrel::EXP_FAST_PULSE_ENABLE, m_fastPulseAtOpening);
    }
    DestroyWindow();
}

void CIntensifierDlg::OnClose() { OnCancel(); }

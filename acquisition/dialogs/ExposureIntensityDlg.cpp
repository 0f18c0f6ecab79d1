// The "Expos./Intensity" dialog.
#include "acquisition/dialogs/ExposureIntensityDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/InputHelpers.h"
#include "ui/SingleDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using namespace fw;

namespace {

// Lets the user set the exposure time and the RS170 intensity scaling and offset while a setup
// session is open on the controller. Scaling and offset go to the controller as their sliders
// move, whereas the exposure waits in m_exposure for SET or for closing. The text box and slider
// of the exposure update each other, and m_updating keeps such changes made by code from coming
// back as user input. Closing runs OnCancel, which calls Leave to end the session and write the
// values, then destroys the window and with it the object.
const QString kPlacement = QStringLiteral("ExposIntens");
constexpr UINT kOnlineExposure = cmd::OnlineExposure;
// The unit code for seconds, in which the dialog holds and writes the exposure whatever unit the
// controller used at opening.
constexpr std::int16_t kSeconds = 3;
CExposureIntensityDlg* g_current = nullptr;

ControllerFunctionTable* Controller() { return GetCurrentController(); }

// The record of a parameter; a range of 0 to 0 when the controller lacks it.
ParamInfo RecordOf(ControllerFunctionTable* c, int32_t id)
{
    ParamInfo info{};
    if (!c || !c->GetParamInfo(c, id, &info)) {
        info = ParamInfo{};
        info.increment = 1.0;
    }
    // The exposure is computed as slider position times increment, so an increment of 0 would turn
    // each position into 0 seconds.
    if (info.increment <= 0.0) info.increment = 1.0;
    return info;
}

} // namespace

// Accepts a text read to its end or up to a further '.', so "1.5.2" gives 1.5 and a lone "." gives
// 0, while "1,5" and "2s" are refused. No range is checked, and value is overwritten even when the
// result is false.
bool CExposureIntensityDlg::ParseExposureText(const QByteArray& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.constData(), &end);
    return (*end == '\0' || *end == '.') && std::isfinite(value);
}

// The upper count doubles with each position: 0 gives 64, 6 gives 64 * 64 = 4096. The clamp keeps
// the power of two within 32 bits before it is narrowed.
int CExposureIntensityDlg::ScalingCount(int position)
{
    const double full = std::pow(2.0, std::clamp(position, 0, 30));
    return static_cast<std::int16_t>(static_cast<std::int32_t>(full)) * 64;
}

// Turns a slider position into counts in straight pieces whose step doubles from 4 up to 256,
// giving fine control near zero. The constants make the pieces meet: position 25 gives 100 and 26
// gives 108; 41 gives 228 and 42 gives 244. Changing one piece means adjusting the constants of
// those after it.
int CExposureIntensityDlg::OffsetCountsFromSliderPos(int p)
{
    if (p <= 0) return 2;
    if (p <= 25) return 4 * p;
    if (p <= 41) return 8 * p - 100;
    if (p <= 57) return 16 * (p - 41) + 228;
    if (p <= 73) return 32 * (p - 57) + 484;
    if (p <= 85) return 64 * (p - 73) + 996;
    if (p <= 95) return 128 * (p - 85) + 1764;
    return 256 * (p - 95) + 3044;
}

// The object frees itself with its window, so code that opened it must not delete it and should
// ask Current() instead of keeping a pointer.
CExposureIntensityDlg::CExposureIntensityDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

CExposureIntensityDlg::~CExposureIntensityDlg()
{
    if (g_current == this) g_current = nullptr;
    // Set in OnInitDialog together with disabling the two commands, so a dialog that never got
    // that far does not enable them.
    if (m_ownsCommands) {
        SetCommandEnable(cmd::ExposureIntensity, TRUE);
        SetCommandEnable(kOnlineExposure, TRUE);
    }
}

CExposureIntensityDlg* CExposureIntensityDlg::Current() { return g_current; }

CExposureIntensityDlg* CExposureIntensityDlg::Open() { return OpenSingleDialog(g_current, nullptr, true); }

void CExposureIntensityDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Expos./Intensity"));
    auto* layout = new QVBoxLayout(w);
    auto slider = [&](UINT id) {
        auto* s = new QSlider(Qt::Horizontal, w);
        AddControl(id, s);
        return s;
    };
    auto* exposure = new QGroupBox(QStringLiteral("Exposure Time"), w);
    auto* e = new QGridLayout(exposure);
    e->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit(exposure)), 0, 0);
    e->addWidget(new QLabel(QStringLiteral("Seconds"), exposure), 0, 1);
    e->addWidget(AddControl(IDC_SET, new QPushButton(QStringLiteral("SET"), exposure)), 0, 2);
    e->addWidget(slider(IDC_EXPOSURE_SLIDER), 1, 0, 1, 3);
    layout->addWidget(exposure);
    auto* scaling = new QGroupBox(QStringLiteral("RS170 Intensity Scaling"), w);
    AddControl(ctl::focus::IDC_SCALING_GROUP, scaling);
    auto* s = new QGridLayout(scaling);
    s->addWidget(slider(IDC_SCALING), 0, 0, 1, 3);
    s->addWidget(AddControl(ctl::focus::IDC_SCALING_FROM_LABEL, new QLabel(QStringLiteral("0 To"), scaling)),
                 1, 0);
    s->addWidget(AddControl(IDC_SCALING_COUNT, new QLabel(scaling)), 1, 1);
    s->addWidget(
        AddControl(ctl::focus::IDC_SCALING_COUNTS_LABEL, new QLabel(QStringLiteral("Counts"), scaling)), 1,
        2);
    layout->addWidget(scaling);
    auto* offset = new QGroupBox(QStringLiteral("Offset Non-Linear Units"), w);
    AddControl(ctl::focus::IDC_OFFSET_GROUP, offset);
    auto* o = new QGridLayout(offset);
    o->addWidget(slider(IDC_OFFSET), 0, 0, 1, 2);
    o->addWidget(AddControl(IDC_OFFSET_COUNT, new QLabel(offset)), 1, 0);
    o->addWidget(
        AddControl(ctl::focus::IDC_OFFSET_COUNTS_LABEL, new QLabel(QStringLiteral("Counts"), offset)), 1, 1);
    layout->addWidget(offset);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddControl(IDC_CLOSE, new QPushButton(QStringLiteral("Close"), w)));
    row->addWidget(AddControl(ID_HELP, new QPushButton(QStringLiteral("Help"), w)));
    layout->addLayout(row);
}

BOOL CExposureIntensityDlg::OnInitDialog()
{
    PlaceByName(kPlacement);
    CDialog::OnInitDialog();
    m_ownsCommands = true;
    SetCommandEnable(cmd::ExposureIntensity, FALSE);
    SetCommandEnable(kOnlineExposure, FALSE);
    ControllerFunctionTable* c = Controller();
    if (!c) {
        AfxMessageBox(QStringLiteral("No controller defined"), MB_ICONSTOP);
        // Posted, because closing destroys the window and the object, which must not happen while
        // OnInitDialog is still running. m_session stays false, so Leave writes nothing.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    (c->*ostrel::alias::BeginSetupSession)(c);
    m_session = true;
    // Filling the controls below can raise change and scroll messages. Until the flag is cleared
    // they bypass the handlers here, which would otherwise write half-filled values to the
    // controller.
    m_updating = true;
    const ParamInfo seconds = RecordOf(c, ostrel::EXP_SEC_UNITS);
    m_min = seconds.minimum;
    m_max = seconds.maximum;
    m_increment = seconds.increment;
    m_exposure = ConvertTimeUnitsClamped(c->GetExposureTime(c), std::int16_t(c->GetExposureUnits(c)), kSeconds,
                                             m_min, m_max);
    SetSliderRange(m_increment, m_max, m_min, Slider(IDC_EXPOSURE_SLIDER));
    SetSliderFromValue(m_exposure, m_increment, m_max, m_min, Slider(IDC_EXPOSURE_SLIDER));
    SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(win32::FormatC("%.*f", 3, m_exposure)));

    const ParamInfo scaling = RecordOf(c, ostrel::EXP_RS170_INTENSITY_SCALING);
    double v = c->GetRs170IntensityScaling(c);
    SetSliderRange(scaling.increment, scaling.maximum, scaling.minimum, Slider(IDC_SCALING));
    SetSliderFromValue(v, scaling.increment, scaling.maximum, scaling.minimum, Slider(IDC_SCALING));
    // Scaling and offset are kept as slider positions, and the position itself is what is later
    // sent, so it is read back after the slider has settled the value.
    m_scaling = Slider(IDC_SCALING).GetPos();
    SetDlgItemText(IDC_SCALING_COUNT, QString::number(ScalingCount(m_scaling)));

    const ParamInfo offset = RecordOf(c, ostrel::EXP_RS170_OFFSET);
    v = c->GetRs170Offset(c);
    SetSliderRange(offset.increment, offset.maximum, offset.minimum, Slider(IDC_OFFSET));
    SetSliderFromValue(v, offset.increment, offset.maximum, offset.minimum, Slider(IDC_OFFSET));
    m_offset = Slider(IDC_OFFSET).GetPos();
    SetDlgItemText(IDC_OFFSET_COUNT, QString::number(OffsetCountsFromSliderPos(m_offset)));

    // Tested once, at opening: a change of the video output while the dialog is open does not
    // enable or disable these controls.
    if (c->GetRs170(c) == 0)
        for (UINT id : {555u, 553u, 559u, 554u, 556u, 625u, 626u, 624u, 627u}) EnableControl(id, false);
    m_updating = false;
    return TRUE;
}

void CExposureIntensityDlg::OnExposureEdited()
{
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    double value = 0.0;
    // An empty box is let through with a value of 0, so clearing it to type a new number raises no
    // message. A refused text leaves m_exposure at its last accepted value.
    if (!text.isEmpty() && !ParseExposureText(text, value)) {
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        return;
    }
    m_exposure = value;
    // The slider helper works on a copy, so a typed 0.0125 stays 0.0125 even if the slider moves
    // in steps of 0.001. Only for an empty box does m_exposure take what the helper leaves in the
    // copy.
    double shown = value;
    // Without the guard, a scroll message from the slider would replace the text being typed with
    // the slider's rounded value.
    m_updating = true;
    SetSliderFromValue(shown, m_increment, m_max, m_min, Slider(IDC_EXPOSURE_SLIDER));
    m_updating = false;
    if (text.isEmpty()) m_exposure = shown;
}

BOOL CExposureIntensityDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        if (nID == IDC_EXPOSURE && nCode == EN_CHANGE) OnExposureEdited();
        if (nID == IDC_SET && nCode == BN_CLICKED) {
            if (ControllerFunctionTable* c = Controller()) (c->*ostrel::alias::SetExposureWithUnits)(c, m_exposure, kSeconds);
            if (QWidget* s = GetControl(IDC_EXPOSURE_SLIDER)) s->setFocus();
            return TRUE;
        }
        if (nID == IDC_CLOSE && nCode == BN_CLICKED) {
            // OnCancel destroys the window and may delete this object, so the handler returns at
            // once without touching a member or the base class.
            OnCancel();
            return TRUE;
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CExposureIntensityDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_HSCROLL && !m_updating) {
        auto* from = reinterpret_cast<QWidget*>(lParam);
        ControllerFunctionTable* c = Controller();
        if (from == GetControl(IDC_EXPOSURE_SLIDER)) {
            // Position 250 with an increment of 0.001 gives 0.25, shown as "0.250". Nothing is
            // sent to the controller here.
            m_exposure = Slider(IDC_EXPOSURE_SLIDER).GetPos() * m_increment;
            m_updating = true;
            SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(win32::FormatC("%.*f", 3, m_exposure)));
            m_updating = false;
        } else if (from == GetControl(IDC_SCALING)) {
            m_scaling = Slider(IDC_SCALING).GetPos();
            SetDlgItemText(IDC_SCALING_COUNT, QString::number(ScalingCount(m_scaling)));
            if (c) c->SetRs170IntensityScaling(c, m_scaling);
        } else if (from == GetControl(IDC_OFFSET)) {
            m_offset = Slider(IDC_OFFSET).GetPos();
            SetDlgItemText(IDC_OFFSET_COUNT, QString::number(OffsetCountsFromSliderPos(m_offset)));
            if (c) c->SetRs170Offset(c, m_offset);
        }
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// Closing applies the values shown: the session ends first, then the exposure,
// scaling and offset are written.
void CExposureIntensityDlg::Leave()
{
    if (m_left) return;
    m_left = true;
    // Without a session no values were read at opening, and writing would send the initial members
    // of the object to the controller.
    if (!m_session) return;
    m_session = false;
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    (c->*ostrel::alias::EndSetupSession)(c);
    c->SetExposureTime(c, m_exposure);
    c->SetExposureUnits(c, kSeconds);
    // Sliders that were not moved write back the positions they took at opening.
    c->SetRs170IntensityScaling(c, m_scaling);
    c->SetRs170Offset(c, m_offset);
}

void CExposureIntensityDlg::OnCancel()
{
    // Must come before DestroyWindow: OnDestroy would otherwise find the session open and end it
    // without writing the values shown.
    Leave();
    DestroyWindow();
}

void CExposureIntensityDlg::OnClose()
{
    OnCancel();
}

void CExposureIntensityDlg::OnDestroy()
{
    // Destroyed at exit without Close: the session still ends once.
    if (!m_left && m_session) {
        // Marks the dialog as left, so a later Leave does not end the session again or write
        // values. Unlike Leave, this way out leaves the controller's exposure, scaling and offset
        // as they are.
        m_left = true;
        m_session = false;
        if (ControllerFunctionTable* c = Controller()) (c->*ostrel::alias::EndSetupSession)(c);
    }
    CDialog::OnDestroy();
}

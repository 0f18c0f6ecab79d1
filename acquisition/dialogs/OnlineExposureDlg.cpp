// The "Online Exposure" dialog.
#include "acquisition/dialogs/OnlineExposureDlg.h"

#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "experiment/NonGatedExposure.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "ui/CommandIds.h"
#include "ui/InputHelpers.h"
#include "ui/SingleDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using namespace fw;

namespace {

// Edits an exposure and its time unit in memory and sends both to the current controller only on
// Apply. Text box, slider and unit list all feed m_exposure and m_unit, and m_updating keeps a
// change made by the code from coming back as a user edit. OnInitDialog opens a setup session on
// the controller and disables two commands; EndSession closes the session once, and the destructor
// enables the commands again. The controller is looked up anew in each method, and most methods
// cope with there being none.
const QString kPlacement = QStringLiteral("OnLineExpos");
constexpr UINT kOnlineExposure = cmd::OnlineExposure;
COnlineExposureDlg* g_current = nullptr;
// Null until SetPulserTypeReader is called, so OnOK tests it before calling through it.
bool (*g_pulserType)(std::int32_t*) = nullptr;

ControllerFunctionTable* Controller() { return GetCurrentController(); }

// False without a controller, so callers may pass the result of Controller() untested.
bool HasExposure(ControllerFunctionTable* c)
{
    ParamInfo info{};
    return c && c->GetParamInfo(c, ostrel::EXP_EXPOSURE, &info);
}

} // namespace

void COnlineExposureDlg::SetPulserTypeReader(bool (*reader)(std::int32_t*)) { g_pulserType = reader; }

// The object deletes itself with its window, so it must come from new, and no member may be
// touched once DestroyWindow has returned.
COnlineExposureDlg::COnlineExposureDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

COnlineExposureDlg::~COnlineExposureDlg()
{
    if (g_current == this) g_current = nullptr;
    // A dialog that found no controller never disabled the commands, so it must not enable them
    // here either.
    if (m_ownsCommands) {
        SetCommandEnable(kOnlineExposure, TRUE);
        SetCommandEnable(cmd::ExposureIntensity, TRUE);
    }
}

COnlineExposureDlg* COnlineExposureDlg::Current() { return g_current; }

COnlineExposureDlg* COnlineExposureDlg::Open() { return OpenSingleDialog(g_current, nullptr, true); }

void COnlineExposureDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Online Exposure"));
    auto* layout = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    row->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit(w)));
    row->addWidget(AddControl(IDC_UNIT, new QComboBox(w)));
    layout->addLayout(row);
    layout->addWidget(AddControl(IDC_EXPOSURE_SLIDER, new QSlider(Qt::Horizontal, w)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddControl(IDOK, new QPushButton(QStringLiteral("Apply"), w)));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Close"), w)));
    buttons->addWidget(AddControl(ID_HELP, new QPushButton(QStringLiteral("Help"), w)));
    layout->addLayout(buttons);
}

// Falls back to 0 to 1000 in steps of 0.1 when there is no controller, no range for the unit, or a
// step that is not positive. Callers therefore never get a zero or negative step.
void COnlineExposureDlg::Limits(std::int16_t unit, double& min, double& max, double& increment) const
{
    min = 0.0;
    max = 1000.0;
    increment = 0.1;
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    if (c && c->GetParamInfo(c, GetSpeedControlId(unit), &info) && info.increment > 0.0) {
        min = info.minimum;
        max = info.maximum;
        increment = info.increment;
    }
}

void COnlineExposureDlg::ShowExposure()
{
    double min, max, increment;
    Limits(std::int16_t(m_unit), min, max, increment);
    // Filling the slider and the box can raise the same messages as a user's edit; the flag makes
    // OnCmdMsg and OnWndMsg ignore them.
    m_updating = true;
    SetSliderRange(increment, max, min, Slider(IDC_EXPOSURE_SLIDER));
    SetSliderFromValue(m_exposure, increment, max, min, Slider(IDC_EXPOSURE_SLIDER));
    SetDlgItemText(IDC_EXPOSURE,
                   QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(std::int16_t(m_unit)), m_exposure)));
    m_updating = false;
}

BOOL COnlineExposureDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ControllerFunctionTable* c = Controller();
    if (!c) {
        AfxMessageBox(QStringLiteral("No controller defined"), MB_ICONSTOP);
        // The close is posted, not done here, so the dialog finishes its initialisation before it
        // is destroyed. m_session and m_ownsCommands are still false, so nothing is undone later.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    m_ownsCommands = true;
    SetCommandEnable(kOnlineExposure, FALSE);
    SetCommandEnable(cmd::ExposureIntensity, FALSE);
    (c->*ostrel::alias::BeginSetupSession)(c);
    // Set only after the session has begun; EndSession relies on it to end exactly the session
    // that was opened.
    m_session = true;
    PlaceByName(kPlacement);
    m_unit = c->GetExposureUnits(c);
    m_exposure = c->GetExposureTime(c);
    ShowExposure();
    // Without the flag, selecting the unit below could run OnUnitChanged and convert an exposure
    // that is already in that unit.
    m_updating = true;
    QWidget* units = GetControl(IDC_UNIT);
    if (SetupParamControl(units, c, OSTREL_PARAM_EXPOSURE_UNITS) && units->isVisibleTo(GetSafeHwnd())) {
        // When the controller's unit is not in the list, the parameter's default is selected
        // instead and written to the controller, so that list, m_unit and controller name the same
        // unit.
        if (!SelectComboItemByData(ComboBox(IDC_UNIT), m_unit)) {
            ParamInfo info{};
            c->GetParamInfo(c, OSTREL_PARAM_EXPOSURE_UNITS, &info);
            m_unit = int(info.defaultValue);
            SelectComboItemByData(ComboBox(IDC_UNIT), m_unit);
            c->SetExposureUnits(c, m_unit);
        }
    }
    m_updating = false;
    return TRUE;
}

// Takes the typed text into m_exposure and moves the slider; nothing goes to the controller. Empty
// text counts as 0, and text that does not parse leaves m_exposure as it was.
void COnlineExposureDlg::OnExposureEdited()
{
    double min = 0.0, max = 1000.0, increment = 0.1;
    if (HasExposure(Controller())) Limits(std::int16_t(m_unit), min, max, increment);
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    m_updating = true;
    if (text.isEmpty()) {
        m_exposure = 0.0;
        SetSliderFromValue(m_exposure, increment, max, min, Slider(IDC_EXPOSURE_SLIDER));
    } else {
        double value = 0.0;
        if (!CExposureIntensityDlg::ParseExposureText(text, value)) {
            // Cleared before the message box and the early return; if it stayed set, later edits
            // and slider moves would be ignored.
            m_updating = false;
            AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
            return;
        }
        m_exposure = value;
        // The slider helper gets a copy, so m_exposure keeps the number as typed even outside the
        // limits, and OnOK can still refuse it.
        double shown = value;
        SetSliderFromValue(shown, increment, max, min, Slider(IDC_EXPOSURE_SLIDER));
    }
    m_updating = false;
}

void COnlineExposureDlg::OnUnitChanged()
{
    CComboBox combo = ComboBox(IDC_UNIT);
    const int index = combo.GetCurSel();
    if (index < 0) return;
    const int unit = int(combo.GetItemData(index));
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    if (text.isEmpty() || !HasExposure(Controller())) return;
    double min, max, increment;
    Limits(std::int16_t(unit), min, max, increment);
    const double typed = std::strtod(text.constData(), nullptr);
    // m_unit still holds the old unit here and is the source of the conversion, so it may change
    // only afterwards. The limits are those of the new unit.
    m_exposure = ConvertTimeUnitsClamped(typed, std::int16_t(m_unit), std::int16_t(unit), min, max);
    m_unit = unit;
    ShowExposure();
}

BOOL COnlineExposureDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is only asking whether a handler exists, so
    // nothing may be done then.
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        if (nID == IDC_EXPOSURE && nCode == EN_CHANGE) OnExposureEdited();
        if (nID == IDC_UNIT && nCode == CBN_SELCHANGE) OnUnitChanged();
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL COnlineExposureDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_HSCROLL && !m_updating && reinterpret_cast<QWidget*>(lParam) == GetControl(IDC_EXPOSURE_SLIDER)) {
        double min, max, increment;
        Limits(std::int16_t(m_unit), min, max, increment);
        // The slider counts steps: with a step of 0.1, position 250 gives 25.0.
        m_exposure = Slider(IDC_EXPOSURE_SLIDER).GetPos() * increment;
        // Keeps the rounded text from being parsed back into m_exposure through EN_CHANGE.
        m_updating = true;
        SetDlgItemText(IDC_EXPOSURE,
                       QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(std::int16_t(m_unit)), m_exposure)));
        m_updating = false;
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void COnlineExposureDlg::OnOK()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // A typed value past the unit's range is never sent: the controller would hold it while
    // every box shows its limit. The user is told, and the box shows what the camera holds.
    if (HasExposure(c)) {
        double min, max, increment;
        Limits(std::int16_t(m_unit), min, max, increment);
        // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
        if (!(m_exposure >= min && m_exposure <= max)) {
            const int decimals = GetTimeUnitDecimals(std::int16_t(m_unit));
            AfxMessageBox(QStringLiteral("Exposure of %1 is Out of Range (%2 - %3)")
                              .arg(QString::fromStdString(win32::FormatC("%.*f", decimals, m_exposure)),
                                   QString::fromStdString(win32::FormatC("%.*f", decimals, min)),
                                   QString::fromStdString(win32::FormatC("%.*f", decimals, max))),
                          MB_ICONSTOP);
            m_unit = c->GetExposureUnits(c);
            m_exposure = c->GetExposureTime(c);
            // The list is set back under the flag, or OnUnitChanged could convert the value just
            // read from the controller.
            m_updating = true;
            SelectComboItemByData(ComboBox(IDC_UNIT), m_unit);
            m_updating = false;
            ShowExposure();
            GotoDlgCtrl(IDC_EXPOSURE);
            return;
        }
    }
    std::int32_t pulser = 0;
    // Only without gating and with a pulser of type 2 is the exposure also stored in the non-gated
    // record. The record is restored first so that its other fields survive the save, and nothing
    // is saved if that fails.
    if (!IsGatingAvailable(c) && g_pulserType && g_pulserType(&pulser) && pulser == 2) {
        NonGatedExposure record;
        if (RestoreNonGatedExposure(&record, true)) {
            record.exposureTime = m_exposure;
            record.exposureUnits = std::int16_t(m_unit);
            SaveNonGatedExposure(record);
        }
    }
    // The setup session stays open with the dialog: it ends once, when the dialog goes.
    (c->*ostrel::alias::SetExposureWithUnits)(c, m_exposure, m_unit);
}

// May be called repeatedly: OnCancel calls it, and destroying the window leads to OnDestroy, which
// calls it again. The flag is cleared first, so the controller sees one end for one begin.
void COnlineExposureDlg::EndSession()
{
    if (!m_session) return;
    m_session = false;
    if (ControllerFunctionTable* c = Controller()) (c->*ostrel::alias::EndSetupSession)(c);
}

void COnlineExposureDlg::OnCancel()
{
    EndSession();
    DestroyWindow();
}

void COnlineExposureDlg::OnClose() { OnCancel(); }

// Ends the session also when the window is destroyed without passing through OnCancel.
void COnlineExposureDlg::OnDestroy()
{
    EndSession();
    CDialog::OnDestroy();
}

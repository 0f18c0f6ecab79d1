// The "Avalanche Gain" dialog and the "Avalanche Gain Setup" sheet with its pages.
#include "acquisition/dialogs/AvalancheGainDlg.h"

#include "acquisition/RunState.h"
#include "experiment/ExpSettings.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/MessageReporter.h"
#include "ui/QVDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

using namespace fw;

namespace {

const QString kPlacement = QStringLiteral("Avalanche Settings");
// Values of EXP_AVGAIN_ENABLED. Only 2 ticks the Enable box when the dialog opens; 1, or a value
// outside this pair, shows it clear.
constexpr int32_t kEnableOn = 2, kEnableOff = 1;
constexpr double kWarnBand = 0.5;

// At most one dialog and one sheet exist at a time. The Show functions set these pointers and the
// destructors clear them, so a second request gets the open window back.
CAvalancheGainDlg* g_dialog = nullptr;
CpsAvalancheGain* g_sheet = nullptr;

// Up to six significant digits, padded on the right to three characters: -44.87654 becomes
// "-44.8765" and 5 becomes "5" with two spaces after it.
QString Shortest(double v) { return QString::fromStdString(win32::FormatC("%-3g", v)); }

// The text as a decimal number read to its end (strtod's reading); false when empty or not.
bool ReadDecimal(const QString& text, double& value)
{
    const std::optional<double> v = win32::ParseDoubleC(text.toStdString());
    // Infinity and NaN count as unreadable too. On failure value keeps what the caller put there,
    // which CAvGainSettingsPage::OnGainEdited relies on.
    if (!v || !std::isfinite(*v)) return false;
    value = *v;
    return true;
}

// A spin stepper's change as the buddy's text: the edit's change handler applies it.
bool SpinToBuddy(CDialog& dialog, UINT spinId, UINT editId, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT* result)
{
    // The end-of-scroll notice is left to the base class, so one step rewrites the text once and
    // the gain is not applied again on release.
    if (message != WM_VSCROLL || LOWORD(wParam) == SB_ENDSCROLL) return false;
    CSpinStepper* spin = dialog.Stepper(spinId);
    // lParam holds the widget that scrolled. Scroll messages from other controls fail this test
    // and go on to the caller's base class.
    if (!spin || static_cast<QWidget*>(spin) != reinterpret_cast<QWidget*>(lParam)) return false;
    dialog.SetDlgItemText(editId, QString::number(spin->GetPos32()));
    if (result) *result = 0;
    return true;
}

// Adds one label, edit and stepper row and returns the edit. A labelId of 0 leaves the label
// without a control id. The edit is made before the stepper because SetBuddy needs it.
QLineEdit* SpinRow(CDialog& dialog, QGridLayout* grid, int row, const QString& label, UINT editId, UINT spinId,
                   UINT labelId = 0)
{
    QWidget* w = dialog.GetClientArea();
    auto* text = new QLabel(label, w);
    grid->addWidget(labelId ? dialog.AddControl(labelId, text) : text, row, 0);
    auto* edit = new QLineEdit(w);
    grid->addWidget(dialog.AddControl(editId, edit), row, 1);
    auto* spin = new CSpinStepper(w);
    spin->SetRelative(false);
    spin->SetBuddy(edit);
    grid->addWidget(dialog.AddControl(spinId, spin), row, 2);
    return edit;
}

} // namespace

// --- the gain dialog ---

CAvalancheGainDlg::CAvalancheGainDlg() : CDialog(IDD, nullptr) {}

// The command is enabled again only if OnInitDialog got as far as disabling it, so a dialog whose
// window never came up leaves the command's state alone.
CAvalancheGainDlg::~CAvalancheGainDlg()
{
    if (g_dialog == this) g_dialog = nullptr;
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CAvalancheGainDlg* CAvalancheGainDlg::Current() { return g_dialog; }

// Returns the open dialog or creates it; null when creation fails.
CAvalancheGainDlg* CAvalancheGainDlg::ShowAvalancheGainDialog()
{
    if (g_dialog) return g_dialog;
    auto* dialog = new CAvalancheGainDlg;
    // Set before Create so that Current() already finds the dialog while its window is being
    // built.
    g_dialog = dialog;
    // If the dialog was deleted during Create, its destructor has cleared g_dialog. The second
    // test then prevents a second delete of the same object.
    if (!dialog->Create(nullptr, true) && g_dialog == dialog) {
        g_dialog = nullptr;
        delete dialog;
    }
    return g_dialog;
}

void CAvalancheGainDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Avalanche Gain"));
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    SpinRow(*this, grid, 0, QStringLiteral("Gain:"), IDC_GAIN, IDC_SPIN, IDC_GAIN_LABEL);
    grid->addWidget(AddControl(IDC_ENABLE, new QCheckBox(QStringLiteral("Enable"), w)), 1, 0, 1, 3);
    layout->addLayout(grid);
    ui::AddOkCancelRow(*this, layout);
}

// Reads the range first, then the set-point and enable state. The two values are kept in
// m_savedSetPoint and m_savedEnable, from which OnCancel restores the controller. The range has to
// be stored before the text is set, because the edit's change handler checks against it.
BOOL CAvalancheGainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    if (ControllerFunctionTable* c = GetCurrentController()) {
        ParamInfo info{};
        // The limits come from EXP_AVGAIN, while the value shown and written is
        // EXP_AVGAIN_SETPOINT. If the query fails, m_low and m_high keep their initial values.
        if (c->GetParamInfo(c, ostrel::EXP_AVGAIN, &info)) {
            m_low = static_cast<int32_t>(info.minimum);
            m_high = static_cast<int32_t>(info.maximum);
        }
        if (CSpinStepper* spin = Stepper(IDC_SPIN)) spin->SetRange32(m_low, m_high);
        c->GetParam(c, ostrel::EXP_AVGAIN_SETPOINT, &m_savedSetPoint);
        if (CSpinStepper* spin = Stepper(IDC_SPIN)) spin->SetPos32(m_savedSetPoint);
        // The text shows the controller's value; writing it back changes nothing.
        SetDlgItemText(IDC_GAIN, QString::number(m_savedSetPoint));
        c->GetParam(c, ostrel::EXP_AVGAIN_ENABLED, &m_savedEnable);
        CheckDlgButton(IDC_ENABLE, m_savedEnable == kEnableOn ? 1 : 0);
    }
    PlaceByName(kPlacement);
    return TRUE;
}

// Runs on each change of the text, typed or stepped, and sends an accepted value straight to the
// controller. With limits 0 to 4095, "100" is sent, while "5000", "12.5" and an empty field bring
// up the message and leave controller and stepper at the last accepted value.
void CAvalancheGainDlg::OnGainEdited()
{
    // Both limits at 0 mean that no range is known, so there is nothing to check against and the
    // text is ignored.
    if (m_low == 0 && m_high == 0) return;
    const QString text = GetDlgItemText(IDC_GAIN).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= m_low && value <= m_high) {
        if (ControllerFunctionTable* c = GetCurrentController()) c->SetParam(c, ostrel::EXP_AVGAIN_SETPOINT, value);
        if (CSpinStepper* spin = Stepper(IDC_SPIN)) spin->SetPos32(value);
        return;
    }
    ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("INVALID INPUT !"));
}

BOOL CAvalancheGainDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is only asking who would handle the command, so
    // nothing may be carried out then. The message goes on to the base class in either case.
    if (!pHandlerInfo && IsWindow()) {
        if (nID == IDC_GAIN && nCode == EN_CHANGE) OnGainEdited();
        if (nID == IDC_ENABLE && nCode == BN_CLICKED)
            if (ControllerFunctionTable* c = GetCurrentController())
                c->SetParam(c, ostrel::EXP_AVGAIN_ENABLED, IsDlgButtonChecked(IDC_ENABLE) ? kEnableOn : kEnableOff);
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CAvalancheGainDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (SpinToBuddy(*this, IDC_SPIN, IDC_GAIN, message, wParam, lParam, pResult)) return TRUE;
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// Edits have already reached the controller as they were made, so closing the window is all that
// is left to do.
void CAvalancheGainDlg::OnOK() { DestroyWindow(); }

// Undoes the edits by writing back the enable state and set-point that OnInitDialog saved.
void CAvalancheGainDlg::OnCancel()
{
    if (ControllerFunctionTable* c = GetCurrentController()) {
        c->SetParam(c, ostrel::EXP_AVGAIN_ENABLED, m_savedEnable);
        c->SetParam(c, ostrel::EXP_AVGAIN_SETPOINT, m_savedSetPoint);
    }
    DestroyWindow();
}

// --- the pages ---

CAvalancheGainPage::CAvalancheGainPage(UINT templateId, const QString& caption)
    : CPropertyPage(templateId, caption), m_calibration(GetRunSettings())
{
}

// Shows the temperature as soon as the page comes up instead of at the next timer tick. No force
// is needed: a page other than the last one shown is refreshed anyway.
BOOL CAvalancheGainPage::OnSetActive()
{
    const BOOL result = CPropertyPage::OnSetActive();
    if (auto* sheet = dynamic_cast<CpsAvalancheGain*>(GetSheet())) sheet->UpdateTemperatureDisplay(this, false);
    return result;
}

// Both pages create a label under IDC_CALIB_TEMP, so this one method serves either. It shows the
// record in memory, which may not be saved yet.
void CAvalancheGainPage::ShowCalibrationTemperature()
{
    SetDlgItemText(IDC_CALIB_TEMP, Shortest(m_calibration.GetCalibrationTemperature()));
}

CAvGainSettingsPage::CAvGainSettingsPage() : CAvalancheGainPage(IDD, QStringLiteral("Current Settings")) {}

void CAvGainSettingsPage::CreateControls()
{
    QWidget* w = GetClientArea();
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    SpinRow(*this, grid, 0, QStringLiteral("Percent of Max Gain:"), IDC_GAIN, IDC_SPIN);
    grid->addWidget(new QLabel(QStringLiteral("Calibration Temperature:"), w), 1, 0);
    grid->addWidget(AddControl(IDC_CALIB_TEMP, new QLabel(w)), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current Temperature:"), w), 2, 0);
    grid->addWidget(AddControl(IDC_CURRENT_TEMP, new QLabel(w)), 2, 1);
    layout->addLayout(grid);
    layout->addWidget(
        AddControl(IDC_WARNING, new QLabel(QStringLiteral("Warning: Current Temperature Outside of Calibration Range"), w)));
    layout->addStretch(1);
}

BOOL CAvGainSettingsPage::OnInitDialog()
{
    CAvalancheGainPage::OnInitDialog();
    // The range goes in before the text, since setting the text moves the stepper through
    // OnGainEdited.
    if (CSpinStepper* spin = Stepper(IDC_SPIN)) spin->SetRange32(0, avalanche::kGainSpan);
    // Each page has its own calibration object, so this page loads its own copy.
    // ShowCalibrationTemperature and the warning test in ShowTemperature both read it.
    m_calibration.LoadCalibration();
    int32_t setPoint = 0;
    if (CExpSettings* settings = GetRunSettings())
        if (settings->GetParam(ostrel::EXP_AVGAIN_SETPOINT, &setPoint) != 0) setPoint = 0;
    SetDlgItemText(IDC_GAIN, QString::number(setPoint));
    ShowCalibrationTemperature();
    // Hidden until the first ShowTemperature has a current temperature to compare.
    ShowControl(IDC_WARNING, false);
    return TRUE;
}

// Applies the text on each change. Text that cannot be read leaves v at 0, so an emptied field
// means gain 0, and a fraction is cut off: "12.9" gives 12.
void CAvGainSettingsPage::OnGainEdited()
{
    double v = 0.0;
    ReadDecimal(GetDlgItemText(IDC_GAIN), v);
    // Converting a double outside the int32 range is undefined in C++, so the value is limited
    // first: "1e12" becomes 2147483647.
    const int32_t gain = static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    if (CSpinStepper* spin = Stepper(IDC_SPIN)) spin->SetPos32(gain);
    CExpSettings* settings = GetRunSettings();
    if (!settings) return;
    bool running = false;
    settings->GetBoolParam(EXP_RUNNING, &running);
    // During a run the run thread takes the set-point over; between runs it applies at once.
    settings->SetParam(running ? ostrel::EXP_AVGAIN_SETPOINT : ostrel::EXP_AVGAIN, gain);
}

BOOL CAvGainSettingsPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && nID == IDC_GAIN && nCode == EN_CHANGE) OnGainEdited();
    return CAvalancheGainPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CAvGainSettingsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (SpinToBuddy(*this, IDC_SPIN, IDC_GAIN, message, wParam, lParam, pResult)) return TRUE;
    return CAvalancheGainPage::OnWndMsg(message, wParam, lParam, pResult);
}

// The limit itself counts as outside. With a calibration temperature of -45, a current -44.5 shows
// the warning and -44.6 hides it. The lock state is not used on this page.
void CAvGainSettingsPage::ShowTemperature(double t, bool)
{
    SetDlgItemText(IDC_CURRENT_TEMP, Shortest(t));
    ShowControl(IDC_WARNING, std::fabs(t - m_calibration.GetCalibrationTemperature()) >= kWarnBand);
}

CAvGainCalibrationPage::CAvGainCalibrationPage() : CAvalancheGainPage(IDD, QStringLiteral("Calibration")) {}

void CAvGainCalibrationPage::CreateControls()
{
    QWidget* w = GetClientArea();
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Calibration Temperature:"), w), 0, 0);
    grid->addWidget(AddControl(IDC_CALIB_TEMP, new QLabel(w)), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current Temperature:"), w), 1, 0);
    grid->addWidget(AddControl(IDC_CURRENT_TEMP, new QLabel(w)), 1, 1);
    grid->addWidget(AddControl(IDC_LOCK, new QLabel(QStringLiteral("Unlocked"), w)), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Temperature Set Point:"), w), 2, 0);
    grid->addWidget(AddControl(IDC_SETPOINT, new QLineEdit(w)), 2, 1);
    grid->addWidget(AddControl(IDC_SET, new QPushButton(QStringLiteral("&Set"), w)), 2, 2);
    layout->addLayout(grid);
    layout->addWidget(AddControl(IDC_RESTORE, new QPushButton(QStringLiteral("&Restore Factory Calibration"), w)));
    layout->addWidget(AddControl(IDC_CREATE, new QPushButton(QStringLiteral("&Create New Calibration"), w)));
    layout->addStretch(1);
}

BOOL CAvGainCalibrationPage::OnInitDialog()
{
    CAvalancheGainPage::OnInitDialog();
    m_calibration.LoadCalibration();
    ShowCalibrationTemperature();
    return TRUE;
}

void CAvGainCalibrationPage::ShowTemperature(double t, bool locked)
{
    SetDlgItemText(IDC_LOCK, locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"));
    SetDlgItemText(IDC_CURRENT_TEMP, Shortest(t));
}

// Unlike the gain, the temperature is applied only when the button is pressed. Unreadable text is
// reported and the setting stays as it was.
void CAvGainCalibrationPage::OnSet()
{
    double value = 0.0;
    if (!ReadDecimal(GetDlgItemText(IDC_SETPOINT), value)) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("Invalid temperature."));
        return;
    }
    if (CExpSettings* settings = GetRunSettings()) settings->SetDoubleParam(ostrel::EXP_TEMPERATURE, value);
}

// Run returns only after the worker has ended, so the record can be read directly afterwards. On
// success the label shows the new temperature; on failure or cancellation the stored record is
// loaded again, replacing whatever the attempt left in memory.
void CAvGainCalibrationPage::OnCreate()
{
    if (!m_calibration.Confirm()) return;
    if (m_calibration.Run())
        ShowCalibrationTemperature();
    else
        m_calibration.LoadCalibration();
}

void CAvGainCalibrationPage::OnOK()
{
    // The calibration temperature a calibration took is stored only here.
    m_calibration.SaveCalibration();
    CAvalancheGainPage::OnOK();
}

BOOL CAvGainCalibrationPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Clicks on the three buttons are consumed here and do not reach the base class; other
    // commands and handler queries do.
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        switch (nID) {
        case IDC_SET: OnSet(); return TRUE;
        case IDC_RESTORE: ShowCalibrationTemperature(); return TRUE;
        case IDC_CREATE: OnCreate(); return TRUE;
        default: break;
        }
    }
    return CAvalancheGainPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// --- the sheet ---

CpsAvalancheGain::CpsAvalancheGain(CWnd* parent) : CPropertySheet(QStringLiteral("Avalanche Gain Setup"), parent)
{
    // The sheet is given the addresses of its own members, so it must not delete them, and the
    // destructor has to take them out again.
    AddPage(&m_settings);
    AddPage(&m_calibration);
    // Leaves out the Apply button.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

CpsAvalancheGain::~CpsAvalancheGain()
{
    if (g_sheet == this) g_sheet = nullptr;
    // The pages are members: they leave the sheet before they go.
    if (IsWindow()) DestroyWindow();
    while (GetPageCount() > 0) RemovePage(0);
    SetCommandEnable(kCommand, TRUE);
}

CpsAvalancheGain* CpsAvalancheGain::Current() { return g_sheet; }

// Returns the open sheet or creates it. The command is disabled only once the window exists; after
// a failed Create the result is null.
CpsAvalancheGain* CpsAvalancheGain::ShowAvalancheGainSetup(CWnd* parent)
{
    if (g_sheet) return g_sheet;
    auto* sheet = new CpsAvalancheGain(parent);
    g_sheet = sheet;
    if (!sheet->Create(parent, true)) {
        // g_sheet still pointing here means the object is alive and has to be deleted. If it was
        // deleted during Create, its destructor has already cleared the pointer.
        if (g_sheet == sheet) {
            g_sheet = nullptr;
            delete sheet;
        }
        return nullptr;
    }
    SetCommandEnable(kCommand, FALSE);
    return g_sheet;
}

BOOL CpsAvalancheGain::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    SetActivePage(&m_settings);
    // Forced, so the first display does not depend on what activating the page has already shown
    // or remembered.
    UpdateTemperatureDisplay(&m_settings, true);
    m_timer = SetTimer(kTimerId, kTimerMs);
    return TRUE;
}

void CpsAvalancheGain::OnTimer(UINT_PTR id)
{
    // With no active page, or one that is not an avalanche gain page, the cast gives null and the
    // tick does nothing here.
    if (id == kTimerId)
        if (auto* page = dynamic_cast<CAvalancheGainPage*>(GetActivePage())) UpdateTemperatureDisplay(page, false);
    CPropertySheet::OnTimer(id);
}

void CpsAvalancheGain::OnDestroy()
{
    // The timer is stopped before the base class handles the destruction; the zero keeps a
    // repeated call from killing it twice.
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    CPropertySheet::OnDestroy();
}

// Passes the page a temperature only when there is something new to show, so timer ticks do not
// keep rewriting the labels. The last lock state, temperature and page are remembered for that
// comparison.
void CpsAvalancheGain::UpdateTemperatureDisplay(CAvalancheGainPage* page, bool force)
{
    if (force) {
        m_lastLocked = false;
        m_lastTemperature = 100.0;
        // No page equals null, so after a forced reset the next call that reaches the comparisons
        // always displays, even if the temperature happens to be 100.
        m_lastPage = nullptr;
    }
    CExpSettings* settings = GetRunSettings();
    if (!page || !page->IsWindow() || !settings) return;
    bool locked = false;
    settings->GetBoolParam(ostrel::EXP_TEMP_STATUS, &locked);
    // Once the locked state has been shown on this page, further ticks end here without reading a
    // temperature. Losing the lock or changing the page gets past this test.
    if (locked && m_lastLocked && page == m_lastPage && !force) return;
    double t = 100.0;
    // When locked, the set temperature is shown, otherwise the measured one. Going from unlocked
    // at -44.5 to locked at a set -45 therefore changes the display to -45.
    settings->GetDoubleParam(locked ? ostrel::EXP_TEMPERATURE : ostrel::EXP_ACTUAL_TEMP, &t);
    if (t == m_lastTemperature && page == m_lastPage) return;
    page->ShowTemperature(t, locked);
    m_lastLocked = locked;
    m_lastTemperature = t;
    m_lastPage = page;
}

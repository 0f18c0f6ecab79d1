// The "Interactive Operation" and "Select Hardware LUT" dialogs.
#include "acquisition/dialogs/InteractiveOperationDlg.h"

#include "acquisition/dialogs/DlgFocusComplex.h"
#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "hardware/CardDetection.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/SingleDialog.h"

#include <QComboBox>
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
using namespace ostrel;

namespace {

// Runs two modeless dialogs on the current controller. The interactive one opens a setup session,
// saves the controller's settings, switches to its own acquisition settings and lets the user
// start and stop continuous running. Edits of exposure, unit and LUT stay in members until a Set
// button sends them. Each way out passes through Leave, which acts once: it restores the
// acquisition settings, and on Cancel also exposure, units and LUT. The LUT dialog has no session
// and writes at each Set. Both share Info and SelectCurrentLut.
CInteractiveOperationDlg* g_interactive = nullptr;
CSelectHardwareLutDlg* g_lut = nullptr;

ControllerFunctionTable* Controller() { return GetCurrentController(); }

// Pass no info to ask only whether the parameter exists; the scratch structure then takes the
// data. A null controller gives false, so callers need no check of their own.
bool Info(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr)
{
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch);
}

// The current LUT selected, or the parameter's default selected and written.
int SelectCurrentLut(CComboBox combo, ControllerFunctionTable* c)
{
    const int lut = c->GetRs170Lut(c);
    if (!SelectComboItemByData(combo, lut)) {
        ParamInfo info{};
        Info(c, EXP_HW_RS170_LUT, &info);
        const int32_t def = static_cast<int32_t>(info.defaultValue);
        // The default is written only if the list contains it, so the hardware is not given a LUT
        // the combo cannot show.
        if (SelectComboItemByData(combo, def)) c->SetRs170Lut(c, def);
    }
    return lut;
}

} // namespace

// --- Interactive Operation ---

CInteractiveOperationDlg::CInteractiveOperationDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

CInteractiveOperationDlg::~CInteractiveOperationDlg()
{
    if (g_interactive == this) g_interactive = nullptr;
    // Covers a window destroyed by any route; the flag keeps a dialog that never disabled the
    // command from enabling it.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CInteractiveOperationDlg* CInteractiveOperationDlg::Current() { return g_interactive; }

CInteractiveOperationDlg* CInteractiveOperationDlg::Open() { return OpenSingleDialog(g_interactive, nullptr, true); }

void CInteractiveOperationDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Interactive Operation"));
    auto* layout = new QVBoxLayout(w);
    auto* exposure = new QGroupBox(QStringLiteral("Exposure Control"), w);
    AddControl(1082, exposure);
    auto* e = new QGridLayout(exposure);
    e->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit), 0, 0);
    e->addWidget(AddControl(IDC_UNITS, new QComboBox), 0, 1);
    e->addWidget(AddControl(IDC_SET_EXPOSURE, new QPushButton(QStringLiteral("Set Exposure"))), 0, 2);
    e->addWidget(AddControl(IDC_SLIDER, new QSlider(Qt::Horizontal)), 1, 0, 1, 3);
    layout->addWidget(exposure);
    auto* lut = new QGroupBox(QStringLiteral("Hardware LUT"), w);
    // The group box gets an id of its own so that OnInitDialog can hide it together with its
    // contents.
    AddControl(1139, lut);
    auto* l = new QHBoxLayout(lut);
    l->addWidget(AddControl(IDC_LUT, new QComboBox), 1);
    l->addWidget(AddControl(IDC_SET_LUT, new QPushButton(QStringLiteral("Set LUT"))));
    layout->addWidget(lut);
    auto* focus = new QGroupBox(QStringLiteral("Focus Control"), w);
    auto* f = new QHBoxLayout(focus);
    f->addWidget(AddControl(IDC_RUN, new QPushButton(QStringLiteral("RUN"))));
    f->addWidget(AddControl(IDC_STOP, new QPushButton(QStringLiteral("STOP"))));
    layout->addWidget(focus);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto [id, text] :
         {std::pair<UINT, const char*>{IDC_CLOSE, "Close"}, {IDCANCEL, "Cancel"}, {fw::ID_HELP, "Help"}})
        row->addWidget(AddControl(id, new QPushButton(QString::fromLatin1(text))));
    layout->addLayout(row);
}

// Gives the exposure range and step for a time unit. They come from the controller's parameter for
// that unit if it has one, and are otherwise 0 to 1000 in steps of 0.1. A missing controller also
// ends in the fallback, so callers get usable numbers in each case.
void CInteractiveOperationDlg::Limits(int unit, double& minimum, double& maximum, double& increment) const
{
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    const int32_t id = GetSpeedControlId(std::int16_t(unit));
    if (id && Info(c, EXP_EXPOSURE) && Info(c, id, &info)) {
        minimum = info.minimum;
        maximum = info.maximum;
        // A step of zero would turn every slider position into exposure 0, since OnWndMsg
        // multiplies the position by it.
        increment = info.increment > 0 ? info.increment : 0.1;
        return;
    }
    minimum = 0.0;
    maximum = 1000.0;
    increment = 0.1;
}

void CInteractiveOperationDlg::ShowExposure()
{
    // Keeps OnCmdMsg from parsing the text back. The text is rounded to the unit's decimals, and
    // reading it again would replace the exact m_exposure with the rounded value.
    m_filling = true;
    SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(
                                     win32::FormatC("%.*f", GetTimeUnitDecimals(std::int16_t(m_unit)), m_exposure)));
    m_filling = false;
}

BOOL CInteractiveOperationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PlaceByName(QStringLiteral("FocusSimple"));
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    ControllerFunctionTable* c = Controller();
    if (!c) {
        AfxMessageBox(QStringLiteral("No controller defined"), MB_ICONSTOP);
        // Posted, so the window closes after initialization has returned. m_session is still false
        // then, and Leave only enables the command again.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    (c->*alias::BeginSetupSession)(c);
    // From here on Leave has settings to restore and a session to end.
    m_session = true;
    SetAcquisitionCommands(FALSE);
    SetCommandEnable(kCommand, FALSE);
    // Everything Leave may restore is read before the first change below; a value read later could
    // already be the dialog's own.
    m_openLut = c->GetRs170Lut(c);
    m_openRs170 = c->GetRs170(c);
    m_openAdcRate = c->GetAdcRate(c);
    m_openAdcType = c->GetAdcType(c);
    m_openCollection = (c->*alias::GetCollectionMode)(c);
    m_openAutoStop = (c->*alias::GetAutoStopCount)(c);
    m_openExposure = c->GetExposureTime(c);
    m_openUnits = c->GetExposureUnits(c);
    m_unit = m_openUnits;

    // While this is set the handlers ignore notifications, so filling the unit list and moving the
    // slider are not taken for user input.
    m_filling = true;
    // If the controller's unit is not in the list, the default unit is selected and written.
    // m_openUnits keeps the original for Cancel and for the conversion that follows.
    if (SetupParamControl(GetControl(IDC_UNITS), c, OSTREL_PARAM_EXPOSURE_UNITS) &&
        !SelectComboItemByData(ComboBox(IDC_UNITS), m_unit)) {
        ParamInfo units{};
        Info(c, OSTREL_PARAM_EXPOSURE_UNITS, &units);
        const int def = static_cast<int>(units.defaultValue);
        if (SelectComboItemByData(ComboBox(IDC_UNITS), def)) {
            m_unit = def;
            c->SetExposureUnits(c, def);
        }
    }
    double minimum = 0, maximum = 0, increment = 0;
    Limits(m_unit, minimum, maximum, increment);
    // The time was read in m_openUnits, while m_unit may just have become the default, so it is
    // converted before being shown. With equal units the limits still apply.
    m_exposure = ConvertTimeUnitsClamped(m_openExposure, std::int16_t(m_openUnits), std::int16_t(m_unit), minimum,
                                         maximum);
    SetSliderRange(increment, maximum, minimum, Slider(IDC_SLIDER));
    // The slider call gets a copy, so m_exposure keeps its exact value whatever is done to the
    // argument.
    double shown = m_exposure;
    SetSliderFromValue(shown, increment, maximum, minimum, Slider(IDC_SLIDER));
    ShowExposure();

    if (!SetupParamControl(GetControl(IDC_LUT), c, EXP_HW_RS170_LUT)) {
        // With no LUT to choose, the group box 1139 goes, along with controls 1134 and 1137.
        for (UINT id : {1139u, 1134u, 1137u}) ShowControl(id, false);
    } else {
        m_selectedLut = SelectCurrentLut(ComboBox(IDC_LUT), c);
        SetAcquisitionCommands(FALSE);
    }
    m_filling = false;
    m_running = false;
    EnableControl(IDC_STOP, false);
    (c->*alias::SetInteractiveSwitch)(c, 0);
    // The dialog works with its own ADC type, ADC rate, collection mode and auto-stop count. A
    // further setting changed here would need a matching save above and a restore in Leave.
    c->SetAdcType(c, 2);
    c->SetAdcRate(c, 13);
    (c->*alias::SetCollectionMode)(c, 1);
    (c->*alias::SetAutoStopCount)(c, 0);
    return TRUE;
}

void CInteractiveOperationDlg::OnExposureEdited()
{
    if (m_filling) return;
    double minimum = 0, maximum = 0, increment = 0;
    Limits(m_unit, minimum, maximum, increment);
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    double value = 0.0;
    // Empty text skips the parser and stands for 0, which the clamp below raises to the minimum if
    // needed. Text that does not parse leaves m_exposure as it was.
    if (!text.isEmpty() && !CExposureIntensityDlg::ParseExposureText(text, value)) {
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        return;
    }
    // The box is not rewritten, so typing is not disturbed: with limits of 0 and 1000, typing 5000
    // leaves 5000 in the box while m_exposure and the slider take 1000. Nothing is sent until Set
    // Exposure.
    m_exposure = std::clamp(value, minimum, maximum);
    double shown = m_exposure;
    SetSliderFromValue(shown, increment, maximum, minimum, Slider(IDC_SLIDER));
}

void CInteractiveOperationDlg::OnUnitChanged()
{
    const int index = ComboBox(IDC_UNITS).GetCurSel();
    if (index < 0) return;
    const int unit = static_cast<int>(ComboBox(IDC_UNITS).GetItemData(index));
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    if (text.isEmpty()) return;
    double value = 0.0;
    // Unreadable text falls back on the last accepted exposure, which is in the old unit just as
    // the text was.
    if (!CExposureIntensityDlg::ParseExposureText(text, value)) value = m_exposure;
    double minimum = 0, maximum = 0, increment = 0;
    Limits(unit, minimum, maximum, increment);
    // Must run before m_unit changes, since it needs the old unit as its source. The limits are
    // already those of the new unit.
    m_exposure = ConvertTimeUnitsClamped(value, std::int16_t(m_unit), std::int16_t(unit), minimum, maximum);
    m_unit = unit;
    ShowExposure();
    // The range is set before the position, because the position has to be worked out on the new
    // unit's scale.
    SetSliderRange(increment, maximum, minimum, Slider(IDC_SLIDER));
    double shown = m_exposure;
    SetSliderFromValue(shown, increment, maximum, minimum, Slider(IDC_SLIDER));
}

BOOL CInteractiveOperationDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && !m_filling) {
        ControllerFunctionTable* c = Controller();
        // The three change notifications are handled here and still go on to the base class; the
        // button clicks below return TRUE and stop.
        if (nID == IDC_EXPOSURE && nCode == EN_CHANGE) OnExposureEdited();
        if (nID == IDC_UNITS && nCode == CBN_SELCHANGE) OnUnitChanged();
        if (nID == IDC_LUT && nCode == CBN_SELCHANGE) {
            const int index = ComboBox(IDC_LUT).GetCurSel();
            if (index >= 0) m_selectedLut = static_cast<int>(ComboBox(IDC_LUT).GetItemData(index));
        }
        if (nCode == BN_CLICKED) {
            switch (nID) {
            case IDC_SET_EXPOSURE:
                // Sends value and unit together, as a change of unit in the combo is not written
                // by itself.
                if (c) (c->*alias::SetExposureWithUnits)(c, m_exposure, m_unit);
                if (QWidget* s = GetControl(IDC_SLIDER)) s->setFocus();
                return TRUE;
            case IDC_SET_LUT:
                if (c) {
                    c->SetRs170Lut(c, m_selectedLut);
                    (c->*alias::ApplyRs170Lut)(c, 0);
                }
                if (QWidget* combo = GetControl(IDC_LUT)) combo->setFocus();
                return TRUE;
            case IDC_RUN:
                if (c) {
                    // RUN is disabled while running, so a second start cannot be clicked before
                    // STOP.
                    EnableControl(IDC_RUN, false);
                    EnableControl(IDC_STOP, true);
                    m_running = true;
                    // Video output is switched on only if it was off, and the Video toggle follows
                    // it. Leave passes m_openRs170 on so that the opening state can be restored.
                    if (c->GetRs170(c) == 0) {
                        SetToggleState(cmd::Video, TRUE);
                        c->SetRs170(c, 1);
                    }
                    (c->*alias::ApplyPendingChange)(c);
                    (c->*alias::StartContinuous)(c);
                }
                return TRUE;
            case IDC_STOP:
                if (c) {
                    EnableControl(IDC_RUN, true);
                    EnableControl(IDC_STOP, false);
                    m_running = false;
                    hw::StopCurrentController();
                }
                return TRUE;
            case IDC_CLOSE:
                // Close keeps the exposure, units and LUT that were set. Leave comes before
                // DestroyWindow because it still needs the dialog's members.
                Leave(false);
                DestroyWindow();
                return TRUE;
            default: break;
            }
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CInteractiveOperationDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_HSCROLL && !m_filling && reinterpret_cast<QWidget*>(lParam) == GetControl(IDC_SLIDER)) {
        double minimum = 0, maximum = 0, increment = 0;
        Limits(m_unit, minimum, maximum, increment);
        // Positions count in steps of the increment: position 25 with an increment of 0.1 gives
        // 2.5. Only m_exposure and the text change; the controller waits for Set Exposure.
        m_exposure = Slider(IDC_SLIDER).GetPos() * increment;
        ShowExposure();
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CInteractiveOperationDlg::Leave(bool cancel)
{
    // OnDestroy calls this again after Close or Cancel has done so. Without the guard the second
    // call would repeat the restore.
    if (m_left) return;
    m_left = true;
    // Without a session nothing was saved, so the members must not be written to a controller.
    ControllerFunctionTable* c = m_session ? Controller() : nullptr;
    if (c) {
        // The running flag is passed along because the user may leave without pressing STOP.
        RestoreVideoOutput(c, m_running, m_openRs170, m_openCollection, m_openAutoStop);
        c->SetAdcRate(c, m_openAdcRate);
        c->SetAdcType(c, m_openAdcType);
        (c->*alias::SetInteractiveSwitch)(c, 1);
        (c->*alias::CommitSettings)(c);
    }
    // Depends on the session and not on c, so the commands come back even if the controller has
    // gone in the meantime.
    if (m_session) SetAcquisitionCommands(TRUE);
    if (c && cancel) {
        // Undoes what Set Exposure and Set LUT wrote, as well as a default unit or LUT chosen at
        // opening. The saved time belongs to the saved unit, so the two go back together.
        c->SetExposureUnits(c, m_openUnits);
        c->SetExposureTime(c, m_openExposure);
        c->SetRs170Lut(c, m_openLut);
        (c->*alias::CommitSettings)(c);
    }
    // The session ends last, after all restoring writes and their commits.
    if (c) (c->*alias::EndSetupSession)(c);
    m_session = false;
    SetCommandEnable(kCommand, TRUE);
}

void CInteractiveOperationDlg::OnCancel()
{
    // Has to come before DestroyWindow: the first call decides, and OnDestroy would otherwise
    // leave without undoing the exposure and LUT.
    Leave(true);
    DestroyWindow();
}

void CInteractiveOperationDlg::OnClose()
{
    Leave(false);
    DestroyWindow();
}

void CInteractiveOperationDlg::OnDestroy()
{
    // Catches a window destroyed without Close or Cancel; after either of them this call does
    // nothing.
    Leave(false);
    CDialog::OnDestroy();
}

// --- Select Hardware LUT ---

CSelectHardwareLutDlg::CSelectHardwareLutDlg() : CDialog(IDD, nullptr) { SetDeleteOnDestroy(true); }

CSelectHardwareLutDlg::~CSelectHardwareLutDlg()
{
    if (g_lut == this) g_lut = nullptr;
    // The flag stays false when OnInitDialog gave up, so the command is then left as it was.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CSelectHardwareLutDlg* CSelectHardwareLutDlg::Current() { return g_lut; }

CSelectHardwareLutDlg* CSelectHardwareLutDlg::Open() { return OpenSingleDialog(g_lut, nullptr, true); }

void CSelectHardwareLutDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Select Hardware LUT"));
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(new QLabel(QStringLiteral("Hardware LUT To Load:")));
    layout->addWidget(AddControl(IDC_LUT, new QComboBox));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto [id, text] :
         {std::pair<UINT, const char*>{IDC_SET, "Set"}, {IDCANCEL, "Cancel"}, {fw::ID_HELP, "Help"}})
        row->addWidget(AddControl(id, new QPushButton(QString::fromLatin1(text))));
    layout->addLayout(row);
}

BOOL CSelectHardwareLutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PlaceByName(QStringLiteral("HWLUT"));
    ControllerFunctionTable* c = Controller();
    // A controller whose LUT list cannot be set up ends here as well, before the command is
    // disabled.
    if (!c || !SetupParamControl(GetControl(IDC_LUT), c, EXP_HW_RS170_LUT)) {
        AfxMessageBox(QStringLiteral("No controller defined"), MB_ICONSTOP);
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    // Opening the dialog can itself write to the controller: a current LUT missing from the list
    // is replaced by the default.
    m_selectedLut = SelectCurrentLut(ComboBox(IDC_LUT), c);
    // SelectCurrentLut returns the LUT it read, not a default it may have put in its place.
    // Reading the combo makes m_selectedLut match the entry shown, so Set without a new choice
    // sends that one.
    const int index = ComboBox(IDC_LUT).GetCurSel();
    if (index >= 0) m_selectedLut = static_cast<int>(ComboBox(IDC_LUT).GetItemData(index));
    return TRUE;
}

BOOL CSelectHardwareLutDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow()) {
        if (nID == IDC_LUT && nCode == CBN_SELCHANGE) {
            const int index = ComboBox(IDC_LUT).GetCurSel();
            if (index >= 0) m_selectedLut = static_cast<int>(ComboBox(IDC_LUT).GetItemData(index));
        }
        if (nID == IDC_SET && nCode == BN_CLICKED) {
            if (ControllerFunctionTable* c = Controller()) {
                // Setting the LUT and applying it are two calls, and both are needed here as in
                // the interactive dialog's Set LUT.
                c->SetRs170Lut(c, m_selectedLut);
                (c->*alias::ApplyRs170Lut)(c, 0);
                // After a Set there is nothing left to cancel, so the button now says Close; its
                // id and its effect stay the same.
                SetDlgItemText(IDCANCEL, QStringLiteral("Close"));
            }
            if (QWidget* combo = GetControl(IDC_LUT)) combo->setFocus();
            return TRUE;
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CSelectHardwareLutDlg::OnCancel()
{
    // Each Set wrote the hardware at once: nothing is undone.
    DestroyWindow();
}

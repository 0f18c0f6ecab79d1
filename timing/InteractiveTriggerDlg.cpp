/*
 * Switches the active pulser between internal and external triggering and sets the internal
 * frequency. OnInitDialog loads the pulser's whole settings into m_record, the controls change
 * only the trigger mode and frequency in it, and OnOK saves and downloads the whole record. The
 * full load matters because the download sends the other settings along with the two edited here.
 * Until Apply, nothing outside the dialog's own copy changes.
 */
#include "timing/InteractiveTriggerDlg.h"

#include "hardware/CommandEnable.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"
#include "ui/SingleDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace timing {

namespace {
// Non-null while a dialog is open; Open refuses a second one on the strength of it.
CTGInteractiveTriggerDlg* g_trigger = nullptr;
const char* const kPlacement = "TG Intrctv Trig Dlg";
} // namespace

CTGInteractiveTriggerDlg::CTGInteractiveTriggerDlg(fw::CWnd* parent) : fw::CDialog(IDD, parent)
{
    // The buttons write the mode straight into the record, 0 for internal and 1 for external, and
    // UpdateStates then follows the record rather than the buttons.
    MapNotify(IDC_INTERNAL, fw::BN_CLICKED, [this] {
        m_record.triggerMode = 0;
        UpdateStates();
    });
    MapNotify(IDC_EXTERNAL, fw::BN_CLICKED, [this] {
        m_record.triggerMode = 1;
        UpdateStates();
    });
    MapNotify(IDC_FREQ, fw::EN_CHANGE, [this] {
        // Skips text set by the program, and an emptied field, so the last frequency stays until a
        // new number is typed.
        if (m_writing || GetDlgItemText(IDC_FREQ).isEmpty()) return;
        ::GetDlgItemDouble(this, IDC_FREQ, m_record.triggerFrequency, false);
    });
}

CTGInteractiveTriggerDlg::~CTGInteractiveTriggerDlg()
{
    // The command comes back here on every way of closing, as OnCancel does not enable it itself.
    if (g_trigger == this) {
        g_trigger = nullptr;
        ::SetCommandEnable(kCommand, TRUE);
    }
}

CTGInteractiveTriggerDlg* CTGInteractiveTriggerDlg::Current() { return g_trigger; }

CTGInteractiveTriggerDlg* CTGInteractiveTriggerDlg::Open()
{
    // A second request does nothing.
    if (g_trigger) return nullptr;
    // A failed opening may already have disabled the command in OnInitDialog, so it is enabled
    // again.
    CTGInteractiveTriggerDlg* dialog = OpenSingleDialog(g_trigger, nullptr, true);
    if (!dialog) ::SetCommandEnable(kCommand, TRUE);
    return dialog;
}

void CTGInteractiveTriggerDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Timing Generator Interactive Trigger Setup"));
    auto* page = new QVBoxLayout(area);
    auto* modes = new QHBoxLayout;
    modes->addWidget(AddControl(IDC_INTERNAL, new QRadioButton(QStringLiteral("Internal"), area)));
    modes->addWidget(AddControl(IDC_EXTERNAL, new QRadioButton(QStringLiteral("External"), area)));
    page->addLayout(modes);
    auto* row = new QHBoxLayout;
    row->addWidget(AddControl(IDC_FREQ_LABEL, new QLabel(QStringLiteral("Frequency :"), area)));
    row->addWidget(AddControl(IDC_FREQ, new QLineEdit(area)));
    row->addWidget(AddControl(IDC_FREQ_SPIN, new fw::CSpinStepper(area)));
    row->addWidget(AddControl(IDC_HZ, new QLabel(QStringLiteral("Hz"), area)));
    page->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(QStringLiteral("Apply"), area);
    apply->setDefault(true);
    buttons->addWidget(AddControl(fw::IDOK, apply));
    buttons->addWidget(AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    page->addLayout(buttons);
}

fw::BOOL CTGInteractiveTriggerDlg::OnInitDialog()
{
    fw::CDialog::OnInitDialog();
    ::SetCommandEnable(kCommand, FALSE);
    PlaceByName(QString::fromLatin1(kPlacement));
    if (!TakeSetUpPulser(this, m_record)) return TRUE;
    // The handle is kept across the load and put back, so that loading the stored settings cannot
    // replace the live generator.
    const intptr_t generator = m_record.generator;
    LoadPulserSettings(m_record.type, m_record, kMissingValuesMessage);
    m_record.generator = generator;
    LoadPulserLimits(m_record);
    CheckDlgButton(IDC_INTERNAL, m_record.triggerMode == 0 ? 1 : 0);
    // Any mode other than 0 shows as external, matching the test in UpdateStates.
    CheckDlgButton(IDC_EXTERNAL, m_record.triggerMode == 0 ? 0 : 1);
    UpdateStates();
    SetRelativeSpin(Stepper(IDC_FREQ_SPIN), {{0, 1}, {3, 10}, {6, 100}});
    m_writing = true;
    SetDlgItemText(IDC_FREQ, FormatValue(m_record.triggerFrequency));
    m_writing = false;
    return TRUE;
}

// The frequency applies only to internal triggering. Disabling the controls leaves the number in
// the record, so it is still there when the user switches back.
void CTGInteractiveTriggerDlg::UpdateStates()
{
    for (fw::UINT id : {IDC_FREQ_LABEL, IDC_FREQ, IDC_FREQ_SPIN, IDC_HZ})
        EnableControl(id, m_record.triggerMode == 0);
}

fw::BOOL CTGInteractiveTriggerDlg::OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam,
                                           fw::LRESULT* pResult)
{
    fw::CSpinStepper* spin = Stepper(IDC_FREQ_SPIN);
    if (message == fw::WM_VSCROLL && spin && reinterpret_cast<QWidget*>(lParam) == static_cast<QWidget*>(spin)) {
        const int position = spin->GetPos32();
        spin->SetPos32(0);
        // The spin holds an offset, not the frequency. With 10 Hz, an increment of 1 and an offset
        // of -15 the sum is -5, which is then raised to the minimum.
        double next = position * m_record.frequencyIncrement + m_record.triggerFrequency;
        if (next < m_record.frequencyMin)
            next = m_record.frequencyMin;
        else if (next > m_record.frequencyMax)
            next = m_record.frequencyMax;
        m_record.triggerFrequency = RoundSpinValue(next);
        // The record already has the new value; the flag stops the change handler from parsing the
        // formatted text over it.
        m_writing = true;
        SetDlgItemText(IDC_FREQ, FormatValue(m_record.triggerFrequency));
        m_writing = false;
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return fw::CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CTGInteractiveTriggerDlg::OnOK()
{
    const ActivePulserRecord* active = GetActivePulserRecord();
    // Fetched again at each Apply, because the generator may have been unbound since the dialog
    // opened. A zero handle ends the call before anything is saved.
    m_record.generator = active && IsTimingGeneratorBound() ? active->generator : 0;
    if (!m_record.generator) return;
    // The settings are saved first and then downloaded from the same record, so the store and the
    // generator receive the same values.
    SavePulserSettings(m_record.type, m_record);
    {
        WaitCursor wait(true);
        DownloadPulserByType(m_record.type, m_record);
    }
    // Applied changes cannot be cancelled any more, so the button now only offers to close.
    SetDlgItemText(fw::IDCANCEL, QStringLiteral("Close"));
}

void CTGInteractiveTriggerDlg::OnCancel()
{
    // Destroys the modeless window without saving; changes since the last Apply are dropped.
    DestroyWindow();
}

} // namespace timing

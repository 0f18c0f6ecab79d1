/*
 * Runs the choice of the active pulser: a radio click tears down the generator held in m_record,
 * creates one of the new type, publishes its handle through m_activeGenerator and loads the stored
 * instance into it. OnInitDialog either adopts the handle the caller already holds or builds a
 * generator from the stored type. Closing by OK or Cancel goes through ApplyChoice, which sets the
 * command states and stores the type. m_record.generator and the caller's handle must change
 * together, since the next click destroys the one in the record.
 */
#include "timing/PulsersDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "timing/KestraSheet.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserRegistry.h"
#include "timing/PulserSettings.h"
#include "timing/PulserSetup.h"
#include "timing/StrobixSheet.h"
#include "timing/TimingGenerator.h"
#include "ui/CommandIds.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace timing {
namespace {

// Shared by all instances of the dialog; while it is null, choosing a Vantor notifies nobody.
void (*g_vantorChosen)() = nullptr;

constexpr fw::UINT kTgTrigger = cmd::TgTrigger;
constexpr fw::UINT kTgPulse = cmd::TgPulse;
constexpr fw::UINT kStrobixCommands[] = {cmd::StrobixTemperature, cmd::StrobixGetSet, cmd::PulseCounter};
constexpr fw::UINT kStrobixGateMode =
    cmd::StrobixGateMode; // a Strobix only, as the hardware set-up restores it

// Passes the flag to the current camera controller; without a controller, or one without a
// SetParam entry, nothing is sent.
void SetStrobixPresent(bool present)
{
    if (ControllerFunctionTable* c = GetCurrentController(); c && c->SetParam)
        c->SetParam(c, ostrel::EXP_STROBIX_PRESENT, present ? 1 : 0);
}

} // namespace

const char* PulserCaption(int32_t type)
{
    switch (type) {
    case QV_VANTOR:
        return "Vantor";
    case QV_STROBIX:
        return "Strobix";
    case SRS_DG535:
        return "DG535";
    case QV_KESTRA:
        return "Kestra";
    default:
        return "";
    }
}

void CPulsersDlg::SetVantorChosenHook(void (*hook)())
{
    g_vantorChosen = hook;
}

// The pointer is kept and written through on later clicks, so the handle it points to must outlive
// the dialog. A null pointer is accepted: the generator then lives in m_record alone.
CPulsersDlg::CPulsersDlg(intptr_t* activeGenerator, fw::CWnd* parent)
    : fw::CDialog(IDD_PULSERS, parent), m_activeGenerator(activeGenerator)
{
    MapNotify(IDC_RADIO_DG535, fw::BN_CLICKED, [this] { SelectPulserType(SRS_DG535, "DG535"); });
    MapNotify(IDC_RADIO_VANTOR, fw::BN_CLICKED, [this] { SelectPulserType(QV_VANTOR, "Vantor"); });
    MapNotify(IDC_RADIO_STROBIX, fw::BN_CLICKED, [this] { SelectPulserType(QV_STROBIX, "Strobix"); });
    MapNotify(IDC_RADIO_KESTRA, fw::BN_CLICKED, [this] { SelectPulserType(QV_KESTRA, "Kestra"); });
    MapNotify(IDC_RADIO_NONE, fw::BN_CLICKED, [this] { SelectNone(); });
    MapNotify(IDC_SETUP_PULSER, fw::BN_CLICKED, [this] { OpenSetup(); });
}

void CPulsersDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* row = new QHBoxLayout(area);
    auto* group = new QGroupBox(QStringLiteral("Select Active Pulser"), area);
    auto* radios = new QVBoxLayout(group);
    const std::pair<fw::UINT, const char*> buttons[] = {{IDC_RADIO_DG535, "DG535"},
                                                        {IDC_RADIO_VANTOR, "Vantor"},
                                                        {IDC_RADIO_STROBIX, "Strobix"},
                                                        {IDC_RADIO_KESTRA, "Kestra"},
                                                        {IDC_RADIO_NONE, "None"}};
    // The radio buttons share the group box as parent, which makes Qt treat them as one exclusive
    // set.
    for (auto [id, text] : buttons)
        radios->addWidget(AddControl(id, new QRadioButton(QString::fromLatin1(text), group)));
    row->addWidget(group);
    auto* column = new QVBoxLayout;
    column->addWidget(AddControl(fw::IDOK, new QPushButton(QStringLiteral("OK"), area)));
    column->addWidget(AddControl(IDC_SETUP_PULSER, new QPushButton(QStringLiteral("Setup Pulser..."), area)));
    // Help has no help file to open in this program.
    auto* help = new QPushButton(QStringLiteral("Help"), area);
    help->setEnabled(false);
    column->addWidget(help);
    column->addStretch();
    row->addLayout(column);
}

// Returns 0 when the library has no create entry or makes no generator; the port is created only
// on a handle that exists.
intptr_t CPulsersDlg::CreateGenerator(int16_t type)
{
    if (!TG().QVTG_CreateTimingGenerator) return 0;
    const intptr_t generator = TG().QVTG_CreateTimingGenerator(type);
    if (generator) TG().QVTG_Process(uint32_t(generator), TGP_CREATE_PORT);
    return generator;
}

// The port is destroyed while its generator handle is still valid. Zeroing the handle makes a
// second call return at once.
void CPulsersDlg::DestroyGenerator()
{
    if (!m_record.generator || !TG().QVTG_Process) return;
    TG().QVTG_Process(uint32_t(m_record.generator), TGP_DESTROY_PORT);
    TG().QVTG_DestroyTimingGenerator(uint32_t(m_record.generator));
    m_record.generator = 0;
}

fw::BOOL CPulsersDlg::OnInitDialog()
{
    if (QWidget* w = GetSafeHwnd()) w->setWindowTitle(QStringLiteral("Pulsers"));
    for (fw::UINT id :
         {IDC_RADIO_DG535, IDC_RADIO_VANTOR, IDC_RADIO_STROBIX, IDC_RADIO_KESTRA, IDC_RADIO_NONE})
        ShowControl(id, true);
    if (m_activeGenerator && *m_activeGenerator) {
        // An active pulser: nothing is loaded and no generator made.
        m_record.generator = *m_activeGenerator;
        m_selectedType = int16_t(TG().QVTG_GetType ? TG().QVTG_GetType(uint32_t(m_record.generator)) : 0);
    } else {
        int32_t type = 0;
        // A value that cannot be read counts as type 0, which makes no generator and ends in the
        // default case below.
        if (!ReadPulserRegValue(kActivePulserValue, &type)) type = 0;
        m_selectedType = int16_t(type);
        // Has to come before LoadInstance, which passes these members on to the download.
        SetDownloadArguments(m_selectedType);
        if (m_selectedType != 0) {
            m_record.generator = CreateGenerator(m_selectedType);
            if (m_activeGenerator) *m_activeGenerator = m_record.generator;
            LoadInstance(m_selectedType);
        }
    }
    switch (m_selectedType) {
    case SRS_DG535:
        // The id range 1930 to 1936 spans all five radio buttons, so checking one clears the
        // others.
        CheckRadioButton(IDC_RADIO_DG535, IDC_RADIO_NONE, IDC_RADIO_DG535);
        break;
    case QV_VANTOR:
        CheckRadioButton(IDC_RADIO_DG535, IDC_RADIO_NONE, IDC_RADIO_VANTOR);
        break;
    case QV_STROBIX:
        CheckRadioButton(IDC_RADIO_DG535, IDC_RADIO_NONE, IDC_RADIO_STROBIX);
        break;
    case QV_KESTRA:
        CheckRadioButton(IDC_RADIO_DG535, IDC_RADIO_NONE, IDC_RADIO_KESTRA);
        break;
    default:
        CheckRadioButton(IDC_RADIO_DG535, IDC_RADIO_NONE, IDC_RADIO_NONE);
        // This also covers a type the switch does not know, such as 7: a generator held for it is
        // destroyed, the caller's handle is zeroed and the setup button is hidden.
        SelectNone();
        break;
    }
    PlaceByName(QStringLiteral("Pulsers"));
    return fw::CDialog::OnInitDialog();
}

// Prepares the three arguments LoadInstance hands to WritePulserSettingsToGenerator; a type other
// than Vantor gets no wait cursor, report or message.
void CPulsersDlg::SetDownloadArguments(int16_t type)
{
    const bool vantor = type == QV_VANTOR;
    m_waitCursor = vantor;
    m_report = vantor;
    m_message = vantor ? "Error Downloading %s Parameters To QVTG DLL" : nullptr;
}

void CPulsersDlg::LoadInstance(int16_t type)
{
    m_record.type = int16_t(TG().QVTG_GetType ? TG().QVTG_GetType(uint32_t(m_record.generator)) : 0);
    if (m_record.generator) {
        m_record.instance = FindPulserInstance(type);
        // Instance 0 means no stored instance was found, so a new number is assigned, with load
        // and save. Otherwise the stored values are loaded, and when some were missing the record,
        // completed with defaults, is written back.
        if (m_record.instance == 0)
            AssignPulserInstance(m_record, m_record.type, true);
        else if (!LoadPulserSettings(type, m_record, kMissingValuesMessage))
            SavePulserSettings(type, m_record);
    }
    // Replaces the type the library reported, which is 0 without a QVTG_GetType entry, so the
    // download works with the type asked for.
    m_record.type = type;
    WritePulserSettingsToGenerator(m_record, m_waitCursor, m_report, m_message);
    // As at start-up: a Strobix or Kestra chosen here is sent its stored set-up at once, so
    // a run's header names the gate it was sent (the Vantor waits for its own download).
    if (type == QV_STROBIX)
        CStrobixSheet::DownloadSettings(m_record, true, true);
    else if (type == QV_KESTRA)
        CKestraSheet::DownloadSettings(m_record, true, true);
}

// The old generator is gone before the new one is created, and the caller's handle is replaced
// before the settings are loaded. The current type is not treated specially: choosing it again
// rebuilds its generator.
void CPulsersDlg::SelectPulserType(int16_t type, const char* caption)
{
    m_selectedType = type;
    SetDownloadArguments(type);
    DestroyGenerator();
    m_record.generator = CreateGenerator(type);
    if (m_activeGenerator) *m_activeGenerator = m_record.generator;
    // A Kestra raises the Strobix flag as well.
    SetStrobixPresent(type == QV_STROBIX || type == QV_KESTRA);
    ShowControl(IDC_SETUP_PULSER, true);
    SetDlgItemText(IDC_SETUP_PULSER, QStringLiteral("Setup %1...").arg(QString::fromLatin1(caption)));
    // The clicks of the dialog download without a report.
    m_report = false;
    m_message = nullptr;
    // Overrides what SetDownloadArguments chose above: after a click the wait cursor is on for
    // every type.
    m_waitCursor = true;
    LoadInstance(type);
    // Called last, when the new generator has been published and its settings loaded.
    if (type == QV_VANTOR && g_vantorChosen) g_vantorChosen();
}

void CPulsersDlg::SelectNone()
{
    m_selectedType = 0;
    DestroyGenerator();
    if (m_activeGenerator) *m_activeGenerator = 0;
    ShowControl(IDC_SETUP_PULSER, false);
}

void CPulsersDlg::OpenSetup()
{
    OpenPulserSetup(m_selectedType);
}

void CPulsersDlg::OnOK()
{
    ApplyChoice();
    fw::CDialog::OnOK();
}

void CPulsersDlg::OnCancel()
{
    ApplyChoice();
    fw::CDialog::OnCancel();
}

void CPulsersDlg::ApplyChoice()
{
    if (m_selectedType == QV_VANTOR) {
        SetCommandEnable(kTgTrigger, FALSE);
        SetCommandEnable(kTgPulse, FALSE);
    } else {
        SetCommandEnable(kTgTrigger, TRUE);
        // Starts at 0 so that the pulse command comes out enabled when the library cannot be
        // asked; a mode other than 0 disables it.
        uint32_t mode = 0;
        if (TG().QVTG_GetULongParam)
            TG().QVTG_GetULongParam(uint32_t(m_record.generator), TGC_PULSING_MODE, &mode, 0);
        SetCommandEnable(kTgPulse, mode == 0);
    }
    const bool strobix = m_selectedType == QV_STROBIX || m_selectedType == QV_KESTRA;
    // SelectPulserType sets the flag at the click. Here it is only cleared, which also covers
    // None, whose own path leaves the flag alone.
    if (!strobix) SetStrobixPresent(false);
    for (fw::UINT id : kStrobixCommands)
        SetCommandEnable(id, strobix);
    SetCommandEnable(kStrobixGateMode, m_selectedType == QV_STROBIX);
    // None is stored as type 0. OnInitDialog reads the value back the next time it finds no active
    // generator.
    WritePulserRegValue(kActivePulserValue, m_selectedType);
}

} // namespace timing

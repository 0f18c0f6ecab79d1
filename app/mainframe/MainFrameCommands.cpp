// The main frame's command handlers and their update handlers: one table of
// enable rules that the update pass walks, and the handlers of the commands
// whose windows and operations exist. User-interface thread only.
#include "app/mainframe/MainFrame.h"
#include "calibration/CalibrationCommands.h"
#include "timing/Dg535DiagDlg.h"
#include "timing/InteractiveGateDlg.h"
#include "timing/InteractiveTriggerDlg.h"
#include "timing/PreferencesStrobix.h"
#include "timing/PulseCounterDlg.h"
#include "timing/PulserSetup.h"
#include "timing/PulsersDlg.h"
#include "timing/StrobixDiagDlg.h"

#include "acquisition/dialogs/AvalancheGainDlg.h"
#include "acquisition/dialogs/DlgFocusComplex.h"
#include "acquisition/dialogs/DlgTemp430.h"
#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "acquisition/dialogs/IntensifierTestDlg.h"
#include "acquisition/dialogs/InteractiveOperationDlg.h"
#include "acquisition/dialogs/VBoxFocusSht.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/DisplayLayoutHost.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrameHost.h"
#include "automation/macros/MacroDoc.h"
#include "display/3DView.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "experiment/setup/FactoryDefaultsDlg.h"
#include "experiment/setup/NvramDefaultsDlg.h"
#include "experiment/setup/ReadoutTimeDlg.h"
#include "experiment/setup/psExpSet.h"
#include "fileinfo/FileInfo.h"
#include "hardware/CommandEnable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ProgramHost.h"
#include "hardware/diag/DiagParamsDlg.h"
#include "hardware/diag/DiagRegistersDlg.h"
#include "hardware/diag/DiagTTL.h"
#include "hardware/diag/ScanPatternDlg.h"
#include "hardware/diag/VirtualChipDlg.h"
#include "hardware/setup/PsHwSetup.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/bars/ControlBar.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcessDefaultsDlg.h"
#include "processing/ProcessOrient.h"
#include "processing/ProcessStats.h"
#include "processing/ZView.h"
#include "processing/improc/psImProc.h"
#include "ui/CommandIds.h"
#include "ui/ProcessOperations.h"

#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <vector>

using namespace fw;

namespace {

// How an update handler decides a command's state.
enum class Rule : uint8_t
{
    // For Flag alone the stored enable flag is the whole answer. The flag rules below start from
    // the same flag and narrow it, while Controller and Always replace it.
    Flag,          // the command's enable flag
    FlagParam,     // the flag and a parameter the current controller offers
    FlagToggle,    // the flag; checked by the toggle table
    Focus,         // the flag; off in the second line when the controller reads EXP_SYNC_ASYNC as 2
    VideoFocus,    // the flag and (EXP_RS170_COMPLEX or EXP_HW_RS170_LUT)
    Remove,        // removed from its menu the first time it opens; flag cleared
    PulserA,       // no timing library: removed; else the flag
    PulserB,       // no library: removed; else the flag, cleared while the pulser is not a Strobix
    PulserC,       // no library: removed; else the flag while the pulser is a Strobix
    PulserD,       // no library: removed; else the flag with a Strobix generator
    SwDiag,        // removed from the menu bar without EXP_SW_DIAG; else the flag
    Controller,    // a current controller exists
    Always,
};

// A row is plain data, copied into the update handler that MapEnableRules installs for its
// command.
struct CommandRow
{
    UINT id;
    Rule rule;
    // Under FlagToggle a zero means no controller condition; Video is the one toggle that gives a
    // parameter. FlagParam passes the number on untested, so its rows need a real id.
    int32_t param; // EXP_CMD id the controller must offer (FlagParam)
    // False while the dialog or window the command opens is not part of the program:
    // the command stays present and disabled.
    bool available;
};

// These ids go into the same IsControllerParamAvailable call as the ostrel:: constants, so they
// must belong to the same numbering. A wrong number would ask for another parameter and enable the
// command on the wrong controllers.
constexpr int32_t EXP_RS170_COMPLEX = 109;
constexpr int32_t EXP_HW_RS170_LUT = 110;
constexpr int32_t EXP_RS170_INTEN_OFFSET = 167;
constexpr int32_t EXP_TTL_LINES = 91;
constexpr int32_t EXP_NVRAM_AVAIL = 267;
constexpr int32_t EXP_READOUT_TIME = 179;

// Every main-frame command with its enable rule.
constexpr CommandRow kCommands[] = {
    // Acquisition front ends and toggles.
    {cmd::Acquire, Rule::Flag, 0, true},
    {cmd::Focus, Rule::Focus, 0, true},
    {cmd::AcquireBackground, Rule::Flag, 0, true},
    {cmd::AcquireFlatField, Rule::Flag, 0, true},
    {cmd::StopAcquisition, Rule::Flag, 0, true},
    {cmd::StartStorage, Rule::FlagToggle, 0, true},
    {cmd::Autostore, Rule::FlagToggle, 0, true},
    {cmd::DisplayNewData, Rule::FlagToggle, 0, true},
    {cmd::NewWindowPerRun, Rule::FlagToggle, 0, true},
    {cmd::Video, Rule::FlagToggle, ostrel::EXP_RS170, true},
    // Modeless windows of other subsystems.
    {cmd::ExperimentSetup, Rule::Flag, 0, true},
    {cmd::AvalancheGainSetup, Rule::Flag, 0, true},
    {cmd::VideoFocus, Rule::VideoFocus, 0, true},
    {cmd::ExposureIntensity, Rule::FlagParam, EXP_RS170_INTEN_OFFSET, true},
    {cmd::HardwareLut, Rule::FlagParam, EXP_HW_RS170_LUT, true},
    {cmd::DetectorTemperature, Rule::FlagParam, ostrel::EXP_TEMPERATURE, true},
    {cmd::ToolbarDetectorTemperature, Rule::FlagParam, ostrel::EXP_TEMPERATURE, true},
    {cmd::LumagateTest, Rule::Flag, 0, true},
    {cmd::BlemishPattern, Rule::Remove, 0, true},
    {cmd::FactoryDefaultsFromFile, Rule::Flag, 0, true},
    {cmd::FactoryDefaultsFromController, Rule::FlagParam, EXP_NVRAM_AVAIL, true},
    {cmd::SaveFactoryDefaults, Rule::Flag, 0, true},
    {cmd::GetSetParameter, Rule::SwDiag, 0, true},
    {cmd::ControllerRegisters, Rule::SwDiag, 0, true},
    {cmd::Ttl, Rule::FlagParam, EXP_TTL_LINES, true},
    {cmd::DG535, Rule::PulserA, 0, true},
    {cmd::StrobixTemperature, Rule::PulserB, 0, true},
    {cmd::StrobixGetSet, Rule::PulserB, 0, true},
    {cmd::PulseCounter, Rule::PulserC, 0, true},
    {cmd::FileInformation, Rule::Flag, 0, true},
    // Modal dialogs of other subsystems.
    {cmd::HardwareSetup, Rule::Flag, 0, true},
    {cmd::ReadoutTime, Rule::FlagParam, EXP_READOUT_TIME, true},
    {cmd::Versions, Rule::Flag, 0, true},
    {cmd::ManualScanPatterns, Rule::Always, 0, true},
    {cmd::VirtualChip, Rule::FlagParam, ostrel::EXP_SPECIAL_FAST_RDOUT, true},
    {cmd::Pulsers, Rule::PulserA, 0, true},
    {cmd::Environment, Rule::Controller, 0, true},
    {cmd::Preferences, Rule::Flag, 0, true},
    {cmd::StrobixGateMode, Rule::PulserD, 0, true},
    {cmd::ProcessDefaults, Rule::Always, 0, true},
    {cmd::DisplayLayout, Rule::Always, 0, true},
    {cmd::DisplayProperties, Rule::Always, 0, true},
    {cmd::MapToolbarButtons, Rule::Always, 0, true}, // Map Toolbar Buttons: the macro-button set-up
    // Cancel of a running process (the operations' rows follow from their registry).
    {cmd::CancelProcess, Rule::Flag, 0, true},
};

// The table and the processing operations' rows.
std::vector<CommandRow> CommandRows()
{
    std::vector<CommandRow> rows(std::begin(kCommands), std::end(kCommands));
    // An operation with any other enable rule gets no row and so no handler from this table. The
    // false given to Removed operations has no effect of its own, because the Remove rule returns
    // before the handler reads that field.
    for (const procops::Operation& op : procops::Operations()) {
        if (op.enable == procops::EnableRule::Flag) rows.push_back({op.command, Rule::Flag, 0, true});
        if (op.enable == procops::EnableRule::Removed) rows.push_back({op.command, Rule::Remove, 0, false});
    }
    return rows;
}

// A missing host counts as no library. The four Pulser rules answer that by removing their
// commands for the rest of the run, so the host must be in place before the first menu update
// reaches them.
bool TimingLibraryLoaded()
{
    IMainFrameHost* host = MainFrameHost();
    return host && host->TimingGeneratorLibrary() != nullptr;
}

// Gives 0 when there is no main frame. The Strobix commands compare the result with 2, and Setup
// Pulser takes 0 as nothing to set up.
int32_t ActivePulserType()
{
    return MainFrame ? GetPulserType(MainFrame->m_activePulser.generator) : 0;
}

// The tests run from left to right: the value is read only if the controller offers the parameter,
// and compared only if the read succeeded. The caller therefore gets the same false for a missing
// parameter, a failed read and a different value.
bool ControllerReads(int32_t id, int32_t expected)
{
    int32_t value = 0;
    return IsControllerParamAvailable(id) && GetControllerParam(id, &value) && value == expected;
}

// Reads from the experiment settings, not from the controller as ControllerReads does. A missing
// settings service or an error gives 0, which a caller cannot tell from a stored 0; OnCloseAll
// takes both to mean that nothing is running.
int32_t ReadExp(int32_t id)
{
    int32_t value = 0;
    hw::IExperimentSettings* s = hw::Services().settings;
    if (!s || s->GetParam(id, &value) != EXP_ERR_NONE) return 0;
    return value;
}

// Removes every action of the command from the menu and its submenus.
void RemoveFromMenu(QMenu* menu, UINT id)
{
    // RemoveMenuItem passes the menu of each menu bar action, which is null for an entry that has
    // no drop-down.
    if (!menu) return;
    // QMenu::actions() returns a list of its own, so removing an action inside the loop does not
    // disturb the iteration. An action that opens a submenu is searched but not compared itself,
    // so a submenu that becomes empty keeps its entry.
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            RemoveFromMenu(sub, id);
        else if (ActionCommandId(action) == id)
            menu->removeAction(action);
    }
}

} // namespace

// Records the id once, however often it is called, and searches all drop-downs of the menu bar.
// The enable flag is left alone; a caller that wants the command off as well must clear it.
void CMainFrame::RemoveMenuItem(UINT id)
{
    if (!IsCommandRemoved(id)) m_removedCommands.push_back(id);
    if (QMenuBar* bar = GetMenuBar())
        for (QAction* action : bar->actions()) RemoveFromMenu(action->menu(), id);
}

// Only installs handlers; no state is worked out here. Each handler decides afresh whenever the
// framework updates the command: it reads the flag, lets the row's rule narrow or replace it, and
// passes the result to one Enable call at the end.
void CMainFrame::MapEnableRules()
{
    for (const CommandRow& row : CommandRows()) {
        // The row is captured by value because the vector from CommandRows() is gone after the
        // loop, while the handlers stay mapped.
        MapUpdate(row.id, [this, row](CCmdUI* ui) {
            // Clearing the flag and recording the id happen for whatever is being updated. The
            // entry itself can be taken out only when the update comes from a menu; without one,
            // as for a toolbar button, it is disabled instead.
            auto removeItem = [&] {
                SetCommandEnable(row.id, FALSE);
                if (!IsCommandRemoved(row.id)) m_removedCommands.push_back(row.id);
                if (ui->m_pMenu)
                    ui->RemoveItem();
                else
                    ui->Enable(FALSE);
            };
            // The toolbar's Detector Temperature has no flag of its own: it follows the menu's.
            bool enabled = IsCommandEnabled(
                row.id == cmd::ToolbarDetectorTemperature ? cmd::DetectorTemperature : row.id);
            // A case that ends with break leaves the result in enabled for the call after the
            // switch. A case that returns has already dealt with the item, and must not reach that
            // call, since the item may no longer be in its menu.
            switch (row.rule) {
            case Rule::Flag:
                break;
            case Rule::FlagParam:
                enabled = enabled && IsControllerParamAvailable(row.param);
                break;
            case Rule::FlagToggle:
                // For example, Video needs its flag and ostrel::EXP_RS170, while Autostore has
                // param 0 and follows its flag alone.
                if (row.param) enabled = enabled && IsControllerParamAvailable(row.param);
                // The check mark follows the toggle table even when the item ends up disabled, so
                // the user still sees the setting.
                ui->SetCheck(IsToggleChecked(row.id) ? 1 : 0);
                break;
            case Rule::Focus: {
                hw::IProgramHost* host = hw::ProgramHost();
                // The parameter is read only when HardwareFamily() is nonzero. If the controller
                // does not offer it or the read fails, Focus keeps the state of its flag.
                if (host && host->HardwareFamily() && ControllerReads(ostrel::EXP_SYNC_ASYNC, 2)) enabled = false;
                break;
            }
            case Rule::VideoFocus:
                // Either parameter is enough. They match the last two choices in OpenVideoFocus; a
                // controller of type 11 or 4 must also offer one of them for the command to be
                // enabled.
                enabled = enabled && (IsControllerParamAvailable(EXP_RS170_COMPLEX) ||
                                      IsControllerParamAvailable(EXP_HW_RS170_LUT));
                break;
            case Rule::Remove:
                removeItem();
                return;
            case Rule::PulserA:
                // removeItem returns void, so returning its call is a short way to remove the item
                // and skip the final Enable.
                if (!TimingLibraryLoaded()) return removeItem();
                break;
            case Rule::PulserB:
                if (!TimingLibraryLoaded()) return removeItem();
                // This clears the stored flag, where PulserC narrows just the local result. The
                // command therefore comes back only after other code sets the flag again. The flag
                // is read once more below because enabled still holds the value from before the
                // clearing.
                if (ActivePulserType() != 2) SetCommandEnable(row.id, FALSE);
                enabled = IsCommandEnabled(row.id);
                break;
            case Rule::PulserC:
                if (!TimingLibraryLoaded()) return removeItem();
                // The stored flag is untouched, so the command follows the pulser: it is off with
                // another type and on again at the next update after a type 2 generator becomes
                // active.
                enabled = enabled && ActivePulserType() == 2;
                break;
            case Rule::PulserD:
                if (!TimingLibraryLoaded()) return removeItem();
                // The handle is tested as well as the type, because handle 0 means that no
                // generator is active. MainFrame can be null, since it is cleared when the window
                // is destroyed.
                enabled = enabled && MainFrame && MainFrame->m_activePulser.generator != 0 && ActivePulserType() == 2;
                break;
            case Rule::SwDiag:
                // Unlike the rules that use removeItem, this one leaves the enable flag as it is.
                if (!IsControllerParamAvailable(ostrel::EXP_SW_DIAG)) {
                    // The data windows share this menu bar: the item goes from all of them.
                    RemoveMenuItem(row.id);
                    ui->Enable(FALSE);
                    return;
                }
                break;
            case Rule::Controller:
                // The command's own flag is ignored here and under Always: the earlier value of
                // enabled is overwritten.
                enabled = HasCurrentController() != 0;
                break;
            case Rule::Always:
                enabled = true;
                break;
            }
            // The available field can only switch a command off; it does not enable one that its
            // rule has refused.
            ui->Enable(enabled && row.available);
        });
    }
    // Tool windows the frame keeps.
    MapUpdate(cmd::InfoBox, [this](CCmdUI* ui) {
        // The command stays enabled while the box is open because the same command closes it. The
        // check mark reads the slot that the box clears when it closes.
        ui->Enable(TRUE);
        ui->SetCheck(m_infoBox ? 1 : 0);
    });
    MapUpdate(cmd::Palette, [this](CCmdUI* ui) {
        // dynamic_cast gives null both for a null pointer and for a child window of another class,
        // so the one test of frame covers both cases.
        auto* frame = dynamic_cast<CSplitFrame*>(ActiveDataWindow());
        ui->Enable(frame && frame->IsImageWindow());
        ui->SetCheck(m_brightContrastDlg ? 1 : 0);
    });
    // A set slot means that the dialog is open, so the command stays off until the dialog clears
    // it.
    MapUpdate(CProcessOrient::kCommand, [this](CCmdUI* ui) { ui->Enable(m_orientationDlg == nullptr); });
    // Z Slice needs only an active data window.
    MapUpdate(CZView::kCommand, [this](CCmdUI* ui) { ui->Enable(dynamic_cast<CSplitFrame*>(ActiveDataWindow()) != nullptr); });
    MapUpdate(CProcessStats::kMenuCommand, [this](CCmdUI* ui) { ui->Enable(m_statisticsDlg == nullptr); });
    // The menu and toolbar forms share m_statisticsDlg, so a dialog opened by one disables both.
    // The toolbar form also needs an active window that shows an image or a graph.
    MapUpdate(CProcessStats::kToolbarCommand, [this](CCmdUI* ui) {
        auto* frame = dynamic_cast<CSplitFrame*>(ActiveDataWindow());
        const int32_t type = frame && frame->GetDispInfo() ? frame->GetDispInfo()->m_pictureType : 0;
        ui->Enable(m_statisticsDlg == nullptr && (type == PELLAM_IMAGE || type == PELLAM_GRAPH));
    });
    // The toolbar's Sobel needs an image window; its Histogram a data window and the menu's flag.
    MapUpdate(CpsImProc::kSobelToolbarCommand, [this](CCmdUI* ui) {
        auto* frame = dynamic_cast<CSplitFrame*>(ActiveDataWindow());
        ui->Enable(frame && frame->IsImageWindow());
    });
    MapUpdate(CpsImProc::kHistogramToolbarCommand,
              [this](CCmdUI* ui) { ui->Enable(ActiveDataWindow() && IsCommandEnabled(cmd::Histogram)); });

    // Window commands.
    MapUpdate(cmd::CloseAll, [](CCmdUI* ui) {
        // Disabled when no document is open, and also while there is no application object or
        // document manager to ask.
        CWinApp* app = AfxGetApp();
        ui->Enable(app && app->GetDocManager() && app->GetDocManager()->GetOpenDocumentCount() > 0);
    });
    const std::pair<UINT, int> cursorCommands[] = {
        {cmd::NoCursor, 0}, {cmd::SmallCursor, 1}, {cmd::LargeCursor, 2}};
    for (auto [id, size] : cursorCommands) {
        // A structured binding cannot be captured by name before C++20, hence the explicit size =
        // size. Each handler compares its own copy with the current size, so a current size of 1
        // checks Small Cursor and clears the other two.
        MapUpdate(id, [this, size = size](CCmdUI* ui) {
            ui->Enable(TRUE);
            ui->SetCheck(GetCurrentCursorSize() == size ? 1 : 0);
        });
    }
}

// The order decides. Controller types 11 and 4 get their focus sheet even if they also offer
// EXP_RS170_COMPLEX, and the parameters are asked only for other types. When nothing matches, no
// window opens.
void CMainFrame::OpenVideoFocus()
{
    // The first window the current controller offers.
    if (IsCurrentControllerType(11))
        CVBoxFocusSht::ShowVideoBoxFocusSheet(QStringLiteral("Ivora Focus"), this);
    else if (IsCurrentControllerType(4))
        CVBoxFocusSht::ShowVideoBoxFocusSheet(QStringLiteral("Control Box Focus"), this);
    else if (IsControllerParamAvailable(EXP_RS170_COMPLEX))
        CDlgFocusComplex::Open(this);
    else if (IsControllerParamAvailable(EXP_HW_RS170_LUT))
        CInteractiveOperationDlg::Open();
}

// The helper is static and takes the bar as an argument, so it serves the standard toolbar too,
// which is a plain CToolBar.
void CMainFrame::EnableMainToolBar(bool enable) { app::CPellamToolBar::EnableToolBar(&m_standardToolBar, enable); }

void CMainFrame::EnableCustomToolBar(bool enable) { app::CPellamToolBar::EnableToolBar(&m_customToolBar, enable); }

void CMainFrame::OnAcquireGuarded(UINT id, int (*frontEnd)(CPellamDoc*))
{
    // The command's own flag is the guard: a second click while the first run starts does nothing.
    if (!IsCommandEnabled(id)) return;
    // The flag must go off before the front end is called. If it were cleared afterwards, a
    // command handled during the call would still find it set and start a second run.
    SetCommandEnable(id, FALSE);
    // Zero from the front end means that the run did not start, so the command is given back at
    // once. After a successful start the flag stays off until other code sets it.
    if (!frontEnd(nullptr)) SetCommandEnable(id, TRUE);
}

// Binds command ids to their actions. Most of the matching enable rules come from MapEnableRules;
// the toolbar's pulser buttons and the bar toggles need conditions that the table does not
// express, so their update handlers are mapped here beside the commands. The lambdas that capture
// this require the frame to outlive the mapping.
void CMainFrame::MapFrameCommands()
{
    MapCalibrationCommands(*this);
    MapCommand(cmd::Acquire, [this] { OnAcquireGuarded(cmd::Acquire, RunAcquire); });
    MapCommand(cmd::Focus, [this] { OnAcquireGuarded(cmd::Focus, RunFocus); });
    MapCommand(cmd::ExperimentSetup, [this] { CpsExpSet::Open(this); });
    MapCommand(app::CFileInfo::kCommand, [this] { app::CFileInfo::Open(&m_fileInfoSheet, this); });
    // The image-processing sheets: one per command, the command disabled while it is open.
    for (const procops::Operation& op : procops::Operations())
        if (op.sheet) MapCommand(op.command, [id = op.command] { CpsImProc::OpenForCommand(id); });
    MapCommand(CProcessDefaultsDlg::kCommand, [this] {
        CProcessDefaultsDlg dialog(this);
        dialog.DoModal();
    });
    for (UINT id : {CpsImProc::kSobelToolbarCommand, CpsImProc::kHistogramToolbarCommand})
        MapCommand(id, [id] { CpsImProc::RunToolbarCommand(id); });
    MapCommand(cmd::ReadoutTime, [this] { CReadoutTimeDlg(this).DoModal(); });
    MapCommand(cmd::BlemishPattern, [this] { OpenBlemishSetup(); });
    MapCommand(cmd::VideoFocus, [this] { OpenVideoFocus(); });
    MapCommand(cmd::HardwareLut, [] { CSelectHardwareLutDlg::Open(); });
    MapCommand(CLoadFactoryDefaultsDlg::kCommand, [this] { CLoadFactoryDefaultsDlg::Open(this); });
    MapCommand(CNvramDefaultsDlg::kCommand, [this] { CNvramDefaultsDlg::Open(this); });
    MapCommand(CSaveFactoryDefaultsDlg::kCommand, [this] { CSaveFactoryDefaultsDlg::Open(this); });
    MapCommand(cmd::AcquireBackground, [] { RunAcquireBackground(nullptr); });
    MapCommand(cmd::AcquireFlatField, [] { RunAcquireFlatField(nullptr); });
    // SendMessage returns only after the view has handled the message, so the drawing is told to
    // abort before the run is stopped. Without an active data window or view this step is skipped
    // and the run is still stopped.
    MapCommand(cmd::StopAcquisition, [this] {
        // A waterfall being drawn starts again from its front curve with the final data.
        if (auto* window = dynamic_cast<CSplitFrame*>(ActiveDataWindow()))
            if (CView* view = window->GetActiveView()) view->SendMessage(WM_ABORT_3D_DRAW);
        StopAcquisition();
    });
    MapCommand(cmd::StartStorage, [] { StartStorageCommand(); });
    MapCommand(cmd::Autostore, [] { ToggleAutostore(); });
    MapCommand(cmd::DisplayNewData, [] { ToggleDisplayNewData(); });
    MapCommand(cmd::NewWindowPerRun, [] { ToggleNewWindowPerRun(); });
    MapCommand(cmd::Video, [] { ToggleVideoOutput(); });

    MapCommand(cmd::HardwareSetup, [this] { hwsetup::RunHardwareSetup(this); });
    MapCommand(cmd::ExposureIntensity, [] { CExposureIntensityDlg::Open(); });
    MapCommand(cmd::DetectorTemperature, [this] { CDlgTemp430::Open(this); });
    MapCommand(cmd::ToolbarDetectorTemperature, [this] { CDlgTemp430::Open(this); });
    MapCommand(CpsAvalancheGain::kCommand, [this] { CpsAvalancheGain::ShowAvalancheGainSetup(this); });
    MapCommand(CIntensifierTestDlg::kCommand, [] { CIntensifierTestDlg::Open(); });
    // Service diagnostics: the modeless ones keep their command disabled while open.
    MapCommand(CDiagTTL::kCommand, [this] { CDiagTTL::Open(this); });
    MapCommand(CDiagParamsDlg::kCommand, [this] { CDiagParamsDlg::Open(this); });
    MapCommand(CDiagRegistersDlg::kCommand, [this] { CDiagRegistersDlg::Open(this); });
    MapCommand(CScanPatternDlg::kCommand, [this] { CScanPatternDlg(this).DoModal(); });
    MapCommand(CVirtualChipDlg::kCommand, [this] { CVirtualChipDlg(this).DoModal(); });
    MapCommand(cmd::InfoBox, [this] { ToggleInfoBox(); });
    MapCommand(cmd::Palette, [this] { ToggleBrightContrastDlg(); });
    MapCommand(cmd::DisplayLayout, [this] { appsvc::RunDisplayLayout(this); });
    MapCommand(cmd::DisplayProperties, [this] { appsvc::RunDisplayLayout(this); });
    MapCommand(CZView::kCommand, [] { CZView().Run(); });
    // The slot's address goes along because the dialog has to clear it on closing; until then the
    // update handler keeps the command disabled.
    MapCommand(CProcessOrient::kCommand, [this] { CProcessOrient::Open(this, &m_orientationDlg); });
    MapCommand(CProcessStats::kMenuCommand, [this] { CProcessStats::Open(this, false, &m_statisticsDlg); });
    MapCommand(CProcessStats::kToolbarCommand, [this] { CProcessStats::Open(this, true, &m_statisticsDlg); });
    MapCommand(CpProcMathFrame::kCommand, [this] {
        // The flag is tested again here, so a command that arrives by some way other than an
        // enabled menu item opens nothing while the flag is off.
        if (IsCommandEnabled(CpProcMathFrame::kCommand)) CpProcMathFrame::Open(this);
    });
    MapCommand(cmd::CloseAll, [this] { OnCloseAll(); });
    MapCommand(cmd::NoCursor, [this] { SetCursorSize(0); });
    MapCommand(cmd::SmallCursor, [this] { SetCursorSize(1); });
    MapCommand(cmd::LargeCursor, [this] { SetCursorSize(2); });
    // The temporary object starts from the current size and Cycle() supplies the next one.
    // SetCursorSize then applies it, as it does for the three direct commands.
    MapCommand(cmd::CursorSize, [this] {
        CCursorSize size(GetCurrentCursorSize());
        SetCursorSize(size.Cycle());
    });
    // The message is posted, not sent, so this handler finishes before the frame begins to close.
    // Exit then takes the same WM_CLOSE path as closing the window.
    MapCommand(ID_APP_EXIT, [this] { PostMessage(WM_CLOSE); });
    MapCommand(cmd::Pulsers, [this] {
        // The hook is set before the dialog runs, so that a choice made in it marks the pulser as
        // not downloaded. Nothing here takes the hook back afterwards; it goes through the global
        // MainFrame, tested for null, and so holds no pointer to this frame.
        timing::CPulsersDlg::SetVantorChosenHook([] {
            if (MainFrame) MainFrame->m_pulserDownloaded = false;
        });
        // The dialog gets the address of the frame's own generator handle, not a copy.
        timing::CPulsersDlg dialog(&m_activePulser.generator, this);
        dialog.DoModal();
    });
    MapCommand(timing::CPreferencesStrobix::kCommand, [this] { timing::CPreferencesStrobix(this).DoModal(); });
    MapCommand(timing::CStrobixTempDlg::kCommand, [] { timing::CStrobixTempDlg::Open(); });
    MapCommand(timing::CDg535DiagDlg::kCommand, [this] { timing::CDg535DiagDlg::Open(this); });
    // The toolbar's "TG Pulse" and "TG Trigger": an active pulser and the command's flag.
    MapCommand(timing::CTGInteractiveGateDlg::kCommand, [this] {
        if (!IsCommandEnabled(timing::CTGInteractiveGateDlg::kCommand) || !m_activePulser.generator) return;
        // Clearing the flag before opening makes a second click return at the test above. This
        // handler does not set it again, so the command stays off until other code does.
        SetCommandEnable(timing::CTGInteractiveGateDlg::kCommand, FALSE);
        timing::CTGInteractiveGateDlg::Open();
    });
    // Without the library or an active pulser the button is merely disabled, not removed as under
    // the Pulser rules, so it can come back when a pulser is chosen.
    MapUpdate(timing::CTGInteractiveGateDlg::kCommand, [this](CCmdUI* ui) {
        ui->Enable(TimingLibraryLoaded() && m_activePulser.generator != 0 &&
                   IsCommandEnabled(timing::CTGInteractiveGateDlg::kCommand));
    });
    MapCommand(timing::CTGInteractiveTriggerDlg::kCommand, [this] {
        if (!IsCommandEnabled(timing::CTGInteractiveTriggerDlg::kCommand) || !m_activePulser.generator) return;
        // The trigger dialog has a flag of its own, so an open gate dialog does not block it here.
        SetCommandEnable(timing::CTGInteractiveTriggerDlg::kCommand, FALSE);
        timing::CTGInteractiveTriggerDlg::Open();
    });
    MapUpdate(timing::CTGInteractiveTriggerDlg::kCommand, [this](CCmdUI* ui) {
        ui->Enable(TimingLibraryLoaded() && m_activePulser.generator != 0 &&
                   IsCommandEnabled(timing::CTGInteractiveTriggerDlg::kCommand));
    });
    MapCommand(timing::CPulseCounterDlg::kMenuCommand, [this] { timing::CPulseCounterDlg::Open(this); });
    // The toolbar's "Pulse Counts": the same dialog, for an active Strobix.
    MapCommand(timing::CPulseCounterDlg::kToolbarCommand, [this] {
        if (IsCommandEnabled(timing::CPulseCounterDlg::kToolbarCommand) && ActivePulserType() == 2)
            timing::CPulseCounterDlg::Open(this);
    });
    MapUpdate(timing::CPulseCounterDlg::kToolbarCommand, [this](CCmdUI* ui) {
        ui->Enable(TimingLibraryLoaded() && m_activePulser.generator != 0 && ActivePulserType() == 2 &&
                   IsCommandEnabled(timing::CPulseCounterDlg::kToolbarCommand));
    });
    MapCommand(timing::CStrobixDiagDlg::kCommand, [] { timing::CStrobixDiagDlg::Open(); });
    // The toolbar's "Setup Pulser": the set-up sheet of the active pulser's type.
    MapCommand(cmd::SetupPulser, [] {
        // The type selects the sheet: with type 2 active the call is OpenPulserSetup(2), and with
        // type 0 nothing opens.
        if (IsCommandEnabled(cmd::SetupPulser) && ActivePulserType() != 0) timing::OpenPulserSetup(ActivePulserType());
    });
    MapUpdate(cmd::SetupPulser, [this](CCmdUI* ui) {
        ui->Enable(TimingLibraryLoaded() && m_activePulser.generator != 0 && IsCommandEnabled(cmd::SetupPulser));
    });

    // View, Toolbars and Status Bar: show or hide the bar, checked while it shows.
    auto barOf = [this](UINT id) -> CControlBar* {
        // The bar is looked up at each use and not when the commands are mapped. A status bar
        // created after the mapping is therefore still found, and one that does not exist gives
        // null, which the handlers below test.
        switch (id) {
        case ID_VIEW_TOOLBAR:
            return &m_standardToolBar;
        case IDR_CUSTOM_TOOLBAR:
            return &m_customToolBar;
        default:
            return m_statusBar.get();
        }
    };
    for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, IDR_CUSTOM_TOOLBAR}) {
        MapCommand(id, [this, id, barOf] {
            CControlBar* bar = barOf(id);
            // A bar without a widget has nothing to show or hide; the update handler disables its
            // command for the same reason.
            if (!bar || !bar->widget()) return;
            // isHidden() tells whether the bar itself was hidden, whereas isVisible() would also
            // be false while the frame around it is not shown. The toggle and the check mark use
            // the same test, so they agree.
            bar->ShowWindow(bar->widget()->isHidden() ? SW_SHOW : SW_HIDE);
            // The frame must be laid out again so that the remaining area fits the bars that now
            // show.
            RecalcLayout();
        });
        MapUpdate(id, [id, barOf](CCmdUI* ui) {
            CControlBar* bar = barOf(id);
            ui->Enable(bar && bar->widget());
            ui->SetCheck(bar && bar->widget() && !bar->widget()->isHidden() ? 1 : 0);
        });
    }
}

void CMainFrame::OnWindowCommand(UINT id)
{
    // The preparation has to come before the base class moves the windows, because the count of
    // expected moves and the display settings must be in place by then. Other window commands go
    // straight through.
    if (id == ID_WINDOW_CASCADE || id == ID_WINDOW_TILE_HORZ || id == ID_WINDOW_TILE_VERT) PrepareArrange();
    CSnapInFrame::OnWindowCommand(id);
}

void CMainFrame::PrepareArrange()
{
    int& pending = CSplitFrame::ArrangePending();
    // The counter is shared by the data windows. Starting from zero drops whatever an earlier
    // arrangement left, so the total covers this arrangement alone.
    pending = 0;
    // The walk ends at the first index without a window, so it relies on GetDataWindowAt numbering
    // the windows without gaps. With four data windows, one of them minimised, the counter ends at
    // 3.
    for (int n = 0; CSplitFrame* window = GetDataWindowAt(n); ++n) {
        // Minimised windows keep their aspect and zoom settings and are not counted.
        if (window->IsIconic()) continue;
        if (CDispInfo* info = window->GetDispInfo()) info->SetParam(DI_BAUTOASPECT, 0);
        window->SetFixedZoom(false);
        ++pending;
    }
}

void CMainFrame::OpenBlemishSetup()
{
    // The slot doubles as the sign that a dialog exists: a second command shows that one instead
    // of creating another.
    if (m_blemishSetup) {
        m_blemishSetup->ShowWindow(SW_SHOWNORMAL);
        return;
    }
    auto* dialog = new CBlemishSetupDlg(this);
    // The dialog is modeless and outlives this method, so it deletes itself when its window is
    // destroyed. The owner pointer lets it clear m_blemishSetup at the end, without which the slot
    // would point to a deleted object.
    dialog->SetDeleteOnDestroy(true);
    dialog->SetOwnerPointer(&m_blemishSetup);
    m_blemishSetup = dialog;
    // After a failed Create the slot must be empty, or the next command would try to show a dialog
    // that has no window.
    if (!dialog->Create(this)) m_blemishSetup = nullptr;
}

// Works in stages: it refuses while data is being collected, then asks about changed documents,
// and closes only after no question was cancelled. With a macro being recorded, the closing is
// done document by document so that the macro can be left out.
void CMainFrame::OnCloseAll()
{
    if (ReadExp(EXP_RUNNING)) {
        AfxMessageBox(QStringLiteral("Please STOP data collection before closing all windows"), MB_OK);
        return;
    }
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // Null when no macro is being recorded; the comparisons below then exclude no document.
    CDocument* recording = dynamic_cast<CDocument*>(ui::GetRecordingMacroDoc());
    // Each changed document is asked once, as File > Close and Exit ask; Cancel keeps them all.
    if (CDocManager* manager = app->GetDocManager()) {
        // The host may name documents that survive Close All; there is no need to ask about saving
        // those. Without a host, none is exempt on this ground.
        IMainFrameHost* host = MainFrameHost();
        for (CDocTemplate* t : manager->GetTemplates()) {
            // The loop runs over a copy, so a change to the template's list while a document is
            // being saved does not upset it.
            const std::vector<CDocument*> docs = t->GetDocuments();
            // SaveModified() returning false ends the whole command before anything is closed.
            // Documents saved earlier in the loop stay saved and open.
            for (CDocument* doc : docs)
                if (doc != recording && !(host && host->KeepsOpenOnCloseAll(doc)) && !doc->SaveModified()) return;
        }
    }
    // The second test also protects the loop below, which uses the document manager without
    // checking it again.
    if (!recording || !app->GetDocManager()) {
        app->CloseAllDocuments(FALSE);
        return;
    }
    // The macro being recorded stays open: closing it would end the recording before the
    // Close All line is written.
    for (CDocTemplate* t : app->GetDocManager()->GetTemplates()) {
        // A copy is needed because closing a document can take it out of the template's own list.
        const auto docs = t->GetDocuments();
        for (CDocument* doc : docs) {
            if (doc == recording) continue;
            doc->OnCloseDocument();
            // This is the template's current list, not the copy. After OnCloseDocument the
            // document may already be gone, so its pointer is only compared, and RemoveDocument is
            // called just for one that is still listed.
            const auto& left = t->GetDocuments();
            if (std::find(left.begin(), left.end(), doc) != left.end()) t->RemoveDocument(doc);
        }
    }
}

// Minimum set-up wizard.
#include "hardware/setup/PsHWSetupWizard.h"

#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ProgramHost.h"
#include "hardware/setup/PpHwWizPages.h"

using namespace fw;
using namespace ostrel;

namespace {
// Builds the pages of the minimum set-up wizard, owns them and tracks the controller being made
// until it is handed over or destroyed. The constructor adds the pages in running order and
// publishes the wizard through g_running; the destructor undoes both. Cancel destroys the
// controller made so far. The card count and the toolbar offers are static helpers that ask the
// library and the program host.
CPsHWSetupWizard* g_running = nullptr;
}

CPsHWSetupWizard* CPsHWSetupWizard::Running() { return g_running; }

CPsHWSetupWizard::CPsHWSetupWizard(const QString& caption, CpsHwSetup* owner, int number, UINT firstPage)
    : CPropertySheet(caption, nullptr, firstPage)
{
    m_line = std::make_unique<CppHwWizZENLUX>();
    m_type = std::make_unique<CppHwWizCont>();
    m_detector = std::make_unique<CppHwWizDetect>();
    m_interface = std::make_unique<CppHwWizIntface>();
    m_ioAddress = std::make_unique<CppHwWizIOAdd>();
    m_interrupt = std::make_unique<CppHwWizIntrpt>();
    m_dma = std::make_unique<CppHwWizDMAchannel>();
    m_owner = owner;
    m_number = number;
    ParamInfo info{};
    // The camera-line page depends on this answer, so the other pages' indexes shift by one with
    // it.
    if (GetControllerParamInfo(nullptr, EXP_ZENLUX_POSSIBLE, &info))
        AddPage(m_line.get());
    AddPage(m_interface.get());
    AddPage(m_ioAddress.get());
    AddPage(m_interrupt.get());
    AddPage(m_dma.get());
    AddPage(m_type.get());
    AddPage(m_detector.get());
    m_controller = nullptr;
    g_running = this;
}

CPsHWSetupWizard::~CPsHWSetupWizard()
{
    if (g_running == this)
        g_running = nullptr;
    // Pages go before the sheet's base; it never deletes them.
    while (GetPageCount() > 0)
        RemovePage(0);
}

// With start-up counts of 1 and 3 and a library count of 2, the second line gets 3 and the first
// max(1, 2) = 2.
int CPsHWSetupWizard::CardCount()
{
    // The cards of the line in use that the start-up found: a camera-line switch in
    // the wizard changes which count holds.
    int firstLine = 0, secondLine = 0;
    if (hw::IProgramHost* host = hw::ProgramHost(); host && host->StartupCardCounts(firstLine, secondLine))
        return hw::IsZenluxMode() ? secondLine : std::max<int>(firstLine, GetInterfaceCardCount());
    return GetInterfaceCardCount();
}

void CPsHWSetupWizard::DestroyOwnController()
{
    // Only a controller still in the table: a camera-line switch unloads them all.
    for (int n = 1; m_controller && n <= 10; ++n)
        if (hw::ControllerAt(n) == m_controller) {
            DestroyController(m_controller);
            break;
        }
    m_controller = nullptr;
}

void CPsHWSetupWizard::OnSheetCancel()
{
    // Clearing the hand-over as well makes the owner find no controller to take.
    DestroyOwnController();
    m_handedController = nullptr;
    CPropertySheet::OnSheetCancel();
}

void CPsHWSetupWizard::AddToolbarButtons()
{
    ControllerFunctionTable* c = GetCurrentController();
    hw::IProgramHost* host = hw::ProgramHost();
    if (!c || !host || !host->HasMainFrame()) return;
    int32_t v = 0;
    // The value counts only when GetParam answers 1.
    if (c->GetParam(c, EXP_STROBIX_PRESENT, &v) == 1 && v) host->AddPulserButtons();
    if (c->GetParam(c, EXP_HD_TYPE, &v) == 1 && v == 1) host->AddGateModeButtons();
}

// Calibration and peak commands of the main frame.
#include "app/CalibrationCommands.h"

#include "app/CalibDialogs.h"
#include "app/DlgPeakFind.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "platform/framework/CmdUI.h"

namespace {

constexpr fw::UINT kPeakSearch = 32891;
constexpr fw::UINT kPeakFindButton = 2090;
constexpr fw::UINT kCalibrateSpectrograph = 32773;
constexpr fw::UINT kCalibrationMode = 981;

// The open "Calibration Setup" dialog; cleared by the dialog when it goes.
CDlgCalSetup* g_calSetup = nullptr;

// False with no data window, with one of another kind (the cast gives null) and with one that has
// no display information, so callers need no checks of their own.
bool ActiveGraph(CMainFrame& frame)
{
    auto* window = dynamic_cast<CSplitFrame*>(frame.ActiveDataWindow());
    const CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    return info && (info->m_pictureType == PELLAM_GRAPH || info->m_pictureType == PELLAM_3D);
}

} // namespace

void MapCalibrationCommands(CMainFrame& frame)
{
    for (fw::UINT id : {kPeakSearch, kPeakFindButton}) {
        // The handlers keep a reference to the frame, so it must outlive them. Both ids open the
        // same dialog, which can live on the stack because DoModal returns only after it closes.
        frame.MapCommand(id, [&frame] {
            CDlgPeakFind dialog(&frame, 1);
            dialog.DoModal();
        });
    }
    frame.MapUpdate(kPeakFindButton, [&frame](fw::CCmdUI* ui) { ui->Enable(ActiveGraph(frame)); });
    // Peak Search: a data window whose last computed image flag says graph.
    frame.MapUpdate(kPeakSearch, [&frame](fw::CCmdUI* ui) {
        auto* window = dynamic_cast<CSplitFrame*>(frame.ActiveDataWindow());
        ui->Enable(window && window->GetDispInfo() && window->GetDispInfo()->GetImageFlag() == 0);
    });
    frame.MapCommand(kCalibrateSpectrograph, [&frame] {
        // One set-up at a time: while one is open the command does nothing. The dialog gets the
        // address of g_calSetup so that it can null it on closing; otherwise the command would
        // stay disabled.
        if (!g_calSetup) g_calSetup = new CDlgCalSetup(&g_calSetup, &frame);
    });
    frame.MapUpdate(kCalibrateSpectrograph, [](fw::CCmdUI* ui) { ui->Enable(g_calSetup == nullptr); });
    frame.MapCommand(kCalibrationMode, [&frame] {
        CDlgCalUsage dialog(&frame);
        dialog.DoModal();
    });
    frame.MapUpdate(kCalibrationMode, [](fw::CCmdUI* ui) { ui->Enable(TRUE); });
}

// The pointer goes stale once the dialog closes, so ask again at each use instead of storing it.
CDlgCalSetup* OpenCalibrationSetup() { return g_calSetup; }

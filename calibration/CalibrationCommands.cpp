// Calibration and peak commands of the main frame.
#include "calibration/CalibrationCommands.h"

#include "calibration/CalibDialogs.h"
#include "calibration/DlgPeakFind.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/dialogs/LayoutHost.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/base/Wnd.h"
#include "ui/CommandIds.h"

namespace {

constexpr fw::UINT kPeakSearch = 32891;
constexpr fw::UINT kPeakFindButton = cmd::PeakFind;
constexpr fw::UINT kCalibrateSpectrograph = cmd::CalibrateSpectrograph;
constexpr fw::UINT kCalibrationMode = cmd::CalibrationMode;

// The open "Calibration Setup" dialog; cleared by the dialog when it goes.
CDlgCalSetup* g_calSetup = nullptr;

// The active data window's display state, through the layout host; null without one.
const CDispInfo* ActiveDispInfo()
{
    ILayoutHost* host = GetLayoutHost();
    QWidget* window = host ? host->ActiveDataWindow() : nullptr;
    return window ? host->WindowDispInfo(window) : nullptr;
}

bool ActiveGraph()
{
    const CDispInfo* info = ActiveDispInfo();
    return info && (info->m_pictureType == PELLAM_GRAPH || info->m_pictureType == PELLAM_3D);
}

} // namespace

void MapCalibrationCommands(fw::CWnd& frame)
{
    for (fw::UINT id : {kPeakSearch, kPeakFindButton}) {
        frame.MapCommand(id, [&frame] {
            CDlgPeakFind dialog(&frame, 1);
            dialog.DoModal();
        });
    }
    frame.MapUpdate(kPeakFindButton, [](fw::CCmdUI* ui) { ui->Enable(ActiveGraph()); });
    // Peak Search: a data window whose last computed image flag says graph.
    frame.MapUpdate(kPeakSearch, [](fw::CCmdUI* ui) {
        const CDispInfo* info = ActiveDispInfo();
        ui->Enable(info && info->GetImageFlag() == 0);
    });
    frame.MapCommand(kCalibrateSpectrograph, [&frame] {
        if (!g_calSetup) g_calSetup = new CDlgCalSetup(&g_calSetup, &frame);
    });
    frame.MapUpdate(kCalibrateSpectrograph, [](fw::CCmdUI* ui) { ui->Enable(g_calSetup == nullptr); });
    frame.MapCommand(kCalibrationMode, [&frame] {
        CDlgCalUsage dialog(&frame);
        dialog.DoModal();
    });
    frame.MapUpdate(kCalibrationMode, [](fw::CCmdUI* ui) { ui->Enable(TRUE); });
}

CDlgCalSetup* OpenCalibrationSetup() { return g_calSetup; }

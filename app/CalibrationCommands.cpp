// Calibration and peak commands of the main frame.
#include "app/CalibrationCommands.h"

#include "app/DlgPeakFind.h"
#include "app/MainFrame.h"
#include "app/SplitFrame.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "platform/framework/CmdUI.h"

namespace {

// Binds two command ids to one modal peak dialog and offers them only while the active data window
// shows a graph or 3-D picture.
constexpr fw::UINT kPeakSearch = 32891;
constexpr fw::UINT kPeakFindButton = 2090;

bool ActiveGraph(CMainFrame& frame)
{
    auto* window = dynamic_cast<CSplitFrame*>(frame.ActiveDataWindow());
    const CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    // Without a split data window info is null and both commands are greyed.
    return info && (info->m_pictureType == PELLAM_GRAPH || info->m_pictureType == PELLAM_3D);
}

} // namespace

void MapCalibrationCommands(CMainFrame& frame)
{
    for (fw::UINT id : {kPeakSearch, kPeakFindButton}) {
        // The handlers hold the frame by reference, so it must outlive them.
        frame.MapCommand(id, [&frame] {
            CDlgPeakFind dialog(&frame, 1);
            dialog.DoModal();
        });
        frame.MapUpdate(id, [&frame](fw::CCmdUI* ui) { ui->Enable(ActiveGraph(frame)); });
    }
}

// The active window's region; see ActiveRegion.h.
#include "processing/ActiveRegion.h"

#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "processing/ProcessingServices.h"

#include <algorithm>

namespace {
constexpr int32_t kMoviePicture = 6;
}

// The region is filled in only at the end, so a false return leaves the caller's values as they
// were.
bool RegionFromActiveWindow(ActiveRegion& region)
{
    IProcessingServices* services = GetProcessingServices();
    CPellamDoc* doc = nullptr;
    CDispInfo* state = nullptr;
    if (!services || !services->ActiveDataWindow(doc, state)) return false;
    const int32_t type = state->m_pictureType;
    if (type != PELLAM_GRAPH && type != PELLAM_3D && type != PELLAM_IMAGE && type != kMoviePicture) return false;
    int32_t points = 0, strips = 0;
    doc->GetParam(DM_XDIM, points);
    doc->GetParam(DM_YDIM, strips);
    // Pixels and strips count from 1 and both ends are included; without an ROI box the whole
    // frame is taken.
    double x0 = 1, x1 = points, y0 = 1, y1 = strips;
    double f0 = state->Cursor().indexZ, f1 = f0;
    if (state->GetRoiBoxOn()) {
        const CDRect& roi = state->Roi().box;
        if (type == PELLAM_IMAGE || type == kMoviePicture) {
            // Image boxes are already in pixels and strips, so they are only clipped to the frame:
            // 0.4 to 700 on 512 points becomes 1 to 512.
            x0 = std::max(1.0, roi.left);
            x1 = std::min(double(points), roi.right);
            y0 = std::max(1.0, roi.top);
            y1 = std::min(double(strips), roi.bottom);
        } else {
            // Graph ROIs are in calibrated units.
            x0 = std::max(1.0, state->Calibration().WavelengthToPixel(roi.left));
            // The strips are not taken from the box here, since the graph branches below set them.
            x1 = std::min(double(points), state->Calibration().WavelengthToPixel(roi.right));
        }
    }
    if (type == PELLAM_GRAPH) {
        // A graph shows one strip, so the strip under the cursor replaces any range set above.
        y0 = y1 = state->GetCursorStrip();
    } else if (type == PELLAM_3D) {
        int32_t plotFrame = 0;
        state->GetParam(DI_BPLOTFRAME, &plotFrame);
        // The visible y range means strips when a single frame is plotted. Otherwise it means
        // frames, and the strip is the cursor's for all of them.
        if (plotFrame) {
            y0 = state->m_visibleLow.y;
            y1 = state->m_visibleHigh.y;
        } else {
            y0 = y1 = state->GetCursorStrip();
            f0 = state->m_visibleLow.y;
            f1 = state->m_visibleHigh.y;
        }
    }
    region.document = doc;
    // The casts drop the fraction, so a box from 12.9 to 40.7 gives 12 to 40.
    region.fStart = int64_t(f0);
    region.fEnd = int64_t(f1);
    region.xStart = int64_t(x0);
    region.xEnd = int64_t(x1);
    region.yStart = int64_t(y0);
    region.yEnd = int64_t(y1);
    return true;
}

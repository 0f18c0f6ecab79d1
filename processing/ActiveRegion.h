// The region a processing tool takes from the active data window ("Mouse", quick
// statistics): the whole frame of the cursor, or the ROI box, one strip for a graph, and
// the shown strips or frames of a 3-D graph. User-interface thread.
#pragma once

#include <cstdint>

class CPellamDoc;

struct ActiveRegion
{
    CPellamDoc* document = nullptr;
    int64_t fStart = 1, fEnd = 1, xStart = 1, xEnd = 1, yStart = 1, yEnd = 1;
};

// False without an active data window, or for a picture type other than graph, 3-D graph,
// image or movie.
bool RegionFromActiveWindow(ActiveRegion& region);

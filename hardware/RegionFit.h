// Regions of interest brought onto the sensor they are used with: a set-up made
// for another sensor (another controller type or chip, a turned frame, a setup
// file of another camera) keeps what still lies on this one.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <array>
#include <string>
#include <vector>

namespace hw {

// First column, last column, X binning, first row, last row, Y binning.
using Region = std::array<int32_t, 6>;

struct FittedRegions
{
    std::vector<Region> regions;
    // What changed, region by region ("region 1 is now columns 1-1024, rows 1-256"); empty
    // when every region already lay on the sensor.
    std::string changes;
};

// Each region is clipped to a columns x rows sensor and its binning kept sound (a group
// no larger than the range and dividing it, a fully binned axis fully binned still). A
// region of which nothing lies on the sensor is left out; when none is left, the whole
// sensor is the one region.
FittedRegions FitRegions(const std::vector<Region>& regions, int32_t columns, int32_t rows);

// The one notice of a fitting: names the controller, its sensor and the regions now used.
std::string RegionFitNotice(ControllerFunctionTable* c, int32_t columns, int32_t rows,
                            const std::string& changes);

// Fits the experiment settings' regions to the sensor of controller c and tells the
// user once when anything changed. True when the regions changed.
bool FitSettingsRegions(ControllerFunctionTable* c);

} // namespace hw

/*
 * Clips regions of interest to the sensor's columns and rows and words the outcome for the user.
 * FitSettingsRegions reads the stored regions, hands them to FitRegions, which treats the two axes
 * separately, and writes them back when the returned change text is not empty. That text is thus
 * both the notice and the signal that something changed. Columns and rows count from 1 and both
 * ends of a range are included.
 */
#include "hardware/RegionFit.h"

#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/HardwareSetup.h"

#include <algorithm>
#include <utility>

namespace hw {

namespace {

// Indices into a Region; the order must stay that of the six values GetRoi fills and StoreRoi
// takes.
enum Field
{
    kX1,
    kX2,
    kXGroup,
    kY1,
    kY2,
    kYGroup
};

// One axis of a region on an axis of length size: false when nothing of it is left.
bool FitAxis(int32_t& first, int32_t& last, int32_t& group, int32_t size)
{
    if (first > last) std::swap(first, last);
    // What lies on the sensor stays as it was stored, a group's leftover pixels included.
    if (first >= 1 && last <= size && group >= 1 && group <= last - first + 1) return true;
    // Noted before clipping: 1-2048 in one group of 2048 becomes, on 1024 columns, 1-1024 in one
    // group of 1024.
    const bool wholeRangeBinned = group == last - first + 1;
    first = std::max(first, 1);
    last = std::min(last, size);
    if (first > last) return false;
    const int32_t length = last - first + 1;
    if (wholeRangeBinned) {
        group = length;
        return true;
    }
    group = std::clamp(group, 1, length);
    // For example 101-1100 in groups of 300 on 1024 columns: clipped to 924 columns, 924 % 300 =
    // 24, so last becomes 1000.
    last -= length % group; // the pixels a group would leave over are not read
    return true;
}

std::string Describe(const Region& r)
{
    std::string text = "columns " + std::to_string(r[kX1]) + "-" + std::to_string(r[kX2]) + ", rows " +
                       std::to_string(r[kY1]) + "-" + std::to_string(r[kY2]);
    if (r[kXGroup] != 1 || r[kYGroup] != 1)
        text += ", binned " + std::to_string(r[kXGroup]) + " x " + std::to_string(r[kYGroup]);
    return text;
}

void Append(std::string& changes, const std::string& change)
{
    if (!changes.empty()) changes += "; ";
    changes += change;
}

int32_t Setting(IExperimentSettings* s, int32_t id)
{
    int32_t v = 0;
    return s && s->GetParam(id, &v) == 0 ? v : 0;
}

} // namespace

FittedRegions FitRegions(const std::vector<Region>& regions, int32_t columns, int32_t rows)
{
    FittedRegions out;
    // Setting answers 0 for a size it cannot read; the regions then pass through with no change
    // text, so nothing is rewritten.
    if (columns < 1 || rows < 1) {
        out.regions = regions;
        return out;
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        Region r = regions[i];
        const bool onSensor =
            FitAxis(r[kX1], r[kX2], r[kXGroup], columns) && FitAxis(r[kY1], r[kY2], r[kYGroup], rows);
        // The number the region will have after earlier ones were dropped; a dropped region is
        // reported below by its old number.
        const std::string name = "region " + std::to_string(out.regions.size() + 1);
        if (!onSensor) {
            Append(out.changes,
                   "region " + std::to_string(i + 1) + " is left out (none of it lies on the sensor)");
            continue;
        }
        // A region whose values are untouched is still reported when a dropped one before it
        // shifts its number.
        if (r != regions[i] || out.regions.size() != i) Append(out.changes, name + " is now " + Describe(r));
        out.regions.push_back(r);
    }
    if (out.regions.empty() && !regions.empty()) {
        const Region whole{1, columns, 1, 1, rows, 1};
        out.regions.push_back(whole);
        out.changes = "the whole sensor is now the region: " + Describe(whole);
    }
    return out;
}

std::string RegionFitNotice(ControllerFunctionTable* c, int32_t columns, int32_t rows,
                            const std::string& changes)
{
    // The name the sheet's caption gives it; the second line's cameras by the camera library's.
    char name[128] = {};
    if (c && !GetControllerEnumString(ostrel::EXP_CONTROLLERS_SUPPORTED, c->GetControllerType(c), name,
                                      sizeof name))
        name[0] = '\0';
    std::string text = "The regions of interest did not fit the " +
                       std::string(name[0] ? name : "controller") + "'s sensor (" + std::to_string(columns) +
                       " x " + std::to_string(rows) + " pixels) and were brought onto it: " + changes + ".";
    // The message reporter shows at most 199 characters.
    if (text.size() > 199) text = text.substr(0, 195) + "...";
    return text;
}

bool FitSettingsRegions(ControllerFunctionTable* c)
{
    IExperimentSettings* s = Services().settings;
    ISetupSettings* setup = GetHardwareSetupServices().settings;
    if (!c || !s || !setup) return false;
    const int32_t columns = Setting(s, EXP_XDIMDET), rows = Setting(s, EXP_YDIMDET);
    std::vector<Region> regions;
    for (int32_t n = 1, count = Setting(s, EXP_ROICOUNT); n <= count; ++n) {
        Region r{};
        if (s->GetRoi(n, r.data())) regions.push_back(r);
    }
    const FittedRegions fitted = FitRegions(regions, columns, rows);
    if (fitted.changes.empty()) return false;
    // The old set is cleared first because fewer regions may come back than were stored.
    setup->ClearRois();
    for (std::size_t i = 0; i < fitted.regions.size(); ++i)
        s->StoreRoi(fitted.regions[i].data(), int16_t(i + 1), true, false);
    ShowHardwareNotice(RegionFitNotice(c, columns, rows, fitted.changes).c_str());
    return true;
}

} // namespace hw

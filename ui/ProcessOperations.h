// The registry of processing operations: the Process menu's operations (command, item text,
// prompt, menu group, enable rule, the image-processing sheet's page) and the automation
// classes of the image operations (class, ProgID, process type). The menu, the command texts,
// the enable table, the sheet, the object map and the type library read it; the sheet's page
// classes (processing/improc) and the objects' creators fill the slots this floor cannot know.
// Constant data; any thread.
#pragma once

#include "libs/qvdp/Qvdp.h"
#include "libs/qvip/Qvip.h"
#include "ui/CommandIds.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The operations' commands. Recorded macros and stored profiles hold the numbers: never renumber.
namespace cmd {
inline constexpr unsigned ImageMath = 32884;
inline constexpr unsigned ImageOrientation = 32887;
inline constexpr unsigned EdgeEnhancement = 32827;
inline constexpr unsigned Sharpening = 32833;
inline constexpr unsigned Smoothing = 32834;
inline constexpr unsigned Morphological = 32831;
inline constexpr unsigned Absorbance = 32870;
inline constexpr unsigned DualBeamAbsorbance = 32869;
inline constexpr unsigned CustomFilter = 32962;
inline constexpr unsigned LookUpTable = 32963;
inline constexpr unsigned ClipThreshold = 32825;
inline constexpr unsigned CrossSection = 32826;
inline constexpr unsigned BinningSkipping = 32823;
inline constexpr unsigned SavitzkyGolay = 32861;
inline constexpr unsigned AreaUnderCurve = 32862;
inline constexpr unsigned Histogram = 32828;
inline constexpr unsigned Statistics = 32835;
} // namespace cmd

namespace procops {

// The Process menu's groups of operations, in menu order; a separator stands between two.
enum class MenuGroup : uint8_t
{
    WholeImage,
    Neighbourhood,
    Reduction,
    Measurement,
};

// How the main frame enables the command.
enum class EnableRule : uint8_t
{
    Handler, // its handler alone: no row in the enable table
    Flag,    // its row in the enable table; on at start-up, off while its window is open
    Removed, // a process this program does not offer: the item leaves the menu
};

struct Operation
{
    uint32_t command;
    const char* item;   // the menu item ("&" before the access letter)
    const char* prompt; // "prompt\ntip", as the frames' command strings keep them
    MenuGroup group;
    EnableRule enable;
    const char* sheet; // the caption of its image-processing sheet; null: no page in that sheet
};

// The Process menu's operations in menu order, group by group.
inline constexpr Operation kOperations[] = {
    {cmd::ImageMath, "Image &Math...", "Add, subtract, multiply or divide images\nImage Math",
     MenuGroup::WholeImage, EnableRule::Flag, nullptr},
    {cmd::ImageOrientation, "Image &Orientation...", "Rotate or flip the image\nImage Orientation",
     MenuGroup::WholeImage, EnableRule::Handler, nullptr},
    {cmd::EdgeEnhancement, "&Edge Enhancement...", "Run Edge Enhancement Process on Image\nEdge Enhancement",
     MenuGroup::Neighbourhood, EnableRule::Flag, "Edge Enhancement"},
    {cmd::Sharpening, "&Sharpening...", "Run Sharpening Process on Image\nSharpening",
     MenuGroup::Neighbourhood, EnableRule::Flag, "Sharpening"},
    {cmd::Smoothing, "Smoothi&ng...", "Run Smoothing Process on Image\nSmoothing", MenuGroup::Neighbourhood,
     EnableRule::Flag, "Smoothing"},
    {cmd::Morphological, "Mor&phological...", "Run Morphological Process on Image\nMorphological",
     MenuGroup::Neighbourhood, EnableRule::Flag, "Morphological"},
    {cmd::Absorbance, "&Absorbance...", "Compute the absorbance against a reference\nAbsorbance",
     MenuGroup::Neighbourhood, EnableRule::Removed, nullptr},
    {cmd::DualBeamAbsorbance, "D&ual Beam Absorbance...",
     "Compute the dual-beam absorbance\nDual Beam Absorbance", MenuGroup::Neighbourhood, EnableRule::Removed,
     nullptr},
    {cmd::CustomFilter, "Custom &Filter...", "Run a custom filter kernel on the image\nCustom Filter",
     MenuGroup::Neighbourhood, EnableRule::Flag, "Custom Filter"},
    {cmd::LookUpTable, "&LookUpTable...", "Map the data through a lookup table\nLookUpTable",
     MenuGroup::Neighbourhood, EnableRule::Flag, "Look Up Table"},
    {cmd::ClipThreshold, "Clipping / Threshol&d...", "Clip or threshold the data\nClipping / Threshold",
     MenuGroup::Reduction, EnableRule::Flag, "Threshold and Clipping"},
    {cmd::CrossSection, "Cross Sect&ion...", "Make a cross section of the data\nCross Section",
     MenuGroup::Reduction, EnableRule::Flag, "Cross Section"},
    {cmd::BinningSkipping, "&Binning and Skipping...", "Bin or skip pixels of the data\nBinning and Skipping",
     MenuGroup::Reduction, EnableRule::Flag, "Binning and Skipping"},
    {cmd::SavitzkyGolay, "Sa&vitzky-Golay Smoothing...",
     "Smooth spectra with a Savitzky-Golay filter\nSavitzky-Golay", MenuGroup::Reduction, EnableRule::Removed,
     nullptr},
    {cmd::AreaUnderCurve, "A&rea Under Curve...", "Integrate the area under a curve\nArea Under Curve",
     MenuGroup::Reduction, EnableRule::Removed, nullptr},
    {cmd::Histogram, "&Histogram...", "Show the histogram of the data\nHistogram", MenuGroup::Measurement,
     EnableRule::Flag, "Histogram"},
    {cmd::Statistics, "S&tatistics...", "Show statistics of the data\nStatistics", MenuGroup::Measurement,
     EnableRule::Handler, nullptr},
};

// The first number two commands share, the program's and the operations' alike, or 0; a
// number inside a range of numbered items counts as shared.
constexpr unsigned FirstSharedCommand()
{
    constexpr std::size_t programs = std::size(cmd::kCommandIds);
    std::array<unsigned, programs + std::size(kOperations)> ids{};
    for (std::size_t i = 0; i < programs; ++i)
        ids[i] = cmd::kCommandIds[i];
    for (std::size_t i = 0; i < std::size(kOperations); ++i)
        ids[programs + i] = kOperations[i].command;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            if (ids[i] == ids[j]) return ids[i];
        for (const cmd::CommandRange& range : cmd::kCommandRanges)
            if (ids[i] > range.first && ids[i] < range.last) return ids[i];
    }
    return 0;
}
static_assert(FirstSharedCommand() == 0, "two commands have one number");

// The automation class of an image operation: an object over one library process.
struct ProcessClass
{
    uint16_t index;          // its place in the object map and its class id: never changes
    const char* coclass;     // the type library's name
    const char* progId;      // versioned and version-independent alike
    const char* description; // as the server registers it
    const char* help;        // the type library's help string
    int32_t processType;     // of the image library, or of the data library (library 0)
    int32_t library;         // 1 the image-processing library, 0 the data-processing library
    bool kernel;             // takes a kernel (IProcImageKernel)
};

// In object-map order. Pellam32.ProcDilate is registered under ProcErode's description, as it
// always was.
inline constexpr ProcessClass kClasses[] = {
    {19, "ProcBinSkip", "Pellam32.ProcBinSkip", "Pellam32 ProcBinskip object", "ProcBinSkip Class", BINSKIP,
     1, false},
    {20, "ProcClipThresh", "Pellam32.ProcClipThresh", "Pellam32 ProcClipThresh Class", "ProcClipThresh Class",
     CLIPNTHRESH, 1, false},
    {21, "ProcCrossSect", "Pellam32.ProcCrossSect", "Pellam32 ProcCrossSect Class", "ProcCrossSect Class",
     CROSSSECTIONS, 1, false},
    {22, "ProcDilate", "Pellam32.ProcDilate", "Pellam32 ProcErode Class", "ProcDilate Class",
     MORPHOLOGICAL_DILATE, 1, true},
    {23, "ProcErode", "Pellam32.ProcErode", "Pellam32 ProcErode Class", "ProcErode Class",
     MORPHOLOGICAL_ERODE, 1, true},
    {24, "ProcFilter", "Pellam32.ProcFilter", "Pellam32 ProcFilter Class", "ProcFilter Class", FILTERING, 1,
     true},
    {25, "ProcHistogram", "Pellam32.ProcHistogram", "Pellam32 ProcHistogram Class", "ProcHistogram Class",
     HISTOGRAM, 1, false},
    {26, "ProcLUT", "Pellam32.ProcLUT", "Pellam32 ProcLUT Class", "ProcLUT Class", LOOKUPTABLE, 1, false},
    {27, "ProcSobel", "Pellam32.ProcSobel", "Pellam32 ProcSobel Class", "ProcSobel Class", SOBEL, 1, true},
    {28, "ProcOrient", "Pellam32.ProcOrient", "Pellam32 ProcessOrientation object", "ProcOrient Class",
     FASTMATH_PROCESSING, 0, false},
};

constexpr std::span<const Operation> Operations()
{
    return kOperations;
}
constexpr std::span<const ProcessClass> Classes()
{
    return kClasses;
}

constexpr const Operation* FindOperation(uint32_t command)
{
    for (const Operation& op : kOperations)
        if (op.command == command) return &op;
    return nullptr;
}

// The class of an image-library process type; the filter's for a type without one of its own.
constexpr const ProcessClass& ClassOfImageType(int32_t processType)
{
    const ProcessClass* filter = nullptr;
    for (const ProcessClass& c : kClasses) {
        if (c.library != 1) continue;
        if (c.processType == processType) return c;
        if (c.processType == FILTERING) filter = &c;
    }
    return *filter;
}

constexpr std::size_t CountOperations(EnableRule rule)
{
    std::size_t n = 0;
    for (const Operation& op : kOperations)
        n += op.enable == rule ? 1 : 0;
    return n;
}

// The commands whose flags the enable table keeps.
constexpr auto FlagCommands()
{
    std::array<unsigned, CountOperations(EnableRule::Flag)> ids{};
    std::size_t i = 0;
    for (const Operation& op : kOperations)
        if (op.enable == EnableRule::Flag) ids[i++] = op.command;
    return ids;
}

} // namespace procops

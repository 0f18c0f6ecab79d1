// The display-parameter ids of a data window (DI_PARAM) with the type library's help
// strings, as one list that the accessors of CDispInfo, the automation type library and
// the macro recorder all read. Plain constants, any thread.
#pragma once

#include <cstdint>
#include <string_view>

// X(name, id, help string)
#define LUMETRA_DI_PARAM_LIST(X)                                                                             \
    X(DI_PICTURE_TYPE, 0, "Graph, 3-D or Image (Read-only)")                                                 \
    X(DI_AUTO_SELECT, 1, "File open using Auto rules")                                                       \
    X(DI_PALETTE_TYPE, 2, "Gray scale or false color")                                                       \
    X(DI_PALETTE_SHAPE, 3, "Linear, log, histogram, etc.")                                                   \
    X(DI_URECT, 4, "Rectangle in user coordinates")                                                          \
    X(DI_DATAVAIL, 5, "Bounds of available data (in data units)")                                            \
    X(DI_DATAVIS, 6, "Bounds of visible data (in data units)")                                               \
    X(DI_DATASTEP, 7, "INT m_nMarkerStep,  pixel, strip, frame skip values..... ")                           \
    X(DI_DATAINTENHI, 8, "Max data intensity")                                                               \
    X(DI_DATAINTENLO, 9, "Min data intensity")                                                               \
    X(DI_XAXIS_HI, 10, "Max X Axis")                                                                         \
    X(DI_XAXIS_LO, 11, "Min X Axis")                                                                         \
    X(DI_ZOOMXY, 12, "ratio of picture size to data size, x & y.")                                           \
    X(DI_LABELXAX, 13, "label string for x-axis")                                                            \
    X(DI_LABELYAX, 14, "label string for y-axis")                                                            \
    X(DI_LABELDAT, 15, "label string for data ")                                                             \
    X(DI_BPLOTFRAME, 16, "Flag to plot 3-D in MultiStripSameFrame mode")                                     \
    X(DI_BINITAUTOSCALE, 17, "TRUE do autoscale, FALSE use intensity settings in page.")                     \
    X(DI_BINITAUTOAUTO, 18, "TRUE autoscale every live scan")                                                \
    X(DI_BINITAUTORANGE, 19, "TRUE ignore range settings in page, FALSE, use them")                          \
    X(DI_BXAXON, 20, "X axis on or off")                                                                     \
    X(DI_BYAXON, 21, "Y axis on or off")                                                                     \
    X(DI_BXAXLBLON, 22, "X axis label on of off")                                                            \
    X(DI_BYAXLBLON, 23, "Y axis label on or off")                                                            \
    X(DI_BHXSECTON, 24, "X cross section on or off")                                                         \
    X(DI_BVXSECTON, 25, "Y cross section on or off")                                                         \
    X(DI_BHIDSURF, 26, "Draw 3-D with hidden surface")                                                       \
    X(DI_BHIDLINE, 27, "Draw 3-D with hidden line or surface")                                               \
    X(DI_BMARKCURV, 28, "Draw 3-D marker curves in different color")                                         \
    X(DI_BMARK3D, 29, "Draw cursor curve in differend color")                                                \
    X(DI_BZENDACTIV, 30, "Adjust Z axis position interactively")                                             \
    X(DI_BCOLBARON, 31, "Show color bar pane")                                                               \
    X(DI_BAUTOASPECT, 32, "Maintain fixed image aspect ratio")                                               \
    X(DI_BAUTOZOOM, 33, "Maintain fixed image zoom factor")                                                  \
    X(DI_BUPDATE, 34, "Flag to update window contents")                                                      \
    X(DI_BNEWDATA, 35, "Flag that data may have changed")                                                    \
    X(DI_BPRINTCOLOR, 36, "Flag to print in color")                                                          \
    X(DI_NMARKSTEP, 37, "Number of curves between 3-D marker curves")                                        \
    X(DI_BROIBOXON, 38, "Flag to show ROI box")                                                              \
    X(DI_DBRITE, 39, "Window briteness setting 0 - 100")                                                     \
    X(DI_DCONTR, 40, "Window contrast setting 0 - 100")                                                      \
    X(DI_NEEDAUTO, 41, "0 = no autoscale, 1 = do normal autoscale, 2 = do 5%/95%")                           \
    X(DI_VISIBLE, 42, "0 = Hidden, 1 = Visible")                                                             \
    X(DI_BINFOBARON, 43, "Info Bar on or off")                                                               \
    X(DI_BTOOLBARON, 44, "Tool Bar on or off")                                                               \
    X(DI_BFULLRANGEX, 45, "Set X axis to full range")                                                        \
    X(DI_ZAXISOFFSETX, 46, "X component of Z axis offset")                                                   \
    X(DI_ZAXISOFFSETY, 47, "Y component of Z axis offset")                                                   \
    X(DI_DISPLAY_UNITS, 48, "Calibration Display Units")                                                     \
    X(DI_LASER_LINE, 49, "Calibration LaserLine")                                                            \
    X(DI_USAGE_FLAG, 50, "Calibration Usage")                                                                \
    X(DI_PALETTE_INVT, 51, "Flag to invert palette")                                                         \
    X(DI_GRAPH_STYLE, 52, "Graph Style: Vector, Dot Histogram")                                              \
    X(DI_LINE_WIDTH, 53, "Width of Graph Lines")                                                             \
    X(DI_LINE_STYLE, 54, "Line style for graphs: solid, dot")                                                \
    X(DI_CURVE_COLOR, 55, "Color for multicolor graphs")                                                     \
    X(DI_CURVE_NUMBER, 56, "Number of curve accessed for color")                                             \
    X(DI_MULTICOLOR, 57, "Plot curves in user colors")

// Each entry of the list becomes one enumerator with its id written out, so moving a line within
// the list does not change any value. The fixed int32_t base lets an id that arrives as a plain
// number be cast to this type, even one with no enumerator; code that takes such a value still has
// to handle unknown ids.
enum DI_PARAM : int32_t
{
// Turns X(DI_DBRITE, 39, ...) into "DI_DBRITE = 39,"; the help string is dropped here and used
// only by the table below. The macro is undefined again right after use, so it does not reach the
// files that include this header.
#define LUMETRA_DI_PARAM_ENUM(name, id, help) name = id,
    LUMETRA_DI_PARAM_LIST(LUMETRA_DI_PARAM_ENUM)
#undef LUMETRA_DI_PARAM_ENUM
};

// One row of kDiParams. The rows are filled by position, so the order of these members has to
// match the braces in LUMETRA_DI_PARAM_INFO.
struct DiParamInfo
{
    int32_t id;
    // The enumerator's own spelling, made by the # operator, so renaming an entry in the list
    // changes this text as well. Code that looks parameters up by name would notice such a rename.
    const char* name;
    // Like name, points to a string literal: it lives as long as the program and must not be freed
    // or written to.
    const char* help;
};

// Built from the same list as the enum, so the two cannot drift apart: a line added there gives
// both an enumerator and a row, such as {39, "DI_DBRITE", "Window briteness setting 0 - 100"}.
// Being inline, it is one table shared by all source files that include the header. The ids now
// run from 0 to 57 without a gap and in order, so a row's index equals its id; an entry inserted
// out of order would end that.
inline constexpr DiParamInfo kDiParams[] = {
#define LUMETRA_DI_PARAM_INFO(name, id, help) {id, #name, help},
    LUMETRA_DI_PARAM_LIST(LUMETRA_DI_PARAM_INFO)
#undef LUMETRA_DI_PARAM_INFO
};

// The highest id, 57, and itself valid, so a loop over the ids has to include it. It is named by
// hand and not taken from the list: an entry added with a higher id needs this line changed too.
inline constexpr int32_t kDiParamLast = DI_MULTICOLOR;

// Looks the id up by comparing rows, so it does not depend on the order of the list or on ids
// without gaps. DiParamName(39) gives "DI_DBRITE". It can also run at compile time.
constexpr std::string_view DiParamName(int32_t id)
{
    // At most 58 short comparisons, and the first match wins; if two entries shared an id, the
    // later one's name would never be returned.
    for (const auto& entry : kDiParams)
        if (entry.id == id) return entry.name;
    // An unknown id such as -1 or 58 gives an empty view whose data() is null, so test empty()
    // before handing the pointer to a function that expects a C string.
    return {};
}

// Picture types (PICTURE_TYPE) a window can show.
enum PICTURE_TYPE : int32_t
{
    // The values have gaps: 0, 2 and 3 name no picture type. A range test from 1 to 6 would
    // therefore let 2 and 3 through, and a table indexed by type needs room for the unused places.
    PELLAM_GRAPH = 1,
    PELLAM_3D = 4,
    PELLAM_IMAGE = 5,
    PELLAM_MOVIE = 6,
};

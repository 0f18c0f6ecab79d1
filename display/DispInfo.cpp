// Display parameters of one data window: accessors by id, copying, fitting to a
// document, cursor, colours, calibration usage.
#include "display/DispInfo.h"

#include "display/DisplayDib.h"
#include "display/DisplayDocument.h"
#include "display/GrafState.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Indices start at 1 and the result is at least 1 even for an empty axis, because the upper bound
// is raised to 1 first. With a size of 512, 0 gives 1 and 600 gives 512; with a size of 0 any
// value gives 1.
int ClampIndex(int value, double size)
{
    const int top = std::max(1, static_cast<int>(size));
    return std::max(1, std::min(value, top));
}

// Reads at most kLabelLength characters, so the source needs no terminator within that length. A
// null text gives an empty label.
std::string CutLabel(const char* text)
{
    if (!text) return {};
    return std::string(text, strnlen(text, CDispInfo::kLabelLength));
}

// The grey scheme of printouts without colour, by element.
constexpr gdi::COLORREF kPrintGrey[] = {
    0x000000, 0x404040, 0xFFFFFF, 0x000000, 0x808080, 0x404040, 0xC0C0C0, 0x808080,
};
// GetColor checks an element against kElementColours and then indexes this table with it, so a new
// element colour needs its grey here as well.
static_assert(std::size(kPrintGrey) == CDispInfo::kElementColours);

} // namespace

gdi::LOGFONT DefaultAxisFont(bool vertical)
{
    gdi::LOGFONT f;
    // In a LOGFONT a negative height asks for the character height, without the internal leading
    // that a positive cell height includes.
    f.lfHeight = -13;
    f.lfWeight = gdi::FW_NORMAL;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 2;
    f.lfQuality = 1;
    f.lfPitchAndFamily = 34;
    std::strcpy(f.lfFaceName, "Arial");
    // Escapement counts tenths of a degree, so 900 turns the text by 90 degrees to run along the
    // vertical axis.
    f.lfEscapement = vertical ? 900 : 0;
    return f;
}

// Starts uncalibrated: while the usage is CALIB_OFF, GetXAxisLimits and SetXAxisLimits pass the x
// limits through without converting units.
CDispInfo::CDispInfo() : m_horzFont(DefaultAxisFont(false)), m_vertFont(DefaultAxisFont(true))
{
    m_calib.displayUnit = XW_SYSTEM;
    m_calib.usage = CALIB_OFF;
    m_calib.factor = 1.0;
}

CDispInfo::~CDispInfo() = default;

// The result of CopyFrom can be dropped, since a reference gives it a non-null source and
// self-assignment returns early without a change.
CDispInfo& CDispInfo::operator=(const CDispInfo& other)
{
    CopyFrom(&other, true);
    return *this;
}

// Copies member by member, so a new display setting must be added here to travel between windows.
// Left with the target are the curve colours, the ROI list and its box switch, the focus settings,
// the stale flag and the borrowed bitmap pointer; copying that pointer would make two windows
// share one bitmap.
bool CDispInfo::CopyFrom(const CDispInfo* o, bool withData)
{
    if (!o) return false;
    if (o == this) return true;
    m_visibleLow = o->m_visibleLow;
    m_visibleHigh = o->m_visibleHigh;
    m_xAxisLow = o->m_xAxisLow;
    m_xAxisHigh = o->m_xAxisHigh;
    m_dataStep = o->m_dataStep;
    m_labelX = o->m_labelX;
    m_labelY = o->m_labelY;
    m_labelData = o->m_labelData;
    m_pictureType = o->m_pictureType;
    m_autoSelect = o->m_autoSelect;
    m_imageFlag = o->m_imageFlag;
    m_colours = o->m_colours;
    m_horzFont = o->m_horzFont;
    m_vertFont = o->m_vertFont;
    m_paletteType = o->m_paletteType;
    m_paletteShape = o->m_paletteShape;
    m_available = o->m_available;
    m_intensity = o->m_intensity;
    m_needAuto = o->m_needAuto;
    m_zoomX = o->m_zoomX;
    m_zoomY = o->m_zoomY;
    // Plot by frame stays: a window takes it from the document's shape (InitFromDocument).
    m_initAutoscale = o->m_initAutoscale;
    m_initAutoRange = o->m_initAutoRange;
    m_initAutoAuto = o->m_initAutoAuto;
    m_xAxisOn = o->m_xAxisOn;
    m_yAxisOn = o->m_yAxisOn;
    m_xAxisLabelOn = o->m_xAxisLabelOn;
    m_yAxisLabelOn = o->m_yAxisLabelOn;
    m_hCrossSectionOn = o->m_hCrossSectionOn;
    m_vCrossSectionOn = o->m_vCrossSectionOn;
    m_hiddenSurface = o->m_hiddenSurface;
    m_hiddenLine = o->m_hiddenLine;
    m_markCurves = o->m_markCurves;
    m_mark3d = o->m_mark3d;
    m_zEndActive = o->m_zEndActive;
    m_colourBarOn = o->m_colourBarOn;
    m_toolBarOn = o->m_toolBarOn;
    m_infoBarOn = o->m_infoBarOn;
    m_autoAspect = o->m_autoAspect;
    m_autoZoom = o->m_autoZoom;
    m_saveAsDefault = o->m_saveAsDefault;
    m_update = o->m_update;
    m_newData = o->m_newData;
    m_printColour = o->m_printColour;
    m_markStep = o->m_markStep;
    m_graphStyle = o->m_graphStyle;
    m_lineWidth = o->m_lineWidth;
    m_lineStyle = o->m_lineStyle;
    m_zOffsetX = o->m_zOffsetX;
    m_zOffsetY = o->m_zOffsetY;
    m_roi = o->m_roi;
    m_cursor = o->m_cursor;
    m_brightness = o->m_brightness;
    m_contrast = o->m_contrast;
    m_paletteInvert = o->m_paletteInvert;
    // Without the data, the visible range and x limits have still come over from the source, while
    // the size and calibration they were made for have not. They may not fit this window until
    // they are set again.
    if (withData) {
        m_dataSize = o->m_dataSize;
        m_calib = o->m_calib;
    }
    return true;
}

// The value goes through a local, so the caller's variable keeps its content when the id is not
// served.
bool CDispInfo::GetParam(int32_t id, int32_t* value) const
{
    if (!value) return false;
    int32_t v = 0;
    switch (id) {
    case DI_PICTURE_TYPE:
        v = m_pictureType;
        break;
    case DI_AUTO_SELECT:
        v = m_autoSelect;
        break;
    case DI_PALETTE_TYPE:
        v = m_paletteType;
        break;
    case DI_PALETTE_SHAPE:
        v = m_paletteShape;
        break;
    case DI_BPLOTFRAME:
        v = m_plotFrame;
        break;
    case DI_BINITAUTOSCALE:
        v = m_initAutoscale;
        break;
    case DI_BINITAUTOAUTO:
        v = m_initAutoAuto;
        break;
    case DI_BINITAUTORANGE:
        v = m_initAutoRange;
        break;
    case DI_BXAXON:
        v = m_xAxisOn;
        break;
    case DI_BYAXON:
        v = m_yAxisOn;
        break;
    case DI_BXAXLBLON:
        v = m_xAxisLabelOn;
        break;
    case DI_BYAXLBLON:
        v = m_yAxisLabelOn;
        break;
    case DI_BHXSECTON:
        v = m_hCrossSectionOn;
        break;
    case DI_BVXSECTON:
        v = m_vCrossSectionOn;
        break;
    case DI_BHIDSURF:
        v = m_hiddenSurface;
        break;
    case DI_BHIDLINE:
        v = m_hiddenLine;
        break;
    case DI_BMARKCURV:
        v = m_markCurves;
        break;
    case DI_BMARK3D:
        v = m_mark3d;
        break;
    case DI_BCOLBARON:
        v = m_colourBarOn;
        break;
    case DI_BAUTOASPECT:
        v = m_autoAspect;
        break;
    case DI_BAUTOZOOM:
        v = m_autoZoom;
        break;
    case DI_BPRINTCOLOR:
        v = m_printColour;
        break;
    case DI_NMARKSTEP:
        v = m_markStep;
        break;
    case DI_BROIBOXON:
        v = m_roiBoxOn;
        break;
    // Truncated toward zero, as the slider positions are whole numbers.
    case DI_DBRITE:
        // The clamp keeps the cast defined: converting a double outside the int32_t range is
        // undefined behaviour.
        v = static_cast<int32_t>(std::clamp(m_brightness, -2147483648.0, 2147483647.0));
        break;
    case DI_DCONTR:
        v = static_cast<int32_t>(std::clamp(m_contrast, -2147483648.0, 2147483647.0));
        break;
    case DI_NEEDAUTO:
        v = m_needAuto;
        break;
    case DI_BINFOBARON:
        v = m_infoBarOn;
        break;
    case DI_BTOOLBARON:
        v = m_toolBarOn;
        break;
    case DI_ZAXISOFFSETX:
        v = m_zOffsetX;
        break;
    case DI_ZAXISOFFSETY:
        v = m_zOffsetY;
        break;
    case DI_DISPLAY_UNITS:
        v = m_calib.displayUnit;
        break;
    case DI_USAGE_FLAG:
        v = m_calib.usage;
        break;
    case DI_PALETTE_INVT:
        v = m_paletteInvert;
        break;
    case DI_GRAPH_STYLE:
        v = m_graphStyle;
        break;
    case DI_LINE_WIDTH:
        v = m_lineWidth;
        break;
    case DI_LINE_STYLE:
        v = m_lineStyle;
        break;
    case DI_CURVE_COLOR:
        v = m_curveColour;
        break;
    case DI_CURVE_NUMBER:
        v = m_curveNumber;
        break;
    case DI_MULTICOLOR:
        v = m_multiColour;
        break;
    default:
        return false;
    }
    *value = v;
    return true;
}

// Serves fewer ids than GetParam: the picture type, the axis, axis label and cross-section
// switches and the bar switches can be read there but are refused here. DI_BFULLRANGEX goes the
// other way and can be set but not read.
bool CDispInfo::SetParam(int32_t id, int32_t value)
{
    switch (id) {
    case DI_AUTO_SELECT:
        m_autoSelect = value;
        break;
    case DI_PALETTE_TYPE:
        m_paletteType = value;
        break;
    case DI_PALETTE_SHAPE:
        m_paletteShape = value;
        break;
    case DI_BPLOTFRAME:
        m_plotFrame = value;
        break;
    case DI_BINITAUTOSCALE:
        m_initAutoscale = value;
        break;
    case DI_BINITAUTOAUTO:
        m_initAutoAuto = value;
        break;
    case DI_BINITAUTORANGE:
        m_initAutoRange = value;
        break;
    case DI_BHIDSURF:
        m_hiddenSurface = value;
        break;
    case DI_BHIDLINE:
        m_hiddenLine = value;
        break;
    case DI_BMARKCURV:
        m_markCurves = value;
        break;
    case DI_BMARK3D:
        m_mark3d = value;
        break;
    case DI_BAUTOASPECT:
        m_autoAspect = value;
        break;
    case DI_BAUTOZOOM:
        m_autoZoom = value;
        break;
    case DI_BPRINTCOLOR:
        m_printColour = value;
        break;
    case DI_NMARKSTEP:
        m_markStep = value;
        break;
    case DI_BROIBOXON:
        m_roiBoxOn = value;
        break;
    case DI_DBRITE:
        m_brightness = value;
        break;
    case DI_DCONTR:
        m_contrast = value;
        break;
    case DI_NEEDAUTO:
        m_needAuto = value;
        break;
    // Acts as a command and stores no state of its own: a nonzero value resets the x range to the
    // full data width, and zero does nothing yet still counts as served.
    case DI_BFULLRANGEX:
        if (value != 0) SetFullXRange();
        break;
    // The Z axis offsets are percentages of the client that leave the curves a place.
    case DI_ZAXISOFFSETX:
        m_zOffsetX = std::clamp(value, -90, 90);
        break;
    case DI_ZAXISOFFSETY:
        m_zOffsetY = std::clamp(value, -90, 90);
        break;
    // The limits need no conversion here, because with calibration on they are held in wavelengths
    // and GetXAxisLimits converts them to the display unit when read.
    case DI_DISPLAY_UNITS:
        m_calib.displayUnit = value;
        break;
    // Only the usage value: the limits stay as they are (SetCalibUsage converts).
    case DI_USAGE_FLAG:
        m_calib.usage = value;
        break;
    case DI_PALETTE_INVT:
        // Reduced to 0 or 1, unlike most switches here, which keep the value as passed.
        m_paletteInvert = value != 0 ? 1 : 0;
        break;
    case DI_GRAPH_STYLE:
        m_graphStyle = value;
        break;
    case DI_LINE_WIDTH:
        m_lineWidth = value;
        break;
    case DI_LINE_STYLE:
        m_lineStyle = value;
        break;
    case DI_CURVE_COLOR:
        m_curveColour = value;
        break;
    case DI_CURVE_NUMBER:
        m_curveNumber = value;
        break;
    case DI_MULTICOLOR:
        m_multiColour = value;
        break;
    default:
        return false;
    }
    return true;
}

// The x limits come out as stored, which means wavelengths while calibration is on. GetXAxisLimits
// is the call that gives them in the display unit.
bool CDispInfo::GetDoubleParam(int32_t id, double* value) const
{
    if (!value) return false;
    switch (id) {
    case DI_DATAINTENHI:
        *value = m_intensity.high;
        return true;
    case DI_DATAINTENLO:
        *value = m_intensity.low;
        return true;
    case DI_XAXIS_HI:
        *value = m_xAxisHigh;
        return true;
    case DI_XAXIS_LO:
        *value = m_xAxisLow;
        return true;
    // One id stands for both zooms. The x zoom answers for the pair, which holds as long as they
    // were set together, as SetDoubleParam does.
    case DI_ZOOMXY:
        *value = m_zoomX;
        return true;
    case DI_LASER_LINE:
        *value = m_calib.laserLine;
        return true;
    default:
        return false;
    }
}

// Stores the value as it is. Changing the x limits here does not move the visible pixel range;
// UpdatePixelRange has to follow for that.
bool CDispInfo::SetDoubleParam(int32_t id, double value)
{
    switch (id) {
    case DI_DATAINTENHI:
        m_intensity.high = value;
        return true;
    case DI_DATAINTENLO:
        m_intensity.low = value;
        return true;
    case DI_XAXIS_HI:
        m_xAxisHigh = value;
        return true;
    case DI_XAXIS_LO:
        m_xAxisLow = value;
        return true;
    case DI_ZOOMXY:
        m_zoomX = m_zoomY = value;
        return true;
    case DI_LASER_LINE:
        m_calib.laserLine = value;
        return true;
    default:
        return false;
    }
}

// The header interface and this class must agree on the label length, since GetHeaderLabel hands
// out labels cut to this class's constant.
static_assert(CDispInfo::kLabelLength == IHeaderLabels::kLabelLength);

void CDispInfo::GetHeaderLabel(Label label, char* buffer, std::size_t length) const
{
    // The label value is used as the index, so this order must follow the Label enumeration, and a
    // new label there needs an id here.
    constexpr int32_t kIds[] = {DI_LABELXAX, DI_LABELYAX, DI_LABELDAT};
    GetStringParam(kIds[label], buffer, length);
}

// The text is cut to fit and terminated: a label of 16 characters read into a buffer of 10 gives 9
// characters and the zero. A null buffer or zero length writes nothing and still tells whether the
// id is served.
bool CDispInfo::GetStringParam(int32_t id, char* buffer, std::size_t length) const
{
    const std::string* label = nullptr;
    switch (id) {
    case DI_LABELXAX:
        label = &m_labelX;
        break;
    case DI_LABELYAX:
        label = &m_labelY;
        break;
    case DI_LABELDAT:
        label = &m_labelData;
        break;
    default:
        return false;
    }
    if (buffer && length > 0) {
        const std::size_t n = std::min(label->size(), length - 1);
        std::memcpy(buffer, label->data(), n);
        buffer[n] = '\0';
    }
    return true;
}

// A null text clears the label, and a longer one is cut to kLabelLength by CutLabel.
bool CDispInfo::SetStringParam(int32_t id, const char* text)
{
    switch (id) {
    case DI_LABELXAX:
        m_labelX = CutLabel(text);
        return true;
    case DI_LABELYAX:
        m_labelY = CutLabel(text);
        return true;
    case DI_LABELDAT:
        m_labelData = CutLabel(text);
        return true;
    default:
        return false;
    }
}

// Recomputes the cached flag from the picture type. GetImageFlag returns the cached value, so this
// has to run after m_pictureType changes.
int CDispInfo::IsImage()
{
    m_imageFlag = (m_pictureType == PELLAM_IMAGE || m_pictureType == PELLAM_MOVIE) ? 1 : 0;
    return m_imageFlag;
}

// Works in a fixed order: document sizes, picture type, plot by frame, data size, cursor, then
// ranges, labels and calibration. Later steps read what earlier ones set. The defaults are changed
// too, as their one-time range request is used up here.
int CDispInfo::InitFromDocument(const IDisplayDocument& doc, CGrafState& defaults)
{
    int32_t points = 0, strips = 0, frames = 0;
    // A size the document cannot give counts as 0, which makes the test on points and strips
    // further down skip the range setup.
    if (doc.GetParam(DM_XDIM, &points) != IDisplayDocument::DOC_DONE) points = 0;
    if (doc.GetParam(DM_YDIM, &strips) != IDisplayDocument::DOC_DONE) strips = 0;
    if (doc.GetParam(DM_NUMFRAMES, &frames) != IDisplayDocument::DOC_DONE) frames = 0;
    // A single curve is shown as a graph whatever type was copied in. This must come before
    // IsImage, which derives the flag from the type.
    if (strips == 1 && frames == 1) m_pictureType = PELLAM_GRAPH;

    m_plotFrame = defaults.m_plotFrame;
    IsImage();
    defaults.IsImage();

    // With 1 strip and 50 frames the first test turns plot by frame off, so the curves of the
    // frames share one plot. With 1 strip and 1 frame the second test turns it on again.
    if (!m_imageFlag) {
        // Both tests in turn: a single spectrum ends with plot by frame on.
        if (m_plotFrame && strips == 1) m_plotFrame = 0;
        if (!m_plotFrame && frames == 1) m_plotFrame = 1;
    } else {
        m_plotFrame = 1;
    }
    // With plot by frame off, y runs over the frames and z over the strips. For 1 strip and 50
    // frames, strips becomes 50 and frames 1, and from here on both names mean the window's axes.
    if (!m_plotFrame) std::swap(strips, frames);

    m_available = CDRect{1.0, 1.0, static_cast<double>(points), static_cast<double>(strips)};
    // Must be set before the cursor calls below, which clamp against these sizes and pick their
    // axis by m_plotFrame.
    m_dataSize =
        DTriple{static_cast<double>(points), static_cast<double>(strips), static_cast<double>(frames)};

    // The kept position goes through the setters so that a cursor from a larger document is pulled
    // inside this one.
    if (defaults.GetKeepCursorPos()) {
        const CDataCursor stored = defaults.m_cursor;
        SetCursorX(stored.indexX);
        SetCursorY(stored.indexY);
        SetCursorZ(stored.indexZ);
    } else {
        m_cursor.indexX = m_cursor.indexY = m_cursor.indexZ = 1;
    }
    // SetCursorX leaves the unclamped pixel in m_cursor.x, so the position is taken again from the
    // clamped index.
    m_cursor.x = m_cursor.indexX;
    m_cursor.y = m_cursor.indexY;

    // A lone curve has no others behind it to be set apart from, so the Z axis offsets are
    // dropped. Plot by frame is on here, so no swap took place and strips is still the document's
    // count.
    if (m_autoSelect && m_plotFrame && m_pictureType == PELLAM_3D && strips == 1) m_zOffsetX = m_zOffsetY = 0;

    // An empty document leaves the ranges, labels and calibration as they were, and the one-time
    // range request in the defaults stays pending for the next call.
    if (points != 0 && strips != 0) {
        // The request is good for one document: it is read, then cleared, even when an image
        // ignores it.
        const bool useRanges = defaults.m_useRangesOnce != 0 && !m_imageFlag;
        defaults.m_useRangesOnce = 0;
        if (useRanges) {
            m_xAxisLow = defaults.m_xAxisLow;
            m_xAxisHigh = defaults.m_xAxisHigh;
            // The defaults may come from a larger document, so y and z are cut to this one's size.
            // A stored range of 1 to 200 over 50 strips becomes 1 to 50.
            m_visibleLow.y = std::max(defaults.m_visibleLow.y, 1.0);
            m_visibleHigh.y = std::min(defaults.m_visibleHigh.y, static_cast<double>(strips));
            m_visibleLow.z = std::max(defaults.m_visibleLow.z, 1.0);
            m_visibleHigh.z = std::min(defaults.m_visibleHigh.z, static_cast<double>(frames));
        } else {
            m_xAxisLow = 1.0;
            m_xAxisHigh = points;
            m_visibleLow = DTriple{1.0, 1.0, 1.0};
            m_visibleHigh = m_dataSize;
        }
        // A graph draws one curve, so its y and z ranges shrink to the cursor's position.
        if (m_pictureType == PELLAM_GRAPH) {
            m_visibleLow.y = m_visibleHigh.y = m_cursor.indexY;
            m_visibleLow.z = m_visibleHigh.z = m_cursor.indexZ;
        }
        m_dataStep = DTriple{1.0, 1.0, 1.0};

        struct LabelSource
        {
            int32_t id;
            std::string* label;
            const std::string* fallback;
        };
        const LabelSource labels[] = {
            {DM_XLABEL, &m_labelX, &defaults.m_labelX},
            {DM_YLABEL, &m_labelY, &defaults.m_labelY},
            {DM_DLABEL, &m_labelData, &defaults.m_labelData},
        };
        // The document's own label wins if it has one. An empty label, or ranges taken over from
        // the defaults, brings in the default label instead.
        for (const auto& l : labels) {
            // One byte more than the length passed to the document, and that byte is set to zero
            // afterwards, so the text ends even when all 16 characters are filled.
            char text[kLabelLength + 1] = {};
            doc.GetParamString(l.id, text, kLabelLength);
            text[kLabelLength] = '\0';
            *l.label = (text[0] != '\0' && !useRanges) ? CutLabel(text) : *l.fallback;
        }

        m_paletteType = defaults.m_paletteType;
        m_paletteShape = defaults.m_paletteShape;
        m_zoomX = m_zoomY = 1.0;

        // The calibration must be in place before the x range is worked out below, since that
        // converts between pixels and wavelengths through this record.
        doc.GetCalibration(m_calib);
        m_calib.SetDisplayUnit(defaults.m_calib.displayUnit);
        // Written directly and not through SetCalibUsage, which would convert the current x
        // limits; they are computed afresh below.
        m_calib.usage = defaults.m_calib.usage;
        m_calib.SetUnitLabel();

        // Decides the final x limits, replacing those set above. Either the full pixel range is
        // converted to axis limits, or the default limits are kept and the pixel range is derived
        // from them.
        if (m_initAutoRange || m_imageFlag) {
            SetFullXRange();
            // A 3D plot with automatic range shows all its curves, so y returns to the full size
            // as well.
            if (m_pictureType == PELLAM_3D) {
                m_visibleLow.y = 1.0;
                m_visibleHigh.y = m_dataSize.y;
            }
        } else {
            m_xAxisLow = defaults.m_xAxisLow;
            m_xAxisHigh = defaults.m_xAxisHigh;
            UpdatePixelRange();
        }

        m_cursor.style = defaults.m_cursor.style;
        m_cursor.lineType = defaults.m_cursor.lineType;
        m_cursor.rasterMode = defaults.m_cursor.rasterMode;
        m_focusShown = defaults.m_focusShown;
        m_focusFullReport = defaults.m_focusFullReport;
        m_focusWidth = defaults.m_focusWidth;
        // Raised at the end of a full setup; an empty document leaves the flag as it was.
        m_needAuto = 1;
    }
    return m_imageFlag;
}

// Returns the previous mode, so a caller can change it for a while and put it back.
int CDispInfo::SetNeedAutoscale(int mode)
{
    const int old = m_needAuto;
    m_needAuto = mode;
    return old;
}

// Frames lie on z with plot by frame on and on y otherwise. The visible end can grow but does not
// shrink: with a visible end of 10, a count of 12 raises it to 12 and a count of 5 leaves it at
// 10.
void CDispInfo::SetFrameCount(int n)
{
    n = std::max(n, 1);
    if (m_plotFrame) {
        m_dataSize.z = n;
        m_visibleHigh.z = std::max(m_visibleHigh.z, static_cast<double>(n));
    } else {
        m_dataSize.y = n;
        m_visibleHigh.y = std::max(m_visibleHigh.y, static_cast<double>(n));
    }
}

// The index is clamped but x keeps the requested pixel: 600 in 512 points gives index 512 and x
// 600. The previous index is returned.
int CDispInfo::SetCursorX(int pixel)
{
    const int old = m_cursor.indexX;
    m_cursor.indexX = ClampIndex(pixel, m_dataSize.x);
    m_cursor.x = pixel;
    return old;
}

// Takes a document strip and stores it on the axis that holds strips: y with plot by frame on, z
// with it off. m_cursor.y follows the clamped index in both cases.
int CDispInfo::SetCursorY(int strip)
{
    int old;
    if (m_plotFrame == 1) {
        old = m_cursor.indexY;
        m_cursor.indexY = ClampIndex(strip, m_dataSize.y);
        m_cursor.y = m_cursor.indexY;
    } else {
        old = m_cursor.indexZ;
        m_cursor.indexZ = ClampIndex(strip, m_dataSize.z);
        m_cursor.y = m_cursor.indexZ;
    }
    return old;
}

// The counterpart of SetCursorY for the document's frame, which lies on the other of the two axes.
int CDispInfo::SetCursorZ(int frame)
{
    int old;
    if (m_plotFrame == 1) {
        old = m_cursor.indexZ;
        m_cursor.indexZ = ClampIndex(frame, m_dataSize.z);
    } else {
        old = m_cursor.indexY;
        m_cursor.indexY = ClampIndex(frame, m_dataSize.y);
    }
    return old;
}

// Reads the strip back from the axis where SetCursorY put it, so callers need not know about plot
// by frame.
int CDispInfo::GetCursorStrip() const
{
    return m_plotFrame ? m_cursor.indexY : m_cursor.indexZ;
}

// Gives the cursor's frame number, the value SetCursorZ stores; UpdateLut uses it to fetch the
// frame block.
int CDispInfo::GetCursorPixel() const
{
    return m_plotFrame ? m_cursor.indexZ : m_cursor.indexY;
}

// Limits the frame index to the count passed in and not to m_dataSize, so it works before the
// sizes are updated. Index 8 with a count of 5 becomes 5, and a count below 1 gives 1.
void CDispInfo::ClampCursorFrame(int n)
{
    int& index = m_plotFrame ? m_cursor.indexZ : m_cursor.indexY;
    index = std::max(1, std::min(index, n));
}

double CDispInfo::SetCursorIntensity(double value)
{
    const double old = m_cursor.intensity;
    m_cursor.intensity = value;
    return old;
}

// Stores the value unclamped and leaves the bitmap alone; UpdateLut passes it on when the
// intensity table is next rebuilt. SetContrast works the same way.
double CDispInfo::SetBrightness(double value)
{
    const double old = m_brightness;
    m_brightness = value;
    return old;
}

double CDispInfo::SetContrast(double value)
{
    const double old = m_contrast;
    m_contrast = value;
    return old;
}

// Printing without colour replaces the window's colours by the fixed greys, whatever SetColor
// stored. An element out of range gives 0, which is black.
gdi::COLORREF CDispInfo::GetColor(bool printing, int element) const
{
    if (element < 0 || element >= kElementColours) return 0;
    if (printing && !m_printColour) return kPrintGrey[element];
    return m_colours[static_cast<std::size_t>(element)];
}

void CDispInfo::SetColor(int element, gdi::COLORREF colour)
{
    if (element >= 0 && element < kElementColours) m_colours[static_cast<std::size_t>(element)] = colour;
}

// Curves beyond the list start again at its first colour. Adding n before the second remainder
// keeps negative numbers in range: with 3 colours, curve 4 gives index 1 and curve -1 gives index
// 2. The empty test also prevents a division by zero.
gdi::COLORREF CDispInfo::GetCurveColor(int curve) const
{
    if (m_curveColours.empty()) return 0;
    const int n = static_cast<int>(m_curveColours.size());
    return m_curveColours[static_cast<std::size_t>(((curve % n) + n) % n)];
}

void CDispInfo::AddCurveColor(gdi::COLORREF colour)
{
    m_curveColours.push_back(colour);
}

// Takes its input from m_curveNumber and m_curveColour, so DI_CURVE_NUMBER and DI_CURVE_COLOR must
// be set first. Gaps are filled with the graph colour: with 2 colours stored and number 4, entries
// 2 to 4 are added and entry 4 is then overwritten.
void CDispInfo::StoreCurveColor()
{
    if (m_curveNumber < 0) return;
    const auto index = static_cast<std::size_t>(m_curveNumber);
    while (m_curveColours.size() <= index)
        m_curveColours.push_back(GetColor(false, COL_GRAPH));
    m_curveColours[index] = static_cast<gdi::COLORREF>(m_curveColour);
}

// The list keeps ownership. The returned pointer is for filling in the new rectangle and stays
// valid while later ones are added, until its own entry is removed.
CDRect* CDispInfo::AddROI()
{
    m_roiList.push_front(std::make_unique<CDRect>());
    return m_roiList.front().get();
}

CDRect* CDispInfo::GetFirstROI()
{
    return m_roiList.empty() ? nullptr : m_roiList.front().get();
}

// Destroys the newest rectangle, so pointers to it from AddROI or GetFirstROI must no longer be
// used. FALSE means the history was already empty.
bool CDispInfo::RemoveFirstROI()
{
    if (m_roiList.empty()) return false;
    m_roiList.pop_front();
    return true;
}

int CDispInfo::SetROIBoxOn(int on)
{
    const int old = m_roiBoxOn;
    m_roiBoxOn = on != 0 ? 1 : 0;
    return old;
}

// Needs the data size and the calibration to be set, because the pixel range is taken from the one
// and the axis limits from the other.
void CDispInfo::SetFullXRange()
{
    m_visibleLow.x = 1.0;
    m_visibleHigh.x = m_dataSize.x;
    UpdateCalibratedRange();
}

// Derives the axis limits from the visible pixels; UpdatePixelRange goes the opposite way. Call
// the one whose source was changed last, or the change is overwritten.
void CDispInfo::UpdateCalibratedRange()
{
    m_xAxisLow = m_calib.PixelToWavelength(m_visibleLow.x);
    m_xAxisHigh = m_calib.PixelToWavelength(m_visibleHigh.x);
}

void CDispInfo::UpdatePixelRange()
{
    m_visibleLow.x = m_calib.WavelengthToPixel(m_xAxisLow);
    m_visibleHigh.x = m_calib.WavelengthToPixel(m_xAxisHigh);
}

// Keeps the same stretch of data on the axis by converting the limits when calibration is switched
// on or off. Both conversions run while the record's usage is not CALIB_OFF: before the switch to
// off, and after the switch to on. Between two calibrated usages the limits are wavelengths
// already and stay. The visible pixels do not change.
void CDispInfo::SetCalibUsage(int usage)
{
    if (usage == m_calib.usage) return;
    if (m_calib.usage != CALIB_OFF) {
        if (usage == CALIB_OFF) {
            m_xAxisLow = m_calib.WavelengthToPixel(m_xAxisLow);
            m_xAxisHigh = m_calib.WavelengthToPixel(m_xAxisHigh);
        }
        m_calib.usage = usage;
        return;
    }
    m_calib.usage = usage;
    m_xAxisLow = m_calib.PixelToWavelength(m_xAxisLow);
    m_xAxisHigh = m_calib.PixelToWavelength(m_xAxisHigh);
}

// Converts from the stored wavelengths to the display unit, with the laser line for units that
// depend on it. Either pointer may be null.
void CDispInfo::GetXAxisLimits(double* low, double* high) const
{
    double lo = m_xAxisLow, hi = m_xAxisHigh;
    if (m_calib.usage != CALIB_OFF) {
        lo = CalibRecord::ConvertUnits(XW_WAVELENGTH, m_calib.displayUnit, lo, m_calib.laserLine);
        hi = CalibRecord::ConvertUnits(XW_WAVELENGTH, m_calib.displayUnit, hi, m_calib.laserLine);
    }
    if (low) *low = lo;
    if (high) *high = hi;
}

void CDispInfo::SetXAxisLimits(double low, double high, double* oldLow, double* oldHigh)
{
    // Must come before the new limits are stored. The old ones are returned in the display unit,
    // so they can be passed back to this method to restore them.
    GetXAxisLimits(oldLow, oldHigh);
    if (m_calib.usage != CALIB_OFF) {
        low = CalibRecord::ConvertUnits(m_calib.displayUnit, XW_WAVELENGTH, low, m_calib.laserLine);
        high = CalibRecord::ConvertUnits(m_calib.displayUnit, XW_WAVELENGTH, high, m_calib.laserLine);
    }
    m_xAxisLow = low;
    m_xAxisHigh = high;
}

int CDispInfo::SetBitmapStale(int stale)
{
    const int old = m_bitmapStale;
    m_bitmapStale = stale;
    return old;
}

// Returns 0 when there is no bitmap or no usable region. The equalised and Gaussian shapes need
// the pixels of a region to build their histogram; other shapes get by with the intensity limits
// and work even without a frame.
int CDispInfo::UpdateLut(const IDisplayDocument& document)
{
    CDisplayDib* dib = m_dib;
    if (!dib) return 0;
    const CDataBlock* frame = document.GetFrameBlock(GetCursorPixel());
    const int type = frame ? frame->pixelType : 0;
    LutRegion region;
    const bool histogram = m_paletteShape == SHAPE_EQUALISED || m_paletteShape == SHAPE_GAUSSIAN;
    if (histogram) {
        if (!frame || !IsPixelType(type)) return 0;
        const CDRect box =
            m_roiBoxOn ? m_roi.box : CDRect{m_visibleLow.x, m_visibleLow.y, m_visibleHigh.x, m_visibleHigh.y};
        // Adding 0.5 before the cast rounds positive values to the nearest pixel: 10.4 gives 10
        // and 10.6 gives 11. NaN fails the comparison with itself and becomes 0, and the clamp
        // keeps the cast defined.
        auto corner = [](double v) {
            v += 0.5;
            return (v == v) ? static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
        };
        int x1 = corner(box.left), y1 = corner(box.top), x2 = corner(box.right), y2 = corner(box.bottom);
        // One negative corner makes the columns fall back to the visible range, in ascending
        // order. The rows are left to the clamps below.
        if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) {
            x1 = static_cast<int>(m_visibleLow.x);
            x2 = static_cast<int>(m_visibleHigh.x);
            if (x1 > x2) std::swap(x1, x2);
        }
        // Clamped to the frame the document holds, not only to the window's idea of it.
        x1 = std::max(x1, 1);
        // Compared in 64 bits so that a large count cannot turn negative; the result is no greater
        // than x2 and fits an int again.
        x2 = static_cast<int>(std::min<int64_t>(x2, frame->points));
        y1 = std::max(y1, 1);
        y2 = static_cast<int>(std::min<int64_t>(y2, frame->strips));
        if (static_cast<double>(x1) > m_dataSize.x || x2 < x1 || y2 < y1) return 0;
        // Rows count from 1 within the frame, while the address needs the strip number of the
        // block. With firstStrip 101, row 3 is strip 103.
        region.first = GetPixelAddress(frame, x1, static_cast<int32_t>(frame->firstStrip) - 1 + y1);
        // Both corners belong to the region, hence the added 1: columns 10 to 19 are 10 wide. The
        // row length is that of the whole frame, so stepping down a row skips the pixels outside
        // the region.
        region.width = x2 - x1 + 1;
        region.height = y2 - y1 + 1;
        region.rowLength = static_cast<int32_t>(frame->points);
        if (!region.first) return 0;
    }
    return dib->BuildLut(histogram ? &region : nullptr, type, m_intensity.low, m_intensity.high, m_brightness,
                         m_contrast, m_paletteShape, m_paletteInvert);
}

// Display defaults and their profile sections; the keys are read and written in
// one fixed order, blobs only at their exact sizes.
#include "display/GrafState.h"

#include "documents/LittleEndian.h"
#include "platform/win32/Profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Blobs of n little-endian values of one type.
template <class T, std::size_t N>
bool ReadBlob(const win32::Profile& p, const char* section, const char* key, std::array<T, N>& values)
{
    std::array<uint8_t, sizeof(T) * N> bytes{};
    // On failure values keeps what it held. Callers copy from it only after true, so a default set
    // earlier survives a missing key.
    if (!p.GetProfileBinary(section, key, bytes.data(), bytes.size())) return false;
    // Values are decoded one by one as little-endian, so the stored bytes mean the same on any
    // host.
    for (std::size_t i = 0; i < N; ++i)
        values[i] = LoadLE<T>(bytes.data() + i * sizeof(T));
    return true;
}

template <class T, std::size_t N>
void WriteBlob(win32::Profile& p, const char* section, const char* key, const std::array<T, N>& values)
{
    // Type and count must match the ReadBlob call for the same key, as the count of bytes decides
    // whether the blob is accepted on reading.
    std::array<uint8_t, sizeof(T) * N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        StoreLE<T>(bytes.data() + i * sizeof(T), values[i]);
    p.WriteProfileBinary(section, key, bytes.data(), bytes.size());
}

std::string Cut(const std::string& text, std::size_t n)
{
    // The limit counts bytes, not characters; shorter text passes unchanged.
    return text.substr(0, std::min(text.size(), n));
}

constexpr int kRoiStyleBits = 29; // the border bits the tracker styles use

} // namespace

// Without a profile nothing is loaded or saved. TakeDefaultsForBadValues uses such an object as
// its source of defaults.
CGrafState::CGrafState() : CGrafState(nullptr) {}

CGrafState::CGrafState(win32::Profile* profile) : m_profile(profile)
{
    // Defaults come first because loading leaves a field alone when its blob is missing, as with
    // m_colours and m_intensity.
    SetDefaults();
    LoadFromProfile();
}

CGrafState::~CGrafState()
{
    // Saving happens on destruction, so the profile, which this object does not own, must outlive
    // it.
    SaveToProfile();
}

void CGrafState::SetDefaults()
{
    // The position of each entry matters: "Color Data" stores the colours in this order, so
    // reordering them would give saved profiles another meaning.
    m_colours = {0xFF00FF, 0x00FF00, 0x000000, 0x00FFFF, 0x0000FF, 0x00FFFF, 0xFFFF00, 0x80FFFF};
    m_zoomX = m_zoomY = 1.0;
    m_intensity = DRange{0.0, 65535.0};
}

void CGrafState::LoadFromProfile()
{
    // This return also ends a recursion: TakeDefaultsForBadValues builds a CGrafState without a
    // profile, whose constructor comes here and must not reach that check again.
    if (!m_profile) return;
    const win32::Profile& p = *m_profile;

    m_labelX = Cut(p.GetProfileString(kLabels, "XaxisLabel", "Pixel"), kLabelLength);
    m_labelY = Cut(p.GetProfileString(kLabels, "YaxisLabel", "Strip"), kLabelLength);
    m_labelData = Cut(p.GetProfileString(kLabels, "DataLabel", "Intensity"), kLabelLength);

    std::array<uint8_t, CalibRecord::kStoredSize> calib{};
    // The calibration is replaced only as a whole record; otherwise m_calib stays as it was.
    if (p.GetProfileBinary(kCalibration, "Calibration data", calib.data(), calib.size()))
        m_calib = CalibRecord::FromBytes(calib);

    const char* d = kDisplay;
    std::array<double, 2> pair{};
    if (ReadBlob(p, d, "Data Range", pair)) {
        m_xAxisLow = pair[0];
        m_xAxisHigh = pair[1];
    }
    m_saveWindowPos = p.GetProfileInt(d, "WindowPlacement", 0);
    std::array<int32_t, 4> rect{};
    if (ReadBlob(p, d, "PictureWindow", rect)) m_windowRect = DRECT32{rect[0], rect[1], rect[2], rect[3]};
    // One number holds two settings: the sign tells whether the picture type is chosen
    // automatically, the size is the type. A stored -2 means automatic with type 2, a stored 2
    // means type 2 fixed, and 0 or a missing key means automatic, starting with an image.
    const int imageFlag = p.GetProfileInt(d, "Image Flag", 0);
    if (imageFlag == 0) {
        m_autoSelect = 1;
        m_pictureType = PELLAM_IMAGE;
    } else if (imageFlag < 0) {
        m_autoSelect = 1;
        m_pictureType = -imageFlag;
    } else {
        m_autoSelect = 0;
        m_pictureType = imageFlag;
    }
    IsImage();
    // One key sets both directions, and the axes and their labels below work the same way.
    m_hCrossSectionOn = m_vCrossSectionOn = p.GetProfileInt(d, "Cross Sects On", 0);
    m_xAxisOn = m_yAxisOn = p.GetProfileInt(d, "Axes On", 0);
    m_xAxisLabelOn = m_yAxisLabelOn = p.GetProfileInt(d, "Axes Labels On", 1);
    m_colourBarOn = p.GetProfileInt(d, "ColorBar", 0);
    m_infoBarOn = p.GetProfileInt(d, "InfoBar", 1);
    m_toolBarOn = p.GetProfileInt(d, "ViewToolBar", 1);
    m_hiddenLine = p.GetProfileInt(d, "3d Hidden Lines", 0);
    m_hiddenSurface = p.GetProfileInt(d, "3d Hidden Surface", 0);
    m_markCurves = p.GetProfileInt(d, "3d Markers on", 0);
    m_markStep = p.GetProfileInt(d, "3d Marker step", 5);
    m_mark3d = p.GetProfileInt(d, "Hilite active 3d", 0);
    std::array<int32_t, 2> zEnd{};
    if (ReadBlob(p, d, "3d Z Axis end", zEnd)) {
        m_zOffsetX = zEnd[0];
        m_zOffsetY = zEnd[1];
    }
    m_autoAspect = p.GetProfileInt(d, "Fix Aspect Ratio", 1);
    m_autoZoom = p.GetProfileInt(d, "Fix Zoom Factor", 0);
    m_plotFrame = p.GetProfileInt(d, "Plot 3d by strip", 1);
    m_printColour = p.GetProfileInt(d, "Print in color", 0);
    // Goes through a fixed-width array, so the blob layout does not depend on the type that
    // m_colours holds.
    std::array<uint32_t, kElementColours> colours{};
    if (ReadBlob(p, d, "Color Data", colours)) std::copy(colours.begin(), colours.end(), m_colours.begin());
    m_cursor.style = CCursorSize(p.GetProfileInt(d, "Cursor Style", CCursorSize::SmallCross));
    m_cursor.lineType = p.GetProfileInt(d, "Cursor LineType", 1);
    m_cursor.rasterMode = p.GetProfileInt(d, "Cursor DrawMode", 7);
    m_keepCursorPos = p.GetProfileInt(d, "Keep Cursor Coord", 0);
    std::array<int32_t, 3> coords{};
    // Loaded whatever m_keepCursorPos says; that flag decides only whether RestoreWindowState
    // hands the position to a window.
    if (ReadBlob(p, d, "Cursor Coords", coords)) {
        m_cursor.indexX = coords[0];
        m_cursor.indexY = coords[1];
        m_cursor.indexZ = coords[2];
    }
    m_roi.handleSize = p.GetProfileInt(d, "ROI Handle", 4);
    const int roiBits = p.GetProfileInt(d, "ROI Box data", 44);
    // Style and hatch share one number and are split by masks. The default 44 is 32 + 8 + 4, and
    // 44 & 29 leaves 8 + 4 = 12 as the style.
    m_roi.style = roiBits & kRoiStyleBits;
    m_roi.hatch = roiBits & ROI_HATCH_INSIDE;
    m_focusFullReport = p.GetProfileInt(d, "Focus FullReport", 0);
    m_focusWidth = p.GetProfileInt(d, "Focus Width", 9);
    // Single doubles use a one-element array so that they go through the same blob code as the
    // pairs.
    std::array<double, 1> one{};
    if (ReadBlob(p, d, "Brightness", one)) m_brightness = one[0];
    if (ReadBlob(p, d, "Contrast", one)) m_contrast = one[0];
    m_paletteType = p.GetProfileInt(d, "Palette Mode", 0);
    m_paletteShape = p.GetProfileInt(d, "Palette Shape", 0);
    m_paletteInvert = p.GetProfileInt(d, "Palette Invert", 0);
    m_initAutoAuto = p.GetProfileInt(d, "Live AutoAuto", 0);
    m_initAutoscale = p.GetProfileInt(d, "Initial Autoscale", 1);
    m_initAutoRange = p.GetProfileInt(d, "Initial Full Data", 1);
    // A missing key keeps the 0 to 65535 of SetDefaults, which is also what a damaged pair falls
    // back to.
    if (ReadBlob(p, d, "Initial Intensity", pair)) {
        m_intensity.low = pair[0];
        m_intensity.high = pair[1];
    }

    LoadFont(kHorizontalFont, m_horzFont);
    LoadFont(kVerticalFont, m_vertFont);
    // Comes after all the reads because some checks need two values together, such as the low and
    // high ends of a range.
    TakeDefaultsForBadValues();
}

// A damaged profile gave collapsed curves and bare axes: each value outside its range
// takes its default instead.
void CGrafState::TakeDefaultsForBadValues()
{
    const CGrafState fresh; // no profile: the built-in defaults
    const auto finite = [](double v) { return std::isfinite(v); };
    // Both ends are replaced even if only one is bad, so a range never mixes a stored end with a
    // default one.
    if (!finite(m_xAxisLow) || !finite(m_xAxisHigh)) {
        m_xAxisLow = fresh.m_xAxisLow;
        m_xAxisHigh = fresh.m_xAxisHigh;
    }
    if (m_pictureType != PELLAM_GRAPH && m_pictureType != PELLAM_3D && m_pictureType != PELLAM_IMAGE) {
        // An unknown picture type falls back to the same state as a stored "Image Flag" of 0.
        m_autoSelect = 1;
        m_pictureType = PELLAM_IMAGE;
    }
    IsImage();
    // Z axis ends are percentages of the window, as the 3-D view keeps them.
    if (m_zOffsetX < -90 || m_zOffsetX > 90 || m_zOffsetY < -90 || m_zOffsetY > 90) {
        // The two ends go together here too: a stored pair of -100 and 20 loses the 20 as well.
        m_zOffsetX = fresh.m_zOffsetX;
        m_zOffsetY = fresh.m_zOffsetY;
    }
    if (m_markStep < 1) m_markStep = fresh.m_markStep;
    // The finite test is needed besides the limits: every comparison with NaN is false, so NaN
    // would pass both of them.
    if (!finite(m_brightness) || m_brightness < 0.0 || m_brightness > 100.0)
        m_brightness = fresh.m_brightness;
    if (!finite(m_contrast) || m_contrast < 0.0 || m_contrast > 100.0) m_contrast = fresh.m_contrast;
    // Equal ends are accepted; only a reversed or non-finite range is replaced.
    if (!finite(m_intensity.low) || !finite(m_intensity.high) || m_intensity.low > m_intensity.high)
        m_intensity = fresh.m_intensity;
}

// Mirrors LoadFromProfile key by key. A new setting needs a line in both, with the same section,
// key and type, or it is lost at the next start.
void CGrafState::SaveToProfile()
{
    if (!m_profile) return;
    win32::Profile& p = *m_profile;

    p.WriteProfileString(kLabels, "XaxisLabel", m_labelX.c_str());
    p.WriteProfileString(kLabels, "YaxisLabel", m_labelY.c_str());
    p.WriteProfileString(kLabels, "DataLabel", m_labelData.c_str());

    const auto calib = m_calib.ToBytes();
    p.WriteProfileBinary(kCalibration, "Calibration data", calib.data(), calib.size());

    const char* d = kDisplay;
    WriteBlob(p, d, "Data Range", std::array<double, 2>{m_xAxisLow, m_xAxisHigh});
    p.WriteProfileInt(d, "WindowPlacement", m_saveWindowPos);
    WriteBlob(
        p, d, "PictureWindow",
        std::array<int32_t, 4>{m_windowRect.left, m_windowRect.top, m_windowRect.right, m_windowRect.bottom});
    // The inverse of the split on loading: type 2 is written as -2 when the choice is automatic
    // and as 2 when it is fixed.
    p.WriteProfileInt(d, "Image Flag", m_autoSelect ? -m_pictureType : m_pictureType);
    // Either direction being on stores 1, so a state with only one of them on comes back with both
    // on. The next two keys behave alike.
    p.WriteProfileInt(d, "Cross Sects On", (m_hCrossSectionOn || m_vCrossSectionOn) ? 1 : 0);
    p.WriteProfileInt(d, "Axes On", (m_xAxisOn || m_yAxisOn) ? 1 : 0);
    p.WriteProfileInt(d, "Axes Labels On", (m_xAxisLabelOn || m_yAxisLabelOn) ? 1 : 0);
    p.WriteProfileInt(d, "ColorBar", m_colourBarOn);
    p.WriteProfileInt(d, "InfoBar", m_infoBarOn);
    p.WriteProfileInt(d, "ViewToolBar", m_toolBarOn);
    p.WriteProfileInt(d, "3d Hidden Lines", m_hiddenLine);
    p.WriteProfileInt(d, "3d Hidden Surface", m_hiddenSurface);
    p.WriteProfileInt(d, "3d Markers on", m_markCurves);
    p.WriteProfileInt(d, "3d Marker step", m_markStep);
    p.WriteProfileInt(d, "Hilite active 3d", m_mark3d);
    WriteBlob(p, d, "3d Z Axis end", std::array<int32_t, 2>{m_zOffsetX, m_zOffsetY});
    p.WriteProfileInt(d, "Fix Aspect Ratio", m_autoAspect);
    p.WriteProfileInt(d, "Fix Zoom Factor", m_autoZoom);
    p.WriteProfileInt(d, "Plot 3d by strip", m_plotFrame);
    p.WriteProfileInt(d, "Print in color", m_printColour);
    std::array<uint32_t, kElementColours> colours{};
    std::copy(m_colours.begin(), m_colours.end(), colours.begin());
    WriteBlob(p, d, "Color Data", colours);
    p.WriteProfileInt(d, "Cursor Style", m_cursor.style);
    p.WriteProfileInt(d, "Cursor LineType", m_cursor.lineType);
    p.WriteProfileInt(d, "Cursor DrawMode", m_cursor.rasterMode);
    p.WriteProfileInt(d, "Keep Cursor Coord", m_keepCursorPos);
    WriteBlob(p, d, "Cursor Coords",
              std::array<int32_t, 3>{m_cursor.indexX, m_cursor.indexY, m_cursor.indexZ});
    p.WriteProfileInt(d, "ROI Handle", m_roi.handleSize);
    // Puts both parts back into one number, which the masks in LoadFromProfile take apart again.
    p.WriteProfileInt(d, "ROI Box data", m_roi.style | m_roi.hatch);
    p.WriteProfileInt(d, "Focus FullReport", m_focusFullReport);
    p.WriteProfileInt(d, "Focus Width", m_focusWidth);
    WriteBlob(p, d, "Brightness", std::array<double, 1>{m_brightness});
    WriteBlob(p, d, "Contrast", std::array<double, 1>{m_contrast});
    p.WriteProfileInt(d, "Palette Mode", m_paletteType);
    p.WriteProfileInt(d, "Palette Shape", m_paletteShape);
    p.WriteProfileInt(d, "Palette Invert", m_paletteInvert);
    p.WriteProfileInt(d, "Live AutoAuto", m_initAutoAuto);
    p.WriteProfileInt(d, "Initial Autoscale", m_initAutoscale);
    p.WriteProfileInt(d, "Initial Full Data", m_initAutoRange);
    WriteBlob(p, d, "Initial Intensity", std::array<double, 2>{m_intensity.low, m_intensity.high});

    SaveFont(kHorizontalFont, m_horzFont);
    SaveFont(kVerticalFont, m_vertFont);
}

void CGrafState::LoadFont(const char* section, gdi::LOGFONT& font)
{
    if (!m_profile) return;
    const int height = m_profile->GetProfileInt(section, "Height", 0);
    // Height 0 stands for "no font stored": the other keys are not read and the font keeps its
    // values. Negative heights are valid in a LOGFONT and pass.
    if (height == 0) return;
    font.lfHeight = height;
    font.lfWeight = m_profile->GetProfileInt(section, "Weight", 0);
    font.lfPitchAndFamily =
        static_cast<uint8_t>(m_profile->GetProfileInt(section, "PitchAndFamily", 0) & 0xFF);
    const std::string face = m_profile->GetProfileString(section, "FaceName", "Arial");
    // The name is cleared first and at most size - 1 bytes are copied, so it always ends in a zero
    // and no tail of a longer old name remains.
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, face.data(), std::min<std::size_t>(face.size(), sizeof font.lfFaceName - 1));
    // Italic and underline have no keys of their own, so a loaded font always gets them switched
    // off.
    font.lfItalic = 0;
    font.lfUnderline = 0;
}

void CGrafState::SaveFont(const char* section, const gdi::LOGFONT& font)
{
    if (!m_profile) return;
    m_profile->WriteProfileInt(section, "Height", font.lfHeight);
    m_profile->WriteProfileInt(section, "Weight", font.lfWeight);
    m_profile->WriteProfileInt(section, "PitchAndFamily", font.lfPitchAndFamily);
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past its end.
    const std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    m_profile->WriteProfileString(section, "FaceName", face.c_str());
}

int CGrafState::SaveWindowState(IDisplayWindow& window)
{
    // Keeping the cursor and keeping the window position are separate choices, so this runs before
    // the return below. The values go only into this object; SaveToProfile writes them out later.
    if (m_keepCursorPos) {
        const CDataCursor& c = window.DisplayInfo().m_cursor;
        m_cursor.indexX = c.indexX;
        m_cursor.indexY = c.indexY;
        m_cursor.indexZ = c.indexZ;
    }
    if (!m_saveWindowPos) return 0;
    // Emptied first so that a window which is not in its normal state (showCmd 1), or cannot be
    // read, does not leave an older position behind.
    m_windowRect = DRECT32{};
    IDisplayWindow::Placement placement;
    const bool read = window.GetPlacement(placement);
    if (read && placement.showCmd == 1) m_windowRect = placement.normal;
    // The result tells whether the placement could be read, not whether a rectangle was kept.
    return read ? 1 : 0;
}

int CGrafState::RestoreWindowState(IDisplayWindow& window)
{
    if (m_keepCursorPos) {
        CDataCursor& c = window.DisplayInfo().m_cursor;
        c.indexX = m_cursor.indexX;
        c.indexY = m_cursor.indexY;
        c.indexZ = m_cursor.indexZ;
    }
    if (!m_saveWindowPos) return 0;
    DRECT32 client;
    IDisplayWindow::Placement placement;
    // Both reads must succeed; if the client rectangle fails, the placement is not asked for.
    const bool read = window.GetMdiClientRect(client) && window.GetPlacement(placement);
    if (read && placement.showCmd == 1) {
        // The overlap is only a test of whether the saved window would be visible. With a client
        // area of 0,0 to 800,600 and a saved left edge of 900, the cut runs from 900 to 800, is
        // empty, and the window stays put. A window that is partly visible gets its full saved
        // rectangle, not the cut one.
        const DRECT32 cut{std::max(client.left, m_windowRect.left), std::max(client.top, m_windowRect.top),
                          std::min(client.right, m_windowRect.right),
                          std::min(client.bottom, m_windowRect.bottom)};
        if (!cut.IsEmpty()) {
            placement.normal = m_windowRect;
            placement.showCmd = 0;
            window.SetPlacement(placement);
        }
    }
    // Also 1 when the window was not moved, as long as both reads worked.
    return read ? 1 : 0;
}

// Only stores the flag and returns the old one; the position itself is taken or applied at the
// next SaveWindowState or RestoreWindowState.
int CGrafState::SetSaveWindowPos(int on)
{
    const int old = m_saveWindowPos;
    m_saveWindowPos = on;
    return old;
}

// Switching this on copies no cursor position yet; until SaveWindowState runs, the one loaded from
// the profile is what RestoreWindowState would hand out.
int CGrafState::SetKeepCursorPos(int on)
{
    const int old = m_keepCursorPos;
    m_keepCursorPos = on;
    return old;
}

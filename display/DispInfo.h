// CDispInfo: everything that decides how one data window shows its document (picture
// type, sizes, visible part, limits, palette, colours, fonts, labels, cursor, ROI box,
// the window's x calibration), addressed by DI_PARAM id. Each data window owns one;
// CGrafState derives from it for the defaults. User-interface thread only.
#pragma once

#include "display/DRect.h"
#include "display/DataCursor.h"
#include "display/DiParam.h"
#include "documents/CalibRecord.h"
#include "documents/RunHeader.h"
#include "platform/gdi/Color.h"
#include "platform/gdi/Font.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CDataBlock;
class CDisplayDib;
class CGrafState;
class IDisplayDocument;

// Three coordinates along the window's x, y and z axes (data units).
struct DTriple
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const DTriple&) const = default;
};

// An intensity range of autoscale.
struct DRange
{
    double low = 0.0;
    double high = 0.0;
};

class CDispInfo : public IHeaderLabels
{
public:
    static constexpr std::size_t kLabelLength = 16;
    static constexpr int kElementColours = 8;

    // Element colour indices.
    enum : int
    {
        COL_GRAPH = 0,
        COL_CURSOR,
        COL_BACKGROUND,
        COL_AXIS,
        COL_ACTIVE3D,
        COL_MARKER,
        COL_HIDDEN,
        COL_MARKER_HIDDEN
    };

    CDispInfo();
    virtual ~CDispInfo();
    CDispInfo(const CDispInfo&) = delete;
    // CopyFrom with the data: the display state, the data size and the calibration.
    CDispInfo& operator=(const CDispInfo& other);

    // Copies the display state; with withData also the data size and the calibration
    // record. FALSE for a null source.
    bool CopyFrom(const CDispInfo* other, bool withData);

    // Accessors by DI_PARAM id; TRUE when the id is served, and nothing changes otherwise.
    bool GetParam(int32_t id, int32_t* value) const;
    bool SetParam(int32_t id, int32_t value);
    bool GetDoubleParam(int32_t id, double* value) const;
    bool SetDoubleParam(int32_t id, double value);
    bool GetStringParam(int32_t id, char* buffer, std::size_t length) const;
    // DI_LABELXAX, DI_LABELYAX and DI_LABELDAT as the run header takes them.
    void GetHeaderLabel(Label label, char* buffer, std::size_t length) const override;
    bool SetStringParam(int32_t id, const char* text);

    // Fits the window to its document, starting from the defaults the window copied
    // in; answers the image flag.
    int InitFromDocument(const IDisplayDocument& document, CGrafState& defaults);
    int IsImage();
    int GetImageFlag() const { return m_imageFlag; }

    int SetNeedAutoscale(int mode);
    int GetNeedAutoscale() const { return m_needAuto; }
    double GetIntensitySpan() const { return m_intensity.high - m_intensity.low; }
    int GetFrameCount() const { return static_cast<int>(m_dataSize.x); }
    void SetFrameCount(int n);

    // Cursor (indices from 1, kept within their axes).
    int SetCursorX(int pixel);
    int SetCursorY(int strip);
    int SetCursorZ(int frame);
    int GetCursorStrip() const;
    int GetCursorPixel() const;
    int GetCursorX() const { return m_cursor.indexX; }
    void ClampCursorFrame(int n);
    double GetCursorIntensity() const { return m_cursor.intensity; }
    double SetCursorIntensity(double value);
    CDataCursor& Cursor() { return m_cursor; }
    const CDataCursor& Cursor() const { return m_cursor; }

    double GetBrightness() const { return m_brightness; }
    double GetContrast() const { return m_contrast; }
    double SetBrightness(double value);
    double SetContrast(double value);

    gdi::COLORREF GetColor(bool printing, int element) const;
    void SetColor(int element, gdi::COLORREF colour);
    gdi::COLORREF GetCurveColor(int curve) const;
    void AddCurveColor(gdi::COLORREF colour);
    void StoreCurveColor();
    std::size_t CurveColorCount() const { return m_curveColours.size(); }

    // Zoom history: the ROI list, newest at the head.
    CDRect* AddROI();
    CDRect* GetFirstROI();
    bool RemoveFirstROI();
    std::size_t RoiCount() const { return m_roiList.size(); }
    int SetROIBoxOn(int on);
    int GetRoiBoxOn() const { return m_roiBoxOn; }
    CRoiRecord& Roi() { return m_roi; }
    const CRoiRecord& Roi() const { return m_roi; }

    // X axis and calibration.
    void SetFullXRange();
    void UpdateCalibratedRange();
    void UpdatePixelRange();
    void SetCalibUsage(int usage);
    void GetXAxisLimits(double* low, double* high) const;
    void SetXAxisLimits(double low, double high, double* oldLow = nullptr, double* oldHigh = nullptr);
    CalibRecord& Calibration() { return m_calib; }
    const CalibRecord& Calibration() const { return m_calib; }

    // The display bitmap the image view owns.
    CDisplayDib* GetDisplayDib() const { return m_dib; }
    void SetDisplayDib(CDisplayDib* dib) { m_dib = dib; }
    int SetBitmapStale(int stale);
    int IsBitmapStale() const { return m_bitmapStale; }

    // Intensity limits from the data (autoscale).
    DRange AutoscaleImage(DRange* range, const CDataBlock* frame, CDRect region);
    DRange AutoscaleGraph(DRange* range, const IDisplayDocument& document, int frame, CDRect region);
    // Rebuilds the display bitmap's intensity table from the cursor's frame.
    int UpdateLut(const IDisplayDocument& document);

    // Members read and set directly by the views, pages and defaults.
    int32_t m_pictureType = PELLAM_IMAGE;
    int32_t m_imageFlag = 1;
    std::array<gdi::COLORREF, kElementColours> m_colours{};
    int32_t m_paletteType = 0;
    int32_t m_paletteShape = 0;
    gdi::LOGFONT m_horzFont;
    gdi::LOGFONT m_vertFont;
    CDRect m_available;
    DTriple m_dataSize{1.0, 1.0, 1.0};
    DTriple m_visibleLow{1.0, 1.0, 1.0};
    DTriple m_visibleHigh{4096.0, 4096.0, 1.0};
    double m_xAxisLow = 1.0;
    double m_xAxisHigh = 4096.0;
    DTriple m_dataStep{1.0, 1.0, 1.0};
    DRange m_intensity;
    int32_t m_needAuto = 0;
    double m_zoomX = 1.0;
    double m_zoomY = 1.0;
    std::string m_labelX;
    std::string m_labelY;
    std::string m_labelData;
    int32_t m_plotFrame = 1;
    int32_t m_initAutoscale = 1;
    int32_t m_initAutoRange = 1;
    int32_t m_initAutoAuto = 0;
    int32_t m_autoSelect = 1;
    int32_t m_xAxisOn = 1;
    int32_t m_yAxisOn = 1;
    int32_t m_xAxisLabelOn = 1;
    int32_t m_yAxisLabelOn = 1;
    int32_t m_hCrossSectionOn = 0;
    int32_t m_vCrossSectionOn = 0;
    int32_t m_hiddenSurface = 0;
    int32_t m_hiddenLine = 0;
    int32_t m_markCurves = 0;
    int32_t m_mark3d = 0;
    int32_t m_zEndActive = 0;
    int32_t m_colourBarOn = 0;
    int32_t m_toolBarOn = 1;
    int32_t m_infoBarOn = 1;
    int32_t m_autoAspect = 1;
    int32_t m_autoZoom = 1;
    // Set while the Display Layout sheet's working copy is to become the defaults.
    int32_t m_saveAsDefault = 0;
    int32_t m_update = 0;
    int32_t m_newData = 0;
    int32_t m_bitmapStale = 0;
    int32_t m_printColour = 0;
    CalibRecord m_calib;
    CRoiRecord m_roi;
    CDataCursor m_cursor;
    int32_t m_zOffsetX = 20;
    int32_t m_zOffsetY = 40;
    int32_t m_markStep = 5;
    int32_t m_focusShown = 0;
    int32_t m_focusFullReport = 0;
    int32_t m_focusWidth = 0;
    int32_t m_graphStyle = 1;
    int32_t m_lineStyle = 0;
    int32_t m_lineWidth = 1;
    std::vector<gdi::COLORREF> m_curveColours;
    int32_t m_multiColour = 0;
    int32_t m_curveColour = 0;
    int32_t m_curveNumber = 0;
    std::list<std::unique_ptr<CDRect>> m_roiList;
    int32_t m_roiBoxOn = 0;
    double m_brightness = 50.0;
    double m_contrast = 50.0;
    CDisplayDib* m_dib = nullptr; // borrowed from the image view
    int32_t m_paletteInvert = 0;

protected:
    // Pixel bounds of a region for the scans: rounded corners clamped to the window
    // and to the frame block; false when the region lies right of the data.
    struct PixelBounds
    {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    bool RegionToPixels(CDRect region, uint32_t blockPoints, uint32_t blockRows, PixelBounds& bounds) const;
};

// The default LOGFONT of the axis fonts (vertical: escapement 900).
gdi::LOGFONT DefaultAxisFont(bool vertical);

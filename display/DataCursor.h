// The cursor record of a data window (CDataCursor) with its style value
// (CCursorSize), and the ROI box record (CRoiRecord). Plain values kept inside
// each window's CDispInfo; user-interface thread.
#pragma once

#include "display/DRect.h"
#include "platform/gdi/Color.h"

#include <cstdint>

// Cursor styles: 0 none, 1 small cross, 2 large cross, 3 horizontal line only,
// 4 vertical line only. The menus step through 0-2 only.
class CCursorSize
{
public:
    enum : int32_t
    {
        None = 0,
        SmallCross = 1,
        LargeCross = 2,
        HorizontalLine = 3,
        VerticalLine = 4
    };

    CCursorSize(int32_t value = SmallCross) : m_value(value) {}
    operator int32_t() const { return m_value; }
    bool operator==(const CCursorSize& other) const { return m_value == other.m_value; }
    bool operator==(int32_t other) const { return m_value == other; }

    // 0 -> 1 -> 2 -> 0; any other value steps to 0.
    CCursorSize& operator++()
    {
        m_value = (m_value == None) ? SmallCross : (m_value == SmallCross) ? LargeCross : None;
        return *this;
    }
    CCursorSize operator++(int)
    {
        CCursorSize old = *this;
        ++*this;
        return old;
    }
    // 0 -> 2 -> 1 -> 0; any other value steps to 1.
    CCursorSize& operator--()
    {
        m_value = (m_value == None)         ? LargeCross
                  : (m_value == LargeCross) ? SmallCross
                  : (m_value == SmallCross) ? None
                                            : SmallCross;
        return *this;
    }
    CCursorSize operator--(int)
    {
        CCursorSize old = *this;
        --*this;
        return old;
    }
    // The "Toggle Cursor Size" command.
    CCursorSize& Cycle() { return ++*this; }

private:
    int32_t m_value;
};

struct DPOINT
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const DPOINT&) const = default;
};

struct CDataCursor
{
    CCursorSize style{CCursorSize::SmallCross};
    gdi::COLORREF color = 0x00FF00;
    int32_t lineType = 1;
    int32_t rasterMode = 7; // XOR, so drawing twice erases
    double x = 1.0;         // current position in data units
    double y = 1.0;
    double prevX = 1.0;
    double prevY = 1.0;
    DPOINT device;
    DPOINT prevDevice;
    // 1-based indices in display orientation: display-y runs along the window's
    // y size and display-z along its z size.
    int32_t indexX = 1;
    int32_t indexY = 1;
    int32_t indexZ = 1;
    int32_t spare1 = 0;
    int32_t spare2 = 0;
    double intensity = 0.0;     // data value at the cursor
    double nextIntensity = 0.0; // data value one pixel to the right
};

// Style bits of the ROI box as a rectangle tracker takes them.
enum RoiStyle : int32_t
{
    ROI_SOLID_LINE = 1,
    ROI_DOTTED_LINE = 2,
    ROI_HATCHED_BORDER = 4,
    ROI_RESIZE_INSIDE = 8,
    ROI_RESIZE_OUTSIDE = 16,
    ROI_HATCH_INSIDE = 32,
};

struct CRoiRecord
{
    int32_t style = ROI_HATCHED_BORDER;
    int32_t hatch = ROI_HATCH_INSIDE;
    int32_t handleSize = 4;
    CDRect box; // data units
};

// Double-precision point and rectangle in data units (pixels, strips, frames or
// calibrated x values): ROI boxes, zoom history entries and autoscale regions.
// Plain values, user-interface thread.
#pragma once

#include <cstdint>
#include <utility>

struct CDPoint
{
    double x = 0.0;
    double y = 0.0;
};

struct CDRect
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Left above right and top above bottom, by swapping.
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    bool operator==(const CDRect&) const = default;
};

// A rectangle of whole device pixels (window rectangles, bitmap source rectangles);
// right and bottom lie just outside it.
struct DRECT32
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const DRECT32&) const = default;
};

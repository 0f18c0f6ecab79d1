// Double-precision point and rectangle in data units (pixels, strips, frames or
// calibrated x values): ROI boxes, zoom history entries, autoscale regions and the
// anchors of drawing objects. Plain values, user-interface thread.
#pragma once

#include <QPoint>
#include <QSize>

#include <cstdint>
#include <utility>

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
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    void OffsetRect(int32_t dx, int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool PtInRect(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const DRECT32&) const = default;
};

struct CDPoint
{
    double x = 0.0;
    double y = 0.0;

    constexpr CDPoint() = default;
    constexpr CDPoint(double px, double py) : x(px), y(py) {}
    explicit CDPoint(QPoint p) : x(p.x()), y(p.y()) {}

    // Each coordinate truncated toward zero.
    QPoint ToPoint() const { return QPoint(static_cast<int>(x), static_cast<int>(y)); }
    void Offset(double dx, double dy)
    {
        x += dx;
        y += dy;
    }
    bool operator==(const CDPoint&) const = default;
};

struct CDPoint3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr CDPoint3() = default;
    constexpr CDPoint3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    bool operator==(const CDPoint3&) const = default;
};

struct CDRect
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    constexpr CDRect() = default;
    constexpr CDRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    // x and y of the first point give left and top, of the second right and bottom.
    static CDRect FromBox(const CDPoint3& first, const CDPoint3& second)
    {
        return CDRect(first.x, first.y, second.x, second.y);
    }
    void Copy(const CDRect& other) { *this = other; }
    // Each coordinate + 0.5, then truncated toward zero.
    DRECT32 ToRect() const
    {
        return DRECT32{static_cast<int32_t>(left + 0.5), static_cast<int32_t>(top + 0.5),
                       static_cast<int32_t>(right + 0.5), static_cast<int32_t>(bottom + 0.5)};
    }
    void SetEmpty() { left = top = right = bottom = 0.0; }

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    std::pair<double, double> Size() const { return {Width(), Height()}; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    void InflateRect(double dx, double dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    // Left above right and top above bottom, by swapping.
    void Normalize()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    void NormalizeRect() { Normalize(); }
    // Scales the whole rectangle about the origin.
    void Scale(double sx, double sy)
    {
        const double w = Width() * sx;
        const double h = Height() * sy;
        left *= sx;
        top *= sy;
        right = left + w;
        bottom = top + h;
    }
    // Gives the rectangle the aspect cx:cy, then shrinks it about its centre into bounds.
    void FitAspect(QSize aspect, const DRECT32& bounds)
    {
        if (aspect.width() <= 0 || aspect.height() <= 0) return; // no aspect to keep
        const double r = static_cast<double>(aspect.width()) / aspect.height();
        if (Height() > Width())
            right = left + Height() * r;
        else
            bottom = top + Width() / r;
        const double boundsWidth = bounds.Width();
        const double boundsHeight = bounds.Height();
        if (boundsWidth < Width()) {
            const double d = (Width() - boundsWidth) / -2.0;
            InflateRect(d, d / r);
        }
        if (boundsHeight < Height()) {
            const double d = (Height() - boundsHeight) / -2.0;
            InflateRect(d * r, d);
        }
    }
    bool operator==(const CDRect&) const = default;
};

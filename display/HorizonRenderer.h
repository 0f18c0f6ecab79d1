// CHorizonRenderer: draws the curves of a waterfall front to back with hidden lines
// removed by floating horizons (the smallest and largest device y drawn so far at each
// device x), optionally with the visible undersides in their own colour. The walk visits
// every device pixel of every segment, so on a true-colour image it sets the visible
// pixels directly; on any other device context (a printer) the visible runs become
// polylines. User-interface thread; one renderer per graph view.
#pragma once

#include "platform/gdi/Color.h"

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <vector>

namespace gdi {
class CDC;
}

class CHorizonRenderer
{
public:
    struct CurveStyle
    {
        gdi::COLORREF top = 0;      // the curve seen from above
        gdi::COLORREF under = 0;    // its visible underside
        bool noHorizonTest = false; // drawn completely, horizons left as they are
    };

    // Starts a picture of that client size: empty horizons. A size of zero width draws
    // nothing.
    void Begin(int width, int height, bool undersides);

    // Draws one curve through its device points; a point with valid 0 (a value that maps
    // to no finite position) breaks the line. Device x may lie outside the client: only
    // 0..width-1 is drawn and tested; y must already lie within the client.
    void DrawCurve(QImage& image, const std::vector<QPoint>& points, const std::vector<uint8_t>& valid,
                   const CurveStyle& style);
    void DrawCurve(gdi::CDC& dc, const std::vector<QPoint>& points, const std::vector<uint8_t>& valid,
                   const CurveStyle& style);

    int Width() const { return m_width; }
    // The horizon at device x (tests): smallest and largest y drawn there.
    int UpperAt(int x) const { return m_upper[static_cast<std::size_t>(x)]; }
    int LowerAt(int x) const { return m_lower[static_cast<std::size_t>(x)]; }

    static constexpr int kEmptyUpper = 32767;
    static constexpr int kEmptyLower = 0;

private:
    template <class Sink>
    void Walk(Sink& sink, const std::vector<QPoint>& points, const std::vector<uint8_t>& valid,
              const CurveStyle& style);
    template <class Sink> void Segment(Sink& sink, QPoint from, QPoint to, const CurveStyle& style);
    template <class Sink> void Pixel(Sink& sink, int x, int y, const CurveStyle& style);
    void Merge(int xa, int xb);

    int m_width = 0;
    int m_height = 0;
    bool m_undersides = false;
    std::vector<int> m_upper, m_pendingUpper, m_lower, m_pendingLower;
};

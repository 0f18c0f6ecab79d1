// Floating horizons over device pixels, drawn straight into a true-colour image or as
// polylines on a device context. User-interface thread.
#include "display/HorizonRenderer.h"

#include "platform/gdi/DC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A COLORREF keeps red in its low byte, while a 32-bit image pixel keeps blue there, so the outer
// two bytes change places and alpha is set to opaque: 0x000000FF (red) becomes 0xFFFF0000.
uint32_t ToRgb32(gdi::COLORREF c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Sets the visible pixels of the walk. A curve's first point (or the point where a
// clipped segment enters) is set with the first visible pixel after it, so the line
// starts where the data does; a hidden pixel only ends the run.
class ImageSink
{
public:
    // Takes the raw pixel pointer once for the whole curve, so the image must outlive the sink and
    // must not be reallocated meanwhile.
    explicit ImageSink(QImage& image)
        : m_bits(image.bits()), m_stride(image.bytesPerLine()), m_width(image.width()),
          m_height(image.height())
    {
    }
    // Nothing is drawn yet: the point waits until Visible gives it a colour, and a Break before
    // that discards it.
    void Start(QPoint p)
    {
        m_pending = p;
        m_hasPending = true;
        m_running = false;
    }
    void Break(QPoint)
    {
        m_hasPending = false;
        m_running = false;
    }
    void SegmentBegin() {}
    void Visible(int x, int y, gdi::COLORREF colour)
    {
        const uint32_t rgb = ToRgb32(colour);
        if (m_running && rgb != m_colour) m_hasPending = false; // a new run starts at this pixel
        if (m_hasPending) Set(m_pending.x(), m_pending.y(), rgb);
        Set(x, y, rgb);
        m_hasPending = false;
        m_running = true;
        m_colour = rgb;
    }

private:
    void Set(int x, int y, uint32_t rgb)
    {
        // Needed for the pending point too, which can lie at x -1 or at the width when a segment
        // was clipped.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
        // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
        reinterpret_cast<uint32_t*>(m_bits + static_cast<qsizetype>(y) * m_stride)[x] = rgb;
    }
    uchar* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
    QPoint m_pending;
    bool m_hasPending = false;
    bool m_running = false;
    uint32_t m_colour = 0;
};

// Collects the visible runs as polylines: a straight run keeps its first two points and
// a moving end; a hidden pixel or a change between top and underside draws the run and
// starts a new one.
class PolylineSink
{
public:
    explicit PolylineSink(gdi::CDC& dc) : m_dc(dc) {}
    // The last run has no following break to draw it; it goes out when the sink leaves scope at
    // the end of DrawCurve.
    ~PolylineSink() { Flush(); }
    void Start(QPoint p) { Restart(p); }
    // The hidden pixel becomes the first point of the next run, so even a single visible pixel
    // after it gives a line of two points.
    void Break(QPoint p) { Restart(p); }
    // Lets the next segment append two points before its end moves. From a start at x 0, a level
    // segment to x 5 stores 0, 1, 2, then moves the last: 0, 1, 5. The bend to the next segment is
    // thus kept.
    void SegmentBegin() { m_counter = 2; }
    void Visible(int x, int y, gdi::COLORREF colour)
    {
        const QPoint p(x, y);
        if (colour != m_colour) {
            m_colour = colour;
            if (m_points.size() >= 2) {
                Restart(p);
                return;
            }
        }
        if (m_counter > 0 || m_points.empty()) {
            m_points.push_back(p);
            --m_counter;
        } else {
            m_points.back() = p;
        }
        // Limits the length of one Polyline call; the next run starts at the last point, so the
        // line stays joined.
        if (m_points.size() >= kMaxPoints) {
            const QPoint last = m_points.back();
            Restart(last);
        }
    }

private:
    static constexpr std::size_t kMaxPoints = 4096;
    void Restart(QPoint p)
    {
        Flush();
        m_points.assign(1, p);
        m_counter = 2;
    }
    void Flush()
    {
        if (m_points.size() >= 2) {
            gdi::LOGPEN pen;
            pen.style = gdi::PS_SOLID;
            pen.width = 1;
            pen.color = m_colour;
            const gdi::LOGPEN old = m_dc.SelectPen(pen);
            m_dc.Polyline(m_points);
            m_dc.SelectPen(old);
        }
        m_points.clear();
    }
    gdi::CDC& m_dc;
    std::vector<QPoint> m_points;
    gdi::COLORREF m_colour = 0;
    int m_counter = 2;
};

} // namespace

// Must precede the first curve of a picture, as the horizons carry over from one DrawCurve to the
// next. The empty upper horizon lies below any client y, so the first curve is visible from above.
void CHorizonRenderer::Begin(int width, int height, bool undersides)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_undersides = undersides;
    const auto n = static_cast<std::size_t>(m_width) + 1;
    m_upper.assign(n, kEmptyUpper);
    m_pendingUpper.assign(n, kEmptyUpper);
    m_lower.assign(n, kEmptyLower);
    m_pendingLower.assign(n, kEmptyLower);
}

void CHorizonRenderer::DrawCurve(QImage& image, const std::vector<QPoint>& points,
                                 const std::vector<uint8_t>& valid, const CurveStyle& style)
{
    // The sink writes four bytes per pixel; an image of another depth is left alone, and the
    // horizons with it.
    if (image.depth() != 32) return;
    ImageSink sink(image);
    Walk(sink, points, valid, style);
}

void CHorizonRenderer::DrawCurve(gdi::CDC& dc, const std::vector<QPoint>& points,
                                 const std::vector<uint8_t>& valid, const CurveStyle& style)
{
    PolylineSink sink(dc);
    Walk(sink, points, valid, style);
}

template <class Sink>
void CHorizonRenderer::Walk(Sink& sink, const std::vector<QPoint>& points, const std::vector<uint8_t>& valid,
                            const CurveStyle& style)
{
    if (m_width <= 0 || m_height <= 0) return;
    const std::size_t n = std::min(points.size(), valid.size());
    bool started = false;
    QPoint previous;
    // An empty range: without a valid point, Merge has no column to visit.
    int xa = m_width, xb = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!valid[i]) {
            if (started) sink.Break(previous);
            started = false;
            continue;
        }
        const QPoint p = points[i];
        xa = std::min(xa, p.x());
        xb = std::max(xb, p.x());
        if (!started) {
            sink.Start(p);
            started = true;
        } else {
            Segment(sink, previous, p, style);
        }
        previous = p;
    }
    // Merged only after the last segment, so the curve is tested against earlier curves and never
    // hides parts of itself.
    if (!style.noHorizonTest) Merge(xa, xb);
}

template <class Sink> void CHorizonRenderer::Segment(Sink& sink, QPoint a, QPoint b, const CurveStyle& style)
{
    // Only device x in -1..width is walked; what lies beyond is outside the client, and
    // the horizons exist only for 0..width-1.
    const int lo = -1, hi = m_width;
    if ((a.x() < lo && b.x() < lo) || (a.x() > hi && b.x() > hi)) {
        sink.Break(b);
        return;
    }
    // Moves the outside point p along the line to the edge; q is not beyond that edge, so the
    // divisor is not zero. With (-11, 0) and (9, 40), t is 10/20 and the result (-1, 20).
    auto clip = [lo, hi](QPoint p, QPoint q) {
        const int edge = p.x() < lo ? lo : hi;
        const double t = static_cast<double>(edge - p.x()) / static_cast<double>(q.x() - p.x());
        return QPoint(edge, static_cast<int>(std::lround(p.y() + t * (q.y() - p.y()))));
    };
    if (a.x() < lo || a.x() > hi) {
        a = clip(a, b);
        sink.Start(a);
    }
    if (b.x() < lo || b.x() > hi) b = clip(b, a);

    sink.SegmentBegin();
    const int dx = std::abs(b.x() - a.x());
    const int dy = std::abs(b.y() - a.y());
    const int sx = b.x() >= a.x() ? 1 : -1;
    const int sy = b.y() >= a.y() ? 1 : -1;
    int x = a.x(), y = a.y();
    // Integer line stepping along the longer axis. The start point is left out, being the previous
    // segment's end or the sink's start point: (0,0) to (4,2) visits (1,0), (2,1), (3,1), (4,2).
    if (dx >= dy) {
        int err = dx / 2;
        for (int i = 0; i < dx; ++i) {
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
            Pixel(sink, x, y, style);
        }
    } else {
        // A steep segment can visit several pixels in one column, which is why Pixel keeps a
        // minimum and a maximum.
        int err = dy / 2;
        for (int i = 0; i < dy; ++i) {
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
            Pixel(sink, x, y, style);
        }
    }
}

template <class Sink> inline void CHorizonRenderer::Pixel(Sink& sink, int x, int y, const CurveStyle& style)
{
    // The walk may touch x -1 and the width, which have no horizon; this test must come before the
    // indexing.
    if (x < 0 || x >= m_width) {
        sink.Break(QPoint(x, y));
        return;
    }
    if (style.noHorizonTest) {
        sink.Visible(x, y, style.top);
        return;
    }
    const auto i = static_cast<std::size_t>(x);
    // A pixel exactly on a horizon counts as hidden. Only the pending values change here; the
    // horizons tested stay fixed until Merge.
    if (y < m_upper[i]) {
        sink.Visible(x, y, style.top);
        m_pendingUpper[i] = std::min(m_pendingUpper[i], y);
    } else if (m_undersides && y > m_lower[i]) {
        sink.Visible(x, y, style.under);
        m_pendingLower[i] = std::max(m_pendingLower[i], y);
    } else {
        sink.Break(QPoint(x, y));
    }
}

// Takes the finished curve into the horizons, column by column, and empties the pending values for
// the next one.
void CHorizonRenderer::Merge(int xa, int xb)
{
    xa = std::max(xa, 0);
    xb = std::min(xb, m_width - 1);
    for (int x = xa; x <= xb; ++x) {
        const auto i = static_cast<std::size_t>(x);
        m_upper[i] = std::min(m_upper[i], m_pendingUpper[i]);
        m_pendingUpper[i] = kEmptyUpper;
        if (m_undersides) {
            // Includes the upper horizon just updated, since the lower one starts at 0. A first
            // curve at y 100 sets both to 100; a later one at 120 then shows its underside, and
            // one at 80 its top.
            m_lower[i] = std::max({m_lower[i], m_pendingLower[i], m_upper[i]});
            m_pendingLower[i] = kEmptyLower;
        }
    }
}

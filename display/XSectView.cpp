// Cross sections: the profiles through the cursor, cached as device points.
#include "display/XSectView.h"

#include "display/3DView.h"
#include "display/DataMutexTry.h"
#include "display/DispInfo.h"
#include "display/DocumentPixels.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace fw;

IMPLEMENT_DYNAMIC(CXSectView, CPaneView)
IMPLEMENT_DYNCREATE(CHXSectView, CXSectView)
IMPLEMENT_DYNCREATE(CVXSectView, CXSectView)

namespace {

// Converts towards zero. Limits outside the int range are clamped first, because converting such a
// double directly is undefined in C++.
int Truncate(double v)
{
    // NaN is the one value unequal to itself; clamp would pass it through to the conversion.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The frames a rebuild reads: under the document's mutex when it is free at once; else,
// while a run stores each frame once, its finished frames without it (they are never
// written again). A paint never waits for the run.
class FrameReader
{
public:
    // The lock attempt happens in the initializer list, so the body already knows its outcome.
    // Peeking is chosen when the lock was not obtained, a run is storing and the accumulation
    // count is 1; with more accumulations a frame may still be rewritten.
    explicit FrameReader(CPellamDoc* doc) : m_doc(doc), m_lock(doc->GetFileMutex())
    {
        int32_t storing = 0, accums = 0;
        if (doc->GetParam(DM_STOREFLAG, storing) != DOC_DONE) storing = 0;
        if (doc->GetParam(DM_LASTFRAMERDY, m_last) != DOC_DONE) m_last = 0;
        m_storing = storing != 0;
        m_peek = !m_lock.Held() && m_storing && doc->GetParam(DM_ACCUMS, accums) == DOC_DONE && accums == 1;
    }
    bool Usable() const { return m_lock.Held() || m_peek; }
    // The last finished frame (0 counts as 1) where frames after it are not there yet:
    // during a run, or when the document marks frames ready; 0 when all are there.
    int LastReady() const { return m_storing || m_last > 0 ? std::max(1, m_last) : 0; }

    // Remembers the last frame asked for, including a failed one, so a section across the strips
    // of one frame fetches it once. The returned pointer refers to m_block and its contents change
    // with the next call for another frame.
    const CDataBlock* Frame(int frame)
    {
        if (frame == m_frame) return m_current;
        m_frame = frame;
        m_current = nullptr;
        if (frame < 1) return nullptr;
        if (m_lock.Held()) {
            if (const CDataBlock* block = m_doc->GetFramePointer(static_cast<uint32_t>(frame), FALSE)) {
                // Copied into the member so that the locked and the peeking way return the same
                // storage.
                m_block = *block;
                m_current = &m_block;
            }
        } else if (m_peek && frame <= m_last && m_doc->PeekFrame(static_cast<uint32_t>(frame), m_block)) {
            m_current = &m_block;
        }
        return m_current;
    }

private:
    CPellamDoc* m_doc;
    DataMutexTry m_lock;
    int32_t m_last = 0;
    bool m_storing = false;
    bool m_peek = false;
    int m_frame = -1;
    CDataBlock m_block;
    const CDataBlock* m_current = nullptr;
};

} // namespace

// ---- common ----

CXSectView::CXSectView()
{
    // The data window activates the pane when it places it.
    m_paneActive = 0;
}

// Keeps the intensity axis from having no extent. Limits of 5 and 5 become 6 and 4, 0 and 0 become
// 0.5 and -0.5, and -3 and -3 become -2.5 and -3.5.
void CXSectView::WidenEqualLimits(double& high, double& low)
{
    if (high != low) return;
    const double v = high;
    const double d = v >= 1.0 ? 1.0 : 0.5;
    high = v + d;
    low = v - d;
}

// An inactive pane is left untouched, while an active one without pixels or frames is erased so
// that no old profile stays visible. Both return false, and then target must not be used.
bool CXSectView::BeginPaint(gdi::CDC* dc, QRect& target)
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!dc || !info || !m_paneActive) return false;
    int32_t frames = 0;
    if (!doc || !HoldsPixels(doc) || doc->GetParam(DM_NUMFRAMES, frames) != DOC_DONE || frames < 1) {
        EraseBackground(dc);
        return false;
    }
    if (dc->IsPrinting() && info->m_printColour &&
        info->GetColor(true, CDispInfo::COL_BACKGROUND) != gdi::RGB(255, 255, 255))
        EraseBackground(dc);
    target = GetClientRect();
    // An image's section has to line up with the picture and not with the pane, so its length
    // follows the picture size less one, but at least 1. The other dimension stays that of the
    // pane.
    if (info->IsImage()) {
        const QSize picture = GetFrameSize();
        if (m_paneKind == KIND_HORIZONTAL)
            target.setWidth(std::max(1, picture.width() - 1));
        else
            target.setHeight(std::max(1, picture.height() - 1));
    }
    return true;
}

void CXSectView::DrawProfile(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    const int oldRop = dc->SetROP2(gdi::R2_COPYPEN);
    DrawPolyline(dc, m_points, info->GetColor(dc->IsPrinting(), CDispInfo::COL_GRAPH));
    dc->SetROP2(oldRop);
}

// A large cross shows in both sections. A vertical line cursor shows in the horizontal section and
// a horizontal line cursor in the vertical one, where each crosses the profile.
void CXSectView::DrawCursorLine(int position, int extent, gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    if (!info || !dc) return;
    const CDataCursor& c = info->m_cursor;
    const int style = c.style;
    const bool horizontal = m_paneKind == KIND_HORIZONTAL;
    const bool shown = style == CCursorSize::LargeCross ||
                       (!horizontal && style == CCursorSize::HorizontalLine) ||
                       (horizontal && style == CCursorSize::VerticalLine);
    if (!shown) return;
    const gdi::COLORREF colour = info->GetColor(dc->IsPrinting(), CDispInfo::COL_CURSOR);
    if (horizontal)
        DrawLine(dc, FALSE, CDPoint(position, extent), CDPoint(position, 0), colour, c.rasterMode, c.lineType);
    else
        DrawLine(dc, FALSE, CDPoint(extent, position), CDPoint(0, position), colour, c.rasterMode, c.lineType);
}

// ---- horizontal section ----

CHXSectView::CHXSectView()
{
    m_paneKind = KIND_HORIZONTAL;
}

// Rebuilds the points when the sizes, the picture or the cursor row changed, and otherwise redraws
// the kept ones. The state that marks the points as current is set only after the strip was found,
// so a failed read is tried again at the next paint.
void CHXSectView::OnDraw(gdi::CDC* dc)
{
    QRect target;
    if (!BeginPaint(dc, target)) return;
    CDispInfo* info = GetDispInfo();
    const bool image = info->IsImage() != 0;
    const int row = info->GetCursorStrip();
    if (!m_sizesValid || info->IsBitmapStale() || row != m_cached) {
        FrameReader reader(GetDocument());
        const CDataBlock* block = reader.Frame(info->GetCursorPixel());
        // A frame that cannot be read now keeps the old profile until the next paint.
        if (block && GetStripAddress(block, row)) {
            m_cached = row;
            double high = info->m_intensity.high, low = info->m_intensity.low;
            WidenEqualLimits(high, low);
            // Moves the target with the scrolled picture, so that the points stay under their
            // pixels.
            if (image) target.translate(0, GetScrollPosition().y() - 1);
            // The zoom applies to the picture's y axis, whereas y here is intensity. It is set to
            // 1 for the mapping and must be restored, because info is the window's own state.
            const double keptZoom = info->m_zoomY;
            info->m_zoomY = 1.0;
            SetMapping(CDRect(info->m_visibleLow.x, high, info->m_visibleHigh.x, low),
                       DRECT32{target.left(), target.top(), target.left() + target.width(),
                               target.top() + target.height()});
            info->m_zoomY = keptZoom;
            m_sizesValid = 1;
            const int n = static_cast<int>(block->points);
            const uint8_t* strip = GetStripAddress(block, row);
            // In an image the first value is plotted at x = 1.5, the middle of its pixel; as a
            // curve it is plotted at x = 1. The cursor line below uses the same shift.
            const double shift = image ? 0.5 : 0.0;
            m_points.resize(static_cast<std::size_t>(n));
            VisitPixelType(block->pixelType, [&](auto zero) {
                using T = decltype(zero);
                for (int i = 0; i < n; ++i) {
                    T value;
                    // Copied bytewise because the strip is a plain byte address that need not be
                    // aligned for T.
                    std::memcpy(&value, strip + static_cast<std::size_t>(i) * sizeof(T), sizeof(T));
                    m_points[static_cast<std::size_t>(i)] = DataToDevice(i + 1 + shift, static_cast<double>(value));
                }
            });
            ++m_rebuilds;
        }
    }
    DrawProfile(dc);
    const double x = info->m_cursor.x + (image ? 0.5 : 0.0);
    DrawCursorLine(DataToDevice(x, 0.0).x(), target.top() + target.height(), dc);
}

// ---- vertical section ----

CVXSectView::CVXSectView()
{
    m_paneKind = KIND_VERTICAL;
}

// Builds one point per displayed curve from the value at the cursor's x pixel. Intensity runs
// along x here, so the mapping and the zoom handling are those of the horizontal section with the
// axes exchanged.
void CVXSectView::OnDraw(gdi::CDC* dc)
{
    QRect target;
    if (!BeginPaint(dc, target)) return;
    CDispInfo* info = GetDispInfo();
    const bool image = info->IsImage() != 0;
    const int step = CurveStepOf(*info);
    info->m_dataStep.y = step;
    const int count = CurveCountOf(*info);
    // The visible range may run downwards. From 20 to 1 with step 2 the curves are 20, 18, 16 and
    // so on.
    const int signedStep = info->m_visibleLow.y > info->m_visibleHigh.y ? -step : step;
    const int pixel = info->m_cursor.indexX;
    const bool stale = info->IsBitmapStale() != 0;
    if (!m_sizesValid || pixel != m_cached || stale) {
        FrameReader reader(GetDocument());
        // Without readable frames nothing is changed, neither points nor m_cached nor
        // m_sizesValid, so the old profile is drawn and a later paint tries again.
        if (reader.Usable()) {
            double high = info->m_intensity.high, low = info->m_intensity.low;
            WidenEqualLimits(high, low);
            CDRect world(high, info->m_visibleLow.y, low, info->m_visibleHigh.y);
            if (!image)
                std::swap(world.top, world.bottom); // the first curve at the bottom
            else
                target.translate(GetScrollPosition().x() - 1, 0);
            const double keptZoom = info->m_zoomX;
            info->m_zoomX = 1.0;
            const BOOL moved = SetMapping(world, DRECT32{target.left(), target.top(), target.left() + target.width(),
                                                         target.top() + target.height()});
            info->m_zoomX = keptZoom;
            // Another x pixel is another profile, whatever else stayed.
            if (moved || stale || !m_sizesValid || pixel != m_cached) {
                m_cached = pixel;
                const int last = reader.LastReady();
                const int cursorFrame = info->GetCursorPixel();
                const int cursorStrip = info->GetCursorStrip();
                const double shift = image ? 0.5 : 0.0;
                m_points.clear();
                m_points.reserve(static_cast<std::size_t>(count));
                int c = Truncate(info->m_visibleLow.y);
                for (int k = 0; k < count; ++k, c += signedStep) {
                    // When strips are plotted, c counts strips of the cursor's frame; otherwise c
                    // counts frames and the cursor's strip is read in each.
                    int frame = info->m_plotFrame ? cursorFrame : c;
                    const int strip = info->m_plotFrame ? c : cursorStrip;
                    // The profile ends with one point past the finished frames that repeats the
                    // last finished value. With last = 6 and curves 1, 3, 5, 7, the point at 7
                    // takes frame 6 and the loop stops.
                    const bool end = last > 0 && frame > last;
                    if (end) frame = last;
                    const CDataBlock* block = reader.Frame(frame);
                    // A frame that cannot be read is plotted as 0, which keeps the points in step
                    // with the curves.
                    const double value = block ? GetPixel(block, pixel, strip) : 0.0;
                    m_points.push_back(DataToDevice(value, c + shift));
                    if (end) break;
                }
                ++m_rebuilds;
            }
            m_sizesValid = 1;
        }
    }
    DrawProfile(dc);
    // Uses the half-pixel shift of the points in an image, and the curve index itself otherwise.
    const double y = image ? info->m_cursor.y + 0.5 : static_cast<double>(info->m_cursor.indexY);
    DrawCursorLine(DataToDevice(0.0, y).y(), target.left() + target.width(), dc);
}

// Image view: the display bitmap painted under the document's data mutex (taken
// without waiting), zoom, palette and intensity-table switches, clipboard. Empty pane.
// User-interface thread only.
#include "display/ImageView.h"

#include "display/DataMutexTry.h"
#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "display/DocumentPixels.h"
#include "display/DrawObjects.h"
#include "display/PictureGrid.h"
#include "display/SelectionTracker.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/gdi/Clipboard.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Kernel.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>

using namespace fw;

IMPLEMENT_DYNCREATE(CImageView, CPaneView)

namespace {

constexpr UINT kWmRenderFormat = 0x0305;
constexpr UINT kWmRenderAllFormats = 0x0306;
constexpr unsigned kClipFormats[] = {gdi::CF_DIB, gdi::CF_BITMAP, gdi::CF_PALETTE};

int Truncate(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

CImageView::CImageView()
{
    m_paneKind = KIND_BOTH;
    MapCommand(ID_EDIT_COPY, [this] { CopyToClipboard(); });
}

CImageView::~CImageView() = default;

CDRect CImageView::VisibleBox() const
{
    CDispInfo* info = GetDispInfo();
    if (!info) return {};
    return CDRect(info->m_visibleLow.x, info->m_visibleLow.y, info->m_visibleHigh.x, info->m_visibleHigh.y);
}

bool CImageView::EnsureDisplayDib(QSize frame)
{
    CDispInfo* info = GetDispInfo();
    if (!info || frame.width() <= 0 || frame.height() <= 0) return false;
    if (m_dib && m_dibSize == frame) return true;
    // A reused run document may come back with another binning: a bitmap of the old
    // size would show a stale, cut picture, so it is made again at the new size.
    auto dc = gdi::CDC::CreateMemoryDC(QSize(1, 1));
    auto dib = std::make_unique<CDisplayDib>(dc.get(), frame.width(), frame.height(), info->m_paletteType);
    if (!dib->IsValid()) return false;
    const bool resized = m_dib != nullptr;
    m_dib = std::move(dib);
    m_dibSize = frame;
    info->SetDisplayDib(m_dib.get());
    if (CPellamDoc* doc = GetDocument()) info->UpdateLut(PellamDisplayDocument(doc));
    info->SetBitmapStale(1);
    if (resized) {
        m_sizesValid = 0;
        const QSize size = QSize(Truncate(frame.width() * info->m_zoomX), Truncate(frame.height() * info->m_zoomY))
                               .expandedTo(QSize(10, 10));
        if (!info->m_autoZoom)
            SetScaleToFitSize(size);
        else
            SetScrollSizes(MM_TEXT_MAP, size);
    }
    return true;
}

void CImageView::OnInitialUpdate()
{
    // Every paint covers the whole client (the picture, the erase around it, or the erase
    // of all without a bitmap): the windows beneath need not be painted first, which at a
    // maximised 1:1 picture cost more than the picture itself.
    if (QWidget* widget = GetSafeHwnd()) widget->setAttribute(Qt::WA_OpaquePaintEvent);
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (info && doc && HoldsPixels(doc)) {
        if (!m_dib) EnsureDisplayDib(GetFrameSize());
        info->UpdateLut(PellamDisplayDocument(doc));
    }
    CPaneView::OnInitialUpdate();
}

void CImageView::OnDraw(gdi::CDC* dc)
{
    if (!dc) return;
    m_finishedShown = 0;
    if (!dc->IsPrinting()) m_pictureRect = QRect();
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!info || !doc || !HoldsPixels(doc)) {
        CPaneView::EraseBackground(dc);
        return;
    }
    int frameIndex = info->GetCursorPixel();
    // While a run stores into the document the picture follows the last finished
    // frame, as the graph does, so the frames are seen as they arrive.
    int32_t storing = 0, last = 0;
    if (doc->GetParam(DM_STOREFLAG, storing) == DOC_DONE && storing != 0 &&
        doc->GetParam(DM_LASTFRAMERDY, last) == DOC_DONE && std::max(1, last) != frameIndex) {
        frameIndex = std::max(1, last);
        info->SetCursorZ(frameIndex);
        // Following the run is not a cursor move of the user's: nothing is recorded.
        m_lastCursorY = info->m_cursor.indexY;
        m_lastCursorZ = info->m_cursor.indexZ;
        info->SetBitmapStale(1);
    }
    // A finished frame of a run that stores each frame once is never written again: it is
    // read without the document's mutex, so the paint neither waits for the run nor holds
    // it up, and a busy run does not leave the picture behind.
    CDataBlock finished;
    if (PeekFinishedFrame(frameIndex, finished)) {
        if (!m_sizesValid) {
            SetMapping(VisibleBox(), DRECT32{0, 0, m_dibSize.width() - 1, m_dibSize.height() - 1});
            m_sizesValid = 1;
        }
        ShowFrame(dc, finished.data, finished.pixelType, m_dibSize, nullptr);
        if (PaintsWholePicture(dc)) m_finishedShown = frameIndex;
        return;
    }
    std::optional<DataMutexTry> lock(std::in_place, doc->GetFileMutex());
    if (!lock->Held()) {
        // The acquisition is writing: the last picture stays as it was, no document
        // data is read and the next update paints the new frame.
        if (m_dib) {
            DRECT32 dest, source;
            if (m_dibBehind && PictureRects(m_dibSize, dest, source) &&
                m_dib->RepaintSample(*dc, dest, source, info->m_zoomX, info->m_zoomY))
                EraseAround(dc, &dest, &source);
            else
                PaintPicture(dc, m_dibSize);
        }
        return;
    }
    const CDataBlock* block = frameIndex >= 1 ? doc->GetFramePointer(static_cast<uint32_t>(frameIndex), FALSE) : nullptr;
    if (!block || !block->data || block->points == 0 || block->strips == 0) {
        CPaneView::EraseBackground(dc);
        return;
    }
    const QSize frame(static_cast<int>(block->points), static_cast<int>(block->strips));
    if (!EnsureDisplayDib(frame)) {
        CPaneView::EraseBackground(dc);
        return;
    }
    if (!m_sizesValid) {
        SetMapping(VisibleBox(), DRECT32{0, 0, frame.width() - 1, frame.height() - 1});
        m_sizesValid = 1;
    }
    // UpdateLut may have re-pointed the document's block: take it again.
    block = doc->GetFramePointer(static_cast<uint32_t>(frameIndex), FALSE);
    if (!block) {
        PaintPicture(dc, frame);
        PaintOverlays(dc);
        return;
    }
    ShowFrame(dc, block->data, block->pixelType, frame, &lock);
}

bool CImageView::PaintsWholePicture(gdi::CDC* dc) const
{
    QPainter* painter = dc->Painter();
    QPaintEngine* engine = painter && painter->isActive() ? painter->paintEngine() : nullptr;
    // Only a paint into the window's own surface shows on the screen (not a render elsewhere).
    QBackingStore* surface = GetSafeHwnd() ? GetSafeHwnd()->backingStore() : nullptr;
    if (!engine || !surface || engine->paintDevice() != surface->paintDevice() || painter->hasClipping() ||
        dc->IsPrinting() || m_pictureRect.isEmpty())
        return false;
    // The paint's region is in the coordinates of the surface painted, into which the
    // client's painter may be redirected by its place in the window.
    const QRegion region = engine->systemClip();
    const QPointF redirect =
        painter->deviceTransform().map(QPointF(0, 0)) - painter->combinedTransform().map(QPointF(0, 0));
    return region.isEmpty() || (QRegion(m_pictureRect) - region.translated(-redirect.toPoint())).isEmpty();
}

void CImageView::InvalidateChangedData()
{
    // The run announces every frame it stores, and a paint may already have shown the frame
    // announced (it reads the newest finished frame, which may be newer than the one that
    // asked for it). A finished frame is never written again, so painting it again would
    // only cost a whole paint the next frame may have to wait for.
    CDataBlock finished;
    if (m_finishedShown != 0 && PeekFinishedFrame(m_finishedShown, finished)) return;
    // Only the picture shows the data: the background around it, and what the overlays draw
    // there, stay as they are (a margin of a pixel allows for rounding at its edges).
    QWidget* widget = GetSafeHwnd();
    if (widget && !m_pictureRect.isEmpty())
        widget->update(m_pictureRect.adjusted(-1, -1, 1, 1));
    else
        Invalidate(TRUE);
}

bool CImageView::PeekFinishedFrame(int frameIndex, CDataBlock& finished) const
{
    CPellamDoc* doc = GetDocument();
    int32_t storing = 0, last = 0, accums = 0;
    return m_dib && doc && doc->GetParam(DM_STOREFLAG, storing) == DOC_DONE && storing != 0 &&
           doc->GetParam(DM_LASTFRAMERDY, last) == DOC_DONE && last >= 1 && frameIndex == last &&
           doc->GetParam(DM_ACCUMS, accums) == DOC_DONE && accums == 1 &&
           doc->PeekFrame(uint32_t(frameIndex), finished) &&
           QSize(int(finished.points), int(finished.strips)) == m_dibSize;
}

void CImageView::CatchUpBitmap()
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!m_dibBehind || !m_dib || !info || !doc) return;
    const int frameIndex = info->GetCursorPixel();
    auto fill = [&](const CDataBlock& block) {
        if (!block.data || QSize(int(block.points), int(block.strips)) != m_dibSize) return;
        m_dib->Fill(block.data, block.pixelType, m_dibSize.width(), m_dibSize.height(), info->m_brightness,
                    info->m_contrast, info->m_intensity.low);
        m_dibBehind = false;
    };
    CDataBlock finished;
    if (PeekFinishedFrame(frameIndex, finished)) {
        fill(finished);
        return;
    }
    DataMutexTry lock(doc->GetFileMutex());
    if (!lock.Held()) return; // the bitmap's older picture goes
    if (const CDataBlock* block =
            frameIndex >= 1 ? doc->GetFramePointer(uint32_t(frameIndex), FALSE) : nullptr)
        fill(*block);
}

void CImageView::ShowFrame(gdi::CDC* dc, const void* data, int dataType, QSize frame,
                           std::optional<DataMutexTry>* lock)
{
    CDispInfo* info = GetDispInfo();
    const bool stale = info->SetBitmapStale(0) != 0;
    DRECT32 dest, source;
    const bool shown = PictureRects(frame, dest, source);
    // Straight from the frame where the bitmap can sample it: only the pixels the window
    // shows are read, and the mutex is let go once they are copied.
    if (shown && m_dib->SampleFrame(*dc, dest, source, data, dataType, frame.width(), frame.height(),
                                    lock != nullptr, info->m_zoomX, info->m_zoomY)) {
        if (lock) lock->reset();
        m_dib->PaintSample(*dc, info->m_brightness, info->m_contrast, info->m_intensity.low);
        m_dibBehind = true;
    } else {
        if (stale || m_dibBehind) {
            m_dib->Fill(data, dataType, frame.width(), frame.height(), info->m_brightness, info->m_contrast,
                        info->m_intensity.low);
            m_dibBehind = false;
        }
        if (lock) lock->reset(); // the bitmap holds the frame now
        if (shown) m_dib->PaintZoomed(*dc, dest, source, info->m_zoomX, info->m_zoomY);
    }
    EraseAround(dc, shown ? &dest : nullptr, &source);
    PaintOverlays(dc);
}

void CImageView::PaintOverlays(gdi::CDC* dc)
{
    if (m_roiMode) {
        PrepareTracker();
        m_tracker->m_rect.NormalizeRect();
        m_tracker->Draw(dc);
    }
    DrawCursor(dc);
    if (m_userDraw) m_userDraw->DrawAll(this, dc, GetDispInfo());
}

void CImageView::PaintPicture(gdi::CDC* dc, QSize frame)
{
    DRECT32 dest, source;
    const bool shown = m_dib && PictureRects(frame, dest, source);
    if (shown) {
        const CDispInfo* info = GetDispInfo();
        m_dib->PaintZoomed(*dc, dest, source, info->m_zoomX, info->m_zoomY);
    }
    EraseAround(dc, shown ? &dest : nullptr, &source);
}

BOOL CImageView::EraseBackground(gdi::CDC* dc)
{
    // With a bitmap the paint erases only around the picture (EraseAround): erasing under
    // it first would write every shown pixel twice.
    return m_dib ? TRUE : CPaneView::EraseBackground(dc);
}

void CImageView::EraseAround(gdi::CDC* dc, const DRECT32* dest, const DRECT32* source)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    CDispInfo* info = GetDispInfo();
    if (!painter || !painter->isActive() || dc->IsPrinting()) return;
    QRegion around(GetClientRect());
    if (dest && source) {
        // The device pixels the picture covers: centres inside its mapped rectangle (an
        // unscaled picture lands at the source's top, as Paint puts it).
        const bool unscaled = source->Width() == dest->Width() && source->Height() == dest->Height();
        const QRectF r = painter->transform().mapRect(
            QRectF(dest->left, unscaled ? source->top : dest->top, dest->Width(), dest->Height()));
        auto first = [](double edge) { return static_cast<int>(std::ceil(edge - 0.5)); };
        m_pictureRect = QRect(QPoint(first(r.left()), first(r.top())),
                              QPoint(first(r.right()) - 1, first(r.bottom()) - 1)) &
                        GetClientRect();
        around -= m_pictureRect;
    }
    if (around.isEmpty()) return;
    const gdi::COLORREF colour = info ? info->GetColor(false, CDispInfo::COL_BACKGROUND) : 0xFFFFFF;
    painter->save();
    painter->resetTransform();
    for (const QRect& part : around)
        dc->FillSolidRect(part, colour);
    painter->restore();
}

bool CImageView::PictureRects(QSize frame, DRECT32& dest, DRECT32& source) const
{
    CDispInfo* info = GetDispInfo();
    if (!info) return false;
    const double zx = info->m_zoomX;
    const double zy = info->m_zoomY;
    source = DRECT32{0, 0, frame.width(), frame.height()};
    if (!(zx > 0.0 && zy > 0.0)) {
        const QSize total = GetTotalSize();
        dest = DRECT32{0, 0, total.width(), total.height()};
        return true;
    }
    // The picture covers frame x zoom from the top left, whatever the client: stretched to a
    // client that the window's geometry made larger, it would no longer sit under its axes and
    // its readout. Only the part the client area shows is painted (at zoom 1 too: a 2048 x 2048
    // frame in a smaller window is converted only where it is seen), and its edges lie on the
    // picture's grid, so a paint of any part shows each pixel where the readout finds it.
    using picture_grid::FirstDeviceOf;
    using picture_grid::PixelAt;
    const QPoint pos = GetDeviceScrollPosition();
    const QRect client = GetClientRect();
    source.left = std::clamp(PixelAt(pos.x(), zx), 0, frame.width());
    source.top = std::clamp(PixelAt(pos.y(), zy), 0, frame.height());
    source.right = std::clamp(PixelAt(pos.x() + std::max(client.width(), 1) - 1, zx) + 1, 0, frame.width());
    source.bottom =
        std::clamp(PixelAt(pos.y() + std::max(client.height(), 1) - 1, zy) + 1, 0, frame.height());
    if (source.IsEmpty()) return false;
    dest = DRECT32{FirstDeviceOf(source.left, zx), FirstDeviceOf(source.top, zy),
                   FirstDeviceOf(source.right, zx), FirstDeviceOf(source.bottom, zy)};
    return !dest.IsEmpty();
}

void CImageView::RefreshData()
{
    Invalidate(FALSE);
    if (CDispInfo* info = GetDispInfo()) info->SetBitmapStale(1);
}

int CImageView::ZoomIn(QPoint* scrollOut)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return 0;
    const QSize frame = GetFrameSize();
    if (!m_sizesValid) {
        if (frame.width() <= 0 || frame.height() <= 0) return 0;
        SetMapping(VisibleBox(), DRECT32{0, 0, frame.width() - 1, frame.height() - 1});
        m_sizesValid = 1;
    }
    const double oldX = info->m_zoomX;
    const double oldY = info->m_zoomY;
    double zx = oldX, zy = oldY;
    const QRect client = GetClientRect();
    if (!info->m_roiBoxOn) {
        zx *= 1.2;
        zy *= 1.2;
    } else {
        const DRECT32 roi = DataToDeviceRect(info->m_roi.box);
        const double rw = client.width() > 0 ? std::abs(roi.Width()) / static_cast<double>(client.width()) : 0.0;
        const double rh = client.height() > 0 ? std::abs(roi.Height()) / static_cast<double>(client.height()) : 0.0;
        const double f = std::min(rw, rh);
        if (f > 0.0) {
            zx /= f;
            zy /= f;
        }
    }
    const double maxSide = std::max(1, std::max(frame.width(), frame.height()));
    const gdi::ScreenMetrics screen = gdi::CurrentScreenMetrics();
    for (double* z : {&zx, &zy}) {
        if (*z <= 0.0001) *z = 0.0001;
        if (*z > 30000.0 / maxSide) *z = 30000.0 / maxSide; // the picture stays within 30000 pixels
        if (screen.bitsPerPixel > 8) {
            if (screen.width >= 800 && screen.width <= 1023 && *z > 40.0) *z = 40.0;
            if (screen.width >= 1024 && *z > 20.0) *z = 20.0;
        }
    }
    if (zx == oldX && zy == oldY) return 0;

    info->m_autoZoom = 1;
    if (oldX != 0.0) m_scaleX *= zx / oldX;
    if (oldY != 0.0) m_scaleY *= zy / oldY;
    info->m_zoomX = zx;
    info->m_zoomY = zy;
    const QSize total(Truncate(frame.width() * zx), Truncate(frame.height() * zy));
    SetScrollSizes(MM_TEXT_MAP, total);
    ResizeParentToFit(TRUE);

    // Centre the ROI box, or else the cursor.
    QPoint centre;
    if (info->m_roiBoxOn) {
        const CDRect& b = info->m_roi.box;
        centre = DataToDevice((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
    } else {
        centre = DataToDevice(info->m_cursor.x + 0.5, info->m_cursor.y + 0.5);
    }
    const QRect now = GetClientRect();
    const QPoint target(std::clamp(centre.x() - now.width() / 2, 0, std::max(0, total.width() - now.width())),
                        std::clamp(centre.y() - now.height() / 2, 0, std::max(0, total.height() - now.height())));
    if (scrollOut)
        *scrollOut = target;
    else
        ScrollToPosition(target);
    SetTrackerOn(0);
    return 1;
}

int CImageView::ZoomOut()
{
    CDispInfo* info = GetDispInfo();
    CDRect* entry = info ? info->GetFirstROI() : nullptr;
    if (!entry) return 0;
    const QSize frame = GetFrameSize();
    const QSize size(Truncate(frame.width() * entry->right), Truncate(frame.height() * entry->bottom));
    if (!info->m_autoZoom)
        SetScaleToFitSize(size);
    else
        SetScrollSizes(MM_TEXT_MAP, size);
    m_sizesValid = 0;
    SetTrackerOn(0);
    return 1;
}

int CImageView::RealizePalette(BOOL foreground)
{
    return RealizeDibPalette(m_dib.get(), foreground);
}

void CImageView::TogglePaletteType()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    if (info->m_paletteType == 0)
        info->m_paletteType = 1;
    else if (info->m_paletteType == 1)
        info->m_paletteType = 0;
    if (m_dib) m_dib->SetPaletteType(info->m_paletteType);
    RealizePalette(TRUE);
    Invalidate(FALSE);
}

void CImageView::SetPaletteType(int type)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    info->m_paletteType = type;
    if (m_dib) m_dib->SetPaletteType(type);
    RealizePalette(TRUE);
}

void CImageView::NextLutShape()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    const int s = info->m_paletteShape;
    SetLutShape(s >= 0 && s < 4 ? s + 1 : s == 4 ? 0 : 4);
}

void CImageView::SetLutShape(int shape)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    info->m_paletteShape = shape;
    if (m_dib) {
        if (CPellamDoc* doc = GetDocument()) info->UpdateLut(PellamDisplayDocument(doc));
    }
    info->SetBitmapStale(1);
    Invalidate(FALSE);
}

void CImageView::CopyToClipboard()
{
    if (!m_dib) return;
    CatchUpBitmap();
    const QSize frame = m_dibSize;
    CDRect region;
    GetRegion(&region);
    m_lastClipRegion = region.ToRect();
    m_dib->CopyToClipboard(GetSafeHwnd(), frame.width(), frame.height(), m_lastClipRegion);
}

BOOL CImageView::OnRenderFormat(UINT format)
{
    if (!m_dib) return FALSE;
    const gdi::ClipboardData data = m_dib->RenderFormat(format);
    if (data.IsEmpty()) return FALSE;
    gdi::Clipboard::SetData(format, data);
    return TRUE;
}

void CImageView::OnRenderAllFormats()
{
    if (!m_dib) return;
    gdi::Clipboard::Empty();
    for (unsigned format : kClipFormats) OnRenderFormat(format);
}

BOOL CImageView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_ERASEBKGND:
        if (pResult) *pResult = TRUE;
        return TRUE;
    case kWmRenderFormat:
        OnRenderFormat(static_cast<UINT>(wParam));
        if (pResult) *pResult = 0;
        return TRUE;
    case kWmRenderAllFormats:
        OnRenderAllFormats();
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        // The window's display parameters must not keep a bitmap that goes with this view.
        if (CDispInfo* info = GetDispInfo(); info && info->GetDisplayDib() == m_dib.get()) info->SetDisplayDib(nullptr);
        break;
    default: break;
    }
    return CPaneView::OnWndMsg(message, wParam, lParam, pResult);
}

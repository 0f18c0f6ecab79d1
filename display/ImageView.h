// CImageView: the main pane of a data window that shows an image. Draws the frame at
// the cursor's frame index through its own display bitmap, zoomed and scrolled, with
// the ROI tracker, the cursor and the drawing objects on top; puts the picture on the
// clipboard. Paints only when it gets the document's data mutex without waiting.
// User-interface thread only.
#pragma once

#include "display/DataMutexTry.h"
#include "display/PaneView.h"

#include <QRect>

#include <memory>
#include <optional>

class CDataBlock;
class CDisplayDib;

class CImageView : public CPaneView
{
    DECLARE_DYNCREATE(CImageView)
public:
    CImageView();
    ~CImageView() override;

    void OnInitialUpdate() override;
    void OnDraw(gdi::CDC* dc) override;
    void RefreshData() override;
    int ZoomIn(QPoint* scrollOut = nullptr) override;
    // Reads the head entry of the window's ROI list as the zoom history the data window's
    // Zoom In pushes: left and top the scroll position, right and bottom the x and y zoom
    // to return to.
    int ZoomOut() override;
    void InvalidateChangedData() override;

    // Palette and intensity-table operations of the data window.
    int RealizePalette(BOOL foreground);
    void TogglePaletteType();
    void SetPaletteType(int type);
    void NextLutShape();
    void SetLutShape(int shape);

    // Edit Copy: announces the picture (ROI box or visible area) for delayed rendering.
    void CopyToClipboard();
    // Renders one announced format and places it; FALSE when it could not be rendered.
    BOOL OnRenderFormat(UINT format);
    void OnRenderAllFormats();
    // The clipboard source rectangle of the last CopyToClipboard (whole pixels).
    DRECT32 GetLastClipboardRegion() const { return m_lastClipRegion; }

    CDisplayDib* GetDisplayDib() const { return m_dib.get(); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // (Re)creates the bitmap when there is none or the frame size changed; TRUE when a
    // bitmap of the document's frame size exists afterwards.
    bool EnsureDisplayDib(QSize frame);
    CDRect VisibleBox() const;
    // The destination (scroll units) and the frame's source rectangle of the part of the
    // picture the client shows; false when it shows none.
    bool PictureRects(QSize frame, DRECT32& dest, DRECT32& source) const;
    // Blits the bitmap (a frame of that size) into the part of the picture the client shows.
    void PaintPicture(gdi::CDC* dc, QSize frame);
    // Paints the frame, then the overlays; lock, when given, is released as soon as the
    // frame's pixels are no longer read.
    void ShowFrame(gdi::CDC* dc, const void* data, int dataType, QSize frame,
                   std::optional<DataMutexTry>* lock);
    // A run's finished frame that is never written again, readable without the mutex.
    bool PeekFinishedFrame(int frameIndex, CDataBlock& finished) const;
    // Whether this paint reaches every pixel of the picture (not a partial expose or a print).
    bool PaintsWholePicture(gdi::CDC* dc) const;
    // Direct paints leave the bitmap's pixels behind the screen; the clipboard renders from
    // them, so they are filled from the shown frame first where it can be read without waiting.
    void CatchUpBitmap();
    BOOL EraseBackground(gdi::CDC* dc) override;
    // Fills the client's background colour where the picture (dest and source as Paint takes
    // them; none: nothing) leaves it uncovered, on screens and images.
    void EraseAround(gdi::CDC* dc, const DRECT32* dest, const DRECT32* source);
    // The tracker, the cursor and the drawing objects over the picture.
    void PaintOverlays(gdi::CDC* dc);

    std::unique_ptr<CDisplayDib> m_dib;
    QSize m_dibSize;
    // The bitmap's pixels hold an older frame than the screen: direct paints leave them.
    bool m_dibBehind = false;
    // The run's finished frame the last paint showed over the whole picture (0: none).
    int m_finishedShown = 0;
    // The client pixels the picture covered at the last paint (empty: none, or not known).
    QRect m_pictureRect;
    DRECT32 m_lastClipRegion;
};

// CSelectionTracker: the rubber-band rectangle with which the user marks the ROI box of
// a pane (or a span of the colour bar). A rectangle tracker with handles, hit tests and
// move / resize / rubber-band drags, whose rectangle stays inside limits and is reported
// to the owner pane as the window's ROI box at every step, and which can carry an
// in-place edit for a label. User-interface thread only.
//
// Drags are not a modal loop: the owner feeds the press, the moves and the release
// (BeginTrack / TrackTo / EndTrack), so input, paints and tests keep running meanwhile.
#pragma once

#include "display/DRect.h"

#include <QPoint>
#include <QPlainTextEdit>
#include <QPointer>

class CPaneView;


namespace gdi {
class CDC;
}

class CSelectionTracker
{
public:
    // Style bits (those of the window's ROI record).
    enum StyleFlags : int
    {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    // Hit codes.
    enum TrackerHit : int
    {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8
    };
    static constexpr int kEditId = 2323;

    explicit CSelectionTracker(CPaneView* owner = nullptr);
    virtual ~CSelectionTracker();
    CSelectionTracker(const CSelectionTracker&) = delete;
    CSelectionTracker& operator=(const CSelectionTracker&) = delete;

    // --- the rectangle tracker's state ---
    DRECT32 m_rect;
    int m_nStyle = 0;
    int m_nHandleSize = 4;
    QSize m_sizeMin{4, 4};

    void SetLimits(const DRECT32& limits) { m_limits = limits; }
    const DRECT32& GetLimits() const { return m_limits; }
    // The limits become the owner's client rectangle.
    void LimitToOwner();
    // right, then left, into the limits' columns; top, then bottom, into its rows.
    void ClampToLimits(DRECT32& rect) const;

    int HitTest(QPoint point) const;
    // Mouse cursor shape for the point; TRUE when the tracker set one.
    bool SetCursor(QPoint point) const;
    void Draw(gdi::CDC* dc);
    virtual void DrawTrackerRect(const DRECT32& rect, gdi::CDC* dc);
    // Clamps, adjusts for the dragged handle, and gives the owner the new ROI box.
    virtual void AdjustRect(int handle, DRECT32& rect);
    // Moves the rectangle by minus the point (the view scrolled by it).
    void ScrollBy(QPoint point);

    // --- drags: move or resize from a hit, or a rubber band from a point ---
    // FALSE when the point hits nothing (no drag starts).
    bool BeginTrack(QPoint point);
    void BeginRubberBand(QPoint point);
    void TrackTo(QPoint point);
    // Ends the drag; TRUE when the rectangle changed.
    bool EndTrack(QPoint point);
    bool IsTracking() const { return m_trackHandle != hitNothing; }
    QPoint TrackStart() const { return m_trackStart; }

    // --- in-place edit of a label ---
    // Creates the edit (owned by the caller) as a child of the owner over the rectangle
    // shrunk by one pixel; FALSE without an edit or an owner window.
    bool CreateEdit(QPlainTextEdit* edit);
    QPlainTextEdit* GetEdit() const { return m_edit.data(); }

private:
    DRECT32 HandleRect(int handle) const;
    // A resize keeps at least m_sizeMin; a move keeps its size anyway.
    void KeepMinimumSize(int handle, DRECT32& rect) const;
    void MoveEdit();

    DRECT32 m_limits;
    CPaneView* m_owner = nullptr;
    QPointer<QPlainTextEdit> m_edit;
    int m_trackHandle = hitNothing;
    QPoint m_trackStart;
    DRECT32 m_trackStartRect;
};

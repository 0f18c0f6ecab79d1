// C3DView: the main pane of a data window that shows the data as curves: one curve (a
// graph) or a stack of curves drawn front to back as a waterfall with hidden lines
// removed, marker curves, the cursor curve and user curve colours, with the focus
// figures over a graph.
//
// The curves are rendered into the view's own image, a slice of curves per timer tick
// within a small time budget; each slice takes the document's data mutex without
// waiting (busy: the next tick tries again) and releases it before it returns. The
// paint only shows that image and draws the cursor, the ROI box, the drawing objects
// and the prompts over it, so no paint ever processes events. Printing renders all
// curves in one pass. User-interface thread only.
#pragma once

#include "display/DRect.h"
#include "display/HorizonRenderer.h"
#include "display/PaneView.h"

#include <QImage>
#include <array>
#include <memory>
#include <vector>

class CDispInfo;
class CFocusHelp;
class CDataBlock;

// Sent to the active view of the active data window before a run stops: the render
// starts again from the front curve.
constexpr fw::UINT WM_ABORT_3D_DRAW = 0x802B;

// The curve geometry the graph view and the panes beside it (axes, vertical section)
// share: the curve step (1 .. span of the visible y range), the number of curves, and
// the device rectangle of curve k (0 = front) in a client of that size, shifted along
// the Z axis offsets when there is more than one curve.
int CurveStepOf(const CDispInfo& info);
int CurveCountOf(const CDispInfo& info);
DRECT32 CurveRectOf(const CDispInfo& info, QSize client, int curve);

class C3DView : public CPaneView
{
    DECLARE_DYNCREATE(C3DView)
public:
    C3DView();
    ~C3DView() override;

    // --- pane operations ---
    void OnInitialUpdate() override;
    void OnDraw(gdi::CDC* dc) override;
    void OnUpdate(fw::CView* sender, LPARAM hint, fw::CObject* hintObject) override;
    void DrawCursor(gdi::CDC* dc) override;
    void MoveCursor(int direction, int repeat) override;
    int ZoomIn(QPoint* scrollOut = nullptr) override;
    int ZoomOut() override;
    int ZoomFull() override;

    // Stops the render where it is. With flag 0 (the message form) a fresh render is
    // wanted and the whole view is invalidated; with 1 the caller refreshes (or, for
    // Escape, leaves the curves drawn so far).
    void AbortDrawing(int flag);
    // The device rectangle of curve k (0 = front) for the window's present state and
    // client size; also installs it as the view's device rectangle.
    DRECT32 GetCurveRect(int curve);

    // --- the render (public for the tests and the benchmarks) ---
    // One slice: TRUE when it drew (the mutex was free), FALSE when it skipped.
    bool RenderSlice();
    // Renders what is left without a time budget; FALSE when the mutex was busy.
    bool FinishRender();
    bool IsRendering() const { return m_rendering; }
    // Curves drawn by the present render, and renders completed since the view began.
    int CurvesDrawn() const { return m_job.curve; }
    int CompletedRenders() const { return m_completedRenders; }
    // WM_ABORT_3D_DRAW messages the view has had.
    int AbortMessages() const { return m_abortMessages; }
    // Slice budget in milliseconds; 0 draws one curve per slice.
    void SetSliceBudget(int ms) { m_sliceBudgetMs = ms; }
    const QImage& BackBuffer() const { return m_back; }
    CFocusHelp* GetFocusHelp() const { return m_focus.get(); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(fw::UINT_PTR id) override;
    void OnPaint() override;

private:
    // Everything that decides the pixels of the rendered curves; a change restarts.
    struct RenderKey
    {
        int width = -1, height = -1;
        int pictureType = 0;
        std::array<double, 6> visible{};
        std::array<double, 2> steps{};
        std::array<double, 4> limits{};
        int usage = 0, plotFrame = 0, hidSurf = 0, hidLine = 0, markCurves = 0, mark3d = 0, markStep = 0;
        int zOffsetX = 0, zOffsetY = 0, zEnd = 0, multiColour = 0, cursorY = 0, cursorZ = 0;
        std::array<gdi::COLORREF, 8> colours{};
        std::vector<gdi::COLORREF> curveColours;
        bool operator==(const RenderKey&) const = default;
    };
    // The geometry and choices of one render, fixed when it starts.
    struct RenderJob
    {
        int curve = 0;      // next curve k
        int curveCount = 0; // N
        int curveStart = 0; // curve index of k = 0
        int curveStep = 1;  // signed
        int xs = 1, xl = 1, xStep = 1, points = 0;
        bool zPrompt = false;
        bool cleared = false;
        bool focusRead = false;
        bool undersides = false;
        bool hiddenLines = false;
        CDRect world;
        std::vector<double> xPositions;
    };

    // The normalisation every paint and render starts with: picture type, cursor,
    // visible range, curve step stored back; FALSE when there is nothing to draw.
    bool PrepareState();
    bool FollowsLastFrame() const;
    RenderKey MakeKey() const;
    bool SetupJob(RenderJob& job) const;
    void StartRender();
    void StopRender();
    void EndRender(bool completed);
    // Draws curve k of the job into the image or onto the device context; FALSE when
    // the render must stop here (a frame not yet acquired).
    bool DrawCurve(const RenderJob& job, int k, QImage* image, gdi::CDC* dc, CHorizonRenderer& renderer,
                   CPellamDoc* doc);
    CDRect WorldRect() const;
    void MapCurve(int k);
    void DrawZAxisPrompt(gdi::CDC* dc);
    void DrawOverlays(gdi::CDC* dc);
    void DrawMarks(gdi::CDC* dc);
    void PrintCurves(gdi::CDC* dc);
    void FillBackground();
    int CurveCount() const;
    bool IsGraphLike() const;
    void EnsureTimer();
    // The key table; TRUE when the key goes on to the base handling.
    bool KeyDown(UINT key);
    bool HandleKey(CDispInfo* info, UINT key);
    void BeginZDrag();
    void ZDragTo(QPoint point);
    void EndZDrag();
    double XSpanToRaw(double v) const;
    double RawToXSpan(double v) const;

    QImage m_back;
    RenderKey m_key;
    bool m_keyValid = false;
    RenderJob m_job;
    CHorizonRenderer m_renderer;
    bool m_rendering = false;
    bool m_renderWanted = true; // a fresh render after the present one (or at the next paint)
    bool m_interrupted = false; // the window is going: no slice runs again
    bool m_timerOn = false;
    bool m_overlayRetry = false;
    bool m_vAxisRefreshPending = true;
    int m_sliceBudgetMs = 8;
    int m_completedRenders = 0;
    int m_abortMessages = 0;
    std::unique_ptr<CFocusHelp> m_focus;
    std::vector<double> m_focusValues;
    int m_focusFirst = 0, m_focusLast = -1;
    std::vector<double> m_values;
    std::vector<QPoint> m_devicePoints;
    std::vector<uint8_t> m_deviceValid;
    // The Z drag: steps saved while coarse curves follow the mouse.
    bool m_zDrag = false;
    double m_savedXStep = 1.0, m_savedCurveStep = 1.0;
};

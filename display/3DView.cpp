// Graph and waterfall view: the render in slices, the curve rectangles, colours and
// data of each curve, the Z-axis prompt and drag, zoom through the window's ROI list,
// keys and the focus figures. User-interface thread only.
#include "display/3DView.h"

#include "display/DataMutexTry.h"
#include "display/DispInfo.h"
#include "display/DocumentPixels.h"
#include "display/DrawObjects.h"
#include "display/FocusHelp.h"
#include "display/SelectionTracker.h"
#include "documents/CalibUnits.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/DC.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace fw;

// Draws a stack of curves, or a single one, into a back image a slice at a time, so input is
// handled between slices. A paint calls PrepareState to bring the window's settings into range,
// compares their key with that of the last render, and starts a new render when they differ or one
// was asked for. Timer ticks then run RenderSlice, which draws curves from m_job until its time
// budget is spent. The paint copies whatever the image holds and lays cursor, ROI box and text
// over it. Pixels are read under the document's file mutex, which is tried and not waited for, so
// a busy document means a later tick.
IMPLEMENT_DYNCREATE(C3DView, CPaneView)

namespace {

constexpr UINT_PTR kRenderTimer = 0x3D;
// Short, so that slices follow one another closely; the message loop gets its turn between two
// ticks.
constexpr UINT kRenderTickMs = 1;
// Device coordinates beyond this are far outside any client; the walk clips them.
constexpr double kDeviceLimit = 1 << 24;

// Drops the fraction toward zero. NaN gives 0 and values beyond int stop at its limits, because
// converting such a double directly is undefined.
int Truncate(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Windows' MulDiv: a * b / c in 64 bits, rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    const int64_t p = int64_t{a} * b;
    const int64_t half = std::abs(int64_t{c}) / 2;
    // The half goes toward the sign of the product before the division truncates: 5 * 1 / 2
    // becomes (5 + 1) / 2 = 3, and -5 * 1 / 2 becomes (-5 - 1) / 2 = -3.
    const int64_t q =
        ((p < 0) != (c < 0)) ? (p - ((p < 0) ? half : -half)) / c : (p + ((p < 0) ? -half : half)) / c;
    return static_cast<int>(q);
}

// With hi below lo the result is lo, a case std::clamp leaves undefined.
int ClampInt(int v, int lo, int hi)
{
    return std::max(lo, std::min(hi, v));
}

} // namespace

// Distance in strips or frames between neighbouring curves, at least 1 and no more than the
// visible span. A step of 10 over a span of 4 becomes 4, which still gives a first and a last
// curve.
int CurveStepOf(const CDispInfo& info)
{
    const int span = Truncate(std::fabs(info.m_visibleLow.y - info.m_visibleHigh.y));
    return std::max(1, Truncate(std::max(1.0, std::min(info.m_dataStep.y, static_cast<double>(span)))));
}

// Both ends count, hence the + 1: visible 1 to 100 is a span of 99, and with a step of 10 this
// gives 99 / 10 + 1 = 10 curves, at 1, 11 and so on up to 91. Equal ends give one curve.
int CurveCountOf(const CDispInfo& info)
{
    const int span = Truncate(std::fabs(info.m_visibleLow.y - info.m_visibleHigh.y));
    return span / CurveStepOf(info) + 1;
}

// Curve 0 is the front one and curve n the back one; the offsets are percentages of the client
// that the stack spreads over. A 400 x 300 client with offsets 20 and 10 and five curves gives dx
// 80, dy 30 and rectangles of 320 x 270: curve 0 at (0, 30), curve 4 at (80, 0). A lone curve
// takes the whole client.
DRECT32 CurveRectOf(const CDispInfo& info, QSize client, int k)
{
    int w = client.width(), h = client.height();
    int xOffset = 0, yOffset = 0;
    const int n = CurveCountOf(info) - 1;
    if (n > 0) {
        const int dx = MulDiv(w, ClampInt(info.m_zOffsetX, -90, 90), 100);
        const int dy = MulDiv(h, ClampInt(info.m_zOffsetY, -90, 90), 100);
        w -= std::abs(dx);
        h -= std::abs(dy);
        // A negative dx mirrors the stack: with dx = -80 and n = 4, curve 0 starts at 80 and curve
        // 4 at 0, so offsets stay non-negative. A negative dy likewise puts curve 0 at the top.
        xOffset = dx >= 0 ? MulDiv(dx, k, n) : MulDiv(dx, k - n, n);
        yOffset = dy >= 0 ? dy - MulDiv(dy, k, n) : -MulDiv(dy, k, n);
    }
    return DRECT32{xOffset, yOffset, xOffset + w, yOffset + h};
}

C3DView::C3DView() : m_focus(std::make_unique<CFocusHelp>(this))
{
    m_paneKind = KIND_BOTH;
}

C3DView::~C3DView()
{
    // With this set, StartRender, RenderSlice, EnsureTimer and OnTimer's render branch do nothing
    // more.
    m_interrupted = true;
    m_rendering = false;
}

// --- state of the window as the render reads it ---

bool C3DView::IsGraphLike() const
{
    CDispInfo* info = GetDispInfo();
    return info && (info->m_pictureType == PELLAM_GRAPH || info->m_mark3d);
}

// True while a run stores into the document and the view shows one curve, or has strips along its
// curve axis (m_plotFrame). PrepareState, MakeKey and DrawCurve treat new frames specially in this
// case.
bool C3DView::FollowsLastFrame() const
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!info || !doc) return false;
    int32_t storing = 0;
    if (doc->GetParam(DM_STOREFLAG, storing) != DOC_DONE || storing == 0) return false;
    return info->m_visibleLow.y == info->m_visibleHigh.y || info->m_plotFrame != 0;
}

// Brings the window's settings into the ranges the render relies on, writing them back into
// CDispInfo. It has to run before MakeKey and SetupJob, which read the corrected values. False
// means there is nothing to draw: no document, no pixels or no frames.
bool C3DView::PrepareState()
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!info || !doc || !HoldsPixels(doc)) return false;
    int32_t frames = 0;
    if (doc->GetParam(DM_FRAMECOUNT, frames) != DOC_DONE || frames == 0) return false;
    if (info->m_multiColour && info->m_curveColours.empty()) info->m_multiColour = 0;
    if (!info->IsImage())
        info->m_pictureType = info->m_visibleLow.y == info->m_visibleHigh.y ? PELLAM_GRAPH : PELLAM_3D;
    ClampCursor(FALSE);
    // While a run stores, a graph (or a stack of strips of one frame) shows the last
    // finished frame, which becomes the cursor's frame.
    if (FollowsLastFrame()) {
        int32_t ready = 0;
        doc->GetParam(DM_LASTFRAMERDY, ready);
        // Before the first frame is finished the count is 0; frame 1 stands in, since frames count
        // from 1.
        const double last = std::max(1, ready);
        if (info->m_plotFrame) {
            // The frame axis is the window's z: its visible part moves with the run.
            info->m_dataSize.z = std::max(info->m_dataSize.z, last);
            if (info->m_visibleLow.z == info->m_visibleHigh.z)
                info->m_visibleLow.z = info->m_visibleHigh.z = last;
            else
                info->m_visibleHigh.z = std::max(info->m_visibleHigh.z, last);
        }
        info->SetCursorZ(static_cast<int>(last));
    }
    // A graph shows one curve, so its visible range along y collapses onto the cursor, kept within
    // the data.
    if (info->m_pictureType == PELLAM_GRAPH) {
        const double y = std::min(info->m_dataSize.y, static_cast<double>(info->m_cursor.indexY));
        info->m_visibleLow.y = info->m_visibleHigh.y = y;
    }
    info->UpdatePixelRange();
    // Comes after the visible range is settled, because the step is limited by its span.
    const int span = Truncate(std::fabs(info->m_visibleLow.y - info->m_visibleHigh.y));
    info->m_dataStep.y = Truncate(std::max(1.0, std::min(info->m_dataStep.y, static_cast<double>(span))));
    // Values set unchecked through SetParam: offsets stay within -90..90, steps at least 1.
    info->m_zOffsetX = ClampInt(info->m_zOffsetX, -90, 90);
    info->m_zOffsetY = ClampInt(info->m_zOffsetY, -90, 90);
    // Written as a negated test so that NaN is replaced as well.
    if (!(info->m_dataStep.x >= 1.0)) info->m_dataStep.x = 1.0;
    return true;
}

// Collects the settings that decide how the curves look. OnDraw restarts the render when this
// differs from m_key, so a setting missing here would change without a redraw, and one that
// changes with each paint would keep a render from finishing.
C3DView::RenderKey C3DView::MakeKey() const
{
    RenderKey k;
    CDispInfo* info = GetDispInfo();
    if (!info) return k;
    const QRect client = GetClientRect();
    k.width = client.width();
    k.height = client.height();
    k.pictureType = info->m_pictureType;
    k.visible = {info->m_visibleLow.x,  info->m_visibleHigh.x, info->m_visibleLow.y,
                 info->m_visibleHigh.y, info->m_visibleLow.z,  info->m_visibleHigh.z};
    k.steps = {info->m_dataStep.x, info->m_dataStep.y};
    k.limits = {info->m_intensity.low, info->m_intensity.high, info->m_xAxisLow, info->m_xAxisHigh};
    k.usage = info->m_calib.usage;
    k.plotFrame = info->m_plotFrame;
    k.hidSurf = info->m_hiddenSurface;
    k.hidLine = info->m_hiddenLine;
    k.markCurves = info->m_markCurves;
    k.mark3d = info->m_mark3d;
    k.markStep = info->m_markStep;
    k.zOffsetX = info->m_zOffsetX;
    k.zOffsetY = info->m_zOffsetY;
    k.zEnd = info->m_zEndActive;
    k.multiColour = info->m_multiColour;
    // The cursor's curve matters to the picture only for a graph, which shows that curve, or with
    // m_mark3d, which colours it. Otherwise 0 keeps cursor moves along y from restarting the
    // render.
    k.cursorY = (info->m_pictureType == PELLAM_GRAPH || info->m_mark3d) ? info->m_cursor.indexY : 0;
    k.cursorZ = info->m_cursor.indexZ;
    if (FollowsLastFrame()) {
        // New frames are data, not a change of view: they never restart a render.
        if (info->m_plotFrame) {
            k.cursorZ = 0;
            k.visible[4] = k.visible[5] = 0.0;
        } else {
            k.cursorY = 0;
            k.visible[2] = k.visible[3] = 0.0;
        }
    }
    k.colours = info->m_colours;
    k.curveColours = info->m_curveColours;
    return k;
}

int C3DView::CurveCount() const
{
    CDispInfo* info = GetDispInfo();
    return info ? CurveCountOf(*info) : 1;
}

// The x range is in pixels without calibration and in calibrated units with it. High intensity is
// the top edge, so larger values land higher on the screen.
CDRect C3DView::WorldRect() const
{
    CDispInfo* info = GetDispInfo();
    if (!info) return {};
    double left = info->m_xAxisLow, right = info->m_xAxisHigh;
    if (info->m_calib.usage == CALIB_OFF) {
        left = info->m_visibleLow.x;
        right = info->m_visibleHigh.x;
    }
    return CDRect(left, info->m_intensity.high, right, info->m_intensity.low);
}

// Besides returning the rectangle this stores its origin and size in the view. DrawCurve calls it
// too, so after curves are drawn the view is left on the last one and MapCurve must be called
// before other drawing.
DRECT32 C3DView::GetCurveRect(int k)
{
    CDispInfo* info = GetDispInfo();
    const QRect client = GetClientRect();
    const DRECT32 rect = info ? CurveRectOf(*info, client.size(), k)
                              : DRECT32{0, 0, client.width(), client.height()};
    m_originX = rect.left;
    m_originY = rect.top;
    m_deviceWidth = rect.Width();
    m_deviceHeight = rect.Height();
    return rect;
}

// Points the view's mapping at curve k's rectangle, so that marks and cursor drawn next land on
// that curve.
void C3DView::MapCurve(int k)
{
    const DRECT32 r = GetCurveRect(k);
    SetMapping(WorldRect(), DRECT32{r.left, r.top, r.right - 1, r.bottom - 1});
    // Graphs draw in client pixels whatever zoom the window keeps for images.
    const CDRect& world = m_world;
    // An empty world range would divide by zero; a scale of 1 stands in.
    m_scaleX = std::fabs(world.Width()) >= 1e-9 ? m_deviceWidth / world.Width() : 1.0;
    m_scaleY = std::fabs(world.Height()) >= 1e-9 ? m_deviceHeight / world.Height() : 1.0;
}

// --- the render ---

bool C3DView::SetupJob(RenderJob& job) const
{
    CDispInfo* info = GetDispInfo();
    if (!info) return false;
    // Starting from a default job drops the progress and flags of the render before.
    job = RenderJob{};
    const int points = std::max(1, Truncate(info->m_dataSize.x));
    const double v0 = info->m_visibleLow.x, v1 = info->m_visibleHigh.x;
    auto clampX = [&](int x) {
        // Limits x to the whole pixels inside the visible range, then to the data. Visible 10.4 to
        // 50.7 gives lo = 11 and hi = 50, so the render covers 11 to 50, 40 points. A range lying
        // between two whole pixels has hi below lo and collapses to lo.
        int lo = Truncate(std::min(v0, v1) + 0.9999999), hi = Truncate(std::max(v0, v1));
        if (hi < lo) hi = lo;
        return ClampInt(ClampInt(x, lo, hi), 1, points);
    };
    job.xs = clampX(Truncate(v0));
    const int xe = clampX(Truncate(v1));
    job.points = std::abs(xe - job.xs) + 1;
    const int span = Truncate(std::fabs(info->m_visibleLow.y - info->m_visibleHigh.y));
    // Must agree with CurveStepOf: the curves are counted here, but GetCurveRect places them by
    // CurveCountOf.
    const int step =
        std::max(1, Truncate(std::max(1.0, std::min(info->m_dataStep.y, static_cast<double>(span)))));
    job.curveCount = span / step + 1;
    // The sign follows the visible range, so on a reversed axis curve 0 still belongs to
    // m_visibleLow.y.
    job.curveStep = info->m_visibleLow.y > info->m_visibleHigh.y ? -step : step;
    job.curveStart = Truncate(info->m_visibleLow.y);
    const int xStep = std::max(1, Truncate(std::max(1.0, info->m_dataStep.x)));
    job.xStep = v0 > v1 ? -xStep : xStep;
    // The last pixel actually drawn, which a step may leave short of the range's end: from 11 with
    // 40 points and a step of 4 this is 11 + 9 * 4 = 47.
    job.xl = job.xs + ((job.points - 1) / xStep) * job.xStep;
    job.world = WorldRect();
    job.zPrompt = info->m_zEndActive != 0;
    job.hiddenLines = info->m_hiddenLine != 0 || job.curveCount == 1;
    job.undersides = info->m_hiddenSurface != 0;
    // Counts the drawn points, first one included: 39 / 4 + 1 = 10 for the same range. The x
    // positions are the same for all curves of the job, so the calibration is worked out once here
    // and not per curve.
    const int drawn = (job.points - 1) / xStep + 1;
    job.xPositions.resize(static_cast<std::size_t>(drawn));
    for (int i = 0; i < drawn; ++i) {
        const double pixel = job.xs + static_cast<double>(i) * job.xStep;
        job.xPositions[static_cast<std::size_t>(i)] =
            info->m_calib.usage == CALIB_OFF ? pixel : info->m_calib.PixelToWavelength(pixel);
    }
    return true;
}

// Starts the render timer unless it already runs or the window is going. OnTimer stops it again
// once there is nothing left to draw.
void C3DView::EnsureTimer()
{
    if (m_timerOn || m_interrupted || !IsWindow()) return;
    SetTimer(kRenderTimer, kRenderTickMs);
    m_timerOn = true;
}

// Restarts from the first curve, discarding a render in progress. It draws nothing itself; the
// timer's ticks do that.
void C3DView::StartRender()
{
    m_rendering = false;
    m_renderWanted = false;
    if (m_interrupted || !PrepareState()) return;
    // Taken after PrepareState has corrected the settings, so the next paint, which corrects them
    // the same way, finds an equal key and lets this render go on.
    m_key = MakeKey();
    m_keyValid = true;
    if (!SetupJob(m_job)) return;
    const QRect client = GetClientRect();
    m_renderer.Begin(client.width(), client.height(), m_job.undersides);
    // First above last marks an empty focus range until DrawCurve reads a row.
    m_focusFirst = 0;
    m_focusLast = -1;
    m_rendering = true;
    if (m_vAxisRefreshPending) {
        m_vAxisRefreshPending = false;
        BroadcastRefresh(PANE_VAXIS);
    }
    EnsureTimer();
}

// Leaves key, image and a wanted render untouched. With an unchanged key the next paint starts
// over only if m_renderWanted is set.
void C3DView::StopRender()
{
    m_rendering = false;
}

// Leaves the rendering state and, if something asked for a render meanwhile, begins the next one
// at once. Completed is false when the render was cut short, and then neither the counter nor the
// focus figures move.
void C3DView::EndRender(bool completed)
{
    m_rendering = false;
    CDispInfo* info = GetDispInfo();
    if (completed) {
        ++m_completedRenders;
        // The focus figures move their search centre once per completed render, and only
        // with a frame read in it.
        if (info && m_focus && m_job.focusRead && info->m_focusShown && info->m_pictureType == PELLAM_GRAPH)
            m_focus->Evaluate(info, m_focusValues, m_focusFirst, m_focusLast);
    }
    Invalidate(FALSE);
    // Requests made during the render end here: however many arrived, one new render follows.
    if (m_renderWanted) StartRender();
}

void C3DView::FillBackground()
{
    CDispInfo* info = GetDispInfo();
    const gdi::COLORREF c = info ? info->GetColor(false, CDispInfo::COL_BACKGROUND) : 0xFFFFFF;
    // A COLORREF keeps red in its lowest byte and blue in the third, so 0x0000FF is pure red.
    m_back.fill(QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                       static_cast<int>((c >> 16) & 0xFF)));
}

// Draws curves until the budget is spent and returns true if it got anywhere. False means no
// render is running, the document has no pixels, or its mutex was taken; in the last case the job
// stays as it is.
bool C3DView::RenderSlice()
{
    if (!m_rendering || m_interrupted) return false;
    CPellamDoc* doc = GetDocument();
    if (!doc || !HoldsPixels(doc)) {
        EndRender(false);
        return false;
    }
    DataMutexTry lock(doc->GetFileMutex());
    if (!lock.Held()) return false; // the run writes: the next tick tries again
    if (m_back.size() != GetClientRect().size())
        m_back = QImage(GetClientRect().size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Clearing waits for the first slice that holds the mutex and not for StartRender, so the old
    // picture stays up until new curves can be drawn.
    if (!m_job.cleared) {
        FillBackground();
        m_job.cleared = true;
    }
    // First and last drawn pixel are also equal when the x step exceeds the range: 3 points with a
    // step of 5 leave a single point, and no line to draw.
    if (m_job.zPrompt || m_job.xs == m_job.xl) {
        // The prompt draws no curves; a one-pixel range has none to draw.
        EndRender(!m_job.zPrompt);
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    while (m_rendering && m_job.curve < m_job.curveCount) {
        if (!DrawCurve(m_job, m_job.curve, &m_back, nullptr, m_renderer, doc)) {
            EndRender(false); // a frame not yet acquired: the curves so far stay
            return true;
        }
        ++m_job.curve;
        // Checked after the curve, so a slice finishes at least one curve even when that alone
        // exceeds the budget.
        if (clock.elapsed() >= m_sliceBudgetMs) break;
    }
    if (m_rendering && m_job.curve >= m_job.curveCount)
        EndRender(true);
    else
        Invalidate(FALSE);
    return true;
}

// Runs the render to its end in one call, with a budget no slice will reach. It also runs through
// a follow-up render that EndRender starts. RenderSlice returning false breaks the loop, so a
// mutex held elsewhere ends the call with false and does not spin.
bool C3DView::FinishRender()
{
    const int budget = std::exchange(m_sliceBudgetMs, 1 << 30);
    bool drew = true;
    while (m_rendering && drew)
        drew = RenderSlice();
    m_sliceBudgetMs = budget;
    return !m_rendering;
}

// Reads one row of the document, maps it to device points and hands it to the renderer, for the
// screen through image or for print through dc. The caller must hold the document's file mutex
// while the row is read. False ends the whole render; a curve without data returns true, so that
// the others are still drawn.
bool C3DView::DrawCurve(const RenderJob& job, int k, QImage* image, gdi::CDC* dc, CHorizonRenderer& renderer,
                        CPellamDoc* doc)
{
    CDispInfo* info = GetDispInfo();
    if (!info || !doc) return false;
    const bool printing = dc && dc->IsPrinting();
    const int c = job.curveStart + k * job.curveStep;
    const int n = job.curveCount;

    CHorizonRenderer::CurveStyle style;
    if (n > 1) {
        // The cursor's own curve is drawn in one colour and without the horizon test, so curves in
        // front do not hide it.
        if (info->m_mark3d && c == info->m_cursor.indexY) {
            style.noHorizonTest = true;
            style.top = style.under = info->GetColor(printing, CDispInfo::COL_ACTIVE3D);
        } else {
            style.noHorizonTest = info->m_hiddenLine != 0;
            const int markStep = std::max(1, info->m_markStep); // never a modulo by zero
            // Counts curves from 1: a mark step of 5 marks k = 4, 9 and 14.
            const bool marker = info->m_markCurves && (k + 1) % markStep == 0;
            style.top = info->GetColor(printing, marker ? CDispInfo::COL_MARKER : CDispInfo::COL_GRAPH);
            style.under =
                info->GetColor(printing, marker ? CDispInfo::COL_MARKER_HIDDEN : CDispInfo::COL_HIDDEN);
        }
    } else {
        // A lone curve has no others to be hidden by.
        style.noHorizonTest = true;
        style.top = style.under = info->GetColor(printing, CDispInfo::COL_GRAPH);
    }
    // Replaces just the upper colour, also of marker and cursor curves; the underside keeps the
    // colour chosen above. Curves past the end of the list keep both.
    if (info->m_multiColour && k < static_cast<int>(info->m_curveColours.size()))
        style.top = info->GetCurveColor(k);

    // Which data: strip c of frame z, or frame c of strip z.
    const int z = info->m_cursor.indexZ;
    int frame = info->m_plotFrame ? z : c;
    const int strip = info->m_plotFrame ? c : z;
    int32_t last = 0, storing = 0;
    doc->GetParam(DM_LASTFRAMERDY, last);
    if (doc->GetParam(DM_STOREFLAG, storing) != DOC_DONE) storing = 0;
    if (storing != 0 && (n == 1 || info->m_plotFrame)) {
        // With no frame finished yet this gives frame 1 while last is 0, so the test below ends
        // the render and it waits for data.
        frame = std::max(1, last);
        info->SetCursorZ(frame);
    }
    // A frame the run has not finished ends the render; a document that marks no frame
    // ready and is not storing holds all of its frames.
    if (frame > last && (storing != 0 || last > 0)) return false;
    // No such frame exists; the curve is left out and the render goes on.
    if (frame < 1) return true;
    const CDataBlock* block = doc->GetFramePointer(static_cast<uint32_t>(frame), FALSE);
    const uint8_t* row = block ? GetStripAddress(block, strip) : nullptr;
    if (!row) return true;

    // One pixel-type dispatch per curve; the loop reads plain values.
    const std::size_t count = job.xPositions.size();
    // NaN marks points the row does not have. The mapping below turns them into invalid points, so
    // they are not drawn as zeros.
    m_values.assign(count, std::numeric_limits<double>::quiet_NaN());
    const int64_t points = block->points;
    VisitPixelType(block->pixelType, [&](auto zero) {
        using T = decltype(zero);
        for (std::size_t i = 0; i < count; ++i) {
            // Pixels count from 1, hence x - 1 in the address. The product is formed in 64 bits so
            // that it cannot overflow int.
            const int64_t x = job.xs + static_cast<int64_t>(i) * job.xStep;
            if (x < 1 || x > points) continue;
            T value;
            // Copied bytewise because the row need not be aligned for T.
            std::memcpy(&value, row + (x - 1) * static_cast<int64_t>(sizeof(T)), sizeof(T));
            m_values[i] = static_cast<double>(value);
        }
    });
    // The focus figures get every pixel of the range, not just those the x step draws, and in
    // ascending order even on a reversed axis. Printing is excluded, because these members and
    // m_job belong to the screen render.
    if (n == 1 && info->m_focusShown && info->m_pictureType == PELLAM_GRAPH && !printing) {
        m_focusFirst = std::max<int>(1, std::min(job.xs, job.xl));
        m_focusLast = static_cast<int>(std::min<int64_t>(points, std::max(job.xs, job.xl)));
        m_focusValues.clear();
        VisitPixelType(block->pixelType, [&](auto zero) {
            using T = decltype(zero);
            for (int x = m_focusFirst; x <= m_focusLast; ++x) {
                T value;
                std::memcpy(&value, row + (x - 1) * static_cast<int64_t>(sizeof(T)), sizeof(T));
                m_focusValues.push_back(static_cast<double>(value));
            }
        });
        m_job.focusRead = m_focusLast >= m_focusFirst;
    }

    // Map onto the curve's rectangle, shrunk by one pixel at right and bottom.
    const QRect client = GetClientRect();
    const DRECT32 r = GetCurveRect(k);
    // With a rectangle from 0 to 320 the span is 319, so the right end of the world falls on pixel
    // 319, the last one inside.
    const double dw = r.right - 1 - r.left, dh = r.bottom - 1 - r.top;
    const CDRect& world = job.world;
    const double sx = std::fabs(world.Width()) >= 1e-9 ? dw / world.Width() : 1.0;
    const double sy = std::fabs(world.Height()) >= 1e-9 ? dh / world.Height() : 1.0;
    const int top = client.top(), bottom = std::max(client.top(), client.bottom());
    m_devicePoints.resize(count);
    m_deviceValid.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double px = std::floor((job.xPositions[i] - world.left) * sx + 0.5) + r.left;
        // The world's top is the high intensity, so that value maps to the rectangle's top and
        // lower values go down from there.
        const double py = std::floor((m_values[i] - world.top) * sy + 0.5) + r.top;
        if (!std::isfinite(px) || !std::isfinite(py)) {
            m_deviceValid[i] = 0;
            continue;
        }
        m_deviceValid[i] = 1;
        // Limited while still a double, since casting an out-of-range value to int is undefined.
        // Then y is held to the client, so a curve beyond the intensity range runs along the edge;
        // x may lie outside it.
        m_devicePoints[i] =
            QPoint(static_cast<int>(std::clamp(px, -kDeviceLimit, kDeviceLimit)),
                   ClampInt(static_cast<int>(std::clamp(py, -kDeviceLimit, kDeviceLimit)), top, bottom));
    }
    if (image)
        renderer.DrawCurve(*image, m_devicePoints, m_deviceValid, style);
    else if (dc)
        renderer.DrawCurve(*dc, m_devicePoints, m_deviceValid, style);
    return true;
}

// Draws the curves in one go onto the printer. Job and renderer are local, so a screen render in
// progress keeps its position and its horizons.
void C3DView::PrintCurves(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!info || !doc) return;
    info->m_zEndActive = 0;
    if (info->m_printColour) EraseBackground(dc);
    if (!PrepareState()) return;
    DataMutexTry lock(doc->GetFileMutex());
    if (!lock.Held()) return;
    RenderJob job;
    if (!SetupJob(job)) return;
    CHorizonRenderer renderer;
    const QRect client = GetClientRect();
    renderer.Begin(client.width(), client.height(), job.undersides);
    if (job.xs != job.xl)
        for (int k = 0; k < job.curveCount; ++k)
            if (!DrawCurve(job, k, nullptr, dc, renderer, doc)) break;
    // DrawCurve left the view on the last curve's rectangle; the marks start from the front one.
    MapCurve(0);
    DrawMarks(dc);
}

// The ROI box, the cursor on its curve and the drawing objects on the front curve's
// rectangle.
void C3DView::DrawMarks(gdi::CDC* dc)
{
    if (m_roiMode) {
        PrepareTracker();
        m_tracker->Draw(dc);
    }
    DrawCursor(dc);
    // DrawCursor has moved the mapping to the cursor's curve, so the front curve's is set again
    // for the objects.
    MapCurve(0);
    if (m_userDraw) m_userDraw->DrawAll(this, dc, GetDispInfo());
}

// --- paint ---

void C3DView::OnPaint()
{
    if (!GetSafeHwnd()) return;
    gdi::CDC dc(static_cast<QPaintDevice*>(GetSafeHwnd()));
    PaintTo(&dc);
}

// On the screen this copies the back image and draws the overlays on top. As the overlays are not
// part of that image, they can change without rendering the curves again.
void C3DView::OnDraw(gdi::CDC* dc)
{
    if (!dc) return;
    if (dc->IsPrinting()) {
        PrintCurves(dc);
        return;
    }
    CDispInfo* info = GetDispInfo();
    const QSize client = GetClientRect().size();
    if (m_back.size() != client.expandedTo(QSize(1, 1))) {
        m_back = QImage(client.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        FillBackground();
    }
    // The paint decides whether a render is due; the curves are drawn by the timer.
    if (!m_interrupted && PrepareState()) {
        const RenderKey key = MakeKey();
        // A changed view restarts even in the middle of a render, since the curves so far are out
        // of date. A render that is merely wanted waits until the running one has ended.
        if (!m_keyValid || !(key == m_key))
            StartRender();
        else if (m_renderWanted && !m_rendering)
            StartRender();
    }
    if (QPainter* painter = dc->Painter()) painter->drawImage(QPoint(0, 0), m_back);
    if (info) DrawOverlays(dc);
}

void C3DView::DrawZAxisPrompt(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    if (!info || !info->m_zEndActive) return;
    const double t = MeasureText(dc, MEASURE_DIGIT_HEIGHT, FALSE);
    const gdi::COLORREF text = info->GetColor(false, CDispInfo::COL_GRAPH);
    const gdi::COLORREF back = info->GetColor(false, CDispInfo::COL_BACKGROUND);
    DrawText(dc, FALSE, CDPoint(0, t), QStringLiteral(" To adjust Z Axis, CLICK in graph area,"), text,
             gdi::R2_COPYPEN, nullptr, gdi::OPAQUE, back);
    DrawText(dc, FALSE, CDPoint(0, 2 * t), QStringLiteral("  DRAG to new position, and RELEASE."), text,
             gdi::R2_COPYPEN, nullptr, gdi::OPAQUE, back);
    const QRect client = GetClientRect();
    const int h = client.height();
    const int dx = MulDiv(ClampInt(info->m_zOffsetX, -90, 90), client.width(), 100);
    const int dy = MulDiv(ClampInt(info->m_zOffsetY, -90, 90), h, 100);
    // The line joins the lower left corners of the front and back curves as CurveRectOf places
    // them. In a 400 x 300 client with offsets 20 and 10 it runs from (0, 300) to (80, 270).
    const QPoint from(dx < 1 ? -dx : 0, dy < 1 ? h + dy : h);
    const QPoint to(std::max(dx, 0), dy < 1 ? h : h - dy);
    DrawThickLine(dc, from, to, info->GetColor(false, CDispInfo::COL_AXIS), 2);
}

// Expects a CDispInfo, which OnDraw checks before the call. The prompt needs no document, so it is
// drawn before the mutex is tried.
void C3DView::DrawOverlays(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    DrawZAxisPrompt(dc);
    if (!doc || !HoldsPixels(doc)) return;
    // The cursor reads the document: only with the mutex, else on a later tick.
    DataMutexTry lock(doc->GetFileMutex());
    if (!lock.Held()) {
        // OnTimer turns this flag into a fresh paint. The timer may have stopped after the last
        // render, so it is started again if needed.
        m_overlayRetry = true;
        EnsureTimer();
        return;
    }
    MapCurve(0);
    if (m_focus && info->m_focusShown && info->m_pictureType == PELLAM_GRAPH) {
        const double t = MeasureText(dc, MEASURE_DIGIT_HEIGHT, FALSE);
        const gdi::COLORREF text = info->GetColor(false, CDispInfo::COL_MARKER);
        const gdi::COLORREF back = info->GetColor(false, CDispInfo::COL_BACKGROUND);
        int line = 0;
        for (const QString& s : m_focus->ReportLines())
            DrawText(dc, FALSE, CDPoint(0, line++ * t), s, text, gdi::R2_COPYPEN, nullptr, gdi::OPAQUE, back);
    }
    DrawMarks(dc);
}

void C3DView::DrawCursor(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    const double step = std::max(1.0, info->m_dataStep.y);
    // Finds the curve at or just before the cursor: with the range starting at 1, a step of 10 and
    // the cursor at 34, this is 33 / 10 = 3, the curve at 31. The index is capped at the last
    // curve.
    const int k = Truncate(std::fabs(info->m_cursor.indexY - info->m_visibleLow.y) / step);
    MapCurve(std::min(k, std::max(0, CurveCount() - 1)));
    CPaneView::DrawCursor(dc);
}

// --- timer, messages, size ---

void C3DView::OnTimer(UINT_PTR id)
{
    if (id != kRenderTimer) return CPaneView::OnTimer(id);
    if (m_interrupted) return;
    if (m_overlayRetry) {
        // Cleared before the paint is requested, so a paint that misses the mutex again can set it
        // anew.
        m_overlayRetry = false;
        Invalidate(FALSE);
    }
    if (m_rendering) {
        RenderSlice();
    } else if (m_timerOn && IsWindow()) {
        // Reached on the first tick without a render. The next StartRender or missed overlay
        // starts the timer again.
        KillTimer(kRenderTimer);
        m_timerOn = false;
    }
}

void C3DView::OnSize(UINT type, int cx, int cy)
{
    CPaneView::OnSize(type, cx, cy);
    // A new size restarts at the next paint (the size is part of the key); a relayout
    // that leaves the size as it was lets the render go on.
    if (m_keyValid && (cx != m_key.width || cy != m_key.height)) StopRender();
}

void C3DView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    // New frames and data never abort a running render: a fresh one follows it.
    m_renderWanted = true;
    CPaneView::OnUpdate(sender, hint, hintObject);
}

void C3DView::OnInitialUpdate()
{
    CPaneView::OnInitialUpdate();
    if (CDispInfo* info = GetDispInfo()) {
        info->m_autoZoom = 1;
        info->m_zEndActive = 0;
    }
}

// Flag 0 stops the render and asks for a new one. Any other value just stops it, and the caller
// has to request the next render, as the zoom and key code does with BroadcastRefresh.
void C3DView::AbortDrawing(int flag)
{
    StopRender();
    if (flag == 0) {
        m_renderWanted = true;
        Invalidate(TRUE);
    }
}

void C3DView::MoveCursor(int direction, int repeat)
{
    // The base moves the cursor first, so the axis panes are refreshed with its new position.
    CPaneView::MoveCursor(direction, repeat);
    CDispInfo* info = GetDispInfo();
    if ((direction == 3 || direction == 4) && info && info->m_pictureType == PELLAM_3D) {
        BroadcastRefresh(PANE_HAXIS);
        BroadcastRefresh(PANE_VAXIS);
    }
}

BOOL C3DView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const QPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_ABORT_3D_DRAW:
        ++m_abortMessages;
        AbortDrawing(0);
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_ERASEBKGND:
        // The rendered image covers the client: nothing to erase.
        if (pResult) *pResult = TRUE;
        return TRUE;
    case WM_PANE_REFRESH:
        // This request makes a refresh redraw the curves even if the key is unchanged. The message
        // still goes on to the base.
        if (static_cast<int>(wParam) == PANE_MAIN && m_paneId == PANE_MAIN) m_renderWanted = true;
        break;
    case WM_KEYDOWN:
        // False means the key was fully handled here, so the base must not act on it too.
        if (!KeyDown(static_cast<UINT>(wParam))) {
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        // While the prompt is up a press starts the Z drag and is kept from the base, which would
        // take it as an ordinary click.
        if (CDispInfo* info = GetDispInfo(); info && info->m_zEndActive) {
            BeginZDrag();
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_zDrag) {
            ZDragTo(point);
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONUP:
        if (m_zDrag) {
            EndZDrag();
            if (pResult) *pResult = 0;
            return TRUE;
        } else {
            // The base goes first, so the centre is set from the cursor as the click leaves it.
            const BOOL handled = CPaneView::OnWndMsg(message, wParam, lParam, pResult);
            // A click sets the focus figures' search centre to the cursor.
            CDispInfo* info = GetDispInfo();
            if (m_focus && info && info->m_focusShown) m_focus->SetCentre(info->m_cursor.indexX);
            return handled;
        }
    case WM_CLOSE:
    case WM_DESTROY:
        // No slice runs after the window starts going.
        m_interrupted = true;
        m_rendering = false;
        if (m_timerOn && IsWindow()) KillTimer(kRenderTimer);
        m_timerOn = false;
        break;
    default:
        break;
    }
    return CPaneView::OnWndMsg(message, wParam, lParam, pResult);
}

// --- Z axis ---

void C3DView::BeginZDrag()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    // Ends the prompt; a job set up with it still active would draw no curves during the drag.
    info->m_zEndActive = 0;
    m_zDrag = true;
    // Kept for EndZDrag, because the coarse steps overwrite the user's own.
    m_savedXStep = info->m_dataStep.x;
    m_savedCurveStep = info->m_dataStep.y;
    // Coarse curves follow the mouse: about 18 curves of about 64 points.
    const int xSpan = Truncate(std::fabs(info->m_visibleHigh.x - info->m_visibleLow.x));
    const int ySpan = Truncate(std::fabs(info->m_visibleHigh.y - info->m_visibleLow.y));
    // 1024 visible pixels are a span of 1023 and a step of 15, which draws 69 points; a span below
    // 64 draws them all.
    info->m_dataStep.x = std::max(1, xSpan / 64);
    info->m_dataStep.y = std::max(1, ySpan / 18);
    FillBackground();
    AbortDrawing(1);
    BroadcastRefresh(PANE_MAIN);
}

// Turns the mouse position into offsets that put the back curve's lower left corner under it. In a
// 400 x 300 client, (100, 240) gives 25 and 100 - 80 = 20, and the corner then lies at x = 100, y
// = 300 - 60 = 240. Past the left or bottom edge the offsets become negative.
void C3DView::ZDragTo(QPoint point)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    const QRect client = GetClientRect();
    if (client.width() <= 0 || client.height() <= 0) return;
    AbortDrawing(1);
    info->m_zOffsetX = ClampInt(MulDiv(point.x(), 100, client.width()), -90, 90);
    info->m_zOffsetY = ClampInt(100 - MulDiv(point.y(), 100, client.height()), -90, 90);
    BroadcastRefresh(PANE_MAIN);
}

void C3DView::EndZDrag()
{
    CDispInfo* info = GetDispInfo();
    m_zDrag = false;
    if (info) {
        // The full steps return before the refresh, so the render that follows draws all the
        // detail again.
        info->m_dataStep.x = m_savedXStep;
        info->m_dataStep.y = m_savedCurveStep;
    }
    BroadcastRefresh(PANE_HAXIS);
    BroadcastRefresh(PANE_VAXIS);
    m_renderWanted = true;
    Invalidate(TRUE);
}

// --- zoom ---

double C3DView::RawToXSpan(double v) const
{
    // ZoomIn stores the visible range in the ROI list through this conversion and ZoomOut reads it
    // back through XSpanToRaw, so the two must remain inverse to each other.
    CDispInfo* info = GetDispInfo();
    if (!info || info->m_calib.usage == CALIB_OFF) return v;
    return info->m_calib.ChipPixelToDataPoint(v);
}

double C3DView::XSpanToRaw(double v) const
{
    CDispInfo* info = GetDispInfo();
    if (!info || info->m_calib.usage == CALIB_OFF) return v;
    return info->m_calib.DataPointToChipPixel(v);
}

// Saves the present view in the first ROI entry, if there is one, for ZoomOut to return to. The
// new view is the ROI box if it is on, else half the range around the cursor. The point argument
// is not used.
int C3DView::ZoomIn(QPoint*)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return 0;
    const int points = std::max(1, Truncate(info->m_dataSize.x));
    if (CDRect* entry = info->GetFirstROI()) {
        entry->left = RawToXSpan(info->m_visibleLow.x);
        entry->right = RawToXSpan(info->m_visibleHigh.x);
        entry->bottom = info->m_intensity.low;
        entry->top = info->m_intensity.high;
    }
    if (info->m_roiBoxOn) {
        const CDRect& box = info->m_roi.box;
        // The box is in the units of the x axis, while the visible range is kept in pixels.
        auto toPixel = [&](double v) {
            return info->m_calib.usage == CALIB_OFF ? v : info->m_calib.WavelengthToPixel(v);
        };
        info->m_visibleLow.x = Truncate(toPixel(box.left));
        info->m_visibleHigh.x = Truncate(toPixel(box.right));
        info->m_intensity.low = box.bottom;
        info->m_intensity.high = box.top;
        info->SetROIBoxOn(0);
        SetTrackerOn(0);
        BroadcastRefresh(PANE_VAXIS);
    } else {
        const double low = info->m_visibleLow.x, high = info->m_visibleHigh.x;
        // A quarter of the width goes to either side: 1 to 1000 with the cursor at 500 gives 250
        // to 750. The minimum of 2 keeps a small range from shrinking to nothing; near an edge of
        // the data the range is cut short.
        double half = std::max(2.0, (std::fabs(high - low) + 1.0) / 4.0);
        if (low > high) half = -half;
        const double cx = info->m_cursor.indexX;
        info->m_visibleLow.x = ClampInt(Truncate(cx - half), 1, points);
        info->m_visibleHigh.x = ClampInt(Truncate(cx + half), 1, points);
    }
    AbortDrawing(1);
    info->UpdateCalibratedRange();
    BroadcastRefresh(PANE_MAIN);
    BroadcastRefresh(PANE_HAXIS);
    BroadcastRefresh(PANE_HCROSS);
    return 0;
}

// Returns to the view saved in the first ROI entry, or without one widens the range around the
// cursor. The entry stays in the list; the Delete key removes it afterwards.
int C3DView::ZoomOut()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return 0;
    const int points = std::max(1, Truncate(info->m_dataSize.x));
    if (const CDRect* entry = info->GetFirstROI()) {
        // A tiny margin keeps a round trip through the calibration on its whole pixel.
        info->m_visibleLow.x = Truncate(XSpanToRaw(entry->left) + 1e-9);
        info->m_visibleHigh.x = Truncate(XSpanToRaw(entry->right) + 1e-9);
        info->m_intensity.low = entry->bottom;
        info->m_intensity.high = entry->top;
    } else {
        // A full width goes to either side, which about doubles the range: 400 to 600 around 500
        // becomes 299 to 701. Reversed, 750 to 250 gives -499 and becomes 999 to 1, still
        // reversed.
        const double half = info->m_visibleHigh.x - info->m_visibleLow.x + 1.0;
        const double cx = info->m_cursor.indexX;
        info->m_visibleLow.x = ClampInt(Truncate(cx - half), 1, points);
        info->m_visibleHigh.x = ClampInt(Truncate(cx + half), 1, points);
    }
    info->UpdateCalibratedRange();
    BroadcastRefresh(PANE_HAXIS);
    BroadcastRefresh(PANE_HCROSS);
    AbortDrawing(1);
    BroadcastRefresh(PANE_MAIN);
    info->SetROIBoxOn(0);
    SetTrackerOn(0);
    return 1;
}

// Drops the saved views and shows the full x range. The intensity range is left to the autoscale
// command, sent to the main window or, without one, to the parent frame.
int C3DView::ZoomFull()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return 1;
    while (info->RemoveFirstROI()) {
    }
    info->m_visibleLow.x = 1.0;
    info->m_visibleHigh.x = std::max(1.0, info->m_dataSize.x);
    info->UpdateCalibratedRange();
    AbortDrawing(1);
    BroadcastRefresh(PANE_MAIN);
    const WPARAM autoscale = MAKEWPARAM(static_cast<WORD>(ID_PANE_AUTOSCALE), CN_PROGRAM);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_COMMAND, autoscale, 0);
    else if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_COMMAND, autoscale, 0);
    return 1;
}

// --- keys ---

bool C3DView::KeyDown(UINT key)
{
    // Returns true when the base should handle the key as well.
    CDispInfo* info = GetDispInfo();
    if (!info) return true;
    // The repeat count grows by one while the key is handled here; the base handling
    // adds its own step for the keys passed on.
    ++m_keyRepeat;
    const bool passOn = HandleKey(info, key);
    if (passOn) --m_keyRepeat;
    return passOn;
}

bool C3DView::HandleKey(CDispInfo* info, UINT key)
{
    const int points = std::max(1, Truncate(info->m_dataSize.x));
    switch (key) {
    case Qt::Key_Escape:
        // Stops where it is; the curves drawn so far stay until something wants a render.
        AbortDrawing(1);
        // Also drops a request made by new data, which would otherwise start the curves again at
        // the next paint.
        m_renderWanted = false;
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (m_shiftDown && IsGraphLike()) {
            AbortDrawing(1);
            BroadcastRefresh(PANE_MAIN);
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // In these views the cursor's curve decides what is drawn, so its move needs a new render;
        // the base does the moving.
        if (IsGraphLike()) {
            AbortDrawing(1);
            BroadcastRefresh(PANE_MAIN);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const double start = info->m_visibleLow.x, end = info->m_visibleHigh.x;
        const bool reversed = start > end;
        // The outermost whole pixels in view: 10.4 to 50.7 gives 11 and 50, and reversed, 50.7 to
        // 10.4 gives 50 and 11.
        const int leftEdge = Truncate(start + (reversed ? 1e-9 : 0.9999));
        const int rightEdge = Truncate(end + (reversed ? 0.9999 : 1e-9));
        const bool left = key == Qt::Key_Left;
        const int cx = info->m_cursor.indexX;
        if (!m_shiftDown) {
            // Without Shift the arrows move the cursor until it reaches the edge and then scroll
            // the range; with Shift they scroll at once.
            const bool atEdge = reversed ? (left ? cx >= leftEdge : cx <= rightEdge)
                                         : (left ? cx <= leftEdge : cx >= rightEdge);
            if (!atEdge) {
                if (!reversed) return true; // a cursor move
                // A reversed range moves the cursor the other way along the pixels.
                --m_keyRepeat;
                CPaneView::OnKeyDown(left ? Qt::Key_Right : Qt::Key_Left, 1, 0);
                return false;
            }
        }
        // Scrolling speeds up while the key is held: repeats 1 to 4 move by 1 pixel, 5 to 9 by 2,
        // 10 to 14 by 3.
        const int step = m_keyRepeat / 5 + 1;
        int delta = (left ? -step : step) * (reversed ? -1 : 1);
        const int lo = Truncate(std::min(start, end)), hi = Truncate(std::ceil(std::max(start, end)));
        if (lo + delta < 1 || hi + delta > points) {
            // Scrolls just as far as the data goes: with 1024 points, 1000 to 1022 and a step of
            // 3, delta becomes 2. Both ends move alike, so the width is kept. Already at the end
            // it is 0 and nothing is redrawn.
            delta = delta < 0 ? 1 - lo : points - hi;
            m_keyRepeat = 0;
        }
        if (delta != 0) {
            info->m_visibleLow.x += delta;
            info->m_visibleHigh.x += delta;
            info->UpdateCalibratedRange();
            BroadcastRefresh(PANE_HAXIS);
            AbortDrawing(1);
            BroadcastRefresh(PANE_MAIN);
        }
        return false;
    }
    case Qt::Key_Insert:
        if (std::abs(Truncate(info->m_visibleLow.x) - Truncate(info->m_visibleHigh.x)) > 4) {
            // AddROI comes before ZoomIn, which writes the view it leaves into the list's first
            // entry. Ranges spanning 4 pixels or fewer are not zoomed further.
            info->AddROI();
            ZoomIn();
        }
        return true;
    case Qt::Key_Delete:
        if (info->GetFirstROI()) {
            // ZoomOut reads the saved view from the first entry, so the entry may be removed only
            // afterwards.
            ZoomOut();
            info->RemoveFirstROI();
        }
        return true;
    case Qt::Key_F12:
        if (m_focus) {
            info->m_focusShown = info->m_focusShown ? 0 : 1;
            if (!info->m_focusShown) RemoveAllDrawObjects();
            Invalidate(TRUE);
        }
        return true;
    default:
        return true;
    }
}

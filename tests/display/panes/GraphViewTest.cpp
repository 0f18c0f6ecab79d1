// The graph and waterfall view on real native documents: the pixels of hidden lines,
// undersides, marker and cursor curves and clipped values (curves found by colour), the
// render in slices beside a run thread holding the data mutex, Escape, closing
// half-way, the Z-axis drag, zoom through the ROI list and the focus figures.
#include "tests/display/panes/PaneTestSupport.h"

#include "display/3DView.h"
#include "display/DrawObjects.h"
#include "display/FocusHelp.h"
#include "documents/CalibUnits.h"
#include "platform/gdi/DC.h"
#include "platform/win32/Kernel.h"
#include "tests/common/TestEnv.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Distinct element colours (COLORREF) and their RGB as the image holds them.
constexpr gdi::COLORREF kGraph = 0x0000FF;      // red
constexpr gdi::COLORREF kBackground = 0xFFFFFF; // white
constexpr gdi::COLORREF kActive = 0x00FF00;     // green
constexpr gdi::COLORREF kMarker = 0xFF0000;     // blue
constexpr gdi::COLORREF kHidden = 0x00FFFF;     // yellow
constexpr gdi::COLORREF kMarkerHidden = 0xFF00FF;

// A COLORREF has red in its lowest byte and a QRgb has blue there, so 0x0000FF has to become
// qRgb(255, 0, 0). The result is opaque, as Count compares whole pixels for equality.
QRgb Rgb(gdi::COLORREF c)
{
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A float document; value(x, strip, frame) from 1.
std::vector<uint8_t> MakeFloatKxd(uint16_t x, uint16_t y, uint32_t frames,
                                  const std::function<float(int, int, int)>& value)
{
    std::vector<uint8_t> bytes = MakeKxd(x, y, frames, X_FLOAT);
    // The values go behind the header with x running fastest, then strips, then frames, 4 bytes
    // each. With 100 points a strip, point 2 of strip 2 lies 101 * 4 = 404 bytes into the data.
    std::size_t at = FileHeader::kSize;
    for (uint32_t f = 1; f <= frames; ++f)
        for (int s = 1; s <= y; ++s)
            for (int p = 1; p <= x; ++p, at += 4) {
                const float v = value(p, s, static_cast<int>(f));
                std::memcpy(&bytes[at], &v, 4);
            }
    return bytes;
}

// Builds a native document with known sample values, shows it in a view with fixed settings and
// finds the curves again in the rendered image by colour and row. A test changes window->info
// between MakeWaterfall and Render, because the paint in Render is what starts the work.
class GraphViewTest : public PaneFixture
{
protected:
    // A window showing strips 1..strips of frame 1 as a waterfall, limits 0..1000,
    // pixels uncalibrated, the colours above, no cursor.
    C3DView* MakeWaterfall(uint16_t points, uint16_t strips, const std::function<float(int, int, int)>& value,
                           QSize client = QSize(200, 120), uint32_t frames = 1)
    {
        WriteAll(Path("curves.kxd"), MakeFloatKxd(points, strips, frames, value));
        CKxdDoc* d = Open(Path("curves.kxd"));
        EXPECT_NE(d, nullptr);
        auto* view = MakePane<C3DView>(d, client);
        CDispInfo& i = window->info;
        i.m_pictureType = strips > 1 ? PELLAM_3D : PELLAM_GRAPH;
        i.m_plotFrame = 1;
        i.m_dataSize = DTriple{double(points), double(strips), double(frames)};
        i.m_visibleLow = DTriple{1.0, 1.0, 1.0};
        i.m_visibleHigh = DTriple{double(points), double(strips), 1.0};
        i.m_calib.usage = CALIB_OFF;
        i.m_xAxisLow = 1.0;
        i.m_xAxisHigh = points;
        i.m_dataStep = DTriple{1.0, 1.0, 1.0};
        i.m_intensity = DRange{0.0, 1000.0};
        // Without offsets the curves share one rectangle, so the row of a point depends on its
        // value and the client height alone, which is what Row relies on.
        i.m_zOffsetX = i.m_zOffsetY = 0;
        i.m_hiddenLine = i.m_hiddenSurface = i.m_markCurves = i.m_mark3d = i.m_multiColour = 0;
        i.m_focusShown = 0;
        i.m_cursor.style = CCursorSize::None;
        i.m_cursor.indexX = i.m_cursor.indexY = i.m_cursor.indexZ = 1;
        i.m_colours = {kGraph, 0x808080, kBackground, 0x000000, kActive, kMarker, kHidden, kMarkerHidden};
        return view;
    }

    // A paint (which starts the render) and the render to its end.
    void Render(C3DView* view)
    {
        auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
        view->PaintTo(dc.get());
        ASSERT_TRUE(view->FinishRender());
    }

    // Pixels of that colour in the rows lo..hi of the rendered image.
    static int Count(const QImage& image, gdi::COLORREF colour, int rowLo = 0, int rowHi = 1 << 20)
    {
        int n = 0;
        // Rows outside the image are cut off, so the default upper bound of 1 << 20 means down to
        // the last row.
        for (int y = std::max(rowLo, 0); y <= std::min(rowHi, image.height() - 1); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == Rgb(colour);
        return n;
    }

    void CheckBackCurve(int hiddenLine, int hiddenSurface, gdi::COLORREF backColour);

    // The device row of a value with limits 0..1000 on a client of height h.
    static int Row(double value, int h)
    {
        // Value 1000 is row 0 and value 0 is row h - 1, rounded to the nearest row. At a height of
        // 120, 800 gives 200 * 119 / 1000 = 23.8, so row 24, and 200 gives 95.2, so row 95.
        return static_cast<int>(std::floor((value - 1000.0) * (h - 1) / -1000.0 + 0.5));
    }
};

// --- pixels ---

// Two flat curves in one rectangle (offsets 0/0): front at 800, back at 200.
void GraphViewTest::CheckBackCurve(int hiddenLine, int hiddenSurface, gdi::COLORREF backColour)
{
    C3DView* view = MakeWaterfall(100, 2, [](int, int s, int) { return s == 1 ? 800.0f : 200.0f; });
    window->info.m_hiddenLine = hiddenLine;
    window->info.m_hiddenSurface = hiddenSurface;
    Render(view);
    const QImage& image = view->BackBuffer();
    const int h = image.height();
    const int front = Row(800, h), back = Row(200, h);
    EXPECT_GT(Count(image, kGraph, front, front), 190); // the front curve across the client
    // 0 stands for a back curve that must not show. The search starts two rows below the front
    // curve, so that the front line itself is not counted.
    if (backColour == 0) {
        EXPECT_EQ(Count(image, kGraph, front + 2, h) + Count(image, kHidden), 0);
    } else {
        EXPECT_GT(Count(image, backColour, back, back), 190);
    }
}

TEST_F(GraphViewTest, LinesRemovedWithoutUndersidesHideTheBackCurve)
{
    // The first argument is m_hiddenLine: at 0 the hidden parts are left out, and 1 means that
    // they are drawn. The second is the flag for undersides.
    CheckBackCurve(0, 0, 0);
}
TEST_F(GraphViewTest, HiddenLinesDrawnShowTheBackCurveInTheNormalColour)
{
    CheckBackCurve(1, 0, kGraph);
}
TEST_F(GraphViewTest, UndersidesShowTheBackCurveInTheHiddenSurfaceColour)
{
    CheckBackCurve(0, 1, kHidden);
}

TEST_F(GraphViewTest, EveryFifthCurveIsAMarkerCurve)
{
    // Curve k lies at 950 - 60 * k, from 950 down to 110. At a height of 400 that is about 24 rows
    // from one curve to the next, so a row belongs to one curve.
    C3DView* view = MakeWaterfall(
        100, 15, [](int, int s, int) { return float(950 - (s - 1) * 60); }, QSize(200, 400));
    // The values fall from curve to curve, so the later ones lie below the first one's horizon and
    // would be missing without this.
    window->info.m_hiddenLine = 1;
    window->info.m_markCurves = 1;
    window->info.m_markStep = 5;
    Render(view);
    const QImage& image = view->BackBuffer();
    for (int k = 0; k < 15; ++k) {
        const int row = Row(950 - k * 60, image.height());
        // k counts from 0 and the marker step from 1, so a step of 5 marks the curves with k + 1 =
        // 5, 10 and 15.
        const bool marker = k == 4 || k == 9 || k == 14;
        EXPECT_GT(Count(image, marker ? kMarker : kGraph, row, row), 150) << "curve " << k;
        EXPECT_EQ(Count(image, marker ? kGraph : kMarker, row, row), 0) << "curve " << k;
    }
}

TEST_F(GraphViewTest, TheCurveStepIsCutToTheSpanAndStoredBack)
{
    C3DView* view = MakeWaterfall(50, 15, [](int, int s, int) { return float(950 - (s - 1) * 60); });
    window->info.m_hiddenLine = 1;
    window->info.m_dataStep.y = 40.7;
    Render(view);
    // Strips 1 to 15 span 14, so 40.7 is cut to 14, and the curves drawn are strip 1 and strip 1 +
    // 14 = 15. The cut value replaces the one in the window's settings.
    EXPECT_EQ(window->info.m_dataStep.y, 14.0); // span 14: curves 1 and 15
    EXPECT_EQ(view->CurvesDrawn(), 2);
    const QImage& image = view->BackBuffer();
    EXPECT_GT(Count(image, kGraph, Row(950, image.height()), Row(950, image.height())), 150);
    // Strip 2 would be at 890; its row has to stay empty, as the step jumps over it.
    EXPECT_EQ(Count(image, kGraph, Row(950 - 60, image.height()), Row(950 - 60, image.height())), 0);
}

TEST_F(GraphViewTest, AMarkerStepBelowOneCountsAsOne)
{
    C3DView* view = MakeWaterfall(50, 3, [](int, int s, int) { return float(900 - s * 200); });
    window->info.m_hiddenLine = 1;
    window->info.m_markCurves = 1;
    window->info.m_markStep = 0; // set unchecked through SetParam
    Render(view);
    EXPECT_EQ(Count(view->BackBuffer(), kGraph), 0);
    EXPECT_GT(Count(view->BackBuffer(), kMarker), 3 * 150);
}

TEST_F(GraphViewTest, TheCursorCurveIsDrawnCompleteInTheActiveColourBehindTheFront)
{
    C3DView* view = MakeWaterfall(
        100, 15, [](int, int s, int) { return float(950 - (s - 1) * 60); }, QSize(200, 400));
    // m_hiddenLine stays 0, so the curves below the front one are removed and the cursor curve is
    // the exception.
    window->info.m_mark3d = 1;
    window->info.m_cursor.indexY = 8; // curve k = 7
    Render(view);
    const QImage& image = view->BackBuffer();
    const int row7 = Row(950 - 7 * 60, image.height());
    EXPECT_GT(Count(image, kActive, row7, row7), 190);
    // The others lie below the front curve's horizon and stay hidden: the cursor curve
    // raised no horizon.
    for (int k = 1; k < 15; ++k) {
        if (k == 7) continue;
        const int row = Row(950 - k * 60, image.height());
        EXPECT_EQ(Count(image, kGraph, row, row), 0) << "curve " << k;
    }
}

TEST_F(GraphViewTest, ValuesBeyondTheLimitsAreClippedToTheClientEdges)
{
    // Odd points are far above the upper limit and even ones far below the lower. With 20 of each,
    // the first and the last row have to hold at least a pixel for more than half of the peaks.
    C3DView* view = MakeWaterfall(40, 1, [](int x, int, int) { return x % 2 ? 5000.0f : -3000.0f; });
    Render(view);
    const QImage& image = view->BackBuffer();
    EXPECT_GT(Count(image, kGraph, 0, 0), 10);
    EXPECT_GT(Count(image, kGraph, image.height() - 1, image.height() - 1), 10);
}

TEST_F(GraphViewTest, OffsetCurvesAndMulticolourListStayInsideTheClient)
{
    // Offsets past the limits are clamped; a negative one mirrors the stack.
    C3DView* view =
        MakeWaterfall(64, 6, [](int x, int s, int) { return float(300 + 50 * s + (x % 7) * 10); });
    window->info.m_zOffsetX = -400;
    window->info.m_zOffsetY = 95;
    window->info.m_multiColour = 1;
    window->info.m_curveColours = {kActive, kMarker, kHidden};
    window->info.m_hiddenLine = 1;
    Render(view);
    EXPECT_EQ(window->info.m_zOffsetX, -90);
    EXPECT_EQ(window->info.m_zOffsetY, 90);
    const QImage& image = view->BackBuffer();
    EXPECT_GT(Count(image, kActive), 0);
    EXPECT_GT(Count(image, kMarker), 0);
    EXPECT_GT(Count(image, kHidden), 0);
    EXPECT_GT(Count(image, kGraph), 0); // curves 3..5 in the normal colour
}

TEST_F(GraphViewTest, APaintShowsTheRenderedCurvesOnTheScreen)
{
    C3DView* view = MakeWaterfall(100, 1, [](int, int, int) { return 500.0f; });
    Render(view);
    const QImage shown = Grab(view);
    EXPECT_GT(Count(shown, kGraph, Row(500, shown.height()), Row(500, shown.height())), 150);
}

// --- rendering ---

TEST_F(GraphViewTest, APaintProcessesNoEvents)
{
    C3DView* view = MakeWaterfall(256, 64, [](int x, int s, int) { return float(200 + s * 5 + x % 13); });
    struct Probe : QObject
    {
        int seen = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) ++seen;
            return QObject::event(e);
        }
    } probe;
    // A posted event waits in the queue until events are processed. Code that ran the event loop
    // during a paint would deliver it and raise the count before the first check.
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    view->PaintTo(dc.get());
    view->GetSafeHwnd()->repaint();
    EXPECT_EQ(probe.seen, 0);
    // Delivering it by hand shows that the event was still pending, so the 0 above was not down to
    // a probe that never counts.
    QCoreApplication::sendPostedEvents(&probe);
    EXPECT_EQ(probe.seen, 1);
}

TEST_F(GraphViewTest, SlicesSkipWhileAnotherThreadHoldsTheMutexAndReleaseItBetweenSlices)
{
    C3DView* view = MakeWaterfall(256, 64, [](int x, int s, int) { return float(200 + s * 5 + x % 13); });
    view->SetSliceBudget(0); // one curve per slice
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    view->PaintTo(dc.get());
    ASSERT_TRUE(view->IsRendering());
    const int before = view->CurvesDrawn();
    {
        MutexHolder holder(doc->GetFileMutex(), false);
        const auto start = std::chrono::steady_clock::now();
        // The slice must give up soon when it cannot get the mutex; waiting for it would block the
        // user interface for as long as the other thread keeps it.
        EXPECT_FALSE(view->RenderSlice());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(lumetra::test::PacedMs(200)));
        EXPECT_EQ(view->CurvesDrawn(), before);
    }
    EXPECT_TRUE(view->RenderSlice());
    EXPECT_EQ(view->CurvesDrawn(), before + 1);
    // Asked from another thread, because a Win32 mutex can be taken again by the thread that
    // already owns it, and the check would pass even if the view had kept it.
    EXPECT_EQ(WaitFromAnotherThread(doc->GetFileMutex()), win32::WAIT_OBJECT_0); // not kept between slices
    EXPECT_TRUE(view->IsRendering());
    // Timer ticks finish it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->IsRendering(); }, lumetra::test::PacedMs(10000)));
    EXPECT_EQ(view->CurvesDrawn(), 64);
}

TEST_F(GraphViewTest, EscapeLeavesTheCurvesDrawnSoFarAndNewFramesDoNotAbort)
{
    C3DView* view = MakeWaterfall(100, 8, [](int, int s, int) { return float(900 - s * 100); });
    window->info.m_hiddenLine = 1;
    view->SetSliceBudget(0);
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    view->PaintTo(dc.get());
    // With a budget of 0 the three calls draw three curves, those at 800, 700 and 600.
    view->RenderSlice();
    view->RenderSlice();
    view->RenderSlice();
    // New data arrives: the render goes on.
    view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
    EXPECT_TRUE(view->IsRendering());
    EXPECT_EQ(view->CurvesDrawn(), 3);
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Escape, 0);
    EXPECT_FALSE(view->IsRendering());
    const QImage& image = view->BackBuffer();
    for (int k = 0; k < 8; ++k) {
        const int row = Row(900 - (k + 1) * 100, image.height());
        if (k < 3)
            EXPECT_GT(Count(image, kGraph, row, row), 150) << "curve " << k;
        else
            EXPECT_EQ(Count(image, kGraph, row, row), 0) << "curve " << k;
    }
    // A paint shows what is there and starts nothing until something wants a render.
    const int renders = view->CompletedRenders();
    view->SendMessage(fw::WM_KEYUP, Qt::Key_Escape, 0);
    // A moved cursor must not start a render after Escape, which holds until new frames arrive.
    window->info.m_cursor.indexX = 5;
    view->PaintTo(dc.get());
    EXPECT_FALSE(view->IsRendering());
    // The next frame asks for one, which runs to its end.
    view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
    view->PaintTo(dc.get());
    EXPECT_TRUE(view->IsRendering());
    EXPECT_TRUE(view->FinishRender());
    EXPECT_EQ(view->CompletedRenders(), renders + 1);
}

TEST_F(GraphViewTest, ARunningRenderFinishesAndOneFreshRenderFollowsNewFrames)
{
    C3DView* view = MakeWaterfall(100, 8, [](int, int s, int) { return float(900 - s * 100); });
    view->SetSliceBudget(0);
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    view->PaintTo(dc.get());
    view->RenderSlice();
    view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
    // Two hints during one render are merged: a single fresh render follows, not two.
    view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
    // The slice that ends the first render also sets up the next one, so that one is found running
    // with no curve drawn yet.
    while (view->CompletedRenders() == 0)
        ASSERT_TRUE(view->RenderSlice());
    EXPECT_TRUE(view->IsRendering()); // the fresh one
    EXPECT_EQ(view->CurvesDrawn(), 0);
    EXPECT_TRUE(view->FinishRender());
    EXPECT_EQ(view->CompletedRenders(), 2);
    view->PaintTo(dc.get());
    EXPECT_FALSE(view->IsRendering());
}

TEST_F(GraphViewTest, AbortMessageRestartsTheRenderFromTheFront)
{
    C3DView* view = MakeWaterfall(100, 8, [](int, int s, int) { return float(900 - s * 100); });
    view->SetSliceBudget(0);
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    view->PaintTo(dc.get());
    view->RenderSlice();
    view->RenderSlice();
    view->SendMessage(WM_ABORT_3D_DRAW);
    EXPECT_FALSE(view->IsRendering());
    // Unlike after Escape, the next paint is enough to begin again, without new frames, and the
    // curve count starts at 0.
    view->PaintTo(dc.get());
    EXPECT_TRUE(view->IsRendering());
    EXPECT_EQ(view->CurvesDrawn(), 0);
}

TEST_F(GraphViewTest, ClosingTheWindowHalfWayThroughARenderIsClean)
{
    C3DView* view = MakeWaterfall(
        1024, 64, [](int x, int s, int) { return float(100 + s * 10 + (x * s) % 50); }, QSize(400, 300));
    view->SetSliceBudget(0);
    // The render is left to the event loop here: the invalidation brings the paint and the timer
    // ticks bring the slices, so the window is closed with ticks still to come.
    view->Invalidate(FALSE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->CurvesDrawn() >= 20; }, 10000));
    ASSERT_TRUE(view->IsRendering());
    ASSERT_LT(view->CurvesDrawn(), 64);
    // Closing destroys the window and the view, so the pointers are cleared, and view must not be
    // used from here on.
    doc->OnCloseDocument(); // the window and its view go with it
    doc = nullptr;
    window = nullptr;
    QTest::qWait(50); // ticks that would run a slice of the gone view
}

TEST_F(GraphViewTest, PrintingDrawsAllCurvesInOnePass)
{
    C3DView* view = MakeWaterfall(100, 8, [](int, int s, int) { return float(900 - s * 100); });
    window->info.m_hiddenLine = 1;
    window->info.m_printColour = 1;
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    // While printing, OnDraw has to draw the whole picture before it returns, as no timer tick
    // could continue a page. FinishRender is therefore not called.
    dc->SetPrinting(true);
    view->OnDraw(dc.get());
    const QImage& page = *dc->Image();
    for (int k = 0; k < 8; ++k) {
        const int row = Row(900 - (k + 1) * 100, page.height());
        EXPECT_GT(Count(page, kGraph, row, row), 150) << "curve " << k;
    }
}

TEST_F(GraphViewTest, ZOffsetsSetThroughTheParametersStayWithinNinety)
{
    MakeWaterfall(10, 2, [](int, int, int) { return 1.0f; });
    // Values out of range are accepted and cut, not refused: SetParam answers true for 500 and
    // stores 90.
    EXPECT_TRUE(window->info.SetParam(DI_ZAXISOFFSETX, 500));
    EXPECT_TRUE(window->info.SetParam(DI_ZAXISOFFSETY, -91));
    EXPECT_EQ(window->info.m_zOffsetX, 90);
    EXPECT_EQ(window->info.m_zOffsetY, -90);
}

// --- Z axis, zoom, keys ---

TEST_F(GraphViewTest, TheZAxisPromptDrawsNoCurvesButTheTextAndTheAxis)
{
    C3DView* view = MakeWaterfall(100, 8, [](int, int s, int) { return float(900 - s * 100); });
    window->info.m_zEndActive = 1;
    window->info.m_zOffsetX = 20;
    window->info.m_zOffsetY = 40;
    Render(view);
    EXPECT_EQ(Count(view->BackBuffer(), kGraph), 0);
    auto dc = gdi::CDC::CreateMemoryDC(view->GetClientRect().size());
    view->PaintTo(dc.get());
    EXPECT_GT(Count(*dc->Image(), 0x000000), 100);     // the two-pixel Z axis in the axis colour
    EXPECT_GT(Count(*dc->Image(), kGraph, 0, 40), 20); // the text in the normal graph colour
    EXPECT_EQ(Count(*dc->Image(), kGraph, 60, 1 << 20), 0);
    // The next click consumes the prompt.
    view->SendMessage(fw::WM_LBUTTONDOWN, 1, 0);
    view->SendMessage(fw::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(window->info.m_zEndActive, 0);
}

TEST_F(GraphViewTest, TheZDragFollowsTheMouseWithCoarseStepsAndRestoresThem)
{
    C3DView* view = MakeWaterfall(256, 40, [](int, int s, int) { return float(100 + s * 10); });
    window->info.m_zEndActive = 1;
    window->info.m_dataStep = DTriple{1.0, 1.0, 1.0};
    // Despite its name this sends the message straight to the view, so its effect can be checked
    // on the next line. wParam 1 says that the left button is down.
    auto post = [&](fw::UINT m, int x, int y) {
        view->SendMessage(m, 1, fw::MAKELPARAM(static_cast<fw::WORD>(x), static_cast<fw::WORD>(y)));
    };
    post(fw::WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(window->info.m_zEndActive, 0);
    // Integer divisions: 255 / 64 gives 3 and 39 / 18 gives 2, so the drag redraws fewer points
    // and curves.
    EXPECT_EQ(window->info.m_dataStep.x, 255 / 64);
    EXPECT_EQ(window->info.m_dataStep.y, 39 / 18);
    // 50 / 200 gives 25 across. The other offset counts from the bottom: 90 / 120 is 75 down,
    // leaving 25.
    post(fw::WM_MOUSEMOVE, 50, 90); // 25 % across, 75 % down in a 200 x 120 client
    EXPECT_EQ(window->info.m_zOffsetX, 25);
    EXPECT_EQ(window->info.m_zOffsetY, 25);
    // Outside the client both offsets stop at 90. y is -200, so it has to be read back from its
    // word as a signed number; unsigned it would lie far below the client and give -90.
    post(fw::WM_MOUSEMOVE, 400, -200);
    EXPECT_EQ(window->info.m_zOffsetX, 90);
    EXPECT_EQ(window->info.m_zOffsetY, 90);
    post(fw::WM_LBUTTONUP, 400, -200);
    EXPECT_EQ(window->info.m_dataStep.x, 1.0);
    EXPECT_EQ(window->info.m_dataStep.y, 1.0);
    EXPECT_EQ(window->info.m_zOffsetX, 90);
}

TEST_F(GraphViewTest, ZoomInThenZoomOutThroughTheRoiListRestoresTheVisibleRange)
{
    C3DView* view = MakeWaterfall(200, 1, [](int x, int, int) { return float(x); });
    Render(view);
    window->info.m_cursor.indexX = 100;
    // These limits differ from the ones the window starts with, and they are changed again after
    // the zoom, so the check below proves that the list entry brought them back.
    window->info.m_intensity = DRange{10.0, 700.0};
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Insert, 0); // push an entry and zoom in
    EXPECT_EQ(window->info.RoiCount(), 1u);
    EXPECT_EQ(window->info.m_visibleLow.x, 50.0); // half = 200 / 4
    EXPECT_EQ(window->info.m_visibleHigh.x, 150.0);
    window->info.m_intensity = DRange{0.0, 1.0};
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Delete, 0);
    EXPECT_EQ(window->info.RoiCount(), 0u);
    EXPECT_EQ(window->info.m_visibleLow.x, 1.0);
    EXPECT_EQ(window->info.m_visibleHigh.x, 200.0);
    EXPECT_EQ(window->info.m_intensity.low, 10.0);
    EXPECT_EQ(window->info.m_intensity.high, 700.0);
    Render(view); // the paint keeps the range (the axis limits followed it)
    EXPECT_EQ(window->info.m_visibleHigh.x, 200.0);
}

TEST_F(GraphViewTest, ZoomFullEmptiesTheListShowsAllAndAsksForAutoscale)
{
    C3DView* view = MakeWaterfall(200, 1, [](int x, int, int) { return float(x); });
    window->info.m_visibleLow.x = 20;
    window->info.m_visibleHigh.x = 40;
    window->info.AddROI();
    window->info.AddROI();
    EXPECT_EQ(view->ZoomFull(), 1);
    EXPECT_EQ(window->info.RoiCount(), 0u);
    EXPECT_EQ(window->info.m_visibleLow.x, 1.0);
    EXPECT_EQ(window->info.m_visibleHigh.x, 200.0);
    // back() on an empty vector is undefined, so the test has to stop here if no command was sent.
    ASSERT_FALSE(window->commands.empty());
    EXPECT_EQ(window->commands.back(), 32769u);
}

TEST_F(GraphViewTest, ShiftRightScrollsTheVisibleRangeUpToTheLastPoint)
{
    C3DView* view = MakeWaterfall(100, 1, [](int x, int, int) { return float(x); });
    window->info.m_visibleLow.x = 90;
    window->info.m_visibleHigh.x = 98;
    // The visible range was written directly, so the axis limits have to be brought into line with
    // it before the view uses them.
    window->info.UpdateCalibratedRange();
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Shift, 0);
    for (int i = 0; i < 5; ++i)
        view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Right, 0);
    EXPECT_EQ(window->info.m_visibleHigh.x, 100.0);
    // The upper end stops at the last point, 100, and the width of 8 is kept, so the lower end is
    // 92 and the remaining key presses do not drag it further.
    EXPECT_EQ(window->info.m_visibleLow.x, 92.0);
    view->SendMessage(fw::WM_KEYUP, Qt::Key_Shift, 0);
}

// --- focus figures ---

TEST_F(GraphViewTest, AGaussianPeakFoundAroundAClickReportsItsHalfWidth)
{
    const double sigma = 3.0;
    C3DView* view = MakeWaterfall(120, 1, [&](int x, int, int) {
        return float(100.0 + 800.0 * std::exp(-(x - 60) * (x - 60) / (2 * sigma * sigma)));
    });
    window->info.m_focusShown = 1;
    window->info.m_focusFullReport = 1;
    window->info.m_focusWidth = 41;
    Render(view);
    // A click at the peak sets the search centre.
    window->info.m_cursor.indexX = 60;
    view->SendMessage(fw::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(view->GetFocusHelp()->GetCentre(), 60);
    // The click sets the centre; the figures are worked out in a render, and the hint is needed to
    // ask for a new one.
    view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
    Render(view);
    const FocusFigures& f = view->GetFocusHelp()->LastFigures();
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.peak, 60);
    // The full width of a Gaussian at half its height is 2 * sqrt(2 * ln 2) = 2.3548 times sigma,
    // here 7.06. Half is measured above the base of 100, at 500; half of the peak value, 450,
    // would give about 7.7 and fail.
    EXPECT_NEAR(f.HalfWidth(), 2.3548 * sigma, 0.1);
    const auto& lines = view->GetFocusHelp()->ReportLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], QStringLiteral(" Center Pixel:  60 "));
    EXPECT_EQ(lines[2], QString::asprintf(" Half Width:  %.2f ", f.HalfWidth()));
    // 41 markers and the two lines.
    EXPECT_EQ(view->GetUserDraw()->GetCount(), 43u);
    EXPECT_EQ(view->GetFocusHelp()->GetCentre(), 60); // symmetric: it stays
}

TEST_F(GraphViewTest, AFlatFrameKeepsLookingAndTheCentreSweepsAndBounces)
{
    C3DView* view = MakeWaterfall(100, 1, [](int, int, int) { return 300.0f; });
    window->info.m_focusShown = 1;
    window->info.m_focusFullReport = 1;
    window->info.m_focusWidth = 30;
    std::vector<int> centres;
    for (int i = 0; i < 12; ++i) {
        view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
        Render(view);
        ASSERT_EQ(view->GetFocusHelp()->ReportLines().size(), 1u);
        EXPECT_EQ(view->GetFocusHelp()->ReportLines()[0], QStringLiteral("Focus: keep looking"));
        centres.push_back(view->GetFocusHelp()->GetCentre());
    }
    // From pixel 1 by 10 to the last, then back.
    const std::vector<int> expected = {11, 21, 31, 41, 51, 61, 71, 81, 91, 100, 90, 80};
    // 91 plus 10 would be 101, so the centre stops at 100 and the direction turns.
    EXPECT_EQ(centres, expected);
    // F12 turns the figures off and takes the markers away.
    EXPECT_GT(view->GetUserDraw()->GetCount(), 0u);
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_F12, 0);
    EXPECT_EQ(window->info.m_focusShown, 0);
    EXPECT_EQ(view->GetUserDraw()->GetCount(), 0u);
}

TEST_F(GraphViewTest, FocusFiguresNeedAFrameReadInTheRender)
{
    C3DView* view = MakeWaterfall(100, 1, [](int, int, int) { return 300.0f; });
    window->info.m_focusShown = 1;
    window->info.m_focusWidth = 30;
    window->info.m_visibleLow.x = window->info.m_visibleHigh.x = 40; // one pixel: no curve
    // The axis limits are set to the same pixel, or the paint could widen the visible range again.
    window->info.m_xAxisLow = window->info.m_xAxisHigh = 40;
    Render(view);
    EXPECT_EQ(view->GetFocusHelp()->GetCentre(), 0);
    // The draw list may not exist when no marker was ever added; that counts as empty.
    EXPECT_EQ(view->GetUserDraw() ? view->GetUserDraw()->GetCount() : 0u, 0u);
}

// One input for Analyse with its expected figures. values[0] is pixel 1, and left and right are
// pixel positions with fractions.
struct AnalyseCase
{
    const char* name;
    std::vector<double> values; // pixels 1..n
    int centre, width;
    bool found;
    int peak;
    double left, right;
};

TEST(FocusAnalyse, WindowsEdgesAndTies)
{
    // The window is centre plus and minus width / 2, cut to the pixels present. In the first case
    // half height is 5, reached midway between pixels 2 and 3 and between 3 and 4, hence 2.5 and
    // 3.5. In the second the window is 1 to 4.
    const AnalyseCase cases[] = {
        {"two equal maxima give the first", {0, 0, 10, 0, 10, 0, 0}, 4, 7, true, 3, 2.5, 3.5},
        // A plateau from the window's first pixel never falls below half height before
        // hi: R = hi, as L = lo on the left, so the width is not negative.
        {"wider than the window gives R = hi", {10, 10, 10, 0, 0}, 1, 6, false, 1, 1.0, 4.0},
        {"one pixel is not found", {0, 5, 100, 5, 0}, 3, 1, false, 3, 0.0, 0.0},
        {"zero width is not found", {0, 5, 100, 5, 0}, 3, 0, false, 3, 0.0, 0.0},
    };
    for (const AnalyseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int last = static_cast<int>(c.values.size());
        const FocusFigures f = CFocusHelp::Analyse(c.values, 1, last, c.centre, c.width, 0.5);
        EXPECT_EQ(f.found, c.found);
        EXPECT_EQ(f.peak, c.peak);
        EXPECT_NEAR(f.left, c.left, 1e-9);
        EXPECT_NEAR(f.right, c.right, 1e-9);
        EXPECT_GE(f.HalfWidth(), 0.0);
    }
}

} // namespace

// BM_GraphPaint/2048 and BM_WaterfallPaint/64: the graph view as a live run keeps it
// current. Each iteration is the paint after a new frame (it starts the render and shows
// the picture so far) and the whole render of the curves: the document's mutex, one read
// of each curve, the mapping and the drawing into the view's image.
#include "bench/display/PaneBench.h"
#include "display/3DView.h"
#include "display/GrafState.h"
#include "documents/CalibUnits.h"
#include "documents/KxdDoc.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/gdi/DC.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Shape
{
    int points, strips, curveStep;
    QSize client;
};

void BM_CurvePaint(benchmark::State& state, Shape shape)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curves.kxd"));
    // A spectrum-like pattern: broad bands, a few lines, some noise.
    const auto value = [](int x, int y, int) {
        return 1000.0 + 600.0 * std::sin(x / 60.0 + y / 90.0) +
               2000.0 * std::exp(-((x % 257) - 128) * ((x % 257) - 128) / 50.0) +
               (x * 7919 + y * 104729) % 97;
    };
    if (!WriteFrameFile(path, shape.points, shape.strips, 1, X_UINT16, value)) {
        state.SkipWithError("cannot write the frame file");
        return;
    }
    CKxdDoc* doc = nullptr;
    StubDataWindow* window = nullptr;
    auto* view = OpenInBenchWindow<C3DView>(path, shape.client, &doc, &window);
    if (!view) {
        state.SkipWithError("cannot open the frame file");
        return;
    }
    CDispInfo& i = window->info;
    i.m_pictureType = shape.strips > 1 ? PELLAM_3D : PELLAM_GRAPH;
    i.m_plotFrame = 1;
    i.m_visibleLow = DTriple{1.0, 1.0, 1.0};
    i.m_visibleHigh = DTriple{double(shape.points), double(shape.strips), 1.0};
    i.m_calib.usage = CALIB_OFF;
    i.m_xAxisLow = 1.0;
    i.m_xAxisHigh = shape.points;
    i.m_dataStep = DTriple{1.0, double(shape.curveStep), 1.0};
    i.m_intensity = DRange{0.0, 4000.0};
    i.m_hiddenLine = 0; // hidden lines removed
    i.m_cursor.style = CCursorSize::None;
    view->GetSafeHwnd()->setGeometry(QRect(QPoint(0, 0), shape.client));
    auto surface = gdi::CDC::CreateMemoryDC(shape.client);
    view->PaintTo(surface.get());
    view->FinishRender();

    int curves = 0;
    for (auto _ : state) {
        view->OnUpdate(nullptr, HINT_NEW_FRAMES, nullptr);
        view->PaintTo(surface.get());
        if (!view->FinishRender()) state.SkipWithError("the render did not finish");
        curves = view->CurvesDrawn();
        benchmark::ClobberMemory();
    }
    state.counters["curves"] = curves;
    state.counters["ms_per_paint"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    surface.reset();
    doc->OnCloseDocument(); // closes the window with it
}

} // namespace

void RegisterGraphPaint()
{
    benchmark::RegisterBenchmark("BM_GraphPaint/2048", BM_CurvePaint, Shape{2048, 1, 1, QSize(1024, 400)})
        ->Unit(benchmark::kMillisecond);
    // A 1024 x 1024 frame at curve step 16: 64 strips of 1024 points.
    benchmark::RegisterBenchmark("BM_WaterfallPaint/64", BM_CurvePaint,
                                 Shape{1024, 1024, 16, QSize(1000, 600)})
        ->Unit(benchmark::kMillisecond);
}

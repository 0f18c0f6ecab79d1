// BM_ImagePaint/1024: one repaint of the image view at zoom 1 as the live view does it
// after each stored frame: the bitmap is stale, so the paint takes the document's mutex,
// converts the 1024 x 1024 16-bit frame and blits it into a true-colour surface.
#include "bench/display/PaneBench.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/ImageView.h"
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/gdi/DC.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace {

void BM_ImagePaint(benchmark::State& state, int side)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paint.kxd"));
    const auto ramp = [](int x, int y, int) { return 1000.0 + (x - 1 + y - 1) * 4.0; };
    if (!WriteFrameFile(path, side, side, 1, X_UINT16, ramp)) {
        state.SkipWithError("cannot write the frame file");
        return;
    }
    CKxdDoc* doc = nullptr;
    StubDataWindow* window = nullptr;
    auto* view = OpenInBenchWindow<CImageView>(path, QSize(side, side), &doc, &window);
    if (!view) {
        state.SkipWithError("cannot open the frame file");
        return;
    }
    window->info.m_intensity = DRange{1000.0, 1000.0 + side * 8.0};
    view->SendMessage(fw::WM_INITIALUPDATE);
    window->info.UpdateLut(PellamDisplayDocument(doc));
    auto surface = gdi::CDC::CreateMemoryDC(QSize(side, side));

    for (auto _ : state) {
        window->info.SetBitmapStale(1);
        view->PaintTo(surface.get());
        benchmark::ClobberMemory();
    }
    state.counters["ms_per_paint"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    surface.reset();
    doc->OnCloseDocument(); // closes the window with it
}

} // namespace

void RegisterImagePaint()
{
    benchmark::RegisterBenchmark("BM_ImagePaint/1024", BM_ImagePaint, 1024)->Unit(benchmark::kMillisecond);
}

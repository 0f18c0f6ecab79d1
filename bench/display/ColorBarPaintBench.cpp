// BM_ColorBarPaint: the colour bar after a limits change: the ramp and its intensity
// table are rebuilt, the bar is refilled and stretched into 800 x 45 with both texts.
#include "bench/display/PaneBench.h"
#include "display/ColorBarView.h"
#include "display/DispInfo.h"
#include "documents/KxdDoc.h"
#include "platform/gdi/DC.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times the colour bar's answer to moved display limits. A small frame file is written and opened
// once, and a failure of either step skips the benchmark before the loop. Each pass then stores
// new limits in the window's info, notifies the bar through OnUpdate and paints it into a memory
// surface, in that order, so the paint meets the new limits.
void BM_ColorBarPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bar.kxd"));
    const auto ramp = [](int x, int y, int) { return 1000.0 + (x - 1 + y - 1) * 4.0; };
    if (!WriteFrameFile(path, 64, 64, 1, X_UINT16, ramp)) {
        state.SkipWithError("cannot write the frame file");
        return;
    }
    CKxdDoc* doc = nullptr;
    StubDataWindow* window = nullptr;
    auto* bar = OpenInBenchWindow<CCBarView>(path, QSize(800, 45), &doc, &window);
    if (!bar) {
        state.SkipWithError("cannot open the frame file");
        return;
    }
    bar->SendMessage(fw::WM_INITIALUPDATE);
    auto surface = gdi::CDC::CreateMemoryDC(QSize(800, 45));
    double high = 5000.0;
    for (auto _ : state) {
        // The first pass turns 5000 into 6000 and the next turns it back, so no pass repeats the
        // limits of the one before.
        high = high == 5000.0 ? 6000.0 : 5000.0;
        window->info.m_intensity = DRange{1000.0, high};
        bar->OnUpdate(nullptr, HINT_DATA_CHANGED, nullptr);
        bar->PaintTo(surface.get());
        benchmark::ClobberMemory();
    }
    surface.reset();
    doc->OnCloseDocument();
}

} // namespace

void RegisterColorBarPaint()
{
    benchmark::RegisterBenchmark("BM_ColorBarPaint", BM_ColorBarPaint)->Unit(benchmark::kMillisecond);
}

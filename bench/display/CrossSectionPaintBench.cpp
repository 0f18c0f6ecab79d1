// BM_CrossSectionPaint/1024: both cross sections of an image window after a live frame:
// the frame's update marks their points stale, and each paint rebuilds its profile from
// the 1024 x 1024 frame (a row and a column through the cursor) and draws it.
#include "bench/display/PaneBench.h"
#include "display/XSectView.h"
#include "documents/KxdDoc.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/gdi/DC.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Times two section views that share one document, one window and therefore one cursor. The
// horizontal view comes with the document from the common helper, and the vertical one is then
// created by hand as a second child. Both are made active and initialised before the cursor and
// limits are set. Each pass notifies both views first and paints them afterwards, each into a
// surface of its own shape.
void BM_CrossSectionPaint(benchmark::State& state, int side)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sections.kxd"));
    const auto value = [](int x, int y, int) {
        return 1000.0 + 500.0 * std::sin(x / 40.0) + 300.0 * std::cos(y / 25.0) + (x * 7919 + y * 104729) % 97;
    };
    if (!WriteFrameFile(path, side, side, 1, X_UINT16, value)) {
        state.SkipWithError("cannot write the frame file");
        return;
    }
    const QSize hSize(side, 45), vSize(45, side);
    CKxdDoc* doc = nullptr;
    StubDataWindow* window = nullptr;
    auto* horizontal = OpenInBenchWindow<CHXSectView>(path, hSize, &doc, &window);
    if (!horizontal) {
        state.SkipWithError("cannot open the frame file");
        return;
    }
    // Opening a second view through the helper would yield another document and window, so this
    // one joins the existing pair: the context carries the document, and window is the parent.
    auto* vertical = new CVXSectView;
    fw::CCreateContext context;
    context.m_pCurrentDoc = doc;
    vertical->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(QPoint(0, 0), vSize), window, 101, &context);
    horizontal->SetPaneId(PANE_HCROSS);
    vertical->SetPaneId(PANE_VCROSS);
    for (CXSectView* section : {static_cast<CXSectView*>(horizontal), static_cast<CXSectView*>(vertical)}) {
        section->SetPaneActive(true);
        section->SendMessage(fw::WM_INITIALUPDATE);
    }
    CDispInfo& info = window->info;
    // The pattern stays between 200 and 1896 (1000 less or plus 800, plus a remainder of at most
    // 96), so these limits hold the whole curve.
    info.m_intensity = DRange{0.0, 2000.0};
    // Half of 1024 puts the cursor at 512 on both axes, which picks the row and the column.
    info.m_cursor.indexX = info.m_cursor.indexY = side / 2;
    info.m_cursor.x = info.m_cursor.y = side / 2;
    auto hSurface = gdi::CDC::CreateMemoryDC(hSize);
    auto vSurface = gdi::CDC::CreateMemoryDC(vSize);
    for (auto _ : state) {
        horizontal->OnUpdate(nullptr, HINT_DATA_CHANGED, nullptr);
        vertical->OnUpdate(nullptr, HINT_DATA_CHANGED, nullptr);
        horizontal->PaintTo(hSurface.get());
        vertical->PaintTo(vSurface.get());
        benchmark::ClobberMemory();
    }
    // A rebuilt section has one point per pixel of its side, 1024 here. Any other count turns the
    // result into an error instead of a misleadingly short time.
    if (horizontal->Points().size() != static_cast<std::size_t>(side) ||
        vertical->Points().size() != static_cast<std::size_t>(side))
        state.SkipWithError("the sections did not rebuild");
    hSurface.reset();
    vSurface.reset();
    doc->OnCloseDocument();
}

} // namespace

void RegisterCrossSectionPaint()
{
    benchmark::RegisterBenchmark("BM_CrossSectionPaint/1024", BM_CrossSectionPaint, 1024)->Unit(benchmark::kMillisecond);
}

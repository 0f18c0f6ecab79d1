// Graph and waterfall windows in the program with the simulated camera: "New 3D Graph"
// on an opened 64-strip file shows a waterfall in the data pane, Zoom In and Zoom Out
// restore the visible range, a run into a graph window shows its last finished frame
// while frames arrive, and Stop Acquisition during a waterfall render restarts it.
#include "tests/app/e2e/ProgramFixture.h"

#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "display/3DView.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/CommandEnable.h"
#include "libs/ostrel/OstrelApi.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

namespace {

using program_test::Pump;
using program_test::PumpUntil;

// Fixture that finds windows through the document they show. A test opens a file and clones its
// window with CloneAs, or starts a run with StartRunAs and waits until WindowOf finds the window
// for the run's document.
class GraphWindows : public program_test::ProgramTest
{
protected:
    // Returns the first match in list order, or null if no window shows the document yet, which
    // lets tests poll it. Once a document has two windows, OtherWindowOf is needed to tell them
    // apart.
    CSplitFrame* WindowOf(CPellamDoc* doc) const
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() == doc) return frame;
        return nullptr;
    }

    // A 16-bit file of 64 strips of 256 points: broad bands that move from strip to strip.
    QString WriteStripFile()
    {
        const QString path = folder.filePath(QStringLiteral("strips.kxd"));
        FileHeader h;
        FileHeader::NewValues v;
        v.xdim = 256;
        v.ydim = 64;
        v.frames = 1;
        v.dataType = X_UINT16;
        v.swVersion = "test";
        h.InitNew(v);
        std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
        // The header block comes first and the pixels follow directly after it. The stream closes
        // when the function returns, so the file is complete before a caller opens it.
        out.write(reinterpret_cast<const char*>(h.Bytes()), FileHeader::kSize);
        std::vector<uint16_t> frame(256 * 64);
        // The values stay between about 600 and 2030, so the cast to 16 bits loses only the
        // fraction. The phase grows by 1/8 per strip, which moves the bands 2.5 points towards
        // lower x each time, and 10 * s raises each strip above the one before.
        for (int s = 0; s < 64; ++s)
            for (int x = 0; x < 256; ++x)
                frame[static_cast<std::size_t>(s) * 256 + x] =
                    static_cast<uint16_t>(1000 + 400 * std::sin(x / 20.0 + s / 8.0) + 10 * s);
        // Two bytes per value: 256 * 64 * 2 = 32768 bytes.
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size() * 2));
        return path;
    }

    // The window a data-window command made on doc besides `other`.
    CSplitFrame* OtherWindowOf(CPellamDoc* doc, CSplitFrame* other) const
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() == doc && frame != other) return frame;
        return nullptr;
    }

    // Sends the command to the document's first window and returns the window that appears beside
    // it. The result is null when there was no window to start from or the command made none, so
    // callers have to check it.
    CSplitFrame* CloneAs(CPellamDoc* doc, fw::UINT command)
    {
        CSplitFrame* first = WindowOf(doc);
        if (!first) return nullptr;
        first->SendMessage(fw::WM_COMMAND, command, 0);
        Pump(20);
        return OtherWindowOf(doc, first);
    }

    // Runs the simulated camera into a window of that picture type.
    void StartRunAs(int pictureType, int frames, double exposure)
    {
        // These defaults decide what window the run opens, so they are set before the Acquire
        // command. Automatic selection is off so that the given picture type is used.
        CGrafState* defaults = MainFrame->GetGrafState();
        ASSERT_NE(defaults, nullptr);
        defaults->m_autoSelect = 0;
        defaults->m_pictureType = pictureType;
        defaults->m_imageFlag = 0;
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, frames), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, exposure), 0);
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::Acquire, 0);
        // A failed assertion in this helper returns only from the helper, not from the test. The
        // tests therefore check the run's document themselves before they go on.
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    }
};

int PixelsOtherThan(const QImage& image, gdi::COLORREF background)
{
    // A COLORREF holds red in its lowest byte and QRgb holds it above green and blue, so the
    // channels are taken apart and reordered: 0x0000FF becomes 0xFFFF0000. The alpha bits are
    // forced on below so that only colour is compared.
    const QRgb bg = qRgb(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) | 0xFF000000u) != bg;
    return n;
}

// A one-strip spectrum (baseline 100, peaks 1100 and 600) opens as a graph whose
// intensity axis holds both peaks; so does Window > New > New Graph on it.
TEST_F(GraphWindows, AOneStripFileAndANewGraphOnItOpenAutoscaled)
{
    std::vector<float> values(200, 100.0f);
    values[50] = 1100.0f;
    values[150] = 600.0f;
    auto* doc = dynamic_cast<CPellamDoc*>(
        app->OpenDocumentFile(program_test::WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), values)));
    ASSERT_NE(doc, nullptr);
    Pump(20);
    // An assertion in the lambda ends the lambda alone, so the second window is still checked when
    // the first fails. It also catches the null that CloneAs may return.
    auto scaled = [](CSplitFrame* window, const char* which) {
        ASSERT_NE(window, nullptr) << which;
        CDispInfo* info = window->GetDispInfo();
        EXPECT_EQ(info->m_pictureType, PELLAM_GRAPH) << which;
        double low = 0, high = 0;
        info->GetDoubleParam(DI_DATAINTENLO, &low);
        info->GetDoubleParam(DI_DATAINTENHI, &high);
        EXPECT_LE(low, 100.0) << which;
        EXPECT_GE(high, 1100.0) << which << ": the peaks are cut";
        // The data span 1000, from 100 to 1100. The bound leaves room for a margin around them but
        // rejects an axis left at a much wider range.
        EXPECT_LT(high - low, 5000.0) << which << ": not scaled to the data";
    };
    scaled(WindowOf(doc), "the opened window");
    scaled(CloneAs(doc, CSplitFrame::ID_NEW_GRAPH), "New Graph");
}

TEST_F(GraphWindows, New3DGraphOnA64StripFileShowsAWaterfallInTheDataPane)
{
    auto* doc = dynamic_cast<CPellamDoc*>(app->OpenDocumentFile(WriteStripFile()));
    ASSERT_NE(doc, nullptr);
    CSplitFrame* window = CloneAs(doc, CSplitFrame::ID_NEW_3D);
    ASSERT_NE(window, nullptr) << "New 3D Graph made no window";
    EXPECT_EQ(window->GetDispInfo()->m_pictureType, PELLAM_3D);
    fw::CView* pane = window->GetDataView();
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(pane->GetRuntimeClass()->m_lpszClassName, "C3DView");
    auto* view = dynamic_cast<C3DView*>(pane);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetPaneId(), PANE_MAIN);
    // The waterfall is drawn over several ticks, so the picture is only grabbed after a render has
    // completed.
    ASSERT_TRUE(PumpUntil([&] { return view->CompletedRenders() > 0; }, 10000))
        << "the waterfall never completed";
    Pump(20);
    const QImage shown = view->widget()->grab().toImage();
    // The background is taken from the window's own colours, so the count does not depend on a
    // particular colour scheme.
    const int drawn =
        PixelsOtherThan(shown, window->GetDispInfo()->GetColor(false, CDispInfo::COL_BACKGROUND));
    EXPECT_GT(drawn, shown.width()); // more than a single curve's worth
    // One curve for each of the file's 64 strips.
    EXPECT_EQ(view->CurvesDrawn(), 64);
}

TEST_F(GraphWindows, ZoomInThenZoomOutOnAGraphWindowRestoreItsVisibleRange)
{
    auto* doc = dynamic_cast<CPellamDoc*>(app->OpenDocumentFile(WriteStripFile()));
    ASSERT_NE(doc, nullptr);
    CSplitFrame* window = CloneAs(doc, CSplitFrame::ID_NEW_GRAPH);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<C3DView*>(window->GetDataView());
    ASSERT_NE(view, nullptr);
    Pump(50);
    CDispInfo* info = window->GetDispInfo();
    EXPECT_EQ(info->m_pictureType, PELLAM_GRAPH);
    // The ranges are saved after the window has settled. They are compared for exact equality
    // later, because zooming out must bring back the stored values, not recompute them.
    const double low = info->m_visibleLow.x, high = info->m_visibleHigh.x;
    const double intensityLow = info->m_intensity.low, intensityHigh = info->m_intensity.high;
    info->m_cursor.indexX = 128;
    window->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_ZOOM_IN, 0);
    Pump(50);
    EXPECT_LT(info->m_visibleHigh.x - info->m_visibleLow.x, high - low) << "Zoom In changed nothing";
    // One zoom-in leaves one history entry, and the zoom-out below uses it up.
    EXPECT_EQ(info->RoiCount(), 1u);
    window->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_ZOOM_OUT, 0);
    Pump(50);
    EXPECT_EQ(info->m_visibleLow.x, low);
    EXPECT_EQ(info->m_visibleHigh.x, high);
    EXPECT_EQ(info->m_intensity.low, intensityLow);
    EXPECT_EQ(info->m_intensity.high, intensityHigh);
    EXPECT_EQ(info->RoiCount(), 0u);
}

TEST_F(GraphWindows, AcquireIntoAGraphWindowDrawsTheLastFinishedFrameWhileFramesArrive)
{
    StartRunAs(PELLAM_GRAPH, 8, 0.05);
    CPellamDoc* doc = GetRunState().document;
    ASSERT_NE(doc, nullptr);
    CSplitFrame* window = nullptr;
    // The window appears some time after the run starts; the condition stores it in the variable
    // as soon as it is found.
    ASSERT_TRUE(PumpUntil([&] { return (window = WindowOf(doc)) != nullptr; }, 5000));
    auto* view = dynamic_cast<C3DView*>(window->GetDataView());
    ASSERT_NE(view, nullptr) << "the run's window shows no graph";
    std::set<int> framesShown;
    int renders = view->CompletedRenders();
    QElapsedTimer t;
    t.start();
    // The loop ends with the run or after 30 seconds, and the assertion after it tells the two
    // apart.
    while (IsAnyControllerRunning() && t.elapsed() < 30000) {
        Pump(5);
        // Frames are only checked when a new render has completed, so each pass looks at a fresh
        // picture.
        if (view->CompletedRenders() == renders) continue;
        renders = view->CompletedRenders();
        int32_t last = 0;
        doc->GetParam(DM_LASTFRAMERDY, last);
        const int shown = window->GetDispInfo()->GetCursorPixel();
        EXPECT_GE(shown, 1);
        // The finished count is read after the render and may already be ahead of it, so it serves
        // as an upper bound. While it is still 0 the graph may show frame 1, hence the max.
        EXPECT_LE(shown, std::max(1, last)) << "a frame not yet finished was shown";
        framesShown.insert(shown);
    }
    ASSERT_FALSE(IsAnyControllerRunning()) << "the run did not end";
    // Several frames can finish between two renders, so three different frames out of eight are
    // enough.
    EXPECT_GE(framesShown.size(), 3u) << "the graph did not follow the frames";
    // The controllers can be idle before the run's thread has ended, so the test waits for that as
    // well.
    ASSERT_TRUE(PumpUntil([&] { return GetRunState().thread == 0; }, 10000));
}

TEST_F(GraphWindows, StopAcquisitionDuringAWaterfallRenderSendsTheAbortMessage)
{
    // The many frames keep the run going while the test waits for a render to be under way.
    StartRunAs(PELLAM_3D, 400, 0.05);
    CPellamDoc* doc = GetRunState().document;
    ASSERT_NE(doc, nullptr);
    CSplitFrame* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (window = WindowOf(doc)) != nullptr; }, 5000));
    auto* view = dynamic_cast<C3DView*>(window->GetDataView());
    ASSERT_NE(view, nullptr) << "the run's window shows no waterfall";
    view->SetSliceBudget(0); // one curve per tick keeps a render going
    // The stop has to arrive in mid-render: some curves are drawn, but the picture is not
    // complete.
    ASSERT_TRUE(PumpUntil([&] { return view->IsRendering() && view->CurvesDrawn() > 2; }, 10000));
    ASSERT_EQ(MainFrame->ActiveDataWindow(), window);
    EXPECT_EQ(view->AbortMessages(), 0);
    // SendMessage returns after the command is handled, so the abort is checked at once, without
    // pumping events that could start the next render.
    MainFrame->SendMessage(fw::WM_COMMAND, cmd::StopAcquisition, 0);
    EXPECT_EQ(view->AbortMessages(), 1);
    EXPECT_FALSE(view->IsRendering());
    ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 20000));
    // The render starts again from the front with the final data and completes.
    const int before = view->CompletedRenders();
    // A larger budget draws more curves per tick, so the restarted render can finish within the
    // time allowed.
    view->SetSliceBudget(8);
    EXPECT_TRUE(PumpUntil([&] { return view->CompletedRenders() > before; }, 20000));
}

} // namespace

// Every pane of a data window in the real program: axes, tick strips, cross sections
// and the colour bar switched on from the menus, a span dragged on the bar zoomed in
// from the menu, and a 20-frame run of the simulated camera shown in all of them.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/PaneSplitter.h"
#include "app/datawindow/SplitFrame.h"
#include "display/AxisView.h"
#include "display/ColorBarView.h"
#include "display/DispInfo.h"
#include "display/TickView.h"
#include "display/XSectView.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/RunScript.h"

#include <QTest>

namespace {

using namespace program_test;
using PanesProgram = ProgramTest;

// The run test also checks the acquired frames against this side, and its section check uses 1023,
// the last index for 1024 points, so the three numbers change together.
constexpr int kSide = 1024;
constexpr int kRunFrames = 20;

// A one-frame 16-bit image of side x side: value 100 + x + 3 (y mod 7), from 0.
QString WriteImage(const QTemporaryDir& folder, const QString& name)
{
    std::vector<uint16_t> pixels(std::size_t(kSide) * kSide);
    // Pixel (5, 9) is 100 + 5 + 3 * 2 = 111. The largest value, 100 + 1023 + 18 = 1141, fits 16
    // bits with room to spare, and the values differ along rows and columns, so neither section is
    // flat.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels[std::size_t(y) * kSide + x] = uint16_t(100 + x + 3 * (y % 7));
    return WriteFrame(folder, name, kSide, kSide, X_UINT16, pixels.data(), qint64(pixels.size() * sizeof(uint16_t)));
}

// Gives null both for a pane that is not there and for one whose view is of another class, so a
// null answer alone does not tell which it was.
template <class T> T* PaneView(CSplitFrame* window, int paneId)
{
    const SplitPane* pane = window->GetPane(paneId);
    return pane ? dynamic_cast<T*>(pane->view) : nullptr;
}

// Null as long as no window shows the document, which lets a caller poll it with PumpUntil until
// the window of a new run is up.
CSplitFrame* WindowOf(CPellamDoc* doc)
{
    for (CSplitFrame* frame : DataWindowList::All())
        if (frame->GetDataDocument() == doc) return frame;
    return nullptr;
}

// The panes' own classes, and that each drew something of its own.
void ExpectEveryPaneDraws(CSplitFrame* window)
{
    // Pane id and runtime class name. Ids 6 and 10 are both tick strips: one class in two places,
    // so they are told apart by id alone.
    const std::pair<int, const char*> classes[] = {{2, "CCBarView"},  {3, "CVXSectView"}, {4, "CVAxisView"},
                                                   {6, "CTickView"},  {8, "CHAxisView"},  {10, "CTickView"},
                                                   {11, "CHXSectView"}};
    for (auto [id, name] : classes) {
        const SplitPane* pane = window->GetPane(id);
        // A fatal check returns from this helper only, not from the test that called it; the
        // helper has to return void for that.
        ASSERT_TRUE(pane && pane->view) << id;
        EXPECT_STREQ(pane->view->GetRuntimeClass()->m_lpszClassName, name) << id;
        QWidget* w = pane->view->GetSafeHwnd();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible() && w->width() > 0 && w->height() > 0) << "pane " << id << " not shown";
        // grab() renders the widget at once, without waiting for a paint event, so the texts,
        // labels and points read after the loop come from a pane that has been painted.
        w->grab();
    }
    EXPECT_FALSE(PaneView<CCBarView>(window, 2)->DrawnTexts().isEmpty());
    EXPECT_FALSE(PaneView<CVXSectView>(window, 3)->Points().empty());
    EXPECT_FALSE(PaneView<CHXSectView>(window, 11)->Points().empty());
    EXPECT_FALSE(PaneView<CVAxisView>(window, 4)->DrawnLabels().empty());
    EXPECT_FALSE(PaneView<CHAxisView>(window, 8)->DrawnLabels().empty());
    // Two texts a strip: the upper limit first, then the lower one, the order in which the limits
    // test reads them.
    EXPECT_EQ(PaneView<CTickView>(window, 6)->DrawnTexts().size(), 2);
    EXPECT_EQ(PaneView<CTickView>(window, 10)->DrawnTexts().size(), 2);
}

} // namespace

TEST_F(PanesProgram, EveryPaneDrawsTheBarSetsLimitsFromTheMenuAndARunShowsInEveryPane)
{
    const QString path = WriteImage(folder, QStringLiteral("image.kxd"));
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(50);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    CDispInfo* di = window->GetDispInfo();

    // View > Axes, View > Cross Sections, Display > Colorbar, as the menus send them.
    for (fw::UINT id : {32845u, 32855u, 982u}) {
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
        Pump(20);
    }
    // Three commands, five flags: the axes command and the cross sections command each switch a
    // horizontal and a vertical pane.
    ASSERT_TRUE(di->m_xAxisOn && di->m_yAxisOn && di->m_hCrossSectionOn && di->m_vCrossSectionOn && di->m_colourBarOn);
    Pump(100);
    ExpectEveryPaneDraws(window);

    // A span dragged on the bar, then Display > Zoom > Zoom In: new limits, the picture's zoom unchanged.
    auto* bar = PaneView<CCBarView>(window, 2);
    // Round limits make the expected values plain: a bar position px stands for 1000 * px / width.
    di->m_intensity = DRange{0.0, 1000.0};
    QWidget* barWidget = bar->GetSafeHwnd();
    const int width = bar->GetClientRect().width();
    // Keeps a half, a third and a quarter of the width well apart, so that the moves below are a
    // real drag and not a click.
    ASSERT_GT(width, 40);
    const double zoomX = di->m_zoomX, zoomY = di->m_zoomY;
    // The drag runs from right to left, so the press gives the upper limit and the release the
    // lower one. A span that kept the order of the mouse would come out reversed.
    QTest::mousePress(barWidget, Qt::LeftButton, {}, QPoint(width / 2, 8));
    QTest::mouseMove(barWidget, QPoint(width / 3, 12));
    QTest::mouseMove(barWidget, QPoint(width / 4, 14));
    QTest::mouseRelease(barWidget, Qt::LeftButton, {}, QPoint(width / 4, 14));
    Pump(20);
    ASSERT_EQ(bar->IsTrackerOn(), 1) << "no span on the bar";
    EXPECT_EQ(window->GetActiveView(), bar) << "the bar is the pane the window's commands go to";
    MainFrame->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_ZOOM_IN, 0);
    Pump(20);
    // With a width of 200 the span runs from pixel 50 to pixel 100, which gives limits of 250 and
    // 500. The integer divisions repeat those of the mouse positions, so an odd width adds no
    // rounding difference.
    EXPECT_NEAR(di->m_intensity.low, 1000.0 * (width / 4) / width, 1e-9);
    EXPECT_NEAR(di->m_intensity.high, 1000.0 * (width / 2) / width, 1e-9);
    // The zoom uses the span up, and it leaves neither a region box nor a changed picture zoom
    // behind: the command acted on the bar alone.
    EXPECT_EQ(bar->IsTrackerOn(), 0);
    EXPECT_EQ(di->m_roiBoxOn, 0);
    EXPECT_EQ(di->m_zoomX, zoomX);
    EXPECT_EQ(di->m_zoomY, zoomY);
    // Painted again first, so that the texts compared are those of the new limits.
    bar->GetSafeHwnd()->grab();
    EXPECT_EQ(bar->DrawnTexts(),
              (QStringList{CCBarView::LowerText(di->m_intensity.low), CCBarView::UpperText(di->m_intensity.high)}));

    // A macro that paints the window's colour table red reaches the bar too.
    auto redPixels = [&] {
        // Looks at every fourth pixel of row 4, so a bar 400 pixels wide gives 100 samples. The
        // check after the macro asks for more than width / 8, here 50, which is over half of them.
        const QImage shot = bar->GetSafeHwnd()->grab().toImage();
        int red = 0;
        for (int x = 0; x < shot.width(); x += 4)
            if (const QRgb p = shot.pixel(x, 4); qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50) ++red;
        return red;
    };
    // None before the macro, so the red counted afterwards is the macro's doing.
    EXPECT_EQ(redPixels(), 0);
    QString shown;
    const com::HRESULT hr = lumetra::test::RunVbScript(QStringLiteral("Dim Winds: Set Winds = CreateObject(\"Pellam32.DocWindows\")\n"
                                                                      "Dim T: Set T = Winds.GetActive.ColorTable\n"
                                                                      "Dim i: For i = 10 To 245: T.Val(i) = 255: Next\n"
                                                                      "T.Realize\n"),
                                                       &shown);
    ASSERT_TRUE(com::SUCCEEDED(hr)) << shown.toStdString();
    EXPECT_GT(redPixels(), width / 8);

    // A run of 20 frames of 1024 x 1024 on the simulated camera; its window shows every pane.
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, kRunFrames), 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.02), 0);
    MainFrame->SendMessage(fw::WM_COMMAND, 32785, 0);
    // The start is awaited on its own: a wait for "no controller running" would be met at once,
    // before the run had begun.
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    CSplitFrame* live = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (live = WindowOf(doc)) != nullptr; }, 5000)) << "no window on the run";
    ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning(); }, 60000)) << "the run did not end";
    // The controllers can stop before the run's thread is gone. The document is examined only
    // after both.
    ASSERT_TRUE(PumpUntil([&] { return run.thread == 0; }, 10000));
    Pump(200);
    ASSERT_EQ(doc->GetDimensions(), (std::array<int32_t, 2>{kSide, kSide}));
    int32_t frames = 0;
    doc->GetParam(DM_NUMFRAMES, frames);
    ASSERT_EQ(frames, kRunFrames);
    ExpectEveryPaneDraws(live);
    // More than one build shows that the section followed the data while frames came in; one build
    // per frame is not asked for.
    EXPECT_GE(PaneView<CHXSectView>(live, 11)->Rebuilds(), 2) << "the frames did not reach the section";

    // After the run: the sections show the last frame through the cursor, the bar the final limits.
    CDispInfo* ldi = live->GetDispInfo();
    // Frame numbers start at 1, so the number of frames is also the number of the last one.
    const CDataBlock* last = doc->GetFramePointer(uint32_t(kRunFrames), FALSE);
    ASSERT_NE(last, nullptr);
    const int row = ldi->GetCursorStrip(), column = ldi->m_cursor.indexX;
    auto* h = PaneView<CHXSectView>(live, 11);
    auto* v = PaneView<CVXSectView>(live, 3);
    ASSERT_EQ(h->Points().size(), std::size_t(kSide));
    ASSERT_EQ(v->Points().size(), std::size_t(kSide));
    // Point i belongs to pixel i + 1 and lies at its middle: index 0 is pixel 1 at 1.5, index 1023
    // is pixel 1024 at 1024.5. The horizontal section passes position then value, the vertical one
    // value then position.
    for (int i : {0, 1, 511, 1023}) {
        EXPECT_EQ(h->Points()[std::size_t(i)], h->DataToDevice(i + 1.5, GetPixel(last, i + 1, row))) << i;
        EXPECT_EQ(v->Points()[std::size_t(i)], v->DataToDevice(GetPixel(last, column, i + 1), i + 1.5)) << i;
    }
    EXPECT_EQ(PaneView<CCBarView>(live, 2)->DrawnTexts(),
              (QStringList{CCBarView::LowerText(ldi->m_intensity.low), CCBarView::UpperText(ldi->m_intensity.high)}));
}

// A 40 x 64 float picture of -1234567.875 with one pixel of 98765432, at fit and at 1:1 with
// both axes and both sections: the strips beside both sections show both limits whole (the
// minimum keeps its sign), the same texts on both.
TEST_F(PanesProgram, TheLimitsBesideBothSectionsAreWholeAndAlike)
{
    // A float holds both this value and 98765432 exactly, so the limits can be compared below
    // without a tolerance.
    std::vector<float> pixels(40 * 64, -1234567.875f);
    // Row 10, column 7, both counted from 0: index 407 in rows of 40.
    pixels[10 * 40 + 7] = 98765432.0f;
    ASSERT_NE(app->OpenDocumentFile(WriteFrame(folder, QStringLiteral("limits.kxd"), 40, 64, X_FLOAT,
                                               pixels.data(), qint64(pixels.size() * sizeof(float)))),
              nullptr);
    Pump(50);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    for (fw::UINT id : {32845u, 32855u}) { // View > Axes, View > Cross Sections
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
        Pump(20);
    }
    const CDispInfo* di = window->GetDispInfo();
    ASSERT_EQ(di->m_intensity.low, -1234567.875);
    ASSERT_EQ(di->m_intensity.high, 98765432.0);
    for (bool oneToOne : {false, true}) {
        SCOPED_TRACE(oneToOne ? "1:1" : "fit");
        if (oneToOne) MainFrame->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_ZOOM_1_1, 0);
        Pump(50);
        // Empty again for each zoom: pane 6 fills it, and pane 10 is then held against it.
        QStringList first;
        for (int id : {6, 10}) {
            auto* strip = PaneView<CTickView>(window, id);
            ASSERT_NE(strip, nullptr);
            strip->GetSafeHwnd()->grab();
            const QStringList texts = strip->DrawnTexts();
            ASSERT_EQ(texts.size(), 2);
            if (first.isEmpty()) first = texts;
            EXPECT_EQ(texts, first) << "pane " << id << " writes the limits otherwise than pane 6";
            // A tolerance of 1 lets a text round the fraction away but not lose a digit or the
            // sign: without its minus the lower limit would be off by about 2.5 million. A text
            // that is no number reads as 0 and fails too.
            for (auto [text, limit] :
                 {std::pair{texts[0], di->m_intensity.high}, std::pair{texts[1], di->m_intensity.low}})
                EXPECT_NEAR(text.toDouble(), limit, 1.0) << "pane " << id << " shows " << text.toStdString();
            ASSERT_EQ(strip->DrawnBoxes().size(), 2u);
            // The texts may be right and still be drawn partly outside the strip, so the boxes
            // they were drawn in are checked as well.
            for (const QRect& box : strip->DrawnBoxes())
                EXPECT_TRUE(strip->GetClientRect().contains(box))
                    << "pane " << id << ": a text at " << box.left() << "," << box.top() << " " << box.width()
                    << "x" << box.height() << " is cut by the pane's " << strip->GetClientRect().width()
                    << "x" << strip->GetClientRect().height();
        }
    }
}

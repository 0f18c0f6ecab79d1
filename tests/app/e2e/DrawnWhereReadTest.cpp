// Pictures drawn where they are read, in the real program: files of known content at 1:1,
// fit, a region zoom, after Tile and after a resize. For a single bright pixel, the screen
// pixels that show it, the readout of a click on them, the axis ticks over them and the
// cross sections through them all name the same data pixel; a graph's click takes the
// nearest point; a window is never narrower than its bars.
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/PaneSplitter.h"
#include "app/datawindow/SplitFrame.h"
#include "display/AxisView.h"
#include "display/DispInfo.h"
#include "display/XSectView.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <cmath>

namespace {

using namespace program_test;
using DrawnWhereRead = ProgramTest;

// 64 x 64 of 100 with one pixel of 5000 at (21, 41), counted from 1.
constexpr int kSpotX = 21, kSpotY = 41;

// A picture of 100 with one pixel of 5000 at `bright` (counted from 1).
QString WriteBright(const QTemporaryDir& folder, const QString& name, QSize size, QPoint bright)
{
    std::vector<uint16_t> pixels(std::size_t(size.width()) * size.height(), 100);
    pixels[std::size_t(bright.y() - 1) * size.width() + (bright.x() - 1)] = 5000;
    return WriteFrame(folder, name, uint32_t(size.width()), uint32_t(size.height()), X_UINT16, pixels.data(),
                      qint64(pixels.size() * 2));
}

QString WriteSpot(const QTemporaryDir& folder)
{
    return WriteBright(folder, QStringLiteral("spot.kxd"), QSize(64, 64), QPoint(kSpotX, kSpotY));
}

// 200 x 100, every value its own: x + 256 y from 0.
QString WriteRamp(const QTemporaryDir& folder)
{
    std::vector<uint16_t> pixels(200 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            pixels[std::size_t(y) * 200 + x] = uint16_t(x + 256 * y);
    return WriteFrame(folder, QStringLiteral("ramp.kxd"), 200, 100, X_UINT16, pixels.data(),
                      qint64(pixels.size() * 2));
}

QString WriteStack(const QTemporaryDir& folder)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = 32;
    v.ydim = 32;
    v.frames = 10;
    v.dataType = X_UINT16;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(QStringLiteral("stack.kxd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    std::vector<uint16_t> pixels(32 * 32 * 10);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(i % 977);
    f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 2));
    return path;
}

// 1024 points of 100 with a peak of 5100 at point 301 (from 1) and one of 3100 at 701.
std::vector<float> Spectrum()
{
    std::vector<float> values(1024);
    for (int i = 0; i < 1024; ++i)
        values[std::size_t(i)] = float(100.0 + 5000.0 * std::exp(-std::pow((i - 300) / 4.0, 2)) +
                                       3000.0 * std::exp(-std::pow((i - 700) / 6.0, 2)));
    return values;
}

CSplitFrame* WindowOf(const QString& title)
{
    for (CSplitFrame* frame : DataWindowList::All())
        if (frame->GetWindowText().startsWith(title)) return frame;
    return nullptr;
}

template <class T> T* PaneView(CSplitFrame* window, int paneId)
{
    const SplitPane* pane = window->GetPane(paneId);
    return pane && pane->visible == 1 ? dynamic_cast<T*>(pane->view) : nullptr;
}

QWidget* PaneWidget(CSplitFrame* window, int paneId)
{
    const SplitPane* pane = window->GetPane(paneId);
    return pane && pane->view ? pane->view->GetSafeHwnd() : nullptr;
}

void Command(fw::UINT id)
{
    QAction* item = MenuItem(id);
    ASSERT_NE(item, nullptr) << id;
    ASSERT_TRUE(item->isEnabled()) << id;
    item->trigger();
    Pump(30);
}

// The screen pixels of the image pane that show the bright pixel (grey level above 200 in
// every colour: the green cursor never counts), as a box in the pane's client.
QRect BrightBox(QWidget* pane)
{
    const QImage shot = pane->grab().toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) box |= QRect(x, y, 1, 1);
        }
    return box;
}

struct Readout
{
    int x, y;
    double value;
};

Readout ClickAt(CSplitFrame* window, QPoint at)
{
    QWidget* pane = PaneWidget(window, 5);
    QTest::mouseClick(pane, Qt::LeftButton, {}, at);
    Pump(5);
    const CDispInfo* di = window->GetDispInfo();
    return {di->m_cursor.indexX, di->GetCursorStrip(), di->m_cursor.intensity};
}

// Where a point another pane draws (in its logical units) lands in the image pane's
// client, along one direction.
int InImagePane(CSplitFrame* window, int paneId, QPoint p, bool horizontal)
{
    auto* view = dynamic_cast<CPaneView*>(window->GetPane(paneId)->view);
    const QPoint global = PaneWidget(window, paneId)->mapToGlobal(view->LogicalToClient(p));
    const QPoint local = PaneWidget(window, 5)->mapFromGlobal(global);
    return horizontal ? local.x() : local.y();
}

// The bright pixel of the spot file as drawn, read, marked by the axes and cut by the
// sections, at the window's present zoom and scroll position.
void ExpectSpotAgrees(CSplitFrame* window, const char* when)
{
    SCOPED_TRACE(when);
    const CDispInfo* di = window->GetDispInfo();
    const double zx = di->m_zoomX, zy = di->m_zoomY;
    QWidget* pane = PaneWidget(window, 5);
    ASSERT_NE(pane, nullptr);
    pane->grab(); // a paint first: the sections and axes map as the picture does
    const QRect box = BrightBox(pane);
    ASSERT_FALSE(box.isEmpty()) << "the bright pixel is not drawn at zoom " << zx << " in " << pane->width()
                                << "x" << pane->height();
    const QPoint scroll =
        window->GetPane(5)->view
            ? dynamic_cast<fw::CScrollView*>(window->GetPane(5)->view)->GetDeviceScrollPosition()
            : QPoint();
    // Drawn at the zoom the window states: pixel 21 covers [20 z, 21 z) of the picture.
    EXPECT_NEAR(box.left() + scroll.x(), (kSpotX - 1) * zx, 1.0) << "zoom " << zx;
    EXPECT_NEAR(box.right() + 1 + scroll.x(), kSpotX * zx, 1.0) << "zoom " << zx;
    EXPECT_NEAR(box.top() + scroll.y(), (kSpotY - 1) * zy, 1.0) << "zoom " << zy;
    EXPECT_NEAR(box.bottom() + 1 + scroll.y(), kSpotY * zy, 1.0) << "zoom " << zy;

    // Every corner and the centre of the drawn pixel read it; the pixels beside read their own.
    for (QPoint at : {box.center(), box.topLeft(), box.bottomRight(), box.topRight(), box.bottomLeft()}) {
        const Readout r = ClickAt(window, at);
        EXPECT_EQ(r.x, kSpotX) << "click at " << at.x() << "," << at.y();
        EXPECT_EQ(r.y, kSpotY) << "click at " << at.x() << "," << at.y();
        EXPECT_EQ(r.value, 5000.0) << "click at " << at.x() << "," << at.y();
    }
    const Readout left = ClickAt(window, QPoint(box.left() - 1, box.center().y()));
    EXPECT_EQ(left.x, kSpotX - 1);
    EXPECT_EQ(left.value, 100.0);
    const Readout below = ClickAt(window, QPoint(box.center().x(), box.bottom() + 1));
    EXPECT_EQ(below.y, kSpotY + 1);
    EXPECT_EQ(below.value, 100.0);
    ClickAt(window, box.center());

    // The axes' ticks sit over the centres of their pixels.
    for (int paneId : {8, 4}) {
        const bool horizontal = paneId == 8;
        auto* axis = PaneView<CAxisView>(window, paneId);
        if (!axis) continue;
        PaneWidget(window, paneId)->grab();
        ASSERT_FALSE(axis->DrawnLabels().empty());
        const double z = horizontal ? zx : zy;
        const int offset = horizontal ? scroll.x() : scroll.y();
        for (const auto& label : axis->DrawnLabels()) {
            const QPoint p = horizontal ? QPoint(label.position, 0) : QPoint(0, label.position);
            EXPECT_NEAR(InImagePane(window, paneId, p, horizontal) + offset, (label.value - 0.5) * z, 1.0)
                << (horizontal ? "x" : "y") << " tick " << label.text.toStdString();
        }
    }

    // The sections run through the bright pixel: their peaks lie over and beside it.
    if (auto* h = PaneView<CHXSectView>(window, 11)) {
        PaneWidget(window, 11)->grab();
        ASSERT_EQ(h->Points().size(), 64u);
        const QPoint peak = h->Points()[kSpotX - 1], base = h->Points()[0];
        EXPECT_NE(peak.y(), base.y());
        for (std::size_t i = 0; i < 64; ++i)
            if (i != kSpotX - 1) EXPECT_EQ(h->Points()[i].y(), base.y()) << i;
        EXPECT_NEAR(InImagePane(window, 11, peak, true) + scroll.x(), (kSpotX - 0.5) * zx, 1.0);
    }
    if (auto* v = PaneView<CVXSectView>(window, 3)) {
        PaneWidget(window, 3)->grab();
        ASSERT_EQ(v->Points().size(), 64u);
        const QPoint peak = v->Points()[kSpotY - 1], base = v->Points()[0];
        EXPECT_NE(peak.x(), base.x());
        for (std::size_t i = 0; i < 64; ++i)
            if (i != kSpotY - 1) EXPECT_EQ(v->Points()[i].x(), base.x()) << i;
        EXPECT_NEAR(InImagePane(window, 3, peak, false) + scroll.y(), (kSpotY - 0.5) * zy, 1.0);
    }
}

// A window shows its whole toolbar and info bar.
void ExpectBarsWhole(CSplitFrame* window)
{
    auto* tools = qobject_cast<QToolBar*>(window->GetToolBar().GetSafeHwnd());
    ASSERT_NE(tools, nullptr);
    EXPECT_GE(tools->width(), tools->sizeHint().width()) << "the toolbar is cut";
    fw::CStatusBar& info = window->GetInfoBar();
    const QRect last = info.GetItemRect(info.GetCount() - 1);
    EXPECT_LT(last.right(), info.GetSafeHwnd()->width()) << "the info bar is cut";
}

} // namespace

TEST_F(DrawnWhereRead, TheBrightPixelIsDrawnReadAndMarkedAtOneAtFitAtARegionAfterTileAndAResize)
{
    MainFrame->GetSafeHwnd()->resize(1600, 1200);
    ASSERT_NE(app->OpenDocumentFile(WriteSpot(folder)), nullptr);
    Pump(50);
    CSplitFrame* spot = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(spot, nullptr);
    Command(CSplitFrame::ID_AXES);
    Command(CSplitFrame::ID_CROSS_SECTIONS);
    ASSERT_TRUE(PaneView<CAxisView>(spot, 8) && PaneView<CHXSectView>(spot, 11));
    ExpectSpotAgrees(spot, "fit");

    Command(CSplitFrame::ID_ZOOM_1_1);
    ASSERT_EQ(spot->GetDispInfo()->m_zoomX, 1.0);
    ASSERT_EQ(spot->GetDispInfo()->m_zoomY, 1.0);
    EXPECT_EQ(PaneWidget(spot, 5)->height(), 64) << "the picture pane is as tall as the picture at 1:1";
    ExpectSpotAgrees(spot, "1:1");
    ExpectBarsWhole(spot);

    // A box dragged around the pixel, then Display > Zoom > Zoom In.
    QWidget* pane = PaneWidget(spot, 5);
    const double z = spot->GetDispInfo()->m_zoomX;
    const QPoint from(int(14 * z), int(34 * z)), to(int(28 * z), int(48 * z));
    QTest::mousePress(pane, Qt::LeftButton, {}, from);
    QTest::mouseMove(pane, (from + to) / 2);
    QTest::mouseMove(pane, to);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, to);
    Pump(10);
    ASSERT_EQ(spot->GetDispInfo()->m_roiBoxOn, 1) << "no box";
    Command(CSplitFrame::ID_ZOOM_IN);
    EXPECT_GT(spot->GetDispInfo()->m_zoomX, z * 2);
    ExpectSpotAgrees(spot, "region zoom");
    Command(CSplitFrame::ID_ZOOM_OUT);
    ExpectSpotAgrees(spot, "zoomed out");

    // Three more files, and Window > Tile Horizontal.
    ASSERT_NE(app->OpenDocumentFile(WriteRamp(folder)), nullptr);
    ASSERT_NE(app->OpenDocumentFile(WriteStack(folder)), nullptr);
    ASSERT_NE(app->OpenDocumentFile(WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), Spectrum())),
              nullptr);
    Pump(50);
    Command(fw::ID_WINDOW_TILE_HORZ);
    Pump(50);
    ExpectSpotAgrees(spot, "tiled");
    ExpectBarsWhole(spot);

    // Resized as a drag of its corner would leave it, and as narrow as it goes.
    spot->GetSubWindow()->resize(523, 311);
    Pump(30);
    ExpectSpotAgrees(spot, "resized");
    spot->GetSubWindow()->resize(40, 300);
    Pump(30);
    ExpectBarsWhole(spot);
    ExpectSpotAgrees(spot, "narrowed");
}

TEST_F(DrawnWhereRead, EveryPixelOfARampReadsTheValueDrawnUnderTheMouseAtOneToOne)
{
    ASSERT_NE(app->OpenDocumentFile(WriteRamp(folder)), nullptr);
    Pump(50);
    CSplitFrame* ramp = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(ramp, nullptr);
    for (bool oneToOne : {false, true}) {
        if (oneToOne) Command(CSplitFrame::ID_ZOOM_1_1);
        const CDispInfo* di = ramp->GetDispInfo();
        QWidget* pane = PaneWidget(ramp, 5);
        pane->grab();
        // Rows and columns through the picture: the value read is the pixel's own, and the
        // pixel is the one the zoom puts there.
        const int h = std::min(pane->height(), int(100 * di->m_zoomY)),
                  w = std::min(pane->width(), int(200 * di->m_zoomX));
        for (int y = 1; y < h; y += std::max(7, h / 13))
            for (int x = 1; x < w; x += std::max(23, w / 13)) {
                const Readout r = ClickAt(ramp, QPoint(x, y));
                EXPECT_EQ(r.x, int((x + 0.5) / di->m_zoomX) + 1)
                    << x << "," << y << (oneToOne ? " 1:1" : " fit");
                EXPECT_EQ(r.y, int((y + 0.5) / di->m_zoomY) + 1)
                    << x << "," << y << (oneToOne ? " 1:1" : " fit");
                EXPECT_EQ(r.value, double(r.x - 1 + 256 * (r.y - 1))) << x << "," << y;
            }
    }
    EXPECT_EQ(PaneWidget(ramp, 5)->height(), 100) << "the picture pane at 1:1";
}

TEST_F(DrawnWhereRead, AGraphClickTakesTheNearestPointAtItsApexAndItsTicks)
{
    ASSERT_NE(app->OpenDocumentFile(WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), Spectrum())),
              nullptr);
    Pump(50);
    CSplitFrame* graph = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(graph, nullptr);
    MainFrame->GetSafeHwnd()->resize(1600, 1200);
    Pump(20);
    graph->GetSubWindow()->showMaximized();
    Pump(50);
    Command(CSplitFrame::ID_AXES);
    auto* axis = PaneView<CAxisView>(graph, 8);
    ASSERT_NE(axis, nullptr);
    QWidget* pane = PaneWidget(graph, 5);
    pane->grab();
    PaneWidget(graph, 8)->grab();
    int ticks = 0;
    for (const auto& label : axis->DrawnLabels()) {
        if (label.value < 1 || label.value > 1024) continue;
        const int x = InImagePane(graph, 8, QPoint(label.position, 0), true);
        const Readout r = ClickAt(graph, QPoint(x, pane->height() / 2));
        EXPECT_EQ(r.x, int(label.value)) << "tick " << label.text.toStdString();
        ++ticks;
    }
    EXPECT_GE(ticks, 3);
    // The apex as the graph draws it: the highest point of the curve on the screen.
    auto* view = dynamic_cast<CPaneView*>(graph->GetPane(5)->view);
    const QPoint apex = view->DataToDevice(301.0, 5100.0);
    for (int dx : {0}) {
        const Readout r = ClickAt(graph, QPoint(apex.x() + dx, apex.y()));
        EXPECT_EQ(r.x, 301) << "apex " << dx;
        EXPECT_EQ(r.value, 5100.0) << "apex " << dx;
    }
}

namespace {

// Clicks every screen row across the drawn bright pixel and its top and bottom edges (in its
// middle column) and every column across it and its left and right edges (in its middle row):
// each reads the bright pixel exactly where it is drawn bright. The drawn box in picture
// units (scroll position added).
QRect ExpectEdgesReadAsDrawn(CSplitFrame* window, QPoint bright, const std::string& when)
{
    SCOPED_TRACE(when);
    QWidget* pane = PaneWidget(window, 5);
    const QRect box = BrightBox(pane);
    EXPECT_TRUE(pane->rect().adjusted(2, 2, -2, -2).contains(box))
        << "the bright pixel is not wholly in view: " << box.left() << "," << box.top() << " - "
        << box.right() << "," << box.bottom() << " in " << pane->width() << "x" << pane->height();
    if (box.isEmpty()) return {};
    auto expectRead = [&](QPoint at, bool drawn) {
        const Readout r = ClickAt(window, at);
        EXPECT_EQ(r.value, drawn ? 5000.0 : 100.0)
            << "screen " << at.x() << "," << at.y() << (drawn ? " drawn bright" : " drawn dark") << " reads "
            << r.x << "," << r.y;
        if (drawn) EXPECT_EQ(QPoint(r.x, r.y), bright) << "screen " << at.x() << "," << at.y();
    };
    for (int y = box.top() - 2; y <= box.bottom() + 2; ++y)
        expectRead(QPoint(box.center().x(), y), y >= box.top() && y <= box.bottom());
    for (int x = box.left() - 2; x <= box.right() + 2; ++x)
        expectRead(QPoint(x, box.center().y()), x >= box.left() && x <= box.right());
    const QPoint scroll = dynamic_cast<fw::CScrollView*>(window->GetPane(5)->view)->GetDeviceScrollPosition();
    return box.translated(scroll);
}

void ClickArrows(QScrollBar* bar, QAbstractSlider::SliderAction arrow, int times)
{
    for (int i = 0; i < times; ++i) {
        bar->triggerAction(arrow);
        Pump(5);
    }
}

// A box dragged over the picture around data pixels `from` to `to` (from 1), then Display >
// Zoom > Zoom In, at a zoom with a fraction; the window made large enough to scroll the bright
// pixel about in view. Then every row and column across the pixel's edges reads as drawn:
// as zoomed, repainted, and after clicks on each scroll arrow (the pixel stays where the
// scrolled picture puts it).
void ExpectRegionZoomReadsAsDrawn(CSplitFrame* window, QPoint bright, QPoint from, QPoint to,
                                  const char* when)
{
    SCOPED_TRACE(when);
    QWidget* pane = PaneWidget(window, 5);
    pane->grab();
    const double z = window->GetDispInfo()->m_zoomX;
    const QPoint a(int((from.x() - 1) * z), int((from.y() - 1) * z)), b(int(to.x() * z), int(to.y() * z));
    QTest::mousePress(pane, Qt::LeftButton, {}, a);
    QTest::mouseMove(pane, (a + b) / 2);
    QTest::mouseMove(pane, b);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, b);
    Pump(10);
    ASSERT_EQ(window->GetDispInfo()->m_roiBoxOn, 1) << "no box";
    Command(CSplitFrame::ID_ZOOM_IN);
    const double zx = window->GetDispInfo()->m_zoomX, zy = window->GetDispInfo()->m_zoomY;
    ASSERT_GT(zx, 2 * z);
    ASSERT_NE(zx, std::floor(zx)) << "the zoom has no fraction";
    ExpectEdgesReadAsDrawn(window, bright, "zoomed in at " + std::to_string(zx));

    window->GetSubWindow()->resize(620, 520);
    Pump(30);
    ASSERT_EQ(window->GetDispInfo()->m_zoomX, zx);
    ASSERT_EQ(window->GetDispInfo()->m_zoomY, zy);
    auto* view = dynamic_cast<fw::CScrollView*>(window->GetPane(5)->view);
    QScrollBar* across = view->GetScrollBarCtrl(fw::SB_HORZ);
    QScrollBar* down = view->GetScrollBarCtrl(fw::SB_VERT);
    ASSERT_TRUE(across && down);
    // The thumbs dragged so that the pixel sits in the middle.
    for (auto [bar, to] : {std::pair{across, int((bright.x() - 0.5) * zx) - pane->width() / 2},
                           std::pair{down, int((bright.y() - 0.5) * zy) - pane->height() / 2}}) {
        bar->setSliderDown(true);
        bar->setSliderPosition(to);
        bar->setSliderDown(false);
    }
    Pump(20);
    const QRect drawn = ExpectEdgesReadAsDrawn(window, bright, "in the middle");
    pane->update();
    Pump(20);
    EXPECT_EQ(ExpectEdgesReadAsDrawn(window, bright, "repainted"), drawn);
    ClickArrows(across, QAbstractSlider::SliderSingleStepAdd, 4);
    ClickArrows(down, QAbstractSlider::SliderSingleStepAdd, 4);
    EXPECT_EQ(ExpectEdgesReadAsDrawn(window, bright, "four clicks on the right and down arrows"), drawn);
    ClickArrows(across, QAbstractSlider::SliderSingleStepSub, 4);
    ClickArrows(down, QAbstractSlider::SliderSingleStepSub, 4);
    ClickArrows(across, QAbstractSlider::SliderSingleStepSub, 4);
    ClickArrows(down, QAbstractSlider::SliderSingleStepSub, 4);
    EXPECT_EQ(ExpectEdgesReadAsDrawn(window, bright, "then eight on the left and up arrows"), drawn);
}

} // namespace

TEST_F(DrawnWhereRead,
       AfterARegionZoomWithAFractionEveryRowAndColumnAcrossThePixelReadsAsDrawnScrolledAndRepainted)
{
    MainFrame->GetSafeHwnd()->resize(1600, 1200);
    const struct Case
    {
        const char* name;
        QSize size;
        QPoint bright, from, to;
        bool oneToOne, panes;
    } cases[] = {
        {"a 64 x 64 spot at 1:1 with axes and sections",
         {64, 64},
         {kSpotX, kSpotY},
         {15, 35},
         {27, 47},
         true,
         true},
        {"a 200 x 100 spot at fit with axes and sections",
         {200, 100},
         {138, 74},
         {90, 40},
         {188, 94},
         false,
         true},
        {"a 200 x 100 spot at 1:1 with axes and sections",
         {200, 100},
         {138, 74},
         {121, 61},
         {149, 88},
         true,
         true},
    };
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            WriteBright(folder, QStringLiteral("bright%1.kxd").arg(++files), c.size, c.bright);
        ASSERT_NE(app->OpenDocumentFile(path), nullptr);
        Pump(50);
        auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(window, nullptr);
        PaneWidget(window, 5)->grab();
        if (c.panes) {
            Command(CSplitFrame::ID_AXES);
            Command(CSplitFrame::ID_CROSS_SECTIONS);
        }
        if (c.oneToOne) Command(CSplitFrame::ID_ZOOM_1_1);
        if (c.oneToOne) ASSERT_EQ(window->GetDispInfo()->m_zoomX, 1.0);
        ExpectRegionZoomReadsAsDrawn(window, c.bright, c.from, c.to, c.name);
        window->GetSubWindow()->close();
        Pump(30);
    }
}

// The image view on real native documents: painting under the document's data mutex,
// palette indices on screen at zoom 1 and 2, a frame that changes size, the ROI drag,
// zoom and its caps, clipboard regions, keys, the empty pane, and the repaints a live
// picture spares.
#include "tests/display/panes/PaneTestSupport.h"

#include "display/DisplayDib.h"
#include "display/EmptyPane.h"
#include "display/ImageView.h"
#include "display/SelectionTracker.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Kernel.h"

#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

using ImageViewTest = PaneFixture;

// The palette colour of an index of the view's bitmap.
QRgb PaletteColour(CImageView* view, int index)
{
    const gdi::PALETTEENTRY& e = view->GetDisplayDib()->GetPalette().Entry(index);
    return qRgb(e.peRed, e.peGreen, e.peBlue);
}

// Limits 0-100 with brightness and contrast 50: value 0 shows index 10, 50 index 128,
// 100 and more index 245.
void UseKnownTable(CImageView* view, CKxdDoc* doc)
{
    CDispInfo* info = view->GetDispInfo();
    info->m_intensity = DRange{0.0, 100.0};
    info->m_brightness = 50.0;
    info->m_contrast = 50.0;
    info->m_paletteShape = SHAPE_LINEAR;
    info->m_cursor.style = CCursorSize::None;
    info->UpdateLut(PellamDisplayDocument(doc));
    info->SetBitmapStale(1);
}


} // namespace

TEST_F(ImageViewTest, AnOpenedRampShowsTheExpectedPaletteIndicesAtZoomOneAndTwo)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d, QSize(160, 90));
    view->SendMessage(fw::WM_INITIALUPDATE);
    ASSERT_NE(view->GetDisplayDib(), nullptr);
    UseKnownTable(view, d);

    struct Case
    {
        int x, y;      // data pixel, 0-based
        int index;     // expected palette index
    };
    const Case cases[] = {{0, 0, 10}, {50, 0, 128}, {38, 31, 245}, {63, 31, 245}, {10, 20, 128}};

    QImage shot = Grab(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom 1 at " << c.x << ", " << c.y);
        EXPECT_EQ(shot.pixel(c.x, c.y), PaletteColour(view, c.index));
    }

    for (int i = 0; i < 4; ++i) view->ZoomIn();
    // 1.2^4 = 2.0736; set exactly 2 as the fixed zoom command would.
    view->GetDispInfo()->m_zoomX = view->GetDispInfo()->m_zoomY = 2.0;
    view->SetScrollSizes(fw::MM_TEXT_MAP, QSize(128, 64));
    view->ScrollToPosition(QPoint(0, 0));
    view->SetSizesValid(0);
    view->GetDispInfo()->SetBitmapStale(1);
    shot = Grab(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom 2 at " << c.x << ", " << c.y);
        EXPECT_EQ(shot.pixel(2 * c.x, 2 * c.y), PaletteColour(view, c.index));
        EXPECT_EQ(shot.pixel(2 * c.x + 1, 2 * c.y + 1), PaletteColour(view, c.index));
    }
}

TEST_F(ImageViewTest, AScrolledPictureAtZoomOneShowsTheSamePixelsWhereverItIsScrolled)
{
    // Only the part the client area shows is converted: the pixels must land where the
    // whole picture would put them.
    CKxdDoc* d = OpenRamp(300, 200, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d, QSize(160, 90));
    view->SendMessage(fw::WM_INITIALUPDATE);
    UseKnownTable(view, d);
    view->SetScrollSizes(fw::MM_TEXT_MAP, QSize(300, 200));
    view->ScrollToPosition(QPoint(0, 0));
    view->SetSizesValid(0);
    const QImage whole = Grab(view);
    const QPoint scrolled(20, 10);
    view->ScrollToPosition(scrolled);
    view->GetDispInfo()->SetBitmapStale(1);
    const QImage shot = Grab(view);
    for (const QPoint at : {QPoint(0, 0), QPoint(30, 5), QPoint(100, 50), QPoint(110, 40)}) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        EXPECT_EQ(shot.pixel(at), whole.pixel(at + scrolled));
    }
}

namespace {

// An image view that answers the rectangles it paints, for the reference picture.
class ProbeImageView : public CImageView
{
public:
    using CImageView::PictureRects;
};

// A native document whose values are scattered over 0-235, so that with limits 0-236 every
// value has its own palette index and a pixel taken from a neighbour shows.
std::vector<uint8_t> MakeScatteredKxd(uint16_t x, uint16_t y, int32_t type = X_UINT16)
{
    std::vector<uint8_t> bytes = MakeKxd(x, y, 1, type);
    uint8_t* at = bytes.data() + FileHeader::kSize;
    for (uint32_t row = 0; row < y; ++row)
        for (uint32_t col = 0; col < x; ++col) {
            const uint16_t v = static_cast<uint16_t>((col * 7919u + row * 104729u) % 236u);
            if (type == X_FLOAT) {
                const float f = v + 0.5f; // truncated to v
                at = std::copy_n(reinterpret_cast<const uint8_t*>(&f), sizeof f, at);
            } else if (type == X_DOUBLE) {
                const double f = v + 0.5;
                at = std::copy_n(reinterpret_cast<const uint8_t*>(&f), sizeof f, at);
            } else {
                at = std::copy_n(reinterpret_cast<const uint8_t*>(&v), sizeof v, at);
            }
        }
    return bytes;
}

// Pixel type, and whether the frame is a run's finished frame (read in place, colours
// written into the window's surface) rather than read under the mutex.
class ImageViewPixelTypeTest : public PaneFixture,
                               public testing::WithParamInterface<std::tuple<int32_t, bool>>
{
};

} // namespace

TEST_P(ImageViewPixelTypeTest, ThePictureShowsTheBitmapsPixelsAtEveryZoomScrollAndFit)
{
    // The paint takes only the pixels it shows straight from the frame; the bitmap filled
    // with the whole frame and painted on the picture's grid must give the same picture,
    // pixel for pixel.
    const auto [type, inRun] = GetParam();
    WriteAll(Path("scattered.kxd"), MakeScatteredKxd(300, 200, type));
    CKxdDoc* d = Open(Path("scattered.kxd"));
    ASSERT_NE(d, nullptr);
    if (inRun) {
        d->SetParam(DM_ACCUMS, 1);
        d->SetParam(DM_LASTFRAMERDY, 1);
        d->SetParam(DM_STOREFLAG, 1);
    }
    struct Case
    {
        const char* name;
        QSize client;
        double zoom; // 0: scale to fit the client
        QPoint scroll;
    };
    const Case cases[] = {
        {"zoom 1", {160, 90}, 1.0, {0, 0}},
        {"zoom 1 scrolled", {160, 90}, 1.0, {20, 10}},
        {"zoom 2 scrolled", {160, 90}, 2.0, {101, 33}},
        {"zoom 1.728 scrolled", {170, 95}, 1.728, {37, 11}},
        {"zoom 0.5", {200, 120}, 0.5, {0, 0}},
        {"zoom 0.3", {200, 120}, 0.3, {0, 0}},
        {"fit, squeezed", {160, 90}, 0.0, {0, 0}},
        {"fit, odd sizes", {137, 91}, 0.0, {0, 0}},
        {"fit, enlarged", {617, 411}, 0.0, {0, 0}},
        {"zoom 7 in two bands", {1900, 60}, 7.0, {23, 7}},
    };
    auto* view = MakePane<ProbeImageView>(d, QSize(160, 90));
    view->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = view->GetDispInfo();
    info->m_intensity = DRange{0.0, 236.0};
    info->m_cursor.style = CCursorSize::None;
    info->UpdateLut(PellamDisplayDocument(d));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Away from the window's corner: the view's painter is redirected into the window's surface.
        const QPoint at(13, 7);
        view->GetSafeHwnd()->setGeometry(QRect(at, c.client));
        window->GetSafeHwnd()->resize(c.client + QSize(40, 40));
        if (c.zoom > 0.0) {
            info->m_zoomX = info->m_zoomY = c.zoom;
            view->SetScrollSizes(fw::MM_TEXT_MAP, QSize(int(300 * c.zoom), int(200 * c.zoom)));
            view->ScrollToPosition(c.scroll);
        } else {
            // As the window fits its picture: the zoom is the client's share of the frame.
            info->m_zoomX = c.client.width() / 300.0;
            info->m_zoomY = c.client.height() / 200.0;
            view->SetScaleToFitSize(c.client);
        }
        view->SetSizesValid(0);
        info->SetBitmapStale(1);
        // Rendered into an image, as into a window's surface.
        QImage surface(window->GetSafeHwnd()->size(), QImage::Format_RGB32);
        surface.fill(Qt::black);
        window->GetSafeHwnd()->render(&surface);
        const QImage shot = surface.copy(QRect(at, c.client));

        const CDataBlock* frame = d->GetFramePointer(1, FALSE);
        ASSERT_NE(frame, nullptr);
        CDisplayDib* dib = view->GetDisplayDib();
        dib->Fill(frame->data, frame->pixelType, 300, 200, info->m_brightness, info->m_contrast,
                  info->m_intensity.low);
        DRECT32 dest, source;
        ASSERT_TRUE(view->PictureRects(QSize(300, 200), dest, source));
        auto reference = gdi::CDC::CreateMemoryDC(shot.size());
        const QRgb unpainted = qRgb(1, 2, 3);
        reference->Image()->fill(unpainted);
        view->OnPrepareDC(reference.get());
        dib->PaintZoomed(*reference, dest, source, info->m_zoomX, info->m_zoomY);
        const QImage& expected = *reference->Image();
        int painted = 0, differ = 0, around = 0;
        // The picture where no scroll bar covers it, and the background around it.
        QRegion seen(view->GetClientRect());
        for (const QWidget* child : view->GetSafeHwnd()->findChildren<QWidget*>())
            if (child->isVisible()) seen -= child->geometry();
        const QRgb background = gdi::ToQColor(info->GetColor(false, CDispInfo::COL_BACKGROUND)).rgb();
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                if (!seen.contains(QPoint(x, y))) continue;
                const bool picture = expected.pixel(x, y) != unpainted;
                painted += picture;
                around += !picture;
                if (shot.pixel(x, y) != (picture ? expected.pixel(x, y) : background) && differ++ == 0)
                    ADD_FAILURE() << "first difference at " << x << ", " << y
                                  << (picture ? "" : " (background)");
            }
        EXPECT_GT(painted, 5000);
        EXPECT_EQ(differ, 0);
        if (c.zoom > 0.0 && c.zoom < 1.0)
            EXPECT_GT(around, 0) << "a small picture leaves background around it";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, ImageViewPixelTypeTest,
                         testing::Combine(testing::Values(X_UINT16, X_FLOAT, X_DOUBLE), testing::Bool()));

TEST_F(ImageViewTest, APaintWhileAnotherThreadHoldsTheMutexIsSkippedAndReleasesNothing)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    UseKnownTable(view, d);
    const win32::HANDLE mutex = d->GetFileMutex();
    {
        MutexHolder holder(mutex, false);
        Grab(view);
        EXPECT_EQ(view->GetDispInfo()->IsBitmapStale(), 1) << "the frame was converted without the mutex";
        EXPECT_EQ(WaitFromAnotherThread(mutex), win32::WAIT_TIMEOUT) << "the paint released a mutex it never had";
        holder.Release();
    }
    // The next paint gets it and converts the frame.
    const QImage shot = Grab(view);
    EXPECT_EQ(view->GetDispInfo()->IsBitmapStale(), 0);
    EXPECT_EQ(shot.pixel(50, 0), PaletteColour(view, 128));
    EXPECT_EQ(WaitFromAnotherThread(mutex), win32::WAIT_OBJECT_0);
}

TEST_F(ImageViewTest, TheDisplaysFrameBlockIsItsOwnCopyTakenUnderTheMutex)
{
    doc = OpenRamp(64, 32, 3);
    ASSERT_NE(doc, nullptr);
    PellamDisplayDocument display(doc);
    const CDataBlock* shown = display.GetFrameBlock(2);
    ASSERT_NE(shown, nullptr);
    const uint8_t* second = shown->data;
    // The run thread re-points the document's own block as it stores: the display's stays.
    const CDataBlock* stored = doc->GetFramePointer(3, TRUE);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(static_cast<const void*>(stored), static_cast<const void*>(shown));
    EXPECT_EQ(shown->data, second);
    // The document held elsewhere past the wait: no block rather than one read in a race.
    MutexHolder holder(doc->GetFileMutex(), false);
    EXPECT_EQ(display.GetFrameBlock(1), nullptr);
    holder.Release();
    EXPECT_NE(display.GetFrameBlock(1), nullptr);
}

TEST_F(ImageViewTest, ARunsFinishedFrameIsPaintedWhileTheRunHoldsTheMutex)
{
    // The run writes frame 3 under the mutex; frame 2 is finished. Only where each frame is
    // stored once (storing, no accumulation) is the finished frame read without the mutex.
    struct Case
    {
        int32_t storing, accumulations;
        bool converted;
    };
    for (const Case c : {Case{1, 1, true}, Case{1, 3, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "storing " << c.storing << " accumulations " << c.accumulations);
        CKxdDoc* d = OpenRamp(64, 32, 3);
        ASSERT_NE(d, nullptr);
        auto* view = MakePane<CImageView>(d);
        view->SendMessage(fw::WM_INITIALUPDATE);
        UseKnownTable(view, d);
        d->SetParam(DM_ACCUMS, c.accumulations);
        d->SetParam(DM_FRAMEINPROS, 3);
        d->SetParam(DM_LASTFRAMERDY, 2);
        d->SetParam(DM_STOREFLAG, 1);
        Grab(view); // frame 2 shown once, under the mutex
        d->SetParam(DM_STOREFLAG, c.storing);
        std::memset(d->GetFramePointer(2, TRUE)->data, 0, 64 * 32 * 2); // a new frame 2
        view->GetDispInfo()->SetBitmapStale(1);
        {
            MutexHolder holder(d->GetFileMutex(), false);
            const QImage shot = Grab(view);
            EXPECT_EQ(view->GetDispInfo()->IsBitmapStale(), c.converted ? 0 : 1);
            if (c.converted) EXPECT_EQ(shot.pixel(50, 0), PaletteColour(view, 10)) << "the new frame 2";
            holder.Release();
        }
        EXPECT_EQ(WaitFromAnotherThread(d->GetFileMutex()), win32::WAIT_OBJECT_0);
        doc->OnCloseDocument();
        doc = nullptr;
        window = nullptr;
        QApplication::processEvents();
        listener->DestroyWindow();
        listener = nullptr;
    }
}

// Counts the paint events a widget receives, and the region of the last one.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region = static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

TEST_F(ImageViewTest, ARunsRedrawRepaintsOnlyThePictureAndNothingForAFinishedFrameAlreadyShown)
{
    // Frame 2 is finished and shown; the run announces it (again) or frame 3.
    enum Between
    {
        Nothing,
        PartialExposeOfTheNewFrame,
        RenderOfTheNewFrameIntoAnImage,
    };
    struct Case
    {
        const char* what;
        int32_t accumulations, storing, announced;
        Between between;
        bool repainted;
    };
    for (const Case c :
         {Case{"the frame shown", 1, 1, 2, Nothing, false}, Case{"a newer frame", 1, 1, 3, Nothing, true},
          Case{"the frame shown, partly exposed in the newer one", 1, 1, 3, PartialExposeOfTheNewFrame, true},
          Case{"the frame shown, rendered elsewhere in the newer one", 1, 1, 3,
               RenderOfTheNewFrameIntoAnImage, true},
          Case{"an accumulated frame", 3, 1, 2, Nothing, true},
          Case{"storage off", 1, 0, 2, Nothing, true}}) {
        SCOPED_TRACE(c.what);
        CKxdDoc* d = OpenRamp(64, 32, 3);
        ASSERT_NE(d, nullptr);
        auto* view = MakePane<CImageView>(d); // 200 x 120, the picture 64 x 32 at its corner
        view->SendMessage(fw::WM_INITIALUPDATE);
        UseKnownTable(view, d);
        d->SetParam(DM_ACCUMS, c.accumulations);
        d->SetParam(DM_FRAMEINPROS, 3);
        d->SetParam(DM_LASTFRAMERDY, 2);
        d->SetParam(DM_STOREFLAG, 1);
        QWidget* widget = view->GetSafeHwnd();
        widget->repaint();
        d->SetParam(DM_LASTFRAMERDY, c.announced);
        if (c.between == PartialExposeOfTheNewFrame) widget->repaint(QRect(0, 0, 10, 10));
        if (c.between == RenderOfTheNewFrameIntoAnImage) Grab(view);
        d->SetParam(DM_STOREFLAG, c.storing);
        // The new frame: 0 everywhere.
        std::memset(d->GetFramePointer(uint32_t(c.announced), TRUE)->data, 0, 64 * 32 * 2);
        QApplication::processEvents(); // a late expose of a real screen is not the redraw's paint
        PaintCount count(widget);
        d->UpdateAllViews(nullptr, HINT_DATA_CHANGED, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(count.paints, c.repainted ? 1 : 0);
        if (c.repainted) {
            // The picture with a pixel's margin; the background around it stays as it was.
            EXPECT_EQ(count.region, QRegion(0, 0, 65, 33));
            const QImage screen = widget->screen()->grabWindow(widget->window()->winId()).toImage();
            ASSERT_FALSE(screen.isNull());
            const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
            EXPECT_EQ(screen.pixel(at + QPoint(63, 31)), PaletteColour(view, 10)) << "the new frame";
            EXPECT_EQ(screen.pixel(at + QPoint(150, 100)), screen.pixel(at + QPoint(64, 32))) << "background";
        }
        d->OnCloseDocument();
        doc = nullptr;
        window = nullptr;
        QApplication::processEvents();
        listener->DestroyWindow();
        delete listener;
        listener = nullptr;
    }
}

// A pane that counts the refreshes it hears.
class RefreshCount : public CNulView
{
public:
    int refreshes = 0;

protected:
    BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* result) override
    {
        if (message == WM_PANE_REFRESH) ++refreshes;
        return CNulView::OnWndMsg(message, wParam, lParam, result);
    }
};

TEST_F(ImageViewTest, AChangeOfTheDataRefreshesTheOtherPanesOnce)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    auto* section = new RefreshCount;
    section->SetPaneId(PANE_HCROSS);
    fw::CCreateContext context;
    context.m_pCurrentDoc = d;
    ASSERT_TRUE(section->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(0, 130, 200, 40), window, 101,
                                &context));
    d->UpdateAllViews(nullptr, HINT_DATA_CHANGED, nullptr);
    EXPECT_EQ(section->refreshes, 1);
}

TEST_F(ImageViewTest, ARepaintOfThePictureLeavesTheWindowsBeneathUnpainted)
{
    // Every paint of the view covers its client, so nothing beneath is painted first: a
    // maximised live picture would otherwise be filled with the window's background each frame.
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d, QSize(300, 200)); // wider and taller than the picture
    view->SendMessage(fw::WM_INITIALUPDATE);
    UseKnownTable(view, d);
    QApplication::processEvents();
    PaintCount beneath(window->GetSafeHwnd()), picture(view->GetSafeHwnd());
    view->Invalidate(TRUE);
    QApplication::processEvents();
    EXPECT_EQ(picture.paints, 1);
    EXPECT_EQ(beneath.paints, 0);
}

TEST_F(ImageViewTest, AnAbandonedMutexIsTakenPaintedAndReleased)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    UseKnownTable(view, d);
    const win32::HANDLE mutex = d->GetFileMutex();
    MutexHolder holder(mutex, true); // the thread ended holding it

    const QImage shot = Grab(view);
    EXPECT_EQ(view->GetDispInfo()->IsBitmapStale(), 0);
    EXPECT_EQ(shot.pixel(0, 0), PaletteColour(view, 10));
    // Released after the paint: the next owner gets it cleanly, not abandoned.
    EXPECT_EQ(WaitFromAnotherThread(mutex), win32::WAIT_OBJECT_0);
}

namespace {

// A run document reused with a new binning: from a moment on it answers a frame of
// twice the width and height.
class GrowingDoc : public CKxdDoc
{
public:
    bool grown = false;
    std::vector<uint16_t> big = std::vector<uint16_t>(128 * 64);
    CDataBlock bigBlock;

    GrowingDoc()
    {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) big[static_cast<std::size_t>(y) * 128 + x] = static_cast<uint16_t>(x + 2 * y);
        bigBlock.data = reinterpret_cast<uint8_t*>(big.data());
        bigBlock.points = 128;
        bigBlock.strips = 64;
        bigBlock.frames = 1;
        bigBlock.pixelType = X_UINT16;
        bigBlock.bytesPerPixel = 2;
    }
    CDataBlock* GetFramePointer(uint32_t frame, BOOL forWriting) override
    {
        return grown ? &bigBlock : CKxdDoc::GetFramePointer(frame, forWriting);
    }
    std::array<int32_t, 2> GetDimensions() override
    {
        return grown ? std::array<int32_t, 2>{128, 64} : CKxdDoc::GetDimensions();
    }
    int16_t GetParam(int32_t id, int32_t& value, int16_t index = 0) override
    {
        if (grown && id == DM_XDIM) return value = 128, DOC_DONE;
        if (grown && id == DM_YDIM) return value = 64, DOC_DONE;
        return CKxdDoc::GetParam(id, value, index);
    }
};

} // namespace

TEST_F(ImageViewTest, AFrameThatGrowsGetsABitmapOfItsNewSize)
{
    WriteAll(Path("run.kxd"), MakeRampKxd(64, 32, 1));
    auto* d = new GrowingDoc;
    ASSERT_TRUE(d->OnOpenDocument(QPath("run.kxd")));
    auto* view = MakePane<CImageView>(d, QSize(200, 120));
    view->SendMessage(fw::WM_INITIALUPDATE);
    UseKnownTable(view, d);
    Grab(view);
    CDisplayDib* before = view->GetDisplayDib();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Rows(), 32);

    d->grown = true;
    d->UpdateAllViews(nullptr, HINT_NEW_FRAMES, nullptr);
    view->GetDispInfo()->SetBitmapStale(1);
    const QImage shot = Grab(view);
    CDisplayDib* after = view->GetDisplayDib();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Rows(), 64);
    EXPECT_EQ(after->Stride(), 128);
    EXPECT_EQ(view->GetDispInfo()->GetDisplayDib(), after);
    EXPECT_EQ(view->GetTotalSize(), QSize(128, 64));
    // The lower right of the grown frame is drawn from the new data: 127 + 2 * 63 clamps to 245.
    EXPECT_EQ(shot.pixel(127, 63), PaletteColour(view, 245));
    EXPECT_EQ(shot.pixel(50, 40), PaletteColour(view, 245));
    EXPECT_EQ(shot.pixel(50, 0), PaletteColour(view, 128));
}

TEST_F(ImageViewTest, AMouseDragMakesAnRoiAndTheLastRoiMessageCarriesTheFinalRectangle)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d, QSize(200, 120));
    view->SendMessage(fw::WM_INITIALUPDATE);
    Grab(view); // the first paint installs the mapping

    auto at = [](int x, int y) { return fw::MAKELPARAM(static_cast<fw::WORD>(x), static_cast<fw::WORD>(y)); };
    view->SendMessage(fw::WM_LBUTTONDOWN, 1, at(10, 5));
    for (int step = 1; step <= 4; ++step)
        view->SendMessage(fw::WM_MOUSEMOVE, 1, at(10 + 5 * step, 5 + 5 * step));
    view->SendMessage(fw::WM_LBUTTONUP, 0, at(30, 25));

    CDispInfo* info = view->GetDispInfo();
    EXPECT_EQ(info->m_roiBoxOn, 1);
    EXPECT_EQ(view->IsTrackerOn(), 1);
    // Device (10, 5) - (30, 25) is data (11, 6) - (31, 26); the box ends on the last pixel inside.
    EXPECT_EQ(info->m_roi.box, CDRect(11, 6, 30, 25));
    const auto roi = listener->Of(WM_ROI_CHANGED);
    ASSERT_GE(roi.size(), 2u) << "every step of the drag reports the box";
    EXPECT_EQ(roi.back().roiBox, info->m_roi.box);
    EXPECT_EQ(roi.back().lParam, reinterpret_cast<fw::LPARAM>(static_cast<fw::CWnd*>(window)));
    EXPECT_EQ(roi.back().wParam, 0u);
}

// A drag narrower or lower than the tracker's minimum size gives a box of that size, on the
// side the mouse went; the side the drag did not resize keeps the mouse's size.
TEST_F(ImageViewTest, ADraggedRoiKeepsTheTrackersMinimumSize)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d, QSize(200, 120));
    view->SendMessage(fw::WM_INITIALUPDATE);
    Grab(view);
    auto at = [](int x, int y) { return fw::MAKELPARAM(static_cast<fw::WORD>(x), static_cast<fw::WORD>(y)); };
    CSelectionTracker* tracker = view->GetTracker();
    ASSERT_EQ(tracker->m_sizeMin, QSize(4, 4));
    const struct
    {
        QPoint from, to;
        DRECT32 rect; // normalized
    } cases[] = {
        {{20, 5}, {21, 30}, {20, 5, 24, 30}}, // one pixel wide, rightwards
        {{20, 5}, {19, 30}, {16, 5, 20, 30}}, // one pixel wide, leftwards
        {{20, 5}, {40, 7}, {20, 5, 40, 9}},   // two pixels high
        {{20, 5}, {40, 25}, {20, 5, 40, 25}}, // large enough: as dragged
    };
    for (const auto& c : cases) {
        view->SendMessage(fw::WM_LBUTTONDOWN, 1, at(c.from.x(), c.from.y()));
        view->SendMessage(fw::WM_MOUSEMOVE, 1, at(c.to.x(), c.to.y()));
        view->SendMessage(fw::WM_LBUTTONUP, 0, at(c.to.x(), c.to.y()));
        DRECT32 r = tracker->m_rect;
        r.NormalizeRect();
        EXPECT_EQ(r, c.rect) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(view->GetDispInfo()->m_roiBoxOn, 1);
        // A click outside the box takes it away before the next case.
        view->SendMessage(fw::WM_LBUTTONDOWN, 1, at(150, 100));
        view->SendMessage(fw::WM_LBUTTONUP, 0, at(150, 100));
    }
}

TEST_F(ImageViewTest, AClickWithoutDragRemovesTheRoiAndMovesTheCursor)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d, QSize(200, 120));
    view->SendMessage(fw::WM_INITIALUPDATE);
    Grab(view);
    CDispInfo* info = view->GetDispInfo();
    info->SetROIBoxOn(1);
    const fw::LPARAM p = fw::MAKELPARAM(20, 10);
    view->SendMessage(fw::WM_LBUTTONDOWN, 1, p);
    view->SendMessage(fw::WM_LBUTTONUP, 0, p);
    EXPECT_EQ(info->m_roiBoxOn, 0);
    EXPECT_EQ(view->IsTrackerOn(), 0);
    EXPECT_EQ(info->m_cursor.indexX, 21);
    EXPECT_EQ(info->m_cursor.indexY, 11);
}

TEST_F(ImageViewTest, ThreeZoomInsGiveOnePointSevenTwoEightAndTheCapsHold)
{
    gdi::ScreenMetrics screen;
    screen.width = 1280;
    screen.bitsPerPixel = 24;
    gdi::SetScreenMetrics(screen);
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = view->GetDispInfo();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->ZoomIn(), 1);
    EXPECT_NEAR(info->m_zoomX, 1.728, 1e-12);
    EXPECT_NEAR(info->m_zoomY, 1.728, 1e-12);
    EXPECT_EQ(view->GetTotalSize(), QSize(110, 55));

    while (view->ZoomIn() == 1) {
    }
    EXPECT_DOUBLE_EQ(info->m_zoomX, 20.0) << "a true-colour screen 1280 pixels wide caps at 20";
    screen.width = 900;
    gdi::SetScreenMetrics(screen);
    while (view->ZoomIn() == 1) {
    }
    EXPECT_DOUBLE_EQ(info->m_zoomX, 40.0);
    gdi::SetScreenMetrics(std::nullopt);
}

TEST_F(ImageViewTest, ThePictureNeverGrowsBeyondThirtyThousandPixels)
{
    gdi::ScreenMetrics screen;
    screen.bitsPerPixel = 8; // no screen cap on a palette display
    gdi::SetScreenMetrics(screen);
    WriteAll(Path("wide.kxd"), MakeKxd(2048, 4, 1, X_UINT16));
    CKxdDoc* d = Open(Path("wide.kxd"));
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    while (view->ZoomIn() == 1) {
    }
    EXPECT_NEAR(view->GetDispInfo()->m_zoomX, 30000.0 / 2048.0, 1e-12);
    gdi::SetScreenMetrics(std::nullopt);
}

TEST_F(ImageViewTest, EditCopyAnnouncesTheRoiRoundedToWholePixels)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = view->GetDispInfo();
    info->SetROIBoxOn(1);
    info->m_roi.box = CDRect(10.4, 20.6, 50.5, 60.2);
    view->SendMessage(fw::WM_COMMAND, fw::ID_EDIT_COPY, 0);
    EXPECT_EQ(view->GetLastClipboardRegion(), (DRECT32{10, 21, 51, 60}));
    EXPECT_TRUE(gdi::Clipboard::IsFormatAvailable(gdi::CF_DIB));
}

TEST_F(ImageViewTest, EditCopyAfterADirectPaintCopiesTheFrameShown)
{
    // The paint leaves the bitmap's pixels alone; the clipboard renders from them, so the
    // copy fills them from the frame first.
    WriteAll(Path("scattered.kxd"), MakeScatteredKxd(64, 32));
    CKxdDoc* d = Open(Path("scattered.kxd"));
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    UseKnownTable(view, d);
    CDispInfo* info = view->GetDispInfo();
    info->m_intensity = DRange{0.0, 236.0}; // value v shows index v + 10
    info->UpdateLut(PellamDisplayDocument(d));
    Grab(view);
    CDisplayDib* dib = view->GetDisplayDib();
    const uint8_t* bits = dib->GetBits();
    view->SendMessage(fw::WM_COMMAND, fw::ID_EDIT_COPY, 0);
    const uint8_t* frame = static_cast<const uint8_t*>(d->GetFramePointer(1, FALSE)->data);
    for (const QPoint at : {QPoint(0, 0), QPoint(63, 0), QPoint(17, 9), QPoint(63, 31)}) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        const int value = frame[2 * (at.y() * 64 + at.x())]; // below 236: the low byte alone
        EXPECT_EQ(bits[(31 - at.y()) * dib->Stride() + at.x()], value + 10);
    }
}

TEST_F(ImageViewTest, LutShapesStepRoundAndPaletteTypesToggle)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = view->GetDispInfo();
    const struct
    {
        int from, to;
    } steps[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {9, 4}, {-3, 4}};
    for (const auto& s : steps) {
        info->m_paletteShape = s.from;
        info->SetBitmapStale(0);
        view->NextLutShape();
        EXPECT_EQ(info->m_paletteShape, s.to) << "from " << s.from;
        EXPECT_EQ(info->IsBitmapStale(), 1);
    }
    info->m_paletteType = 0;
    view->TogglePaletteType();
    EXPECT_EQ(info->m_paletteType, 1);
    view->TogglePaletteType();
    EXPECT_EQ(info->m_paletteType, 0);
}

TEST_F(ImageViewTest, ShiftPageDownStepsTenFramesAndStopsAtTheLast)
{
    CKxdDoc* d = OpenRamp(8, 4, 25);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = view->GetDispInfo();
    ASSERT_EQ(info->m_dataSize.z, 25.0);
    info->m_cursor.indexZ = 18;
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Shift, 0);
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_PageDown, 0);
    EXPECT_EQ(info->m_cursor.indexZ, 25);
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_PageDown, 0);
    EXPECT_EQ(info->m_cursor.indexZ, 25);
    view->SendMessage(fw::WM_KEYUP, Qt::Key_Shift, 0);
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_PageUp, 0);
    EXPECT_EQ(info->m_cursor.indexZ, 24);
}

TEST_F(ImageViewTest, EndMovesTheCursorToTheLastVisiblePixel)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* view = MakePane<CImageView>(d);
    view->SendMessage(fw::WM_INITIALUPDATE);
    CDispInfo* info = view->GetDispInfo();
    info->m_cursor.indexX = 5;
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_End, 0);
    EXPECT_EQ(info->m_cursor.indexX, 64);
    view->SendMessage(fw::WM_KEYUP, Qt::Key_End, 0);
    view->SendMessage(fw::WM_KEYDOWN, Qt::Key_Left, 0);
    EXPECT_EQ(info->m_cursor.indexX, 63);
}

TEST_F(ImageViewTest, ClicksAndKeysInAnEmptyPaneChangeNothing)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* pane = MakePane<CNulView>(d);
    CDispInfo* info = &window->info;
    const CDataCursor before = info->m_cursor;
    QTest::mouseClick(pane->GetSafeHwnd(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClick(pane->GetSafeHwnd(), Qt::Key_Right);
    EXPECT_EQ(info->m_cursor.indexX, before.indexX);
    EXPECT_EQ(info->m_cursor.indexY, before.indexY);
    EXPECT_EQ(info->m_roiBoxOn, 0);
    EXPECT_EQ(pane->IsTrackerOn(), 0);
}

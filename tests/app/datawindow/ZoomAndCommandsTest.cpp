// Sizing and zoom limits of a data window, its commands and the macro lines they
// record, and printing the window on one page.
#include "SplitFrameFixture.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One row of the limit table: a square picture's side in pixels, the screen width, and the largest
// zoom factor allowed on both axes.
struct CapCase
{
    uint16_t side;
    int screenWidth;
    double expected;
};

TEST_F(SplitFrameTest, ZoomStopsAtLimitsOfDataAndScreen)
{
    // The expected factor is the smaller of two limits. One is 30000 / side, so 4096 gives about
    // 7.32 and 100 gives 300. The other is a screen cap: 20 from a width of 1024 up, 40 for 800 to
    // 1023, and none at 640. The rows at 1023 and 1024 pin the step between the two caps. Side
    // 4096 gets the same answer on each screen because its own limit is below both caps.
    const CapCase cases[] = {
        {4096, 1280, 30000.0 / 4096}, {4096, 800, 30000.0 / 4096}, {4096, 640, 30000.0 / 4096},
        {100, 1280, 20.0},            {100, 1024, 20.0},           {100, 800, 40.0},
        {100, 1023, 40.0},            {100, 640, 300.0},
    };
    CKxdDoc* doc = OpenData(100, 100, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    for (const CapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " on " << c.screenWidth);
        gdi::ScreenMetrics screen;
        screen.width = c.screenWidth;
        screen.bitsPerPixel = 16;
        gdi::SetScreenMetrics(screen);
        // ClampZoom changes its arguments in place. The request of 1000 lies above every expected
        // limit, so what comes back is the limit itself, and it is set anew for each row.
        double zx = 1000.0, zy = 1000.0;
        frame->ClampZoom(c.side, c.side, zx, zy);
        EXPECT_DOUBLE_EQ(zx, c.expected);
        EXPECT_DOUBLE_EQ(zy, c.expected);
    }
    // With 16 bits per pixel this width would cap a side of 100 at 20. With 8 bits only 30000 /
    // 100 = 300 remains.
    gdi::ScreenMetrics palette;
    palette.width = 1280;
    palette.bitsPerPixel = 8;
    gdi::SetScreenMetrics(palette);
    double zx = 1000.0, zy = 1000.0;
    frame->ClampZoom(100, 100, zx, zy);
    EXPECT_DOUBLE_EQ(zx, 300.0) << "an 8-bit display has no screen cap";
}

TEST_F(SplitFrameTest, ZoomInIsDisabledAtHalfTheScreenCap)
{
    CKxdDoc* doc = OpenData(100, 100, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    CDispInfo& di = *frame->GetDispInfo();
    struct Case
    {
        // Where a screen cap applies, zooming in ends at half of it: 10 of 20 at 1280 px and 20 of
        // 40 at 800 px. At 640 px there is no screen cap, so the limit is the full 30000 / 100 =
        // 300, not its half, and 299.9 still allows a step.
        int screen;
        double zoom;
        bool enabled;
    } cases[] = {{1280, 9.9, true}, {1280, 10.0, false}, {800, 19.9, true}, {800, 20.0, false},
                 {640, 100.0, true}, {640, 299.9, true}, {640, 300.0, false}};
    for (const Case& c : cases) {
        gdi::ScreenMetrics screen;
        screen.width = c.screen;
        screen.bitsPerPixel = 24;
        gdi::SetScreenMetrics(screen);
        // The factors are written straight into the window's state, so CanZoomIn is judged at the
        // exact boundary value and not at one reached by zoom steps.
        di.m_zoomX = di.m_zoomY = c.zoom;
        EXPECT_EQ(frame->CanZoomIn(), c.enabled) << c.screen << " px at " << c.zoom;
    }
}

TEST_F(SplitFrameTest, ThreeZoomInsGiveOnePointSevenTwoEight)
{
    CSplitFrame::Defaults().m_autoZoom = 1; // fixed zoom: the window scrolls instead of rescaling
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    // Starting from exactly 1.0 makes the later factors plain powers of the step.
    frame->Zoom1To1();
    CDispInfo& di = *frame->GetDispInfo();
    ASSERT_DOUBLE_EQ(di.m_zoomX, 1.0);
    // Each command multiplies both factors by 1.2: 1.2, then 1.44, then 1.728.
    for (int i = 0; i < 3; ++i)
        SendCommand(frame, CSplitFrame::ID_ZOOM_IN);
    EXPECT_NEAR(di.m_zoomX, 1.728, 1e-9);
    EXPECT_NEAR(di.m_zoomY, 1.728, 1e-9);
    EXPECT_EQ(di.RoiCount(), 3u) << "each zoom-in keeps a history entry";
    // The step back takes the newest history entry, which holds the factors from before the third
    // zoom-in, 1.2 * 1.2 = 1.44.
    SendCommand(frame, CSplitFrame::ID_ZOOM_OUT);
    EXPECT_NEAR(di.m_zoomX, 1.44, 1e-9) << "zoom out returns to the entry's factors";
    // Two entries are left at this point. The command goes back to the oldest, the 1.0 from
    // Zoom1To1, and empties the history.
    SendCommand(frame, CSplitFrame::ID_UNZOOM_ALL);
    EXPECT_NEAR(di.m_zoomX, 1.0, 1e-9) << "unzoom all restores the oldest state";
    EXPECT_EQ(di.RoiCount(), 0u);
}

TEST_F(SplitFrameTest, KeepAspectDragOfTheRightSideChangesHeightByHalfTheWidthChange)
{
    // The defaults must be set before NewWindow, since the window takes its settings from them
    // when it is made; the later assertion on m_autoAspect confirms that it did.
    CSplitFrame::Defaults().m_autoZoom = 0;
    CSplitFrame::Defaults().m_autoAspect = 1;
    CKxdDoc* doc = OpenData(512, 256, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetDispInfo()->m_autoAspect, 1);
    // The aspect applies to the picture area, not to the window, so the overhead is added to the
    // window size to get a picture of exactly 2:1.
    const QSize o = frame->GetFrameOverhead();
    // A window whose picture area is exactly 400 x 200.
    const QRect start(10, 10, 400 + o.width(), 200 + o.height());
    frame->GetSubWindow()->setGeometry(start);
    // OnSizing receives the proposed rectangle and corrects it in place. The picture goes from 400
    // to 500 wide, so at 2:1 its height must go from 200 to 250.
    QRect dragged = start.adjusted(0, 0, 100, 0);
    frame->OnSizing(CSplitFrame::WMSZ_RIGHT, dragged);
    EXPECT_EQ(dragged.width(), start.width() + 100);
    EXPECT_EQ(dragged.height(), start.height() + 50);
    // Of the 50 px of added height, 25 go above the old top and 25 below the old bottom.
    EXPECT_EQ(dragged.top(), start.top() - 25) << "top and bottom share the correction";

    frame->GetSubWindow()->setGeometry(start);
    // The left edge is moved 60 px inwards. The right and top edges are not held by this corner
    // and have to stay where they were.
    QRect corner = start.adjusted(-60, 0, 0, 0);
    frame->OnSizing(CSplitFrame::WMSZ_BOTTOMLEFT, corner);
    EXPECT_EQ(corner.right(), start.right()) << "a corner drag moves one edge only";
    EXPECT_EQ(corner.top(), start.top());
}

TEST_F(SplitFrameTest, AutoscaleAndTogglesRecordTheirLines)
{
    // Both axes start switched on, so the single Axes command below turns them off and records the
    // value 0 for each.
    CSplitFrame::Defaults().m_xAxisOn = CSplitFrame::Defaults().m_yAxisOn = 1;
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    // This comes before recording starts, so it adds no line to the macro.
    frame->Zoom1To1();
    automation::CMacroDoc* macro = StartRecording();
    ASSERT_NE(macro, nullptr);
    // Starting a recording may already have written lines; counting them lets the comparison begin
    // with the first command below.
    const int before = Lines(macro).size();

    // Seven commands give nine lines. The first one is preceded by the two declarations of Wnd1
    // and Doc1, Axes writes one line per axis, and the two colour-bar toggles leave a single line.
    SendCommand(frame, CSplitFrame::ID_AUTOSCALE);
    SendCommand(frame, CSplitFrame::ID_AUTO_5_95);
    SendCommand(frame, CSplitFrame::ID_AXES);
    SendCommand(frame, CSplitFrame::ID_COLORBAR);
    SendCommand(frame, CSplitFrame::ID_COLORBAR);
    SendCommand(frame, CSplitFrame::ID_CLOSE_ROI);
    SendCommand(frame, CSplitFrame::ID_ZOOM_IN);

    const QStringList lines = Lines(macro).mid(before);
    // The order matters as well as the text, since the lists are compared whole. The colour-bar
    // value is read from the window because two toggles bring it back to its starting state,
    // whatever that was.
    const QStringList expected = {
        QStringLiteral("Dim Wnd1: Set Wnd1 = Winds.GetActive"),
        QStringLiteral("Dim Doc1: Set Doc1 = Wnd1.GetDocument"),
        QStringLiteral("Wnd1.SetParam DI_NEEDAUTO, 1 ' Do normal autoscale"),
        QStringLiteral("Wnd1.SetParam DI_NEEDAUTO, 2 ' Do 5%-95% autoscale"),
        QStringLiteral("Wnd1.SetParam DI_BXAXON, 0 ' Set X Axis on/off"),
        QStringLiteral("Wnd1.SetParam DI_BYAXON, 0 ' Set Y Axis on/off"),
        QStringLiteral("Wnd1.SetParam DI_BCOLBARON, ") +
            QString::number(frame->GetDispInfo()->m_colourBarOn) + QStringLiteral(" ' Set colorbar on/off"),
        QStringLiteral("Wnd1.SetParam DI_BROIBOXON, 0 ' Clear an ROI"),
        QStringLiteral("Wnd1.ZoomIn ' Zoom In"),
    };
    EXPECT_EQ(lines, expected) << "the second colour-bar toggle replaced the first line";
    EXPECT_EQ(frame->GetDispInfo()->m_xAxisOn, 0);
    EXPECT_EQ(CSplitFrame::Defaults().m_xAxisOn, 0) << "a user's toggle becomes the default";

    // A script's command changes the window but neither records nor touches the defaults.
    SendCommand(frame, CSplitFrame::ID_AXES, fw::CN_PROGRAM);
    EXPECT_EQ(frame->GetDispInfo()->m_xAxisOn, 1);
    EXPECT_EQ(CSplitFrame::Defaults().m_xAxisOn, 0);
    // Only the script's command could have written the value 1 here; the user's toggle recorded 0.
    EXPECT_FALSE(macro->GetText().contains(QStringLiteral("DI_BXAXON, 1")));

    // Destroying the window ends the macro's use of it, and the recorder releases the variable as
    // its last line.
    frame->DestroyWindow();
    Pump();
    EXPECT_EQ(Lines(macro).last(), QStringLiteral("Set Wnd1 = Nothing"));
}

TEST_F(SplitFrameTest, CrossSectionsOfAGraphDoNothingAndAreDisabled)
{
    // Data with a single strip opens as a graph, which the assertion on the picture type confirms
    // before the command is sent.
    CKxdDoc* doc = OpenData(64, 1, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetDispInfo()->m_pictureType, PELLAM_GRAPH);
    SendCommand(frame, CSplitFrame::ID_CROSS_SECTIONS);
    EXPECT_EQ(frame->m_crossSectionsOn, 0);
    EXPECT_EQ(frame->GetPane(3)->visible, 0);
}

TEST_F(SplitFrameTest, NewImageFromAGraphOpensASecondWindowOfThatType)
{
    CKxdDoc* doc = OpenData(64, 8, 4);
    // With automatic selection off, the window takes its picture type from the defaults. The type
    // 3D differs from the image asked for later, so a default left changed by the command would
    // show.
    CSplitFrame::Defaults().m_autoSelect = 0;
    CSplitFrame::Defaults().m_pictureType = PELLAM_3D;
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    automation::CMacroDoc* macro = StartRecording();
    const int before = Lines(macro).size();
    SendCommand(frame, CSplitFrame::ID_NEW_IMAGE);
    Pump();
    // The list keeps the first window at index 0, so the new one is at index 1.
    ASSERT_EQ(GetDataWindowCount(), 2);
    CSplitFrame* image = GetDataWindowAt(1);
    EXPECT_EQ(image->GetDispInfo()->m_pictureType, PELLAM_IMAGE);
    EXPECT_NE(dynamic_cast<CImageView*>(image->GetDataView()), nullptr);
    EXPECT_EQ(CSplitFrame::Defaults().m_pictureType, PELLAM_3D) << "the defaults come back";
    const QStringList lines = Lines(macro).mid(before);
    // The first two lines declare the window and its document, as in the toggle test, so the clone
    // command is the third. The size is asserted first because lines[2] is read next.
    ASSERT_GE(lines.size(), 3) << macro->GetText().toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Dim Obj1: Set Obj1 = Wnd1.NewWindow(PELLAM_IMAGE) ' Clone Window as image"));
    EXPECT_EQ(image->GetObjectName(), QStringLiteral("Obj1")) << "the new window's lines use the stored name";
}

TEST_F(SplitFrameTest, PrintingPutsTheWindowOnOnePage)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    const QString pdf = QPath("window.pdf");
    // PrintToPdf reports success with 1. The file is then checked by its signature alone, not by
    // its contents.
    EXPECT_EQ(frame->PrintToPdf(pdf), 1);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));

    // The drawing rectangle keeps the window's aspect and is centred on the page.
    auto dc = gdi::CDC::CreateMemoryDC(QSize(1000, 1400));
    gdi::CPrintInfo info;
    // PrintWindow fills info.rectDraw, which the checks below read, so it has to run first.
    frame->PrintWindow(dc.get(), &info);
    const QSize s5 = frame->GetPrintPaneSize(5);
    ASSERT_GT(s5.width(), 0);
    // The margin is half of what the drawing leaves free, in whole pixels: a drawing 900 wide on
    // this page of 1000 would start at 50.
    EXPECT_EQ(info.rectDraw.left(), (1000 - info.rectDraw.width()) / 2);
    EXPECT_EQ(info.rectDraw.top(), (1400 - info.rectDraw.height()) / 2);
    EXPECT_EQ(frame->GetPrintPaneSize(3), QSize(0, 0)) << "a hidden pane takes no space";
}

} // namespace

namespace {

TEST_F(SplitFrameTest, TheFirstUpdateOfAnOpenedFileAutoscalesIt)
{
    // Nothing but opening the window may be needed for the scaling, so no command is sent and no
    // events are pumped before the limits are read.
    CSplitFrame::Defaults().m_initAutoscale = 1;
    CKxdDoc* doc = OpenData(64, 32, 1); // values 0 .. 2047
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    const CDispInfo& di = *frame->GetDispInfo();
    EXPECT_DOUBLE_EQ(di.m_intensity.low, 0.0);
    // 64 * 32 values counted up from 0 end at 2047.
    EXPECT_DOUBLE_EQ(di.m_intensity.high, 2047.0) << "the picture's limits come from its data at once";
    EXPECT_EQ(di.GetNeedAutoscale(), 1);
}

TEST_F(SplitFrameTest, AutoscaleOfTheRoiScansOnlyTheRoi)
{
    CKxdDoc* doc = OpenData(64, 32, 1); // value = x + 64 y (0-based)
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    CDispInfo& di = *frame->GetDispInfo();
    // The box is 1-based and includes its edges, while the data formula is 0-based: x runs from 0
    // to 3 and y from 0 to 1. The lowest value is 0 and the highest 3 + 64 = 67, against 2047 for
    // the whole picture.
    di.Roi().box = CDRect{1.0, 1.0, 4.0, 2.0}; // pixels 1-4 of strips 1-2
    di.SetROIBoxOn(1);
    SendCommand(frame, CSplitFrame::ID_AUTOSCALE);
    EXPECT_DOUBLE_EQ(di.m_intensity.low, 0.0);
    EXPECT_DOUBLE_EQ(di.m_intensity.high, 3.0 + 64.0);
}

} // namespace

namespace {

// The picture area of a window rectangle (the window less its overhead).
QSize PictureArea(CSplitFrame* frame, const QRect& window)
{
    return window.size() - frame->GetFrameOverhead();
}

} // namespace

// A shown window of a 512 x 128 image that keeps its aspect and has no fixed zoom.
QMdiSubWindow* SplitFrameTest::ShowWideImage(CSplitFrame*& frame)
{
    // Both defaults have to be in place before the window is made. On failure the function returns
    // null, which the callers assert on before they use the frame.
    CSplitFrame::Defaults().m_autoZoom = 0;
    CSplitFrame::Defaults().m_autoAspect = 1;
    frame = NewWindow(OpenData(512, 128, 1));
    if (!frame) return nullptr;
    QMdiSubWindow* sub = frame->GetSubWindow();
    sub->show();
    Pump();
    return sub;
}

TEST_F(SplitFrameTest, DraggingTheBorderOfAnImageWindowKeepsThePicturesAspect)
{
    CSplitFrame* frame = nullptr;
    QMdiSubWindow* sub = ShowWideImage(frame);
    ASSERT_NE(sub, nullptr);
    const QSize o = frame->GetFrameOverhead();
    // This gives a picture area of 400 x 100, already at the 4:1 of the data, so any later
    // mismatch comes from the drag.
    sub->setGeometry(QRect(20, 20, 400 + o.width(), 100 + o.height()));
    Pump();

    struct Drag
    {
        const char* what;
        QPoint grab;  // in the sub-window, on its border
        QPoint by;
    };
    // The geometry is read back after the events have run, so the drags are measured from the size
    // the window really took.
    const QRect start = sub->geometry();
    const Drag drags[] = {
        {"right side 200 px wider", QPoint(start.width() - 1, start.height() / 2), QPoint(200, 0)},
        {"bottom side 40 px lower", QPoint(start.width() / 2, start.height() - 1), QPoint(0, 40)},
        {"left side 120 px out", QPoint(0, start.height() / 2), QPoint(-120, 0)},
    };
    for (const Drag& d : drags) {
        sub->setGeometry(start);
        Pump();
        QTest::mouseMove(sub, d.grab); // the border under the pointer chooses the operation
        QTest::mousePress(sub, Qt::LeftButton, {}, d.grab);
        // In steps, as a hand moves on the screen: each step is held to the aspect.
        const QPoint pressed = sub->mapToGlobal(d.grab);
        // The target is kept in screen coordinates and mapped back for every step, because
        // dragging the left border moves the sub-window's own origin. For 200 px the steps are 50,
        // 100, 150 and 200.
        for (int k = 1; k <= 4; ++k)
            QTest::mouseMove(sub, sub->mapFromGlobal(pressed + d.by * k / 4));
        QTest::mouseRelease(sub, Qt::LeftButton, {}, sub->mapFromGlobal(pressed + d.by));
        Pump();
        const QRect now = sub->geometry();
        ASSERT_NE(now.size(), start.size()) << d.what << ": the drag did not size the window";
        // The dragged border follows the pointer; the other dimension follows the picture.
        if (d.by.x() != 0) {
            // The absolute value covers the left side, where moving by -120 makes the window 120
            // wider.
            EXPECT_EQ(now.width(), start.width() + std::abs(d.by.x())) << d.what;
        } else {
            EXPECT_EQ(now.height(), start.height() + std::abs(d.by.y())) << d.what;
        }
        // The 200 px drag, for example, should end at a picture of 600 x 150. The tolerance of 4
        // below equals one pixel of height.
        const QSize picture = PictureArea(frame, now);
        // 512 x 128: the picture stays four times as wide as high, within a pixel.
        EXPECT_NEAR(picture.width(), 4.0 * picture.height(), 4.0) << d.what << " " << picture.width() << "x"
                                                                   << picture.height();
        // Equal factors mean undistorted pixels: 600 / 512 and 150 / 128 are both about 1.172.
        EXPECT_NEAR(frame->GetDispInfo()->m_zoomX, frame->GetDispInfo()->m_zoomY, 0.01) << d.what;
    }
}

TEST_F(SplitFrameTest, MaximizingAnImageWindowFitsItToItsPictureAtTheTopLeft)
{
    CSplitFrame* frame = nullptr;
    QMdiSubWindow* sub = ShowWideImage(frame);
    ASSERT_NE(sub, nullptr);
    // The window starts away from the corner and off the picture's aspect, so maximizing has to
    // correct both its place and its size.
    sub->setGeometry(QRect(30, 40, 300, 150));
    Pump();

    // The size the window's rules give: unzoomed, then fitted to the largest frame size.
    QSize maximum;
    ASSERT_TRUE(frame->GetMaxFrameSize(maximum, true));
    const QRect area = frame->GetMDIClientArea();
    EXPECT_LE(maximum.width(), area.width());
    EXPECT_LE(maximum.height(), area.height());

    sub->showMaximized(); // the title bar's button and the system menu's Maximize do this
    Pump();
    Pump();
    EXPECT_FALSE(sub->isMaximized()) << "the window is sized, not maximized";
    EXPECT_EQ(sub->geometry().topLeft(), QPoint(0, 0));
    const double zoom = frame->GetDispInfo()->m_zoomX;
    // The size is worked out from the zoom the window ended with, cut to whole pixels. A zoom of
    // 1.5 would give 768 x 192 plus the overhead.
    EXPECT_EQ(sub->geometry().size(), QSize(int(512 * zoom) + frame->GetFrameOverhead().width(),
                                            int(128 * zoom) + frame->GetFrameOverhead().height()));
    // Just large enough for the picture: one border of the client is reached.
    EXPECT_TRUE(sub->width() >= maximum.width() - 1 || sub->height() >= maximum.height() - 1)
        << sub->width() << "x" << sub->height() << " of " << maximum.width() << "x" << maximum.height();
    const QSize picture = PictureArea(frame, sub->geometry());
    EXPECT_NEAR(picture.width(), 4.0 * picture.height(), 4.0);
}

// Cross sections on real native documents: the profile through the cursor, equal
// limits, what a cursor move rebuilds, and the cursor lines by cursor size.
#include "tests/display/panes/PaneTestSupport.h"

#include "display/ImageView.h"
#include "display/XSectView.h"

namespace {

// Builds section panes by hand, because nothing here plays the frame that would number, activate
// and first update them. A test has to call OpenSection or MakePane first, since that sets the doc
// and window to which AddPane attaches its pane.
class XSectViewTest : public PaneFixture
{
protected:
    // The fixture's pane as a section: its pane id, active, first updated.
    template <class T> T* OpenSection(CKxdDoc* document, int paneId, QSize client)
    {
        auto* pane = MakePane<T>(document, client);
        // MakePane creates its pane as PANE_MAIN, so the id is replaced before WM_INITIALUPDATE
        // reaches the pane.
        pane->SetPaneId(paneId);
        pane->SetPaneActive(true);
        pane->SendMessage(fw::WM_INITIALUPDATE);
        return pane;
    }
    // Another pane of the fixture's window at rect, active, first updated.
    template <class T> T* AddPane(int paneId, QRect rect)
    {
        auto* pane = new T;
        fw::CCreateContext context;
        context.m_pCurrentDoc = doc;
        // The first pane holds child id 100; adding a nonzero paneId keeps the ids apart.
        EXPECT_TRUE(pane->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, rect, window, 100 + paneId, &context));
        pane->GetSafeHwnd()->setGeometry(rect);
        pane->SetPaneId(paneId);
        pane->SetPaneActive(true);
        pane->SendMessage(fw::WM_INITIALUPDATE);
        return pane;
    }
};

// Pixels of the grab that differ from the pane's background.
int Marked(const QImage& shot, QRect area)
{
    // The bottom right pixel stands for the background, so nothing may be drawn there. The areas
    // the callers pass end short of that corner.
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixel(x, y) != background) ++n;
    return n;
}

} // namespace

TEST(XSectLimits, EqualLimitsWidenByOneFromOneUpAndByAHalfBelow)
{
    struct Case
    {
        double high, low, wideHigh, wideLow;
    };
    // The signed value picks the step, not its magnitude: 1 widens to 2 and 0, while 0.2 and -3
    // move by 0.5 each way. Unequal limits such as 9 and 2 stay as they are.
    const Case cases[] = {{5, 5, 6, 4}, {1, 1, 2, 0}, {0.2, 0.2, 0.7, -0.3}, {-3, -3, -2.5, -3.5}, {9, 2, 9, 2}};
    for (const Case& c : cases) {
        double high = c.high, low = c.low;
        CXSectView::WidenEqualLimits(high, low);
        EXPECT_DOUBLE_EQ(high, c.wideHigh) << c.high;
        EXPECT_DOUBLE_EQ(low, c.wideLow) << c.low;
    }
}

TEST_F(XSectViewTest, TheHorizontalSectionPlotsTheCursorRowWithLargerValuesUp)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* section = OpenSection<CHXSectView>(d, PANE_HCROSS, QSize(64, 45));
    CDispInfo* info = section->GetDispInfo();
    info->m_intensity = DRange{0.0, 200.0};
    info->m_cursor.indexY = 7; // strip 7: values x - 1 + 12
    // Painting fills Points(), so the grab has to come before they are read.
    Grab(section);
    const std::vector<QPoint>& points = section->Points();
    ASSERT_EQ(points.size(), 64u);
    // A point sits in the middle of its column: i = 20 is column 21, expected at x 21.5 with value
    // 32.
    for (int i : {0, 20, 63})
        EXPECT_EQ(points[static_cast<std::size_t>(i)], section->DataToDevice(i + 1 + 0.5, i + 12)) << i;
    EXPECT_LT(points[63].y(), points[0].y());

    // Equal limits 5: the profile between 4 and 6, larger values up.
    info->m_intensity = DRange{5.0, 5.0};
    // The limits were written straight into the display info, so the picture is marked stale to
    // make the next grab use them.
    info->SetBitmapStale(1);
    Grab(section);
    EXPECT_DOUBLE_EQ(section->GetWorldRect().top, 6.0);
    EXPECT_DOUBLE_EQ(section->GetWorldRect().bottom, 4.0);
    // Device y grows downwards, so the larger value must have the smaller y.
    EXPECT_LT(section->DataToDevice(1, 6).y(), section->DataToDevice(1, 4).y());
}

TEST_F(XSectViewTest, TheVerticalSectionPlotsTheCursorColumnAcrossTheStrips)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* section = OpenSection<CVXSectView>(d, PANE_VCROSS, QSize(45, 32));
    CDispInfo* info = section->GetDispInfo();
    info->m_intensity = DRange{0.0, 100.0};
    info->m_cursor.indexX = 10;
    Grab(section);
    const std::vector<QPoint>& points = section->Points();
    ASSERT_EQ(points.size(), 32u);
    // The axes are swapped against the horizontal section: value first, strip second. Column 10
    // holds 9 + 2 k, so k = 15 gives 39 at strip position 16.5.
    for (int k : {0, 15, 31})
        EXPECT_EQ(points[static_cast<std::size_t>(k)], section->DataToDevice(9 + 2 * k, k + 1 + 0.5)) << k;
    EXPECT_LT(points[31].x(), points[0].x()) << "intensity grows to the left";
}

TEST_F(XSectViewTest, ACursorMoveAlongXRebuildsOnlyTheVerticalSectionAndBetweenRowsOnlyTheHorizontal)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* image = MakePane<CImageView>(d, QSize(64, 32));
    image->GetSafeHwnd()->move(60, 0);
    auto* vertical = AddPane<CVXSectView>(PANE_VCROSS, QRect(0, 0, 45, 32));
    auto* horizontal = AddPane<CHXSectView>(PANE_HCROSS, QRect(60, 50, 64, 45));
    CDispInfo* info = image->GetDispInfo();
    info->m_cursor.style = CCursorSize::SmallCross;
    info->m_cursor.indexX = info->m_cursor.indexY = 10;
    info->SetBitmapStale(1);
    vertical->Invalidate();
    horizontal->Invalidate();
    // Delivers the pending paints, so both sections are built before the counts are taken;
    // otherwise a first build would be counted as the work of the move.
    QApplication::processEvents();
    ASSERT_GE(vertical->Rebuilds(), 1);
    ASSERT_GE(horizontal->Rebuilds(), 1);

    // The vertical section depends on the cursor's column and the horizontal one on its row, so a
    // step along one axis changes the input of just one of them.
    const int v0 = vertical->Rebuilds(), h0 = horizontal->Rebuilds();
    image->MoveCursor(2, 0); // right
    QApplication::processEvents();
    EXPECT_EQ(vertical->Rebuilds(), v0 + 1);
    EXPECT_EQ(horizontal->Rebuilds(), h0);

    image->MoveCursor(3, 0); // down a row
    QApplication::processEvents();
    EXPECT_EQ(vertical->Rebuilds(), v0 + 1);
    EXPECT_EQ(horizontal->Rebuilds(), h0 + 1);
    // Shows that the rebuild really took the new row. The row is read back from the cursor: on
    // strip 11, column 1 holds 2 * 10 = 20.
    EXPECT_EQ(horizontal->Points()[0], horizontal->DataToDevice(1.5, 2.0 * (info->m_cursor.indexY - 1)));
}

TEST_F(XSectViewTest, CursorSizesDrawTheirCursorLines)
{
    CKxdDoc* d = OpenRamp(64, 32, 1);
    ASSERT_NE(d, nullptr);
    auto* horizontal = OpenSection<CHXSectView>(d, PANE_HCROSS, QSize(100, 40));
    auto* vertical = AddPane<CVXSectView>(PANE_VCROSS, QRect(120, 0, 100, 60));
    CDispInfo* info = horizontal->GetDispInfo();
    // The profiles lie far below the limits: only cursor lines mark the panes.
    info->m_intensity = DRange{5000.0, 6000.0};
    info->m_cursor.indexX = 30;
    info->m_cursor.x = info->m_cursor.y = 30;
    struct Case
    {
        int size;
        bool inHorizontal, inVertical;
    };
    // Sizes 0 and 1 leave both sections unmarked, 2 marks both, 3 just the vertical one and 4 just
    // the horizontal one.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, true}, {3, false, true}, {4, true, false}};
    for (const Case& c : cases) {
        info->m_cursor.style = c.size;
        info->SetBitmapStale(1);
        const QImage h = Grab(horizontal);
        const QImage v = Grab(vertical);
        EXPECT_EQ(Marked(h, QRect(0, 0, 90, 36)) > 0, c.inHorizontal) << "size " << c.size;
        EXPECT_EQ(Marked(v, QRect(0, 0, 90, 50)) > 0, c.inVertical) << "size " << c.size;
    }
}

TEST_F(XSectViewTest, AVerticalSectionAcrossFramesEndsAtTheLastReadyFrame)
{
    CKxdDoc* d = OpenRamp(64, 4, 8);
    ASSERT_NE(d, nullptr);
    auto* section = OpenSection<CVXSectView>(d, PANE_VCROSS, QSize(45, 200));
    CDispInfo* info = section->GetDispInfo();
    info->m_pictureType = PELLAM_3D;
    info->m_imageFlag = 0;
    info->m_plotFrame = 0; // the curves are frames
    info->m_visibleLow.y = 1.0;
    info->m_visibleHigh.y = 8.0;
    info->m_dataStep.y = 1.0;
    info->m_cursor.indexX = 10;
    // Column 10 of row 2 holds 9 + 2 = 11 in every frame, so the points of the profile differ only
    // in their frame position.
    info->m_cursor.indexZ = 2;
    info->m_intensity = DRange{0.0, 100.0};

    // An opened file that marks no frame ready holds all of them.
    ASSERT_EQ(d->SetParam(DM_LASTFRAMERDY, 0), DOC_DONE);
    info->SetBitmapStale(1);
    Grab(section);
    EXPECT_EQ(section->Points().size(), 8u);

    // Frames 1 to 3 ready: the profile ends with the first curve after them, drawn from frame 3.
    ASSERT_EQ(d->SetParam(DM_LASTFRAMERDY, 3), DOC_DONE);
    info->SetBitmapStale(1);
    Grab(section);
    // Three ready frames give four points: the closing one carries the value 11 on to frame
    // position 4.
    ASSERT_EQ(section->Points().size(), 4u);
    EXPECT_EQ(section->Points().back(), section->DataToDevice(9 + 2, 4));
}

// Double-precision geometry, the pane mapping, the tracker's clamp and scroll, and the
// drawing-object list.
#include "tests/display/panes/PaneTestSupport.h"

#include "display/DrawObjects.h"
#include "display/ImageView.h"
#include "display/SelectionTracker.h"

#include <gtest/gtest.h>

TEST(DRectTest, NormalizeSwapsReversedEdges)
{
    CDRect r(5, 8, 1, 2);
    r.Normalize();
    EXPECT_EQ(r, CDRect(1, 2, 5, 8));
}

TEST(DRectTest, ToRectRoundsEachCornerHalfUp)
{
    // 50.5 goes up to 51, where truncation would give 50; the other edges go to the nearest whole
    // number, 20.6 to 21 and 60.2 to 60.
    EXPECT_EQ(CDRect(10.4, 20.6, 50.5, 60.2).ToRect(), (DRECT32{10, 21, 51, 60}));
    EXPECT_EQ(CDPoint(2.9, -2.9).ToPoint(), QPoint(2, -2)) << "points truncate toward zero";
}

TEST(DRectTest, ScaleScalesAboutTheOriginAndInflateGrowsBothSides)
{
    CDRect r(1, 2, 3, 6);
    r.Scale(2, 0.5);
    EXPECT_EQ(r, CDRect(2, 1, 6, 3));
    // Each edge moves outward by the given amount, so the size grows by twice that: the width goes
    // from 4 to 6 and the height from 2 to 6.
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CDRect(1, -1, 7, 5));
    EXPECT_EQ(CDRect::FromBox(CDPoint3(1, 2, 9), CDPoint3(3, 4, 9)), CDRect(1, 2, 3, 4));
}

TEST(DRectTest, FitAspectKeepsTheAspectAndShrinksIntoTheBounds)
{
    CDRect r(0, 0, 100, 50);
    // For 1:1 the shorter side is enlarged, 50 to 100, with the top left corner kept; the bounds
    // are too large to matter.
    r.FitAspect(QSize(1, 1), DRECT32{0, 0, 1000, 1000});
    EXPECT_EQ(r, CDRect(0, 0, 100, 100));
    CDRect wide(0, 0, 200, 100);
    // The shape is already 2:1 but twice as wide as the bounds, so both sides are halved. The
    // centre stays at x = 100, hence left = 100 - 100 / 2 = 50.
    wide.FitAspect(QSize(2, 1), DRECT32{0, 0, 100, 1000});
    EXPECT_DOUBLE_EQ(wide.Width(), 100.0);
    EXPECT_DOUBLE_EQ(wide.Height(), 50.0);
    EXPECT_DOUBLE_EQ(wide.left, 50.0) << "shrunk about its centre";
}

TEST(SelectionTrackerTest, ClampToLimitsCutsEveryEdge)
{
    CSelectionTracker tracker;
    tracker.SetLimits(DRECT32{0, 0, 100, 50});
    DRECT32 r{-10, 20, 120, 80};
    tracker.ClampToLimits(r);
    EXPECT_EQ(r, (DRECT32{0, 20, 100, 50}));
}

TEST(SelectionTrackerTest, WithoutOwnerADragStillClampsAndScrollingMovesTheRectangle)
{
    CSelectionTracker tracker;
    tracker.SetLimits(DRECT32{0, 0, 100, 50});
    tracker.BeginRubberBand(QPoint(10, 10));
    tracker.TrackTo(QPoint(150, 70));
    EXPECT_TRUE(tracker.EndTrack(QPoint(150, 70)));
    EXPECT_EQ(tracker.m_rect, (DRECT32{10, 10, 100, 50}));
    // The scroll offset is subtracted from the rectangle, so the selection stays with the content
    // under it: 10 - 5 = 5 and 50 - 10 = 40.
    tracker.ScrollBy(QPoint(5, 10));
    EXPECT_EQ(tracker.m_rect, (DRECT32{5, 0, 95, 40}));
}

TEST(SelectionTrackerTest, AMoveKeepsTheSizeInsideTheLimits)
{
    CSelectionTracker tracker;
    tracker.SetLimits(DRECT32{0, 0, 100, 50});
    tracker.m_rect = DRECT32{10, 10, 30, 20};
    // The point lies inside the rectangle, so the drag moves it instead of sizing it. A move of
    // 180 would put it at 190 to 210; it is pushed back until its right edge is at 100, and the
    // width of 20 is kept.
    ASSERT_TRUE(tracker.BeginTrack(QPoint(20, 15)));
    tracker.TrackTo(QPoint(200, 15));
    tracker.EndTrack(QPoint(200, 15));
    EXPECT_EQ(tracker.m_rect, (DRECT32{80, 10, 100, 20}));
    EXPECT_FALSE(tracker.BeginTrack(QPoint(5, 45))) << "a point outside hits nothing";
}

TEST(DrawObjectTest, ArrowsPointUpAtZeroDegreesAndRightwardShaftAtNinety)
{
    QPoint shaft, b1, b2;
    // The shaft is 12 long with the angle's sine in x and its cosine in y, so 0 degrees gives (0,
    // 12) and 90 degrees gives (12, 0).
    CArrowObject::Geometry(0, &shaft, &b1, &b2);
    EXPECT_EQ(shaft, QPoint(0, 12));
    EXPECT_EQ(b1, QPoint(3, 5));
    EXPECT_EQ(b2, QPoint(-3, 5));
    // The barbs may be left out with null pointers.
    CArrowObject::Geometry(90, &shaft, nullptr, nullptr);
    EXPECT_EQ(shaft, QPoint(12, 0));
}

TEST(DrawObjectTest, TheListAddsAtTheHeadAndRemovesByKind)
{
    CUserDraw list;
    EXPECT_EQ(list.AddObject(7, nullptr), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    // New objects go to the front, so after the four calls the order is line, string, string,
    // line, and the first line made is at the back.
    CDrawObject* line1 = list.AddObject(CDrawObject::KIND_LINE, nullptr);
    CDrawObject* star = list.AddObject(CDrawObject::KIND_STRING, nullptr);
    list.AddObject(CDrawObject::KIND_STRING, nullptr);
    list.AddObject(CDrawObject::KIND_LINE, nullptr);
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.Objects().back().get(), line1) << "the newest object is drawn first";
    EXPECT_TRUE(list.RemoveKind(CDrawObject::KIND_STRING));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_FALSE(list.RemoveKind(CDrawObject::KIND_STRING));
    EXPECT_FALSE(list.RemoveObject(star)) << "already gone";
    EXPECT_TRUE(list.RemoveObject(line1));
    // One line is still in the list here. Kind -1 takes it out as well, yet the answer is false,
    // so the result does not tell whether that call removed something.
    EXPECT_FALSE(list.RemoveKind(-1));
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(DrawObjectTest, SettersAnswerThePreviousValue)
{
    CUserDraw list;
    CDrawObject* o = list.AddObject(CDrawObject::KIND_RECT, nullptr);
    EXPECT_EQ(o->GetColor(), 0xFFFFFFu);
    EXPECT_EQ(o->SetColor(0x123456), 0xFFFFFFu);
    EXPECT_EQ(o->SetDrawMode(7), 13);
    EXPECT_EQ(o->SetBkMode(2), 1);
    EXPECT_EQ(o->SetText(QStringLiteral("a")), QString());
    EXPECT_EQ(o->SetText(QStringLiteral("b")), QStringLiteral("a"));
    CDPoint3 previous;
    o->SetPosition(CDPoint3(1, 2, 3));
    o->SetPosition(CDPoint3(4, 5, 6), &previous);
    EXPECT_EQ(previous, CDPoint3(1, 2, 3));
}

using PaneMappingTest = PaneFixture;

TEST_F(PaneMappingTest, DataMapsOntoTheDeviceRectangleAndBack)
{
    auto* view = MakePane<CImageView>(nullptr);
    // 100 data units over 400 pixels give 4 pixels a unit, so 51 lands at (51 - 1) * 4 = 200.
    view->SetMapping(CDRect(1, 0, 101, 10), DRECT32{0, 0, 400, 10});
    EXPECT_EQ(view->DataToDevice(1, 0).x(), 0);
    EXPECT_EQ(view->DataToDevice(51, 0).x(), 200);
    EXPECT_EQ(view->DataToDevice(101, 0).x(), 400);
    EXPECT_DOUBLE_EQ(view->DeviceToData(QPoint(0, 0)).x, 1.0);
    // A world of zero width scales by 1 (times the zoom) instead of dividing by zero.
    window->info.m_zoomX = 2.0;
    view->SetMapping(CDRect(5, 0, 5, 10), DRECT32{0, 0, 400, 10});
    EXPECT_DOUBLE_EQ(view->GetScaleX(), 2.0);
}

TEST_F(PaneMappingTest, PaneRefreshInvalidatesOnlyTheNamedPaneButStalesEverySize)
{
    auto* view = MakePane<CImageView>(nullptr);
    view->SetPaneId(PANE_HCROSS);
    view->SetSizesValid(1);
    // The message names another pane than this one; the cached sizes must be dropped all the same.
    view->SendMessage(WM_PANE_REFRESH, PANE_VCROSS, 0);
    EXPECT_EQ(view->AreSizesValid(), 0);
}

TEST_F(PaneMappingTest, AHorizontalScrollIsKeptByTheWindowAndFeedsTheRecordedScrollTo)
{
    auto* view = MakePane<CImageView>(nullptr);
    view->SetScrollSizes(fw::MM_TEXT_MAP, QSize(500, 500));
    view->SendMessage(fw::WM_HSCROLL, fw::MAKEWPARAM(fw::SB_THUMBPOSITION, 30), 0);
    EXPECT_EQ(view->GetLastScrollPosition(), QPoint(30, 0));
    EXPECT_EQ(window->scroll, QPoint(30, 0));

    const ui::MacroMap* map = view->GetMacroMap();
    ASSERT_NE(map, nullptr);
    const ui::MacroMapEntry& e = map->entries[0];
    EXPECT_EQ(e.firstId, fw::WM_HSCROLL);
    EXPECT_STREQ(e.methodName, "ScrollTo");
    EXPECT_STREQ(e.helpText, "Scroll window to x, y");
    ASSERT_EQ(e.argCount, 2);
    ASSERT_NE(e.argumentProvider, nullptr);
    // The provider is asked for one argument at a time, x for 0 and y for 1. It hands the number
    // over in value and answers false even so.
    for (int n = 0; n < 2; ++n) {
        ui::MacroFetch fetch{e, fw::WM_HSCROLL, n, 0, 2};
        ui::MacroValue value;
        EXPECT_FALSE(e.argumentProvider(*view, fetch, value));
        EXPECT_EQ(value.i, n == 0 ? 30 : 0);
    }
}

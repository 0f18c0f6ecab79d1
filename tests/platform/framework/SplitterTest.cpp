// The static splitter grid and the scroll views in its panes.
#include "tests/platform/framework/TestClasses.h"

#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/splitter/SplitterWnd.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Builds a grid of four rows and three columns with a scroll view in every cell. Pixel sums in the
// tests rest on the sizes set here: a splitter of 400 by 300, no border, and 2 pixels between
// cells.
class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(QStringLiteral("data"), WS_OVERLAPPEDWINDOW, QRect(0, 0, 500, 400), nullptr, 0));
        splitter = new CSplitterWnd;
        // Set before CreateStatic and the first layout, so that no pane is placed with default bar
        // widths.
        splitter->m_cxSplitter = splitter->m_cySplitter = 2;
        splitter->m_cxSplitterGap = splitter->m_cySplitterGap = 2;
        splitter->m_cxBorder = splitter->m_cyBorder = 0;
        ASSERT_TRUE(splitter->CreateStatic(frame, 4, 3));
        // Sized directly, so that the expected widths depend on 400 pixels and not on the room the
        // frame leaves.
        splitter->GetSafeHwnd()->resize(400, 300);
        CCreateContext context;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(splitter->CreateView(r, c, RUNTIME_CLASS(CTestScrollView), QSize(40, 30), &context));
        // The data window's fixed bars and crossings.
        splitter->SetFixedBars({101, 202, 302, 317, 331, 332});
    }
    void TearDown() override
    {
        frame->DestroyWindow();
        QApplication::processEvents();
    }
    // Gives a point on the bar to the right of a column. QRect::right() is the last pixel inside
    // the cell, so one more is the first pixel of the bar: a column 45 wide starting at 0 ends at
    // 44, and the bar starts at 45.
    QPoint VBar(int col) const
    {
        const QRect cell = splitter->GetCellRect(0, col);
        return QPoint(cell.right() + 1, cell.center().y());
    }

    CFrameWnd* frame = nullptr;
    CSplitterWnd* splitter = nullptr;
};

TEST_F(SplitterTest, PanesAreFoundByRowAndColumn)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            CWnd* pane = splitter->GetPane(r, c);
            ASSERT_NE(pane, nullptr);
            // No pane has row or column -1, so a call that left these unset would fail the checks
            // below.
            int row = -1, col = -1;
            EXPECT_TRUE(splitter->IsChildPane(pane, &row, &col));
            EXPECT_EQ(row, r);
            EXPECT_EQ(col, c);
        }
    }
    EXPECT_EQ(splitter->GetPane(4, 0), nullptr);
}

TEST_F(SplitterTest, IdealSizesAreAppliedAndTheLastColumnTakesTheRest)
{
    // The third column gets no size of its own. It takes what is left of the width: 400 - 45 - 60
    // - 4 = 291, the 4 being two gaps of 2.
    splitter->SetColumnInfo(0, 45, 3);
    splitter->SetColumnInfo(1, 60, 3);
    splitter->SetRowInfo(0, 45, 3);
    splitter->SetRowInfo(1, 100, 3);
    splitter->SetRowInfo(2, 70, 3);
    splitter->RecalcLayout();
    int cur = 0, min = 0;
    splitter->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 45);
    EXPECT_EQ(min, 3);
    splitter->GetColumnInfo(2, cur, min);
    EXPECT_EQ(cur, 400 - 45 - 60 - 2 * 2);
    EXPECT_EQ(splitter->GetPane(1, 2)->GetSafeHwnd()->geometry(), splitter->GetCellRect(1, 2));
}

// A row or column collapses when its ideal size is 0 or falls below its minimum, as row 2 does
// with 2 against 3. Collapsing either one is enough to hide a pane.
TEST_F(SplitterTest, ACollapsedColumnGetsZeroWidthAndItsPanesHide)
{
    splitter->SetColumnInfo(0, 0, 0);
    splitter->SetColumnInfo(1, 60, 3);
    splitter->SetRowInfo(2, 2, 3); // below its minimum: collapsed
    splitter->RecalcLayout();
    int cur = -1, min = -1;
    splitter->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    splitter->GetRowInfo(2, cur, min);
    EXPECT_EQ(cur, 0);
    // The fixture does not show the frame, so isVisible() would be false for every pane. Asking
    // for visibility relative to the splitter looks only at the pane's own hidden state.
    EXPECT_FALSE(splitter->GetPane(0, 0)->GetSafeHwnd()->isVisibleTo(splitter->GetSafeHwnd()));
    EXPECT_FALSE(splitter->GetPane(2, 1)->GetSafeHwnd()->isVisibleTo(splitter->GetSafeHwnd()));
    EXPECT_TRUE(splitter->GetPane(1, 1)->GetSafeHwnd()->isVisibleTo(splitter->GetSafeHwnd()));
}

// Vertical bars count from 101 by column and horizontal bars from 201 by row. A crossing is 301 +
// 15 * row + column, so the second row bar and the first column bar meet at 301 + 15 + 0 = 316. A
// point inside a pane gives 0.
TEST_F(SplitterTest, BarsAndCrossingsHaveTheirHitCodes)
{
    splitter->SetColumnInfo(0, 45, 3);
    splitter->SetColumnInfo(1, 60, 3);
    splitter->SetRowInfo(0, 45, 3);
    splitter->SetRowInfo(1, 100, 3);
    splitter->SetRowInfo(2, 70, 3);
    splitter->RecalcLayout();
    const int x0 = 45, x1 = 45 + 2 + 60;
    const int y0 = 45, y1 = 45 + 2 + 100, y2 = y1 + 2 + 70;
    struct Case {
        QPoint at;
        int hit;
    } cases[] = {
        {{x0, 10}, 101},  {{x1, 10}, 102},   {{10, y0}, 201},  {{10, y1}, 202},  {{10, y2}, 203},
        {{x1, y0}, 302},  {{x0, y1}, 316},   {{x1, y1}, 317},  {{x0, y2}, 331},  {{x1, y2}, 332},
        {{20, 20}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitter->HitTest(c.at), c.hit) << c.at.x() << "," << c.at.y();
}

TEST_F(SplitterTest, FixedBarsDoNotMoveWhileOthersDo)
{
    splitter->SetColumnInfo(0, 45, 3);
    splitter->SetColumnInfo(1, 60, 3);
    splitter->RecalcLayout();
    // Press and release are sent without a move in between, so the release position alone decides
    // the new size. The x goes in the low word and the y in the high word.
    auto drag = [&](QPoint from, QPoint to) {
        splitter->SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(WORD(from.x()), WORD(from.y())));
        splitter->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(WORD(to.x()), WORD(to.y())));
    };
    int cur = 0, min = 0;
    drag(VBar(0), VBar(0) + QPoint(30, 0)); // 101: fixed
    splitter->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 45);
    EXPECT_FALSE(splitter->IsTracking());

    drag(VBar(1), VBar(1) + QPoint(30, 0)); // 102: movable
    // The 30 pixels go to the column left of the bar: 60 + 30 = 90. Column 0 lies beyond the other
    // bar and keeps its 45.
    splitter->GetColumnInfo(1, cur, min);
    EXPECT_EQ(cur, 90);
    splitter->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 45);
}

TEST_F(SplitterTest, ASharedScrollBarScrollsEveryPaneOfItsColumnFromTheSameStart)
{
    splitter->SetScrollStyle(WS_HSCROLL | WS_VSCROLL);
    splitter->SetColumnInfo(0, 45, 3);
    splitter->SetColumnInfo(1, 60, 3);
    splitter->RecalcLayout();
    std::vector<CTestScrollView*> column;
    for (int r = 0; r < 4; ++r) {
        auto* v = static_cast<CTestScrollView*>(splitter->GetPane(r, 2));
        // The cast holds because SetUp creates every pane as a CTestScrollView. A width of 2000 is
        // far more than the column has, so there is something to scroll.
        v->SetScrollSizes(1, QSize(2000, 50));
        column.push_back(v);
    }
    QScrollBar* bar = splitter->GetScrollBar(SB_HORZ, 2);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(column[0]->GetScrollBarCtrl(SB_HORZ), bar);
    column[3]->refuseHorizontal = TRUE; // a pane that follows vertical scrolling only
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Equal positions show that one page step moved each pane once from a common start. A pane
    // that began from where the one before it had just moved the bar would end further right.
    EXPECT_EQ(column[0]->GetScrollPosition().x(), column[1]->GetScrollPosition().x());
    EXPECT_GT(column[0]->GetScrollPosition().x(), 0);
    EXPECT_EQ(column[2]->GetScrollPosition().x(), column[0]->GetScrollPosition().x());
    EXPECT_EQ(column[3]->GetScrollPosition().x(), 0);
}

TEST(ScrollViewTest, ScaleToFitMapsTheLogicalSizeOntoTheClientArea)
{
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(QStringLiteral("x"), WS_OVERLAPPEDWINDOW, QRect(0, 0, 300, 300), nullptr, 0));
    auto* view = new CTestScrollView;
    ASSERT_TRUE(view->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(0, 0, 400, 200), frame, 4711));
    view->GetSafeHwnd()->resize(400, 200);
    view->SetScaleToFitSize(QSize(100, 100));
    // The axes scale separately: 100 logical units cover 400 pixels across and 200 down, factors
    // of 4 and 2, so (50, 50) lands on (200, 100).
    EXPECT_EQ(view->LPtoDP(QPoint(50, 50)), QPoint(200, 100));
    EXPECT_EQ(view->DPtoLP(QPoint(400, 200)), QPoint(100, 100));
    EXPECT_EQ(view->GetScrollPosition(), QPoint(0, 0));

    view->SetScrollSizes(1, QSize(1000, 1000));
    // Only x is out of range and gets limited; y stays at 30. A client 400 wide would stop at 1000
    // - 400 = 600, and the looser bound of 700 leaves room for a scroll bar that narrows the
    // client.
    view->ScrollToPosition(QPoint(5000, 30));
    const QPoint pos = view->GetScrollPosition();
    EXPECT_EQ(pos.y(), 30);
    EXPECT_LE(pos.x(), 1000 - 300) << "the position stops where the page ends";
    EXPECT_EQ(view->LPtoDP(QPoint(pos.x(), 30)), QPoint(0, 0));
    frame->DestroyWindow();
    QApplication::processEvents();
}

} // namespace

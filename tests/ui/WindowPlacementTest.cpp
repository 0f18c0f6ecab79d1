// Window placement in the profile section "Windows".
#include "ui/WindowPlacement.h"

#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Restores stored placements onto a real frame window and checks both the rectangle it gets and
// the entry that is left in the profile. The fixture sets the desktop to 1280 by 1024, asks for a
// window of 400 by 300 and keeps the rectangle it received in m_created. Store and Stored reach
// the raw text of the entry "Probe", which the tests also pass to Restore and Read by name. That
// text holds ten numbers, with the show command first and the flags second.
class Placement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gdi::ScreenMetrics m;
        m.width = 1280;
        m.height = 1024;
        // Set before the window is created, so that the expected positions do not depend on the
        // screen of the machine that runs the test.
        gdi::SetScreenMetrics(m);
        m_window = new CFrameWnd;
        ASSERT_TRUE(m_window->Create(QStringLiteral("probe"), WS_OVERLAPPEDWINDOW, QRect(100, 80, 400, 300),
                                     nullptr, 0));
        m_created = m_window->GetWindowRect();
    }
    void TearDown() override
    {
        m_window->DestroyWindow();
        // Removes the fixed desktop size, so tests outside this fixture do not inherit it.
        gdi::SetScreenMetrics(std::nullopt);
    }
    QString Stored() { return m_app.GetProfileString(QStringLiteral("Windows"), QStringLiteral("Probe")); }
    void Store(const char* text)
    {
        m_app.WriteProfileString(QStringLiteral("Windows"), QStringLiteral("Probe"), QLatin1String(text));
    }

    CWinApp m_app{QStringLiteral("Lumetra/32")};
    CFrameWnd* m_window = nullptr;
    QRect m_created;
};

TEST_F(Placement, MissingEntryIsWrittenAtOnce)
{
    CWindowPlacement p;
    EXPECT_FALSE(p.Restore(QStringLiteral("Probe"), m_window, false, false));
    CWindowPlacement stored;
    ASSERT_TRUE(stored.Read(QStringLiteral("Windows"), QStringLiteral("Probe")));
    EXPECT_EQ(stored.showCmd, SW_PLACE_SHOW);
    // 68 in decimal, the second number of the stored text.
    EXPECT_EQ(stored.flags, 0x44);
    EXPECT_EQ(stored.normal.ToQRect(), m_created);
    EXPECT_TRUE(m_window->IsWindowVisible());

    CWindowPlacement main;
    // An empty entry is treated like a missing one. With the last argument true the entry written
    // for it starts with show command 3.
    Store("");
    EXPECT_FALSE(main.Restore(QStringLiteral("Probe"), m_window, false, true));
    EXPECT_TRUE(Stored().startsWith(QStringLiteral("3,68,")));
}

TEST_F(Placement, AnOffDesktopRectangleComesUpWholeAtTheNearestEdgeAndIsStoredSo)
{
    // The rectangle is 400 by 300 and lies wholly beyond the desktop. It keeps its size and moves
    // to the right and bottom edges: 1280 - 400 = 880 and 1024 - 300 = 724.
    Store("1,68,0,0,0,0,3000,3400,2000,2300");
    CWindowPlacement p;
    EXPECT_TRUE(p.Restore(QStringLiteral("Probe"), m_window, false, false));
    EXPECT_EQ(m_window->GetWindowRect(), QRect(880, 724, 400, 300));
    EXPECT_EQ(Stored(), QStringLiteral("9,68,0,0,0,0,880,1280,724,1024"));
}

TEST_F(Placement, StoredRectangleIsAppliedAndRewrittenAsRestore)
{
    // Stored order: left, right, top, bottom.
    Store("1,68,0,0,0,0,200,700,150,550");
    CWindowPlacement p;
    EXPECT_TRUE(p.Restore(QStringLiteral("Probe"), m_window, false, false));
    // QRect takes width and height, so 200 to 700 and 150 to 550 become 500 by 400.
    EXPECT_EQ(m_window->GetWindowRect(), QRect(200, 150, 500, 400));
    EXPECT_EQ(Stored(), QStringLiteral("9,68,0,0,0,0,200,700,150,550"));
}

TEST_F(Placement, ChangedSizeWithKeepSizeIsCentredOnTheDesktop)
{
    // 100 by 100, unlike the window's own size. With the size to be kept, the stored rectangle
    // cannot be applied, and the window is centred with the size it was created with.
    Store("1,68,0,0,0,0,0,100,0,100");
    CWindowPlacement p;
    EXPECT_TRUE(p.Restore(QStringLiteral("Probe"), m_window, true, false));
    const QRect r = m_window->GetWindowRect();
    EXPECT_EQ(r.size(), m_created.size());
    EXPECT_EQ(r.topLeft(), QPoint((1280 - m_created.width()) / 2, (1024 - m_created.height()) / 2));
}

// The entry stays "maximised": rewritten as "restore", a start that never reached its exit
// would bring the window back in its normal state.
TEST_F(Placement, StoredMaximisedComesUpMaximisedFromItsCreationRectangleAndStaysStoredSo)
{
    // The tiny rectangle must not become the normal size: the creation rectangle takes its place,
    // in p and in the entry written back.
    Store("3,68,0,0,0,0,10,20,10,20");
    CWindowPlacement p;
    EXPECT_TRUE(p.Restore(QStringLiteral("Probe"), m_window, false, false));
    EXPECT_EQ(p.normal.ToQRect(), m_created);
    EXPECT_TRUE(m_window->IsZoomed());
    EXPECT_TRUE(Stored().startsWith(QStringLiteral("3,68,"))) << Stored().toStdString();
    CWindowPlacement stored;
    ASSERT_TRUE(stored.Read(QStringLiteral("Windows"), QStringLiteral("Probe")));
    EXPECT_EQ(stored.normal.ToQRect(), m_created);
}

TEST_F(Placement, IncompleteEntryCountsAsMissing)
{
    // Nine numbers, with the bottom edge missing; a partly filled entry is refused as a whole.
    Store("1,68,0,0,0,0,200,700,150");
    CWindowPlacement p;
    EXPECT_FALSE(p.Read(QStringLiteral("Windows"), QStringLiteral("Probe")));
    EXPECT_TRUE(p.Parse(QStringLiteral("5,68,1,2,3,4,10,30,20,40")));
    // Left 10 and right 30 give width 20, top 20 and bottom 40 give height 20.
    EXPECT_EQ(p.normal.ToQRect(), QRect(10, 20, 20, 20));
    // Formatting returns all ten numbers unchanged, including the four in the middle that the
    // rectangle does not use.
    EXPECT_EQ(p.Format(), QStringLiteral("5,68,1,2,3,4,10,30,20,40"));
}

} // namespace

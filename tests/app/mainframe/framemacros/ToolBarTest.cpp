// The customisable toolbar: the saved state and its one-time upgrade, the customisation
// list, the groups added by hardware set-up, macro button texts and frame navigation.
#include "app/mainframe/PellamToolBar.h"
#include "display/DispInfo.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/win32/RegKey.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace app;
using namespace fw;

namespace {

// The upgrade under test inserts kFocus directly after each kStart; kStop is a neighbour that must
// stay as it is.
constexpr UINT kStart = 32785;
constexpr UINT kFocus = 32780;
constexpr UINT kStop = 32787;

// Each id is stored as four bytes, lowest first: 32785 is 0x8011 and becomes 11 80 00 00. The
// function returns void because the ASSERT macros need that, and a failure leaves only this
// helper, not the calling test.
void WriteState(const std::vector<std::uint32_t>& ids)
{
    std::vector<win32::BYTE> bytes;
    for (std::uint32_t id : ids)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<win32::BYTE>(id >> (8 * i)));
    win32::RegKey key;
    ASSERT_EQ(key.Create(win32::HKEY_CURRENT_USER, kToolBarsKey), 0);
    ASSERT_EQ(key.SetBinary(kToolBarStateValue, bytes.data(), static_cast<win32::DWORD>(bytes.size())), 0);
}

// A missing key or value reads as an empty list, the same as a stored value without bytes.
std::vector<std::uint32_t> ReadState()
{
    win32::RegKey key;
    std::vector<win32::BYTE> bytes;
    if (key.Open(win32::HKEY_CURRENT_USER, kToolBarsKey) != 0 || key.QueryBinary(kToolBarStateValue, bytes) != 0)
        return {};
    std::vector<std::uint32_t> ids;
    // The bound i + 3 leaves out an incomplete group at the end. The top byte is widened to
    // unsigned first, because shifting a promoted int by 24 could reach the sign bit.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        ids.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | std::uint32_t(bytes[i + 3]) << 24);
    return ids;
}

// Separators are reported as 0, so the list keeps one entry per button position and can be
// compared with the stored state.
std::vector<UINT> Commands(const CToolBar& bar)
{
    std::vector<UINT> ids;
    for (int i = 0; i < bar.GetButtonCount(); ++i) {
        TBBUTTON b;
        bar.GetButton(i, &b);
        ids.push_back((b.fsStyle & TBSTYLE_SEP) ? 0u : static_cast<UINT>(b.idCommand));
    }
    return ids;
}

struct ToolBarFixture : ::testing::Test {
    void SetUp() override
    {
        // The registry value outlives a test, so it is removed here; if the key cannot be opened
        // there is nothing to remove.
        win32::RegKey key;
        if (key.Open(win32::HKEY_CURRENT_USER, kToolBarsKey) == 0)
            key.DeleteValue(kToolBarStateValue);
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(0));
    }
    void TearDown() override
    {
        frame->DestroyWindow();
        QApplication::processEvents();
    }
    CFrameWnd* frame = nullptr;
    // The profile is a member, so each test starts with a fresh one and without the version mark
    // of the upgrade.
    MemoryProfileStore profile;
    MacroButtonRecords records;
};

} // namespace

TEST_F(ToolBarFixture, AStoredStateHoldingStartGetsRunFocusAfterItExactlyOnce)
{
    // Start appears twice to show that every occurrence gets its own Run Focus button, which turns
    // three entries into five.
    WriteState({kStart, kStop, kStart});
    {
        // The scope destroys the first bar before the second is created, so the two share only the
        // registry value, the profile, the records and the frame.
        CPellamToolBar bar;
        ASSERT_TRUE(bar.CreateCustomToolBar(frame, &records, &profile));
        EXPECT_EQ(Commands(bar), (std::vector<UINT>{kStart, kFocus, kStop, kStart, kFocus}));
    }
    EXPECT_EQ(profile.GetInt(QStringLiteral("ToolBars"), QStringLiteral("Version")), 1);
    EXPECT_EQ(ReadState(), (std::vector<std::uint32_t>{kStart, kFocus, kStop, kStart, kFocus}));
    // The next start leaves the value alone.
    CPellamToolBar again;
    ASSERT_TRUE(again.CreateCustomToolBar(frame, &records, &profile));
    EXPECT_EQ(Commands(again), (std::vector<UINT>{kStart, kFocus, kStop, kStart, kFocus}));
}

TEST_F(ToolBarFixture, WithoutASavedStateTheUpgradeWaitsAndTheElevenInitialButtonsStay)
{
    // With nothing stored, the upgrade returns false and does not set the version, so it can still
    // run once a state exists. value_or(0) treats a missing version like 0.
    EXPECT_FALSE(CPellamToolBar::UpgradeToolBarState(profile));
    EXPECT_EQ(profile.GetInt(QStringLiteral("ToolBars"), QStringLiteral("Version")).value_or(0), 0);
    CPellamToolBar bar;
    ASSERT_TRUE(bar.CreateCustomToolBar(frame, &records, &profile));
    ASSERT_EQ(bar.GetButtonCount(), CPellamToolBar::kInitialButtons);
    // The initial buttons are the first rows of ToolBarButtonTable, in table order.
    for (int row = 0; row < CPellamToolBar::kInitialButtons; ++row)
        EXPECT_EQ(Commands(bar)[static_cast<std::size_t>(row)], ToolBarButtonTable[static_cast<std::size_t>(row)].command);
}

TEST_F(ToolBarFixture, TheCustomisationListsEveryButtonWithTheMacroTooltipsAsLabels)
{
    // Record 2 belongs to command 32979, which is row 52 of the offered list; its tooltip replaces
    // a fixed label there.
    records[2].toolTipText = QStringLiteral("Dark frame");
    CPellamToolBar bar;
    ASSERT_TRUE(bar.CreateCustomToolBar(frame, &records, &profile));
    // The image list covers the whole table, although the bar itself starts with only the initial
    // buttons.
    EXPECT_EQ(bar.GetImageCount(), int(ToolBarButtonTable.size()));
    const std::vector<NMTOOLBAR> offered = bar.AvailableButtons();
    ASSERT_EQ(offered.size(), ToolBarButtonTable.size());
    EXPECT_EQ(offered[0].pszText, QStringLiteral("Start"));
    EXPECT_EQ(offered[52].tbButton.idCommand, 32979);
    EXPECT_EQ(offered[52].pszText, QStringLiteral("Dark frame"));
    EXPECT_EQ(offered[55].pszText, QStringLiteral("Avalanche Gain"));

    // The end of a customisation stores the bar.
    bar.DeleteButton(0);
    bar.Notify(TBN_ENDADJUST);
    EXPECT_EQ(ReadState().front(), kFocus);
}

TEST_F(ToolBarFixture, AddingThePulserGroupTwiceAddsNoDuplicates)
{
    CPellamToolBar bar;
    ASSERT_TRUE(bar.CreateCustomToolBar(frame, &records, &profile));
    bar.AddPulserButtons();
    bar.AddPulserButtons();
    bar.AddGateModeButtons();
    const std::vector<UINT> ids = Commands(bar);
    // The ids cover both added groups. Counting exactly one of each shows that the second pulser
    // call found its buttons already present.
    for (UINT id : {2179u, 2178u, 32877u, 32960u, 32878u, 32879u, 32880u, 32881u})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    // Adding the groups also stores the bar, without any TBN_ENDADJUST, and separators count as
    // entries on both sides.
    EXPECT_EQ(ReadState().size(), ids.size());
}

TEST_F(ToolBarFixture, MacroButtonsTakeTheirTextsFromTheRecords)
{
    // The tooltip is cut to 80 characters, so 100 go in and 80 come out.
    records[0].toolTipText = QString(100, QLatin1Char('t'));
    records[4].statusText = QStringLiteral("Runs the fifth macro");
    CPellamToolBar bar;
    // The texts need only the records; the bar has no window here.
    bar.SetMacroButtonRecords(&records);
    // Command ids do not follow the record order: 32982 reads record 0, 32978 has index 1 and
    // 32981 reads record 4. A command that is no macro, such as 32785, gives an empty text.
    EXPECT_EQ(bar.MacroButtonToolTip(32982).size(), 80);
    EXPECT_EQ(bar.MacroButtonStatusText(32981), QStringLiteral("Runs the fifth macro"));
    EXPECT_TRUE(bar.MacroButtonToolTip(32785).isEmpty());
    EXPECT_EQ(CPellamToolBar::MacroButtonIndex(32978), 1);
}

TEST(FrameNavigation, PositionsForEachCommandStayInsideTheRange)
{
    struct Case {
        NavigationRange range;
        UINT command;
        int expected;
    };
    // A range lists position, first, last and step. From 95, ten steps forward would be 105 and
    // stop at 100; from 5, ten back would be -5 and stop at 1. With step 2, the previous position
    // of 50 is 48. In the range 10 to 5, ten steps forward from 7 would be -3 and stop at 5, and
    // ten back would be 17 and stop at 10.
    const Case cases[] = {
        {{95, 1, 100, 1}, ID_FRAME_FORWARD10, 100},
        {{100, 1, 100, 1}, ID_FRAME_NEXT, 100},
        {{5, 1, 100, 1}, ID_FRAME_BACK10, 1},
        {{50, 1, 100, 2}, ID_FRAME_PREV, 48},
        {{50, 1, 100, 2}, ID_FRAME_FIRST, 1},
        {{50, 1, 100, 2}, ID_FRAME_LAST, 100},
        // Visible strips from 10 down to 5: the bounds swap and the step turns round.
        {{7, 10, 5, 1}, ID_FRAME_NEXT, 6},
        {{7, 10, 5, 1}, ID_FRAME_FORWARD10, 5},
        {{7, 10, 5, 1}, ID_FRAME_BACK10, 10},
        {{7, 10, 5, 1}, ID_FRAME_FIRST, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavigatePosition(c.range, c.command), c.expected)
            << c.range.position << " " << c.range.first << ".." << c.range.last << " command " << c.command;
}

TEST(FrameNavigation, NextOnTheLastFrameChangesNothingAndForward10From95Of100GoesTo100)
{
    CDispInfo info;
    info.m_pictureType = PELLAM_IMAGE;
    info.m_dataSize = DTriple{512.0, 512.0, 100.0};
    info.m_dataStep = DTriple{1.0, 1.0, 1.0};
    // Positions count from 1, so 100 is the last of 100 frames. NavigateFrames returns whether the
    // position changed: false here, true for the move from 95.
    info.m_cursor.indexZ = 100;
    EXPECT_FALSE(NavigateFrames(info, ID_FRAME_NEXT));
    EXPECT_EQ(info.m_cursor.indexZ, 100);
    info.m_cursor.indexZ = 95;
    EXPECT_TRUE(NavigateFrames(info, ID_FRAME_FORWARD10));
    EXPECT_EQ(info.m_cursor.indexZ, 100);
}

// The Display Layout sheet on the defaults and on real data windows: the menu command,
// Apply's rules, the pages' rules.
#include "tests/display/dialogs/layout/LayoutFixture.h"

#include "display/dialogs/LayoutRange.h"
#include "platform/framework/dialogs/Controls.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <limits>

using namespace layouttest;

namespace {

TEST(CalcSpinStep, StepIsOneTwoOrFiveTimesAPowerOfTenAboutAHundredthOfTheSpan)
{
    const struct
    {
        double a, b, step;
    } rows[] = {{0, 65535, 500}, {0, 1, 0.01}, {0, 300, 2}, {5, 5, 1.0}, {300, 0, 2}, {0, std::numeric_limits<double>::infinity(), 1.0}};
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(CLayoutRange::CalcSpinStep(r.a, r.b), r.step) << r.a << " .. " << r.b;
}

// Without a data window the menu command opens the sheet on the defaults, OK writes them and
// Cancel does not.
TEST_F(LayoutTest, WithNoDataWindowTheSheetEditsTheDefaultsAndOkWritesThem)
{
    EXPECT_TRUE(StateOf(32797).enabled);
    EXPECT_TRUE(StateOf(cmd::DisplayProperties).enabled);
    CGrafState& defaults = *GetGrafState();
    defaults.m_xAxisOn = 1;
    ASSERT_TRUE(RunFromMenu(32797, [](CDisplayLayout& sheet) {
        EXPECT_EQ(sheet.GetSafeHwnd()->windowTitle(), QStringLiteral("Default Display Layout"));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        ASSERT_NE(sheet.GetSaveDefaultButton(), nullptr);
        // The defaults are the sole target here, so saving as default is on and cannot be switched
        // off.
        EXPECT_TRUE(sheet.GetSaveDefaultButton()->isChecked());
        EXPECT_FALSE(sheet.GetSaveDefaultButton()->isEnabled());
        QStringList tabs;
        for (int i = 0; i < sheet.GetPageCount(); ++i) tabs << sheet.GetPage(i)->GetCaption();
        EXPECT_EQ(tabs, (QStringList{"General", "Range", "Color", "Axes", "3D Layout", "Image Layout", "Cursor"}));
        // The axis flag was set to 1 above, so a single click turns it to 0.
        sheet.m_pageGeneral.ClickControl(CLayoutGeneral::IDC_X_AXIS);
        Press(sheet, fw::IDOK);
    }));
    EXPECT_EQ(defaults.m_xAxisOn, 0);

    // Cancel leaves the defaults alone.
    ASSERT_TRUE(RunFromMenu(cmd::DisplayProperties, [](CDisplayLayout& sheet) {
        // The click would turn the flag back to 1; the 0 still found after it shows that Cancel
        // dropped the change.
        sheet.m_pageGeneral.ClickControl(CLayoutGeneral::IDC_X_AXIS);
        Press(sheet, fw::IDCANCEL);
    }));
    EXPECT_EQ(defaults.m_xAxisOn, 0);
}

// A change from image to graph makes a new window in place of the old one, and the new one takes
// its intensity limits from the data. A second part shows that the sheet reopens on the page it
// was last left on.
TEST_F(LayoutTest, ChoosingGraphTurnsAnImageWindowIntoAnAutoscaledGraphWindow)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    // Autoscaling on opening is switched on, and the old window's limits are set to 0 and 0, so
    // limits carried over from it would fail the checks below.
    GetGrafState()->m_initAutoscale = 1;
    frame->GetDispInfo()->m_intensity = {0.0, 0.0};
    ASSERT_TRUE(RunFromMenu(32797, [](CDisplayLayout& sheet) {
        EXPECT_TRUE(sheet.GetSafeHwnd()->windowTitle().startsWith(QStringLiteral("Display Layout: one.kxd")));
        EXPECT_FALSE(sheet.GetSaveDefaultButton()->isChecked());
        EXPECT_TRUE(sheet.GetSaveDefaultButton()->isEnabled());
        // Clicked once, and once more if it is then checked, so automatic selection ends off and
        // the graph button decides the type.
        sheet.m_pageGeneral.ClickControl(CLayoutGeneral::IDC_AUTO_SELECT);
        if (sheet.m_pageGeneral.IsDlgButtonChecked(CLayoutGeneral::IDC_AUTO_SELECT))
            sheet.m_pageGeneral.ClickControl(CLayoutGeneral::IDC_AUTO_SELECT);
        sheet.m_pageGeneral.ClickControl(CLayoutGeneral::IDC_GRAPH);
        Press(sheet, fw::IDOK);
    }));
    Pump(100);
    ASSERT_EQ(DataWindowList::Count(), 1);
    CSplitFrame* graph = DataWindowList::At(0);
    EXPECT_NE(graph, frame);
    EXPECT_EQ(graph->GetDispInfo()->m_pictureType, PELLAM_GRAPH);
    EXPECT_FALSE(graph->IsImageWindow());
    const DRange limits = graph->GetDispInfo()->m_intensity;
    EXPECT_GE(limits.low, 100.0);
    EXPECT_GT(limits.high, limits.low) << "the new window's limits come from its data";
    // The last page is remembered for the next window-mode sheet.
    EXPECT_TRUE(RunFromMenu(32797, [](CDisplayLayout& sheet) {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // The sheet is cancelled after this page change, and the page is remembered all the same.
        sheet.SetActivePage(3);
        Press(sheet, fw::IDCANCEL);
    }));
    EXPECT_TRUE(RunFromMenu(32797, [](CDisplayLayout& sheet) {
        EXPECT_EQ(sheet.GetActiveIndex(), 3);
        Press(sheet, fw::IDCANCEL);
    }));
}

// Apply on a window without the sheet shown: the rules of the range and the cursor.
TEST_F(LayoutTest, ApplyRestoresAnEmptyXRangeAndSnapsTheCursorToTheYStep)
{
    CSplitFrame* frame = Open("strips.kxd");
    ASSERT_NE(frame, nullptr);
    MainFrame->MDIActivate(frame);
    Pump(20);
    {
        CDisplayLayout sheet(QString(), MainFrame, 0);
        sheet.Init(TRUE, nullptr, frame->GetWindowText());
        CDispInfo& copy = *sheet.GetWorkingCopy();
        // Low and high X are both 10, an empty range. Apply then resets the visible range to the
        // whole data in all three directions and sets the steps back to 1, so the 3 and 2 entered
        // next are dropped.
        copy.m_visibleLow.x = copy.m_visibleHigh.x = 10.0;
        copy.m_dataStep = {3.0, 2.0, 1.0};
        sheet.Apply();
        const CDispInfo& d = *frame->GetDispInfo();
        EXPECT_EQ(d.m_visibleLow, (DTriple{1.0, 1.0, 1.0}));
        EXPECT_EQ(d.m_visibleHigh, d.m_dataSize);
        EXPECT_DOUBLE_EQ(d.m_dataStep.x, 1.0);
        EXPECT_DOUBLE_EQ(d.m_dataStep.y, 1.0);
    }
    {
        CDisplayLayout sheet(QString(), MainFrame, 0);
        sheet.Init(TRUE, nullptr, frame->GetWindowText());
        CDispInfo& copy = *sheet.GetWorkingCopy();
        copy.m_visibleLow = {1.0, 3.0, 1.0};
        copy.m_visibleHigh = {32.0, 63.0, 1.0};
        copy.m_dataStep.y = 4.0;
        copy.Cursor().indexY = 9;
        sheet.Apply();
        // From 3 in steps of 4 the visible strips are 3, 7, 11 and so on; 9 lies between two of
        // them and goes down to 7.
        EXPECT_EQ(frame->GetDispInfo()->Cursor().indexY, 7);
    }
    {
        // Beyond the data's Y count it first becomes the count: 64 -> 63 on the grid from 3.
        CDisplayLayout sheet(QString(), MainFrame, 0);
        sheet.Init(TRUE, nullptr, frame->GetWindowText());
        CDispInfo& copy = *sheet.GetWorkingCopy();
        copy.m_visibleLow = {1.0, 3.0, 1.0};
        copy.m_visibleHigh = {32.0, 63.0, 1.0};
        copy.m_dataStep.y = 4.0;
        copy.Cursor().indexY = 500;
        sheet.Apply();
        // (64 - 3) / 4 is 15.25, so 15 whole steps count and 3 + 15 * 4 = 63.
        EXPECT_EQ(frame->GetDispInfo()->Cursor().indexY, 63);
    }
}

} // namespace

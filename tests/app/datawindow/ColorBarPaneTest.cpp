// The colour bar as the data window holds it: its own pane class, its bitmap answered
// to the automation colour table, the palette switches and Zoom In on a dragged span.
#include "SplitFrameFixture.h"

#include "display/ColorBarView.h"
#include "display/DisplayDib.h"
#include "display/SelectionTracker.h"

#include <gtest/gtest.h>

namespace {

bool IsGrey(const gdi::PALETTEENTRY& e) { return e.peRed == e.peGreen && e.peGreen == e.peBlue; }

TEST_F(SplitFrameTest, TheColourBarPaneIsItsOwnViewAndFollowsTheWindowsPaletteAndZoom)
{
    CSplitFrame::Defaults().m_colourBarOn = 1;
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    auto* bar = dynamic_cast<CCBarView*>(frame->GetPane(PANE_COLORBAR)->view);
    ASSERT_NE(bar, nullptr) << "the bar pane is not the empty pane";
    ASSERT_NE(bar->GetBarDib(), nullptr);
    EXPECT_EQ(frame->ColorBarDib(), bar->GetBarDib()) << "the colour table reaches the bar";

    frame->SetPaletteType(0);
    EXPECT_TRUE(IsGrey(bar->GetBarDib()->GetPalette().Entry(60)));
    frame->SetPaletteType(1);
    EXPECT_FALSE(IsGrey(bar->GetBarDib()->GetPalette().Entry(60)));

    CDispInfo* info = frame->GetDispInfo();
    info->m_intensity = DRange{0.0, 1000.0};
    Pump();
    const int width = bar->GetClientRect().width();
    ASSERT_GT(width, 8);
    bar->SetTrackerOn(1);
    bar->GetTracker()->m_rect = DRECT32{width / 4, 2, width / 2, 20};
    frame->SetActiveView(bar);
    frame->ZoomIn();
    EXPECT_NEAR(info->m_intensity.low, 1000.0 * (width / 4) / width, 1e-9);
    EXPECT_NEAR(info->m_intensity.high, 1000.0 * (width / 2) / width, 1e-9);
    EXPECT_EQ(bar->IsTrackerOn(), 0);
}

} // namespace

// The data window as the template opens it: the picture type from the document,
// the title, the pane layout, the list of windows and its automation notices.
#include "SplitFrameFixture.h"

#include "automation/application/Pellam32App.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>

namespace {

// An automation client's sink hears of every new window and of closed ones.
class Sink : public com::DispatchImpl<Sink>
{
public:
    // Looks up the interface in the type library that the fixture's SetUp registers, so a Sink
    // should be created inside a test and not before it.
    Sink() : DispatchImpl(automation::LibraryInterface("IQVNotify"), kBindings, false) {}
    com::HRESULT NewWindow(com::CallArgs&)
    {
        ++opened;
        return com::S_OK;
    }
    com::HRESULT ClosedWindow(com::CallArgs& a)
    {
        // The argument is the index the window had in the list when it closed.
        closed.push_back(a.I4(0));
        return com::S_OK;
    }
    int opened = 0;
    std::vector<std::int32_t> closed;
    // The strings are the names by which the notices are looked up, so a method can be renamed
    // here but its string must stay.
    static constexpr com::MemberBinding<Sink> kBindings[] = {
        {"NewWindow", com::INVOKE_FUNC, &Sink::NewWindow},
        {"ClosedWindow", com::INVOKE_FUNC, &Sink::ClosedWindow},
    };
};


// One row of the table: x points per strip, y strips and a number of frames, the automatic choice
// on or off, and the type the window must open with.
struct PictureCase
{
    uint16_t x, y;
    uint32_t frames;
    int autoSelect;
    int32_t expectedType;
};

TEST_F(SplitFrameTest, PictureTypeIsChosenFromTheDocument)
{
    const PictureCase cases[] = {
        {64, 1, 1, 0, PELLAM_GRAPH},  // one strip, one frame: a graph even without automatic choice
        {64, 1, 1, 1, PELLAM_GRAPH},  //
        {64, 1, 5, 0, PELLAM_GRAPH},  // one strip, several frames: graph where it would be an image
        {64, 1, 5, 1, PELLAM_3D},     // ... but a 3-D graph stays
        {64, 2, 1, 1, PELLAM_3D},     // two strips with automatic choice
        {64, 32, 3, 1, PELLAM_IMAGE}, // many strips
        {64, 32, 3, 0, PELLAM_IMAGE},
    };
    int n = 0;
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " x " << c.frames << " auto " << c.autoSelect);
        // Set before NewWindow, because the window takes its type while it opens. The fixture's
        // default type is an image, so the graph and 3-D rows show that the document overrides it.
        CSplitFrame::Defaults().m_autoSelect = c.autoSelect;
        // A separate file for each case, so that no case opens the path of an earlier one.
        const std::string name = "doc" + std::to_string(n++) + ".kxd";
        CKxdDoc* doc = OpenData(c.x, c.y, c.frames, name.c_str());
        ASSERT_NE(doc, nullptr);
        CSplitFrame* frame = NewWindow(doc);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetDispInfo()->m_pictureType, c.expectedType);
        const bool image = c.expectedType == PELLAM_IMAGE;
        EXPECT_EQ(dynamic_cast<CImageView*>(frame->GetDataView()) != nullptr, image)
            << "the data slot holds an image view exactly for images";
        EXPECT_EQ(frame->GetPane(5)->view, frame->GetDataView());
        if (c.expectedType == PELLAM_GRAPH) {
            EXPECT_EQ(frame->GetPane(3)->visible, 0) << "a graph never shows cross sections";
            EXPECT_EQ(frame->GetPane(11)->visible, 0);
            EXPECT_EQ(frame->GetPane(2)->visible, 0) << "nor the colour bar";
        }
        // Takes the case's window down with the document, so the next case starts without windows.
        doc->OnCloseDocument();
        Pump();
    }
}

TEST_F(SplitFrameTest, ANineRowImageOpensWithoutKeepAspect)
{
    // Keeping the aspect is asked for in the defaults, and nine rows are still few enough to turn
    // it off; the picture stays an image.
    CSplitFrame::Defaults().m_autoAspect = 1;
    CKxdDoc* doc = OpenData(64, 9, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDispInfo()->m_pictureType, PELLAM_IMAGE);
    EXPECT_EQ(frame->GetDispInfo()->m_autoAspect, 0);
}

TEST_F(SplitFrameTest, TitleCarriesSizeAndTheSecondWindowIsNumbered)
{
    CKxdDoc* doc = OpenData(64, 32, 3, "RUN.kxd");
    CSplitFrame* first = NewWindow(doc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWindowText(), QStringLiteral("RUN.kxd (64 X 32 X 3)"));
    CSplitFrame* second = NewWindow(doc);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWindowText(), QStringLiteral("RUN.kxd (64 X 32 X 3):2"));
    // Read again after the second window opened: the first has no number while it is alone and
    // gains :1 now.
    EXPECT_EQ(first->GetWindowText(), QStringLiteral("RUN.kxd (64 X 32 X 3):1"));
}

TEST_F(SplitFrameTest, AllPanesOffLeavesOnlyTheImagePaneSized)
{
    CGrafState& d = CSplitFrame::Defaults();
    d.m_xAxisOn = d.m_yAxisOn = 0;
    d.m_hCrossSectionOn = d.m_vCrossSectionOn = 0;
    d.m_colourBarOn = 0;
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    // Pane numbers count the splitter's 4 x 3 cells row by row: the data pane in row 1, column 2
    // is 1 * 3 + 2 = 5, and the colour bar, 2, is the top cell of the same column.
    for (int pane : {2, 3, 4, 8, 11})
        EXPECT_EQ(frame->GetPane(pane)->visible, 0) << "pane " << pane;
    CMySplitWnd& split = frame->GetSplitter();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect cell = split.GetCellRect(row, col);
            if (row == 1 && col == 2)
                EXPECT_FALSE(cell.isEmpty()) << "the data pane has a size";
            else
                EXPECT_TRUE(cell.isEmpty()) << "cell " << row << ", " << col << " collapses";
        }
}

TEST_F(SplitFrameTest, AxesAndCrossSectionsSizeTheirRowsAndColumns)
{
    CGrafState& d = CSplitFrame::Defaults();
    d.m_xAxisOn = d.m_yAxisOn = 1;
    d.m_hCrossSectionOn = d.m_vCrossSectionOn = 1;
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetPane(4)->width, 60);
    EXPECT_EQ(frame->GetPane(3)->width, 45);
    EXPECT_EQ(frame->GetPane(11)->height, 45);
    // Measured with the window's own font, so the expected height follows the fonts of the
    // machine.
    const QFontMetrics fm(gdi::FontFromLogFont(frame->GetDispInfo()->m_horzFont));
    // With digits 12 high the text needs 2 * 12 + 6 + 10 = 40, so the axis width of 60 wins; with
    // digits 25 high the text needs 66 and wins itself.
    EXPECT_EQ(frame->GetPane(8)->height,
              std::max(2 * fm.boundingRect(QStringLiteral("0")).height() + 6 + 10, frame->GetPane(4)->width))
        << "two lines of the X-axis font, ten more with the horizontal cross section, and with the tick "
           "strips at least as tall as the vertical axis is wide";
    // Pane 6 is row 2, column 0: it takes its width from pane 3 in the same column and its height
    // from pane 8 in the same row.
    EXPECT_EQ(frame->GetPane(6)->width, 45) << "corner panes follow their neighbours";
    EXPECT_EQ(frame->GetPane(6)->height, frame->GetPane(8)->height);
}

TEST_F(SplitFrameTest, ListIndexesWindowsInCreationOrderAndTellsTheSinks)
{
    // The sinks belong to the class and not to one application object, so any left from earlier
    // would be told as well. They are cleared again at the end, before this sink goes.
    automation::CPellam32App::ClearSinks();
    com::ComPtr<automation::CPellam32App> appObject(new automation::CPellam32App);
    com::ComPtr<Sink> sink(new Sink);
    ASSERT_EQ(appObject->Call(QStringLiteral("SetNotify"), {com::Variant::Unknown(sink.Get())}), com::S_OK);

    EXPECT_EQ(CSplitFrame::IndexOfDataWindow(nullptr), -1) << "an empty list answers -1";
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* a = NewWindow(doc);
    CSplitFrame* b = NewWindow(doc);
    CSplitFrame* c = NewWindow(doc);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(GetDataWindowCount(), 3);
    EXPECT_EQ(CSplitFrame::IndexOfDataWindow(c), 2);
    EXPECT_EQ(c->IndexOfDataWindow(), 2) << "the automation face answers the same";
    EXPECT_EQ(GetDataWindowAt(0), a);
    // An index past the end or below zero answers null, so a caller can step through the windows
    // until null comes back.
    EXPECT_EQ(GetDataWindowAt(3), nullptr);
    EXPECT_EQ(GetDataWindowAt(-1), nullptr);
    EXPECT_EQ(sink->opened, 3);

    // The middle window is closed on purpose of the index check: it reports 1, the place it held,
    // and the window behind it moves from 2 to 1.
    b->DestroyWindow();
    Pump();
    EXPECT_EQ(sink->closed, (std::vector<std::int32_t>{1})) << "closing tells the window's index";
    EXPECT_EQ(GetDataWindowCount(), 2);
    EXPECT_EQ(CSplitFrame::IndexOfDataWindow(c), 1);
    automation::CPellam32App::ClearSinks();
}

TEST_F(SplitFrameTest, ObjectLinksAreClearedWhenTheWindowGoes)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    automation::IDataWindow* link = frame;
    automation::IDataWindow* other = frame;
    // The window keeps the address of the caller's pointer and writes null through it later. That
    // pointer must therefore outlive the window or be taken off with RemoveObjectLink first.
    frame->AddObjectLink(&link);
    frame->AddObjectLink(&other);
    frame->RemoveObjectLink(&other);
    EXPECT_EQ(other, nullptr) << "removing a link clears it";
    frame->DestroyWindow();
    Pump();
    EXPECT_EQ(link, nullptr);
}

TEST_F(SplitFrameTest, ClosingTheDocumentClosesItsWindowsAndNothingDangles)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDataDocument(), doc);
    // The frame pointer must not be used after this, as the window closes with its document; the
    // test asks the window list instead.
    doc->OnCloseDocument();
    Pump();
    EXPECT_EQ(GetDataWindowCount(), 0);
}

TEST_F(SplitFrameTest, DisplayParametersByIdFollowTheirRules)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->SetDIParam(DI_NEEDAUTO, 0), 1) << "0 asks for nothing and is accepted";
    EXPECT_EQ(frame->SetDIParam(DI_NEEDAUTO, 3), 0) << "an unknown autoscale mode is refused";
    EXPECT_EQ(frame->SetDIParam(DI_NEEDAUTO, 1), 1);

    // Takes the bar as it finds it, shown or hidden, and works from there: setting the same value
    // must change nothing, and the opposite value must flip it once.
    const bool shown = !frame->GetInfoBar().widget()->isHidden();
    EXPECT_EQ(frame->SetDIParam(DI_BINFOBARON, shown ? 1 : 0), 1);
    EXPECT_EQ(!frame->GetInfoBar().widget()->isHidden(), shown) << "the value it has already toggles nothing";
    EXPECT_EQ(frame->SetDIParam(DI_BINFOBARON, shown ? 0 : 1), 1);
    EXPECT_EQ(!frame->GetInfoBar().widget()->isHidden(), !shown);

    std::int32_t value = -1;
    EXPECT_TRUE(frame->GetDIParam(DI_BINFOBARON, value));
    EXPECT_EQ(value, shown ? 0 : 1);
}

TEST_F(SplitFrameTest, InfoBarShowsTheCursorWithoutTrailingZeros)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    fw::CStatusBar& bar = frame->GetInfoBar();
    EXPECT_TRUE(frame->SetInfoBarValue(CSplitFrame::ID_INFO_X, 12.0));
    EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(CSplitFrame::ID_INFO_X)), QStringLiteral("X=  12"));
    EXPECT_TRUE(frame->SetInfoBarValue(CSplitFrame::ID_INFO_I, 1234567.25));
    // Panes are addressed by position in the bar, so the command id has to be turned into an index
    // first.
    const int i = bar.CommandToIndex(CSplitFrame::ID_INFO_I);
    EXPECT_EQ(bar.GetPaneText(i), QStringLiteral("I=  1234567.25"));
    fw::UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(i, id, style, width);
    // The long number is measured as text and the pane must be at least that wide, or its end
    // would be cut off.
    EXPECT_GE(width, bar.TextWidth(bar.GetPaneText(i))) << "a wide value widens its pane";
    EXPECT_FALSE(frame->SetInfoBarValue(9999, 1.0)) << "a pane the bar does not have";
}

} // namespace

namespace {

TEST_F(SplitFrameTest, ArrangingWindowsRecordsNoPositionsThenCountsDown)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    const ui::MacroMapEntry& entry = CSplitFrame::GetMacroMap()->entries[0];
    // A counter shared by all windows. Three arranged windows with a move and a size each make 3 *
    // 2 = 6 skipped records, after which it must be back at 0.
    CSplitFrame::ArrangePending() = 3;
    // Together with the limit of 20 in the loop, this keeps the test from running for ever if the
    // counter does not go down.
    int skipped = 0;
    // One move and one size per arranged window.
    while (CSplitFrame::SkipPositionRecord(*frame, entry, fw::WM_SIZE, 17) && skipped < 20)
        ++skipped;
    EXPECT_EQ(skipped, 6);
    EXPECT_EQ(CSplitFrame::ArrangePending(), 0);
    EXPECT_FALSE(CSplitFrame::SkipPositionRecord(*frame, entry, fw::WM_MOVE, 18)) << "a later move records";
}

TEST_F(SplitFrameTest, PictureTypeByIdOpensAWindowOfThatTypeAndClosesThisOne)
{
    CKxdDoc* doc = OpenData(64, 32, 2);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    frame->GetDispInfo()->m_colourBarOn = 1;
    // The type is not changed in place: a second window opens with the new type and this one
    // closes.
    EXPECT_EQ(frame->SetDIParam(DI_PICTURE_TYPE, PELLAM_3D), 1);
    Pump();
    ASSERT_EQ(GetDataWindowCount(), 1) << "the converted window closed itself";
    CSplitFrame* converted = GetDataWindowAt(0);
    // Compares addresses only; the old window is gone by now, so frame must not be dereferenced.
    EXPECT_NE(converted, frame);
    EXPECT_EQ(converted->GetDispInfo()->m_pictureType, PELLAM_3D);
    // The conversion may change the shared defaults on its way, but the image type set by the
    // fixture must be there again, or the next new window would open as 3-D.
    EXPECT_EQ(CSplitFrame::Defaults().m_pictureType, PELLAM_IMAGE) << "the defaults are put back";
}

} // namespace

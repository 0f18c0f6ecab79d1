// The experiment setup sheet's ROI page on the simulated camera: STORE's checks and
// questions, the refused store, Clear, Clear All and Cancel Changes, the grouping
// choice of the type-1 controller, Mouse, the drawn patterns and readout regions,
// a data window closed meanwhile, the sheet's unsaved-edits question and the
// automation methods.
#include "tests/experiment/setup/SetupPageFixture.h"

#include "experiment/setup/ppExpSetROI.h"
#include "platform/framework/dialogs/Controls.h"

#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>

namespace {

// Exercises the ROI page against a simulated controller and a Host that records drawings instead
// of painting them. Tests open the sheet through OpenRoiPage, fill the edits with Type, and then
// click a control or call a method. They compare four things: the region list in the settings, the
// regions the controller holds, the logged message boxes and the recorded rectangles. Answers to
// message boxes have to be set up before the click that raises them, and the chip has to be chosen
// before the sheet opens.
struct Drawn
{
    QWidget* window;
    QRect rect;
    uint32_t rgb;
};

// The main window's side, with data windows that are plain widgets.
class Host : public SetupHost
{
public:
    QWidget* ActiveDataWindow() override { return active; }
    bool DescribeDataWindow(QWidget* window, DataWindowInfo* out) override
    {
        // A window that is not in the map is no data window: the answer is false and the output is
        // left untouched. Closed windows fall in this group.
        auto it = windows.find(window);
        if (it == windows.end()) return false;
        *out = it->second;
        return true;
    }
    void SetRoiBoxOff(QWidget* window) override { windows[window].roiBoxOn = false; }
    void RemoveDrawings(QWidget* window) override
    {
        // The map is the record of live windows, so a page that holds on to a closed one fails
        // here rather than passing unnoticed.
        EXPECT_TRUE(windows.count(window)) << "a drawing removed from a window that is gone";
        std::erase_if(drawn, [window](const Drawn& d) { return d.window == window; });
        ++removals;
    }
    bool DrawRectangle(QWidget* window, const QRect& rect, uint32_t rgb) override
    {
        EXPECT_TRUE(windows.count(window)) << "a drawing into a window that is gone";
        // Rectangles are kept in the order they are drawn, and the colour test relies on that
        // order.
        drawn.push_back({window, rect, rgb});
        return true;
    }
    void RedrawDrawings(QWidget*) override { ++redraws; }

    QWidget* OpenWindow(int32_t width, int32_t height, int32_t pictureType = 5)
    {
        // The widget is never shown; it serves as a handle with a described size. The newest
        // window becomes the active one, and Host keeps it until CloseWindow or ReleaseHostState.
        auto* w = new QWidget;
        DataWindowInfo info;
        info.width = width;
        info.height = height;
        info.pictureType = pictureType;
        windows[w] = info;
        active = w;
        return w;
    }
    // As in the program: the window is no data window from its destroy handler on and its
    // drawings go with it, while its widget is deleted only later.
    void CloseWindow(QWidget* w)
    {
        windows.erase(w);
        if (active == w) active = nullptr;
        std::erase_if(drawn, [w](const Drawn& d) { return d.window == w; });
        // The widget is kept alive here, so its address cannot be given to the next window. If it
        // could, a stale pointer in the page might match the new window and the checks in the
        // drawing methods would miss it.
        gone.emplace_back(w);
    }

    QWidget* active = nullptr;
    std::map<QWidget*, DataWindowInfo> windows;
    std::vector<std::unique_ptr<QWidget>> gone;
    std::vector<Drawn> drawn;
    int removals = 0;
    int redraws = 0;
};

class ExpSetupRoiPageTest : public SetupPageFixture<Host>
{
protected:
    void ReleaseHostState() override
    {
        for (auto it = host.windows.begin(); it != host.windows.end();) {
            // The map holds plain pointers, so windows still open are deleted by hand. Closed ones
            // are owned by the other list and are freed by clearing it, so no widget is deleted
            // twice.
            delete it->first;
            it = host.windows.erase(it);
        }
        host.gone.clear();
    }
    // Opens the sheet on the ROI page (chip 5: 1024 x 256 unless another is asked for).
    CppExpSetROI* OpenRoiPage(int32_t chip = 5, int32_t type = 10)
    {
        // The order matters: the slot is selected, the controller created in it, the chip chosen
        // and the experiment set up before the page opens, since the page checks entries against
        // the detector's size. A type 1 controller is given no chip, and the chip argument is then
        // ignored.
        SetCurrentController(1);
        c = CreateController(type);
        if (!c) return nullptr;
        if (type != 1) c->SetCcdChip(c, chip);
        c->SetupExperiment(c);
        return OpenPage<CppExpSetROI>();
    }
    void Type(CppExpSetROI* page, int pattern, const char* x1, const char* x2, const char* dx, const char* y1,
              const char* y2, const char* dy)
    {
        // The pattern number goes in before the values, so that nothing the page does on a change
        // of pattern can overwrite them. In mode 1 the y start and y end boxes hold the start
        // strip and the strip height.
        page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QString::number(pattern));
        const std::pair<fw::UINT, const char*> edits[] = {
            {CppExpSetROI::IDC_X_START, x1}, {CppExpSetROI::IDC_X_END, x2}, {CppExpSetROI::IDC_X_GROUP, dx},
            {CppExpSetROI::IDC_Y_START, y1}, {CppExpSetROI::IDC_Y_END, y2}, {CppExpSetROI::IDC_Y_GROUP, dy}};
        for (auto [id, text] : edits)
            page->SetDlgItemText(id, QString::fromLatin1(text));
    }
    std::vector<ExpRoi> Stored()
    {
        // Copies the first GetRoiCount entries, so the comparison covers the patterns in use and
        // does not change when the list does.
        return std::vector<ExpRoi>(settings->Rois().begin(), settings->Rois().begin() + settings->GetRoiCount());
    }
};

TEST_F(ExpSetupRoiPageTest, TheSheetAddsTheRoiPageForAControllerWithHardwareRegions)
{
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet->GetPageCount(), 8);
    EXPECT_EQ(sheet->GetPage(2), page) << "after Main and Data File";
}

TEST_F(ExpSetupRoiPageTest, StoreChecksThePatternAndStoresWhatPasses)
{
    // Worked numbers: 1 to 10 by 3 leaves 1 over, so the end becomes 9. A strip from row 5 with
    // height 10 ends at 5 + 10 - 1 = 14 and is grouped by 10; from row 250 it would end at 259,
    // past 256. The entry 40000 wraps in 16 bits to 40000 - 65536 = -25536. In mode 1 a start of
    // 100 with an end of 10 is not swapped, so its range is 10 - 100 + 1 = -89.
    struct Case
    {
        const char* name;
        int32_t mode;
        const char* x1;
        const char* x2;
        const char* dx;
        const char* y1;
        const char* y2;
        const char* dy;
        std::vector<int> answers;
        // An empty list means the store must be refused. An empty last box means that the boxes of
        // that row are not compared.
        std::vector<ExpRoi> stored;
        QString lastBox;
    } cases[] = {
        {"reversed x is put in order", 0, "100", "10", "1", "1", "10", "1", {}, {{10, 100, 1, 1, 10, 1}}, {}},
        {"a remainder, Yes, shortens the end", 0, "1", "10", "3", "1", "10", "1", {fw::IDYES},
         {{1, 9, 3, 1, 10, 1}}, QStringLiteral("X: Grouping 1 to 10 by 3 Leaves 1 Left Over.  These Will Not Be "
                                               "Used!  Continue?")},
        {"a remainder, No, stores nothing", 0, "1", "10", "3", "1", "10", "1", {fw::IDNO}, {}, {}},
        {"a strip is rows start .. start + height - 1", 1, "1", "1024", "1", "5", "10", "", {},
         {{1, 1024, 1, 5, 14, 10}}, {}},
        {"a strip past the last row", 1, "1", "1024", "1", "250", "10", "", {}, {},
         QStringLiteral("Strip Height of 10 Out of Range (250 - 256)")},
        {"40000 turns negative", 0, "40000", "10", "1", "1", "10", "1", {}, {},
         QStringLiteral("X: Start of -25536 is Out of Range (1 - 1024)")},
        {"a group over the range", 0, "1", "4", "8", "1", "10", "1", {}, {},
         QStringLiteral("X: Grouping of 8 is Greater Than Selected Range of 4")},
        {"y end past the detector", 0, "1", "10", "1", "1", "300", "1", {}, {},
         QStringLiteral("Y: End of 300 is Out of Range (1 - 256)")},
        {"spectroscopy does not reorder", 1, "100", "10", "1", "1", "10", "", {}, {},
         QStringLiteral("X: Grouping of 1 is Greater Than Selected Range of -89")},
    };
    for (const Case& k : cases) {
        CppExpSetROI* page = OpenRoiPage();
        ASSERT_NE(page, nullptr) << k.name;
        // The mode is set after the page has opened, so STORE has to go by the setting as it is at
        // the click.
        settings->SetParam(EXP_ROIMODE, k.mode);
        fw::MessageBoxService::ClearLog();
        fw::ScopedMessageBoxPolicy answers{std::initializer_list<int>{}};
        // The answers are queued before the click, because STORE asks its question and takes the
        // answer within that click.
        for (int a : k.answers)
            fw::MessageBoxService::QueueAnswer(a);
        Type(page, 1, k.x1, k.x2, k.dx, k.y1, k.y2, k.dy);
        page->ClickControl(CppExpSetROI::IDC_STORE);
        EXPECT_EQ(Stored(), k.stored) << k.name;
        if (!k.lastBox.isEmpty()) {
            ASSERT_FALSE(Boxes().isEmpty()) << k.name;
            EXPECT_EQ(Boxes().back(), k.lastBox) << k.name;
        }
        if (!k.stored.empty()) {
            EXPECT_EQ(page->GetDlgItemText(CppExpSetROI::IDC_COUNT), QStringLiteral("1")) << k.name;
            EXPECT_EQ(ControllerRegions(c).size(), 1u) << k.name << ": downloaded at once";
        }
        // The sheet is cancelled before the list is cleared, as Cancel puts the opening list back.
        // In this order the next row starts from an empty list.
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, fw::BN_CLICKED), 0);
        Pump();
        settings->ClearRois();
    }
}

TEST_F(ExpSetupRoiPageTest, ARefusedStoreSaysSoAndTakesThePatternOutAgain)
{
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    Type(page, 1, "1", "100", "1", "1", "100", "1");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_EQ(settings->GetRoiCount(), 1);
    fw::MessageBoxService::ClearLog();
    // Inside the first region with other groups: the controller cannot read both.
    Type(page, 2, "11", "20", "2", "11", "20", "2");
    // The second pattern is valid by itself: 11 to 20 is 10 pixels, which a group of 2 divides
    // evenly. What is refused is its overlap with a region that is grouped by 1.
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_FALSE(Boxes().isEmpty());
    EXPECT_TRUE(Boxes().front().startsWith(QStringLiteral("Adding This ROI Will Create an ROI Binning Mismatch")));
    EXPECT_TRUE(Boxes().front().endsWith(QStringLiteral("\nRevise the Binning and Store ROI Again.")));
    EXPECT_EQ(Boxes().size(), 1) << "removed without asking";
    EXPECT_EQ(Stored(), (std::vector<ExpRoi>{{1, 100, 1, 1, 100, 1}}));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetROI::IDC_COUNT), QStringLiteral("1"));
}

TEST_F(ExpSetupRoiPageTest, ClearClearAllAndCancelChangesAskAndActOnTheList)
{
    // Stored before the sheet opens, this one region is the opening list that both Cancel Changes
    // and the sheet's Cancel must bring back.
    settings->StoreRoi(ExpRoi{1, 50, 1, 1, 50, 1}, 1, true, false);
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDlgItemText(CppExpSetROI::IDC_COUNT), QStringLiteral("1"));
    Type(page, 2, "1", "100", "1", "101", "200", "1");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    Type(page, 3, "1", "100", "1", "201", "250", "1");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_EQ(settings->GetRoiCount(), 3);

    {
        // The answer policy holds for its block, so No applies to this click and Yes to the block
        // below.
        fw::ScopedMessageBoxPolicy no{fw::IDNO};
        page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("2"));
        page->ClickControl(CppExpSetROI::IDC_CLEAR);
        EXPECT_EQ(settings->GetRoiCount(), 3) << "No keeps the pattern";
    }
    {
        fw::ScopedMessageBoxPolicy yes{fw::IDYES};
        fw::MessageBoxService::ClearLog();
        page->ClickControl(CppExpSetROI::IDC_CLEAR);
        EXPECT_EQ(Boxes().value(0), QStringLiteral("Clear Pattern 2...Are You SURE?"));
        // Removing pattern 2 moves pattern 3 down into its place. The pattern box still says 2, so
        // the page now shows the region that starts at row 201.
        EXPECT_EQ(Stored(), (std::vector<ExpRoi>{{1, 50, 1, 1, 50, 1}, {1, 100, 1, 201, 250, 1}}));
        EXPECT_EQ(page->GetDlgItemInt(CppExpSetROI::IDC_Y_START), 201) << "the next pattern is shown";
        EXPECT_EQ(ControllerRegions(c).size(), 2u);

        // Two patterns are left at this point, so 5 is past the count and not even the question
        // appears.
        page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("5"));
        fw::MessageBoxService::ClearLog();
        page->ClickControl(CppExpSetROI::IDC_CLEAR);
        EXPECT_TRUE(Boxes().isEmpty()) << "a pattern past the count clears nothing";

        page->ClickControl(CppExpSetROI::IDC_CANCEL_CHANGES);
        EXPECT_EQ(Stored(), (std::vector<ExpRoi>{{1, 50, 1, 1, 50, 1}})) << "the opening list again";
        EXPECT_EQ(ControllerRegions(c).size(), 1u) << "and the controller reads it out";

        page->ClickControl(CppExpSetROI::IDC_CLEAR_ALL);
        EXPECT_EQ(settings->GetRoiCount(), 0);
        EXPECT_EQ(page->GetDlgItemText(CppExpSetROI::IDC_COUNT), QStringLiteral("0"));
    }
    // The sheet's Cancel still returns to the opening list after Cancel Changes.
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, fw::BN_CLICKED), 0);
    Pump();
    EXPECT_EQ(Stored(), (std::vector<ExpRoi>{{1, 50, 1, 1, 50, 1}}));
}

TEST_F(ExpSetupRoiPageTest, TheTypeOneControllerTakesItsGroupsFromTheGroupingChoice)
{
    CppExpSetROI* page = OpenRoiPage(0, 1);
    ASSERT_NE(page, nullptr);
    fw::CComboBox list = page->ComboBox(CppExpSetROI::IDC_GROUPING);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_TRUE(page->GetControl(CppExpSetROI::IDC_GROUPING)->isVisibleTo(page->GetSafeHwnd()));
    // Visibility is asked relative to the page, which gives the right answer even if the page
    // itself is not on screen.
    EXPECT_FALSE(page->GetControl(CppExpSetROI::IDC_X_GROUP)->isVisibleTo(page->GetSafeHwnd()));
    // Item 2 of the list reaches the controller as the value 2, while the stored pattern gets
    // groups of 4 in both directions.
    page->SelectControlItem(CppExpSetROI::IDC_GROUPING, 2);
    int32_t grouping = -1;
    c->GetParam(c, ostrel::EXP_XY_GROUPING, &grouping);
    EXPECT_EQ(grouping, 2);
    // The group boxes are hidden for this controller and stay empty. Groups of 4 divide 64 and 32
    // evenly, so no remainder question comes up.
    Type(page, 1, "1", "64", "", "1", "32", "");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_EQ(settings->GetRoiCount(), 1);
    EXPECT_EQ(Stored().front().xGroup, 4);
    EXPECT_EQ(Stored().front().yGroup, 4);
}

TEST_F(ExpSetupRoiPageTest, MouseTakesTheActiveWindowsBox)
{
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    // No window, then one of another size: nothing taken.
    page->ClickControl(CppExpSetROI::IDC_MOUSE);
    EXPECT_EQ(Boxes().value(0), QStringLiteral("There Must be a Valid ROI Selected in an Active Display Window"));
    // This window is active but measures 512 x 512, while the chip is 1024 x 256, so the size is
    // refused before a box is looked for.
    host.OpenWindow(512, 512);
    fw::MessageBoxService::ClearLog();
    page->ClickControl(CppExpSetROI::IDC_MOUSE);
    EXPECT_EQ(Boxes().value(0), QStringLiteral("Size of Image in Active Window is Incompatible with Current Chip Size"));

    QWidget* w = host.OpenWindow(1024, 256);
    auto& info = host.windows[w];
    info.roiBoxOn = true;
    // Fractions are cut off, not rounded: 30.7 gives 30. In mode 1 the rows 10 to 20 turn into a
    // start strip of 10 and a height of 20 - 10 + 1 = 11.
    info.left = 30.7, info.right = 80.2, info.top = 10, info.bottom = 20;
    settings->SetParam(EXP_ROIMODE, 1);
    page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("1"));
    page->ClickControl(CppExpSetROI::IDC_MOUSE);
    EXPECT_EQ(page->GetDlgItemInt(CppExpSetROI::IDC_X_START), 30);
    EXPECT_EQ(page->GetDlgItemInt(CppExpSetROI::IDC_X_END), 80);
    EXPECT_EQ(page->GetDlgItemInt(CppExpSetROI::IDC_Y_START), 10) << "start strip";
    EXPECT_EQ(page->GetDlgItemInt(CppExpSetROI::IDC_Y_END), 11) << "strip height";
    EXPECT_TRUE(page->HasChanges());
    EXPECT_TRUE(settings->GetRoiCount() == 0) << "nothing is stored until STORE";
}

TEST_F(ExpSetupRoiPageTest, PatternsAndOrientedReadoutRegionsAreDrawnAndAClosedWindowIsSkipped)
{
    // The window is opened before the sheet, so there is an active window to draw into from the
    // first store on.
    QWidget* w = host.OpenWindow(1024, 256);
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    Type(page, 1, "1", "100", "1", "1", "50", "1");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    Type(page, 2, "1", "100", "1", "101", "150", "1");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    auto colours = [&] {
        std::vector<uint32_t> out;
        for (const Drawn& d : host.drawn)
            out.push_back(d.rgb);
        return out;
    };
    EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0xFF00FF, 0xFF00FF}))
        << "the current pattern green, the others red, the readout regions magenta";
    // The rectangle's size is end minus start, not the number of pixels: 100 - 1 = 99 wide and 150
    // - 101 = 49 high.
    EXPECT_EQ(host.drawn[1].rect, QRect(1, 101, 99, 49));
    EXPECT_GT(host.redraws, 0);

    // A flipped readout: the controller's rows mirror back into the display's.
    settings->SetParam(EXP_FLIP, 1);
    // Going to pattern 1 first makes the step to 2 a real change. That change redraws after the
    // download, so the magenta rectangles come from the flipped regions.
    page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("1"));
    settings->DownloadRois(c);
    page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("2"));
    std::vector<QRect> regions;
    for (const Drawn& d : host.drawn)
        if (d.rgb == 0xFF00FF) regions.push_back(d.rect);
    // Exactly two regions also shows that the earlier magenta drawings were removed and not drawn
    // over.
    EXPECT_EQ(regions.size(), 2u);
    // On 256 rows a flip maps row r to 257 - r, so 1 to 50 is read as 207 to 256 and has to come
    // back as 1 to 50. The regions are searched for because their order may change with the flip.
    EXPECT_NE(std::find(regions.begin(), regions.end(), QRect(1, 1, 99, 49)), regions.end())
        << "rows 207..256 flipped back to 1..50";
    EXPECT_NE(std::find(regions.begin(), regions.end(), QRect(1, 101, 99, 49)), regions.end());
    // The flip is undone so that the store below is checked with the normal orientation.
    settings->SetParam(EXP_FLIP, 0);

    // The window goes; the page forgets it (the host's checks fail on any use of it) and
    // the next pattern draws into the next window only.
    host.CloseWindow(w);
    QWidget* other = host.OpenWindow(1024, 256);
    Type(page, 3, "1", "100", "1", "201", "250", "1");
    page->ClickControl(CppExpSetROI::IDC_STORE);
    ASSERT_EQ(settings->GetRoiCount(), 3);
    ASSERT_FALSE(host.drawn.empty());
    for (const Drawn& d : host.drawn)
        EXPECT_EQ(d.window, other);
}

TEST_F(ExpSetupRoiPageTest, OkWithUnsavedEditsAsksAndStoresThem)
{
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    Type(page, 1, "1", "200", "1", "1", "100", "1");
    // Yes answers both questions that follow OK: whether to save the typed pattern, and whether to
    // change the readout from the full chip to the regions.
    fw::ScopedMessageBoxPolicy yes{fw::IDYES};
    fw::MessageBoxService::ClearLog();
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
    Pump();
    EXPECT_EQ(Boxes().value(0), QStringLiteral("Save changes to ROI Pattern?"));
    EXPECT_EQ(Stored(), (std::vector<ExpRoi>{{1, 200, 1, 1, 100, 1}}));
    EXPECT_TRUE(Boxes().contains(
        QStringLiteral("Readout Mode of 'Use Full Chip' Selected, Change To 'Use Region Of Interest'?")));
    // The two switches are combined, so the check passes if the readout uses regions in either
    // direction.
    EXPECT_NE(c->GetUseRoiX(c) | c->GetUseRoiY(c), 0) << "Yes switched the readout to the regions";
}

// A value the page refuses keeps the sheet open on its box, whichever way the sheet is left
// (OK, Acquire), so the user can correct it; then OK closes it with the value stored.
TEST_F(ExpSetupRoiPageTest, ARefusedValueKeepsTheSheetOpenOnItsBox)
{
    for (fw::UINT leave : {fw::UINT(fw::IDOK), fw::UINT(CpsExpSet::IDC_ACQUIRE)}) {
        SCOPED_TRACE(leave);
        CppExpSetROI* page = OpenRoiPage();
        ASSERT_NE(page, nullptr);
        Type(page, 1, "1", "5000", "1", "1", "100", "1");
        fw::ScopedMessageBoxPolicy yes{fw::IDYES};
        fw::MessageBoxService::ClearLog();
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(leave, fw::BN_CLICKED), 0);
        Pump();
        // Box 0 is the question about saving, answered Yes. That answer starts the store, which
        // then refuses 5000 because the chip is 1024 wide.
        EXPECT_EQ(Boxes().value(1), QStringLiteral("X: End of 5000 is Out of Range (1 - 1024)"));
        // This one has to be fatal, since the lines below go on using the sheet and its page.
        ASSERT_EQ(CpsExpSet::OpenSheet(), sheet) << "the sheet closed on the refused value";
        EXPECT_EQ(sheet->GetActivePage(), page);
        EXPECT_EQ(page->GetDlgItemText(CppExpSetROI::IDC_X_END), QStringLiteral("5000"));
        QWidget* box = page->GetControl(CppExpSetROI::IDC_X_END);
        // The window's own focus widget is asked for, which works even when the test window is not
        // the active one.
        EXPECT_EQ(box->window()->focusWidget(), box);
        EXPECT_TRUE(Stored().empty() || Stored().front().xEnd != 5000);

        page->SetDlgItemText(CppExpSetROI::IDC_X_END, QStringLiteral("1000"));
        // The sheet is left with OK in both rounds, also after a refused Acquire, and this time it
        // must close.
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        Pump();
        EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr);
        ASSERT_FALSE(Stored().empty());
        EXPECT_EQ(Stored().front(), (ExpRoi{1, 1000, 1, 1, 100, 1}));
        // The second round opens a new sheet, so the list is emptied to give it the same start as
        // the first.
        settings->ClearRois();
    }
}

TEST_F(ExpSetupRoiPageTest, AutomationStoresAndSwitchesLikeTheControls)
{
    CppExpSetROI* page = OpenRoiPage();
    ASSERT_NE(page, nullptr);
    com::Variant result;
    // The arguments are the pattern, then start, end and group for x and for y. Both ranges divide
    // evenly by 2, with 356 - 101 + 1 = 256 columns and 178 - 51 + 1 = 128 rows, so no remainder
    // question needs an answer.
    ASSERT_EQ(page->Call(QStringLiteral("StoreROI"),
                         {com::Variant(int16_t(1)), com::Variant(int32_t(101)), com::Variant(int32_t(356)),
                          com::Variant(int16_t(2)), com::Variant(int32_t(51)), com::Variant(int32_t(178)),
                          com::Variant(int16_t(2))},
                         &result),
              com::S_OK);
    bool ok = false;
    // The call's return code says that the method ran; whether the pattern was stored is in the
    // result.
    result.ToBool(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Stored(), (std::vector<ExpRoi>{{101, 356, 2, 51, 178, 2}}));

    ASSERT_EQ(page->Call(QStringLiteral("UseSoftwareBinning"), {com::Variant::Bool(true)}, &result), com::S_OK);
    c->SetUseRoiX(c, 1); // the settings read software binning under ROI readout only
    c->SetUseRoiY(c, 1);
    int32_t sw = 0;
    settings->GetParam(EXP_SWBINNING, &sw);
    EXPECT_EQ(sw, 1);
    // The call succeeds but changes nothing here. The mode variable starts at -1, so the 0 that is
    // expected must really have been read from the settings.
    ASSERT_EQ(page->Call(QStringLiteral("SelectSpectroscopyMode"), {}, &result), com::S_OK);
    int32_t mode = -1;
    settings->GetParam(EXP_ROIMODE, &mode);
    EXPECT_EQ(mode, 0) << "the sheet offers no mode choice";

    // The policy is set before the call, so that a question raised by clearing is answered with
    // Yes.
    fw::ScopedMessageBoxPolicy yes{fw::IDYES};
    ASSERT_EQ(page->Call(QStringLiteral("ClearAllROIs"), {}, &result), com::S_OK);
    EXPECT_EQ(settings->GetRoiCount(), 0);
}

} // namespace

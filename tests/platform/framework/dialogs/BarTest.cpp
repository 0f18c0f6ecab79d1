// Toolbars and the status bar of a frame, the saved toolbar button list and dock
// layout, the customisation dialog driven through its controls, and the profile stores
// of placements and last pages.
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/bars/BarState.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/ProfileDialogStores.h"
#include "platform/framework/bars/StatusBar.h"
#include "platform/framework/bars/ToolBar.h"
#include "platform/framework/bars/ToolBarCustomizeDialog.h"
#include "platform/gdi/DC.h"
#include "platform/win32/RegKey.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace fw;

namespace {

constexpr UINT kStart = 32785;
constexpr UINT kFocus = 32780;
constexpr UINT kStop = 32787;
constexpr UINT kSpecial = 59142;
constexpr UINT kStatus = 59144;
// The toolbar saves under this key, and the test opens the same key directly to check and replace
// the stored bytes.
const std::string kToolBarsKey = "Software\\Quillan\\Lumetra/32\\ToolBars";

// A frame that offers three buttons for customisation and logs the notifications.
class BarFrame : public CFrameWnd {
public:
    BarFrame()
    {
        // The LPARAM carries a pointer to the notification, which the handler also fills in as its
        // answer. Every code is logged before it is handled, so refused requests appear in the log
        // too.
        MapMessage(WM_NOTIFY, [this](WPARAM, LPARAM lp) -> LRESULT {
            auto* nm = reinterpret_cast<NMTOOLBAR*>(lp);
            codes.push_back(nm->hdr.code);
            switch (nm->hdr.code) {
            case TBN_GETBUTTONINFO: {
                static const UINT ids[] = {kStart, kFocus, kStop};
                // Rows are asked for by index, and FALSE says there is no such row. That is how
                // the list of offered buttons ends after row 2.
                if (nm->iItem >= 3)
                    return FALSE;
                nm->tbButton.iBitmap = nm->iItem;
                nm->tbButton.idCommand = static_cast<int>(ids[nm->iItem]);
                // The text is cut to the length the asker allows in cchText.
                nm->pszText = QStringLiteral("Row %1").arg(nm->iItem).left(nm->cchText);
                return TRUE;
            }
            case TBN_QUERYINSERT:
            case TBN_QUERYDELETE:
                // One flag answers both inserting and deleting, so a test that wants only one of
                // them refused must switch it just around that step.
                return allowChanges;
            default:
                return TRUE;
            }
        });
        MapCommand(kStart, [this] { ++starts; });
    }
    std::vector<int> codes;
    bool allowChanges = true;
    int starts = 0;
};

// A new frame for every test, destroyed in TearDown with the event loop run afterwards, so that
// its pending events do not reach the next test.
struct FrameFixture : ::testing::Test {
    void SetUp() override
    {
        frame = new BarFrame;
        ASSERT_TRUE(frame->LoadFrame(0));
    }
    void TearDown() override
    {
        frame->DestroyWindow();
        QApplication::processEvents();
    }
    BarFrame* frame = nullptr;
};

TBBUTTON button(int image, UINT id)
{
    TBBUTTON b;
    b.iBitmap = image;
    b.idCommand = static_cast<int>(id);
    return b;
}

// Lists the bar's command ids in order, with 0 for a separator. The saved state uses the same
// form, so both can be compared with the same kind of list.
std::vector<UINT> commandsOf(const CToolBar& bar)
{
    std::vector<UINT> ids;
    for (int i = 0; i < bar.GetButtonCount(); ++i) {
        TBBUTTON b;
        bar.GetButton(i, &b);
        ids.push_back((b.fsStyle & TBSTYLE_SEP) ? 0u : static_cast<UINT>(b.idCommand));
    }
    return ids;
}

} // namespace

using ToolBarTest = FrameFixture;

TEST_F(ToolBarTest, SavedStateHoldsOneLittleEndianWordPerButtonAndRestoresThroughTheOwner)
{
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 882));
    // A strip 48 pixels wide counts as three images, which makes each one 16 wide.
    QImage strip(48, 15, QImage::Format_RGB32);
    strip.fill(Qt::red);
    ASSERT_TRUE(bar.SetImages(strip));
    EXPECT_EQ(bar.GetImageCount(), 3);
    TBBUTTON sep;
    sep.fsStyle = TBSTYLE_SEP;
    const TBBUTTON buttons[] = {button(0, kStart), sep, button(2, kStop)};
    ASSERT_TRUE(bar.AddButtons(3, buttons));
    ASSERT_TRUE(bar.SaveState(win32::HKEY_CURRENT_USER, kToolBarsKey, "PellamToolBox"));

    win32::RegKey key;
    ASSERT_EQ(key.Open(win32::HKEY_CURRENT_USER, kToolBarsKey), 0);
    std::vector<win32::BYTE> data;
    ASSERT_EQ(key.QueryBinary("PellamToolBox", data), 0);
    // Each button takes four bytes, lowest first. Start is 32785 or 0x8011, so it is stored as 11
    // 80 00 00; the separator is four zeros; Stop is 0x8013.
    EXPECT_EQ(data, (std::vector<win32::BYTE>{0x11, 0x80, 0, 0, 0, 0, 0, 0, 0x13, 0x80, 0, 0}));

    // Another program edits the value: Run Focus after Start, and an id nobody offers.
    const std::uint32_t words[] = {kStart, kFocus, 0, kStop, 4242};
    ASSERT_EQ(key.SetBinary("PellamToolBox", words, sizeof words), 0);
    // Emptied first, so that every button found afterwards must have come from the stored value.
    bar.DeleteAllButtons();
    ASSERT_TRUE(bar.RestoreState(win32::HKEY_CURRENT_USER, kToolBarsKey, "PellamToolBox"));
    // Five words give four buttons. Restoring asks the owner to describe each id, and 4242 is
    // dropped because none of its rows offers it.
    EXPECT_EQ(commandsOf(bar), (std::vector<UINT>{kStart, kFocus, 0, kStop}));
    TBBUTTON focus;
    bar.GetButton(1, &focus);
    EXPECT_EQ(focus.iBitmap, 1); // described by the owner's row

    // A value of a wrong size leaves the bar as it is.
    const std::uint8_t odd[] = {1, 2, 3};
    ASSERT_EQ(key.SetBinary("PellamToolBox", odd, sizeof odd), 0);
    // Three bytes do not make up whole four-byte words, so the value is refused. It is refused
    // before the bar changes, as the count of four below shows; a missing value ends the same way.
    EXPECT_FALSE(bar.RestoreState(win32::HKEY_CURRENT_USER, kToolBarsKey, "PellamToolBox"));
    EXPECT_FALSE(bar.RestoreState(win32::HKEY_CURRENT_USER, kToolBarsKey, "NoSuchValue"));
    EXPECT_EQ(bar.GetButtonCount(), 4);
}

TEST_F(ToolBarTest, IndeterminateButtonsTakeNoClicksAndOthersSendTheirCommand)
{
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame));
    const TBBUTTON buttons[] = {button(0, kStart)};
    bar.AddButtons(1, buttons);
    QAction* start = bar.GetToolBarCtrl()->actions().at(0);
    EXPECT_EQ(ActionCommandId(start), kStart);
    // Triggering the action stands in for a click. The command travels from the bar to the frame,
    // whose handler counts it in starts.
    start->trigger();
    EXPECT_EQ(frame->starts, 1);
    ASSERT_TRUE(bar.Indeterminate(kStart, true));
    EXPECT_TRUE(bar.IsButtonIndeterminate(kStart));
    start->trigger();
    EXPECT_EQ(frame->starts, 1);
    bar.Indeterminate(kStart, false);
    start->trigger();
    EXPECT_EQ(frame->starts, 2);
    // An id that is not on the bar has state 0.
    EXPECT_EQ(bar.GetState(9999), 0);
}

TEST_F(ToolBarTest, TheCustomiseDialogListsEveryOfferedButtonAndTellsTheOwner)
{
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame));
    const TBBUTTON buttons[] = {button(0, kStart)};
    bar.AddButtons(1, buttons);
    CToolBarCustomizeDialog dlg(&bar);
    // DoModal blocks until the dialog closes, so the steps are queued beforehand and run inside
    // the dialog's own event loop. The last click on IDOK is what lets DoModal return.
    QTimer::singleShot(0, [&] {
        // A separator row, then the two offered buttons that are not on the bar.
        EXPECT_EQ(dlg.GetAvailableCount(), 3);
        EXPECT_EQ(dlg.GetCurrentCount(), 1);
        EXPECT_EQ(dlg.ListBox(CToolBarCustomizeDialog::IDC_AVAILABLE).GetText(2), QStringLiteral("Row 2"));
        // Row 0 is the separator, row 1 is Focus and row 2 is Stop. Start is missing because it is
        // already on the bar.
        dlg.ListBox(CToolBarCustomizeDialog::IDC_AVAILABLE).SetCurSel(2);
        dlg.ClickControl(CToolBarCustomizeDialog::IDC_ADD);
        EXPECT_EQ(dlg.GetAvailableCount(), 2);
        frame->allowChanges = false;
        dlg.ListBox(CToolBarCustomizeDialog::IDC_CURRENT).SetCurSel(0);
        dlg.ClickControl(CToolBarCustomizeDialog::IDC_REMOVE); // refused by the owner
        frame->allowChanges = true;
        dlg.ClickControl(CToolBarCustomizeDialog::IDC_MOVEDOWN);
        dlg.ClickControl(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Stop was added behind Start, then Start in row 0 was moved down one place. The refused
    // removal left both where they were.
    EXPECT_EQ(commandsOf(bar), (std::vector<UINT>{kStop, kStart}));
    ASSERT_FALSE(frame->codes.empty());
    EXPECT_EQ(frame->codes.front(), TBN_BEGINADJUST);
    EXPECT_EQ(frame->codes.back(), TBN_ENDADJUST);
    EXPECT_EQ(std::count(frame->codes.begin(), frame->codes.end(), TBN_QUERYDELETE), 1);
    // The addition and the move each report a change. The refused removal was asked about once, as
    // the line above counts, but reports none.
    EXPECT_EQ(std::count(frame->codes.begin(), frame->codes.end(), TBN_TOOLBARCHANGE), 2);
}

TEST_F(ToolBarTest, DockLayoutComesBackFromTheProfile)
{
    MemoryProfileStore profile;
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 882));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    bar.DockInFrame(frame, CBRS_ALIGN_LEFT);
    // Nothing has been saved yet, so loading reports failure.
    EXPECT_FALSE(LoadBarState(frame, QStringLiteral("BarStates"), &profile));
    ASSERT_TRUE(SaveBarState(frame, QStringLiteral("BarStates"), &profile));
    // Moved away from the saved left side, so that finding it there again can only be the work of
    // LoadBarState. The load also spells the section in another case.
    bar.DockInFrame(frame, CBRS_ALIGN_BOTTOM);
    EXPECT_EQ(frame->GetBarHost()->toolBarArea(bar.GetToolBarCtrl()), Qt::BottomToolBarArea);
    ASSERT_TRUE(LoadBarState(frame, QStringLiteral("barstates"), &profile));
    EXPECT_EQ(frame->GetBarHost()->toolBarArea(bar.GetToolBarCtrl()), Qt::LeftToolBarArea);
}

using StatusBarTest = FrameFixture;

namespace {

// The position in this array is the pane index the tests use: 0 is the message pane, 1 kSpecial, 2
// kStatus and 3 the caps lock indicator.
const UINT kIndicators[] = {ID_SEPARATOR, kSpecial, kStatus, ID_INDICATOR_CAPS};

} // namespace

TEST_F(StatusBarTest, PanesTakeTheWidthOfTheirStringsAndTheFramesMessageGoesToPaneZero)
{
    // The strings are registered before SetIndicators names their commands, because a pane takes
    // its text and width from the string of its id.
    CFrameWnd::SetCommandString(kSpecial, QStringLiteral("-------------------------"));
    CFrameWnd::SetCommandString(kStatus, QStringLiteral("RUNNING"));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    ASSERT_TRUE(bar.SetIndicators(kIndicators, 4));
    // Pane rectangles are only meaningful after a layout, so the frame is sized and shown and the
    // events are run before they are read.
    frame->GetSafeHwnd()->resize(800, 400);
    frame->GetSafeHwnd()->show();
    QApplication::processEvents();
    EXPECT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(kStatus), 2);
    EXPECT_EQ(bar.CommandToIndex(4711), -1);
    EXPECT_EQ(bar.GetPaneText(3), QStringLiteral("CAP"));
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, bar.TextWidth(QStringLiteral("-------------------------")));
    EXPECT_GE(bar.GetItemRect(1).width(), width);
    EXPECT_GT(bar.GetItemRect(0).width(), bar.GetItemRect(1).width()); // the message pane stretches
    EXPECT_LT(bar.GetItemRect(0).right(), bar.GetItemRect(1).left());

    frame->SetMessageText(QStringLiteral("Acquiring"));
    EXPECT_EQ(bar.GetPaneText(0), QStringLiteral("Acquiring"));
    EXPECT_EQ(bar.GetWindowText(), QStringLiteral("Acquiring"));

    // A derived bar holds a message by refusing WM_SETTEXT.
    bar.MapMessage(WM_SETTEXT, [](WPARAM, LPARAM) { return LRESULT(-1); });
    // The frame hands its message to the bar as WM_SETTEXT. The handler above takes it and returns
    // -1, so pane 0 keeps the earlier text.
    frame->SetMessageText(QStringLiteral("Ready"));
    EXPECT_EQ(bar.GetPaneText(0), QStringLiteral("Acquiring"));
}

TEST_F(StatusBarTest, AnOwnerDrawnPaneIsPaintedInItsColour)
{
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    bar.SetIndicators(kIndicators, 4);
    frame->GetSafeHwnd()->resize(800, 400);
    frame->GetSafeHwnd()->show();
    QApplication::processEvents();
    bar.SetPaneText(2, QStringLiteral("OVERRUN"));
    // The WPARAM combines the pane index with the owner-draw flag, and the LPARAM carries the
    // colour instead of a text. Index 9 further down is beyond the four panes and is refused.
    ASSERT_TRUE(bar.SendMessage(SB_SETTEXT, 2 | SBT_OWNERDRAW, gdi::RGB(255, 0, 0)));
    EXPECT_TRUE(bar.GetPaneStyle(2) & SBPS_OWNERDRAW);
    EXPECT_EQ(bar.GetPaneItemData(2), gdi::RGB(255, 0, 0));
    EXPECT_FALSE(bar.SendMessage(SB_SETTEXT, 9 | SBT_OWNERDRAW, 0));

    const QSize size = bar.GetSafeHwnd()->size();
    // Painting into a memory image lets the test look at pixels without depending on the screen.
    auto dc = gdi::CDC::CreateMemoryDC(size);
    bar.Paint(*dc);
    const QImage& image = *dc->Image();
    const QRect pane = bar.GetItemRect(2);
    bool red = false;
    // Stops at the first pixel that is clearly red. The limits of 200 and 80 leave room for shades
    // blended at the edges of letters, so no exact colour match is needed.
    for (int y = pane.top(); y <= pane.bottom() && !red; ++y)
        for (int x = pane.left(); x <= pane.right() && !red; ++x)
            red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(red);
}

TEST_F(StatusBarTest, PanesWithoutAnUpdateHandlerKeepTheirTextAndAChildSitsOnItsPane)
{
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    bar.SetIndicators(kIndicators, 4);
    bool readOnly = true;
    frame->MapUpdate(kStatus, [&](CCmdUI* ui) { ui->SetText(readOnly ? QStringLiteral("READ") : QStringLiteral("    ")); });
    frame->GetSafeHwnd()->resize(800, 400);
    frame->GetSafeHwnd()->show();
    QApplication::processEvents();
    // Sent directly, so the update handlers run now and the test need not wait for idle time.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(bar.GetPaneText(2), QStringLiteral("READ"));
    // CAP has no handler here: its pane is neither disabled nor blanked.
    EXPECT_FALSE(bar.GetPaneStyle(3) & SBPS_DISABLED);
    EXPECT_EQ(bar.GetPaneText(3), QStringLiteral("CAP"));

    // The bar's widget is the parent and deletes the progress bar. It also makes the pane
    // rectangle usable as it is, since both are in the bar's coordinates.
    auto* progress = new QProgressBar(bar.GetSafeHwnd());
    progress->setGeometry(bar.GetItemRect(1));
    // The wrapper is a temporary around the widget. Range and position are kept in the widget, so
    // a second wrapper carries on where the first left off.
    CProgressCtrl(progress).SetRange32(0, 100);
    CProgressCtrl(progress).SetPos(37);
    EXPECT_TRUE(bar.GetSafeHwnd()->rect().contains(progress->geometry()));
    EXPECT_EQ(progress->value(), 37);
}

TEST(ProfileStores, PlacementsAreTenNumbersUnderWindowsAndPagesAreSixteenBits)
{
    MemoryProfileStore profile;
    PlacementStore places = MakeProfilePlacementStore(&profile);
    WINDOWPLACEMENT p;
    p.showCmd = SW_SHOWNORMAL;
    p.rcNormalPosition = QRect(QPoint(10, 20), QSize(300, 200));
    places.save(QStringLiteral("ASCII Output Setup"), p);
    // The last four numbers are left, right, top and bottom. Right and bottom lie one past the
    // rectangle: 10 + 300 = 310 and 20 + 200 = 220, where QRect::right() would say 309.
    EXPECT_EQ(profile.GetString(QStringLiteral("Windows"), QStringLiteral("ASCII Output Setup")),
              QStringLiteral("1,68,0,0,0,0,10,310,20,220"));
    WINDOWPLACEMENT back;
    ASSERT_TRUE(places.load(QStringLiteral("ascii output setup"), back));
    EXPECT_EQ(back.rcNormalPosition, p.rcNormalPosition);
    EXPECT_EQ(back.showCmd, SW_SHOWNORMAL);
    // Nine numbers are too few and a field that is not a number spoils the whole text, but a space
    // after a comma is accepted.
    const struct {
        const char* text;
        bool ok;
    } texts[] = {{"1,68,0,0,0,0,10,310,20", false}, {"1,68,0,0,0,0,10,310,20,x", false}, {"3, 68,0,0,0,0,0,5,0,5", true}};
    for (const auto& t : texts) {
        WINDOWPLACEMENT out;
        EXPECT_EQ(ParsePlacement(QString::fromLatin1(t.text), out), t.ok) << t.text;
    }

    LastPageStore pages = MakeProfileLastPageStore(&profile);
    // -1 means that no page is stored, which keeps it apart from page 0.
    EXPECT_EQ(pages.load(QStringLiteral("Strobix")), -1);
    pages.save(QStringLiteral("Strobix"), 3);
    // The page is two bytes, low byte first. The length is given explicitly because the second
    // byte is zero and would otherwise end the string.
    EXPECT_EQ(profile.GetBinary(QStringLiteral("Last Active Page"), QStringLiteral("Strobix")), QByteArray("\x03\x00", 2));
    EXPECT_EQ(pages.load(QStringLiteral("Strobix")), 3);
    // Four bytes are the wrong size, so the value is treated as not stored, although its first two
    // bytes would read as page 1.
    profile.WriteBinary(QStringLiteral("Last Active Page"), QStringLiteral("Kestra"), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(pages.load(QStringLiteral("Kestra")), -1);
}

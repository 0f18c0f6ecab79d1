// The toolbar's "Online Exposure" dialog: both exposure commands wait while it is
// open, the unit switch converts what the edit shows, Apply sends and keeps the
// dialog open, the non-gated record follows only a type-2 pulser, and the setup
// session ends once.
#include "acquisition/dialogs/OnlineExposureDlg.h"
#include "experiment/NonGatedExposure.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"

#include <QComboBox>
#include <algorithm>

namespace {

using namespace program_test;

// Pulser type reported by the fake reader in the non-gated record test; 0 makes that reader report
// failure. It lives at namespace scope because the reader is a lambda without captures.
int32_t g_fakePulserType = 0;

// Fixture for the exposure dialog. A test sets time and unit on the simulated controller, opens
// the dialog by its toolbar command, edits, and then compares the edit box with what the
// controller holds. The two may differ until Apply, which is the dialog's IDOK and leaves it open;
// IDCANCEL closes it.
class OnlineExposure : public camdlg_test::CameraDialogTest
{
protected:
    // Pump runs what the destroyed window may have left in the queue while the fixture's
    // controller is still there.
    void TearDown() override
    {
        if (COnlineExposureDlg* d = COnlineExposureDlg::Current()) d->DestroyWindow();
        Pump(10);
        CameraDialogTest::TearDown();
    }
    // 983 is the toolbar's command id. The result is null if no dialog came up.
    COnlineExposureDlg* OpenFromToolbar()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, 983, 0);
        Pump(10);
        return COnlineExposureDlg::Current();
    }
    // Units are codes kept as item data, not row numbers, so the row is looked up: 2 is
    // milliseconds and 3 is seconds. If no row carries the code, nothing is selected. A failed
    // ASSERT here returns from this helper only, not from the calling test.
    static void SelectUnit(COnlineExposureDlg& d, int unit)
    {
        auto* combo = d.Control<QComboBox>(COnlineExposureDlg::IDC_UNIT);
        ASSERT_NE(combo, nullptr);
        fw::CComboBox box(combo);
        for (int i = 0; i < combo->count(); ++i)
            if (box.GetItemData(i) == unit) d.SelectControlItem(COnlineExposureDlg::IDC_UNIT, i);
    }
};

TEST_F(OnlineExposure, TheToolbarOpensOneWindowAndBothExposureCommandsWaitUntilItCloses)
{
    ASSERT_TRUE(UpdateEnables(983));
    // 32777 is the second exposure command. One open dialog must disable both.
    ASSERT_TRUE(UpdateEnables(32777));
    COnlineExposureDlg* dialog = OpenFromToolbar();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSafeHwnd()->windowTitle(), QStringLiteral("Online Exposure"));
    EXPECT_FALSE(UpdateEnables(983));
    EXPECT_FALSE(UpdateEnables(32777));
    dialog->ClickControl(fw::IDCANCEL);
    Pump(10);
    EXPECT_EQ(COnlineExposureDlg::Current(), nullptr);
    EXPECT_TRUE(UpdateEnables(983));
    EXPECT_TRUE(UpdateEnables(32777));
}

TEST_F(OnlineExposure, MillisecondsSwitchedToSecondsShowTheConvertedValueAndApplySendsIt)
{
    // 100 ms shows as "100.00", with two decimals. Switched to seconds it becomes 100 / 1000 =
    // "0.100", with three.
    controller->SetExposureTimeAndUnits(controller, 100.0, 2);
    COnlineExposureDlg* dialog = OpenFromToolbar();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE), QStringLiteral("100.00"));
    SelectUnit(*dialog, 3);
    EXPECT_EQ(dialog->Unit(), 3);
    EXPECT_EQ(dialog->GetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE), QStringLiteral("0.100"));
    EXPECT_EQ(controller->GetExposureUnits(controller), 2) << "nothing sent before Apply";

    // With an empty edit a unit change is ignored.
    dialog->SetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE, QString());
    SelectUnit(*dialog, 2);
    EXPECT_EQ(dialog->Unit(), 3);

    // The typed number is taken in the dialog's unit. The ignored switch to milliseconds left that
    // at 3, so 0.25 must arrive as seconds.
    dialog->SetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE, QStringLiteral("0.25"));
    dialog->ClickControl(fw::IDOK);
    Pump(10);
    EXPECT_EQ(COnlineExposureDlg::Current(), dialog) << "Apply keeps the dialog open";
    EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), 0.25);
    EXPECT_EQ(controller->GetExposureUnits(controller), 3);
}

// Apply never hands the camera a value past its unit's range: the user is told and the box
// shows what the camera holds; the range's ends themselves are taken.
TEST_F(OnlineExposure, ApplyRefusesAValueOutsideTheUnitsRangeAndTheBoxShowsWhatIsHeld)
{
    controller->SetExposureTimeAndUnits(controller, 0.5, 3);
    // The limits are asked of the controller, so the cases below follow whatever range it reports.
    ParamInfo range{};
    ASSERT_TRUE(GetExposureUnitRange(controller, 3, range));
    COnlineExposureDlg* dialog = OpenFromToolbar();
    ASSERT_NE(dialog, nullptr);
    // The two refused values come first, while the camera holds 0.5 s, and then both ends of the
    // range are accepted.
    const struct
    {
        QString typed;
        bool taken;
    } cases[] = {{QString::number(range.maximum * 2), false},
                 {QStringLiteral("-1"), false},
                 {QString::number(range.maximum), true},
                 {QString::number(range.minimum), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Time and text are taken before typing, since a refusal must bring both back to exactly
        // these.
        const double held = controller->GetExposureTime(controller);
        const QString shown = dialog->GetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE);
        // Hides the fixture's message log for this round. The fresh log starts empty, which lets a
        // refusal be checked as exactly one box.
        fw::ScopedMessageBoxPolicy boxes{fw::IDOK};
        dialog->SetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE, c.typed);
        dialog->ClickControl(fw::IDOK);
        Pump(10);
        ASSERT_EQ(COnlineExposureDlg::Current(), dialog);
        if (c.taken) {
            EXPECT_TRUE(boxes.Log().empty());
            // Compared with the number as typed and not with the range itself, because
            // QString::number keeps only six significant digits.
            EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), c.typed.toDouble());
            continue;
        }
        ASSERT_EQ(boxes.Log().size(), 1u);
        EXPECT_TRUE(boxes.Log().back().text.contains(QStringLiteral("Out of Range")))
            << boxes.Log().back().text.toStdString();
        EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), held) << "nothing handed to the camera";
        EXPECT_EQ(controller->GetExposureUnits(controller), 3);
        EXPECT_EQ(dialog->GetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE), shown)
            << "the box shows what is held";
    }
}

TEST_F(OnlineExposure, ApplyRewritesTheNonGatedRecordOnlyWithATypeTwoPulserAndNoGating)
{
    // Stands in for asking a real pulser. Type 0 is reported as a failed read, which covers the
    // case of no usable pulser.
    COnlineExposureDlg::SetPulserTypeReader([](int32_t* type) {
        *type = g_fakePulserType;
        return g_fakePulserType != 0;
    });
    // 7.0 in unit 1 differs in both fields from the 40.0 in unit 2 that Apply would store.
    NonGatedExposure stored;
    stored.exposureTime = 7.0;
    stored.exposureUnits = 1;
    const struct
    {
        int pulserType;
        bool rewritten;
    } cases[] = {{2, true}, {1, false}, {0, false}};
    for (const auto& c : cases) {
        // Stored afresh in each round, because the type-2 round overwrites the record and the next
        // round would start from that.
        ASSERT_TRUE(SaveNonGatedExposure(stored));
        g_fakePulserType = c.pulserType;
        controller->SetExposureTimeAndUnits(controller, 40.0, 2);
        COnlineExposureDlg* dialog = OpenFromToolbar();
        ASSERT_NE(dialog, nullptr);
        dialog->ClickControl(fw::IDOK);
        dialog->ClickControl(fw::IDCANCEL);
        Pump(10);
        NonGatedExposure after;
        ASSERT_TRUE(RestoreNonGatedExposure(&after, true));
        // The two comparisons together want the record wholly new or wholly old. If only the time
        // were rewritten, giving 40.0 in unit 1, one of them would fail for either value of
        // `rewritten`.
        EXPECT_EQ(after.exposureTime == 40.0 && after.exposureUnits == 2, c.rewritten) << c.pulserType;
        EXPECT_EQ(after.exposureTime == 7.0 && after.exposureUnits == 1, !c.rewritten) << c.pulserType;
    }
    // The variable outlives the test, so it goes back to the value that means no pulser.
    g_fakePulserType = 0;
}

TEST_F(OnlineExposure, ApplyThenAnyWayOutEndsTheSetupSessionItBeganExactlyOnce)
{
    // Destroying the window directly goes through neither the button nor WM_CLOSE, so the session
    // must also end on that path.
    const struct
    {
        const char* way;
        std::function<void(COnlineExposureDlg&)> leave;
    } cases[] = {
        {"Close", [](COnlineExposureDlg& d) { d.ClickControl(fw::IDCANCEL); }},
        {"close box", [](COnlineExposureDlg& d) { d.SendMessage(fw::WM_CLOSE, 0, 0); }},
        {"destroyed", [](COnlineExposureDlg& d) { d.DestroyWindow(); }},
    };
    for (const auto& c : cases) {
        // Empties the call log so that the counts cover one opening, one Apply and one way out. A
        // count left over from the round before would spoil them.
        ClearLog();
        COnlineExposureDlg* dialog = OpenFromToolbar();
        ASSERT_NE(dialog, nullptr) << c.way;
        dialog->ClickControl(fw::IDOK);
        c.leave(*dialog);
        Pump(10);
        EXPECT_EQ(COnlineExposureDlg::Current(), nullptr) << c.way;
        // Exactly one begin and one end: Apply in between may neither open a second session nor
        // cause a second end.
        EXPECT_EQ(Calls(ostrel::alias::BeginSetupSessionSlot), 1) << c.way;
        EXPECT_EQ(Calls(ostrel::alias::EndSetupSessionSlot), 1) << c.way;
    }
}

} // namespace

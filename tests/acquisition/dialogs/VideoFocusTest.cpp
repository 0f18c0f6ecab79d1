// The video focus windows in the program: which window "&Video Focus..." opens per
// simulated controller type, the interactive camera operation dialog (zoom, pan,
// exposure slider, labels, STORE and Cancel, script object and recorded lines), the
// interactive operation and hardware LUT dialogs, the video box sheet, and the setup
// sessions every way out balances.
#include "acquisition/dialogs/DlgFocusComplex.h"
#include "acquisition/dialogs/InteractiveOperationDlg.h"
#include "acquisition/dialogs/VBoxFocusSht.h"
#include "automation/macros/MacroDoc.h"
#include "hardware/CommandEnable.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "ui/MacroRecorder.h"

#include <QFile>

namespace {

using namespace program_test;
using namespace ostrel;

// Command ids for the video focus window and the hardware LUT dialog, used both to send the
// command and to ask whether it is enabled.
constexpr unsigned kVideoFocus = 32871;
constexpr unsigned kHardwareLut = 32781;

// The seconds record narrowed to 0.5 .. 10 by 0.25 (a controller of coarse exposures).
int32_t (*g_realInfo)(ControllerFunctionTable*, int32_t, ParamInfo*) = nullptr;
// Takes the place of the controller's GetParamInfo. It calls the real function first and changes
// the answer only if that succeeded, `info` is not null and the seconds record was asked for.
// g_realInfo must therefore be set before this goes into the table, or the first call would go
// through a null pointer.
int32_t CoarseSecondsInfo(ControllerFunctionTable* c, int32_t id, ParamInfo* info)
{
    const int32_t result = g_realInfo(c, id, info);
    if (result && info && id == EXP_SEC_UNITS) {
        info->minimum = 0.5;
        info->maximum = 10.0;
        info->increment = 0.25;
    }
    return result;
}

// Fixture for four kinds of window, each found through its own static accessor. Tests use either
// the base fixture's `controller` or a second one made by UseType. A test that calls UseType
// closes its window first and then calls DropOther, so that no open window outlives its
// controller.
class VideoFocus : public camdlg_test::CameraDialogTest
{
protected:
    // The real GetParamInfo goes back into the table before any window closes; a null g_realInfo
    // means it was never replaced. All four kinds of window are then looked for, since an early
    // exit may have left any of them open.
    void TearDown() override
    {
        ui::OnStopRecording();
        if (g_realInfo) controller->GetParamInfo = g_realInfo;
        g_realInfo = nullptr;
        if (CDlgFocusComplex* d = CDlgFocusComplex::ProgramDialog()) d->DestroyWindow();
        if (CInteractiveOperationDlg* d = CInteractiveOperationDlg::Current()) d->DestroyWindow();
        if (CSelectHardwareLutDlg* d = CSelectHardwareLutDlg::Current()) d->DestroyWindow();
        if (CVBoxFocusSht* s = CVBoxFocusSht::Current()) s->DestroyWindow();
        Pump(10);
        CameraDialogTest::TearDown();
    }
    // SendMessage runs the handler at once, whether or not the command is enabled; Pump then runs
    // what was posted.
    void Command(unsigned id)
    {
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
        Pump(10);
    }
    CDlgFocusComplex* OpenComplex()
    {
        Command(kVideoFocus);
        return CDlgFocusComplex::ProgramDialog();
    }
    // ASSERT needs a void function. On failure it returns from this helper only, and the test goes
    // on but is marked as failed.
    void SetLong(int32_t id, int32_t value) { ASSERT_EQ(controller->SetParam(controller, id, value), 1) << id; }
    int32_t Long(int32_t id)
    {
        int32_t v = 0;
        controller->GetParam(controller, id, &v);
        return v;
    }
    // False for a disabled control and also for an id the dialog does not have.
    bool Enabled(fw::CDialog* d, unsigned id) { return d->GetControl(id) && d->GetControl(id)->isEnabled(); }
    // A second simulated controller of the given type made current.
    ControllerFunctionTable* UseType(int type)
    {
        SetInterfaceCardCount(2);
        if (!SetCurrentController(2)) return nullptr;
        other = CreateController(type);
        return other;
    }
    // Pump comes first so that closing windows finish while their controller exists. The program
    // then goes back to one card with controller 1 current. It does no harm when `other` is null.
    void DropOther()
    {
        Pump(10);
        if (other) DestroyController(other);
        other = nullptr;
        SetCurrentController(1);
        SetInterfaceCardCount(1);
    }

    // The second controller, held from UseType until DropOther and null otherwise.
    ControllerFunctionTable* other = nullptr;
};

TEST_F(VideoFocus, TheMenuOpensTheWindowEachControllerTypeAsksFor)
{
    // The controller type alone decides which window opens. The page count is compared only for
    // the two types that open the sheet, so the zeros elsewhere are never checked.
    const struct
    {
        int type;
        const char* caption; // null: nothing opens and the command stays disabled
        int pages;
    } cases[] = {
        {10, "Interactive Camera Operation", 0}, {5, "Interactive Operation", 0}, {4, "Control Box Focus", 2},
        {11, "Ivora Focus", 1},                  {2, nullptr, 0},
    };
    for (const auto& c : cases) {
        ASSERT_NE(UseType(c.type), nullptr) << c.type;
        EXPECT_EQ(UpdateEnables(kVideoFocus), c.caption != nullptr) << c.type;
        // Sent for type 2 as well, although the command is disabled there: the handler must then
        // open nothing.
        Command(kVideoFocus);
        // Each kind of window is asked for in turn, and the one that is open supplies the widget
        // for the common checks below.
        QWidget* window = nullptr;
        if (auto* d = CDlgFocusComplex::ProgramDialog()) window = d->GetSafeHwnd();
        if (auto* d = CInteractiveOperationDlg::Current()) window = d->GetSafeHwnd();
        if (auto* s = CVBoxFocusSht::Current()) {
            window = s->GetSafeHwnd();
            EXPECT_EQ(s->GetPageCount(), c.pages) << c.type;
            // 32780 is the separate Focus command. It is disabled while the sheet is open and must
            // be enabled again after closing.
            EXPECT_FALSE(UpdateEnables(32780)) << "Focus waits for the sheet";
        }
        if (!c.caption) {
            EXPECT_EQ(window, nullptr) << c.type;
        } else {
            ASSERT_NE(window, nullptr) << c.type;
            EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.caption));
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(UpdateEnables(kVideoFocus)) << c.type;
            // Closed through Qt, as from the title bar, so one call serves all three kinds of
            // window.
            window->close();
            Pump(10);
            EXPECT_EQ(CDlgFocusComplex::ProgramDialog(), nullptr);
            EXPECT_EQ(CInteractiveOperationDlg::Current(), nullptr);
            EXPECT_EQ(CVBoxFocusSht::Current(), nullptr);
            EXPECT_TRUE(UpdateEnables(kVideoFocus)) << c.type;
            EXPECT_TRUE(UpdateEnables(32780)) << c.type;
        }
        DropOther();
    }
}

TEST_F(VideoFocus, ZoomLimitsForceDecimationAndThePanRuleEnablesItsPositions)
{
    // The stored zoom of 3 is beyond this camera's maximum of 2. The dialog falls back to 1, which
    // is 1x, rather than to the nearest allowed value.
    SetLong(EXP_VIDEO_MAX_ZOOM, 2);
    SetLong(EXP_FOCUS_ZOOM, 3);
    CDlgFocusComplex* d = OpenComplex();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Zoom(), 1);
    EXPECT_TRUE(d->IsDlgButtonChecked(CDlgFocusComplex::IDC_ZOOM1));
    EXPECT_FALSE(Enabled(d, CDlgFocusComplex::IDC_ZOOM4));
    EXPECT_FALSE(Enabled(d, CDlgFocusComplex::IDC_ZOOM4_LABEL));
    // SetZoom counts from 0 (0 is 1x, 1 is 2x, 2 is 4x) while Zoom() counts from 1, so SetZoom(1)
    // reads back as 2. That is the top zoom of this camera, which forces focus type 3, decimation,
    // and greys both choices.
    d->SetZoom(1);
    EXPECT_EQ(d->Zoom(), 2);
    EXPECT_EQ(d->FocusType(), 3);
    EXPECT_TRUE(d->IsDlgButtonChecked(CDlgFocusComplex::IDC_DECIMATION));
    EXPECT_FALSE(Enabled(d, CDlgFocusComplex::IDC_BINNING));
    EXPECT_FALSE(Enabled(d, CDlgFocusComplex::IDC_DECIMATION));
    // Calls outside the tables change nothing.
    d->SetZoom(3);
    // 2 is no valid horizontal step and SetZoom(3) is one past 4x, so zoom stays at 2 and panning
    // at 5, the centre.
    d->SetPanning(2, 0);
    EXPECT_EQ(d->Zoom(), 2);
    EXPECT_EQ(d->PanPosition(), 5);
    // The dialog is closed and opened again so that it reads the parameters set next.
    d->SendMessage(fw::WM_COMMAND, CDlgFocusComplex::IDC_CLOSE, 0);
    Pump(10);

    SetLong(EXP_VIDEO_MAX_ZOOM, 3);
    SetLong(EXP_FOCUS_ZOOM, 2);
    SetLong(EXP_FOCUS_PAN, 0);
    // With horizontal panning off, only the middle column of the three-by-three grid stays usable:
    // positions 2, 5 and 8. Positions count from 1 and the button table from 0.
    SetLong(EXP_VIDEO_HORZ_PAN, 0);
    d = OpenComplex();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->PanPosition(), 5) << "outside 1..9 opens at the centre";
    EXPECT_TRUE(Enabled(d, CDlgFocusComplex::IDC_BINNING)) << "2x of a 4x camera keeps both";
    for (int position = 1; position <= 9; ++position)
        EXPECT_EQ(Enabled(d, CDlgFocusComplex::kPanButtons[position - 1]),
                  position == 2 || position == 5 || position == 8)
            << position;
    // From the centre (0, 0), position 5, one step in y leads to position 2, one row of three
    // earlier.
    d->SetPanning(0, 1);
    EXPECT_EQ(d->PanPosition(), 2);
    d->SetZoom(2);
    EXPECT_EQ(d->FocusType(), 3) << "4x always decimates";
    // Horizontal panning is switched on again, as this test had turned it off on the controller.
    SetLong(EXP_VIDEO_HORZ_PAN, 1);
}

TEST_F(VideoFocus, TheExposureSliderMapsFromZeroWhateverTheMinimumAndTheLabelsFollowTheirSliders)
{
    // The real function is saved before the slot is overwritten. Both happen before opening, so
    // that the dialog meets the narrowed range from the start.
    g_realInfo = controller->GetParamInfo;
    controller->GetParamInfo = &CoarseSecondsInfo;
    CDlgFocusComplex* d = OpenComplex();
    ASSERT_NE(d, nullptr);
    fw::CSliderCtrl slider = d->Slider(CDlgFocusComplex::IDC_EXPOSURE_SLIDER);
    EXPECT_EQ(slider.GetRangeMin(), 0);
    // The number of steps comes from the width of the range: (10 - 0.5) / 0.25 = 38.
    EXPECT_EQ(slider.GetRangeMax(), 38);
    // Positions count increments from zero and not from the minimum: 1.5 / 0.25 = 6 and 2.0 / 0.25
    // = 8. 0.3 is kept as typed although it lies under the minimum, and its slider stands at 2,
    // where 0.5 also stands. "2." is accepted as a number still being typed. "1.5x" is refused and
    // keeps 2.0 from the row before, so the order of the rows matters. An empty box gives the
    // minimum, 0.5.
    const struct
    {
        const char* text;
        bool accepted;
        double exposure;
        int position;
    } cases[] = {{"0.3", true, 0.3, 2}, {"1.5", true, 1.5, 6}, {"2.", true, 2.0, 8}, {"1.5x", false, 2.0, 8},
                 {"", true, 0.5, 2}};
    for (const auto& c : cases) {
        const size_t before = boxes.Log().size();
        d->SetDlgItemText(CDlgFocusComplex::IDC_EXPOSURE, QString::fromLatin1(c.text));
        EXPECT_EQ(boxes.Log().size() == before, c.accepted) << c.text;
        EXPECT_DOUBLE_EQ(d->Exposure(), c.exposure) << c.text;
        EXPECT_EQ(slider.GetPos(), c.position) << c.text;
    }
    slider.SetPos(2);
    // The scroll message is sent by hand, with the slider as its LPARAM, as Windows sends it for a
    // trackbar. Position 2 means 2 x 0.25 = 0.5.
    d->SendMessage(fw::WM_HSCROLL, fw::SB_THUMBPOSITION, reinterpret_cast<fw::LPARAM>(d->GetControl(490)));
    EXPECT_DOUBLE_EQ(d->Exposure(), 0.5);

    // The label shows a count derived from the slider, 512 for position 3, while the controller
    // receives the bare position. The offset below works the same way, with 108 shown and 26 sent.
    d->SetScaling(3);
    EXPECT_EQ(d->GetDlgItemText(CDlgFocusComplex::IDC_SCALING_COUNT), QStringLiteral("512"));
    EXPECT_EQ(controller->GetRs170IntensityScaling(controller), 3);
    d->SetOffset(26);
    EXPECT_EQ(d->GetDlgItemText(CDlgFocusComplex::IDC_OFFSET_COUNT), QStringLiteral("108"));
    EXPECT_EQ(controller->GetRs170Offset(controller), 26);
}

TEST_F(VideoFocus, CancelAfterAStoreReturnsEveryOpeningValue)
{
    // The opening values all differ from those set in the dialog further down, so a value that was
    // not restored would show.
    controller->SetExposureTime(controller, 250.0);
    controller->SetExposureUnits(controller, 2);
    controller->SetRs170IntensityScaling(controller, 1);
    controller->SetRs170Offset(controller, 10);
    (controller->*alias::SetComplexVideoMode)(controller, 2);
    (controller->*alias::SetComplexVideoValue)(controller, 7);
    CDlgFocusComplex* d = OpenComplex();
    ASSERT_NE(d, nullptr);
    // The video output is off before the dialog opens and after it closes, so opening switches it
    // on and the last check wants it off again.
    EXPECT_EQ(controller->GetRs170(controller), 1) << "video on while open";
    d->SetExposure(0.5);
    d->SetScaling(4);
    d->SetOffset(40);
    // Emptied after the settings were made, so that the start calls counted below come from STORE.
    ClearLog();
    d->ClickControl(CDlgFocusComplex::IDC_STORE);
    // STORE starts a run that goes on after the click returns. The test waits until no controller
    // is running, with a limit, and then lets the follow-up messages through.
    PumpUntil([] { return !IsAnyControllerRunning(); }, 20000);
    Pump(20);
    // Either way of starting counts, hence the sum.
    EXPECT_GT(Calls(OSTREL_SLOT_StartAcquisition) + Calls(alias::StartContinuousSlot), 0) << "the focus store run";
    // STORE has changed this value from the opening 7 to 30, so it is one more thing Cancel must
    // undo.
    EXPECT_EQ((controller->*alias::GetComplexVideoValue)(controller), 30);
    // Looked up again, since many messages have run since the dialog was opened; it must have
    // stayed open through the store.
    d = CDlgFocusComplex::ProgramDialog();
    ASSERT_NE(d, nullptr);
    d->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
    // The opening state was 250 ms, while the dialog was given 0.5. Time and unit must both come
    // back, as either one alone would mean a different exposure.
    EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), 250.0);
    EXPECT_EQ(controller->GetExposureUnits(controller), 2);
    EXPECT_EQ(controller->GetRs170IntensityScaling(controller), 1);
    EXPECT_EQ(controller->GetRs170Offset(controller), 10);
    EXPECT_EQ((controller->*alias::GetComplexVideoMode)(controller), 2);
    EXPECT_EQ((controller->*alias::GetComplexVideoValue)(controller), 7);
    EXPECT_EQ(controller->GetRs170(controller), 0);
}

TEST_F(VideoFocus, EveryDialogAndWayOutEndsTheSessionItBeganExactlyOnce)
{
    using Leave = std::function<void(fw::CWnd&)>;
    // Every way out is applied to both dialogs. The Close button has a different id in each, so
    // the cast finds out which dialog it is; the other three need no distinction.
    const std::pair<const char*, Leave> ways[] = {
        {"Close", [](fw::CWnd& w) {
             const unsigned id = dynamic_cast<CDlgFocusComplex*>(&w) ? CDlgFocusComplex::IDC_CLOSE
                                                                     : CInteractiveOperationDlg::IDC_CLOSE;
             w.SendMessage(fw::WM_COMMAND, id, 0);
         }},
        {"Cancel", [](fw::CWnd& w) { w.SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0); }},
        {"close box", [](fw::CWnd& w) { w.SendMessage(fw::WM_CLOSE, 0, 0); }},
        {"destroyed", [](fw::CWnd& w) { w.DestroyWindow(); }},
    };
    // Type 10 is the fixture's own controller and opens the camera operation dialog; type 5 needs
    // a second controller and opens the simpler one.
    for (int type : {10, 5}) {
        ControllerFunctionTable* c = type == 10 ? controller : UseType(5);
        ASSERT_NE(c, nullptr);
        for (const auto& [way, leave] : ways) {
            int32_t one = 0;
            // Empties the log of this very controller before opening, so the counts below belong
            // to a single way out.
            callLog(c, &one, 1, 1);
            Command(kVideoFocus);
            // Both branches are cast to the common base so that the expression has one type. A
            // missing dialog stays null and is caught by the next line.
            fw::CWnd* window = type == 10 ? static_cast<fw::CWnd*>(CDlgFocusComplex::ProgramDialog())
                                          : static_cast<fw::CWnd*>(CInteractiveOperationDlg::Current());
            ASSERT_NE(window, nullptr) << type << " " << way;
            // A run and a stop in the middle must not leave behind a session of their own or end
            // the dialog's early.
            window->SendMessage(fw::WM_COMMAND, 708, 0); // RUN
            window->SendMessage(fw::WM_COMMAND, 775, 0); // STOP
            leave(*window);
            Pump(10);
            std::vector<int32_t> log(20000);
            const int n = callLog(c, log.data(), int32_t(log.size()), 0);
            // Only the first n entries were filled in. The rest of the vector is zeros, which
            // would otherwise be counted as calls to slot 0.
            const auto count = [&](int slot) { return int(std::count(log.begin(), log.begin() + n, slot)); };
            EXPECT_EQ(count(alias::BeginSetupSessionSlot), 1) << type << " " << way;
            EXPECT_EQ(count(alias::EndSetupSessionSlot), 1) << type << " " << way;
            EXPECT_TRUE(UpdateEnables(kVideoFocus)) << type << " " << way;
        }
        // Dropped only after all four ways, since they share one controller.
        if (type == 5) DropOther();
    }
}

TEST_F(VideoFocus, InteractiveOperationConvertsOnAUnitChangeAndTheLutDialogKeepsWhatItSet)
{
    ControllerFunctionTable* c = UseType(5);
    ASSERT_NE(c, nullptr);
    c->SetExposureTime(c, 100.0);
    c->SetExposureUnits(c, 2);
    Command(kVideoFocus);
    CInteractiveOperationDlg* d = CInteractiveOperationDlg::Current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetDlgItemText(CInteractiveOperationDlg::IDC_EXPOSURE), QStringLiteral("100.00"));
    // Typed but not sent. The unit change must convert this 250, not the 100 the dialog opened
    // with: 250 ms becomes "0.250" s.
    d->SetDlgItemText(CInteractiveOperationDlg::IDC_EXPOSURE, QStringLiteral("250"));
    fw::CComboBox units = d->ComboBox(CInteractiveOperationDlg::IDC_UNITS);
    // The row for seconds is found by its item data, and -1 left after the loop means the list has
    // no such row.
    int seconds = -1;
    for (int i = 0; i < units.GetCount(); ++i)
        if (units.GetItemData(i) == 3) seconds = i;
    ASSERT_GE(seconds, 0);
    d->SelectControlItem(CInteractiveOperationDlg::IDC_UNITS, seconds);
    EXPECT_EQ(d->GetDlgItemText(CInteractiveOperationDlg::IDC_EXPOSURE), QStringLiteral("0.250"));
    EXPECT_EQ(d->Unit(), 3);
    d->SetDlgItemText(CInteractiveOperationDlg::IDC_EXPOSURE, QString());
    // The box is empty, so there is nothing to convert, and the choice of row 0 is ignored.
    d->SelectControlItem(CInteractiveOperationDlg::IDC_UNITS, 0);
    EXPECT_EQ(d->Unit(), 3) << "an empty box keeps the unit";
    d->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
    // Cancel leaves the controller at the opening 100.0 in unit 2, whatever was typed or
    // converted.
    EXPECT_EQ(c->GetExposureUnits(c), 2);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 100.0);

    // Starts from table 0, so that finding 2 later proves the Set button wrote it.
    c->SetRs170Lut(c, 0);
    ASSERT_TRUE(UpdateEnables(kHardwareLut));
    Command(kHardwareLut);
    CSelectHardwareLutDlg* lut = CSelectHardwareLutDlg::Current();
    ASSERT_NE(lut, nullptr);
    EXPECT_FALSE(UpdateEnables(kHardwareLut));
    EXPECT_EQ(lut->GetDlgItemText(fw::IDCANCEL), QStringLiteral("Cancel"));
    lut->SelectControlItem(CSelectHardwareLutDlg::IDC_LUT, 2);
    lut->ClickControl(CSelectHardwareLutDlg::IDC_SET);
    // Once Set has written the table, the button reads "Close" instead of "Cancel", because
    // leaving no longer takes anything back: the 2 is still there after IDCANCEL.
    EXPECT_EQ(lut->GetDlgItemText(fw::IDCANCEL), QStringLiteral("Close"));
    EXPECT_EQ(c->GetRs170Lut(c), 2);
    lut->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
    EXPECT_EQ(c->GetRs170Lut(c), 2);
    EXPECT_EQ(CSelectHardwareLutDlg::Current(), nullptr);
    EXPECT_TRUE(UpdateEnables(kHardwareLut));
    DropOther();
}

TEST_F(VideoFocus, TheBoxSheetWritesSlidersAndEditsAtOnceAndReloadsAGroup)
{
    ControllerFunctionTable* c = UseType(4);
    ASSERT_NE(c, nullptr);
    Command(kVideoFocus);
    CVBoxFocusSht* sheet = CVBoxFocusSht::Current();
    ASSERT_NE(sheet, nullptr);
    CVBoxFocus* camera = sheet->CameraPage();
    ASSERT_TRUE(camera->IsWindow());
    fw::CSliderCtrl temperature = camera->Slider(1065);
    // 130 steps span -26.0 to 0.0 degrees, which makes 26 / 130 = 0.2 degrees a step. The loop
    // below checks both ends.
    EXPECT_EQ(temperature.GetRangeMax(), 130);
    for (auto [position, text] : {std::pair{0, "-26.0"}, std::pair{130, "0.0"}}) {
        temperature.SetPos(position);
        // The page updates its label from the scroll message, so one is sent after the position is
        // set.
        camera->SendMessage(fw::WM_HSCROLL, fw::SB_THUMBPOSITION, reinterpret_cast<fw::LPARAM>(camera->GetControl(1065)));
        EXPECT_EQ(camera->GetDlgItemText(481), QString::fromLatin1(text));
    }
    camera->SetDlgItemText(463, QStringLiteral("12.34"));
    // The edit is taken over when it loses the focus, so that notification is sent by hand with
    // the control id in the low word and the code in the high word.
    camera->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(463, fw::EN_KILLFOCUS),
                        reinterpret_cast<fw::LPARAM>(camera->GetControl(463)));
    double gain = 0;
    c->GetDoubleParam(c, EXP_CCDGAIN, &gain);
    // The camera receives the full 12.34; only the box is rounded to one decimal, "12.3".
    EXPECT_DOUBLE_EQ(gain, 12.34);
    EXPECT_EQ(camera->GetDlgItemText(463), QStringLiteral("12.3"));
    camera->SetDlgItemText(463, QStringLiteral("12x"));
    camera->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(463, fw::EN_KILLFOCUS),
                        reinterpret_cast<fw::LPARAM>(camera->GetControl(463)));
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("INVALID INPUT !"));
    c->GetDoubleParam(c, EXP_CCDGAIN, &gain);
    // `gain` was read again from the camera, so this shows that the refused text never reached it.
    EXPECT_DOUBLE_EQ(gain, 12.34) << "nothing written";

    // Group B has its own values; A brings 12.34 back.
    camera->ClickControl(CVBoxFocus::IDC_GROUP_B);
    // -1 is neither group, so a read that stored nothing could not pass for one.
    int32_t group = -1;
    c->GetParam(c, EXP_AorB_GROUP, &group);
    EXPECT_EQ(group, 1);
    // The 12.34 went to group A only, so switching to B must reload the box with B's own 10.0.
    EXPECT_EQ(camera->GetDlgItemText(463), QStringLiteral("10.0"));
    camera->ClickControl(CVBoxFocus::IDC_GROUP_A);
    EXPECT_EQ(camera->GetDlgItemText(463), QStringLiteral("12.3"));
    // The sheet has to be gone before DropOther destroys the controller its pages write to.
    sheet->PressButton(CVBoxFocusSht::IDC_CLOSE);
    Pump(10);
    EXPECT_EQ(CVBoxFocusSht::Current(), nullptr);
    DropOther();
}

TEST_F(VideoFocus, AScriptDrivesTheVideoFocusObjectWithoutAWindowShowing)
{
    ClearLog();
    // The script goes through the same steps as a user: set exposure and zoom, run, stop.
    // Releasing the object at the end must also end its setup session, which the counts below
    // confirm.
    ASSERT_TRUE(RunScript(QStringLiteral("Dim F: Set F = CreateObject(\"Pellam32.VideoFocusUI\")\r\n"
                                         "F.SetExposure 0.5\r\nF.SetZoom 1\r\n"
                                         "If Not F.Run Then MsgBox \"no run\"\r\nF.Stop\r\nSet F = Nothing\r\n")));
    EXPECT_EQ(Calls(alias::StartContinuousSlot), 1);
    // A lower bound is enough here: the exposure and the zoom must reach the camera, and further
    // sends are allowed.
    EXPECT_GE(Calls(alias::SetFocusParametersSlot), 2);
    EXPECT_EQ(Calls(alias::BeginSetupSessionSlot), 1);
    EXPECT_EQ(Calls(alias::EndSetupSessionSlot), 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Interactive Camera Operation"));
    // The script's object does not count as the open video focus window, so the menu command stays
    // available.
    EXPECT_TRUE(UpdateEnables(kVideoFocus));
}

TEST_F(VideoFocus, RecordedCloseLinesReplayToTheSameControllerState)
{
    // Fixes the state the recorded lines will describe. The macro numbers zoom from 0 and the
    // parameter from 1, so EXP_FOCUS_ZOOM 1 is recorded as ".SetZoom 0"; focus type 2 is recorded
    // as binning.
    controller->SetRs170Lut(controller, 0);
    controller->SetRs170IntensityScaling(controller, 2);
    SetLong(EXP_VIDEO_MAX_ZOOM, 3);
    SetLong(EXP_FOCUS_ZOOM, 1);
    SetLong(EXP_FOCUS_TYPE, 2);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CDlgFocusComplex* d = OpenComplex();
    ASSERT_NE(d, nullptr);
    d->SetDlgItemText(CDlgFocusComplex::IDC_EXPOSURE, QStringLiteral("0.250"));
    d->SelectControlItem(CDlgFocusComplex::IDC_LUT, 2);
    // The table is written by this button, not by choosing a row, so the click is needed for LUT 2
    // to take effect.
    d->ClickControl(CDlgFocusComplex::IDC_SET_LUT);
    d->ClickControl(CDlgFocusComplex::IDC_CLOSE);
    Pump(10);
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    const QString text = macro->GetText();
    ui::OnStopRecording();
    // The exposure typed as "0.250" is recorded as the plain number 0.25. Settings nobody touched,
    // such as scaling and panning, are recorded too, so a replay does not depend on the state it
    // finds.
    for (const char* line : {"CreateObject(\"Pellam32.VideoFocusUI\")", ".SetExposure 0.25",
                             ".SetScaling 2 ' slider position", ".SetZoom 0 ' 0 = 1x/1 = 2x/2 = 4x",
                             ".SetPanning 0, 0 ' (x,y), center is (0,0)",
                             ".SetBinning True ' true = binning/false = decimation", ".SetLUT 2"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // Nothing was run in this dialog, so the macro must not start or stop the camera.
    EXPECT_FALSE(text.contains(QLatin1String(".Run")));
    EXPECT_FALSE(text.contains(QLatin1String(".Stop")));
    // indexOf gives -1 for a missing text, which would pass as "earlier"; the loop above has
    // already shown that both lines are there.
    EXPECT_LT(text.indexOf(QLatin1String(".SetExposure")), text.indexOf(QLatin1String(".SetLUT")));

    // The table and the exposure are moved away from the recorded values, so that only the replay
    // can bring back 2 and 0.25 s.
    controller->SetRs170Lut(controller, 0);
    controller->SetExposureTime(controller, 1.0);
    ASSERT_TRUE(RunScript(text));
    EXPECT_EQ(controller->GetRs170Lut(controller), 2);
    EXPECT_DOUBLE_EQ(controller->GetExposureTime(controller), 0.25);
    EXPECT_EQ(controller->GetExposureUnits(controller), 3);
}

} // namespace

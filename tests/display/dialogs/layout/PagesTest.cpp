// The pages' own rules, driven through their controls and dispatch methods in the
// modal sheet.
#include "tests/display/dialogs/layout/LayoutFixture.h"

#include "platform/framework/dialogs/Controls.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

using namespace layouttest;

namespace {

// Runs a sheet for the defaults (no window) or the active window, driven by edit.
void RunSheet(bool window, const QString& title, const std::function<void(CDisplayLayout&)>& edit,
              const std::function<void(CDisplayLayout&)>& before = {})
{
    // The sheet is a local, so it and its working copy are gone once RunSheet returns. A test that
    // wants a value of the copy must read it inside edit, while results in the window or the
    // defaults are read afterwards.
    CDisplayLayout sheet(QString(), MainFrame, 0);
    sheet.Init(window ? TRUE : FALSE, nullptr, title);
    // before runs on the initialised sheet ahead of the modal loop, when nothing has been shown
    // yet.
    if (before) before(sheet);
    // The timer is queued before DoModal because DoModal blocks; it fires once the modal loop
    // turns, when the sheet is on screen. The edit has to end with a button press that is
    // accepted, or DoModal does not come back.
    QTimer::singleShot(0, [&] { edit(sheet); });
    sheet.DoModal();
    // Apply is called whichever button ended the loop. The tests that press Cancel count on it
    // leaving the window as it was.
    sheet.Apply();
}

// A stored pair of 0 and 0 stands for the full range, so the page shows 0 and 65535 in place of
// the zeros. Limits entered as equal are pulled apart on the way back, so that the stored range is
// not empty.
TEST_F(LayoutTest, IntensityLimitsBothZeroShowTheFullRangeAndEqualLimitsAreParted)
{
    CGrafState& defaults = *GetGrafState();
    defaults.m_intensity = {0.0, 0.0};
    RunSheet(false, QString(), [](CDisplayLayout& sheet) {
        CLayoutRange& page = Show(sheet, sheet.m_pageRange);
        EXPECT_EQ(page.GetDlgItemText(CLayoutRange::IDC_INTENS_LO), QStringLiteral("0"));
        EXPECT_EQ(page.GetDlgItemText(CLayoutRange::IDC_INTENS_HI), QStringLiteral("65535"));
        // A step of the spin moves by the range's step.
        page.Stepper(CLayoutRange::IDC_INTENS_HI_SPIN)->Step(-1);
        // For the span 0 to 65535 the step is 500, so one step down from 65535 gives 65035.
        EXPECT_EQ(page.GetDlgItemText(CLayoutRange::IDC_INTENS_HI), QStringLiteral("65035"));
        page.SetDlgItemText(CLayoutRange::IDC_INTENS_LO, QStringLiteral("7"));
        page.SetDlgItemText(CLayoutRange::IDC_INTENS_HI, QStringLiteral("7"));
        Press(sheet, fw::IDOK);
    });
    // 7 and 7 were entered: the low limit stays and the high one becomes 7 + 1 = 8.
    EXPECT_DOUBLE_EQ(defaults.m_intensity.low, 7.0);
    EXPECT_DOUBLE_EQ(defaults.m_intensity.high, 8.0);
}

// Multi-frame mode swaps the Y and Z sizes in the working copy and multi-strip mode swaps them
// back. Each result is read after moving on to the cursor page, so the 3D page has been left by
// then.
TEST_F(LayoutTest, SwitchingThe3DModeAndBackRestoresYAndZ)
{
    CSplitFrame* frame = Open("strips.kxd");
    ASSERT_NE(frame, nullptr);
    // Taken by value, because the edits below change the sizes in the working copy and the
    // comparison needs the ones from before.
    const DTriple size = frame->GetDispInfo()->m_dataSize;
    RunSheet(true, frame->GetWindowText(), [&](CDisplayLayout& sheet) {
        CDispInfo& copy = *sheet.GetWorkingCopy();
        CLayoutGeneral& general = Show(sheet, sheet.m_pageGeneral);
        // A click toggles the box, so it is clicked only when it is checked. That leaves automatic
        // selection off whatever the file opened with, before a picture type is picked by hand.
        if (general.IsDlgButtonChecked(CLayoutGeneral::IDC_AUTO_SELECT))
            general.ClickControl(CLayoutGeneral::IDC_AUTO_SELECT);
        general.ClickControl(CLayoutGeneral::IDC_3D);
        CLayout3D& page = Show(sheet, sheet.m_page3D);
        EXPECT_TRUE(page.GetControl(CLayout3D::IDC_MULTI_FRAME)->isEnabled());
        page.ClickControl(CLayout3D::IDC_MULTI_FRAME);
        Show(sheet, sheet.m_pageCursor);
        // The frame count now stands in Y and the strip count in Z, the reverse of the size read
        // from the window.
        EXPECT_DOUBLE_EQ(copy.m_dataSize.y, size.z);
        EXPECT_DOUBLE_EQ(copy.m_dataSize.z, size.y);
        Show(sheet, sheet.m_page3D).ClickControl(CLayout3D::IDC_MULTI_STRIP);
        Show(sheet, sheet.m_pageCursor);
        EXPECT_EQ(copy.m_dataSize, size);
        // Marker spacing 0 becomes 1; the spin reaches at least 2.
        CLayout3D& again = Show(sheet, sheet.m_page3D);
        EXPECT_GE(again.Stepper(CLayout3D::IDC_SPACING_SPIN)->GetRangeMax(), 2);
        again.SetDlgItemText(CLayout3D::IDC_SPACING, QStringLiteral("0"));
        // Hidden lines kept, markers on, Z axis offsets.
        again.CheckDlgButton(CLayout3D::IDC_HIDE_LINES, 0);
        again.CheckDlgButton(CLayout3D::IDC_MARKERS, 1);
        again.SetDlgItemText(CLayout3D::IDC_Z_X, QStringLiteral("-30"));
        Press(sheet, fw::IDOK);
    });
    // Accepting another picture type can replace the window, so events are pumped first and the
    // result is looked up through the window list and not through frame.
    Pump(100);
    ASSERT_EQ(DataWindowList::Count(), 1);
    const CDispInfo& d = *DataWindowList::At(0)->GetDispInfo();
    EXPECT_EQ(d.m_pictureType, PELLAM_3D);
    EXPECT_EQ(d.m_markStep, 1);
    // The field is the inverse of the box: hide lines was unchecked, and the stored value is 1.
    EXPECT_EQ(d.m_hiddenLine, 1);
    EXPECT_EQ(d.m_markCurves, 1);
    EXPECT_EQ(d.m_zOffsetX, -30);
}

// Two colour buttons are pressed while a macro is being recorded, the first dialog cancelled and
// the second accepted. The one recorded line and the unchanged colour 2 show that a cancelled
// dialog leaves no trace.
TEST_F(LayoutTest, ACancelledColourDialogKeepsTheColourAndRecordsNoLine)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    const gdi::COLORREF old = frame->GetDispInfo()->m_colours[2];
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    // The data window is made active after recording has started, so that it is the window the
    // sheet finds when it is initialised for the active one.
    MainFrame->MDIActivate(frame);
    Pump(20);
    RunSheet(true, frame->GetWindowText(), [&](CDisplayLayout& sheet) {
        CLayoutColor& page = Show(sheet, sheet.m_pageColor);
        // Has to be called before the click that opens the colour dialog: the click blocks in the
        // dialog's own loop, and the timer queued here is what answers it from inside that loop.
        auto answer = [](bool accept) {
            // accept is captured by value since the timer fires after answer has returned.
            QTimer::singleShot(0, [accept] {
                auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                if (accept) {
                    dialog->setCurrentColor(QColor(0, 0, 255));
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            });
        };
        answer(false);
        // Button 2264 belongs to colour 2, and button 2260 below to colour 0.
        page.ClickControl(2264);
        EXPECT_EQ(page.GetColor(2), old);
        answer(true);
        page.ClickControl(2260);
        EXPECT_EQ(page.GetColor(0), gdi::RGB(0, 0, 255));
        Press(sheet, fw::IDOK);
    });
    const QStringList lines = Recorded();
    const QStringList colours = lines.filter(QStringLiteral("SetColor"));
    ASSERT_EQ(colours.size(), 1) << lines.join('\n').toStdString();
    // A COLORREF keeps blue in its high byte, so pure blue is 255 * 65536 = 16711680. Only the end
    // of the line is compared, as the line begins with the name of the page variable.
    EXPECT_TRUE(colours[0].endsWith(QStringLiteral(".SetColor 0, 16711680 ' Set normal graph color"))) << colours[0].toStdString();
    EXPECT_EQ(DataWindowList::At(0)->GetDispInfo()->m_colours[0], gdi::RGB(0, 0, 255));
    EXPECT_EQ(DataWindowList::At(0)->GetDispInfo()->m_colours[2], old);
}

// Off puts usage 3 into the working copy, and On brings back the usage the sheet opened with, so 1
// returns to 1. When the sheet opened with 3 already there is no earlier usage to return to, and
// On gives 2.
TEST_F(LayoutTest, CalibrationOffThenOnRestoresTheUsageItOpenedWith)
{
    for (const int opening : {1, 3}) {
        CGrafState& defaults = *GetGrafState();
        // The calibration must be valid for the page to show its calibration controls; the test
        // after this one covers the other case.
        defaults.Calibration().valid = 1;
        defaults.Calibration().usage = opening;
        defaults.Calibration().displayUnit = XW_WAVELENGTH;
        int afterOff = 0, afterOn = 0;
        RunSheet(false, QString(), [&](CDisplayLayout& sheet) {
            CLayoutAxes& page = Show(sheet, sheet.m_pageAxes);
            // isVisibleTo asks whether the control would show if the page did, so the answer does
            // not depend on the state of the page's own parents.
            EXPECT_TRUE(page.GetControl(CLayoutAxes::IDC_CAL_ON)->isVisibleTo(page.GetSafeHwnd()));
            page.ClickControl(CLayoutAxes::IDC_CAL_OFF);
            // Read during the session, because the sheet is cancelled and its working copy goes
            // away with it.
            afterOff = sheet.GetWorkingCopy()->Calibration().usage;
            page.ClickControl(CLayoutAxes::IDC_CAL_ON);
            afterOn = sheet.GetWorkingCopy()->Calibration().usage;
            // Units by the beginning of their text; an unknown text answers False.
            com::Variant result;
            // The call itself succeeds for an unknown unit; the refusal is in the returned
            // Boolean. A caller that looks at the HRESULT alone cannot tell the two cases apart.
            ASSERT_EQ(page.Call(QStringLiteral("SetDisplayUnits"), {com::Variant("xyz")}, &result), com::S_OK);
            EXPECT_EQ(result.BoolVal(), com::VARIANT_FALSE);
            // "REL" is enough to select the relative wavenumber unit, as the beginning of the text
            // decides.
            ASSERT_EQ(page.Call(QStringLiteral("SetDisplayUnits"), {com::Variant("REL")}, &result), com::S_OK);
            EXPECT_NE(result.BoolVal(), com::VARIANT_FALSE);
            EXPECT_EQ(sheet.GetWorkingCopy()->Calibration().displayUnit, XW_RELWAVENUM);
            Press(sheet, fw::IDCANCEL);
        });
        EXPECT_EQ(afterOff, 3);
        EXPECT_EQ(afterOn, opening == 3 ? 2 : opening) << opening;
    }
}

TEST_F(LayoutTest, AWindowWithoutCalibrationHidesTheCalibrationControls)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    // Cleared before the sheet is built, so the page already finds an invalid calibration when it
    // is shown.
    frame->GetDispInfo()->Calibration().valid = 0;
    RunSheet(true, frame->GetWindowText(), [](CDisplayLayout& sheet) {
        CLayoutAxes& page = Show(sheet, sheet.m_pageAxes);
        for (fw::UINT id : {CLayoutAxes::IDC_CAL_ON, CLayoutAxes::IDC_CAL_OFF, CLayoutAxes::IDC_UNITS})
            EXPECT_FALSE(page.GetControl(id)->isVisibleTo(page.GetSafeHwnd())) << id;
        // The axis label is no calibration control: it stays usable and its text still reaches the
        // window.
        page.SetDlgItemText(CLayoutAxes::IDC_X_LABEL, QStringLiteral("Pixels"));
        Press(sheet, fw::IDOK);
    });
    EXPECT_EQ(frame->GetDispInfo()->m_labelX, "Pixels");
}

// The visible box outranks the style combo. Entry 2 is selected first and the box cleared after
// it, and the stored style is 0 all the same.
TEST_F(LayoutTest, CursorVisibleOffGivesStyleOffWhateverTheComboShows)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    RunSheet(true, frame->GetWindowText(), [](CDisplayLayout& sheet) {
        CLayoutCursor& page = Show(sheet, sheet.m_pageCursor);
        page.ComboBox(CLayoutCursor::IDC_STYLE).SetCurSel(2);
        page.CheckDlgButton(CLayoutCursor::IDC_VISIBLE, 0);
        page.ClickControl(CLayoutCursor::IDC_HANDLES_OUTSIDE);
        page.ClickControl(CLayoutCursor::IDC_OUTLINE_SOLID);
        Press(sheet, fw::IDOK);
    });
    const CDispInfo& d = *frame->GetDispInfo();
    EXPECT_EQ(int32_t(d.Cursor().style), 0);
    // Each pair of region choices is exclusive: the outside and solid bits are set, and the next
    // check shows the inside and hatched bits cleared.
    EXPECT_EQ(d.Roi().style & (ROI_RESIZE_OUTSIDE | ROI_SOLID_LINE), ROI_RESIZE_OUTSIDE | ROI_SOLID_LINE);
    EXPECT_EQ(d.Roi().style & (ROI_RESIZE_INSIDE | ROI_HATCHED_BORDER), 0);
}

// Values set by a script pass through the same limits as the spins: a step or frame of 0 becomes
// 1, and a maximum beyond the data becomes the data's count.
TEST_F(LayoutTest, ScriptValuesForSpinsAreKeptInTheirRangeAndNeverZero)
{
    CSplitFrame* frame = Open("strips.kxd");
    ASSERT_NE(frame, nullptr);
    RunSheet(true, frame->GetWindowText(), [](CDisplayLayout& sheet) {
        CLayoutRange& page = Show(sheet, sheet.m_pageRange);
        // Toggled once, and once more if that switched it on, so the page ends with full range off
        // whatever it started with and the range fields can be set one by one.
        page.ClickControl(CLayoutRange::IDC_FULL_RANGE);
        if (page.IsFullRange()) page.ClickControl(CLayoutRange::IDC_FULL_RANGE);
        for (const char* method : {"SetYStep", "SetFrameNum"})
            EXPECT_EQ(page.Call(QString::fromLatin1(method), {com::Variant(std::int32_t(0))}), com::S_OK);
        EXPECT_EQ(page.Call(QStringLiteral("SetMaxY"), {com::Variant(1e9)}), com::S_OK);
        EXPECT_EQ(page.Stepper(CLayoutRange::IDC_Y_STEP_SPIN)->GetPos32(), 1);
        EXPECT_EQ(page.Stepper(CLayoutRange::IDC_FRAME_SPIN)->GetPos32(), 1);
        // The file has 64 strips, so the 1e9 asked for ends at 64.
        EXPECT_EQ(page.Stepper(CLayoutRange::IDC_Y_TO_SPIN)->GetPos32(), 64);
        // The 3D page has not been shown here; its methods still work, as the value lands in the
        // sheet's shared working copy.
        EXPECT_EQ(sheet.m_page3D.Call(QStringLiteral("SetMarkerInterval"), {com::Variant(std::int32_t(0))}), com::S_OK);
        EXPECT_GE(sheet.GetWorkingCopy()->m_markStep, 1);
        Press(sheet, fw::IDOK);
    });
    EXPECT_DOUBLE_EQ(frame->GetDispInfo()->m_dataStep.y, 1.0);
}

// The fields are checked both on OK and on a change of page. A refused field keeps the sheet open
// on its page, so a bad text does not reach the window.
TEST_F(LayoutTest, ATextThatIsNoNumberIsRefusedWithAMessageAndTheSheetStaysOpen)
{
    CSplitFrame* frame = Open("wide.kxd");
    ASSERT_NE(frame, nullptr);
    const double high = frame->GetDispInfo()->m_xAxisHigh;
    // Collects the message boxes raised while it is in scope, so their number and order can be
    // checked at the end.
    fw::ScopedMessageBoxPolicy boxes;
    bool stillOpen = false;
    RunSheet(true, frame->GetWindowText(), [&](CDisplayLayout& sheet) {
        CLayoutRange& page = Show(sheet, sheet.m_pageRange);
        if (page.IsFullRange()) page.ClickControl(CLayoutRange::IDC_FULL_RANGE);
        page.SetDlgItemText(CLayoutRange::IDC_X_TO, QStringLiteral("12x"));
        Press(sheet, fw::IDOK);
        // The first OK was refused, so the modal loop must still be running and the range page
        // must still be the active one.
        stillOpen = sheet.IsInModalLoop();
        EXPECT_EQ(sheet.GetActivePage(), &page);
        // Out of the spin's range is refused too.
        page.SetDlgItemText(CLayoutRange::IDC_X_TO, QStringLiteral("700"));
        page.SetDlgItemText(CLayoutRange::IDC_FRAME, QStringLiteral("9"));
        // X to is valid by now, so the frame alone stops the page change and gives the second
        // message.
        EXPECT_FALSE(sheet.SetActivePage(0));
        // The frame has to be put right before the last OK, or that would be refused too and the
        // sheet would stay open.
        page.SetDlgItemText(CLayoutRange::IDC_FRAME, QStringLiteral("1"));
        Press(sheet, fw::IDOK);
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Log().size(), 2u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("X to: \"12x\" is not a number."));
    // The file has a single frame, hence both bounds are 1.
    EXPECT_EQ(boxes.Log()[1].text, QStringLiteral("The frame must lie between 1 and 1."));
    // Shows that 700 was not the limit the window opened with, so the next check proves a change.
    EXPECT_NE(frame->GetDispInfo()->m_xAxisHigh, high);
    EXPECT_DOUBLE_EQ(frame->GetDispInfo()->m_xAxisHigh, 700.0);
}

TEST_F(LayoutTest, TheBrightnessSliderMovesTheLiveWindowBeforeOk)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    MainFrame->MDIActivate(frame);
    Pump(20);
    // A known start other than the 80 set below, so the reading during the session can only come
    // from the slider.
    frame->GetDispInfo()->SetBrightness(50.0);
    double during = 0.0;
    RunSheet(true, frame->GetWindowText(), [&](CDisplayLayout& sheet) {
        CLayoutImage& page = Show(sheet, sheet.m_pageImage);
        page.Control<QSlider>(CLayoutImage::IDC_BRIGHTNESS)->setValue(80);
        // Read from the window's own settings and not from the working copy, while the sheet is
        // still open.
        during = frame->GetDispInfo()->GetBrightness();
        EXPECT_EQ(page.GetDlgItemText(CLayoutImage::IDC_BRIGHTNESS_TEXT).trimmed(), QStringLiteral("80"));
        Press(sheet, fw::IDOK);
    });
    EXPECT_DOUBLE_EQ(during, 80.0);
    EXPECT_DOUBLE_EQ(frame->GetDispInfo()->GetBrightness(), 80.0);
}

// The two rounds build on each other: the first click turns the window's bar from 1 to 0 without
// saving, the second turns it from 0 to 1 with saving. The defaults read 1 after both, first
// because they were left alone and then because 1 is the value saved.
TEST_F(LayoutTest, BarTogglesWriteTheDefaultsOnlyWhenSavingAsDefault)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    MainFrame->MDIActivate(frame);
    Pump(20);
    CGrafState& defaults = *GetGrafState();
    defaults.m_infoBarOn = 1;
    frame->GetDispInfo()->m_infoBarOn = 1;
    for (const bool save : {false, true}) {
        RunSheet(true, frame->GetWindowText(), [&](CDisplayLayout& sheet) {
            CLayoutGeneral& page = Show(sheet, sheet.m_pageGeneral);
            page.ClickControl(CLayoutGeneral::IDC_INFO_BAR);
            if (save) sheet.GetSaveDefaultButton()->click();
            Press(sheet, fw::IDOK);
        });
        Pump(20);
        const int shown = frame->GetDispInfo()->m_infoBarOn;
        EXPECT_EQ(shown, save ? 1 : 0);
        // isHidden reports the widget's own hidden flag, so the check does not depend on whether
        // the parent windows are on screen.
        EXPECT_EQ(frame->GetInfoBar().widget()->isHidden(), shown == 0);
        EXPECT_EQ(defaults.m_infoBarOn, 1) << save;
    }
}

TEST_F(LayoutTest, ThreeDOfASingleStripSaysSoAndGoesOn)
{
    // 64 pixels, one strip, one frame: too few strips for a 3D picture.
    WriteAll(Path("line.kxd"), RampFile(64, 1, 1));
    CSplitFrame* frame = Open("line.kxd");
    ASSERT_NE(frame, nullptr);
    fw::ScopedMessageBoxPolicy boxes;
    RunSheet(true, frame->GetWindowText(), [&](CDisplayLayout& sheet) {
        CLayoutGeneral& page = Show(sheet, sheet.m_pageGeneral);
        if (page.IsDlgButtonChecked(CLayoutGeneral::IDC_AUTO_SELECT)) page.ClickControl(CLayoutGeneral::IDC_AUTO_SELECT);
        page.ClickControl(CLayoutGeneral::IDC_3D);
        // The message is a notice and no refusal, as the working copy has switched to 3D by the
        // time the click returns.
        EXPECT_EQ(sheet.GetWorkingCopy()->m_pictureType, PELLAM_3D);
        Press(sheet, fw::IDCANCEL);
    });
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("Only 1 Strip Available"));
    EXPECT_EQ(frame->GetDispInfo()->m_pictureType, PELLAM_GRAPH) << "Cancel changes nothing";
}

} // namespace

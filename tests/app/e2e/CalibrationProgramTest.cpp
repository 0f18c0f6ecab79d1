// Calibration in the program: Options > "Calibrate Spectrograph..." fits the
// x axis of an opened spectrum and refuses bad points with the program's texts,
// and "Calibration Mode" turns the calibration's use off.
#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "calibration/CalibDialogs.h"
#include "calibration/CalibrationCommands.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "documents/CalibUnits.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/MacroRecorder.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using namespace program_test;
using CalibrationProgram = ProgramTest;

// Works the calibration dialogs through the main window's menu commands and checks the record that
// ends up in the data window. Command 32773 opens the setup dialog without blocking, and
// OpenCalibrationSetup() then returns it, or null once it has closed; Enter fills its rows from
// Pair texts, and a click on OK fits them. Command 981 opens the usage dialog modally, so the code
// that answers it is queued before the command is sent. The final test records a calibration as a
// macro and replays it on a reopened spectrum.
struct Pair
{
    // Kept as text so that a test can type something that is no number, such as "1x", and can
    // compare the digits shown later exactly.
    const char* pixel;
    const char* value;
};

// Replaces the dialog's points with the given pairs, from row 0 on, and picks the fit; clicking OK
// is left to the caller. The order counts for a polynomial fit alone. There is no bounds check, so
// a caller must not pass more than kPairs pairs.
void Enter(CDlgCalSetup& dlg, std::initializer_list<Pair> pairs, bool polynomial = false, int order = 2)
{
    // Rows from an earlier call would otherwise stay in the fit, as when three pairs are followed
    // by two. Unticking matters as well, because the click below toggles the box and would untick
    // a row that was still ticked.
    for (int i = 0; i < CDlgCalSetup::kPairs; ++i) {
        dlg.SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString());
        dlg.SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString());
        dlg.CheckDlgButton(CDlgCalSetup::IDC_USE0 + i, 0);
    }
    int i = 0;
    for (const Pair& p : pairs) {
        // The controls of a row are found by adding its number to the row 0 identifiers, so those
        // identifiers must stay consecutive.
        dlg.SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString::fromLatin1(p.pixel));
        dlg.SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString::fromLatin1(p.value));
        dlg.ClickControl(CDlgCalSetup::IDC_USE0 + i);
        ++i;
    }
    dlg.ClickControl(polynomial ? CDlgCalSetup::IDC_POLYNOMIAL : CDlgCalSetup::IDC_LINEAR);
    if (polynomial) dlg.SetDlgItemInt(CDlgCalSetup::IDC_ORDER, order);
}

TEST_F(CalibrationProgram, OptionsCalibratesAnOpenedSpectrumAndTheModeButtonTurnsItOff)
{
    // Twelve values, so pixel 12, used as the second calibration point below, is the last one.
    const QString path =
        WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0});
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    window->GetDispInfo()->m_pictureType = PELLAM_GRAPH;

    MainFrame->SendMessage(fw::WM_COMMAND, 32773, 0);
    CDlgCalSetup* dlg = OpenCalibrationSetup();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->GetSafeHwnd()->windowTitle().startsWith(QStringLiteral("Calibration Setup: ")));
    EXPECT_EQ(window->GetDispInfo()->Calibration().usage, CALIB_MANUAL)
        << "opening switches an unused calibration on";

    // Refusals leave the dialog open and the window as it was.
    struct Refusal
    {
        // An initializer_list just refers to its array. The arrays live as long as the table below
        // because its rows are brace-initialised in place; a row built elsewhere and kept could be
        // left with a dangling list.
        std::initializer_list<Pair> pairs;
        bool polynomial;
        const char* message;
    };
    // In turn: one point where a line needs two; two points where order 2 needs three; values
    // going 500, 600, 500, which rise and fall again; and a pixel text that is no number.
    const Refusal refusals[] = {
        {{{"1", "500"}}, false, " Calibration invalid - needs at least 2 data points!"},
        {{{"1", "500"}, {"12", "610"}},
         true,
         " Polynomial order (2) does not match # of data points (2)! Adjust to 1?"},
        {{{"1", "500"}, {"6", "600"}, {"12", "500"}},
         true,
         "Illegal calibration (not monotonic) Check points!"},
        {{{"1", "500"}, {"1x", "610"}}, false, "INVALID INPUT !"},
    };
    for (const Refusal& r : refusals) {
        Enter(*dlg, r.pairs, r.polynomial);
        fw::MessageBoxService::ClearLog();
        // Queued before the click because the box comes up during it. No turns down the offer to
        // lower the order to 1, so the two-point case stays a refusal.
        fw::MessageBoxService::QueueAnswer(fw::IDNO);
        dlg->ClickControl(fw::IDOK);
        // Getting the same pointer back shows that the dialog is still open. This has to be an
        // assertion that stops the test, as the next round types into that dialog.
        ASSERT_EQ(OpenCalibrationSetup(), dlg) << r.message;
        ASSERT_FALSE(boxes.Log().empty()) << r.message;
        EXPECT_EQ(boxes.Log().back().text, QString::fromLatin1(r.message));
    }
    EXPECT_EQ(window->GetDispInfo()->Calibration().valid, 0);

    Enter(*dlg, {{"1", "500"}, {"12", "610"}});
    dlg->ClickControl(fw::IDOK);
    Pump(10);
    EXPECT_EQ(OpenCalibrationSetup(), nullptr) << "OK closes the dialog";
    const CalibRecord& calib = window->GetDispInfo()->Calibration();
    EXPECT_EQ(calib.valid, 1);
    // The two points give a slope of (610 - 500) / (12 - 1) = 10 per pixel and an offset of 490,
    // with pixels counted from 1: 490 + 10 * 1 = 500 and 490 + 10 * 12 = 610.
    EXPECT_NEAR(calib.PixelToUnit(1), 500.0, 1e-9);
    EXPECT_NEAR(calib.PixelToUnit(12), 610.0, 1e-9);
    CPellamDoc* doc = window->GetDataDocument();
    CalibRecord stored;
    // The document keeps its calibration apart from the window's display record, so OK has to
    // reach both.
    doc->ReadCalibration(stored);
    EXPECT_EQ(stored.valid, 1);
    EXPECT_EQ(stored.pairCount, 2);
    EXPECT_NEAR(stored.coeffs[1], 10.0, 1e-9);
    EXPECT_TRUE(doc->IsModified()) << "the calibration waits to be saved";

    // Calibration Mode, answered OFF and OK.
    QTimer::singleShot(0, [] {
        // Runs inside the dialog's own event loop, while the SendMessage below is still waiting. A
        // failed assertion here leaves just this lambda, not the test.
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        for (auto* b : modal->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("OFF")) b->click();
        for (auto* b : modal->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("Auto Spectro")) EXPECT_FALSE(b->isEnabled());
        // OK goes last because it closes the dialog whose buttons the loops above look up.
        for (auto* b : modal->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("OK")) b->click();
    });
    MainFrame->SendMessage(fw::WM_COMMAND, 981, 0);
    EXPECT_EQ(window->GetDispInfo()->Calibration().usage, CALIB_OFF);
}

// Reopened on a calibrated spectrum, the set-up shows each stored pair ticked and counted
// with its value as stored, so a change of units and OK refit the same pairs.
TEST_F(CalibrationProgram, ReopenedTheSetupTicksEachStoredPairWithItsValueAsStored)
{
    // Long enough for the points used here, the highest of which is at pixel 900.
    const QString path = WriteSpectrum(folder, QStringLiteral("raman.kxd"), std::vector<float>(1024, 0.0f));
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    // The values have different numbers of decimals, so a reopened dialog that rounded them to a
    // fixed format would fail the text comparison.
    const Pair pairs[] = {{"100", "530.5282"}, {"300", "560.12345"}, {"600", "610.25"}, {"900", "655.7501"}};
    MainFrame->SendMessage(fw::WM_COMMAND, 32773, 0);
    CDlgCalSetup* dlg = OpenCalibrationSetup();
    ASSERT_NE(dlg, nullptr);
    Enter(*dlg, {pairs[0], pairs[1], pairs[2], pairs[3]}, true, 3);
    dlg->ClickControl(fw::IDOK);
    Pump(10);
    ASSERT_EQ(OpenCalibrationSetup(), nullptr)
        << (boxes.Log().empty() ? "" : boxes.Log().back().text.toStdString());
    // A copy, not a reference: the second OK changes the window's record, and the old one is
    // needed for comparison.
    const CalibRecord first = window->GetDispInfo()->Calibration();
    ASSERT_EQ(first.valid, 1);
    ASSERT_EQ(first.pairCount, 4);

    MainFrame->SendMessage(fw::WM_COMMAND, 32773, 0);
    dlg = OpenCalibrationSetup();
    ASSERT_NE(dlg, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(dlg->IsDlgButtonChecked(CDlgCalSetup::IDC_USE0 + i)) << "pair " << i << " unticked";
        EXPECT_EQ(dlg->GetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i).toStdString(), pairs[i].pixel);
        EXPECT_EQ(dlg->GetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i).toStdString(), pairs[i].value);
    }
    // Row 4 is the first row after the four stored pairs.
    EXPECT_FALSE(dlg->IsDlgButtonChecked(CDlgCalSetup::IDC_USE0 + 4));
    EXPECT_EQ(dlg->GetDlgItemText(CDlgCalSetup::IDC_ENTERED), QStringLiteral("4"));
    // An order 3 polynomial has four coefficients, so it needs 3 + 1 = 4 points, exactly as many
    // as were entered.
    EXPECT_EQ(dlg->GetDlgItemText(CDlgCalSetup::IDC_NEEDED), QStringLiteral("4"));

    fw::CComboBox units = dlg->ComboBox(CDlgCalSetup::IDC_DISPLAY_UNIT);
    // The entry is found by the unit stored with it, so the test doesn't depend on the list's
    // order or wording. Relative wavenumbers are measured from a laser line, so the unit is chosen
    // before that line is filled in.
    for (int i = 0; i < units.GetCount(); ++i)
        if (units.GetItemData(i) == XW_RELWAVENUM) dlg->SelectControlItem(CDlgCalSetup::IDC_DISPLAY_UNIT, i);
    dlg->SetDlgItemText(CDlgCalSetup::IDC_LASER, QStringLiteral("532"));
    const std::size_t before = boxes.Log().size();
    dlg->ClickControl(fw::IDOK);
    Pump(10);
    // The log's last entry is read just when the check fails, which here means that a new box was
    // added, so the log is not empty then.
    EXPECT_EQ(boxes.Log().size(), before) << boxes.Log().back().text.toStdString();
    EXPECT_EQ(OpenCalibrationSetup(), nullptr) << "OK closes the dialog";
    const CalibRecord again = window->GetDispInfo()->Calibration();
    EXPECT_EQ(again.displayUnit, XW_RELWAVENUM);
    EXPECT_EQ(again.laserLine, 532.0);
    EXPECT_EQ(again.pairCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again.pixelVal[std::size_t(i)], first.pixelVal[std::size_t(i)]) << i;
    // The display unit and laser line change how the axis is shown, not the fit. The same pairs
    // must therefore give the same coefficients, compared exactly and without a tolerance.
    for (int i = 0; i < CalibRecord::kCoefficients; ++i)
        EXPECT_EQ(again.coeffs[std::size_t(i)], first.coeffs[std::size_t(i)]) << "coefficient " << i;
}

// The setup dialog's unit lists, chosen as the user chooses: a wavenumber display unit
// takes a laser line; user units as the input unit take a label and no display unit.
TEST_F(CalibrationProgram, TheSetupDialogsUnitListsShowTheControlsTheirUnitTakes)
{
    const QString path =
        WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0});
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    MainFrame->SendMessage(fw::WM_COMMAND, 32773, 0);
    CDlgCalSetup* dlg = OpenCalibrationSetup();
    ASSERT_NE(dlg, nullptr);
    // Selects the entry whose stored unit matches. A unit that is not in the list selects nothing
    // and reports nothing, so the checks after the call have to notice it.
    auto choose = [dlg](fw::UINT list, int32_t unit) {
        fw::CComboBox units = dlg->ComboBox(list);
        for (int i = 0; i < units.GetCount(); ++i)
            if (units.GetItemData(i) == unit) dlg->SelectControlItem(list, i);
    };
    // Visibility is asked relative to the dialog, which tells whether a control itself is hidden,
    // whatever the state of the dialog's own window.
    QWidget* area = dlg->GetSafeHwnd();
    EXPECT_FALSE(dlg->GetControl(CDlgCalSetup::IDC_LASER)->isEnabled()) << "nm takes no laser line";
    choose(CDlgCalSetup::IDC_DISPLAY_UNIT, XW_RELWAVENUM);
    EXPECT_TRUE(dlg->GetControl(CDlgCalSetup::IDC_LASER)->isEnabled());
    choose(CDlgCalSetup::IDC_INPUT_UNIT, XW_POLYNOM);
    EXPECT_FALSE(dlg->GetControl(CDlgCalSetup::IDC_DISPLAY_UNIT)->isVisibleTo(area));
    EXPECT_TRUE(dlg->GetControl(CDlgCalSetup::IDC_LABEL)->isVisibleTo(area));
    dlg->ClickControl(fw::IDCANCEL);
    Pump(10);
    EXPECT_EQ(OpenCalibrationSetup(), nullptr);
}

// The usage dialog of a calibrated window: its caption names the window, the laser line is
// checked as it is typed, "Save as Default" leaves the usage buttons as the usage has them,
// and OK gives the window the laser line typed.
TEST_F(CalibrationProgram, TheUsageDialogNamesTheWindowAndChecksTheLaserLineAsItIsTyped)
{
    const QString path =
        WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0});
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    MainFrame->SendMessage(fw::WM_COMMAND, 32773, 0);
    CDlgCalSetup* setup = OpenCalibrationSetup();
    ASSERT_NE(setup, nullptr);
    // The usage dialog is tested on a calibrated window, so a linear calibration is made first.
    Enter(*setup, {{"1", "500"}, {"12", "610"}});
    setup->ClickControl(fw::IDOK);
    Pump(10);
    ASSERT_EQ(window->GetDispInfo()->Calibration().polynomUnit, XW_WAVELENGTH);
    const QString windowTitle = window->GetSafeHwnd()->windowTitle();

    // Filled in by the lambda through references and checked after the command returns. The
    // controls can't be read at that point, because the dialog has closed.
    QString caption;
    QStringList typedBoxes; // the boxes each typed text brought up
    bool autoEnabled = true, manualChecked = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        auto* dlg = dynamic_cast<CDlgCalUsage*>(fw::CWnd::FromHandlePermanent(modal));
        ASSERT_NE(dlg, nullptr);
        caption = modal->windowTitle();
        fw::CComboBox units = dlg->ComboBox(CDlgCalUsage::IDC_UNIT);
        for (int i = 0; i < units.GetCount(); ++i)
            if (units.GetItemData(i) == XW_RELWAVENUM) dlg->SelectControlItem(CDlgCalUsage::IDC_UNIT, i);
        auto* laser = qobject_cast<QLineEdit*>(dlg->GetControl(CDlgCalUsage::IDC_LASER));
        ASSERT_NE(laser, nullptr);
        EXPECT_TRUE(laser->isEnabled()) << "rel. cm-1 takes a laser line";
        // The field is emptied before the log is cleared, so a box raised by the deletion isn't
        // counted. The keys arrive one at a time: "53x" passes 5 and 3 and is stopped at x, while
        // "532.5" must raise nothing. A box shown twice would be joined with "+" and fail the
        // comparison.
        for (const char* typed : {"53x", "532.5"}) {
            laser->selectAll();
            laser->del();
            fw::MessageBoxService::ClearLog();
            QTest::keyClicks(laser, QString::fromLatin1(typed));
            QStringList shown;
            for (const auto& box : boxes.Log())
                shown << box.text;
            typedBoxes << shown.join(QLatin1Char('+'));
        }
        dlg->ClickControl(CDlgCalUsage::IDC_MANUAL);
        // Clicked twice, so the buttons are read after both clicks; neither may enable the
        // automatic usage or undo the manual choice.
        dlg->ClickControl(CDlgCalUsage::IDC_SAVE_DEFAULT);
        dlg->ClickControl(CDlgCalUsage::IDC_SAVE_DEFAULT);
        autoEnabled = dlg->GetControl(CDlgCalUsage::IDC_AUTO)->isEnabled();
        manualChecked = dlg->IsDlgButtonChecked(CDlgCalUsage::IDC_MANUAL) != 0;
        // Cleared so that the check for an empty log after the dialog covers what OK itself brings
        // up.
        fw::MessageBoxService::ClearLog();
        dlg->ClickControl(fw::IDOK);
    });
    MainFrame->SendMessage(fw::WM_COMMAND, 981, 0);
    EXPECT_EQ(caption, QStringLiteral("Usage: ") + windowTitle);
    // The box comes when the character that is no part of a number is typed, once.
    EXPECT_EQ(typedBoxes, (QStringList{QStringLiteral("INVALID INPUT !"), QString()}));
    EXPECT_FALSE(autoEnabled);
    EXPECT_TRUE(manualChecked);
    EXPECT_TRUE(boxes.Log().empty()) << "OK refused the typed laser line";
    const CalibRecord& calib = window->GetDispInfo()->Calibration();
    EXPECT_DOUBLE_EQ(calib.laserLine, 532.5);
    EXPECT_EQ(calib.displayUnit, XW_RELWAVENUM);
    EXPECT_EQ(calib.usage, CALIB_MANUAL);
}

// Calibrates while a macro is being recorded, discards the document, opens the same file again and
// runs the macro on the new window. The new window's record is reset before the run, so a match
// with the recorded one can come from the replay alone.
TEST_F(CalibrationProgram, ARecordedCalibrationReplayedOnAFreshWindowGivesTheSameRecord)
{
    const QString path =
        WriteSpectrum(folder, QStringLiteral("spectrum.kxd"), {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0});
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    // The calibration command works on the active data window, so this window is activated again
    // once recording has started.
    MainFrame->MDIActivate(window);
    Pump(10);
    MainFrame->SendMessage(fw::WM_COMMAND, 32773, 0);
    CDlgCalSetup* dlg = OpenCalibrationSetup();
    ASSERT_NE(dlg, nullptr);
    // The slope drops from 60 / 5 = 12 per pixel to 50 / 6, about 8.3, so the order 2 curve bends
    // but still rises from pixel 1 to 12 and passes the monotonic check.
    Enter(*dlg, {{"1", "500"}, {"6", "560"}, {"12", "610"}}, true, 2);
    dlg->ClickControl(fw::IDOK);
    Pump(10);
    // Stopped before the document is closed and reopened, so those steps stay out of the macro.
    ui::OnStopRecording();
    // Copied by value, because the window that owns the record goes away with its document.
    const CalibRecord recorded = window->GetDispInfo()->Calibration();
    ASSERT_EQ(recorded.valid, 1);

    // The new calibration leaves the document modified. Answering No to the question about saving
    // keeps the file uncalibrated for the second opening.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    window->GetDataDocument()->OnCloseDocument();
    Pump(20);
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* fresh = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(fresh, nullptr);
    // Whatever the window starts with, the replay sets the recorded calibration.
    fresh->GetDispInfo()->Calibration() = CalibRecord::MakeFresh();

    const QString text = macro->GetText();
    EXPECT_TRUE(com::SUCCEEDED(macro->RunMacro())) << text.toStdString();
    Pump(20);
    const CalibRecord replayed = fresh->GetDispInfo()->Calibration();
    EXPECT_EQ(replayed.valid, 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CreateObject(\"Pellam32.CalibObj\")"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(".SetCalibration "))) << text.toStdString();
    EXPECT_EQ(replayed.pairCount, recorded.pairCount);
    EXPECT_EQ(replayed.order, recorded.order);
    EXPECT_EQ(replayed.usage, recorded.usage);
    EXPECT_EQ(replayed.displayUnit, recorded.displayUnit);
    // The recorded numbers pass through the macro's text, so the coefficients are compared with a
    // small tolerance instead of exactly.
    for (int i = 0; i < CalibRecord::kCoefficients; ++i)
        EXPECT_NEAR(replayed.coeffs[std::size_t(i)], recorded.coeffs[std::size_t(i)], 1e-9) << i;
}

} // namespace

// The "Detector Temperature" dialog in the program: menu and toolbar ids, the
// half-degree set point, the refresh of the current line, overheating, balanced
// setup sessions, recorded lines and the "Pellam32.TemperatureUI" script object.
#include "acquisition/dialogs/DlgTemp430.h"
#include "automation/macros/MacroDoc.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "ui/MacroRecorder.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

namespace {

using namespace program_test;

// Fixture for the temperature dialog. Tests drive it from the menu, by typed keys or from a
// script, and judge it by the target temperature the simulated controller ends up with.
// ProgramDialog() gives only the window opened by the program's own commands; a dialog made by a
// script does not appear there.
class TemperatureDialog : public camdlg_test::CameraDialogTest
{
protected:
    // Recording is stopped first, so that closing a leftover dialog here adds nothing to a macro.
    // The dialog then goes before the controller it works on.
    void TearDown() override
    {
        ui::OnStopRecording();
        if (CDlgTemp430* d = CDlgTemp430::ProgramDialog()) d->DestroyWindow();
        Pump(10);
        CameraDialogTest::TearDown();
    }
    // The default id is the menu's; the toolbar's 32974 can be passed instead.
    CDlgTemp430* OpenFromMenu(unsigned id = 32837)
    {
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
        Pump(10);
        return CDlgTemp430::ProgramDialog();
    }
};

// A plain TEST: the parser is a static function and needs neither the program nor a controller.
TEST(TemperatureSetPoint, TypedTextsRoundToTheNearestHalfDegreeAwayFromZero)
{
    // The result counts half degrees, so the text is doubled and rounded: 12.3 gives 24.6 and so
    // 25, -12.2 gives -24.4 and so -24, and 7.25 gives 14.5, where the tie goes away from zero to
    // 15. Half-typed texts are accepted, "-" as 0 and "5-" as 5 degrees. Letters are refused, the
    // exponent in "1e9" included.
    const struct
    {
        const char* text;
        bool accepted;
        int halfDegrees;
    } cases[] = {
        {"12.3", true, 25}, {"-12.3", true, -25}, {"-12.2", true, -24}, {"7.25", true, 15},
        {"5-", true, 10},   {"-", true, 0},       {"12.", true, 24},    {"abc", false, 0},
        {"5x", false, 0},   {"1e9", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -999, so an accepted text whose result was never stored would be noticed.
        int half = -999;
        EXPECT_EQ(CDlgTemp430::ParseHalfDegrees(QString::fromLatin1(c.text), half), c.accepted) << c.text;
        // For a refused text only the return value matters; the content of `half` is left open.
        if (c.accepted) {
            EXPECT_EQ(half, c.halfDegrees) << c.text;
        }
    }
}

TEST_F(TemperatureDialog, MenuAndToolbarOpenOneWindowAndBothCommandsWaitUntilItCloses)
{
    // Each id opens the dialog once, and both commands must be enabled again before the second
    // round begins.
    for (unsigned id : {32837u, 32974u}) {
        ASSERT_TRUE(UpdateEnables(32837)) << id;
        ASSERT_TRUE(UpdateEnables(32974)) << id;
        CDlgTemp430* dialog = OpenFromMenu(id);
        ASSERT_NE(dialog, nullptr) << id;
        EXPECT_TRUE(dialog->GetSafeHwnd()->isVisible());
        EXPECT_FALSE(UpdateEnables(32837));
        EXPECT_FALSE(UpdateEnables(32974));
        // The message is sent although the command is disabled, so the handler itself has to keep
        // to the one window.
        MainFrame->SendMessage(fw::WM_COMMAND, 32974, 0);
        EXPECT_EQ(CDlgTemp430::ProgramDialog(), dialog) << "one window";
        dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        Pump(10);
        EXPECT_EQ(CDlgTemp430::ProgramDialog(), nullptr);
        EXPECT_TRUE(UpdateEnables(32837));
        EXPECT_TRUE(UpdateEnables(32974));
    }
}

TEST_F(TemperatureDialog, OpensOnTheSetPointWithTheControllersRangeAndSendsTypedHalfDegrees)
{
    controller->SetTargetTemperature(controller, -20.0);
    CDlgTemp430* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    // The stepper works in half degrees, so its positions are twice the temperature: -120 gives
    // -240, 30 gives 60, and the set point of -20 gives -40.
    fw::CSpinStepper* spin = dialog->Stepper(CDlgTemp430::IDC_SETPOINT_STEP);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetRangeMin(), -240); // the simulated range -120 .. 30 degrees
    EXPECT_EQ(spin->GetRangeMax(), 60);
    EXPECT_EQ(spin->GetPos32(), -40);
    EXPECT_EQ(dialog->GetDlgItemText(CDlgTemp430::IDC_SETPOINT), QStringLiteral("-20.0"));

    dialog->SetDlgItemText(CDlgTemp430::IDC_SETPOINT, QStringLiteral("-12.3"));
    // -12.3 is -24.6 half degrees, rounded to -25, which is -12.5 degrees. The stepper follows the
    // typed text at once; the controller waits for the button.
    EXPECT_DOUBLE_EQ(dialog->SetPointToSend(), -12.5);
    EXPECT_EQ(spin->GetPos32(), -25);
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -20.0) << "typing sends nothing";
    dialog->ClickControl(CDlgTemp430::IDC_SET_TEMP);
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -12.5);
    EXPECT_EQ(dialog->GetDlgItemText(CDlgTemp430::IDC_SETPOINT), QStringLiteral("-12.5"))
        << "once sent, the box shows the set point kept, not what was typed";

    // A text that is not a number is refused and changes nothing.
    const size_t before = boxes.Log().size();
    dialog->SetDlgItemText(CDlgTemp430::IDC_SETPOINT, QStringLiteral("1x"));
    ASSERT_GT(boxes.Log().size(), before);
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("INVALID INPUT !"));
    // The refused text leaves the last accepted value in force, so a later send would still use
    // -12.5.
    EXPECT_DOUBLE_EQ(dialog->SetPointToSend(), -12.5);

    // Cancel does not write the opening set point back.
    dialog->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -12.5);
}

TEST_F(TemperatureDialog, ATargetOutsideTheRangeIsRefusedWithTheRangeNamed)
{
    controller->SetTargetTemperature(controller, -20.0);
    CDlgTemp430* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    auto* box = qobject_cast<QLineEdit*>(dialog->GetControl(CDlgTemp430::IDC_SETPOINT));
    ASSERT_NE(box, nullptr);
    // The simulated range is -120 .. 30 degrees.
    for (const char* text : {"-500", "31"}) {
        // Real key strokes are used here, so the dialog sees every intermediate text, such as the
        // lone "-" at the start of "-500". Ctrl+A selects the old text so that the first key
        // replaces it.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(text));
        // Taken after the typing, so the one extra box counted below belongs to the button.
        const size_t before = boxes.Log().size();
        dialog->ClickControl(CDlgTemp430::IDC_SET_TEMP);
        ASSERT_EQ(boxes.Log().size(), before + 1) << text;
        EXPECT_EQ(boxes.Log().back().text,
                  QStringLiteral("Temperature Out Of Range!  Valid Input Must Be Between -120.0 and +30.0"))
            << text;
        EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -20.0) << text;
        // The dialog stays open on the refused value, selected for correcting.
        EXPECT_EQ(CDlgTemp430::ProgramDialog(), dialog) << text;
        EXPECT_EQ(box->text(), QString::fromLatin1(text));
        // With the refused text selected, the next key typed replaces it.
        EXPECT_EQ(box->selectedText(), QString::fromLatin1(text));
    }
    // A target inside the range goes out without a word.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("-120"));
    const size_t before = boxes.Log().size();
    dialog->ClickControl(CDlgTemp430::IDC_SET_TEMP);
    EXPECT_EQ(boxes.Log().size(), before);
    // -120 is the lower limit itself, so the ends belong to the range.
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -120.0);
}

TEST_F(TemperatureDialog, TheTimerRedrawsALockedLineOnlyWhenItChangesAReadRedrawsItAlways)
{
    // With this switch on, the simulator reports a temperature settled at the target, which the
    // dialog shows as "Locked". It is set before opening because the first line is checked
    // straight away.
    setFault(controller, OSTREL_FAULT_SETTLED_TEMPERATURE, 1);
    controller->SetTargetTemperature(controller, -30.0);
    CDlgTemp430* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    const QString locked = QStringLiteral("Current Temperature:  Locked");
    EXPECT_EQ(dialog->GetDlgItemText(CDlgTemp430::IDC_CURRENT), locked);
    // A foreign text in the line shows whether it was redrawn. ReadTemperature(true), the timer's
    // way in, sees the same locked state and leaves the text alone, while the read button writes
    // the line anew.
    dialog->SetDlgItemText(CDlgTemp430::IDC_CURRENT, QStringLiteral("scribble"));
    dialog->ReadTemperature(true);
    EXPECT_EQ(dialog->GetDlgItemText(CDlgTemp430::IDC_CURRENT), QStringLiteral("scribble"));
    dialog->ClickControl(CDlgTemp430::IDC_READ_TEMP);
    EXPECT_EQ(dialog->GetDlgItemText(CDlgTemp430::IDC_CURRENT), locked);

    // Away from the set point the line shows the signed reading.
    setFault(controller, OSTREL_FAULT_SETTLED_TEMPERATURE, 0);
    // The target is now positive while the line must show a minus sign, so a dialog that printed
    // the target instead of the reading would fail.
    controller->SetTargetTemperature(controller, 10.0);
    dialog->ReadTemperature(true);
    EXPECT_TRUE(dialog->GetDlgItemText(CDlgTemp430::IDC_CURRENT).startsWith(QStringLiteral("Current Temperature:  -")))
        << dialog->GetDlgItemText(CDlgTemp430::IDC_CURRENT).toStdString();
    setFault(controller, OSTREL_FAULT_SETTLED_TEMPERATURE, 0);
}

TEST_F(TemperatureDialog, OnlyAKindTwoDetectorBelowMinus100ShowsTheOverheatText)
{
    const QString overheated = QStringLiteral(
        "Detector Overheated!  Consult operations manual or contact QV Technical Support if problem persists.");
    // A second controller can be selected only once the program counts two cards, hence this
    // order.
    SetInterfaceCardCount(2);
    ASSERT_TRUE(SetCurrentController(2));
    // Type 16 at -110 is the one overheated case. Type 16 at -90 shows that the limit matters, and
    // type 10 at -110 that the detector matters.
    const struct
    {
        int type;
        double reading;
        bool overheated;
    } cases[] = {{16, -110.0, true}, {16, -90.0, false}, {10, -110.0, false}};
    for (const auto& c : cases) {
        ControllerFunctionTable* sim = CreateController(c.type);
        ASSERT_NE(sim, nullptr);
        // A new simulated controller is made in every round, so its switch has to be set each
        // time. Once settled, the reading equals the target, and so the target below chooses the
        // reading. Both come before opening, since the line is checked right after.
        setFault(sim, OSTREL_FAULT_SETTLED_TEMPERATURE, 1);
        sim->SetTargetTemperature(sim, c.reading);
        CDlgTemp430* dialog = OpenFromMenu();
        ASSERT_NE(dialog, nullptr) << c.type;
        EXPECT_EQ(dialog->GetDlgItemText(CDlgTemp430::IDC_CURRENT) == overheated, c.overheated)
            << c.type << " " << c.reading;
        // The dialog is closed and its messages are run before the controller it talks to is
        // destroyed.
        dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        Pump(10);
        DestroyController(sim);
    }
    // Card count and current controller belong to the whole program, so both are put back for the
    // tests that follow.
    SetCurrentController(1);
    SetInterfaceCardCount(1);
}

TEST_F(TemperatureDialog, EveryWayOutEndsTheSetupSessionItBeganExactlyOnce)
{
    // OK, Cancel and the close box go through the dialog's message handling; DestroyWindow called
    // directly skips those handlers and must still end the session.
    const struct
    {
        const char* way;
        std::function<void(CDlgTemp430&)> leave;
    } cases[] = {
        {"OK", [](CDlgTemp430& d) { d.SendMessage(fw::WM_COMMAND, fw::IDOK, 0); }},
        {"Cancel", [](CDlgTemp430& d) { d.SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0); }},
        {"close box", [](CDlgTemp430& d) { d.SendMessage(fw::WM_CLOSE, 0, 0); }},
        {"destroyed", [](CDlgTemp430& d) { d.DestroyWindow(); }},
    };
    for (const auto& c : cases) {
        // Each round counts from an empty log; otherwise the second way out would already find two
        // begins.
        ClearLog();
        CDlgTemp430* dialog = OpenFromMenu();
        ASSERT_NE(dialog, nullptr) << c.way;
        c.leave(*dialog);
        Pump(10);
        EXPECT_EQ(CDlgTemp430::ProgramDialog(), nullptr) << c.way;
        EXPECT_EQ(Calls(ostrel::alias::BeginSetupSessionSlot), 1) << c.way;
        EXPECT_EQ(Calls(ostrel::alias::EndSetupSessionSlot), 1) << c.way;
    }
}

TEST_F(TemperatureDialog, RecordedSetTempAndOkReplayToTheSameSetPoint)
{
    controller->SetTargetTemperature(controller, 0.0);
    // Recording starts before the dialog opens, so that all of its work falls inside the recorded
    // stretch.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CDlgTemp430* dialog = OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    dialog->SetDlgItemText(CDlgTemp430::IDC_SETPOINT, QStringLiteral("-12.3"));
    dialog->ClickControl(CDlgTemp430::IDC_SET_TEMP);
    dialog->ClickControl(fw::IDOK);
    Pump(10);
    // The document and its text are fetched while recording is still on, because they are looked
    // up through the recorder.
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    const QString text = macro->GetText();
    ui::OnStopRecording();
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -12.5);
    // The macro keeps -12.3 as typed, not the -12.5 that was sent, so a replay rounds it again and
    // reaches the same value. The waiting loop is recorded with leading apostrophes, which
    // VBScript takes as comments.
    for (const char* line :
         {"CreateObject(\"Pellam32.TemperatureUI\")", ".SetTemp -12.3 ' set detector temperature",
          "' uncomment these lines to wait for the temperature to lock, but beware of an infinite loop",
          "' While Not CBool(ExpVB.GetParam(EXP_TEMP_STATUS))", "' Wend"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();

    // The recorded lines, run as a macro, send the same set point again.
    controller->SetTargetTemperature(controller, 5.0);
    const QString path = folder.filePath(QStringLiteral("temp.vbs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing writes out the buffered text; the macro is then read from disk.
    file.close();
    EXPECT_TRUE(MainFrame->RunMacroFile(path));
    Pump(20);
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -12.5);
    EXPECT_EQ(CDlgTemp430::ProgramDialog(), nullptr) << "a script's dialog is not the menu's";
}

TEST_F(TemperatureDialog, AScriptsTemperatureObjectSendsTheRoundedSetPointWithoutAWindowShowing)
{
    controller->SetTargetTemperature(controller, 0.0);
    ClearLog();
    const QString path = folder.filePath(QStringLiteral("script.vbs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "Set T = Nothing" releases the object, which lets the session it began end before the counts
    // are compared.
    file.write("Dim T: Set T = CreateObject(\"Pellam32.TemperatureUI\")\r\nT.SetTemp -12.3\r\nSet T = Nothing\r\n");
    file.close();
    EXPECT_TRUE(MainFrame->RunMacroFile(path));
    Pump(20);
    EXPECT_DOUBLE_EQ(controller->GetTargetTemperature(controller), -12.5);
    // Only the balance is asked for here, not a particular number of sessions.
    EXPECT_EQ(Calls(ostrel::alias::BeginSetupSessionSlot), Calls(ostrel::alias::EndSetupSessionSlot));
    // A hidden window with this title is allowed. The test fails only if one is visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Detector Temperature"));
}

} // namespace

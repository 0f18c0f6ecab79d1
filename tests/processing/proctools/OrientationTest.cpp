// Image orientation in the program: the eight codes of a 4 x 3 ramp against tables worked
// out by hand (rotation turns the picture so that the last column becomes the first row;
// reverse then mirrors the result's x, flip its y), a rotated sub-range, a range past the file
// refused with its message, the script object's DocFile, and the menu dialog's lines.
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "processing/ProcessDefaults.h"
#include "processing/ProcessOrient.h"
#include "tests/automation/RunScript.h"
#include "tests/processing/proctools/ProcToolsFixture.h"
#include "ui/MacroRecorder.h"

namespace {

using namespace program_test;

// Runs the orientation dialog class CProcessOrient on small generated files and compares the
// pixels, parameters, messages and recorded macro text it yields. The fixture writes a ramp file
// before each test, and the message boxes logged by the base class are read back as text. Some
// tests build the dialog directly and follow a set order: ReadInput, then the range and option
// fields, then TakeOutputName, then Process. Others open a document first, start the dialog from
// the main window, and work its controls by messages or simulated typing and clicks. One goes
// through a script instead and lets the script itself check the result.
class Orientation : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Stored before any dialog is built, so that the setting is in place by the time a test
        // names an output file.
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        // Each pixel holds its own index, counted along the rows from 0, so a value tells where it
        // came from: 6 is the third pixel of the second row. No two pixels are equal, so any
        // misplaced pixel shows up in a comparison.
        ramp = WriteFile(folder, QStringLiteral("ramp.kxd"), 4, 3, 1, X_UINT16, [](int, int i) { return i; });
    }
    // Builds a fresh list from the log on each call, in logged order, so a caller sees boxes
    // raised since its last call. The log isn't cleared, so a match may come from any earlier step
    // of the same test.
    QStringList Messages() const
    {
        QStringList texts;
        for (const auto& r : boxes.Log()) texts << r.text;
        return texts;
    }
    QString ramp;
};

TEST_F(Orientation, TheEightCodesTurnTheRampAsTheTablesSay)
{
    struct Case
    {
        bool rotate, reverse, flip;
        // The code is the sum of the options: rotate adds 1, reverse 2 and flip 4. Rotate with
        // flip is therefore 5. The width is 3 for the odd codes, because a turned 4 x 3 picture is
        // 3 wide and 4 high.
        int32_t code, width;
        std::vector<double> want;
    };
    // Code 5 worked through: turning gives the rows 3 7 11, 2 6 10, 1 5 9, 0 4 8, and the flip
    // then reverses the order of the rows, so 0 4 8 comes first. Flipping before turning would
    // give the table of code 3 instead, so the table also fixes the order of the steps.
    const Case cases[] = {
        {false, false, false, 0, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {true, false, false, 1, 3, {3, 7, 11, 2, 6, 10, 1, 5, 9, 0, 4, 8}},
        {false, true, false, 2, 4, {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8}},
        {true, true, false, 3, 3, {11, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0}},
        {false, false, true, 4, 4, {8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}},
        {true, false, true, 5, 3, {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}},
        {false, true, true, 6, 4, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {true, true, true, 7, 3, {8, 4, 0, 9, 5, 1, 10, 6, 2, 11, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // A new dialog for each case keeps the options and ranges of one case out of the next, and
        // the code in the output name keeps the files apart.
        CProcessOrient dialog(nullptr, nullptr);
        ASSERT_TRUE(dialog.ReadInput(ramp));
        dialog.rotate = c.rotate;
        dialog.reverse = c.reverse;
        dialog.flip = c.flip;
        const QString out = folder.filePath(QStringLiteral("turned%1.kxd").arg(c.code));
        ASSERT_TRUE(dialog.TakeOutputName(out, false));
        CPellamDoc* result = dialog.Process();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(OpenPixels(out), c.want);
        // Neither start value is a right answer in any case, so a GetParam that leaves its
        // variable untouched can't pass.
        int32_t x = 0, geometric = -1;
        result->GetParam(DM_XDIM, x);
        result->GetParam(DM_GEOMETRIC, geometric);
        EXPECT_EQ(x, c.width);
        EXPECT_EQ(geometric, c.code);
    }
}

TEST_F(Orientation, ARotatedSubRangeIsTheRegionTurned)
{
    CProcessOrient dialog(nullptr, nullptr);
    ASSERT_TRUE(dialog.ReadInput(ramp));
    // Range fields count from 1 and include both ends. Only two are changed, after ReadInput has
    // set the range to the whole file: columns 2 to 4 of rows 1 to 2, which is 3 x 2 pixels before
    // the turn and 2 x 3 after it.
    dialog.inX0 = 2;
    dialog.inY1 = 2;
    dialog.rotate = true;
    const QString out = folder.filePath(QStringLiteral("part.kxd"));
    ASSERT_TRUE(dialog.TakeOutputName(out, false));
    ASSERT_NE(dialog.Process(), nullptr);
    // The region 1 2 3 / 5 6 7 turned.
    EXPECT_EQ(OpenPixels(out), (std::vector<double>{3, 7, 2, 6, 1, 5}));
}

TEST_F(Orientation, ARangePastTheFileIsRefusedAndReset)
{
    CProcessOrient dialog(nullptr, nullptr);
    ASSERT_TRUE(dialog.ReadInput(ramp));
    // The output name is still accepted below, since the range isn't checked until Process runs.
    dialog.inX1 = 600;
    const QString out = folder.filePath(QStringLiteral("never.kxd"));
    ASSERT_TRUE(dialog.TakeOutputName(out, false));
    EXPECT_EQ(dialog.Process(), nullptr);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Invalid Ending X Value: 600 (Range: 1 - 4)")))
        << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialog.inX1, 4u) << "the field is reset to the size";
    // A refused run must leave nothing behind, neither an open document nor a file on disk.
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(out), nullptr);
    EXPECT_FALSE(QFile::exists(out));
    // The input itself as output is refused.
    EXPECT_FALSE(dialog.TakeOutputName(ramp, false));
    EXPECT_TRUE(Messages().contains(QStringLiteral("Input File And Output File Cannot Be The Same")));
}

TEST_F(Orientation, AScriptFlipsIntoFloatAndGetsTheResultAsADocFile)
{
    const QString out = folder.filePath(QStringLiteral("flipped.kxd"));
    // The checks run inside the script, each with its own error number to tell which one failed.
    // GetPixel takes frame, row and column from 1: after the flip the first row starts with 8, and
    // the last pixel of row 3 is 3, the end of the old first row. Both paths go in through a
    // single arg call, so a "%2" inside the first path wouldn't be replaced.
    const QString script = QStringLiteral("Dim d, doc: Set d = CreateObject(\"Pellam32.ProcOrientUI\")\r\n"
                                          "d.InputFileName \"%1\"\r\n"
                                          "d.OutputFileName \"%2\"\r\n"
                                          "d.FlipCheck True\r\n"
                                          "d.OutputDataType \"FLOAT\"\r\n"
                                          "Set doc = d.ProcessRun\r\n"
                                          "If doc.GetParam(DM_DATATYPE) <> X_FLOAT Then Err.Raise 1001, , \"type\"\r\n"
                                          "If doc.GetPixel(1, 1, 1) <> 8 Or doc.GetPixel(1, 3, 4) <> 3 Then Err.Raise 1002\r\n"
                                          "If doc.GetParam(DM_GEOMETRIC) <> 4 Then Err.Raise 1003, , \"geometric\"\r\n")
                               .arg(ramp, out);
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(script, &shown), com::S_OK) << shown.toStdString();
}

TEST_F(Orientation, TheMenuDialogRecordsItsLines)
{
    ASSERT_NE(app->OpenDocumentFile(ramp), nullptr);
    Pump(20);
    // Recording has to begin before the dialog is opened and run, because the text compared at the
    // end is what was recorded in between.
    ui::ResetRecorderStateForTests();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CSplitFrame* window = nullptr;
    // Walks the open windows until the first null and keeps the last one found, which is then
    // activated so that the dialog starts from it.
    for (int n = 0; CSplitFrame* w = GetDataWindowAt(n); ++n) window = w;
    ASSERT_NE(window, nullptr);
    MainFrame->MDIActivate(window);
    Pump(10);
    MainFrame->SendMessage(fw::WM_COMMAND, CProcessOrient::kCommand, 0);
    Pump(10);
    // The cast gives null both when no dialog was opened and when the pointer holds another type,
    // so one check covers both.
    auto* dialog = dynamic_cast<CProcessOrient*>(MainFrame->m_orientationDlg);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->inputPath, ramp);
    // The X end spin steps within the file and the output range follows.
    dialog->Stepper(1416)->Step(-1);
    EXPECT_EQ(dialog->inX1, 3u);
    EXPECT_EQ(dialog->GetDlgItemText(CProcessOrient::IDC_OUT_XEND), QStringLiteral("3"));
    // From 3 the first step reaches 4, the width of the ramp, and the second must leave it there.
    dialog->Stepper(1416)->Step(+1);
    dialog->Stepper(1416)->Step(+1);
    EXPECT_EQ(dialog->inX1, 4u) << "not past the file";
    const QString out = folder.filePath(QStringLiteral("menu.kxd"));
    dialog->SetDlgItemText(CProcessOrient::IDC_OUTPUT_NAME, out);
    // Setting the text doesn't move the focus, so the notice that the box has lost it is sent by
    // hand, with the control id and the notification code packed into one parameter. This is the
    // moment at which the dialog takes the name.
    dialog->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CProcessOrient::IDC_OUTPUT_NAME, fw::EN_KILLFOCUS),
                        reinterpret_cast<fw::LPARAM>(dialog->GetControl(CProcessOrient::IDC_OUTPUT_NAME)));
    dialog->ClickControl(CProcessOrient::IDC_FLIP);
    dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    Pump(10);
    const QString body = StopRecordingLines();
    // Compared as one unbroken block, so the order of the lines counts as well as their text,
    // while other recorded lines may stand before or after it.
    const QString expected = QStringLiteral("Dim Dlg1: Set Dlg1 = CreateObject(\"Pellam32.ProcOrientUI\")\n"
                                            "Dlg1.FlipCheck 1 ' Flipped = 1\n"
                                            "Dlg1.ReverseCheck 0 ' Reversed = 0\n"
                                            "Dlg1.RotateCheck 0 ' Rotate = 0\n"
                                            "Dlg1.DisplayOutputCheck 1 ' Display Output = 1\n"
                                            "Dlg1.OutputDataType \"UINT16\" ' Output Data Type\n"
                                            "Dlg1.InputFromFrame 1 ' Input Starting Frame\n"
                                            "Dlg1.InputToFrame 1 ' Input Ending Frame\n"
                                            "Dlg1.InputFileName \"%1\" ' Input File Name\n"
                                            "Dlg1.OutputFileName \"%2\" ' Output File Name\n"
                                            "Dlg1.ProcessRun ' Run The Process\n")
                                 .arg(ramp, out);
    EXPECT_TRUE(body.contains(expected)) << body.toStdString();
    EXPECT_EQ(OpenPixels(out), (std::vector<double>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));
    // Running the process leaves the dialog open, so it is closed here. Afterwards the test looks
    // only at the main frame's pointer, which must be null again, and no longer uses its own.
    dialog->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
    EXPECT_EQ(MainFrame->m_orientationDlg, nullptr);
}

} // namespace

namespace {

// Process > Orientation with a start typed past its end: the message names the end it
// crosses (the range alone would show the value as allowed), and the start is reset to 1.
TEST_F(Orientation, AStartTypedPastItsEndIsNamedAsSuch)
{
    // At 100 x 40 the starts typed below, 60 and 30, lie inside the file, so they are wrong only
    // because they pass their ends.
    const QString wide =
        WriteFile(folder, QStringLiteral("wide.kxd"), 100, 40, 1, X_UINT16, [](int, int i) { return i; });
    ASSERT_NE(app->OpenDocumentFile(wide), nullptr);
    Pump(20);
    struct Case
    {
        fw::UINT start, end;
        const char* typedStart;
        const char* typedEnd;
        const char* message;
        fw::UINT reset; // the field set back
        const char* resetTo;
    };
    // The last case keeps the start at 1 and puts the end past the width, which must still give
    // the plain range message and reset the end to 100, not to 1.
    const Case cases[] = {
        {CProcessOrient::IDC_IN_XSTART, CProcessOrient::IDC_IN_XEND, "60", "11",
         "Invalid Starting X Value: 60 (past the Ending X Value 11)", CProcessOrient::IDC_IN_XSTART, "1"},
        {CProcessOrient::IDC_IN_YSTART, CProcessOrient::IDC_IN_YEND, "30", "12",
         "Invalid Starting Y Value: 30 (past the Ending Y Value 12)", CProcessOrient::IDC_IN_YSTART, "1"},
        {CProcessOrient::IDC_IN_XSTART, CProcessOrient::IDC_IN_XEND, "1", "600",
         "Invalid Ending X Value: 600 (Range: 1 - 100)", CProcessOrient::IDC_IN_XEND, "100"},
    };
    MenuItem(CProcessOrient::kCommand)->trigger();
    Pump(10);
    auto* dialog = dynamic_cast<CProcessOrient*>(MainFrame->m_orientationDlg);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->inputPath, wide);
    const QString out = folder.filePath(QStringLiteral("never.kxd"));
    dialog->SetDlgItemText(CProcessOrient::IDC_OUTPUT_NAME, out);
    dialog->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CProcessOrient::IDC_OUTPUT_NAME, fw::EN_KILLFOCUS),
                        reinterpret_cast<fw::LPARAM>(dialog->GetControl(CProcessOrient::IDC_OUTPUT_NAME)));
    for (const Case& c : cases) {
        dialog->SetDlgItemText(c.end, QString::fromLatin1(c.typedEnd));
        dialog->SetDlgItemText(c.start, QString::fromLatin1(c.typedStart));
        // Exactly one new box is required before the last entry is read; without that check an
        // older message could be taken for this case's answer.
        const std::size_t before = boxes.Log().size();
        dialog->ClickControl(fw::IDOK);
        Pump(10);
        ASSERT_EQ(boxes.Log().size(), before + 1) << c.message;
        EXPECT_EQ(boxes.Log().back().text, QString::fromLatin1(c.message));
        EXPECT_EQ(dialog->GetDlgItemText(c.reset), QString::fromLatin1(c.resetTo)) << c.message;
        EXPECT_FALSE(QFile::exists(out));
        // The fields back within the file for the next try.
        dialog->SetDlgItemText(CProcessOrient::IDC_IN_XSTART, QStringLiteral("1"));
        dialog->SetDlgItemText(CProcessOrient::IDC_IN_XEND, QStringLiteral("100"));
        dialog->SetDlgItemText(CProcessOrient::IDC_IN_YSTART, QStringLiteral("1"));
        dialog->SetDlgItemText(CProcessOrient::IDC_IN_YEND, QStringLiteral("40"));
    }
    dialog->ClickControl(fw::IDCANCEL);
    Pump(10);
}

// Enter in the dialog runs "Process", not the first button (the input's "..." browse).
TEST_F(Orientation, EnterInTheOutputBoxProcesses)
{
    ASSERT_NE(app->OpenDocumentFile(ramp), nullptr);
    Pump(20);
    MenuItem(CProcessOrient::kCommand)->trigger();
    Pump(10);
    auto* dialog = dynamic_cast<CProcessOrient*>(MainFrame->m_orientationDlg);
    ASSERT_NE(dialog, nullptr);
    // Simulated keys go to whatever has the focus, so the dialog's window must be active before
    // anything is typed.
    ASSERT_TRUE(ActivateWindowOf(dialog->GetSafeHwnd()));
    const QString out = folder.filePath(QStringLiteral("entered.kxd"));
    QWidget* name = dialog->GetControl(CProcessOrient::IDC_OUTPUT_NAME);
    UserType(name, out);
    // Leaving the box takes the name; the key goes back to the box as a user clicks into it.
    UserClick(dialog->GetControl(CProcessOrient::IDC_FLIP));
    UserClick(name);
    UserKey(Qt::Key_Return);
    Pump(10);
    EXPECT_EQ(dialog->inputPath, ramp) << "the input browse answered instead";
    EXPECT_TRUE(dialog->inputValid);
    EXPECT_EQ(OpenPixels(out), (std::vector<double>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));
    EXPECT_TRUE(dialog->GetSafeHwnd()->isVisible()) << "Process runs without closing";
    dialog->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);
}

} // namespace

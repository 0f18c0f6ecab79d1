// What a macro run through Macro > Execute Macro is answered when a call did not do what
// it asked: a second start during a run, a close of the document the run writes, an
// exposure outside the range the program publishes, a frame, strip or pixel number outside
// the document; and the Experiment Setup's Main page, opened by its menu command, keeping
// the exposure to the same range.
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/psExpSet.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QStringList>

namespace {

using program_test::ScriptedProgramTest;

// Each test hands a macro to RunMacroText and compares the texts of the message boxes it showed,
// so a MsgBox line is the way a value gets from the macro to the C++ checks. The macros provoke a
// refusal, then read the state back to show that the refused call left it alone. Settings live in
// the program and not in the macro, so the range tests first store a known start value in each
// macro. The last test goes the other way: it types into the Experiment Setup sheet and lets a
// macro read what was stored.
class AnswersMacro : public ScriptedProgramTest
{
};

// 200 sequents at 0.5 seconds ask for about 100 seconds of exposure, which keeps the run going
// while the second start, Start2 and the close are tried. Stop and WaitForExperiment must come
// before the last Close, because a close is refused for as long as the run uses the document.
TEST_F(AnswersMacro, ASecondStartAndACloseOfTheRunsDocumentDuringARunAnswerThatTheyDidNot)
{
    // Err keeps its last failure until it is cleared, so each step clears it; otherwise an old
    // reason would pass for the next step's answer. Setting f to Nothing beforehand gives the Is
    // test an object variable even when Start2 fails and assigns nothing. On Error GoTo 0 ends the
    // skipping of errors, so a failing Stop would end the macro and leave the list short.
    const QStringList shown =
        RunMacroText(QStringLiteral("Dim exp, roi, doc, f, r\r\n"
                                    "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                    "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                    "exp.ClearROIs\r\n"
                                    "roi.Set 1, 1, 16, 16, 1, 1\r\n"
                                    "exp.SetROI roi\r\n"
                                    "exp.SetParam EXP_USEROI, 1\r\n"
                                    "exp.SetParam EXP_SEQUENTS, 200\r\n"
                                    "exp.SetParam EXP_EXPOSURE, 0.5\r\n"
                                    "MsgBox \"first \" & exp.Start()\r\n"
                                    "On Error Resume Next\r\n"
                                    "r = exp.Start()\r\n"
                                    "MsgBox \"second \" & Err.Description\r\n"
                                    "Err.Clear\r\n"
                                    "Set f = Nothing\r\n"
                                    "Set f = exp.Start2(r)\r\n"
                                    "MsgBox \"start2 \" & Err.Description & \" \" & (f Is Nothing)\r\n"
                                    "Err.Clear\r\n"
                                    "Set doc = exp.GetDocument()\r\n"
                                    "doc.Close\r\n"
                                    "MsgBox Err.Description\r\n"
                                    "Err.Clear\r\n"
                                    "MsgBox \"kept \" & (doc.GetParam(DM_XDIM) > 0)\r\n"
                                    "MsgBox \"error \" & Err.Number\r\n"
                                    "On Error GoTo 0\r\n"
                                    "exp.Stop\r\n"
                                    "exp.WaitForExperiment\r\n"
                                    "MsgBox \"closed \" & doc.Close()\r\n"));
    // The checks below index the list directly, so a wrong count must end the test here.
    ASSERT_EQ(shown.size(), 7) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("first True"));
    // A refused start answers the macro's Err with the reason.
    EXPECT_EQ(shown[1], QStringLiteral("second The run did not start: an acquisition is running."))
        << "a second start during the run answered True";
    // The closing True is the value of f Is Nothing: the refused Start2 handed out no file object.
    EXPECT_EQ(shown[2], QStringLiteral("start2 The run did not start: an acquisition is running. True"))
        << "Start2 during the run answered a start or a file";
    EXPECT_TRUE(shown[3].contains(QLatin1String("in use by a running acquisition")))
        << shown[3].toStdString();
    // A refused close must leave the macro's object bound to its document. If GetParam failed, the
    // whole MsgBox statement would be skipped under On Error Resume Next and the list would hold
    // six texts.
    EXPECT_EQ(shown[4], QStringLiteral("kept True")) << "the object lost its document";
    EXPECT_EQ(shown[5], QStringLiteral("error 0"));
    // The same Close on the same object that was refused during the run now succeeds, so the
    // refusal came from the run and not from the object.
    EXPECT_EQ(shown[6], QStringLiteral("closed 1"));
}

TEST_F(AnswersMacro, AnExposureOutsideThePublishedRangeAnswersBadValueAndKeepsTheOldOne)
{
    // The shown text is SetParam's answer, a space, and the exposure read afterwards. "4 0.25" is
    // a refusal that kept the start value, "0 0.001" an accepted change. Both ends, 0.001 and
    // 10000, belong to the range, while 0.0009 falls just below it.
    const struct
    {
        const char* value;
        const char* shown;
    } cases[] = {
        {"-1", "4 0.25"},     {"1E+09", "4 0.25"},  {"0", "4 0.25"},      {"99999", "4 0.25"},
        {"0.0009", "4 0.25"}, {"0.001", "0 0.001"}, {"10000", "0 10000"},
    };
    for (const auto& c : cases) {
        // The value is pasted into the macro as a number literal, so 1E+09 is parsed by the script
        // language itself. SetParam stands to the left of GetParam in the expression, so the value
        // read is the one left after the attempt.
        const QStringList shown = RunMacroText(
            QStringLiteral("Dim exp\r\n"
                           "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                           "exp.SetParam EXP_EXPOSURE, 0.25\r\n"
                           "MsgBox exp.SetParam(EXP_EXPOSURE, %1) & \" \" & exp.GetParam(EXP_EXPOSURE)\r\n")
                .arg(QLatin1String(c.value)));
        EXPECT_EQ(shown, QStringList{QLatin1String(c.shown)}) << c.value;
    }
}

// The data file counter and the cosmic-ray sensitivity take from a script what their boxes
// on the set-up pages take: a value past that range answers bad value and the old one stays.
TEST_F(AnswersMacro, TheFileCounterAndTheSensitivityRefuseWhatTheirBoxesRefuse)
{
    // The rows place the limits from both sides: the counter takes 0 and 32767 but neither -1 nor
    // 70000, and the sensitivity takes 100 but neither 250 nor -0.5. The start value differs from
    // each tried value, so a refusal and a change cannot look alike.
    const struct
    {
        const char* id;
        const char* start;
        const char* value;
        const char* shown;
    } cases[] = {
        {"EXP_FILEINCCOUNT", "7", "-1", "4 7"},       {"EXP_FILEINCCOUNT", "7", "70000", "4 7"},
        {"EXP_FILEINCCOUNT", "7", "32767", "0 32767"}, {"EXP_FILEINCCOUNT", "7", "0", "0 0"},
        {"EXP_COSMICSENS", "50", "250", "4 50"},      {"EXP_COSMICSENS", "50", "-0.5", "4 50"},
        {"EXP_COSMICSENS", "50", "100", "0 100"},
    };
    for (const auto& c : cases) {
        // The id is used three times in the macro, and each %1 receives it; %2 is the start value
        // and %3 the one being tried.
        const QStringList shown = RunMacroText(
            QStringLiteral("Dim exp\r\n"
                           "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                           "exp.SetParam %1, %2\r\n"
                           "MsgBox exp.SetParam(%1, %3) & \" \" & exp.GetParam(%1)\r\n")
                .arg(QLatin1String(c.id), QLatin1String(c.start), QLatin1String(c.value)));
        EXPECT_EQ(shown, QStringList{QLatin1String(c.shown)}) << c.id << " " << c.value;
    }
}

TEST_F(AnswersMacro, IndexErrorsNameTheArgumentTheNumberGivenAndTheRange)
{
    // One frame of 3 strips with 6 pixels each, all zero. The ranges in the expected messages
    // (frames 1 to 1, strips 1 to 3, pixels 1 to 6) come from this shape, and 18 pixels of two
    // bytes make the 36 bytes passed on.
    const std::vector<std::uint16_t> pixels(6 * 3, 0);
    const QString path = program_test::WriteFrame(folder, QStringLiteral("idx.kxd"), 6, 3, X_UINT16,
                                                  pixels.data(), qint64(pixels.size() * 2));
    ASSERT_FALSE(path.isEmpty());
    const struct
    {
        const char* call;
        const char* said;
    } cases[] = {
        {"f.GetFrame 99, v", "GetFrame takes a frame (argument 1) from 1 to 1, not 99; frames count from 1."},
        {"v = f.GetPixel(1, 0, 0)",
         "GetPixel takes a strip (argument 2) from 1 to 3, not 0; strips count from 1."},
        {"f.GetStrip 1, 2000, v",
         "GetStrip takes a strip (argument 2) from 1 to 3, not 2000; strips count from 1."},
        {"f.PutPixel 5, 1, 1, 7",
         "PutPixel takes a frame (argument 1) from 1 to 1, not 5; frames count from 1."},
        {"f.PutPixel 1, 1, 9, 7",
         "PutPixel takes a pixel (argument 3) from 1 to 6, not 9; pixels count from 1."},
    };
    for (const auto& c : cases) {
        // Error skipping starts only after Open, so a file that does not open ends the macro
        // instead of posing as an index error. The final GetPixel shows that the object still
        // works after the refusal. It also guards against clamping: if PutPixel 5, 1, 1, 7 were
        // moved to frame 1, this pixel would read 7 and not 0.
        const QStringList shown = RunMacroText(QStringLiteral("Dim f, v\r\n"
                                                              "Set f = CreateObject(\"Pellam32.DocFile\")\r\n"
                                                              "f.Open \"%1\"\r\n"
                                                              "On Error Resume Next\r\n"
                                                              "%2\r\n"
                                                              "MsgBox Err.Description\r\n"
                                                              "MsgBox f.GetPixel(1, 1, 1)\r\n")
                                                   .arg(path, QLatin1String(c.call)));
        EXPECT_EQ(shown, (QStringList{QLatin1String(c.said), QStringLiteral("0")})) << c.call;
    }
    // SaveAs keeps its plain False for an unknown type: a macro's call sees no error.
    const QString never = folder.filePath(QStringLiteral("never.kxd"));
    // This macro has no On Error Resume Next, so an error raised by SaveAs would end it before the
    // box could show False.
    const QStringList shown = RunMacroText(QStringLiteral("Dim f\r\n"
                                                          "Set f = CreateObject(\"Pellam32.DocFile\")\r\n"
                                                          "f.Open \"%1\"\r\n"
                                                          "MsgBox f.SaveAs(\"%2\", 99)\r\n")
                                               .arg(path, never));
    EXPECT_EQ(shown, QStringList{QStringLiteral("False")});
    EXPECT_FALSE(QFile::exists(never));
}

// The Main page of Acquisition > Experiment Setup... keeps what is typed into the exposure
// box within the range the scripts are held to: below it the range's minimum, above it its
// maximum; scripts then read the exposure the controller holds.
TEST_F(AnswersMacro, TheMainPageKeepsTheExposureWithinTheRangeTheScriptsAreHeldTo)
{
    // Out-of-range text is moved to the nearest limit here, where SetParam refuses it: 0.0004
    // becomes 0.001 and 99999 becomes 10000. The 2.5 row shows that a value inside the range
    // passes unchanged.
    const struct
    {
        const char* typed;
        const char* read; // by a macro after OK
    } cases[] = {
        {"0", "0.001"}, {"-1", "0.001"}, {"0.0004", "0.001"}, {"99999", "10000"}, {"2.5", "2.5"},
    };
    for (const auto& c : cases) {
        QAction* item = program_test::MenuItem(cmd::ExperimentSetup);
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        program_test::Pump(50);
        CpsExpSet* sheet = CpsExpSet::OpenSheet();
        ASSERT_NE(sheet, nullptr);
        auto* page = dynamic_cast<CppExpSetMain*>(sheet->GetPage(0));
        ASSERT_NE(page, nullptr);
        // The unit is chosen before the number is typed, because the expected values are seconds
        // and the box could otherwise be showing another unit.
        page->SelectControlItem(
            CppExpSetMain::IDC_UNITS,
            page->ComboBox(CppExpSetMain::IDC_UNITS).FindStringExact(-1, QStringLiteral("sec")));
        page->SetDlgItemText(CppExpSetMain::IDC_EXPOSURE, QLatin1String(c.typed));
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        program_test::Pump(20);
        // A sheet still open would mean that OK was not accepted, and the next case would then
        // trigger the menu command over the old sheet.
        ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);
        const QStringList shown =
            RunMacroText(QStringLiteral("Dim exp\r\n"
                                        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                        "MsgBox exp.GetParam(EXP_EXPOSURE)\r\n"));
        EXPECT_EQ(shown, QStringList{QLatin1String(c.read)}) << c.typed;
    }
}

} // namespace

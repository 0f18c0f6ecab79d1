// The same refusals as a macro run through Macro > Execute Macro meets them: a region the
// detector cannot read is refused with its reason shown and the regions kept, so the run
// acquires what was asked; GetFromDoc refuses what is no open data file with an error the
// macro reads, and the input keeps its range; statistics of a window's region that leaves
// the frame, or of frames past the file, fail with the reason and write no report.
#include "tests/app/e2e/ProgramFixture.h"

#include <QStringList>
#include <vector>

namespace {

using program_test::ScriptedProgramTest;

// Adds to the scripted program one lookup, for the windows that a statistics run opens. The tests
// drive the program through macro text and compare the message texts that RunMacroText hands back.
class RefusedValuesMacro : public ScriptedProgramTest
{
protected:
    std::vector<fw::CDocument*> ResultsWindows() const
    {
        // The pointers are copied into a vector of their own, so the caller can close these
        // documents without walking the manager's list while it changes.
        std::vector<fw::CDocument*> found;
        for (fw::CDocument* d : app->GetDocManager()->GetDocuments())
            if (d->GetTitle() == QLatin1String("Statistics Results")) found.push_back(d);
        return found;
    }
};

// Each RunMacroText call is a separate macro with its own ExpSetup object. The test relies on the
// region list outliving the macro that set it: the first macro stores a region, the refused ones
// must leave it alone, and the last one acquires with it.
TEST_F(RefusedValuesMacro, ARefusedRegionShowsItsReasonKeepsTheListAndTheRunAcquiresTheRegionKept)
{
    // Rows 51 to 150 and columns 101 to 300, both ends counted. The right column, 300, is the mark
    // by which the later macros recognise this region.
    const QStringList set = RunMacroText(QStringLiteral("Dim exp, roi\r\n"
                                                        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                                        "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                                        "exp.ClearROIs\r\n"
                                                        "roi.Set 51, 101, 150, 300, 1, 1\r\n"
                                                        "exp.SetROI roi\r\n"
                                                        "MsgBox \"stored \" & exp.GetROI(1).right\r\n"));
    ASSERT_EQ(set, QStringList{QStringLiteral("stored 300")});

    // Each rect is pasted as the argument list of roi.Set, and each reason is a fragment of the
    // message that must name the broken rule. In the last row the Y group of 500 exceeds the
    // region's 100 rows.
    const struct
    {
        const char* what;
        const char* rect; // top, left, bottom, right, X group, Y group
        const char* reason;
    } refused[] = {
        {"a negative corner", "-5, -10, 100, 100, 1, 1", "count from 1"},
        {"right before left", "10, 300, 100, 101, 1, 1", "lies before its left column"},
        {"bottom above top", "150, 10, 51, 100, 1, 1", "lies above its top row"},
        {"past the detector", "1, 1, 100, 2000, 1, 1", "of a detector of 1024 x 1024"},
        {"beyond any detector", "1, 1, 1E+300, 100, 1, 1", "outside any detector"},
        {"a negative bin group", "1, 1, 100, 100, -2, 1", "must be 1 or more"},
        {"a bin group taller than the region", "1, 1, 100, 100, 1, 500", "larger than the region"},
    };
    for (const auto& c : refused) {
        // The macro has no On Error Resume Next, so reaching its last line also shows that a
        // refused SetROI does not stop the script. GetROI(2) being Nothing shows that nothing was
        // appended, and GetROI(1).right that the first region was not overwritten.
        const QStringList shown = RunMacroText(
            QStringLiteral("Dim exp, roi\r\n"
                           "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                           "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                           "roi.Set %1\r\n"
                           "exp.SetROI roi\r\n"
                           "If exp.GetROI(2) Is Nothing Then MsgBox \"kept \" & exp.GetROI(1).right "
                           "Else MsgBox \"stored\"\r\n")
                .arg(QLatin1String(c.rect)));
        // Two texts are expected, the refusal first and then the macro's own MsgBox. This has to
        // be an ASSERT because the next lines index both.
        ASSERT_EQ(shown.size(), 2) << c.what << ": " << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.reason))) << c.what << ": " << shown[0].toStdString();
        EXPECT_EQ(shown[1], QStringLiteral("kept 300")) << c.what;
    }

    // No region is set here, so the frame size can only come from the one kept: 300 - 101 + 1 =
    // 200 columns and 150 - 51 + 1 = 100 rows.
    const QStringList run =
        RunMacroText(QStringLiteral("Dim exp, doc\r\n"
                                    "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                    "exp.SetParam EXP_SEQUENTS, 1\r\n"
                                    "exp.SetParam EXP_USEROI, 1\r\n"
                                    "exp.Start\r\n"
                                    "exp.WaitForExperiment\r\n"
                                    "Set doc = exp.GetDocument()\r\n"
                                    "MsgBox doc.GetParam(DM_XDIM) & \" x \" & doc.GetParam(DM_YDIM)\r\n"));
    EXPECT_EQ(run, QStringList{QStringLiteral("200 x 100")});
}

// The input is given a file name and an XEND before the call, and both are read back after it. A
// refusal that had already overwritten part of the input would show in the second message.
TEST_F(RefusedValuesMacro, GetFromDocRefusesWhatIsNoOpenDataFileWithAnErrorTheMacroReads)
{
    // The given text is a script expression placed after "Set given = ", so "inp" passes the very
    // object whose method is called.
    const struct
    {
        const char* what;
        const char* given;
        const char* reason;
    } refused[] = {
        {"a DocInfo", "CreateObject(\"Pellam32.DocInfo\")", "not an object of IDocInfo"},
        {"a ROIRect", "CreateObject(\"Pellam32.ROIRect\")", "not an object of IROIRect"},
        {"the input itself", "inp", "not an object of IProcInput"},
        {"a DocFile with nothing open", "CreateObject(\"Pellam32.DocFile\")", "has no data file open"},
        {"Nothing", "Nothing", "GetFromDoc takes a DocFile object (argument 1, pDocFile), not Nothing"},
    };
    for (const auto& c : refused) {
        // On Error Resume Next comes only after the objects are made, so a failure in the
        // preparation is not swallowed and taken for the refusal under test.
        const QStringList shown =
            RunMacroText(QStringLiteral("Dim inp, given\r\n"
                                        "Set inp = CreateObject(\"Pellam32.ProcInput\")\r\n"
                                        "inp.Value = \"kept.kxd\"\r\n"
                                        "inp.XEND = 7\r\n"
                                        "Set given = %1\r\n"
                                        "On Error Resume Next\r\n"
                                        "inp.GetFromDoc given\r\n"
                                        "MsgBox Err.Description\r\n"
                                        "MsgBox inp.Value & \" \" & inp.XEND\r\n")
                             .arg(QLatin1String(c.given)));
        ASSERT_EQ(shown.size(), 2) << c.what << ": " << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.reason))) << c.what << ": " << shown[0].toStdString();
        EXPECT_EQ(shown[1], QStringLiteral("kept.kxd 7")) << c.what;
    }
}

// The region takes the way a user's selection would: it is set on the file's window, read back
// from that window and copied into the statistics object. Only the first case may leave a report
// and a results window.
TEST_F(RefusedValuesMacro, StatisticsOfAWindowRegionOutsideTheFrameFailWithTheReasonAndWriteNoReport)
{
    // One frame of 1024 x 1024 pixels at 2 bytes each, hence the byte count of size() * 2. With a
    // single frame in the file, the valid frame range is 1 - 1.
    const std::vector<uint16_t> pixels(1024 * 1024, 7);
    const QString input = WriteFrame(folder, QStringLiteral("frame.kxd"), 1024, 1024, X_UINT16, pixels.data(),
                                     qint64(pixels.size() * 2));
    const QString report = folder.filePath(QStringLiteral("report.txt"));
    // The rect runs top, left, bottom, right, while the messages speak of X and Y. In "10, 10,
    // 3000, 2000" both ends leave the frame, and the expected message names the X value 2000, not
    // the Y value 3000.
    const struct
    {
        const char* what;
        const char* rect;   // the window's region: top, left, bottom, right
        const char* frames; // ZStart, ZEnd
        const char* reason; // null: the statistics run
    } cases[] = {
        {"a region inside the frame", "10, 10, 30, 20", "1, 1", nullptr},
        {"a region from column and row 0", "0, 0, 10, 10", "1, 1",
         "Invalid Starting X Value: 0 (Range: 1 - 1024)"},
        {"a region past the frame", "10, 10, 3000, 2000", "1, 1",
         "Invalid Ending X Value: 2000 (Range: 1 - 1024)"},
        {"frames past the file", "10, 10, 30, 20", "2, 2", "Invalid Starting Frame Value: 2 (Range: 1 - 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case writes this file. Left in place, it would make the refused cases after it
        // look as if they had written a report.
        QFile::remove(report);
        const QStringList frames = QString::fromLatin1(c.frames).split(QStringLiteral(", "));
        // The five values go in through one arg() call, which fills both uses of %1 and does not
        // search the inserted paths for further place markers.
        const QStringList shown = RunMacroText(
            QStringLiteral("Dim d: Set d = CreateObject(\"Pellam32.DocFile\")\r\n"
                           "d.Open \"%1\"\r\n"
                           "Dim roi: Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                           "roi.Set %2, 1, 1\r\n"
                           "d.GetWindow.SetROI roi\r\n"
                           "Dim r: Set r = d.GetWindow.GetROI\r\n"
                           "Dim s: Set s = CreateObject(\"Pellam32.ProcStatsUI\")\r\n"
                           "s.InputFileName = \"%1\"\r\n"
                           "s.XStart = r.Left: s.XEnd = r.Right: s.YStart = r.Top: s.YEnd = r.Bottom\r\n"
                           "s.ZStart = %3: s.ZEnd = %4\r\n"
                           "s.OutputToFile = True\r\n"
                           "s.OutputFileName = \"%5\"\r\n"
                           "On Error Resume Next\r\n"
                           "s.Process\r\n"
                           "MsgBox \"Err \" & Hex(Err.Number) & \"|\" & Err.Description\r\n"
                           "d.Close\r\n")
                .arg(input, QLatin1String(c.rect), frames.value(0), frames.value(1), report));
        ASSERT_FALSE(shown.isEmpty());
        // The macro's own answer is taken as the last text, so a box shown before it does not
        // disturb the check.
        const QString answer = shown.last();
        const std::vector<fw::CDocument*> results = ResultsWindows();
        const bool resultsWindow = !results.empty();
        if (!c.reason) {
            EXPECT_EQ(answer, QStringLiteral("Err 0|")) << shown.join('|').toStdString();
            // The report writes corners as column, row: top 10, left 10, bottom 30, right 20
            // becomes ( 10, 10 ) to ( 20, 30 ).
            EXPECT_TRUE(ReadFile(report).contains("Rectangular Region Area\t: ( 10, 10 ) to ( 20, 30 )"));
            EXPECT_TRUE(resultsWindow);
        } else {
            // The bar belongs to the "Err 0|" prefix so that only the complete number zero counts
            // as success.
            EXPECT_TRUE(answer.startsWith(QLatin1String("Err ")) &&
                        !answer.startsWith(QLatin1String("Err 0|")) &&
                        answer.contains(QLatin1String(c.reason)))
                << answer.toStdString();
            EXPECT_FALSE(QFile::exists(report)) << "a refused run wrote a report";
            EXPECT_FALSE(resultsWindow) << "a refused run opened a results window";
        }
        // The results window of one case must be gone before the next, or a refused case would
        // find it and fail. The modified flag is cleared first so that the document does not count
        // as unsaved.
        for (fw::CDocument* d : results) {
            d->SetModifiedFlag(FALSE);
            d->OnCloseDocument();
        }
    }
}

} // namespace

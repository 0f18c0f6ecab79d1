// The same refusals as a macro run through Macro > Execute Macro meets them: a region the
// detector cannot read is refused with its reason shown and the regions kept, so the run
// acquires what was asked; GetFromDoc refuses what is no open data file with an error the
// macro reads, and the input keeps its range.
#include "tests/app/e2e/ProgramFixture.h"

#include <QStringList>

namespace {

using program_test::ScriptedProgramTest;

class RefusedValuesMacro : public ScriptedProgramTest
{
};

TEST_F(RefusedValuesMacro, ARefusedRegionShowsItsReasonKeepsTheListAndTheRunAcquiresTheRegionKept)
{
    const QStringList set = RunMacroText(QStringLiteral("Dim exp, roi\r\n"
                                                        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                                        "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                                        "exp.ClearROIs\r\n"
                                                        "roi.Set 51, 101, 150, 300, 1, 1\r\n"
                                                        "exp.SetROI roi\r\n"
                                                        "MsgBox \"stored \" & exp.GetROI(1).right\r\n"));
    ASSERT_EQ(set, QStringList{QStringLiteral("stored 300")});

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
        const QStringList shown = RunMacroText(
            QStringLiteral("Dim exp, roi\r\n"
                           "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                           "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                           "roi.Set %1\r\n"
                           "exp.SetROI roi\r\n"
                           "If exp.GetROI(2) Is Nothing Then MsgBox \"kept \" & exp.GetROI(1).right "
                           "Else MsgBox \"stored\"\r\n")
                .arg(QLatin1String(c.rect)));
        ASSERT_EQ(shown.size(), 2) << c.what << ": " << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.reason))) << c.what << ": " << shown[0].toStdString();
        EXPECT_EQ(shown[1], QStringLiteral("kept 300")) << c.what;
    }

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

TEST_F(RefusedValuesMacro, GetFromDocRefusesWhatIsNoOpenDataFileWithAnErrorTheMacroReads)
{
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

} // namespace

// What stays as it was when a macro run through Macro > Execute Macro clears a binned region
// or has a run refused, and what such a macro learns of a call that failed: after a clear the
// runs, their headers and the set-up agree on the whole chip; a refused appended run leaves
// its file and window alone; a failed call answers its reason.
#include "app/application/AppServices.h"
#include "documents/FileHeader.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/psExpSet.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QFileInfo>

namespace {

using program_test::ScriptedProgramTest;

// The shape and first region (x start, end, group, y start, end, group) a native file's header holds, and
// whether its size agrees.
struct StoredRun
{
    uint32_t x = 0, y = 0, frames = 0;
    uint16_t region[6] = {};
    bool sizeAgrees = false;
};
StoredRun StoredRunOf(const QString& path)
{
    const QByteArray bytes = program_test::ReadFile(path);
    StoredRun run;
    if (bytes.size() < qsizetype(FileHeader::kSize)) return run;
    const auto header = FileHeader::FromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
    if (!header) return run;
    run.x = header->XDim();
    run.y = header->YDim();
    run.frames = header->FrameCount();
    for (int i = 0; i < 6; ++i)
        run.region[i] = header->Get<uint16_t>(FileHeader::kOffRoi + 2 * std::size_t(i));
    run.sizeAgrees = bytes.size() == qsizetype(FileHeader::kSize) + qsizetype(run.x) * run.y * 2 * run.frames;
    return run;
}

// Statements that run `frames` frames into doc and wait for the run's end.
QString RunStatements(int frames)
{
    return QStringLiteral("exp.SetParam EXP_SEQUENTS, %1\r\n"
                          "limit = DateAdd(\"s\", 120, Now)\r\n"
                          "Set doc = exp.Start2()\r\n"
                          "Do While exp.GetParam(EXP_RUNNING) <> 0 And Now < limit : Loop\r\n")
        .arg(frames);
}

const QString kHead = QStringLiteral("Dim exp, roi, doc, limit\r\n"
                                     "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                     "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                     "exp.SetParam EXP_EXPOSURE, 0.01\r\n"
                                     "exp.SetParam EXP_AUTOSAVE, 3\r\n");

class KeptStateMacro : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        if (HasFatalFailure()) return;
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_ADC_RATE, 4), 0); // the fastest readout
        // What these runs show is what is stored and refused, not whether the program keeps
        // pace: the camera waits for the reader, so a busy machine cannot overrun its ring.
        ASSERT_TRUE(program_test::SetCameraFault(OSTREL_FAULT_REALTIME, 2));
    }
};

// A run on a 2 x 2 binned region, then its region list cleared by the macro or by the ROI
// page's Clear All: the next run is the whole chip in its data, its header and the set-up.
TEST_F(KeptStateMacro, ClearingABinnedRegionRunsTheWholeChipAgain)
{
    for (const bool byPage : {false, true}) {
        SCOPED_TRACE(byPage ? "the ROI page's Clear All" : "the macro's ClearROIs");
        const QString binned = folder.filePath(QStringLiteral("binned.kxd"));
        const QString whole = folder.filePath(QStringLiteral("whole.kxd"));
        ASSERT_EQ(RunMacroText(kHead +
                               QStringLiteral("exp.ClearROIs\r\n"
                                              "roi.Set 201, 101, 456, 356, 2, 2\r\n"
                                              "exp.SetROI roi\r\n"
                                              "exp.SetParam EXP_USEROI, 1\r\n") +
                               RunStatements(1) +
                               QStringLiteral("doc.SaveAs \"%1\", 1\r\n"
                                              "MsgBox exp.GetParam(EXP_XBINNED) & \" \" & "
                                              "exp.GetParam(EXP_YBINNED)\r\n")
                                   .arg(binned)),
                  QStringList{QStringLiteral("128 128")});
        EXPECT_EQ(StoredRunOf(binned).x, 128u);

        if (byPage) {
            QAction* item = program_test::MenuItem(cmd::ExperimentSetup);
            ASSERT_TRUE(item && item->isEnabled());
            item->trigger();
            program_test::Pump(50);
            CpsExpSet* sheet = CpsExpSet::OpenSheet();
            ASSERT_NE(sheet, nullptr);
            CppExpSetROI* page = nullptr;
            for (int i = 0; i < sheet->GetPageCount() && !page; ++i)
                if ((page = dynamic_cast<CppExpSetROI*>(sheet->GetPage(i)))) sheet->SetActivePage(i);
            ASSERT_NE(page, nullptr);
            program_test::Pump(10);
            page->ClickControl(CppExpSetROI::IDC_CLEAR_ALL); // "Clear ALL Patterns...Are You SURE?" Yes
            sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
            program_test::Pump(20);
        }
        const QStringList shown = RunMacroText(
            kHead + (byPage ? QString() : QStringLiteral("exp.ClearROIs\r\n")) +
            QStringLiteral("MsgBox exp.GetParam(EXP_ROICOUNT) & \" \" & exp.GetParam(EXP_XBINNED) & \" \" & "
                           "exp.GetParam(EXP_YBINNED)\r\n") +
            RunStatements(1) +
            QStringLiteral("doc.SaveAs \"%1\", 1\r\n"
                           "MsgBox doc.GetParam(DM_XDIM) & \" \" & doc.GetParam(DM_YDIM)\r\n")
                .arg(whole));
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), "0 1024 1024|1024 1024");
        const StoredRun run = StoredRunOf(whole);
        EXPECT_EQ(run.x, 1024u);
        EXPECT_EQ(run.y, 1024u);
        EXPECT_TRUE(run.sizeAgrees) << QFileInfo(whole).size();
        const uint16_t wholeChip[6] = {1, 1024, 1, 1, 1024, 1};
        EXPECT_TRUE(std::equal(std::begin(wholeChip), std::end(wholeChip), run.region))
            << "x " << run.region[0] << "-" << run.region[1] << " group " << run.region[2] << ", y "
            << run.region[3] << "-" << run.region[4] << " group " << run.region[5];
        app->CloseAllDocuments(TRUE);
        program_test::Pump(20);
    }
}

// A 20-frame run of 256 x 256 saved, the region made 128 x 128, then a run appended to that
// file: refused for its size, and the file's bytes, its header and the window holding it
// (or none, when it was closed) stay as they were.
TEST_F(KeptStateMacro, ARefusedAppendLeavesTheFileAndItsWindowAsTheyWere)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "the file open in its window" : "the file closed");
        const QString path = folder.filePath(QStringLiteral("day-k4.kxd"));
        QFile::remove(path);
        ASSERT_EQ(RunMacroText(kHead +
                               QStringLiteral("exp.SetParam EXP_FILEACCESS, 1\r\n"
                                              "exp.ClearROIs\r\n"
                                              "roi.Set 1, 1, 256, 256, 1, 1\r\n"
                                              "exp.SetROI roi\r\n"
                                              "exp.SetParam EXP_USEROI, 1\r\n") +
                               RunStatements(20) +
                               QStringLiteral("MsgBox doc.SaveAs(\"%1\", 1)\r\n").arg(path) +
                               (open ? QString() : QStringLiteral("doc.Close\r\n"))),
                  QStringList{QStringLiteral("True")});
        const QByteArray before = program_test::ReadFile(path);
        ASSERT_EQ(before.size(), qsizetype(FileHeader::kSize) + 20 * 256 * 256 * 2);

        const QStringList shown = RunMacroText(
            kHead +
            QStringLiteral("Dim f, found, started\r\n"
                           "exp.ClearROIs\r\n"
                           "roi.Set 1, 1, 128, 128, 1, 1\r\n"
                           "exp.SetROI roi\r\n"
                           "exp.SetParam EXP_USEROI, 1\r\n"
                           "exp.SetParam EXP_DATFILENAME, \"%1\"\r\n"
                           "exp.SetParam EXP_FILEACCESS, 2\r\n"
                           "exp.SetParam EXP_SEQUENTS, 20\r\n"
                           "On Error Resume Next\r\n"
                           "started = exp.Start()\r\n"
                           "MsgBox \"refused \" & IsEmpty(started) & \" \" & Err.Description\r\n"
                           "On Error GoTo 0\r\n"
                           "exp.SetParam EXP_FILEACCESS, 1\r\n"
                           "found = 0\r\n"
                           "For Each f In CreateObject(\"Pellam32.DocFiles\")\r\n"
                           "  If LCase(f.Title) = \"day-k4.kxd\" Then\r\n"
                           "    found = found + 1\r\n"
                           "    MsgBox \"window \" & f.GetParam(DM_XDIM) & \" \" & f.GetParam(DM_YDIM) & "
                           "\" \" & f.GetParam(DM_NUMFRAMES)\r\n"
                           "  End If\r\n"
                           "Next\r\n"
                           "MsgBox \"windows \" & found\r\n")
                .arg(path));
        QStringList expected{QStringLiteral("RUN file dimension mismatch"),
                             QStringLiteral("refused True RUN file dimension mismatch")};
        if (open) expected << QStringLiteral("window 256 256 20");
        expected << QStringLiteral("windows %1").arg(open ? 1 : 0);
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
        EXPECT_TRUE(program_test::ReadFile(path) == before) << "the file is now " << QFileInfo(path).size();
        app->CloseAllDocuments(TRUE);
        program_test::Pump(20);
        EXPECT_TRUE(program_test::ReadFile(path) == before)
            << "closed, the file is " << QFileInfo(path).size();
    }
}

} // namespace

// Choice of the run document (reuse, replace, names, overwrite question,
// append, regions copied from the controller) and the automatic save.
#include "ExpTestSupport.h"

#include "FakeDocument.h"
#include "documents/DmCmd.h"
#include "platform/win32/Paths.h"
#include "tests/common/TestEnv.h"

#include <QDir>
#include <QFile>

namespace {

// Drives the choice of the document that receives a run's frames, using fake services that record
// each creation. A test sets file name, access mode and store mode on the settings, calls
// GetRunDocument with the previous document or an append target, and then compares the returned
// pointer with the recorded paths, closes and questions. The services are registered globally in
// SetUp and must be unregistered in TearDown, before the member they point to is destroyed.
// Message box answers have to be queued before the call that asks.
class RunDocumentTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        SetDocumentServices(&services);
        folder = QString::fromStdString(lumetra::test::MakeTempDir("run"));
        controller = MakeController();
        ASSERT_NE(controller, nullptr);
        settings->SetParam(EXP_AUTOSTORE, 1); // as "&Acquire" sets it
    }
    void TearDown() override
    {
        SetDocumentServices(nullptr);
        SimulatedController::TearDown();
    }
    static QString Current(const QString& name)
    {
        // The name is joined on directly, so the separator has to come from the folder text
        // itself.
        return QString::fromStdString(win32::CurrentFolder()) + name;
    }

    FakeDocumentServices services;
    QString folder;
    ControllerFunctionTable* controller = nullptr;
};

TEST_F(RunDocumentTest, NewWindowRunsWithoutAFileNameAreNumberedUntitled)
{
    settings->SetParam(EXP_NEWWINDOW, 1);
    CPellamDoc* previous = nullptr;
    for (int run = 0; run < 3; ++run) {
        // Each run gets the previous document, which would be a candidate for reuse if a new
        // window were not requested.
        CPellamDoc* doc = settings->GetRunDocument(previous, nullptr);
        ASSERT_NE(doc, nullptr) << run;
        EXPECT_NE(doc, previous) << "a new window every run";
        previous = doc;
    }
    EXPECT_EQ(services.createdPaths,
              (std::vector<QString>{Current("Untitled0"), Current("Untitled1"), Current("Untitled2")}));
    int32_t count = 0;
    settings->GetParam(EXP_FILEINCCOUNT, &count);
    // The counter names the run first and is then raised, so three runs starting at 0 use 0, 1 and
    // 2 and leave 3. This happens even though incrementing is disabled by default.
    EXPECT_EQ(count, 3);
}

TEST_F(RunDocumentTest, IncrementedNamesFollowTheDataFileName)
{
    settings->SetStringParam(EXP_DATFILENAME, folder + "/RUN");
    settings->SetParam(EXP_FILEINCENABLE, 1);
    settings->SetParam(EXP_FILEINCCOUNT, 5);
    CPellamDoc* first = settings->GetRunDocument(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(services.createdPaths.at(0), folder + "/RUN5");
    // The next run stores under the next name in a document of its own: RUN5's file,
    // once stored, never takes the next run's frames.
    CPellamDoc* second = settings->GetRunDocument(first, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(settings->RunPath(), folder + "/RUN6");
    EXPECT_EQ(services.createdPaths, (std::vector<QString>{folder + "/RUN5", folder + "/RUN6"}));
}

TEST_F(RunDocumentTest, ChangedGeometryReplacesThePreviousDocument)
{
    CPellamDoc* first = settings->GetRunDocument(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // Nothing has changed between the two calls, so the same document is returned and not closed.
    EXPECT_EQ(settings->GetRunDocument(first, nullptr), first);
    // Three sequents make the new run three frames long, which no longer fits the frame count the
    // first document was created with.
    settings->SetParam(ostrel::EXP_SEQUENTS, 3);
    CPellamDoc* second = settings->GetRunDocument(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The fake keeps closed documents alive, which is why the replaced one can still be examined
    // here.
    EXPECT_EQ(services.documents.front()->closeCalls, 1);
    EXPECT_EQ(services.documents.front()->longs.at(DM_INUSE), 1);
    EXPECT_EQ(services.createdRecords.back().frameCount, 3);
}

TEST_F(RunDocumentTest, AFocusRunNeverWritesIntoAStoredFileNorAsksAboutIt)
{
    QFile file(folder + "/run.kxd");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    settings->SetStringParam(EXP_DATFILENAME, folder + "/run");
    // The file exists and confirmation is on by default, so the storing run asks once. Its entry
    // is cleared from the log below so that only questions from the focus run would remain.
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    CPellamDoc* stored = settings->GetRunDocument(nullptr, nullptr);
    ASSERT_NE(stored, nullptr);
    fw::MessageBoxService::ClearLog();
    settings->SetParam(EXP_AUTOSTORE, 0); // as "&Focus" sets it
    // Same geometry, but the document has a file: a new one takes the frames.
    CPellamDoc* focus = settings->GetRunDocument(stored, nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus, stored);
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
}

TEST_F(RunDocumentTest, AFileNameInAMissingFolderBecomesTheBareNameHere)
{
    settings->SetStringParam(EXP_DATFILENAME, "/no-such-folder-for-runs/res.kxd");
    ASSERT_NE(settings->GetRunDocument(nullptr, nullptr), nullptr);
    // Both the missing folder and the extension are dropped, so "res.kxd" becomes "res" in the
    // current folder.
    EXPECT_EQ(services.createdPaths.at(0), Current("res"));
}

TEST_F(RunDocumentTest, AnExistingFileIsOverwrittenOnlyWhenTheUserAgrees)
{
    QFile file(folder + "/taken.kxd");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The name is given without an extension. The question still finds taken.kxd because the
    // default extension is added before the check.
    settings->SetStringParam(EXP_DATFILENAME, folder + "/taken");
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    // Answering no returns null, which stops the run instead of choosing another name.
    EXPECT_EQ(settings->GetRunDocument(nullptr, nullptr), nullptr);
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "File " + folder + "/taken.kxd already exists! Overwrite ?");
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    EXPECT_NE(settings->GetRunDocument(nullptr, nullptr), nullptr);
    // Without confirmation nobody is asked.
    fw::MessageBoxService::ClearLog();
    settings->SetParam(EXP_OVERWRITECONFIRM, 0);
    EXPECT_NE(settings->GetRunDocument(nullptr, nullptr), nullptr);
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
}

TEST_F(RunDocumentTest, ACancelledSaveOfTheOldDocumentStopsTheRun)
{
    // This must be set before the first document is created: it then carries only a title and no
    // path name, so it counts as unsaved and its contents are at stake.
    services.newWithPath = false;
    settings->SetStringParam(EXP_DATFILENAME, folder + "/run");
    CPellamDoc* first = settings->GetRunDocument(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    services.documents.front()->saveModifiedAnswer = 0;
    EXPECT_EQ(settings->GetRunDocument(first, nullptr), nullptr);
    // The refusal has to come before the close, otherwise the user would lose the document they
    // chose to keep.
    EXPECT_EQ(services.documents.front()->closeCalls, 0);
    // An unsaved document that is reused takes the run name as its title.
    services.documents.front()->saveModifiedAnswer = 1;
    EXPECT_EQ(settings->GetRunDocument(first, nullptr), first);
    // Only the file part becomes the title. The fake had set the full path at creation, so this
    // also shows that reuse renames the document.
    EXPECT_EQ(first->GetTitle(), "run");
}

TEST_F(RunDocumentTest, AppendingRunsPrepareTheGivenDocument)
{
    FakeDocument target;
    // The target is given the same size as the simulated detector, 1024 by 1024.
    target.longs[DM_XDIM] = 1024;
    target.longs[DM_YDIM] = 1024;
    settings->SetParam(EXP_FILEACCESS, 1);
    EXPECT_EQ(settings->GetRunDocument(nullptr, &target), &target);
    EXPECT_EQ(services.prepareCalls, 0) << "not in append mode";
    settings->SetParam(EXP_FILEACCESS, 2);
    EXPECT_EQ(settings->GetRunDocument(nullptr, &target), &target);
    EXPECT_EQ(services.prepareCalls, 1);
}

TEST_F(RunDocumentTest, TheDocumentHoldsAtMostTenOfTheControllerRegions)
{
    controller->SetUseRoiX(controller, 1);
    controller->SetUseRoiY(controller, 1);
    for (int16_t n = 1; n <= 12; ++n)
        settings->StoreRoi(ExpRoi{1, 100, 1, 1 + 20 * (n - 1), 10 + 20 * (n - 1), 1}, n, true, false);
    auto* doc = static_cast<FakeDocument*>(settings->GetRunDocument(nullptr, nullptr));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->longs.at(DM_NUMROI), 10);
    // The full number is kept beside the limited one, so the document still tells that two regions
    // were left out.
    EXPECT_EQ(doc->longs.at(DM_NUMROISINEXPERIMENT), 12);
    EXPECT_EQ(doc->rois.size(), 10u);
    // Document regions count from 0, so index 1 is region 2. The order here is x start, y start, x
    // end, y end and then the groups, unlike in ExpRoi.
    EXPECT_EQ(doc->rois.at(1), (RoiRecord{1, 21, 100, 30, 1, 1}));
    EXPECT_EQ(doc->longs.at(DM_XDIMDET), 1024);
    EXPECT_EQ(services.resetViews, 1);
}

TEST_F(RunDocumentTest, WithoutRegionsTheDocumentCoversTheDetector)
{
    auto* doc = static_cast<FakeDocument*>(settings->GetRunDocument(nullptr, nullptr));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->longs.at(DM_NUMROI), 1);
    EXPECT_EQ(doc->longs.at(DM_NUMROISINEXPERIMENT), 1);
    // With no regions, one full-size region without grouping is written, so a reader finds at
    // least one region.
    EXPECT_EQ(doc->rois.at(0), (RoiRecord{1, 1, 1024, 1024, 1, 1}));
}

TEST_F(RunDocumentTest, AutomaticSaveSavesOrOnlyFlushes)
{
    FakeDocument doc;
    doc.SetTitle("RUN1");
    // The result is 1 only when a save took place. A null document is accepted and gives 0.
    EXPECT_EQ(settings->AutoSaveDocument(nullptr, false), 0);
    EXPECT_EQ(settings->AutoSaveDocument(&doc, false), 0) << "no data file name";
    settings->SetStringParam(EXP_DATFILENAME, folder + "/RUN");
    EXPECT_EQ(settings->AutoSaveDocument(&doc, false), 1);
    // A document without a path name is saved under its title, not under the data file name, which
    // only has to be set.
    EXPECT_EQ(doc.savedAs, std::vector<QString>{"RUN1"});
    // Appending to a saved file only flushes it.
    doc.SetPathName(folder + "/RUN1.kxd", FALSE);
    settings->SetParam(EXP_FILEACCESS, 2);
    // 0 is no failure here: the data already belongs to a file, and the unchanged savedAs count
    // shows that DoSave was not called again.
    EXPECT_EQ(settings->AutoSaveDocument(&doc, false), 0);
    EXPECT_EQ(doc.savedAs.size(), 1u);
    // Prompt mode leaves the save to the user unless forced.
    settings->SetParam(EXP_FILEACCESS, 1);
    settings->SetParam(EXP_AUTOSAVE, 1);
    EXPECT_EQ(settings->AutoSaveDocument(&doc, false), 0);
    // Forcing overrides prompt mode, so the same document that was just left alone is now saved.
    EXPECT_EQ(settings->AutoSaveDocument(&doc, true), 1);
}

} // namespace

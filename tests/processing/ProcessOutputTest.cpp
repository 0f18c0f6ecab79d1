// Process defaults and their profile, the output-control parameters of a
// process object, and how it names, finds, replaces and saves its output.
#include "processing/ProcessBase.h"
#include "processing/ProcessDefaults.h"

#include "documents/DmCmd.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Paths.h"
#include "tests/common/TestEnv.h"
#include "tests/experiment/FakeDocument.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kSection = "Process Settings";

// Fixture for driving CProcessBase and the process defaults without a real program around them.
// The profile is a memory store and the document services are a fake that records created paths
// and flags, so a test acts through the process object and then reads those records and the
// message box log. The defaults are one global instance, which is why each test gets its own
// between SetUp and TearDown.
class ProcessOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before a test constructs a CProcessBase, which copies these values when it is
        // made. Creation returns false while an instance exists, so the assertion also catches one
        // left over from an earlier test.
        ASSERT_TRUE(CreateProcessDefaults(&profile));
        SetDocumentServices(&services);
        fw::MessageBoxService::Reset();
        fw::MessageBoxService::SetPolicyActive(true);
        folder = QString::fromStdString(lumetra::test::MakeTempDir("proc"));
    }
    void TearDown() override
    {
        fw::MessageBoxService::Reset();
        // The fake is a member of the fixture and dies with it, so the global pointer has to be
        // dropped first.
        SetDocumentServices(nullptr);
        // Destroying the defaults writes them to the profile they were created with, so this has
        // to happen while that member is still alive. The result is ignored, since a test may have
        // destroyed them already.
        DestroyProcessDefaults();
    }
    static QString Current(const QString& name)
    {
        // No separator is inserted: the expected path is exactly the text of CurrentFolder
        // followed by the name.
        return QString::fromStdString(win32::CurrentFolder()) + name;
    }
    // Describes a small output of the given frame count. The path stays null, so the output name
    // has to come from the process parameters or fall back to an untitled one.
    static DataDescription Record(int32_t frames = 1)
    {
        DataDescription r;
        r.xSize = 16;
        r.ySize = 8;
        r.frameCount = frames;
        r.dataType = 1;
        return r;
    }

    fw::MemoryProfileStore profile;
    FakeDocumentServices services;
    QString folder;
};

TEST_F(ProcessOutputTest, AFreshProfileGivesTheDefaults)
{
    CProcessDefaults* d = GetProcessDefaults();
    ASSERT_NE(d, nullptr);
    struct Case
    {
        int32_t id, value;
    } cases[] = {{PRC_FILEACCESS, 2},       {PRC_AUTOSAVE, 2},      {PRC_NEWWINDOW, 1},
                 {PRC_OVERWRITECONFIRM, 1}, {PRC_FILEINCENABLE, 0}, {PRC_DISPLAYOUTPUT, 1},
                 {PRC_FILEINCCOUNT, 1}};
    for (const Case& k : cases) {
        // -1 is none of the expected values, so a getter that reports success without writing to v
        // still fails.
        int32_t v = -1;
        EXPECT_EQ(d->GetLongParam(k.id, &v), PROCERR_NOERROR) << k.id;
        EXPECT_EQ(v, k.value) << k.id;
    }
    // Starts non-empty, so that the empty default must really be written over it.
    QString name = "x";
    EXPECT_EQ(d->GetStringParam(PRC_OUTFILENAME, name), PROCERR_NOERROR);
    EXPECT_TRUE(name.isEmpty());
    int32_t v = 0;
    double dv = 0;
    // The defaults do not know PRC_RUNNING, although a process object answers it. The next three
    // calls use a known id through an accessor of the wrong type, which is refused and not
    // converted.
    EXPECT_EQ(d->GetLongParam(PRC_RUNNING, &v), PROCERR_BADPARAM);
    EXPECT_EQ(d->GetLongParam(PRC_OUTFILENAME, &v), PROCERR_BADPARAM);
    EXPECT_EQ(d->GetDoubleParam(PRC_AUTOSAVE, &dv), PROCERR_BADPARAM);
    EXPECT_EQ(d->SetStringParam(PRC_AUTOSAVE, "x"), PROCERR_BADPARAM);
    EXPECT_FALSE(CreateProcessDefaults(&profile)) << "only one instance";
}

TEST_F(ProcessOutputTest, TheCounterRestartsAtOneAndIsWrittenAtExit)
{
    // The instance from SetUp has to go before the values are planted: its destruction writes its
    // own settings to the same profile and would overwrite 57 and 0.
    DestroyProcessDefaults();
    profile.WriteInt(kSection, "File Inc Count", 57);
    profile.WriteInt(kSection, "New Window", 0);
    ASSERT_TRUE(CreateProcessDefaults(&profile));
    int32_t v = 0;
    GetProcessDefaults()->GetLongParam(PRC_FILEINCCOUNT, &v);
    // The stored 57 is ignored and counting begins at 1, while the stored 0 of New Window is read
    // back, so the profile itself was used.
    EXPECT_EQ(v, 1);
    GetProcessDefaults()->GetLongParam(PRC_NEWWINDOW, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(GetProcessDefaults()->SetLongParam(PRC_FILEINCCOUNT, 9), PROCERR_NOERROR);
    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, "/data/out");
    // The first call writes the profile and returns true. The second finds no instance and returns
    // false.
    EXPECT_TRUE(DestroyProcessDefaults());
    EXPECT_FALSE(DestroyProcessDefaults());
    EXPECT_EQ(GetProcessDefaults(), nullptr);
    EXPECT_EQ(profile.GetInt(kSection, "File Inc Count"), 9);
    EXPECT_EQ(profile.GetString(kSection, "Output Name"), QString("/data/out"));
    ASSERT_TRUE(CreateProcessDefaults(&profile));
}

TEST_F(ProcessOutputTest, AProcessTakesASnapshotButSharesTheCounter)
{
    // Constructed before the defaults change, because the order is what is tested: New Window
    // keeps the copied 1, while the counter is looked up in the defaults and shows the later 4.
    CProcessBase process;
    GetProcessDefaults()->SetLongParam(PRC_NEWWINDOW, 0);
    GetProcessDefaults()->SetLongParam(PRC_FILEINCCOUNT, 4);
    int32_t v = -1;
    process.GetLongParam(PRC_NEWWINDOW, &v);
    EXPECT_EQ(v, 1) << "later changes of the defaults do not reach it";
    process.GetLongParam(PRC_FILEINCCOUNT, &v);
    EXPECT_EQ(v, 4);
    // A process may read the shared counter but not set it; only the defaults can. PRC_RUNNING is
    // likewise readable and not settable here.
    EXPECT_EQ(process.SetLongParam(PRC_FILEINCCOUNT, 7), PROCERR_BADPARAM);
    EXPECT_EQ(process.SetLongParam(PRC_RUNNING, 1), PROCERR_BADPARAM);
    process.GetLongParam(PRC_RUNNING, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(process.SetParam(PRC_AUTOSAVE, 3), PROCERR_NOERROR);
    long lv = 0;
    EXPECT_EQ(process.GetParam(PRC_AUTOSAVE, &lv), PROCERR_NOERROR);
    EXPECT_EQ(lv, 3);
    double d = 0;
    EXPECT_EQ(process.GetDoubleParam(PRC_AUTOSAVE, &d), PROCERR_BADPARAM);
    EXPECT_EQ(process.SetParam(PRC_OUTFILENAME, QString("res")), PROCERR_NOERROR);
    EXPECT_EQ(process.SetStringParam(PRC_AUTOSAVE, "res"), PROCERR_BADPARAM);
    // The call returns false although the flag reads true right after it, so its result must not
    // be taken as the new state.
    EXPECT_FALSE(process.SetNoSave(true));
    EXPECT_TRUE(process.GetNoSave());
}

TEST_F(ProcessOutputTest, IncrementedNamesCountOnInAnExistingFolder)
{
    CProcessBase process;
    process.SetStringParam(PRC_OUTFILENAME, folder + "/res");
    process.SetLongParam(PRC_FILEINCENABLE, 1);
    // Each successful open spends one number: starting from 3, the two opens give res3 and res4
    // and leave the counter at 5.
    GetProcessDefaults()->SetLongParam(PRC_FILEINCCOUNT, 3);
    DataDescription r = Record();
    ASSERT_NE(process.OpenOutputDocument(r, true), nullptr);
    ASSERT_NE(process.OpenOutputDocument(r, true), nullptr);
    EXPECT_EQ(services.createdPaths, (std::vector<QString>{folder + "/res3", folder + "/res4"}));
    EXPECT_EQ(services.saveWindowPosAtCreate, (std::vector<bool>{false, false}));
    EXPECT_FALSE(services.saveWindowPos) << "the flag is put back";
    // A record whose path is set counts as named by the run, so a pointer left behind would change
    // how the next open with the same record picks its name.
    EXPECT_EQ(r.path, nullptr) << "the record's name is put back";

    // A name with the data-file extension (the sheets add it) takes its number before it.
    services.createdPaths.clear();
    // A second process object continues at 5, since the counter belongs to the defaults. The
    // extension is recognised in upper case and keeps its spelling.
    CProcessBase named;
    named.SetStringParam(PRC_OUTFILENAME, folder + "/res.KXD");
    named.SetLongParam(PRC_FILEINCENABLE, 1);
    ASSERT_NE(named.OpenOutputDocument(r, true), nullptr);
    EXPECT_EQ(services.createdPaths, (std::vector<QString>{folder + "/res5.KXD"}));
}

TEST_F(ProcessOutputTest, UntitledOutputsAreNumberedOrReplaceThePreviousResult)
{
    // With no output name and New Window at its default of 1, each open gets a new numbered title,
    // even though PRC_FILEINCENABLE is 0.
    CProcessBase numbered;
    DataDescription r = Record();
    numbered.OpenOutputDocument(r, true);
    numbered.OpenOutputDocument(r, true);
    EXPECT_EQ(services.createdPaths, (std::vector<QString>{Current("Untitled1"), Current("Untitled2")}));

    services.createdPaths.clear();
    CProcessBase replacing;
    // With New Window off the name stays plain Untitled, and the second open closes the first
    // result. Here the window position flag is on during creation, unlike for the numbered files.
    replacing.SetLongParam(PRC_NEWWINDOW, 0);
    CPellamDoc* first = replacing.OpenOutputDocument(r, true);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(services.saveWindowPosAtCreate.back());
    // closeCalls is read after the document was closed, so the fake has to outlive its own close.
    auto* firstFake = static_cast<FakeDocument*>(first);
    CPellamDoc* second = replacing.OpenOutputDocument(r, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(firstFake->closeCalls, 1) << "the previous result window is replaced";
    EXPECT_EQ(replacing.ResultDocument(), second);
    EXPECT_EQ(services.createdPaths, (std::vector<QString>{Current("Untitled"), Current("Untitled")}));
}

// A result never goes elsewhere than asked: a missing folder is named and nothing is made.
TEST_F(ProcessOutputTest, ANameInAMissingFolderIsRefusedNamingTheFolder)
{
    CProcessBase process;
    process.SetStringParam(PRC_OUTFILENAME, "/no-such-folder-for-output/res.kxd");
    // Numbering is switched on so that the last check means something: a refused open must leave
    // the counter at 1.
    process.SetLongParam(PRC_FILEINCENABLE, 1);
    DataDescription r = Record();
    EXPECT_EQ(process.OpenOutputDocument(r, false), nullptr);
    // The refusal counts as the user's although no question was asked, so a caller can tell an
    // already reported failure from a silent one.
    EXPECT_TRUE(process.OutputRefusedByUser()) << "the user was told";
    EXPECT_TRUE(services.createdPaths.empty());
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text,
              "The folder /no-such-folder-for-output does not exist. The result was not written.");
    int32_t counter = 0;
    GetProcessDefaults()->GetLongParam(PRC_FILEINCCOUNT, &counter);
    EXPECT_EQ(counter, 1) << "no number spent";
}

TEST_F(ProcessOutputTest, AppendingExtendsTheOpenOutputWithoutAQuestion)
{
    CProcessBase process;
    process.SetStringParam(PRC_OUTFILENAME, folder + "/sum");
    DataDescription r = Record(2);
    auto* doc = static_cast<FakeDocument*>(process.OpenOutputDocument(r, true));
    ASSERT_NE(doc, nullptr);
    // The test puts an empty file at the output path itself, so the second open meets both an open
    // document and a file of that name.
    QFile file(folder + "/sum");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Set only after the first open, which creates the document. The second then returns the same
    // pointer, adds the record's 2 frames and marks the caller's record as appended.
    process.SetLongParam(PRC_FILEACCESS, PRCFA_APPEND);
    EXPECT_EQ(process.OpenOutputDocument(r, true), doc);
    EXPECT_EQ(doc->appendedFrames, 2u);
    EXPECT_EQ(r.append, 1);
    // Overwrite confirmation is on by default, so an empty log shows that appending bypasses it.
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
}

TEST_F(ProcessOutputTest, OverwritingAnExistingFileNeedsTheUsersYes)
{
    // The file has the extension and the output name below lacks it, so the existence check must
    // add it. The question still quotes the name as it was given.
    QFile file(folder + "/taken.kxd");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CProcessBase process;
    process.SetStringParam(PRC_OUTFILENAME, folder + "/taken");
    DataDescription r = Record();
    // Queued beforehand, because the box takes its answer while OpenOutputDocument is still
    // running.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    EXPECT_EQ(process.OpenOutputDocument(r, true), nullptr);
    ASSERT_EQ(fw::MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(fw::MessageBoxService::Log()[0].text, "File " + folder + "/taken already exists! Overwrite ?");
    EXPECT_TRUE(services.createdPaths.empty());
}

TEST_F(ProcessOutputTest, AnOutputThatIsAnInputOfTheRunIsRefused)
{
    CProcessBase process;
    process.SetStringParam(PRC_OUTFILENAME, folder + "/data");
    DataDescription r = Record();
    auto* input = static_cast<FakeDocument*>(process.OpenOutputDocument(r, true));
    ASSERT_NE(input, nullptr);
    CProcessBase second;
    // Spells the same file differently, as in /tmp/proc1/../proc1/data, so comparing the raw path
    // texts would miss that it is the input.
    second.SetStringParam(PRC_OUTFILENAME, folder + "/../" + folder.section('/', -1) + "/data");
    second.AddInputDocument(input);
    EXPECT_EQ(second.OpenOutputDocument(r, true), nullptr);
    EXPECT_EQ(input->closeCalls, 0) << "the input stays open";
    ASSERT_EQ(fw::MessageBoxService::Log().size(), 1u);
    second.ClearInputDocuments();
    EXPECT_NE(second.OpenOutputDocument(r, true), nullptr);
    EXPECT_EQ(input->closeCalls, 1) << "without the input link the old document is replaced";
}

TEST_F(ProcessOutputTest, SavingFollowsTheSaveOption)
{
    CProcessBase process;
    FakeDocument doc;
    doc.SetTitle("Result");
    EXPECT_FALSE(process.SaveOutputDocument(&doc, false)) << "no output name";
    EXPECT_TRUE(process.SaveOutputDocument(&doc, true)) << "forced: the title is the name";
    process.SetStringParam(PRC_OUTFILENAME, "res");
    // With the prompt option and no answer queued, an unforced save returns false and adds nothing
    // to savedAs.
    process.SetLongParam(PRC_AUTOSAVE, PRCAS_PROMPT);
    EXPECT_FALSE(process.SaveOutputDocument(&doc, false));
    process.SetLongParam(PRC_AUTOSAVE, PRCAS_AUTO);
    EXPECT_TRUE(process.SaveOutputDocument(&doc, false));
    doc.SetPathName(folder + "/Result.kxd", FALSE);
    process.SetLongParam(PRC_FILEACCESS, PRCFA_APPEND);
    EXPECT_FALSE(process.SaveOutputDocument(&doc, false)) << "an appended file is not saved";
    // Two of the five calls saved: the forced one and the automatic one. Both used the document's
    // title, not the output name res.
    EXPECT_EQ(doc.savedAs, (std::vector<QString>{"Result", "Result"}));
}

// A fresh profile holds no output name: a result the run named is still saved, an untitled one is not.
TEST_F(ProcessOutputTest, AResultOpenedUnderTheRunsNameIsSavedWithoutADefaultName)
{
    CProcessBase process;
    DataDescription r = Record();
    // The record holds only a pointer to this string, so it has to live as long as the record is
    // used.
    const QString named = folder + "/named";
    r.path = &named;
    auto* result = static_cast<FakeDocument*>(process.OpenOutputDocument(r, false));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(process.SaveOutputDocument(result, false));
    EXPECT_EQ(result->savedAs.size(), 1u);

    // A separate process object, so the name given to the first run cannot make this untitled
    // result count as named.
    CProcessBase untitledRun;
    DataDescription u = Record();
    auto* untitled = static_cast<FakeDocument*>(untitledRun.OpenOutputDocument(u, false));
    ASSERT_NE(untitled, nullptr);
    EXPECT_FALSE(untitledRun.SaveOutputDocument(untitled, false));
    EXPECT_TRUE(untitled->savedAs.empty());
}

TEST_F(ProcessOutputTest, AClosedResultIsForgotten)
{
    CProcessBase process;
    DataDescription r = Record();
    CPellamDoc* doc = process.OpenOutputDocument(r, true);
    ASSERT_NE(doc, nullptr);
    // The close comes from outside the process, as when a user closes the window. The process must
    // drop its pointer, or ResultDocument would hand out a dead document.
    doc->OnCloseDocument();
    EXPECT_EQ(process.ResultDocument(), nullptr);
}

} // namespace

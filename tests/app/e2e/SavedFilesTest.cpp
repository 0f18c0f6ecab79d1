// What the user saved or declined to save stays as it was: the save question before a
// run and a calibration closed with No, each through the program's menu commands, its
// file prompt and the message-box service's answers.
// User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "calibration/CalibDialogs.h"
#include "calibration/CalibrationCommands.h"
#include "documents/CalibRecord.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace program_test;

// Menu and window commands drive the program here, with the answers to its file prompt and message
// boxes scripted beforehand; the tests then compare file bytes, box texts and run state.
// SavedFiles gives each test its own working folder and short runs, and CalibratedFile builds on
// it with a spectrum already open in a window. An answer has to be queued before the command that
// raises the question, because the question comes up while that command is being handled.
constexpr fw::UINT kAcquire = cmd::Acquire;
constexpr fw::UINT kCalibrate = cmd::CalibrateSpectrograph;

class SavedFiles : public ProgramTest
{
protected:
    // The old folder is noted before the change so that TearDown can go back to it, and the change
    // comes before the base SetUp so that the program already starts in the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path())); // where untitled runs are named
        ProgramTest::SetUp();
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    }
    void TearDown() override
    {
        // The prompt is set through a static function and would otherwise outlive the test, still
        // answering with this test's path.
        CPellamDocMgr::SetFilePrompt(nullptr);
        ProgramTest::TearDown();
        ClearConfiguration();
        // The temporary folder is deleted with the fixture, after TearDown; by then it must no
        // longer be the process's current folder, which some platforms refuse to remove.
        QDir::setCurrent(previousFolder);
    }

    // Acquisition > Acquire; true when a run started, which is then waited for.
    bool Acquire()
    {
        QAction* item = MenuItem(kAcquire);
        if (!item || !item->isEnabled()) return false;
        item->trigger();
        // The run's end is handled by this thread: until then the run holds its thread.
        if (GetRunState().thread == 0) return false;
        // EXPECT is used because ASSERT cannot return from a function that yields bool. A run that
        // outlasts the 30 seconds therefore fails the test, yet the function still returns true.
        EXPECT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
        Pump(20);
        return true;
    }

    // The file prompt answers with this name (empty: the dialog is cancelled).
    void AnswerPrompt(const QString& path)
    {
        // The path is captured by value, since the prompt is called long after this function has
        // returned. Returning 0 stands for Cancel; otherwise the initial value passed in is handed
        // back unchanged.
        CPellamDocMgr::SetFilePrompt(
            [path](QStringList& names, fw::BOOL, const QStringList&, int initial, const QString&) {
                names = QStringList{path};
                return path.isEmpty() ? 0 : initial;
            });
    }

    static CSplitFrame* WindowOf(CPellamDoc* doc)
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() == doc) return frame;
        return nullptr;
    }

    // The caller notes the log's size before acting and passes it here. With 3 boxes logged before
    // and 4 after, only the text at index 3 comes back; an empty list means nothing was asked.
    QStringList BoxesSince(std::size_t from) const
    {
        QStringList texts;
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            texts << log[i].text;
        return texts;
    }

    QTemporaryDir work;
    QString previousFolder;
};

// Everything the file holds and when it was last written.
struct FileState
{
    QByteArray bytes;
    QDateTime written;
    // Comparing the time as well as the bytes catches a rewrite that put the same content back.
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const QString& path)
{
    return {ReadFile(path), QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
}

TEST_F(SavedFiles, YesToTheSaveQuestionBeforeARunKeepsTheSavedFileAndTheRunTakesANewDocument)
{
    ASSERT_TRUE(Acquire());
    CPellamDoc* first = GetRunState().document;
    ASSERT_NE(first, nullptr);
    // Flushed before the read, so that the bytes taken from the data file are the complete run.
    first->FlushFile();
    const QByteArray firstRun = ReadFile(first->DataFilePath());
    // More than a header must be there, or the later comparison would say nothing about frame
    // data.
    ASSERT_GT(firstRun.size(), qsizetype(FileHeader::kSize));

    // A subfolder keeps the saved file apart from the working folder, where untitled runs get
    // their files.
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("saved")));
    const QString saved = work.filePath(QStringLiteral("saved/second.KXD"));
    AnswerPrompt(saved);
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    const std::size_t shown = boxes.Log().size();
    ASSERT_TRUE(Acquire());
    EXPECT_EQ(BoxesSince(shown), QStringList{QStringLiteral("Save changes to Untitled.KXD?")});

    CPellamDoc* second = GetRunState().document;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->GetPathName().isEmpty()) << "the run went into the saved file";
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(saved), nullptr) << "the saved window still runs";
    EXPECT_NE(WindowOf(second), nullptr) << "the run shows no window";
    EXPECT_EQ(ReadFile(saved), firstRun) << "the saved file lost what it was saved with";
    // Taken after the second run, so the comparison below covers the third run alone.
    const FileState afterRun = StateOf(saved);

    // A third run asks about the second's document, not about the saved file.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    ASSERT_TRUE(Acquire());
    EXPECT_EQ(StateOf(saved), afterRun);
}

// One unsaved document serves all three cases. Each must leave it unsaved and current, or the next
// would not be asked the same question about it.
TEST_F(SavedFiles, CancelBeforeARunStartsNothingAndNoRunsIntoTheUnsavedDocument)
{
    ASSERT_TRUE(Acquire());
    CPellamDoc* unsaved = GetRunState().document;
    ASSERT_NE(unsaved, nullptr);
    struct Case
    {
        const char* what;
        int answer;
        bool dialogCancelled;
        bool runs;
    };
    const Case cases[] = {
        {"Cancel", fw::IDCANCEL, false, false},
        {"Yes, then Cancel in the Save As dialog", fw::IDYES, true, false},
        {"No", fw::IDNO, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where no prompt is expected, it would still answer with a usable name, so a save made by
        // mistake shows up as never.KXD on disk.
        AnswerPrompt(c.dialogCancelled ? QString() : work.filePath(QStringLiteral("never.KXD")));
        fw::MessageBoxService::QueueAnswer(c.answer);
        const std::size_t shown = boxes.Log().size();
        const std::size_t windows = DataWindowList::All().size();
        EXPECT_EQ(Acquire(), c.runs);
        EXPECT_EQ(BoxesSince(shown), QStringList{QStringLiteral("Save changes to Untitled.KXD?")});
        // This holds for No as well: that run reuses the unsaved document and opens no further
        // window.
        EXPECT_EQ(DataWindowList::All().size(), windows);
        EXPECT_EQ(GetRunState().document, unsaved);
        EXPECT_TRUE(unsaved->GetPathName().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("never.KXD"))));
    }
}

// A spectrum saved as cal.KXD and open in its window, as a user has it before calibrating.
class CalibratedFile : public SavedFiles
{
protected:
    void SetUp() override
    {
        SavedFiles::SetUp();
        std::vector<float> spectrum(64);
        // Gives uneven values from 0 to 10, starting 0, 4, 8, 1, so the data is neither constant
        // nor a plain ramp.
        for (std::size_t i = 0; i < spectrum.size(); ++i)
            spectrum[i] = float((i * 37) % 11);
        path = WriteSpectrum(work, QStringLiteral("cal.KXD"), spectrum);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_NE(app->OpenDocumentFile(path), nullptr);
        Pump(20);
        window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(window, nullptr);
        // Taken once the document is open, so anything opening it does to the file is not blamed
        // on the calibration.
        opened = StateOf(path);
        // The file's time moves in steps of the kernel's clock: a write must land in another.
        QThread::msleep(20);
    }

    // Options > Calibrate Spectrograph, points 1 -> 400 and 64 -> last, Use, OK.
    void Calibrate(const char* last = "700")
    {
        // The two points fix a straight line: 400 at pixel 1 and 700 at pixel 64 give 300/63,
        // about 4.76 units a pixel. Passing "900" changes the slope to 500/63, which tells a
        // second calibration from the first.
        MainFrame->SendMessage(fw::WM_COMMAND, kCalibrate, 0);
        CDlgCalSetup* dlg = OpenCalibrationSetup();
        ASSERT_NE(dlg, nullptr);
        const std::pair<const char*, const char*> pairs[] = {{"1", "400"}, {"64", last}};
        for (int i = 0; i < 2; ++i) {
            dlg->SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString::fromLatin1(pairs[i].first));
            dlg->SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString::fromLatin1(pairs[i].second));
            dlg->CheckDlgButton(CDlgCalSetup::IDC_USE0 + i, 0); // a calibrated window shows its pairs used
            dlg->ClickControl(CDlgCalSetup::IDC_USE0 + i);
        }
        dlg->ClickControl(CDlgCalSetup::IDC_LINEAR);
        dlg->ClickControl(fw::IDOK);
        Pump(10);
        ASSERT_EQ(OpenCalibrationSetup(), nullptr);
        ASSERT_EQ(window->GetDispInfo()->Calibration().valid, 1);
    }

    // File > Close on the window, the save question answered; the texts shown.
    QStringList Close(int answer)
    {
        fw::MessageBoxService::QueueAnswer(answer);
        const std::size_t shown = boxes.Log().size();
        window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_CLOSE, 0);
        Pump(20);
        return BoxesSince(shown);
    }

    QString path;
    CSplitFrame* window = nullptr;
    FileState opened;
};

TEST_F(CalibratedFile, CloseAsksAndNoLeavesTheFileAsItWasSaved)
{
    Calibrate();
    EXPECT_EQ(Close(fw::IDNO), QStringList{QStringLiteral("Save changes to cal.KXD?")});
    EXPECT_EQ(MainFrame->ActiveDataWindow(), nullptr);
    // Only the bytes are compared, so the file may be written in between as long as its content
    // ends up as it was.
    EXPECT_EQ(ReadFile(path), opened.bytes) << "No left the calibration in the file";
}

TEST_F(CalibratedFile, YesKeepsTheCalibrationAndALaterNoGoesBackOnlyToThat)
{
    Calibrate();
    CPellamDoc* doc = window->GetDataDocument();
    window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE, 0);
    Pump(10);
    EXPECT_FALSE(doc->IsModified());
    const QByteArray saved = ReadFile(path);
    // Shows that saving did change the file; without this, the comparison after the second close
    // could pass with no calibration stored at all.
    EXPECT_NE(saved, opened.bytes);

    // A second calibration, declined at close: the file is as last saved.
    MainFrame->MDIActivate(window);
    // Calibrate sends its command to the main frame, not to a window, hence the activation just
    // before.
    Calibrate("900");
    ASSERT_TRUE(doc->IsModified());
    EXPECT_EQ(Close(fw::IDNO), QStringList{QStringLiteral("Save changes to cal.KXD?")});
    EXPECT_EQ(ReadFile(path), saved);

    auto* again = dynamic_cast<CPellamDoc*>(app->OpenDocumentFile(path));
    ASSERT_NE(again, nullptr);
    CalibRecord stored;
    again->ReadCalibration(stored);
    EXPECT_EQ(stored.valid, 1);
    // 700 at pixel 64 is the first, saved calibration; 900 would mean the declined one had stayed
    // in the file.
    EXPECT_NEAR(stored.PixelToUnit(64), 700.0, 1e-9);
}

TEST_F(CalibratedFile, SaveAsUnderAnotherNameTakesTheCalibrationAndLeavesTheOpenedFileAsItWas)
{
    Calibrate();
    const QString copy = work.filePath(QStringLiteral("calibrated.KXD"));
    AnswerPrompt(copy);
    window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
    Pump(20);
    EXPECT_EQ(window->GetDataDocument()->GetPathName(), copy);
    EXPECT_EQ(ReadFile(path), opened.bytes) << "the opened file kept the calibration";
    const QByteArray saved = ReadFile(copy);
    // Equal sizes are required before the two files are compared piece by piece: the headers must
    // differ, since the calibration is kept there, while the data after them must match byte for
    // byte.
    ASSERT_EQ(saved.size(), opened.bytes.size());
    EXPECT_NE(saved.left(qsizetype(FileHeader::kSize)), opened.bytes.left(qsizetype(FileHeader::kSize)));
    EXPECT_EQ(saved.mid(qsizetype(FileHeader::kSize)), opened.bytes.mid(qsizetype(FileHeader::kSize)));
    // No question is expected, because the document was just saved under its new name and has no
    // changes left.
    EXPECT_TRUE(Close(fw::IDNO).isEmpty());
    EXPECT_EQ(ReadFile(copy), saved);
}

} // namespace

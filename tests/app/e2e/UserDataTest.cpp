// The user's data in the real program: looking through the camera never
// replaces a stored run, Save As writes what its dialog chose and nothing
// before OK, and closing many windows asks for each changed document.
// User-interface thread; the run's own thread delivers the frames.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/AppServices.h"
#include "app/DataWindowList.h"
#include "app/MainFrame.h"
#include "app/PellamApp.h"
#include "app/SplitFrame.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpCmd.h"
#include "experiment/ExpSettings.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/MessageBox.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace program_test;
using UserData = ProgramTest;

constexpr fw::UINT kAcquire = 32785, kFocus = 32780, kStop = 32787, kStartStorage = 32788;

bool RunEnded()
{
    const RunState& run = GetRunState();
    return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld;
}

int OverwriteQuestions()
{
    int n = 0;
    for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
        n += r.text.contains(QStringLiteral("already exists! Overwrite ?"));
    return n;
}

class FocusAfterAcquire : public UserData
{
protected:
    void SetUp() override
    {
        UserData::SetUp();
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 5), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, folder.filePath(QStringLiteral("run2"))), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, 2), 0);
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 1), 0);
        ASSERT_EQ(settings->SetParam(EXP_ASCIIOUTPUTFILE, 1), 0);
        MainFrame->SendMessage(fw::WM_COMMAND, kAcquire, 0);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
        ASSERT_TRUE(PumpUntil(RunEnded, 30000));
        stored = ReadFile(kxd());
        text = ReadFile(txt());
        ASSERT_GT(stored.size(), 5 * 1024) << "the acquisition stored no file";
        ASSERT_FALSE(text.isEmpty());
        stamp = QFileInfo(kxd()).lastModified();
        fw::MessageBoxService::ClearLog();
    }
    QString kxd() const { return folder.filePath(QStringLiteral("run2.KXD")); }
    QString txt() const { return folder.filePath(QStringLiteral("run2.TXT")); }
    void StartFocus()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, kFocus, 0);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "Focus did not start";
        Pump(200); // a few frames go by
    }
    void Stop()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, kStop, 0);
        ASSERT_TRUE(PumpUntil(RunEnded, 20000)) << "Stop did not end the focus run";
    }

    CExpSettings* settings = nullptr;
    QByteArray stored, text;
    QDateTime stamp;
};

TEST_F(FocusAfterAcquire, FocusAndStopLeaveTheStoredRunAndItsTextByteForByte)
{
    StartFocus();
    Stop();
    EXPECT_EQ(OverwriteQuestions(), 0) << "looking through the camera asked about the stored file";
    EXPECT_TRUE(ReadFile(kxd()) == stored) << "the stored run changed";
    EXPECT_TRUE(ReadFile(txt()) == text) << "its text export changed";
    EXPECT_EQ(QFileInfo(kxd()).lastModified(), stamp);
}

TEST_F(FocusAfterAcquire, StartStorageAsksAndNoKeepsTheStoredRun)
{
    StartFocus();
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0);
    EXPECT_EQ(OverwriteQuestions(), 1);
    int32_t storing = -1;
    ASSERT_NE(GetRunState().document, nullptr);
    GetRunState().document->GetParam(DM_STOREFLAG, storing);
    EXPECT_EQ(storing, 0) << "No still started storage";
    Pump(100);
    Stop();
    EXPECT_TRUE(ReadFile(kxd()) == stored) << "the stored run changed";
    EXPECT_TRUE(ReadFile(txt()) == text) << "its text export changed";
}

TEST_F(FocusAfterAcquire, StartStorageAnsweredYesReplacesTheRunOnceAsked)
{
    StartFocus();
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0);
    Pump(150);
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0); // off
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0); // on again: asked once per run
    Pump(150);
    Stop();
    EXPECT_EQ(OverwriteQuestions(), 1);
    EXPECT_FALSE(ReadFile(kxd()) == stored) << "the stored focus frames were not saved";
}

} // namespace

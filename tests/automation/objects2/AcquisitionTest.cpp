// Acquisitions driven through the experiment-setup object on the simulated
// camera: a macro sets exposure and frame count, starts, waits for the end
// and reads the frame count of the run document; a run into a document the
// client names; a stop from the wait's own event loop.
#include "tests/acquisition/RunTestSupport.h"

#include "automation/application/ObjectClasses.h"
#include "automation/documents/DocFile.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/setup/ExpSetup.h"
#include "platform/script/ActiveScript.h"
#include "tests/automation/RunScript.h"

#include <QFile>
#include <QTimer>

#include <algorithm>

using namespace com;
using automation::CDocFile;
using automation::CExpSetup;

namespace {

// The open documents as the application's document manager would list them:
// data-file objects attach only to documents the program has open.
class RunDocumentsHost : public automation::IAutomationHost
{
public:
    explicit RunDocumentsHost(const RunDocumentServices& services) : m_services(services) {}
    std::vector<fw::CDocument*> OpenDocuments() const override
    {
        return {m_services.created.begin(), m_services.created.end()};
    }

private:
    const RunDocumentServices& m_services;
};

class ExpSetupRunTest : public RunTest
{
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        automation::AutomationHost::Install(&host);
    }
    void TearDown() override
    {
        automation::AutomationHost::Install(nullptr);
        RunTest::TearDown();
    }
    // ExpSetup.Start with a data-file object on target, as a client calls it.
    void StartInto(CPellamDoc* target, ComPtr<CExpSetup>& setup, ComPtr<CDocFile>& file, Variant& slot)
    {
        setup = ComPtr<CExpSetup>(new CExpSetup);
        file = ComPtr<CDocFile>(new CDocFile);
        file->SetDoc(target);
        slot = Variant(static_cast<Dispatch*>(file.Get()));
        Variant started;
        ASSERT_EQ(setup->Call(QStringLiteral("Start"), {Variant::Ref(&slot)}, &started), S_OK);
        ASSERT_EQ(started, Variant::Bool(true));
    }
    RunDocumentsHost host{services};
};

TEST_F(ExpSetupRunTest, AMacroSetsExposureAndFramesStartsWaitsAndReadsTheFrameCount)
{
    automation::RegisterDocumentObjectClasses();
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    const QString macro = QStringLiteral(
        "Dim exp, doc, res, n, ok\r\n"
        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
        "If exp.SetParam(EXP_EXPOSURE, 0.04) <> EXP_ERR_NONE Then Err.Raise 1001, , \"exposure\"\r\n"
        "If exp.SetParam(EXP_SEQUENTS, 4) <> EXP_ERR_NONE Then Err.Raise 1002, , \"frames\"\r\n"
        "If exp.SGetParam(EXP_EXPOSURE, res) <> 0.04 Then Err.Raise 1003, , \"exposure read back\"\r\n"
        "Set doc = exp.Start2(res)\r\n"
        "If res <> -1 Or doc Is Nothing Then Err.Raise 1004, , \"start \" & res\r\n"
        "ok = exp.WaitForExperiment\r\n"
        "If Not ok Then Err.Raise 1005, , \"wait\"\r\n"
        "n = doc.GetParam(DM_NUMFRAMES)\r\n"
        "If n <> 4 Then Err.Raise 1006, , \"frames in the run document: \" & n\r\n");
    const com::HRESULT hr = lumetra::test::RunVbScript(macro);
    std::string shown;
    for (const auto& b : fw::MessageBoxService::Log())
        shown += b.text.toStdString() + "\n";
    EXPECT_TRUE(com::SUCCEEDED(hr)) << shown;
    EXPECT_EQ(finishes, 1) << "the wait served the run's end on this thread";
    EXPECT_FALSE(IsAnyControllerRunning());
}

TEST_F(ExpSetupRunTest, StartWithAnOpenDocumentAcquiresIntoItAndKeepsTheObjectOnIt)
{
    // A document the client opened, as large as the camera's frames.
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    ASSERT_EQ(services.created.size(), 1u);
    CPellamDoc* target = services.created[0];

    ComPtr<CExpSetup> setup;
    ComPtr<CDocFile> file;
    Variant slot;
    ASSERT_NO_FATAL_FAILURE(StartInto(target, setup, file, slot));
    EXPECT_EQ(slot.DispatchVal(), file.Get()) << "the caller's object is kept";
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { StopRun(); });
    watchdog.start(15000);
    Variant ended;
    ASSERT_EQ(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    EXPECT_TRUE(watchdog.isActive()) << "the run did not end by itself";
    EXPECT_EQ(ended, Variant::Bool(true));
    EXPECT_EQ(file->Document(), target);
    EXPECT_EQ(Doc(target, DM_LASTFRAMERDY), 10);
    EXPECT_EQ(services.created.size(), 1u) << "no new run document";
}

TEST_F(ExpSetupRunTest, StartAppendingToADocFileAddsExactlyTheRunsFrames)
{
    // A two-frame document the client holds, then a two-frame run appended to it.
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    CPellamDoc* target = services.created.at(0);
    const CDataBlock* block = target->GetFramePointer(1, FALSE);
    const int64_t frameBytes = int64_t(block->BlockBytes());
    const QByteArray before(reinterpret_cast<const char*>(block->data), 2 * frameBytes);
    settings->SetParam(EXP_FILEACCESS, 2);
    const std::size_t firstRunsRedraws = framesInProgress.size();

    ComPtr<CExpSetup> setup;
    ComPtr<CDocFile> file;
    Variant slot;
    ASSERT_NO_FATAL_FAILURE(StartInto(target, setup, file, slot));
    Variant ended;
    ASSERT_EQ(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    EXPECT_EQ(ended, Variant::Bool(true));
    EXPECT_EQ(Doc(target, DM_NUMFRAMES), 4);
    // The appended frames count on from the held ones. A busy user-interface thread
    // joins redraws (frame 3 may go unseen, or a late redraw read 4 twice); the last
    // frame is always seen.
    std::vector<int32_t> appended(framesInProgress.begin() + std::ptrdiff_t(firstRunsRedraws),
                                  framesInProgress.end());
    appended.erase(std::unique(appended.begin(), appended.end()), appended.end());
    EXPECT_TRUE(appended == std::vector<int32_t>({3, 4}) || appended == std::vector<int32_t>({4}))
        << ::testing::PrintToString(appended);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(target->GetFramePointer(1, FALSE)->data), 2 * frameBytes),
              before)
        << "the first two frames are unchanged";
    const uint8_t* fourth = target->GetFramePointer(4, FALSE)->data;
    EXPECT_NE(std::count(fourth, fourth + frameBytes, uint8_t(0)), frameBytes);
    const QString path = target->GetPathName();
    file->SetDoc(nullptr);
    target->OnCloseDocument();
    services.created.clear();
    EXPECT_EQ(QFile(path).size(), 4100 + 4 * frameBytes);
}

TEST_F(ExpSetupRunTest, AStopArrivingDuringTheWaitEndsItNormally)
{
    FreeRunning();
    ComPtr<CExpSetup> setup(new CExpSetup);
    Variant started;
    ASSERT_EQ(setup->Call(QStringLiteral("StartFocus"), {}, &started), S_OK);
    ASSERT_EQ(started, Variant::Bool(true));
    // Another client's Stop, served by the wait's event loop.
    QTimer::singleShot(400, [&] {
        Variant stopped;
        setup->Call(QStringLiteral("Stop"), {}, &stopped);
    });
    Variant ended;
    ASSERT_EQ(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    EXPECT_EQ(ended, Variant::Bool(true));
    EXPECT_FALSE(IsAnyControllerRunning());
}

} // namespace

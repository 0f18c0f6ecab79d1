// A run that did not end as done is told as it is to whoever waits for it: a run whose data the
// system refused to store (a full disk), an appended run whose folder was removed while it ran,
// a run ended by an overrun. Another program's wait and a macro's (Macro > Execute Macro) get the
// failure with its reason, the run that could not be stored keeps its window and frames, and a
// caller's next run does not take its place.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "automation/server/PellamServerModule.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/DBusBridge.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/win32/ErrorText.h"
#include "tests/app/e2e/OtherProgram.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/SmallDisk.h"
#include "ui/CommandIds.h"

#include <QDir>
#include <atomic>
#include <memory>

namespace run_end_told {

using namespace program_test;

const QString kOverrun = QStringLiteral("Data Overrun Has Occurred");

QString SystemText(win32::DWORD code)
{
    return QString::fromStdString(win32::SystemErrorText(code));
}

// What the waiter of a run learnt: whether its wait failed and why, and the same of its next start.
struct Told
{
    bool waitFailed = false;
    QString waitWhy;
    bool nextRefused = false;
    QString nextWhy;
};

class RunEndTold : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        if (HasFatalFailure()) return;
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_ADC_RATE, 4), 0); // the fastest readout
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, 2), 0);
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));
    }
    void TearDown() override
    {
        SetFault(OSTREL_FAULT_OVERRUN_AT_FRAME, 0);
        ScriptedProgramTest::TearDown();
    }

    static void SetFault(int fault, int value)
    {
        ASSERT_TRUE(SetCameraFault(fault, value));
    }

    static bool RunFinished() { return !IsRunUnfinished() && GetRunState().thread == 0; }

    // Another program's Start and WaitForExperiment, then (when next) its next Start, as an
    // unattended loop goes on. told is filled as it is answered; started is set once its run runs.
    std::unique_ptr<OtherProgram> StartClient(Told& told, std::atomic<bool>& started, bool next)
    {
        return std::make_unique<OtherProgram>(
            bus.Address(), QStringLiteral("run-client"), [&told, &started, next](com::DBusBridge& bridge) {
                com::ComPtr<com::Dispatch> exp = Create(bridge, "Pellam32.ExpSetup");
                if (!CallsTrue(exp.Get(), "Start")) return;
                started = true;
                const ClientAnswer wait = CallMethod(exp.Get(), "WaitForExperiment");
                told.waitFailed = com::FAILED(wait.hr) && wait.result != com::Variant::Bool(true);
                told.waitWhy = wait.description;
                if (!next) return;
                const ClientAnswer start = CallMethod(exp.Get(), "Start");
                told.nextRefused = com::FAILED(start.hr) && start.result != com::Variant::Bool(true);
                told.nextWhy = start.description;
            });
    }
    static void Finish(std::unique_ptr<OtherProgram>& client)
    {
        EXPECT_TRUE(PumpUntil([&] { return client->done.load(); }, 120000));
        client.reset();
        Pump(20);
    }
    Told ClientRuns(bool next)
    {
        Told told;
        std::atomic<bool> started{false};
        std::unique_ptr<OtherProgram> client = StartClient(told, started, next);
        Finish(client);
        EXPECT_TRUE(started.load()) << "the client's run did not start";
        return told;
    }

    // The same from a macro run through Macro > Execute Macro, which reads Err.
    Told MacroRuns(bool next)
    {
        const QStringList said =
            RunMacroText(QStringLiteral("Dim exp, ok\r\n"
                                        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                        "If Not exp.Start Then MsgBox \"not started\"\r\n"
                                        "On Error Resume Next\r\n"
                                        "exp.WaitForExperiment\r\n"
                                        "MsgBox \"wait \" & Err.Number & \"|\" & Err.Description\r\n"
                                        "Err.Clear\r\n"
                                        "%1")
                             .arg(next ? QStringLiteral("ok = exp.Start\r\n"
                                                        "MsgBox \"next \" & Err.Number & \"|\" & "
                                                        "Err.Description\r\n")
                                       : QString()));
        Pump(20);
        Told told;
        for (const QString& text : said) {
            const auto read = [&](const QString& head, bool& failed, QString& why) {
                if (!text.startsWith(head)) return;
                const QString rest = text.mid(head.size());
                failed = !rest.startsWith(QLatin1String("0|"));
                why = rest.section(QLatin1Char('|'), 1);
            };
            read(QStringLiteral("wait "), told.waitFailed, told.waitWhy);
            read(QStringLiteral("next "), told.nextRefused, told.nextWhy);
        }
        EXPECT_FALSE(said.contains(QStringLiteral("not started"))) << said.join('\n').toStdString();
        return told;
    }

    static int OpenDataDocuments()
    {
        int count = 0;
        for (fw::CDocTemplate* t : fw::AfxGetApp()->GetDocManager()->GetTemplates())
            for (fw::CDocument* d : t->GetDocuments())
                if (dynamic_cast<CPellamDoc*>(d)) ++count;
        return count;
    }

    static QByteArray Frames(CPellamDoc* d)
    {
        const uint8_t* data = d->GetData();
        return data ? QByteArray(reinterpret_cast<const char*>(data) + FileHeader::kSize,
                                 qsizetype(d->GetDataFileSize() - FileHeader::kSize))
                    : QByteArray();
    }

    bool Said(std::size_t from, const QString& text) const
    {
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].text.contains(text)) return true;
        return false;
    }

    CExpSettings* settings = nullptr;
    lumetra::test::PrivateBus bus;
};

// Auto-save onto a full file system: the wait of a client and of a macro fails with the
// system's reason, nothing is written, and the caller's next start is refused with it while
// the run keeps its window, unsaved, with its frames.
TEST_F(RunEndTold, ARunTheSystemRefusedToStoreAnswersWhyAndTheNextRunDoesNotReplaceIt)
{
    lumetra::test::SmallDisk disk("512k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString reason = SystemText(win32::ERROR_DISK_FULL);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 1), 0); // one frame of 2 MB
    ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, disk.File("run")), 0);
    for (const bool byClient : {true, false}) {
        SCOPED_TRACE(byClient ? "another program" : "a macro");
        app->CloseAllDocuments(TRUE);
        std::size_t from = boxes.Log().size();
        const Told told = byClient ? ClientRuns(true) : MacroRuns(true);
        EXPECT_TRUE(told.waitFailed) << "the wait answered as done";
        EXPECT_TRUE(told.waitWhy.contains(reason)) << told.waitWhy.toStdString();
        EXPECT_TRUE(told.nextRefused) << "the next run replaced the run that was not stored";
        EXPECT_TRUE(told.nextWhy.contains(reason)) << told.nextWhy.toStdString();
        EXPECT_TRUE(Said(from, reason));

        CPellamDoc* run = GetRunState().document;
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->IsModified());
        EXPECT_TRUE(run->GetPathName().isEmpty());
        EXPECT_EQ(OpenDataDocuments(), 1);
        const QByteArray frames = Frames(run);
        EXPECT_LT(frames.count('\0'), frames.size()) << "the run's frame holds no data";
        EXPECT_TRUE(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "the refused save left a file";
    }
    app->CloseAllDocuments(TRUE);
}

// Append to a 4-frame file, its folder removed while the run holds at readout 7 of 10: the user
// at the screen (a box) or the waiting program is told why, and the window keeps all 14 frames,
// unsaved, so File > Close asks.
TEST_F(RunEndTold, AnAppendedRunWhoseFolderIsRemovedSaysWhyAndKeepsItsFramesUnsaved)
{
    const QString reason = SystemText(win32::ERROR_PATH_NOT_FOUND);
    for (const bool byClient : {false, true}) {
        SCOPED_TRACE(byClient ? "another program's run" : "the user's run from the menu");
        app->CloseAllDocuments(TRUE);
        const QString where = folder.filePath(byClient ? QStringLiteral("client") : QStringLiteral("user"));
        ASSERT_TRUE(QDir().mkpath(where));
        ASSERT_EQ(settings->SetParam(EXP_FILEACCESS, 1), 0);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 4), 0);
        ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, where + QStringLiteral("/app")), 0);
        MenuItem(cmd::Acquire)->trigger();
        ASSERT_TRUE(PumpUntil(RunFinished, 60000));
        const QString path = where + QStringLiteral("/app.KXD");
        const QByteArray before = ReadFile(path);
        ASSERT_GT(before.size(), qsizetype(FileHeader::kSize)) << "the 4-frame file was not saved";
        app->CloseAllDocuments(TRUE);

        ASSERT_EQ(settings->SetParam(EXP_FILEACCESS, 2), 0);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 10), 0);
        const std::size_t from = boxes.Log().size();
        Told told;
        {
            HeldRun held(7);
            std::atomic<bool> started{false};
            std::unique_ptr<OtherProgram> client;
            if (byClient)
                client = StartClient(told, started, false);
            else
                MenuItem(cmd::Acquire)->trigger();
            CPellamDoc* run = nullptr;
            ASSERT_TRUE(PumpUntil(
                [&] {
                    run = GetRunState().document;
                    return run && IsAnyControllerRunning() && run->GetLastFrameReady() >= 10;
                },
                60000));
            ASSERT_TRUE(QDir(where).removeRecursively());
            held.Release();
            if (client) Finish(client);
            ASSERT_TRUE(PumpUntil(RunFinished, 60000));
        }
        if (byClient) {
            EXPECT_TRUE(told.waitFailed) << "the wait answered as done";
            EXPECT_TRUE(told.waitWhy.contains(reason)) << told.waitWhy.toStdString();
        } else {
            EXPECT_TRUE(Said(from, reason)) << "the user was not told";
        }

        CPellamDoc* run = GetRunState().document;
        ASSERT_NE(run, nullptr);
        int32_t frames = 0;
        run->GetParam(DM_NUMFRAMES, frames);
        EXPECT_EQ(frames, 14);
        EXPECT_TRUE(run->IsModified());
        EXPECT_TRUE(run->GetPathName().isEmpty()) << "the window still stands for a file that has gone";
        const QByteArray kept = Frames(run);
        ASSERT_EQ(kept.size(), 14 * (before.size() - qsizetype(FileHeader::kSize)) / 4);
        EXPECT_TRUE(kept.left(before.size() - qsizetype(FileHeader::kSize)) == before.mid(FileHeader::kSize))
            << "the file's own frames changed";
        const QByteArray lastFrame = kept.right(kept.size() / 14);
        EXPECT_LT(lastFrame.count('\0'), lastFrame.size()) << "the last frame holds no data";

        // File > Close asks before the frames go; Cancel keeps them.
        for (CSplitFrame* window : DataWindowList::All())
            if (window->GetDataDocument() == run) MainFrame->MDIActivate(window);
        Pump(10);
        const std::size_t asked = boxes.Log().size();
        fw::MessageBoxService::QueueAnswer(fw::IDCANCEL);
        MenuItem(fw::ID_FILE_CLOSE)->trigger();
        Pump(10);
        EXPECT_TRUE(Said(asked, QStringLiteral("Save changes to app.KXD?")));
        EXPECT_EQ(GetRunState().document, run);
        EXPECT_EQ(OpenDataDocuments(), 1);
    }
    app->CloseAllDocuments(TRUE);
}

// An overrun at readout 3 of 5 ends the run: the client's wait and the macro's get the fault
// with the box's text, and the file holds the frames stored before it with a header that
// counts them.
TEST_F(RunEndTold, ARunThatEndsOnAFaultAnswersItsWaitersWithTheFault)
{
    SetFault(OSTREL_FAULT_OVERRUN_AT_FRAME, 3);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 5), 0);
    for (const bool byClient : {true, false}) {
        SCOPED_TRACE(byClient ? "another program" : "a macro");
        app->CloseAllDocuments(TRUE);
        const QString name = folder.filePath(byClient ? QStringLiteral("client") : QStringLiteral("macro"));
        ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, name), 0);
        Told told;
        if (byClient) {
            // Held before the fault until the client waits, so its answer is the deferred one.
            HeldRun held(2);
            std::atomic<bool> started{false};
            std::unique_ptr<OtherProgram> client = StartClient(told, started, false);
            ASSERT_TRUE(PumpUntil([&] { return started.load(); }, 60000));
            Pump(300);
            held.Release();
            Finish(client);
        } else {
            told = MacroRuns(false);
        }
        EXPECT_TRUE(told.waitFailed) << "the wait answered as done";
        EXPECT_TRUE(told.waitWhy.contains(kOverrun)) << told.waitWhy.toStdString();

        const QByteArray file = ReadFile(name + QStringLiteral(".KXD"));
        const auto header = FileHeader::FromBytes(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(file.constData()), std::size_t(file.size())));
        ASSERT_TRUE(header);
        // How many frames came before the run saw the fault depends on the machine's pace (a
        // loaded one stores 2); the header counts exactly the frames the file holds.
        EXPECT_GE(header->FrameCount(), 1u);
        EXPECT_LE(header->FrameCount(), 3u);
        EXPECT_EQ(file.size(), qsizetype(FileHeader::kSize + header->FrameCount() * header->FrameBytes()));
    }
    app->CloseAllDocuments(TRUE);
}

} // namespace run_end_told

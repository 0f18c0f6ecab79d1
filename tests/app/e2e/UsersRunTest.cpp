// What another program or a macro does while the user works in the program: a run the user
// acquired and left unsaved, then their runs; a client's wait for its run while the user has a
// dialog open or another client's call asks the user; a client's open of a cut native file.
// User-interface thread; the other programs are threads with their own bus connections.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "automation/server/PellamServerModule.h"
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/DBusBridge.h"
#include "platform/framework/docview/DocTemplate.h"
#include "tests/app/e2e/OtherProgram.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"
#include "ui/CommandIds.h"

#include <QDialog>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using program_test::CallsTrue;
using program_test::Create;
using program_test::MenuItem;
using program_test::Pump;
using program_test::PumpUntil;
using program_test::ScriptedProgramTest;
using Clock = std::chrono::steady_clock;

class UsersRun : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        if (HasFatalFailure()) return;
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_ADC_RATE, 4), 0); // the fastest readout
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        settings->SetStringParam(EXP_DATFILENAME, QString());
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));
    }

    // Acquisition > Acquire, until the run has ended; its document.
    CPellamDoc* AcquireFromMenu()
    {
        QAction* item = MenuItem(cmd::Acquire);
        EXPECT_TRUE(item && item->isEnabled());
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        EXPECT_TRUE(PumpUntil([] { return !IsRunUnfinished() && GetRunState().thread == 0; }, 60000));
        Pump(20);
        return GetRunState().document;
    }

    static int OpenDataDocuments()
    {
        int count = 0;
        for (fw::CDocTemplate* t : fw::AfxGetApp()->GetDocManager()->GetTemplates())
            for (fw::CDocument* d : t->GetDocuments())
                if (dynamic_cast<CPellamDoc*>(d)) ++count;
        return count;
    }

    CExpSettings* settings = nullptr;
    lumetra::test::PrivateBus bus;
};

// The user's unsaved run, then a loop of two runs of another program and one of a macro (Macro >
// Execute Macro): every run runs, and the user's window keeps its frames unless the user chose
// "Don't auto-save or ask to save", under which the callers' runs reuse it as the user's own do.
TEST_F(UsersRun, AScriptsOrClientsRunNeverReplacesTheUsersUnsavedRunUnlessTheUserChoseNotToBeAsked)
{
    const struct
    {
        int autoSave;
        bool kept;
    } cases[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("EXP_AUTOSAVE " + std::to_string(c.autoSave));
        app->CloseAllDocuments(TRUE);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, c.autoSave), 0);
        CPellamDoc* users = AcquireFromMenu();
        ASSERT_NE(users, nullptr);
        ASSERT_TRUE(users->GetPathName().isEmpty());
        ASSERT_TRUE(users->IsModified());
        const QString title = users->GetTitle();
        const auto bytes = [&] {
            return QByteArray(reinterpret_cast<const char*>(users->GetData()),
                              qsizetype(users->GetDataFileSize()));
        };
        const QByteArray frames = bytes();
        users->AddWatcher(&users);

        std::atomic<int> clientRuns{0};
        {
            program_test::OtherProgram client(
                bus.Address(), QStringLiteral("loop-client"), [&](com::DBusBridge& bridge) {
                    com::ComPtr<com::Dispatch> exp = Create(bridge, "Pellam32.ExpSetup");
                    for (int run = 0; run < 2; ++run)
                        if (CallsTrue(exp.Get(), "Start") && CallsTrue(exp.Get(), "WaitForExperiment"))
                            ++clientRuns;
                });
            EXPECT_TRUE(PumpUntil([&] { return client.done.load(); }, 120000));
        }
        EXPECT_EQ(clientRuns.load(), 2);
        const QStringList said =
            RunMacroText(QStringLiteral("Dim exp, ran\r\n"
                                        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                        "If exp.Start Then ran = 1\r\n"
                                        "exp.WaitForExperiment\r\n"
                                        "MsgBox \"ran \" & ran\r\n"));
        EXPECT_EQ(said, QStringList{QStringLiteral("ran 1")}) << said.join(QLatin1Char('|')).toStdString();
        Pump(20);

        if (c.kept) {
            ASSERT_NE(users, nullptr) << "the user's window was closed";
            EXPECT_NE(GetRunState().document, users);
            EXPECT_TRUE(users->IsModified());
            EXPECT_EQ(users->GetTitle(), title);
            EXPECT_TRUE(bytes() == frames) << "the user's frames changed";
            // The callers' runs went on in one window of their own, titled apart.
            EXPECT_EQ(OpenDataDocuments(), 2);
            ASSERT_NE(GetRunState().document, nullptr);
            EXPECT_NE(GetRunState().document->GetTitle(), title);
        } else {
            EXPECT_EQ(GetRunState().document, users) << "the user's choice lets the runs reuse the window";
            EXPECT_EQ(OpenDataDocuments(), 1);
        }
        if (users) users->RemoveWatcher(&users);
    }
    app->CloseAllDocuments(TRUE);
}

// A client's Start and WaitForExperiment, its run held at a frame until the user has opened
// File > Open or a second client's call asks "Clear ALL Patterns...Are You SURE?" on the ROI
// page: the wait answers within a second of the run's end, while the dialog or the question
// is still open.
TEST_F(UsersRun, AClientsWaitAnswersAtItsRunsEndWhileADialogOrAnotherClientsQuestionIsOpen)
{
    ASSERT_EQ(RunMacroText(QStringLiteral("Dim exp, roi\r\n"
                                          "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                          "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                          "exp.ClearROIs\r\n"
                                          "roi.Set 1, 1, 256, 256, 1, 1\r\n"
                                          "exp.SetROI roi\r\n"
                                          "exp.SetParam EXP_USEROI, 1\r\n"
                                          "exp.SetParam EXP_SEQUENTS, 10\r\n"
                                          "MsgBox \"set\"\r\n")),
              QStringList{QStringLiteral("set")});
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, 3), 0);
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "another client's question" : "File > Open");
        program_test::HeldRun held(4);
        std::atomic<bool> started{false}, waited{false}, ended{false};
        Clock::time_point waitedAt{}, endedAt{};
        const auto endSeen = [&] {
            if (!ended && !IsAnyControllerRunning()) {
                endedAt = Clock::now();
                ended = true;
            }
        };
        program_test::OtherProgram client(
            bus.Address(), QStringLiteral("waiting-client"), [&](com::DBusBridge& bridge) {
                com::ComPtr<com::Dispatch> exp = Create(bridge, "Pellam32.ExpSetup");
                started = CallsTrue(exp.Get(), "Start");
                if (started) waited = CallsTrue(exp.Get(), "WaitForExperiment");
                waitedAt = Clock::now();
            });
        ASSERT_TRUE(PumpUntil([&] { return started.load() || client.done.load(); }, 60000));
        ASSERT_TRUE(started.load());

        bool openWhenAnswered = false, heldOpen = false;
        // Lets the run end from within the dialog's or question's own loop, and keeps that
        // loop until the client has its answer (or long past any run's end).
        const auto holdOpenUntilAnswered = [&] {
            heldOpen = true;
            held.Release();
            PumpUntil(
                [&] {
                    endSeen();
                    return client.done.load();
                },
                60000);
            openWhenAnswered = client.done.load();
        };
        if (question) {
            fw::MessageBoxService::SetHandler([&](const fw::MessageBoxRecord& box) {
                if (box.text != QLatin1String("Clear ALL Patterns...Are You SURE?"))
                    return fw::DefaultAnswerOf(box.type);
                holdOpenUntilAnswered();
                return fw::IDNO;
            });
            program_test::OtherProgram asking(
                bus.Address(), QStringLiteral("asking-client"), [&](com::DBusBridge& bridge) {
                    com::ComPtr<com::Dispatch> sheet = Create(bridge, "Pellam32.ExpSetupUI");
                    com::Variant page;
                    if (sheet &&
                        sheet->Call(QStringLiteral("GetPageObj"), {com::Variant(std::int16_t(2))}, &page) ==
                            com::S_OK &&
                        page.DispatchVal())
                        page.DispatchVal()->Call(QStringLiteral("ClearAllROIs"));
                });
            EXPECT_TRUE(PumpUntil([&] { return asking.done.load(); }, 120000));
            fw::MessageBoxService::SetHandler({});
        } else {
            QTimer poll;
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QDialog* dialog = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) dialog = d;
                if (!dialog) return;
                poll.stop();
                holdOpenUntilAnswered();
                dialog->reject();
            });
            poll.start();
            QAction* open = MenuItem(fw::ID_FILE_OPEN);
            ASSERT_TRUE(open && open->isEnabled());
            // The test's box answers would also answer the file prompt: the dialog itself comes up.
            fw::MessageBoxService::SetPolicyActive(false);
            open->trigger();
            fw::MessageBoxService::SetPolicyActive(true);
            poll.stop();
        }
        held.Release(); // also when nothing came up, so the run ends and the client returns
        EXPECT_TRUE(PumpUntil(
            [&] {
                endSeen();
                return client.done.load() && ended;
            },
            60000));
        EXPECT_TRUE(heldOpen) << "no dialog or question came up";
        EXPECT_TRUE(openWhenAnswered) << "the client's wait was held until the dialog or question closed";
        EXPECT_TRUE(waited.load());
        if (ended && client.done)
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waitedAt - endedAt).count(),
                      1000);
        app->CloseAllDocuments(TRUE);
    }
}

// Another program's DocFile.Open of a native file cut short: nobody is asked to repair it (the
// question would wait for the user, and OK would rewrite the file); the client learns what was
// found and that the file is unchanged.
TEST_F(UsersRun, AClientsOpenOfACutFileAsksNobodyAndLeavesTheFileAsItIs)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = 64;
    v.ydim = 32;
    v.frames = 2;
    v.dataType = X_UINT16;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(QStringLiteral("cut.kxd"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        f.write(QByteArray(6000, '\x01')); // one frame of 4096 bytes fits
    }
    const QByteArray before = program_test::ReadFile(path);
    const std::size_t logged = boxes.Log().size();
    com::HRESULT hr = com::S_OK;
    QString reason;
    {
        program_test::OtherProgram client(
            bus.Address(), QStringLiteral("opening-client"), [&](com::DBusBridge& bridge) {
                com::ComPtr<com::Dispatch> file = Create(bridge, "Pellam32.DocFile");
                if (!file) return;
                com::Variant result;
                std::vector<com::Variant> args{com::Variant(path)};
                com::ExcepInfo excep;
                hr = file->InvokeByName(QStringLiteral("Open"), com::DISPATCH_METHOD, args, &result, &excep);
                reason = excep.description;
            });
        EXPECT_TRUE(PumpUntil([&] { return client.done.load(); }, 60000));
    }
    EXPECT_TRUE(com::FAILED(hr));
    EXPECT_TRUE(reason.contains(QLatin1String("not opened and is unchanged"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QLatin1String("claims 2 frames, the file holds 1"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1String("Press OK"))) << reason.toStdString();
    const auto log = boxes.Log();
    for (std::size_t k = logged; k < log.size(); ++k)
        EXPECT_EQ(fw::ButtonsOf(log[k].type).size(), 1u) << "asked: " << log[k].text.toStdString();
    EXPECT_EQ(program_test::ReadFile(path), before);
}

// A flat-field file already there: the user's Acquisition > Acquire Flat Field asks whether to
// overwrite it; another program's AcquireFlatfield and a macro's (Macro > Execute Macro) ask
// nobody and follow "Confirm before overwriting": on, the run does not start and the caller
// learns why (a client in the reply, a macro in Err) with the file unchanged; off, the file is
// overwritten. A macro's recorded answer is the user's word, as for every question it recorded.
TEST_F(UsersRun, AFlatFieldRunOverAnExistingFileAsksOnlyTheUserAndOtherwiseFollowsTheOverwriteSetting)
{
    enum class Caller
    {
        User,
        Client,
        Macro,
        RecordedMacro
    };
    const struct
    {
        const char* what;
        Caller caller;
        int confirm;
        bool asked, overwritten;
    } cases[] = {
        {"the user's command, answered No", Caller::User, 1, true, false},
        {"a client, confirmation on", Caller::Client, 1, false, false},
        {"a client, confirmation off", Caller::Client, 0, false, true},
        {"a macro, confirmation on", Caller::Macro, 1, false, false},
        {"a macro, confirmation off", Caller::Macro, 0, false, true},
        {"a macro that recorded Yes, confirmation on", Caller::RecordedMacro, 1, false, true},
    };
    const QString path = folder.filePath(QStringLiteral("flat.KXD"));
    const QString question = QStringLiteral("File %1 already exists! Overwrite ?").arg(path);
    const std::uint16_t pixels[16] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->CloseAllDocuments(TRUE);
        settings->SetStringParam(EXP_FLATFLDNAME, path);
        ASSERT_EQ(settings->SetParam(EXP_BDOFLATFIELD, 0), 0);
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, c.confirm), 0);
        ASSERT_EQ(program_test::WriteFrame(folder, QStringLiteral("flat.KXD"), 4, 4, X_UINT16, pixels,
                                           sizeof pixels),
                  path);
        const QByteArray before = program_test::ReadFile(path);
        const std::size_t logged = boxes.Log().size();
        bool started = false;
        QString reason;
        if (c.caller == Caller::User) {
            fw::MessageBoxService::QueueAnswer(fw::IDNO);
            QAction* item = MenuItem(cmd::AcquireFlatField);
            ASSERT_TRUE(item && item->isEnabled());
            item->trigger();
        } else if (c.caller == Caller::Client) {
            com::HRESULT hr = com::E_FAIL;
            com::Variant result;
            {
                program_test::OtherProgram client(
                    bus.Address(), QStringLiteral("flat-client"), [&](com::DBusBridge& bridge) {
                        com::ComPtr<com::Dispatch> exp = Create(bridge, "Pellam32.ExpSetup");
                        if (!exp) return;
                        std::vector<com::Variant> args;
                        com::ExcepInfo excep;
                        hr = exp->InvokeByName(QStringLiteral("AcquireFlatfield"), com::DISPATCH_METHOD, args,
                                               &result, &excep);
                        reason = excep.description;
                    });
                EXPECT_TRUE(PumpUntil([&] { return client.done.load(); }, 60000));
            }
            started = hr == com::S_OK && result == com::Variant::Bool(true);
        } else {
            const QString recorded = c.caller == Caller::RecordedMacro
                                         ? QStringLiteral("' Answered Yes: \"%1\"\r\n").arg(question)
                                         : QString();
            const QStringList said =
                RunMacroText(recorded + QStringLiteral("Dim exp, ok\r\n"
                                                       "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                                       "On Error Resume Next\r\n"
                                                       "ok = exp.AcquireFlatfield\r\n"
                                                       "MsgBox ok & \"|\" & Err.Description\r\n"));
            ASSERT_FALSE(said.isEmpty());
            started = said.back().startsWith(QLatin1String("True|"));
            reason = said.back().section(QLatin1Char('|'), 1);
        }
        ASSERT_TRUE(PumpUntil([] { return !IsRunUnfinished() && GetRunState().thread == 0; }, 60000));
        Pump(20);
        int questions = 0;
        const auto log = boxes.Log();
        for (std::size_t k = logged; k < log.size(); ++k)
            if (fw::ButtonsOf(log[k].type).size() > 1 && !log[k].fromMacro) ++questions;
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        EXPECT_EQ(program_test::ReadFile(path) != before, c.overwritten);
        if (c.caller == Caller::User) continue;
        EXPECT_EQ(started, c.overwritten);
        if (!c.overwritten)
            EXPECT_TRUE(reason.contains(QLatin1String("\"Confirm before overwriting\" is on")))
                << reason.toStdString();
    }
    app->CloseAllDocuments(TRUE);
}

} // namespace

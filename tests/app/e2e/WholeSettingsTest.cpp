// The settings file through the program's ends and starts: File > Exit stores everything in
// one save of the file (a kill on the way out leaves the previous set whole), an exit that
// cannot write it says which file and why, and a file found damaged at a start is set aside
// and the user told where.
#include "app/application/AppServices.h"
#include "automation/server/PellamServerModule.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/Document.h"
#include "platform/win32/ErrorText.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/common/SmallDisk.h"
#include "ui/CommandIds.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace whole_settings {

using namespace program_test;

const char* const kUserHive = "HKEY_CURRENT_USER.hive";

QString UserHivePath()
{
    return QString::fromStdString(win32::ConfigFolder()) + QLatin1String(kUserHive);
}

// How often the settings file was replaced (every save renames a whole new file over it)
// while `step` ran.
int SettingsFileSaves(const std::function<void()>& step)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, win32::ConfigFolder().c_str(), IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "cannot watch the configuration folder";
        return -1;
    }
    step();
    int saves = 0;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && std::strcmp(e->name, kUserHive) == 0) ++saves;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    ::close(fd);
    return saves;
}

class WholeSettings : public ProgramTest
{
};

TEST_F(WholeSettings, FileExitWritesTheSettingsFileOnceWithEverythingItStores)
{
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    // A data file name the frame stores at its end, values the settings store at theirs.
    ASSERT_EQ(settings->SetStringParamFromText(EXP_DATFILENAME, "/tmp/whole-set-name"), 0);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 37), 0);
    ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
    win32::RegFlushAll();
    const QByteArray before = ReadFile(UserHivePath());
    ASSERT_FALSE(before.contains("whole-set-name"));

    const int saves = SettingsFileSaves([&] {
        QAction* exit = MenuItem(cmd::AppExit);
        ASSERT_TRUE(exit && exit->isEnabled());
        exit->trigger();
        ASSERT_TRUE(PumpUntil([&] { return app->m_pMainWnd == nullptr; }, 20000)) << "the frame stayed";
        // The rest of the exit, as the program's message loop ends it.
        app->ExitInstance();
        app.reset();
    });
    EXPECT_EQ(saves, 1) << "a kill between two saves of the exit leaves old and new settings mixed";
    const QByteArray after = ReadFile(UserHivePath());
    EXPECT_TRUE(after.contains("whole-set-name"));
    EXPECT_NE(after, before);
}

TEST_F(WholeSettings, AnExitCancelledAtAQuestionSavesWhatItStoredAndSavesGoOnAsBefore)
{
    // A new, changed document makes the exit ask; Cancel keeps the program.
    app->OnCmdMsg(fw::ID_FILE_NEW, 0, nullptr, nullptr);
    Pump(10);
    std::vector<fw::CDocument*> docs;
    for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates())
        for (fw::CDocument* d : t->GetDocuments())
            docs.push_back(d);
    ASSERT_EQ(docs.size(), 1u);
    docs.front()->SetModifiedFlag();
    fw::MessageBoxService::QueueAnswer(fw::IDCANCEL);
    const int saves = SettingsFileSaves([&] {
        MenuItem(cmd::AppExit)->trigger();
        Pump(50);
    });
    ASSERT_NE(app->m_pMainWnd, nullptr) << "Cancel did not keep the program";
    EXPECT_EQ(saves, 1) << "what the exit stored before its question stays unsaved";
    // A setting changed now reaches the file at once, as before the exit began.
    EXPECT_EQ(
        SettingsFileSaves([&] { app->WriteProfileInt(QStringLiteral("Test"), QStringLiteral("Later"), 1); }),
        1);
    docs.front()->SetModifiedFlag(FALSE);
}

// Messages the program logs (a hidden program's unseen failures) while the scope lasts.
class LoggedMessages
{
public:
    LoggedMessages()
    {
        s_sink = &m_logged;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_sink->append(text); });
    }
    ~LoggedMessages() { qInstallMessageHandler(m_previous); }
    const QStringList& Texts() const { return m_logged; }

private:
    static inline QStringList* s_sink = nullptr;
    QStringList m_logged;
    QtMessageHandler m_previous = nullptr;
};

// The settings folder on a full disk: the exit's save is refused, the file keeps its last
// saved settings, and before the program ends the user reads which file and why. A hidden
// program shows no box (nothing waits on one) and logs it instead.
TEST_F(WholeSettings, AnExitThatCannotWriteTheSettingsSaysWhichFileAndWhy)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden start" : "start from the desktop");
        ExitProgram(app);
        ClearConfiguration();
        lumetra::test::SmallDisk disk(win32::ConfigFolder(), "256k");
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        if (hidden) {
            // A new process: no client of an earlier program in this one asked to see it.
            automation::PellamServerModule::Instance().SetVisibilityRequest(-1);
            app = std::make_unique<CPellamApp>();
            app->SetCommandLine({QStringLiteral("/Automation")});
            ASSERT_TRUE(app->InitInstance());
            ASSERT_TRUE(app->StartedHidden());
        } else {
            StartProgram(app);
        }
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        win32::RegFlushAll();
        const QByteArray before = ReadFile(UserHivePath());
        ASSERT_FALSE(before.isEmpty());
        ASSERT_TRUE(disk.Fill());
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.375), 0);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 37), 0);
        fw::MessageBoxService::ClearLog();

        LoggedMessages logged;
        if (hidden) {
            // Its last client gone, the program's message loop ends and the exit follows.
            app->ExitInstance();
            app.reset();
        } else {
            QAction* exit = MenuItem(cmd::AppExit);
            ASSERT_TRUE(exit && exit->isEnabled());
            exit->trigger();
            ASSERT_TRUE(PumpUntil([&] { return app->m_pMainWnd == nullptr; }, 20000)) << "the frame stayed";
            app->ExitInstance();
            app.reset();
        }
        EXPECT_EQ(ReadFile(UserHivePath()), before) << "the settings file was not kept whole";
        const QString told = fw::AboutFile(
            UserHivePath(), QStringLiteral("The settings could not be saved: %1 The settings changed since "
                                           "the last save are lost.")
                                .arg(QString::fromStdString(win32::SystemErrorText(win32::ERROR_DISK_FULL))));
        int shown = 0;
        for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
            if (r.text == told) {
                ++shown;
                EXPECT_EQ(r.hidden, hidden);
                EXPECT_EQ(r.severity, fw::Severity::Error);
            }
        EXPECT_EQ(shown, 1) << (fw::MessageBoxService::Log().empty()
                                    ? std::string("no box")
                                    : fw::MessageBoxService::Log().back().text.toStdString());
        EXPECT_EQ(logged.Texts().contains(told), hidden);
        // The next test's configuration is written on the disk underneath.
        QFile::remove(QString::fromStdString(win32::ConfigFolder()) + QStringLiteral("filler"));
        ClearConfiguration();
    }
}

// A settings file cut short (a torn write) at a start: set aside beside it, and the user told
// where and that the factory defaults are in use; a hidden start logs it instead of a box.
TEST_F(WholeSettings, ADamagedSettingsFileIsSetAsideAndTheUserToldWhere)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden start" : "start from the desktop");
        ExitProgram(app);
        ClearConfiguration();
        {
            QFile torn(UserHivePath());
            ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
            torn.write(
                "LUMETRA-HIVE 1\n[Software]\n[Software\\Quillan]\n[Software\\Quillan\\Lumetra/32\\Expe");
        }
        QStringList logged;
        static QStringList* sink = nullptr;
        sink = &logged;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
        boxes.Log();
        fw::MessageBoxService::ClearLog();
        if (hidden) {
            app = std::make_unique<CPellamApp>();
            app->SetCommandLine({QStringLiteral("/Automation")});
            ASSERT_TRUE(app->InitInstance());
        } else {
            StartProgram(app);
        }
        qInstallMessageHandler(previous);

        const QStringList aside =
            QDir(QString::fromStdString(win32::ConfigFolder()))
                .entryList({QLatin1String(kUserHive) + QStringLiteral(".damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        const QString setAside = QString::fromStdString(win32::ConfigFolder()) + aside.front();
        EXPECT_TRUE(ReadFile(setAside).endsWith("Lumetra/32\\Expe"))
            << "the damaged file was not kept as it was";
        const QString told =
            QStringLiteral("The settings file %1 was damaged. It has been set aside as %2, and "
                           "the factory defaults are in use.")
                .arg(UserHivePath(), setAside);
        int shown = 0;
        for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
            if (r.text == told) {
                ++shown;
                EXPECT_EQ(r.hidden, hidden);
            }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(logged.contains(told), hidden);
    }
}

} // namespace whole_settings

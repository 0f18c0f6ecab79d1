// The program in this process started on a profile a day of ordinary work left
// behind (profiles/after-a-day.hive): its background file and data folder have gone
// since. The start says nothing; each setting that can no longer be honoured is told
// once, naming it, by the run that needs it. User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/mainframe/SplashWindow.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/common/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using program_test::MenuItem;
using program_test::Pump;
using program_test::PumpUntil;

constexpr fw::UINT kAcquire = 32785;

class UsedProfile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        program_test::ClearConfiguration();
        const QString hive = QString::fromStdString(win32::ConfigFolder()) + QStringLiteral("HKEY_CURRENT_USER.hive");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(hive).path()));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(lumetra::test::SourceDir()) +
                                    QStringLiteral("/tests/app/e2e/profiles/after-a-day.hive"),
                                hive));
        QFile::setPermissions(hive, QFile::ReadOwner | QFile::WriteOwner);
        // The profile names its background file without a folder: the working folder's.
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        program_test::StartProgram(app);
    }
    void TearDown() override
    {
        program_test::ExitProgram(app);
        program_test::ClearConfiguration();
        QDir::setCurrent(previousFolder);
    }

    // Acquisition > Acquire; the boxes it raised until the run ended (or never began).
    std::vector<fw::MessageBoxRecord> Acquire()
    {
        const std::size_t before = boxes.Log().size();
        QAction* item = MenuItem(kAcquire);
        EXPECT_TRUE(item && item->isEnabled()) << "Acquire is off";
        if (item) item->trigger();
        RunState& run = GetRunState();
        EXPECT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0; }, 30000))
            << "the run did not end";
        Pump(20);
        const std::vector<fw::MessageBoxRecord> all = boxes.Log();
        return {all.begin() + std::ptrdiff_t(before), all.end()};
    }

    static std::string Texts(const std::vector<fw::MessageBoxRecord>& records)
    {
        std::string out;
        for (const auto& r : records) out += r.text.toStdString() + "\n";
        return out;
    }

    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir work;
    QString previousFolder;
    std::unique_ptr<CPellamApp> app;
};

TEST_F(UsedProfile, StartsWithoutABoxAndEachLostSettingIsToldOnceByTheRunThatNeedsIt)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    EXPECT_TRUE(boxes.Log().empty()) << "the start said:\n" << Texts(boxes.Log());
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    int32_t subtract = 0;
    settings->GetParam(EXP_BBACKSUBTRACT, &subtract);
    ASSERT_NE(subtract, 0) << "the profile's background subtraction was not restored";

    // Both are needed by the next run: the background file, whose loss refuses the run,
    // and the data folder, whose loss stores the run in the working folder. Each is
    // named once; a second try is refused again with the reason, the folder not repeated.
    const QString background = QDir(work.path()).filePath(QStringLiteral("Back.KXD"));
    const auto told = [](const std::vector<fw::MessageBoxRecord>& said, const QString& what) {
        return std::count_if(said.begin(), said.end(),
                             [&](const fw::MessageBoxRecord& r) { return r.text.contains(what); });
    };
    const QString folderGone = QStringLiteral("/srv/lab/run/data ");
    const auto first = Acquire();
    EXPECT_EQ(first.size(), 2u) << Texts(first);
    EXPECT_EQ(told(first, background), 1) << Texts(first);
    EXPECT_EQ(told(first, QStringLiteral("BACKGROUND")), 1) << Texts(first);
    EXPECT_EQ(told(first, folderGone), 1) << Texts(first);
    const auto again = Acquire();
    EXPECT_EQ(again.size(), 1u) << Texts(again);
    EXPECT_EQ(told(again, background), 1) << Texts(again);

    // Without the correction the run goes on into the working folder, and says nothing more.
    ASSERT_EQ(settings->SetParam(EXP_BBACKSUBTRACT, 0), 0);
    const auto stored = Acquire();
    EXPECT_TRUE(stored.empty()) << Texts(stored);
}

} // namespace

// The temporary data files of new documents ("~QR32<hex>.tmp") that a killed program left
// behind are removed when the program starts; a file some running instance holds, one made
// a moment ago and any other file stay. The program's own new documents hold theirs.
#include "acquisition/RunEngine.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/SafeFileWriter.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace orphaned_files {

using namespace program_test;

constexpr fw::UINT kAcquire = 32785;

// A file of the temporary folder, made `ageSeconds` ago.
QString MakeFile(const QString& name, int ageSeconds)
{
    const QString path = QString::fromStdString(win32::GetTempPath()) + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'x')) != 4096) return {};
    f.close();
    const std::time_t then = std::time(nullptr) - ageSeconds;
    utimbuf times{then, then};
    return ::utime(path.toLocal8Bit().constData(), &times) == 0 ? path : QString();
}

QStringList DataFiles()
{
    return QDir(QString::fromStdString(win32::GetTempPath()))
        .entryList({QStringLiteral("~QR32*.tmp")}, QDir::Files);
}

class OrphanedDataFiles : public ProgramTest
{
};

TEST_F(OrphanedDataFiles, AStartRemovesTheFilesNoInstanceHoldsAndKeepsTheRest)
{
    ExitProgram(app);
    const QString killed = MakeFile(QStringLiteral("~QR32DEAD.tmp"), 3600);
    const QString killedToo = MakeFile(QStringLiteral("~QR32BEEF.tmp"), 60);
    const QString held = MakeFile(QStringLiteral("~QR32A11.tmp"), 3600);
    const QString young = MakeFile(QStringLiteral("~QR32F00.tmp"), 0);
    const QString other = MakeFile(QStringLiteral("~QR32DEAD.kxd"), 3600);
    const QString otherName = MakeFile(QStringLiteral("notes.tmp"), 3600);
    for (const QString& p : {killed, killedToo, held, young, other, otherName})
        ASSERT_FALSE(p.isEmpty());
    // Another instance's document (another session's program) holds its file as the
    // program's documents do.
    const int fd = ::open(held.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(win32::HoldTempFile(fd));

    StartProgram(app);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(killedToo));
    EXPECT_TRUE(QFileInfo::exists(held)) << "a file a running instance holds was removed";
    EXPECT_TRUE(QFileInfo::exists(young)) << "a file made a moment ago was removed";
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(otherName));

    // Once its holder has ended, the next start removes it.
    ::close(fd);
    ExitProgram(app);
    StartProgram(app);
    EXPECT_FALSE(QFileInfo::exists(held));

    // The program's own run document holds its file while it is open.
    const QStringList before = DataFiles();
    QAction* acquire = MenuItem(kAcquire);
    ASSERT_TRUE(acquire && acquire->isEnabled());
    acquire->trigger();
    ASSERT_TRUE(PumpUntil([&] { return DataFiles().size() > before.size(); }, 20000));
    QString own;
    for (const QString& name : DataFiles())
        if (!before.contains(name)) own = QString::fromStdString(win32::GetTempPath()) + name;
    ASSERT_FALSE(own.isEmpty());
    const int probe = ::open(own.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the run document's file is not held";
    ::close(probe);
    EXPECT_TRUE(PumpUntil([] { return IsAnyControllerRunning() == 0; }, 60000)) << "the run did not end";
}

// The hidden temporary files (".<name>.~QR32XXXXXX") of saves a killed program never
// finished, in the data file's folder and in the settings folder.
QStringList UnfinishedWrites(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.~QR32*")}, QDir::Files | QDir::Hidden);
}

void MakeOld(const QString& folder)
{
    const std::time_t then = std::time(nullptr) - 60;
    for (const QString& name : UnfinishedWrites(folder)) {
        utimbuf times{then, then};
        ::utime(QDir(folder).filePath(name).toLocal8Bit().constData(), &times);
    }
}

// A start removes what the saves of a killed program left (a data file written beside its
// target, the settings file in its folder), once no instance still writes it: a save under
// way in another instance keeps its file and still completes.
TEST_F(OrphanedDataFiles, AStartRemovesTheUnfinishedSavesOfAKilledProgram)
{
    ExitProgram(app);
    const QString dataFolder = folder.path();
    const QString settingsFolder = QString::fromStdString(win32::ConfigFolder());
    const QString target = folder.filePath(QStringLiteral("exported.tif"));

    // A program killed half-way through a Save As and a settings save, through the writer
    // the program saves with.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        win32::SafeFileWriter data, settings;
        const std::string bytes(1 << 20, 'x');
        if (data.Open(target.toStdString()) && data.Write(bytes.data(), bytes.size()) &&
            settings.Open(win32::ConfigFolder() + "HKEY_CURRENT_USER.hive") &&
            settings.Write("LUMETRA-HIVE 1\n", 15))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writing program was not killed mid-way";
    ASSERT_EQ(UnfinishedWrites(dataFolder).size(), 1);
    ASSERT_EQ(UnfinishedWrites(settingsFolder).size(), 1);
    // A leftover of a settings save that nothing recorded, and a user's file of a like name.
    QFile(settingsFolder + QStringLiteral(".HKEY_LOCAL_MACHINE.hive.~QR32abc123")).open(QIODevice::WriteOnly);
    QFile(settingsFolder + QStringLiteral("notes.~QR32abc123")).open(QIODevice::WriteOnly);
    // Another instance's Save As under way.
    win32::SafeFileWriter live;
    ASSERT_TRUE(live.Open(folder.filePath(QStringLiteral("live.kxd")).toStdString()));
    ASSERT_TRUE(live.Write("live", 4));
    MakeOld(dataFolder);
    MakeOld(settingsFolder);

    StartProgram(app);
    EXPECT_EQ(UnfinishedWrites(dataFolder),
              QStringList{QString::fromStdString(live.TempPath()).section('/', -1)});
    EXPECT_TRUE(UnfinishedWrites(settingsFolder).isEmpty())
        << UnfinishedWrites(settingsFolder).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(settingsFolder + QStringLiteral("notes.~QR32abc123")));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(live.Commit());
    EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("live.kxd"))), QByteArray("live"));
    EXPECT_TRUE(UnfinishedWrites(dataFolder).isEmpty());
    EXPECT_TRUE(QDir(settingsFolder + QStringLiteral(".unfinished-writes"))
                    .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "records of finished or removed writes stay";
}

} // namespace orphaned_files

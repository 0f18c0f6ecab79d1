// The temporary data files of new documents ("~QR32<hex>.tmp") that a killed program left
// behind are removed when the program starts; a file some running instance holds, one made
// a moment ago and any other file stay. The program's own new documents hold theirs.
#include "acquisition/RunEngine.h"
#include "platform/win32/FileSystem.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

} // namespace orphaned_files

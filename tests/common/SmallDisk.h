// A small tmpfs of a test's own, so that a full disk is real: mounted in a new temporary
// folder, or over a folder the test names (what it held is hidden until the disk goes),
// and unmounted when it goes. Root only; a test skips when it cannot be mounted. Fill
// takes its last free block, so every later write to it fails as on a full disk.
#pragma once

#include "tests/common/TestEnv.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace lumetra::test {

class SmallDisk
{
public:
    explicit SmallDisk(const char* size = "64k") : SmallDisk(MakeTempDir("disk"), size) {}
    SmallDisk(const std::string& folder, const char* size) : m_path(QString::fromStdString(folder))
    {
        const std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) ::umount2(m_path.toUtf8().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const QString& Path() const { return m_path; }
    QString File(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    // The name of the file that fills the disk.
    static QString FillerName() { return QStringLiteral("filler"); }
    // Writes until the disk refuses; true when it is full.
    bool Fill() const
    {
        const int fd = ::open(File(FillerName()).toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        const QByteArray block(4096, 'x');
        ssize_t written = 0;
        while ((written = ::write(fd, block.constData(), std::size_t(block.size()))) > 0) {
        }
        const bool full = written < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace lumetra::test

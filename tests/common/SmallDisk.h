// A small tmpfs of its own, so a full disk is real; unmounted at the end. Needs root (as CI
// runs); a test skips when it cannot be mounted.
#pragma once

#include "tests/common/TestEnv.h"

#include <QString>
#include <string>

#include <sys/mount.h>

namespace lumetra::test {

class SmallDisk
{
public:
    explicit SmallDisk(const char* size)
    {
        m_path = QString::fromStdString(MakeTempDir("disk"));
        const std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", m_path.toUtf8().constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) ::umount2(m_path.toUtf8().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    QString File(const char* name) const { return m_path + QLatin1Char('/') + QLatin1String(name); }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace lumetra::test

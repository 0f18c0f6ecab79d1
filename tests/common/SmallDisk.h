// A small tmpfs mounted over a folder, so that a full disk is real: what the folder held
// is hidden until the disk is unmounted at the end. Needs root; a test skips without it.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace lumetra::test {

class SmallDisk
{
public:
    SmallDisk(const std::string& folder, const char* size) : m_folder(folder)
    {
        m_mounted =
            ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

    // Writes a file until the disk refuses more; true when it is full.
    bool Fill(const std::string& name = "filler")
    {
        const int fd =
            ::open((m_folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        ssize_t n = 0;
        while ((n = ::write(fd, block.data(), block.size())) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

} // namespace lumetra::test

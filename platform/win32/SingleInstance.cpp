// The "already running" lock: flock() on a file in the runtime folder. flock
// belongs to the open file, so the system drops it with the process, and a
// second open in this same process conflicts as another process would.
#include "platform/win32/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace win32 {
namespace {

bool IsUsableFolder(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The fallback lives in a shared /tmp: use it only when it is a real folder of
// ours that nobody else can write to, so no other user can hold our lock.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st = {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ErrnoText(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

SingleInstanceLock::SingleInstanceLock(std::string name) : m_name(std::move(name))
{
    for (char& c : m_name) {
        if (c == '/')
            c = '_';
    }
    if (m_name.empty())
        m_name = "unnamed";
}

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

std::string SingleInstanceLock::RuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsUsableFolder(runtime))
        return runtime;
    const std::string fallback = "/tmp/lumetra-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

bool SingleInstanceLock::TryAcquire()
{
    if (IsHeld())
        return true;
    m_error.clear();
    const std::string folder = RuntimeFolder();
    if (folder.empty()) {
        m_error = "no private runtime folder for the instance lock";
        return true;
    }
    m_path = folder + "/" + m_name + ".lock";
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = ErrnoText(m_path.c_str(), errno);
        return true;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_fd = fd;
        // An earlier holder's note says nothing of this one.
        WriteNote({});
        return true;
    }
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK)
        return false;
    m_error = ErrnoText(m_path.c_str(), error);
    return true;
}

bool SingleInstanceLock::WriteNote(const std::string& note)
{
    if (m_fd < 0)
        return false;
    if (ftruncate(m_fd, 0) != 0)
        return false;
    std::size_t written = 0;
    while (written < note.size()) {
        const ssize_t n = pwrite(m_fd, note.data() + written, note.size() - written, off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

std::string SingleInstanceLock::ReadNote() const
{
    if (m_path.empty())
        return {}; // no lock file tried yet
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    char buffer[256];
    ssize_t n;
    do {
        n = pread(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

void SingleInstanceLock::Release()
{
    if (m_fd < 0)
        return;
    // Closing drops the lock; the file stays, since removing it would race with
    // a starting instance that has it open already.
    close(m_fd);
    m_fd = -1;
}

} // namespace win32

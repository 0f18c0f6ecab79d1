// Files over POSIX descriptors. Share modes become flock locks (shared for
// deny-none openers, exclusive otherwise), which hold across processes and
// between descriptors of one process.
#include "platform/win32/File.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

// True for mode 0444, false once owner, group or others may write. Open takes this as the
// read-only attribute.
bool WriteBitsClear(const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Parent missing gives "path not found", as Windows tells the two apart.
DWORD OpenError(int err, const std::string& path)
{
    // For /data/a.txt the parent /data is examined: if it is absent or not a directory the path is
    // at fault, otherwise the file is. A name without a slash, or directly under the root, skips
    // the test.
    if (err == ENOENT) {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            struct stat st;
            if (::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return ERROR_PATH_NOT_FOUND;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    if (err == EEXIST) return ERROR_FILE_EXISTS;
    return ErrorFromErrno(err);
}

} // namespace

File::File(File&& other) noexcept
    : m_fd(other.m_fd), m_access(other.m_access), m_openedExisting(other.m_openedExisting),
      m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    // Close has to run first to release the descriptor held so far; on a self-move it would close
    // the very file being kept.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_access = other.m_access;
        m_openedExisting = other.m_openedExisting;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

bool File::Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD attributes)
{
    Close();
    if (path.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return false;
    }
    const bool wantWrite = (access & GENERIC_WRITE) != 0;
    // Keeps the descriptor, and the flock that goes with it, from surviving into a program started
    // with exec.
    int flags = O_CLOEXEC;
    if (wantWrite)
        flags |= (access & GENERIC_READ) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;

    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Root may write anything; the read-only attribute still holds for us.
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (exists && (wantWrite || truncates) && WriteBitsClear(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!wantWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        flags |= O_TRUNC;
        break;
    }
    // Truncating needs write access, so CREATE_ALWAYS without GENERIC_WRITE is opened read-write;
    // m_access still records what the caller asked for. TRUNCATE_EXISTING without write access has
    // already been turned away above.
    if (truncates && !wantWrite) flags = (flags & ~O_RDONLY) | O_RDWR;

    // Takes effect when open creates the file, and the umask may remove bits. A new 0444 file can
    // still be written through this descriptor.
    mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) {
        SetLastError(OpenError(errno, path));
        return false;
    }
    // Deny-none openers and readers that let others read share the lock; the
    // rest hold the file alone.
    const bool shareRead = (share & FILE_SHARE_READ) != 0;
    const bool shareWrite = (share & FILE_SHARE_WRITE) != 0;
    // Reading with FILE_SHARE_READ alone takes the shared lock, writing with it the exclusive one.
    // Both share bits give the shared lock either way, and no share bits the exclusive one.
    const bool denyOthers = !(shareRead && shareWrite) && !(shareRead && !wantWrite);
    // LOCK_NB makes a conflict fail at once with EWOULDBLOCK instead of waiting for the other
    // opener.
    if (::flock(fd, (denyOthers ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        SetLastError(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ErrorFromErrno(err));
        return false;
    }
    m_fd = fd;
    m_access = access;
    m_path = path;
    // The open succeeds and still leaves ERROR_ALREADY_EXISTS as the last error, which tells the
    // caller that the file was there before.
    m_openedExisting = exists && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS);
    SetLastError(m_openedExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return true;
}

// Asks for the current position, reads there with ReadAt and then moves the pointer past the bytes
// read, since pread leaves it alone. On failure the pointer stays where it was and the count is 0.
// Reaching the end of the file is a success with a short count.
bool File::Read(void* buffer, DWORD size, DWORD* bytesRead)
{
    std::uint64_t position = 0;
    if (bytesRead) *bytesRead = 0;
    if (!Seek(0, FILE_CURRENT, &position)) return false;
    std::size_t done = 0;
    if (!ReadAt(position, buffer, size, &done)) return false;
    ::lseek(m_fd, static_cast<off_t>(position + done), SEEK_SET);
    if (bytesRead) *bytesRead = static_cast<DWORD>(done);
    return true;
}

bool File::Write(const void* buffer, DWORD size, DWORD* bytesWritten)
{
    if (bytesWritten) *bytesWritten = 0;
    const char* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < size) {
        ssize_t n = ::write(m_fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesWritten) *bytesWritten = done;
            return false;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    return true;
}

bool File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* bytesRead)
{
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesRead) *bytesRead = done;
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (bytesRead) *bytesRead = done;
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size)
{
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::Seek(std::int64_t distance, DWORD method, std::uint64_t* newPosition)
{
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    // whence falls back to SEEK_END for an unknown method, so this test has to come before lseek.
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    off_t pos = ::lseek(m_fd, static_cast<off_t>(distance), whence);
    if (pos < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return false;
    }
    if (newPosition) *newPosition = static_cast<std::uint64_t>(pos);
    return true;
}

bool File::GetSize(std::uint64_t* size) const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Zero stands for an empty file and for a failed query alike; use GetSize where the difference
// matters.
std::uint64_t File::Size() const
{
    std::uint64_t size = 0;
    return GetSize(&size) ? size : 0;
}

bool File::SetEndOfFile()
{
    std::uint64_t position = 0;
    return Seek(0, FILE_CURRENT, &position) && SetSize(position);
}

// Growing this way adds a tail that reads as zeros but may have no blocks on disk; Allocate
// reserves them.
bool File::SetSize(std::uint64_t size)
{
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

namespace {

// Cuts the file back to size after a failed growth; the growth's error is the one reported.
void GiveBackTail(int fd, std::uint64_t size, int error)
{
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(size));
    // ftruncate may have overwritten errno, so the growth's error is put back before it is
    // translated.
    errno = error;
    SetLastErrorFromErrno();
}

} // namespace

// current must be the file's present size: the new blocks begin there, and a failure cuts the file
// back to that length.
bool ReserveFileBlocks(int fd, std::uint64_t current, std::uint64_t size)
{
    if (size <= current) return true;
    if (::fallocate(fd, 0, static_cast<off_t>(current), static_cast<off_t>(size - current)) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        // A partial reservation is given back: the file stays as it was.
        GiveBackTail(fd, current, errno);
        return false;
    }
    // No fallocate on this file system: the tail is written, so that every block
    // exists before a mapping touches it (a sparse tail faults on a full disk).
    static const char zeros[1 << 16] = {};
    // Growing from 100 to 200000 bytes writes 65536 three times and then 3292, if each write is
    // taken whole.
    for (std::uint64_t at = current; at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, size - at));
        const ssize_t written = ::pwrite(fd, zeros, n, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) continue;
        // A result of zero makes no progress and would keep the loop turning, so it is reported as
        // a full disk.
        if (written <= 0) {
            GiveBackTail(fd, current, written < 0 ? errno : ENOSPC);
            return false;
        }
        at += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Growth reserves real blocks; an equal or smaller size goes through SetSize.
bool File::Allocate(std::uint64_t size)
{
    std::uint64_t current = 0;
    if (!GetSize(&current)) return false;
    if (size > current) return ReserveFileBlocks(m_fd, current, size);
    return SetSize(size);
}

bool File::Flush()
{
    if (::fsync(m_fd) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

void File::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
    m_access = 0;
}

// Unlike Close, this reports an error from close, where a delayed write failure may first show.
// The descriptor is forgotten even then, because Linux has already freed the number and a second
// close could hit another file.
bool File::CloseChecked()
{
    if (m_fd < 0) return true;
    int rc = ::close(m_fd);
    int err = errno;
    m_fd = -1;
    m_path.clear();
    if (rc != 0) {
        SetLastErrorFromErrno(err);
        return false;
    }
    return true;
}

} // namespace win32

// File-system calls. Every replacing operation goes through a rename, so the
// old file is either untouched or wholly replaced.
#include "platform/win32/FileSystem.h"

#include "platform/win32/CLocale.h"
#include "platform/win32/Paths.h"
#include "platform/win32/SafeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

// Carries out Win32-shaped file calls with POSIX ones, deriving attributes from mode bits and dot
// names. Moves try a rename first and fall back to CopyContent when the two paths lie on different
// file systems; CopyFile uses the same routine, which streams into a SafeFileWriter and commits at
// the end. Failures mostly pass through PathError and Fail, which turn errno into a Win32 code.
// Temporary files are tied together by flock: the shared hold of HoldTempFile is what makes
// RemoveUnheldTempFiles pass a file by.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Win32 tells a missing folder from a missing file where errno has ENOENT for both. For
// "/a/b/c.txt" the answer is ERROR_PATH_NOT_FOUND if /a/b does not exist, else
// ERROR_FILE_NOT_FOUND; a bare name has no folder to check.
DWORD PathError(int err, const std::string& path)
{
    if (err == ENOENT) {
        std::string folder = SplitPath(path).folder;
        if (!folder.empty() && !FolderExists(folder)) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return ErrorFromErrno(err);
}

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return 0;
}

// Copies from's bytes into a safe writer for to; keeps from's permissions.
BOOL CopyContent(const std::string& from, const std::string& to, BOOL failIfExists)
{
    File source;
    if (!source.Open(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) return 0;
    struct stat sourceStat;
    if (::fstat(source.Descriptor(), &sourceStat) != 0) return Fail(ErrorFromErrno(errno));
    SafeFileWriter writer;
    if (!writer.Open(to)) return 0;
    // The content goes through in pieces of 1 MiB, so memory use does not grow with the file.
    std::vector<char> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (!source.ReadAt(offset, buffer.data(), buffer.size(), &got)) return 0;
        if (got == 0) break;
        if (!writer.Write(buffer.data(), got)) return 0;
        offset += got;
    }
    // Handed over before the commit, so that a read-only source yields a read-only copy.
    writer.SetPermissions(sourceStat.st_mode);
    return writer.Commit(!failIfExists) ? 1 : 0;
}

} // namespace

DWORD GetFileAttributes(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(PathError(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that nobody has a write bit: mode 0444 counts, 0464 does not. Whether the
    // current user may write plays no part.
    if ((st.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    std::string name = SplitPath(path).name + SplitPath(path).extension;
    // Name and extension are joined again so that a dot name is recognised however SplitPath
    // divides it.
    if (!name.empty() && name.front() == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(const std::string& path, DWORD attributes)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Fail(PathError(errno, path));
    mode_t mode = st.st_mode & 07777;
    // READONLY is the one attribute acted on. It turns 0664 into 0444; clearing it then gives
    // 0644, since the lost group bit is not remembered. A file that still has some write bit keeps
    // its mode.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~kWriteBits;
    else if ((mode & kWriteBits) == 0)
        mode |= S_IWUSR;
    if (::chmod(path.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
    return 1;
}

bool IsReadOnly(const std::string& path)
{
    DWORD attributes = GetFileAttributes(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // count as read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

BOOL DeleteFile(const std::string& path)
{
    struct stat st;
    // lstat looks at a symbolic link itself, which is also what unlink removes.
    if (::lstat(path.c_str(), &st) != 0) return Fail(PathError(errno, path));
    // unlink asks for write permission on the folder, not on the file, so the read-only rule has
    // to be enforced here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0))
        return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0) return Fail(PathError(errno, path));
    return 1;
}

BOOL MoveFile(const std::string& from, const std::string& to)
{
    return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileEx(const std::string& from, const std::string& to, DWORD flags)
{
    struct stat src;
    if (::lstat(from.c_str(), &src) != 0) return Fail(PathError(errno, from));
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat dst;
    if (::lstat(to.c_str(), &dst) == 0) {
        if (!replace) return Fail(ERROR_ALREADY_EXISTS);
        // rename would replace a read-only target without complaint, so it is refused beforehand.
        // Folders are never replaced, not even by folders.
        if (S_ISDIR(dst.st_mode) || (dst.st_mode & kWriteBits) == 0) return Fail(ERROR_ACCESS_DENIED);
    }
    // RENAME_NOREPLACE lets the kernel refuse a target that appeared after the lstat above; a
    // plain rename would overwrite it.
    int rc = replace ? ::rename(from.c_str(), to.c_str())
                     : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc == 0) return 1;
    int err = errno;
    if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // The source was there a moment ago, so ENOENT is put down to the target's folder and the
    // error is worked out from that path.
    if (err != EXDEV) return Fail(PathError(err, err == ENOENT ? to : from));
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(src.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (!CopyContent(from, to, !replace)) {
        // A copy reports an existing target as ERROR_FILE_EXISTS, whereas callers of a move expect
        // ERROR_ALREADY_EXISTS.
        DWORD code = GetLastError();
        return Fail(code == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : code);
    }
    // The new file is complete; a source that will not go away is left behind.
    ::unlink(from.c_str());
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL CopyFile(const std::string& from, const std::string& to, BOOL failIfExists)
{
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return Fail(PathError(errno, from));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Checked before copying, so that a refused target costs no reading or writing. failIfExists
    // is passed on as well, for a target that appears during the copy.
    if (::stat(to.c_str(), &st) == 0) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if ((st.st_mode & kWriteBits) == 0 || S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (!CopyContent(from, to, failIfExists)) return 0;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL ReplaceFileSafely(const std::string& source, const std::string& target)
{
    return MoveFileEx(source, target,
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

std::string GetTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; this also keeps back() below from being called on an empty
    // string.
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

UINT GetTempFileName(const std::string& folder, const std::string& prefix, UINT unique, std::string* path)
{
    std::string base = folder.empty() ? GetTempPath() : folder;
    if (base.back() != '/') base += '/';
    // The caller's number is used as it is, with no look at the disk: prefix "ab" and unique 0x1F
    // give "ab1F.tmp".
    if (unique != 0) {
        if (path) *path = base + prefix + FormatC("%X", unique) + ".tmp";
        SetLastError(ERROR_SUCCESS);
        return unique;
    }
    if (!FolderExists(base)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // Start from a per-process value so that two processes rarely probe the same names.
    static std::atomic<UINT> counter{static_cast<UINT>(::getpid()) * 2654435761u};
    for (int attempt = 0; attempt < 65536; ++attempt) {
        // The mask keeps the number to six hex digits. 0 is skipped because it is the return value
        // for failure.
        UINT number = counter.fetch_add(1) & 0xFFFFFFu;
        if (number == 0) continue;
        std::string candidate = base + prefix + FormatC("%X", number) + ".tmp";
        // O_EXCL tests and creates in one step, so two processes cannot both get the name. EEXIST
        // moves on to the next number; other errors end the search.
        int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            if (path) *path = candidate;
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        if (errno != EEXIST) {
            SetLastError(PathError(errno, candidate));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

bool HoldTempFile(int fd)
{
    // Shared, so several descriptors can hold the same file. LOCK_NB makes the call fail at once,
    // rather than wait, while a cleanup has its exclusive lock.
    return fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
}

int RemoveUnheldTempFiles(const std::string& folder, const std::string& prefix, int minAgeSeconds)
{
    std::string base = folder.empty() ? GetTempPath() : folder;
    if (base.back() != '/') base += '/';
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return 0;
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    // The tests run from cheap to binding: regular file, owner, age, then the exclusive lock, and
    // the unlink happens with that lock still held. Closing the descriptor releases it for files
    // that stay.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test keeps prefix and suffix from overlapping and size() - 4 from wrapping
        // around on short names.
        if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string path = base + name;
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps a FIFO with a matching name from
        // stalling the loop.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st
        {
        };
        // Only a file of this user's that nobody holds: the exclusive hold fails while any
        // running instance has the file open as its document's data.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            now - st.st_mtime >= minAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace win32

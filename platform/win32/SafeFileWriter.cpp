// Safe saves: temporary file beside the target, fsync, rename, fsync of the folder.
#include "platform/win32/SafeFileWriter.h"

#include "platform/win32/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

mode_t CurrentUmask()
{
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

constexpr const char kTempMark[] = ".~QR32";
constexpr std::size_t kTempMarkSize = sizeof kTempMark - 1;
constexpr std::size_t kTempSuffixSize = 6;

std::string RandomText(std::size_t size)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[32] = {};
    // No state of our own: this layer is loaded into libraries too, where a thread's
    // generator would take room they do not have.
    if (size > sizeof bytes || ::getrandom(bytes, size, 0) != ssize_t(size)) {
        const std::uint64_t mixed = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^
                                    std::uint64_t(std::clock()) ^ std::uint64_t(std::time(nullptr)) << 20;
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] ^= static_cast<unsigned char>(mixed >> (8 * (i % 8)) ^ i * 131);
    }
    std::string text(size, 'A');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = kChars[bytes[i % sizeof bytes] % (sizeof kChars - 1)];
    return text;
}

// ".<name>.~QR32XXXXXX": the temporary file of an unfinished write.
bool IsUnfinishedWriteName(const std::string& name)
{
    const std::size_t tail = kTempMarkSize + kTempSuffixSize;
    return name.size() > tail + 1 && name[0] == '.' &&
           name.compare(name.size() - tail, kTempMarkSize, kTempMark) == 0;
}

// The records of writes under way: one symbolic link per temporary file, pointing at it.
std::string RecordFolder()
{
    return ConfigFolder() + ".unfinished-writes/";
}

std::string Record(const std::string& tempPath)
{
    const std::string folder = RecordFolder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string record = folder + RandomText(16);
        if (::symlink(tempPath.c_str(), record.c_str()) == 0) return record;
        if (errno != EEXIST) break;
    }
    return {}; // the write goes on unrecorded: a kill may then leave its file behind
}

enum class Leftover
{
    Removed,
    Missing,
    Kept
};

// Removes a temporary file of this user's that nobody holds and that is old enough.
Leftover RemoveIfUnheld(const std::string& path, int minAgeSeconds, std::time_t now)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? Leftover::Missing : Leftover::Kept;
    struct stat st
    {
    };
    Leftover result = Leftover::Kept;
    // The exclusive hold fails while the writer still has the file open.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        now - st.st_mtime >= minAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0)
        result = Leftover::Removed;
    ::close(fd);
    return result;
}

} // namespace

int RemoveUnfinishedWrites(int minAgeSeconds)
{
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    const std::string records = RecordFolder();
    if (DIR* dir = ::opendir(records.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string record = records + entry->d_name;
            struct stat link
            {
            };
            if (::lstat(record.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) continue;
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(record.c_str(), buffer, sizeof buffer - 1);
            const std::string temp = n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
            Leftover left = Leftover::Missing;
            if (IsUnfinishedWriteName(SplitPath(temp).name + SplitPath(temp).extension))
                left = RemoveIfUnheld(temp, minAgeSeconds, now);
            if (left == Leftover::Removed) ++removed;
            // A record whose file is gone is kept a moment: its writer may be making the file.
            if (left == Leftover::Removed ||
                (left == Leftover::Missing && now - link.st_mtime >= minAgeSeconds))
                ::unlink(record.c_str());
        }
        ::closedir(dir);
    }
    // Leftovers of writes made before they were recorded.
    for (const std::string& folder : {ConfigFolder(), DataFolder()}) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir))
            if (IsUnfinishedWriteName(entry->d_name) &&
                RemoveIfUnheld(folder + entry->d_name, minAgeSeconds, now) == Leftover::Removed)
                ++removed;
        ::closedir(dir);
    }
    return removed;
}

bool SafeFileWriter::Open(const std::string& target)
{
    Abandon();
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    PathParts parts = SplitPath(target);
    const std::string base = parts.folder + "." + parts.name + parts.extension + kTempMark;
    // Recorded before it exists, so a kill at any moment leaves a record of it.
    for (int attempt = 0; m_tempPath.empty(); ++attempt) {
        const std::string candidate = base + RandomText(kTempSuffixSize);
        m_record = Record(FullPath(candidate));
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            int err = errno;
            if (!m_record.empty()) ::unlink(m_record.c_str());
            m_record.clear();
            if (err == EEXIST && attempt < 100) continue;
            SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
            return false;
        }
        ::close(fd);
        m_tempPath = candidate;
    }
    if (!m_file.Open(m_tempPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_NONE, OPEN_EXISTING)) {
        DWORD err = GetLastError();
        Abandon();
        SetLastError(err);
        return false;
    }
    m_target = target;
    return true;
}

bool SafeFileWriter::Write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!m_file.Write(p, chunk)) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

bool SafeFileWriter::Commit(bool replaceExisting)
{
    if (!m_file.IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    struct stat old;
    mode_t mode = m_mode >= 0                             ? static_cast<mode_t>(m_mode)
                  : (::stat(m_target.c_str(), &old) == 0) ? (old.st_mode & 07777)
                                                          : (0666 & ~CurrentUmask());
    // The file stays open, and so held, until it has its final name: a start meanwhile
    // must not take it for a killed program's leftover.
    if (::fchmod(m_file.Descriptor(), mode) != 0 || !m_file.Flush()) {
        DWORD err = GetLastError();
        if (err == ERROR_SUCCESS) err = ErrorFromErrno(errno);
        Abandon();
        SetLastError(err);
        return false;
    }
    // The target may have turned read-only while we wrote.
    if (::stat(m_target.c_str(), &old) == 0 && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Abandon();
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    int rc = replaceExisting
                 ? ::rename(m_tempPath.c_str(), m_target.c_str())
                 : ::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
        DWORD err = errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno);
        Abandon();
        SetLastError(err);
        return false;
    }
    m_tempPath.clear();
    m_file.Close(); // flushed above: nothing is left for the close to report
    if (!m_record.empty()) ::unlink(m_record.c_str());
    m_record.clear();
    SyncFolder(SplitPath(m_target).folder);
    SetLastError(ERROR_SUCCESS);
    return true;
}

void SafeFileWriter::Abandon()
{
    m_file.Close();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    if (!m_record.empty()) {
        ::unlink(m_record.c_str());
        m_record.clear();
    }
}

} // namespace win32

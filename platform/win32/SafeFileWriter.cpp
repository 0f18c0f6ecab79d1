// Safe saves: temporary file beside the target, fsync, rename, fsync of the folder.
#include "platform/win32/SafeFileWriter.h"

#include "platform/win32/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

} // namespace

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
    std::string pattern = parts.folder + "." + parts.name + parts.extension + ".~QR32XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
        return false;
    }
    ::close(fd);
    m_tempPath = pattern;
    if (!m_file.Open(m_tempPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_NONE, OPEN_EXISTING)) {
        DWORD err = GetLastError();
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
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
    if (::fchmod(m_file.Descriptor(), mode) != 0 || !m_file.Flush() || !m_file.CloseChecked()) {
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
}

} // namespace win32

// Writes a file so that the old one survives every failure: the new content
// goes to a temporary file in the target's folder, is flushed to the disk and
// only then renamed over the target. One thread at a time per object.
// The temporary file (".<name>.~QR32XXXXXX") is held (an exclusive flock) until it
// has its final name, and recorded in the configuration folder while it exists, so
// what a killed program left is found and removed by the next start.
#pragma once

#include "platform/win32/File.h"

#include <string>

namespace win32 {

class SafeFileWriter
{
public:
    SafeFileWriter() = default;
    ~SafeFileWriter() { Abandon(); }
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file beside target. A read-only target is refused
    // at once with ERROR_ACCESS_DENIED, before anything is written.
    bool Open(const std::string& target);
    File& GetFile() { return m_file; }
    bool Write(const void* data, std::size_t size);

    // Flushes, gives the new file the old one's permissions (or the umask's for
    // a new file), and renames it over the target. On failure the target is
    // untouched, the temporary file is removed and GetLastError tells why.
    // With replaceExisting false a target that exists (or appears meanwhile)
    // is kept and the commit fails with ERROR_FILE_EXISTS.
    bool Commit(bool replaceExisting = true);
    // Permissions for the new file instead of the old file's.
    void SetPermissions(unsigned mode) { m_mode = static_cast<int>(mode & 07777); }
    // Removes the temporary file; the target stays as it was.
    void Abandon();

    const std::string& Target() const { return m_target; }
    const std::string& TempPath() const { return m_tempPath; }

private:
    File m_file;
    std::string m_target;
    std::string m_tempPath;
    std::string m_record;
    int m_mode = -1;
};

// Removes the temporary files of unfinished writes that no process holds any more: those
// recorded by a writer that was killed, wherever they are, and any such file in the
// configuration and data folders. A file younger than minAgeSeconds stays (its writer
// may be about to hold it). The number removed.
int RemoveUnfinishedWrites(int minAgeSeconds = 10);

} // namespace win32

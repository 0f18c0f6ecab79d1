// An open file with Win32 semantics: CreateFile-style open modes and share
// modes, 64-bit positions and sizes, errors as Win32 codes in GetLastError.
// Owns its descriptor; one thread at a time per object.
#pragma once

#include "platform/win32/ErrorText.h"

#include <cstdint>
#include <string>

namespace win32 {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_NONE = 0;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

class File
{
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens as CreateFile does. Writing a file whose read-only attribute is set
    // fails with ERROR_ACCESS_DENIED whoever the user is. A share mode without
    // FILE_SHARE_WRITE (or, for writers, without FILE_SHARE_READ) opens the file
    // exclusively: it fails with ERROR_SHARING_VIOLATION while anyone else has it
    // open, and keeps others out until closed. FILE_ATTRIBUTE_READONLY given
    // when the file is created makes the new file read-only.
    bool Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
              DWORD attributes = FILE_ATTRIBUTE_NORMAL);
    // True, with ERROR_ALREADY_EXISTS in GetLastError, when OPEN_ALWAYS or
    // CREATE_ALWAYS found the file there.
    bool OpenedExisting() const { return m_openedExisting; }

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    bool CanWrite() const { return (m_access & GENERIC_WRITE) != 0; }

    // ReadFile: fewer bytes than asked only at the end of the file.
    bool Read(void* buffer, DWORD size, DWORD* bytesRead);
    // WriteFile: all bytes or failure (ERROR_DISK_FULL when the disk fills).
    bool Write(const void* buffer, DWORD size, DWORD* bytesWritten = nullptr);
    // Positioned forms for 64-bit offsets; they leave the file pointer alone.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* bytesRead);
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t size);

    bool Seek(std::int64_t distance, DWORD method, std::uint64_t* newPosition = nullptr);
    bool GetSize(std::uint64_t* size) const;
    std::uint64_t Size() const; // 0 on failure
    // Cuts or extends the file at the current position, as SetEndOfFile does.
    bool SetEndOfFile();
    bool SetSize(std::uint64_t size);
    // Sets the size and reserves the blocks, so that later writes through a
    // mapping cannot fail for want of space (ERROR_DISK_FULL now instead, with
    // the file left at its old size).
    bool Allocate(std::uint64_t size);
    // Data and metadata to the disk (FlushFileBuffers).
    bool Flush();

    void Close();
    // Closes and reports a failing close (data lost on a network folder).
    bool CloseChecked();

private:
    int m_fd = -1;
    DWORD m_access = 0;
    bool m_openedExisting = false;
    std::string m_path;
};

// Grows the file of fd from current to size bytes with every block reserved
// (fallocate, else the tail written); on failure the file keeps its old size
// and GetLastError tells why (ERROR_DISK_FULL on a full disk).
bool ReserveFileBlocks(int fd, std::uint64_t current, std::uint64_t size);

} // namespace win32

// File-system calls in the shape of Win32: attributes (the read-only attribute
// is the file's write bits), delete, move, copy, temporary names. Errors are
// Win32 codes in GetLastError; safe on any thread.
#pragma once

#include "platform/win32/File.h"

#include <string>

namespace win32 {

using UINT = unsigned int;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// FILE_ATTRIBUTE_READONLY when the file has no write bit, DIRECTORY for
// folders, HIDDEN for dot names, NORMAL when nothing else applies;
// INVALID_FILE_ATTRIBUTES with the error code when the path does not exist.
DWORD GetFileAttributes(const std::string& path);
// READONLY clears every write bit; without it the owner's write bit comes back.
BOOL SetFileAttributes(const std::string& path, DWORD attributes);
bool IsReadOnly(const std::string& path);

// A read-only file is not deleted (ERROR_ACCESS_DENIED), as on Windows.
BOOL DeleteFile(const std::string& path);
// Fails with ERROR_ALREADY_EXISTS when the target exists; moves across file
// systems by copying.
BOOL MoveFile(const std::string& from, const std::string& to);
// With MOVEFILE_REPLACE_EXISTING the target is replaced atomically and
// survives any failure; a read-only target is refused (ERROR_ACCESS_DENIED).
// MOVEFILE_COPY_ALLOWED copies across file systems through a temporary file
// in the target's folder, flushed before the rename.
BOOL MoveFileEx(const std::string& from, const std::string& to, DWORD flags);
// Copies the content and the read-only attribute; the target is written
// safely (temporary file, flush, rename). failIfExists gives ERROR_FILE_EXISTS.
BOOL CopyFile(const std::string& from, const std::string& to, BOOL failIfExists);
// Moves source over target keeping the old target through every failure,
// across file systems too. Same as MoveFileEx with replace, copy and write-through.
BOOL ReplaceFileSafely(const std::string& source, const std::string& target);

// The temporary folder ($TMPDIR, else /tmp) with a trailing "/".
std::string GetTempPath();
// Makes "<folder>/<prefix><hex>.tmp". With unique 0 a free name is found and
// the empty file created (so the name stays ours) and the number returned; with
// a non-zero unique only the name is made. 0 on failure.
UINT GetTempFileName(const std::string& folder, const std::string& prefix, UINT unique, std::string* path);
// A temporary file in use: a shared hold on the open descriptor, which the system lets go
// when the descriptor closes or its process ends, killed or not.
bool HoldTempFile(int fd);
// Removes the `prefix`*.tmp files of the folder that nobody holds: the user's own regular
// files, at least `minAgeSeconds` old (one just made is held a moment later). The number removed.
int RemoveUnheldTempFiles(const std::string& folder, const std::string& prefix, int minAgeSeconds);

} // namespace win32

// System message texts and the errno mapping; both are constant tables.
#include "platform/win32/ErrorText.h"

#include "platform/win32/CLocale.h"

#include <cerrno>
#include <iterator>

namespace win32 {
namespace {

struct MessageEntry
{
    DWORD code;
    const char* text;
};

// Searched front to back by SystemErrorText, so the order of rows does not matter while each code
// appears once; a repeated code would leave the later row unreachable. A code added to the header
// without a row here still works but reads as an unknown error.
constexpr MessageEntry kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_NETWORK_ACCESS_DENIED, "Network access is denied."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "The module is not a valid application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT, "The structure of one of the files containing registry data is corrupt."},
    {ERROR_REGISTRY_IO_FAILED, "An I/O operation initiated by the registry failed unrecoverably."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

// Maps one errno value to one code. Several values may share a code, so the mapping cannot be
// reversed: EPERM, EACCES and EISDIR all end as ERROR_ACCESS_DENIED.
struct ErrnoEntry
{
    int errnoValue;
    DWORD code;
};

// EWOULDBLOCK is what a non-blocking flock reports when another opener holds the lock, hence the
// sharing violation. Linux gives EAGAIN the same number, so that value takes this row too, and
// ENOTSUP likewise shares the row of EOPNOTSUPP. The zero row keeps an errno of 0 from falling
// through to the general failure code.
constexpr ErrnoEntry kErrnoMap[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {EACCES, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EROFS, ERROR_WRITE_PROTECT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EEXIST, ERROR_FILE_EXISTS},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EIO, ERROR_IO_DEVICE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ESPIPE, ERROR_SEEK},
    {EINTR, ERROR_OPERATION_ABORTED},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
    {EFAULT, ERROR_NOACCESS},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {ESTALE, ERROR_INVALID_HANDLE},
};

} // namespace

std::string SystemErrorText(DWORD code)
{
    for (const MessageEntry& e : kMessages) {
        if (e.code == code) return e.text;
    }
    // The cast makes the argument match %u whatever integer type DWORD is. A code of 9999 has no
    // row and gives "Unknown error 9999."
    return FormatC("Unknown error %u.", static_cast<unsigned>(code));
}

// Returns the code of the first matching row and touches neither errno nor the last error, so a
// caller can translate a value first and report it later, as OpenError in File.cpp does for Open.
DWORD ErrorFromErrno(int errnoValue)
{
    for (const ErrnoEntry& e : kErrnoMap) {
        if (e.errnoValue == errnoValue) return e.code;
    }
    // An errno value without a row, EPIPE for instance, becomes ERROR_GEN_FAILURE (31) rather than
    // success, so a failed call is not mistaken for one that worked.
    return ERROR_GEN_FAILURE;
}

// Reads errno at the moment of the call, so it must come straight after the failing call; a
// library call in between may overwrite the value. Where other work has to run first, save errno
// and use the other overload, as CloseChecked does.
DWORD SetLastErrorFromErrno()
{
    return SetLastErrorFromErrno(errno);
}

// Stores the translated code as the last error and hands the same code back, so a caller can both
// report and return it. Passing 0 sets ERROR_SUCCESS and so replaces an earlier error.
DWORD SetLastErrorFromErrno(int errnoValue)
{
    DWORD code = ErrorFromErrno(errnoValue);
    SetLastError(code);
    return code;
}

} // namespace win32

// The file-exception record: causes from system errors and the message text.
// Any thread.
#include "experiment/QVFileException.h"

#include "platform/win32/ErrorText.h"

namespace {

// Turns a system error number into a file-exception cause and builds the message for the user.
// Fill stores the cause found in the kCauses table together with the raw error number and the file
// name; ErrorText later reads those fields and prefers the raw number, because several errors
// share one cause.
struct CauseOfError
{
    win32::DWORD error;
    int32_t cause;
};

// Searched from the top, first match wins, so each error number should appear once. A new error
// needs only a row here.
constexpr CauseOfError kCauses[] = {
    {win32::ERROR_FILE_NOT_FOUND, CQVFileException::fileNotFound},
    {win32::ERROR_PATH_NOT_FOUND, CQVFileException::badPath},
    {win32::ERROR_INVALID_NAME, CQVFileException::badPath},
    {win32::ERROR_BAD_PATHNAME, CQVFileException::badPath},
    {win32::ERROR_FILENAME_EXCED_RANGE, CQVFileException::badPath},
    {win32::ERROR_DIRECTORY, CQVFileException::badPath},
    {win32::ERROR_TOO_MANY_OPEN_FILES, CQVFileException::tooManyOpenFiles},
    {win32::ERROR_ACCESS_DENIED, CQVFileException::accessDenied},
    {win32::ERROR_WRITE_PROTECT, CQVFileException::accessDenied},
    {win32::ERROR_NETWORK_ACCESS_DENIED, CQVFileException::accessDenied},
    {win32::ERROR_INVALID_HANDLE, CQVFileException::invalidFile},
    {win32::ERROR_SEEK, CQVFileException::badSeek},
    {win32::ERROR_NEGATIVE_SEEK, CQVFileException::badSeek},
    {win32::ERROR_READ_FAULT, CQVFileException::hardIO},
    {win32::ERROR_WRITE_FAULT, CQVFileException::hardIO},
    {win32::ERROR_IO_DEVICE, CQVFileException::hardIO},
    {win32::ERROR_SHARING_VIOLATION, CQVFileException::sharingViolation},
    {win32::ERROR_LOCK_VIOLATION, CQVFileException::lockViolation},
    {win32::ERROR_DISK_FULL, CQVFileException::diskFull},
    {win32::ERROR_HANDLE_DISK_FULL, CQVFileException::diskFull},
    {win32::ERROR_HANDLE_EOF, CQVFileException::endOfFile},
};

} // namespace

int32_t CQVFileException::CauseFromOsError(win32::DWORD osError)
{
    if (osError == win32::ERROR_SUCCESS) return none;
    for (const CauseOfError& c : kCauses)
        if (c.error == osError) return c.cause;
    // A failure without a row still gets a cause other than none, so it cannot be taken for
    // success.
    return genericException;
}

// Overwrites all three fields, so a record can be filled again without traces of an earlier
// failure.
void CQVFileException::Fill(win32::DWORD osError, const QString& fileName)
{
    m_cause = CauseFromOsError(osError);
    m_lOsError = static_cast<int32_t>(osError);
    m_strFileName = fileName;
}

QString CQVFileException::ErrorText() const
{
    // The system error says more than the cause; a record without one falls back to the cause.
    const win32::DWORD code =
        m_lOsError > 0 ? static_cast<win32::DWORD>(m_lOsError) : static_cast<win32::DWORD>(m_cause);
    const QString reason = QString::fromStdString(win32::SystemErrorText(code));
    // Both texts go into a single arg call, which replaces the markers in one pass: a file name
    // that itself contains "%2" stays as it is.
    return m_strFileName.isEmpty() ? reason : QStringLiteral("%1\n%2").arg(m_strFileName, reason);
}

// CQVFileException, the record of a failed file open or transfer: the
// framework's file-exception cause, the system's error number and the file
// name. Filled by the opener and turned into the message the user sees. Any thread.
#pragma once

#include "platform/win32/Kernel.h"

#include <QString>
#include <cstdint>

class CQVFileException
{
public:
    // The framework's file-exception causes.
    enum Cause : int32_t
    {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CQVFileException(int32_t cause = none, int32_t osError = -1, const QString& fileName = {})
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
    {
    }

    // What an open that failed with the given system error records.
    void Fill(win32::DWORD osError, const QString& fileName);
    static int32_t CauseFromOsError(win32::DWORD osError);

    // The system's text for the recorded error (the cause's text when there is
    // no system error), naming the file.
    QString ErrorText() const;

    int32_t m_cause;
    int32_t m_lOsError;
    QString m_strFileName;
};

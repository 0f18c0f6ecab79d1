// Error numbers of the script language with their texts (one table), and the
// exception that carries a run-time or parse error inside the engine. The
// status code seen by hosts is 0x800A0000 + number for the language's own errors.
#pragma once

#include "platform/com/HResult.h"

#include <QString>

namespace vbs {

enum ErrNum : int {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfStack = 28,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrArrayLocked = 10,
    kErrDivByZero = 11,
    kErrTypeMismatch = 13,
    kErrOutOfStringSpace = 14,
    kErrObjectNotSet = 91,
    kErrInvalidNull = 94,
    kErrForNotInitialized = 92,
    kErrObjectRequired = 424,
    kErrCantCreate = 429,
    kErrNoAutomation = 430,
    kErrNotSupported = 438,
    kErrArgNotOptional = 449,
    kErrWrongArgs = 450,
    kErrNotCollection = 451,
    kErrVarUndefined = 500,
    kErrIllegalAssign = 501,
    kErrClassNotDefined = 506,
    kErrRegExpSyntax = 5017,
    kErrUser = 1000, // Err.Raise with a number outside the table
    // Parse errors.
    kErrSyntax = 1002,
    kErrExpColon = 1003,
    kErrExpLParen = 1005,
    kErrExpRParen = 1006,
    kErrExpIdent = 1010,
    kErrExpEqual = 1011,
    kErrExpIf = 1012,
    kErrExpTo = 1013,
    kErrExpEnd = 1014,
    kErrExpFunction = 1015,
    kErrExpSub = 1016,
    kErrExpThen = 1017,
    kErrExpWend = 1018,
    kErrExpLoop = 1019,
    kErrExpNext = 1020,
    kErrExpCase = 1021,
    kErrExpSelect = 1022,
    kErrExpExpression = 1023,
    kErrExpStatement = 1024,
    kErrExpEndOfStatement = 1025,
    kErrExpInteger = 1026,
    kErrExpWhileUntil = 1028,
    kErrExpWith = 1029,
    kErrInvalidChar = 1032,
    kErrUnterminatedString = 1033,
    kErrInvalidExit = 1039,
    kErrInvalidForVar = 1040,
    kErrNameRedefined = 1041,
    kErrMustBeFirst = 1042,
    kErrParensOnSub = 1044,
    kErrExpLiteral = 1045,
    kErrExpIn = 1046,
    kErrExpClass = 1047,
    kErrMustBeInClass = 1048,
    kErrExpLetSetGet = 1049,
    kErrExpProperty = 1050,
    kErrMultipleDefault = 1052,
    kErrInitTermArgs = 1053,
    kErrPropNeedsArg = 1054,
    kErrDefaultNeedsPublic = 1057,
    // The host ended the script (its user asked to stop it); no On Error catches it.
    kErrStopped = 1099,
};

// The language's text for an error number; empty for numbers it does not know.
QString ErrorText(int number);

// The host-visible status of a language error number.
constexpr com::HRESULT ErrorHResult(int number)
{
    return number > 0 && number <= 0xFFFF ? com::MakeHResult(0x800A0000u | static_cast<unsigned>(number))
                                          : static_cast<com::HRESULT>(number);
}

// The Err.Number a status shows: the language's number for its own codes, else the status itself.
int ErrorNumberOf(com::HRESULT hr);

// Thrown inside the engine; never leaves it.
struct ScriptException
{
    int number = 0;          // Err.Number
    com::HRESULT scode = 0;  // status reported to the host
    QString description;
    QString source;
    int line = -1;           // zero-based; -1 until the statement is known
    int col = 0;
};

// A language error with its table text.
ScriptException MakeError(int number);
ScriptException MakeError(int number, const QString& description);

} // namespace vbs

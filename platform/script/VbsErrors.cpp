// The language's error texts.
#include "platform/script/VbsErrors.h"

namespace vbs {

namespace {

// One row of the table: a language number and its text. The text is read as Latin-1 by ErrorText,
// so a new entry must stay within that character set.
struct ErrorEntry
{
    int number;
    const char* text;
};

// The rows are searched from the top, so their order carries no meaning, but a number entered
// twice would show just its first text. kErrUser has no row: MakeError then falls back to its
// general description.
constexpr ErrorEntry kErrors[] = {
    {kErrInvalidCall, "Invalid procedure call or argument"},
    {kErrOverflow, "Overflow"},
    {kErrOutOfStack, "Out of stack space"},
    {kErrOutOfMemory, "Out of memory"},
    {kErrStopped, "Stopped by the user"},
    {kErrSubscript, "Subscript out of range"},
    {kErrArrayLocked, "This array is fixed or temporarily locked"},
    {kErrDivByZero, "Division by zero"},
    {kErrTypeMismatch, "Type mismatch"},
    {kErrOutOfStringSpace, "Out of string space"},
    {kErrObjectNotSet, "Object variable not set"},
    {kErrInvalidNull, "Invalid use of Null"},
    {kErrForNotInitialized, "For loop not initialized"},
    {kErrObjectRequired, "Object required"},
    {kErrCantCreate, "ActiveX component can't create object"},
    {kErrNoAutomation, "Class does not support automation"},
    {kErrNotSupported, "Object doesn't support this property or method"},
    {kErrArgNotOptional, "Argument not optional"},
    {kErrWrongArgs, "Wrong number of arguments or invalid property assignment"},
    {kErrNotCollection, "Object not a collection"},
    {kErrVarUndefined, "Variable is undefined"},
    {kErrIllegalAssign, "Illegal assignment"},
    {kErrClassNotDefined, "Class not defined"},
    {kErrRegExpSyntax, "Syntax error in regular expression"},
    {kErrSyntax, "Syntax error"},
    {kErrExpColon, "Expected ':'"},
    {kErrExpLParen, "Expected '('"},
    {kErrExpRParen, "Expected ')'"},
    {kErrExpIdent, "Expected identifier"},
    {kErrExpEqual, "Expected '='"},
    {kErrExpIf, "Expected 'If'"},
    {kErrExpTo, "Expected 'To'"},
    {kErrExpEnd, "Expected 'End'"},
    {kErrExpFunction, "Expected 'Function'"},
    {kErrExpSub, "Expected 'Sub'"},
    {kErrExpThen, "Expected 'Then'"},
    {kErrExpWend, "Expected 'Wend'"},
    {kErrExpLoop, "Expected 'Loop'"},
    {kErrExpNext, "Expected 'Next'"},
    {kErrExpCase, "Expected 'Case'"},
    {kErrExpSelect, "Expected 'Select'"},
    {kErrExpExpression, "Expected expression"},
    {kErrExpStatement, "Expected statement"},
    {kErrExpEndOfStatement, "Expected end of statement"},
    {kErrExpInteger, "Expected integer constant"},
    {kErrExpWhileUntil, "Expected 'While', 'Until' or end of statement"},
    {kErrExpWith, "Expected 'With'"},
    {kErrInvalidChar, "Invalid character"},
    {kErrUnterminatedString, "Unterminated string constant"},
    {kErrInvalidExit, "Invalid 'exit' statement"},
    {kErrInvalidForVar, "Invalid 'for' loop control variable"},
    {kErrNameRedefined, "Name redefined"},
    {kErrMustBeFirst, "Must be first statement on the line"},
    {kErrParensOnSub, "Cannot use parentheses when calling a Sub"},
    {kErrExpLiteral, "Expected literal constant"},
    {kErrExpIn, "Expected 'In'"},
    {kErrExpClass, "Expected 'Class'"},
    {kErrMustBeInClass, "Must be defined inside a Class"},
    {kErrExpLetSetGet, "Expected Let or Set or Get in property declaration"},
    {kErrExpProperty, "Expected 'Property'"},
    {kErrMultipleDefault, "Cannot have multiple default property/method in a Class"},
    {kErrInitTermArgs, "Class initialize or terminate do not have arguments"},
    {kErrPropNeedsArg, "Property set or let must have at least one argument"},
    {kErrDefaultNeedsPublic, "'Default' specification must also specify 'Public'"},
};

} // namespace

QString ErrorText(int number)
{
    for (const ErrorEntry& e : kErrors)
        if (e.number == number)
            return QLatin1String(e.text);
    return {};
}

// Undoes ErrorHResult. 0x800A000D has the language's upper half, so it gives 13; 0x80070057 has
// another one and comes back unchanged, as a negative number. The comparison is done unsigned so
// that the sign bit takes part as an ordinary bit.
int ErrorNumberOf(com::HRESULT hr)
{
    const auto bits = static_cast<std::uint32_t>(hr);
    if ((bits & 0xFFFF0000u) == 0x800A0000u)
        return static_cast<int>(bits & 0xFFFF);
    return hr;
}

// The line stays -1 here; ExecBlock fills it in with the statement that was running.
ScriptException MakeError(int number) { return MakeError(number, ErrorText(number)); }

// Numbers 1 to 65535 get the language's status, for example 13 becomes 0x800A000D; zero, negative
// and larger numbers are used as the status themselves. An empty description is replaced, so an
// error without a table row still has a text for the host.
ScriptException MakeError(int number, const QString& description)
{
    ScriptException e;
    e.number = number;
    e.scode = ErrorHResult(number);
    e.description = description.isEmpty() ? QStringLiteral("Unknown runtime error") : description;
    e.source = QStringLiteral("Script runtime error");
    return e;
}

} // namespace vbs

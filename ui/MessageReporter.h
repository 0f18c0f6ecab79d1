// The one message reporter of the program: severities with their captions, a
// small formatter over typed arguments, the suppression mask that automation
// and scripts set, and the fatal end. Called from the user-interface thread and
// the run thread; boxes go through the message-box service (UI thread).
#pragma once

#include "platform/framework/dialogs/MessageSeverity.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Severities of ReportMessage: the program names them unqualified.
using fw::MessageSeverity;
using enum fw::MessageSeverity;

// Message id meaning "argument 1 is the format itself".
constexpr unsigned MSG_LITERAL = 1;
// Longest message text, without the terminator.
constexpr int kMaxMessageChars = 199;

// One argument of the formatter. It carries its own type, so a conversion never
// reads memory as something it is not; a null argument writes nothing.
class MsgArg
{
public:
    enum class Kind
    {
        None,
        Char,
        Int,
        Float,
        Double,
        Text,
        StringId
    };

    MsgArg() = default;
    MsgArg(std::nullptr_t) {}
    MsgArg(char c) : m_kind(Kind::Char), m_int(static_cast<unsigned char>(c)) {}
    MsgArg(int value) : m_kind(Kind::Int), m_int(value) {}
    MsgArg(long value) : m_kind(Kind::Int), m_int(static_cast<std::int32_t>(value)) {}
    MsgArg(unsigned value) : m_kind(Kind::Int), m_int(static_cast<std::int32_t>(value)) {}
    MsgArg(float value) : m_kind(Kind::Float), m_double(value) {}
    MsgArg(double value) : m_kind(Kind::Double), m_double(value) {}
    MsgArg(const char* text)
        : m_kind(text ? Kind::Text : Kind::None), m_text(text ? QString::fromUtf8(text) : QString())
    {
    }
    MsgArg(const QString& text) : m_kind(Kind::Text), m_text(text) {}
    // Callers that pass the address of a value: a null address is no argument.
    template <class T> MsgArg(const T* value) : MsgArg(value ? MsgArg(*value) : MsgArg()) {}
    template <class T> MsgArg(T* value) : MsgArg(static_cast<const T*>(value)) {}
    // A string id for the "%r" conversion.
    static MsgArg Id(unsigned id)
    {
        MsgArg a;
        a.m_kind = Kind::StringId;
        a.m_int = static_cast<std::int32_t>(id);
        return a;
    }

    Kind kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::None; }
    std::int32_t AsInt() const;
    double AsDouble() const;
    QString AsText() const;

private:
    Kind m_kind = Kind::None;
    std::int32_t m_int = 0;
    double m_double = 0.0;
    QString m_text;
};

// Formats with the conversions c, d, f, g, ld, lf, lg, r and s. The argument
// list is a1 followed by a2..a5 up to the first null among those; conversions
// past the list stay in the text as written. Cut at 199 characters.
QString FormatMessageText(const QString& format, const MsgArg& a1 = {}, const MsgArg& a2 = {},
                          const MsgArg& a3 = {}, const MsgArg& a4 = {}, const MsgArg& a5 = {});

// messageId 1: a1 is the format and a2..a5 its arguments; any other id loads
// that string as the format for a1..a5. FALSE after an error, a warning answered
// No or a severe error answered Yes; a fatal error and a severe error answered
// No end the program.
int ReportMessage(int severity, unsigned messageId, const MsgArg& a1 = {}, const MsgArg& a2 = {},
                  const MsgArg& a3 = {}, const MsgArg& a4 = {}, const MsgArg& a5 = {});
// ReportMessage(severity, messageId, text, value): the format's first conversion
// takes the text and the second the value.
int ShowMessage(int severity, unsigned messageId, const MsgArg& text, const MsgArg& value = {});

// Bits 0x01/0x04/0x10 suppress the boxes of information, errors and fatal errors
// (and system errors); 0x02/0x08 answer the Yes/No boxes of warnings and severe
// errors with Yes.
// Bits 0 or above 0x1F are refused (FALSE).
int SetMessageCategoryMask(short bits, int set);
std::uint16_t GetMessageCategoryMask();

// Messages the mask kept off the screen, counted from the program's start, and the
// last of them since a count: a step another program asked for can still tell it why.
std::uint64_t MaskedMessageCount();
QStringList MaskedMessagesSince(std::uint64_t count);
// What the user would have read since the two counts (the message-box service's
// AskedCount and MaskedMessageCount): the boxes shown or answered unseen, then those the
// mask kept, each text once. A failed call tells its caller this.
QStringList MessagesSaidSince(std::uint64_t boxesBefore, std::uint64_t maskedBefore);

// Shows the system's text of the last error under caption (unless suppressed);
// answers the code.
std::uint32_t ShowLastSystemError(const QString& caption);
// A stop box with the default caption.
void ErrorBox(const QString& text);

// "<edition> INTERNAL ERROR: " and the formatted text, then the fatal end.
[[noreturn]] void InternalError(const QString& format, const MsgArg& a1 = {}, const MsgArg& a2 = {},
                                const MsgArg& a3 = {}, const MsgArg& a4 = {}, const MsgArg& a5 = {});
// The fatal box (when text is not empty) with the two notices, always shown and
// written to the log, then the end.
[[noreturn]] void FatalErrorExit(const QString& text);
// What ends the program after a fatal box (default: abort). A handler used by
// tests must not return (it throws); if it returns, the program aborts anyway.
void SetFatalExitHandler(std::function<void()> handler);

// The string resource; a missing id is an internal error.
QString Get_resource_string(unsigned id);
// The string resource read as a number; a missing or unreadable one is an internal error.
double Get_resource_value(unsigned id);

// "<program>  <SEVERITY>": the title of every box of that kind, the reporter's and those
// the lower layers show through the message-box service (installed at start-up).
QString SeverityCaption(int severity);
void InstallSeverityCaptions();

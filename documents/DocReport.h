// Where the pure data code of the documents folder sends the few messages it
// shows (a bad strip number, an unusable laser line). The application installs
// its message reporter at start-up; until then messages go to the log.
// Callable from any thread; the handler must be thread-safe.
#pragma once

#include <string>

class DocReport
{
public:
    enum class Kind
    {
        ErrorBox, // the plain error box with the stop icon
        Error,    // the message reporter's fw::SEV_ERROR
    };
    using Handler = void (*)(Kind kind, const std::string& text);

    // Installs the handler (null restores logging); answers the previous one.
    static Handler SetHandler(Handler handler);
    static void Show(Kind kind, const std::string& text);
};

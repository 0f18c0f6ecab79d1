// The kinds of message the program reports, one number each wherever a message is
// told: the box titles of the message-box service, the program's message reporter
// and the floors' own reporters answer by them.
#pragma once

namespace fw {

enum MessageSeverity : int
{
    SEV_INFORMATION = 1,
    SEV_WARNING = 2,
    SEV_ERROR = 3,
    SEV_SEVERE = 4,
    SEV_FATAL = 5,
};

} // namespace fw

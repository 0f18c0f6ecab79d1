// The script's input box: a prompt with one line of text to answer. It follows
// the message-box service's policy: under a test policy or suppression no
// window opens (a handler answers, else the default text). UI thread.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vbs {

struct InputBoxRequest
{
    QString prompt;
    QString title;
    QString defaultText;
};

class InputBoxService
{
public:
    // The answer, or nullopt when the user cancelled.
    static std::optional<QString> Ask(const InputBoxRequest& request, QWidget* owner);
    // Test hook: answers every box while set (empty function clears it).
    static void SetHandler(std::function<std::optional<QString>(const InputBoxRequest&)> handler);
};

} // namespace vbs

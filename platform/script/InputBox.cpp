// Input boxes of scripts.
#include "platform/script/InputBox.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QInputDialog>
#include <QMutex>

namespace vbs {

namespace {
// Answers a script's input box from the first source that applies: the installed handler, then the
// default text while message boxes are under policy or suppressed, then a real dialog. The mutex
// guards only the handler, which may be set from elsewhere.
QMutex g_mutex;
std::function<std::optional<QString>(const InputBoxRequest&)> g_handler;
} // namespace

void InputBoxService::SetHandler(std::function<std::optional<QString>(const InputBoxRequest&)> handler)
{
    QMutexLocker lock(&g_mutex);
    g_handler = std::move(handler);
}

std::optional<QString> InputBoxService::Ask(const InputBoxRequest& request, QWidget* owner)
{
    std::function<std::optional<QString>(const InputBoxRequest&)> handler;
    {
        QMutexLocker lock(&g_mutex);
        // Copied so the call runs without the lock; a handler that calls SetHandler or Ask would
        // otherwise deadlock on this non-recursive mutex.
        handler = g_handler;
    }
    if (handler)
        return handler(request);
    // No window while boxes are answered by policy or suppressed (tests, automation runs).
    if (fw::MessageBoxService::IsPolicyActive() || fw::MessageBoxService::IsSuppressed())
        return request.defaultText;
    bool ok = false;
    const QString title = request.title.isEmpty() ? fw::MessageBoxService::DefaultCaption() : request.title;
    const QString text =
        QInputDialog::getText(owner, title, request.prompt, QLineEdit::Normal, request.defaultText, &ok);
    // Cancel gives nullopt, while OK on an empty line gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace vbs

// Message hook of the documents' data code (see DocReport.h).
#include "documents/DocReport.h"

#include <QtCore/QDebug>

#include <atomic>

namespace {

// Passes messages to the installed handler, or to Qt's warning log while none is set.
std::atomic<DocReport::Handler> g_handler{nullptr};

} // namespace

DocReport::Handler DocReport::SetHandler(Handler handler)
{
    return g_handler.exchange(handler);
}

void DocReport::Show(Kind kind, const std::string& text)
{
    // Loaded once, so a concurrent SetHandler(nullptr) cannot clear it between test and call.
    if (Handler handler = g_handler.load())
        handler(kind, text);
    else
        qWarning().noquote() << (kind == Kind::Error ? "ERROR:" : "Error box:")
                             << QString::fromStdString(text);
}

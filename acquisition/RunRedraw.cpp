// One redraw on its way at a time. The flag is cleared before the message is delivered,
// so a frame finished while the views handle it asks again and the last frame is always
// drawn. The document travels in the slot, not in the queued call: the end of the run
// empties the slot on the user-interface thread, and a late call then does nothing.
#include "acquisition/RunRedraw.h"

#include "acquisition/RunState.h"
#include "documents/PellamDoc.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace {

std::atomic<bool> g_pending{false};
std::atomic<CPellamDoc*> g_document{nullptr};
std::atomic<fw::UINT> g_message{0};

void Deliver()
{
    if (!g_pending.exchange(false)) return;
    if (CPellamDoc* d = g_document.load()) {
        // The frames drawn are in the file: its header may count them now.
        d->RaiseFileFrameCount();
        SendRunMessage(g_message.load(), fw::WPARAM(-1), reinterpret_cast<fw::LPARAM>(d));
    }
}

} // namespace

void PostRunRedraw(fw::UINT message, CPellamDoc* document)
{
    g_message = message;
    g_document = document;
    if (g_pending.exchange(true)) return; // the one on its way paints the newest frame
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &Deliver, Qt::QueuedConnection);
        return;
    }
    // No event loop to queue on (tools): said at once, as before.
    Deliver();
}

void FlushRunRedraw()
{
    Deliver();
    g_document = nullptr;
}

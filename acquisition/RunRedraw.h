// The run's per-frame "QVREDRAWDATA" (wParam -1, the run document) without the run thread
// waiting for the user interface: the notification is queued for the user-interface thread
// and later frames join one still on its way, so the views repaint to the newest finished
// frame however slowly they paint.
#pragma once

#include "platform/framework/base/Wnd.h"

class CPellamDoc;

// Run thread: asks for the redraw of the document's views after a stored frame.
void PostRunRedraw(fw::UINT message, CPellamDoc* document);
// User-interface thread (the end of the run): a redraw still on its way is delivered now,
// before the run's document may go; later deliveries find nothing to do.
void FlushRunRedraw();

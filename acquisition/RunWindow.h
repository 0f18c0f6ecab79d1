// The run window's display during a run: a 3-D graph chosen automatically is
// shown as a graph of one strip while frames arrive and put back by the end of
// the run; the dual-beam absorbance question about the strip on show.
// User-interface thread only.
#pragma once

#include <cstdint>

class CPellamDoc;
class IPaneHost;
struct RunState;

// The data window of the document's first view, when that view has a frame; null otherwise.
IPaneHost* FindRunWindow(CPellamDoc* document);
// The active data window of the main frame (or the one a test installed); null when none.
IPaneHost* GetActiveDataWindow();
using ActiveDataWindowSource = IPaneHost* (*)();
void SetActiveDataWindowSource(ActiveDataWindowSource source); // null: the main frame's

// Run start: the window in front (restored when minimised), cursor strip 1, and a 3-D graph with automatic
// selection becomes a graph of its lower strip (cross sections switched off through the main window).
void PrepareRunWindow(RunState& state, CPellamDoc* document);
// End of run: the 3-D graph comes back with its bounds and cross sections; a
// plain graph shows one strip.
void RestoreRunWindow(RunState& state, CPellamDoc* document);
// A start that failed: the 3-D graph comes back exactly as it was.
void UndoRunWindowSwitch(RunState& state, CPellamDoc* document);

// Dual-beam absorbance: when the active graph of two strips shows the reference
// strip, offers to show the sample strip instead (the strip processed stays).
void OfferSampleStrip(int32_t strip, int32_t binnedY);

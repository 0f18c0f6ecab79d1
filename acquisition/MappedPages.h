// Pages of a mapped run file made ready for writing ahead of the frames that
// will fill them. Called on the run thread, outside the document's mutex.
#pragma once

#include <cstddef>

// Maps the pages covering [begin, begin + bytes) writable in one call, so the
// frame copies that follow take no page faults. False when the system does not
// offer it (the pages then fault in as they are written, as before).
bool PrepareForWriting(void* begin, std::size_t bytes);

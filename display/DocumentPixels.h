// Whether a data document has pixels for the panes to show. User-interface thread.
#pragma once

#include "documents/PellamDoc.h"
#include "documents/TiffDoc.h"

// The native document shows its mapped file. A TIFF document maps nothing (its frames live
// in memory, one buffer each), so it has no data address but pixels all the same.
inline bool HoldsPixels(const CPellamDoc* doc)
{
    if (!doc) return false;
    if (doc->GetData()) return true;
    const auto* tiff = dynamic_cast<const CTiffDoc*>(doc);
    return tiff && tiff->FrameListSize() > 0;
}

// The document of a print window that scripts fill line by line (".PRN"), kept as rich
// text so each line can carry its colour. User-interface thread only.
#pragma once

#include "documents/TextDoc.h"

namespace documents {

class CPrintView;

class CPrintDoc : public CTextDoc {
    DECLARE_DYNCREATE(CPrintDoc)
public:
    CPrintDoc();
    // The first view, or null.
    CPrintView* GetView() const;
};

} // namespace documents

// The document of statistics output (".STX") and blemish files (".BLE"): plain text.
// User-interface thread only.
#pragma once

#include "documents/TextDoc.h"

namespace documents {

class CStatTextDoc : public CTextDoc {
    DECLARE_DYNCREATE(CStatTextDoc)
public:
    CStatTextDoc();
};

} // namespace documents

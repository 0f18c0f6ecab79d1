// The MDI child frame of print, statistics, blemish and ASCII windows: the text frame
// as it is. User-interface thread only.
#pragma once

#include "documents/TextWnd.h"

namespace documents {

class CPrintWnd : public CTextWnd {
    DECLARE_DYNCREATE(CPrintWnd)
public:
    CPrintWnd();
};

} // namespace documents

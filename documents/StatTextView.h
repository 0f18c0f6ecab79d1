// The view of statistics and blemish text, in the program-wide list of open statistics
// views. User-interface thread only.
#pragma once

#include "documents/TextView.h"

namespace documents {

class CStatTextView : public CTextView {
    DECLARE_DYNCREATE(CStatTextView)
public:
    CStatTextView();
    ~CStatTextView() override;

    // Where the window of the last one closed was kept ("StatTextWnd" of "Windows").
    static constexpr const char* kPlacementEntry = "StatTextWnd";

    void OnInitialUpdate() override;

    static int GetViewCount();
    static CStatTextView* GetViewAt(int index);

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;
};

} // namespace documents

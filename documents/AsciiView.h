// The view of ASCII output of data, in the program-wide list of open ASCII
// views. User-interface thread only.
#pragma once

#include "documents/TextView.h"

namespace documents {

class CAsciiView : public CTextView {
    DECLARE_DYNCREATE(CAsciiView)
public:
    CAsciiView();
    ~CAsciiView() override;

    // Where the window of the last one closed was kept ("StatTextWnd" of "Windows").
    static constexpr const char* kPlacementEntry = "StatTextWnd";

    void OnInitialUpdate() override;

    static int GetViewCount();
    static CAsciiView* GetViewAt(int index);

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;
};

} // namespace documents

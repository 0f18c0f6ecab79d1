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

    static int GetViewCount();
    static CAsciiView* GetViewAt(int index);

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;
};

} // namespace documents

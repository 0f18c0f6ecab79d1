// The view of a data window until the image view lands: names the document
// and its frame geometry, so a file opened from the menu shows that it opened.
// User-interface thread.
#pragma once

#include "platform/framework/View.h"

class CInterimDataView : public fw::CView
{
    DECLARE_DYNCREATE(CInterimDataView)
public:
    void OnDraw(gdi::CDC* dc) override;
};

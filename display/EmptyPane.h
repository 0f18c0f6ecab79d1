// CNulView: the placeholder of every splitter pane of a data window that has no other
// view. Draws nothing and ignores mouse and keys; prints through the framework.
// User-interface thread only.
#pragma once

#include "display/PaneView.h"

class CNulView : public CPaneView
{
    DECLARE_DYNCREATE(CNulView)
public:
    CNulView();
    void OnDraw(gdi::CDC* dc) override;
    bool HandlesInput() const override { return false; }
    BOOL OnPreparePrinting(gdi::CPrintInfo* info) override;
    void OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;
    void OnEndPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
};

// The data window as a pane sees it, and nothing more: the display state, no layout, no
// title, no printing, no notification window. For tests and benchmarks that put one
// pane on a document.
#pragma once

#include "display/DispInfo.h"
#include "display/PaneView.h"
#include "platform/framework/docview/FrameWnd.h"

class StubDataWindow : public fw::CFrameWnd, public IPaneHost
{
public:
    CDispInfo info;
    CDispInfo* GetDispInfo() override { return &info; }
    CGrafState* GetGrafState() override { return nullptr; }
    QPoint GetPaneScrollPosition() const override { return {}; }
    void SetPaneScrollPosition(QPoint, bool, bool) override {}
    void RecalcPaneLayout() override {}
    void UpdatePaneTitle() override {}
    QString GetMacroObjectName() const override { return {}; }
    void PrintPane(gdi::CDC*, gdi::CPrintInfo*) override {}
    fw::CWnd* GetNotifyWindow() override { return nullptr; }
};

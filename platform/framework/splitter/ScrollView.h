// A view that scrolls its logical page, or scales it to the window (anisotropic
// mapping), with LP/DP conversion and scroll bars of its own or shared with the
// other panes of a splitter. UI thread only.
#pragma once

#include "platform/framework/docview/View.h"

#include <QPoint>
#include <QSize>

class QScrollBar;

namespace fw {

constexpr int MM_SCALETOFIT = -1;
constexpr int MM_TEXT_MAP = 1; // MM_TEXT of the device contexts


// The logical-to-device mapping a view applies to its device contexts:
// device = (logical - windowOrg) * viewportExt / windowExt + viewportOrg.
struct ViewMapping {
    int mapMode = 1;
    QPoint windowOrg;
    QSize windowExt{1, 1};
    QPoint viewportOrg;
    QSize viewportExt{1, 1};
    QPoint LPtoDP(QPoint logical) const;
    QPoint DPtoLP(QPoint device) const;
};

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView();
    ~CScrollView() override;

    // Scroll sizes in logical units; empty page or line sizes take a tenth of the
    // total and a tenth of the page.
    void SetScrollSizes(int mapMode, QSize total, QSize page = QSize(), QSize line = QSize());
    // The whole logical size is shrunk or stretched into the client area; no scroll bars.
    void SetScaleToFitSize(QSize total);
    int GetMapMode() const { return m_nMapMode; }
    QSize GetTotalSize() const { return m_totalLog; }
    QSize GetPageSize() const { return m_pageDev; }
    QSize GetLineSize() const { return m_lineDev; }

    QPoint GetScrollPosition() const;       // logical
    QPoint GetDeviceScrollPosition() const; // pixels
    void ScrollToPosition(QPoint logical);
    // Makes the parent frame just big enough for the total size (only smaller with shrinkOnly).
    void ResizeParentToFit(BOOL shrinkOnly = TRUE);

    // code: low byte horizontal, high byte vertical scroll code (0xFF = none).
    // FALSE refuses the scroll.
    virtual BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE);
    virtual BOOL OnScrollBy(QSize sizeScroll, BOOL doScroll = TRUE);

    // The bar this view scrolls with: the splitter's shared bar or its own.
    virtual QScrollBar* GetScrollBarCtrl(int bar) const;

    // The mapping of the next paint (scroll position, scale-to-fit).
    ViewMapping GetMapping() const;
    QPoint LPtoDP(QPoint logical) const { return GetMapping().LPtoDP(logical); }
    QPoint DPtoLP(QPoint device) const { return GetMapping().DPtoLP(device); }
    void OnPrepareDC(gdi::CDC* dc, gdi::CPrintInfo* info = nullptr) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT type, int cx, int cy) override;
    int OnCreate(CREATESTRUCT* cs) override;
    virtual void OnHScroll(UINT code, UINT pos, QScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT pos, QScrollBar* bar);
    void UpdateBars();
    QSize ClientSize() const;

    int m_nMapMode = 0; // 0 until scroll sizes are set
    QSize m_totalLog;
    QSize m_totalDev;
    QSize m_pageDev;
    QSize m_lineDev;
    QPoint m_pos; // device scroll position
    QScrollBar* m_ownBars[2] = {nullptr, nullptr};
    bool m_updatingBars = false;
};

} // namespace fw

// CTickView: the small corner panes beside the cross sections (pane 10 under the
// vertical axis, pane 6 under the vertical section) that print the window's intensity
// limits with short leaders at the ends of the section they belong to. They draw only
// while both axes and both sections are shown. User-interface thread only.
#pragma once

#include "display/PaneView.h"

#include <QString>

class CTickView : public CPaneView
{
    DECLARE_DYNCREATE(CTickView)
public:
    CTickView();

    // Kind 0: the horizontal strip beside the horizontal section (pane 10); kind 1:
    // the vertical strip under the vertical section (pane 6). The data window sets it.
    void SetStripKind(int kind) { m_paneKind = kind; }
    void OnDraw(gdi::CDC* dc) override;

    void DrawCursor(gdi::CDC*) override {}
    void MoveCursorTo(gdi::CDC*, QPoint) override {}
    void MoveCursor(int, int) override {}
    bool HandlesInput() const override { return false; }

    // A limit's text: "%3.2f" without a final ".00"; with shorten, a text longer than 3
    // characters whose third character from the end is "." loses its last three.
    static QString LimitText(double value, bool shorten);
    // The texts drawn by the last paint (upper limit first); empty when nothing was drawn.
    const QStringList& DrawnTexts() const { return m_drawn; }

private:
    // Another pane of the same window in this pane's logical coordinates; this pane's
    // own client area when the window has no such pane.
    QRect PaneRect(int paneId) const;

    QStringList m_drawn;
};

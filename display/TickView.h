// CTickView: the small corner panes beside the cross sections (pane 10 under the
// vertical axis, pane 6 under the vertical section) that print the window's intensity
// limits with short leaders at the ends of the section they belong to. They draw only
// while both axes and both sections are shown. User-interface thread only.
#pragma once

#include "display/PaneView.h"

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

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
    // The limit's text for room pixels along a strip, needed() telling what a text takes
    // there: LimitText, without its decimals where it does not fit, then in fewer significant
    // digits ("9.9e7"); where none fits (a strip squeezed to nothing), without its decimals.
    static QString FitLimitText(double value, int room, const std::function<int(const QString&)>& needed);
    // The texts drawn by the last paint (upper limit first) and where, in client coordinates;
    // empty when nothing was drawn.
    const QStringList& DrawnTexts() const { return m_drawn; }
    const std::vector<QRect>& DrawnBoxes() const { return m_drawnBoxes; }

private:
    // Another pane of the same window in this pane's logical coordinates; this pane's
    // own client area when the window has no such pane (found, when given, says which).
    QRect PaneRect(int paneId, bool* found = nullptr) const;

    QStringList m_drawn;
    std::vector<QRect> m_drawnBoxes;
};
